/*
 * Turns one PurchaseOrderDocumentInput into either of two PDFs: the purchase order itself, or a
 * goods receipt drawn from the same order's lines. Each export function pairs a template with a
 * payload builder and leaves files, compiling and errors to render_pdf_document. The builders do
 * the arithmetic and format quantities, money and dates as text. The purchase order takes its
 * figures from value_purchase_order_document, while the receipt adds up its own from the received
 * quantities, so a change to one calculation does not reach the other.
 */
#include "export/pdf/pdf_purchase_order.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "db/catalog.h"
#include "export/export_labels.h"
#include "export/typst_templates/typst_templates.h"
#include "models/money.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::pdf {

// The keys are what the template receives, so renaming one here needs the same change there.
// vat_percent is passed on as it is, beside the texts already formatted.
Json to_json(const PdfPurchaseOrderItem& it) {
    Json j = Json::object();
    j["sku"] = it.sku;
    j["item_name"] = it.item_name;
    j["unit"] = it.unit;
    j["ordered_qty_fmt"] = it.ordered_qty_fmt;
    j["qty_fmt"] = it.qty_fmt;
    j["qty_detail"] = it.qty_detail;
    j["unit_cost_fmt"] = it.unit_cost_fmt;
    j["vat_percent"] = it.vat_percent;
    j["line_total_fmt"] = it.line_total_fmt;
    return j;
}

Json to_json(const PdfPurchaseOrderPayload& p) {
    Json j = Json::object();
    j["po_code"] = p.po_code;
    j["order_date"] = p.order_date;
    j["expected_date"] = p.expected_date;
    j["ap_due_date"] = p.ap_due_date;
    j["sign_date_text"] = p.sign_date_text;
    j["is_draft"] = p.is_draft;
    j["is_cancelled"] = p.is_cancelled;
    j["vendor_invoice_no"] = p.vendor_invoice_no;
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = to_json(p.company);
    j["supplier"] = to_json(p.supplier);
    // items and vat_breakdown are written as arrays even when they hold nothing, so the keys are
    // present in every data file.
    Json items = Json::array();
    for (const auto& it : p.items) items.push_back(to_json(it));
    j["items"] = std::move(items);
    j["subtotal_ex_vat_fmt"] = p.subtotal_ex_vat_fmt;
    Json vat = Json::array();
    for (const auto& v : p.vat_breakdown) vat.push_back(to_json(v));
    j["vat_breakdown"] = std::move(vat);
    // The VAT total is sent twice, as a number that can be compared and as the text to print.
    j["vat_amount"] = p.vat_amount;
    j["vat_amount_fmt"] = p.vat_amount_fmt;
    j["total_amount_fmt"] = p.total_amount_fmt;
    j["total_in_words"] = p.total_in_words;
    j["tax_note"] = p.tax_note;
    j["note"] = p.note;
    return j;
}

// The name to print is the first that is not blank: the supplier's name, the name stored on the
// order, then the company name, and a dash when all three are blank.
PdfSupplier build_purchase_order_supplier(const std::optional<Supplier>& given, const PurchaseOrder& order) {
    const Supplier supplier = po_document_supplier_or_default(given, order);
    PdfSupplier s = build_pdf_supplier(supplier);
    std::string name;
    for (std::string_view candidate : {std::string_view(supplier.name), std::string_view(order.supplier_name),
                                       std::string_view(supplier.company_name)}) {
        if (!is_blank(candidate)) {
            name = trim_text(candidate);
            break;
        }
    }
    s.name = name.empty() ? std::string("—") : name;
    // Must follow the choice of s.name. With the name "ABC" and the company name "abc" the company
    // name is cleared, so the paper does not show the same name twice.
    if (same_name_ignoring_case(s.company_name, s.name)) s.company_name.clear();
    return s;
}

// Explains a quantity that differs from the order. With 10 ordered, 8 received, 2 rejected and an
// effective quantity of 6, the text has three lines: 10 ordered, 8 received, 2 rejected. An
// untouched line gets no text.
std::string po_line_quantity_detail(const PoDocumentLine& line) {
    if (!line.touched) return {};
    std::string detail = fmt::format("Đặt {}", format_quantity(line.ordered));
    // The received quantity is left out when it equals the effective one, which is printed anyway;
    // the tolerance absorbs rounding in the doubles.
    if (line.received > 0 && std::abs(line.received - line.effective_qty) > 1e-9)
        detail += fmt::format("\nĐã nhận {}", format_quantity(line.received));
    if (line.rejected > 0) detail += fmt::format("\nTừ chối {}", format_quantity(line.rejected));
    // If only the ordered quantity is left and it reads the same as the effective one, such as 10
    // and 10, the detail would add nothing and is dropped. The formatted texts are compared, so a
    // difference too small to print does not count.
    return detail == fmt::format("Đặt {}", format_quantity(line.effective_qty)) ? std::string() : detail;
}

PdfPurchaseOrderPayload build_purchase_order_payload(const PurchaseOrderDocumentInput& input, std::string logo_file) {
    const PurchaseOrder& po = input.purchase_order;
    // totals.lines is read below with the index of input.items, so it must hold one entry for each
    // item, in the same order.
    const PoDocumentTotals totals = value_purchase_order_document(po, input.items);
    // Trimmed and lowered once, so " Draft " still sets the draft flag. A status other than the
    // two tested below sets neither flag.
    const std::string status = ascii_lower(trim_text(po.status));

    PdfPurchaseOrderPayload p;
    p.po_code = trim_text(po.po_code);
    p.order_date = format_leading_date_vn(po.order_date);
    p.expected_date = format_leading_date_vn(po.expected_date);
    // A due date that is only a dash placeholder leaves the field unset and is not passed to the
    // date formatter.
    if (const std::string due = trim_dash_placeholder(po.ap_due_date); !due.empty())
        p.ap_due_date = format_leading_date_vn(due);
    p.sign_date_text = format_signature_date_line(po.order_date);
    p.is_draft = status == "draft";
    p.is_cancelled = status == "cancelled";
    p.vendor_invoice_no = trim_dash_placeholder(po.vendor_invoice_no);
    p.accent_color = normalize_hex_color(input.settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(input.settings.export_font_family);
    p.logo_file = std::move(logo_file);
    p.company = db::build_pdf_company(input.settings);
    p.supplier = build_purchase_order_supplier(input.supplier, po);
    p.items.reserve(input.items.size());
    for (std::size_t i = 0; i < input.items.size(); ++i) {
        const PurchaseOrderItem& item = input.items[i];
        const PoDocumentLine& line = totals.lines[i];
        // The values are matched to the fields by position, and most are strings, so two in the
        // wrong order would still compile. The order is the one used in to_json above.
        p.items.push_back({trim_text(item.sku), item.item_name, item.unit, format_quantity(line.ordered),
                           format_quantity(line.effective_qty), po_line_quantity_detail(line),
                           format_thousands_dot(item.unit_cost), line.vat_rate, format_thousands_dot(line.amount)});
    }
    p.subtotal_ex_vat_fmt = format_thousands_dot(totals.subtotal);
    if (totals.vat_total >= 1) {
        auto pos = totals.vat_groups.cbegin();
        // The loop relies on next_po_pdf_vat_group to move pos forward and to return nothing after
        // the last group.
        while (auto group = next_po_pdf_vat_group(totals.vat_groups, pos))
            p.vat_breakdown.push_back({group->rate, format_thousands_dot(group->amount)});
    }
    p.vat_amount = totals.vat_total;
    p.vat_amount_fmt = format_thousands_dot(totals.vat_total);
    p.total_amount_fmt = format_thousands_dot(totals.grand_total);
    p.total_in_words = amount_in_vietnamese_words(totals.grand_total);
    // The tax note appears only when the order carries no VAT at all.
    if (totals.vat_total == 0) p.tax_note = std::string(kPurchaseOrderTaxNote);
    p.note = b2b::printable_note(po.note);
    return p;
}

Status export_purchase_order_pdf(const PurchaseOrderDocumentInput& input, const std::filesystem::path& output,
                                 const PdfRenderOptions& options) {
    // The spec keeps only a view of the template text, which must therefore stay alive until the
    // render call returns.
    const PdfDocumentSpec spec{"po_pdf", "purchase_order", std::string(kPurchaseOrderLabel),
                               templates::purchase_order_typ()};
    // The lambda may capture by reference because it runs inside this call. It ignores the work
    // folder, as this document writes no picture of its own there.
    return render_pdf_document(
        spec, input.settings.logo_path, output,
        [&](const std::filesystem::path&, const std::string& logo_file) -> Result<Json> {
            return to_json(build_purchase_order_payload(input, logo_file));
        },
        options);
}

// Values what was received, not what was ordered. A line with unit cost 15,000, 2.5 received and
// 10 % VAT gives 37,500 + 3,750, so 41,250 is payable; rejected quantities are only counted and
// shown.
PdfGoodsReceiptPayload build_po_lines_goods_receipt_payload(const PurchaseOrderDocumentInput& input,
                                                            std::string logo_file) {
    const PurchaseOrder& po = input.purchase_order;
    const std::string po_code = trim_text(po.po_code);
    const std::string receipt_date = po_lines_receipt_date_source(po);

    PdfGoodsReceiptPayload p;
    double received_sum = 0, rejected_sum = 0;
    std::int64_t subtotal = 0, vat_sum = 0;
    p.items.reserve(input.items.size());
    for (const auto& item : input.items) {
        const double received = po_document_quantity(item.received_qty);
        const double rejected = po_document_quantity(item.rejected_qty);
        // A negative unit cost counts as zero, so it cannot lower the total.
        const std::int64_t value =
            round_money(static_cast<double>(std::max<std::int64_t>(item.unit_cost, 0)) * received);
        // Keeps the rate within 0 to 100; a stored 150 is charged and printed as 100.
        const std::int32_t rate = std::clamp<std::int32_t>(item.vat_percent, 0, 100);
        if (value >= 1) subtotal = add_money_saturating(subtotal, value);
        // VAT is worked out line by line and then added up, so the sum can differ slightly from
        // one percentage taken of the subtotal. The saturating addition stops at the limit of the
        // type and does not wrap to a negative total.
        if (item.vat_percent >= 1) vat_sum = add_money_saturating(vat_sum, percent_of_amount_rounded(value, rate));
        received_sum += received;
        rejected_sum += rejected;
        p.items.push_back({trim_text(item.sku), item.item_name, item.unit, format_quantity(item.ordered_qty),
                           format_quantity(received), format_quantity(rejected), format_thousands_dot(item.unit_cost),
                           rate, format_thousands_dot(value)});
    }
    const std::int64_t payable = std::max<std::int64_t>(add_money_saturating(subtotal, vat_sum), 0);

    const Supplier supplier = po_document_supplier_or_default(input.supplier, po);
    p.supplier = build_pdf_supplier(supplier);
    // Here the order's own supplier name is the only substitute before the dash.
    if (p.supplier.name.empty()) p.supplier.name = trimmed_or_default(po.supplier_name, "—");

    // The number is derived from the order's code, so PO-12 gives GRN-PO-12 and each export of
    // that order carries the same number.
    p.grn_code = fmt::format("GRN-{}", po_code);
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
    p.total_received_qty_fmt = format_quantity(received_sum);
    p.total_rejected_qty_fmt = format_quantity(rejected_sum);
    p.subtotal_ex_vat_fmt = format_thousands_dot(subtotal);
    p.vat_amount = vat_sum;
    p.vat_amount_fmt = format_thousands_dot(vat_sum);
    // This receipt adds no landed cost, so the inventory value below is the subtotal without VAT,
    // while the payable amount includes VAT.
    p.landed_cost = 0;
    p.landed_cost_fmt = "0";
    p.wac_inventory_value_fmt = format_thousands_dot(std::max<std::int64_t>(subtotal, 0));
    p.ap_payable_total_fmt = format_thousands_dot(payable);
    p.total_received_amount_fmt = p.ap_payable_total_fmt;
    // Spelled from the same payable value as the figures above, so words and numbers agree.
    p.total_in_words = amount_in_vietnamese_words(payable);
    p.note = b2b::printable_note(po.note);
    return p;
}

Status export_po_lines_goods_receipt_pdf(const PurchaseOrderDocumentInput& input,
                                         const std::filesystem::path& output, const PdfRenderOptions& options) {
    // The kind "grn_pdf" names the work folder and keeps this receipt apart from the batch
    // receipt, "grn_batch_pdf".
    const PdfDocumentSpec spec{"grn_pdf", "goods_receipt", std::string(kPoLinesGoodsReceiptLabel),
                               templates::goods_receipt_typ()};
    return render_pdf_document(
        spec, input.settings.logo_path, output,
        [&](const std::filesystem::path&, const std::string& logo_file) -> Result<Json> {
            return to_json(build_po_lines_goods_receipt_payload(input, logo_file));
        },
        options);
}

}  // namespace zarem::pdf
