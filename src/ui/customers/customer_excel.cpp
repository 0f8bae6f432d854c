/*
 * Turns customers and import counts into plain data for the Excel jobs: tables of headers, cell
 * texts and column kinds, or the texts of a notice and a preview. The export and the template
 * start from the same empty table, so a filled-in template has the columns of an export. Export
 * rows first pass a scope made from the role and the session user, which leaves the question of
 * ownership to customer_is_mine.
 */
#include "ui/customers/customer_excel.h"

#include <algorithm>

#include <fmt/format.h>

#include "utils/text.h"

namespace zarem::ui::customers {

using excel::ExportColumnKind;

namespace {

// Headers and kinds are parallel lists of 11 columns, and the export row and the sample rows fill
// their 11 cells by position. A column added here needs its cell at the same place in each of
// them.
CustomerExcelTable empty_table() {
    CustomerExcelTable t;
    t.headers = {"Tên liên hệ", "Công ty",         "Mã số thuế",       "Điện thoại",
                 "Email",       "Địa chỉ",         "Ghi chú",          "Sales phụ trách",
                 "Hạn mức công nợ", "Kỳ hạn TT (ngày)", "Liên hệ phụ"};
    const auto T = ExportColumnKind::Text, I = ExportColumnKind::Integer;
    // Tax codes and phones are Text because a number would lose its leading zero: 0909123456 would
    // become 909123456.
    t.kinds = {T, T, T, T, T, T, T, T, I, I, T};
    return t;
}

}  // namespace

CustomerExportScope customer_export_scope(UserRole role, const CustomerSessionUser& user) {
    CustomerExportScope s;
    s.own_only = role == UserRole::Sales;
    s.user = user;
    return s;
}

bool customer_in_export_scope(const Customer& c, const CustomerExportScope& scope) {
    if (!scope.own_only) return true;
    // Needed before the mine rule, which falls back to the owner's name or e-mail when an id is
    // blank: a Sales user without an id would otherwise still export customers that match by name.
    if (scope.user.signed_out || is_blank(scope.user.id)) return false;
    return customer_is_mine(c, scope.user);
}

CustomerExcelTable customer_export_table(const std::vector<Customer>& customers, const CustomerExportScope& scope) {
    CustomerExcelTable t = empty_table();
    // An own-only export keeps an unknown share of the list, so it reserves nothing.
    t.rows.reserve(scope.own_only ? 0 : customers.size());
    for (const Customer& c : customers) {
        if (!customer_in_export_scope(c, scope)) continue;
        std::string contacts = trim_text(c.extra_contacts);
        if (contacts == "[]") contacts.clear();
        t.rows.push_back({c.name, c.company_name, c.tax_code, c.phone, c.email, c.address, c.note, c.owner_sales_name,
                          std::to_string(std::max<std::int64_t>(c.credit_limit, 0)),
                          std::to_string(std::max<std::int32_t>(c.payment_terms_days, 0)), std::move(contacts)});
    }
    return t;
}

CustomerExcelTable customer_template_table() {
    CustomerExcelTable t = empty_table();
    t.rows = {
        {"Nguyễn Văn Hòa", "Công ty TNHH Cơ khí Phúc Thịnh", "0314567890", "0909123456", "hoa.nguyen@phucthinh.vn",
         "KCN Tân Bình, TP. Hồ Chí Minh", "Khách nhà máy sản xuất — ưu tiên giao sáng", "", "500000000", "30", ""},
        {"Trần Thị Mai", "Công ty Cổ phần Tự động hóa Minh An", "0108765432", "0912987654", "mai.tran@minhan.com.vn",
         "KCN VSIP 1, Bình Dương", "Đối tác nhà thầu M&E", "", "300000000", "15", ""},
        {"Lê Quốc Bảo", "Xưởng Gia công Cơ khí Bảo Long", "", "0988776655", "bao.le@baolongcnc.vn",
         "Biên Hòa, Đồng Nai", "Thanh toán trước khi giao", "", "0", "0", ""},
    };
    return t;
}

CustomerImportNotice customer_import_notice(const imports::CustomerImportCounts& counts) {
    CustomerImportNotice n;
    // A run that only skipped or refused rows changed nothing and is no success.
    n.success = counts.inserted > 0 || counts.updated > 0;
    n.text = imports::customer_import_summary_text(counts);
    return n;
}

ImportPreviewContent customer_import_preview(const imports::CustomerImportCounts& counts, std::string file_name) {
    ImportPreviewContent c;
    c.id = QStringLiteral("customer-import-prev");
    c.badge = QStringLiteral("KH");
    c.title = QStringLiteral("Xem trước nhập Excel khách hàng");
    c.file_name = std::move(file_name);
    c.facts = {{"Thêm mới", std::to_string(counts.inserted)},
               {"Cập nhật", std::to_string(counts.updated)},
               {"Dòng lỗi", std::to_string(import_refused_row_count(counts.refused))}};
    c.summary = fmt::format("Sẽ thêm mới {} khách hàng, cập nhật {} khách hàng (bỏ qua {} hồ sơ trùng).",
                            counts.inserted, counts.updated, counts.skipped);
    c.refused = counts.refused;
    // Skipped and refused rows are no writes: 3 inserted, 2 updated and 4 skipped give 5.
    c.writes = counts.inserted + counts.updated;
    return c;
}

}  // namespace zarem::ui::customers
