/*
 * Builds the voucher PDF for money received, paid out, spent or refunded. The normalised direction
 * of the payment chooses the fixed headings, build_payment_voucher_payload turns the record and
 * its allocations into display strings, and to_json arranges them for the template. Both export
 * functions end in the same render call; the shorter one simply supplies no allocations. The
 * amount is clamped once near the start, and the figures, the words and the unallocated remainder
 * are all taken from that value.
 */
#include "export/pdf/pdf_payment_voucher.h"

#include <fmt/format.h>

#include "db/b2b_ops/note_markers.h"
#include "db/b2b_ops/payments.h"
#include "export/document_words.h"
#include "export/export_labels.h"
#include "db/catalog.h"
#include "models/codes.h"
#include "utils/vn_currency.h"
#include "export/typst_templates/typst_templates.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::pdf {
namespace {

// The wording that varies with the direction. The pointers refer to string literals, which live
// for the whole program, so the struct can be copied freely and owns nothing.
struct DirectionTexts {
    const char* title;
    const char* partner_section;
    const char* amount_label;
    const char* left_signature;
};

// Expects a direction that is already trimmed and lower-cased, because the comparisons are exact.
// A value that matches none of the three outgoing directions, including an empty one, gets the
// receipt wording. The braces fill title, partner section, amount label and left signature in that
// order.
DirectionTexts texts_for(const std::string& direction) {
    if (direction == "ap")
        return {"PHIẾU CHI TIỀN (PAYMENT VOUCHER)", "ĐƠN VỊ NHẬN TIỀN (NCC)", "TỔNG SỐ TIỀN CHI", "NGƯỜI NHẬN TIỀN"};
    if (direction == "expense")
        return {"PHIẾU CHI PHÍ VẬN HÀNH (EXPENSE VOUCHER)", "ĐỐI TƯỢNG NHẬN CHI", "TỔNG SỐ TIỀN CHI",
                "NGƯỜI NHẬN TIỀN"};
    if (direction == "ar_refund")
        return {"PHIẾU CHI HOÀN TIỀN KHÁCH HÀNG (REFUND VOUCHER)", "KHÁCH HÀNG NHẬN HOÀN TIỀN",
                "TỔNG SỐ TIỀN HOÀN TRẢ", "NGƯỜI NHẬN TIỀN"};
    return {"PHIẾU THU TIỀN (RECEIPT VOUCHER)", "ĐƠN VỊ NỘP TIỀN (KHÁCH HÀNG)", "TỔNG SỐ TIỀN THU", "NGƯỜI NỘP TIỀN"};
}

// Normalises its own argument, so " SO " and "sales_order" both give the sales order label. Other
// types, an empty one included, get the general debt document label instead of failing.
std::string allocation_type_label(std::string_view ref_type) {
    const std::string t = ascii_lower(trim_text(ref_type));
    if (t == "so" || t == "sales_order") return "Đơn hàng bán (SO)";
    if (t == "po" || t == "purchase_order") return "Đơn mua hàng (PO)";
    return "Chứng từ công nợ";
}

}  // namespace

Json to_json(const PdfPaymentAllocation& a) {
    Json j = Json::object();
    j["ref_type_label"] = a.ref_type_label;
    j["ref_code"] = a.ref_code;
    j["allocated_amount_fmt"] = a.allocated_amount_fmt;
    return j;
}

Json to_json(const PdfPaymentVoucherPayload& p) {
    Json j = Json::object();
    j["voucher_title"] = p.voucher_title;
    j["voucher_code"] = p.voucher_code;
    j["partner_section_title"] = p.partner_section_title;
    j["amount_label"] = p.amount_label;
    j["left_signature_title"] = p.left_signature_title;
    j["payment_date"] = p.payment_date;
    j["sign_date_text"] = p.sign_date_text;
    j["ref_code"] = p.ref_code;
    j["partner_name"] = p.partner_name;
    j["partner_tax_code"] = p.partner_tax_code;
    j["partner_address"] = p.partner_address;
    j["method_label"] = p.method_label;
    j["bank_ref"] = p.bank_ref;
    j["confirmed_by"] = p.confirmed_by;
    j["description"] = p.description;
    j["amount_fmt"] = p.amount_fmt;
    j["amount_in_words"] = p.amount_in_words;
    j["note"] = p.note;
    j["is_voided"] = p.is_voided;
    j["void_reason"] = p.void_reason;
    Json list = Json::array();
    for (const auto& a : p.allocations) list.push_back(to_json(a));
    j["allocations"] = std::move(list);
    // The remainder goes out as a number as well as text, so a template can test it without
    // parsing the formatted form.
    j["unallocated_amount"] = p.unallocated_amount;
    j["unallocated_amount_fmt"] = p.unallocated_amount_fmt;
    j["accent_color"] = p.accent_color;
    j["font_family"] = p.font_family;
    j["logo_file"] = p.logo_file;
    j["company"] = to_json(p.company);
    return j;
}

PdfPaymentVoucherPayload build_payment_voucher_payload(const CompanySettings& settings,
                                                       const PaymentRecord& payment,
                                                       std::string_view partner_tax_code,
                                                       std::string_view partner_address,
                                                       std::span<const ExportPaymentAllocation> allocations,
                                                       std::string logo_file, bool provisional_number) {
    // Normalised once for texts_for and the description helpers, which receive this copy; the
    // voucher code further down is given the stored direction instead.
    const std::string direction = ascii_lower(trim_text(payment.direction));
    // Zero and negative amounts become 0: a stored -5000 is treated as 0 in the figures, the words
    // and the remainder.
    const std::int64_t amount = payment.amount < 1 ? 0 : payment.amount;
    // The payment date comes first; the creation time stands in when it is blank. The result can
    // still be empty if the record has neither.
    const std::string date_text = trimmed_or_default(payment.payment_date, trim_text(payment.created_at));
    // This is the reference in its printed form. The advance check below reads the stored
    // payment.ref_code instead, so the two should not be interchanged.
    const std::string ref = b2b::printed_voucher_ref(payment.ref_code);
    const DirectionTexts texts = texts_for(direction);

    PdfPaymentVoucherPayload p;
    p.voucher_title = texts.title;
    // The provisional flag is passed straight through with both the local and the cloud id; the
    // choice of number is left to printed_voucher_code.
    p.voucher_code = printed_voucher_code(payment.direction, payment.id, payment.cloud_id, provisional_number);
    p.partner_section_title = texts.partner_section;
    p.amount_label = texts.amount_label;
    p.left_signature_title = texts.left_signature;
    // A record with no date at all prints today's date here.
    p.payment_date = date_text.empty() ? format_iso_date_vn(today_date_text()) : format_leading_date_vn(date_text);
    p.sign_date_text = format_signature_date_line(local_date_of_zoned_timestamp(date_text));
    p.ref_code = ref;
    // A missing partner name prints as a dash, while a missing tax code or address stays empty.
    p.partner_name = trimmed_or_default(payment.partner_name, "—");
    p.partner_tax_code = trim_text(partner_tax_code);
    p.partner_address = trim_text(partner_address);
    p.method_label = payment_method_label(payment.method);
    p.bank_ref = trim_text(payment.bank_ref);
    p.confirmed_by = trim_text(payment.confirmed_by);
    p.description = payment_voucher_description(direction, ref, trim_text(payment.expense_category));
    // The ordinary description is set first and replaced only if the advance wording for this
    // direction is not empty, so a direction without such wording keeps the ordinary text.
    if (b2b::is_advance_voucher_ref(payment.ref_code))
        if (std::string advance = b2b::advance_voucher_description(direction); !advance.empty())
            p.description = std::move(advance);
    p.amount_fmt = format_thousands_dot(amount);
    p.amount_in_words = amount_in_vietnamese_words(amount);
    p.note = b2b::printable_note(payment.note);
    p.is_voided = is_voided_status(payment.status);
    p.void_reason = trim_text(payment.void_reason);
    for (const auto& a : allocations) {
        // Allocations that are not meant for print are skipped here, so the printed list can be
        // shorter than the span passed in.
        if (!is_printed_payment_allocation(a)) continue;
        p.allocations.push_back(
            {allocation_type_label(a.ref_type), trim_text(a.ref_code), format_thousands_dot(a.amount)});
    }
    // Worked out from the clamped amount and the full span, not from the filtered list just built.
    // Changing the print filter alone therefore does not change what is passed in here.
    p.unallocated_amount = unallocated_payment_amount(amount, allocations);
    p.unallocated_amount_fmt = format_thousands_dot(p.unallocated_amount);
    p.accent_color = normalize_hex_color(settings.export_accent_color);
    p.font_family = pdf_font_family_or_default(settings.export_font_family);
    p.logo_file = std::move(logo_file);
    p.company = db::build_pdf_company(settings);
    return p;
}

Status export_payment_voucher_pdf_with_allocations(const CompanySettings& settings,
                                                   const PaymentRecord& payment,
                                                   std::string_view partner_tax_code,
                                                   std::string_view partner_address,
                                                   std::span<const ExportPaymentAllocation> allocations,
                                                   const std::filesystem::path& output,
                                                   const PdfRenderOptions& options, bool provisional_number) {
    const PdfDocumentSpec spec{"pay_pdf", "payment_voucher", std::string(kPaymentVoucherLabel),
                               templates::payment_voucher_typ()};
    return render_pdf_document(
        spec, settings.logo_path, output,
        [&](const std::filesystem::path&, const std::string& logo_file) -> Result<Json> {
            return to_json(build_payment_voucher_payload(settings, payment, partner_tax_code, partner_address,
                                                         allocations, logo_file, provisional_number));
        },
        options);
}

Status export_payment_voucher_pdf(const CompanySettings& settings, const PaymentRecord& payment,
                                  std::string_view partner_tax_code, std::string_view partner_address,
                                  const std::filesystem::path& output, const PdfRenderOptions& options,
                                  bool provisional_number) {
    // The empty braces become an empty span: the voucher lists no allocations, and the remainder
    // is computed from none.
    return export_payment_voucher_pdf_with_allocations(settings, payment, partner_tax_code, partner_address, {},
                                                       output, options, provisional_number);
}

}  // namespace zarem::pdf
