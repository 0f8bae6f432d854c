#pragma once
// The receipt / payment voucher PDF of one recorded payment: a receipt for
// money coming in, a payment to a supplier, an operating expense, or a
// refund to a customer.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_records.h"
#include "models/business_records.h"
#include "models/company_settings.h"
#include "export/pdf/pdf_blocks.h"
#include "export/pdf/pdf_pipeline.h"
#include "models/result.h"

namespace zarem::pdf {

struct PdfPaymentAllocation {
    std::string ref_type_label, ref_code, allocated_amount_fmt;
};

struct PdfPaymentVoucherPayload {
    std::string voucher_title, voucher_code, partner_section_title, amount_label, left_signature_title;
    std::string payment_date, sign_date_text, ref_code, partner_name, partner_tax_code, partner_address;
    std::string method_label, bank_ref, confirmed_by, description, amount_fmt, amount_in_words, note;
    bool is_voided = false;
    std::string void_reason;
    std::vector<PdfPaymentAllocation> allocations;
    std::int64_t unallocated_amount = 0;  // what the allocations leave of the amount
    std::string unallocated_amount_fmt;
    std::string accent_color, font_family, logo_file;
    PdfCompany company;
};

Json to_json(const PdfPaymentAllocation& a);
Json to_json(const PdfPaymentVoucherPayload& p);

PdfPaymentVoucherPayload build_payment_voucher_payload(const CompanySettings& settings,
                                                       const PaymentRecord& payment,
                                                       std::string_view partner_tax_code,
                                                       std::string_view partner_address,
                                                       std::span<const ExportPaymentAllocation> allocations,
                                                       std::string logo_file, bool provisional_number = false);

// Label used in the error text of a failed compile.
inline constexpr std::string_view kPaymentVoucherLabel = "Phiếu thu / Phiếu chi";

Status export_payment_voucher_pdf_with_allocations(const CompanySettings& settings,
                                                   const PaymentRecord& payment,
                                                   std::string_view partner_tax_code,
                                                   std::string_view partner_address,
                                                   std::span<const ExportPaymentAllocation> allocations,
                                                   const std::filesystem::path& output,
                                                   const PdfRenderOptions& options = default_pdf_render_options(),
                                                   bool provisional_number = false);

// `provisional_number`: the voucher's number is still this installation's
// (the Online file, not yet on the cloud); the paper says so.
Status export_payment_voucher_pdf(const CompanySettings& settings, const PaymentRecord& payment,
                                  std::string_view partner_tax_code, std::string_view partner_address,
                                  const std::filesystem::path& output,
                                  const PdfRenderOptions& options = default_pdf_render_options(),
                                  bool provisional_number = false);

}  // namespace zarem::pdf
