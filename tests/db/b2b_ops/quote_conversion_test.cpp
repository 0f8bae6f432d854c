/*
 * Runs quotation-to-order conversion against a test database and checks both the returned order
 * and the rows left behind. Quotations and their lines go in by plain SQL, so a test can set up
 * states such as an expired or half-priced quotation directly. Each request then goes through
 * convert_quote_to_sales_order, and refusals are checked by exact or leading message text together
 * with a before-and-after snapshot. The expected dates rest on a fixed clock that reads 2025-03-07
 * 10:00 local time, which is 03:00 UTC. Conversions build on each other within a test, because
 * quantities already ordered reduce what a later request may take.
 */
#include "db/b2b_ops/quote_conversion.h"

#include <cmath>
#include <limits>
#include <tuple>

#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "models/codes.h"
#include "models/money.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;

// The defaults describe a quotation that converts without objection: sent, no end date, no
// discount. Code and version together form the printed name, so BG-1 with version 2 shows up in
// messages and orders as BG-1.2.
struct QuoteRow {
    std::string code = "BG-1";
    int version = 2;
    std::optional<std::int64_t> customer_id;
    std::string status = "sent";
    // ISO date of the last valid day; blank means the quotation does not expire.
    std::string valid_until;
    std::string discount_type = "amount";
    std::int64_t discount_value = 0;
    // Blank means nobody approved the prices, which is what makes the price gate check every
    // conversion by Sales.
    std::string approved_by;
};

// The defaults pass the sourcing and price checks: ready, no supplier deadline, and a price of
// 1000 over a cost of 500 with no floor. Tests change just the field they are about.
struct QuoteLine {
    std::optional<std::int64_t> catalog_item_id;
    std::string sku = "VB-1";
    std::string item_name = "Van bi";
    double quantity = 1;
    std::int64_t unit_price = 1000;
    std::int64_t cost_price = 500;
    std::int64_t floor_price = 0;
    int vat_percent = 10;
    std::string sourcing_status = "ready";
    // Last day on which the supplier's price holds, read per line and apart from the quotation's
    // own valid_until. Blank sets no limit.
    std::string price_valid_until;
};

// Cost defaults to 500 so that a line counts as costed; a test passes 0 when it wants a line
// without cost.
QuoteLine qline(std::string name, double qty, std::int64_t price, std::int64_t cost = 500) {
    QuoteLine l;
    l.item_name = std::move(name);
    // Reads l.item_name and not name, which was moved from on the line above and no longer holds
    // the text.
    l.sku = "SKU-" + l.item_name;
    l.quantity = qty;
    l.unit_price = price;
    l.cost_price = cost;
    return l;
}

// An empty line list asks for everything still open on the quotation, not for nothing. To take
// part of it, pass pairs of quote line id and quantity.
QuoteConversionRequest request_for(std::int64_t quote_id,
                                   std::vector<QuoteLineSelection> lines = {}) {
    QuoteConversionRequest r;
    r.quote_id = quote_id;
    r.lines = std::move(lines);
    return r;
}

// Adds quotation rows, a wider snapshot and a refusal check to the shared fixture. The insert
// helpers return the new row id, which the requests and the expected messages need.
class QuoteConversionTest : public B2bTest {
protected:
    std::int64_t add_quote_row(const QuoteRow& q) {
        return insert(
            "INSERT INTO quotes (quote_code, version, customer_id, status, issue_date, valid_until, "
            "discount_type, discount_value, approved_by) "
            "VALUES (?1, ?2, ?3, ?4, '2025-03-01', ?5, ?6, ?7, ?8)",
            q.code, q.version, q.customer_id, q.status, q.valid_until, q.discount_type,
            q.discount_value, q.approved_by);
    }
    std::int64_t add_quote_line(std::int64_t quote_id, const QuoteLine& l) {
        // The counter is shared by all tests in the process, so sort_order grows with each insert
        // and keeps lines in insertion order, but its value depends on which tests ran before. No
        // expectation may rest on the number itself; the "Dòng #1" in a message is a position
        // within the quotation.
        static int sort = 0;
        // The unit column is left out here, yet such lines are treated as counted in "Cái", which
        // is why the fractional quantity case is refused.
        return insert(
            "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, "
            "quantity, unit_price, cost_price, floor_price, vat_percent, sourcing_status, "
            "price_valid_until) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
            quote_id, ++sort, l.catalog_item_id, l.sku, l.item_name, l.quantity, l.unit_price,
            l.cost_price, l.floor_price, l.vat_percent, l.sourcing_status, l.price_valid_until);
    }
    // Everything a conversion may write, quotations included.
    std::string full_snapshot() {
        // The shared snapshot is extended with status and updated_at of each quotation, so a
        // refusal that merely touched a quotation's timestamp would also be noticed.
        std::string out = snapshot();
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare("SELECT id, status, updated_at FROM quotes ORDER BY id");
        while (st && st->step().value_or(false))
            out += st->text_or(1) + "|" + st->text_or(2) + "\n";
        return out;
    }
    // Reads the first column of the first row as a double. The callers use no WHERE clause, which
    // works because their tests hold a single catalog item.
    double real(const std::string& sql) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st && st->step().value_or(false)) << sql;
        // A failed statement yields -1, a value none of the quantities compared here can have, so
        // the caller's comparison fails as well.
        return st ? st->f64_or(0, -1) : -1;
    }
    // Checks a refusal from three sides: the call fails, the message matches to the letter, and
    // the stored state is unchanged. Since nothing is written, a test can go on using the same
    // quotation afterwards.
    void expect_refused(const Actor& actor, const QuoteConversionRequest& r,
                        const std::string& message, const char* name) {
        const std::string before = full_snapshot();
        auto result = convert_quote_to_sales_order(shared, actor, r);
        // A fatal assertion leaves only this helper, not the calling test, so the steps after a
        // conversion that wrongly succeeded still run on the changed data.
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error().message, message) << name;
        EXPECT_EQ(full_snapshot(), before) << name << ": a refusal writes nothing";
    }
};

TEST_F(QuoteConversionTest, RefusalsWriteNothing) {
    const std::int64_t q = add_quote_row(QuoteRow{});
    const std::int64_t l1 = add_quote_line(q, qline("Van bi", 10, 1000));
    const std::int64_t l2 = add_quote_line(q, qline("Ống đồng", 2, 500));
    QuoteRow pending_row;
    pending_row.code = "BG-2";
    pending_row.status = "pending_approval";
    const std::int64_t pending = add_quote_row(pending_row);
    add_quote_line(pending, qline("X", 1, 1));
    QuoteRow old_row;
    old_row.code = "BG-3";
    // One day before the fixed clock's date, the closest date that counts as expired.
    old_row.valid_until = "2025-03-06";
    const std::int64_t expired = add_quote_row(old_row);
    add_quote_line(expired, qline("X", 1, 1));
    QuoteRow empty_row;
    empty_row.code = "BG-4";
    const std::int64_t empty = add_quote_row(empty_row);

    // Sets both a deposit and the express flag. The deposit of 1 is far below the order total of
    // 12.100 đ (11.000 plus 10 % VAT), so the clash with the express flow is the only ground for
    // refusal.
    auto with_deposit = request_for(q);
    with_deposit.deposit_amount = 1;
    with_deposit.express = true;
    // Carries no deposit, so that for Sales the refusal can come only from the role.
    auto express = request_for(q);
    express.express = true;

    struct Case {
        const char* name;
        const Actor* actor;
        QuoteConversionRequest request;
        std::string message;
    };
    // Apart from the three role cases, each request is made as Admin, so a missing permission
    // cannot answer first. The duplicate case repeats l1 with another line between and a different
    // quantity, which shows that the id alone decides. Zero and NaN quantities count as not
    // selected, so a request made up of them ends as an empty selection and not as a bad number.
    const std::vector<Case> cases = {
        {"purchasing may not convert", &kPurchasing, request_for(q), kConvertNotAllowedMessage},
        {"accountant may not convert", &kAccountant, request_for(q), kConvertNotAllowedMessage},
        {"sales may not deliver at once", &kSales, express, kExpressNotAllowedMessage},
        {"missing quotation", &kAdmin, request_for(999), "Không tìm thấy báo giá (ID #999)"},
        {"pending approval", &kAdmin, request_for(pending),
         std::string("Không thể chốt đơn hàng từ báo giá ở trạng thái ") +
             std::string(quote_status_label(QuoteStatus::PendingApproval))},
        {"validity passed", &kAdmin, request_for(expired),
         "Báo giá BG-3.2 đã hết hiệu lực (2025-03-06), cần lập phiên bản mới hoặc gia hạn trước "
         "khi chốt đơn"},
        {"no line", &kAdmin, request_for(empty), "Báo giá không có dòng hàng nào để chốt đơn"},
        {"same line twice", &kAdmin, request_for(q, {{l1, 1}, {l2, 1}, {l1, 2}}),
         "Danh sách chọn chốt bị trùng dòng báo giá #" + std::to_string(l1)},
        {"line of another quotation", &kAdmin, request_for(q, {{77777, 1}}),
         "Dòng báo giá #77777 không tồn tại trong báo giá BG-1.2"},
        {"more than the line", &kAdmin, request_for(q, {{l1, 11}}),
         "Số lượng chốt (11) vượt quá số lượng còn lại chưa chốt (10) cho \"Van bi\" (đã chốt: 0)"},
        {"half a piece", &kAdmin, request_for(q, {{l1, 2.5}}),
         "Số lượng chốt của \"Van bi\" phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
        {"only zero and NaN selections", &kAdmin, request_for(q, {{l1, 0}, {l2, std::nan("")}}),
         "Vui lòng chọn ít nhất 1 dòng hàng còn số lượng > 0 để chốt đơn hàng"},
        {"deposit with the express flow", &kAdmin, with_deposit,
         "Không thể chạy Luồng Nhanh (Chốt & Xuất giao ngay) khi đơn hàng yêu cầu đặt cọc trước"},
    };
    for (const auto& c : cases) expect_refused(*c.actor, c.request, c.message, c.name);
}

// The operation holds the deposit bound itself, as the order's edit does:
// a deposit above the order's total is refused whoever calls.
TEST_F(QuoteConversionTest, ADepositAboveTheOrderTotalIsRefused) {
    const std::int64_t q = add_quote_row(QuoteRow{});
    add_quote_line(q, qline("Van bi", 10, 1000));
    auto r = request_for(q);
    // The order comes to 10 × 1000 plus 10 % VAT, 11.000 đ, so this amount is beyond it by any
    // reckoning. Only the start of the message is compared, up to where the order total is
    // printed.
    r.deposit_amount = 1'000'000'000'000;
    const std::string before = full_snapshot();
    auto result = convert_quote_to_sales_order(shared, kAdmin, r);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with(
        "Tiền cọc yêu cầu (1.000.000.000.000 đ) vượt quá tổng giá trị đơn hàng ("))
        << result.error().message;
    EXPECT_EQ(full_snapshot(), before) << "a refusal writes nothing";
}

TEST_F(QuoteConversionTest, LinesStillWithPurchasingAreRefused) {
    const std::int64_t q = add_quote_row(QuoteRow{});
    QuoteLine waiting = qline("Cảm biến", 1, 1000);
    waiting.sourcing_status = "pending_sourcing";
    QuoteLine stale = qline("Rơ le", 1, 1000);
    // The blanks around the date are deliberate input: the date must still be recognised as past,
    // and the message prints it trimmed.
    stale.price_valid_until = " 2025-03-06 ";
    QuoteLine fresh = qline("Công tắc", 1, 1000);
    fresh.price_valid_until = "2025-03-07";
    QuoteLine none = qline("Bơm", 1, 1000);
    none.sourcing_status = "no_source";
    const std::int64_t w = add_quote_line(q, waiting);
    const std::int64_t s = add_quote_line(q, stale);
    const std::int64_t f = add_quote_line(q, fresh);
    const std::int64_t n = add_quote_line(q, none);
    expect_refused(kAdmin, request_for(q, {{w, 1}}),
                   "Dòng \"Cảm biến\" đang ở trạng thái 'pending_sourcing' — cần hoàn tất hỏi giá "
                   "Mua hàng trước khi chốt đơn",
                   "pending sourcing");
    expect_refused(kAdmin, request_for(q, {{n, 1}}),
                   "Dòng \"Bơm\" đang ở trạng thái 'no_source' — cần hoàn tất hỏi giá Mua hàng "
                   "trước khi chốt đơn",
                   "no source");
    // The good line comes first, so the refusal of the second must also keep the first from being
    // ordered.
    expect_refused(kAdmin, request_for(q, {{f, 1}, {s, 1}}),
                   "Dòng \"Rơ le\" đã quá hạn giá NCC (2025-03-06), vui lòng hỏi lại giá Mua hàng "
                   "trước khi chốt đơn",
                   "supplier price expired");
    // The quotation still holds two unsourced lines and one with an expired price. The conversion
    // passes because sourcing is checked on the selected lines only.
    EXPECT_TRUE(convert_quote_to_sales_order(shared, kAdmin, request_for(q, {{f, 1}})))
        << "a supplier price valid until today still passes";
}

TEST_F(QuoteConversionTest, ValidUntilTodayAndBlankBothPass) {
    for (const char* valid : {"", "2025-03-07"}) {
        QuoteRow row;
        // The date is part of the code, so the two quotations do not become versions of one
        // another and the first conversion cannot supersede the second.
        row.code = std::string("BG-V") + valid;
        row.valid_until = valid;
        const std::int64_t q = add_quote_row(row);
        add_quote_line(q, qline("Van", 1, 1000));
        auto r = convert_quote_to_sales_order(shared, kAdmin, request_for(q));
        EXPECT_TRUE(r) << "valid_until '" << valid << "': " << (r ? "" : r.error().message);
    }
}

TEST_F(QuoteConversionTest, OrderRowsAndSupersededVersions) {
    const std::int64_t customer = add_customer("Anh Minh", 0, "Công ty Minh Phát");
    QuoteRow v1;
    // Versions 1 and 3 share the code BG-1 with the version 2 that is converted. Version 1 is
    // still a draft and gets superseded, while version 3 already is, so superseded_count is 1
    // although two superseded rows exist in the end.
    v1.version = 1;
    v1.status = "draft";
    add_quote_row(v1);
    QuoteRow v3;
    v3.version = 3;
    v3.status = "superseded";
    add_quote_row(v3);
    QuoteRow v2;
    v2.customer_id = customer;
    const std::int64_t q = add_quote_row(v2);
    const std::int64_t item = add_catalog_item("VB-1", "Van bi DN20", 100, 0, 800);
    // Blanks around name and SKU, and a cost of 0, are there to be cleaned up: the order item must
    // carry trimmed texts and fall back to the catalog's cost of 800. The name stays the one
    // quoted, not the catalog's "Van bi DN20".
    QuoteLine l = qline("  Van bi ", 3, 1000, 0);
    l.catalog_item_id = item;
    l.sku = " VB-1 ";
    l.vat_percent = 8;
    const std::int64_t line_id = add_quote_line(q, l);

    QuoteConversionRequest r = request_for(q);
    r.customer_po_no = "  PO-KH-9 ";
    r.note = " giao sáng ";
    r.deposit_amount = 1000;  // within the order's 3.240 đ
    auto result = convert_quote_to_sales_order(shared, kManager, r);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->superseded_count, 1);
    EXPECT_FALSE(result->delivery_note);

    const SalesOrder& so = result->order.order;
    EXPECT_EQ(so.so_code, "SO-20250307-001");
    EXPECT_EQ(so.quote_id, q);
    EXPECT_EQ(so.quote_code, "BG-1.2");
    EXPECT_EQ(so.customer_id, customer);
    // The company name is taken over the contact's name when the customer has both.
    EXPECT_EQ(so.customer_name, "Công ty Minh Phát");
    EXPECT_EQ(so.customer_po_no, "PO-KH-9");
    EXPECT_EQ(so.status, "confirmed");
    EXPECT_EQ(so.deposit_required, 1000);
    EXPECT_EQ(so.deposit_status, "unpaid");
    // 72 hours after the clock's 2025-03-07T03:00:00Z. This field is kept in UTC, while created_at
    // below is local time, seven hours ahead.
    EXPECT_EQ(so.reservation_expires_at, "2025-03-10T03:00:00Z");
    EXPECT_EQ(so.subtotal, 3000);
    // 8 % of 3 × 1000, at the line's own VAT rate instead of the usual 10 %.
    EXPECT_EQ(so.vat_amount, 240);
    EXPECT_EQ(so.total_amount, 3240);
    EXPECT_EQ(so.note, "giao sáng");
    EXPECT_EQ(so.created_by_id, kManager.user_id);
    EXPECT_EQ(so.created_by_name, kManager.name);
    EXPECT_EQ(so.created_at, "2025-03-07 10:00:00");
    ASSERT_EQ(result->order.items.size(), 1u);
    const SalesOrderItem& it = result->order.items[0];
    EXPECT_EQ(it.quote_item_id, line_id);
    EXPECT_EQ(it.catalog_item_id, item);
    EXPECT_EQ(it.sku, "VB-1");
    EXPECT_EQ(it.item_name, "Van bi");
    EXPECT_DOUBLE_EQ(it.reserved_qty, 3.0);
    EXPECT_EQ(it.estimated_cost_price, 800) << "a line without cost takes the catalog cost";
    EXPECT_EQ(it.net_unit_price, 1000);

    EXPECT_EQ(query_string("SELECT status FROM quotes WHERE id = ?1", q), "approved");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM quotes WHERE status = 'superseded'"), 2);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0) << "a reservation moves no stock";

    // A second conversion of the now approved quotation finds nothing open.
    expect_refused(kManager, request_for(q),
                   "Vui lòng chọn ít nhất 1 dòng hàng còn số lượng > 0 để chốt đơn hàng",
                   "all taken");
    // Once that order is cancelled, everything is open again.
    exec("UPDATE sales_orders SET status = 'cancelled'");
    // Cancelled orders do not count as ordered, so the full 3 pieces can be taken again, even
    // though the quotation is already approved. No other version is left to supersede, and this
    // request asks for no deposit.
    auto again = convert_quote_to_sales_order(shared, kManager, request_for(q));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_DOUBLE_EQ(again->order.items.at(0).ordered_qty, 3.0);
    EXPECT_EQ(again->superseded_count, 0);
    EXPECT_EQ(again->order.order.deposit_status, "not_required");
}

TEST_F(QuoteConversionTest, PartialConversionsCountWhatIsAlreadyOrdered) {
    const std::int64_t q = add_quote_row(QuoteRow{});
    const std::int64_t l = add_quote_line(q, qline("Van bi", 10, 1000));
    ASSERT_TRUE(convert_quote_to_sales_order(shared, kAdmin, request_for(q, {{l, 4}})));

    // The result maps a quote line id to the quantity its orders have taken; the remaining
    // quantity is the line's quantity less this figure, here 10 − 4 = 6.
    auto ordered = load_ordered_qty_by_quote_item(shared, q);
    ASSERT_TRUE(ordered);
    EXPECT_DOUBLE_EQ(ordered->at(l), 4.0);

    expect_refused(kAdmin, request_for(q, {{l, 10}}),
                   "Số lượng chốt (10) vượt quá số lượng còn lại chưa chốt (6) cho \"Van bi\" (đã "
                   "chốt: 4)",
                   "over what is left");
    // Half a millionth over the remaining 6 is accepted, both by the limit and by the whole-number
    // rule for pieces, so rounding noise in a double does not block the last part of a line.
    auto within = convert_quote_to_sales_order(shared, kAdmin, request_for(q, {{l, 6.0000005}}));
    ASSERT_TRUE(within) << within.error().message;
    ordered = load_ordered_qty_by_quote_item(shared, q);
    EXPECT_NEAR(ordered->at(l), 10.0, 1e-6);
}

TEST_F(QuoteConversionTest, PartOfALineTakesItsShareOfTheDiscount) {
    QuoteRow row;
    row.discount_value = 1000;
    const std::int64_t q = add_quote_row(row);
    add_quote_line(q, qline("A", 1, 6000));
    const std::int64_t second = add_quote_line(q, qline("B", 2, 2000));
    // The quotation is worth 6000 + 4000, so line B carries 4/10 of the discount of 1000, which is
    // 400. Taking one of its two pieces takes 200 of that: 2000 − 200 = 1800 net, plus 10 % VAT of
    // 180, gives 1980.
    auto r = convert_quote_to_sales_order(shared, kAdmin, request_for(q, {{second, 1}}));
    ASSERT_TRUE(r) << r.error().message;
    const SalesOrderItem& it = r->order.items.at(0);
    EXPECT_EQ(r->order.order.subtotal, 2000);
    EXPECT_EQ(r->order.order.discount_amount, 200) << "half of its share 400";
    EXPECT_EQ(it.line_total, 1800);
    EXPECT_EQ(it.net_unit_price, 1800);
    EXPECT_EQ(r->order.order.vat_amount, 180);
    EXPECT_EQ(r->order.order.total_amount, 1980);

    // Percentage discounts spread the same way.
    QuoteRow pct;
    pct.code = "BG-P";
    pct.discount_type = "percent";
    // 10 % of 10000 is again 1000, split 600 to A and 400 to B, which leaves 5400 and 3600.
    pct.discount_value = 10;
    const std::int64_t qp = add_quote_row(pct);
    add_quote_line(qp, qline("A", 1, 6000));
    add_quote_line(qp, qline("B", 2, 2000));
    auto full = convert_quote_to_sales_order(shared, kAdmin, request_for(qp));
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(full->order.order.discount_amount, 1000);
    EXPECT_EQ(full->order.items.at(0).line_total, 5400);
    EXPECT_EQ(full->order.items.at(1).line_total, 3600);
}

TEST_F(QuoteConversionTest, ReservesWhatIsFreeAndTheExpressFlowNeedsItAll) {
    // Five in stock with three already reserved leaves two free, fewer than the four ordered
    // below.
    const std::int64_t item = add_catalog_item("VB-1", "Van bi DN20", 5, 3);
    const std::int64_t q = add_quote_row(QuoteRow{});
    QuoteLine l = qline("Van bi", 4, 1000);
    l.catalog_item_id = item;
    const std::int64_t line_id = add_quote_line(q, l);

    auto express = request_for(q, {{line_id, 4}});
    express.express = true;
    // The message names the item as the catalog does, not as the quotation line does.
    expect_refused(kAdmin, express,
                   "Không đủ tồn khả dụng để xuất giao nhanh cho \"Van bi DN20\" (khả dụng: 2, "
                   "cần: 4)",
                   "express without stock");
    EXPECT_EQ(query_string("SELECT status FROM quotes WHERE id = ?1", q), "sent")
        << "a late failure leaves the quotation as it was";

    // The same request without the express flag goes through: all 4 are ordered but only the 2
    // free ones are reserved, which brings the item's reserved quantity from 3 to 5 and never
    // above its stock.
    auto r = convert_quote_to_sales_order(shared, kAdmin, request_for(q, {{line_id, 4}}));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_DOUBLE_EQ(r->order.items.at(0).ordered_qty, 4.0);
    EXPECT_DOUBLE_EQ(r->order.items.at(0).reserved_qty, 2.0);
    EXPECT_DOUBLE_EQ(real("SELECT reserved_qty FROM catalog_items"), 5.0);
}

TEST_F(QuoteConversionTest, ExpressFlowDeliversTheWholeOrder) {
    const std::int64_t item = add_catalog_item("VB-1", "Van bi DN20", 10, 0, 700);
    const std::int64_t q = add_quote_row(QuoteRow{});
    QuoteLine a = qline("Van bi", 3, 1000);
    a.catalog_item_id = item;
    add_quote_line(q, a);
    add_quote_line(q, qline("Công lắp đặt", 1, 200000, 0));  // outside the catalog

    auto r = request_for(q);
    r.express = true;
    r.receiver_name = "Chị Lan";
    auto result = convert_quote_to_sales_order(shared, kManager, r);
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(result->delivery_note);
    const std::string so_code = result->order.order.so_code;
    EXPECT_EQ(result->delivery_note->note.status, "delivered");
    EXPECT_EQ(result->delivery_note->note.receiver_name, "Chị Lan");
    EXPECT_EQ(result->delivery_note->note.note, "Xuất giao nhanh 1 chạm từ " + so_code);
    // The line outside the catalog is delivered on the note too, but it has no stock to draw on;
    // only the catalog item goes from 10 to 7.
    EXPECT_EQ(result->delivery_note->items.size(), 2u);
    EXPECT_EQ(result->order.order.status, "delivered");
    EXPECT_DOUBLE_EQ(result->order.items.at(0).delivered_qty, 3.0);
    EXPECT_DOUBLE_EQ(real("SELECT stock_qty FROM catalog_items"), 7.0);
    EXPECT_DOUBLE_EQ(real("SELECT reserved_qty FROM catalog_items"), 0.0);
    EXPECT_EQ(query_string("SELECT event_id FROM inventory_movements"), "express-dn:" + so_code + ":1");
}

TEST_F(QuoteConversionTest, SalesPriceGate) {
    exec("UPDATE company_settings SET min_margin_pct = 20");
    // Each quotation holds a line with a 50 % margin and one with 10 %. Taken whole, it sells for
    // 3000 at a cost of 1900, a margin of about 37 %, and this is the figure a part is measured
    // against.
    auto make = [&](const std::string& code, const std::string& approved_by) {
        QuoteRow row;
        row.code = code;
        row.approved_by = approved_by;
        const std::int64_t q = add_quote_row(row);
        QuoteLine rich = qline("Lãi cao", 2, 1000, 500);  // 50 %
        QuoteLine thin = qline("Lãi mỏng", 1, 1000, 900);  // 10 %
        const std::int64_t a = add_quote_line(q, rich);
        const std::int64_t b = add_quote_line(q, thin);
        return std::tuple{q, a, b};
    };
    // For a margin that is too low, Sales gets a general notice without the figures, since these
    // would give away the cost price.
    const std::string blocked_prefix =
        "Chính sách duyệt giá chặn chốt đơn hàng trực tiếp từ báo giá chưa duyệt: ";
    // One full stop between the masked notice and the request that follows.
    const std::string blocked = blocked_prefix +
                                "Đơn hàng cần Quản lý duyệt chính sách giá bán trước khi xác nhận. Vui lòng gửi Quản "
                                "lý/Admin duyệt ngoại lệ giá trước khi chốt Đơn hàng (SO).";

    {  // Approved and taken whole: no check, whatever the margin.
        auto [q, a, b] = make("BG-A", "Quản lý B");
        // At 90 % the whole quotation with its 37 % would fail if it were checked, so success
        // shows that the check was skipped.
        exec("UPDATE company_settings SET min_margin_pct = 90");
        EXPECT_TRUE(convert_quote_to_sales_order(shared, kSales, request_for(q)));
        // Back to 20 %, which the blocks below rely on.
        exec("UPDATE company_settings SET min_margin_pct = 20");
    }
    {  // Approved, part that keeps the margin: no check; part that lowers it: checked.
        auto [q, a, b] = make("BG-B", "Quản lý B");
        // The thin line alone has 10 %, below the quotation's 37 %, so the approval no longer
        // covers it and the 20 % minimum applies. The rich line alone has 50 % and stays covered.
        expect_refused(kSales, request_for(q, {{b, 1}}), blocked, "thin part of an approved quote");
        EXPECT_TRUE(convert_quote_to_sales_order(shared, kSales, request_for(q, {{a, 1}})));
    }
    {  // Not approved: always checked; the thin line alone breaks the margin.
        auto [q, a, b] = make("BG-C", "");
        // This refusal must leave the thin line open, because Admin converts that same line at the
        // end of the block.
        expect_refused(kSales, request_for(q, {{b, 1}}), blocked, "unapproved quote");
        EXPECT_TRUE(convert_quote_to_sales_order(shared, kSales, request_for(q, {{a, 2}})));
        // Admin and Manager never meet the gate.
        EXPECT_TRUE(convert_quote_to_sales_order(shared, kAdmin, request_for(q, {{b, 1}})));
    }
    {  // A floor price shows as it stands, even to Sales.
        QuoteRow row;
        row.code = "BG-D";
        const std::int64_t q = add_quote_row(row);
        QuoteLine l = qline("Van bi", 1, 900, 100);
        // With a cost of 100 the margin is about 89 %, well over the minimum, so the floor price
        // alone causes the refusal.
        l.floor_price = 1000;
        add_quote_line(q, l);
        expect_refused(kSales, request_for(q),
                       blocked_prefix +
                           "Dòng #1: \"Van bi\" có giá net sau CK (900 đ) thấp hơn giá sàn (1.000 đ). "
                           "Vui lòng gửi Quản lý/Admin duyệt ngoại lệ giá trước khi chốt Đơn hàng (SO).",
                       "below the floor");
    }
}

TEST(QuoteConversionDeadline, HoursAfterNow) {
    struct Case {
        std::int64_t hours;
        const char* expected;
    };
    // Anything below one hour is raised to one hour, so 0 and -4 both give 04:00. A count of hours
    // too large to add returns the start time unchanged instead of overflowing. The fraction of a
    // second is kept in each case.
    const Case cases[] = {
        {72, "2025-03-10T03:00:00.5Z"},
        {0, "2025-03-07T04:00:00.5Z"},
        {-4, "2025-03-07T04:00:00.5Z"},
        {std::numeric_limits<std::int64_t>::max(), "2025-03-07T03:00:00.5Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reservation_deadline_text("2025-03-07T03:00:00.5Z", c.hours), c.expected) << c.hours;
}

}  // namespace
}  // namespace zarem::b2b
