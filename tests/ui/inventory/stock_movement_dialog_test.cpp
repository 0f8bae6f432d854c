// The manual movement dialog with a recording fake of the recorder: the live
// preview, the refusal cleared only by the quantity, one job per double
// confirmation, the success text per sync status and a failure that keeps
// the input.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_movement_dialog.h"

namespace zarem::ui::inventory {
namespace {

// Runs the event loop until done() holds or ms milliseconds have passed. Results posted to this
// thread from another arrive only while events are processed, so a plain sleep would never see
// them. The closing call to done() asks once more, so a condition that turns true right at the
// deadline still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Shared between the test and whichever thread calls the recorder. hold and calls are atomic and
// requests is filled under m, but answer is a plain field, so a test sets it before confirming and
// leaves it alone while a job runs.
struct FakeRecorder {
    // While true, a call stays inside the recorder, which keeps a job in flight for as long as a
    // test needs. The test thread is the one that lowers it, so a recorder called on that thread
    // would hang.
    std::atomic<bool> hold{false};
    std::atomic<int> calls{0};
    std::mutex m;
    std::vector<StockMovementRequest> requests;
    // New stock 6 with sync status 2; the success toast shows these as "tồn mới 6" and as saved
    // locally, waiting for the Cloud.
    Result<RecordedStockMovement> answer = RecordedStockMovement{6, 2};
};

// The members are destroyed in reverse order of declaration: the view goes before the database it
// was built on, and the database before the directory holding its file.
class StockMovementDialogTest : public ::testing::Test {
protected:
    // Stock 10 with 2 reserved sets the limits the tests lean on: an issue may take at most 8 and
    // a count may not go below 2. The blanks around the sku are deliberate, as the recorded
    // request must carry it trimmed.
    void SetUp() override {
        view = std::make_unique<InventoryView>(database, UserRole::Admin);
        item.id = 4;
        item.sku = " VAN-01 ";
        item.name = "Van bướm";
        item.stock_qty = 10;
        item.reserved_qty = 2;
        item.cost_price = 125000;
    }
    StockMovementRecorder recorder() {
        // The closure holds its own shared_ptr instead of this, so a copy of the recorder kept by
        // a dialog or a running job keeps the fake alive even after the fixture is gone.
        auto f = fake;
        return [f](const StockMovementRequest& r) -> Result<RecordedStockMovement> {
            // Counted before the wait on hold, so a test can see that a job has started while it
            // is still being held.
            ++f->calls;
            {
                // The lock ends with this block; held through the wait below, it would keep
                // everyone else out of requests.
                std::lock_guard lock(f->m);
                f->requests.push_back(r);
            }
            while (f->hold) QThread::msleep(1);
            return f->answer;
        };
    }
    // Finds a widget by object name at any depth below the dialog and gives null when no T has
    // that name. With the default T it serves for plain visibility and geometry checks.
    template <class T = QWidget>
    T* child(StockMovementDialog* d, const char* id) {
        return d->findChild<T*>(QString::fromLatin1(id));
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "kho.db", StorageMode::Offline);
    std::unique_ptr<InventoryView> view;
    CatalogItem item;
    std::shared_ptr<FakeRecorder> fake = std::make_shared<FakeRecorder>();
};

// Typing the quantity shows and hides the preview lines, and a refused
// confirm shows its message: in each kind of movement none of that moves
// the buttons or the fields under the user's pointer, and a refusal takes
// the focus to the field at fault with its text selected.
TEST_F(StockMovementDialogTest, ThePreviewAndARefusalMoveNothingAndFocusTheFieldAtFault) {
    // at_fault is set just for the steps that confirm, and it is read just for those; building a
    // string_view from its null value would be undefined.
    struct Step {
        const char* quantity;
        const char* cost;
        bool confirm;
        const char* at_fault;  // after a refused confirm
    };
    // Each confirmed step is invalid, so the recorder must stay untouched throughout. Typing "5x"
    // without confirming comes before confirming it, which separates the missing preview from the
    // shown refusal. The last step, 30, is more than the stock of 10 but is only typed.
    const Step steps[] = {
        {"", "", false, nullptr},        {"5", "", false, nullptr},    {"5x", "", false, nullptr},
        {"5x", "", true, "inv-dlg-qty"}, {"7", "", false, nullptr},    {"", "", true, "inv-dlg-qty"},
        {"3", "abc", true, "inv-dlg-cost"}, {"30", "", false, nullptr},
    };
    for (const MovementKind kind : {MovementKind::In, MovementKind::Out, MovementKind::Adjust}) {
        SCOPED_TRACE(static_cast<int>(kind));
        StockMovementDialog* d = open_stock_movement_dialog(*view, item, kind, recorder());
        ASSERT_NE(d, nullptr);
        d->show();
        d->activateWindow();
        // The first layout has to be finished before the reference positions are taken, or its
        // late changes would count as movement.
        QTest::qWait(20);
        QCoreApplication::processEvents();
        const char* watched[] = {"inv-dlg-confirm", "inv-dlg-cancel", "inv-dlg-ref", "inv-dlg-note", "inv-dlg-qty"};
        // Positions are taken relative to the dialog, so the window manager moving the whole
        // window does not matter. The dialog's own size goes in last, at index 5, one past the
        // watched names, which is why the failure message falls back to "the dialog" there.
        const auto places = [&] {
            std::vector<QRect> out;
            for (const char* id : watched) {
                QWidget* w = child(d, id);
                out.push_back(w ? QRect(w->mapTo(d, QPoint(0, 0)), w->size()) : QRect());
            }
            out.push_back(QRect(QPoint(0, 0), d->size()));
            return out;
        };
        const auto first = places();
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.quantity) + (s.confirm ? " confirmed" : ""));
            // After each confirmed step the next quantity differs ("5x" gives way to 7, the blank
            // to 3), and a changed quantity clears the refusal. The error awaited after a click is
            // therefore that click's own.
            child<QLineEdit>(d, "inv-dlg-qty")->setText(QString::fromLatin1(s.quantity));
            child<QLineEdit>(d, "inv-dlg-cost")->setText(QString::fromLatin1(s.cost));
            QCoreApplication::processEvents();
            if (s.confirm) {
                const bool cost_shown = child(d, "inv-dlg-cost")->isVisibleTo(d);
                // Kinds that hide the cost field cannot be refused for it: there 3 is a valid
                // quantity and confirming would reach the recorder.
                if (!cost_shown && std::string_view(s.at_fault) == "inv-dlg-cost") continue;
                QTest::mouseClick(child<QPushButton>(d, "inv-dlg-confirm"), Qt::LeftButton);
                ASSERT_TRUE(wait_until([&] { return child(d, "inv-dlg-error")->isVisible(); }));
                QTest::qWait(20);
                QCoreApplication::processEvents();
                EXPECT_EQ(fake->calls.load(), 0);
                // Asks the dialog for its own focus child, which is kept even when the window
                // system has not made the window active.
                QWidget* focused = d->focusWidget();
                EXPECT_EQ(focused ? focused->objectName().toStdString() : std::string("(none)"), s.at_fault);
                // A blank field can hold the focus but has nothing to select, so the selection is
                // compared only where there is text.
                if (auto* line = qobject_cast<QLineEdit*>(focused); line && !line->text().isEmpty())
                    EXPECT_EQ(line->selectedText(), line->text());
            }
            // Compared with the places from before the first step, not the previous one, so small
            // shifts cannot add up unnoticed.
            const auto now = places();
            for (std::size_t i = 0; i < now.size(); ++i)
                EXPECT_EQ(now[i], first[i]) << (i < std::size(watched) ? watched[i] : "the dialog") << " moved";
        }
        // Deleted outright rather than closed, so that the next kind starts without this dialog.
        delete d;
    }
}

TEST_F(StockMovementDialogTest, PreviewOnEveryKeystrokeAndTheRefusalClearedOnlyByTheQuantity) {
    StockMovementDialog* d = open_stock_movement_dialog(*view, item, MovementKind::Out, recorder());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Xuất kho thủ công"));
    auto* qty = child<QLineEdit>(d, "inv-dlg-qty");
    auto* delta = child<QLabel>(d, "inv-dlg-preview-delta");
    auto* after = child<QLabel>(d, "inv-dlg-preview-after");
    auto* error = child<QLabel>(d, "inv-dlg-error");
    // isVisibleTo asks whether the widget would show if the dialog did, so these checks do not
    // depend on the window being on screen.
    EXPECT_FALSE(child(d, "inv-dlg-cost")->isVisibleTo(d));  // an issue has no cost
    struct Step {
        const char* text;
        const char* delta;  // nullptr: no preview
        const char* after;
    };
    // With stock 10 and 2 reserved, 4 gives -4 and leaves 6. For 9 only 1 would be left, under the
    // 2 reserved, so the preview hides just as it does for unreadable text.
    const Step steps[] = {{"4", "Biến động: -4 Cái", "Tồn sau giao dịch: 6 Cái"},
                          {"4.5", nullptr, nullptr},  // half a counted piece: refused, no preview
                          {"9", nullptr, nullptr},  // below the reservation
                          {"x", nullptr, nullptr}};
    for (const Step& s : steps) {
        qty->setText(QString::fromLatin1(s.text));
        EXPECT_EQ(delta->isVisibleTo(d), s.delta != nullptr) << s.text;
        if (s.delta) {
            EXPECT_EQ(delta->text(), QString::fromUtf8(s.delta));
            EXPECT_EQ(after->text(), QString::fromUtf8(s.after));
        }
        EXPECT_FALSE(error->isVisibleTo(d)) << s.text;  // no message while typing
    }
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        qty->setText(QStringLiteral("4"));
        QTest::qWait(200);
        d->grab().save(QString::fromUtf8(out) + QStringLiteral("/inventory-movement-dialog.png"));
        // Puts the unreadable quantity back, since the refusal checked next needs it whether or
        // not a picture was taken.
        qty->setText(QStringLiteral("x"));
    }
    QTest::mouseClick(child<QPushButton>(d, "inv-dlg-confirm"), Qt::LeftButton);
    EXPECT_TRUE(error->isVisibleTo(d));
    EXPECT_EQ(error->text(), QString::fromUtf8("Vui lòng nhập số lượng hợp lệ (ví dụ: 10 hoặc 2,5)."));
    EXPECT_EQ(fake->calls, 0);
    // Editing another field must leave the refusal standing, because the quantity it complains
    // about has not changed.
    child<QLineEdit>(d, "inv-dlg-note")->setText(QStringLiteral("lý do"));
    EXPECT_TRUE(error->isVisibleTo(d));
    qty->setText(QStringLiteral("3"));
    EXPECT_FALSE(error->isVisibleTo(d));
    d->close();
}

TEST_F(StockMovementDialogTest, ADoubleConfirmStartsOneJobAndSuccessReloadsAndCloses) {
    StockMovementDialog* d = open_stock_movement_dialog(*view, item, MovementKind::In, recorder());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(child(d, "inv-dlg-cost")->isVisibleTo(d));
    EXPECT_EQ(child<QLineEdit>(d, "inv-dlg-cost")->text(), QStringLiteral("125.000"));
    // Becomes null when the dialog is destroyed, so the test can wait for the closing without
    // touching a dead pointer.
    QPointer<StockMovementDialog> guard(d);
    child<QLineEdit>(d, "inv-dlg-qty")->setText(QStringLiteral("2"));
    child<QLineEdit>(d, "inv-dlg-cost")->setText(QStringLiteral("130.000"));
    child<QLineEdit>(d, "inv-dlg-ref")->setText(QStringLiteral("PNK-1"));
    // Raised before the click: otherwise the job could finish, and the dialog go away, before the
    // second confirmation is tried.
    fake->hold = true;
    auto* confirm = child<QPushButton>(d, "inv-dlg-confirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Called directly because a click on a disabled button does nothing, and would test the button
    // rather than the dialog's own guard against a second job.
    d->confirm_stock_movement();  // a second confirmation while the first runs
    ASSERT_TRUE(wait_until([&] { return fake->calls == 1; }));
    EXPECT_FALSE(confirm->isEnabled());
    EXPECT_EQ(confirm->text(), QString::fromUtf8("Đang ghi nhận..."));
    // Read while the job is still held, so a higher value later can be put down to the success and
    // not to an earlier load.
    const std::uint64_t loads = view->full_load_generation.value();
    fake->hold = false;
    ASSERT_TRUE(wait_until([&] { return guard.isNull(); }));
    EXPECT_EQ(fake->calls, 1);
    EXPECT_GT(view->full_load_generation.value(), loads);
    // Read without the lock: the single call has answered and the dialog has closed, so nothing is
    // adding requests any more.
    const StockMovementRequest& r = fake->requests.front();
    EXPECT_EQ(r.kind, MovementKind::In);
    EXPECT_DOUBLE_EQ(r.quantity, 2.0);
    // The typed "130.000" reads as 130000, the dots being group separators. shown_cost keeps the
    // 125000 the field opened with, so the request tells a changed cost from an untouched one.
    EXPECT_EQ(r.unit_cost, 130000);
    EXPECT_EQ(r.shown_cost, 125000);
    EXPECT_TRUE(r.cost_entered);
    EXPECT_EQ(r.sku, "VAN-01");
    EXPECT_EQ(r.reference, "PNK-1");
    EXPECT_EQ(r.role, UserRole::Admin);
    // Counts labels with the exact text across the view's window, so a toast shown twice fails as
    // well as a missing one.
    int toasts = 0;
    for (auto* l : view->window()->findChildren<QLabel*>())
        if (l->text() == QString::fromUtf8("Đã nhập kho \"Van bướm\": tồn mới 6 Cái · Lưu cục bộ (chờ đồng bộ Cloud)."))
            ++toasts;
    EXPECT_EQ(toasts, 1);
}

// "+ Nhập kho" with a unit cost that does not read records nothing and
// says so in the dialog; no success toast, no cost made up from the file.
TEST_F(StockMovementDialogTest, AnUnreadableUnitCostIsRefusedAndNothingRecorded) {
    struct Case {
        const char* typed;
        const char* message_part;
    };
    const Case cases[] = {
        {"mười triệu", "không phải số tiền"},
        {"5tr", "không phải số tiền"},
        {"-500000", "không được âm"},
        {"99.999.999.999.999.999", "vượt quá"},
    };
    StockMovementDialog* d = open_stock_movement_dialog(*view, item, MovementKind::In, recorder());
    ASSERT_NE(d, nullptr);
    // A valid quantity, typed once for all cases, leaves the cost as the only thing to refuse.
    child<QLineEdit>(d, "inv-dlg-qty")->setText(QStringLiteral("2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        child<QLineEdit>(d, "inv-dlg-cost")->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(child<QPushButton>(d, "inv-dlg-confirm"), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(fake->calls, 0);
        // The state is checked rather than the label. Every message opens with the name of the
        // field, and message_part tells unreadable, negative and too large apart.
        ASSERT_TRUE(d->state().error_message.has_value());
        EXPECT_TRUE(d->state().error_message->starts_with("Đơn giá vốn lô nhập")) << *d->state().error_message;
        EXPECT_NE(d->state().error_message->find(c.message_part), std::string::npos) << *d->state().error_message;
        EXPECT_TRUE(d->isVisible());
    }
    for (auto* l : view->window()->findChildren<QLabel*>())
        EXPECT_FALSE(l->text().startsWith(QString::fromUtf8("Đã nhập kho"))) << "no success toast";
    d->close();
}

TEST_F(StockMovementDialogTest, AFailureKeepsTheInputAndShowsThePrefixedText) {
    // Counting 7 is above the 2 reserved, so the dialog's own check passes and this answer from
    // the recorder is what fails.
    fake->answer = fail("Tồn kho thấp hơn SL đang giữ cho SO");
    StockMovementDialog* d = open_stock_movement_dialog(*view, item, MovementKind::Adjust, recorder());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(child<QLineEdit>(d, "inv-dlg-qty")->text(), QStringLiteral("10"));  // opens with the stock
    child<QLineEdit>(d, "inv-dlg-qty")->setText(QStringLiteral("7"));
    QTest::mouseClick(child<QPushButton>(d, "inv-dlg-confirm"), Qt::LeftButton);
    // calls turns 1 when the job enters the recorder, before its answer is back, so the wait also
    // needs submitting to have dropped.
    ASSERT_TRUE(wait_until([&] { return fake->calls == 1 && !d->state().submitting; }));
    EXPECT_EQ(*d->state().error_message, "Không thể ghi nhận giao dịch kho: Tồn kho thấp hơn SL đang giữ cho SO");
    EXPECT_EQ(child<QLineEdit>(d, "inv-dlg-qty")->text(), QStringLiteral("7"));
    EXPECT_TRUE(d->isVisible());
    // The button has to come back to life, or the kept input could not be sent again.
    EXPECT_TRUE(child<QPushButton>(d, "inv-dlg-confirm")->isEnabled());
    d->close();
}

// Every refusal the dialog says, its own and the ledger's (quoted after its
// prefix, with the item's name), reads whole in the band that keeps its room:
// the band never grows, so one cut short would hide what is wrong.
TEST_F(StockMovementDialogTest, EveryRefusalItSaysReadsWholeInItsBand) {
    // A name the 460-px dialog keeps its width for, and one it widens for.
    for (const char* item_name : {"Van bướm tay gạt DN100", "Van bướm tay gạt DN100 PN16 thân gang"}) {
        SCOPED_TRACE(item_name);
        item.name = item_name;
        item.unit = "Cái";
        struct Case {
            const char* what;
            MovementKind kind;
            const char* quantity;
            const char* cost;
            std::optional<std::string> ledger;  // the recorder's refusal, when the dialog's own checks pass
        };
        const std::string name = item.name;
        // The cases without a ledger text must fail in the dialog: with stock 10 and 2 held, a
        // count of 1 is too low. Those with one use 3, which passes either way (a count of 3 is
        // above 2, an issue of 3 leaves 7), so the recorder gets to answer.
        const Case cases[] = {
            {"an unreadable quantity", MovementKind::In, "5x", "", std::nullopt},
            {"a fraction of a whole unit", MovementKind::Out, "1,5", "", std::nullopt},
            {"more out than in stock", MovementKind::Out, "1000000000", "", std::nullopt},
            {"counted below what is held", MovementKind::Adjust, "1", "", std::nullopt},
            {"a negative count", MovementKind::Adjust, "-1", "", std::nullopt},
            {"an unreadable cost", MovementKind::In, "3", "abc", std::nullopt},
            {"the ledger: below what is held", MovementKind::Adjust, "3", "",
             fmt::format("Không thể giảm tồn kho \"{}\" xuống 3.00 thấp hơn số lượng đang giữ hàng cho SO "
                         "(1250000.00). Vui lòng hủy/điều chỉnh giữ hàng SO trước.",
                         name)},
            {"the ledger: not enough in stock", MovementKind::Out, "3", "",
             fmt::format("Tồn kho không đủ cho vật tư \"{}\" (hiện có: 1.000.000, yêu cầu xuất: 1.000.001)",
                         name)},
            {"the ledger: an unreadable stock", MovementKind::Out, "3", "",
             fmt::format("Tồn kho hiện tại của vật tư \"{}\" không hợp lệ", name)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            item.stock_qty = 10;
            item.reserved_qty = 2;
            fake->calls = 0;
            // One branch is spelled out as a Result so that the two have a common type; the plain
            // movement converts to it.
            fake->answer = c.ledger ? Result<RecordedStockMovement>(fail(*c.ledger)) : RecordedStockMovement{6, 2};
            StockMovementDialog* d = open_stock_movement_dialog(*view, item, c.kind, recorder());
            ASSERT_NE(d, nullptr);
            d->show();
            QTest::qWait(20);
            QCoreApplication::processEvents();
            child<QLineEdit>(d, "inv-dlg-qty")->setText(QString::fromUtf8(c.quantity));
            // An empty cost means leaving the field as the dialog opened it, not clearing it.
            if (*c.cost) child<QLineEdit>(d, "inv-dlg-cost")->setText(QString::fromUtf8(c.cost));
            QTest::mouseClick(child<QPushButton>(d, "inv-dlg-confirm"), Qt::LeftButton);
            auto* band = child<QLabel>(d, "inv-dlg-error");
            // A refusal by the dialog appears at once, one by the ledger only after the job
            // returns; waiting for both conditions covers the two paths.
            ASSERT_TRUE(wait_until([&] { return band->isVisible() && !d->state().submitting; }));
            QCoreApplication::processEvents();
            ASSERT_TRUE(d->state().error_message.has_value());
            const QString text = QString::fromStdString(*d->state().error_message);
            if (c.ledger) EXPECT_TRUE(text.endsWith(QString::fromStdString(*c.ledger))) << text.toStdString();
            // The area left for text: the label's contents without its margin on each side.
            const QRect room =
                band->contentsRect().adjusted(band->margin(), band->margin(), -band->margin(), -band->margin());
            // Measures the wrapped text in that area. The result may be larger than the area:
            // higher when there are too many lines, wider when a single word does not fit on one.
            const QRect needs = band->fontMetrics().boundingRect(room, Qt::TextWordWrap | band->alignment(), text);
            EXPECT_LE(needs.height(), room.height())
                << "\"" << text.toStdString() << "\" takes " << needs.height() << " px in a band of " << room.width()
                << "x" << room.height();
            EXPECT_LE(needs.width(), room.width()) << text.toStdString();
            delete d;
        }
    }
}

TEST_F(StockMovementDialogTest, SuccessTextsPerSyncStatusAndTheRight) {
    struct Case {
        MovementKind kind;
        std::uint8_t status;
        const char* text;
    };
    // Status 0 adds nothing after the stock, 1 says it is synced and 2 that it is saved locally
    // and waiting.
    const Case cases[] = {
        {MovementKind::In, 0, "Đã nhập kho \"Van\": tồn mới 12 Cái."},
        {MovementKind::Out, 1, "Đã xuất kho \"Van\": tồn mới 12 Cái · Đã đồng bộ Cloud."},
        {MovementKind::Adjust, 2, "Đã kiểm kê \"Van\": tồn mới 12 Cái · Lưu cục bộ (chờ đồng bộ Cloud)."},
    };
    for (const Case& c : cases) EXPECT_EQ(stock_movement_success_text(c.kind, "Van", 12, "Cái", c.status), c.text);
    // The role is read from the view at opening time: an accountant gets no dialog at all, even
    // with a recorder at hand.
    view->set_inventory_view_role(UserRole::Accountant);
    EXPECT_EQ(open_stock_movement_dialog(*view, item, MovementKind::In, recorder()), nullptr);
}

}  // namespace
}  // namespace zarem::ui::inventory

namespace zarem::ui::inventory {
namespace {

TEST_F(StockMovementDialogTest, TheRowMenuOffersMovementsOnlyWithARecorder) {
    InventoryViewDialogs dialogs;
    EXPECT_TRUE(dialogs.offers(InventoryAction::StockCard));
    EXPECT_FALSE(dialogs.offers(InventoryAction::StockMovement));
    EXPECT_FALSE(dialogs.offers(InventoryAction::DeliveryNote));
    // Setting the recorder is all it takes for the action to be offered; the stock card is offered
    // without one.
    dialogs.stock_movement_recorder = recorder();
    EXPECT_TRUE(dialogs.offers(InventoryAction::StockMovement));
    dialogs.open_stock_movement_dialog(*view, item, MovementKind::Out);
    // The dialog is looked up below the view's window, so it must have been created as a
    // descendant of that window.
    auto* d = view->window()->findChild<StockMovementDialog*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Xuất kho thủ công"));
    d->close();
}

}  // namespace
}  // namespace zarem::ui::inventory
