/*
 * Binds each business document to its declared field list and to the message shown when its rows
 * cannot be loaded. Each function is one call of fetch_cloud_pulled_rows, which does the paging
 * and reading; the field list is chosen at compile time as a template argument, while session,
 * path and message are passed at run time. No conversion or masking happens here: the rows go on
 * to the converters in document_records.cpp.
 */
#include "cloud/pull/document_rows.h"

#include "cloud/pull/document_rows_fields.h"
#include "cloud/pull/paged_fetch.h"

namespace zarem::cloud {

Result<std::vector<CloudSalesOrderRow>> fetch_cloud_sales_orders(CloudSession& session, std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudSalesOrderRowPulled>(session, path,
                                                              "Không thể tải danh sách đơn hàng (SO) từ Cloud");
}

// The header declares no fixed path for line rows, so the caller builds one, including any filter
// and order it needs.
Result<std::vector<CloudSalesOrderItemRow>> fetch_cloud_sales_order_items(CloudSession& session,
                                                                          std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudSalesOrderItemRowPulled>(session, path,
                                                                  "Không thể tải chi tiết đơn hàng (SO) từ Cloud");
}

Result<std::vector<CloudPurchaseOrderRow>> fetch_cloud_purchase_orders(CloudSession& session,
                                                                       std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudPurchaseOrderRowPulled>(
        session, path, "Không thể tải danh sách đơn mua hàng (PO) từ Cloud");
}

Result<std::vector<CloudPurchaseOrderItemRow>> fetch_cloud_purchase_order_items(CloudSession& session,
                                                                                std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudPurchaseOrderItemRowPulled>(
        session, path, "Không thể tải chi tiết đơn mua hàng (PO) từ Cloud");
}

Result<std::vector<CloudDeliveryNoteRow>> fetch_cloud_delivery_notes(CloudSession& session, std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudDeliveryNoteRowPulled>(
        session, path, "Không thể tải danh sách phiếu xuất kho (DN) từ Cloud");
}

Result<std::vector<CloudDeliveryNoteItemRow>> fetch_cloud_delivery_note_items(CloudSession& session,
                                                                              std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudDeliveryNoteItemRowPulled>(
        session, path, "Không thể tải chi tiết phiếu xuất kho (DN) từ Cloud");
}

// Serves both the full payment path and the narrower status path; rows from the latter come
// without partner, method or note, so they should not be taken for complete payments.
Result<std::vector<CloudPaymentRecordRow>> fetch_cloud_payment_records(CloudSession& session,
                                                                       std::string_view path) {
    return fetch_cloud_pulled_rows<kCloudPaymentRecordRowPulled>(
        session, path, "Không thể tải lịch sử thanh toán (AR/AP) từ Cloud");
}

// The label is the caller's, so a failure names the task that asked for the tickets.
Result<std::vector<CloudRmaTicketRow>> fetch_cloud_rma_tickets(CloudSession& session, std::string_view path,
                                                               std::string_view error_label) {
    return fetch_cloud_pulled_rows<kCloudRmaTicketRowPulled>(session, path, error_label);
}

}  // namespace zarem::cloud
