/*
 * Exports what the finance view shows to workbooks. A starter checks the export right, takes a
 * snapshot and the current writer, and waits for the triggering event to finish; then the save
 * dialog opens, the writer runs on the pool and the outcome returns to the UI thread as toasts.
 * The snapshot is owned by the export, so later changes in the view do not reach the file. The set
 * of replacement writers is the one piece of shared state and is guarded by a mutex.
 */
#include "ui/finance/finance_exports.h"

#include <memory>
#include <mutex>

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <fmt/format.h>

#include "export/excel/excel_finance_reports.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/retire.h"
#include "ui/common/toast.h"
#include "ui/finance/finance_view.h"
#include "ui/finance/logic/open_documents.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace fs = std::filesystem;

namespace {

// Passes the length explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A function-local static is created on first use, and C++ makes that creation thread-safe. Code
// that reads or changes writers_slot() must hold this mutex.
std::mutex& writers_mutex() {
    static std::mutex m;
    return m;
}
FinanceExportWriters& writers_slot() {
    static FinanceExportWriters writers;
    return writers;
}

// Each entry unpacks a request struct into the arguments of its workbook writer. The e-invoice
// entry differs in its result: on success it returns the texts of the skipped items, which later
// feed a warning.
FinanceExportWriters real_writers() {
    FinanceExportWriters w;
    w.cash_book = [](const CashBookExport& r, const fs::path& path) {
        return excel::write_cash_book_xlsx(r.settings, r.entries, r.from_date, r.to_date, path);
    };
    w.aging = [](const AgingExport& r, const fs::path& path) {
        return excel::write_ar_ap_aging_xlsx(r.settings, r.ar_rows, r.ap_rows, path);
    };
    w.profit = [](const ProfitEinvoiceExport& r, const fs::path& path) {
        return excel::write_profit_einvoice_xlsx(r.settings, r.notes, r.orders, r.from_date, r.to_date, path);
    };
    w.einvoice = [](const EinvoiceDataExport& r, const fs::path& path) {
        return export_einvoice_workbook(r.settings, r.groups, path);
    };
    return w;
}

// The save dialog, on the UI thread. None when dismissed or when the view
// went away while the dialog was open.
std::optional<fs::path> pick_xlsx_path(FinanceView& view, const char* title, const std::string& proposed,
                                       const char* filter_name) {
    QPointer<FinanceView> guard(&view);
    const FileDialogRequest request{qs(title), qs(proposed), qs(fmt::format("{} (*.xlsx)", filter_name))};
    const auto chosen = file_chooser()->choose_save_path(view.window(), request);
    // The guard is tested along with the answer, since a path chosen for a view that has gone has
    // no window to report to. An empty path counts as a dismissal.
    if (!guard || !chosen || chosen->empty()) return std::nullopt;
    return xlsx_path_with_extension(*chosen);
}

// `saved` and `failed` must each be a valid format string for one text argument. fmt::runtime
// moves that check from compile time to run time, where a bad pattern throws.
void finish_report(QWidget* window, const Result<fs::path>& outcome, const char* saved, const char* failed) {
    if (!window) return;
    if (!outcome) {
        push_error_toast(window, qs(fmt::format(fmt::runtime(failed), outcome.error().full_text())));
        return;
    }
    push_file_saved_toast(window, qs(fmt::format(fmt::runtime(saved), outcome->string())), *outcome);
}

// Asks for the path, then writes `snapshot` on the pool with `write` and
// hands the outcome to `finish` on the UI thread while the view lives.
// The dialog opens once the click or menu choice that asked for it has
// returned: its event loop lets redraws through, and those must never delete
// the widget whose handler is still running.
template <class Snapshot, class Write, class Finish>
void run_report_export(FinanceView& view, const char* title, std::string proposed, Snapshot snapshot, Write write,
                       Finish finish) {
    QPointer<FinanceView> guard(&view);
    // Shared ownership lets the deferred step and the pool task use one snapshot without copying
    // its rows again, and keeps it alive until the last of them is done.
    auto held = std::make_shared<Snapshot>(std::move(snapshot));
    run_after_current_event(&view, [guard, title, proposed = std::move(proposed), held, write = std::move(write),
                                    finish] {
        // The view may have gone between the click and this turn, and again during the dialog,
        // hence a check on each side of pick_xlsx_path.
        if (!guard) return;
        const auto path = pick_xlsx_path(*guard, title, proposed, kXlsxFilterName);
        if (!path || !guard) return;
        run_in_background(
            guard.data(),
            [held, write, out = *path]() -> Result<fs::path> {
                // A writer's error leaves here as the task's result. On success the path itself is
                // the result, because the toast needs it.
                ZTRY(write(*held, out));
                return out;
            },
            [finish](FinanceView& v, Result<fs::path> outcome) { finish(v.window(), outcome); });
    });
}

}  // namespace

// Dropping the dashes turns "2024-03-05" into "20240305".
std::string compact_today() {
    std::string today = today_date_text();
    std::erase(today, '-');
    return today;
}

// Merges entry by entry: with only `aging` installed, the other three stay the real writers. The
// result is a copy, so callers run a writer without holding the lock.
FinanceExportWriters finance_export_writers() {
    FinanceExportWriters w = real_writers();
    std::lock_guard lock(writers_mutex());
    const FinanceExportWriters& set = writers_slot();
    if (set.cash_book) w.cash_book = set.cash_book;
    if (set.aging) w.aging = set.aging;
    if (set.profit) w.profit = set.profit;
    if (set.einvoice) w.einvoice = set.einvoice;
    return w;
}

// Replaces the whole set, so entries installed earlier do not survive. Passing a
// default-constructed set brings back all the real writers.
void set_finance_export_writers(FinanceExportWriters writers) {
    std::lock_guard lock(writers_mutex());
    writers_slot() = std::move(writers);
}

void finish_cash_book_export(QWidget* window, const Result<fs::path>& outcome) {
    finish_report(window, outcome, "Đã xuất Sổ quỹ Thu – Chi: {}", "Lỗi xuất Sổ quỹ Excel: {}");
}

void finish_ar_ap_aging_export(QWidget* window, const Result<fs::path>& outcome) {
    finish_report(window, outcome, "Đã xuất Báo cáo Công nợ AR/AP: {}", "Lỗi xuất Báo cáo AR/AP: {}");
}

void finish_profit_einvoice_export(QWidget* window, const Result<fs::path>& outcome) {
    finish_report(window, outcome, "Đã xuất Báo cáo Lãi gộp & HĐĐT: {}", "Lỗi xuất Báo cáo Lãi gộp & HĐĐT: {}");
}

void start_cash_book_export(FinanceView& view, const CashBookExport& request) {
    if (!view.permissions().can_export) return;
    // The writer is looked up now, not after the dialog, so replacing writers in the meantime does
    // not affect an export already started.
    run_report_export(view, kCashBookExportTitle, request.proposed_name, request, finance_export_writers().cash_book,
                      finish_cash_book_export);
}

void start_ar_ap_aging_export(FinanceView& view, const AgingExport& request) {
    if (!view.permissions().can_export) return;
    // The order of the aging tables: overdue first, then the larger balance.
    AgingExport sorted = request;
    // Sorts the copy; the caller's request is const and keeps its own order.
    sort_customer_summaries(sorted.ar_rows);
    sort_supplier_summaries(sorted.ap_rows);
    run_report_export(view, kAgingExportTitle, request.proposed_name, std::move(sorted),
                      finance_export_writers().aging, finish_ar_ap_aging_export);
}

void start_profit_einvoice_export(FinanceView& view, const ProfitEinvoiceExport& request) {
    if (!view.permissions().can_export) return;
    run_report_export(view, kProfitExportTitle, request.proposed_name, request, finance_export_writers().profit,
                      finish_profit_einvoice_export);
}

void apply_einvoice_export_result(QWidget* window, const Result<EinvoiceExportOutcome>& outcome) {
    if (!window) return;
    if (!outcome) {
        push_error_toast(window, qs(fmt::format("Lỗi xuất Excel HĐĐT: {}", outcome.error().full_text())));
        return;
    }
    push_file_saved_toast(window, qs(fmt::format("Đã xuất bảng kê Excel HĐĐT: {}", outcome->path.string())),
                          outcome->path);
    // A file with omissions is still a success, so this warning comes in addition to the saved
    // toast. Two skipped items "A" and "B" are reported as a count of 2 followed by "A · B".
    if (!outcome->skipped.empty())
        push_warning_toast(window, qs(fmt::format("Đã bỏ qua {} mục khi xuất HĐĐT: {}", format_count(outcome->skipped.size()),
                                                  fmt::join(outcome->skipped, " · "))));
}

// Follows the same steps as run_report_export, but its result carries the skipped items beside the
// path. The request is taken by value so that its groups can be moved into the shared snapshot.
void start_einvoice_data_export(FinanceView& view, EinvoiceDataExport request) {
    if (!view.permissions().can_export) return;
    QPointer<FinanceView> guard(&view);
    auto held = std::make_shared<EinvoiceDataExport>(std::move(request));
    run_after_current_event(&view, [guard, held, write = finance_export_writers().einvoice] {
        if (!guard) return;
        const auto path = pick_xlsx_path(*guard, kEinvoiceExportTitle, held->proposed_name, kXlsxFilterName);
        if (!path || !guard) return;
        run_in_background(
            guard.data(),
            [held, write, out = *path]() -> Result<EinvoiceExportOutcome> {
                auto skipped = ZTRY(write(*held, out));
                return EinvoiceExportOutcome{out, std::move(skipped)};
            },
            [](FinanceView& v, Result<EinvoiceExportOutcome> outcome) {
                apply_einvoice_export_result(v.window(), outcome);
            });
    });
}

// ---------------------------------------------------------------------------
// The view's e-invoice export triggers

void FinanceView::export_profit_requested() {
    if (!permissions().can_export) return;
    ProfitEinvoiceExport request;
    request.settings = company_settings;
    request.from_date = normalize_date_filter_text(report_from_input->text().toStdString());
    request.to_date = normalize_date_filter_text(report_to_input->text().toStdString());
    // The notes are narrowed by the same inputs the user filtered with: the e-invoice filter, the
    // normalized dates and the trimmed search text. The orders below go along unfiltered.
    request.notes = filter_einvoice_rows_copy(delivery_notes, einvoice_filter, request.from_date, request.to_date,
                                              trim_text(einvoice_search_input->text().toStdString()));
    request.orders = sales_orders;
    request.proposed_name = "BaoCao_LaiGop_HDDT_" + compact_today() + ".xlsx";
    // Without a hook the request is simply dropped. The e-invoice data export below calls its
    // starter directly instead.
    if (hooks.start_profit_einvoice_export) hooks.start_profit_einvoice_export(request);
}

void FinanceView::export_einvoice_data(const std::vector<std::int64_t>& dn_ids) {
    if (!permissions().can_export) return;
    // Copies of what the view loaded: the export reads no database.
    auto groups = build_einvoice_export_groups(dn_ids, delivery_notes, sales_orders, return_adjust_dn_ids);
    // A selection that cannot be grouped ends here with a warning, before any dialog opens.
    if (!groups) {
        if (hooks.warn) hooks.warn(qs(groups.error().message));
        return;
    }
    EinvoiceDataExport request;
    request.settings = company_settings;
    // The name is derived from the groups, so it must be computed before they are moved out on the
    // next line.
    request.proposed_name = einvoice_export_file_name(*groups, today_date_text());
    request.groups = std::move(*groups);
    start_einvoice_data_export(*this, std::move(request));
}

}  // namespace zarem::ui::finance
