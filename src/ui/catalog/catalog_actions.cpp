// The catalog view's dialogs and Excel jobs: every entry checks the role's
// flags again, file choosers open on the UI thread and the jobs get the path.
#include <QDate>

#include <fmt/format.h>

#include "db/catalog.h"
#include "db/imports/catalog_import.h"
#include "db/imports/import_access.h"
#include "export/excel/excel_table_export.h"
#include "ui/catalog/catalog_dialogs.h"
#include "ui/catalog/catalog_excel.h"
#include "ui/catalog/catalog_view.h"
#include "ui/common/excel_jobs.h"
#include "ui/common/file_chooser.h"
#include "utils/clock.h"
#include "utils/counts.h"

namespace zarem::ui::catalog {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// In Edit and Clone the given item is moved into the form's own copy, so what is typed never
// touches the caller's list before a save. A missing item falls back to a blank one.
void CatalogView::open_item_form(CatalogFormMode mode, std::optional<CatalogItem> item) {
    if (!permissions().edit_items) return;
    CatalogItem start = item ? std::move(*item) : CatalogItem{};
    // Add always starts blank, even when a caller passes an item, so no id, price or stock of
    // another item slips into a new one.
    if (mode == CatalogFormMode::Add) start = CatalogItem{};
    show_dialog(new CatalogItemForm(*this, mode, std::move(start), window()));
}

void CatalogView::open_item_detail(const CatalogItem& item) {
    show_dialog(new CatalogDetailDialog(*this, item, window()));
}

void CatalogView::open_delete_confirmation(std::int64_t id, const std::string& name) {
    if (!permissions().delete_items) return;
    show_dialog(new CatalogDeleteDialog(*this, id, name, window()));
}

void CatalogView::start_excel_export() {
    // The callback given to start_excel_save drives excel_busy_, so a second click during a
    // running job ends here.
    if (excel_busy_) return;
    const std::string stamp = today_compact_date_text();
    start_excel_save(
        this, [this](bool busy) { set_excel_busy(busy); },
        {{QStringLiteral("Xuất danh mục vật tư ra Excel (.xlsx)"), qs(fmt::format("danh_muc_vat_tu_{}.xlsx", stamp)),
          xlsx_file_filter()},
         "Lỗi xuất Excel vật tư: ",
         [this]() -> ExcelWrite {
             // The outer lambda reads the view, while the job it returns holds only copies of the
             // database handle and the cost flag. The write therefore uses neither the view nor
             // its widgets.
             return [shared = database_, show_cost = permissions().show_cost](
                        const std::filesystem::path& path) -> Result<std::string> {
                 auto items = ZTRY(db::list_catalog_items(shared));
                 CatalogExcelTable table = catalog_export_table(items, show_cost);
                 // The table already holds what the file needs, so the items are dropped before
                 // the write instead of staying in memory beside it.
                 items.clear();
                 ZTRY(excel::export_table_xlsx(path, kCatalogExportSheet, table.headers, table.rows, table.kinds));
                 return fmt::format("Đã xuất {} vật tư ra tệp Excel (.xlsx).", format_count(table.rows.size()));
             };
         }});
}

void CatalogView::start_excel_template() {
    // The template needs the edit right too, unlike the export, which only leaves the cost choice
    // to show_cost.
    if (excel_busy_ || !permissions().edit_items) return;
    start_excel_save(
        this, [this](bool busy) { set_excel_busy(busy); },
        {{QStringLiteral("Lưu file mẫu Excel danh mục vật tư"), QString::fromUtf8(kCatalogTemplateFileName),
          xlsx_file_filter()},
         "Lỗi tạo file mẫu Excel vật tư: ",
         []() -> ExcelWrite {
             // Captures nothing: the rows come from catalog_template_table, so neither the view
             // nor the database is read.
             return [](const std::filesystem::path& path) -> Result<std::string> {
                 const CatalogExcelTable table = catalog_template_table();
                 ZTRY(excel::export_table_xlsx(path, kCatalogTemplateSheet, table.headers, table.rows, table.kinds));
                 return fmt::format(
                     "Đã tải file mẫu Excel (.xlsx) danh mục vật tư ({} dòng mẫu sẵn cột Tồn ban đầu).",
                     format_count(table.rows.size()));
             };
         }});
}

}  // namespace zarem::ui::catalog
