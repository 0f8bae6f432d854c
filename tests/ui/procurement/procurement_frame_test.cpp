// The header, badge, figures and buttons of the procurement view by role,
// and the option chip rows the dialogs place.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"

namespace zarem::ui::procurement {
namespace {

// Checks the procurement view on its own, without the shell, and then the chip rows and slot
// helpers on a bare host widget. The view tests go through make(), whose loader answers with a
// snapshot built in memory, and then show_tab(), which pumps the queued redraw; only after that do
// text_of and shown read the widgets. Lookups filter on visibility because a replaced or inactive
// widget can still exist under the same object name. Loading runs in the background, so wait_until
// pumps events until its condition holds or the time is up. The chip tests rely on object names
// made from a prefix and a number or key.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        // Event handling is limited to about 5 ms a pass and the sleep gives worker threads the
        // processor, so an answer can be posted and then delivered here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// The values are chosen so that a wrong count shows up in the header: 2 pending requests out of 3,
// 3 awaited orders out of 8, and one supplier owed money beside one overpaid.
ProcurementSnapshot figures_snapshot() {
    ProcurementSnapshot s;
    SourcingRequest pending;
    pending.status = SourcingStatus::PendingSourcing;
    SourcingRequest priced;
    priced.status = SourcingStatus::Priced;
    s.sourcing_requests = {pending, priced, pending};
    // The last entry differs from the second only in its capital letter, which tests that statuses
    // are compared exactly. The orders keep their default id and have no code, which is enough for
    // counting.
    for (const char* status : {"draft", "ordered", "partially_received", "received", "closed", "closed_short",
                               "cancelled", "Ordered"}) {
        b2b::PurchaseOrderBundle b;
        b.order.status = status;
        s.purchase_orders.push_back(b);
    }
    b2b::SupplierApSummary owed, overpaid;
    owed.supplier_id = 1;
    owed.outstanding_ap = 1'250'000;
    overpaid.supplier_id = 2;
    // A negative balance must not reduce the total: the header expects 1.250.000 đ, while netting
    // the two would give 850.000 đ.
    overpaid.outstanding_ap = -400'000;
    s.ap_by_supplier = {{1, owed}, {2, overpaid}};
    return s;
}

// Views are made by the tests and not held here, so one test can build a view per role. A view is
// local to its test and is gone before the fixture's database.
class ProcurementFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
    }
    // Tasks still running must finish while the database and its directory exist, since the
    // members are destroyed after this.
    void TearDown() override { background_pool().waitForDone(); }
    // Builds a shown view and returns it once its first load is in. With with_hooks the five
    // dialog and workbook hooks are replaced: the two dialog hooks count in opened, and the others
    // do nothing but are set, so that their buttons are offered.
    std::unique_ptr<ProcurementView> make(UserRole role, ProcurementSnapshot answer, bool with_hooks = true) {
        ProcurementLoaders l;
        // The snapshot is captured by value, so the loader has its own copy however long the task
        // runs. It never reads the database it is given.
        l.full = [answer](const db::SharedDatabase&, const std::string&) -> Result<ProcurementSnapshot> {
            return answer;
        };
        auto v = std::make_unique<ProcurementView>(database, role, nullptr, std::move(l));
        if (with_hooks) {
            v->hooks.open_standalone_po_dialog = [this] { ++opened; };
            v->hooks.open_new_supplier_form = [this] { ++opened; };
            v->hooks.start_supplier_excel_export = [] {};
            v->hooks.start_supplier_excel_import = [] {};
            v->hooks.start_supplier_template_export = [] {};
        }
        v->resize(1200, 700);
        // isVisible is true only when the parents are shown as well, so without this the lookups
        // below would find nothing.
        v->show();
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(wait_until([&] { return v->loaded; }));
        return v;
    }
    // Redraws the tab and waits for its body.
    void show_tab(ProcurementView& v, std::uint8_t tab) {
        v.set_procurement_tab(tab);
        // The queued redraw, then the queued show of its new content.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Takes the first visible label of that name. A missing label gives an empty text, so the
    // comparison in the test fails instead of a null pointer being read.
    static QString text_of(ProcurementView& v, const char* id) {
        for (auto* l : v.findChildren<QLabel*>(QString::fromLatin1(id)))
            if (l->isVisible()) return l->text();
        return {};
    }
    static bool shown(ProcurementView& v, const char* id) {
        for (auto* w : v.findChildren<QWidget*>(QString::fromLatin1(id)))
            if (w->isVisible()) return true;
        return false;
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    // Shared by both dialog hooks, so a test that counts again has to set it back to 0 first.
    int opened = 0;
};

TEST_F(ProcurementFrameTest, HeaderFiguresByTab) {
    auto v = make(UserRole::Admin, figures_snapshot());
    struct Case {
        std::uint8_t tab;
        const char* title;
        const char* chip;
        const char* chip_text;
    };
    // The shortage figure is 0 because the snapshot sets no shortages. The payable chip is
    // expected on both the order tab and the supplier tab, with the same amount.
    const Case cases[] = {
        {0, "Xử lý Hỏi giá", "proc-kpi-pending-sourcing", "Chờ hỏi giá: 2"},
        {1, "Hàng thiếu cần mua", "proc-kpi-shortage", "Thiếu tồn SO: 0"},
        // "Ordered" is not the stored status "ordered".
        {2, "Đơn mua hàng (PO)", "proc-kpi-po-open", "PO chờ nhập: 3"},
        {2, "Đơn mua hàng (PO)", "proc-kpi-ap", "Phải trả NCC (AP): 1.250.000 đ"},
        {3, "Nhà cung cấp", "proc-kpi-ap", "Phải trả NCC (AP): 1.250.000 đ"},
    };
    for (const Case& c : cases) {
        show_tab(*v, c.tab);
        EXPECT_EQ(text_of(*v, c.chip).toStdString(), c.chip_text) << int(c.tab);
        bool title_found = false;
        // The title is found by its text among the visible labels, as no object name is used for
        // it here.
        for (auto* l : v->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QString::fromUtf8(c.title)) title_found = true;
        EXPECT_TRUE(title_found) << c.title;
        EXPECT_TRUE(shown(*v, "proc-refresh"));
    }
}

TEST_F(ProcurementFrameTest, ButtonsAndBadgeByRole) {
    struct Case {
        UserRole role;
        bool badge;
        bool ap_chip;
        bool create_po;
        bool add_supplier;
        bool import_offered;
    };
    // The accountant is the odd one out: the amounts are visible and the badge is shown, but
    // creating orders, adding suppliers and importing are not offered.
    const Case cases[] = {
        {UserRole::Admin, false, true, true, true, true},
        {UserRole::Manager, false, true, true, true, true},
        {UserRole::Purchasing, false, true, true, true, true},
        {UserRole::Accountant, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        auto v = make(c.role, figures_snapshot());
        show_tab(*v, 2);
        EXPECT_EQ(shown(*v, "proc-ap-badge"), c.badge) << int(c.role);
        if (c.badge) {
            EXPECT_EQ(text_of(*v, "proc-ap-badge"), QStringLiteral("Chỉ xem Mua hàng · Quyền AP (Kế toán)"));
        }
        EXPECT_EQ(shown(*v, "proc-kpi-ap"), c.ap_chip) << int(c.role);
        EXPECT_EQ(shown(*v, "po-create-standalone"), c.create_po) << int(c.role);
        show_tab(*v, 3);
        EXPECT_EQ(shown(*v, "sup-add-new"), c.add_supplier) << int(c.role);
        // Expected for the accountant too, since the export entry remains when the import and
        // template entries are left out.
        EXPECT_TRUE(shown(*v, "sup-csv-menu")) << int(c.role);
        // A role that may not import is not offered the entry at all.
        EXPECT_EQ(v->findChild<QAction*>("sup-csv-import") != nullptr, c.import_offered) << int(c.role);
        // Actions are not widgets, so shown() cannot find them; whether they exist at all is what
        // counts.
        EXPECT_EQ(v->findChild<QAction*>("sup-csv-template") != nullptr, c.import_offered) << int(c.role);
        EXPECT_NE(v->findChild<QAction*>("sup-csv-export"), nullptr) << int(c.role);
        if (c.create_po) {
            // The create button belongs to the order tab, and the checks above have moved the view
            // to the supplier tab.
            show_tab(*v, 2);
            for (auto* b : v->findChildren<QAbstractButton*>("po-create-standalone"))
                if (b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
            EXPECT_EQ(opened, 1);
            // The counter lives in the fixture and not in the view, so the next role would
            // otherwise start from 1.
            opened = 0;
        }
    }
}

TEST_F(ProcurementFrameTest, ButtonsWithoutTheirDialogAreLeftOut) {
    auto v = make(UserRole::Admin, figures_snapshot(), false);
    // The view opens its own supplier form, stock order and supplier
    // workbooks; a host without them drops the buttons.
    v->hooks.open_new_supplier_form = {};
    v->hooks.open_standalone_po_dialog = {};
    v->hooks.start_supplier_excel_export = {};
    v->hooks.start_supplier_excel_import = {};
    v->hooks.start_supplier_template_export = {};
    // The hooks were emptied after the first load, so the buttons can only disappear if drawing
    // the tab looks at the hooks again.
    show_tab(*v, 2);
    EXPECT_FALSE(shown(*v, "po-create-standalone"));
    show_tab(*v, 3);
    EXPECT_FALSE(shown(*v, "sup-add-new"));
    // All three workbook hooks are empty, so the menu would have no entry to offer.
    EXPECT_FALSE(shown(*v, "sup-csv-menu"));
}

TEST_F(ProcurementFrameTest, AnEmptyApMapShowsZero) {
    ProcurementSnapshot s = figures_snapshot();
    // No suppliers in the map must read as 0 đ, not as a blank or a missing chip.
    s.ap_by_supplier.clear();
    auto v = make(UserRole::Accountant, s);
    show_tab(*v, 3);
    EXPECT_EQ(text_of(*v, "proc-kpi-ap"), QStringLiteral("Phải trả NCC (AP): 0 đ"));
}

TEST_F(ProcurementFrameTest, TypingInTheSupplierSearchKeepsTheFocusAcrossRedraws) {
    auto v = make(UserRole::Admin, figures_snapshot());
    show_tab(*v, 3);
    v->activateWindow();
    v->supplier_search_input->setFocus();
    QTest::keyClicks(v->supplier_search_input, "abc");
    // Lets any background work started by the typing finish before the events are pumped, so a
    // late answer cannot redraw the tab after the checks.
    background_pool().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(v->supplier_search_input->text(), QStringLiteral("abc"));
    // Some platforms never activate the window, and then no widget has the focus. The text is
    // checked in any case, the focus only where there is one.
    if (QApplication::focusWidget()) {
        EXPECT_TRUE(v->supplier_search_input->hasFocus());
    }
}

// Typing in a tab's search, clicking its chips and redrawing leave the
// widgets in place: the input being typed in, the chip being clicked, the
// header's buttons and the tab's body are the same objects afterwards, none
// deleted once the pending deletions have run.
TEST_F(ProcurementFrameTest, ARedrawKeepsTheWidgetsTheUserIsUsing) {
    struct Case {
        std::uint8_t tab;
        const char* search;
        const char* chip;  // clicked twice: its handler redraws the tab
        const char* body;
    };
    const Case cases[] = {
        {0, "src-search", "src-filter-all", "proc-tab-sourcing"},
        {1, "bo-search", "bo-f-eligible", "proc-tab-backorders"},
        {2, "po-search", "po-f-draft", "po-table"},
        {3, "sup-search", "sup-clear-filters", "proc-tab-suppliers"},
    };
    // One view serves all four cases, so the tabs are switched on live widgets and not built
    // afresh for each case.
    auto v = make(UserRole::Admin, figures_snapshot());
    auto visible = [&](const char* id) -> QWidget* {
        for (auto* w : v->findChildren<QWidget*>(QString::fromLatin1(id)))
            if (w->isVisible()) return w;
        return nullptr;
    };
    // The order matters: finish the tasks, deliver what they posted, then run the deletions.
    // processEvents called outside a running event loop leaves deferred deletions waiting, so a
    // widget already marked for deletion would still look alive if they were not sent here.
    auto settle = [] {
        background_pool().waitForDone();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        show_tab(*v, c.tab);
        settle();
        // A QPointer turns null when its object is deleted, which is how the checks below see
        // whether a widget survived.
        QPointer<QLineEdit> search = qobject_cast<QLineEdit*>(visible(c.search));
        QPointer<QWidget> body = visible(c.body);
        QPointer<QWidget> refresh = visible("proc-refresh");
        ASSERT_TRUE(search && body && refresh);
        search->setFocus();
        QTest::keyClicks(search, "ab");
        settle();
        // Looked up after the typing, because a chip for clearing filters has something to clear
        // only once a search is set.
        QPointer<QAbstractButton> chip = qobject_cast<QAbstractButton*>(visible(c.chip));
        ASSERT_TRUE(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        settle();
        // The first click may hide the chip, as clearing the filters can, so the second click is
        // made only while it is on screen.
        if (chip && chip->isVisible()) QTest::mouseClick(chip, Qt::LeftButton);
        // Both ways of redrawing are used, the direct one and the queued one, and neither may
        // replace the widgets.
        v->render_procurement_view();
        v->request_redraw();
        background_pool().waitForDone();
        settle();
        EXPECT_TRUE(search);
        EXPECT_TRUE(chip);
        EXPECT_TRUE(body);
        EXPECT_TRUE(refresh);
        // Being alive is not enough: the visible widget of that name must be the same object and
        // not a new twin beside a hidden old one.
        EXPECT_EQ(visible(c.search), search.data());
        EXPECT_EQ(visible("proc-refresh"), refresh.data());
        // Empties the search so that no filter is left on when the next tab is tried.
        if (search) search->clear();
        settle();
    }
}

// The pager of a tab built once marks the chosen page size as a new pager
// did: "20" drawn as chosen at first, "50" once it is clicked.
TEST_F(ProcurementFrameTest, ThePagerOfATabBuiltOnceShowsTheChosenSize) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    apply_theme(*app, false);
    ProcurementSnapshot s = figures_snapshot();
    // 45 orders and the 8 of the snapshot make 53, which is three pages of 20 and still two pages
    // of 50.
    for (int i = 0; i < 45; ++i) {
        b2b::PurchaseOrderBundle b;
        b.order.id = 100 + i;
        b.order.po_code = "PO-" + std::to_string(i);
        b.order.status = "ordered";
        s.purchase_orders.push_back(b);
    }
    auto v = make(UserRole::Admin, s);
    show_tab(*v, 2);
    auto button = [&](const char* id) {
        for (auto* b : v->findChildren<QAbstractButton*>(QString::fromLatin1(id)))
            if (b->isVisible()) return b;
        // The cast is needed because both return statements must give the same type for the
        // lambda's return type to be deduced.
        return static_cast<QAbstractButton*>(nullptr);
    };
    auto fill = [&](const char* id) {
        QAbstractButton* b = button(id);
        // Samples half-way across and 3 pixels from the top, which is meant to hit the button's
        // fill above its text. Without a button the colour is invalid.
        return b ? b->grab().toImage().pixelColor(b->width() / 2, 3) : QColor();
    };
    ASSERT_NE(button("proc-pos-size-20"), nullptr);
    const QColor chosen = fill("proc-pos-size-20"), other = fill("proc-pos-size-50");
    // If the two fills were equal, the swapped comparisons at the end would pass without showing
    // anything.
    EXPECT_NE(chosen, other);
    QTest::mouseClick(button("proc-pos-size-50"), Qt::LeftButton);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(v->po_pager.page_size, 50u);
    EXPECT_EQ(fill("proc-pos-size-50"), chosen);
    EXPECT_EQ(fill("proc-pos-size-20"), other);
}

// The widgets built once take a new theme's colours: the static texts at
// once, the rows' widgets and the toolbar on the next redraw.
TEST_F(ProcurementFrameTest, ANewThemeRestylesTheWidgetsBuiltOnce) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    apply_theme(*app, false);
    // The accountant is the role that has the badge, one of the two widgets followed here.
    auto v = make(UserRole::Accountant, figures_snapshot());
    show_tab(*v, 3);
    // The snapshot contains no suppliers, so the supplier tab has its empty state and this title.
    auto* title = qobject_cast<QLabel*>(v->findChild<QLabel*>("sup-empty-title"));
    ASSERT_NE(title, nullptr);
    const QString light_title = title->styleSheet();
    show_tab(*v, 2);
    QPointer<QWidget> badge = v->findChild<QWidget*>("proc-ap-badge");
    ASSERT_TRUE(badge);
    const QString light_badge = badge->styleSheet();
    // The order tab is on screen now, so the supplier tab's title has to take the new colours
    // while it is hidden.
    apply_theme(*app, true);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(title->styleSheet(), light_title);
    EXPECT_TRUE(title->styleSheet().contains(current_theme().foreground.css()));
    QWidget* dark_badge = nullptr;
    // Searched again because the redraw may have replaced the badge; the pointer taken before the
    // change may be null by now.
    for (auto* w : v->findChildren<QWidget*>("proc-ap-badge"))
        if (w->isVisible()) dark_badge = w;
    ASSERT_NE(dark_badge, nullptr);
    EXPECT_NE(dark_badge->styleSheet(), light_badge);
    // The theme belongs to the application and not to the view, so it is put back for the tests
    // that follow.
    apply_theme(*app, false);
}

// ---------------------------------------------------------------------------
// Chips

TEST(ProcurementChips, QuickDatesAcrossMonthEndsAndLeapYears) {
    struct Case {
        const char* today;
        const char* key;
        const char* expected;
    };
    // In 2024 February has 29 days, so 31 January plus 29 is 29 February and plus 30 is 1 March.
    // In 2025 it has 28, so the same chip gives 2 March. Seven days from 28 December pass into the
    // next year, and 15 days from 20 February 2024 count the 29th and end on 6 March.
    const Case cases[] = {
        {"2024-01-31 09:00:00", "30d", "01/03/2024"},
        {"2025-01-31 09:00:00", "30d", "02/03/2025"},
        {"2025-12-28 09:00:00", "7d", "04/01/2026"},
        {"2025-03-07 09:00:00", "0d", "07/03/2025"},
        {"2024-02-20 09:00:00", "15d", "06/03/2024"},
    };
    for (const Case& c : cases) {
        // Made before the chips and dropped at the end of the pass, so each case works from its
        // own day.
        test::TestClock clock(c.today);
        QWidget host;
        QString picked;
        auto chips = procurement_date_chips(ProcurementChip::PoExpectedDate, false,
                                            [&](const QString& d) { picked = d; }, &host);
        ASSERT_EQ(chips.size(), 4u);
        QPushButton* chip = host.findChild<QPushButton*>(QStringLiteral("po-exp-date-") + QString::fromLatin1(c.key));
        ASSERT_NE(chip, nullptr) << c.key;
        chip->click();
        EXPECT_EQ(picked.toStdString(), c.expected) << c.today << ' ' << c.key;
    }
    QWidget host;
    // Built disabled and with an empty callback, which must be accepted because these chips are
    // never clicked.
    for (QPushButton* b : procurement_date_chips(ProcurementChip::ApDueDate, true, {}, &host))
        EXPECT_FALSE(b->isEnabled());
}

TEST(ProcurementChips, VatRowsPerLineHaveTheirOwnIdsAndTheChosenOneIsSelected) {
    QWidget host;
    int line_one = -1;
    auto a = procurement_vat_chips(ProcurementChip::PoEditLineVat, 8, 1, [&](int r) { line_one = r; }, &host);
    auto b = procurement_vat_chips(ProcurementChip::PoEditLineVat, 10, 2, {}, &host);
    ASSERT_NE(host.findChild<QPushButton*>("edpo-vat-108"), nullptr);
    ASSERT_NE(host.findChild<QPushButton*>("edpo-vat-210"), nullptr);
    EXPECT_TRUE(host.findChild<QPushButton*>("edpo-vat-108")->property("selected").toBool());
    EXPECT_FALSE(host.findChild<QPushButton*>("edpo-vat-110")->property("selected").toBool());
    host.findChild<QPushButton*>("edpo-vat-105")->click();
    EXPECT_EQ(line_one, 5);
    auto form = procurement_vat_chips(ProcurementChip::SupplierFormVat, 10, 0, {}, &host);
    EXPECT_EQ(form[3]->objectName(), QStringLiteral("sup-def-vat-10"));
    EXPECT_EQ(form[3]->text(), QStringLiteral("10%"));
}

TEST(ProcurementChips, BankPresetsWriteTheBinAndMarkOnlyTheExactOne) {
    QWidget host;
    auto* bin = new QLineEdit(QStringLiteral("970415"), &host);
    int changes = 0;
    // textChanged also fires for text set by code, unlike textEdited, so it hears a preset being
    // written into the input.
    QObject::connect(bin, &QLineEdit::textChanged, [&] { ++changes; });
    auto chips = procurement_bank_chips(ProcurementChip::SupplierFinanceBank, bin, &host);
    ASSERT_EQ(chips.size(), 10u);
    EXPECT_EQ(chips[0]->objectName(), QStringLiteral("sup-fin-bank-0"));
    EXPECT_EQ(chips[0]->text(), QStringLiteral("Vietcombank"));
    EXPECT_FALSE(chips[0]->property("selected").toBool());
    EXPECT_TRUE(chips[1]->property("selected").toBool());
    chips[9]->click();
    EXPECT_EQ(bin->text(), QStringLiteral("970403"));
    EXPECT_EQ(changes, 1);  // heard as an edit
    // The trailing space is enough to make the text differ from the preset, so the row built next
    // must mark no chip.
    bin->setText(QStringLiteral("970415 "));
    auto again = procurement_bank_chips(ProcurementChip::SupplierFormBank, bin, &host);
    for (auto* c : again) EXPECT_FALSE(c->property("selected").toBool()) << c->objectName().toStdString();
}

// A slot is emptied while the click of one of its chips is still running:
// nothing may be deleted before that event returns, and a nested layout's
// widgets go with it instead of staying behind on the dialog.
TEST(ProcurementChips, ClearSlotDefersDeletionAndEmptiesNestedLayouts) {
    QWidget host;
    auto* slot = new QVBoxLayout(&host);
    auto* nested = new QHBoxLayout();
    QPointer<QPushButton> inner = new QPushButton(QStringLiteral("Trong"), &host);
    // The button is a child of the host and not of the layout, so removing the nested layout alone
    // would leave it on the host.
    nested->addWidget(inner);
    slot->addLayout(nested);
    // A stretch is a layout item without a widget; emptying the slot has to cope with it and take
    // it out as well.
    slot->addStretch(1);
    QPointer<QPushButton> chip = new QPushButton(QStringLiteral("Chip"), &host);
    slot->addWidget(chip);
    bool alive_after_clear = false;
    QObject::connect(chip, &QPushButton::clicked, [&] {
        // Runs inside the click of a chip that sits in this very slot. Deleting the chip here
        // would destroy the sender while its signal is still being handled.
        clear_slot(slot);
        alive_after_clear = !chip.isNull() && !inner.isNull();
    });
    host.show();
    chip->click();
    EXPECT_TRUE(alive_after_clear);
    // The layout is empty at once and the widgets are hidden at once; only their deletion waits,
    // so a refilled slot does not show old chips beside the new ones.
    EXPECT_EQ(slot->count(), 0);
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isHidden());
    EXPECT_TRUE(inner->isHidden());
    // No event loop is running in the test, so the pending deletions have to be sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip.isNull());
    EXPECT_TRUE(inner.isNull());
    clear_slot(nullptr);  // nothing to empty
}

// The ten bank chips wrap in a narrow form instead of being cut at its
// edge (or split over a fixed number of rows that a wider font outgrows).
TEST(ProcurementChips, BankSlotWrapsAndNamesTheRecognisedBank) {
    QWidget host;
    // The spaces around the BIN must not stop the bank from being named, although the chip row
    // itself marks a preset only on an exact match.
    auto* bin = new QLineEdit(QStringLiteral(" 970436 "), &host);
    auto* recognised = new QLabel(&host);
    auto* slot = new QVBoxLayout(&host);
    host.resize(320, 400);
    host.show();
    fill_bank_chip_slot(slot, ProcurementChip::SupplierFinanceBank, bin, recognised);
    ASSERT_EQ(slot->count(), 1);
    QWidget* row = slot->itemAt(0)->widget();
    const QList<QPushButton*> chips = row->findChildren<QPushButton*>();
    ASSERT_EQ(chips.size(), 10);
    // Showing the row and laying it out take several rounds of events; before that the positions
    // measured below would not be final.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(row->isVisible());
    QSet<int> lines;
    for (QPushButton* chip : chips) {
        const std::string name = chip->text().toStdString();
        // A chip's geometry is given in the row's coordinates, so it is compared with the row's
        // own rectangle.
        EXPECT_TRUE(row->rect().contains(chip->geometry())) << name << " is cut at the edge";
        // A chip squeezed below its size hint would cut its text even while staying inside the
        // row.
        EXPECT_GE(chip->width(), chip->sizeHint().width()) << name;
        // Chips on the same line share their y, so the number of different values is the number of
        // lines.
        lines.insert(chip->y());
        for (QPushButton* other : chips)
            if (other != chip) {
                EXPECT_FALSE(chip->geometry().intersects(other->geometry())) << name;
            }
    }
    EXPECT_GT(lines.size(), 1) << "ten chips on one 320-px line";
    EXPECT_TRUE(recognised->isVisible());
    EXPECT_TRUE(recognised->text().startsWith(QStringLiteral("Ngân hàng nhận diện: Vietcombank — ")))
        << recognised->text().toStdString();
    bin->setText(QStringLiteral("123"));
    fill_bank_chip_slot(slot, ProcurementChip::SupplierFormBank, bin, recognised);
    // Still one item after the second fill: the new row has replaced the old one instead of being
    // added below it.
    ASSERT_EQ(slot->count(), 1);
    EXPECT_EQ(slot->itemAt(0)->widget()->findChildren<QPushButton*>().size(), 10);
    // The line keeps its room while it names no bank, so the holder's name
    // below it never moves as a BIN is typed.
    EXPECT_FALSE(recognised->isHidden());
    EXPECT_TRUE(recognised->text().isEmpty());
}

TEST(ProcurementChips, SupplierAndMarkupRows) {
    QWidget host;
    Supplier a;
    a.id = 4;
    a.company_name = "  Công ty A ";
    Supplier b;
    b.id = 0;
    b.name = "Mới";
    // Starts without a value, because 0 is a real id here and a plain number could not tell a
    // picked 0 from no pick.
    std::optional<std::int64_t> picked;
    auto chips = procurement_supplier_chips(ProcurementChip::StockPoSupplier, {a, b}, 4,
                                            [&](const Supplier& s) { picked = s.id; }, &host);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0]->objectName(), QStringLiteral("spo-pick-sup-4"));
    // The company name was given with spaces at both ends, and the chip shows it trimmed.
    EXPECT_EQ(chips[0]->text(), QStringLiteral("Công ty A"));
    EXPECT_TRUE(chips[0]->property("selected").toBool());
    EXPECT_EQ(chips[1]->objectName(), QStringLiteral("spo-pick-sup-0"));
    chips[1]->click();
    EXPECT_EQ(picked, 0);
    int markup = 0;
    auto mk = procurement_markup_chips(ProcurementChip::BatchSourcingLineMarkup, false, 2, [&](int m) { markup = m; },
                                       &host);
    EXPECT_EQ(mk[1]->objectName(), QStringLiteral("bsrc-mk-220"));
    EXPECT_EQ(mk[1]->text(), QStringLiteral("+20%"));
    mk[1]->click();
    EXPECT_EQ(markup, 20);
    for (auto* c : procurement_markup_chips(ProcurementChip::SourcingMarkupPreset, true, 0, {}, &host))
        EXPECT_FALSE(c->isEnabled());
}

TEST(ProcurementChips, NoticeAndInputSetters) {
    QWidget host;
    auto* notice = render_procurement_notice(QStringLiteral("Cảnh báo"), &host);
    // The width has an upper limit, so a long notice cannot widen the form beyond 500 pixels.
    EXPECT_EQ(notice->maximumWidth(), 500);
    auto* input = new QLineEdit(QStringLiteral("x"), &host);
    set_input_text(input, QStringLiteral("y"));
    EXPECT_EQ(input->text(), QStringLiteral("y"));
    clear_input_text(input);
    EXPECT_TRUE(input->text().isEmpty());
    set_input_text(nullptr, QStringLiteral("z"));  // no input: nothing happens
}

}  // namespace
}  // namespace zarem::ui::procurement
