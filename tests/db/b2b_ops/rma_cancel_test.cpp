/*
 * Drives RMA tickets through creation and advance_rma_ticket to "cancelled", then compares stock,
 * warranty hold, returned quantities and movement rows with their values before. The fixture seeds
 * 7 valves, 4 relays and a delivery note with 5 of each, and its helpers read the database afresh
 * on every call. The usual order in a test is to create a ticket, shape the reservations, take a
 * baseline, cancel and check. Refused cancellations are compared through a text dump of the
 * tables, so a partial write shows up as a difference. The last test does without the fixture and
 * calls the reversal directly.
 */
#include "db/b2b_ops/rma_cancel.h"

#include <cmath>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "b2b_fixture.h"
#include "db/b2b_ops/rma_progress.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/b2b_ops/sales_returns.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAdmin;
using test_support::LineRow;
using test_support::OrderRow;

// Holds the ids of the seeded rows; the tests rely on the starting figures from SetUp for their
// arithmetic, so a change to a seeded quantity shifts the expected values and movement texts
// below.
class RmaCancel : public B2bTest {
protected:
    std::int64_t valve = 0, relay = 0, so = 0, dn = 0, valve_line = 0, relay_line = 0;

    void SetUp() override {
        valve = add_catalog_item("VAN-1", "Van điện từ", 7, 0, 300000);
        relay = add_catalog_item("RL-2", "Rơ le", 4, 0, 50000);
        OrderRow o;
        o.so_code = "SO-100";
        so = add_order(o);
        LineRow l;
        l.catalog_item_id = valve;
        l.ordered_qty = 5;
        l.delivered_qty = 5;
        // The same LineRow serves both order lines; only the catalogue item is swapped between the
        // calls, so both have 5 ordered and 5 delivered.
        const std::int64_t so_valve = add_line(so, l);
        l.catalog_item_id = relay;
        const std::int64_t so_relay = add_line(so, l);
        dn = insert("INSERT INTO delivery_notes (dn_code, so_id, so_code) VALUES ('DN-100', ?1, 'SO-100')", so);
        valve_line = insert(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, "
            "delivered_qty) VALUES (?1, ?2, ?3, 'VAN-1', 'Van điện từ', 5)",
            dn, so_valve, valve);
        relay_line = insert(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, "
            "delivered_qty) VALUES (?1, ?2, ?3, 'RL-2', 'Rơ le', 5)",
            dn, so_relay, relay);
    }
    // Reads one number from the single row with this id. A NULL column comes back as NAN, which
    // equals nothing, so the caller's comparison fails instead of passing on a default of 0. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    double num(std::string_view sql, std::int64_t id) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st->bind(1, id));
        EXPECT_TRUE(st->step().value_or(false)) << sql;
        return st->f64_or(0, NAN);
    }
    double stock(std::int64_t item) { return num("SELECT stock_qty FROM catalog_items WHERE id = ?1", item); }
    double hold(std::int64_t item) {
        return num("SELECT warranty_hold_qty FROM catalog_items WHERE id = ?1", item);
    }
    double returned(std::int64_t line) {
        return num("SELECT returned_qty FROM delivery_note_items WHERE id = ?1", line);
    }
    // Sets the item's reserved quantity outright and leaves the order lines alone. insert()
    // carries the UPDATE because it binds the parameters; its return value is dropped.
    void reserve(std::int64_t item, double qty) {
        insert("UPDATE catalog_items SET reserved_qty = ?1 WHERE id = ?2", qty, item);
    }
    // "kind delta stock_after note" of the movements from `first_id` on.
    std::string moves_from(std::int64_t first_id) {
        // group_concat over no rows is NULL, so COALESCE turns "no movements" into an empty string
        // that a test can compare. SQLite prints real quantities with a decimal point, hence texts
        // such as "out -3.0 7.0".
        return query_string(
            "SELECT COALESCE(group_concat(movement_type || ' ' || qty_delta || ' ' || stock_after "
            "|| ' ' || note, ' | '), '') FROM inventory_movements WHERE id >= " +
            std::to_string(first_id));
    }
    // Call this right before the operation under test: moves_from() with the result then leaves
    // out the rows written by the ticket's creation. An empty table gives 1.
    std::int64_t next_movement_id() {
        return query_int("SELECT COALESCE(MAX(id), 0) + 1 FROM inventory_movements");
    }
    // Dumps the fixture's snapshot plus both RMA tables as text. Equal strings before and after a
    // refused cancellation show that no row in them changed, including rows written and then
    // rolled back.
    std::string everything() {
        std::string out = snapshot();
        auto db = db::lock_database(shared);
        for (const char* t : {"rma_tickets", "rma_ticket_items"}) {
            // A definite row order keeps two dumps of the same data equal.
            auto st = (*db)->prepare(std::string("SELECT * FROM ") + t + " ORDER BY rowid");
            while (st && st->step().value_or(false)) {
                for (int i = 0; i < st->column_count(); ++i) {
                    const unsigned char* v = sqlite3_column_text(st->raw(), i);
                    // NULL is written out as a word so that a column going from NULL to an empty
                    // string still changes the dump.
                    out += v ? reinterpret_cast<const char*>(v) : "NULL";
                    out += '|';
                }
                out += '\n';
            }
        }
        return out;
    }
    // Creates a ticket through the real creation path, so its stock and hold effects are in place.
    // `on_note` ties it to the seeded delivery note, which is what makes a sales return count on
    // the note's line. On failure the test is marked failed and gets an empty ticket.
    RmaTicket ticket(const char* type, std::int64_t item, double qty, bool on_note = false) {
        NewRmaTicket req;
        req.catalog_item_id = item;
        req.ticket_type = type;
        req.qty = qty;
        req.credit_note_amount = 250000;
        if (on_note) req.dn_id = dn;
        auto r = create_rma_ticket(shared, kAdmin, req);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : RmaTicket{};
    }
    // Hands the Result back unchecked, since many callers expect a refusal. No amount or note is
    // sent.
    Result<RmaTicket> advance(std::int64_t id, const char* next,
                              std::optional<std::string> outcome = {}) {
        RmaAdvanceRequest req;
        req.rma_id = id;
        req.next_status = next;
        req.closure_outcome = std::move(outcome);
        return advance_rma_ticket(shared, kAdmin, req);
    }
};

// A sound return of 3 brought stock to 10: with 8 reserved it cannot be
// taken back; with 7 it can.
TEST_F(RmaCancel, SoundReturnNotTakenBackFromReservedStock) {
    const RmaTicket t = ticket("sales_return_good", valve, 3, true);
    ASSERT_DOUBLE_EQ(stock(valve), 10);
    ASSERT_DOUBLE_EQ(returned(valve_line), 3);

    // Leaves 10 - 8 = 2 unreserved, one short of the 3 units the cancellation has to take out.
    reserve(valve, 8);
    const std::string before = everything();
    auto refused = advance(t.id, "cancelled");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Không thể hủy phiếu RMA " + t.rma_code +
                  " vì lượng hàng trả về (3) đã được giữ cho đơn hàng hoặc xuất kho (tồn: 10, "
                  "đang giữ: 8).");
    EXPECT_EQ(everything(), before);

    // The exact limit: 10 - 7 = 3 units are free, and taking them leaves 7 in stock, all reserved.
    reserve(valve, 7);
    const std::int64_t first = next_movement_id();
    auto r = advance(t.id, "cancelled");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, "cancelled");
    EXPECT_EQ(r->closure_outcome, "");
    // Set on cancellation even though a sound return put nothing into the hold. The credit note
    // amount stays on the ticket as a record.
    EXPECT_EQ(r->hold_released, 1);
    EXPECT_EQ(r->credit_note_amount, 250000);
    EXPECT_DOUBLE_EQ(stock(valve), 7);
    EXPECT_DOUBLE_EQ(returned(valve_line), 0);
    EXPECT_EQ(moves_from(first), "out -3.0 7.0 Hoàn tác nhập kho do hủy phiếu RMA " + t.rma_code);

    // A cancelled ticket is final, so even going back to "received" is refused.
    auto again = advance(t.id, "received");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "Phiếu RMA " + t.rma_code +
                                         " đã kết thúc (cancelled) — không thể mở lại hoặc thay "
                                         "đổi trạng thái.");
}

// What a cancellation gives back, by type and by what happened before;
// changes are counted from the moment before the cancellation.
TEST_F(RmaCancel, SingleItemReversals) {
    // One reversal scenario. The two change fields are differences from the values read just
    // before cancelling, not from the seeded ones, and `moves` lists the movements the
    // cancellation itself writes.
    struct Case {
        const char* name;
        const char* type;
        double qty;
        const char* before_cancel;  // status to move to first, or ""
        std::optional<std::string> outcome;
        bool hold_gone_to_vendor;   // the units left the hold with the vendor hand-over
        double stock_change, hold_change;
        const char* moves;  // {code}: the ticket's code
    };
    // The hot swap rows show how two effects combine. Creation takes one unit out of stock (7 to
    // 6) and puts the faulty one in the hold, so a plain cancellation gives +1 and -1. Once the
    // vendor's replacement has come in, stock is 7 again; the swapped unit coming back and the
    // replacement leaving cancel out, and no movement is written.
    const Case cases[] = {
        {"faulty return in the hold", "sales_return_defective", 2, "", {}, false, 0, -2,
         "return_defective -2.0 7.0 Hoàn tác kho cách ly BH do hủy phiếu RMA {code}"},
        {"faulty return already at the vendor", "sales_return_defective", 2, "", {}, true, 0, 0, ""},
        {"repair in the hold", "warranty_repair", 1.5, "inspecting", {}, false, 0, -1.5,
         "return_defective -1.5 7.0 Hoàn tác kho cách ly BH do hủy phiếu RMA {code}"},
        {"replaced repair", "warranty_repair", 2, "resolved", "vendor_replace_to_stock", false, -2,
         0, "out -2.0 7.0 Hoàn tác nhập hàng đổi mới NCC do hủy phiếu RMA {code}"},
        {"hot swap, faulty unit held", "hot_swap", 1, "", {}, false, +1, -1,
         "in 1.0 7.0 Hoàn tác xuất đổi nóng BH do hủy phiếu RMA {code}"},
        {"hot swap replaced by the vendor", "hot_swap", 1, "resolved", "vendor_replace_to_stock",
         false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sold by the metre, so a repair of 1,5 is a quantity a claim may hold
        // (a piece unit refuses it).
        exec("UPDATE catalog_items SET stock_qty = 7, reserved_qty = 0, warranty_hold_qty = 0, unit = 'm'; "
             "UPDATE delivery_note_items SET returned_qty = 0");
        // Made on the delivery note for all types, so that the check on the returned quantity at
        // the end can tell the types that count there from those that do not.
        const RmaTicket t = ticket(c.type, valve, c.qty, true);
        if (*c.before_cancel) {
            ASSERT_TRUE(advance(t.id, c.before_cancel, c.outcome));
        }
        // Writes the state after a vendor hand-over straight into the tables: the ticket is marked
        // released and its quantity leaves the item's hold. The cancellation must then find
        // nothing more to take out of the hold.
        if (c.hold_gone_to_vendor) {
            insert("UPDATE rma_tickets SET hold_released = 1, status = 'resolved' WHERE id = ?1", t.id);
            insert("UPDATE catalog_items SET warranty_hold_qty = warranty_hold_qty - ?1 WHERE id = ?2",
                   c.qty, valve);
        }
        // Read after every preparation step, because the move before cancelling may already have
        // changed stock and hold. For the replaced repair stock0 is 9, and the expected change of
        // -2 ends at 7.
        const double stock0 = stock(valve), hold0 = hold(valve), returned0 = returned(valve_line);
        const std::int64_t first = next_movement_id();
        auto r = advance(t.id, "cancelled");
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->status, "cancelled");
        EXPECT_EQ(r->hold_released, 1);
        EXPECT_EQ(r->closure_outcome, "");
        EXPECT_DOUBLE_EQ(stock(valve), stock0 + c.stock_change);
        EXPECT_DOUBLE_EQ(hold(valve), hold0 + c.hold_change);
        std::string moves = c.moves;
        // 6 is the length of "{code}". Cases that expect no movement have an empty text and skip
        // the replacement.
        if (auto at = moves.find("{code}"); at != std::string::npos) moves.replace(at, 6, t.rma_code);
        EXPECT_EQ(moves_from(first), moves);
        // True for types that begin with "sales_return". Repairs and hot swaps leave the line's
        // returned quantity as it was, even when made on the note.
        const bool counted = std::string(c.type).rfind("sales_return", 0) == 0;
        EXPECT_DOUBLE_EQ(returned(valve_line), counted ? returned0 - c.qty : returned0);
    }
}

// The hot swap's replacement coming back is free stock again for the order
// lines still waiting.
TEST_F(RmaCancel, HotSwapUnitReturnsToWaitingOrders) {
    // The swap hands out one good valve, leaving 6 in stock, and puts the faulty one in the hold.
    const RmaTicket t = ticket("hot_swap", valve, 1);
    ASSERT_DOUBLE_EQ(stock(valve), 6);
    ASSERT_DOUBLE_EQ(hold(valve), 1);
    OrderRow o;
    o.so_code = "SO-WAIT";
    const std::int64_t waiting = add_order(o);
    LineRow l;
    l.catalog_item_id = valve;
    l.ordered_qty = 7;
    const std::int64_t waiting_line = add_line(waiting, l);
    // All 6 remaining valves are reserved for the order of 7, on the item here and on the line
    // below so that the two agree. The unit that comes back is then the only free one, and the
    // line still lacks exactly one.
    reserve(valve, 6);
    insert("UPDATE sales_order_items SET reserved_qty = 6 WHERE id = ?1", waiting_line);

    ASSERT_TRUE(advance(t.id, "cancelled"));
    EXPECT_DOUBLE_EQ(stock(valve), 7);
    EXPECT_DOUBLE_EQ(hold(valve), 0);
    EXPECT_DOUBLE_EQ(num("SELECT reserved_qty FROM sales_order_items WHERE id = ?1", waiting_line), 7);
}

// The RTV's units come back into the hold; the claims it released stay
// released.
TEST_F(RmaCancel, ReturnToVendorUnitsComeBackToTheHold) {
    // The claim puts 2 units into the hold and the RTV takes the same 2 out again, which is why
    // the hold reads 0 before the cancellation. The 7.0 in the expected movement is the item's
    // stock, untouched by moves in and out of the hold.
    const RmaTicket claim = ticket("warranty_repair", valve, 2);
    const RmaTicket rtv = ticket("rtv", valve, 2);
    ASSERT_DOUBLE_EQ(hold(valve), 0);
    const std::int64_t first = next_movement_id();
    auto r = advance(rtv.id, "cancelled");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_DOUBLE_EQ(hold(valve), 2);
    EXPECT_EQ(moves_from(first),
              "return_defective 2.0 7.0 Hoàn tác xuất trả NCC (RTV) về kho cách ly BH do hủy phiếu " +
                  rtv.rma_code);
    EXPECT_EQ(query_string("SELECT status || ':' || hold_released FROM rma_tickets WHERE id = ?1",
                           claim.id),
              "sent_vendor:1");
}

// The replacement came in, then the outcome was changed: the cancellation
// still takes the replacement out, and not from reserved stock.
TEST_F(RmaCancel, ReplacementLeavesStockWhateverTheStoredOutcome) {
    const RmaTicket t = ticket("sales_return_defective", valve, 2, true);
    ASSERT_TRUE(advance(t.id, "resolved", "vendor_replace_to_stock"));
    // Changing the outcome does not take the replacement out again: stock stays at 7 + 2 = 9.
    ASSERT_TRUE(advance(t.id, "resolved", "scrap_writeoff"));
    ASSERT_DOUBLE_EQ(stock(valve), 9);
    // One unit is free (9 - 8) and two must leave, so the cancellation is refused. With 7 reserved
    // further down, exactly two are free.
    reserve(valve, 8);
    const std::string before = everything();
    auto refused = advance(t.id, "cancelled");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Không thể hủy phiếu RMA " + t.rma_code +
                                           " vì hàng đổi mới từ NCC đã được giữ/xuất kho.");
    EXPECT_EQ(everything(), before);

    reserve(valve, 7);
    ASSERT_TRUE(advance(t.id, "cancelled"));
    EXPECT_DOUBLE_EQ(stock(valve), 7);
    EXPECT_DOUBLE_EQ(hold(valve), 0);
    EXPECT_DOUBLE_EQ(returned(valve_line), 0);
}

// The first line's stock goes back before the second is refused; the
// refusal rolls the first one back too.
TEST_F(RmaCancel, TwoLineReturnRefusedWholeWhenOneLineIsReserved) {
    NewSalesReturn req;
    req.dn_id = dn;
    NewSalesReturnLine a;
    a.dn_item_id = valve_line;
    a.qty = 1;
    NewSalesReturnLine b;
    b.dn_item_id = relay_line;
    b.qty = 2;
    // The valve line comes first and the relay second; the refusal depends on the relay, and the
    // movements expected at the end follow this order.
    req.lines = {a, b};
    auto t = create_sales_return_ticket(shared, kAdmin, req);
    ASSERT_TRUE(t) << t.error().message;
    ASSERT_DOUBLE_EQ(stock(relay), 6);
    // The relay went from 4 to 6 with the return. Reserving 5 leaves 1 free for a line of 2, while
    // 4 leaves just enough.
    reserve(relay, 5);

    const std::string before = everything();
    auto refused = advance(t->id, "cancelled");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Không thể hủy phiếu RMA " + t->rma_code +
                  " vì lượng hàng trả về của \"Rơ le\" (2) đã được giữ hoặc xuất kho.");
    EXPECT_EQ(everything(), before);

    reserve(relay, 4);
    const std::int64_t first = next_movement_id();
    ASSERT_TRUE(advance(t->id, "cancelled"));
    EXPECT_DOUBLE_EQ(stock(valve), 7);
    EXPECT_DOUBLE_EQ(stock(relay), 4);
    EXPECT_DOUBLE_EQ(returned(valve_line), 0);
    EXPECT_DOUBLE_EQ(returned(relay_line), 0);
    EXPECT_EQ(moves_from(first), "out -1.0 7.0 Hoàn tác nhập kho nhiều mã do hủy RMA " +
                                     t->rma_code + " | out -2.0 4.0 Hoàn tác nhập kho nhiều mã do "
                                                   "hủy RMA " + t->rma_code);
}

// Cancels the same one-line faulty return twice: once while its units are in the hold, and once
// after the vendor's replacement entered stock. The first gives up hold, the second gives up
// stock, and both end at stock 7 and hold 0.
TEST_F(RmaCancel, MultiLineFaultyRowsLeaveTheHoldOrTheReplacementLeavesStock) {
    NewSalesReturn req;
    req.dn_id = dn;
    NewSalesReturnLine faulty;
    faulty.dn_item_id = valve_line;
    faulty.qty = 2;
    faulty.condition = "defective";
    req.lines = {faulty};
    auto held = create_sales_return_ticket(shared, kAdmin, req);
    ASSERT_TRUE(held) << held.error().message;
    ASSERT_DOUBLE_EQ(hold(valve), 2);
    std::int64_t first = next_movement_id();
    ASSERT_TRUE(advance(held->id, "cancelled"));
    EXPECT_DOUBLE_EQ(hold(valve), 0);
    EXPECT_EQ(moves_from(first),
              "return_defective -2.0 7.0 Hoàn tác kho cách ly BH nhiều mã do hủy RMA " + held->rma_code);

    auto replaced = create_sales_return_ticket(shared, kAdmin, req);
    ASSERT_TRUE(replaced) << replaced.error().message;
    ASSERT_TRUE(advance(replaced->id, "resolved", "vendor_replace_to_stock"));
    ASSERT_DOUBLE_EQ(stock(valve), 9);
    // Every valve, the 2 replacements included, is now spoken for. The refusal names the item,
    // since a ticket of this kind can have several lines.
    reserve(valve, 9);
    auto refused = advance(replaced->id, "cancelled");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Không thể hủy phiếu RMA " + replaced->rma_code +
                  " vì hàng đổi mới từ NCC của \"Van điện từ\" (2) đã được giữ hoặc xuất kho.");
    reserve(valve, 0);
    // Moved past the movements of the second ticket's creation and resolution. One row is
    // expected: the hold was already emptied when the ticket was resolved, so cancelling touches
    // stock alone.
    first = next_movement_id();
    ASSERT_TRUE(advance(replaced->id, "cancelled"));
    EXPECT_DOUBLE_EQ(stock(valve), 7);
    EXPECT_DOUBLE_EQ(hold(valve), 0);
    EXPECT_EQ(moves_from(first),
              "out -2.0 7.0 Hoàn tác nhập hàng đổi mới NCC do hủy RMA " + replaced->rma_code);
}

// Less counted on the note line than the ticket returns: never below 0.
TEST_F(RmaCancel, ReturnedQuantityNeverBelowZero) {
    const RmaTicket t = ticket("sales_return_good", valve, 2, true);
    // Lowers the count behind the ticket's back: 1 - 2 would give -1, and the result must stop at
    // 0.
    insert("UPDATE delivery_note_items SET returned_qty = 1 WHERE id = ?1", valve_line);
    ASSERT_TRUE(advance(t.id, "cancelled"));
    EXPECT_DOUBLE_EQ(returned(valve_line), 0);
}

// Calls the reversal on a connection on which the test opens no transaction and expects an error.
// A reversal may write several rows and be refused halfway, as in the two-line test, so it needs a
// surrounding transaction that can undo them together. The ticket is built in memory and has no
// row in the database.
TEST(RmaCancelOutsideATransaction, IsRefused) {
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir);
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    RmaTicket t;
    t.rma_code = "RMA-X";
    t.ticket_type = "sales_return_good";
    const rma::Stamps stamps{"2025-03-07 10:00:00", "2025-03-07T03:00:00Z"};
    auto r = reverse_rma_ticket_for_cancel(**db, t, {}, std::nullopt, {"RMA-X", "", stamps});
    ASSERT_FALSE(r);
}

}  // namespace
}  // namespace zarem::b2b
