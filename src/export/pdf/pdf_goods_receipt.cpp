/*
 * Builds the goods-receipt PDF for one receiving batch or for a note that covers several. The
 * input's lines, receipts and batches are reduced to totals and display strings in
 * build_goods_receipt_payload, to_json lays them out, and export_grn_batch_pdf passes the JSON to
 * the renderer. The batch helpers share one convention: an empty batch list means a single-batch
 * note, and callers then use the single label or the given landed cost. Money is summed as
 * integers with saturating addition, and quantities are summed as doubles.
 */
#include "export/pdf/pdf_goods_receipt.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "export/document_words.h"
#include "export/export_labels.h"
#include "db/catalog.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/numbers.h"
#include "utils/vn_currency.h"
#include "export/typst_templates/typst_templates.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::pdf {
namespace {



}  // namespace

Json to_json(const PdfGoodsReceiptItem& it) {
    Json j = Json::object();
    j["sku"] = it.sku;
    j["item_name"] = it.item_name;
    j["unit"] = it.unit;
    j["ordered_qty_fmt"] = it.ordered_qty_fmt;
    j["received_qty_fmt"] = it.received_qty_fmt;
    j["rejected_qty_fmt"] = it.rejected_qty_fmt;
    j["unit_cost_fmt"] = it.unit_cost_fmt;
    j["vat_percent"] = it.vat_percent;
    j["received_line_total_fmt"] = it.received_line_total_fmt;
    // The key is left out entirely when there is no label, unlike the other texts here, so a
    // template must test for its presence before reading it.
    if (!it.batch_label.empty()) j["batch_label"] = it.batch_label;
    return j;
}

Json to_json(const PdfGoodsReceiptPayload& p) {
    Json j = Json::object();
    j["grn_code"] = p.grn_code;
    j["batch_code"] = p.batch_code;
    j["po_code"] = p.po_code;
    j["order_date"] = p.order_date;
    j["receipt_date"] = p.receipt_date;
    j["ap_due_date"] = p.ap_due_date;
    j["sign_date_text"] = p.sign_date_text;
    j["vendor_invoice_no"] = p.vendor_invoice_no;
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = to_json(p.company);
    j["supplier"] = to_json(p.supplier);
    Json items = Json::array();
    for (const auto& it : p.items) items.push_back(to_json(it));
    j["items"] = std::move(items);
    j["total_received_qty_fmt"] = p.total_received_qty_fmt;
    j["total_rejected_qty_fmt"] = p.total_rejected_qty_fmt;
    j["subtotal_ex_vat_fmt"] = p.subtotal_ex_vat_fmt;
    // VAT and landed cost go out both as raw numbers and as formatted text, so a template can
    // compare the number with zero without parsing dots.
    j["vat_amount"] = p.vat_amount;
    j["vat_amount_fmt"] = p.vat_amount_fmt;
    j["landed_cost"] = p.landed_cost;
    j["landed_cost_fmt"] = p.landed_cost_fmt;
    Json landed_lines = Json::array();
    // Each pair becomes an object with named keys. On a single-batch note the list is empty, but
    // the key is still written as an empty array.
    for (const auto& [code, amount] : p.landed_cost_lines) {
        Json l = Json::object();
        l["batch_code"] = code;
        l["amount_fmt"] = amount;
        landed_lines.push_back(std::move(l));
    }
    j["landed_cost_lines"] = std::move(landed_lines);
    j["wac_inventory_value_fmt"] = p.wac_inventory_value_fmt;
    j["ap_payable_total_fmt"] = p.ap_payable_total_fmt;
    j["total_received_amount_fmt"] = p.total_received_amount_fmt;
    j["total_in_words"] = p.total_in_words;
    j["note"] = p.note;
    // The title and the signers come from the words both formats print.
    j["doc_title"] = std::string(kGoodsReceiptTitle);
    // The signers do not come from the payload struct, so a change to a built payload cannot alter
    // them.
    j["signers"] = to_json(goods_receipt_signers());
    return j;
}

std::vector<GoodsReceiptNoteBatch> goods_receipt_note_batches_of(const GoodsReceiptPdfInput& input) {
    // One batch counts as none: naming batches and splitting the landed cost applies from two
    // upwards, and the label, the cost sum and the lines all rely on this.
    if (input.batches.size() < 2) return {};
    std::vector<std::pair<std::string, std::int64_t>> given;
    for (const auto& b : input.batches) given.emplace_back(b.batch_code, b.landed_cost);
    return name_goods_receipt_batches(given, input.receipts);
}

std::int64_t goods_receipt_note_landed_cost(const GoodsReceiptPdfInput& input) {
    // Zero or a negative amount counts as not given. With landed_cost 0 and two batches of 300000
    // and 200000 the result is 500000; with landed_cost 450000 it is 450000. A single batch
    // without a given cost yields 0.
    if (input.landed_cost >= 1) return input.landed_cost;
    std::int64_t sum = 0;
    for (const auto& b : goods_receipt_note_batches_of(input)) sum = add_money_saturating(sum, b.landed_cost);
    return sum;
}

std::string goods_receipt_batches_label(const GoodsReceiptPdfInput& input, std::string single) {
    std::string out;
    for (const auto& b : goods_receipt_note_batches_of(input)) {
        // Blank names are skipped before the separator is added, so no stray comma appears. If no
        // name is left, the result is `single`.
        if (is_blank(b.name)) continue;
        if (!out.empty()) out += ", ";
        out += b.name;
    }
    return out.empty() ? single : out;
}

PdfGoodsReceiptPayload build_goods_receipt_payload(const GoodsReceiptPdfInput& input, std::string logo_file) {
    const PurchaseOrder& po = input.purchase_order;
    const std::string po_code = trim_text(po.po_code);

    // Lines of every receipt, in order, as every goods-receipt document
    // reads them (a receipt given without loaded lines contributes its
    // stored JSON; unreadable JSON contributes nothing).
    PdfGoodsReceiptPayload p;
    double total_accepted = 0, total_rejected = 0;
    std::int64_t subtotal = 0, vat_sum = 0;
    const std::vector<GoodsReceiptNoteBatch> batches = goods_receipt_note_batches_of(input);
    for (const auto& line : goods_receipt_batch_lines(input.items, input.receipts, batches)) {
        // VAT is computed for each line and then summed, so the total depends on where rounding
        // happens. Rounding to the nearest unit, two lines of 106 at 10% give 11 + 11 = 22,
        // whereas 212 taken at once would give 21.
        vat_sum = add_money_saturating(vat_sum, percent_of_amount_rounded(line.line_value, line.vat_percent));
        subtotal = add_money_saturating(subtotal, line.line_value);
        total_accepted += line.accepted_qty;
        total_rejected += line.rejected_qty;
        // The values must follow the field order of PdfGoodsReceiptItem. A line that does not show
        // its ordered quantity prints a dash there, which keeps it distinct from an ordered
        // quantity of zero.
        p.items.push_back({line.sku, line.item_name, line.unit,
                           line.shows_ordered ? format_quantity(line.ordered_qty) : std::string("—"),
                           format_quantity(line.accepted_qty), format_quantity(line.rejected_qty),
                           format_thousands_dot(line.unit_cost), line.vat_percent,
                           format_thousands_dot(line.line_value), line.batch});
    }

    // Receipt code: the first receipt's own code, else one made from the
    // batch or the purchase order.
    std::string grn_code;
    for (const auto& r : input.receipts)
        if (!is_blank(r.grn_code)) {
            grn_code = trim_text(r.grn_code);
            break;
        }
    const std::string given_batch = trim_text(input.batch_code);
    if (grn_code.empty()) {
        // A batch code that already starts with GRN, in upper or lower case, is used unchanged.
        // For order PO-7, batch DOT-2 gives GRN-PO-7-DOT-2, batch grn-15 stays grn-15, and no
        // batch gives GRN-PO-7.
        if (!given_batch.empty())
            grn_code = ascii_upper(given_batch).rfind("GRN", 0) == 0 ? given_batch
                                                                     : fmt::format("GRN-{}-{}", po_code, given_batch);
        else
            grn_code = fmt::format("GRN-{}", po_code);
    }
    // An explicit document code overrides whatever was found or made above. It has to be applied
    // before the comparison with the batch code below.
    if (!is_blank(input.document_code)) grn_code = trim_text(input.document_code);
    std::string batch;
    bool receipt_has_batch = false;
    // The first receipt that names a batch takes precedence over the batch code of the input,
    // which serves as the fallback.
    for (const auto& r : input.receipts)
        if (!is_blank(r.batch_code)) {
            batch = trim_text(r.batch_code);
            receipt_has_batch = true;
            break;
        }
    if (!receipt_has_batch) batch = given_batch;
    // A batch code that became the note's own code is dropped, so the same text is not printed
    // twice. This must precede the label call, which takes the remaining value as its single-batch
    // fallback.
    if (equals_ignore_ascii_case(batch, grn_code)) batch.clear();
    batch = goods_receipt_batches_label(input, std::move(batch));

    // A zoned time stamp (the order's last change) is dated in local time.
    std::string receipt_date = trim_text(input.receipt_date);
    // The date falls back from the input to the order's last change and then to today. The
    // conversion below runs once on the chosen value, so the printed receipt date and the
    // signature line start from the same day.
    if (receipt_date.empty()) receipt_date = trim_text(po.updated_at);
    if (receipt_date.empty()) receipt_date = today_date_text();
    receipt_date = local_date_of_zoned_timestamp(receipt_date);

    PdfSupplier supplier = input.supplier ? build_pdf_supplier(*input.supplier) : PdfSupplier{};
    // The order's own supplier name stands in when there is no supplier record or its name is
    // empty; the other supplier fields are not filled from the order.
    if (supplier.name.empty()) supplier.name = trimmed_or_default(po.supplier_name, "—");

    std::vector<std::string> notes;
    // Receipt notes with nothing printable are skipped and the rest are joined in order, so "a"
    // and "b" become "a; b". The order's note is used only when no receipt contributed one.
    for (const auto& r : input.receipts)
        if (std::string mine = b2b::printable_note(r.note); !mine.empty()) notes.push_back(std::move(mine));
    std::string note;
    for (size_t i = 0; i < notes.size(); ++i) note += (i ? "; " : "") + notes[i];
    if (notes.empty()) note = b2b::printable_note(po.note);

    const std::int64_t landed = std::max<std::int64_t>(goods_receipt_note_landed_cost(input), 0);
    // Inventory value and debt are built from the same subtotal but differ in what is added. With
    // subtotal 1000000, VAT 100000 and landed cost 50000, the inventory value is 1050000 and the
    // payable amount is 1100000: VAT stays out of the first, landed cost out of the second.
    const std::int64_t wac = std::max<std::int64_t>(add_money_saturating(subtotal, landed), 0);
    const std::int64_t payable = std::max<std::int64_t>(add_money_saturating(subtotal, vat_sum), 0);

    p.grn_code = grn_code;
    p.batch_code = batch;
    p.po_code = po_code;
    p.order_date = format_leading_date_vn(po.order_date);
    p.receipt_date = format_leading_date_vn(receipt_date);
    p.ap_due_date = format_leading_date_vn(po.ap_due_date);
    p.sign_date_text = format_signature_date_line(receipt_date);
    p.vendor_invoice_no = trim_text(po.vendor_invoice_no);
    p.accent_color = normalize_hex_color(input.settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(input.settings.export_font_family);
    p.logo_file = std::move(logo_file);
    p.company = db::build_pdf_company(input.settings);
    p.supplier = std::move(supplier);
    p.total_received_qty_fmt = format_quantity(total_accepted);
    p.total_rejected_qty_fmt = format_quantity(total_rejected);
    p.subtotal_ex_vat_fmt = format_thousands_dot(subtotal);
    p.vat_amount = vat_sum;
    p.vat_amount_fmt = format_thousands_dot(vat_sum);
    p.landed_cost = landed;
    p.landed_cost_fmt = format_thousands_dot(landed);
    for (const auto& b : batches) p.landed_cost_lines.emplace_back(b.name, format_thousands_dot(b.landed_cost));
    p.wac_inventory_value_fmt = format_thousands_dot(wac);
    p.ap_payable_total_fmt = format_thousands_dot(payable);
    p.total_received_amount_fmt = p.ap_payable_total_fmt;
    // The words are made from the same payable amount as the figures above, so both must be
    // changed together.
    p.total_in_words = amount_in_vietnamese_words(payable);
    p.note = std::move(note);
    return p;
}

Status export_grn_batch_pdf(const GoodsReceiptPdfInput& input, const std::filesystem::path& output,
                            const PdfRenderOptions& options) {
    const PdfDocumentSpec spec{"grn_batch_pdf", "goods_receipt", std::string(kGoodsReceiptLabel),
                               templates::goods_receipt_typ()};
    return render_pdf_document(
        spec, input.settings.logo_path, output,
        [&](const std::filesystem::path&, const std::string& logo_file) -> Result<Json> {
            return to_json(build_goods_receipt_payload(input, logo_file));
        },
        options);
}

}  // namespace zarem::pdf
