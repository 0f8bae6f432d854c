#pragma once
// The blocks that the data files of all PDF documents share, and their JSON
// form. Keys are written in the order of the fields below (the templates do
// not care, but reviewers and the golden tests do); every text is a JSON
// string, "" when absent, never null.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "export/export_records.h"

namespace zarem::pdf {

using Json = nlohmann::ordered_json;

struct PdfCompany {
    std::string name, tax_code, address, phone, fax, email, bank_account;
};

struct PdfCustomer {
    std::string name, company_name, tax_code, phone, address;
};

struct PdfSupplier {
    std::string name, company_name, tax_code, phone, email, address, payment_terms;
};

struct PdfBank {
    std::string bank_name, account_no, account_holder, note, summary, qr_file, qr_amount_fmt,
        transfer_content;
};

struct PdfVatLine {
    std::int32_t rate = 0;
    std::string amount_fmt;
};

struct PdfRmaItem {
    std::string sku, item_name, qty_fmt, condition_label, unit_refund_display, serial_no,
        swap_serial_no, credit_note_display;
};

Json to_json(const PdfCompany& b);
Json to_json(const PdfCustomer& b);
Json to_json(const PdfSupplier& b);
Json to_json(const PdfBank& b);
Json to_json(const PdfVatLine& b);
Json to_json(const PdfRmaItem& b);

// The trimmed identity fields of the company settings.
PdfCompany build_pdf_company(const ExportCompanySettings& settings);
// The trimmed fields of a customer / supplier record.
PdfCustomer build_pdf_customer(const ExportCustomer& customer);
PdfSupplier build_pdf_supplier(const ExportSupplier& supplier);

// One bank of the VietQR bank table.
struct VietQrBankInfo {
    std::string short_name, full_name;
};

// What the PDF writers need of the bank utilities: the bank table lookup and
// the transfer QR image. The program installs the real ones at start; until
// then documents carry the bank texts without a bank name or QR.
struct BankQrServices {
    std::function<std::optional<VietQrBankInfo>(std::string_view bin)> find_bank;
    // PNG bytes of the transfer QR for the company's account, or nothing.
    std::function<std::optional<std::string>(const ExportCompanySettings& settings, bool with_amount,
                                             std::int64_t amount, std::string_view transfer_text,
                                             int module_size)>
        build_transfer_qr;
};

void install_bank_qr_services(BankQrServices services);
BankQrServices installed_bank_qr_services();

// "Vietcombank - 0123456789 (CONG TY ABC) — CN Ha Noi": bank short name and
// account, holder in brackets, the free bank text after a dash.
std::string company_bank_line_text(const ExportCompanySettings& settings, const BankQrServices& services);

// Serialises a payload for the data file: two-blank indent, UTF-8 kept,
// invalid UTF-8 replaced rather than failing the export.
std::string dump_payload(const Json& payload);

}  // namespace zarem::pdf
