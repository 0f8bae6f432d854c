#include "db/b2b_ops/direct_sales_order.h"

#include <cmath>

#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "db/connection.h"
#include "support/test_support.h"
#include "models/money.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::StatementCounter;

DirectSalesOrderLine dline(std::string name, double qty, std::int64_t price, std::int64_t cost = 500,
                           std::int32_t vat = -1) {
    DirectSalesOrderLine l;
    l.item_name = std::move(name);
    l.quantity = qty;
    l.unit_price = price;
    l.cost_price = cost;
    l.vat_percent = vat;
    return l;
}

DirectSalesOrderRequest order_of(std::vector<DirectSalesOrderLine> lines) {
    DirectSalesOrderRequest r;
    r.lines = std::move(lines);
    return r;
}

class DirectSalesOrderTest : public B2bTest {
protected:
    SalesOrderBundle create(const Actor& actor, const DirectSalesOrderRequest& r) {
        auto got = create_direct_sales_order(shared, actor, r);
        EXPECT_TRUE(got) << got.error().message;
        return got ? *got : SalesOrderBundle{};
    }
    void expect_refused(const Actor& actor, const DirectSalesOrderRequest& r,
                        const std::string& message) {
        const std::string before = snapshot();
        auto got = create_direct_sales_order(shared, actor, r);
        ASSERT_FALSE(got) << message;
        EXPECT_EQ(got.error().message, message);
        EXPECT_EQ(snapshot(), before) << message;
    }
};

TEST_F(DirectSalesOrderTest, InputRefusedBeforeTheDatabase) {
    struct Case {
        const Actor* actor;
        DirectSalesOrderRequest request;
        std::string message;
    };
    const std::vector<Case> cases = {
        {&kPurchasing, order_of({dline("A", 1, 1)}), kDirectOrderNotAllowedMessage},
        {&kAdmin, order_of({}), "Đơn hàng trực tiếp (SO) phải có ít nhất 1 dòng hàng"},
        {&kAdmin, order_of({dline("A", 1, 1), dline("B", 0, 1)}), "Số lượng đặt hàng phải lớn hơn 0"},
        {&kAdmin, order_of({dline("A", std::nan(""), 1)}), "Số lượng đặt hàng phải lớn hơn 0"},
        {&kAdmin, order_of({dline("A", -2, 1)}), "Số lượng đặt hàng phải lớn hơn 0"},
    };
    StatementCounter counter(shared);
    for (const auto& c : cases) {
        counter.reset();
        auto got = create_direct_sales_order(shared, *c.actor, c.request);
        ASSERT_FALSE(got) << c.message;
        EXPECT_EQ(got.error().message, c.message);
        EXPECT_EQ(counter.count(), 0) << c.message;
    }
}

TEST_F(DirectSalesOrderTest, TotalsDiscountSharesAndVat) {
    auto r = order_of({dline("A", 2, 1000), dline("B", 1, 3000, 500, 0), dline("C", 1, 1000, 500, 150)});
    r.discount_is_amount = true;
    r.discount_value = 600;
    r.vat_percent = 8;
    r.deposit_amount = 2000;
    r.customer_po_no = " PO-7 ";
    const SalesOrderBundle b = create(kManager, r);
    ASSERT_EQ(b.items.size(), 3u);
    // Weights 2000, 3000, 1000 share the 600.
    EXPECT_EQ(b.items[0].line_total, 1800);
    EXPECT_EQ(b.items[1].line_total, 2700);
    EXPECT_EQ(b.items[2].line_total, 900);
    EXPECT_EQ(b.items[0].net_unit_price, 900);
    EXPECT_EQ(b.items[0].vat_percent, 8) << "no rate of its own: the order's";
    EXPECT_EQ(b.items[1].vat_percent, 0);
    EXPECT_EQ(b.items[2].vat_percent, 100) << "capped";
    EXPECT_EQ(b.order.subtotal, 6000);
    EXPECT_EQ(b.order.discount_amount, 600);
    EXPECT_EQ(b.order.vat_amount, 144 + 900);
    EXPECT_EQ(b.order.total_amount, 5400 + 1044);
    EXPECT_EQ(b.order.deposit_required, 2000);
    EXPECT_EQ(b.order.deposit_status, "unpaid");
    EXPECT_EQ(b.order.customer_name, "Khách lẻ");
    EXPECT_EQ(b.order.customer_po_no, "PO-7");
    EXPECT_EQ(b.order.quote_id, std::nullopt);
    EXPECT_EQ(b.order.quote_code, "");
    EXPECT_EQ(b.order.status, "confirmed");
    EXPECT_EQ(b.order.created_by_id, kManager.user_id);
    EXPECT_EQ(b.order.reservation_expires_at, "2025-03-10T03:00:00Z");
    EXPECT_EQ(b.items[0].unit, "Cái");
    EXPECT_EQ(b.items[0].quote_item_id, std::nullopt);
}

TEST_F(DirectSalesOrderTest, DiscountsAreClamped) {
    auto pct = order_of({dline("A", 1, 1000, 100, 10), dline("B", 1, 3000, 100, 10)});
    pct.discount_value = 120;
    const SalesOrderBundle all_off = create(kAdmin, pct);
    EXPECT_EQ(all_off.order.discount_amount, 4000);
    EXPECT_EQ(all_off.order.vat_amount, 0);
    EXPECT_EQ(all_off.order.total_amount, 0);

    auto amount = pct;
    amount.discount_is_amount = true;
    amount.discount_value = 99999;
    const SalesOrderBundle cut = create(kAdmin, amount);
    EXPECT_EQ(cut.order.discount_amount, 4000) << "cut to the subtotal";
    for (const auto& it : cut.items) {
        EXPECT_EQ(it.line_total, 0);
        EXPECT_EQ(it.net_unit_price, 0);
    }
    EXPECT_EQ(cut.order.total_amount, 0);
    EXPECT_EQ(cut.order.deposit_status, "not_required");
}

TEST_F(DirectSalesOrderTest, CustomerNameAndCatalogFill) {
    const std::int64_t customer = add_customer("Chị Hoa", 0, "Công ty Hoa Sen");
    const std::int64_t plain = add_customer("Anh Tú");
    const std::int64_t item = add_catalog_item("VB-1", "Van bi DN20", 10, 8, 0);
    exec("UPDATE catalog_items SET unit = 'Bộ', latest_sourcing_cost = 900, floor_price = 50");

    DirectSalesOrderLine from_catalog = dline("", 3, 2000, 0);
    from_catalog.catalog_item_id = item;
    auto r = order_of({from_catalog});
    r.customer_id = customer;
    r.customer_name = "  ";
    const SalesOrderBundle b = create(kAdmin, r);
    EXPECT_EQ(b.order.customer_name, "Công ty Hoa Sen");
    ASSERT_EQ(b.items.size(), 1u);
    EXPECT_EQ(b.items[0].item_name, "Van bi DN20");
    EXPECT_EQ(b.items[0].sku, "VB-1");
    EXPECT_EQ(b.items[0].unit, "Bộ");
    EXPECT_EQ(b.items[0].estimated_cost_price, 900) << "cost 0 and catalog cost 0: latest sourcing cost";
    EXPECT_DOUBLE_EQ(b.items[0].reserved_qty, 2.0) << "only what is free";
    EXPECT_EQ(query_int("SELECT CAST(reserved_qty AS INTEGER) FROM catalog_items"), 10);

    auto typed = order_of({dline("A", 1, 1)});
    typed.customer_id = plain;
    EXPECT_EQ(create(kAdmin, typed).order.customer_name, "Anh Tú");
    typed.customer_name = " Tên gõ tay ";
    EXPECT_EQ(create(kAdmin, typed).order.customer_name, "Tên gõ tay");

    expect_refused(kAdmin, order_of({dline("A", 1, 1), dline("  ", 1, 1)}),
                   "Tên vật tư dòng #2 không được để trống");
}

TEST_F(DirectSalesOrderTest, SalesPricePolicy) {
    const std::int64_t item = add_catalog_item("VB-1", "Van bi", 10);
    exec("UPDATE catalog_items SET floor_price = 1000");
    DirectSalesOrderLine below = dline("", 1, 900, 100);
    below.catalog_item_id = item;
    expect_refused(kSales, order_of({below}),
                   "Chính sách duyệt giá chặn tạo Đơn hàng trực tiếp (SO): Dòng #1: \"Van bi\" có giá "
                   "net sau CK (900 đ) thấp hơn giá sàn (1.000 đ). Vui lòng lập Báo giá và gửi Quản "
                   "lý/Admin duyệt ngoại lệ giá.");
    expect_refused(kSales, order_of({dline("Hàng lạ", 1, 900, 0)}),
                   "Chính sách duyệt giá chặn tạo Đơn hàng trực tiếp (SO): Đơn hàng cần Quản lý duyệt chính sách "
                   "giá bán trước khi xác nhận. Vui lòng lập Báo giá và gửi Quản lý/Admin duyệt ngoại lệ giá.");
    EXPECT_EQ(create(kAdmin, order_of({below})).items.size(), 1u);
    EXPECT_EQ(create(kManager, order_of({dline("Hàng lạ", 1, 900, 0)})).items.size(), 1u);
    EXPECT_EQ(create(kSales, order_of({dline("Hàng lạ", 1, 900, 100)})).order.created_by_id,
              kSales.user_id);
}

// Who may make a direct order at which prices, judged as a quotation's
// conversion is: a Sales user's Online copy holds no costs and no server
// procedure reviews a direct order, so there its prices go to a quotation's
// review whatever they are, and nothing is written; a copy holding the
// costs checks them itself.
TEST(DirectSalesOrderGate, ACopyWithoutCostsSendsASalesUsersPricesToReview) {
    struct Case {
        const char* name;
        const Actor* actor;
        bool online;
        std::int64_t cost;  // of the line, as the copy holds it
        std::int64_t price;
        const char* outcome;  // "creates", "needs_review", "needs_approval"
    };
    const Case cases[] = {
        {"Sales Online, within the policy by the server's costs", &kSales, true, 0, 1'000'000, "needs_review"},
        {"Sales Online, below the floor", &kSales, true, 0, 500'000, "needs_review"},
        {"Sales Offline, within the policy", &kSales, false, 700'000, 1'000'000, "creates"},
        {"Sales Offline, a line without cost", &kSales, false, 0, 1'000'000, "needs_approval"},
        {"Manager Online, below the floor", &kManager, true, 0, 500'000, "creates"},
        {"Admin Online", &kAdmin, true, 0, 1'000'000, "creates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDataDir dir;
        test::TestClock clock;
        db::SharedDatabase shared = test::open_test_database(dir, c.online ? db::kOnlineDatabaseFile : "test.db",
                                                             c.online ? StorageMode::Online : StorageMode::Offline);
        {
            auto conn = db::lock_database(shared);
            ASSERT_TRUE(conn);
            ASSERT_TRUE((*conn)->execute("UPDATE company_settings SET min_margin_pct = 10"));
            ASSERT_TRUE((*conn)->execute("INSERT INTO catalog_items (id, sku, name, stock_qty, cost_price, floor_price) "
                                         "VALUES (1, 'MAY-01', 'Máy nén khí', 5, ?1, 800000)",
                                         c.cost));
        }
        DirectSalesOrderLine line = dline("Máy nén khí", 1, c.price, c.cost);
        line.catalog_item_id = 1;
        line.sku = "MAY-01";
        const auto r = create_direct_sales_order(shared, *c.actor, order_of({line}));
        std::string outcome = "creates";
        if (!r) {
            const std::string& m = r.error().message;
            outcome = m == kDirectOrderNeedsReviewMessage                            ? "needs_review"
                      : m.starts_with("Chính sách duyệt giá chặn tạo Đơn hàng trực tiếp") ? "needs_approval"
                                                                                     : "error: " + m;
        }
        EXPECT_EQ(outcome, c.outcome);
        auto conn = db::lock_database(shared);
        ASSERT_TRUE(conn);
        EXPECT_EQ(*(*conn)->query_i64("SELECT COUNT(*) FROM sales_orders"), std::optional<std::int64_t>(r ? 1 : 0));
    }
}

}  // namespace
}  // namespace zarem::b2b
