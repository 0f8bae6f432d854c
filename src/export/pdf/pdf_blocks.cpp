/*
 * Turns the blocks that several PDF documents share into ordered JSON objects, trims customer and
 * supplier records into such blocks, and serialises a finished payload to text. Document code
 * fills the plain structs first, then calls the to_json overload for the type and nests the result
 * in its own payload. No state is kept between calls. The to_json overloads copy fields as they
 * stand, so trimming and number formatting must be done before them.
 */
#include "export/pdf/pdf_blocks.h"

#include "utils/text.h"

namespace zarem::pdf {

Json to_json(const PdfCompany& b) {
    Json j = Json::object();
    j["name"] = b.name;
    j["tax_code"] = b.tax_code;
    j["address"] = b.address;
    j["phone"] = b.phone;
    j["fax"] = b.fax;
    j["email"] = b.email;
    j["bank_account"] = b.bank_account;
    return j;
}

Json to_json(const PdfCustomer& b) {
    Json j = Json::object();
    j["name"] = b.name;
    j["company_name"] = b.company_name;
    j["tax_code"] = b.tax_code;
    j["phone"] = b.phone;
    j["address"] = b.address;
    return j;
}

Json to_json(const PdfSupplier& b) {
    Json j = Json::object();
    j["name"] = b.name;
    j["company_name"] = b.company_name;
    j["tax_code"] = b.tax_code;
    j["phone"] = b.phone;
    j["email"] = b.email;
    j["address"] = b.address;
    j["payment_terms"] = b.payment_terms;
    return j;
}

Json to_json(const std::vector<DocumentSigner>& signers) {
    Json out = Json::array();
    for (const DocumentSigner& s : signers) {
        Json j = Json::object();
        j["title"] = s.title;
        j["hint"] = s.hint;
        out.push_back(std::move(j));
    }
    return out;
}

Json to_json(const PdfBank& b) {
    Json j = Json::object();
    j["bank_name"] = b.bank_name;
    j["account_no"] = b.account_no;
    j["account_holder"] = b.account_holder;
    j["note"] = b.note;
    j["summary"] = b.summary;
    j["qr_file"] = b.qr_file;
    j["qr_amount_fmt"] = b.qr_amount_fmt;
    j["transfer_content"] = b.transfer_content;
    return j;
}

// The rate goes out as a JSON number, the amount as text that was formatted beforehand.
Json to_json(const PdfVatLine& b) {
    Json j = Json::object();
    j["rate"] = b.rate;
    j["amount_fmt"] = b.amount_fmt;
    return j;
}

Json to_json(const PdfRmaItem& b) {
    Json j = Json::object();
    j["sku"] = b.sku;
    j["item_name"] = b.item_name;
    j["qty_fmt"] = b.qty_fmt;
    j["condition_label"] = b.condition_label;
    j["unit_refund_display"] = b.unit_refund_display;
    j["serial_no"] = b.serial_no;
    j["swap_serial_no"] = b.swap_serial_no;
    j["credit_note_display"] = b.credit_note_display;
    return j;
}

PdfCustomer build_pdf_customer(const Customer& c) {
    // The braces fill PdfCustomer by position: name, company_name, tax_code, phone, address. These
    // are strings throughout, so two swapped values would still compile and print in the wrong
    // place.
    return {trim_text(c.name), trim_text(c.company_name), trim_text(c.tax_code), trim_text(c.phone),
            trim_text(c.address)};
}

PdfSupplier build_pdf_supplier(const Supplier& s) {
    return {trim_text(s.name),  trim_text(s.company_name), trim_text(s.tax_code),     trim_text(s.phone),
            trim_text(s.email), trim_text(s.address),      trim_text(s.payment_terms)};
}

std::string dump_payload(const Json& payload) {
    // With its default handler dump() throws a type_error on a malformed byte; the replace handler
    // writes U+FFFD there instead.
    return payload.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zarem::pdf
