/*
 * Runs two write operations on delivery notes, confirming a pending dispatch and cancelling a
 * note, against a test database and compares the resulting rows with values worked out by hand.
 * Both expect the caller to have opened a write transaction, so each fixture wraps its call in the
 * same sequence: lock the shared database, begin an immediate transaction, call, and commit only
 * on success. Table-driven tests build an order, its lines and a note, then check either the exact
 * refusal text with unchanged data, or the new stock, reservations, ledger entries and order
 * status. The wording of messages and notes is compared letter for letter, so a change of text in
 * the operations has to be made here too.
 */
#include "db/b2b_ops/delivery_note_actions.h"

#include <atomic>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "cloud/actor_identity.h"
#include "cloud/auto_sync.h"
#include "db/b2b_ops/delivery_notes.h"
#include "db/sqlite.h"
#include "utils/vn_currency.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;

// Fixture for confirming a pending note. Its helpers insert notes and note lines directly by SQL,
// so a test can set up states without running the operations that would normally lead to them.
class DispatchConfirmation : public B2bTest {
protected:
    // Plays the part of the production caller, since confirm_pending_dispatch_in_tx refuses to run
    // without a write transaction. Lock, begin and commit errors come back through the same Result
    // as a business refusal, so a test sees one kind of failure.
    Result<DeliveryNoteBundle> confirm(std::int64_t dn, bool soft = false, const Actor& actor = kPurchasing) {
        auto db = db::lock_database(shared);
        if (!db) return std::unexpected(db.error());
        // tx is declared after db and is therefore destroyed first, which ends the transaction
        // while the database lock is still held. Swapping the two would break that order.
        auto tx = db::Transaction::immediate(**db);
        if (!tx) return std::unexpected(tx.error());
        auto out = confirm_pending_dispatch_in_tx(**db, actor, {dn, soft});
        // A refusal skips the commit, so whatever the operation wrote before refusing is dropped
        // with the transaction. RefusalsAndGates relies on this when it compares snapshots.
        if (out) {
            if (auto c = tx->commit(); !c) return std::unexpected(c.error());
        }
        return out;
    }
    // The note text is stored exactly as given, spaces included, which lets a test check the
    // trimming done on confirmation. so_code is always 'SO-1', whatever order so_id points to.
    std::int64_t pending_note(std::int64_t so, const std::string& code, const std::string& note = "") {
        return insert("INSERT INTO delivery_notes (dn_code, so_id, so_code, status, note) VALUES (?1, ?2, 'SO-1', "
                      "'pending_dispatch', ?3)",
                      code, so, note);
    }
    // Without a catalog id the column is stored as NULL, and the operation has to find the stocked
    // item by another route. The item name here differs from the catalog name used in
    // RefusalsAndGates, so an error message shows which of the two it quotes.
    std::int64_t note_line(std::int64_t dn, std::int64_t so_item, double qty, std::optional<std::int64_t> catalog = {}) {
        return insert("INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, "
                      "delivered_qty) VALUES (?1, ?2, ?3, 'VAN-1', 'Van điện từ', ?4)",
                      dn, so_item, catalog, qty);
    }
    // Wraps a one-value query in a cast to text and parses it back as a double. A missing row or
    // NULL gives -1.0, which no quantity expected in these tests equals, so it shows up as a
    // mismatch.
    double real(const std::string& sql) {
        auto db = db::lock_database(shared);
        auto v = (*db)->query_text("SELECT CAST((" + sql + ") AS TEXT)");
        return v && *v ? std::stod(**v) : -1.0;
    }
};

// One order of 10 units at 100 000 đ (VAT 10 %) on a stocked item; one
// pending note of `qty`. Every refusal and gate in one table.
TEST_F(DispatchConfirmation, RefusalsAndGates) {
    // One row of the table. The defaults describe a dispatch that succeeds, so a case names just
    // the fields that differ. The defaults also leave credit_limit at 0 while the note is worth
    // 110 000 đ, so a limit of zero has to mean that no credit limit applies.
    struct Case {
        std::string name;
        Actor actor = kPurchasing;
        std::string mode = "strict";
        // Shortfall in the deposit that still passes, in đồng: with 10 000 000 required and 50 000
        // tolerated, 9 950 000 paid is enough and 9 949 999 is not.
        std::int64_t tolerance = 0;
        std::int64_t deposit_required = 0, deposit_paid = 0;
        std::string override_by{};
        std::int64_t credit_limit = 0;
        // item_reserved is the total held on the catalog item for all orders, line_reserved the
        // part of it held for this order line. Free stock is stock minus item_reserved, and a line
        // may use its own reservation on top of that.
        double stock = 100, item_reserved = 0, line_reserved = 0, delivered = 0;
        double qty = 1, second_qty = 0;  // a second line of the same order line
        std::string status = "pending_dispatch";
        std::string order_status = "confirmed";
        bool soft = false;
        std::string error{};  // empty: success
        // Note expected after success. The stored text has spaces around it, so even a case
        // without warnings checks that they are trimmed.
        std::string note = "Giao đợt 1";
    };
    // Quantities of note lines on the same order line are added up before checking: 5 delivered +
    // 3 + 2 = 10 just fits an order of 10, while 5 + 3 + 2.5 = 10.5 is refused and the message
    // reports the sum 5.5. With 5 in stock, all reserved and 2 of them for this line, 2 can leave;
    // 3 would need 3 - 2 = 1 unreserved unit and 5 - 5 = 0 are free.
    std::vector<Case> cases = {
        {.name = "purchasing confirms"},
        {.name = "admin confirms", .actor = kAdmin},
        {.name = "sales refused", .actor = kSales, .error = kActionNotAllowedMessage},
        {.name = "accountant refused", .actor = kAccountant, .error = kActionNotAllowedMessage},
        {.name = "already delivered",
         .status = "delivered",
         .error = "Phiếu xuất kho DN-P không ở trạng thái chờ xuất kho (hiện tại: delivered)"},
        {.name = "cancelled note",
         .status = "cancelled",
         .error = "Phiếu xuất kho DN-P không ở trạng thái chờ xuất kho (hiện tại: cancelled)"},
        {.name = "cancelled order",
         .order_status = "cancelled",
         .error = "Đơn hàng SO-1 đã bị hủy — không thể xác nhận thực xuất"},
        // Both gates accepted: the warnings share one line after the user's note.
        {.name = "both warnings",
         .mode = "soft",
         .deposit_required = 500000,
         .credit_limit = 1,
         .soft = true,
         .note = "Giao đợt 1\n[Cảnh báo mềm - Cọc] Xác nhận thực xuất khi cọc 0/500.000 đ | [Cảnh báo mềm - Hạn "
                 "mức] Công nợ dự kiến 110.000 đ > hạn mức 1 đ"},
        {.name = "two lines fit", .delivered = 5, .qty = 3, .second_qty = 2},
        {.name = "two lines over the order",
         .delivered = 5,
         .qty = 3,
         .second_qty = 2.5,
         .error = "Số lượng thực xuất vượt quá số lượng đặt cho \"Van điện từ\" (đặt: 10, đã giao: 5, thực xuất: 5.5)"},
        {.name = "real stock short",
         .stock = 2,
         .qty = 3,
         .error = "Không đủ tồn thực trong kho cho \"Van điện từ (kho)\" (tồn thực: 2, yêu cầu xuất: 3)"},
        {.name = "own reservation counted", .stock = 5, .item_reserved = 5, .line_reserved = 2, .qty = 2},
        {.name = "beyond own reservation",
         .stock = 5,
         .item_reserved = 5,
         .line_reserved = 2,
         .qty = 3,
         .error = "Không đủ tồn khả dụng cho \"Van điện từ (kho)\" (cần thêm 1 chưa giữ chỗ, khả dụng: 0)"},
    };
    // The gates: {strict, soft} × {soft_confirm} × {override} × {shortfall at the tolerance, one đồng more}.
    for (std::string mode : {"strict", "soft"})
        for (bool soft : {false, true})
            for (std::string override_by : {"", "Quản lý B"})
                for (std::int64_t extra : {0, 1}) {
                    // Deposit gate. A shortfall beyond the tolerance is let through by a recorded
                    // override in either mode, and then no warning is added to the note. Without
                    // an override it passes only when the policy is soft and the caller also
                    // confirms softly; soft confirmation does nothing under a strict policy.
                    Case c;
                    c.name = fmt::format("deposit {} soft={} override='{}' extra={}", mode, soft, override_by, extra);
                    c.mode = mode;
                    c.soft = soft;
                    c.override_by = override_by;
                    c.tolerance = 50000;
                    c.deposit_required = 10000000;
                    // With extra = 0 the shortfall equals the tolerance of 50 000 and passes; with
                    // extra = 1 it is 50 001 and the gate closes.
                    c.deposit_paid = 10000000 - 50000 - extra;
                    // The test's own statement of the rule, from which the expected error or note
                    // follows. It has to stay independent of the production code, or the 16
                    // combinations would prove nothing.
                    const bool blocked = extra == 1 && override_by.empty();
                    if (blocked && (mode == "strict" || !soft))
                        c.error = fmt::format(
                            "Cổng Tài chính chặn thực xuất: Đơn hàng SO-1 chưa đủ tiền cọc ({}/10.000.000 đ) và chưa có "
                            "duyệt ngoại lệ công nợ.",
                            format_thousands_dot(c.deposit_paid));
                    else if (blocked)
                        c.note = fmt::format("Giao đợt 1\n[Cảnh báo mềm - Cọc] Xác nhận thực xuất khi cọc {}/10.000.000 đ",
                                             format_thousands_dot(c.deposit_paid));
                    cases.push_back(c);

                    // Credit gate, with the deposit fields left at zero so that the deposit gate
                    // cannot interfere. The expected debt is the value of this note, 2 × 100 000 ×
                    // 1.1 = 220 000 đ, and not the order total of 1 100 000 đ.
                    Case k;
                    k.name = fmt::format("credit {} soft={} override='{}' extra={}", mode, soft, override_by, extra);
                    k.mode = mode;
                    k.soft = soft;
                    k.override_by = override_by;
                    k.qty = 2;                          // 220 000 đ with VAT
                    k.credit_limit = 220000 - extra;    // equal passes, one đồng less refuses
                    // Same rule as for the deposit: an override lifts the gate silently, and soft
                    // mode with soft confirmation turns the refusal into a warning line in the
                    // note.
                    const bool over = extra == 1 && override_by.empty();
                    if (over && (mode == "strict" || !soft))
                        k.error = "Cổng Tín dụng chặn thực xuất: Công nợ dự kiến (220.000 đ) vượt hạn mức tín dụng "
                                  "(219.999 đ) của khách hàng \"Khách A\".";
                    else if (over)
                        k.note = "Giao đợt 1\n[Cảnh báo mềm - Hạn mức] Công nợ dự kiến 220.000 đ > hạn mức 219.999 đ";
                    cases.push_back(k);
                }

    // The ASSERT macros return from the whole test function, so the first case that fails one also
    // stops the cases after it. SCOPED_TRACE puts the case name into the failure output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses the same customer, SKU and note code, so the rows of the previous case
        // must go first; otherwise old stock, debt or notes could change the result.
        exec("DELETE FROM delivery_note_items; DELETE FROM delivery_notes; DELETE FROM sales_order_items; "
             "DELETE FROM sales_orders; DELETE FROM customers; DELETE FROM catalog_items; "
             "DELETE FROM inventory_movements;");
        set_policy(c.mode, c.tolerance);
        const std::int64_t customer = add_customer("Khách A", c.credit_limit);
        // The catalog name carries the suffix "(kho)" and the order line does not. The stock
        // refusals are expected to quote the catalog name, the refusal for exceeding the order the
        // line's name.
        const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ (kho)", c.stock, c.item_reserved, 500);
        OrderRow o;
        o.customer_id = customer;
        o.deposit_required = c.deposit_required;
        o.deposit_paid = c.deposit_paid;
        o.credit_override_by = c.override_by;
        o.status = c.order_status;
        o.subtotal = 1000000;
        o.total_amount = 1100000;
        const std::int64_t so = add_order(o);
        const std::int64_t line = add_line(so, LineRow{.catalog_item_id = item,
                                                       .sku = "VAN-1",
                                                       .item_name = "Van điện từ",
                                                       .ordered_qty = 10,
                                                       .reserved_qty = c.line_reserved,
                                                       .delivered_qty = c.delivered,
                                                       .unit_price = 100000,
                                                       .net_unit_price = 100000,
                                                       .estimated_cost_price = 300,
                                                       .vat_percent = 10,
                                                       .line_total = 1000000});
        // The surrounding spaces are intended: the expected notes start with the trimmed text,
        // also where a warning is appended on a new line.
        const std::int64_t dn = pending_note(so, "DN-P", "  Giao đợt 1 ");
        // pending_note can only create pending notes, so the status under test is written over it
        // afterwards.
        exec(fmt::format("UPDATE delivery_notes SET status = '{}' WHERE id = {}", c.status, dn));
        note_line(dn, line, c.qty);
        // Points at the same order line as the first, which is what forces the operation to check
        // the sum and not each note line by itself.
        if (c.second_qty > 0) note_line(dn, line, c.second_qty);
        // Taken after the whole setup and just before the call, so any difference later comes from
        // the confirmation.
        const std::string before = snapshot();
        auto out = confirm(dn, c.soft, c.actor);
        if (!c.error.empty()) {
            ASSERT_FALSE(out);
            EXPECT_EQ(out.error().message, c.error);
            // A refusal must leave no trace, including those found only after earlier checks have
            // passed.
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(out->note.status, "delivered");
        EXPECT_EQ(out->note.note, c.note);
    }
}

// Follows one successful confirmation through each table it touches. Three kinds of line are
// mixed: a stocked item with a reservation, a stocked item without a catalog cost, and a service
// line with no SKU and no catalog item.
TEST_F(DispatchConfirmation, EffectsFieldByField) {
    const std::int64_t customer = add_customer("Khách A");
    const std::int64_t van = add_catalog_item("VAN-1", "Van điện từ (kho)", 10, 4, 500);
    const std::int64_t bom = add_catalog_item("BOM-1", "Bơm", 3, 0, 0);  // no catalog cost: the estimate
    OrderRow o;
    o.customer_id = customer;
    const std::int64_t so = add_order(o);
    const std::int64_t l1 = add_line(so, LineRow{.catalog_item_id = van, .sku = "VAN-1", .item_name = "Van",
                                                 .ordered_qty = 5, .reserved_qty = 3});
    const std::int64_t l2 = add_line(so, LineRow{.catalog_item_id = bom, .sku = "BOM-1", .item_name = "Bơm",
                                                 .ordered_qty = 2, .estimated_cost_price = 777});
    const std::int64_t l3 = add_line(so, LineRow{.sku = "", .item_name = "Công lắp đặt", .ordered_qty = 1});
    const std::int64_t dn = pending_note(so, "DN-7");
    note_line(dn, l1, 4, van);
    // No catalog id on this note line, yet the pump's stock is expected to fall from 3 to 2, so
    // the item must be resolved some other way than through the note line's own id.
    note_line(dn, l2, 1);
    // Labour has no stock behind it. Its delivered quantity still rises to 1, but it writes no
    // ledger entry.
    note_line(dn, l3, 1);
    // A second line for the same order line with quantity zero. It must neither raise the
    // delivered quantity nor add a movement, hence the filter on delivered_qty > 0 in the cost
    // query below.
    note_line(dn, l2, 0);  // left alone
    // Counted before the call so that the later check measures only what the confirmation adds.
    const auto before_movements = query_int("SELECT COUNT(*) FROM inventory_movements");

    auto out = confirm(dn, false, kPurchasing);
    ASSERT_TRUE(out) << out.error().message;
    // Dispatching 4 takes the stock from 10 to 6. The line had 3 reserved, fewer than the 4
    // shipped, so only those 3 are released: the item's reservation goes from 4 to 1, and the
    // remaining 1 belongs to someone else. The line's own reservation ends at 0, not below.
    EXPECT_EQ(real(fmt::format("SELECT stock_qty FROM catalog_items WHERE id = {}", van)), 6);
    EXPECT_EQ(real(fmt::format("SELECT reserved_qty FROM catalog_items WHERE id = {}", van)), 1);
    EXPECT_EQ(real(fmt::format("SELECT stock_qty FROM catalog_items WHERE id = {}", bom)), 2);
    EXPECT_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", l1)), 0);
    EXPECT_EQ(real(fmt::format("SELECT delivered_qty FROM sales_order_items WHERE id = {}", l1)), 4);
    EXPECT_EQ(real(fmt::format("SELECT delivered_qty FROM sales_order_items WHERE id = {}", l2)), 1);
    EXPECT_EQ(real(fmt::format("SELECT delivered_qty FROM sales_order_items WHERE id = {}", l3)), 1);
    // The unit cost is frozen on the note line at dispatch: the catalog cost of 500 where there is
    // one.
    EXPECT_EQ(query_int(fmt::format("SELECT actual_unit_cost FROM delivery_note_items WHERE dn_id = {} AND so_item_id = {}",
                                    dn, l1)),
              500);
    // The pump has a catalog cost of 0, so the order line's estimate of 777 is taken instead.
    EXPECT_EQ(query_int(fmt::format(
                  "SELECT actual_unit_cost FROM delivery_note_items WHERE dn_id = {} AND so_item_id = {} AND delivered_qty > 0",
                  dn, l2)),
              777);
    // One movement each for the valve and the pump; the service line and the zero line add none.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements") - before_movements, 2);
    // Joins the ledger row into one string so that a single comparison covers all its fields.
    // Outgoing quantity is negative, stock_after is the balance after the move (10 - 4 = 6), and
    // the row starts unsynced with a non-empty event id. The "-4.0" form is how SQLite prints a
    // REAL as text.
    EXPECT_EQ(query_string("SELECT movement_type || '|' || qty_delta || '|' || stock_after || '|' || unit_cost || '|' || "
                           "reference_code || '|' || note || '|' || actor_email || '|' || synced || '|' || "
                           "(length(event_id) > 0) FROM inventory_movements WHERE catalog_item_id = ?1",
                           van),
              "delivery_out|-4.0|6.0|500|DN-7|Xác nhận thực xuất phiếu DN-7 theo đơn SO-1|kho@example.vn|0|1");
    EXPECT_EQ(query_string("SELECT status FROM delivery_notes WHERE id = ?1", dn), "delivered");
    // 4 of 5 valves and 1 of 2 pumps have gone out, so the order is not complete yet.
    EXPECT_EQ(query_string("SELECT status FROM sales_orders WHERE id = ?1", so), "partially_delivered");
}

// Holds the lock but opens no transaction, and calls the operation directly because confirm()
// would open one. The admin actor is allowed to confirm, so the refusal cannot be due to the role.
TEST_F(DispatchConfirmation, RefusedOutsideATransaction) {
    const std::int64_t so = add_order(OrderRow{});
    const std::int64_t dn = pending_note(so, "DN-1");
    auto db = db::lock_database(shared);
    auto out = confirm_pending_dispatch_in_tx(**db, kAdmin, {dn, false});
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().message.find("giao dịch ghi"), std::string::npos);
}

// Two threads confirm the same note. The second one must read the status the first has committed,
// so the lock and immediate transaction in confirm() have to cover the status check as well as the
// writes.
TEST_F(DispatchConfirmation, TwoThreadsTakeTheStockOnce) {
    // 10 in stock would be enough for both dispatches of 5, so the stock check alone would not
    // stop the second one.
    const std::int64_t item = add_catalog_item("VAN-1", "Van", 10);
    const std::int64_t so = add_order(OrderRow{});
    const std::int64_t line = add_line(so, LineRow{.catalog_item_id = item, .sku = "VAN-1", .ordered_qty = 5});
    const std::int64_t dn = pending_note(so, "DN-2");
    note_line(dn, line, 5, item);
    std::atomic<int> ok{0};
    // Sized up front with one slot per thread: each thread writes only its own element, and the
    // vector is read after both joins, so it needs no lock.
    std::vector<std::string> errors(2);
    std::thread a([&] {
        auto r = confirm(dn);
        if (r) ++ok; else errors[0] = r.error().message;
    });
    std::thread b([&] {
        auto r = confirm(dn);
        if (r) ++ok; else errors[1] = r.error().message;
    });
    a.join();
    b.join();
    EXPECT_EQ(ok.load(), 1);
    // Which thread wins is not fixed, so the refusal may be in either slot. It has to be the
    // status message, not a database lock error.
    EXPECT_TRUE(errors[0] == "Phiếu xuất kho DN-2 không ở trạng thái chờ xuất kho (hiện tại: delivered)" ||
                errors[1] == "Phiếu xuất kho DN-2 không ở trạng thái chờ xuất kho (hiện tại: delivered)");
    // 10 - 5 = 5; a double dispatch would leave 0.
    EXPECT_EQ(real("SELECT stock_qty FROM catalog_items"), 5);
}

}  // namespace
}  // namespace zarem::b2b

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;

// Fixture for cancelling notes. Cancelling a pending note changes only the note, while a delivered
// one also has to put goods back, lower the delivered quantities, recompute the order status and
// hand out the freed stock.
class DeliveryNoteCancel : public B2bTest {
protected:
    // Same transaction handling as confirm(): the operation needs an open write transaction, and
    // the commit is reached only when it succeeds.
    Result<CancelledDeliveryNote> cancel(std::int64_t dn, const std::string& reason = "",
                                         const Actor& actor = kPurchasing) {
        auto db = db::lock_database(shared);
        if (!db) return std::unexpected(db.error());
        auto tx = db::Transaction::immediate(**db);
        if (!tx) return std::unexpected(tx.error());
        auto out = cancel_delivery_note_in_tx(**db, actor, {dn, reason});
        if (out) {
            if (auto c = tx->commit(); !c) return std::unexpected(c.error());
        }
        return out;
    }
    // Creates a note in whatever status is asked for, with no stock movement behind it. Tests
    // therefore set stock and delivered quantities themselves to match a note that has already
    // gone out.
    std::int64_t note(std::int64_t so, const std::string& status, const std::string& stored_note = "",
                      const std::string& einvoice = "") {
        // The counter is static and keeps running across tests in the same process, so a note's
        // code depends on what ran before. Tests must read it with code_of() and not write it out.
        static int n = 0;
        return insert("INSERT INTO delivery_notes (dn_code, so_id, status, note, einvoice_no) VALUES (?1, ?2, ?3, ?4, ?5)",
                      "DN-" + std::to_string(++n), so, status, stored_note, einvoice);
    }
    // item comes before qty here, and cost is the unit cost frozen at dispatch; 0 stands for a
    // note line that has none of its own.
    void note_line(std::int64_t dn, std::int64_t so_item, std::optional<std::int64_t> item, double qty,
                   std::int64_t cost = 0, const std::string& sku = "VAN-1", const std::string& name = "Van") {
        insert("INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, delivered_qty, "
               "actual_unit_cost) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
               dn, so_item, item, sku, name, qty, cost);
    }
    double real(const std::string& sql) {
        auto v = query_string("SELECT CAST((" + sql + ") AS TEXT)");
        return v == "<none>" ? -1.0 : std::stod(v);
    }
    std::string code_of(std::int64_t dn) { return query_string("SELECT dn_code FROM delivery_notes WHERE id = ?1", dn); }
};

TEST_F(DeliveryNoteCancel, RefusalsLeaveEverythingAsItWas) {
    struct Case {
        std::string name;
        std::string status = "delivered";
        std::string einvoice{};
        std::vector<std::string> rma_statuses{};
        Actor actor = kPurchasing;
        std::string error;  // "{}" takes the note's code
    };
    // A note counts as invoiced through its status or through an invoice number alone, and the
    // message shows the number trimmed, or empty brackets when there is none. Of the three RMA
    // tickets the cancelled one does not count but the closed one does, which gives the 2 in the
    // message.
    const std::vector<Case> cases = {
        {.name = "already cancelled", .status = "cancelled", .error = "Phiếu xuất kho {} đã bị hủy trước đó"},
        {.name = "invoiced by status", .status = "invoiced",
         .error = "Phiếu xuất kho {} đã gắn hóa đơn điện tử (). Vui lòng mở khóa HĐĐT trước khi hủy."},
        {.name = "invoiced by number", .einvoice = "  00012 ",
         .error = "Phiếu xuất kho {} đã gắn hóa đơn điện tử (00012). Vui lòng mở khóa HĐĐT trước khi hủy."},
        {.name = "live RMA tickets", .rma_statuses = {"received", "cancelled", "closed"},
         .error = "Không thể hủy phiếu xuất kho {} vì đã có 2 phiếu RMA liên kết."},
        {.name = "sales may not", .actor = kSales, .error = kActionNotAllowedMessage},
        {.name = "accountant may not", .actor = kAccountant, .error = kActionNotAllowedMessage},
    };
    const auto item = add_catalog_item("VAN-1", "Van", 1);
    const auto so = add_order(OrderRow{.status = "delivered"});
    const auto line = add_line(so, LineRow{.catalog_item_id = item, .sku = "VAN-1", .ordered_qty = 2, .delivered_qty = 2});
    // Keeps the ticket codes distinct, as rows from earlier cases stay in the database.
    int rma = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dn = note(so, c.status, "", c.einvoice);
        note_line(dn, line, item, 2);
        for (const auto& s : c.rma_statuses)
            insert("INSERT INTO rma_tickets (rma_code, ticket_type, dn_id, status) VALUES (?1, 'warranty', ?2, ?3)",
                   "RMA-" + std::to_string(++rma), dn, s);
        // Ticket statuses are added to the snapshot so that a refusal that altered a ticket would
        // be noticed too.
        const std::string before = snapshot() + query_string("SELECT group_concat(status) FROM rma_tickets");
        // A refused cancel has changed nothing, so it must not ask for a cloud sync either; the
        // counter is compared after the call.
        const auto requests = cloud::cloud_auto_sync_request_count();
        auto out = cancel(dn, "lý do", c.actor);
        ASSERT_FALSE(out);
        // The pattern comes from the table and is not a compile-time constant, hence fmt::runtime.
        // A message without a placeholder passes through as it is, since fmt ignores the spare
        // argument.
        EXPECT_EQ(out.error().message, fmt::format(fmt::runtime(c.error), code_of(dn)));
        EXPECT_EQ(snapshot() + query_string("SELECT group_concat(status) FROM rma_tickets"), before);
        EXPECT_EQ(cloud::cloud_auto_sync_request_count(), requests);
    }
    // An unknown id has no code to quote, so this message names the id itself.
    auto missing = cancel(9999);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy phiếu xuất kho (DN ID #9999)");
}

// A pending note has not taken any stock, so cancelling it must not return any, and the order
// keeps its reservation of 2 for a later note.
TEST_F(DeliveryNoteCancel, PendingNoteChangesOnlyItsStatusAndNote) {
    struct Case {
        std::string stored, reason, expected;
    };
    // The stored note and the reason are trimmed and joined by a line break. A blank stored note
    // gives no leading break, and a blank reason leaves the stored text untouched, even its outer
    // spaces.
    const std::vector<Case> cases = {
        {"  Giao gấp ", "  khách đổi ý ", "Giao gấp\n[Hủy PXK chờ xuất] khách đổi ý"},
        {"   ", "khách đổi ý", "[Hủy PXK chờ xuất] khách đổi ý"},
        {" Giao gấp ", "  ", " Giao gấp "},
    };
    const auto item = add_catalog_item("VAN-1", "Van", 5, 2);
    const auto so = add_order(OrderRow{.status = "confirmed"});
    const auto line = add_line(so, LineRow{.catalog_item_id = item, .sku = "VAN-1", .ordered_qty = 2, .reserved_qty = 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto dn = note(so, "pending_dispatch", c.stored);
        note_line(dn, line, item, 2);
        // Everything that must stay the same, read before the call: stock and reservations of the
        // items, the order lines' quantities and the order status.
        const std::string others = query_string("SELECT group_concat(stock_qty || reserved_qty) FROM catalog_items") +
                                   query_string("SELECT group_concat(reserved_qty || delivered_qty) FROM sales_order_items") +
                                   query_string("SELECT status FROM sales_orders");
        auto out = cancel(dn, c.reason);
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_TRUE(out->was_pending);
        EXPECT_EQ(out->dn_code, code_of(dn));
        EXPECT_EQ(query_string("SELECT status FROM delivery_notes WHERE id = ?1", dn), "cancelled");
        EXPECT_EQ(query_string("SELECT note FROM delivery_notes WHERE id = ?1", dn), c.expected);
        EXPECT_EQ(query_string("SELECT group_concat(stock_qty || reserved_qty) FROM catalog_items") +
                      query_string("SELECT group_concat(reserved_qty || delivered_qty) FROM sales_order_items") +
                      query_string("SELECT status FROM sales_orders"),
                  others);
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0);
    }
}

// Offline a screen job's actor has no e-mail: the movements that putting the
// stock back and taking it out write still say who did it (the actor's
// name, the role's label), or the ledger's "Người thao tác" stands blank.
TEST_F(DeliveryNoteCancel, MovementsNameTheOfflineActor) {
    // A default session yields an identity without e-mail but with a name; the two ASSERTs secure
    // that premise, or the check at the end would mean little. The role has to be one that may
    // cancel.
    const Actor offline = cloud::session_actor_identity(cloud::CloudSession{}, UserRole::Purchasing);
    ASSERT_TRUE(offline.email.empty());
    ASSERT_FALSE(offline.name.empty());
    const auto a = add_catalog_item("VAN-1", "Van", 2, 0, 7000);
    const auto so = add_order(OrderRow{.status = "partially_delivered"});
    const auto l1 = add_line(so, LineRow{.catalog_item_id = a, .sku = "VAN-1", .ordered_qty = 5, .delivered_qty = 3});
    const auto dn = note(so, "delivered");
    note_line(dn, l1, a, 3, 7000);
    auto out = cancel(dn, "", offline);
    ASSERT_TRUE(out) << out.error().message;
    // The name goes into the actor_email column. As the concatenation equals one name exactly, it
    // also shows that a single movement was written.
    EXPECT_EQ(query_string("SELECT group_concat(actor_email, ';') FROM inventory_movements"), offline.name);
}

// Stock back with its cost, the order re-reserved as far as it needs and the
// stock is free, then the rest handed out to other waiting orders by priority.
TEST_F(DeliveryNoteCancel, DeliveredNotePutsStockBackAndReservesAgain) {
    // Valve: 2 on hand, 1 reserved, and 5 come back, giving 7 on hand and 6 free. Pump: nothing on
    // hand and 3 come back.
    const auto a = add_catalog_item("VAN-1", "Van", 2, 1, 7000);
    const auto b = add_catalog_item("BOM-2", "Bơm", 0, 0, 4000);
    const auto so = add_order(OrderRow{.status = "partially_delivered"});
    const auto l1 = add_line(so, LineRow{.catalog_item_id = a, .sku = "VAN-1", .ordered_qty = 7, .reserved_qty = 1,
                                         .delivered_qty = 6});
    const auto l2 = add_line(so, LineRow{.catalog_item_id = b, .sku = "BOM-2", .ordered_qty = 3, .delivered_qty = 3});
    // This line matches no catalog item: cancelling lowers its delivered quantity, but no stock
    // returns and no ledger row is written.
    const auto l_gone = add_line(so, LineRow{.sku = "KHONG-CO", .item_name = "Hàng ngoài danh mục", .ordered_qty = 1,
                                             .delivered_qty = 1});
    // Two other orders wait for the valve; the older one is served first.
    const auto newer = add_order(OrderRow{.so_code = "SO-2", .created_at = "2025-03-02 09:00:00"});
    const auto l3 = add_line(newer, LineRow{.catalog_item_id = a, .sku = "VAN-1", .ordered_qty = 4});
    const auto older = add_order(OrderRow{.so_code = "SO-3", .created_at = "2025-02-20 09:00:00"});
    const auto l4 = add_line(older, LineRow{.catalog_item_id = a, .sku = "VAN-1", .ordered_qty = 4});
    const auto dn = note(so, "delivered", "Đợt 2");
    // The cost on the note line, 9000, differs from the catalog's 7000 so that the ledger shows
    // which one was used: goods return at the cost they left with.
    note_line(dn, l1, a, 5, 9000);
    note_line(dn, l_gone, std::nullopt, 1, 0, "KHONG-CO", "Hàng ngoài danh mục");
    note_line(dn, l2, std::nullopt, 3, 0, " bom-2 ", "Bơm cũ");  // found by its SKU; no line cost: the catalog's
    auto out = cancel(dn, " hàng lỗi ");
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_FALSE(out->was_pending);
    const std::string code = code_of(dn);
    EXPECT_EQ(query_string("SELECT note FROM delivery_notes WHERE id = ?1", dn), "Đợt 2\n[Hủy PXK] hàng lỗi");
    // Sorted by id, so the order of writing is checked as well: movements follow the note lines,
    // and the line outside the catalog leaves no gap or stop. The second row shows the catalog's
    // spelling BOM-2, not the " bom-2 " stored on the note.
    EXPECT_EQ(query_string("SELECT group_concat(sku || '|' || movement_type || '|' || qty_delta || '|' || stock_after || "
                           "'|' || unit_cost || '|' || reference_code || '|' || note || '|' || actor_email, ';') FROM "
                           "(SELECT * FROM inventory_movements ORDER BY id)"),
              fmt::format("VAN-1|in|5.0|7.0|9000|{0}|Hoàn kho do hủy phiếu xuất {0}: hàng lỗi|kho@example.vn;"
                          "BOM-2|in|3.0|3.0|4000|{0}|Hoàn kho do hủy phiếu xuất {0}: hàng lỗi|kho@example.vn",
                          code));
    // 6 delivered less the 5 taken back leaves 1, which is also why the order stays partially
    // delivered.
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT delivered_qty FROM sales_order_items WHERE id = {}", l1)), 1);
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT delivered_qty FROM sales_order_items WHERE id = {}", l_gone)), 0);
    EXPECT_EQ(query_string("SELECT status FROM sales_orders WHERE id = ?1", so), "partially_delivered");
    // l1 needs 7 - 1 - 1 = 5 and 6 are free: 5; l2 needs 3.
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", l1)), 6);
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", l2)), 3);
    // The one valve left goes to the older waiting order.
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", l4)), 1);
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", l3)), 0);
    // 1 reserved before + 5 for this order + 1 for the older one = 7, equal to the stock, so
    // nothing is promised twice.
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM catalog_items WHERE id = {}", a)), 7);
    EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM catalog_items WHERE id = {}", b)), 3);
}

// Checks the order status computed from what is still delivered after the cancel, together with
// the reservation that follows from it.
TEST_F(DeliveryNoteCancel, OrderStatusAfterTheCancel) {
    struct Case {
        std::string name;
        std::string so_status;
        double delivered_before, cancelled_qty;
        double free_stock;  // on hand besides what comes back
        std::string status_after;
        double reserved_after;
    };
    // In the third case 4 - 1 = 3 stay delivered, so 2 of 5 are still needed; 3 + 1 = 4 are in
    // stock but only 2 get reserved. In the second, 5 - 2 = 3 stay delivered and the 2 returned
    // units are all reserved again.
    const std::vector<Case> cases = {
        {"all back: confirmed", "delivered", 5, 5, 0, "confirmed", 5},
        {"part back: partially delivered", "delivered", 5, 2, 0, "partially_delivered", 2},
        {"need limits the reservation", "partially_delivered", 4, 1, 3, "partially_delivered", 2},
        {"cancelled order left alone", "cancelled", 5, 5, 0, "cancelled", 0},
        // Not re-reserved for itself; open again, it then takes its share of the hand-out.
        {"completed order recomputed", "completed", 5, 2, 0, "partially_delivered", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leftover waiting orders would take a share of the returned stock, so each case starts
        // from empty tables.
        exec("DELETE FROM inventory_movements; DELETE FROM delivery_note_items; DELETE FROM delivery_notes; DELETE "
             "FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM catalog_items;");
        const auto item = add_catalog_item("VAN-1", "Van", c.free_stock);
        const auto so = add_order(OrderRow{.status = c.so_status});
        const auto line = add_line(
            so, LineRow{.catalog_item_id = item, .sku = "VAN-1", .ordered_qty = 5, .delivered_qty = c.delivered_before});
        const auto dn = note(so, "delivered");
        note_line(dn, line, item, c.cancelled_qty);
        ASSERT_TRUE(cancel(dn));
        EXPECT_EQ(query_string("SELECT status FROM sales_orders WHERE id = ?1", so), c.status_after);
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", line)),
                         c.reserved_after);
        // Goods come back in full whatever the order's status, so a cancelled order also gets its
        // stock returned; it just receives no reservation.
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT stock_qty FROM catalog_items WHERE id = {}", item)),
                         c.free_stock + c.cancelled_qty);
    }
}

// A completed order gets no reservation of its own back: an older waiting
// order is served first from the returned stock.
TEST_F(DeliveryNoteCancel, CompletedOrderIsNotReservedAgain) {
    // The same setup runs with both statuses so that the difference in outcome can come only from
    // the order's status before the cancel.
    for (const std::string status : {"completed", "delivered"}) {
        SCOPED_TRACE(status);
        exec("DELETE FROM inventory_movements; DELETE FROM delivery_note_items; DELETE FROM delivery_notes; DELETE "
             "FROM sales_order_items; DELETE FROM sales_orders; DELETE FROM catalog_items;");
        const auto item = add_catalog_item("VAN-1", "Van", 0);
        const auto so = add_order(OrderRow{.status = status});
        const auto line =
            add_line(so, LineRow{.catalog_item_id = item, .sku = "VAN-1", .ordered_qty = 5, .delivered_qty = 5});
        // Dated before the other order, so it comes first in the general hand-out and takes both
        // returned units unless they were reserved earlier.
        const auto older = add_order(OrderRow{.so_code = "SO-0", .created_at = "2025-02-01 09:00:00"});
        const auto waiting = add_line(older, LineRow{.catalog_item_id = item, .sku = "VAN-1", .ordered_qty = 2});
        const auto dn = note(so, "delivered");
        note_line(dn, line, item, 2);
        ASSERT_TRUE(cancel(dn));
        const bool completed = status == "completed";
        // Delivered: the order reserves its own 2 units before the hand-out and the older order
        // gets 0. Completed: that step is skipped and the older order gets both.
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", line)),
                         completed ? 0 : 2);
        EXPECT_DOUBLE_EQ(real(fmt::format("SELECT reserved_qty FROM sales_order_items WHERE id = {}", waiting)),
                         completed ? 2 : 0);
    }
}

// The note is pending and the actor is allowed to cancel, so the missing transaction is the one
// thing left to refuse. The call bypasses cancel(), which would open a transaction.
TEST_F(DeliveryNoteCancel, RefusesOutsideAWriteTransaction) {
    const auto so = add_order(OrderRow{});
    const auto dn = note(so, "pending_dispatch");
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    EXPECT_FALSE(cancel_delivery_note_in_tx(**db, kPurchasing, {dn, ""}));
}

}  // namespace
}  // namespace zarem::b2b
