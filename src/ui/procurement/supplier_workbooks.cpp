/*
 * Runs the supplier list export, the template export and the import for the procurement view. Each
 * goes through run_file_job, which sets file_job_busy and asks for a path, then does the file work
 * in the background and reports in a completion callback. The flag covers both the file dialog and
 * the work, so the starters refuse a second job until a cancel or the completion clears it. The
 * import makes two runs over the same file: one that only counts, then, usually after the user
 * confirms, one that writes. The view reaches these jobs through the hooks installed at the end.
 */
#include "ui/procurement/supplier_workbooks.h"

#include <filesystem>
#include <functional>
#include <vector>

#include <QPointer>
#include <QTimer>

#include <fmt/format.h>

#include "cloud/actor_identity.h"
#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/imports/supplier_import.h"
#include "export/excel/excel_supplier_list.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/procurement/po_documents.h"
#include "ui/procurement/procurement_view.h"
#include "ui/quote_builder/quote_export.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace fs = std::filesystem;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const QString kWorkbookFilter = xlsx_file_filter();

// What a background write hands to its completion callback: the number of rows for the message,
// and the path really written, which may have gained an extension since the user chose it.
struct WrittenFile {
    std::size_t count = 0;
    fs::path path;
};

// Takes the lock, then asks for the file once the click or menu entry that
// started the job has returned: the dialog runs the event loop, and a redraw
// inside it must not delete the button still handling its click. A cancelled
// dialog releases the lock; `then` gets the path (".xlsx" added to a save
// path without extension).
using FileStep = std::function<void(ProcurementView&, const fs::path&)>;
void run_file_job(ProcurementView& view, bool save, FileDialogRequest request, FileStep then) {
    // Set before the timer is queued, so a second click that arrives before the dialog opens is
    // already refused by the starters.
    view.file_job_busy = true;
    view.request_redraw();
    QPointer<ProcurementView> guard(&view);
    // The view is the timer's context, so the call is dropped if the view dies first. The guard
    // covers the time inside the dialog, when the timer has already fired.
    QTimer::singleShot(0, &view, [guard, save, request = std::move(request), then = std::move(then)] {
        if (!guard) return;
        auto chooser = file_chooser();
        auto chosen = save ? chooser->choose_save_path(guard->window(), request)
                           : chooser->choose_open_path(guard->window(), request);
        // The view may be gone when the dialog returns.
        if (!guard) return;
        // An empty path is treated like a cancel, so `then` can rely on getting a real one.
        if (!chosen || chosen->empty()) {
            cancel_document_export(*guard);
            return;
        }
        then(*guard, save ? quote_builder::with_extension_if_missing(*chosen, "xlsx") : *chosen);
    });
}

}  // namespace

void start_supplier_excel_export(ProcurementView& view) {
    // Returns silently when refused. The list export needs only access, while the template and the
    // import need the right to edit suppliers.
    if (!view.permissions().can_access || view.file_job_busy) return;
    // A copy taken now: later loads do not reach the file.
    run_file_job(view, true,
                 {QStringLiteral("Xuất danh sách Nhà cung cấp ra Excel (.xlsx)"),
                  QString::fromUtf8(excel::kSupplierListFileName), kWorkbookFilter},
                 [suppliers = view.all_suppliers](ProcurementView& v, const fs::path& path) {
                     // The worker uses only its captured copies of the list and the path. The view
                     // is touched again only in the completion callback, which receives it as
                     // `done_view`.
                     run_in_background(
                         &v,
                         [suppliers, path]() -> Result<WrittenFile> {
                             // ZTRY returns the writer's error from the lambda at once, so a
                             // WrittenFile exists only for a workbook that was written.
                             ZTRY(excel::write_supplier_list_xlsx(suppliers, path));
                             return WrittenFile{suppliers.size(), path};
                         },
                         [](ProcurementView& done_view, Result<WrittenFile> done) {
                             // Cleared before the result is looked at, so success and failure both
                             // free the lock. A new branch that returns early must come after this
                             // line.
                             done_view.file_job_busy = false;
                             if (done)
                                 push_file_saved_toast(done_view.window(),
                                                       qs(fmt::format("Đã xuất {} Nhà cung cấp ra Excel (.xlsx): {}",
                                                                      format_count(done->count), done->path.string())),
                                                       done->path);
                             else
                                 push_error_toast(done_view.window(),
                                                  qs("Lỗi xuất Excel Nhà cung cấp: " + done.error().message));
                             // Comes after the flag is cleared, so that controls disabled during
                             // the job can be enabled again.
                             done_view.request_redraw();
                         });
                 });
}

void start_supplier_template_export(ProcurementView& view) {
    if (!view.permissions().can_edit_suppliers || view.file_job_busy) return;
    run_file_job(view, true,
                 {QStringLiteral("Lưu file mẫu Excel Nhà cung cấp"),
                  QString::fromUtf8(excel::kSupplierTemplateFileName), kWorkbookFilter},
                 [](ProcurementView& v, const fs::path& path) {
                     run_in_background(
                         &v,
                         [path]() -> Result<WrittenFile> {
                             // The writer returns how many example rows it put in the template;
                             // that number goes into the message, not a count of stored suppliers.
                             const std::size_t rows = ZTRY(excel::write_supplier_template_xlsx(path));
                             return WrittenFile{rows, path};
                         },
                         [](ProcurementView& done_view, Result<WrittenFile> done) {
                             done_view.file_job_busy = false;
                             if (done)
                                 push_file_saved_toast(
                                     done_view.window(),
                                     qs(fmt::format("Đã xuất file mẫu Excel (.xlsx) NCC ({} dòng ví dụ): {}",
                                                    format_count(done->count), done->path.string())),
                                     done->path);
                             else
                                 push_error_toast(done_view.window(),
                                                  qs("Lỗi xuất file mẫu Excel NCC: " + done.error().message));
                             done_view.request_redraw();
                         });
                 });
}

namespace {

// The real import, once the preview was confirmed.
void run_supplier_import(ProcurementView& view, const fs::path& path) {
    // The preview's completion released the lock, so the writing run takes it anew. Both callers
    // get here with the flag clear: one has just cleared it, the other tests it.
    view.file_job_busy = true;
    view.request_redraw();
    // The session as it stands now; the import checks the role and the
    // Online sign-in itself before it reads the file.
    const cloud::CloudSession session = cloud::load_cloud_session();
    // The actor and the access are worked out here from one session, then copied into the worker,
    // so both describe the same sign-in.
    const Actor actor = cloud::session_actor_identity(session, view.role);
    const OnlineAccess access = cloud::online_access_of(session);
    run_in_background(
        &view, [db = view.database, actor, access, path] { return imports::import_suppliers_file(db, actor, access, path); },
        [](ProcurementView& done_view, Result<imports::SupplierImportCounts> counts) {
            done_view.file_job_busy = false;
            if (!counts) {
                push_error_toast(done_view.window(), qs("Lỗi nhập Excel Nhà cung cấp: " + counts.error().message));
                done_view.request_redraw();
                return;
            }
            // A sync is scheduled only when the import asks for one. The error branch has returned
            // by now, so a failed import neither syncs nor reloads the lists.
            if (counts->sync_requested) cloud::schedule_cloud_auto_sync();
            done_view.reload_procurement_data();
            // The import only ever adds: no stored supplier is overwritten.
            std::string text = fmt::format("Nhập Excel Nhà cung cấp xong: thêm mới {}, cập nhật 0, bỏ qua {}.",
                                           format_count(counts->inserted), format_count(counts->skipped));
            // With 12 added, 3 skipped and nothing refused, the success message says 12 added, 0
            // updated, 3 skipped. One refused entry is enough to turn it into a warning with the
            // same first line and the refusals below it.
            if (counts->refused.empty()) {
                push_success_toast(done_view.window(), qs(text));
            } else {
                // Rows left out for a cell nobody could read are named, or
                // the user takes the list for imported whole.
                text += fmt::format("\nKhông nhập {} dòng lỗi:\n{}", format_count(import_refused_row_count(counts->refused)),
                                    import_refusal_lines(counts->refused, kImportRefusalsShown));
                push_warning_toast(done_view.window(), qs(text));
            }
            done_view.request_redraw();
        });
}

}  // namespace

// Builds the dialog's content from the counts alone, without the view or the database, so it can
// be called with any counts.
ImportPreviewContent supplier_import_preview(const imports::SupplierImportCounts& counts, std::string file_name) {
    ImportPreviewContent c;
    c.id = QStringLiteral("supplier-import-prev");
    c.badge = QStringLiteral("NCC");
    c.title = QStringLiteral("Xem trước nhập Excel Nhà cung cấp");
    c.file_name = std::move(file_name);
    // These numbers are written without grouping, unlike the later message, which uses
    // format_count.
    c.facts = {{"Thêm mới", std::to_string(counts.inserted)},
               {"Bỏ qua", std::to_string(counts.skipped)},
               {"Dòng lỗi", std::to_string(import_refused_row_count(counts.refused))}};
    c.summary = fmt::format("Sẽ thêm mới {} Nhà cung cấp (bỏ qua {} dòng trùng hoặc không có tên).", counts.inserted,
                            counts.skipped);
    c.refused = counts.refused;
    // Only new suppliers count as writes; skipped and refused rows appear in the facts but change
    // nothing.
    c.writes = counts.inserted;
    return c;
}

void start_supplier_excel_import(ProcurementView& view) {
    if (!view.permissions().can_edit_suppliers || view.file_job_busy) return;
    run_file_job(
        view, false, {QStringLiteral("Nhập danh sách Nhà cung cấp từ Excel (.xlsx)"), {}, kWorkbookFilter},
        [](ProcurementView& v, const fs::path& path) {
            // The file read as the import would, writing nothing; the import
            // runs once the preview is confirmed.
            const cloud::CloudSession session = cloud::load_cloud_session();
            // Worked out after the file was chosen, not at the click, so a sign-in or role that
            // changed while the dialog was open is taken into account. The writing run does the
            // same again.
            const Actor actor = cloud::session_actor_identity(session, v.role);
            const OnlineAccess access = cloud::online_access_of(session);
            run_in_background(
                &v,
                [db = v.database, actor, access, path] {
                    return imports::import_suppliers_file(db, actor, access, path, imports::ImportRun::Preview);
                },
                [path](ProcurementView& done_view, Result<imports::SupplierImportCounts> counts) {
                    // The lock is free while the preview is open, so another file job may start in
                    // the meantime; the confirm handler has to test for that.
                    done_view.file_job_busy = false;
                    done_view.request_redraw();
                    if (!counts) {
                        push_error_toast(done_view.window(), qs("Lỗi nhập Excel Nhà cung cấp: " + counts.error().message));
                        return;
                    }
                    // Nothing to write and nothing refused: the import runs and
                    // says so as it always has.
                    if (counts->inserted == 0 && counts->refused.empty()) {
                        run_supplier_import(done_view, path);
                        return;
                    }
                    // The preview stays open after this callback returns, so its confirm handler
                    // must not hold the plain reference.
                    QPointer<ProcurementView> target(&done_view);
                    open_import_preview(done_view.window(), supplier_import_preview(*counts, path.filename().string()),
                                        [target, path] {
                                            // If another job took the lock since the preview
                                            // opened, confirming starts nothing. Otherwise the
                                            // file is read afresh, so the final counts can differ
                                            // from the preview when the file or the stored
                                            // suppliers changed in between.
                                            if (target && !target->file_job_busy) run_supplier_import(*target, path);
                                        });
                });
        });
}

void install_supplier_workbook_hooks(ProcurementView& view) {
    // The hooks hold a plain pointer to the view that stores them. A copy of a hook must not be
    // called after that view is gone.
    ProcurementView* v = &view;
    view.hooks.start_supplier_excel_export = [v] { start_supplier_excel_export(*v); };
    view.hooks.start_supplier_excel_import = [v] { start_supplier_excel_import(*v); };
    view.hooks.start_supplier_template_export = [v] { start_supplier_template_export(*v); };
}

}  // namespace zarem::ui::procurement
