/*
 * Checks stock movements, moving-average cost, the cloud push and stocktakes by running them
 * against a database and reading the tables back. The fixture's helpers wrap an operation in a
 * write transaction that commits only on success, so a test can compare the stored rows with the
 * returned outcome, or show that a refusal left nothing behind. Most tests are tables of cases run
 * in a loop, and those loops usually empty the tables first because the queries inside them assume
 * a single ledger row. The push runs after the movement is committed, against a fake cloud that
 * logs its calls.
 */
#include "db/b2b_ops/stock_movements.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "db/b2b_ops/delivery_note_actions.h"
#include "db/sqlite.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;

// __int128 is a compiler extension, and __extension__ keeps pedantic builds from warning about it.
// The cost check needs the width because its products overflow 64 bits.
__extension__ typedef __int128 i128;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Supplies the transaction that the _in_tx functions require from their caller, plus small readers
// and seeders shared by the tests.
class StockMovements : public B2bTest {
protected:
    // T has to be named by the caller because it cannot be deduced from a lambda. The lock is
    // declared before the transaction, so it is destroyed after it and covers the commit. Errors
    // from locking, beginning and committing come back through the same Result as errors from the
    // body.
    template <class T, class F>
    Result<T> in_tx(F&& body) {
        auto db = db::lock_database(shared);
        if (!db) return std::unexpected(db.error());
        auto tx = db::Transaction::immediate(**db);
        if (!tx) return std::unexpected(tx.error());
        auto out = body(**db);
        // An error from the body skips the commit, which is what lets the refusal tests expect an
        // unchanged snapshot.
        if (out) {
            if (auto c = tx->commit(); !c) return std::unexpected(c.error());
        }
        return out;
    }
    // Runs one movement in its own transaction, which is committed and unlocked by the time this
    // returns. The default actor is one that is allowed to record; the "sales may not" case passes
    // another.
    Result<StockMovementOutcome> record(const StockMovementInput& in, const Actor& actor = kPurchasing) {
        return in_tx<StockMovementOutcome>([&](db::Connection& c) { return record_stock_movement_in_tx(c, actor, in); });
    }
    // All rows share one transaction, so an error in a later row also discards the earlier ones.
    // Leaving file_name empty selects the general ledger note instead of one that names the
    // workbook.
    Result<StocktakeApplyOutcome> stocktake(const std::vector<imports::StocktakeEntry>& rows,
                                            const Actor& actor = kPurchasing, std::string_view file_name = {}) {
        return in_tx<StocktakeApplyOutcome>(
            [&](db::Connection& c) { return apply_stocktake_in_tx(c, actor, rows, file_name); });
    }
    double real(const std::string& sql) {
        auto v = query_string("SELECT CAST((" + sql + ") AS TEXT)");
        return v == "<none>" ? -1.0 : std::stod(v);
    }
    // Adds an order with one line that wants the item and has nothing reserved yet. Tests then
    // raise the stock and look at how much of it the line received.
    std::int64_t waiting_line(std::int64_t item, double ordered, const std::string& so = "SO-W") {
        const auto order = add_order(OrderRow{.so_code = so});
        return add_line(order, LineRow{.catalog_item_id = item, .sku = "VAN-1", .item_name = "Van", .ordered_qty = ordered});
    }
};

// One item with 10 on hand and 4 held; every kind and boundary in one table.
TEST_F(StockMovements, KindTable) {
    // A non-empty error marks a case as a refusal, and its stock_after, delta and hold_after are
    // then not read. Designated initializers must follow declaration order, so moving a field here
    // breaks the table below.
    struct Case {
        std::string name;
        MovementKind kind;
        double qty;
        double stock = 10, reserved = 4;
        std::string error{};
        double stock_after = 0, delta = 0, hold_after = 0;
        Actor actor = kPurchasing;
    };
    // With 10 on hand and 4 held, 6 are free: issuing 6 leaves 4 and passes, while 6.5 would leave
    // 3.50 and is refused. An Adjust quantity is the new stock rather than a change, so counting 7
    // gives a delta of 7 - 10 = -3. An overdraw of 5e-10 is accepted and the stock ends at 0, yet
    // the delta keeps the full -10.0000000005. A count of -1e-10 is taken as 0, and with 1e-10 on
    // hand its delta is 0 too.
    const std::vector<Case> cases = {
        {.name = "receipt", .kind = MovementKind::In, .qty = 5, .stock_after = 15, .delta = 5},
        {.name = "quote release raises", .kind = MovementKind::QuoteRelease, .qty = 2, .stock_after = 12, .delta = 2},
        {.name = "po receipt", .kind = MovementKind::PoReceipt, .qty = 1.5, .stock_after = 11.5, .delta = 1.5},
        {.name = "good return", .kind = MovementKind::ReturnGood, .qty = 1, .stock_after = 11, .delta = 1},
        {.name = "receipt of 0", .kind = MovementKind::In, .qty = 0, .error = "Số lượng nhập kho phải lớn hơn 0"},
        {.name = "issue of 0", .kind = MovementKind::Out, .qty = 0, .error = "Số lượng xuất kho phải lớn hơn 0"},
        {.name = "issue of the free stock", .kind = MovementKind::Out, .qty = 6, .stock_after = 4, .delta = -6},
        {.name = "issue below the reservation", .kind = MovementKind::Out, .qty = 6.5,
         .error = "Không thể giảm tồn kho \"Van\" xuống 3.50 thấp hơn số lượng đang giữ hàng cho SO (4.00). Vui lòng "
                  "hủy/điều chỉnh giữ hàng SO trước."},
        {.name = "quote reserve below the reservation", .kind = MovementKind::QuoteReserve, .qty = 7,
         .error = "Không thể giảm tồn kho \"Van\" xuống 3.00 thấp hơn số lượng đang giữ hàng cho SO (4.00). Vui lòng "
                  "hủy/điều chỉnh giữ hàng SO trước."},
        {.name = "delivery out below the reservation", .kind = MovementKind::DeliveryOut, .qty = 6.01,
         .error = "Không thể giảm tồn kho \"Van\" xuống 3.99 thấp hơn số lượng đang giữ hàng cho SO (4.00). Vui lòng "
                  "hủy/điều chỉnh giữ hàng SO trước."},
        {.name = "swap out below the reservation", .kind = MovementKind::RmaSwapOut, .qty = 8,
         .error = "Không thể giảm tồn kho \"Van\" xuống 2.00 thấp hơn số lượng đang giữ hàng cho SO (4.00). Vui lòng "
                  "hủy/điều chỉnh giữ hàng SO trước."},
        {.name = "issue beyond the stock", .kind = MovementKind::Out, .qty = 10.5, .reserved = 0,
         .error = "Tồn kho không đủ cho vật tư \"Van\" (hiện có: 10, yêu cầu xuất: 10.5)"},
        {.name = "issue of all within 1e-9", .kind = MovementKind::Out, .qty = 10.0000000005, .reserved = 0, .stock_after = 0, .delta = -10.0000000005},
        {.name = "count", .kind = MovementKind::Adjust, .qty = 7, .stock_after = 7, .delta = -3},
        {.name = "count of 0 with nothing held", .kind = MovementKind::Adjust, .qty = 0, .reserved = 0, .stock_after = 0, .delta = -10},
        {.name = "count below the reservation", .kind = MovementKind::Adjust, .qty = 3,
         .error = "Không thể giảm tồn kho \"Van\" xuống 3.00 thấp hơn số lượng đang giữ hàng cho SO (4.00). Vui lòng "
                  "hủy/điều chỉnh giữ hàng SO trước."},
        {.name = "negative count", .kind = MovementKind::Adjust, .qty = -1, .error = "Số lượng tồn kho kiểm kê không được âm (-1)"},
        {.name = "tiny negative count snaps", .kind = MovementKind::Adjust, .qty = -1e-10, .stock = 1e-10, .reserved = 0, .stock_after = 0, .delta = 0},
        {.name = "defective return raises the hold only", .kind = MovementKind::ReturnDefective, .qty = 2, .stock_after = 10, .delta = 2,
         .hold_after = 3},
        {.name = "defective return of 0", .kind = MovementKind::ReturnDefective, .qty = 0, .error = "Số lượng hàng lỗi cách ly phải lớn hơn 0"},
        {.name = "non-finite quantity", .kind = MovementKind::In, .qty = kNaN, .error = kNonFiniteMovementQtyMessage},
        {.name = "infinite quantity", .kind = MovementKind::Out, .qty = kInf, .error = kNonFiniteMovementQtyMessage},
        {.name = "sales may not", .kind = MovementKind::In, .qty = 1, .error = kActionNotAllowedMessage, .actor = kSales},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ledger queries below have no WHERE clause, so a row left by an earlier case would
        // break them.
        exec("DELETE FROM inventory_movements; DELETE FROM catalog_items;");
        const auto item = add_catalog_item("VAN-1", "Van", c.stock, c.reserved, 100000);
        // Metres: the fractions below are lengths (a counted unit takes whole
        // pieces only, see counted_units_test.cpp).
        exec(fmt::format("UPDATE catalog_items SET warranty_hold_qty = 1, unit = 'm' WHERE id = {}", item));
        // Taken after seeding, so a refused movement must leave exactly the seeded state.
        const std::string before = snapshot();
        // The spaces around the reference and the note are deliberate: the outcome and the ledger
        // row must both hold the trimmed text.
        auto out = record({.catalog_item_id = item, .kind = c.kind, .qty = c.qty, .reference_code = " PN-1 ", .note = " lô ", .sku = {}},
                          c.actor);
        if (!c.error.empty()) {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error().message, c.error);
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_DOUBLE_EQ(out->stock_after, c.stock_after);
        EXPECT_DOUBLE_EQ(out->qty_delta, c.delta);
        EXPECT_EQ(out->reference_code, "PN-1");
        EXPECT_EQ(out->note, "lô");
        // Recording does not contact the cloud. The outcome starts at 0 and the row is stored with
        // synced = 0 until a push succeeds.
        EXPECT_EQ(out->cloud_push, 0);
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT stock_qty FROM catalog_items WHERE id = {}", item)), c.stock_after);
        // The hold is seeded at 1 rather than 0, so adding can be told from overwriting: a
        // defective return of 2 gives 1 + 2 = 3. Other kinds must leave it at 1.
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT warranty_hold_qty FROM catalog_items WHERE id = {}", item)),
                         c.kind == MovementKind::ReturnDefective ? c.hold_after : 1.0);
        EXPECT_EQ(query_string("SELECT movement_type || '|' || reference_code || '|' || note || '|' || actor_email || '|' "
                               "|| created_at || '|' || synced FROM inventory_movements"),
                  fmt::format("{}|PN-1|lô|kho@example.vn|2025-03-07 10:00:00|0", movement_kind_code(c.kind)));
        EXPECT_DOUBLE_EQ(real("SELECT stock_after FROM inventory_movements"), c.stock_after);
        EXPECT_EQ(query_string("SELECT event_id FROM inventory_movements"), out->event_id);
        EXPECT_EQ(out->movement_id, query_int("SELECT id FROM inventory_movements"));
    }
}

// The stored stock is validated as well as the input: a finite receipt of 1 onto an infinite stock
// is refused. An unknown id gets its own message, and neither attempt adds a ledger row.
TEST_F(StockMovements, NonFiniteStockAndMissingItemAreRefused) {
    const auto item = add_catalog_item("VAN-1", "Van", 0);
    // SQLite stores an overflowed REAL as infinity.
    exec(fmt::format("UPDATE catalog_items SET stock_qty = 9e999 WHERE id = {}", item));
    auto out = record({.catalog_item_id = item, .kind = MovementKind::In, .qty = 1, .reference_code = {}, .note = {}, .sku = {}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, "Tồn kho hiện tại của vật tư \"Van\" không hợp lệ");
    out = record({.catalog_item_id = 999, .kind = MovementKind::In, .qty = 1, .reference_code = {}, .note = {}, .sku = {}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, "Không tìm thấy vật tư trong danh mục (ID #999)");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0);
}

// Calls the functions directly because record() and stocktake() would open a transaction. Holding
// the database lock is not enough: without a write transaction, a movement and a stocktake are
// both refused.
TEST_F(StockMovements, RefusesOutsideAWriteTransaction) {
    const auto item = add_catalog_item("VAN-1", "Van", 1);
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    EXPECT_FALSE(record_stock_movement_in_tx(**db, kPurchasing, {.catalog_item_id = item, .qty = 1, .reference_code = {}, .note = {}, .sku = {}}));
    EXPECT_FALSE(apply_stocktake_in_tx(**db, kPurchasing, {{.catalog_item_id = {}, .sku = "VAN-1", .name = {}, .note = {}, .counted_qty = 2}}));
}

// The cost price after a movement, and the stored average against the exact rational mean.
TEST_F(StockMovements, MovingAverageCost) {
    // cost and expected_cost are the item's cost price before and after. movement_cost is what the
    // ledger row stores, which can differ from both.
    struct Case {
        std::string name;
        MovementKind kind;
        double stock;
        std::int64_t cost;
        double qty;
        std::int64_t unit_cost;
        std::int64_t expected_cost;
        std::int64_t movement_cost;
    };
    // Two lots of 10 at 100000 and 120000 average to 110000. With no positive stock, or an old
    // cost of 0, the entered cost is taken whole: 10 at cost 0 plus 5 at 90000 gives 90000, not
    // 30000. An upward count weighs only the increase: 4 at 50000 counted as 6 at 80000 gives
    // (200000 + 160000) / 6 = 60000. A downward count or a good return leaves the item's cost
    // alone, but the ledger still records the entered cost. With unit cost 0 the ledger takes the
    // item's cost.
    const std::vector<Case> cases = {
        {"receipt onto stock", MovementKind::In, 10, 100000, 10, 120000, 110000, 120000},
        {"receipt onto an empty stock", MovementKind::In, 0, 100000, 10, 120000, 120000, 120000},
        {"receipt onto a negative stock", MovementKind::In, -3, 100000, 10, 120000, 120000, 120000},
        {"receipt with unit cost 0 keeps the cost", MovementKind::In, 10, 100000, 10, 0, 100000, 100000},
        {"old cost 0 takes the entered one", MovementKind::In, 10, 0, 5, 90000, 90000, 90000},
        {"upward count with a cost", MovementKind::Adjust, 4, 50000, 6, 80000, 60000, 80000},
        {"downward count keeps the cost", MovementKind::Adjust, 4, 50000, 2, 80000, 50000, 80000},
        {"po receipt averages", MovementKind::PoReceipt, 3, 10, 1, 11, 10, 11},
        {"good return never averages", MovementKind::ReturnGood, 3, 10, 3, 90, 10, 90},
        {"fractional halves round up", MovementKind::In, 1, 1, 1, 2, 2, 2},
        {"thirds", MovementKind::In, 2, 100, 1, 101, 100, 101},
        {"millionths", MovementKind::In, 0.000001, 1000000, 0.000002, 1, 333334, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM inventory_movements; DELETE FROM catalog_items;");
        const auto item = add_catalog_item("VAN-1", "Van", c.stock, 0, c.cost);
        exec(fmt::format("UPDATE catalog_items SET unit = 'm' WHERE id = {}", item));  // lengths, as above
        // has_cost_input is set for every case, including the one with unit cost 0, so that case
        // shows that a 0 counts as no cost even when the input is flagged as given.
        auto out = record({.catalog_item_id = item, .kind = c.kind, .qty = c.qty, .unit_cost = c.unit_cost,
                           .has_cost_input = true, .reference_code = {}, .note = {}, .sku = {}});
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(query_int(fmt::format("SELECT cost_price FROM catalog_items WHERE id = {}", item)), c.expected_cost);
        EXPECT_EQ(out->unit_cost, c.movement_cost);
        EXPECT_EQ(query_int("SELECT unit_cost FROM inventory_movements"), c.movement_cost);
        // The timestamp follows the write, not a change in value: 3 at 10 plus 1 at 11 averages
        // 10.25 and rounds back to 10, yet cost_updated_at must be set. A count takes part only
        // when it raises the stock, hence the test on the delta.
        const bool cost_written = c.unit_cost > 0 && c.kind != MovementKind::ReturnGood && out->qty_delta > 0;
        EXPECT_EQ(!query_string(fmt::format("SELECT cost_updated_at FROM catalog_items WHERE id = {}", item)).empty(),
                  cost_written);
    }
    // The exact mean of two lots, rounded half up, over a spread of figures.
    struct Exact {
        double stock;
        std::int64_t cost;
        double add;
        std::int64_t unit;
    };
    // The figures strain the arithmetic: 99999999 units are about 1e14 millionths, and times
    // 9000000000000 that is about 9e26, far beyond 64 bits. The third case has fractions that
    // binary doubles cannot hold exactly.
    for (const Exact e : {Exact{7.25, 123457, 3.5, 99999}, Exact{1234567.125, 987654321, 0.5, 1},
                          Exact{0.333333, 3, 0.666667, 4}, Exact{99999999.0, 9000000000000, 1.0, 1}}) {
        SCOPED_TRACE(fmt::format("{} x {} + {} x {}", e.stock, e.cost, e.add, e.unit));
        // Quantities become whole millionths so that the reference mean uses integers alone.
        // llround matters because a product such as 0.333333 * 1e6 may land just under the whole
        // number, and a plain cast would drop one.
        const i128 oq = static_cast<i128>(std::llround(e.stock * 1e6));
        const i128 aq = static_cast<i128>(std::llround(e.add * 1e6));
        const i128 num = oq * e.cost + aq * e.unit;
        const i128 tot = oq + aq;
        // Adding half the divisor before the integer division rounds halves up for non-negative
        // figures. For 1 at cost 1 plus 1 at cost 2, num is 3000000 and tot is 2000000, so
        // (6000000 + 2000000) / 4000000 = 2.
        const auto expected = static_cast<std::int64_t>((2 * num + tot) / (2 * tot));
        EXPECT_EQ(moving_average_cost(e.stock, e.cost, e.add, e.unit), expected);
    }
    // A NaN stock is treated like an empty one and yields the entered cost. A stock of 1e300, too
    // large to count in millionths, and a NaN addition both keep the old cost.
    EXPECT_EQ(moving_average_cost(kNaN, 100, 1, 50), 50);
    EXPECT_EQ(moving_average_cost(1e300, 100, 1, 50), 100);
    EXPECT_EQ(moving_average_cost(10, 100, kNaN, 50), 100);
}

TEST_F(StockMovements, ReceiptsAndUpwardCountsServeWaitingOrders) {
    struct Case {
        std::string name;
        MovementKind kind;
        double qty;
        double line_reserved;
    };
    // The line wants 4, so a receipt of 5 reserves 4 and leaves 1 free. A quote release raises the
    // stock just as a receipt does, but must not hand it to waiting orders.
    const std::vector<Case> cases = {
        {"receipt", MovementKind::In, 3, 3},
        {"po receipt", MovementKind::PoReceipt, 5, 4},
        {"good return", MovementKind::ReturnGood, 1, 1},
        {"upward count", MovementKind::Adjust, 2, 2},
        {"quote release does not", MovementKind::QuoteRelease, 3, 0},
        {"downward count does not", MovementKind::Adjust, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM inventory_movements; DELETE FROM "
             "catalog_items;");
        // The downward case starts from 1, because a count of 0 on an empty stock would not lower
        // anything.
        const auto item = add_catalog_item("VAN-1", "Van", 0.0 + (c.name == "downward count does not" ? 1 : 0));
        const auto line = waiting_line(item, 4);
        ASSERT_TRUE(record({.catalog_item_id = item, .kind = c.kind, .qty = c.qty, .reference_code = {}, .note = {}, .sku = {}}));
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", line)),
                         c.line_reserved);
        // The item's reserved total has to move with the line's reservation; if only one of them
        // were written, the two would drift apart.
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM catalog_items WHERE id = {}", item)),
                         c.line_reserved);
    }
}

// A fake that records what the push sends.
class RecordingCloud : public MovementCloud {
public:
    bool signed_in = true;
    bool fails = false;
    std::vector<RecordInventoryMovementRpcPayload> calls;
    bool has_signed_in_user() const override { return signed_in; }
    Result<std::optional<nlohmann::json>> call_record_inventory_movement_rpc(
        const RecordInventoryMovementRpcPayload& p) override {
        // Logged before the failure check, so a push that fails still shows up as an attempted
        // call.
        calls.push_back(p);
        if (fails) return fail("Lỗi mạng");
        return std::optional<nlohmann::json>{nlohmann::json(12.0)};
    }
};

TEST_F(StockMovements, PushMatrix) {
    // In status, 0 means no push was attempted, 1 means it was pushed, and 2 means it was not
    // pushed although the user was online and signed in. The called flag tells a failed call from
    // one that was held back.
    struct Case {
        std::string name;
        bool online = true;
        bool has_cloud = true;
        bool signed_in = true;
        bool fails = false;
        std::string sku = " VAN-1 ";
        bool cost_input = false;
        std::int64_t unit_cost = 0;
        std::int64_t shown = 100000;
        std::uint8_t status;
        bool called;
    };
    // A blank SKU and a changed cost both give 2 without a call. The cost counts as changed when
    // the entered figure differs from the one shown: 120000 against 100000 is held back, while an
    // entered 100000 goes out as an ordinary push.
    const std::vector<Case> cases = {
        {.name = "offline", .online = false, .status = 0, .called = false},
        {.name = "offline without a cloud", .online = false, .has_cloud = false, .status = 0, .called = false},
        {.name = "online, nobody signed in", .signed_in = false, .status = 0, .called = false},
        {.name = "pushed", .status = 1, .called = true},
        {.name = "cost shown unchanged", .cost_input = true, .unit_cost = 100000, .status = 1, .called = true},
        {.name = "push failed", .fails = true, .status = 2, .called = true},
        {.name = "no sku", .sku = "  ", .status = 2, .called = false},
        {.name = "cost changed", .cost_input = true, .unit_cost = 120000, .status = 2, .called = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM inventory_movements; DELETE FROM catalog_items;");
        const auto item = add_catalog_item("VAN-1", "Van", 10, 0, 100000);
        // Kept in a variable because recording and pushing must get the same input. The blank SKU
        // does not stop the local record, which finds the item by id, so that case reaches the
        // push.
        const StockMovementInput in{.catalog_item_id = item,
                                    .kind = MovementKind::In,
                                    .qty = 2,
                                    .unit_cost = c.unit_cost,
                                    .cost_price_shown = c.shown,
                                    .has_cost_input = c.cost_input,
                                    .reference_code = " PN-9 ",
                                    .note = "lô mới",
                                    .sku = c.sku};
        auto recorded = record(in);
        ASSERT_TRUE(recorded);
        RecordingCloud cloud;
        cloud.signed_in = c.signed_in;
        cloud.fails = c.fails;
        // Takes the shared database rather than an open connection, and is called once record()
        // has committed and let go of the lock.
        const auto status = push_stock_movement_to_cloud(shared, c.online, c.has_cloud ? &cloud : nullptr, in, *recorded);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(cloud.calls.size(), c.called ? 1u : 0u);
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 1);  // a failed push keeps the movement
        EXPECT_EQ(query_int("SELECT synced FROM inventory_movements"), c.status == 1 ? 1 : 0);
        if (c.called) {
            const auto& p = cloud.calls[0];
            // The SKU goes out trimmed, but the reference is sent as it was typed. The event id is
            // the one stored in the ledger, so the remote and local records of a movement can be
            // matched.
            EXPECT_EQ(p, (RecordInventoryMovementRpcPayload{"VAN-1", "in", 2.0, " PN-9 ", "lô mới", recorded->event_id,
                                                            std::nullopt}));
            // Even when a cost was entered and left unchanged, the payload carries no cost. The
            // key must still be present with a null value; at() throws if it is missing.
            EXPECT_TRUE(nlohmann::json(p).at("p_unit_cost").is_null());
        }
    }
}

TEST_F(StockMovements, StocktakeKeysAndCounts) {
    const auto a = add_catalog_item("VAN-1", "Van điện từ", 10, 0, 5000);
    const auto b = add_catalog_item("BOM-2", "Bơm", 3);
    add_catalog_item(" van-1 ", "Van trùng mã", 1);  // a later item of the same SKU is never chosen
    const auto c = add_catalog_item("", "Ống nối", 1e-10);
    using E = imports::StocktakeEntry;
    // Keys are tried as id, then SKU, then name, and a key that is given but not found ends the
    // search. So id 999 is unmatched despite its valid SKU, while the row with the id of BOM-2
    // ignores its wrong SKU. SKUs and names match after trimming and without regard to case,
    // accented letters included.
    auto out = stocktake({E{.catalog_item_id = 999, .sku = "VAN-1", .name = {}, .note = {}, .counted_qty = 4},  // id not found: unmatched
                          E{.catalog_item_id = {}, .sku = "  van-1", .name = {}, .note = "  đếm lại ", .counted_qty = 8},
                          E{.catalog_item_id = {}, .sku = "VAN-1", .name = {}, .note = {}, .counted_qty = 9},  // not merged: applied after the first
                          E{.catalog_item_id = {}, .sku = "KHONG-CO", .name = "Bơm", .note = {}, .counted_qty = 1},  // failed SKU never tries the name
                          E{.catalog_item_id = b, .sku = "SAI", .name = {}, .note = {}, .counted_qty = 3.0000000001},
                          E{.catalog_item_id = {}, .sku = {}, .name = " Ống NốI ", .note = {}, .counted_qty = 0},
                          E{.catalog_item_id = {}, .sku = {}, .name = {}, .note = {}, .counted_qty = 5}});
    ASSERT_TRUE(out) << out.error().message;
    // Adjusted are the two VAN-1 rows, 10 to 8 and then 8 to 9. Unchanged are the two whose counts
    // differ from the stock by only 1e-10. Unmatched are id 999, the unknown SKU and the row
    // without any key.
    EXPECT_EQ(*out, (StocktakeApplyOutcome{.adjusted = 2, .unchanged = 2, .unmatched = 3}));
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT stock_qty FROM catalog_items WHERE id = {}", a)), 9);
    // An unchanged row writes nothing, so the tiny stock stays at 1e-10 instead of becoming the
    // counted 0.
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT stock_qty FROM catalog_items WHERE id = {}", c)), 1e-10);
    // The inner ORDER BY fixes the order in which rows are joined. The second delta is 1.0,
    // measured from the 8 left by the first row and not from the original 10. A row's own note is
    // trimmed and kept; an empty one gets the default text.
    EXPECT_EQ(query_string("SELECT group_concat(movement_type || '|' || reference_code || '|' || qty_delta || '|' || "
                           "stock_after || '|' || unit_cost || '|' || note || '|' || created_at, ';') FROM "
                           "(SELECT * FROM inventory_movements ORDER BY id)"),
              "adjust|Kiểm kê Excel|-2.0|8.0|5000|đếm lại|2025-03-07 10:00:00;"
              "adjust|Kiểm kê Excel|1.0|9.0|5000|Kiểm kê từ tệp Excel (.xlsx)|2025-03-07 10:00:00");
    EXPECT_EQ(query_int("SELECT COUNT(DISTINCT event_id) FROM inventory_movements"), 2);
}

// The ledger names a stocktake as what it was: counts imported from the
// stocktake workbook, with the file they came from.
TEST_F(StockMovements, StocktakeNamesItsWorkbookInTheLedger) {
    add_catalog_item("VAN-1", "Van điện từ", 10, 0, 5000);
    add_catalog_item("BOM-2", "Bơm", 3);
    using E = imports::StocktakeEntry;
    // The file name is trimmed and fills in only where a row has no note of its own, so the second
    // row keeps "kệ B3".
    auto out = stocktake({E{.catalog_item_id = {}, .sku = "VAN-1", .name = {}, .note = {}, .counted_qty = 7},
                          E{.catalog_item_id = {}, .sku = "BOM-2", .name = {}, .note = "kệ B3", .counted_qty = 4}},
                         kPurchasing, " kiem_ke_kho_thang_01.xlsx ");
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(query_string("SELECT group_concat(sku || '|' || reference_code || '|' || note, ';') FROM "
                           "(SELECT * FROM inventory_movements ORDER BY id)"),
              "VAN-1|Kiểm kê Excel|Kiểm kê từ tệp kiem_ke_kho_thang_01.xlsx;BOM-2|Kiểm kê Excel|kệ B3");
}

TEST_F(StockMovements, StocktakeIsAllOrNothing) {
    struct Case {
        std::string name;
        imports::StocktakeEntry bad;
        std::string error;
        Actor actor = kPurchasing;
    };
    // The message names the item by its trimmed SKU, or by its name if the SKU is empty, and
    // prints a NaN count as 0. The count of 1.5 is valid in itself and fails only against the 2
    // held.
    const std::vector<Case> cases = {
        {"negative count", {.catalog_item_id = {}, .sku = " BOM-2 ", .name = {}, .note = {}, .counted_qty = -1}, "Số lượng kiểm kê không hợp lệ (-1) cho vật tư \"BOM-2\""},
        {"NaN count named by name", {.catalog_item_id = {}, .sku = {}, .name = " Bơm ", .note = {}, .counted_qty = kNaN},
         "Số lượng kiểm kê không hợp lệ (0) cho vật tư \"Bơm\""},
        {"below the reservation", {.catalog_item_id = {}, .sku = "BOM-2", .name = {}, .note = {}, .counted_qty = 1.5},
         "Không thể kiểm kê \"Bơm\" (BOM-2) xuống 1.50 thấp hơn số lượng đang giữ hàng cho SO (2.00). Vui lòng điều "
         "chỉnh giữ hàng SO trước."},
        {"sales may not", {.catalog_item_id = {}, .sku = "BOM-2", .name = {}, .note = {}, .counted_qty = 5}, kActionNotAllowedMessage, kSales},
    };
    // Seeded once, outside the loop, since each case has to leave the database as it found it.
    add_catalog_item("VAN-1", "Van", 10);
    add_catalog_item("BOM-2", "Bơm", 3, 2);
    // Metres, so the count of 1,5 meets the reservation rather than the
    // whole-piece rule (counted_units_test.cpp).
    exec("UPDATE catalog_items SET unit = 'm' WHERE sku = 'BOM-2'");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = snapshot();
        // The good row comes first and would take VAN-1 from 10 to 4, so the unchanged snapshot
        // shows that it does not survive the bad row after it.
        auto out = stocktake({{.catalog_item_id = {}, .sku = "VAN-1", .name = {}, .note = {}, .counted_qty = 4}, c.bad}, c.actor);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message, c.error);
        EXPECT_EQ(snapshot(), before);
    }
    // An empty list is a success with all counts at zero, not an error.
    auto empty = stocktake({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, StocktakeApplyOutcome{});
}

// The count adds 3, but the line receives 4: the unit already on hand was free as well, and
// waiting orders draw on all free stock rather than just the increase. The line still lacks 1 of
// its 5.
TEST_F(StockMovements, UpwardCountServesWaitingOrders) {
    const auto item = add_catalog_item("VAN-1", "Van", 1);
    const auto line = waiting_line(item, 5);
    ASSERT_TRUE(stocktake({{.catalog_item_id = {}, .sku = "VAN-1", .name = {}, .note = {}, .counted_qty = 4}}));
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", line)), 4);
}

}  // namespace
}  // namespace zarem::b2b
