/*
 * Turns supplier records into a thirteen-column grid of texts and hands it to export_table_xlsx,
 * which writes the file. The list export and the import template both build their grid through
 * supplier_sheet_table and share one sheet name, so headers, column order and cell kinds cannot
 * drift apart between them. The template differs in its input alone: sample suppliers take the
 * place of the caller's. No state is kept between calls.
 */
#include "export/excel/excel_supplier_list.h"

#include <algorithm>

namespace zarem::excel {
namespace {

// Twelve neighbouring parameters share the type std::string, so the compiler does not notice two
// swapped arguments; calls have to follow this order exactly.
Supplier sample(std::string name, std::string company, std::string tax, std::string phone, std::string email,
                std::string address, std::string terms, std::string brands, std::string note, std::string bin,
                std::string account, std::string holder, int vat) {
    Supplier s;
    s.name = std::move(name);
    s.company_name = std::move(company);
    s.tax_code = std::move(tax);
    s.phone = std::move(phone);
    s.email = std::move(email);
    s.address = std::move(address);
    s.payment_terms = std::move(terms);
    s.brands_note = std::move(brands);
    s.note = std::move(note);
    s.bank_bin = std::move(bin);
    s.bank_account_no = std::move(account);
    s.bank_account_holder = std::move(holder);
    s.default_vat_percent = vat;
    return s;
}

}  // namespace

SupplierSheetTable supplier_sheet_table(const std::vector<Supplier>& suppliers) {
    SupplierSheetTable t;
    t.headers = {"Tên NCC",       "Công ty",   "Mã số thuế", "Điện thoại",         "Email",
                 "Địa chỉ",       "Điều khoản TT", "Thương hiệu / Nhóm hàng", "Ghi chú", "Mã ngân hàng (BIN)",
                 "Số tài khoản",  "Chủ tài khoản", "Thuế GTGT mặc định (%)"};
    // The VAT rate must stay the last column: back() marks it as Integer, so a column appended
    // after it would take that kind instead.
    t.kinds.assign(t.headers.size(), ExportColumnKind::Text);
    t.kinds.back() = ExportColumnKind::Integer;
    t.rows.reserve(suppliers.size());
    // Cells and headers are paired by position, so this order must match the header list above.
    // The rate is clamped before it becomes text, 150 giving "100" and -5 giving "0"; the Integer
    // kind later turns it into a number cell.
    for (const Supplier& s : suppliers)
        t.rows.push_back({s.name, s.company_name, s.tax_code, s.phone, s.email, s.address, s.payment_terms,
                          s.brands_note, s.note, s.bank_bin, s.bank_account_no, s.bank_account_holder,
                          std::to_string(std::clamp(s.default_vat_percent, 0, 100))});
    return t;
}

std::vector<Supplier> supplier_template_samples() {
    return {
        sample("Điện Công Nghiệp Phương Nam", "CÔNG TY TNHH THIẾT BỊ ĐIỆN PHƯƠNG NAM", "0312345678", "0283 888 1234",
               "kinhdoanh@phuongnam-dien.vn", "Kho 12, KCN Tân Tạo, Q. Bình Tân, TP.HCM", "Net 30",
               "Biến tần VoltaMax, rơ-le Relaytek", "Giao hàng trong 3 ngày làm việc", "970436", "0071001234567",
               "CONG TY TNHH THIET BI DIEN PHUONG NAM", 10),
        sample("Tự Động Hóa Bắc Hà", "CÔNG TY CỔ PHẦN TỰ ĐỘNG HÓA BẮC HÀ", "0109876543", "0243 777 5678",
               "banhang@bacha-automation.vn", "Số 8 đường Phạm Văn Đồng, Q. Bắc Từ Liêm, Hà Nội", "Net 15",
               "Cảm biến Sensora, cáp Cablix", "Chiết khấu 3% cho đơn trên 50 triệu", "970407", "19035551234011",
               "CONG TY CO PHAN TU DONG HOA BAC HA", 8),
        sample("Thiết Bị Đóng Cắt Miền Trung", "CÔNG TY TNHH ĐÓNG CẮT MIỀN TRUNG", "0401122334", "0236 366 9012",
               "lienhe@dongcatmientrung.vn", "Lô B5, KCN Hòa Khánh, Q. Liên Chiểu, Đà Nẵng", "COD",
               "Aptomat Breakon, tủ điện Panelio", "Thanh toán khi nhận hàng", "970415", "106870123456",
               "CONG TY TNHH DONG CAT MIEN TRUNG", 10),
    };
}

Status write_supplier_list_xlsx(const std::vector<Supplier>& suppliers, const std::filesystem::path& output) {
    const SupplierSheetTable t = supplier_sheet_table(suppliers);
    return export_table_xlsx(output, kSupplierSheetName, t.headers, t.rows, t.kinds);
}

Result<std::size_t> write_supplier_template_xlsx(const std::filesystem::path& output) {
    const SupplierSheetTable t = supplier_sheet_table(supplier_template_samples());
    // A failed export returns here, so the caller gets a row count after a successful write and
    // not otherwise.
    ZTRY(export_table_xlsx(output, kSupplierSheetName, t.headers, t.rows, t.kinds));
    return t.rows.size();
}

}  // namespace zarem::excel
