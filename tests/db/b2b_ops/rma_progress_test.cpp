/*
 * Checks what advance_rma_ticket allows and what it changes: status, outcome, amounts, notes,
 * warranty hold, stock and movements. Tests about goods start from tickets made through the real
 * creation calls, so stock and hold are in place. Tests about rules and money insert ticket rows
 * directly in whatever status they need, with or without goods attached. Most then make one or
 * more moves and read back the returned ticket and the tables. Several repeat a move, because hold
 * release and the vendor's replacement must take effect once over a ticket's whole life.
 */
#include "db/b2b_ops/rma_progress.h"

#include <cmath>

#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/b2b_ops/sales_returns.h"
#include "db/b2b_ops/vendor_returns.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::StatementCounter;

// Works on one item, seeded with 10 in stock at a cost of 120000. The stock figures and the limits
// on vendor credits in the tests follow from these two numbers.
class RmaProgress : public B2bTest {
protected:
    std::int64_t item = 0;
    void SetUp() override { item = add_catalog_item("VAN-1", "Van điện từ", 10, 0, 120000); }

    // Reads one number for one id. NULL becomes NAN, which fails the caller's comparison rather
    // than passing as 0.
    double num(std::string_view sql, std::int64_t id) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st->bind(1, id));
        EXPECT_TRUE(st->step().value_or(false)) << sql;
        return st->f64_or(0, NAN);
    }
    double stock() { return num("SELECT stock_qty FROM catalog_items WHERE id = ?1", item); }
    double hold() { return num("SELECT warranty_hold_qty FROM catalog_items WHERE id = ?1", item); }
    // "kind delta note" of the ticket's movements after creation, in order.
    std::vector<std::string> moves_after_creation(const std::string& code) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(
            "SELECT movement_type || ' ' || qty_delta || ' ' || note FROM inventory_movements "
            "WHERE reference_code = ?1 ORDER BY id");
        EXPECT_TRUE(st->bind(1, code));
        std::vector<std::string> out;
        while (st->step().value_or(false)) out.push_back(st->text_or(0));
        // Drops the first movement, which for the repairs and faulty returns used with this helper
        // is the one written at creation. A ticket type that writes more than one row at creation
        // would leave the others in the result.
        if (!out.empty()) out.erase(out.begin());
        return out;
    }
    // Goes through create_rma_ticket, so hold and stock change as they do for a real ticket. The
    // credit note starts at 100000. On failure the test is marked failed and continues with an
    // empty ticket.
    RmaTicket created(const char* type, double qty, std::optional<std::int64_t> supplier = {}) {
        NewRmaTicket req;
        req.catalog_item_id = item;
        req.ticket_type = type;
        req.qty = qty;
        req.supplier_id = supplier;
        req.credit_note_amount = 100000;
        auto r = create_rma_ticket(shared, kAdmin, req);
        EXPECT_TRUE(r) << r.error().message;
        return r ? *r : RmaTicket{};
    }
    // A ticket row as a test states it, without any stock behind it.
    std::int64_t raw_ticket(const std::string& type, const std::string& status,
                            std::optional<std::int64_t> supplier, std::int64_t hold_released = 0,
                            const std::string& note = "") {
        // Counts across calls so that each row gets its own code. The row has no catalogue item
        // and no movement, which lets a test start in any status, even one that a normal move
        // would refuse to reach.
        static int n = 0;
        return insert(
            "INSERT INTO rma_tickets (rma_code, ticket_type, status, supplier_id, "
            "credit_note_amount, hold_released, note, item_name) VALUES (?1, ?2, ?3, ?4, 100000, "
            "?5, ?6, 'Hàng ngoài danh mục')",
            "RMA-RAW-" + std::to_string(++n), type, status, supplier, hold_released, note);
    }
    // The same with goods behind it: `qty` of the fixture's item, whose cost
    // bounds what the vendor may credit.
    std::int64_t priced_ticket(const std::string& type, const std::string& status,
                               std::optional<std::int64_t> supplier, std::int64_t hold_released,
                               double qty) {
        // Sets item and quantity on the row alone and leaves the item's stock and hold as they
        // are. Two units give a cost of 2 × 120000 = 240000, the most a new vendor credit may
        // reach.
        const std::int64_t id = raw_ticket(type, status, supplier, hold_released);
        insert("UPDATE rma_tickets SET catalog_item_id = ?1, qty = ?2 WHERE id = ?3", item, qty, id);
        return id;
    }
    // An absent amount and an amount of 0 are different requests: the first sends no figure, the
    // second asks for a credit of nothing. Likewise an absent outcome leaves the stored one to be
    // used. The actor defaults to the administrator, so that a refusal comes from the move itself
    // unless a test picks another role.
    Result<RmaTicket> advance(std::int64_t id, const std::string& next,
                              std::optional<std::string> outcome = {},
                              std::optional<std::int64_t> amount = {}, const std::string& note = "",
                              const Actor& actor = kAdmin) {
        RmaAdvanceRequest req;
        req.rma_id = id;
        req.next_status = next;
        req.closure_outcome = std::move(outcome);
        req.amount = amount;
        req.note = note;
        return advance_rma_ticket(shared, actor, req);
    }
};

// Every pair of current and next status on a warranty claim, and the types
// that may be cancelled once they are at the vendor.
TEST_F(RmaProgress, TransitionMatrix) {
    const char* statuses[] = {"received", "inspecting", "sent_vendor", "resolved", "closed",
                              "cancelled"};
    // ok, or the check that refuses: F final ticket, V into sent_vendor,
    // C cancelling a claim at the vendor.
    const char* matrix[6][6] = {
        /* received    */ {"ok", "ok", "V", "ok", "ok", "ok"},
        /* inspecting  */ {"ok", "ok", "V", "ok", "ok", "ok"},
        /* sent_vendor */ {"ok", "ok", "ok", "ok", "ok", "C"},
        /* resolved    */ {"ok", "ok", "V", "ok", "ok", "ok"},
        /* closed      */ {"F", "F", "F", "F", "F", "F"},
        /* cancelled   */ {"F", "F", "F", "F", "F", "F"},
    };
    // Every ticket of the matrix has a supplier, so a missing one cannot be the cause of a
    // refusal.
    const std::int64_t vendor = add_supplier("Hãng A");
    struct Extra {
        const char* type;
        const char* expected;
    };
    // Runs one move on a fresh ticket, so no pair inherits the effects of another. The ASSERTs
    // leave the lambda and not the test, which means a failing pair does not stop the pairs after
    // it.
    auto run = [&](const std::string& type, const char* from, const char* to,
                   const std::string& expected) {
        SCOPED_TRACE(type + ": " + from + " -> " + to);
        const std::int64_t id = raw_ticket(type, from, vendor);
        const std::string code = query_string("SELECT rma_code FROM rma_tickets WHERE id = ?1", id);
        auto r = advance(id, to);
        if (expected == "ok") {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->status, to);
            return;
        }
        ASSERT_FALSE(r);
        std::string message;
        if (expected == "F")
            message = "Phiếu RMA " + code + " đã kết thúc (" + from +
                      ") — không thể mở lại hoặc thay đổi trạng thái.";
        else if (expected == "V")
            message = "Phiếu RMA " + code +
                      " phải chuyển sang 'sent_vendor' qua luồng Gửi hãng bảo hành để giải phóng "
                      "kho cách ly BH đúng quy trình.";
        else
            message = "Phiếu RMA " + code +
                      " đã gửi hãng bảo hành (sent_vendor) — không thể hủy trực tiếp; vui lòng "
                      "chốt bằng 1 trong 4 kết quả xử lý từ hãng.";
        // The whole message is compared, since the checks for a final ticket, for the vendor
        // hand-over and for cancelling at the vendor all refuse and differ only in their text.
        EXPECT_EQ(r.error().message, message);
        EXPECT_EQ(query_string("SELECT status FROM rma_tickets WHERE id = ?1", id), from);
    };
    // Rows are the current status, columns the next one. Staying in place is allowed for open
    // tickets, sent_vendor included, but a closed or cancelled ticket refuses even its own status.
    for (int f = 0; f < 6; ++f)
        for (int t = 0; t < 6; ++t) run("warranty_repair", statuses[f], statuses[t], matrix[f][t]);
    const Extra extras[] = {{"sales_return_defective", "C"},
                            {"hot_swap", "C"},
                            {"rtv", "ok"},
                            {"sales_return_good", "ok"}};
    // The matrix covers the repair; these add the other types for the one move where the type
    // decides. Faulty returns and hot swaps are refused like repairs, while RTVs and sound returns
    // may still be cancelled.
    for (const Extra& e : extras) run(e.type, "sent_vendor", "cancelled", e.expected);
}

TEST_F(RmaProgress, TextsCheckedBeforeTheDatabase) {
    const std::int64_t id = raw_ticket("warranty_repair", "received", std::nullopt);
    struct Case {
        const char* name;
        const char* next;
        std::optional<std::string> outcome;
        Actor actor;
        const char* error;  // nullptr: accepted
    };
    // All cases use the same ticket, and the accepted one has to come last because closing is
    // final. The texts show the normalising: " Done " is reported as "done", and an outcome of
    // blanks counts as none given.
    const Case cases[] = {
        {"unknown status", " Done ", std::nullopt, kAdmin, "Trạng thái RMA không hợp lệ: done"},
        {"unknown outcome", "closed", " Fixed", kAdmin, "Kết quả đóng phiếu RMA không hợp lệ: fixed"},
        {"sales role", "closed", std::nullopt, kSales, kAdvanceRmaNotAllowedMessage},
        {"blank outcome is none", " Closed", "   ", kAdmin, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new counter per case. It must stay at 0 for the refusals: bad texts and a role with no
        // RMA rights are turned away before a single statement runs.
        StatementCounter counter(shared);
        auto r = advance(id, c.next, c.outcome, std::nullopt, "", c.actor);
        if (!c.error) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->status, "closed");
            EXPECT_EQ(r->closure_outcome, "");
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_EQ(counter.count(), 0);
    }
    // An unknown id, by contrast, can only be found out by asking the database.
    auto missing = advance(9999, "closed");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy phiếu RMA (ID #9999)");
}

// A repair leaves the hold once, at its first resolution.
TEST_F(RmaProgress, RepairReleasesTheHoldOnce) {
    // The repair adds 2 to the hold and leaves stock at 10, so the release also has to touch the
    // hold alone.
    const RmaTicket t = created("warranty_repair", 2);
    ASSERT_DOUBLE_EQ(hold(), 2);
    auto resolved = advance(t.id, "resolved");
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(resolved->hold_released, 1);
    EXPECT_EQ(resolved->closure_outcome, "");
    EXPECT_DOUBLE_EQ(hold(), 0);
    EXPECT_DOUBLE_EQ(stock(), 10);
    const std::vector<std::string> one = {
        "return_defective -2.0 Trả máy bảo hành sau sửa chữa / hoàn tất phiếu " + t.rma_code +
        " (resolved)"};
    EXPECT_EQ(moves_after_creation(t.rma_code), one);

    // The list of movements must equal the earlier one: the ticket is marked released, so closing
    // it stores the outcome and takes nothing more from the hold.
    auto closed = advance(t.id, "closed", "return_repaired_to_customer");
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_EQ(closed->closure_outcome, "return_repaired_to_customer");
    EXPECT_EQ(moves_after_creation(t.rma_code), one);
}

// A faulty return merely resolved may still be going to the vendor; closing
// it releases the hold. A hold smaller than the ticket releases what it has.
TEST_F(RmaProgress, FaultyReturnReleasesAtClosingAndNeverBelowZero) {
    const RmaTicket t = created("sales_return_defective", 5);
    auto resolved = advance(t.id, "resolved");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->hold_released, 0);
    EXPECT_DOUBLE_EQ(hold(), 5);
    EXPECT_TRUE(moves_after_creation(t.rma_code).empty());

    // Makes the hold smaller than the ticket's 5. The release takes the 3 that are there, logs
    // -3.0 instead of -5.0 and still marks the ticket as released.
    insert("UPDATE catalog_items SET warranty_hold_qty = 3 WHERE id = ?1", item);
    auto closed = advance(t.id, "closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->hold_released, 1);
    EXPECT_DOUBLE_EQ(hold(), 0);
    EXPECT_EQ(moves_after_creation(t.rma_code),
              std::vector<std::string>{"return_defective -3.0 Trả máy bảo hành sau sửa chữa / hoàn "
                                       "tất phiếu " + t.rma_code + " (closed)"});
}

TEST_F(RmaProgress, VendorReplacementEntersStockOnce) {
    // A waiting order line takes the replacement.
    OrderRow o;
    // The order wants 12 and all 10 in stock are already reserved for it, so it lacks exactly the
    // 2 units the vendor will replace.
    o.so_code = "SO-WAIT";
    const std::int64_t waiting = add_order(o);
    LineRow l;
    l.catalog_item_id = item;
    l.ordered_qty = 12;
    const std::int64_t waiting_line = add_line(waiting, l);
    // Item and line are set to the same 10, so that nothing is free before the replacement
    // arrives.
    insert("UPDATE catalog_items SET reserved_qty = 10 WHERE id = ?1", item);
    insert("UPDATE sales_order_items SET reserved_qty = 10 WHERE id = ?1", waiting_line);

    const RmaTicket t = created("sales_return_defective", 2);
    auto closed = advance(t.id, "closed", "vendor_replace_to_stock");
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_EQ(closed->closure_outcome, "vendor_replace_to_stock");
    EXPECT_DOUBLE_EQ(hold(), 0);
    EXPECT_DOUBLE_EQ(stock(), 12);
    // The replacement does not stay as free stock: both units are given to the waiting line at
    // once, taking it from 10 to 12.
    EXPECT_DOUBLE_EQ(num("SELECT reserved_qty FROM sales_order_items WHERE id = ?1", waiting_line), 12);
    EXPECT_EQ(moves_after_creation(t.rma_code),
              (std::vector<std::string>{
                  "return_defective -2.0 Đổi mới từ NCC — hoàn tất kho cách ly BH " + t.rma_code +
                      " (closed)",
                  "return_good 2.0 Nhập kho hàng đổi mới từ NCC theo RMA " + t.rma_code}));

    // Resolved with the replacement, then closed with the stored outcome.
    const RmaTicket u = created("warranty_repair", 1);
    ASSERT_TRUE(advance(u.id, "resolved", "vendor_replace_to_stock"));
    EXPECT_DOUBLE_EQ(stock(), 13);
    // No outcome is sent, so the stored "vendor_replace_to_stock" applies again. Stock stays at
    // 13, because the replacement was already taken in when the ticket was resolved.
    ASSERT_TRUE(advance(u.id, "closed"));
    EXPECT_DOUBLE_EQ(stock(), 13);
}

// Replaced, then marked scrapped, then closed as replaced again: the stored
// outcome no longer says the replacement came in, the movement does.
TEST_F(RmaProgress, ReplacementAfterAnotherOutcomeIsNotTakenTwice) {
    const RmaTicket t = created("hot_swap", 2);
    // The swap hands out 2 good units, 10 to 8, and the replacement brings stock back to 10. A
    // second intake at closing would show as 12.
    ASSERT_DOUBLE_EQ(stock(), 8);
    ASSERT_TRUE(advance(t.id, "resolved", "vendor_replace_to_stock"));
    EXPECT_DOUBLE_EQ(stock(), 10);
    auto scrapped = advance(t.id, "resolved", "scrap_writeoff");
    ASSERT_TRUE(scrapped);
    EXPECT_EQ(scrapped->closure_outcome, "scrap_writeoff");
    auto again = advance(t.id, "closed", "vendor_replace_to_stock");
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_DOUBLE_EQ(stock(), 10);
    // Counts over the whole table, which works because this ticket is the only one in the test.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = "
                        "'return_good'"),
              1);
}

// The usual road of a claim: received, inspected, handed to the vendor
// (which empties the hold), replaced by the vendor and closed.
TEST_F(RmaProgress, ClaimThroughTheVendorToReplacement) {
    const std::int64_t vendor = add_supplier("Hãng A");
    const RmaTicket t = created("warranty_repair", 2);
    ASSERT_TRUE(advance(t.id, "inspecting"));
    // The hand-over has its own call, since a plain advance into sent_vendor is refused for a
    // ticket that is not there yet. It empties the hold and marks the date and document number
    // supplied here.
    auto sent = send_rma_to_vendor(shared, kAdmin, t.id, vendor, "2025-03-08", "VD-01");
    ASSERT_TRUE(sent) << sent.error().message;
    ASSERT_EQ(sent->status, "sent_vendor");
    ASSERT_DOUBLE_EQ(hold(), 0);
    // Taken after the hand-over so that the next check counts what the resolution adds. One more
    // row is expected, the replacement entering stock; a second one would mean that the hold was
    // released again.
    const std::size_t moves_at_vendor = moves_after_creation(t.rma_code).size();

    auto resolved = advance(t.id, "resolved", "vendor_replace_to_stock", std::nullopt, "Hãng đổi máy");
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_DOUBLE_EQ(hold(), 0);
    EXPECT_DOUBLE_EQ(stock(), 12);
    EXPECT_EQ(moves_after_creation(t.rma_code).size(), moves_at_vendor + 1);
    auto closed = advance(t.id, "closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->closure_outcome, "vendor_replace_to_stock");
    EXPECT_DOUBLE_EQ(stock(), 12);
}

TEST_F(RmaProgress, MultiLineReturnReleasesItsFaultyRows) {
    // The relay is the sound line and goes into stock at creation, 4 to 5. The later steps must
    // leave it there, as only the faulty line has units in the hold.
    const std::int64_t relay = add_catalog_item("RL-2", "Rơ le", 4);
    NewSalesReturn req;
    NewSalesReturnLine good;
    good.catalog_item_id = relay;
    good.qty = 1;
    NewSalesReturnLine faulty;
    faulty.catalog_item_id = item;
    faulty.qty = 2;
    faulty.condition = "defective";
    req.lines = {good, faulty};
    auto t = create_sales_return_ticket(shared, kAdmin, req);
    ASSERT_TRUE(t) << t.error().message;
    ASSERT_DOUBLE_EQ(hold(), 2);

    // As with a single faulty return, resolving without an outcome leaves the 2 units in the hold.
    auto resolved = advance(t->id, "resolved");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->hold_released, 0);
    EXPECT_DOUBLE_EQ(hold(), 2);

    auto closed = advance(t->id, "closed", "vendor_replace_to_stock");
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_EQ(closed->hold_released, 1);
    EXPECT_DOUBLE_EQ(hold(), 0);
    EXPECT_DOUBLE_EQ(stock(), 12);
    EXPECT_DOUBLE_EQ(num("SELECT stock_qty FROM catalog_items WHERE id = ?1", relay), 5);
    // The first two movements belong to the creation, one per line. What follows comes from
    // closing: the faulty units leave the hold, then the vendor's 2 replacements enter stock.
    EXPECT_EQ(query_string("SELECT group_concat(movement_type || ' ' || qty_delta || ' ' || note, "
                           "' | ') FROM inventory_movements WHERE id > 2"),
              "return_defective -2.0 Đóng phiếu trả hàng lỗi nhiều mã " + t->rma_code +
                  " | return_good 2.0 Nhập kho hàng đổi mới nhiều mã theo RMA " + t->rma_code);
}

TEST_F(RmaProgress, AmountsByTypeOutcomeAndStage) {
    const std::int64_t vendor = add_supplier("Hãng A");
    struct Case {
        const char* name;
        const char* type;
        const char* from;
        const char* next;
        std::optional<std::string> outcome;
        std::optional<std::int64_t> amount;
        std::int64_t credit, ap_credit;
        const char* stored_outcome;
    };
    // Each ticket starts with a credit note of 100000 and no vendor credit. For an RTV at the
    // vendor an amount sets both figures, and a vendor credit without an amount falls back to the
    // 100000. For a repair the amount goes to the vendor credit and the credit note stays. A sound
    // return changes its credit note alone, and -5 becomes 0. The hot swap being scrapped and the
    // cancellation both ignore the 900000 sent with them.
    const Case cases[] = {
        {"rtv credited by the vendor", "rtv", "sent_vendor", "closed", "vendor_ap_credit", 1200000,
         1200000, 1200000, "vendor_ap_credit"},
        {"rtv credited, no amount", "rtv", "sent_vendor", "closed", "vendor_ap_credit", {}, 100000,
         100000, "vendor_ap_credit"},
        {"repair credited at the vendor", "warranty_repair", "sent_vendor", "sent_vendor",
         "vendor_ap_credit", 250000, 100000, 250000, "vendor_ap_credit"},
        {"repair at the vendor, amount only", "warranty_repair", "sent_vendor", "sent_vendor", {},
         300000, 100000, 300000, ""},
        {"repair resolved with credit", "warranty_repair", "received", "resolved",
         "vendor_ap_credit", 50000, 100000, 50000, "vendor_ap_credit"},
        {"good return adjusted", "sales_return_good", "received", "received", {}, 700000, 700000, 0,
         ""},
        {"negative amount is 0", "sales_return_good", "received", "inspecting", {}, -5, 0, 0, ""},
        {"rtv adjusted", "rtv", "sent_vendor", "resolved", {}, 400000, 400000, 400000, ""},
        {"hot swap has no credit note", "hot_swap", "resolved", "closed", "scrap_writeoff", 900000,
         100000, 0, "scrap_writeoff"},
        {"cancelled keeps amounts", "rtv", "received", "cancelled", {}, 900000, 100000, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten units at 120.000 đ: every credit of the table is within their cost.
        const std::int64_t id = priced_ticket(c.type, c.from, vendor, 1, 10);
        auto r = advance(id, c.next, c.outcome, c.amount);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->status, c.next);
        EXPECT_EQ(r->credit_note_amount, c.credit);
        EXPECT_EQ(r->vendor_ap_credit_amount, c.ap_credit);
        EXPECT_EQ(r->closure_outcome, c.stored_outcome);
    }

    // No supplier, no vendor credit; a cancellation is not held up by it.
    const std::int64_t lone = raw_ticket("rtv", "sent_vendor", std::nullopt, 1);
    const std::string code = query_string("SELECT rma_code FROM rma_tickets WHERE id = ?1", lone);
    auto refused = advance(lone, "closed", "vendor_ap_credit", 10);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Không thể ghi nhận cấn trừ công nợ NCC (vendor_ap_credit) cho RMA " + code +
                  " vì chưa gắn Nhà cung cấp.");
    // Stores the outcome by SQL, as the call above has just refused it. Cancelling must then pass
    // in spite of the missing supplier, and it clears the outcome.
    insert("UPDATE rma_tickets SET closure_outcome = 'vendor_ap_credit' WHERE id = ?1", lone);
    auto cancelled = advance(lone, "cancelled");
    ASSERT_TRUE(cancelled) << cancelled.error().message;
    EXPECT_EQ(cancelled->closure_outcome, "");
}

// A vendor credit is set against the supplier's whole debt: one above what
// the ticket's goods cost is refused whole (no hold released, no amount
// stored), on every path that stores a new AP credit. A ticket stored
// before the bound keeps moving with the amount it has.
TEST_F(RmaProgress, VendorCreditBoundedByTheCostOfTheTicketsGoods) {
    const std::int64_t vendor = add_supplier("Hãng A");
    struct Case {
        const char* name;
        const char* type;
        const char* from;
        const char* next;
        std::optional<std::string> outcome;
        double qty;  // of the item at 120.000 đ; 0: no goods known
        std::int64_t amount;
        bool refused;
    };
    // The limit includes the cost itself: for 2 units 240000 passes and 240001 is refused. A
    // quantity of 0 stands for a ticket without an item, whose cost counts as 0, so a credit of 1
    // is too much and a credit of 0 passes. The hot swap and RTV rows without an outcome show that
    // an amount alone is held to the same limit.
    const Case cases[] = {
        {"repair at the vendor, at the cost", "warranty_repair", "sent_vendor", "sent_vendor", "vendor_ap_credit", 2,
         240000, false},
        {"repair at the vendor, one đồng over", "warranty_repair", "sent_vendor", "sent_vendor", "vendor_ap_credit",
         2, 240001, true},
        {"closing with a credit far above", "warranty_repair", "sent_vendor", "closed", "vendor_ap_credit", 2,
         999'999'999'999'999, true},
        {"hot swap amount only at the vendor", "hot_swap", "sent_vendor", "sent_vendor", {}, 1, 120001, true},
        {"rtv adjusted above its goods", "rtv", "sent_vendor", "resolved", {}, 1, 500000, true},
        {"rtv closed within its goods", "rtv", "sent_vendor", "closed", "vendor_ap_credit", 3, 360000, false},
        {"goods of no known cost", "warranty_repair", "sent_vendor", "closed", "vendor_ap_credit", 0, 1, true},
        {"a zero credit is always allowed", "warranty_repair", "sent_vendor", "closed", "vendor_ap_credit", 0, 0,
         false},
    };
    // Gives the hold something to lose. The tickets below are not marked as released, so a release
    // carried out before a refusal would show in the hold.
    insert("UPDATE catalog_items SET warranty_hold_qty = 5 WHERE id = ?1", item);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id =
            c.qty > 0 ? priced_ticket(c.type, c.from, vendor, 0, c.qty) : raw_ticket(c.type, c.from, vendor);
        const std::string code = query_string("SELECT rma_code FROM rma_tickets WHERE id = ?1", id);
        // Joins everything the move could change into one string, to be compared again after the
        // refusal.
        const std::string before = query_string(
            "SELECT status || '|' || credit_note_amount || '|' || vendor_ap_credit_amount || '|' || "
            "closure_outcome || '|' || hold_released FROM rma_tickets WHERE id = ?1",
            id);
        // Read anew for every case, as an accepted move may have lowered the hold.
        const double hold_before = hold();
        auto r = advance(id, c.next, c.outcome, c.amount);
        if (!c.refused) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->vendor_ap_credit_amount, c.amount);
            continue;
        }
        ASSERT_FALSE(r);
        // The same cost the message has to quote, for example 2 × 120000 = 240000. The quantities
        // are whole numbers, so the cast loses nothing.
        const std::int64_t owed = static_cast<std::int64_t>(c.qty * 120000);
        EXPECT_EQ(r.error().message, "Giá trị hãng đối trừ công nợ AP (" + format_thousands_dot(c.amount) +
                                         " đ) vượt quá giá vốn hàng trên phiếu RMA " + code + " (" +
                                         format_thousands_dot(owed) + " đ).");
        EXPECT_EQ(query_string("SELECT status || '|' || credit_note_amount || '|' || vendor_ap_credit_amount || "
                               "'|' || closure_outcome || '|' || hold_released FROM rma_tickets WHERE id = ?1",
                               id),
                  before);
        EXPECT_DOUBLE_EQ(hold(), hold_before);
    }

    // An old ticket that already carries a credit above its goods closes
    // with that amount, or with none typed, rather than being stuck.
    const std::int64_t old = priced_ticket("warranty_repair", "sent_vendor", vendor, 1, 1);
    insert("UPDATE rma_tickets SET vendor_ap_credit_amount = 37675500, closure_outcome = 'vendor_ap_credit' "
           "WHERE id = ?1",
           old);
    auto same = advance(old, "resolved", "vendor_ap_credit", 37675500);
    ASSERT_TRUE(same) << same.error().message;
    auto none = advance(old, "closed", "vendor_ap_credit");
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(none->vendor_ap_credit_amount, 37675500);
}

TEST_F(RmaProgress, NotesAreAppendedOnTheirOwnLine) {
    struct Case {
        const char* old_note;
        const char* added;
        const char* stored;
    };
    // When both notes have text, each is trimmed and they are joined by a line break. A blank
    // addition changes nothing, so the old note keeps even its trailing space. A blank old note is
    // replaced, without an empty first line.
    const Case cases[] = {
        {" Đã nhận máy ", " Hãng xác nhận lỗi ", "Đã nhận máy\nHãng xác nhận lỗi"},
        {"Đã nhận máy ", "   ", "Đã nhận máy "},
        {"  ", "Ghi chú mới", "Ghi chú mới"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::int64_t id = raw_ticket("warranty_repair", "received", std::nullopt, 0, c.old_note);
        auto r = advance(id, "inspecting", std::nullopt, std::nullopt, c.added);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->note, c.stored);
    }
}

// The accounting right alone adjusts the credit note of returns and RTVs;
// the warehouse's right alone does not touch money.
TEST_F(RmaProgress, RolesLimitWhatAnUpdateMayChange) {
    const std::int64_t vendor = add_supplier("Hãng A");
    // Marked as already released, so the cases on this ticket concern rights and money and not the
    // hold.
    const std::int64_t good = raw_ticket("sales_return_good", "received", std::nullopt, 1);
    const std::int64_t repair = raw_ticket("warranty_repair", "received", std::nullopt);
    // Three units at 120.000 đ: the vendor's credit below is within their cost.
    const std::int64_t rtv = priced_ticket("rtv", "sent_vendor", vendor, 1, 3);
    struct Case {
        const char* name;
        Actor actor;
        std::int64_t id;
        const char* next;
        std::optional<std::string> outcome;
        std::optional<std::int64_t> amount;
        const char* error;  // nullptr: accepted
    };
    // The cases run in order on three shared tickets. The first sets the credit note of the sound
    // return to 650000, and the refusals after it must leave that figure alone. The accountant
    // passes by keeping the status and sending an amount; a new status, an outcome or a repair
    // ticket is refused. The warehouse role may not adjust the return's credit note but may record
    // the vendor's credit on the RTV, where 300000 is below the cost of 360000.
    const Case cases[] = {
        {"accountant adjusts a return", kAccountant, good, "received", {}, 650000, nullptr},
        {"accountant moves a return", kAccountant, good, "closed", {}, {},
         kRmaTechnicalStatusOnlyMessage},
        {"accountant picks an outcome", kAccountant, good, "received", "scrap_writeoff", {},
         kRmaTechnicalStatusOnlyMessage},
        {"accountant on a repair", kAccountant, repair, "received", {}, 1, kAdvanceRmaNotAllowedMessage},
        {"warehouse sets money", kPurchasing, good, "received", {}, 1, kRmaAmountNotAllowedMessage},
        {"warehouse records a vendor credit", kPurchasing, rtv, "sent_vendor", "vendor_ap_credit",
         300000, nullptr},
        {"warehouse moves a repair", kPurchasing, repair, "inspecting", {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read per case, because accepted cases before it have already changed the ticket.
        const std::string before = query_string(
            "SELECT status || '|' || credit_note_amount || '|' || closure_outcome FROM rma_tickets "
            "WHERE id = ?1",
            c.id);
        auto r = advance(c.id, c.next, c.outcome, c.amount, "", c.actor);
        if (!c.error) {
            EXPECT_TRUE(r) << r.error().message;
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_EQ(query_string("SELECT status || '|' || credit_note_amount || '|' || "
                               "closure_outcome FROM rma_tickets WHERE id = ?1",
                               c.id),
                  before);
    }
    // The loop checks accepted cases for success only, so the stored money is read here: the
    // accountant's figure survived the refused moves, and the warehouse's vendor credit was
    // written.
    EXPECT_EQ(query_int("SELECT credit_note_amount FROM rma_tickets WHERE id = " +
                        std::to_string(good)),
              650000);
    EXPECT_EQ(query_int("SELECT vendor_ap_credit_amount FROM rma_tickets WHERE id = " +
                        std::to_string(rtv)),
              300000);
}

}  // namespace
}  // namespace zarem::b2b
