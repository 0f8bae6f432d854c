#pragma once
// The customers' Excel files as tables (headers, cell texts, column kinds):
// the export, the import template with its sample rows, and the notice an
// import ends with. No widget here, so the export can be measured alone.
#include <string>
#include <vector>

#include "db/imports/customer_import.h"
#include "export/excel/excel_table_export.h"
#include "models/records.h"
#include "ui/common/import_preview_content.h"
#include "ui/customers/customers_load.h"

namespace zarem::ui::customers {

inline constexpr const char* kCustomerSheet = "KhachHang";
inline constexpr const char* kCustomerTemplateFileName = "zarem_mau_khach_hang.xlsx";

struct CustomerExcelTable {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::vector<excel::ExportColumnKind> kinds;
};

// Which customers an export writes: a Sales user only his own ones, and
// none at all without a user id (an unidentified Sales session must not take
// the whole list away); every other role all of them.
struct CustomerExportScope {
    bool own_only = false;
    CustomerSessionUser user;
};
CustomerExportScope customer_export_scope(UserRole role, const CustomerSessionUser& user);
bool customer_in_export_scope(const Customer& customer, const CustomerExportScope& scope);

// One row per customer in list order (negative amounts written as 0, a
// blank or "[]" contact list as an empty cell).
CustomerExcelTable customer_export_table(const std::vector<Customer>& customers, const CustomerExportScope& scope);
CustomerExcelTable customer_template_table();

struct CustomerImportNotice {
    bool success = false;  // else an info notice
    std::string text;
};
CustomerImportNotice customer_import_notice(const imports::CustomerImportCounts& counts);

// The preview of a customer file, from the import's run that writes nothing.
ImportPreviewContent customer_import_preview(const imports::CustomerImportCounts& counts, std::string file_name);

}  // namespace zarem::ui::customers
