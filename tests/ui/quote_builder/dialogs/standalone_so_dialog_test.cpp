// The direct sales-order dialog on a view over a temp database: the opening
// load and the searches with their generations, the line table and its
// chips, the creation and the escalation of a refused order.
#include "ui/quote_builder/dialogs/standalone_so_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/b2b_ops/credit_summaries.h"
#include "dialog_test_support.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/list/so_row_actions.h"
#include "ui/quote_builder/list/so_table_model.h"

#include "support/bare_rows.h"
namespace zarem::ui::quote_builder {
namespace {

using testing::settle;
using testing::wait_until;

// Builds a customer for the answers the tests feed to the dialog. Only the id, name and phone are
// set; the phone is empty unless given.
Customer customer(std::int64_t id, const char* name, const char* phone = "") {
    Customer c;
    c.id = id;
    c.name = name;
    c.phone = phone;
    return c;
}

// What a customer owes, as the credit warning reads it.
b2b::CustomerCreditSummary credit(std::int64_t id, std::int64_t outstanding = 0, std::int64_t overdue = 0,
                                  std::int64_t limit = 0) {
    // Overdue is given beside the outstanding amount and not derived from it: credit(1, 15498934,
    // 15498934) is a debt that is overdue in full, and credit(2) is a customer who owes nothing.
    b2b::CustomerCreditSummary s;
    s.customer_id = id;
    s.outstanding_ar = outstanding;
    s.overdue_ar = overdue;
    s.credit_limit = limit;
    return s;
}

// The dialog gets its data through the functions in standalone_so_sources(), which tests replace
// to fix an answer or hold it back. Those functions outlive a single test, so the fixture saves
// them before a test runs and puts them back afterwards. Widgets are reached by object name
// through child(), click() and text_of().
class StandaloneSoDialogTest : public testing::OrderDialogTest {
protected:
    void SetUp() override {
        // The base comes first, since exec() below needs its database.
        OrderDialogTest::SetUp();
        saved_sources = standalone_so_sources();
        // The item has 10 in stock and 4 reserved, so 6 are free to order. Its cost of 600000 lies
        // under the price of 1000000, which the price refusal test changes.
        exec("INSERT INTO customers (id, name, company_name, phone) VALUES (1, 'Anh Minh', 'Công ty Minh Long', '0901');"
             "INSERT INTO customers (id, name, tax_code) VALUES (2, 'Chị Lan', '0312345678');"
             "INSERT INTO catalog_items (id, sku, name, unit, sell_price, cost_price, stock_qty, reserved_qty) "
             "  VALUES (1, 'B-1', 'Bơm', 'Cái', 1000000, 600000, 10, 4);");
    }
    void TearDown() override {
        // The gate is opened before anything else: a held load loops until it is set, and
        // waitForDone below would otherwise not return.
        if (gate) gate->store(true);
        // Closes a dialog that is still open, be it left so by the test on purpose or after a
        // failed assertion.
        if (auto* d = dialog()) {
            settle();
            d->reject();
        }
        settle();
        standalone_so_sources() = saved_sources;
        // Background work must have ended before the base takes down what that work may still be
        // using.
        ui::background_pool().waitForDone();
        OrderDialogTest::TearDown();
    }
    StandaloneSoDialog* dialog() {
        // Null when no such dialog is open, which makes this usable both to wait for the opening
        // and to wait for the closing.
        return dynamic_cast<StandaloneSoDialog*>(testing::find_dialog(kStandaloneSoDialogId));
    }
    StandaloneSoDialog* open_blank(std::optional<std::int64_t> customer_id = std::nullopt) {
        // The wait is an EXPECT because a function that returns a value cannot use ASSERT. On a
        // timeout the result is null, so callers check it before going on.
        open_blank_standalone_so_dialog(*view, customer_id);
        StandaloneSoDialog* d = nullptr;
        EXPECT_TRUE(wait_until([&] { return (d = dialog()) != nullptr; }));
        return d;
    }
    template <class W>
    W* child(const QString& id) {
        // Searches afresh on each call. Line and customer rows come and go during a test, so a
        // pointer kept from before a click may no longer be valid.
        auto* d = dialog();
        return d ? d->findChild<W*>(id) : nullptr;
    }
    void click(const QString& id) {
        auto* b = child<QPushButton>(id);
        ASSERT_NE(b, nullptr) << id.toStdString();
        // A click on a disabled button does nothing. Checking here names the button instead of
        // letting a later comparison fail.
        ASSERT_TRUE(b->isEnabled()) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QString text_of(const QString& id) {
        // Tries an input field first, then a label. A widget that is not there gives "<missing>",
        // so it does not pass for an empty field.
        if (auto* e = child<QLineEdit>(id)) return e->text();
        if (auto* l = child<QLabel>(id)) return l->text();
        return QStringLiteral("<missing>");
    }
    // A load that waits for the test to let it through.
    void hold_opening_load(StandaloneSoLoad answer) {
        // The flag is shared with the load function, which keeps its own reference and so can read
        // it safely for as long as it runs.
        gate = std::make_shared<std::atomic<bool>>(false);
        // Must be installed before the dialog is opened, since opening starts the load. The
        // function blocks its thread until the gate is set, and the answer is copied into it.
        standalone_so_sources().load = [g = gate, answer](const db::SharedDatabase&, UserRole, const std::string&) {
            while (!g->load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return answer;
        };
    }

    StandaloneSoSources saved_sources;
    // Null in tests that do not call hold_opening_load, hence the check in TearDown.
    std::shared_ptr<std::atomic<bool>> gate;
};

TEST_F(StandaloneSoDialogTest, SectionsFollowTheRole) {
    struct Case {
        UserRole role;
        const char* heading;
        bool free_line;
        const char* empty_text;
    };
    // The two roles differ in one right, the free line, and the heading and the empty-list hint
    // have to agree with it.
    const std::vector<Case> cases = {
        {UserRole::Sales, "3. Thêm hạng mục (Từ Kho Vật tư)", false,
         "Chưa có dòng hàng nào. Nhấp chọn vật tư từ Kho ở mục 3 để thêm vào đơn."},
        {UserRole::Manager, "3. Thêm hạng mục (Từ Kho hoặc Tự do)", true,
         "Chưa có dòng hàng nào. Nhấp chọn vật tư từ Kho hoặc bấm \"+ Dòng tự do\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        set_quotes_view_role(*view, c.role);
        view->user_id = "u-1";
        StandaloneSoDialog* d = open_blank();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(text_of("sso-add-heading").toStdString(), c.heading);
        // Compares presence and not the enabled state: for a role without the right the button
        // must not exist at all.
        EXPECT_EQ(child<QPushButton>("sso-add-custom-line") != nullptr, c.free_line);
        EXPECT_EQ(text_of("sso-lines-empty").toStdString(), c.empty_text);
        EXPECT_FALSE(child<QPushButton>("sso-confirm")->isEnabled());  // no lines
        settle();
        d->reject();
        // The next role must not find this dialog, whose sections were built for the previous one.
        ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    }
    // A role that may not create orders gets a warning and no dialog.
    set_quotes_view_role(*view, UserRole::Accountant);
    // Called directly, because open_blank() expects a dialog to appear.
    open_blank_standalone_so_dialog(*view, std::nullopt);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(testing::toast_texts(view.get()).back(), "Vai trò hiện tại không có quyền tạo Đơn hàng (SO).");
}

TEST_F(StandaloneSoDialogTest, WalkInOrderFromTheCatalogIsStoredWithoutCustomer) {
    StandaloneSoDialog* d = open_blank();
    ASSERT_NE(d, nullptr);
    // The catalog rows arrive with the opening load, so they are waited for. The customers come
    // with the same load, and their second row shows that both seeded customers are listed.
    ASSERT_TRUE(wait_until([&] { return child<QPushButton>("sso-cat-pick-0") != nullptr; }));
    ASSERT_NE(child<QPushButton>("sso-cust-pick-1"), nullptr);
    click("sso-cat-pick-0");
    EXPECT_EQ(text_of("sso-line-name-0"), QStringLiteral("Bơm"));
    EXPECT_EQ(text_of("sso-line-price-0"), QStringLiteral("1.000.000"));
    child<QLineEdit>("sso-line-qty-0")->setText(QStringLiteral("2"));
    // 2 × 1000000 = 2000000, and the 10 % VAT a new line starts with makes 2200000.
    EXPECT_EQ(text_of("sso-total"), QStringLiteral("Tổng: 2.200.000 đ"));
    // No discount reads as nothing taken off, not "-0".
    EXPECT_EQ(text_of("sso-discount-total"), QStringLiteral("CK: 0 đ"));
    // The field starts in percent mode, and the base is the amount before VAT: 10 % of 2000000 is
    // 200000.
    child<QLineEdit>("sso-discount")->setText(QStringLiteral("10"));
    EXPECT_EQ(text_of("sso-discount-total"), QStringLiteral("CK: -200.000 đ"));
    // Back to zero, so that the deposit and the stored total below are worked out from the full
    // 2200000.
    child<QLineEdit>("sso-discount")->setText(QStringLiteral("0"));
    EXPECT_EQ(text_of("sso-discount-total"), QStringLiteral("CK: 0 đ"));
    // The spaces around the number are deliberate input: the stored value further down has none.
    child<QLineEdit>("sso-po")->setText(QStringLiteral(" PO-KH-9 "));
    click("sso-dep-pct-50");
    // Half of the total with VAT: 2200000 / 2 = 1100000.
    EXPECT_EQ(text_of("sso-deposit"), QStringLiteral("1.100.000"));
    click("sso-confirm");
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr; }));
    settle();
    // No customer was picked, so the order has a null id and the fixed walk-in name.
    EXPECT_EQ(text("SELECT customer_id IS NULL FROM sales_orders"), "1");
    EXPECT_EQ(text("SELECT customer_name FROM sales_orders"), "Khách lẻ");
    EXPECT_EQ(text("SELECT customer_po_no FROM sales_orders"), "PO-KH-9");
    EXPECT_EQ(text("SELECT status FROM sales_orders"), "confirmed");
    EXPECT_EQ(text("SELECT deposit_required FROM sales_orders"), "1100000");
    EXPECT_EQ(text("SELECT total_amount FROM sales_orders"), "2200000");
    // Creating the order reserves the ordered 2 at once, out of the 6 that are free.
    EXPECT_EQ(text("SELECT reserved_qty FROM sales_order_items"), "2.0");
    // The code is generated when the order is stored, so it is read back to build the expected
    // message.
    const std::string code = text("SELECT so_code FROM sales_orders");
    EXPECT_EQ(testing::toast_texts(view.get()).back(), "Đã tạo Đơn hàng trực tiếp " + code + ".");
    // After the order is created the view stands on the sales-order tab.
    EXPECT_EQ(view->tab, kSalesOrderTab);
}

TEST_F(StandaloneSoDialogTest, ChecksShowInTheErrorBoxAndWriteNothing) {
    // The free lines used below are not offered to the Sales role.
    set_quotes_view_role(*view, UserRole::Manager);
    StandaloneSoDialog* d = open_blank();
    ASSERT_NE(d, nullptr);
    click("sso-add-custom-line");
    click("sso-add-custom-line");
    // Both lines are now wrong, the first by its quantity and the second by its missing name. One
    // message is shown at a time, and rows count from 0 in object names but from 1 in messages.
    child<QLineEdit>("sso-line-name-0")->setText(QStringLiteral("Lắp đặt"));
    child<QLineEdit>("sso-line-qty-0")->setText(QStringLiteral("0"));
    const std::string before = snapshot();
    click("sso-confirm");
    EXPECT_EQ(text_of("sso-dialog-error"), QStringLiteral("Số lượng dòng #1 phải lớn hơn 0."));
    child<QLineEdit>("sso-line-qty-0")->setText(QStringLiteral("1"));
    click("sso-confirm");
    EXPECT_EQ(text_of("sso-dialog-error"), QStringLiteral("Vui lòng nhập Tên hàng hóa ở dòng #2."));
    // Deletes the nameless second line; its widgets must be gone straight away, before any events
    // are run.
    click("sso-del-line-1");
    EXPECT_EQ(child<QLineEdit>("sso-line-name-1"), nullptr);
    settle();
    EXPECT_EQ(snapshot(), before);
    // Both confirms were refused before any background task was started, so the refusals come from
    // the form's own checks.
    EXPECT_EQ(d->tasks_started(), 0u);
}

TEST_F(StandaloneSoDialogTest, VatChipRewritesEveryLineAndDiscountModeResets) {
    set_quotes_view_role(*view, UserRole::Manager);
    ASSERT_NE(open_blank(), nullptr);
    click("sso-add-custom-line");
    click("sso-add-custom-line");
    // One line is set apart by hand, to show that the chip overwrites an edited rate as well as an
    // untouched one.
    child<QLineEdit>("sso-line-vat-1")->setText(QStringLiteral("5"));
    click("sso-vat-8");
    EXPECT_EQ(text_of("sso-line-vat-0"), QStringLiteral("8"));
    EXPECT_EQ(text_of("sso-line-vat-1"), QStringLiteral("8"));
    EXPECT_TRUE(child<QPushButton>("sso-vat-8")->isChecked());
    EXPECT_FALSE(child<QPushButton>("sso-vat-10")->isChecked());
    // A line added after the chip was used starts with the chip's rate, not with the usual 10.
    click("sso-add-custom-line");
    EXPECT_EQ(text_of("sso-line-vat-2"), QStringLiteral("8"));

    auto* discount = child<QLineEdit>("sso-discount");
    // Changing the mode must clear the number, or 15 percent would turn into an amount of 15 đ.
    discount->setText(QStringLiteral("15"));
    click("sso-disc-amt");
    EXPECT_EQ(discount->text(), QStringLiteral("0"));
    discount->setText(QStringLiteral("100"));
    click("sso-disc-amt");  // already active: nothing changes
    EXPECT_EQ(discount->text(), QStringLiteral("100"));
    EXPECT_TRUE(child<QPushButton>("sso-disc-amt")->isChecked());
    click("sso-disc-pct");
    EXPECT_EQ(discount->text(), QStringLiteral("0"));
    EXPECT_TRUE(child<QPushButton>("sso-disc-pct")->isChecked());
    EXPECT_FALSE(child<QPushButton>("sso-disc-amt")->isChecked());

    // The deposit chips follow the total: 50 % of 1 000 001, and of nothing.
    for (int i = 0; i < 3; ++i) child<QLineEdit>(indexed_id("sso-line-vat", i))->setText(QStringLiteral("0"));
    // With VAT at 0 and a quantity of 1 the total is the price itself. Half of 1000001 is
    // 500000.5, which is rounded up to 500001.
    child<QLineEdit>("sso-line-price-0")->setText(QStringLiteral("1000001"));
    click("sso-dep-pct-50");
    EXPECT_EQ(text_of("sso-deposit"), QStringLiteral("500.001"));
    // The other two lines have no price, so the total is now zero and the chip must replace the
    // earlier deposit with 0.
    child<QLineEdit>("sso-line-price-0")->setText(QStringLiteral("0"));
    click("sso-dep-pct-50");
    EXPECT_EQ(text_of("sso-deposit"), QStringLiteral("0"));
}

TEST_F(StandaloneSoDialogTest, AnOlderSearchResultIsDropped) {
    // The replaced search finds nothing, so any customer that appears later comes from the direct
    // calls below.
    standalone_so_sources().search_customers = [](const db::SharedDatabase&, const std::string&) {
        return std::vector<Customer>{};
    };
    StandaloneSoDialog* d = open_blank();
    ASSERT_NE(d, nullptr);
    settle();
    auto* search = child<QLineEdit>("sso-cust-search");
    QTest::keyClicks(search, QStringLiteral("ab"));
    settle();
    // Each typed letter starts a search of its own and raises the generation by one: "a" is 1 and
    // "ab" is 2.
    ASSERT_EQ(d->state().customer_search_generation.value(), 2u);
    // Stands for the answer to "a" arriving after "ab" was typed. Its generation 1 is not the
    // current 2, so the list stays as it was.
    d->apply_standalone_so_customer_search(1, {customer(8, "Cũ")});
    EXPECT_TRUE(d->state().customers.empty());
    // The number matches the current generation, so this list is taken over and the loading state
    // ends.
    d->apply_standalone_so_customer_search(2, {customer(9, "Mới", "0988")});
    ASSERT_EQ(d->state().customers.size(), 1u);
    EXPECT_EQ(d->state().customers[0].id, 9);
    EXPECT_FALSE(d->state().customers_loading);
    auto* row = child<QPushButton>("sso-cust-pick-0");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(text_of("sso-cust-selected"), QStringLiteral("Đã chọn: Mới"));
    // Clearing drops the choice but keeps the search result, so its row can be picked again.
    click("sso-clear-cust");
    EXPECT_FALSE(d->state().selected_customer.has_value());
    EXPECT_NE(child<QPushButton>("sso-cust-pick-0"), nullptr);  // the current list again
}

// The search with its list and the chosen customer take turns in one room:
// whatever the search finds, a pick and "× Đổi khách hàng" move nothing
// under them, so the next click lands where the user aims.
TEST_F(StandaloneSoDialogTest, TheCustomerPartsShareOneRoomThroughSearchesAndPicks) {
    StandaloneSoDialog* d = open_blank();
    ASSERT_NE(d, nullptr);
    d->resize(d->width(), 900);  // all of the form in view, none of it scrolled away
    ASSERT_TRUE(wait_until([&] { return !d->state().customers_loading; }));
    settle();
    // Twelve customers, "Khách 0" to "Khách 11", with a phone number on every second one, so the
    // rows differ in content.
    std::vector<Customer> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(customer(20 + i, fmt::format("Khách {}", i).c_str(), i % 2 ? "0909" : ""));
    auto answer = std::make_shared<std::vector<Customer>>();
    // Returns whatever the current step has put into the shared list, so one replacement serves
    // all searches.
    standalone_so_sources().search_customers = [answer](const db::SharedDatabase&, const std::string&) {
        return *answer;
    };
    // Builds a step that sets the answer, then types one letter to start a search. The answer is
    // set first, so the search started by that key finds it. The customers are copied into the
    // step because it runs later.
    const auto found = [&, answer](std::vector<Customer> customers) {
        return [d, answer, customers] {
            *answer = customers;
            QTest::keyClick(d->findChild<QLineEdit*>(QStringLiteral("sso-cust-search")), Qt::Key_A);
            ASSERT_TRUE(wait_until([&] { return !d->state().customers_loading; }));
        };
    };
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // The order matters. Twelve customers must be listed again before the picks, because row 11
    // exists only in that list, and a clear must come between two picks to bring the rows back.
    const std::vector<Step> steps = {
        {"twelve found", found(many)},
        {"one found", found({customer(9, "Mới", "0988")})},
        {"none found", found({})},
        {"twelve again", found(many)},
        {"the first picked", [&] { click(QStringLiteral("sso-cust-pick-0")); }},
        {"cleared", [&] { click(QStringLiteral("sso-clear-cust")); }},
        {"the last picked", [&] { click(QStringLiteral("sso-cust-pick-11")); }},
    };
    // Position on screen together with size, so a shift, a scroll and a resize all show up as a
    // difference.
    const auto place = [&](const char* id) {
        QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(id));
        return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect po = place("sso-po");
    const QRect confirm = place("sso-confirm");
    // A missing widget gives an empty rectangle, and two empty rectangles are equal. Without this
    // check the loop could pass with nothing to compare.
    ASSERT_TRUE(po.isValid());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        settle();
        EXPECT_EQ(place("sso-po"), po) << step.what << ": the order's fields moved";
        EXPECT_EQ(place("sso-confirm"), confirm) << step.what << ": the footer moved";
        if (const QByteArray dir = qgetenv("ZAREM_SCREENSHOT_DIR"); !dir.isEmpty())
            d->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/sso_customer_%1.png").arg(QString::fromLatin1(step.what).replace(u' ', u'_')));
    }
    // Shows that the last click really reached row 11 of the list.
    EXPECT_EQ(text_of("sso-cust-selected"), QStringLiteral("Đã chọn: Khách 11"));
}

TEST_F(StandaloneSoDialogTest, TheOpeningLoadAfterASearchKeepsTheSearchButInstallsTheFigures) {
    StandaloneSoLoad answer;
    answer.customers = {customer(1, "Anh Minh"), customer(2, "Chị Lan")};
    // The customer owes 5000 against a limit of 1000, which is enough for a credit warning once he
    // is picked.
    b2b::CustomerCreditSummary s;
    s.customer_id = 2;
    s.credit_limit = 1000;
    s.outstanding_ar = 5000;
    answer.credit_summaries[2] = s;
    hold_opening_load(answer);
    standalone_so_sources().search_customers = [](const db::SharedDatabase&, const std::string&) {
        return std::vector<Customer>{customer(2, "Chị Lan")};
    };
    // Opens with customer 2 preset, but the load that would choose him is still held by the gate.
    StandaloneSoDialog* d = open_blank(2);
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(child<QLineEdit>("sso-cust-search"), QStringLiteral("Lan"));
    // The search ends the loading state by itself, while the opening load is still waiting.
    ASSERT_TRUE(wait_until([&] { return !d->state().customers_loading; }));
    gate->store(true);
    // The figures come only from the opening load, so their arrival is the sign that it has been
    // applied.
    ASSERT_TRUE(wait_until([&] { return !d->state().credit_summaries.empty(); }));
    settle();
    // The search result stays, the preset is not forced on a user who searched.
    ASSERT_EQ(d->state().customers.size(), 1u);
    EXPECT_FALSE(d->state().selected_customer.has_value());
    EXPECT_TRUE(d->state().credit_summaries.contains(2));
    // Picking the customer now shows the credit warning.
    click("sso-cust-pick-0");
    EXPECT_NE(d->findChild<QWidget*>("so-credit-warning"), nullptr);
}

TEST_F(StandaloneSoDialogTest, APresetCustomerIsChosenOnArrivalUnlessTheUserChoseFirst) {
    StandaloneSoDialog* d = open_blank(2);
    ASSERT_NE(d, nullptr);
    // The preset is only an id at first; the choice is made when the load brings the customer with
    // that id.
    ASSERT_TRUE(wait_until([&] { return d->state().selected_customer.has_value(); }));
    EXPECT_EQ(d->state().selected_customer->id, 2);
    EXPECT_EQ(text_of("sso-cust-selected"), QStringLiteral("Đã chọn: Chị Lan"));
    // A later load leaves the user's own choice alone.
    click("sso-clear-cust");
    ASSERT_TRUE(wait_until([&] { return child<QPushButton>("sso-cust-pick-0") != nullptr; }));
    // The test does not rely on the order of the list, so it looks up the row of customer 1. If he
    // were absent, the index would be the size of the list and click() would fail on a button that
    // does not exist.
    const auto customers = d->state().customers;
    const std::size_t minh =
        std::find_if(customers.begin(), customers.end(), [](const Customer& c) { return c.id == 1; }) - customers.begin();
    click(indexed_id("sso-cust-pick", minh));
    // Applies a second load by hand with the same customers. The dialog still has preset 2, which
    // must not replace the customer the user has picked.
    StandaloneSoLoad again;
    again.customers = customers;
    d->apply_standalone_so_load(again);
    EXPECT_EQ(d->state().selected_customer->id, 1);
}

TEST_F(StandaloneSoDialogTest, APriceRefusalOffersTheQuotationAndCarriesTheLines) {
    // The walk-in test orders this item at the same price with a cost of 600000 and goes through.
    // With the cost at 0 the confirm below is refused.
    exec("UPDATE catalog_items SET cost_price = 0 WHERE id = 1");
    set_quotes_view_role(*view, UserRole::Sales);
    view->user_id = "u-sales";
    view->user_name = "Nhân viên A";
    StandaloneSoDialog* d = open_blank(1);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(wait_until([&] { return child<QPushButton>("sso-cat-pick-0") != nullptr; }));
    ASSERT_TRUE(d->state().selected_customer.has_value());
    click("sso-cat-pick-0");
    child<QLineEdit>("sso-line-qty-0")->setText(QStringLiteral("3"));
    child<QPlainTextEdit>("sso-note")->setPlainText(QStringLiteral(" Giao gấp "));
    // The button exists from the start but stays hidden until an order has been refused.
    EXPECT_FALSE(child<QPushButton>("sso-escalate-to-quote")->isVisible());
    const std::string before = snapshot();
    click("sso-confirm");
    // The refusal arrives from a background task, so the test waits until the dialog is idle and
    // has an error.
    ASSERT_TRUE(wait_until([&] { return !d->busy() && d->error().has_value(); }));
    EXPECT_NE(d->error()->find("Chính sách duyệt giá chặn tạo Đơn hàng trực tiếp (SO)"), std::string::npos) << *d->error();
    // A refused order must leave no trace in the database, neither an order nor a reservation.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(child<QPushButton>("sso-escalate-to-quote")->isVisible());
    EXPECT_EQ(testing::toast_texts(view.get()).back(), *d->error());  // a warning, as it stands

    click("sso-escalate-to-quote");
    // The dialog closes and the view moves to the builder; both are waited for, as the lines are
    // checked there.
    ASSERT_TRUE(wait_until([&] { return dialog() == nullptr && view->tab == kBuilderTab; }));
    settle();
    ASSERT_EQ(view->builder().lines().size(), 1u);
    EXPECT_EQ(view->builder().lines()[0].item_name, "Bơm");
    // Quantity, price, item and customer must all be carried over, so that nothing has to be typed
    // again. The note arrives without its outer spaces.
    EXPECT_DOUBLE_EQ(view->builder().lines()[0].quantity, 3.0);
    EXPECT_EQ(view->builder().lines()[0].unit_price, 1'000'000);
    EXPECT_EQ(view->builder().lines()[0].catalog_item_id, 1);
    ASSERT_TRUE(view->builder().customer().has_value());
    EXPECT_EQ(view->builder().customer()->id, 1);
    EXPECT_EQ(view->builder().quote().notes, "Giao gấp");
    EXPECT_EQ(view->builder().quote().vat_percent, 10);
    // Sent towards the customer, the builder's own checks hold it for price approval.
    ASSERT_TRUE(wait_until([&] { return view->builder().quote().id > 0; }));
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::PendingApproval);
    EXPECT_FALSE(view->builder().dirty());
    EXPECT_EQ(text("SELECT COUNT(*) FROM quote_items"), "1");
    EXPECT_EQ(text("SELECT customer_id FROM quotes"), "1");
}

TEST_F(StandaloneSoDialogTest, ReorderOpensPrefilledFromTheOrder) {
    // The note has three parts: the mark of an earlier reorder, the user's own text and the trace
    // of the cancellation. Only the middle one belongs in a new order.
    exec("INSERT INTO sales_orders (id, so_code, customer_id, customer_name, status, discount_amount, note) "
         "  VALUES (5, 'SO-005', 1, 'Công ty Minh Long', 'cancelled', 50000, "
         "          'Đặt lại từ đơn SO-001\nGiao kho B\n[Hủy đơn] khách đổi ý');"
         "INSERT INTO sales_order_items (id, so_id, catalog_item_id, sku, item_name, unit, ordered_qty, unit_price, "
         "  vat_percent) VALUES (1, 5, 1, 'B-1', 'Bơm', 'Cái', 2, 900000, 8);");
    // Goes through the handler for row actions, so the path from the list to the prefilled dialog
    // is covered too.
    handle_sales_order_row_action(*view, so_table_action_for(b2b::SalesOrderListRow{bundle(5).order, std::nullopt}, SoTableActionKind::Reorder, SoShellRequestKind::None));
    StandaloneSoDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = dialog()) != nullptr; }));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Đặt lại đơn từ SO-005"));
    EXPECT_EQ(text_of("sso-line-name-0"), QStringLiteral("Bơm"));
    EXPECT_EQ(text_of("sso-line-qty-0"), QStringLiteral("2"));
    EXPECT_EQ(text_of("sso-line-price-0"), QStringLiteral("900.000"));
    EXPECT_EQ(text_of("sso-line-vat-0"), QStringLiteral("8"));
    // The stored discount is an amount, so the form must switch to amount mode. In percent mode
    // the same 50000 would mean something else entirely.
    EXPECT_EQ(text_of("sso-discount"), QStringLiteral("50000"));
    EXPECT_TRUE(child<QPushButton>("sso-disc-amt")->isChecked());
    EXPECT_TRUE(child<QPushButton>("sso-vat-8")->isChecked());
    // The old mark for SO-001 gives way to one for SO-005 and the cancellation line is dropped, so
    // marks do not pile up when a reorder is itself reordered.
    EXPECT_EQ(child<QPlainTextEdit>("sso-note")->toPlainText(), QStringLiteral("Đặt lại từ đơn SO-005\nGiao kho B"));
    EXPECT_EQ(text_of("sso-cust-selected"), QStringLiteral("Đã chọn: Công ty Minh Long"));
    EXPECT_TRUE(child<QPushButton>("sso-confirm")->isEnabled());
}


// A user's window has the keyboard: the row or button he presses takes the
// focus, and where the focus goes once that part gives way decides whether
// the body scrolls under his next click.
TEST_F(StandaloneSoDialogTest, TurningTheCustomerRoomInTheActiveWindowScrollsNothing) {
    StandaloneSoDialog* d = open_blank();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(wait_until([&] { return !d->state().customers_loading; }));
    settle();
    // Focus can only be checked in the active window; without activation focusWidget() would tell
    // nothing about this dialog.
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    auto* body = d->findChild<QScrollArea*>(QStringLiteral("dialog-scroll-body"));
    ASSERT_NE(body, nullptr);
    // The dialog keeps its own height here, unlike in the other layout tests. If the whole form
    // fitted, the checks for scrolling would pass without testing anything.
    ASSERT_GT(body->verticalScrollBar()->maximum(), 0) << "the form fits: nothing would scroll";
    const auto place = [&](const char* id) {
        QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(id));
        return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect po = place("sso-po");
    struct Step {
        const char* press;
        const char* focus;  // where the keyboard goes on
    };
    // Every button pressed here disappears with its own click. The focus must go to the part that
    // takes its place: to the clear button after a pick, and to the search field after a clear.
    const Step steps[] = {
        {"sso-cust-pick-0", "sso-clear-cust"},
        {"sso-clear-cust", "sso-cust-search"},
        {"sso-cust-pick-1", "sso-clear-cust"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.press);
        auto* b = child<QPushButton>(QString::fromLatin1(step.press));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        // Leaves time for a scroll or a change of focus that comes a little after the click.
        QTest::qWait(50);
        settle();
        // May be null when nothing has the focus, which the comparison below reports as "nothing".
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(body->verticalScrollBar()->value(), 0) << step.press << ": the body scrolled";
        EXPECT_EQ(place("sso-po"), po) << step.press << ": the order's fields moved under the next click";
        EXPECT_EQ(focus ? focus->objectName().toStdString() : std::string("nothing"), step.focus) << step.press;
    }
}

// A customer who owes brings the credit warning: its room is there before
// any pick, so choosing, clearing or choosing one who owes nothing moves
// none of the order's fields.
TEST_F(StandaloneSoDialogTest, TheCreditWarningOfAPickedCustomerMovesNothingBelow) {
    StandaloneSoLoad answer;
    answer.customers = {customer(1, "Anh Minh", "0901"), customer(2, "Chị Lan", "0902")};
    answer.credit_summaries.emplace(1, credit(1, 15498934, 15498934));  // owes, all of it overdue
    answer.credit_summaries.emplace(2, credit(2));
    // Answers at once with fixed figures, so no gate is needed. It must be in place before the
    // dialog opens.
    standalone_so_sources().load = [answer](const db::SharedDatabase&, UserRole, const std::string&) { return answer; };
    StandaloneSoDialog* d = open_blank();
    ASSERT_NE(d, nullptr);
    d->resize(d->width(), 900);  // all of the form in view, none of it scrolled away
    ASSERT_TRUE(wait_until([&] { return !d->state().customers_loading; }));
    settle();
    // A hidden widget counts as having no place here, because the search field is hidden while a
    // customer is chosen.
    const auto place = [&](const char* id) {
        QWidget* w = d->findChild<QWidget*>(QString::fromLatin1(id));
        return w && w->isVisible() ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
    };
    const QRect po = place("sso-po");
    const QRect search = place("sso-cust-search");
    ASSERT_TRUE(po.isValid());
    struct Step {
        const char* press;
        bool warned;
    };
    // Rows follow the order of the answer above: row 0 is the customer who owes, row 1 the one who
    // does not. Each clear brings the rows back for the next pick.
    for (const Step& step : {Step{"sso-cust-pick-0", true}, Step{"sso-clear-cust", false},
                             Step{"sso-cust-pick-1", false}, Step{"sso-clear-cust", false}}) {
        SCOPED_TRACE(step.press);
        click(QString::fromLatin1(step.press));
        settle();
        EXPECT_EQ(place("sso-po"), po) << step.press << ": the order's fields moved";
        // After a pick without a warning the search field is hidden, so it is compared only once a
        // clear has brought it back.
        if (!step.warned && place("sso-cust-search").isValid())
            EXPECT_EQ(place("sso-cust-search"), search) << step.press << ": the search moved";
        auto* warning = d->findChild<QWidget*>(QStringLiteral("so-credit-warning"));
        // A warning that was not created and one that is merely hidden both count as no warning.
        EXPECT_EQ(warning && warning->isVisible(), step.warned) << step.press;
    }
}

// The warning's kept room never shows as a blank above "1. Khách hàng":
// while no warning is due it holds a quiet line saying why, and a warning
// shorter than the longest one on offer fills the same room.
TEST_F(StandaloneSoDialogTest, TheKeptCreditRoomIsNeverABlankAboveTheCustomer) {
    StandaloneSoLoad answer;
    answer.customers = {customer(1, "Anh Minh", "0901"), customer(2, "Chị Lan", "0902"),
                        customer(3, "Trần Hải", "0903")};
    // Overdue and over the limit: the longest warning.
    answer.credit_summaries.emplace(1, credit(1, 15498934, 15498934, 1000));
    answer.credit_summaries.emplace(2, credit(2));
    // Overdue only: a shorter warning.
    answer.credit_summaries.emplace(3, credit(3, 2000000, 2000000));
    standalone_so_sources().load = [answer](const db::SharedDatabase&, UserRole, const std::string&) { return answer; };
    StandaloneSoDialog* d = open_blank();
    ASSERT_NE(d, nullptr);
    d->resize(d->width(), 900);
    ASSERT_TRUE(wait_until([&] { return !d->state().customers_loading; }));
    settle();
    const auto global_rows = [](const QWidget* w) {
        const int top = w->mapToGlobal(QPoint(0, 0)).y();
        return std::pair{top, top + w->height()};
    };
    // The widest run of rows between the title card and the heading that no
    // shown text covers.
    const auto blank_above_heading = [&]() -> int {
        // Gives -1 when the title card or the heading cannot be found. The heading is found by its
        // visible text.
        QWidget* card = d->findChild<QWidget*>(QStringLiteral("dialog-title-header"));
        QLabel* heading = nullptr;
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QStringLiteral("1. Khách hàng")) heading = l;
        if (!card || !heading) return -1;
        return zarem::test::bare_rows_between(*d, *card, *heading);
    };
    const auto heading_top = [&]() -> int {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->isVisible() && l->text() == QStringLiteral("1. Khách hàng")) return global_rows(l).first;
        return -1;
    };
    // Taken before any pick, so a room that grows only when the first warning appears would show
    // up as a move.
    const int heading_at = heading_top();
    // The limit for a blank is given in text lines and not in pixels, so it follows the font in
    // use.
    const int line = d->fontMetrics().height();
    struct Step {
        const char* press;  // nothing: as the dialog opened
        const char* shows;  // the object whose text is in the room
    };
    // The shorter warning comes before the longest one. It must already fill the same room
    // although the longest has not been shown yet in this dialog, and the quiet line must return
    // after a warning is cleared.
    for (const Step& step : {Step{nullptr, "so-credit-quiet"}, Step{"sso-cust-pick-1", "so-credit-quiet"},
                             Step{"sso-clear-cust", "so-credit-quiet"}, Step{"sso-cust-pick-2", "so-credit-warning"},
                             Step{"sso-clear-cust", "so-credit-quiet"}, Step{"sso-cust-pick-0", "so-credit-warning"}}) {
        const std::string name = step.press ? step.press : "opened";
        SCOPED_TRACE(name);
        if (step.press) {
            click(QString::fromLatin1(step.press));
            settle();
        }
        auto* shown = d->findChild<QWidget*>(QString::fromLatin1(step.shows));
        EXPECT_TRUE(shown && shown->isVisible()) << name << ": " << step.shows << " is not shown";
        const int blank = blank_above_heading();
        // Without this check the -1 for a missing heading would pass the upper limit below.
        EXPECT_GE(blank, 0) << name;
        EXPECT_LE(blank, 2 * line) << name << ": " << blank << " px blank above \"1. Khách hàng\"";
        EXPECT_EQ(heading_top(), heading_at) << name << ": \"1. Khách hàng\" moved";
    }
}

}  // namespace
}  // namespace zarem::ui::quote_builder
