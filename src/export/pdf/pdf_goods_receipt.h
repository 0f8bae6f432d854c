#pragma once
// The goods-receipt note and inspection record of one receiving batch of a
// purchase order: accepted and rejected quantities, costs and VAT, the
// inventory value (with landed cost) apart from what is owed the supplier.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "models/business_records.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "export/goods_receipt_batch.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
#include "models/result.h"

namespace zarem::pdf {

struct PdfGoodsReceiptItem {
    std::string sku, item_name, unit, ordered_qty_fmt, received_qty_fmt, rejected_qty_fmt, unit_cost_fmt;
    std::int32_t vat_percent = 0;
    std::string received_line_total_fmt;
    std::string batch_label;  // on a note of several batches, the line's batch ("DOT-2"); else empty
};

struct PdfGoodsReceiptPayload {
    std::string grn_code, batch_code, po_code, order_date, receipt_date, ap_due_date, sign_date_text,
        vendor_invoice_no, accent_color, font_family, logo_file;
    PdfCompany company;
    PdfSupplier supplier;
    std::vector<PdfGoodsReceiptItem> items;
    std::string total_received_qty_fmt, total_rejected_qty_fmt, subtotal_ex_vat_fmt;
    std::int64_t vat_amount = 0;
    std::string vat_amount_fmt;
    std::int64_t landed_cost = 0;
    // The landed cost of each batch, on a note of several batches.
    std::vector<std::pair<std::string, std::string>> landed_cost_lines;  // batch code, amount with dots
    std::string landed_cost_fmt, wac_inventory_value_fmt, ap_payable_total_fmt, total_received_amount_fmt,
        total_in_words, note;
};

Json to_json(const PdfGoodsReceiptItem& item);
Json to_json(const PdfGoodsReceiptPayload& payload);

// One batch of a note that covers several.
struct GoodsReceiptBatchCost {
    std::string batch_code;
    std::int64_t landed_cost = 0;
};

struct GoodsReceiptPdfInput {
    CompanySettings settings;
    std::optional<Supplier> supplier;
    // A receipt printed without a date of its own is dated by the order's
    // last change (`updated_at`).
    PurchaseOrder purchase_order;
    std::vector<PurchaseOrderItem> items;
    std::string batch_code;
    std::string receipt_date;
    std::int64_t landed_cost = 0;
    std::vector<GoodsReceipt> receipts;
    // The code printed for a note that covers several batches; when blank
    // the receipts' own code (or one made from the batch) is printed.
    std::string document_code;
    // The batches of a note that covers several, oldest first: the note
    // names each and shows its landed cost. Empty for a note of one batch.
    std::vector<GoodsReceiptBatchCost> batches;
};

// The batches of a note that covers several, oldest first, each with its
// printed name and landed cost. Empty for a note of one batch.
std::vector<GoodsReceiptNoteBatch> goods_receipt_note_batches_of(const GoodsReceiptPdfInput& input);
// The landed cost the note carries: the given one, else, on a note of
// several batches, the sum of theirs.
std::int64_t goods_receipt_note_landed_cost(const GoodsReceiptPdfInput& input);

// The batch label of the note: every batch of a note that covers several
// ("DOT-1, DOT-2"), else `single` (the one batch's label).
std::string goods_receipt_batches_label(const GoodsReceiptPdfInput& input, std::string single);

PdfGoodsReceiptPayload build_goods_receipt_payload(const GoodsReceiptPdfInput& input, std::string logo_file);

inline constexpr std::string_view kGoodsReceiptLabel = "Phiếu nhập kho (theo đợt)";

Status export_grn_batch_pdf(const GoodsReceiptPdfInput& input, const std::filesystem::path& output,
                            const PdfRenderOptions& options = default_pdf_render_options());

}  // namespace zarem::pdf
