/*
 * Checks the supplier side of the procurement screen at three levels: plain rule functions, the
 * table model without a window, and a real view driven by clicks. The widget tests share a fixture
 * whose make() builds a view over canned loader results, shows it and waits for its first load, so
 * a test body starts from a loaded screen. From there a test changes view state or hooks,
 * re-renders if needed, lets events settle and looks widgets up by object name. Two waiting styles
 * matter: wait_until() is for background work and deferred destruction, settle() for events
 * already queued. Expected texts are the Vietnamese strings a user would see.
 */
#include "ui/procurement/suppliers_tab.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QAction>
#include <QBrush>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/supplier_profile_dialog.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui::procurement {
namespace {

// Polls instead of blocking, because the awaited change usually arrives through this thread's own
// event queue. Each round handles events for up to about 5 ms, then sleeps 1 ms so worker threads
// can run.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // The condition is evaluated once more after the loop, so a change made by the last round of
    // events still counts even when the time has just run out.
    return done();
}

// The contact name defaults to a non-empty text that takes part in searches. Pass "" when a test
// depends on the company name alone.
Supplier supplier(std::int64_t id, std::string company, std::string name = "Anh Ba") {
    Supplier s;
    s.id = id;
    s.company_name = std::move(company);
    s.name = std::move(name);
    return s;
}

b2b::SupplierApSummary summary(std::int64_t id, std::int64_t outstanding, std::int64_t overdue) {
    b2b::SupplierApSummary s;
    s.supplier_id = id;
    s.outstanding_ap = outstanding;
    s.overdue_ap = overdue;
    return s;
}

// The queries show that matching ignores case and Vietnamese accents ("anh duong" finds "Ánh
// Dương"), accepts part of a field ("0101" of the tax code), and covers company, contact name, tax
// code and brands note. A blank or whitespace query matches.
TEST(SupplierRules, SearchDefaultRecordAndCellTexts) {
    Supplier s = supplier(1, "Công ty Ánh Dương");
    s.tax_code = "0101234567";
    s.phone = "0903 111 222";
    s.brands_note = "Grundfos, Ebara";
    struct Case {
        const char* query;
        bool match;
    };
    for (const Case c : {Case{"", true}, Case{"   ", true}, Case{"anh duong", true}, Case{"0101", true},
                         Case{"ebara", true}, Case{"Anh Ba", true}, Case{"hà nội", false}})
        EXPECT_EQ(supplier_matches_search(s, c.query), c.match) << c.query;
    // Contact names are emptied on purpose: the default "Anh Ba" contains an "a" and would make
    // supplier 2 match as well. With "a", the scan takes 1, skips "B" and takes 3.
    const std::vector<Supplier> list = {supplier(1, "A", ""), supplier(2, "B", ""), supplier(3, "AB", "")};
    // The scan position lives outside the loop because each call resumes from it. An empty result
    // ends the loop; a position that stood still would return the same supplier forever.
    std::size_t pos = 0;
    std::vector<std::int64_t> found;
    while (auto next = next_supplier_matching_search(list, pos, "a")) found.push_back(next->id);
    EXPECT_EQ(found, (std::vector<std::int64_t>{1, 3}));
    const Supplier d = default_supplier_record();
    EXPECT_EQ(d.id, 0);
    EXPECT_FALSE(d.cloud_id);
    EXPECT_EQ(d.default_vat_percent, 10);
    EXPECT_TRUE(d.name.empty() && d.company_name.empty() && d.bank_bin.empty());
    const ApBySupplier ap = {{1, summary(1, 1'500'000, 0)}};
    EXPECT_EQ(supplier_cell_text(s, ap, "ap_outstanding"), "1.500.000 đ");
    // Supplier 9 has no entry in the balance map, which reads as a zero balance and not as an
    // empty cell.
    EXPECT_EQ(supplier_cell_text(supplier(9, ""), ap, "ap_outstanding"), "0 đ");
    EXPECT_EQ(supplier_cell_text(s, ap, "company"), "Công ty Ánh Dương");
    EXPECT_EQ(supplier_cell_text(s, ap, "unknown"), "");
}

// Row numbers in the cases are positions in the rows vector, while balances are joined by supplier
// id. So row 1 is supplier 2, whose overdue amount of 1 is enough to add the "QH" suffix and the
// danger colour. Row 2 has a balance of -5 and is shown as zero.
TEST(SuppliersTableModel, CellsByRoleAndBalance) {
    const std::vector<Supplier> rows = {supplier(1, "Công ty A"), supplier(2, "  "), supplier(3, "C"),
                                        supplier(4, "D")};
    const ApBySupplier ap = {{1, summary(1, 1'500'000, 0)}, {2, summary(2, 2'000'000, 1)}, {3, summary(3, -5, 0)}};
    SuppliersTableModel model(UserRole::Accountant);
    model.set_rows(rows, ap);
    const int company = model.column_of("company");
    const int debt = model.column_of("ap_outstanding");
    // Stops here if the column is missing: with -1 every index below would be invalid and each
    // case would fail for the same reason.
    ASSERT_GE(debt, 0);
    struct Case {
        int row;
        const char* text;
        bool danger;
    };
    const Case cases[] = {
        {0, "1.500.000 đ", false},
        {1, "2.000.000 đ  QH", true},
        {2, "0 đ", false},  // overpaid
        {3, "0 đ", false},  // no summary
    };
    const QColor danger = theme_tone_colors(BadgeTone::Danger).text.to_qcolor();
    for (const Case& c : cases) {
        const QModelIndex i = model.index(c.row, debt);
        EXPECT_EQ(i.data().toString().toStdString(), c.text) << c.row;
        // A cell that supplies no foreground yields a default brush, whose colour is black, so it
        // counts as not being in the danger tone.
        EXPECT_EQ(i.data(Qt::ForegroundRole).value<QBrush>().color() == danger, c.danger) << c.row;
    }
    EXPECT_EQ(model.index(1, company).data().toString(), QStringLiteral("—"));
    EXPECT_EQ(model.index(0, company).data().toString(), QStringLiteral("Công ty A"));
    // Every role with access sees the AP column; the cell is empty without access.
    SuppliersTableModel sales(UserRole::Sales);
    sales.set_rows(rows, ap);
    EXPECT_EQ(sales.column_of("ap_outstanding"), -1);
    EXPECT_FALSE(sales.index(0, 0).data().isValid());
}

// Holds the temporary directory and database that every view in these tests is built on. Both are
// constructed before SetUp() runs and outlive the view, which is local to the test body.
class SuppliersTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
    }
    // Loads run on the background pool and may still be going when the test's view is gone.
    // Waiting here lets them finish before the fixture's database and directory are destroyed.
    void TearDown() override { background_pool().waitForDone(); }
    // The full loader returns both lists and the balances, the supplier loader just the matching
    // list. Both ignore the search text they are given, so the test, not the query, decides what
    // "matches". Passing suppliers in all with an empty matching list therefore gives a screen
    // where nothing was found.
    std::unique_ptr<ProcurementView> make(UserRole role, std::vector<Supplier> all, std::vector<Supplier> matching,
                                          ApBySupplier ap = {}) {
        ProcurementLoaders l;
        l.full = [all, matching, ap](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
            ProcurementSnapshot s;
            s.all_suppliers = all;
            s.suppliers = matching;
            s.ap_by_supplier = ap;
            return s;
        };
        l.suppliers = [matching](const db::SharedDatabase&, const std::string&) -> Result<std::vector<Supplier>> {
            return matching;
        };
        auto v = std::make_unique<ProcurementView>(database, role, nullptr, std::move(l));
        // Inert hooks let actions be triggered without opening dialogs or file pickers. A test
        // that needs real behaviour replaces the hook after make() returns.
        v->hooks.open_new_supplier_form = [] {};
        v->hooks.start_supplier_template_export = [] {};
        v->hooks.start_supplier_excel_import = [] {};
        v->hooks.open_supplier_detail_dialog = [](const Supplier&) {};
        v->hooks.open_supplier_form_dialog = [](const Supplier&) {};
        v->hooks.open_supplier_finance_dialog = [](const Supplier&) {};
        v->hooks.open_supplier_ap_ledger_dialog = [](const Supplier&) {};
        v->hooks.open_supplier_delete_dialog = [](const std::string&, std::int64_t) {};
        v->set_procurement_tab(3);
        v->resize(1200, 700);
        v->show();
        // An EXPECT is used because the ASSERT macros return without a value and cannot appear in
        // a function that returns one. After a timeout the failure is recorded and the view is
        // still handed back.
        EXPECT_TRUE(wait_until([&] { return v->loaded; }));
        settle();
        return v;
    }
    // Several passes let events posted by earlier handlers, such as layout and repaint requests,
    // be handled too. It waits for no condition, so it cannot stand in for wait_until() when a
    // worker thread is involved.
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Skips hidden widgets of the same name and returns the first visible one. Null thus means
    // either absent or hidden, including hidden through a parent, and the tests treat both as "not
    // on screen".
    static QWidget* shown(ProcurementView& v, const char* id) {
        for (auto* w : v.findChildren<QWidget*>(QString::fromLatin1(id)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    static QString label(ProcurementView& v, const char* id) {
        auto* l = qobject_cast<QLabel*>(shown(v, id));
        return l ? l->text() : QString();
    }

    test::TempDataDir dir;
    // Declared after dir because it is opened inside that directory. Members are destroyed in
    // reverse order, so the database goes first.
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
};

// The title depends on whether any suppliers exist at all, the file and add buttons on that plus
// the role, and the clear buttons on a non-blank search. The "blank search" case separates these:
// suppliers exist and none match, so the title says nothing was found, yet three spaces leave
// nothing to clear.
TEST_F(SuppliersTabTest, EmptyStates) {
    struct Case {
        const char* name;
        UserRole role;
        std::vector<Supplier> all;
        const char* search;
        const char* title;
        bool clear;
        bool file_buttons;
    };
    const Case cases[] = {
        {"none, purchasing", UserRole::Purchasing, {}, "", "Chưa có Nhà cung cấp nào", false, true},
        {"none, accountant", UserRole::Accountant, {}, "", "Chưa có Nhà cung cấp nào", false, false},
        {"no match", UserRole::Purchasing, {supplier(1, "A")}, "zzz", "Không tìm thấy Nhà cung cấp khớp từ khóa", true,
         false},
        {"blank search", UserRole::Purchasing, {supplier(1, "A")}, "   ", "Không tìm thấy Nhà cung cấp khớp từ khóa",
         false, false},
    };
    for (const Case& c : cases) {
        auto v = make(c.role, c.all, {});
        {
            // Signals are blocked so that setting the text triggers no search of its own. The
            // explicit render below then shows exactly this text with the data already loaded.
            const QSignalBlocker block(v->supplier_search_input);
            v->supplier_search_input->setText(QString::fromUtf8(c.search));
        }
        v->render_procurement_view();
        settle();
        EXPECT_EQ(label(*v, "sup-empty-title").toStdString(), c.title) << c.name;
        EXPECT_EQ(shown(*v, "sup-empty-clear") != nullptr, c.clear) << c.name;
        EXPECT_EQ(shown(*v, "sup-clear-filters") != nullptr, c.clear) << c.name;
        EXPECT_EQ(shown(*v, "sup-empty-template") != nullptr, c.file_buttons) << c.name;
        EXPECT_EQ(shown(*v, "sup-empty-import") != nullptr, c.file_buttons) << c.name;
        EXPECT_EQ(shown(*v, "sup-empty-add") != nullptr, c.file_buttons) << c.name;
        EXPECT_EQ(shown(*v, "sup-table"), nullptr) << c.name;
        if (c.role == UserRole::Accountant) {
            EXPECT_TRUE(label(*v, "sup-empty-hint").startsWith(QStringLiteral("Vai trò Kế toán"))) << c.name;
        }
    }
}

TEST_F(SuppliersTabTest, ClearingTheSearchReloadsTheSuppliers) {
    auto v = make(UserRole::Purchasing, {supplier(1, "A")}, {});
    {
        const QSignalBlocker block(v->supplier_search_input);
        v->supplier_search_input->setText(QStringLiteral("zzz"));
    }
    // Starts from a page other than the first, so the later check for page 0 proves that the click
    // reset it.
    v->supplier_pager.page = 2;
    v->render_procurement_view();
    settle();
    auto* clear = qobject_cast<QAbstractButton*>(shown(*v, "sup-empty-clear"));
    ASSERT_NE(clear, nullptr);
    // The counter is compared before and after the click to show that a new supplier request was
    // started, without waiting for its result.
    const auto before = v->supplier_generation.value();
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(v->supplier_search_input->text().isEmpty());
    EXPECT_EQ(v->supplier_pager.page, 0u);
    EXPECT_GT(v->supplier_generation.value(), before);
}

TEST_F(SuppliersTabTest, PagerOverFortyFiveMatches) {
    std::vector<Supplier> many;
    for (int i = 1; i <= 45; ++i) many.push_back(supplier(i, "NCC " + std::to_string(i)));
    auto v = make(UserRole::Admin, many, many);
    // Pages count from zero. Page 2 at size 20 skips 40 rows, so it holds suppliers 41 to 45: five
    // rows and no next page.
    v->set_supplier_page({2, 20});
    settle();
    EXPECT_EQ(label(*v, "proc-suppliers-range"), QStringLiteral("Hiển thị 41–45 / 45 mục"));
    auto* next = qobject_cast<QAbstractButton*>(shown(*v, "proc-suppliers-next"));
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(v->supplier_model->rowCount(), 5);
    EXPECT_EQ(v->supplier_model->rows().front().id, 41);
    EXPECT_EQ(label(*v, "sup-match-count"), QStringLiteral("Khớp 45 / 45 NCC"));
    // Fewer matches: the page moves back to the last one.
    v->apply_supplier_list_result(v->load_generation.value(), v->supplier_generation.begin(),
                                  std::vector<Supplier>(many.begin(), many.begin() + 30));
    EXPECT_EQ(v->supplier_pager.page, 1u);
    EXPECT_EQ(v->supplier_model->rowCount(), 10);
    // Another size goes back to the first page.
    settle();
    auto* size = qobject_cast<QAbstractButton*>(shown(*v, "proc-suppliers-size-50"));
    ASSERT_NE(size, nullptr);
    QTest::mouseClick(size, Qt::LeftButton);
    EXPECT_EQ(v->supplier_pager, (ListPager{0, 50}));
}

TEST_F(SuppliersTabTest, RowMenusByRole) {
    struct Case {
        UserRole role;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {UserRole::Manager, {"Chi tiết nhà cung cấp", "Sửa nhà cung cấp", "", "Xóa nhà cung cấp"}},
        {UserRole::Purchasing, {"Chi tiết nhà cung cấp", "Sửa nhà cung cấp"}},
        {UserRole::Accountant, {"Chi tiết nhà cung cấp", "Sửa TK / Điều khoản TT"}},
    };
    for (const Case& c : cases) {
        auto v = make(c.role, {supplier(1, "A")}, {supplier(1, "A")});
        auto* more = qobject_cast<QToolButton*>(shown(*v, "sup-more-0"));
        ASSERT_NE(more, nullptr) << int(c.role);
        ASSERT_NE(more->menu(), nullptr);
        std::vector<std::string> got;
        // A separator is recorded as an empty string, so the comparison covers its position as
        // well as the order of the entries.
        for (QAction* a : more->menu()->actions()) got.push_back(a->isSeparator() ? "" : a->text().toStdString());
        EXPECT_EQ(got, c.entries) << int(c.role);
        EXPECT_NE(shown(*v, "ap-supplier-0"), nullptr) << int(c.role);
    }
}

}  // namespace
}  // namespace zarem::ui::procurement

namespace zarem::ui::procurement {
namespace {

// The bank code is trimmed before use. A blank one gives a dash, a recognised one the bank's name
// with the code, and any other just "BIN" and the code. Only the start of the text is compared.
TEST(SupplierProfile, BankLine) {
    struct Case {
        const char* bin;
        const char* expected_prefix;
    };
    for (const Case c : {Case{"  ", "—"}, Case{" 970436 ", "Vietcombank (970436) — "}, Case{"123", "BIN 123"}}) {
        Supplier s;
        s.bank_bin = c.bin;
        EXPECT_TRUE(supplier_bank_text(s).starts_with(c.expected_prefix)) << c.bin << " -> " << supplier_bank_text(s);
    }
}

// Adds nothing to the fixture; a separate class gives these tests their own suite name.
class SupplierProfileTest : public SuppliersTabTest {};

TEST_F(SupplierProfileTest, TheRowMenuOpensTheReadOnlyProfileAndItLeadsOnToTheLedger) {
    Supplier s = supplier(7, "Công ty Ánh Dương");
    s.bank_bin = "999999";
    s.tax_code = "  ";
    auto v = make(UserRole::Accountant, {s}, {s});
    // The view's own opener, not the test's stand-in.
    v->hooks.open_supplier_detail_dialog = [view = v.get()](const Supplier& x) { open_supplier_profile_dialog(*view, x); };
    std::vector<std::int64_t> ledgers;
    v->hooks.open_supplier_ap_ledger_dialog = [&](const Supplier& x) { ledgers.push_back(x.id); };
    v->render_procurement_view();
    settle();
    auto* more = qobject_cast<QToolButton*>(shown(*v, "sup-more-0"));
    ASSERT_NE(more, nullptr);
    // Triggers the action directly, so no popup menu has to open. The first entry is the supplier
    // detail one, as the role menu test establishes.
    more->menu()->actions().front()->trigger();
    SupplierProfileDialog* dialog = nullptr;
    // Accepts the dialog either as a named child of the view's window or as a top-level widget,
    // and waits until it is visible, not merely created.
    ASSERT_TRUE(wait_until([&] {
        dialog = v->window()->findChild<SupplierProfileDialog*>("sup-detail-dialog");
        if (!dialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<SupplierProfileDialog*>(w)) dialog = d;
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Chi tiết Nhà cung cấp — Công ty Ánh Dương"));
    auto value = [&](const char* id) {
        auto* l = dialog->findChild<QLabel*>(QString::fromLatin1(id));
        return l ? l->text() : QString();
    };
    EXPECT_EQ(value("sup-detail-contact-value-2"), QStringLiteral("—"));  // blank tax code
    EXPECT_EQ(value("sup-detail-bank-value-0"), QStringLiteral("BIN 999999"));
    bool zero_badge = false;
    for (auto* l : dialog->findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("0 đ"))) zero_badge = true;
    EXPECT_TRUE(zero_badge);
    // Saves a picture only when the variable is set and not empty; the test's outcome does not
    // depend on it.
    if (const char* out = std::getenv("ZAREM_SCREENSHOT_DIR"); out && *out)
        dialog->grab().save(QString::fromUtf8(out) + QStringLiteral("/procurement-supplier-profile.png"));
    auto* ledger = dialog->findChild<QAbstractButton*>("sup-detail-open-ap");
    ASSERT_NE(ledger, nullptr);
    // Turns null when the dialog is destroyed, which a plain pointer would not show. The wait
    // below needs both effects of the click: the ledger hook called once and the dialog gone.
    QPointer<SupplierProfileDialog> alive(dialog);
    QTest::mouseClick(ledger, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return ledgers.size() == 1 && !alive; }));
    EXPECT_EQ(ledgers[0], 7);
}

TEST_F(SupplierProfileTest, WithoutTheLedgerTheProfileOnlyCloses) {
    auto v = make(UserRole::Admin, {supplier(1, "A")}, {supplier(1, "A")});
    // An empty hook means there is no ledger to lead to, so the profile leaves the button out
    // altogether. It has to be cleared before the dialog is built.
    v->hooks.open_supplier_ap_ledger_dialog = {};
    auto* dialog = open_supplier_profile_dialog(*v, supplier(1, "A"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QAbstractButton*>("sup-detail-open-ap"), nullptr);
    QPointer<SupplierProfileDialog> alive(dialog);
    auto* close = dialog->findChild<QAbstractButton*>("sup-detail-close");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !alive; }));
    // Without procurement access nothing opens.
    v->apply_procurement_user_role(UserRole::Sales);
    EXPECT_EQ(open_supplier_profile_dialog(*v, supplier(1, "A")), nullptr);
}

}  // namespace
}  // namespace zarem::ui::procurement
