#include "ui/inventory/stock_workbook_export.h"

#include <fmt/format.h>

#include "db/company_settings_store.h"
#include "export/excel/excel_stock_ledger.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/quote_export.h"

namespace zarem::ui::inventory {

void stock_workbook_export_task(QWidget* window, StockWorkbookRequest request, std::function<void()> done) {
    FileDialogRequest ask;
    ask.title = request.dialog_title;
    ask.suggested_name = QString::fromStdString(request.default_name);
    ask.filter = xlsx_file_filter();
    auto chosen = file_chooser()->choose_save_path(window, ask);
    if (!chosen) {
        if (done) done();
        return;
    }
    const std::filesystem::path path = quote_builder::with_extension_if_missing(*chosen, "xlsx");
    remember_save_folder(path);
    const QString ok = request.success_text;
    const QString failed = request.failure_text;
    auto work = [request = std::move(request), path]() -> Result<std::filesystem::path> {
        const CompanySettings settings = load_company_settings(request.database).value_or(CompanySettings{});
        ZTRY(excel::export_stock_ledger_xlsx(settings, request.rows, request.with_costs, request.title, path));
        return path;
    };
    if (!window) return;
    run_in_background(window, std::move(work),
                      [ok, failed, done = std::move(done)](QWidget& w, Result<std::filesystem::path> result) {
                          if (done) done();
                          if (result)
                              push_file_saved_toast(&w, ok.arg(QString::fromStdString(result->string())), *result);
                          else
                              push_error_toast(&w, failed.arg(QString::fromStdString(result.error().message)));
                      });
}

}  // namespace zarem::ui::inventory
