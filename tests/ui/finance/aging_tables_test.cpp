// The aging tables' cells: what each describes for a row, by role, and what
// the row actions hand over.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/finance/aging_tables.h"
#include "ui/voucher_form/tones.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

// Checks the receivables and payables table models cell by cell: texts, badges, colours, weights,
// size hints and row actions. The small helpers build a customer row and flatten a cell into plain
// lists, while ar() and ap() load rows into a new model that shares the fixture's view. Actions
// are observed through hooks on that view, which record strings in calls, and through its route
// signal, which fills routes. Hooks have to be set or cleared before a cell is rendered, since
// they decide which button and entries it offers, and the tests run drain() before reading what
// was recorded.
CustomerCreditSummary customer(std::int64_t limit, std::int64_t outstanding, std::int64_t overdue = 0) {
    CustomerCreditSummary s;
    s.customer_id = 7;
    s.customer_name = "Công ty Ánh Dương";
    s.credit_limit = limit;
    s.outstanding_ar = outstanding;
    s.overdue_ar = overdue;
    return s;
}

QStringList texts(const AgingCell& c) {
    QStringList out;
    for (const auto& r : c.runs) out << r.text;
    return out;
}
QStringList badges(const AgingCell& c) {
    QStringList out;
    for (const auto& r : c.runs)
        if (r.badge) out << r.text;
    return out;
}
QStringList menu_labels(const AgingCell& c) {
    QStringList out;
    for (const auto& e : c.menu) out << e.label;
    return out;
}

class AgingTablesTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    // Built as Sales; SetUp changes the role to Accountant, the one that ar() and ap() use by
    // default.
    std::unique_ptr<FinanceView> view = std::make_unique<FinanceView>(database, UserRole::Sales);
    // Each hook appends one string, so a test can compare both which actions ran and in what
    // order.
    std::vector<std::string> calls;
    std::vector<app::ShellRoute> routes;
    const Theme& theme = current_theme();
    // The look of a cell with nothing to report: the muted colour at 45% opacity.
    Hsla faint = current_theme().muted_foreground.alpha_times(0.45f);
    Hsla danger = theme_tone_colors(BadgeTone::Danger).text;
    Hsla warning = theme_tone_colors(BadgeTone::Warning).text;

    void SetUp() override {
        view->role = UserRole::Accountant;
        // A voucher opened without a partner is recorded as -1, for example "voucher:ar:-1".
        view->hooks.open_multi_alloc_voucher_modal = [this](const std::string& d, std::optional<std::int64_t> p) {
            calls.push_back("voucher:" + d + ":" + std::to_string(p.value_or(-1)));
        };
        // The amount is recorded beside the id, so a test can tell an old copy of a row from a
        // reloaded one with other figures.
        view->hooks.open_customer_ar_dialog = [this](const CustomerCreditSummary& s) {
            calls.push_back("ar-dialog:" + std::to_string(s.customer_id) + ":" + std::to_string(s.outstanding_ar));
        };
        view->hooks.open_supplier_ap_dialog = [this](const SupplierApSummary& s) {
            calls.push_back("ap-dialog:" + std::to_string(s.supplier_id));
        };
        view->hooks.open_credit_terms_modal = [this](const Customer& c) {
            calls.push_back("credit:" + std::to_string(c.id));
        };
        view->hooks.export_ar_statement_document = [this](const CustomerCreditSummary& s, bool pdf) {
            calls.push_back(std::string(pdf ? "pdf:" : "xlsx:") + std::to_string(s.customer_id));
        };
        // Routes leave the view as a signal and not through a hook, so they are collected apart
        // from calls.
        QObject::connect(view.get(), &FinanceView::route_requested, view.get(),
                         [this](const app::ShellRoute& r) { routes.push_back(r); });
    }
    // Waits while the members still exist, so no background task outlives the view or the database
    // of its test.
    void TearDown() override { background_pool().waitForDone(); }
    void drain() {
        // Several rounds, because handling one event may post another.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Makes a new model that shares the fixture's view. The role is given to the model and may
    // differ from the view's, which the permission test uses.
    std::unique_ptr<ArAgingTableDelegate> ar(std::vector<ArAgingRow> rows, UserRole role = UserRole::Accountant) {
        auto m = std::make_unique<ArAgingTableDelegate>(view.get(), role);
        m->set_rows(std::move(rows));
        return m;
    }
    std::unique_ptr<ApAgingTableDelegate> ap(std::vector<SupplierApSummary> rows, UserRole role = UserRole::Accountant) {
        auto m = std::make_unique<ApAgingTableDelegate>(view.get(), role);
        m->set_rows(std::move(rows));
        return m;
    }
};

// Values are column positions, and the last name in each list is the column count, 8, which is
// also the first position out of range. The payables list starts at 1 because its column 0, the
// supplier's name, is written as a plain 0 in the tests.
enum ArCol { kCustomer = 0, kDelivered, kPaid, kCredit, kOutstanding, kOverdue, kAging, kActions, kArColumns };
// The payables show the vendor's credits beside what was paid.
enum ApCol { kApReceived = 1, kApPaid, kApCredit, kApOutstanding, kApOverdue, kApAging, kApActions, kApColumns };

TEST_F(AgingTablesTest, TheOverLimitBadgeAndTheOutstandingColour) {
    struct Case {
        const char* name;
        std::int64_t limit, outstanding, overdue, refund;
        QStringList badges;
        bool danger;
        int weight;
    };
    // A limit of 0 means no limit, so owing 900000000 earns no badge. Owing exactly 10000000
    // against a limit of 10000000 passes, and one more gives "VHM". Colour and weight follow
    // different rules: -50 outstanding with 10 overdue has the danger colour at weight 400, since
    // the weight looks at the outstanding amount and the colour also at the overdue one.
    const Case cases[] = {
        {"no limit owes much", 0, 900'000'000, 0, 0, {}, false, 700},
        {"at the limit", 10'000'000, 10'000'000, 0, 0, {}, false, 700},
        {"one over the limit", 10'000'000, 10'000'001, 0, 0, {"VHM"}, true, 700},
        {"refundable balance", 0, 0, 0, 5, {"Dư HT"}, false, 400},
        {"both badges", 1, 2, 0, 1, {"VHM", "Dư HT"}, true, 700},
        {"negative outstanding, overdue", 0, -50, 10, 0, {}, true, 400},
        {"nothing owed", 0, 0, 0, 0, {}, false, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomerCreditSummary s = customer(c.limit, c.outstanding, c.overdue);
        s.excess_over_orders = c.refund;
        auto m = ar({{std::nullopt, s}});
        const AgingCell name = m->render_ar_aging_cell(0, kCustomer);
        EXPECT_EQ(badges(name), c.badges);
        EXPECT_EQ(name.runs.front().text, QString::fromUtf8("Công ty Ánh Dương"));
        EXPECT_EQ(name.runs.front().weight, 600);
        // Run 0 is the name, so run 1 is the first badge; "VHM" comes ahead of "Dư HT" when a row
        // has both.
        if (c.badges.contains("VHM")) {
            EXPECT_EQ(*name.runs[1].badge, BadgeTone::Warning);
        }
        const AgingCell out = m->render_ar_aging_cell(0, kOutstanding);
        ASSERT_EQ(out.runs.size(), 1u);
        EXPECT_EQ(out.align, ColumnAlign::Right);
        EXPECT_TRUE(out.runs[0].tabular);
        EXPECT_EQ(out.runs[0].weight, c.weight);
        // Danger wins over the rest; otherwise an amount above 0 takes the normal text colour and
        // 0 or less is faint.
        EXPECT_EQ(out.runs[0].colour, c.danger ? danger : c.outstanding > 0 ? theme.foreground : faint);
    }
}

TEST_F(AgingTablesTest, AmountCellsAreFaintAtZeroOrBelow) {
    struct Case {
        std::int64_t value;
        Hsla delivered, paid, overdue;
        int overdue_weight;
    };
    // 1 is the smallest amount that counts. At 0 and at -3 a cell is faint, and the overdue one
    // also loses its bold weight.
    const Case cases[] = {
        {1, theme.foreground, theme.muted_foreground, danger, 700},
        {0, faint, faint, faint, 400},
        {-3, faint, faint, faint, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CustomerCreditSummary s = customer(0, 0, c.value);
        s.total_delivered_value = c.value;
        s.total_paid_ar = c.value;
        auto m = ar({{std::nullopt, s}});
        EXPECT_EQ(m->render_ar_aging_cell(0, kDelivered).runs[0].colour, c.delivered);
        EXPECT_EQ(m->render_ar_aging_cell(0, kPaid).runs[0].colour, c.paid);
        const AgingCell overdue = m->render_ar_aging_cell(0, kOverdue);
        EXPECT_EQ(overdue.runs[0].colour, c.overdue);
        EXPECT_EQ(overdue.runs[0].weight, c.overdue_weight);
        // A faint cell still prints its figure, so 0 reads "0 đ" and not a dash as in the aging
        // column.
        EXPECT_EQ(overdue.runs[0].text, QString::fromStdString(format_thousands_dot(c.value)) + QString::fromUtf8(" đ"));
    }
}

TEST_F(AgingTablesTest, TheAgingCellForms) {
    struct Case {
        std::int64_t b0, b31, b60;
        QStringList texts;
    };
    // A bucket counts when it is above 0. The 0–30 bucket is shown only when the two later ones
    // are empty, so 9 beside 2000000 over 60 days disappears; with nothing above 0 the cell is a
    // dash.
    const Case cases[] = {
        {0, 0, 0, {QString::fromUtf8("—")}},
        {-5, -1, 0, {QString::fromUtf8("—")}},
        // The figure and its "đ" never part at a line's end.
        {1'500'000, 0, 0, {QString::fromUtf8("0–30d: 1.500.000\u00A0đ")}},
        {9, 0, 2'000'000, {QString::fromUtf8(">60: 2.000.000")}},
        {9, 300'000, 0, {QString::fromUtf8("31-60: 300.000")}},
        {0, 300'000, 2'000'000, {QString::fromUtf8("31-60: 300.000"), QString::fromUtf8(">60: 2.000.000")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join("|").toStdString());
        CustomerCreditSummary s = customer(0, 1);
        s.bucket_0_30 = c.b0;
        s.bucket_31_60 = c.b31;
        s.bucket_over_60 = c.b60;
        const AgingCell cell = ar({{std::nullopt, s}})->render_ar_aging_cell(0, kAging);
        EXPECT_EQ(texts(cell), c.texts);
        if (c.b31 > 0) {
            EXPECT_EQ(cell.runs[0].colour, warning);
            EXPECT_EQ(cell.runs[0].weight, 500);
        }
        // The over-60 run is the last one, whether it stands alone at index 0 or after the 31–60
        // run.
        if (c.b60 > 0) {
            EXPECT_EQ(cell.runs.back().colour, danger);
            EXPECT_EQ(cell.runs.back().weight, 600);
        }
        if (c.b31 <= 0 && c.b60 <= 0) {
            EXPECT_EQ(cell.runs[0].colour, c.b0 > 0 ? theme.muted_foreground : faint);
        }
        // The AP table shares the forms.
        SupplierApSummary a;
        a.bucket_0_30 = c.b0;
        a.bucket_31_60 = c.b31;
        a.bucket_over_60 = c.b60;
        EXPECT_EQ(texts(ap({a})->render_ap_aging_cell(0, kApAging)), c.texts);
    }
}

// Buckets too wide for their cell side by side go one above the other,
// each whole ("31-6…" was all an overdue supplier showed), and the cell's
// text holds them one a line for its tooltip; where they fit they keep one line.
TEST_F(AgingTablesTest, AgingBucketsTooWideForTheirCellStackWhole) {
    struct Case {
        std::int64_t b0, b31, b60;
        int width;
        int lines;  // the least the cell asks, in lines
        const char* text;
    };
    // 178 px cannot hold both buckets on one line and 400 px can, with the same figures. The third
    // row has a single bucket that is still too wide: at 150 px it breaks after the colon, as the
    // number and its "đ" are joined by a no-break space.
    const Case cases[] = {
        {0, 216'428'500'000, 146'667'950'000, 178, 2, "31-60: 216.428.500.000\n>60: 146.667.950.000"},
        {0, 216'428'500'000, 146'667'950'000, 400, 1, "31-60: 216.428.500.000\n>60: 146.667.950.000"},
        {617'282'199'433, 0, 0, 150, 2, "0–30d: 617.282.199.433\u00A0đ"},
        {0, 300'000, 0, 178, 1, "31-60: 300.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width) + " px");
        SupplierApSummary a;
        a.company_name = "NCC";
        a.bucket_0_30 = c.b0;
        a.bucket_31_60 = c.b31;
        a.bucket_over_60 = c.b60;
        auto* model = new ApAgingTableDelegate(view.get(), UserRole::Accountant);
        model->set_rows({a});
        std::unique_ptr<QTableView> table(aging_table_view(model, QStringLiteral("ap-table"), nullptr));
        // The plain text does not depend on the width; it puts the buckets on separate lines even
        // when the cell paints them on one.
        EXPECT_EQ(model->ap_aging_cell_text(0, kApAging), QString::fromUtf8(c.text));
        // Asks the delegate directly for its size at a chosen width, so the table need not be
        // shown or laid out.
        QStyleOptionViewItem option;
        option.initFrom(table.get());
        // The view sets this flag when word wrap is on; here it has to be set by hand.
        option.features |= QStyleOptionViewItem::WrapText;
        option.rect = QRect(0, 0, c.width, 38);
        option.font = table->font();
        const QSize hint = table->itemDelegate()->sizeHint(option, model->index(0, kApAging));
        const int line = QFontMetrics(table->font()).lineSpacing();
        // A one-line cell may ask for at most the 38 px of the option. A stacked one must ask for
        // its lines plus 12 px: with a line spacing of 16 px, two lines need at least 44 px.
        if (c.lines == 1) {
            EXPECT_LE(hint.height(), 38) << "buckets that fit keep one line";
        } else {
            EXPECT_GE(hint.height(), c.lines * line + 12) << "the buckets are cut to fewer lines than they need";
        }
    }
}

// Rows of one company name on the shown page tell their suppliers apart:
// the contact person where it differs, else the account they are paid to,
// else the record's number; a name no other row reads stays as it is.
TEST_F(AgingTablesTest, SuppliersOfOneNameOnAPageAreToldApart) {
    struct Supplier {
        std::int64_t id;
        const char* company;
        const char* contact;
        const char* account;
    };
    struct Case {
        const char* what;
        std::vector<Supplier> rows;
        std::vector<const char*> shown;
    };
    // Names are compared without outer spaces and letter case, so "Công ty X" and "  công ty x "
    // clash, yet each is printed as it was entered. A contact equal to the company name says
    // nothing new, so the last case drops to the record numbers 7 and 9.
    const Case cases[] = {
        {"different names", {{1, "Công ty A", "An", ""}, {2, "Công ty B", "Bình", ""}}, {"Công ty A", "Công ty B"}},
        {"one company, two contacts",
         {{1, "Công ty CP Thiết bị Điện", "Trần Bình", ""}, {2, "Công ty CP Thiết bị Điện", "Lê Chi", ""}},
         {"Công ty CP Thiết bị Điện · Trần Bình", "Công ty CP Thiết bị Điện · Lê Chi"}},
        {"same name in other letters, no contact, accounts",
         {{1, "Công ty X", "", "0011"}, {2, "  công ty x ", "", "0022"}},
         {"Công ty X · STK 0011", "  công ty x  · STK 0022"}},
        {"nothing else to show", {{7, "Công ty X", "Công ty X", ""}, {9, "Công ty X", "", ""}},
         {"Công ty X · NCC #7", "Công ty X · NCC #9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SupplierApSummary> rows;
        for (const Supplier& r : c.rows) {
            SupplierApSummary a;
            a.supplier_id = r.id;
            a.company_name = r.company;
            // With a company name set, this field acts as the contact person.
            a.name = r.contact;
            a.bank_account_no = r.account;
            rows.push_back(a);
        }
        // The rows have to be in one model, since a name is extended only when another row reads
        // the same.
        auto m = ap(rows);
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            const int row = static_cast<int>(i);
            EXPECT_EQ(m->ap_aging_cell_text(row, 0), QString::fromUtf8(c.shown[i])) << "row " << row;
            EXPECT_EQ(m->render_ap_aging_cell(row, 0).runs.at(0).text, QString::fromUtf8(c.shown[i])) << "row " << row;
        }
    }
}

TEST_F(AgingTablesTest, SalesAndPurchasingSeeEmptyCellsAndOutOfRangeIsEmpty) {
    SupplierApSummary a;
    a.name = "NCC";
    a.outstanding_ap = 5;
    for (UserRole role : {UserRole::Sales, UserRole::Purchasing}) {
        // The roles go to the models alone while the view stays Accountant, so it is the model's
        // own role that empties the cells.
        auto m = ar({{std::nullopt, customer(0, 5)}}, role);
        auto p = ap({a}, role);
        for (int col = 0; col < kArColumns; ++col) EXPECT_TRUE(m->render_ar_aging_cell(0, col).empty()) << col;
        for (int col = 0; col < kApColumns; ++col) EXPECT_TRUE(p->render_ap_aging_cell(0, col).empty()) << col;
        // The plain text has no permission check.
        EXPECT_EQ(m->ar_aging_cell_text(0, kOutstanding), QString::fromUtf8("5 đ"));
    }
    // An Accountant's model, so the empty results below come from the positions and not from the
    // role.
    auto m = ar({{std::nullopt, customer(0, 5)}});
    EXPECT_TRUE(m->render_ar_aging_cell(1, kCustomer).empty());
    EXPECT_TRUE(m->render_ar_aging_cell(0, kArColumns).empty());
    EXPECT_TRUE(m->ar_aging_cell_text(0, kArColumns).isEmpty());
    EXPECT_TRUE(m->ar_aging_cell_text(-1, 0).isEmpty());
    // With no amount in its buckets the plain text is empty, though the painted cell would show a
    // dash.
    EXPECT_TRUE(m->ar_aging_cell_text(0, kAging).isEmpty());
    EXPECT_TRUE(m->ar_aging_cell_text(0, kActions).isEmpty());
}

TEST_F(AgingTablesTest, PlainTextsOfBothTables) {
    CustomerCreditSummary s = customer(0, 3'000'000, 1'000'000);
    s.total_delivered_value = 5'000'000;
    s.total_paid_ar = 2'000'000;
    auto m = ar({{std::nullopt, s}});
    // Listed in column order. No credit notes are set, so the fourth text is "0 đ".
    const QStringList expected = {QString::fromUtf8("Công ty Ánh Dương"), QString::fromUtf8("5.000.000 đ"),
                                  QString::fromUtf8("2.000.000 đ"), QString::fromUtf8("0 đ"),
                                  QString::fromUtf8("3.000.000 đ"), QString::fromUtf8("1.000.000 đ")};
    for (int col = 0; col < 6; ++col) EXPECT_EQ(m->ar_aging_cell_text(0, col), expected[col]);
    // The table's display role is the same text.
    EXPECT_EQ(m->index(0, kOutstanding).data().toString(), expected[kOutstanding]);

    // No company name is set, so column 0 falls back to the supplier's name.
    SupplierApSummary a;
    a.name = "Hưng Thịnh";
    a.total_received_value = 4'000'000;
    a.total_paid_ap = 1'000'000;
    a.outstanding_ap = 3'000'000;
    a.overdue_ap = 0;
    auto p = ap({a});
    EXPECT_EQ(p->ap_aging_cell_text(0, 0), QString::fromUtf8("Hưng Thịnh"));
    EXPECT_EQ(p->ap_aging_cell_text(0, 1), QString::fromUtf8("4.000.000 đ"));
    EXPECT_EQ(p->ap_aging_cell_text(0, kApOverdue), QString::fromUtf8("0 đ"));
}

// A supplier's row reads as a sum, as a customer's does: received less paid
// less the vendor's credits is what is owed, and below 0 it is his credit,
// shown as such. Once the credit had no column and a credit beyond the debt
// showed as "0 đ": GRN 2.231.250, paid 0, owed 0.
TEST_F(AgingTablesTest, ThePayableRowShowsTheVendorCreditAndACreditBeyondTheDebt) {
    struct Case {
        const char* name;
        std::int64_t received, paid, credits, outstanding, credit_balance;
        const char* outstanding_text;
    };
    // The first row is 4000000 - 1000000 = 3000000 owed. In the second, 2231250 - 12500000 is
    // -10268750, so the debt is 0 and the credit 10268750. In the third, paying 5000000 on 2435000
    // leaves a credit of 2565000.
    const Case cases[] = {
        {"plain", 4'000'000, 1'000'000, 0, 3'000'000, 0, "3.000.000 đ"},
        {"vendor credit above the debt", 2'231'250, 0, 12'500'000, 0, 10'268'750, "Dư có NCC: 10.268.750 đ"},
        {"overpayment kept as an advance", 2'435'000, 5'000'000, 0, 0, 2'565'000, "Dư có NCC: 2.565.000 đ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupplierApSummary a;
        a.name = "Hưng Thịnh";
        a.total_received_value = c.received;
        a.total_paid_ap = c.paid;
        a.total_vendor_credits = c.credits;
        a.outstanding_ap = c.outstanding;
        a.credit_balance = c.credit_balance;
        auto p = ap({a});
        EXPECT_EQ(p->headerData(kApCredit, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("Giảm trừ NCC"));
        EXPECT_EQ(p->ap_aging_cell_text(0, kApCredit),
                  QString::fromStdString(format_thousands_dot(c.credits)) + QString::fromUtf8(" đ"));
        EXPECT_EQ(p->ap_aging_cell_text(0, kApOutstanding), QString::fromUtf8(c.outstanding_text));
        EXPECT_EQ(texts(p->render_ap_aging_cell(0, kApOutstanding)), QStringList{QString::fromUtf8(c.outstanding_text)});
        // Checks the figures of the case itself: the debt less the credit balance must equal the
        // sum of the row, so a mistyped case shows up here.
        EXPECT_EQ(c.received - c.paid - c.credits, c.outstanding - c.credit_balance);
    }
}

// A row with a credit note reads as a sum: delivered less received less
// the credit note is what is still owed, each under its own header.
TEST_F(AgingTablesTest, TheReceivableRowShowsItsCreditNoteSoItAddsUp) {
    // 48620000 delivered, less 20000000 received and 6160000 in credit notes, leaves the 22460000
    // given here as outstanding.
    CustomerCreditSummary s = customer(0, 22'460'000);
    s.total_delivered_value = 48'620'000;
    s.total_paid_ar = 20'000'000;
    s.total_credit_notes = 6'160'000;
    auto m = ar({{std::nullopt, s}});
    struct Case {
        int column;
        const char* header;
        const char* text;
    };
    const Case cases[] = {
        {kDelivered, "Đã giao (DN)", "48.620.000 đ"},
        {kPaid, "Đã thu AR", "20.000.000 đ"},
        {kCredit, "Credit Note", "6.160.000 đ"},
        {kOutstanding, "Còn phải thu", "22.460.000 đ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->headerData(c.column, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8(c.header))
            << c.header;
        EXPECT_EQ(m->ar_aging_cell_text(0, c.column), QString::fromUtf8(c.text)) << c.header;
    }
    EXPECT_EQ(s.total_delivered_value - s.total_paid_ar - s.total_credit_notes, s.outstanding_ar);
}

TEST_F(AgingTablesTest, TheSupplierNameAndItsOpenOrders) {
    struct Case {
        const char* company;
        std::int64_t open;
        QStringList texts;
    };
    // A company name of spaces counts as empty and gives way to the name, while a real one keeps
    // its outer spaces. With 0 open orders there is no second run.
    const Case cases[] = {
        {"", 0, {"Hưng Thịnh"}},
        {"   ", 2, {"Hưng Thịnh", "2 PO"}},
        {"  Công ty HT  ", 1, {"  Công ty HT  ", "1 PO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.company);
        SupplierApSummary a;
        a.name = "Hưng Thịnh";
        a.company_name = c.company;
        a.open_po_count = c.open;
        auto p = ap({a});
        const AgingCell cell = p->render_ap_aging_cell(0, 0);
        EXPECT_EQ(texts(cell), c.texts);
        EXPECT_EQ(cell.runs[0].weight, 600);
        // Run 1 exists only for a supplier with open orders, so it may not be read otherwise.
        if (c.open > 0) {
            EXPECT_EQ(cell.runs[1].colour, theme.muted_foreground);
            EXPECT_DOUBLE_EQ(cell.runs[1].pixel_size, 10.5);
        }
        EXPECT_EQ(p->ap_aging_cell_text(0, 0), texts(cell).front());
    }
}

// Where the list wraps, a supplier's long name beside its open orders goes
// on to as many lines as it needs rather than ending in "…" after two (a
// customer's name in the receivables list reads whole the same way); a
// short one keeps its row one line high.
TEST_F(AgingTablesTest, ALongSupplierNameBesideItsOrdersWrapsWholeAsACustomersDoes) {
    struct Case {
        const char* name;
        int lines;  // the least height the cell asks, in lines of its font
    };
    // The line counts are lower bounds for a cell 220 px wide, so a font that needs more lines
    // still passes.
    const Case cases[] = {
        {"Hưng Thịnh", 1},
        {"Công ty CP Thiết bị Điện Công nghiệp Phương Nam", 2},
        {"Công ty Cổ phần Thương mại Dịch vụ Kỹ thuật Thiết bị Công nghiệp và Tự động hóa Đông Nam Á Toàn Cầu", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupplierApSummary a;
        a.company_name = c.name;
        a.open_po_count = 3;
        auto* model = new ApAgingTableDelegate(view.get(), UserRole::Accountant);
        model->set_rows({a});
        std::unique_ptr<QTableView> table(aging_table_view(model, QStringLiteral("ap-table"), nullptr));
        QStyleOptionViewItem option;
        option.initFrom(table.get());
        option.features |= QStyleOptionViewItem::WrapText;
        option.rect = QRect(0, 0, 220, 38);
        option.font = table->font();
        const QModelIndex index = model->index(0, 0);
        const QSize hint = table->itemDelegate()->sizeHint(option, index);
        // The name is drawn at weight 600, which is DemiBold, so it has to be measured in that
        // weight; the table's own font would give other widths.
        QFont name_font = table->font();
        name_font.setWeight(QFont::DemiBold);
        const QFontMetrics fm(name_font);
        const int line = fm.lineSpacing();
        if (c.lines == 1) {
            EXPECT_LE(hint.height(), 38) << "a short name keeps one line";
        } else {
            EXPECT_GT(hint.height(), 38) << "the long name is cut to one line's row";
            EXPECT_GE(hint.height(), c.lines * line) << "the name is cut to fewer lines than it needs";
            // Even on the whole cell's width, less the counts' room, it needs this many lines.
            const int whole = fm.boundingRect(QRect(0, 0, 220 - 16, 10000), Qt::TextWordWrap, QString::fromUtf8(c.name)).height();
            EXPECT_GE(hint.height(), whole) << "the name is cut to fewer lines than it needs";
        }
    }
}

TEST_F(AgingTablesTest, ActionsByRoleAndCustomerRecord) {
    Customer record;
    record.id = 7;
    struct Case {
        UserRole role;
        bool with_record;
        QString button;
        QStringList menu;
    };
    const QString detail = QString::fromUtf8("Chi tiết Công nợ AR");
    const QString credit = QString::fromUtf8("Sửa hạn mức tín dụng");
    const QString pdf = QString::fromUtf8("Đối chiếu CN (PDF)");
    const QString xlsx = QString::fromUtf8("Đối chiếu CN (Excel)");
    const QString open = QString::fromUtf8("Mở Hồ sơ KH");
    // The credit entry needs the customer's record, because its hook takes a Customer; without one
    // the other four entries stay in the same order.
    const Case cases[] = {
        {UserRole::Accountant, true, "ar-tbl-pay-0", {detail, credit, pdf, xlsx, open}},
        {UserRole::Accountant, false, "ar-tbl-pay-0", {detail, pdf, xlsx, open}},
        {UserRole::Manager, true, "ar-tbl-pay-0", {detail, credit, pdf, xlsx, open}},
        {UserRole::Admin, true, "ar-tbl-pay-0", {detail, credit, pdf, xlsx, open}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(user_role_code(c.role)) + (c.with_record ? " with record" : " without"));
        view->role = c.role;
        auto m = ar({{c.with_record ? std::optional(record) : std::nullopt, customer(0, 1)}}, c.role);
        const AgingCell cell = m->render_ar_aging_cell(0, kActions);
        ASSERT_TRUE(cell.button);
        EXPECT_EQ(cell.button->id, c.button);
        EXPECT_EQ(cell.button->label, QString::fromUtf8("Thu tiền"));
        EXPECT_EQ(cell.menu_id, QStringLiteral("ar-more-0"));
        EXPECT_EQ(menu_labels(cell), c.menu);
    }
    // Without the recording flag the button leads to the detail dialog; an
    // entry whose target is absent is left out.
    view->hooks.open_multi_alloc_voucher_modal = {};
    view->hooks.export_ar_statement_document = {};
    auto m = ar({{record, customer(0, 1)}});
    const AgingCell cell = m->render_ar_aging_cell(0, kActions);
    EXPECT_EQ(cell.button->id, QStringLiteral("ar-tbl-view-0"));
    EXPECT_EQ(cell.button->label, QString::fromUtf8("Chi tiết"));
    // The PDF and Excel entries share one hook, so clearing it removes both.
    EXPECT_EQ(menu_labels(cell), (QStringList{detail, credit, open}));
}

TEST_F(AgingTablesTest, EachActionActsOnTheRowCopyTakenWhenDrawn) {
    Customer record;
    record.id = 7;
    auto m = ar({{record, customer(0, 111)}});
    // Rendered before the rows change, so the button and the entries must hold their own data.
    const AgingCell cell = m->render_ar_aging_cell(0, kActions);
    // A reload replaces the rows before the user picks an entry.
    CustomerCreditSummary later = customer(0, 999);
    later.customer_id = 8;
    // The replacement differs in id, amount and record, so any look-up of the current row would
    // show in the recorded calls.
    m->set_rows({{std::nullopt, later}});
    cell.button->on_click();
    for (const auto& e : cell.menu) e.on_click();
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"voucher:ar:7", "ar-dialog:7:111", "credit:7", "pdf:7", "xlsx:7"}));
    // The fifth entry opens the customer's record through a route, so it is in routes and not in
    // calls.
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::Customers);
    EXPECT_EQ(routes[0].id, 7);
    EXPECT_EQ(routes[0].search, "Công ty Ánh Dương");
}

TEST_F(AgingTablesTest, SupplierActions) {
    SupplierApSummary a;
    a.supplier_id = 4;
    a.name = "Hưng Thịnh";
    a.company_name = "Công ty Hưng Thịnh";
    for (UserRole role : {UserRole::Admin, UserRole::Manager, UserRole::Accountant}) {
        view->role = role;
        const AgingCell cell = ap({a}, role)->render_ap_aging_cell(0, kApActions);
        EXPECT_EQ(cell.button->id, QStringLiteral("ap-tbl-pay-0"));
        EXPECT_EQ(cell.button->label, QString::fromUtf8("Chi AP"));
        EXPECT_EQ(cell.menu_id, QStringLiteral("ap-more-0"));
        // The list is the same for the three roles and, unlike the customer's, has no credit or
        // statement entries.
        EXPECT_EQ(menu_labels(cell),
                  (QStringList{QString::fromUtf8("Chi tiết AP & Đơn mua PO"), QString::fromUtf8("Mở Nhà cung cấp")}));
    }
    // The model is gone after this line, and the clicks must still work, so the cell's handlers
    // may not lean on it.
    const AgingCell cell = ap({a})->render_ap_aging_cell(0, kApActions);
    cell.button->on_click();
    for (const auto& e : cell.menu) e.on_click();
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"voucher:ap:4", "ap-dialog:4"}));
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].kind, app::ShellRoute::Kind::Supplier);
    EXPECT_EQ(routes[0].id, 4);
    EXPECT_EQ(routes[0].search, "Công ty Hưng Thịnh");

    // Without the voucher hook the button changes its id and opens the supplier dialog instead.
    view->hooks.open_multi_alloc_voucher_modal = {};
    const AgingCell view_only = ap({a})->render_ap_aging_cell(0, kApActions);
    EXPECT_EQ(view_only.button->id, QStringLiteral("ap-tbl-view-0"));
    calls.clear();
    view_only.button->on_click();
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"ap-dialog:4"}));
}

TEST_F(AgingTablesTest, TheTableWidgetCarriesTheButtonsAndTheFixedActionsColumn) {
    auto* m = new ArAgingTableDelegate(view.get(), UserRole::Accountant);
    // Two rows, because widget names end in the row's position: the second row's button is
    // "ar-tbl-pay-1".
    m->set_rows({{std::nullopt, customer(0, 1)}, {std::nullopt, customer(0, 2)}});
    std::unique_ptr<QTableView> table(aging_table_view(m, QStringLiteral("ar-table"), nullptr));
    EXPECT_EQ(table->model(), m);
    EXPECT_NE(table->findChild<QPushButton*>("ar-tbl-pay-1"), nullptr);
    auto* more = table->findChild<QToolButton*>("ar-more-0");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->menu()->actions().size(), 4);  // no customer record: no credit entry
    // The user cannot resize the actions column, while the name column can be dragged.
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(kActions), QHeaderView::Fixed);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(kCustomer), QHeaderView::Interactive);
    // The aging column's starting width is the 178 px that the stacking test measures at.
    EXPECT_EQ(table->horizontalHeader()->sectionSize(kAging), 178);
    EXPECT_FALSE(table->isSortingEnabled());
}

}  // namespace
}  // namespace zarem::ui::finance
