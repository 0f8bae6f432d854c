#include "export/pdf/pdf_blocks.h"

#include <mutex>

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

PdfCompany build_pdf_company(const ExportCompanySettings& s) {
    return {trim_text(s.name),  trim_text(s.tax_code), trim_text(s.address),     trim_text(s.phone),
            trim_text(s.fax),   trim_text(s.email),    trim_text(s.bank_account)};
}

PdfCustomer build_pdf_customer(const ExportCustomer& c) {
    return {trim_text(c.name), trim_text(c.company_name), trim_text(c.tax_code), trim_text(c.phone),
            trim_text(c.address)};
}

PdfSupplier build_pdf_supplier(const ExportSupplier& s) {
    return {trim_text(s.name),  trim_text(s.company_name), trim_text(s.tax_code),     trim_text(s.phone),
            trim_text(s.email), trim_text(s.address),      trim_text(s.payment_terms)};
}

namespace {
std::mutex& services_mutex() {
    static std::mutex m;
    return m;
}
BankQrServices& services_slot() {
    static BankQrServices s;
    return s;
}
}  // namespace

void install_bank_qr_services(BankQrServices services) {
    std::lock_guard lock(services_mutex());
    services_slot() = std::move(services);
}

BankQrServices installed_bank_qr_services() {
    std::lock_guard lock(services_mutex());
    return services_slot();
}

std::string company_bank_line_text(const ExportCompanySettings& s, const BankQrServices& services) {
    const std::string bin = trim_text(s.bank_bin), account = trim_text(s.bank_account_no),
                      holder = trim_text(s.bank_account_holder), free_text = trim_text(s.bank_account);
    std::string short_name;
    if (!bin.empty() && services.find_bank)
        if (auto bank = services.find_bank(bin)) short_name = bank->short_name;
    std::string text;
    if (!short_name.empty())
        text = account.empty() ? short_name : short_name + " - " + account;
    else
        text = account;
    if (!holder.empty()) text = text.empty() ? holder : text + " (" + holder + ")";
    if (!free_text.empty()) text = text.empty() ? free_text : text + " — " + free_text;
    return text;
}

std::string dump_payload(const Json& payload) {
    return payload.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zarem::pdf
