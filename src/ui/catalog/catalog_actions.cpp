// The catalog view's dialogs and Excel jobs: every entry checks the role's
// flags again, file choosers open on the UI thread and the jobs get the path.
#include <QDate>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/catalog.h"
#include "db/imports/catalog_import.h"
#include "db/imports/import_access.h"
#include "export/excel/excel_table_export.h"
#include "ui/catalog/catalog_dialogs.h"
#include "ui/catalog/catalog_excel.h"
#include "ui/catalog/catalog_view.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "utils/clock.h"

namespace zarem::ui::catalog {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

struct ExcelOutcome {
    std::size_t count = 0;
    std::filesystem::path path;
};

}  // namespace

void CatalogView::open_item_form(CatalogFormMode mode, std::optional<CatalogItem> item) {
    if (!permissions().edit_items) return;
    CatalogItem start = item ? std::move(*item) : CatalogItem{};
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
    if (excel_busy_) return;
    set_excel_busy(true);
    const std::string stamp = today_compact_date_text();
    auto path = file_chooser()->choose_save_path(
        window(), {QStringLiteral("Xuất danh mục vật tư ra Excel (.xlsx)"),
                   qs(fmt::format("danh_muc_vat_tu_{}.xlsx", stamp)), xlsx_file_filter()});
    if (!path) {
        set_excel_busy(false);
        return;
    }
    const bool show_cost = permissions().show_cost;
    db::SharedDatabase shared = database_;
    run_in_background(
        this,
        [shared, show_cost, path = xlsx_path_with_extension(*path)]() -> Result<ExcelOutcome> {
            auto items = ZTRY(db::list_catalog_items(shared));
            CatalogExcelTable table = catalog_export_table(items, show_cost);
            items.clear();
            ZTRY(excel::export_table_xlsx(path, kCatalogExportSheet, table.headers, table.rows, table.kinds));
            return ExcelOutcome{table.rows.size(), path};
        },
        [](CatalogView& v, Result<ExcelOutcome> done) {
            v.set_excel_busy(false);
            if (!done) {
                push_error_toast(v.window(), qs("Lỗi xuất Excel vật tư: " + done.error().message));
                return;
            }
            push_file_saved_toast(v.window(), qs(fmt::format("Đã xuất {} vật tư ra tệp Excel (.xlsx).", done->count)),
                                  done->path);
        });
}

void CatalogView::start_excel_template() {
    if (excel_busy_ || !permissions().edit_items) return;
    set_excel_busy(true);
    auto path = file_chooser()->choose_save_path(
        window(), {QStringLiteral("Lưu file mẫu Excel danh mục vật tư"), QString::fromUtf8(kCatalogTemplateFileName),
                   xlsx_file_filter()});
    if (!path) {
        set_excel_busy(false);
        return;
    }
    run_in_background(
        this,
        [path = xlsx_path_with_extension(*path)]() -> Result<ExcelOutcome> {
            const CatalogExcelTable table = catalog_template_table();
            ZTRY(excel::export_table_xlsx(path, kCatalogTemplateSheet, table.headers, table.rows, table.kinds));
            return ExcelOutcome{table.rows.size(), path};
        },
        [](CatalogView& v, Result<ExcelOutcome> done) {
            v.set_excel_busy(false);
            if (!done) {
                push_error_toast(v.window(), qs("Lỗi tạo file mẫu Excel vật tư: " + done.error().message));
                return;
            }
            push_file_saved_toast(
                v.window(),
                qs(fmt::format("Đã tải file mẫu Excel (.xlsx) danh mục vật tư ({} dòng mẫu sẵn cột Tồn ban đầu).",
                               done->count)),
                done->path);
        });
}

void CatalogView::start_excel_import() {
    if (excel_busy_ || !permissions().edit_items) return;
    set_excel_busy(true);
    // The Online guard before the dialog, and again inside the import with
    // the state as it is when the import starts.
    if (auto guard = imports::ensure_signed_in_for_import(cloud::online_access_of(cloud::load_cloud_session()),
                                                          imports::kCatalogImportLabel);
        !guard) {
        set_excel_busy(false);
        push_error_toast(window(), qs("Lỗi nhập Excel vật tư: " + guard.error().message));
        return;
    }
    auto path = file_chooser()->choose_open_path(
        window(), {QStringLiteral("Nhập danh mục vật tư từ Excel (.xlsx)"), {}, xlsx_file_filter()});
    if (!path) {
        set_excel_busy(false);
        return;
    }
    Actor actor;
    actor.role = role_;
    const OnlineAccess access = cloud::online_access_of(cloud::load_cloud_session());
    db::SharedDatabase shared = database_;
    run_in_background(
        this,
        [shared, actor, access, path = *path]() { return imports::import_catalog_file(shared, actor, access, path); },
        [](CatalogView& v, Result<imports::CatalogImportCounts> counts) {
            v.set_excel_busy(false);
            if (!counts) {
                push_error_toast(v.window(), qs("Lỗi nhập Excel vật tư: " + counts.error().message));
                return;
            }
            if (counts->sync_requested) cloud::schedule_cloud_auto_sync();
            const CatalogImportNotice notice = catalog_import_notice(*counts);
            if (notice.kind == CatalogImportNotice::Kind::Success)
                push_success_toast(v.window(), qs(notice.text));
            else
                push_info_toast(v.window(), qs(notice.text));
            if (notice.reload) v.reload_catalog_items();
        });
}

}  // namespace zarem::ui::catalog
