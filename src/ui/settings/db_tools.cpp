/*
 * Starts the database work of the settings screen and carries each action from the click to its
 * closing notification. Backup and optimise go straight on to a background task, with a file
 * chooser before the backup; restore and merge also put a confirmation dialog in between. Two
 * things tie the steps of an action together: the database path noted at the click, and the view's
 * busy flag, which is on while a chooser or a task runs and off while a question waits. Restore
 * and merge read mode, permissions and path again after each dialog, because the event loop runs
 * on meanwhile. The tasks work on copies, and their results come back to callbacks that clear the
 * flag and redraw the view.
 */
#include "ui/settings/db_tools.h"
#include "ui/common/widget_text.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/b2b_ops/database_tools.h"
#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/header_width.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/settings/settings_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/open_file.h"
#include "utils/counts.h"

namespace zarem::ui::settings {
namespace {

namespace fs = std::filesystem;

// The length comes from the view, so the text needs no closing null byte. The bytes are read as
// UTF-8, which the accented messages in this file depend on.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Both spellings are listed because a file dialog may match patterns with regard to case. The
// backup, restore and merge choosers share this one filter.
constexpr const char* kDbFilter = "SQLite Database (*.db *.DB)";
// The restore refuses with this text at the click, after the file chooser and after the
// confirmation. As a string literal it lives as long as the program, so the checks can simply
// point a const char* at it.
constexpr const char* kRestoreOnlineMessage =
    "Đang ở Chế độ Online (Cloud). Hãy chuyển sang Chế độ Offline (Cục bộ) trước khi khôi phục tệp .db.";
constexpr const char* kMergeOnlineMessage =
    "Đang ở Chế độ Online (Cloud). Hãy chuyển sang Chế độ Offline (Cục bộ) trước khi gộp tệp .db.";
// Used for the check right after a file chooser. The later check, after the confirmation dialog,
// has its own text in db::kAttachedFileChangedMessage.
constexpr const char* kChangedDuringChoiceMessage =
    "Tệp cơ sở dữ liệu đang mở đã thay đổi trong lúc chọn tệp. Vui lòng thử lại.";

// Takes the role and account out of the model into a value of its own, on the calling thread. The
// background tasks capture that value, so they never read the model while the screen may be
// changing it, and a role that changes mid-run does not alter the run.
Actor actor_of(const SettingsModel& m) {
    Actor a;
    a.role = m.role;
    a.email = m.cloud_account_text;
    return a;
}

// A confirmation at least 460 px wide, wider when its header needs it (the
// keeper of every dialog holds it inside its room): header, body text,
// "Hủy" and the confirm button.
QDialog* confirmation_dialog(QWidget* window, const QString& id, const QString& window_title, QWidget* header,
                             const QString& body, const QString& cancel_id, const QString& ok_id,
                             const QString& ok_label, const char* ok_variant) {
    auto* dialog = new QDialog(window);
    dialog->setObjectName(id);
    // The dialog deletes itself once closed. Nobody may keep a plain pointer to it, which is why
    // the callers store it in the QPointer confirmation_.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(window_title);
    auto* col = new QVBoxLayout(dialog);
    // The header is handed in by the caller; from here the dialog is its parent and deletes it.
    header->setParent(dialog);
    col->addWidget(header);
    widen_dialog_for_header(*dialog, *header, 460);
    auto* text = new QLabel(body);
    text->setObjectName(id + QStringLiteral("-body"));
    // As plain text, a "<" or "&" in the body is shown as typed instead of being read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // A null window is allowed: the dialog then takes the place of the top-level window. The
    // stretch of 1 gives spare height to the body, so the footer keeps its own size.
    col->addWidget(dialog_scroll_body(window ? window->window() : dialog, text, dialog), 1);
    auto* ok = new QPushButton(literal_mnemonic_text(ok_label));
    ok->setObjectName(ok_id);
    set_button_style(ok, ok_variant, "sm");
    // Accepting is the one result the callers listen for. They connect to accepted after this
    // function returns, so the work behind the button belongs to them.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    col->addWidget(dialog_footer_with_cancel_button(cancel_id, QStringLiteral("Hủy"), ok, dialog));
    return dialog;
}

}  // namespace

QString merge_file_names_text(const std::vector<fs::path>& files) {
    QStringList names;
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        // A path that ends in a separator has an empty filename(). For "/x/a.db", "/x/" and
        // "/y/b.db" the result is "a.db, b.db", with no stray comma for the middle one.
        if (!name.empty()) names << qs(name);
    }
    return names.join(QStringLiteral(", "));
}

// The QPointer turns null by itself when the dialog is deleted, so callers must test the result
// before using it.
QDialog* DatabaseTools::confirmation() const { return confirmation_.data(); }

// As a child of the view this object is deleted along with it. That is what lets view_ be a plain
// reference and lets the actions, which the view holds, capture a bare this.
DatabaseTools::DatabaseTools(SettingsView& view) : QObject(&view), view_(view) {
    DatabaseBlockActions actions;
    actions.backup = [this] { start_database_backup(); };
    actions.merge = [this] { start_database_merge(); };
    actions.restore = [this] { start_database_restore(); };
    actions.optimize = [this] { start_database_optimize(); };
    actions.open_folder = [this] { open_database_folder(); };
    view_.set_database_actions(std::move(actions));
}

// ---------------------------------------------------------------------------
// Backup

void DatabaseTools::start_database_backup() {
    SettingsModel& m = view_.model();
    // The permission is tested before the busy flag, so a user without the right gets the message
    // even during other work, while a click during other work is dropped without a word. Online
    // mode is no obstacle to a backup.
    if (!m.permissions().can_maintain_database) {
        push_error_toast_static(view_.window(), db::kBackupNotAllowedMessage);
        return;
    }
    if (m.busy) return;
    // Noted before the chooser opens, because the event loop keeps running under that dialog and
    // another database may be attached by the time it closes. The backup gets this path together
    // with the database handle read afterwards.
    const auto path_at_click = db::current_database_path(view_.database().path);
    const std::string suggested =
        fmt::format("{}_{}.db", m.online() ? "cloud_online_backup" : "rovuda_backup", today_compact_date_text());
    // Set before the chooser opens: a second click that arrives while the dialog is up then stops
    // at the busy test above.
    view_.set_busy(true);
    const auto target = file_chooser()->choose_save_path(
        view_.window(), FileDialogRequest{QStringLiteral("Sao lưu cơ sở dữ liệu"), qs(suggested), QString::fromLatin1(kDbFilter)});
    // A cancelled chooser starts no task, so no callback will clear the flag. Without this reset
    // the screen would stay busy.
    if (!target) {
        view_.set_busy(false);
        return;
    }
    db::SharedDatabase database = view_.database();
    const Actor actor = actor_of(m);
    // The work lambda holds copies only and does not touch the view. The second lambda captures
    // nothing and is given the view as its argument.
    run_in_background(
        &view_, [database, actor, path_at_click, target = *target] {
            return db::backup_database_to_file(database, actor, path_at_click, target);
        },
        [](SettingsView& view, Result<fs::path> result) {
            // Cleared whether the backup worked or not, and before render(), which enables the
            // controls according to this flag.
            view.set_busy(false);
            view.refresh_database_file_info();
            view.render();
            if (result)
                push_file_saved_toast_static(view.window(), "Đã sao lưu cơ sở dữ liệu (.db) thành công.", *result);
            else
                push_error_toast(view.window(), qs(fmt::format("Lỗi sao lưu dữ liệu: {}", result.error().message)));
        });
}

// ---------------------------------------------------------------------------
// Restore

void DatabaseTools::start_database_restore() {
    SettingsModel& m = view_.model();
    // The mode is tested before the permission, so in online mode everyone gets the advice to
    // switch, whatever their role.
    if (m.online()) {
        push_warning_toast_static(view_.window(), kRestoreOnlineMessage);
        return;
    }
    if (!m.permissions().can_replace_database) {
        push_error_toast_static(view_.window(), db::kRestoreNotAllowedMessage);
        return;
    }
    if (m.busy) return;
    const auto path_at_click = db::current_database_path(view_.database().path);
    view_.set_busy(true);
    const auto file = file_chooser()->choose_open_path(
        view_.window(),
        FileDialogRequest{QStringLiteral("Chọn file sao lưu để khôi phục"), QString(), QString::fromLatin1(kDbFilter)});
    // Unlike in the backup, the flag is dropped as soon as the chooser closes, since the checks
    // that follow can leave the function at several points. It is set again just before the file
    // is read.
    view_.set_busy(false);
    if (!file) return;
    // The dialog let the program run on: everything is asked again.
    const char* refusal = nullptr;
    // The first reason that applies wins. The paths are compared as optionals: a database without
    // a file has an empty one, and two empty ones count as equal, so that case passes.
    if (m.online()) refusal = kRestoreOnlineMessage;
    else if (!m.permissions().can_replace_database) refusal = db::kRestoreNotAllowedMessage;
    else if (db::current_database_path(view_.database().path) != path_at_click) refusal = kChangedDuringChoiceMessage;
    if (refusal) {
        push_warning_toast_static(view_.window(), refusal);
        return;
    }
    // A chosen file that belongs to the open database is turned away here, before a task reads it
    // or a question is asked.
    if (auto same = db::ensure_not_open_database_file(db::database_files_to_protect(path_at_click), *file, "khôi phục");
        !same) {
        push_warning_toast(view_.window(), qs(same.error().message));
        return;
    }
    // The file is read first, with every check the restore makes: a file
    // that would be refused is told at once, and the question says what
    // the chosen file holds.
    view_.set_busy(true);
    // The context is this object and not the view, because the callback goes on to
    // ask_database_restore(), a member of this class.
    run_in_background(
        this, [actor = actor_of(m), path_at_click, source = *file] {
            return db::read_restore_file(actor, path_at_click, source);
        },
        [file = *file, path_at_click](DatabaseTools& tools, Result<db::RestoreFileContents> read) {
            // Must be cleared before the question is shown: confirm_database_restore() gives up at
            // once when it finds the flag set.
            tools.view_.set_busy(false);
            if (!read) {
                push_error_toast(tools.view_.window(), qs(fmt::format("Lỗi khôi phục dữ liệu: {}", read.error().message)));
                return;
            }
            tools.ask_database_restore(file, path_at_click, *read);
        });
}

void DatabaseTools::ask_database_restore(const fs::path& chosen, const std::optional<fs::path>& path_at_click,
                                         const db::RestoreFileContents& contents) {
    const auto file = std::optional<fs::path>(chosen);
    QDialog* dialog = confirmation_dialog(
        view_.window(), QStringLiteral("settings-restore-dialog"), QStringLiteral("Xác nhận khôi phục dữ liệu"),
        dialog_title_header(QStringLiteral("KHÔI PHỤC .DB"), QStringLiteral("Ghi đè toàn bộ cơ sở dữ liệu hiện tại"),
                            qs(file->string()), {}),
        qs(fmt::format("Tệp sao lưu chứa: {}.\n\nToàn bộ báo giá, khách hàng, danh mục vật tư và chứng từ hiện tại sẽ bị "
                       "thay thế bởi tệp sao lưu đã chọn. Bạn có chắc chắn muốn tiếp tục?",
                       db::restore_file_contents_text(contents))),
        QStringLiteral("settings-restore-cancel"), QStringLiteral("settings-restore-ok"), QStringLiteral("Khôi phục"),
        "danger");
    // Kept so that confirmation() can return the dialog. It does not own it.
    confirmation_ = dialog;
    QPointer<DatabaseTools> self(this);
    // The file and the path are captured by value because open() returns at once and the
    // references passed to this function are gone by the time the user answers. The guard is
    // tested again when the timer fires, since the tools may have been deleted in between.
    connect(dialog, &QDialog::accepted, this, [self, file = *file, path_at_click] {
        // After the dialog has finished closing.
        QTimer::singleShot(0, self, [self, file, path_at_click] {
            if (self) self->confirm_database_restore(file, path_at_click);
        });
    });
    // Does not block. On cancel nothing further runs, and no flag has to be reset because the busy
    // flag is off while the question is up.
    dialog->open();
}

void DatabaseTools::confirm_database_restore(const fs::path& file, const std::optional<fs::path>& path_at_click) {
    SettingsModel& m = view_.model();
    // The screen was not busy while the question waited, so other work may have begun. The
    // confirmation is then dropped silently.
    if (m.busy) return;
    const char* refusal = nullptr;
    if (m.online()) refusal = kRestoreOnlineMessage;
    else if (!m.permissions().can_replace_database) refusal = db::kRestoreNotAllowedMessage;
    else if (db::current_database_path(view_.database().path) != path_at_click) refusal = db::kAttachedFileChangedMessage;
    if (refusal) {
        push_warning_toast_static(view_.window(), refusal);
        return;
    }
    // From here the flag stays on until the callback runs. The handle and the actor are taken only
    // now, so they reflect the state that has just been checked.
    view_.set_busy(true);
    db::SharedDatabase database = view_.database();
    const Actor actor = actor_of(m);
    run_in_background(
        &view_, [database, actor, path_at_click, file] {
            return db::restore_database_from_file(database, actor, path_at_click, file);
        },
        [](SettingsView& view, std::expected<db::RestoreOutcome, db::RestoreFailure> result) {
            view.set_busy(false);
            // A failed restore may still have altered the data. In that case the settings and the
            // other views are reloaded just as after a success; a failure that changed nothing
            // leaves them as they are.
            if (result || result.error().content_changed) {
                view.reload_settings_data();
                Q_EMIT view.settings_event(app::SettingsEvent::ResetAll);
            }
            view.refresh_database_file_info();
            view.render();
            if (result)
                push_success_toast(view.window(),
                                   qs(fmt::format("Đã khôi phục dữ liệu và tải lại cài đặt thành công. Bản an toàn "
                                                  "trước khi khôi phục: {}",
                                                  result->safety_copy.string())));
            else
                push_error_toast(view.window(),
                                 qs(fmt::format("Lỗi khôi phục dữ liệu: {}", result.error().error.message)));
        });
}

// ---------------------------------------------------------------------------
// Merge

void DatabaseTools::start_database_merge() {
    SettingsModel& m = view_.model();
    if (m.online()) {
        push_warning_toast_static(view_.window(), kMergeOnlineMessage);
        return;
    }
    if (!m.permissions().can_replace_database) {
        push_error_toast_static(view_.window(), db::kMergeNotAllowedMessage);
        return;
    }
    if (m.busy) return;
    const auto path_at_click = db::current_database_path(view_.database().path);
    view_.set_busy(true);
    // Several files may be picked. Cancelling gives an empty list, which is treated below as
    // nothing to do.
    const std::vector<fs::path> files = file_chooser()->choose_open_paths(
        view_.window(), FileDialogRequest{QStringLiteral("Chọn một hoặc nhiều file .db để gộp vào máy này"), QString(),
                                          QString::fromLatin1(kDbFilter)});
    view_.set_busy(false);
    if (files.empty()) return;
    const char* refusal = nullptr;
    if (m.online()) refusal = kMergeOnlineMessage;
    else if (!m.permissions().can_replace_database) refusal = db::kMergeNotAllowedMessage;
    else if (db::current_database_path(view_.database().path) != path_at_click) refusal = kChangedDuringChoiceMessage;
    if (refusal) {
        push_warning_toast_static(view_.window(), refusal);
        return;
    }
    const auto protect = db::database_files_to_protect(path_at_click);
    // One file that belongs to the open database refuses the whole selection, so the user never
    // confirms a list that is then merged only in part for this reason.
    for (const fs::path& f : files) {
        if (auto same = db::ensure_not_open_database_file(protect, f, "gộp"); !same) {
            push_warning_toast(view_.window(), qs(same.error().message));
            return;
        }
    }
    const QString count = QString::fromStdString(format_count(files.size()));
    // The files are not opened before this question, unlike in the restore, so the dialog can tell
    // their number and names but not their contents.
    QDialog* dialog = confirmation_dialog(
        view_.window(), QStringLiteral("settings-merge-dialog"), QStringLiteral("Xác nhận gộp dữ liệu (.db)"),
        dialog_title_header(QStringLiteral("GỘP DỮ LIỆU .DB"),
                            QStringLiteral("Gộp %1 tệp vào cơ sở dữ liệu cục bộ").arg(count),
                            merge_file_names_text(files), {HeaderMetaChip{QStringLiteral("Số tệp"), count}}),
        QStringLiteral("• Khách hàng & NCC trùng MST/SĐT sẽ được tự động khớp.\n"
                       "• Vật tư, Báo giá & Chứng từ B2B (SO, PO, DN, Thu/Chi, RMA) trùng mã sẽ được bỏ qua (không ghi "
                       "đè).\n"
                       "• Toàn bộ dữ liệu mới trên 18 bảng sẽ được thêm an toàn."),
        QStringLiteral("settings-merge-cancel"), QStringLiteral("settings-merge-ok"), QStringLiteral("Bắt đầu gộp"),
        "primary");
    confirmation_ = dialog;
    QPointer<DatabaseTools> self(this);
    // Same two steps as in the restore: copies of the list and the path wait in the lambda, and
    // the merge starts from the event loop after the dialog has closed.
    connect(dialog, &QDialog::accepted, this, [self, files, path_at_click] {
        QTimer::singleShot(0, self, [self, files, path_at_click] {
            if (self) self->confirm_database_merge(files, path_at_click);
        });
    });
    dialog->open();
}

void DatabaseTools::confirm_database_merge(const std::vector<fs::path>& files,
                                           const std::optional<fs::path>& path_at_click) {
    SettingsModel& m = view_.model();
    if (m.busy) return;
    // Third round of the same tests, now for the time the question stood open. The path must still
    // be the one noted at the first click.
    const char* refusal = nullptr;
    if (m.online()) refusal = kMergeOnlineMessage;
    else if (!m.permissions().can_replace_database) refusal = db::kMergeNotAllowedMessage;
    else if (db::current_database_path(view_.database().path) != path_at_click) refusal = db::kAttachedFileChangedMessage;
    if (refusal) {
        push_warning_toast_static(view_.window(), refusal);
        return;
    }
    view_.set_busy(true);
    db::SharedDatabase database = view_.database();
    const Actor actor = actor_of(m);
    run_in_background(
        &view_, [database, actor, path_at_click, files] {
            return db::merge_database_files(database, actor, path_at_click, files);
        },
        [](SettingsView& view, db::MergeRun run) {
            view.set_busy(false);
            view.refresh_database_file_info();
            // Whatever was merged is in the file now: every view reloads.
            if (!run.merged.empty()) Q_EMIT view.settings_event(app::SettingsEvent::ResetAll);
            view.render();
            // An error and merged files can come together. If a.db went in and the next file
            // failed, run.merged holds a.db and the text ends with "(đã gộp trước đó: a.db)"; with
            // nothing merged that bracket is left out.
            if (run.error) {
                const std::string text =
                    run.merged.empty()
                        ? fmt::format("Lỗi gộp dữ liệu: {}", run.error->message)
                        : fmt::format("Lỗi gộp dữ liệu: {} (đã gộp trước đó: {})", run.error->message,
                                      merge_file_names_text(run.merged).toStdString());
                push_error_toast(view.window(), qs(text));
                return;
            }
            // The summary comes first, then one warning for each note, so a merge that succeeded
            // can still show several notifications.
            push_success_toast(view.window(), qs(db::data_file_import_summary_text(run.summary)));
            for (const std::string& note : db::data_file_import_notes(run.summary))
                push_warning_toast(view.window(), qs(note));
        });
}

// ---------------------------------------------------------------------------
// Optimise and the data folder

void DatabaseTools::start_database_optimize() {
    SettingsModel& m = view_.model();
    if (!m.permissions().can_maintain_database) {
        push_error_toast_static(view_.window(), db::kOptimizeNotAllowedMessage);
        return;
    }
    if (m.busy) return;
    // No path is noted here: there is no dialog between the click and the task, so the handle
    // taken below is still that of the database the user saw.
    view_.set_busy(true);
    db::SharedDatabase database = view_.database();
    const Actor actor = actor_of(m);
    run_in_background(
        &view_, [database, actor] { return db::optimize_database_and_clean_media(database, actor); },
        [](SettingsView& view, Result<db::DatabaseOptimizeSummary> result) {
            view.set_busy(false);
            view.refresh_database_file_info();
            view.render();
            if (result)
                push_success_toast(view.window(), qs(db::database_optimize_summary_text(*result)));
            else
                push_error_toast(view.window(),
                                 qs(fmt::format("Lỗi tối ưu cơ sở dữ liệu: {}", result.error().message)));
        });
}

void DatabaseTools::open_database_folder() {
    const auto path = db::current_database_path(view_.database().path);
    // Stops for a database without a file and also for a path with no folder part, such as a bare
    // "data.db", since there is no folder to open.
    if (!path || !path->has_parent_path()) {
        push_warning_toast_static(view_.window(),
                                  "Cơ sở dữ liệu đang chạy trên bộ nhớ tạm (In-Memory), không có thư mục trên đĩa.");
        return;
    }
    const fs::path folder = path->parent_path();
    std::error_code ec;
    // The overload with an error code does not throw. If the folder cannot be examined the answer
    // is false, and the attempt to create it then reports the real reason.
    if (!fs::is_directory(folder, ec)) {
        if (auto made = create_dir_all(folder); !made) {
            push_error_toast(view_.window(), qs(fmt::format("Không thể tạo thư mục dữ liệu {}: {}", folder.string(),
                                                            made.error().message)));
            return;
        }
    }
    // The launcher set from outside is borrowed: it is not deleted here and must stay alive as
    // long as it is set. Null means the system's own.
    ProcessLauncher& launcher = launcher_ ? *launcher_ : system_process_launcher();
    if (auto opened = open_folder_in_file_manager(folder, launcher); !opened) {
        push_error_toast(view_.window(), qs(fmt::format("Không thể mở thư mục dữ liệu: {}", opened.error().message)));
        return;
    }
    push_info_toast(view_.window(), qs(fmt::format("Đã mở thư mục dữ liệu: {}", folder.string())));
}

}  // namespace zarem::ui::settings
