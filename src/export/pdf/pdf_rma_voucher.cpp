/*
 * Turns a prepared return or warranty document into the JSON payload of the voucher template and
 * has it typeset as a PDF. Amounts, titles and type texts arrive already decided in the document;
 * the code here formats them, fills gaps with fallbacks and hides what a given copy must not show.
 * Writing starts with a check of the requested copy, then the payload is built inside the
 * pipeline's callback and serialised. Item rows come from the document's item list, or from the
 * ticket itself when that list is empty.
 */
#include "export/pdf/pdf_rma_voucher.h"

#include <cmath>

#include <QString>
#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "db/catalog.h"
#include "export/excel/xlsx_workbook.h"
#include "export/export_labels.h"
#include "export/typst_templates/typst_templates.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::pdf {
namespace {

// Takes the place of the credit amount on each item of a zero-value voucher, so the reader sees
// why it is 0.
constexpr const char* kZeroValueLine = "0 đ (Bảo hành — Không phát sinh HĐĐT)";

// Used only to compare codes and names, never for printing. Lowercasing goes through QString
// because names may hold Vietnamese letters: " ĐẠT " and "đạt" give the same key, which a
// byte-wise conversion would miss.
std::string lower_key(std::string_view text) {
    const std::string t = trim_text(text);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toLower().toStdString();
}

std::string dong(std::int64_t amount) { return fmt::format("{} đ", format_thousands_dot(amount)); }

// Describes the whole ticket as one item. It is built for each voucher, and also serves as the
// only row when the ticket has no item rows.
PdfRmaItem ticket_item(const RmaVoucherDocument& doc) {
    const RmaTicket& t = doc.ticket;
    const std::string type = lower_key(t.ticket_type);
    PdfRmaItem it;
    it.sku = trim_text(t.sku);
    it.item_name = trim_text(t.item_name);
    it.qty_fmt = format_quantity(t.qty);
    // The order decides: a good sales return reads "Hàng tốt" even on an RTV document, and the
    // claim label is reached only when neither return case applies.
    it.condition_label = type == "sales_return_good"                   ? "Hàng tốt"
                         : type == "sales_return_defective" || doc.is_rtv ? "Hàng lỗi"
                         : doc.is_claim                                ? "Bảo hành"
                                                                       : "—";
    // The ticket carries one amount for the whole voucher, so no unit refund is shown unless the
    // voucher is zero-value.
    it.unit_refund_display = doc.zero_value() ? "0 đ" : "—";
    it.serial_no = trim_text(t.serial_no);
    it.swap_serial_no = trim_text(t.swap_serial_no);
    it.credit_note_display = doc.zero_value() ? kZeroValueLine : dong(doc.voucher_amount);
    return it;
}

// Joins a ticket row with the amounts worked out for it; line must be the entry for the same row.
PdfRmaItem row_item(const RmaVoucherDocument& doc, const RmaTicketItem& row, const RmaVoucherLine& line) {
    PdfRmaItem it;
    it.sku = trim_text(row.sku);
    it.item_name = trim_text(row.item_name);
    // A quantity that is NaN, infinite or negative prints as 0.
    const double qty = std::isfinite(row.qty) && row.qty > 0 ? row.qty : 0.0;
    it.qty_fmt = format_quantity(qty);
    const std::string condition = lower_key(row.condition);
    // An unknown or empty condition prints a dash; unlike ticket_item, the ticket type is not
    // consulted.
    it.condition_label = condition == "good" ? "Hàng tốt" : condition == "defective" ? "Hàng lỗi" : "—";
    it.serial_no = trim_text(row.serial_text);
    // Leaves before the computed line is read, so no refund amount can appear on a zero-value
    // voucher.
    if (doc.zero_value()) {
        it.unit_refund_display = "0 đ";
        it.credit_note_display = kZeroValueLine;
        return it;
    }
    // The unit refund is optional. A missing value and one below 1 both print a dash, so "0 đ"
    // stays reserved for zero-value vouchers.
    it.unit_refund_display = line.unit && *line.unit >= 1 ? dong(*line.unit) : "—";
    it.credit_note_display = line.value >= 1 ? dong(line.value) : "—";
    return it;
}

}  // namespace

Json to_json(const PdfRmaVoucherPayload& p) {
    Json j = Json::object();
    j["rma_code"] = p.rma_code;
    j["so_code"] = p.so_code;
    j["dn_code"] = p.dn_code;
    j["ticket_date"] = p.ticket_date;
    j["sign_date_text"] = p.sign_date_text;
    j["ticket_type"] = p.ticket_type;
    j["ticket_type_label"] = p.ticket_type_label;
    j["voucher_subtitle"] = p.voucher_subtitle;
    j["accounting_policy_note"] = p.accounting_policy_note;
    j["voucher_title"] = p.voucher_title;
    j["status_label"] = p.status_label;
    j["is_cancelled"] = p.is_cancelled;
    j["is_zero_value_warranty"] = p.is_zero_value_warranty;
    j["is_vendor_voucher"] = p.is_vendor_voucher;
    j["show_vendor_ap_credit"] = p.show_vendor_ap_credit;
    j["credit_col_header"] = p.credit_col_header;
    j["credit_summary_label"] = p.credit_summary_label;
    j["left_signature_title"] = p.left_signature_title;
    j["right_signature_title"] = p.right_signature_title;
    // The captions under the two signers, as the workbook prints them.
    j["signers"] = to_json(std::vector<DocumentSigner>{{p.left_signature_title, std::string(kRmaLeftSignerHint)},
                                                       {p.right_signature_title, std::string(kRmaRightSignerHint)}});
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = to_json(p.company);
    j["customer"] = to_json(p.customer);
    j["supplier_name"] = p.supplier_name;
    // The ticket as a single item goes out beside the list of rows; when the ticket has no rows,
    // both hold the same item.
    j["item"] = to_json(p.item);
    Json items = Json::array();
    for (const auto& it : p.items) items.push_back(to_json(it));
    j["items"] = std::move(items);
    j["credit_note_amount_fmt"] = p.credit_note_amount_fmt;
    j["credit_note_in_words"] = p.credit_note_in_words;
    j["vendor_ap_credit_amount"] = p.vendor_ap_credit_amount;
    j["vendor_ap_credit_amount_fmt"] = p.vendor_ap_credit_amount_fmt;
    j["note"] = p.note;
    return j;
}

PdfRmaVoucherPayload build_rma_voucher_payload(const RmaVoucherDocument& doc, std::string logo_file) {
    const RmaTicket& t = doc.ticket;
    PdfRmaVoucherPayload p;
    p.rma_code = trim_text(t.rma_code);
    p.so_code = trim_text(t.so_code);
    p.dn_code = trim_text(t.dn_code);
    const std::string created = trim_text(t.created_at);
    // A ticket without a creation date is dated today.
    p.ticket_date = format_leading_date_vn(created.empty() ? today_date_text() : created);
    p.sign_date_text = format_signature_date_line(t.created_at);
    p.ticket_type = t.ticket_type;
    p.ticket_type_label = doc.type_texts.label;
    p.voucher_subtitle = doc.type_texts.subtitle;
    p.accounting_policy_note = doc.type_texts.policy_note;
    p.voucher_title = doc.title;
    p.status_label = rma_status_label(t.status);
    p.is_cancelled = doc.is_cancelled;
    p.is_zero_value_warranty = doc.zero_value();
    p.is_vendor_voucher = doc.vendor_voucher();
    // Both conditions are needed: a customer copy never shows the vendor credit, and a vendor copy
    // without an amount leaves the block out.
    p.show_vendor_ap_credit = doc.vendor_copy && doc.vendor_amount != 0;
    p.credit_col_header = doc.pdf_credit_column;
    p.credit_summary_label = doc.pdf_credit_summary;
    p.left_signature_title = doc.left_signature_title;
    p.right_signature_title = doc.right_signature_title;
    p.accent_color = normalize_hex_color(doc.settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(doc.settings.export_font_family);
    p.logo_file = std::move(logo_file);
    p.company = db::build_pdf_company(doc.settings);

    if (doc.customer) {
        p.customer = build_pdf_customer(*doc.customer);
        // A company that only repeats the name, apart from case and outer spaces, is dropped so
        // that it does not print twice.
        if (lower_key(p.customer.company_name) == lower_key(p.customer.name)) p.customer.company_name.clear();
        // A vendor voucher goes out without the customer's tax code, phone and address; the name
        // stays.
        if (doc.vendor_voucher()) {
            p.customer.tax_code.clear();
            p.customer.phone.clear();
            p.customer.address.clear();
        }
    }
    // Runs after the customer record so the ticket's name is only a fallback. The company is
    // compared again because the name has just changed: an empty name with company "ABC" passes
    // the first test, then the ticket name "abc" makes it a repeat.
    if (p.customer.name.empty()) {
        p.customer.name = trim_text(t.customer_name);
        if (doc.customer && lower_key(p.customer.company_name) == lower_key(p.customer.name))
            p.customer.company_name.clear();
    }
    if (doc.vendor_copy) p.supplier_name = trim_text(t.supplier_name);

    p.item = ticket_item(doc);
    // doc.lines is read by the index of doc.items without a check, so it must hold an entry for
    // each item in the same order.
    for (std::size_t i = 0; i < doc.items.size(); ++i) p.items.push_back(row_item(doc, doc.items[i], doc.lines[i]));
    // The list handed to the template is never empty.
    if (p.items.empty()) p.items.push_back(p.item);

    p.credit_note_amount_fmt = format_thousands_dot(doc.voucher_amount);
    p.credit_note_in_words = amount_in_vietnamese_words(doc.voucher_amount);
    // Set to 0 on any copy but the vendor's, so the vendor amount does not reach the customer's
    // data file even as a hidden value. The formatted text is made from this field and follows it.
    p.vendor_ap_credit_amount = doc.vendor_copy ? doc.vendor_amount : 0;
    p.vendor_ap_credit_amount_fmt = format_thousands_dot(p.vendor_ap_credit_amount);
    p.note = b2b::printable_note(t.note);
    return p;
}

Status write_rma_voucher_pdf(const RmaVoucherDocument& doc, const std::filesystem::path& output,
                             const PdfRenderOptions& options) {
    // A refused copy returns its error here, before the pipeline is started.
    ZTRY(check_rma_voucher_copy(doc.ticket, true, doc.vendor_copy));
    const PdfDocumentSpec spec{"rma_pdf", "rma_voucher", std::string(kRmaVoucherLabel), templates::rma_voucher_typ()};
    return render_pdf_document(
        spec, doc.settings.logo_path, output,
        [&](const std::filesystem::path&, const std::string& logo_file) -> Result<Json> {
            // The work folder argument is unused because this voucher adds no files of its own;
            // the logo name comes from the pipeline.
            return to_json(build_rma_voucher_payload(doc, logo_file));
        },
        options);
}

}  // namespace zarem::pdf
