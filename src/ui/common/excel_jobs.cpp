/*
 * Carries a list screen's Excel work from the button press to the closing toast. Both entry points
 * mark the screen busy, ask for a path and hand a callable to run_in_background, whose second
 * lambda frees the screen and reports the result. An import passes a sign-in guard before its
 * dialog, and may make one background pass for a preview before run_excel_import makes the pass
 * that imports. Online access is read afresh before each of these steps.
 */
#include "ui/common/excel_jobs.h"

#include <QWidget>

#include <memory>
#include <utility>

#include <QPointer>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/imports/import_access.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"

namespace zarem::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

struct Saved {
    std::string text;
    std::filesystem::path path;
};

}  // namespace

void start_excel_save(QWidget* screen, std::function<void(bool)> busy, ExcelSaveJob job) {
    busy(true);
    auto path = file_chooser()->choose_save_path(screen->window(), job.dialog);
    if (!path) {
        busy(false);
        return;
    }
    // job.writer() sits in the capture list, so it runs here, once the dialog has closed, and the
    // task carries just the ExcelWrite it returned. A cancelled dialog never reaches it.
    run_in_background(
        screen,
        [write = job.writer(), path = xlsx_path_with_extension(*path)]() -> Result<Saved> {
            return Saved{ZTRY(write(path)), path};
        },
        [busy, prefix = std::move(job.error_prefix)](QWidget& s, Result<Saved> done) {
            busy(false);
            if (!done) {
                push_error_toast(s.window(), qs(prefix + done.error().message));
                return;
            }
            push_file_saved_toast(s.window(), qs(done->text), done->path);
        });
}

namespace {

void run_excel_import(QWidget* screen, std::function<void(bool)> busy, std::shared_ptr<ExcelImportJob> job,
                      std::filesystem::path path) {
    // May repeat a mark already set: without a previewer busy gets true, true, false; with a
    // confirmed preview true, false, true, false. The callback must therefore set a state, not
    // count calls.
    busy(true);
    // The Online state as it stands now.
    const OnlineAccess access = cloud::online_access_of(cloud::load_cloud_session());
    run_in_background(
        screen, [run = job->importer(), access, path = std::move(path)]() { return run(path, access); },
        [busy, job](QWidget& s, Result<ExcelImportOutcome> outcome) {
            busy(false);
            if (!outcome) {
                push_error_toast(s.window(), qs(job->error_prefix + outcome.error().message));
                return;
            }
            if (outcome->sync_requested) cloud::schedule_cloud_auto_sync();
            if (outcome->success)
                push_success_toast(s.window(), qs(outcome->text));
            else
                push_info_toast(s.window(), qs(outcome->text));
            if (outcome->reload && job->reload) job->reload();
        });
}

}  // namespace

void start_excel_import(QWidget* screen, std::function<void(bool)> busy, ExcelImportJob job_value) {
    // Shared because the background callbacks and the preview's confirmation use the job after
    // this function has returned.
    auto job = std::make_shared<ExcelImportJob>(std::move(job_value));
    busy(true);
    if (auto guard = imports::ensure_signed_in_for_import(cloud::online_access_of(cloud::load_cloud_session()),
                                                          job->guard_label);
        !guard) {
        busy(false);
        push_error_toast(screen->window(), qs(job->error_prefix + guard.error().message));
        return;
    }
    auto path = file_chooser()->choose_open_path(screen->window(), job->dialog);
    if (!path) {
        busy(false);
        return;
    }
    if (!job->previewer) {
        run_excel_import(screen, std::move(busy), job, *path);
        return;
    }
    const OnlineAccess access = cloud::online_access_of(cloud::load_cloud_session());
    run_in_background(
        screen, [preview = job->previewer(), access, path = *path]() { return preview(path, access); },
        [busy, job, path = *path](QWidget& s, Result<ImportPreviewContent> content) {
            busy(false);
            if (!content) {
                push_error_toast(s.window(), qs(job->error_prefix + content.error().message));
                return;
            }
            // Nothing to write and nothing refused: no question to ask, the
            // import runs and says so as it always has.
            if (content->writes == 0 && content->refused.empty()) {
                run_excel_import(&s, busy, job, path);
                return;
            }
            // The confirmation may come after the screen is destroyed; a QPointer turns null then,
            // where the reference s would dangle.
            QPointer<QWidget> screen(&s);
            open_import_preview(s.window(), std::move(*content), [screen, busy, job, path] {
                if (screen) run_excel_import(screen, busy, job, path);
            });
        });
}

}  // namespace zarem::ui
