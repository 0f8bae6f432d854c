#pragma once
// The debt of a partner's documents: what a receipt or payment voucher can be
// allocated to, with a line that explains each debt, and the order of the
// aging lists. Receivables are measured on what was delivered (less returns
// and payments), payables on what was received.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "db/b2b_ops/po_figures.h"
#include "ui/finance/logic/finance_filters.h"

namespace zarem::ui::finance {

// One document a voucher can be allocated to. The dialog puts an amount
// input (placeholder "0") beside each row.
struct OpenDocumentRow {
    std::string code;    // so_code or po_code
    std::string detail;  // the explanation line
    std::string kind;    // "so" or "po"
    std::int64_t document_id = 0;
    std::int64_t due_amount = 0;   // debt on what was delivered or received, never negative
    std::int64_t fill_amount = 0;  // what "Trả đủ" puts in
    std::int64_t balance = 0;      // what the order still owes as a whole, what an automatic split may settle
    std::int64_t deposit_due = 0;  // the order's deposit not yet paid, at most its balance; 0 for a PO
    bool operator==(const OpenDocumentRow&) const = default;
};

// Credit notes of the order's live sales-return tickets (amounts ≤ 0 ignored).
std::int64_t so_return_credit(std::int64_t so_id, std::span<const RmaTicket> tickets);
// max(total − return credit − paid, 0).
std::int64_t so_remaining_amount(const SalesOrder& order, std::span<const RmaTicket> tickets);
// The deposit the order asks and has not received, at most `remaining`:
// what was paid on the order counts toward the deposit first.
std::int64_t so_deposit_due(const SalesOrder& order, std::int64_t remaining);
// The delivered part of the order with VAT; 0 for a cancelled order; a fully
// discounted order's lines are worth nothing. Without lines, the order's
// total in proportion of the delivered quantity.
std::int64_t so_delivered_value_with_vat(const SalesOrderBundle& order);
std::int64_t po_received_value(const PurchaseOrderBundle& order, std::span<const GoodsReceipt> receipts);
// 0 for a cancelled or draft order, else max(received value − paid, 0).
std::int64_t po_open_received_debt(const PurchaseOrderBundle& order, std::span<const GoodsReceipt> receipts);

// The rows of one partner's qualifying orders, in list order.
std::vector<OpenDocumentRow> so_open_document_rows(std::span<const SalesOrderBundle> orders,
                                                   std::int64_t customer_id, std::span<const RmaTicket> tickets);
std::vector<OpenDocumentRow> po_open_document_rows(std::span<const PurchaseOrderBundle> orders,
                                                   std::int64_t supplier_id, const ReceiptsByPo& receipts);
// The same rows, those with a due amount first, otherwise in list order.
std::vector<OpenDocumentRow> collect_open_so_rows(std::span<const SalesOrderBundle> orders,
                                                  std::int64_t customer_id, std::span<const RmaTicket> tickets);
std::vector<OpenDocumentRow> collect_open_po_rows(std::span<const PurchaseOrderBundle> orders,
                                                  std::int64_t supplier_id, const ReceiptsByPo& receipts);

// Overdue descending, then outstanding descending, then name in byte order;
// stable.
void sort_customer_summaries(std::vector<CustomerCreditSummary>& summaries);
void sort_supplier_summaries(std::vector<SupplierApSummary>& summaries);

// The notes the gross-profit and e-invoice workbook reads: neither cancelled
// nor waiting for dispatch.
std::vector<DeliveryNoteWithItems> profit_report_delivery_notes(std::span<const DeliveryNoteWithItems> notes);

}  // namespace zarem::ui::finance
