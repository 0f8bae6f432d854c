// The receivables and payables tabs: key figures over the matching rows, the
// filters, the empty state, the stored page and the clear buttons.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QThread>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/finance/aging_tables.h"
#include "ui/finance/aging_tabs.h"
#include "ui/finance/finance_view.h"

namespace zarem::ui::finance {
namespace {

// Polls while running the event loop, since a plain sleep would keep queued events from changing
// what the predicate looks at. A pass handles events for about 5 ms, then sleeps 1 ms. The
// predicate is asked once more after the loop, so a condition met in the last pass still counts;
// it must bear being called repeatedly.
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

// Fields not set here keep the struct's defaults, and the zero totals expected below rely on those
// defaults not being positive.
CustomerCreditSummary cs(std::int64_t id, std::string name, std::int64_t outstanding) {
    CustomerCreditSummary s;
    s.customer_id = id;
    s.customer_name = std::move(name);
    s.outstanding_ar = outstanding;
    return s;
}
SupplierApSummary ss(std::int64_t id, std::string name, std::int64_t outstanding) {
    SupplierApSummary s;
    s.supplier_id = id;
    s.name = std::move(name);
    s.outstanding_ap = outstanding;
    return s;
}

// Negative amounts are dropped row by row, before adding. Netting the two outstanding amounts
// would give 4,999,900, but row B's -100 counts as 0 and the total stays 5,000,000. Row B is still
// counted as a matching customer.
TEST(AgingKpis, OnlyPositivePartsAreSummed) {
    CustomerCreditSummary a = cs(1, "A", 5'000'000);
    a.overdue_ar = 5'000'000;
    a.undelivered_so_backlog = 0;
    a.customer_advance_credit = 300;
    a.excess_over_orders = -7;
    a.bucket_over_60 = 0;
    CustomerCreditSummary b = cs(2, "B", -100);
    b.overdue_ar = -100;
    b.customer_advance_credit = 0;
    b.excess_over_orders = 900;
    // The wrappers refer to a and b themselves, so both must outlive this vector.
    const std::vector<std::reference_wrapper<const CustomerCreditSummary>> rows = {a, b};
    const ArAgingKpis k = sum_ar_aging_kpis(rows);
    // The positional order is matching rows, outstanding, backlog, advance credit, overdue, over
    // 60 days, excess over orders. The tables in the next test use the same order.
    EXPECT_EQ(k, (ArAgingKpis{2, 5'000'000, 0, 300, 5'000'000, 0, 900}));
    const auto cards = ar_aging_kpi_cards(k);
    EXPECT_EQ(cards[0], (KpiCardText{QString::fromUtf8("TỔNG PHẢI THU (AR)"), QString::fromUtf8("5.000.000 đ"),
                                     QString::fromUtf8("Theo thực giao (DN) · 2 KH khớp bộ lọc"), std::nullopt}));
    EXPECT_EQ(cards[1].value, QString::fromUtf8("5.000.000 đ"));
    EXPECT_EQ(cards[1].accent, BadgeTone::Danger);
    EXPECT_EQ(cards[2].accent, std::nullopt);
    // The headline is 900, not 300 + 900: the advance and the excess are not added together, and
    // the subtitle lists them separately.
    EXPECT_EQ(cards[3], (KpiCardText{QString::fromUtf8("ỨNG TRƯỚC / DƯ HOÀN TRẢ"), QString::fromUtf8("900 đ"),
                                     QString::fromUtf8("Tiền ứng trước: 300 đ · Hoàn trả dư: 900 đ"), BadgeTone::Info}));
}

TEST(AgingKpis, CardTextsAndAccentsAsTables) {
    struct ArCase {
        ArAgingKpis k;
        QString first_subtitle;
        std::optional<BadgeTone> overdue, over_60, advance;
    };
    // One accent per condition: overdue gives Danger, over 60 days gives Warning, an advance gives
    // Info, and zero gives none. In the second row a backlog of 1 also replaces the customer count
    // in the first card's subtitle.
    const ArCase ar_cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, QString::fromUtf8("Theo thực giao (DN) · 0 KH khớp bộ lọc"), {}, {}, {}},
        {{3, 10, 1, 0, 0, 1, 0}, QString::fromUtf8("Thực giao (DN) · SO chờ giao: 1 đ"), {}, BadgeTone::Warning, {}},
        {{1, 0, 0, 1, 1, 0, 0}, QString::fromUtf8("Theo thực giao (DN) · 1 KH khớp bộ lọc"), BadgeTone::Danger, {},
         BadgeTone::Info},
    };
    for (const ArCase& c : ar_cases) {
        SCOPED_TRACE(c.first_subtitle.toStdString());
        const auto cards = ar_aging_kpi_cards(c.k);
        EXPECT_EQ(cards[0].subtitle, c.first_subtitle);
        EXPECT_EQ(cards[0].accent, std::nullopt);
        EXPECT_EQ(cards[1].accent, c.overdue);
        EXPECT_EQ(cards[2].accent, c.over_60);
        EXPECT_EQ(cards[3].accent, c.advance);
    }
    struct ApCase {
        ApAgingKpis k;
        QString last_subtitle;
        std::optional<BadgeTone> accent;
    };
    // The order is matching rows, ordered, received, paid, outstanding, overdue, over 60 days. In
    // the last row 4 over 60 days changes the subtitle but sets no accent, because overdue is 0;
    // an overdue amount of 5 turns the card to Danger.
    const ApCase ap_cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, QString::fromUtf8("Quá hạn thanh toán: 0 đ"), {}},
        {{2, 9, 8, 7, 6, 5, 0}, QString::fromUtf8("Quá hạn thanh toán: 5 đ"), BadgeTone::Danger},
        {{2, 9, 8, 7, 6, 0, 4}, QString::fromUtf8("Quá hạn: 0 đ · >60 ngày: 4 đ"), {}},
    };
    for (const ApCase& c : ap_cases) {
        SCOPED_TRACE(c.last_subtitle.toStdString());
        const auto cards = ap_aging_kpi_cards(c.k);
        EXPECT_EQ(cards[0].subtitle, QString::fromUtf8("%1 nhà cung cấp khớp bộ lọc").arg(c.k.matching));
        EXPECT_EQ(cards[0].title, QString::fromUtf8("TỔNG ĐẶT MUA (PO)"));
        EXPECT_EQ(cards[3].subtitle, c.last_subtitle);
        EXPECT_EQ(cards[3].accent, c.accent);
    }
}

// The same rule for suppliers: B's -9 and -1 count as 0, so outstanding stays 100 and ordered
// stays 500 instead of 91 and 499. A's own -5 over 60 days also becomes 0.
TEST(AgingKpis, ApSums) {
    SupplierApSummary a = ss(1, "A", 100);
    a.total_po_value = 500;
    a.total_received_value = 300;
    a.total_paid_ap = 200;
    a.overdue_ap = 50;
    a.bucket_over_60 = -5;
    SupplierApSummary b = ss(2, "B", -9);
    b.total_po_value = -1;
    const std::vector<std::reference_wrapper<const SupplierApSummary>> rows = {a, b};
    EXPECT_EQ(sum_ap_aging_kpis(rows), (ApAgingKpis{2, 500, 300, 200, 100, 50, 0}));
}

// Feeds a real view from loaders that return the fixture's data. The loaders capture this, so a
// view must not outlive the fixture; the tests hold theirs in a local variable.
class AgingTabsTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    // Declared after dir because it is opened inside it, and because members are destroyed in
    // reverse order, which releases this handle before the directory object goes.
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    // Fill this before calling make(), which loads it and returns after the load has ended.
    FinanceLoadResult data;

    // Returns a view that is loaded, shown and settled on the given tab. It has to be shown, since
    // find() ignores widgets that are not visible.
    std::unique_ptr<FinanceView> make(FinanceTab tab) {
        FinanceLoaders l;
        l.full = [this](const db::SharedDatabase&, const CashBookQuery&, const std::string&,
                        const std::string&) -> Result<FinanceLoadResult> { return data; };
        l.cash_book = [this](const db::SharedDatabase&, const CashBookQuery&) -> Result<std::vector<PaymentRecord>> {
            return data.cash_entries;
        };
        l.report = [](const db::SharedDatabase&, const std::string&, const std::string&) -> Result<ProfitReportData> {
            return ProfitReportData{};
        };
        auto v = std::make_unique<FinanceView>(database, UserRole::Sales, nullptr, l);
        v->resize(1280, 800);
        v->set_finance_user_role(UserRole::Accountant);
        v->set_finance_tab(static_cast<std::uint8_t>(tab));
        v->show();
        settle(*v);
        return v;
    }
    // Waits for the load, then makes several passes because handling one event may post another.
    // Deferred deletions are flushed explicitly, so that widgets replaced by a render are gone
    // before a test looks for their successors. On a timeout the assertion leaves this function,
    // not the calling test.
    void settle(FinanceView& v) {
        ASSERT_TRUE(wait_until([&] { return !v.loading; }));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs before the members are destroyed, so a job still in the pool cannot reach data or the
    // database after they are gone.
    void TearDown() override { background_pool().waitForDone(); }
    // Looks up a widget by object name and type. A hidden one counts as absent, so a null result
    // in the tests means "not on screen", whether or not the widget exists.
    template <class T = QWidget>
    T* find(FinanceView& v, const char* id) {
        for (T* w : v.findChildren<T*>(QString::fromLatin1(id)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Needs an aging tab to be showing, because the result of find() is used without a null check.
    QStringList kpi_values(FinanceView& v) {
        QStringList out;
        for (auto* l : find(v, "fin-aging-kpis")->findChildren<QLabel*>("fin-kpi-value")) out << l->text();
        return out;
    }
};

TEST_F(AgingTabsTest, NoMatchingRowsShowTheEmptyStateWithoutPager) {
    data.customer_summaries = {cs(1, "Ánh Dương", 0)};  // no debt, no open order: not in the first pill
    auto v = make(FinanceTab::Receivables);
    EXPECT_EQ(kpi_values(*v), (QStringList{"0 đ", "0 đ", "0 đ", "0 đ"}));
    auto hints = find(*v, "fin-aging-kpis")->findChildren<QLabel*>("fin-kpi-hint");
    EXPECT_EQ(hints[0]->text(), QString::fromUtf8("Theo thực giao (DN) · 0 KH khớp bộ lọc"));
    ASSERT_NE(find(*v, "ar-empty"), nullptr);
    EXPECT_EQ(find<QLabel>(*v, "ar-empty-text")->text(), QString::fromUtf8("Không có khách hàng nào khớp bộ lọc tuổi nợ AR."));
    EXPECT_EQ(find(*v, "ar-empty-clear-filters"), nullptr);  // no filter active
    EXPECT_EQ(find(*v, "ar-clear-filters"), nullptr);
    EXPECT_EQ(find(*v, "fin-ar-prev"), nullptr);
    EXPECT_EQ(find(*v, "ar-table"), nullptr);
    EXPECT_EQ(v->ar_search_input->width(), 230);

    // A search that matches nothing: both clear buttons, which reset everything.
    v->set_ar_filter(ArAgingFilter::All);
    // The customer without debt passes the All filter, so the table replaces the empty state.
    settle(*v);
    ASSERT_NE(find(*v, "ar-table"), nullptr);
    v->ar_search_input->setText(QStringLiteral("khong co"));
    settle(*v);
    ASSERT_NE(find(*v, "ar-empty-clear-filters"), nullptr);
    ASSERT_NE(find(*v, "ar-clear-filters"), nullptr);
    // Taken after settling, so notifications caused by typing are already counted. The click
    // resets filter, text and page, yet must notify exactly once; a second notification from
    // emptying the search field would show up here.
    const auto before = v->notify_count;
    static_cast<QAbstractButton*>(find(*v, "ar-empty-clear-filters"))->click();
    settle(*v);
    EXPECT_EQ(v->notify_count, before + 1);
    EXPECT_EQ(v->ar_filter, ArAgingFilter::WithDebt);
    EXPECT_TRUE(v->ar_search_input->text().isEmpty());
    EXPECT_EQ(v->ar_page.page_index, 0u);
}

TEST_F(AgingTabsTest, KeyFiguresFollowTheSearchAndThePageIsPulledBack) {
    for (int i = 1; i <= 45; ++i) {
        CustomerCreditSummary s = cs(i, (i <= 5 ? "Ánh Dương " : "Minh Long ") + std::to_string(i), 1'000'000);
        // Two rows differ from zero: 5,000,000 and -100. The overdue card must therefore read
        // 5,000,000, not 4,999,900.
        s.overdue_ar = i == 1 ? 5'000'000 : (i == 2 ? -100 : 0);
        data.customer_summaries.push_back(s);
    }
    auto v = make(FinanceTab::Receivables);
    EXPECT_EQ(kpi_values(*v)[0], QString::fromUtf8("45.000.000 đ"));
    EXPECT_EQ(kpi_values(*v)[1], QString::fromUtf8("5.000.000 đ"));
    ASSERT_NE(find(*v, "fin-ar-page-2"), nullptr);
    // Page indexes start at 0. With 45 rows, index 2 at 20 per page skips 40 and leaves rows 41 to
    // 45, hence five rows starting with "Minh Long 41".
    v->set_ar_page({2, 20});
    settle(*v);
    ASSERT_EQ(v->ar_page_rows.size(), 5u);
    auto* table = find<QTableView>(*v, "ar-table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 5);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), QString::fromUtf8("Minh Long 41"));

    // The stored page is beyond the matching rows once a search narrows them.
    {
        // With signals blocked the field's change handler does not run, so the new text meets the
        // old page index 2. That leaves the correction to the render itself. The unaccented text
        // also has to match "Ánh Dương".
        const QSignalBlocker block(v->ar_search_input);
        v->ar_search_input->setText(QStringLiteral("anh duong"));
    }
    v->render_finance_view();
    // Checked before settling: the render corrects the index directly. Five matches at 20 per page
    // fill one page, so index 2 falls back to 0.
    EXPECT_EQ(v->ar_page.page_index, 0u);
    settle(*v);
    EXPECT_EQ(kpi_values(*v)[0], QString::fromUtf8("5.000.000 đ"));
    EXPECT_EQ(find(*v, "fin-aging-kpis")->findChildren<QLabel*>("fin-kpi-hint")[0]->text(),
              QString::fromUtf8("Theo thực giao (DN) · 5 KH khớp bộ lọc"));
    EXPECT_EQ(find<QTableView>(*v, "ar-table")->model()->rowCount(), 5);
}

TEST_F(AgingTabsTest, PayablesTabWithItsPillsAndClear) {
    SupplierApSummary a = ss(1, "Hưng Thịnh", 2'000'000);
    a.overdue_ap = 500'000;
    a.total_po_value = 9'000'000;
    data.supplier_summaries = {a, ss(2, "Phú Cường", 0)};
    auto v = make(FinanceTab::Payables);
    ASSERT_NE(find(*v, "fin-ap-tab"), nullptr);
    // The cards show ordered, received, paid and outstanding. The overdue 500,000 is not a
    // headline value; it belongs in the last card's subtitle.
    EXPECT_EQ(kpi_values(*v), (QStringList{"9.000.000 đ", "0 đ", "0 đ", "2.000.000 đ"}));
    EXPECT_EQ(find<QTableView>(*v, "ap-table")->model()->rowCount(), 1);
    ASSERT_NE(find(*v, "ap-filter-chip-2"), nullptr);
    // This pill also admits the supplier who is owed nothing, so the table grows from one row to
    // two.
    static_cast<QAbstractButton*>(find(*v, "ap-filter-chip-2"))->click();
    settle(*v);
    EXPECT_EQ(find<QTableView>(*v, "ap-table")->model()->rowCount(), 2);
    ASSERT_NE(find(*v, "ap-clear-filters"), nullptr);
    ASSERT_NE(find(*v, "fin-ap-size-20"), nullptr);
    static_cast<QAbstractButton*>(find(*v, "ap-clear-filters"))->click();
    settle(*v);
    EXPECT_EQ(v->ap_filter, ApAgingFilter::WithDebt);
    // Back on the default filter with no search text there is nothing to clear, so the button goes
    // away.
    EXPECT_EQ(find(*v, "ap-clear-filters"), nullptr);
    v->ap_search_input->setText(QStringLiteral("zzz"));
    settle(*v);
    EXPECT_EQ(find<QLabel>(*v, "ap-empty-text")->text(),
              QString::fromUtf8("Không có nhà cung cấp nào khớp bộ lọc công nợ AP."));
    EXPECT_NE(find(*v, "ap-empty-clear-filters"), nullptr);
    EXPECT_EQ(find(*v, "fin-ap-prev"), nullptr);
}

}  // namespace
}  // namespace zarem::ui::finance
