#pragma once
// The one shape of the quotation view's order and line dialogs: a window-modal
// dialog over the main window with a title header, a scrolling body, a danger
// box fed by the state's error, and a footer with the dismiss button and one
// primary button. The primary button starts one background task; while it
// runs every control is disabled and the dialog cannot be closed (unless the
// dialog lets its dismiss button hide it meanwhile); its result
// comes back on the UI thread only while the dialog (and so the window that
// owns it) still exists.
//
// The state object is shared by the dialog and the task it started, so a
// task never reaches into widgets: it works on copies and hands one result
// back. The view's epoch is taken when the task starts; a result that finds
// it raised (a sign-in change or a storage switch reloaded the view in the
// meantime) may still close the dialog and notify, but must leave the view.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ui/common/background_task.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QVBoxLayout;

namespace zarem::ui::quote_builder {

class QuotesView;

// What every dialog's state object holds; each dialog adds its own fields.
struct ViewDialogState {
    bool busy = false;
    std::optional<std::string> error;
    virtual ~ViewDialogState() = default;
};

// The captions of the footer.
struct ViewDialogFooter {
    QString dismiss_id;
    QString dismiss_label;  // "Hủy" or "Đóng"
    QString primary_id;
    QString primary_label;
    QString busy_label;  // "Đang lưu...", "Đang xử lý..."
};

class ViewDialog : public QDialog {
    Q_OBJECT
public:
    // Parented to the view's window; deleted once closed. `width` is the
    // least width: the dialog grows to its content within its room.
    ViewDialog(QuotesView& view, const QString& object_name, int width, std::shared_ptr<ViewDialogState> state);
    ~ViewDialog() override;

    // The body the dialog's own panels go into (inside the scroll area).
    QVBoxLayout* body() const { return body_; }
    // The danger box, hidden while there is no error but keeping its room so
    // the fields under it stay where they are; each dialog adds it to the
    // body where its layout wants it.
    QLabel* error_box() const { return error_box_; }
    // Builds the footer; call once, after the body.
    void set_footer(const ViewDialogFooter& footer);
    QPushButton* primary_button() const { return primary_; }
    QPushButton* dismiss_button() const { return dismiss_; }

    bool busy() const { return state_->busy; }
    const std::optional<std::string>& error() const { return state_->error; }
    // A check that failed before any task: the message, no task, busy off.
    // With `field`, the input at fault: it takes the focus with its text
    // selected and the message is scrolled into view, so what is typed next
    // goes where the refusal points.
    void show_error(std::string message, QWidget* field = nullptr);
    // Redraws derived labels and enabled states (never rebuilds an input).
    void redraw();

    QPointer<QuotesView> view() const { return view_; }
    // The window toasts go to (the view's main window).
    QWidget* toast_window() const;
    // Whether the view is still there with the epoch its task took.
    bool view_epoch_unchanged() const;

    // Starts one task: refused (false) while one runs. `work` runs on the pool
    // with copies; `apply(dialog, result)` runs on the UI thread with busy
    // already off, only while the dialog lives and the program is not quitting.
    template <class D, class Work, class Apply>
    static bool start_task(D* dialog, Work work, Apply apply);

    // Ignored while a task runs: its result must find the dialog.
    void reject() override;
    // A dialog hidden while busy is deleted when its work closes it.
    void done(int result) override;

    // Tasks started over this dialog's life (tests read it).
    std::uint64_t tasks_started() const { return tasks_started_; }
    // Hidden by its dismiss button while a task ran (see dismissable_while_busy).
    bool dismissed() const { return dismissed_; }

protected:
    // The primary button's click (never while busy): read the inputs trimmed,
    // check them in order (show_error on the first failure), then start_task.
    virtual void submit() = 0;
    // The dialog's own enabled states and derived labels; called by redraw()
    // after every control was enabled and before busy disables them again.
    virtual void refresh_controls() {}
    // The primary button's label when idle (the footer's by default).
    virtual QString primary_label() const { return footer_.primary_label; }
    // Whether the submit precondition holds (the primary button's enabled state).
    virtual bool can_submit() const { return true; }
    // The primary button's label while busy (the footer's by default).
    virtual QString busy_label() const { return footer_.busy_label; }
    // Whether the dismiss button stays usable while a task runs. Dismissing
    // then only hides the dialog: the running work still finds it, finishes
    // and closes it, and a failure it would have shown in the dialog goes to
    // an error notification instead.
    virtual bool dismissable_while_busy() const { return false; }
    // For a dialog whose panels appear as the user types (a preview of what
    // is pasted): it opens with its body as tall as its room allows, so what
    // appears fills room already there instead of growing the dialog and
    // moving its buttons from under the pointer; its scroll bar is there
    // from the start, so the rows coming never narrow the inputs. Call
    // before it shows.
    void open_with_full_body();

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // As tall as the body needs, up to the scroll body's limit.
    void fit_height();
    int body_least_height() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool begin_task();
    void dismiss_while_busy();

    QPointer<QuotesView> view_;
    std::shared_ptr<ViewDialogState> state_;
    QVBoxLayout* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* error_box_ = nullptr;
    QPushButton* primary_ = nullptr;
    QPushButton* dismiss_ = nullptr;
    ViewDialogFooter footer_;
    std::uint64_t task_epoch_ = 0;
    std::uint64_t tasks_started_ = 0;
    bool dismissed_ = false;
    bool full_body_ = false;
};

namespace detail {
bool application_quitting();
}

template <class D, class Work, class Apply>
bool ViewDialog::start_task(D* dialog, Work work, Apply apply) {
    static_assert(std::is_base_of_v<ViewDialog, D>);
    if (!dialog->begin_task()) return false;
    std::shared_ptr<ViewDialogState> state = dialog->state_;
    run_in_background(dialog, std::move(work),
                      [state, apply = std::move(apply)](D& target, auto&&... result) mutable {
                          state->busy = false;
                          if (detail::application_quitting()) return;
                          apply(target, std::forward<decltype(result)>(result)...);
                      });
    return true;
}

}  // namespace zarem::ui::quote_builder
