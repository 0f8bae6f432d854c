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
#include <vector>

#include <nlohmann/json.hpp>

#include "export/document_words.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "utils/bank_qr.h"
#include "utils/bank_qr_image.h"

namespace zarem::pdf {

using Json = nlohmann::ordered_json;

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

// PdfCompany is the shared record of models/records.h (built by
// db::build_pdf_company).
Json to_json(const PdfCompany& b);
Json to_json(const PdfCustomer& b);
Json to_json(const PdfSupplier& b);
Json to_json(const PdfBank& b);
Json to_json(const PdfVatLine& b);
Json to_json(const PdfRmaItem& b);
// [{"title", "hint"}, ...] in print order.
Json to_json(const std::vector<DocumentSigner>& signers);

// The trimmed fields of a customer / supplier record.
PdfCustomer build_pdf_customer(const Customer& customer);
PdfSupplier build_pdf_supplier(const Supplier& supplier);

// The bank utilities the documents use, replaceable so tests can watch the
// QR request or make it fail.
struct BankQrServices {
    std::function<std::optional<VietQrBank>(std::string_view bin)> find_bank = find_vietqr_bank_by_bin;
    std::function<std::optional<PngBytes>(const CompanySettings& settings, bool with_amount, std::int64_t amount,
                                          std::string_view transfer_text, int module_size)>
        build_transfer_qr = build_bank_transfer_qr;
};

// Serialises a payload for the data file: two-blank indent, UTF-8 kept,
// invalid UTF-8 replaced rather than failing the export.
std::string dump_payload(const Json& payload);

}  // namespace zarem::pdf
