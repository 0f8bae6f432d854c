/*
 * Builds the text tables behind the catalog's Excel export and import template, and words the
 * message shown once an import has ended. A table is three parallel lists: headers, column kinds
 * and row cells must agree in length and order, because a cell is tied to its header and kind by
 * position alone. Numbers travel as plain digit text beside an Integer or Quantity kind. Nothing
 * here touches a file or the database; callers pass in loaded items or finished counts.
 */
#include "ui/catalog/catalog_excel.h"

#include <cmath>

#include <fmt/format.h>

#include "models/catalog_attributes.h"
#include "utils/counts.h"

namespace zarem::ui::catalog {

using excel::ExportColumnKind;

std::string catalog_quantity_cell(double value) {
    // Infinity and NaN would print as words in a quantity column, so they become "0" together with
    // rounding leftovers such as 1e-12.
    if (!std::isfinite(value) || std::abs(value) <= 1e-9) return "0";
    std::string s = fmt::format("{}", value);  // shortest round-trip form
    return s;
}

CatalogExcelTable catalog_export_table(const std::vector<CatalogItem>& items, bool show_cost) {
    CatalogExcelTable t;
    t.headers = {"Mã SKU", "Tên vật tư / Dịch vụ", "Nhóm hàng", "ĐVT", "Giá vốn", "Giá bán",
                 "Mô tả", "Thuộc tính mở rộng", "Giá sàn", "Tồn tối thiểu", "Theo dõi Serial", "Vị trí / Kệ kho"};
    const auto T = ExportColumnKind::Text, I = ExportColumnKind::Integer, Q = ExportColumnKind::Quantity;
    // Follows the header order above. The template below places its price columns differently and
    // has no serial column, so the two kind lists can't be shared.
    t.kinds = {T, T, T, T, I, I, T, T, I, Q, I, T};
    t.rows.reserve(items.size());
    for (const CatalogItem& c : items) {
        // A hidden cost still fills its cell, which keeps the later cells under their own headers.
        // A negative floor price is raised to 0: -5 is written as "0".
        t.rows.push_back({c.sku, c.name, c.category, c.unit, show_cost ? std::to_string(c.cost_price) : "0",
                          std::to_string(c.sell_price), c.description, catalog_attribute_export_text(c.custom_fields),
                          std::to_string(std::max<std::int64_t>(c.floor_price, 0)),
                          catalog_quantity_cell(c.min_stock_qty), c.serial_tracked ? "1" : "0", c.bin_location});
    }
    return t;
}

CatalogExcelTable catalog_template_table() {
    CatalogExcelTable t;
    t.headers = {"Mã SKU",        "Tên vật tư / Dịch vụ", "Nhóm hàng",     "Đơn vị tính",
                 "Giá vốn (VND)", "Giá sàn (VND)",        "Giá bán (VND)", "Tồn ban đầu",
                 "Tồn tối thiểu", "Mô tả kỹ thuật",       "Thuộc tính (JSON)", "Vị trí / Kệ kho"};
    const auto T = ExportColumnKind::Text, I = ExportColumnKind::Integer, Q = ExportColumnKind::Quantity;
    // Adding or moving a template column means changing the header, this list and the sample rows
    // together.
    t.kinds = {T, T, T, T, I, I, I, Q, Q, T, T, T};
    t.rows = {
        {"VK-1214-DC", "Bộ lập trình PLC Velkor VK-1200 CPU 1214 DC/DC/DC", "PLC & Tự động hóa", "Bộ", "6200000",
         "7200000", "8500000", "10", "3", "14 DI 24VDC, 10 DO Transistor, 2 AI 0-10V, cổng Ethernet công nghiệp",
         R"({"Hãng SX":"Velkor","Xuất xứ":"Đức","Bảo hành":"12 tháng"})", "Kệ A1-01"},
        {"TRV-3P40C", "Aptomat MCB Trivano TN60 3P 40A C 6kA", "Thiết bị đóng cắt", "Cái", "420000", "500000",
         "620000", "25", "10", "MCB 3 cực 40A, đường cong C, dòng cắt 6kA, gắn thanh DIN",
         R"({"Hãng SX":"Trivano","Xuất xứ":"Pháp","Bảo hành":"12 tháng"})", "Kệ B2-04"},
        {"OST-350-24", "Bộ nguồn tổ ong Ostral OS-350-24 24VDC 14.6A 350W", "Nguồn công nghiệp", "Cái", "540000",
         "650000", "790000", "15", "5", "Ngõ vào 115/230VAC, ngõ ra 24VDC 14.6A, quạt làm mát tích hợp",
         R"({"Hãng SX":"Ostral","Xuất xứ":"Đài Loan","Bảo hành":"24 tháng"})", "Kệ C1-02"},
    };
    return t;
}

CatalogImportNotice catalog_import_notice(const imports::CatalogImportCounts& c) {
    CatalogImportNotice n;
    // Nothing was written, so kind stays Info and reload stays false; only the wording depends on
    // the skipped and refused counts.
    if (c.inserted == 0 && c.updated == 0) {
        if (c.refused > 0)
            n.text = fmt::format("Không có vật tư nào được thêm mới hoặc cập nhật (bỏ qua {} dòng, không nhập {} dòng lỗi).",
                                 format_count(c.skipped), format_count(c.refused));
        else
            n.text = c.skipped > 0
                         ? fmt::format("Không có vật tư nào được thêm mới hoặc cập nhật (bỏ qua {} dòng).", format_count(c.skipped))
                         : std::string("Tệp Excel không có dòng vật tư hợp lệ để nhập.");
        return n;
    }
    // Zero counts are left out of the sentence. With 3 inserted, 0 updated and 2 skipped, parts
    // holds two pieces, which are joined by one comma.
    std::vector<std::string> parts;
    if (c.inserted > 0) parts.push_back(fmt::format("thêm mới {} vật tư (kèm tồn ban đầu)", format_count(c.inserted)));
    if (c.updated > 0)
        parts.push_back(fmt::format("cập nhật {} vật tư (chỉ ghi đè các cột có trong file Excel, giữ nguyên tồn kho "
                                    "& cột không có trong tệp)",
                                    format_count(c.updated)));
    if (c.skipped > 0) parts.push_back(fmt::format("bỏ qua {} dòng", format_count(c.skipped)));
    // Rows the preview named are left out: the total says so too.
    if (c.refused > 0) parts.push_back(fmt::format("không nhập {} dòng lỗi", format_count(c.refused)));
    std::string joined;
    for (const auto& p : parts) {
        if (!joined.empty()) joined += ", ";
        joined += p;
    }
    n.kind = CatalogImportNotice::Kind::Success;
    n.text = fmt::format("Đã nhập Excel vật tư: {}.", joined);
    n.reload = true;
    return n;
}

}  // namespace zarem::ui::catalog
