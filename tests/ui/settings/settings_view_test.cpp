/*
 * Drives the settings page through its widgets and checks what a user sees and what is stored. A
 * test may first write the company_settings row with exec(), then take a role with as(), type or
 * click by object name, and read labels, toasts, recorded events and the stored row. Loads and
 * saves run in the background, so a check before settle() sees the page while the task is under
 * way, and one after it sees the result. Where the order of answers matters, the test swaps in a
 * SettingsTasks whose load or save waits on a promise it releases itself.
 */
#include "ui/settings/settings_view.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>

#include "ui/common/widget_text.h"
#include "utils/bank_qr.h"
#include "ui/settings/settings_test_support.h"

namespace zarem::ui::settings {
namespace {

using testing::clear_toasts;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

// Matches a whole toast, not a part of one. It serves the checks where other toasts may stand
// beside the expected one; elsewhere the full list is compared, which also proves that nothing
// else was shown.
bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Adds only the suite name; view, database, events and helpers such as type() and click() are
// inherited.
class SettingsViewTest : public testing::SettingsViewFixture {};

TEST_F(SettingsViewTest, PageByRole) {
    struct Case {
        UserRole role;
        SettingsView::Page page;
    };
    for (const Case& c : std::vector<Case>{{UserRole::Sales, SettingsView::Page::Gate},
                                           {UserRole::Purchasing, SettingsView::Page::Gate},
                                           {UserRole::Accountant, SettingsView::Page::ReadOnly},
                                           {UserRole::Manager, SettingsView::Page::Full},
                                           {UserRole::Admin, SettingsView::Page::Full}}) {
        as(c.role);
        // The page is checked twice, as the value page() reports and as the widget on top of the
        // stack, because either could change without the other.
        EXPECT_EQ(view->page(), c.page) << user_role_code(c.role);
        auto* pages = find<QStackedWidget>("settings-pages");
        // Maps the expected page to the object name of its widget: an Accountant gives ReadOnly,
        // hence "settings-read-only-page".
        const char* shown = c.page == SettingsView::Page::Gate       ? "settings-access-gate"
                            : c.page == SettingsView::Page::ReadOnly ? "settings-read-only-page"
                                                                     : "settings-full-page";
        EXPECT_EQ(pages->currentWidget()->objectName(), QString::fromLatin1(shown));
        // Being the current widget of the stack is not enough to be seen: isVisible() also needs
        // the stack and its parents to be shown.
        EXPECT_TRUE(pages->currentWidget()->isVisible());
    }
}

// The labels hold a literal "&": written once, it shows once, not as "&&".
TEST_F(SettingsViewTest, ButtonLabelsWithAnAmpersandShowIt) {
    as(UserRole::Admin);
    for (const auto& [id, label] : {std::pair{"settings-open-cloud-panel", "Tài khoản & Phân quyền Cloud"},
                                    std::pair{"optimize-db", "Tối ưu & Dọn ảnh thừa"}}) {
        auto* b = find<QPushButton>(id);
        ASSERT_NE(b, nullptr) << id;
        // Compares what the button displays, not its raw text: Qt takes a single "&" in a button's
        // text as the mark of a shortcut key, so the two can differ.
        EXPECT_EQ(shown_button_text(b->text()).toStdString(), label) << id;
    }
}

TEST_F(SettingsViewTest, AccountantSeesTheStoredRecordReadOnly) {
    // Each value takes its own path to a label: the blanks around the tax code are cut, the empty
    // fax becomes a dash, a BIN that matches no listed bank is shown by its number, and 1250000 is
    // grouped as 1.250.000.
    exec("UPDATE company_settings SET name = 'Công ty Minh Phát', tax_code = ' 0101234567 ', fax = '', "
         "bank_bin = '123456', bank_account_no = '0011', credit_control_mode = 'strict', "
         "bank_fee_tolerance_vnd = 1250000");
    as(UserRole::Accountant);
    EXPECT_EQ(label_text("settings-ro-name"), QStringLiteral("Công ty Minh Phát"));
    EXPECT_EQ(label_text("settings-ro-tax-code"), QStringLiteral("0101234567"));
    EXPECT_EQ(label_text("settings-ro-fax"), QStringLiteral("—"));
    EXPECT_EQ(label_text("settings-ro-bank-name"), QStringLiteral("BIN 123456"));
    EXPECT_EQ(label_text("settings-ro-credit-mode"),
              QStringLiteral("Chặt (Chặn cứng xuất kho khi vượt hạn mức hoặc thiếu cọc)"));
    EXPECT_EQ(label_text("settings-ro-tolerance"), QStringLiteral("1.250.000 đ"));
    // The UPDATE above leaves the QR mode alone, so this is the text for the value the row started
    // with.
    EXPECT_EQ(label_text("settings-ro-qr-mode"),
              QStringLiteral("VietQR tĩnh mặc định (khách tự nhập số tiền cọc / thanh toán)"));
    // A listed bank by its names; a box that does not read shows the fallback tolerance.
    exec("UPDATE company_settings SET bank_bin = '970436'");
    view->model().inputs.bank_fee_tolerance = "abc";
    click("settings-ro-refresh");
    settle();
    // Only the end is compared, so the test does not depend on how the bank list spells the names
    // in front of the BIN.
    EXPECT_TRUE(label_text("settings-ro-bank-name").endsWith(QStringLiteral("· BIN 970436")));
    // Set a second time because the refresh filled the inputs from the stored row again, where the
    // tolerance reads well. The model is changed without going through a widget, so render() has
    // to be called by hand to bring the labels up to date.
    view->model().inputs.bank_fee_tolerance = "abc";
    view->render();
    EXPECT_EQ(label_text("settings-ro-tolerance"), QStringLiteral("50.000 đ"));
    screenshot("settings-accountant");
}

TEST_F(SettingsViewTest, LoadingIsCleanTypingIsDirtyDiscardReloads) {
    // 12.5 and 15 cover both forms of a percentage: a fraction keeps its decimals, a whole number
    // shows none ("15", not "15.0").
    exec("UPDATE company_settings SET min_margin_pct = 12.5, sales_max_discount_pct = 15, "
         "default_reservation_hours = 48");
    as(UserRole::Admin);
    // Loading sets the text of many inputs. If that counted as typing, the form would be dirty as
    // soon as it opened.
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    EXPECT_EQ(input("min_margin_pct_input")->text(), QStringLiteral("12.5"));
    EXPECT_EQ(input("sales_max_discount_pct_input")->text(), QStringLiteral("15"));
    EXPECT_EQ(input("default_reservation_hours_input")->text(), QStringLiteral("48"));
    EXPECT_FALSE(find("settings-unsaved-badge")->isVisible());
    EXPECT_FALSE(find("discard-unsaved-settings")->isVisible());
    EXPECT_TRUE(find("save-settings")->isVisible());

    // The new column's label box is no edit of the record.
    type("new_column_label_input", QStringLiteral("Xuất xứ"));
    EXPECT_FALSE(view->settings_have_unsaved_changes());

    // Four digits are too few for a save to accept, yet they make the form dirty: any difference
    // from the loaded record counts, valid or not.
    type("phone_input", QStringLiteral("0903"));
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    EXPECT_TRUE(find("settings-unsaved-badge")->isVisible());
    click("discard-unsaved-settings");
    // Checked before settle(): the toast comes with the click, while the fields are restored only
    // when the reload has answered.
    EXPECT_TRUE(contains(toast_texts(view), "Đã khôi phục các trường về bản lưu gần nhất."));
    settle();
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    // The stored row has no phone, so the reload empties the box.
    EXPECT_EQ(input("phone_input")->text(), QString());
    EXPECT_FALSE(find("settings-unsaved-badge")->isVisible());
}

TEST_F(SettingsViewTest, StaleLoadsAreDropped) {
    as(UserRole::Admin);
    // Loads answer in the order the test releases them.
    struct Gate {
        std::mutex m;
        std::vector<std::shared_ptr<std::promise<void>>> waits;
    };
    // Shared ownership keeps the promises alive for as long as a copy of the load task exists,
    // whatever the test function has already left.
    auto gate = std::make_shared<Gate>();
    std::atomic<int> started{0};
    SettingsTasks tasks;
    tasks.load = [gate, &started](const db::SharedDatabase& d) -> Result<SettingsSnapshot> {
        std::shared_future<void> wait;
        {
            std::lock_guard lock(gate->m);
            // The slot is picked by the number of loads started so far, and that number goes up
            // only below. The test must therefore see one load started before it asks for the
            // next, or two loads could pick the same slot.
            wait = gate->waits.at(static_cast<std::size_t>(started.load())).get()->get_future().share();
        }
        // Counted after the future is taken: once the test sees the new number, that load already
        // holds its own slot and can be released.
        const int mine = started++;
        wait.wait();
        auto snap = load_settings_snapshot_task(d);
        // Marks the snapshot with the load's number, so the phone box tells which answer was
        // applied.
        if (snap) snap->settings.phone = "load " + std::to_string(mine);
        return snap;
    };
    // All three slots exist before the task is installed, so the list does not grow while loads
    // read it. A fourth load would make at() throw.
    for (int i = 0; i < 3; ++i) gate->waits.push_back(std::make_shared<std::promise<void>>());
    view->set_tasks(tasks);

    // A load started before a mode switch and ending after it changes nothing.
    view->reload_settings_data();
    // The load must really be under way before the mode switch; otherwise the test would not cover
    // an answer that arrives late.
    ASSERT_TRUE(wait_until([&] { return started.load() == 1; }));
    view->set_settings_session_state(1, 1, "a@b.vn");
    gate->waits[0]->set_value();
    settle();
    // An applied answer would show "load 0" here.
    EXPECT_EQ(input("phone_input")->text(), QString());

    // Two reloads: the second wins even when the first ends last.
    view->reload_settings_data();
    ASSERT_TRUE(wait_until([&] { return started.load() == 2; }));
    view->reload_settings_data();
    ASSERT_TRUE(wait_until([&] { return started.load() == 3; }));
    // Slot 2 belongs to the newer reload, so it answers first, while the older one in slot 1 still
    // waits.
    gate->waits[2]->set_value();
    ASSERT_TRUE(wait_until([&] { return input("phone_input")->text() == QStringLiteral("load 2"); }));
    // The older load ends last. settle() gives its answer time to arrive, and "load 1" in the box
    // would mean it had overwritten the newer one.
    gate->waits[1]->set_value();
    settle();
    EXPECT_EQ(input("phone_input")->text(), QStringLiteral("load 2"));
}

TEST_F(SettingsViewTest, SaveRefusalsInTheirOrder) {
    struct Case {
        const char* name;
        UserRole role;
        std::uint8_t mode;
        bool signed_in;
        // Typed in this order into a form that otherwise holds the stored row, so the faults are
        // just the ones listed here.
        std::vector<std::pair<const char*, QString>> typed;
        std::string toast;
        // The input that then has the focus, its text selected (none for a refusal of the whole form).
        const char* at_fault = nullptr;
    };
    // The first two rows hold two faults each, so their toast tells which check runs first; most
    // others hold a single one. The numbers lie just outside their ranges: 100,01 (a decimal
    // comma) is above 100, -1 below 0, 0 hours below 1 and 5.000.001 above 5.000.000. Accounts
    // have two messages: one for letters, one for text that has only digits and dashes but the
    // wrong shape, such as "-5" or "123".
    const std::vector<Case> cases = {
        {"online without sign-in beats a blank name", UserRole::Admin, 1, false,
         {{"company_name_input", QString()}},
         "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển sang Chế độ "
         "Offline trước khi lưu cài đặt hệ thống."},
        {"blank name beats a bad margin", UserRole::Admin, 0, false,
         {{"company_name_input", QStringLiteral("   ")}, {"min_margin_pct_input", QStringLiteral("abc")}},
         "Vui lòng nhập Tên công ty trước khi lưu.", "company_name_input"},
        {"margin above 100", UserRole::Admin, 0, false, {{"min_margin_pct_input", QStringLiteral("100,01")}},
         "Biên lợi nhuận tối thiểu (%) không hợp lệ (vui lòng nhập số từ 0 đến 100%).", "min_margin_pct_input"},
        {"negative discount cap", UserRole::Admin, 0, false,
         {{"sales_max_discount_pct_input", QStringLiteral("-1")}},
         "Trần chiết khấu tự động cho Sales (%) không hợp lệ (vui lòng nhập số từ 0 đến 100%).",
         "sales_max_discount_pct_input"},
        {"hours 0", UserRole::Admin, 0, false, {{"default_reservation_hours_input", QStringLiteral("0")}},
         "Thời gian giữ hàng mặc định phải là số nguyên từ 1 đến 720 giờ (vd: 48 hoặc 72).",
         "default_reservation_hours_input"},
        {"tolerance too large", UserRole::Admin, 0, false, {{"bank_fee_tolerance_input", QStringLiteral("5.000.001")}},
         "Dung sai phí chuyển khoản phải là số nguyên từ 0 đến 5.000.000 đ (mặc định 50.000 đ).",
         "bank_fee_tolerance_input"},
        {"letters in the bank account", UserRole::Admin, 0, false,
         {{"bank_account_no_input", QStringLiteral("1903ab4567")}}, kBankAccountDigitsOnlyMessage,
         "bank_account_no_input"},
        // The tax code and the account print on every document: what does not
        // read as one is refused, never stored.
        {"tax code with letters", UserRole::Admin, 0, false, {{"tax_code_input", QStringLiteral("03123ABC45")}},
         "Mã số thuế không hợp lệ: \"03123ABC45\" (mã số thuế gồm 10 chữ số, hoặc 13 số cho chi nhánh, vd: "
         "0101234567-001).",
         "tax_code_input"},
        {"tax code too short", UserRole::Admin, 0, false, {{"tax_code_input", QStringLiteral("031234")}},
         "Mã số thuế không hợp lệ: \"031234\" (mã số thuế gồm 10 chữ số, hoặc 13 số cho chi nhánh, vd: "
         "0101234567-001).",
         "tax_code_input"},
        // The phone, fax and e-mail head every document as the tax code does.
        {"phone abc", UserRole::Admin, 0, false, {{"phone_input", QStringLiteral("abc")}},
         "Số điện thoại không hợp lệ: \"abc\" (số điện thoại gồm 8–15 chữ số, vd: 0901234567).", "phone_input"},
        {"phone of four digits", UserRole::Admin, 0, false, {{"phone_input", QStringLiteral("0903")}},
         "Số điện thoại không hợp lệ: \"0903\" (số điện thoại gồm 8–15 chữ số, vd: 0901234567).", "phone_input"},
        {"fax abc", UserRole::Admin, 0, false, {{"fax_input", QStringLiteral("abc")}},
         "Số FAX không hợp lệ: \"abc\" (số điện thoại gồm 8–15 chữ số, vd: 0901234567).", "fax_input"},
        {"e-mail abc", UserRole::Admin, 0, false, {{"email_input", QStringLiteral("abc")}},
         "Email không hợp lệ: \"abc\" (địa chỉ email dạng ten@congty.vn).", "email_input"},
        {"account with letters and a dash", UserRole::Admin, 0, false,
         {{"bank_account_no_input", QStringLiteral("1903ab4567-89")}}, "Số tài khoản ngân hàng chỉ được gồm chữ số (0-9).",
         "bank_account_no_input"},
        // "-5" was kept as the one-digit account "5" and reported saved.
        {"account with a dash in front", UserRole::Admin, 0, false, {{"bank_account_no_input", QStringLiteral("-5")}},
         "Số tài khoản ngân hàng không hợp lệ: \"-5\" (gồm 6 đến 19 chữ số 0-9; được cách nhóm bằng dấu cách hoặc "
         "\"-\").",
         "bank_account_no_input"},
        {"account of three digits", UserRole::Admin, 0, false, {{"bank_account_no_input", QStringLiteral("123")}},
         "Số tài khoản ngân hàng không hợp lệ: \"123\" (gồm 6 đến 19 chữ số 0-9; được cách nhóm bằng dấu cách hoặc "
         "\"-\").",
         "bank_account_no_input"},
        {"five-digit colour", UserRole::Admin, 0, false, {{"accent_color_input", QStringLiteral("#12345")}},
         "Mã màu hex chưa hợp lệ (cần 6 ký tự hex, vd: #0f172a). Vui lòng sửa hoặc bấm \"Màu mặc định\".",
         "accent_color_input"},
        // A manager sends no identity and no policy: neither is checked.
        {"manager's colour", UserRole::Manager, 0, false,
         {{"company_name_input", QString()}, {"min_margin_pct_input", QStringLiteral("abc")},
          {"accent_color_input", QStringLiteral("xyz")}},
         "Mã màu hex chưa hợp lệ (cần 6 ký tự hex, vd: #0f172a). Vui lòng sửa hoặc bấm \"Màu mặc định\".",
         "accent_color_input"},
    };
    // A telltale: a save that went through would turn the blank prefix typed below into "SO-" in
    // the box and in the row. An empty box and a stored "KEEP-" together show that neither step
    // ran.
    exec("UPDATE company_settings SET so_prefix = 'KEEP-'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case relies on as() to bring back the stored row; the blank name of an earlier case
        // would otherwise be refused before the fault this one is about.
        as(c.role, c.mode, c.signed_in);
        clear_toasts(view);
        for (const auto& [id, text] : c.typed) type(id, text);
        // A blank prefix is no fault of its own, since a good save fills it in, so it does not
        // change which refusal comes up.
        type("so_prefix_input", QString());
        click("save-settings");
        // Asked before settle(): the refusal is made within the click, and no background task is
        // ever started.
        EXPECT_FALSE(view->settings_database_task_running());
        // The whole list is compared: the checks stop at the first fault, so two faults still give
        // one toast.
        EXPECT_EQ(toast_texts(view), std::vector<std::string>{c.toast});
        // Nothing was rewritten or stored.
        EXPECT_EQ(input("so_prefix_input")->text(), QString());
        settle();
        EXPECT_EQ(stored().so_prefix, "KEEP-");
        // The input at fault has the focus with its text selected: what is typed next replaces it.
        if (c.at_fault) {
            QLineEdit* at_fault = input(c.at_fault);
            // The focus may arrive only on a later turn of the event loop, so it is waited for,
            // not read at once.
            EXPECT_TRUE(wait_until([&] { return QApplication::focusWidget() == at_fault; }))
                << "the focus is on "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
            EXPECT_EQ(at_fault->selectedText(), at_fault->text());
        }
    }
    // No right to save: the shortcut does nothing, the form says why.
    as(UserRole::Sales);
    clear_toasts(view);
    view->save_settings_if_allowed();
    EXPECT_TRUE(toast_texts(view).empty());
    view->save_settings_form();
    EXPECT_EQ(toast_texts(view),
              std::vector<std::string>{"Tài khoản hiện tại không có quyền quản trị cài đặt hệ thống."});
}

TEST_F(SettingsViewTest, SaveWritesBackPrefixesAndColourAndStores) {
    exec("UPDATE company_settings SET quote_prefix = '  '");
    as(UserRole::Admin);
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    // A blank quotation prefix comes back from the file as blank: the save
    // rewrites it without making the form dirty.
    view->save_settings_form();
    // Read before settle(): the prefix is rewritten in the box at once, while the task that stores
    // it is still running.
    EXPECT_EQ(input("quote_prefix_input")->text(), QStringLiteral("BG-"));
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    EXPECT_TRUE(view->settings_database_task_running());
    EXPECT_EQ(find<QPushButton>("save-settings")->text(), QStringLiteral("Đang xử lý..."));
    // The button is off for as long as the task runs, so a second click cannot start another save
    // beside it.
    EXPECT_FALSE(find<QPushButton>("save-settings")->isEnabled());
    settle();
    EXPECT_EQ(stored().quote_prefix, "BG-");

    clear_toasts(view);
    // Forgets what the first save reported, so the list checked below belongs to the second save
    // alone.
    events.clear();
    // Every value is typed loosely and must come out in stored form: "12,5 %" as 12.5, " 50.000 đ
    // " as 50000, "1E3A8A" as "#1e3a8a", a blank prefix as "SO-". Blank hours become 72, unlike a
    // typed 0, which is refused.
    type("company_name_input", QStringLiteral("Công ty Ánh Dương"));
    type("min_margin_pct_input", QStringLiteral("12,5 %"));
    type("bank_fee_tolerance_input", QStringLiteral(" 50.000 đ "));
    type("default_reservation_hours_input", QString());
    type("accent_color_input", QStringLiteral("1E3A8A"));
    type("so_prefix_input", QStringLiteral("  "));
    click("save-settings");
    EXPECT_EQ(input("accent_color_input")->text(), QStringLiteral("#1e3a8a"));
    EXPECT_EQ(input("so_prefix_input")->text(), QStringLiteral("SO-"));
    // The form stays dirty until the store has answered; were it marked as saved already at the
    // click, a failing save would lose track of the edits.
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    settle();
    EXPECT_FALSE(view->settings_have_unsaved_changes());
    EXPECT_FALSE(view->settings_database_task_running());
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đã lưu cài đặt hệ thống."});
    // One event, although both the name and the colour changed.
    EXPECT_EQ(events, std::vector<app::SettingsEvent>{app::SettingsEvent::BrandingChanged});
    const CompanySettings s = stored();
    EXPECT_EQ(s.name, "Công ty Ánh Dương");
    // 12.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(s.min_margin_pct, 12.5);
    EXPECT_EQ(s.bank_fee_tolerance_vnd, 50000);
    EXPECT_EQ(s.default_reservation_hours, 72);
    EXPECT_EQ(s.export_accent_color, "#1e3a8a");
    EXPECT_EQ(s.so_prefix, "SO-");
}

// An account grouped with no-break or thin spaces, as a bank's page copies
// it, is the same digits: stored without the blanks, never refused.
TEST_F(SettingsViewTest, AnAccountGroupedWithUnicodeBlanksIsStoredAsDigits) {
    as(UserRole::Admin);
    clear_toasts(view);
    // The literal is in pieces because a hex escape takes every hex digit that follows: without
    // the break, the zeros after \xA0 would become part of the escape. The blanks are U+00A0 and
    // U+202F in UTF-8.
    type("bank_account_no_input", QString::fromUtf8("0071\xC2\xA0" "000\xE2\x80\xAF" "123"));
    click("save-settings");
    settle();
    // The account is text, not a number: 0071, 000 and 123 join to 0071000123 with the leading
    // zeros kept.
    EXPECT_EQ(stored().bank_account_no, "0071000123");
}

// The account holder is stored as banks print it, whatever case and accents
// were typed; a branch tax code and a grouped account are taken.
TEST_F(SettingsViewTest, HolderIsStoredInCapitalsWithoutAccents) {
    as(UserRole::Admin);
    clear_toasts(view);
    type("tax_code_input", QStringLiteral(" 0101234567-001 "));
    type("bank_account_no_input", QStringLiteral("1903 5551 234011"));
    // "Đ" is a letter of its own in Unicode, not a D with a combining accent, so taking accents
    // off is not enough to turn "Đức" into "DUC"; it needs its own replacement.
    type("bank_account_holder_input", QStringLiteral("công ty tnhh Đức Thành"));
    click("save-settings");
    // The box already shows the converted name before the save ends, so the user sees the text
    // that is going to be stored.
    EXPECT_EQ(input("bank_account_holder_input")->text(), QStringLiteral("CONG TY TNHH DUC THANH"));
    settle();
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Đã lưu cài đặt hệ thống."});
    const CompanySettings s = stored();
    // The dash of a branch code is part of the tax code and stays; only the blanks around it go.
    // In an account, separators are dropped.
    EXPECT_EQ(s.tax_code, "0101234567-001");
    EXPECT_EQ(s.bank_account_no, "19035551234011");
    EXPECT_EQ(s.bank_account_holder, "CONG TY TNHH DUC THANH");
}

TEST_F(SettingsViewTest, ManagersSaveKeepsTheStoredIdentity) {
    // 999 and the 111 typed below are shorter than the six digits an account needs. The manager's
    // save still succeeds, because the identity is neither checked nor sent for that role.
    exec("UPDATE company_settings SET name = 'Tên lưu', bank_account_no = '999', min_margin_pct = 5");
    as(UserRole::Manager);
    type("company_name_input", QStringLiteral("Tên khác"));
    type("bank_account_no_input", QStringLiteral("111"));
    type("min_margin_pct_input", QStringLiteral("40"));
    type("rma_prefix_input", QStringLiteral("BH-"));
    click("save-settings");
    settle();
    const CompanySettings s = stored();
    EXPECT_EQ(s.name, "Tên lưu");
    EXPECT_EQ(s.bank_account_no, "999");
    EXPECT_EQ(s.min_margin_pct, 5);
    // The prefix is what a manager may change; it proves that the save ran and that the old name,
    // account and margin were kept by it, not by a refusal.
    EXPECT_EQ(s.rma_prefix, "BH-");
    screenshot("settings-manager");
}

TEST_F(SettingsViewTest, SaveEndingAfterAModeSwitchOrFailingKeepsTheEdits) {
    as(UserRole::Admin);
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied along with the lambda that captures it; a plain future could
    // only be moved.
    std::shared_future<void> wait = release->get_future().share();
    SettingsTasks tasks;
    tasks.save = [wait](const CompanySettingsSaveRequest& r) {
        wait.wait();
        // The real save runs only after the release, so it meets the database as it is after the
        // mode switch below.
        return save_company_settings_task(r);
    };
    view->set_tasks(tasks);
    // Phones the save takes (a number of four digits is refused before any task).
    type("phone_input", QStringLiteral("0903 000 001"));
    click("save-settings");
    ASSERT_TRUE(view->settings_database_task_running());
    // Busy: the other card is dimmed and inert, the tools are off.
    EXPECT_FALSE(find<QPushButton>("backup-db")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("restore-db")->isEnabled());
    // Cleared so that the empty list after the click proves the card sent no request to switch
    // while the save was running.
    events.clear();
    click("storage-mode-online");
    EXPECT_TRUE(events.empty());
    // The program switches to the Online file while the save waits.
    ASSERT_TRUE(db::switch_database_for_mode(database, StorageMode::Online).has_value());
    view->set_settings_session_state(1, 1, "a@b.vn");
    // Typed after the switch, so this edit belongs to the new mode. The late answer to the old
    // save must not mark it as saved.
    type("phone_input", QStringLiteral("0903 000 002"));
    ASSERT_TRUE(view->settings_have_unsaved_changes());
    release->set_value();
    settle();
    EXPECT_FALSE(view->settings_database_task_running());
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    // The late save must not announce new branding either, since nothing was stored.
    EXPECT_TRUE(events.empty());
    // The save was asked for the Offline file: the Online one is left alone.
    EXPECT_TRUE(contains(toast_texts(view), "Lỗi lưu cài đặt: Tệp cơ sở dữ liệu đang mở đã thay đổi. Vui lòng thử lại."))
        << ::testing::PrintToString(toast_texts(view));

    // A failing save: the error, busy cleared, the edits kept.
    view->set_settings_session_state(0, 0, "");
    tasks.save = [](const CompanySettingsSaveRequest&) -> Result<CompanySettingsSaveOutcome> {
        // The error has a message and a detail; the toast checked below carries the message alone,
        // without "disk I/O error".
        return fail("Lỗi ghi SQLite", "disk I/O error");
    };
    view->set_tasks(tasks);
    clear_toasts(view);
    type("phone_input", QStringLiteral("0903 000 003"));
    click("save-settings");
    settle();
    EXPECT_EQ(toast_texts(view), std::vector<std::string>{"Lỗi lưu cài đặt: Lỗi ghi SQLite"});
    EXPECT_TRUE(view->settings_have_unsaved_changes());
    EXPECT_FALSE(view->settings_database_task_running());
    EXPECT_EQ(input("phone_input")->text(), QStringLiteral("0903 000 003"));
}

TEST_F(SettingsViewTest, StorageCardsAndDatabaseBlock) {
    as(UserRole::Admin);
    events.clear();
    // Offline is current: its card takes no click; the other asks for a switch.
    click("storage-mode-offline");
    click("storage-mode-online");
    click("settings-open-cloud-panel");
    EXPECT_EQ(events, (std::vector<app::SettingsEvent>{app::SettingsEvent::SwitchToOnline,
                                                       app::SettingsEvent::OpenCloudPanel}));
    // The click on the other card only asked for a switch. The page still shows Offline, and stays
    // so until set_settings_session_state() tells it otherwise.
    EXPECT_TRUE(find("settings-mode-badge-offline")->isVisible());
    EXPECT_TRUE(find("merge-db")->isVisible());
    EXPECT_TRUE(find("settings-replace-zone")->isVisible());
    EXPECT_FALSE(find("settings-online-db-notice")->isVisible());
    EXPECT_EQ(label_text("storage-mode-cloud-account"), QStringLiteral("Chưa đăng nhập Cloud — bấm để đăng nhập"));
    EXPECT_EQ(label_text("settings-db-kind"), QStringLiteral("Tệp SQLite Cục bộ (Chế độ Offline — rovuda.db)"));
    EXPECT_EQ(label_text("settings-db-path"),
              QString::fromStdString(db::current_database_path(database.path)->string()));
    // Just the beginning is compared, as the size of the file is not fixed.
    EXPECT_TRUE(label_text("settings-db-size").startsWith(QStringLiteral("Dung lượng: ")));
    screenshot("settings-admin");

    // Signed in with an address of blanks only: it counts as no address, so the label falls back
    // to a general text.
    as(UserRole::Admin, 1, true, "  ");
    events.clear();
    click("storage-mode-online");
    click("storage-mode-offline");
    EXPECT_EQ(events, std::vector<app::SettingsEvent>{app::SettingsEvent::SwitchToOffline});
    EXPECT_TRUE(find("settings-mode-badge-online")->isVisible());
    EXPECT_FALSE(find("merge-db")->isVisible());
    EXPECT_FALSE(find("settings-replace-zone")->isVisible());
    EXPECT_TRUE(find("settings-online-db-notice")->isVisible());
    EXPECT_EQ(label_text("storage-mode-cloud-account"), QStringLiteral("Tài khoản Cloud: Đã đăng nhập Supabase"));
    // The address is shown without the blanks around it, and the label follows at once, without a
    // reload.
    view->set_settings_session_state(1, 1, " ke.toan@abc.vn ");
    EXPECT_EQ(label_text("storage-mode-cloud-account"), QStringLiteral("Tài khoản Cloud: ke.toan@abc.vn"));
}

TEST_F(SettingsViewTest, QrPreviewIsBuiltOncePerBankText) {
    exec("UPDATE company_settings SET bank_bin = '970436', bank_account_no = '0123456789', "
         "bank_account_holder = 'CONG TY A'");
    as(UserRole::Admin);
    ASSERT_TRUE(view->bank_qr_image().has_value());
    // Taken as a starting point, since the number of builds that loading the page costs is left
    // open.
    const std::uint64_t builds = view->bank_qr_builds();
    // The text is the one the picture was made from, so the count has to stand still.
    input("bank_account_no_input")->setText(QStringLiteral("0123456789"));
    EXPECT_EQ(view->bank_qr_builds(), builds);
    type("bank_account_no_input", QStringLiteral("9999999"));
    // Greater, not greater by one: the test does not fix how many builds one typing may cost.
    EXPECT_GT(view->bank_qr_builds(), builds);
    EXPECT_TRUE(view->bank_qr_image().has_value());
    // An account that does not read draws no code (not even the plain-text
    // one), and the box says why.
    type("bank_account_no_input", QStringLiteral("1903ab4567-89"));
    EXPECT_FALSE(view->bank_qr_image().has_value());
    // Dashes between groups of digits are accepted: this reads as 1903456789, ten digits, within
    // the 6 to 19 allowed.
    type("bank_account_no_input", QStringLiteral("1903-4567-89"));
    EXPECT_TRUE(view->bank_qr_image().has_value());
    // A mode switch drops the picture.
    view->set_settings_session_state(1, 1, "");
    EXPECT_FALSE(view->bank_qr_image().has_value());
}

// The page opens with its top section and builds the others on the next
// turns; a view closed before they are built leaves nothing running.
TEST_F(SettingsViewTest, SectionsFollowThePageOverLaterTurns) {
    const std::vector<const char*> later = {"settings-policy-section", "settings-format-section",
                                            "settings-columns-section"};
    // Tells whether a section has been built at all, shown or not; the lambda shown() below also
    // asks that it be visible.
    auto present = [](QWidget* w, const char* id) { return w->findChild<QWidget*>(QString::fromLatin1(id)) != nullptr; };
    {
        // A view of its own is needed: the fixture's view has already gone through the turns in
        // which the sections are built. The host owns the layout and the view and deletes both at
        // the end of the block.
        QWidget host;
        host.resize(1280, 900);
        auto* l = new QVBoxLayout(&host);
        auto* fresh = new SettingsView(database, &host);
        l->addWidget(fresh);
        fresh->set_settings_user_role(UserRole::Admin);
        host.show();
        // No event has been processed by hand since the view was made, so the top section must be
        // there without waiting, and the later ones must not be.
        EXPECT_TRUE(present(fresh, "settings-company-section"));
        for (const char* id : later) EXPECT_FALSE(present(fresh, id)) << id;
        auto shown = [&](const char* id) {
            auto* w = fresh->findChild<QWidget*>(QString::fromLatin1(id));
            return w && w->isVisible();
        };
        EXPECT_TRUE(wait_until([&] { return std::all_of(later.begin(), later.end(), shown); }));
        // Repeats the check one by one, so that a failure names the section that is missing.
        for (const char* id : later) EXPECT_TRUE(shown(id)) << id;
    }
    {
        // Deleted before the event loop turns again. settle() then runs the turns in which a build
        // left behind would reach into the deleted view.
        auto* gone = new SettingsView(database);
        delete gone;
        settle();
    }
    // The fixture's view, built the same way, has every section.
    for (const char* id : later) EXPECT_TRUE(present(view, id)) << id;
}

}  // namespace
}  // namespace zarem::ui::settings
