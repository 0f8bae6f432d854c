#include "ui/common/excel_jobs.h"

#include <QWidget>

#include <utility>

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

void start_excel_import(QWidget* screen, std::function<void(bool)> busy, ExcelImportJob job) {
    busy(true);
    if (auto guard = imports::ensure_signed_in_for_import(cloud::online_access_of(cloud::load_cloud_session()),
                                                          job.guard_label);
        !guard) {
        busy(false);
        push_error_toast(screen->window(), qs(job.error_prefix + guard.error().message));
        return;
    }
    auto path = file_chooser()->choose_open_path(screen->window(), job.dialog);
    if (!path) {
        busy(false);
        return;
    }
    // The Online state as it stands after the dialog.
    const OnlineAccess access = cloud::online_access_of(cloud::load_cloud_session());
    run_in_background(
        screen, [run = job.importer(), access, path = *path]() { return run(path, access); },
        [busy, prefix = std::move(job.error_prefix), reload = std::move(job.reload)](
            QWidget& s, Result<ExcelImportOutcome> outcome) {
            busy(false);
            if (!outcome) {
                push_error_toast(s.window(), qs(prefix + outcome.error().message));
                return;
            }
            if (outcome->sync_requested) cloud::schedule_cloud_auto_sync();
            if (outcome->success)
                push_success_toast(s.window(), qs(outcome->text));
            else
                push_info_toast(s.window(), qs(outcome->text));
            if (outcome->reload && reload) reload();
        });
}

}  // namespace zarem::ui
