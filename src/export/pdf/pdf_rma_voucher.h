#pragma once
// The voucher of one return or warranty ticket as a PDF: the customer
// credit note, the zero-value warranty receipt or the vendor voucher.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
#include "export/rma_voucher_document.h"
#include "models/result.h"

namespace zarem::pdf {

struct PdfRmaVoucherPayload {
    std::string rma_code, so_code, dn_code, ticket_date, sign_date_text, ticket_type, ticket_type_label,
        voucher_subtitle, accounting_policy_note, voucher_title, status_label;
    bool is_cancelled = false;
    bool is_zero_value_warranty = false;
    bool is_vendor_voucher = false;
    bool show_vendor_ap_credit = false;
    std::string credit_col_header, credit_summary_label, left_signature_title, right_signature_title, accent_color,
        font_family, logo_file;
    PdfCompany company;
    PdfCustomer customer;
    std::string supplier_name;
    PdfRmaItem item;
    std::vector<PdfRmaItem> items;
    std::string credit_note_amount_fmt, credit_note_in_words;
    std::int64_t vendor_ap_credit_amount = 0;
    std::string vendor_ap_credit_amount_fmt, note;
};

Json to_json(const PdfRmaVoucherPayload& payload);

PdfRmaVoucherPayload build_rma_voucher_payload(const RmaVoucherDocument& doc, std::string logo_file);

inline constexpr std::string_view kRmaVoucherLabel = "Phiếu bảo hành / Đổi trả (RMA)";

// Refuses an RTV ticket without the vendor copy before anything is written.
Status write_rma_voucher_pdf(const RmaVoucherDocument& doc, const std::filesystem::path& output,
                             const PdfRenderOptions& options = default_pdf_render_options());

}  // namespace zarem::pdf
