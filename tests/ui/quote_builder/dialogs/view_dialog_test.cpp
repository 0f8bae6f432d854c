/*
 * Drives the task handling of ViewDialog through a small dialog whose background task the test
 * holds back and lets go. A click on the OK button runs submit(), which checks the input and hands
 * start_task a worker and a completion; the worker spins until release is set, then the completion
 * shows an error or closes the dialog with a toast. Test, worker and completion talk through one
 * shared Control, so the flags have to be set in the right order around the click. QPointer tells
 * the tests when the dialog has been destroyed.
 */
#include "ui/quote_builder/dialogs/view_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "../quote_view_support.h"
#include "ui/common/toast.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::QuoteViewTest;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// A dialog with one input whose task waits until the test lets it finish and
// then succeeds or fails as told.
class ProbeDialog final : public ViewDialog {
public:
    // The flags the worker thread uses are atomic. view_touches is a plain int, which holds only
    // as long as the completion runs on the GUI thread, the one the test reads it from.
    struct Control {
        std::atomic<bool> release{false};
        std::atomic<bool> fail{false};
        std::atomic<int> ran{0};
        int view_touches = 0;
    };
    ProbeDialog(QuotesView& view, std::shared_ptr<Control> control)
        : ViewDialog(view, QStringLiteral("probe-dialog"), 460, std::make_shared<ViewDialogState>()),
          control_(std::move(control)) {
        input_ = new QLineEdit(QStringLiteral("mặc định"));
        input_->setObjectName(QStringLiteral("probe-input"));
        body()->addWidget(error_box());
        body()->addWidget(input_);
        set_footer({QStringLiteral("probe-cancel"), QStringLiteral("Hủy"), QStringLiteral("probe-ok"),
                    QStringLiteral("Lưu"), QStringLiteral("Đang lưu...")});
    }

protected:
    // Returning before start_task is what keeps tasks_started() at 0 and the dialog usable when
    // the input is blank.
    void submit() override {
        if (input_->text().trimmed().isEmpty()) {
            show_error("Vui lòng nhập nội dung.");
            return;
        }
        // Both lambdas hold their own shared_ptr to the Control, and the worker never touches the
        // dialog. The worker can therefore go on spinning after the dialog is destroyed.
        start_task(
            this,
            [c = control_]() -> Result<int> {
                // Counted before the wait, so a test can see that the worker has started while it
                // is still held back.
                ++c->ran;
                while (!c->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (c->fail) return fail("Lỗi ghi dữ liệu");
                return 7;
            },
            [c = control_](ProbeDialog& d, Result<int> r) {
                if (!r) {
                    d.show_error(r.error().message);
                    return;
                }
                // Counts a touch of the view only if its epoch is the same as when the task
                // started; closing and the toast below do not depend on it.
                if (d.view_epoch_unchanged()) ++c->view_touches;
                // Fetched while the dialog is still open, because the toast is pushed after
                // accept() has dismissed it.
                QWidget* window = d.toast_window();
                d.accept();
                push_success_toast(window, QStringLiteral("Đã lưu."));
            });
    }

private:
    std::shared_ptr<Control> control_;
    QLineEdit* input_ = nullptr;
};

class ViewDialogTest : public QuoteViewTest {
protected:
    void SetUp() override {
        QuoteViewTest::SetUp();
        view->show();
        control = std::make_shared<ProbeDialog::Control>();
    }
    void TearDown() override {
        // Lets go of a worker that is still spinning, for example after a failed assertion left
        // the test early; otherwise its loop would never end.
        control->release = true;
        QuoteViewTest::TearDown();
    }
    // The caller gets a bare pointer and must not delete it. The tests put it in a QPointer, since
    // the dialog goes away by itself once it is dismissed.
    ProbeDialog* open() {
        auto* d = new ProbeDialog(*view, control);
        d->open();
        return d;
    }
    std::shared_ptr<ProbeDialog::Control> control;
};

TEST_F(ViewDialogTest, ADoubleClickStartsOneTaskAndBusyDisablesEverything) {
    QPointer<ProbeDialog> d = open();
    auto* ok = d->findChild<QPushButton*>("probe-ok");
    // The double click and the extra click ask for the task several times over, yet only the first
    // may start one.
    QTest::mouseDClick(ok, Qt::LeftButton);
    ok->click();
    EXPECT_EQ(d->tasks_started(), 1u);
    EXPECT_TRUE(d->busy());
    EXPECT_EQ(ok->text(), QString::fromUtf8("Đang lưu..."));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(d->findChild<QLineEdit*>("probe-input")->isEnabled());
    EXPECT_FALSE(d->findChild<QPushButton*>("probe-cancel")->isEnabled());
    // Neither Escape nor the close box leaves while the task runs.
    d->reject();
    d->close();
    EXPECT_TRUE(d->isVisible());
    control->release = true;
    ASSERT_TRUE(wait_until([&] { return !d; }));
    EXPECT_EQ(control->ran.load(), 1);
    EXPECT_EQ(control->view_touches, 1);
    EXPECT_EQ(toast_texts(view.get()), std::vector<std::string>{"Đã lưu."});
}

TEST_F(ViewDialogTest, AFailedCheckStartsNothingAndAFailureKeepsTheTypedValue) {
    QPointer<ProbeDialog> d = open();
    auto* input = d->findChild<QLineEdit*>("probe-input");
    auto* ok = d->findChild<QPushButton*>("probe-ok");
    auto* error = d->findChild<QLabel*>("probe-dialog-error");
    input->setText("   ");
    ok->click();
    EXPECT_EQ(d->tasks_started(), 0u);
    EXPECT_FALSE(d->busy());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), QString::fromUtf8("Vui lòng nhập nội dung."));

    input->setText("Nội dung đã gõ");
    // Both flags are set before the click, so this task fails at once instead of waiting for the
    // test.
    control->fail = true;
    control->release = true;
    ok->click();
    // Checked before the event loop turns again: the worker may already have failed, but its
    // completion has not yet put the new message up.
    EXPECT_TRUE(error->isHidden()) << "the error goes when the task starts";
    ASSERT_TRUE(wait_until([&] { return !d->busy(); }));
    settle();
    // settle() gives a pending deletion the chance to happen, so this proves that a failed task
    // leaves the dialog alive.
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(error->text(), QString::fromUtf8("Lỗi ghi dữ liệu"));
    EXPECT_EQ(input->text(), QString::fromUtf8("Nội dung đã gõ"));
    EXPECT_TRUE(input->isEnabled());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(toast_texts(view.get()).empty());

    // A dialog opened again starts from its defaults, without the error.
    d->reject();
    settle();
    QPointer<ProbeDialog> again = open();
    EXPECT_EQ(again->findChild<QLineEdit*>("probe-input")->text(), QString::fromUtf8("mặc định"));
    EXPECT_TRUE(again->findChild<QLabel*>("probe-dialog-error")->isHidden());
}

// The task is still held when the epoch is raised, so its completion is certain to see the change.
// It must still close the dialog and show the toast, with view_touches left at 0.
TEST_F(ViewDialogTest, ARaisedEpochClosesAndNotifiesButLeavesTheView) {
    QPointer<ProbeDialog> d = open();
    d->findChild<QPushButton*>("probe-ok")->click();
    reset_quotes_view(*view);  // a sign-in change while the task runs
    control->release = true;
    ASSERT_TRUE(wait_until([&] { return !d; }));
    EXPECT_EQ(control->view_touches, 0);
    EXPECT_EQ(toast_texts(view.get()), std::vector<std::string>{"Đã lưu."});
}

TEST_F(ViewDialogTest, AResultAfterTheWindowClosedIsDropped) {
    QPointer<ProbeDialog> d = open();
    d->findChild<QPushButton*>("probe-ok")->click();
    // Makes sure the worker is already running when the view is destroyed, not merely queued.
    ASSERT_TRUE(wait_until([&] { return control->ran.load() == 1; }));
    view.reset();  // the main window goes, and the dialog with it
    EXPECT_FALSE(d);
    control->release = true;
    // Gives a late completion time to arrive; if it ran, it would be working on a destroyed
    // dialog.
    settle();
    EXPECT_EQ(control->view_touches, 0);
}

}  // namespace
}  // namespace zarem::ui::quote_builder
