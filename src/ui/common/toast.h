#pragma once
// Notifications: every outcome the user must learn about is one short toast
// at the bottom right of the main window. Four kinds (info, success, warning,
// error); every toast hides by itself. A toast with a follow-up button
// (next step, undo) stays longer, and a new next-step offer replaces the
// one before: an offer about earlier work ("Lập Phiếu xuất" for an order
// since cancelled) never piles up or outlives its moment. Two plain toasts
// with the same text are two entries.
//
// Push operations run on the UI thread only; a background task returns to
// the UI thread first (see background_task.h) and pushes there.
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "models/result.h"

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace zarem::ui {

enum class ToastKind : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

class ToastWidget : public QFrame {
    Q_OBJECT
public:
    ToastWidget(ToastKind kind, const QString& message, QWidget* parent = nullptr);

    ToastKind kind() const { return kind_; }
    QString message() const { return message_; }
    bool auto_hide() const { return auto_hide_; }
    void set_auto_hide(bool on) { auto_hide_ = on; }
    // Content drawn under the message (the file-saved buttons).
    void set_content(QWidget* content);
    // The follow-up button of a next-step or undo toast.
    void set_action(QPushButton* action);
    bool has_action() const { return has_action_; }
    // A next-step offer: a newer offer on the window closes this one. (Undo
    // toasts are not offers; each undoes its own change.)
    void set_single_offer(bool on) { single_offer_ = on; }
    bool single_offer() const { return single_offer_; }
    // Closes the toast (emits dismissed, then it is deleted).
    void close_toast();

Q_SIGNALS:
    void dismissed();

private:
    ToastKind kind_;
    QString message_;
    bool auto_hide_ = true;
    bool has_action_ = false;
    bool single_offer_ = false;
    bool closing_ = false;
    QVBoxLayout* body_ = nullptr;
};

// The notification list of a window: a column of toasts kept in the window's
// bottom-right corner. Object name "toast-host".
class ToastHost : public QWidget {
    Q_OBJECT
public:
    // The host of `widget`'s top-level window (a dialog's opener's window,
    // unless the dialog lies over that window's corner: then the dialog's
    // own, along its top edge), created on first use. While a modal dialog
    // of that window is open, the same rule is applied from that dialog, so
    // no notice is drawn under it. A window's list also holds what its
    // dialogs show; a dialog that closes hands what it shows to its opener.
    static ToastHost* for_window(QWidget* widget);

    void push(ToastWidget* toast);
    // Visible toasts, oldest first.
    QList<ToastWidget*> toasts() const;

    // How long plain toasts stay (tests shorten it). Default 5000 ms.
    static void set_auto_hide_delay_ms(int ms);
    static int auto_hide_delay_ms();
    // A toast with a follow-up button stays this many times as long.
    static constexpr int kActionDelayFactor = 3;
    // At most this many toasts are shown; the oldest go first.
    static constexpr int kMaxVisible = 5;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ToastHost(QWidget* window);
    void relayout();
    void adopt(ToastWidget* toast);
    void hand_over_to_opener();

    QPointer<QWidget> window_;
    QVBoxLayout* column_ = nullptr;
    QList<QPointer<ToastWidget>> toasts_;
};

// ---------------------------------------------------------------------------
// Push operations

// A toast that says work is under way ("Đang kết xuất PDF..."). Whoever
// pushed it closes it when the work ends, so it never stands beside the
// work's own result or error. A toast already gone is left alone.
QPointer<ToastWidget> push_progress_toast(QWidget* window, const QString& text);
void close_progress_toast(const QPointer<ToastWidget>& toast);

ToastWidget* push_info_toast(QWidget* window, const QString& text);
ToastWidget* push_info_toast_static(QWidget* window, const char* text);
ToastWidget* push_success_toast(QWidget* window, const QString& text);
ToastWidget* push_success_toast_static(QWidget* window, const char* text);
ToastWidget* push_warning_toast(QWidget* window, const QString& text);
ToastWidget* push_warning_toast_static(QWidget* window, const char* text);
ToastWidget* push_error_toast(QWidget* window, const QString& text);
ToastWidget* push_error_toast_static(QWidget* window, const char* text);
// An error toast of the error's message and cause.
ToastWidget* push_error_toast(QWidget* window, const Error& error);

// A success toast with the buttons "Mở file" ("toast-open-file-N") and
// "Mở thư mục" ("toast-open-folder-N"), N from the file-saved counter.
ToastWidget* push_file_saved_toast(QWidget* window, const QString& text,
                                   const std::filesystem::path& path);
ToastWidget* push_file_saved_toast_static(QWidget* window, const char* text,
                                          const std::filesystem::path& path);

// The two process-wide counters (start at 1, one atomic step per use).
std::uint64_t next_file_saved_toast_number();
std::uint64_t next_step_toast_number();

// The content row of a file-saved toast; each button opens its own path
// copy, reports a failure in a new error toast, and closes `toast`.
QWidget* file_saved_toast_actions(const std::filesystem::path& path_for_file,
                                  const std::filesystem::path& path_for_folder, std::uint64_t number,
                                  ToastWidget* toast);

// The follow-up of a next-step toast: gets the window it was pushed on.
using NextStepCallback = std::shared_ptr<const std::function<void(QWidget* window)>>;

// The button "toast-next-step-N" with the label; a click closes the toast
// that holds the button and then runs the follow-up once, from the window's
// event queue (never inside the click, which the toast's deletion would
// pull from under a dialog the follow-up opens).
QPushButton* next_step_toast_action(const QString& label, std::uint64_t number,
                                    NextStepCallback follow_up);
// Builds and pushes a next-step toast: success, the message, the button.
ToastWidget* push_next_step_toast(QWidget* window, const QString& text, const QString& label,
                                  NextStepCallback follow_up);

// How the file-saved buttons open things; tests install recording fakes.
struct ToastFileActions {
    std::function<Status(const std::filesystem::path&)> open_file;
    std::function<Status(const std::filesystem::path&)> reveal_file;
};
// Empty members restore the desktop's own (xdg-open, file manager).
void set_toast_file_actions(ToastFileActions actions);

}  // namespace zarem::ui
