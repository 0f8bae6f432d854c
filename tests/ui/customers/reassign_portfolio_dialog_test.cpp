/*
 * Checks the hand-over dialog from its plain rules up to the running window. The first tests call
 * the free functions that build the staff list, merge in cloud profiles, fill the pickers and
 * check a confirm, with tables and no window. The later ones open the dialog from the customers
 * view, offline through the whole main window and online over a view with a fake cloud, and then
 * read the dialog's state, its labels and the database. Counts, staff and the hand-over itself
 * arrive from background work, so these tests run the event loop before they look.
 */
#include "ui/customers/reassign_portfolio_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "cloud/fake_portfolio_cloud.h"
#include "cloud/session.h"
#include "models/codes.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"

namespace zarem::ui::customers {
namespace {

using cloud::test_support::FakePortfolioCloud;
using cloud::test_support::FakePortfolioCloudState;

// Runs the event loop while waiting, since results of background work reach the widgets through
// it. The condition is tested first, so if it already holds no event is handled; tests that need
// pending events handled call processEvents themselves. On a timeout it returns the condition's
// last value instead of hanging.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

std::string label_of(UserRole role) { return std::string(user_role_label(role)); }

// ---------------------------------------------------------------------------
// Rules

TEST(ReassignStaff, OpeningListFromOwnersAndTheSignedInUser) {
    // Ids are compared trimmed and without case, so " U-1 " repeats u-1 and the first name, Lan,
    // stays. A row with neither id nor name is dropped, u-2 without a name shows its id, and the
    // blank id of Vy counts as none. The name-only Lan is dropped because an entry of that name
    // exists already.
    const std::vector<SalesOwnerPair> owners{
        {"u-1", "Lan"},   {" U-1 ", "Lan 2"}, {"", "Hùng"}, {"", " Hùng "}, {"", ""},
        {"u-2", ""},      {"", "Lan"},        {" ", "Vy"},  {"u-3", " Minh "},
    };
    struct Case {
        const char* what;
        const char* me;
        std::vector<ReassignStaffEntry> expected_tail;  // after the owners
    };
    // Nine rows become five entries in the order of their first appearance; those without an id
    // carry a note that marks them as local profiles.
    const std::vector<ReassignStaffEntry> from_owners{
        {"u-1", "Lan", "", true},   {"", "Hùng", "Hồ sơ cục bộ", true}, {"u-2", "u-2", "", true},
        {"", "Vy", "Hồ sơ cục bộ", true}, {"u-3", "Minh", "", true},
    };
    // The signed-in user is added at the end, with the role label as the note, only if the id is
    // neither blank nor already listed. " u-3" matches u-3 after trimming, so nothing is added.
    const Case cases[] = {
        {"signed in, not an owner", "u-admin", {{"u-admin", "Quản trị", label_of(UserRole::Manager), true}}},
        {"signed in and already an owner", " u-3", {}},
        {"signed out", "", {}},
    };
    for (const Case& c : cases) {
        auto staff = reassign_staff_from_owners(owners, c.me, "Quản trị", label_of(UserRole::Manager));
        std::vector<ReassignStaffEntry> expected = from_owners;
        expected.insert(expected.end(), c.expected_tail.begin(), c.expected_tail.end());
        EXPECT_EQ(staff, expected) << c.what;
    }
}

TEST(ReassignStaff, CloudProfilesMerge) {
    // The two starting entries show the two ways a profile can match: u-1 by id, and Hùng, who has
    // no id yet, by name.
    const std::vector<ReassignStaffEntry> start{{"u-1", "Lan", "", true}, {"", "Hùng", "Hồ sơ cục bộ", true}};
    const std::string sales = label_of(UserRole::Sales);
    const std::string manager = label_of(UserRole::Manager);
    struct Case {
        const char* what;
        bool state_online;
        ReassignStaffLoad load;
        bool expected_online;
        std::vector<ReassignStaffEntry> expected;
    };
    // The load's online flag replaces the one in the state in both directions, even when no
    // profile came. In the last case Lan takes the profile's name and lock, Hùng gains the id u-9
    // in place, u-3 without a name shows the trimmed e-mail, the profile with a blank id is
    // skipped, and u-4 without name or e-mail shows its id.
    const Case cases[] = {
        {"same mode, nobody came", false, {false, {}}, false, start},
        {"online file, nobody signed in: Offline behaviour", true, {false, {}}, false, start},
        {"signed in, fetch failed", false, {true, {}}, true, start},
        {"profiles",
         false,
         {true,
          {{"u-1", "lan@x.vn", " Lan Nguyễn ", UserRole::Sales, false},
           {"u-9", "hung@x.vn", "Hùng", UserRole::Sales, true},
           {"u-3", " tu@x.vn ", " ", UserRole::Manager, true},
           {" ", "ghost@x.vn", "Ma", UserRole::Sales, true},
           {"u-4", "", "", UserRole::Sales, true}}},
         true,
         {{"u-1", "Lan Nguyễn", sales + " - Đã khóa", false},
          {"u-9", "Hùng", sales, true},
          {"u-3", "tu@x.vn", manager, true},
          {"u-4", "u-4", sales, true}}},
    };
    for (const Case& c : cases) {
        ReassignPortfolioDialogState state;
        state.online = c.state_online;
        state.staff = start;
        merge_reassign_staff(state, c.load);
        EXPECT_EQ(state.online, c.expected_online) << c.what;
        EXPECT_EQ(state.staff, c.expected) << c.what;
    }
}

TEST(ReassignStaff, Pickers) {
    ReassignPortfolioDialogState state;
    state.staff = {{"u-1", "Lan", "", true}, {"", "Hùng", "Hồ sơ cục bộ", true}, {"u-3", "Minh", "Sales - Đã khóa", false}};
    state.from_user_name = "Hùng";
    state.to_user_id = "u-1";
    state.to_user_name = "Lan";
    // An item holds label, id, name, chosen and enabled. Locked Minh is offered here, because a
    // locked person can still give a portfolio away.
    EXPECT_EQ(reassign_from_picker_items(state),
              (std::vector<ReassignPickerItem>{{"Lan", "u-1", "Lan", false, true},
                                               {"Hùng (Hồ sơ cục bộ)", "", "Hùng", true, true},
                                               {"Minh (Sales - Đã khóa)", "u-3", "Minh", false, true}}));
    // The locked account is not offered; the from person is there, disabled.
    EXPECT_EQ(reassign_to_picker_items(state),
              (std::vector<ReassignPickerItem>{{"Lan", "u-1", "Lan", true, true},
                                               {"Hùng (Hồ sơ cục bộ)", "", "Hùng", false, false}}));

    // A from person chosen by id leaves a name-only entry of the same name alone.
    state.from_user_id = "U-1";
    state.from_user_name = "Hùng";
    auto to = reassign_to_picker_items(state);
    ASSERT_EQ(to.size(), 2u);
    EXPECT_FALSE(to[0].enabled);
    EXPECT_TRUE(to[1].enabled);

    ReassignPortfolioDialogState none;
    EXPECT_EQ(reassign_from_picker_items(none),
              (std::vector<ReassignPickerItem>{{"Chưa có nhân viên phụ trách nào", "", "", false, false}}));
    // With nobody to offer, a picker holds one disabled line. For the receiver that is also the
    // case when the only person is locked.
    none.staff = {{"u-3", "Minh", "", false}};
    EXPECT_EQ(reassign_to_picker_items(none),
              (std::vector<ReassignPickerItem>{{"Chưa có nhân viên đang hoạt động trong danh sách", "", "", false, false}}));
}

TEST(ReassignConfirm, ChecksInOrderAndTheTypedReceiver) {
    const char* same = "Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau.";
    const char* incomplete = "Vui lòng chọn đầy đủ nhân viên Sales bàn giao và nhân viên tiếp nhận.";
    const char* online_rule = "Ở chế độ Online, vui lòng chọn nhân sự đã liên kết tài khoản Zarem Cloud.";
    const char* locked = "Không thể bàn giao cho nhân viên đã bị khóa tài khoản (không còn hoạt động).";
    struct Case {
        const char* what;
        bool online;
        const char* from_id;
        const char* from_name;
        const char* to_id;
        const char* to_name;
        // Text of the receiver field. Offline it replaces the chosen person unless, once trimmed,
        // it is blank or equals their name; online it has no effect.
        const char* typed;
        const char* error;              // nullptr: accepted
        ReassignConfirmTarget expected;  // when accepted
    };
    // Two blank sides are reported as incomplete, not as the same person. A typed name drops the
    // chosen id, and with it the lock: Minh as chosen is refused, but Người mới typed over Minh is
    // accepted with an empty id. Names compare trimmed and without case, so " hùng" equals Hùng.
    const Case cases[] = {
        {"same person by id", false, "u-1", "Lan", " U-1", "Lan 2", "Lan 2", same, {}},
        {"same person by name", false, "", "Hùng", "", " hùng", "", same, {}},
        {"nothing chosen", false, "", "", "", "", "", incomplete, {}},
        {"no receiver", false, "u-1", "Lan", "", "", " ", incomplete, {}},
        {"name-only from, no receiver", false, "", "Hùng", "", "", "", incomplete, {}},
        {"online, from known by name", true, "", "Hùng", "u-2", "Tú", "", online_rule, {}},
        {"online, nothing typed counts", true, "u-1", "Lan", "", "", "Người mới", incomplete, {}},
        {"online, the typed text is ignored", true, "u-1", "Lan", "u-2", "Tú", "Khác", nullptr,
         {"u-1", "Lan", "u-2", "Tú", "Tú"}},
        {"online, locked receiver", true, "u-1", "Lan", "u-3", "Minh", "", locked, {}},
        {"offline, locked receiver chosen", false, "u-1", "Lan", "u-3", "Minh", "Minh", locked, {}},
        {"offline, typed receiver replaces the chosen one", false, "u-1", "Lan", "u-2", "Tú", " Người mới ", nullptr,
         {"u-1", "Lan", "", "Người mới", "Người mới"}},
        {"offline, typed text equal to the chosen name keeps the id", false, "u-1", "Lan", "u-2", "Tú", " Tú ", nullptr,
         {"u-1", "Lan", "u-2", "Tú", "Tú"}},
        {"offline, typed over a locked choice", false, "u-1", "Lan", "u-3", "Minh", "Người mới", nullptr,
         {"u-1", "Lan", "", "Người mới", "Người mới"}},
        {"offline, typed only", false, "", "Hùng", "", "", "Người mới", nullptr, {"", "Hùng", "", "Người mới", "Người mới"}},
        {"online, to without name: label is the id", true, "u-1", "Lan", "u-2", "", "x", nullptr,
         {"u-1", "Lan", "u-2", "", "u-2"}},
    };
    for (const Case& c : cases) {
        ReassignPortfolioDialogState state;
        state.online = c.online;
        // The receiver is set as id and name alone, so that u-3 is locked can be learned only from
        // this list.
        state.staff = {{"u-1", "Lan", "", true}, {"u-2", "Tú", "", true}, {"u-3", "Minh", "Sales - Đã khóa", false}};
        state.from_user_id = c.from_id;
        state.from_user_name = c.from_name;
        state.to_user_id = c.to_id;
        state.to_user_name = c.to_name;
        auto target = check_reassign_confirm(state, c.typed);
        if (c.error) {
            ASSERT_FALSE(target) << c.what;
            EXPECT_EQ(target.error().message, c.error) << c.what;
        } else {
            ASSERT_TRUE(target) << c.what << ": " << target.error().message;
            EXPECT_EQ(*target, c.expected) << c.what;
        }
    }
}

// ---------------------------------------------------------------------------
// The dialog in the running program

class ReassignDialogTest : public ::testing::Test {
protected:
    // Besides two customers, Lan has exactly one open item of each kind. BG-2 (approved) and SO-2
    // (delivered) must stay out of the counts, and PX-1 was created by u-kho, so it can reach Lan
    // only through SO-1.
    void seed() {
        exec("INSERT INTO customers (name, owner_sales_id, owner_sales_name) VALUES "
             "('KH 1', 'u-lan', 'Lan'), ('KH 2', 'u-lan', 'Lan'), ('KH 3', '', 'Hùng'), ('KH 4', 'u-tu', 'Tú');"
             "INSERT INTO quotes (quote_code, issue_date, status, created_by_id, created_by_name, sender_name, "
             "sender_email) VALUES ('BG-1', '2025-03-01', 'draft', 'u-lan', 'Lan', 'Lan', 'lan@x.vn'), "
             "('BG-2', '2025-03-01', 'approved', 'u-lan', 'Lan', 'Lan', 'lan@x.vn');"
             "INSERT INTO sales_orders (id, so_code, status, created_by_id, created_by_name) VALUES "
             "(1, 'SO-1', 'confirmed', 'u-lan', 'Lan'), (2, 'SO-2', 'delivered', 'u-lan', 'Lan');"
             "INSERT INTO delivery_notes (dn_code, so_id, status, created_by_id) VALUES "
             "('PX-1', 1, 'pending_dispatch', 'u-kho');"
             "INSERT INTO sourcing_requests (item_name, status, requested_by_id, requested_by) VALUES "
             "('Cảm biến', 'priced', 'u-lan', 'Lan');");
    }
    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st) << st.error().message;
    }
    std::string text(const std::string& sql) {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(sql);
        return v && *v ? **v : "<none>";
    }
    // Brings up the whole program. The rows and the offline session are written first, so the
    // window starts with them in place, and the wait at the end lets the view's first load finish.
    void open_shell() {
        seed();
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        // The unique_ptr owns the window; if closing also deleted it, it would be freed twice.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        shell = app::install_app_shell(*window);
        ASSERT_NE(shell, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), "nav-group-directory");
        click(window.get(), "nav-customers");
        view = qobject_cast<CustomersView*>(shell->content()->currentWidget());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running(); }));
    }
    // Checks before it clicks, since a click on a disabled button is lost without a sign and the
    // test would fail later in a confusing place. The ASSERTs end only this helper.
    void click(QWidget* root, const char* id) {
        auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(id));
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Null when no dialog is open. Asked anew each time, because the dialog goes away after a
    // hand-over or a cancel.
    ReassignPortfolioDialog* dialog() { return qobject_cast<ReassignPortfolioDialog*>(view->open_dialog()); }
    void open_dialog() {
        click(window.get(), "reassign-sales-portfolio-btn");
        ASSERT_TRUE(wait_until([&] { return dialog() && dialog()->isVisible(); }));
        // The staff load has come back.
        QCoreApplication::processEvents();
        ASSERT_TRUE(wait_until([&] { return background_pool().activeThreadCount() == 0; }));
    }
    // Empty for a missing label and for a hidden one, so a check for some text also proves that
    // the label is visible.
    QString shown_text(const char* id) {
        auto* l = dialog()->findChild<QLabel*>(QString::fromLatin1(id));
        return l && l->isVisible() ? l->text() : QString();
    }
    // Picks the entry labelled `label` in one of the two pickers.
    void pick(const char* dropdown, const QString& label) {
        auto* b = dialog()->findChild<QToolButton*>(QString::fromLatin1(dropdown));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        QAction* found = nullptr;
        for (QAction* a : b->menu()->actions())
            if (a->text() == label) found = a;
        ASSERT_NE(found, nullptr) << label.toStdString();
        // The menu is not popped up; triggering the action stands in for a click on the entry. A
        // disabled action would ignore the trigger, hence this check before it.
        ASSERT_TRUE(found->isEnabled()) << label.toStdString();
        found->trigger();
        QCoreApplication::processEvents();
    }
    // False both for a disabled entry and for a label that isn't in the menu.
    bool action_enabled(const char* dropdown, const QString& label) {
        auto* b = dialog()->findChild<QToolButton*>(QString::fromLatin1(dropdown));
        for (QAction* a : b->menu()->actions())
            if (a->text() == label) return a->isEnabled();
        return false;
    }
    void wait_counts() {
        ASSERT_TRUE(wait_until([&] { return !dialog()->state().counts_loading; }));
        QCoreApplication::processEvents();
    }
    QStringList toasts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(window.get())->toasts()) out << t->message();
        return out;
    }
    void screenshot(const char* name) {
        const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
        if (out.isEmpty()) return;
        EXPECT_TRUE(dialog()->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(QString::fromLatin1(name))));
    }

    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "customers.db", StorageMode::Offline);
    // Declared after the database and the folder, so it is destroyed before them. The shell and
    // view pointers below lead into the window and are not owned here.
    std::unique_ptr<app::MainWindow> window;
    app::AppShell* shell = nullptr;
    CustomersView* view = nullptr;
};

TEST_F(ReassignDialogTest, OfflineHandOverFromTheCustomersView) {
    open_shell();
    // The saved session has no user, only the offline mode, and the view then works as Admin, one
    // of the roles that may hand over.
    ASSERT_EQ(view->role(), UserRole::Admin);
    open_dialog();
    ReassignPortfolioDialog* d = dialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Bàn giao phụ trách Sales"));
    EXPECT_EQ(d->findChild<QLabel*>("meta-value")->text(), QStringLiteral("—"));
    EXPECT_FALSE(d->state().online);
    EXPECT_EQ(shown_text("reassign-scope-hint"),
              QStringLiteral("Chọn nhân viên bàn giao ở mục 1 để xem trước số lượng hồ sơ bị tác động."));
    EXPECT_TRUE(d->findChild<QLineEdit*>("reassign-new-receiver-name")->isVisible());
    EXPECT_EQ(d->findChild<QAbstractButton*>("reassign-from-dropdown")->text(),
              QStringLiteral("Chọn nhân viên Sales bàn giao..."));

    pick("reassign-from-dropdown", QStringLiteral("Lan"));
    wait_counts();
    EXPECT_EQ(shown_text("reassign-scope-heading"), QStringLiteral("Xem trước phạm vi bàn giao"));
    EXPECT_EQ(shown_text("reassign-scope-counts"),
              QStringLiteral("2 khách hàng · 1 báo giá mở · 1 đơn hàng (SO) mở · 1 hỏi giá tự do · 1 phiếu chờ xuất kho"));
    EXPECT_FALSE(action_enabled("reassign-to-dropdown", QStringLiteral("Lan")));

    // The check box off: only customers are counted.
    d->findChild<QCheckBox*>("reassign-include-open-docs")->click();
    QCoreApplication::processEvents();
    wait_counts();
    EXPECT_EQ(shown_text("reassign-scope-counts"),
              QStringLiteral("2 khách hàng · 0 báo giá mở · 0 đơn hàng (SO) mở · 0 hỏi giá tự do · 0 phiếu chờ xuất kho"));
    d->findChild<QCheckBox*>("reassign-include-open-docs")->click();
    QCoreApplication::processEvents();
    wait_counts();

    // Choosing a person writes their name into the input; a confirm made
    // with it untouched keeps the person, a typed name replaces them.
    pick("reassign-to-dropdown", QStringLiteral("Tú"));
    auto* receiver = d->findChild<QLineEdit*>("reassign-new-receiver-name");
    EXPECT_EQ(receiver->text(), QStringLiteral("Tú"));
    // Both facts carry the same object name, so position tells them apart: giver first, receiver
    // second.
    const QList<QLabel*> facts = d->findChildren<QLabel*>(QStringLiteral("meta-value"));
    ASSERT_EQ(facts.size(), 2);
    EXPECT_EQ(facts[0]->text(), QStringLiteral("Lan"));
    EXPECT_EQ(facts[1]->text(), QStringLiteral("Tú"));
    screenshot("reassign-portfolio-offline.png");
    receiver->setText(QStringLiteral("Người mới"));
    // Taken before the confirm, so that the reload which follows the hand-over can be told from
    // the loads before it.
    const std::uint64_t loads = view->applied_loads();
    // The last use of d: the dialog closes after a success, so nothing below may touch it or the
    // receiver field.
    click(d, "reassign-sales-ok");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral(
        "Đã bàn giao cho Người mới: 2 khách hàng, 1 báo giá mở, 1 đơn hàng mở, 1 hỏi giá tự do, 1 phiếu chờ xuất kho.")));
    ASSERT_TRUE(wait_until([&] { return view->applied_loads() > loads && !view->load_running(); }));
    // The receiver was typed, so Lan's two rows get a name with an empty id; KH 3 and KH 4 stay as
    // seeded. The inner ORDER BY is there to join the rows in the order of their ids.
    EXPECT_EQ(text("SELECT group_concat(o, ',') FROM (SELECT owner_sales_id || ':' || owner_sales_name AS o FROM customers "
                   "ORDER BY id)"),
              ":Người mới,:Người mới,:Hùng,u-tu:Tú");
    // Lan was the sender, so her name is replaced and her e-mail blanked.
    EXPECT_EQ(text("SELECT sender_name || '/' || sender_email FROM quotes WHERE quote_code = 'BG-1'"), "Người mới/");
    // The slip's creator u-kho gives way to the receiver, whose id is empty.
    EXPECT_EQ(text("SELECT created_by_id FROM delivery_notes"), "");
}

TEST_F(ReassignDialogTest, ConfirmChecksShowInTheDangerBox) {
    open_shell();
    open_dialog();
    click(dialog(), "reassign-sales-ok");
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog()->state().error.has_value());
    EXPECT_EQ(*dialog()->state().error, "Vui lòng chọn đầy đủ nhân viên Sales bàn giao và nhân viên tiếp nhận.");
    auto* box = dialog()->findChild<QLabel*>("danger-notice");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Vui lòng chọn đầy đủ nhân viên Sales bàn giao và nhân viên tiếp nhận."));
    // Choosing clears it.
    pick("reassign-from-dropdown", QStringLiteral("Hùng (Hồ sơ cục bộ)"));
    EXPECT_FALSE(dialog()->state().error.has_value());
    wait_counts();
    // Trimmed and without case this is the giver's own name, so the confirm is refused and KH 3
    // keeps its owner.
    dialog()->findChild<QLineEdit*>("reassign-new-receiver-name")->setText(QStringLiteral(" hùng "));
    click(dialog(), "reassign-sales-ok");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog()->state().error.value_or(""), "Nhân viên bàn giao và nhân viên tiếp nhận không được trùng nhau.");
    EXPECT_EQ(text("SELECT owner_sales_name FROM customers WHERE name = 'KH 3'"), "Hùng");
    click(dialog(), "reassign-sales-cancel");
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
}

TEST_F(ReassignDialogTest, OnlyTheNewestPreviewIsShownAndAFailedCountIsReported) {
    open_shell();
    open_dialog();
    ReassignPortfolioDialog* d = dialog();
    // Two quick choices: the first answer is dropped whatever order they end in.
    d->select_reassign_from("u-lan", "Lan");
    // No event is handled between the two calls, so the first answer can't be applied before the
    // second request is made.
    d->select_reassign_from("u-tu", "Tú");
    // Each choice raises the generation; an answer to request 1 finds 2 as the current one and is
    // dropped.
    EXPECT_EQ(d->state().counts_generation, 2u);
    wait_counts();
    // The loading flag falls with the newest answer, while the older job may still run. Waiting
    // for it gives a stale result the chance to show itself before the label is checked.
    ASSERT_TRUE(wait_until([&] { return background_pool().activeThreadCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_text("reassign-scope-counts"),
              QStringLiteral("1 khách hàng · 0 báo giá mở · 0 đơn hàng (SO) mở · 0 hỏi giá tự do · 0 phiếu chờ xuất kho"));

    // Without this table one of the five counts can't be made, and the whole preview fails rather
    // than showing the other four.
    exec("DROP TABLE sourcing_requests");
    d->select_reassign_from("u-lan", "Lan");
    wait_counts();
    ASSERT_TRUE(d->state().error.has_value());
    EXPECT_TRUE(d->state().error->starts_with("Không thể thống kê phạm vi bàn giao: ")) << *d->state().error;
    // The counts shown for Tú must be gone, or they would be read as Lan's.
    EXPECT_FALSE(d->state().scope_counts.has_value());
    EXPECT_TRUE(shown_text("reassign-scope-counts").isEmpty());
}

TEST_F(ReassignDialogTest, OtherRolesGetNoButtonAndNoDialog) {
    open_shell();
    for (UserRole role : {UserRole::Sales, UserRole::Purchasing, UserRole::Accountant}) {
        view->apply_customers_user_role(role);
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->findChild<QWidget*>("reassign-sales-portfolio-btn")->isVisible()) << user_role_code(role);
        // Called directly, past the hidden button: the view itself checks the role.
        view->open_reassign_portfolio_dialog();
        EXPECT_EQ(dialog(), nullptr) << user_role_code(role);
    }
    view->apply_customers_user_role(UserRole::Manager);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->findChild<QWidget*>("reassign-sales-portfolio-btn")->isVisible());
}

// Online: a view over the Online file with the cloud's staff and a fake cloud.
class ReassignDialogOnline : public ::testing::Test {
protected:
    // The saved session, the staff loader and the cloud factory are set before the dialog is
    // opened, because opening it starts the staff load.
    void SetUp() override {
        exec("INSERT INTO customers (name, owner_sales_id, owner_sales_name) VALUES "
             "('KH 1', 'u-lan', 'Lan'), ('KH 2', '', 'Hùng')");
        ASSERT_TRUE(cloud::save_cloud_session(cloud::test_support::signed_in_session(UserRole::Manager)));
        window.resize(1200, 800);
        view = new CustomersView(database, &window);
        view->set_reassign_staff_loader([] {
            return ReassignStaffLoad{true,
                                     {{"u-lan", "lan@x.vn", "Lan", UserRole::Sales, true},
                                      {"u-tu", "tu@x.vn", "Tú", UserRole::Sales, true},
                                      {"u-old", "old@x.vn", "Cũ", UserRole::Sales, false}}};
        });
        // Each client made by the factory holds the same state, so a reply set later in a test
        // reaches the next hand-over and sent_count adds up over all of them.
        view->set_portfolio_handover_cloud_factory(
            [state = cloud_state] { return std::make_unique<FakePortfolioCloud>(state); });
        // Separate from the session saved above: this one belongs to the fake cloud that the
        // hand-over will use.
        cloud_state->session = cloud::test_support::signed_in_session(UserRole::Manager);
        window.show();
        view->apply_customers_user_role(UserRole::Manager);
        view->set_customers_session_user("u-man", "Quản lý", "ql@x.vn");
        ASSERT_TRUE(wait_until([&] { return view->loaded() && !view->load_running(); }));
        view->open_reassign_portfolio_dialog();
        ASSERT_NE(dialog(), nullptr);
        // The owners and the signed-in user make three entries; five is reached only when Tú and
        // Cũ have been merged in from the loader.
        ASSERT_TRUE(wait_until([&] { return dialog()->state().staff.size() >= 5; }));
    }
    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec(sql));
    }
    ReassignPortfolioDialog* dialog() { return qobject_cast<ReassignPortfolioDialog*>(view->open_dialog()); }
    QStringList toasts() {
        QStringList out;
        for (auto* t : ToastHost::for_window(&window)->toasts()) out << t->message();
        return out;
    }

    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "online.db", StorageMode::Online);
    std::shared_ptr<FakePortfolioCloudState> cloud_state = std::make_shared<FakePortfolioCloudState>();
    QWidget window;
    CustomersView* view = nullptr;
};

TEST_F(ReassignDialogOnline, StaffFromTheCloudAndTheOnlineRules) {
    ReassignPortfolioDialog* d = dialog();
    EXPECT_TRUE(d->state().online);
    // Free names can be typed only offline, since an online receiver needs an account.
    EXPECT_FALSE(d->findChild<QWidget*>("reassign-new-receiver-name")->isVisible());
    const auto& staff = d->state().staff;
    auto entry = [&](const std::string& name) {
        for (const ReassignStaffEntry& e : staff)
            if (e.name == name) return e;
        return ReassignStaffEntry{};
    };
    // The owners (Lan linked to her profile, Hùng known by name), the
    // signed-in user and the cloud's others.
    ASSERT_EQ(staff.size(), 5u);
    // Lan comes from the customer rows and the cloud alike, yet is listed once, with the role
    // taken from her profile.
    EXPECT_EQ(entry("Lan"), (ReassignStaffEntry{"u-lan", "Lan", label_of(UserRole::Sales), true}));
    EXPECT_EQ(entry("Hùng"), (ReassignStaffEntry{"", "Hùng", "Hồ sơ cục bộ", true}));
    EXPECT_EQ(entry("Quản lý"), (ReassignStaffEntry{"u-man", "Quản lý", label_of(UserRole::Manager), true}));
    // People known only to the cloud follow after the others, in the order the loader gave them.
    EXPECT_EQ(staff[3], (ReassignStaffEntry{"u-tu", "Tú", label_of(UserRole::Sales), true}));
    EXPECT_EQ(staff[4], (ReassignStaffEntry{"u-old", "Cũ", label_of(UserRole::Sales) + " - Đã khóa", false}));

    // Hùng has no account: the Online rule, nothing sent.
    d->select_reassign_from("", "Hùng");
    d->select_reassign_to("u-tu", "Tú");
    d->submit_reassign_portfolio();
    EXPECT_EQ(d->state().error.value_or(""), "Ở chế độ Online, vui lòng chọn nhân sự đã liên kết tài khoản Zarem Cloud.");
    EXPECT_EQ(cloud_state->sent_count(), 0u);
}

TEST_F(ReassignDialogOnline, AFailedCloudStepKeepsTheDialogOpen) {
    ReassignPortfolioDialog* d = dialog();
    cloud_state->reply = cloud::CloudHttpResponse{"không phải JSON", 200};
    d->select_reassign_from("u-lan", "Lan");
    d->select_reassign_to("u-tu", "Tú");
    d->submit_reassign_portfolio();
    // Read at once, with no event handled in between: the confirm switches to saving before the
    // answer from the background work can be applied.
    EXPECT_TRUE(d->state().saving);
    EXPECT_FALSE(d->findChild<QAbstractButton*>("reassign-sales-cancel")->isEnabled());
    EXPECT_EQ(d->findChild<QAbstractButton*>("reassign-sales-ok")->text(), QStringLiteral("Đang bàn giao..."));
    d->submit_reassign_portfolio();  // a second confirm is ignored
    ASSERT_TRUE(wait_until([&] { return !d->state().saving; }));
    EXPECT_EQ(cloud_state->sent_count(), 1u);
    EXPECT_EQ(d->state().error.value_or(""), "Phản hồi JSON từ RPC reassign_sales_portfolio_rpc không hợp lệ");
    // The same dialog, with its choices kept: the retry below submits without picking again.
    EXPECT_EQ(view->open_dialog(), d);

    // Then the cloud answers: the local counts are reported.
    cloud_state->reply = cloud::CloudHttpResponse{"", 204};
    // An empty 204 counts as success, unlike the 200 above with text that is not JSON.
    d->submit_reassign_portfolio();
    ASSERT_TRUE(wait_until([&] { return view->open_dialog() == nullptr; }));
    EXPECT_TRUE(toasts().contains(QStringLiteral(
        "Đã bàn giao cho Tú: 1 khách hàng, 0 báo giá mở, 0 đơn hàng mở, 0 hỏi giá tự do, 0 phiếu chờ xuất kho.")));
    EXPECT_EQ(cloud_state->sent_count(), 2u);
}

}  // namespace
}  // namespace zarem::ui::customers
