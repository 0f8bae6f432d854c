// The finance fields dialog of a supplier ("Sửa TK / Điều khoản TT"), from
// the suppliers tab of the real shell, and its action Online with a fake
// cloud.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/background_task.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/supplier_finance_dialog.h"

namespace zarem::ui::procurement {
namespace {

// Runs the event loop in slices of at most 5 ms until the predicate holds or the time is up.
// Without processEvents the results of background work would never reach the widgets. The
// predicate is asked again at the end, so a change made in the last slice still counts; it
// therefore runs at least twice and may assign captured pointers, but must bear being repeated.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Gives each test a fresh database with one supplier and a stored Offline session. The helpers
// look widgets up by object name across the whole application, since a dialog is a window of its
// own.
class SupplierFinanceShellTest : public ::testing::Test {
protected:
    // The session is saved before a test opens the shell or runs an action. The supplier has local
    // id 1 but cloud id 44, so a call that sent the wrong one of the two would show.
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, cloud_id, name, company_name, payment_terms, default_vat_percent, bank_bin, "
            "bank_account_no, bank_account_holder) VALUES (1, 44, 'Anh Ba', 'Công ty Ánh Dương', '30 ngày', 8, "
            "'970436', '0071000123456', 'CONG TY ANH DUONG');"));
    }
    // A pooled task may still be using the database, which is a member and goes away right after
    // this.
    void TearDown() override { background_pool().waitForDone(); }
    // Returns a visible widget with this name and type, or null. Hidden widgets of the same name
    // are passed over, and with several visible ones the last found wins.
    template <class W = QWidget>
    W* find_shown(const QString& id) {
        W* out = nullptr;
        for (auto* w : QApplication::allWidgets())
            if (w->objectName() == id && w->isVisible())
                if (auto* c = qobject_cast<W*>(w)) out = c;
        return out;
    }
    // Waits until the button is both shown and enabled. A failed ASSERT leaves just this helper,
    // so the test itself goes on to its next line.
    void click(const QString& id) {
        QAbstractButton* b = nullptr;
        ASSERT_TRUE(wait_until([&] { return (b = find_shown<QAbstractButton>(id)) != nullptr && b->isEnabled(); }))
            << id.toStdString();
        // A chip may lie below the scrolled part of the dialog, where a
        // mouse click would land on another widget.
        b->click();
    }
    // Joins the five finance columns with bars, for instance "30 ngày|8|970436|0071000123456|CONG
    // TY ANH DUONG". A missing row or a NULL in one of the columns gives an empty string, because
    // NULL makes the whole SQL concatenation NULL.
    std::string row() {
        auto db = db::lock_database(database);
        auto v = (*db)->query_text(
            "SELECT payment_terms || '|' || default_vat_percent || '|' || bank_bin || '|' || bank_account_no || '|' "
            "|| bank_account_holder FROM suppliers WHERE id = 1");
        return v && *v ? **v : std::string();
    }
    // Declared before the database so that it is destroyed after it: the folder must outlive the
    // open file.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "ncc.db", StorageMode::Offline);
};

// Follows one edit from the row menu to the stored row, with refused inputs on the way, then a
// save whose row has gone, and last a role that may not open the dialog.
TEST_F(SupplierFinanceShellTest, TheAccountantEditsTheBankAccountFromTheRowMenu) {
    auto opened = app::open_main_window(database, StorageMode::Offline);
    ASSERT_TRUE(opened);
    std::unique_ptr<app::MainWindow> window(*opened);
    // The unique_ptr owns the window; if closing also deleted it, it would be freed twice.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    app::AppShell* shell = app::install_app_shell(*window);
    ASSERT_NE(shell, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    click(QStringLiteral("nav-group-procurement"));
    auto* view = qobject_cast<ProcurementView*>(shell->content()->currentWidget());
    ASSERT_NE(view, nullptr);
    view->apply_procurement_user_role(UserRole::Accountant);
    // The row buttons are built from the loaded suppliers, so the load has to end before the tab
    // is searched.
    ASSERT_TRUE(wait_until([&] { return view->loaded && view->all_suppliers.size() == 1; }));
    std::vector<QString> successes, errors;
    // Replaces the notifications with recorders, so the number of messages can be checked as well
    // as their text.
    view->hooks.notify_success = [&](const QString& t) { successes.push_back(t); };
    view->hooks.notify_error = [&](const QString& t) { errors.push_back(t); };
    view->set_procurement_tab(3);

    QToolButton* more = nullptr;
    ASSERT_TRUE(wait_until([&] { return (more = find_shown<QToolButton>(QStringLiteral("sup-more-0"))) != nullptr; }));
    QAction* entry = nullptr;
    // The entry is found by its visible text; other wording leaves it null and stops the test at
    // the assertion below.
    for (QAction* a : more->menu()->actions())
        if (a->text() == QStringLiteral("Sửa TK / Điều khoản TT")) entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = find_shown<QDialog>(QStringLiteral("sup-fin-dialog"))) != nullptr; }));
    // The title names the company and not the contact "Anh Ba".
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tài chính & TK ngân hàng — Công ty Ánh Dương"));
    EXPECT_EQ(find_shown<QLineEdit>(QStringLiteral("sup-fin-terms"))->text(), QStringLiteral("30 ngày"));
    // A picture is taken just when the variable names a folder; the pause lets the dialog finish
    // drawing first.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out) {
        QTest::qWait(400);
        dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/procurement-supplier-finance.png"));
    }

    // A bank chip replaces the typed BIN; the VAT chip in force is stored.
    find_shown<QLineEdit>(QStringLiteral("sup-fin-bin"))->setText(QStringLiteral("123"));
    click(QStringLiteral("sup-fin-bank-1"));
    // Read back from the field instead of written out here, so the test does not depend on which
    // bank stands second among the chips.
    const QString chosen_bin = find_shown<QLineEdit>(QStringLiteral("sup-fin-bin"))->text();
    EXPECT_NE(chosen_bin, QStringLiteral("123"));
    click(QStringLiteral("sup-fin-vat-10"));
    find_shown<QLineEdit>(QStringLiteral("sup-fin-terms"))->setText(QStringLiteral("  Công nợ 45 ngày "));
    // Typed in small letters with accents, kept as the bank prints it.
    find_shown<QLineEdit>(QStringLiteral("sup-fin-holder"))->setText(QStringLiteral("  công ty ánh  dương "));
    auto* fin = qobject_cast<SupplierFinanceDialog*>(dialog);
    ASSERT_NE(fin, nullptr);
    // The chosen VAT must have reached the dialog's state before anything is submitted, as the
    // save takes it from there.
    ASSERT_TRUE(wait_until([&] { return fin->state().default_vat_percent == 10; }));
    // An account with a letter is refused with its rule, focused, nothing stored.
    auto* account = find_shown<QLineEdit>(QStringLiteral("sup-fin-account"));
    ASSERT_NE(account, nullptr);
    // Both the valid account and the stored row are remembered: the first is put back after the
    // refusals, the second proves that none of them wrote anything.
    const QString typed_account = account->text();
    const std::string stored_before = row();
    account->setText(QStringLiteral("00710001234S6"));
    // A refusal is decided inside this call, so the error can be read on the next line without
    // waiting.
    fin->submit_supplier_finance_form();
    EXPECT_EQ(fin->state().error.value_or(""), "Số tài khoản ngân hàng chỉ được gồm chữ số (0-9).");
    EXPECT_FALSE(fin->state().saving);
    // Focus and selection may arrive through the event loop, hence the wait. With the whole text
    // selected, the next key typed replaces it.
    EXPECT_TRUE(wait_until([&] { return account->hasFocus() && account->selectedText() == account->text(); }));
    EXPECT_EQ(row(), stored_before);
    // A BIN the VietQR code cannot carry is refused the same way, before the account.
    struct Case {
        const char* bin;
        const char* account;
        const char* field;
        std::string message;
    };
    // The valid length is six digits, so five and seven are both tried. In the third case BIN and
    // account are both wrong and the BIN must be the one reported. The last has a good BIN, which
    // lets the check reach the account; its empty message means that the wording is not compared.
    const Case cases[] = {
        {"abc", "0071000123456", "sup-fin-bin",
         "Mã ngân hàng (BIN) không hợp lệ: \"abc\" (mã BIN ngân hàng gồm 6 chữ số, vd: 970436)."},
        {"97043", "0071000123456", "sup-fin-bin",
         "Mã ngân hàng (BIN) không hợp lệ: \"97043\" (mã BIN ngân hàng gồm 6 chữ số, vd: 970436)."},
        {"9704366", "-5", "sup-fin-bin",
         "Mã ngân hàng (BIN) không hợp lệ: \"9704366\" (mã BIN ngân hàng gồm 6 chữ số, vd: 970436)."},
        {"970436", "-5", "sup-fin-account", ""},
    };
    // This pointer and the account's are used through all rounds, which relies on a refusal
    // leaving the same input widgets in place.
    auto* bin = find_shown<QLineEdit>(QStringLiteral("sup-fin-bin"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bin) + " / " + c.account);
        bin->setText(QString::fromUtf8(c.bin));
        account->setText(QString::fromUtf8(c.account));
        fin->submit_supplier_finance_form();
        ASSERT_TRUE(fin->state().error);
        if (!c.message.empty()) {
            EXPECT_EQ(*fin->state().error, c.message);
        }
        EXPECT_FALSE(fin->state().saving);
        auto* field = find_shown<QLineEdit>(QString::fromLatin1(c.field));
        EXPECT_TRUE(wait_until([&] { return field->hasFocus() && field->selectedText() == field->text(); }));
        EXPECT_EQ(row(), stored_before);
    }
    // The last case left "-5" in the account, so both fields need valid values again before the
    // real save.
    bin->setText(chosen_bin);
    account->setText(typed_account);
    fin->submit_supplier_finance_form();
    fin->submit_supplier_finance_form();  // a second click while saving does nothing
    ASSERT_TRUE(wait_until([&] { return !successes.empty(); }));
    // Two submits, one message: the second was dropped while the first was under way.
    EXPECT_EQ(successes.size(), 1u);
    EXPECT_EQ(successes[0],
              QStringLiteral("Đã cập nhật tài khoản ngân hàng & điều khoản thanh toán cho NCC \"Công ty Ánh Dương\"."));
    // Shows the clean-up done on saving: the terms lose their outer blanks, and "  công ty ánh
    // dương " becomes "CONG TY ANH DUONG", in capitals, without accents and with the double blank
    // reduced to one. VAT 10 comes from the chip and replaces the stored 8.
    EXPECT_EQ(row(), "Công nợ 45 ngày|10|" + chosen_bin.toStdString() + "|0071000123456|CONG TY ANH DUONG");
    EXPECT_TRUE(wait_until([&] { return find_shown<QDialog>(QStringLiteral("sup-fin-dialog")) == nullptr; }));

    // A row deleted meanwhile: the dialog stays with the text.
    SupplierFinanceDialog* again = open_supplier_finance_dialog(*view, view->all_suppliers.at(0));
    ASSERT_NE(again, nullptr);
    {
        // The row is deleted behind the view's back, so the dialog still holds id 1. The inner
        // block gives the database lock back before the save needs it.
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("DELETE FROM suppliers WHERE id = 1"));
    }
    again->submit_supplier_finance_form();
    ASSERT_TRUE(wait_until([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0], QStringLiteral("Không thể cập nhật thông tin tài chính NCC: Không tìm thấy nhà cung cấp (ID #1)"));
    // The error box inside the dialog is awaited as well as the notification, which shows that the
    // dialog is still open.
    ASSERT_TRUE(wait_until([&] { return find_shown(QStringLiteral("sup-fin-error")) != nullptr; }));
    again->close();

    view->apply_procurement_user_role(UserRole::Sales);
    // The role is refused before a dialog is made, so the caller gets null.
    EXPECT_EQ(open_supplier_finance_dialog(*view, Supplier{}), nullptr);
}

// Uses the same seeded row, but calls the save action directly with a replaced cloud call and
// opens no window.
class SupplierFinanceActionTest : public SupplierFinanceShellTest {};

// Runs the action four times on one row: Offline, Online with a working cloud, Online with a
// failing cloud, and Online for a row that has no cloud id.
TEST_F(SupplierFinanceActionTest, OnlineTheCloudGetsTheFieldsAndAFailureOnlyWarns) {
    ProcurementActionContext ctx;
    ctx.actor = Actor{UserRole::Accountant, "u-acc", "Kế toán", "kt@congty.vn"};
    // The leading 1 is the local row id and the closing 5 the VAT percent. The other values differ
    // from the seeded ones, so the payload can be told apart from the old row.
    b2b::SupplierFinanceUpdate update{1, "TT 100%", "970422", "0071000999", "CONG TY", 5};

    // Offline: no call.
    int calls = 0;
    nlohmann::ordered_json sent;
    cloud::CloudRpcCalls ok;
    // Counts the calls and keeps the last payload; a JSON null inside the result stands for
    // success.
    ok.update_supplier_finance_fields_rpc = [&](const cloud::CloudSession&,
                                                const nlohmann::ordered_json& p) -> cloud::CloudRpcResult {
        ++calls;
        sent = p;
        return std::optional<nlohmann::json>(nlohmann::json(nullptr));
    };
    ctx.session.storage_mode = StorageMode::Offline;
    auto offline = update_supplier_finance_action(database, ctx, update, std::nullopt, ok);
    ASSERT_TRUE(offline) << offline.error().message;
    // The replacement would have succeeded, so zero calls means that the mode alone held it back.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(offline->cloud_synced);
    EXPECT_EQ(supplier_finance_saved_text("A", *offline), "Đã cập nhật tài khoản ngân hàng & điều khoản thanh toán cho NCC \"A\".");

    ctx.session.storage_mode = StorageMode::Online;
    // Online needs a signed-in session, so a user and a token are set along with the mode.
    ctx.session.user_id = "u-acc";
    ctx.session.access_token = "tok";
    auto online = update_supplier_finance_action(database, ctx, update, std::nullopt, ok);
    ASSERT_TRUE(online) << online.error().message;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(online->cloud_synced);
    EXPECT_EQ(sent["p_supplier_id"], 44);  // the row's cloud id
    EXPECT_EQ(sent["p_bank_bin"], "970422");
    EXPECT_EQ(sent["p_default_vat_percent"], 5);
    EXPECT_TRUE(sent["p_updated_at"].is_string());
    EXPECT_EQ(supplier_finance_saved_text("A", *online),
              "Đã cập nhật tài khoản ngân hàng & điều khoản thanh toán cho NCC \"A\" · Đã đồng bộ Cloud.");

    cloud::CloudRpcCalls broken;
    broken.update_supplier_finance_fields_rpc = [](const cloud::CloudSession&,
                                                   const nlohmann::ordered_json&) -> cloud::CloudRpcResult {
        return fail("Cập nhật thông tin tài chính NCC trên Cloud thất bại");
    };
    // New terms, so that the row check below can be met just by this save and not by the earlier
    // ones.
    update.payment_terms = "giữ lại";
    auto warned = update_supplier_finance_action(database, ctx, update, std::nullopt, broken);
    ASSERT_TRUE(warned) << warned.error().message;
    EXPECT_FALSE(warned->cloud_synced);
    // The cloud's failure travels inside a successful result, so a caller has to look at
    // cloud_error to learn of it.
    ASSERT_TRUE(warned->cloud_error);
    // rfind with position 0 can match at the very start alone, which makes it a prefix test.
    EXPECT_EQ(row().rfind("giữ lại|", 0), 0u) << row();  // the local row is kept

    // No cloud id: a local update only.
    {
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("UPDATE suppliers SET cloud_id = NULL"));
    }
    // The online run left the counter at 1; it is reset so that the next check speaks for this
    // call alone.
    calls = 0;
    auto local = update_supplier_finance_action(database, ctx, update, std::nullopt, ok);
    ASSERT_TRUE(local);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(local->cloud_synced);
}

}  // namespace
}  // namespace zarem::ui::procurement
