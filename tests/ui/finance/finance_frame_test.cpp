// The finance view as drawn: frame, cash book and the triggers' checks.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>

#include "db/business_records.h"
#include "export/excel_sheet_reader.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/finance/cash_book_tab.h"
#include "ui/common/file_chooser.h"
#include "ui/finance/finance_documents.h"
#include "ui/finance/finance_view.h"

namespace zarem::ui::finance {
namespace {

// Runs the event loop until done() holds or the time is up. The view's loads end on pool threads
// and their results are taken over through this loop, so a plain sleep would never see them
// arrive.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// A bank transfer voucher with neither a reference code nor a cloud number, so a code shown for it
// comes from its direction and id. It counts as posted unless a status such as "voided" is given.
PaymentRecord rec(std::int64_t id, std::string direction, std::int64_t amount, std::string status = "posted") {
    PaymentRecord r;
    r.id = id;
    r.direction = std::move(direction);
    r.amount = amount;
    r.method = "bank_transfer";
    r.status = std::move(status);
    r.partner_name = "Khách " + std::to_string(id);
    return r;
}

// What the view handed to its hooks. An empty optional means that the export was never started,
// which is different from an export without rows.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<QString> warnings;
    std::optional<CashBookExport> cash_export;
    std::optional<AgingExport> aging_export;
};

// Builds views on fake loaders that answer with `data`, so a test decides what was "read" by
// filling `data` before make(). Since the loaders read it from the pool, change it only while no
// load is running.
class FinanceFrameTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock{"2025-03-07 10:00:00"};
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    FinanceLoadResult data;
    // Atomic because the loaders count on pool threads while the test reads on its own.
    std::atomic<int> full_calls{0};
    std::atomic<int> cash_calls{0};
    Recorder rec_;

    // Creates the view as Sales, a role that loads nothing, so the hooks are in place before the
    // wanted role is set and its first load starts. It returns only after that load has settled;
    // tests that must see a load in progress have to build their view themselves.
    std::unique_ptr<FinanceView> make(UserRole role, bool with_hooks = true) {
        FinanceLoaders l;
        l.full = [this](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                        const std::string&) -> Result<FinanceLoadResult> {
            ++full_calls;
            return data;
        };
        l.cash_book = [this](const db::SharedDatabase&, const CashBookQuery&) -> Result<std::vector<PaymentRecord>> {
            ++cash_calls;
            return data.cash_entries;
        };
        l.report = [](const db::SharedDatabase&, const std::string&, const std::string&) -> Result<ProfitReportData> {
            return ProfitReportData{};
        };
        auto v = std::make_unique<FinanceView>(database, UserRole::Sales, nullptr, l);
        v->resize(1280, 800);
        v->hooks.warn = [this](const QString& t) { rec_.warnings.push_back(t); };
        if (with_hooks) {
            // Each call is flattened into one string, with "-" for a missing partner, so that a
            // test can compare all arguments at once.
            v->hooks.open_multi_alloc_voucher_modal = [this](const std::string& d, std::optional<std::int64_t> p) {
                rec_.calls.push_back("voucher:" + d + ":" + (p ? std::to_string(*p) : "-"));
            };
            v->hooks.open_void_payment_modal = [this](const PaymentRecord& r, const std::string& actor,
                                                      const std::string& code, const std::string& title) {
                rec_.calls.push_back("void:" + std::to_string(r.id) + ":" + actor + ":" + code + ":" + title);
            };
            v->hooks.export_payment_voucher_document = [this](const PaymentRecord& r, bool pdf) {
                rec_.calls.push_back(std::string(pdf ? "pdf:" : "xlsx:") + std::to_string(r.id));
            };
            v->hooks.start_cash_book_export = [this](const CashBookExport& e) { rec_.cash_export = e; };
            v->hooks.start_ar_ap_aging_export = [this](const AgingExport& e) { rec_.aging_export = e; };
        } else {
            // Empties the hooks behind the header buttons, for the test that a button without
            // anyone to serve it is not drawn.
            v->hooks.open_multi_alloc_voucher_modal = {};
            v->hooks.start_cash_book_export = {};
            v->hooks.start_ar_ap_aging_export = {};
        }
        v->set_finance_user_role(role);
        v->show();
        settle(*v);
        return v;
    }
    // Waits for the load, then runs a few more rounds for work queued by its result. The last step
    // is needed because processEvents() alone does not carry out deleteLater(): without it,
    // findChild() would still find widgets the view has already dropped.
    void settle(FinanceView& v) {
        ASSERT_TRUE(wait_until([&] { return !v.loading; }));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Loads still on the pool read the fakes: they finish before the fakes go.
    void TearDown() override { background_pool().waitForDone(); }
    // Null when the view has no such widget, which many tests use to prove that a button was not
    // drawn.
    template <class T = QAbstractButton>
    T* find(FinanceView& v, const char* id) {
        return v.findChild<T*>(QString::fromLatin1(id));
    }
};

TEST_F(FinanceFrameTest, RolesWithoutTheRightSeeOnlyTheRefusal) {
    for (UserRole role : {UserRole::Sales, UserRole::Purchasing}) {
        auto v = make(role);
        // All four tabs are visited, since a tab with its own way of drawing or loading could get
        // past the refusal.
        for (std::uint8_t tab = 0; tab < 4; ++tab) {
            v->set_finance_tab(tab);
            settle(*v);
            ASSERT_NE(v->findChild<QWidget*>("fin-access-denied"), nullptr);
            // The button and the table must be absent from the widget tree, not just hidden.
            EXPECT_EQ(find(*v, "finance-refresh-btn"), nullptr);
            EXPECT_EQ(v->findChild<QTableView*>("cb-table"), nullptr);
            EXPECT_EQ(v->findChild<QLabel*>("fin-access-denied-title")->text(),
                      QString::fromUtf8("Không có quyền truy cập phân hệ Tài chính & Công nợ"));
            // A picture, not a "no entry" character the fonts may lack.
            const auto* icon = v->findChild<QLabel*>("fin-access-denied-icon");
            ASSERT_NE(icon, nullptr);
            EXPECT_TRUE(icon->text().isEmpty());
            EXPECT_FALSE(icon->pixmap().isNull());
        }
    }
    // Neither loader ran for any tab: the role is checked before data is read, not only before it
    // is drawn.
    EXPECT_EQ(full_calls + cash_calls, 0);
}

// Vouchers and their export belong to the cash book tab, the aging export to the two debt tabs,
// and the e-invoice tab keeps only the refresh.
TEST_F(FinanceFrameTest, HeaderButtonsByRoleAndTab) {
    struct Case {
        UserRole role;
        FinanceTab tab;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // `absent` matters as much as `present`: it catches a button left over from the cash book tab
    // on which each view opens.
    const std::vector<Case> cases = {
        {UserRole::Manager, FinanceTab::CashBook, {"cb-new-voucher", "export-cashbook-excel", "finance-refresh-btn"},
         {"fin-export-aging-excel"}},
        {UserRole::Accountant, FinanceTab::Receivables, {"fin-export-aging-excel", "finance-refresh-btn"},
         {"cb-new-voucher", "export-cashbook-excel"}},
        {UserRole::Admin, FinanceTab::Payables, {"fin-export-aging-excel"}, {"cb-new-voucher"}},
        {UserRole::Admin, FinanceTab::EinvoiceProfit, {"finance-refresh-btn"},
         {"cb-new-voucher", "export-cashbook-excel", "fin-export-aging-excel"}},
    };
    for (const auto& c : cases) {
        auto v = make(c.role);
        v->set_finance_tab(static_cast<std::uint8_t>(c.tab));
        settle(*v);
        for (const char* id : c.present) EXPECT_NE(find(*v, id), nullptr) << id;
        for (const char* id : c.absent) EXPECT_EQ(find(*v, id), nullptr) << id;
    }
    // Without anything to carry them out, the buttons are not drawn.
    auto bare = make(UserRole::Admin, false);
    EXPECT_EQ(find(*bare, "cb-new-voucher"), nullptr);
    EXPECT_EQ(find(*bare, "export-cashbook-excel"), nullptr);
    EXPECT_NE(find(*bare, "finance-refresh-btn"), nullptr);
}

// The screen is built once: its title and subtitle follow each tab switch.
TEST_F(FinanceFrameTest, HeaderTextsFollowTheTab) {
    // Indexed by tab number: 0 cash book, 1 receivables, 2 payables, 3 e-invoices and profit.
    const std::pair<const char*, const char*> texts[] = {
        {"Sổ quỹ Thu – Chi", "Theo dõi chứng từ thu AR, chi AP, dòng tiền ròng và in phiếu thu/chi."},
        {"Công nợ Phải thu (AR)", "Theo dõi công nợ phải thu khách hàng, phân nhóm tuổi nợ và đối chiếu công nợ."},
        {"Công nợ Phải trả (AP)", "Theo dõi công nợ phải trả nhà cung cấp, hạn thanh toán PO và lập phiếu chi AP."},
        {"Bảng kê HĐĐT & Lãi gộp", "Đối chiếu hóa đơn điện tử theo phiếu xuất giao (DN) và lãi gộp thực tế."}};
    auto v = make(UserRole::Admin);
    // Visited out of order, so a text that was set once or merely moved on to the next entry would
    // not match.
    for (std::uint8_t tab : {3, 1, 0, 2}) {
        v->set_finance_tab(tab);
        settle(*v);
        EXPECT_EQ(v->findChild<QLabel*>("panel-title")->text(), QString::fromUtf8(texts[tab].first)) << int(tab);
        EXPECT_EQ(v->findChild<QLabel*>("panel-subtitle")->text(), QString::fromUtf8(texts[tab].second)) << int(tab);
    }
}

// Built once: a redraw (a chip, a page, a reread, a tab switch and back)
// updates the widgets in place, so nothing the user clicks or types in is
// deleted under them; the rows' buttons change only with the rows.
TEST_F(FinanceFrameTest, RedrawsKeepTheWidgetsTheUserUses) {
    // 25 vouchers at 20 per page leave a second page of 5 for the page change below.
    for (int i = 1; i <= 25; ++i) data.cash_entries.push_back(rec(i, "ar", 1000 * i));
    auto v = make(UserRole::Admin);
    // A QPointer becomes null when its widget is deleted, so the checks below can tell a kept
    // widget from a replaced one without touching freed memory.
    const QPointer<QAbstractButton> chip = find(*v, "cb-dir-pill-1");
    const QPointer<QTableView> table = v->findChild<QTableView*>("cb-table");
    const QPointer<QWidget> screen = v->findChild<QWidget*>("finance-content");
    const QPointer<QAbstractButton> refresh = find(*v, "finance-refresh-btn");
    ASSERT_TRUE(chip && table && screen && refresh);
    const QPointer<QAbstractButton> row_pdf = find(*v, "cb-pdf-0");
    ASSERT_TRUE(row_pdf);

    // Text is typed before the chip click and the tab switches, so that a rebuilt input would show
    // up as lost text.
    v->cash_search_input->setFocus();
    v->cash_search_input->setText(QStringLiteral("PT"));
    settle(*v);
    chip->click();
    settle(*v);
    v->set_finance_tab(1);
    settle(*v);
    v->set_finance_tab(0);
    settle(*v);
    EXPECT_TRUE(chip && table && screen && refresh);
    // Being alive is not enough: the lookup must also return the same widget, or a second copy
    // would have been built beside it.
    EXPECT_EQ(find(*v, "cb-dir-pill-1"), chip.data());
    EXPECT_EQ(v->findChild<QTableView*>("cb-table"), table.data());
    EXPECT_EQ(find(*v, "finance-refresh-btn"), refresh.data());
    EXPECT_EQ(v->cash_search_input->text(), QStringLiteral("PT"));

    // A redraw with the same rows keeps their buttons; another page makes new ones.
    const QPointer<QAbstractButton> kept = find(*v, "cb-pdf-0");
    ASSERT_TRUE(kept);
    v->render_finance_view();
    settle(*v);
    EXPECT_EQ(find(*v, "cb-pdf-0"), kept.data());
    // The second page of 20. Row buttons are numbered through the whole list, so its first row is
    // "cb-pdf-20", not "cb-pdf-0".
    v->set_cash_page({1, 20});
    settle(*v);
    // The old button is really gone, not just waiting for deletion, because settle() carries out
    // the deferred deletes.
    EXPECT_FALSE(kept);
    EXPECT_NE(find(*v, "cb-pdf-20"), nullptr);
}

// A box ticked on the e-invoice page updates the boxes and the selection
// buttons; the ticked box itself stays (it is the widget being clicked).
TEST_F(FinanceFrameTest, ATickKeepsTheRowsOfTheEinvoicePage) {
    // Both notes are delivered and have no invoice number, so each gets a tick box named after its
    // note id, not its row.
    for (std::int64_t id : {1, 2}) {
        DeliveryNoteWithItems n;
        n.note.id = id;
        n.note.dn_code = "DN-" + std::to_string(id);
        n.note.status = "delivered";
        data.delivery_notes.push_back(n);
    }
    auto v = make(UserRole::Admin);
    v->set_finance_tab(3);
    settle(*v);
    const QPointer<QAbstractButton> box = find(*v, "einv-chk-2");
    ASSERT_TRUE(box);
    // The button to clear the selection exists only while something is selected; its label carries
    // the count.
    EXPECT_EQ(find(*v, "einv-clear-sel"), nullptr);
    box->click();
    settle(*v);
    EXPECT_EQ(v->einvoice_selection, (std::set<std::int64_t>{2}));
    EXPECT_EQ(find(*v, "einv-chk-2"), box.data());
    EXPECT_TRUE(box->isChecked());
    ASSERT_NE(find(*v, "einv-clear-sel"), nullptr);
    EXPECT_EQ(find(*v, "einv-clear-sel")->text(), QString::fromUtf8("Bỏ chọn (1)"));
    // Clearing must also untick the existing box, as the box is kept and not drawn anew.
    find(*v, "einv-clear-sel")->click();
    settle(*v);
    EXPECT_TRUE(v->einvoice_selection.empty());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(find(*v, "einv-clear-sel"), nullptr);
}

TEST_F(FinanceFrameTest, TabBadgesCountTheFullLists) {
    // Two customers with something overdue and one without, so the receivables badge must say 2.
    CustomerCreditSummary late;
    late.customer_id = 1;
    late.overdue_ar = 5;
    CustomerCreditSummary late2 = late;
    late2.customer_id = 2;
    CustomerCreditSummary fine;
    fine.customer_id = 3;
    data.customer_summaries = {late, late2, fine};
    // Each note has one line with 1 piece delivered; `returned` set to 1 therefore means the whole
    // note came back.
    auto note = [](std::int64_t id, std::string status, std::string invoice, double returned) {
        DeliveryNoteWithItems n;
        n.note.id = id;
        n.note.status = std::move(status);
        n.note.einvoice_no = std::move(invoice);
        DeliveryNoteItem item;
        item.delivered_qty = 1;
        item.returned_qty = returned;
        n.items = {item};
        return n;
    };
    // Notes 1 and 6 wait for an invoice. The others drop out one reason at a time: 2 is cancelled,
    // whatever the case of the letters, 3 is not dispatched yet, 4 already has a number and 5 was
    // returned in full.
    data.delivery_notes = {note(1, "delivered", "", 0), note(2, "Cancelled", "", 0), note(3, "pending_dispatch", "", 0),
                           note(4, "delivered", "001", 0), note(5, "delivered", "", 1), note(6, "delivered", "", 0)};
    auto v = make(UserRole::Admin);
    v->set_finance_tab(1);
    settle(*v);
    auto* badge = v->findChild<QWidget*>("fin-tab-badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_NE(badge->findChild<QLabel*>(), nullptr);
    bool found = false;
    for (auto* l : badge->findChildren<QLabel*>()) found |= l->text() == QString::fromUtf8("2 KH quá hạn");
    EXPECT_TRUE(found);
    v->set_finance_tab(2);
    settle(*v);
    // The overdue customers and waiting notes are still loaded, so a null here also shows that
    // only the open tab draws its badge.
    EXPECT_EQ(v->findChild<QWidget*>("fin-tab-badge"), nullptr);  // none at zero
    v->set_finance_tab(3);
    settle(*v);
    found = false;
    for (auto* l : v->findChild<QWidget*>("fin-tab-badge")->findChildren<QLabel*>())
        found |= l->text() == QString::fromUtf8("2 DN chờ HĐĐT");
    EXPECT_TRUE(found);
}

TEST_F(FinanceFrameTest, LoadingLabelAndErrorNotice) {
    auto v = make(UserRole::Admin);
    // Draws from the fields as the test set them, without a load. settle() would not do here,
    // since it waits for `loading` to end while the test holds it true.
    auto redraw = [&] {
        v->render_finance_view();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    v->loading = true;
    v->load_error = "Không thể tải sổ quỹ Thu – Chi: hỏng";
    redraw();
    EXPECT_EQ(find(*v, "finance-refresh-btn")->text(), QString::fromUtf8("Đang tải..."));
    ASSERT_NE(v->findChild<QWidget*>("fin-load-error"), nullptr);
    v->loading = false;
    v->load_error.reset();
    // Both states go through the same view, so this also checks that the error notice is taken
    // away again and not only left undrawn at first.
    redraw();
    EXPECT_EQ(find(*v, "finance-refresh-btn")->text(), QString::fromUtf8("Làm mới"));
    EXPECT_FALSE(find(*v, "finance-refresh-btn")->icon().isNull());
    EXPECT_EQ(v->findChild<QWidget*>("fin-load-error"), nullptr);
}

TEST_F(FinanceFrameTest, CashBookCardsRowsAndActionsByRole) {
    // The voided receipt is the largest amount on purpose: counted by mistake, it would change the
    // receipts, the net and the number of vouchers.
    data.cash_entries = {rec(1, "ar", 2'000'000), rec(2, "ar", 5'000'000, "voided"), rec(3, "ap", 300'000)};
    struct Case {
        UserRole role;
        bool pdf;
        bool void_entry;
    };
    // A manager may print a voucher but not void it; the other two roles may do both.
    for (const Case& c : {Case{UserRole::Admin, true, true}, Case{UserRole::Manager, true, false},
                          Case{UserRole::Accountant, true, true}}) {
        auto v = make(c.role);
        auto* table = v->findChild<QTableView*>("cb-table");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->model()->rowCount(), 3);
        // Column 5 is the amount with its sign: plus for money in, minus for money out, and none
        // for a voided voucher, which moves no money.
        EXPECT_EQ(table->model()->index(0, 5).data().toString(), QString::fromUtf8("+2.000.000 đ"));
        EXPECT_EQ(table->model()->index(1, 5).data().toString(), QString::fromUtf8("5.000.000 đ"));
        EXPECT_EQ(table->model()->index(2, 5).data().toString(), QString::fromUtf8("-300.000 đ"));
        EXPECT_EQ(find(*v, "cb-pdf-0") != nullptr, c.pdf);
        auto* more = v->findChild<QToolButton*>("cb-more-0");
        ASSERT_NE(more, nullptr);
        QStringList labels;
        // Separators are actions too, so they are skipped to leave only the entries a user can
        // pick.
        for (auto* a : more->menu()->actions())
            if (!a->isSeparator()) labels << a->text();
        EXPECT_EQ(labels.contains(QString::fromUtf8("Hủy phiếu (Void)")), c.void_entry);
        // A voided row never offers the void.
        auto* voided_more = v->findChild<QToolButton*>("cb-more-1");
        ASSERT_NE(voided_more, nullptr);
        for (auto* a : voided_more->menu()->actions()) EXPECT_NE(a->text(), QString::fromUtf8("Hủy phiếu (Void)"));
        // Receipts, payments, net and number of vouchers, in this order: 2,000,000 in less 300,000
        // out gives +1,700,000 from 2 vouchers, the voided one left out.
        QStringList values;
        for (auto* l : v->findChildren<QLabel*>("fin-kpi-value")) values << l->text();
        EXPECT_EQ(values, (QStringList{QString::fromUtf8("2.000.000 đ"), QString::fromUtf8("300.000 đ"),
                                       QString::fromUtf8("+1.700.000 đ"), QStringLiteral("2")}));
    }
}

// The cards are worked out once per load; a reload with other vouchers
// must show the new figures, a page change must not change them.
TEST_F(FinanceFrameTest, CardsFollowEachReload) {
    data.cash_entries = {rec(1, "ar", 2'000'000), rec(2, "ap", 300'000)};
    auto v = make(UserRole::Admin);
    auto values = [&] {
        QStringList out;
        for (auto* l : v->findChildren<QLabel*>("fin-kpi-value")) out << l->text();
        return out;
    };
    EXPECT_EQ(values(), (QStringList{QString::fromUtf8("2.000.000 đ"), QString::fromUtf8("300.000 đ"),
                                     QString::fromUtf8("+1.700.000 đ"), QStringLiteral("2")}));
    // Swapped while nothing is loading. The new list has one payment and one voided receipt, so
    // every card must change, the receipts down to 0.
    data.cash_entries = {rec(3, "ap", 500'000), rec(4, "ar", 100'000, "voided")};
    // Copied before the click, because the load it starts may raise the counter at once.
    const int before = cash_calls;
    find(*v, "cb-dir-pill-0")->click();
    // Waits for the loader to be called before settling; otherwise settle() could return on the
    // state from before the reload.
    ASSERT_TRUE(wait_until([&] { return cash_calls == before + 1; }));
    settle(*v);
    ASSERT_TRUE(wait_until([&] { return values().value(1) == QString::fromUtf8("500.000 đ"); }));
    // Nothing in and 500,000 out gives -500,000, and the voided receipt leaves 1 voucher.
    EXPECT_EQ(values(), (QStringList{QString::fromUtf8("0 đ"), QString::fromUtf8("500.000 đ"),
                                     QString::fromUtf8("-500.000 đ"), QStringLiteral("1")}));
}

// A first visit of a large book: until its whole list is read, the tab
// never shows the empty state or zero cards (a book still loading is not an
// empty one); the glance's first page shows as soon as it is read, and the
// figures once the whole list is in.
TEST_F(FinanceFrameTest, TheBookShowsItIsLoadingThenItsFirstPageThenItsFigures) {
    // Each case fixes which read ends first, since both orders can happen with real files. The
    // empty book is needed because its glance looks just like having nothing to show.
    struct Case {
        const char* name;
        std::vector<PaymentRecord> book;
        bool glance_first;  // the glance lands before the whole read
    };
    const std::vector<Case> cases = {
        {"glance first", {rec(1, "ar", 2'000'000), rec(2, "ap", 300'000), rec(3, "ar", 100'000)}, true},
        {"whole read first", {rec(1, "ar", 2'000'000), rec(2, "ap", 300'000)}, false},
        {"an empty book", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gates that hold the fake reads until the test opens them. A promise can be fulfilled
        // only once, so each case makes its own pair. The shared futures let several loaders wait
        // at the same gate.
        std::promise<void> open_glance, open_whole;
        auto glance_gate = open_glance.get_future().share();
        auto whole_gate = open_whole.get_future().share();
        FinanceLoaders l;
        l.full = [&, whole_gate](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                                 const std::string&) -> Result<FinanceLoadResult> {
            whole_gate.wait();
            FinanceLoadResult r;
            r.cash_entries = c.book;
            return r;
        };
        // Waits at the same gate as the full load, so neither way of reading the whole book can
        // get ahead of the glance.
        l.first_part = [&, whole_gate](const db::SharedDatabase&, FinancePart part,
                                       const CashBookQuery&) -> Result<FinanceFirstPart> {
            whole_gate.wait();
            FinanceFirstPart p;
            p.part = part;
            if (part == FinancePart::CashBook) p.cash_entries = c.book;
            return p;
        };
        // Returns at most `limit` vouchers but the total of the whole book, so the view can tell a
        // first page from the full list.
        l.cash_glance = [&, glance_gate](const db::SharedDatabase&, const CashBookQuery&,
                                          std::size_t limit) -> Result<std::optional<b2b::PaymentRecordsGlance>> {
            glance_gate.wait();
            b2b::PaymentRecordsGlance g;
            g.first.assign(c.book.begin(), c.book.begin() + static_cast<std::ptrdiff_t>(std::min(limit, c.book.size())));
            g.total = c.book.size();
            return std::optional<b2b::PaymentRecordsGlance>(std::move(g));
        };
        l.report = [](const db::SharedDatabase&, const std::string&, const std::string&) -> Result<ProfitReportData> {
            return ProfitReportData{};
        };
        // Not built with make(), which settles the view: that would wait for loads the gates are
        // still holding.
        auto v = std::make_unique<FinanceView>(database, UserRole::Sales, nullptr, l);
        v->resize(1280, 800);
        v->set_finance_user_role(UserRole::Accountant);
        v->show();
        // The widget must exist and be visible, because the view may keep a hidden one in its
        // tree.
        auto shown = [&](const char* id) {
            auto* w = v->findChild<QWidget*>(QString::fromLatin1(id));
            return w && w->isVisible();
        };
        auto values = [&] {
            QStringList out;
            for (auto* l : v->findChildren<QLabel*>("fin-kpi-value")) out << l->text();
            return out;
        };
        // The placeholder for a figure not known yet, unlike "0 đ", which claims that the book is
        // empty.
        const QStringList pending{QStringLiteral("…"), QStringLiteral("…"), QStringLiteral("…"), QStringLiteral("…")};
        ASSERT_TRUE(wait_until([&] { return shown("cb-loading"); }));
        EXPECT_FALSE(shown("cb-empty"));
        EXPECT_EQ(values(), pending);
        if (c.glance_first) {
            open_glance.set_value();
            if (!c.book.empty()) {
                ASSERT_TRUE(wait_until([&] { return shown("cb-table"); }));
                auto* table = v->findChild<QTableView*>("cb-table");
                // The three vouchers fit into the first page, so the table already has every row
                // while the cards still wait.
                EXPECT_EQ(static_cast<std::size_t>(table->model()->rowCount()), c.book.size());
                EXPECT_EQ(values(), pending);  // the figures are the whole book's, not its first page's
            } else {
                // There is no signal to wait for when nothing should change, so the loop runs a
                // number of rounds to let the glance arrive. An empty glance must not bring up the
                // empty state before the whole read confirms it.
                for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                EXPECT_TRUE(shown("cb-loading"));
                EXPECT_FALSE(shown("cb-empty"));
            }
            open_whole.set_value();
        } else {
            open_whole.set_value();
            // The glance is let through only after the full list has been taken over, which makes
            // it certain to be the late one.
            ASSERT_TRUE(wait_until([&] { return v->cash_entries_complete; }));
            open_glance.set_value();  // too late: dropped
        }
        settle(*v);
        // settle() watches only the `loading` flag, and the late glance may still be running. The
        // pool is drained first, then the loop runs so that its result reaches the view and can be
        // dropped.
        background_pool().waitForDone();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        EXPECT_TRUE(v->cash_entries_complete);
        // A glance kept beside the complete list could later put the shorter first page back on
        // the screen.
        EXPECT_FALSE(v->cash_glance.has_value());
        EXPECT_FALSE(shown("cb-loading"));
        if (c.book.empty()) {
            EXPECT_TRUE(shown("cb-empty"));
            EXPECT_EQ(values(), (QStringList{QString::fromUtf8("0 đ"), QString::fromUtf8("0 đ"),
                                             QString::fromUtf8("0 đ"), QStringLiteral("0")}));
        } else {
            EXPECT_TRUE(shown("cb-table"));
            EXPECT_EQ(values().value(3), QString::number(c.book.size()));
        }
    }
}

TEST_F(FinanceFrameTest, PillsDropdownAndClearFilters) {
    data.cash_entries = {rec(1, "ar", 1)};
    auto v = make(UserRole::Admin);
    EXPECT_EQ(find(*v, "cb-clear-filters"), nullptr);
    // A page far behind the data, so that the reset to page 0 by a new filter can be seen.
    v->cash_page.page_index = 3;
    const int before = cash_calls;
    find(*v, "cb-dir-pill-2")->click();
    EXPECT_EQ(v->cash_direction_filter, CashBookDirectionFilter::Payments);
    // Checked before waiting: the page goes back in the click itself, not when the reload returns.
    EXPECT_EQ(v->cash_page.page_index, 0u);
    ASSERT_TRUE(wait_until([&] { return cash_calls == before + 1; }));
    settle(*v);
    EXPECT_NE(find(*v, "cb-clear-filters"), nullptr);

    auto* dropdown = v->findChild<QToolButton*>("cb-method-dropdown");
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->text(), QString::fromUtf8("Hình thức"));
    // The third entry of the menu, counted from 0, is cash. The button's label must then name the
    // chosen method.
    dropdown->menu()->actions().at(2)->trigger();
    settle(*v);
    EXPECT_EQ(v->cash_method_filter, PaymentMethodFilter::Cash);
    EXPECT_EQ(v->findChild<QToolButton*>("cb-method-dropdown")->text(), QString::fromUtf8("Hình thức: Tiền mặt"));
    ASSERT_TRUE(wait_until([&] { return cash_calls == before + 2; }));

    v->cash_search_input->setText(QStringLiteral("FT"));
    // Waits on the counter and not on settle() alone, since a search typed into the input need not
    // start its load at once.
    ASSERT_TRUE(wait_until([&] { return cash_calls == before + 3; }));
    settle(*v);
    find(*v, "cb-clear-filters")->click();
    ASSERT_TRUE(wait_until([&] { return cash_calls == before + 4; }));
    settle(*v);
    // Looked at again after settling: the three filters cleared together must not each bring a
    // reload of their own, which would make the count before + 7.
    EXPECT_EQ(cash_calls, before + 4);  // one reload for the whole clearing
    EXPECT_EQ(v->cash_direction_filter, CashBookDirectionFilter::All);
    EXPECT_EQ(v->cash_method_filter, PaymentMethodFilter::All);
    EXPECT_TRUE(v->cash_search_input->text().isEmpty());
}

TEST_F(FinanceFrameTest, ResetEmptiesFilledInputsOnce) {
    auto v = make(UserRole::Admin);
    // An input from two different tabs each, so that the reset is seen to reach beyond the cash
    // book on display.
    v->ar_search_input->setText(QStringLiteral("abc"));
    v->report_to_input->setText(QStringLiteral("1/1/2025"));
    v->reset_finance_view();
    settle(*v);
    // The emptying may come after reset_finance_view() returns, so it is waited for; the pending
    // flag must then be down, or a later redraw could empty the inputs again.
    EXPECT_TRUE(wait_until([&] { return v->ar_search_input->text().isEmpty(); }));
    EXPECT_TRUE(v->report_to_input->text().isEmpty());
    EXPECT_FALSE(v->reset_inputs_pending);
}

TEST_F(FinanceFrameTest, DispatchChecksAndHandOvers) {
    data.cash_entries = {rec(1, "ap", 100)};
    // The request is called directly, as the manager's menu has no void entry. The check behind
    // the menu must hold by itself.
    auto manager = make(UserRole::Manager);
    manager->void_payment_requested(rec(1, "ap", 100));
    EXPECT_EQ(rec_.warnings, (std::vector<QString>{QString::fromUtf8("Tài khoản hiện tại không có quyền hủy phiếu thu/chi.")}));
    EXPECT_TRUE(rec_.calls.empty());

    auto accountant = make(UserRole::Accountant);
    // Even a role with the right cannot void a voucher twice; the warning names the earlier void
    // as the reason.
    accountant->void_payment_requested(rec(2, "ar", 100, "voided"));
    EXPECT_EQ(rec_.warnings.back(), QString::fromUtf8("Chứng từ thanh toán này đã được hủy (Void) trước đó."));
    accountant->actor_name = "Lan";
    accountant->void_payment_requested(rec(3, "expense", 100));
    // The hook gets the actor's name, and a code and title worked out from the voucher: an expense
    // with id 3 becomes CP-3.
    EXPECT_EQ(rec_.calls.back(), "void:3:Lan:CP-3:PHIẾU CHI PHÍ");

    find(*accountant, "cb-pdf-0")->click();
    QCoreApplication::processEvents();  // started after the click
    EXPECT_EQ(rec_.calls.back(), "pdf:1");

    auto sales = make(UserRole::Sales);
    // Without the right, the exports stop before their hooks, so both optionals are still empty
    // for the accountant's click below.
    sales->export_cash_book_requested();
    sales->export_aging_requested();
    EXPECT_FALSE(rec_.cash_export || rec_.aging_export);

    find(*accountant, "export-cashbook-excel")->click();
    ASSERT_TRUE(rec_.cash_export);
    // The proposed name carries the day of the test clock, so it stays the same whenever the test
    // is run.
    EXPECT_EQ(rec_.cash_export->proposed_name, "SoQuy_ThuChi_20250307.xlsx");
    EXPECT_EQ(rec_.cash_export->entries.size(), 1u);
}

TEST_F(FinanceFrameTest, AgingExportHandsOverTheFilteredRowsInTableOrder) {
    // Each customer owes 1 more than is overdue, so customer 3, with nothing overdue, still has
    // debt and separates the overdue filter from the debt filter.
    auto s = [](std::int64_t id, std::string name, std::int64_t overdue) {
        CustomerCreditSummary c;
        c.customer_id = id;
        c.customer_name = std::move(name);
        c.overdue_ar = overdue;
        c.outstanding_ar = overdue + 1;
        return c;
    };
    data.customer_summaries = {s(1, "Ánh Dương A", 9), s(2, "Minh Long", 8), s(3, "Ánh Dương B", 0), s(4, "Ánh Dương C", 3)};
    auto v = make(UserRole::Admin);
    v->set_finance_tab(1);
    settle(*v);
    // The chip keeps the overdue customers 1, 2 and 4; the search, typed without accents, still
    // finds "Ánh Dương" and drops 2. That leaves 1 and 4, and the export must hold just those, in
    // that order.
    find(*v, "ar-filter-chip-1")->click();
    v->ar_search_input->setText(QStringLiteral("anh duong"));
    settle(*v);
    find(*v, "fin-export-aging-excel")->click();
    ASSERT_TRUE(rec_.aging_export);
    ASSERT_EQ(rec_.aging_export->ar_rows.size(), 2u);
    EXPECT_EQ(rec_.aging_export->ar_rows[0].customer_id, 1);
    EXPECT_EQ(rec_.aging_export->ar_rows[1].customer_id, 4);
    EXPECT_EQ(rec_.aging_export->proposed_name, "BaoCao_CongNo_AR_AP_20250307.xlsx");

    // Clearing the filters shows every customer with debt again.
    find(*v, "ar-clear-filters")->click();
    settle(*v);
    EXPECT_EQ(v->ar_filter, ArAgingFilter::WithDebt);
    EXPECT_TRUE(v->ar_search_input->text().isEmpty());
    // All four have debt, customer 3 with just 1, so the default filter brings every one of them
    // back.
    EXPECT_EQ(v->ar_filtered_count, 4u);
}

}  // namespace
}  // namespace zarem::ui::finance

namespace zarem::ui::finance {
namespace {

// Answers the save dialog with a fixed path, or as cancelled.
class FixedChooser : public FileChooser {
public:
    // Empty means the user cancelled. It can be changed between two exports, as the view asks
    // again each time.
    std::optional<std::filesystem::path> answer;
    // The requests in the order they came, so a test can check the proposed name and title, or
    // that no dialog was asked for.
    std::vector<FileDialogRequest> asked;
    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest& r) override {
        asked.push_back(r);
        return answer;
    }
    // The other two dialogs answer as cancelled and are not recorded.
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override { return {}; }
};

class VoucherDocumentTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::shared_ptr<FixedChooser> chooser = std::make_shared<FixedChooser>();
    // The chooser is shared by the whole program, so TearDown takes it out again and a later test
    // does not get answers meant for this one.
    void SetUp() override { set_file_chooser(chooser); }
    void TearDown() override { set_file_chooser(nullptr); }
};

TEST_F(VoucherDocumentTest, ProposedNamesAndTheWorkbookWritten) {
    QWidget window;
    FinanceView view(database, UserRole::Sales, &window);
    view.role = UserRole::Accountant;
    PaymentRecord r;
    r.id = 12;
    r.direction = "ap";
    r.amount = 1'500'000;
    r.payment_date = "2025-03-05";
    r.partner_name = "NCC Hưng Thịnh";
    // Cancelled, so the first two exports only show what the dialog was asked, and no document is
    // written.
    chooser->answer = std::nullopt;
    export_payment_voucher_document(view, r, false);
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].suggested_name, QStringLiteral("PC-12.xlsx"));
    EXPECT_EQ(chooser->asked[0].title, QStringLiteral("Xuất PC-12 (Excel)"));
    // The same id with another direction: "ap" proposes PC-12 and "ar" PT-12. The last argument
    // picks PDF over Excel, and with it the extension.
    r.direction = "ar";
    export_payment_voucher_document(view, r, true);
    EXPECT_EQ(chooser->asked[1].suggested_name, QStringLiteral("PT-12.pdf"));

    // No extension typed: the filter's is added; the workbook is written.
    chooser->answer = dir.root() / "phieu";
    r.direction = "expense";
    export_payment_voucher_document(view, r, false);
    // The document is not promised to be there when the export call returns, so the test waits for
    // the file, under the name with the extension added.
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(dir.root() / "phieu.xlsx"); }));
    EXPECT_GT(std::filesystem::file_size(dir.root() / "phieu.xlsx"), 1000u);
}

TEST_F(VoucherDocumentTest, WithoutTheRightOnlyAWarning) {
    FinanceView view(database, UserRole::Sales);
    std::vector<QString> warnings;
    view.hooks.warn = [&](const QString& t) { warnings.push_back(t); };
    // An empty record is enough, because the role is checked before the record or the file dialog
    // comes into play.
    export_payment_voucher_document(view, PaymentRecord{}, true);
    EXPECT_EQ(warnings, (std::vector<QString>{QString::fromUtf8("Tài khoản hiện tại không có quyền xuất phiếu thu/chi.")}));
    EXPECT_TRUE(chooser->asked.empty());
}

// The print offered when a voucher is saved may be taken later: by then a
// sync may have given it the cloud's number, or someone voided it.
TEST_F(VoucherDocumentTest, APrintTakenLaterShowsTheVoucherAsTheFileHoldsItNow) {
    {
        // The lock lives only in this block. It has to be released before the document is written,
        // as that takes the database itself.
        auto db = db::lock_database(database);
        ASSERT_TRUE((*db)->exec("INSERT INTO payment_records (id, direction, ref_type, ref_id, amount, payment_date, "
                                "partner_name, ref_code) VALUES (7, 'ar', 'manual', 0, 120000, '2025-03-05', "
                                "'Công ty Minh', '')"));
    }
    VoucherDocumentJob job;
    {
        auto db = db::lock_database(database);
        // Reads the voucher as it was at the moment of saving: posted and without a cloud number.
        // This copy goes into the job and is out of date after the update below.
        auto saved = db::query_row_payment_record(**db, "SELECT " + std::string(db::kPaymentRecordColumns) +
                                                            " FROM payment_records WHERE id = ?1", 7);
        ASSERT_TRUE(saved) << saved.error().message;
        job.record = *saved;
        ASSERT_TRUE((*db)->exec("UPDATE payment_records SET cloud_id = 41, status = 'voided', void_reason = 'Nhập trùng' "
                                "WHERE id = 7"));
    }
    job.path = dir.root() / "sau.xlsx";
    job.as_pdf = false;
    // The job's record would still give PT-7 and no void mark, so the results below can only come
    // from reading the row again.
    ASSERT_TRUE(write_payment_voucher_document(database, job));
    const auto book = test::read_xlsx_book(job.path);
    ASSERT_FALSE(book.sheets.empty());
    std::string all;
    // Puts all cell texts into one string, with line breaks between them so that two neighbouring
    // cells cannot form a match together.
    for (const auto& [ref, cell] : book.sheets.front().cells) all += cell.value + "\n";
    EXPECT_NE(all.find("PT-41"), std::string::npos) << all;
    EXPECT_EQ(all.find("PT-7"), std::string::npos) << all;
    EXPECT_NE(all.find("CHỨNG TỪ ĐÃ HỦY (VOID)"), std::string::npos) << all;
}

// The number on a voucher's paper is the one it keeps: on the Online file a
// voucher the cloud has not numbered yet is printed with its number marked
// provisional; one the cloud numbered, or any voucher of an Offline file,
// prints its number as it stands.
TEST_F(VoucherDocumentTest, APrintBeforeTheCloudNumberedTheVoucherSaysItsNumberIsProvisional) {
    struct Case {
        const char* name;
        const char* file;
        StorageMode mode;
        // Put into the INSERT as it stands, so it can be NULL or a number.
        const char* cloud_id;  // SQL
        const char* printed;
    };
    const Case cases[] = {
        {"Online file, not yet on the cloud", db::kOnlineDatabaseFile, StorageMode::Online, "NULL",
         "PT-7 (số tạm)"},
        {"Online file, numbered by the cloud", db::kOnlineDatabaseFile, StorageMode::Online, "41", "PT-41"},
        {"Offline file", "so_ngoai.db", StorageMode::Offline, "NULL", "PT-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own directory and database; the fixture's file is always Offline and
        // is not used here.
        test::TempDataDir own;
        db::SharedDatabase shared = test::open_test_database(own, c.file, StorageMode::Offline == c.mode
                                                                              ? StorageMode::Offline
                                                                              : StorageMode::Online);
        {
            auto db = db::lock_database(shared);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(std::string("INSERT INTO payment_records (id, cloud_id, direction, ref_type, ref_id, "
                                                "amount, payment_date, partner_name, ref_code) VALUES (7, ") +
                                    c.cloud_id + ", 'ar', 'manual', 0, 5000000, '2027-01-03', 'Công ty K1', '')"));
        }
        VoucherDocumentJob job;
        // Only the id and direction are filled in. The cloud number, on which the printed number
        // depends, has to come from the row.
        job.record.id = 7;
        job.record.direction = "ar";
        job.path = own.root() / "phieu.xlsx";
        job.as_pdf = false;
        ASSERT_TRUE(write_payment_voucher_document(shared, job));
        const auto book = test::read_xlsx_book(job.path);
        ASSERT_FALSE(book.sheets.empty());
        std::string all;
        for (const auto& [ref, cell] : book.sheets.front().cells) all += cell.value + "\n";
        // Searched with its label, so that the number is found where the voucher states it and not
        // in some other cell.
        EXPECT_NE(all.find(std::string("Số phiếu: ") + c.printed), std::string::npos) << all;
        // The search above would also succeed on "PT-7 (số tạm)" when "PT-7" is expected, so the
        // cases with a final number must also prove that the mark is absent.
        if (std::string(c.printed).find("số tạm") == std::string::npos)
            EXPECT_EQ(all.find("số tạm"), std::string::npos) << all;
    }
}

TEST_F(VoucherDocumentTest, AFailedAllocationReadWritesNothing) {
    {
        auto db = db::lock_database(database);
        // Renaming the table makes the read of the allocations fail while the rest of the database
        // still works.
        ASSERT_TRUE((*db)->exec("ALTER TABLE payment_allocations RENAME TO payment_allocations_x"));
    }
    VoucherDocumentJob job;
    job.record.id = 3;
    job.record.direction = "ar";
    job.path = dir.root() / "x.xlsx";
    job.as_pdf = false;
    EXPECT_FALSE(write_payment_voucher_document(database, job));
    // A failure must not leave a file behind, as a voucher printed without its allocations could
    // pass for a complete one.
    EXPECT_FALSE(std::filesystem::exists(job.path));
}

}  // namespace
}  // namespace zarem::ui::finance
