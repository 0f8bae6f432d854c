#pragma once
// The documents printed from a purchase order's own lines: the order for
// the supplier ("Đơn đặt hàng", purchase_order.typ), and the whole-order
// goods receipt of an order that has no receipt records yet (through the
// goods-receipt template, the inventory value without landed cost).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_goods_receipt.h"
#include "export/pdf/pdf_pipeline.h"
#include "export/purchase_order_document.h"
#include "models/result.h"

namespace zarem::pdf {

struct PdfPurchaseOrderItem {
    std::string sku, item_name, unit, ordered_qty_fmt;
    // The quantity the line's amount is for, and once goods were received
    // or rejected, what it was worked from ("Đặt 7 · Từ chối 1").
    std::string qty_fmt, qty_detail;
    std::string unit_cost_fmt;
    std::int32_t vat_percent = 0;
    std::string line_total_fmt;
};

struct PdfPurchaseOrderPayload {
    std::string po_code, order_date, expected_date, ap_due_date, sign_date_text;
    bool is_draft = false;
    bool is_cancelled = false;
    std::string vendor_invoice_no, accent_color, font_family, logo_file;
    PdfCompany company;
    PdfSupplier supplier;
    std::vector<PdfPurchaseOrderItem> items;
    std::string subtotal_ex_vat_fmt;
    std::vector<PdfVatLine> vat_breakdown;
    std::int64_t vat_amount = 0;
    std::string vat_amount_fmt, total_amount_fmt, total_in_words, tax_note, note;
};

Json to_json(const PdfPurchaseOrderItem& item);
Json to_json(const PdfPurchaseOrderPayload& payload);

inline constexpr std::string_view kPurchaseOrderTaxNote =
    "Lưu ý thuế: Đơn giá nhập theo thỏa thuận đặt hàng với NCC (thuế GTGT áp dụng theo hóa đơn tài chính NCC "
    "phát hành).";
inline constexpr std::string_view kPurchaseOrderLabel = "Đơn đặt hàng (PO)";
inline constexpr std::string_view kPoLinesGoodsReceiptLabel = "Phiếu nhập kho (GRN)";

// The supplier block of the order: the name falls back to the order's
// supplier name, then the company; the company is left out when it only
// repeats the name.
PdfSupplier build_purchase_order_supplier(const std::optional<Supplier>& supplier, const PurchaseOrder& order);

// Empty while nothing was received or rejected on the line, or when the
// ordered quantity is the one billed.
std::string po_line_quantity_detail(const PoDocumentLine& line);

PdfPurchaseOrderPayload build_purchase_order_payload(const PurchaseOrderDocumentInput& input, std::string logo_file);

Status export_purchase_order_pdf(const PurchaseOrderDocumentInput& input, const std::filesystem::path& output,
                                 const PdfRenderOptions& options = default_pdf_render_options());

// The whole-order goods receipt from the order's lines: received and
// rejected quantities, the received value and its VAT, no landed cost.
PdfGoodsReceiptPayload build_po_lines_goods_receipt_payload(const PurchaseOrderDocumentInput& input,
                                                            std::string logo_file);

Status export_po_lines_goods_receipt_pdf(const PurchaseOrderDocumentInput& input,
                                         const std::filesystem::path& output,
                                         const PdfRenderOptions& options = default_pdf_render_options());

}  // namespace zarem::pdf
