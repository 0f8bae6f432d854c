/*
 * Exercises create_rma_ticket against the fixture's database: which requests it refuses and with
 * what message, and what an accepted one changes in stock, warranty hold, the delivery note line,
 * stock movements and older tickets. A test usually seeds a catalog item and a delivered note,
 * fills a NewRmaTicket, calls the function through the shared handle, then reads the rows back
 * with SQL. Many refusal checks join snapshot() and tickets_dump() before and after the call and
 * expect equal text, so a partial write shows up. Ticket numbers count up within a test, so the
 * order of successful calls matters wherever a code is compared.
 */
#include "db/b2b_ops/rma_tickets.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "b2b_fixture.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::StatementCounter;

// One row of inventory_movements as read back. The delta is not always a change of sellable stock:
// a defective return of 2 on a stock of 10 is logged as +2 with a stock after of 10, because the
// units go to the hold.
struct Move {
    std::string kind;
    double delta = 0;
    double after = 0;
    std::string note;
    std::string sku;
    std::int64_t unit_cost = 0;
    std::string actor;
};

// Adds to the shared B2B fixture the seeding of delivered notes and the read-back of quantities,
// movements and tickets. The helpers query the tables directly and do not go through the code
// under test, so an error there cannot hide itself.
class RmaTickets : public B2bTest {
protected:
    // Stock and hold are separate piles: units on warranty hold are not part of stock, while
    // reserved units are still inside stock. Free stock is therefore stock minus reserved, without
    // the hold.
    struct Levels {
        double stock = 0, reserved = 0, hold = 0;
    };
    // Row ids of everything deliver() creates, so a test can point a request at the note or the
    // order and later read the exact note line.
    struct Delivery {
        std::int64_t customer = 0, so = 0, so_line = 0, dn = 0, dn_line = 0;
    };

    // Runs a query with a single id parameter and returns its first column. The NAN fallback
    // equals no number, not even itself, so a value that cannot be read fails the caller's
    // comparison instead of passing as 0.
    double num(std::string_view sql, std::int64_t id) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st) << sql;
        EXPECT_TRUE(st->bind(1, id));
        EXPECT_TRUE(st->step().value_or(false)) << sql;
        return st->f64_or(0, NAN);
    }
    Levels levels(std::int64_t item) {
        return {num("SELECT stock_qty FROM catalog_items WHERE id = ?1", item),
                num("SELECT reserved_qty FROM catalog_items WHERE id = ?1", item),
                num("SELECT warranty_hold_qty FROM catalog_items WHERE id = ?1", item)};
    }
    // The fixture's insert() serves here as a general way to run a statement with bound values;
    // the result is of no use for an UPDATE and is dropped.
    void set_hold(std::int64_t item, double hold) {
        insert("UPDATE catalog_items SET warranty_hold_qty = ?1 WHERE id = ?2", hold, item);
    }
    // Reads all movements, oldest first, and checks on the way two rules that hold for each row:
    // synced is 0 and the event id has 32 characters. Tests that call it get these checks without
    // asking.
    std::vector<Move> movements() {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(
            "SELECT movement_type, qty_delta, stock_after, note, sku, unit_cost, actor_email, "
            "synced, length(event_id) FROM inventory_movements ORDER BY id");
        std::vector<Move> out;
        while (st->step().value_or(false)) {
            // The fallback of -1 is a value neither check accepts, so a column that cannot be read
            // fails as well.
            EXPECT_EQ(st->i64_or(7, -1), 0) << "movements wait for the sync";
            EXPECT_EQ(st->i64_or(8, -1), 32) << "every movement has an event id";
            out.push_back({st->text_or(0), st->f64_or(1, NAN), st->f64_or(2, NAN), st->text_or(3),
                           st->text_or(4), st->i64_or(5, -1), st->text_or(6)});
        }
        return out;
    }
    // A delivered note of `delivered` units of `item` to a customer.
    Delivery deliver(std::optional<std::int64_t> item, double delivered, double returned = 0,
                     const std::string& status = "delivered", const std::string& sku = "VAN-1",
                     const std::string& name = "Van điện từ") {
        // The counter lives as long as the process, not the test, so codes never repeat between
        // calls but their numbers depend on which tests ran before. That is why tests read dn_code
        // and so_code back instead of spelling them out.
        static int n = 0;
        ++n;
        Delivery d;
        d.customer = add_customer("Nguyễn Văn A", 0, "Công ty An Phát");
        OrderRow o;
        o.so_code = "SO-" + std::to_string(n);
        o.customer_id = d.customer;
        o.customer_name = "Công ty An Phát";
        d.so = add_order(o);
        LineRow l;
        // With no item, both the order line and the note line stay unlinked from the catalog, and
        // only the SKU on the note line can identify the goods.
        l.catalog_item_id = item;
        // Ordered equals delivered, so this order line waits for nothing and cannot claim units
        // that a later return brings back.
        l.ordered_qty = delivered;
        l.delivered_qty = delivered;
        d.so_line = add_line(d.so, l);
        d.dn = insert(
            "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, "
            "status) VALUES (?1, ?2, ?3, ?4, 'Công ty An Phát', ?5)",
            "DN-" + std::to_string(n), d.so, o.so_code, d.customer, status);
        d.dn_line = insert(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, "
            "delivered_qty, returned_qty) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            d.dn, d.so_line, item, sku, name, delivered, returned);
        return d;
    }
    double returned_on(std::int64_t dn_line) {
        return num("SELECT returned_qty FROM delivery_note_items WHERE id = ?1", dn_line);
    }
    // Condenses each ticket to code, status and release flag. group_concat over no rows gives
    // NULL, which COALESCE turns into an empty string, so "" means that no ticket exists.
    std::string tickets_dump() {
        return query_string(
            "SELECT COALESCE(group_concat(rma_code || ':' || status || ':' || hold_released, ','), "
            "'') FROM rma_tickets");
    }
};

// What creation does for each type: one item with stock 10 and hold 5,
// delivered 4 on a note, a case of 2 units with a credit-note amount.
TEST_F(RmaTickets, EachTypeSetsStatusHoldCreditStockAndMovement) {
    // Stock and hold changes are relative to the starting 10 and 5. For the hot swap, stock goes
    // to 8 and hold to 7, yet only one movement of -2 is logged; for the RTV, stock stays at 10
    // and hold drops to 3.
    struct Case {
        const char* type_text;
        const char* stored_type;
        const char* status;
        std::int64_t hold_released;
        std::int64_t requested_credit;
        std::int64_t credit;
        double stock_change, hold_change;
        const char* movement;
        double movement_delta;
        const char* movement_note;
        double returned_on_note;
    };
    // Odd case and stray spaces in the type are deliberate: the stored type must come out trimmed
    // and in lower case. Credit is kept for the two sales returns and the RTV, dropped to 0 for
    // repair and hot swap, and a negative amount counts as 0. The RTV's 240000 is exactly 2 units
    // at the cost of 120000, the most it may carry.
    const Case cases[] = {
        {"sales_return_good", "sales_return_good", "received", 1, 300000, 300000, +2, 0,
         "return_good", +2, "Trả hàng thương mại nguyên vẹn (RMA-20250307-001)", 2},
        {"sales_return_good", "sales_return_good", "received", 1, -10, 0, +2, 0, "return_good", +2,
         "Trả hàng thương mại nguyên vẹn (RMA-20250307-001)", 2},
        {"sales_return_defective", "sales_return_defective", "received", 0, 300000, 300000, 0, +2,
         "return_defective", +2,
         "Trả hàng lỗi vào kho cách ly BH (RMA-20250307-001) — không cộng tồn bán", 2},
        {"WARRANTY_REPAIR", "warranty_repair", "received", 0, 500000, 0, 0, +2, "return_defective",
         +2, "Nhận bảo hành sửa chữa vào kho cách ly BH (RMA-20250307-001)", 0},
        {" Hot_Swap", "hot_swap", "resolved", 0, 300000, 0, -2, +2, "rma_swap_out", -2,
         "Xuất đổi nóng BH 0đ (RMA-20250307-001) — không xuất HĐĐT", 0},
        {"rtv ", "rtv", "sent_vendor", 1, 240000, 240000, 0, -2, "return_defective", -2,
         "Xuất trả NCC (RTV) từ kho cách ly BH (RMA-20250307-001)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type_text) + " credit " + std::to_string(c.requested_credit));
        // Clearing tickets lets every case expect number 001, and clearing movements lets it
        // expect exactly one row. Items and notes of earlier cases stay, which does no harm
        // because each case works with its own new ids.
        exec("DELETE FROM inventory_movements; DELETE FROM rma_tickets;");
        const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ (kho)", 10, 0, 120000);
        // The RTV case takes 2 units out of this hold although no open claim exists, so a hold
        // without a ticket behind it can be sent back too.
        set_hold(item, 5);
        const Delivery d = deliver(item, 4);
        NewRmaTicket req;
        req.dn_id = d.dn;
        req.catalog_item_id = item;
        req.ticket_type = c.type_text;
        req.qty = 2;
        req.credit_note_amount = c.requested_credit;
        req.serial_no = "  SN-01 ";
        req.note = " Khách báo lỗi ";

        auto r = create_rma_ticket(shared, kPurchasing, req);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->rma_code, "RMA-20250307-001");
        EXPECT_EQ(r->ticket_type, c.stored_type);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->hold_released, c.hold_released);
        EXPECT_EQ(r->credit_note_amount, c.credit);
        EXPECT_EQ(r->closure_outcome, "");
        EXPECT_EQ(r->so_id, d.so);
        EXPECT_EQ(r->dn_code, query_string("SELECT dn_code FROM delivery_notes WHERE id = ?1", d.dn));
        EXPECT_EQ(r->customer_id, d.customer);
        EXPECT_EQ(r->customer_name, "Công ty An Phát");
        EXPECT_EQ(r->catalog_item_id, item);
        EXPECT_EQ(r->sku, "VAN-1");
        // The catalog name carries "(kho)" while the note line is called just "Van điện từ", so
        // this shows that the catalog's name wins over the note's.
        EXPECT_EQ(r->item_name, "Van điện từ (kho)");
        EXPECT_EQ(r->serial_no, "SN-01");
        EXPECT_EQ(r->note, "Khách báo lỗi");
        EXPECT_EQ(r->created_by_id, "u-buy");
        EXPECT_EQ(r->created_at, "2025-03-07 10:00:00");
        EXPECT_FALSE(r->vendor_supplier_id);

        const Levels after = levels(item);
        EXPECT_DOUBLE_EQ(after.stock, 10 + c.stock_change);
        EXPECT_DOUBLE_EQ(after.hold, 5 + c.hold_change);
        auto moves = movements();
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].kind, c.movement);
        EXPECT_DOUBLE_EQ(moves[0].delta, c.movement_delta);
        // The movement records the stock level after the change, so it has to agree with the
        // catalog row even when only the hold moved.
        EXPECT_DOUBLE_EQ(moves[0].after, after.stock);
        EXPECT_EQ(moves[0].note, c.movement_note);
        EXPECT_EQ(moves[0].sku, "VAN-1");
        EXPECT_EQ(moves[0].unit_cost, 120000);
        EXPECT_EQ(moves[0].actor, "kho@example.vn");
        // Only the two sales returns use up the returnable quantity of the note line; repair, hot
        // swap and RTV leave it at 0 although they name the same note.
        EXPECT_DOUBLE_EQ(returned_on(d.dn_line), c.returned_on_note);
    }
}

// Refusals that need no database: not a single statement runs.
TEST_F(RmaTickets, RoleTypeAndQuantityRefusedBeforeTheDatabase) {
    struct Case {
        const char* name;
        Actor actor;
        const char* type;
        double qty;
        const char* error;
    };
    // 1e-10 is above zero yet refused, so the check works with a small tolerance. NAN and infinity
    // need a test of their own: a plain "qty <= 0" is false for both and would let them through.
    // The unknown type appears in its message already trimmed and in lower case.
    const Case cases[] = {
        {"sales", kSales, "warranty_repair", 1, kCreateRmaNotAllowedMessage},
        {"accountant", kAccountant, "rtv", 1, kCreateRmaNotAllowedMessage},
        {"unknown type", kAdmin, " Swap ", 1, "Loại phiếu RMA không hợp lệ: swap"},
        {"blank type", kAdmin, "", 1, "Loại phiếu RMA không hợp lệ: "},
        {"zero", kAdmin, "hot_swap", 0, "Số lượng RMA phải lớn hơn 0"},
        {"negative", kAdmin, "hot_swap", -1, "Số lượng RMA phải lớn hơn 0"},
        {"tiny", kAdmin, "hot_swap", 1e-10, "Số lượng RMA phải lớn hơn 0"},
        {"not a number", kAdmin, "hot_swap", NAN, "Số lượng RMA phải lớn hơn 0"},
        {"infinite", kAdmin, "hot_swap", std::numeric_limits<double>::infinity(),
         "Số lượng RMA phải lớn hơn 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRmaTicket req;
        req.ticket_type = c.type;
        req.qty = c.qty;
        req.item_name = "Van";
        // A fresh counter per case, read right after the call. The check for tickets stays outside
        // the loop because tickets_dump() itself runs a statement.
        StatementCounter counter(shared);
        auto r = create_rma_ticket(shared, c.actor, req);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(tickets_dump(), "");
}

TEST_F(RmaTickets, DeliveryNoteStatusAndExistence) {
    struct Case {
        const char* status;
        bool accepted;
    };
    // Only delivered and invoiced notes accept a ticket. The capitalised "Cancelled" is refused
    // like any other status off that list, and the message quotes it as stored, without changing
    // its case.
    const Case cases[] = {{"delivered", true},
                          {"invoiced", true},
                          {"pending_dispatch", false},
                          {"cancelled", false},
                          {"Cancelled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const Delivery d = deliver(std::nullopt, 3, 0, c.status);
        const std::string dn_code = query_string("SELECT dn_code FROM delivery_notes WHERE id = ?1", d.dn);
        NewRmaTicket req;
        req.dn_id = d.dn;
        req.ticket_type = "warranty_repair";
        req.item_name = "Van điện từ";
        req.qty = 1;
        // Taken anew in each case, after deliver() has added its rows and earlier accepted cases
        // have added tickets; one snapshot for the whole loop would differ for those reasons
        // alone.
        const std::string before = snapshot() + tickets_dump();
        auto r = create_rma_ticket(shared, kAdmin, req);
        if (c.accepted) {
            EXPECT_TRUE(r) << r.error().message;
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, "Không thể tạo phiếu RMA cho phiếu xuất kho " + dn_code +
                                             " ở trạng thái '" + c.status + "'");
            EXPECT_EQ(snapshot() + tickets_dump(), before);
        }
    }
    // No item is given either, yet the expected message is about the note, so the note is looked
    // up before the item could be missed.
    NewRmaTicket missing;
    missing.dn_id = 999;
    missing.ticket_type = "warranty_repair";
    missing.qty = 1;
    auto r = create_rma_ticket(shared, kAdmin, missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Không tìm thấy phiếu xuất kho (DN ID #999)");
}

// The header comes from the note, the order and the customer; a note of
// another order or a customer other than the note's is refused.
TEST_F(RmaTickets, HeaderFromNoteOrderAndCustomer) {
    const Delivery d = deliver(std::nullopt, 3);
    const Delivery other = deliver(std::nullopt, 3);
    const std::int64_t stranger = add_customer("Khách lạ");

    NewRmaTicket req;
    req.ticket_type = "warranty_repair";
    req.item_name = "Van điện từ";
    req.qty = 1;

    req.dn_id = d.dn;
    req.so_id = other.so;
    // This one snapshot also serves the later refusals, since nothing between them writes to the
    // database.
    const std::string before = snapshot() + tickets_dump();
    auto foreign = create_rma_ticket(shared, kAdmin, req);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error().message,
              "Phiếu xuất kho " + query_string("SELECT dn_code FROM delivery_notes WHERE id = ?1", d.dn) +
                  " không thuộc đơn hàng " +
                  query_string("SELECT so_code FROM sales_orders WHERE id = ?1", other.so));
    EXPECT_EQ(snapshot() + tickets_dump(), before);

    // The order now matches the note, so the request gets past that check and the wrong customer
    // is the only thing left to refuse.
    req.so_id = d.so;
    req.customer_id = stranger;
    auto wrong_customer = create_rma_ticket(shared, kAdmin, req);
    ASSERT_FALSE(wrong_customer);
    EXPECT_EQ(wrong_customer.error().message,
              "Phiếu xuất kho " + query_string("SELECT dn_code FROM delivery_notes WHERE id = ?1", d.dn) +
                  " không thuộc khách hàng Khách lạ");

    req.so_id = std::nullopt;
    req.dn_id = std::nullopt;
    req.so_id = 4242;
    req.customer_id = std::nullopt;
    auto no_order = create_rma_ticket(shared, kAdmin, req);
    ASSERT_FALSE(no_order);
    EXPECT_EQ(no_order.error().message, "Không tìm thấy đơn hàng (SO ID #4242)");
    EXPECT_EQ(snapshot() + tickets_dump(), before);

    // The note alone gives order, code and customer.
    req.so_id = std::nullopt;
    req.dn_id = d.dn;
    auto from_note = create_rma_ticket(shared, kAdmin, req);
    ASSERT_TRUE(from_note) << from_note.error().message;
    EXPECT_EQ(from_note->so_id, d.so);
    EXPECT_EQ(from_note->so_code, query_string("SELECT so_code FROM sales_orders WHERE id = ?1", d.so));
    EXPECT_EQ(from_note->customer_id, d.customer);
    EXPECT_EQ(from_note->customer_name, "Công ty An Phát");

    // An order alone: its code and customer; the customer's company name
    // when the order has no name.
    insert("UPDATE sales_orders SET customer_name = '' WHERE id = ?1", other.so);
    // The order's name was just blanked, so the expected company name can only come from the
    // customer's own row.
    req.dn_id = std::nullopt;
    req.so_id = other.so;
    auto from_order = create_rma_ticket(shared, kAdmin, req);
    ASSERT_TRUE(from_order) << from_order.error().message;
    EXPECT_EQ(from_order->customer_id, other.customer);
    EXPECT_EQ(from_order->customer_name, "Công ty An Phát");
    // This is the second ticket created in the test, after three refusals. Number 002 shows that a
    // refused request uses up no number.
    EXPECT_EQ(from_order->rma_code, "RMA-20250307-002");

    // A supplier's name is looked up; a missing supplier is refused.
    const std::int64_t vendor = add_supplier("Hãng Bảo Hành");
    // The request still names only the order, so the vendor is the single addition and its name
    // must come from the supplier row.
    req.supplier_id = vendor;
    auto with_vendor = create_rma_ticket(shared, kAdmin, req);
    ASSERT_TRUE(with_vendor) << with_vendor.error().message;
    EXPECT_EQ(with_vendor->supplier_name, "Hãng Bảo Hành");
    req.supplier_id = 777;
    auto bad_vendor = create_rma_ticket(shared, kAdmin, req);
    ASSERT_FALSE(bad_vendor);
    EXPECT_EQ(bad_vendor.error().message, "Không tìm thấy nhà cung cấp (ID #777)");
}

// Outside the catalog nothing is stocked, yet the return still counts on
// the note line found by its SKU.
TEST_F(RmaTickets, ItemOutsideTheCatalogCountsOnTheNoteOnly) {
    // The note line has "ngoai-1" and the request " NGOAI-1 ", with a different item name. The
    // match must ignore case and outer spaces and cannot rest on the name; the ticket then keeps
    // the request's spelling, trimmed.
    const Delivery d = deliver(std::nullopt, 3, 0, "delivered", "ngoai-1", "Hàng ngoài danh mục");
    NewRmaTicket req;
    req.dn_id = d.dn;
    req.ticket_type = "sales_return_good";
    req.sku = " NGOAI-1 ";
    req.item_name = "Tên khác";
    req.qty = 2;
    auto r = create_rma_ticket(shared, kAdmin, req);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(r->catalog_item_id);
    EXPECT_EQ(r->sku, "NGOAI-1");
    EXPECT_TRUE(movements().empty());
    EXPECT_DOUBLE_EQ(returned_on(d.dn_line), 2);
}

TEST_F(RmaTickets, ReturnLimitedByWhatRemainsOnTheNoteLine) {
    const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ", 0);
    // Delivered 5 with 4 already returned leaves 1. A return of 2 is refused, and the message
    // gives both numbers.
    const Delivery d = deliver(item, 5, 4);
    const std::string dn_code = query_string("SELECT dn_code FROM delivery_notes WHERE id = ?1", d.dn);
    NewRmaTicket req;
    req.dn_id = d.dn;
    req.catalog_item_id = item;
    req.ticket_type = "sales_return_good";
    req.qty = 2;
    const std::string before = snapshot() + tickets_dump();
    auto over = create_rma_ticket(shared, kAdmin, req);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "Số lượng trả hàng (2) vượt quá số lượng còn lại có thể trả "
                                    "trên phiếu xuất " + dn_code + " (1)");
    EXPECT_EQ(snapshot() + tickets_dump(), before);

    // Exactly the remainder is accepted: returned goes from 4 to 5, the full delivery. The
    // defective type also puts the unit on hold, so the hold rises from 0 to 1.
    req.qty = 1;
    req.ticket_type = "sales_return_defective";
    auto ok = create_rma_ticket(shared, kAdmin, req);
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_DOUBLE_EQ(returned_on(d.dn_line), 5);
    EXPECT_DOUBLE_EQ(levels(item).hold, 1);
}

// A warranty claim on a delivery line is held to what the line delivered and
// did not take back, and a piece unit is never claimed in fractions; each
// refusal leaves stock, hold and tickets as they were.
TEST_F(RmaTickets, ClaimHeldToItsDeliveryLineAndToWholePieces) {
    // A stock of 2 is enough for the hot swap of 2, so that case can only fail on the delivery
    // line of 1 and not for lack of stock.
    const std::int64_t piece = add_catalog_item("VAN-1", "Van điện từ", 2);
    const std::int64_t cable = add_catalog_item("CAP-1", "Cáp điện", 50);
    // The unit decides whether fractions are allowed: 2.5 passes for "mét", while the other item,
    // counted in "Cái", must be claimed in whole numbers.
    insert("UPDATE catalog_items SET unit = 'mét' WHERE id = ?1", cable);
    const Delivery one = deliver(piece, 1);
    const Delivery metres = deliver(cable, 10, 0, "delivered", "CAP-1", "Cáp điện");
    const std::string one_code = query_string("SELECT dn_code FROM delivery_notes WHERE id = ?1", one.dn);
    struct Case {
        const char* name;
        const char* type;
        std::int64_t item;
        std::optional<std::int64_t> dn;
        double qty;
        const char* refusal;  // nullptr: created
    };
    // The cases keep a pointer into this string, so it must outlive the loop and stay unchanged.
    const std::string over = "Số lượng RMA (2) vượt quá số lượng đã giao trên phiếu xuất " + one_code + " (1)";
    // The claim of 4,5 breaks both rules and expects the whole-number message, which fixes the
    // order of the two checks. The accepted claim on the single piece comes last, so the refusals
    // above it are tested on an untouched line.
    const Case cases[] = {
        {"half a piece, no note", "warranty_repair", piece, std::nullopt, 0.5,
         "Số lượng RMA phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
        {"4,5 pieces on a line of 1", "warranty_repair", piece, one.dn, 4.5,
         "Số lượng RMA phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
        {"two pieces on a line of 1", "warranty_repair", piece, one.dn, 2, over.c_str()},
        {"hot swap above the line", "hot_swap", piece, one.dn, 2, over.c_str()},
        {"metres take fractions", "warranty_repair", cable, metres.dn, 2.5, nullptr},
        {"the one piece delivered", "warranty_repair", piece, one.dn, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewRmaTicket req;
        req.dn_id = c.dn;
        req.catalog_item_id = c.item;
        req.ticket_type = c.type;
        req.qty = c.qty;
        const std::string before = snapshot() + tickets_dump();
        auto r = create_rma_ticket(shared, kAdmin, req);
        if (!c.refusal) {
            ASSERT_TRUE(r) << r.error().message;
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.refusal);
        EXPECT_EQ(snapshot() + tickets_dump(), before);
    }
}

// The note line is found by SKU when it was never linked to the catalog, so
// a linked item cannot be returned past what was delivered.
TEST_F(RmaTickets, UnlinkedNoteLineStillLimitsTheReturn) {
    const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ", 0);
    // The line has no catalog id and its SKU is in lower case, while the request gives only the
    // catalog id. The search has to take "VAN-1" from the catalog and match it without regard to
    // case; otherwise the limit of 1 would not be found.
    const Delivery d = deliver(std::nullopt, 1, 0, "delivered", "van-1");
    NewRmaTicket req;
    req.dn_id = d.dn;
    req.catalog_item_id = item;
    req.ticket_type = "sales_return_good";
    req.qty = 2;
    auto r = create_rma_ticket(shared, kAdmin, req);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("vượt quá số lượng còn lại"), std::string::npos);
}

TEST_F(RmaTickets, HotSwapNeedsFreeStockAndGoodReturnFeedsWaitingOrders) {
    // Stock 5 with 3 reserved leaves 2 free, one short of the 3 asked for. Lowering the
    // reservation to 2 below frees exactly 3, which is enough.
    const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ", 5, 3);
    NewRmaTicket req;
    req.catalog_item_id = item;
    req.ticket_type = "hot_swap";
    req.qty = 3;
    auto short_stock = create_rma_ticket(shared, kAdmin, req);
    ASSERT_FALSE(short_stock);
    EXPECT_EQ(short_stock.error().message,
              "Không đủ tồn khả dụng để xuất đổi nóng BH cho \"Van điện từ\" (khả dụng: 2, cần: 3)");

    insert("UPDATE catalog_items SET reserved_qty = 2 WHERE id = ?1", item);
    auto ok = create_rma_ticket(shared, kAdmin, req);
    ASSERT_TRUE(ok) << ok.error().message;
    const Levels l = levels(item);
    EXPECT_DOUBLE_EQ(l.stock, 2);
    EXPECT_DOUBLE_EQ(l.hold, 3);

    // A sound return hands its units to an order line still waiting.
    OrderRow o;
    o.so_code = "SO-WAIT";
    // The swap left stock 2 with 2 reserved, so nothing is free for this new line. The unit it
    // gets can only be the one returned next: line reserved 0 to 1, item reserved 2 to 3.
    const std::int64_t waiting = add_order(o);
    LineRow line;
    line.catalog_item_id = item;
    line.ordered_qty = 1;
    const std::int64_t waiting_line = add_line(waiting, line);
    NewRmaTicket back;
    back.catalog_item_id = item;
    back.ticket_type = "sales_return_good";
    back.qty = 1;
    ASSERT_TRUE(create_rma_ticket(shared, kAdmin, back));
    EXPECT_DOUBLE_EQ(num("SELECT reserved_qty FROM sales_order_items WHERE id = ?1", waiting_line), 1);
    EXPECT_DOUBLE_EQ(levels(item).reserved, 3);
}

// An RTV of 3 against open claims of 2, 2 and 1 (oldest first): the claims
// of 2 and 1 go, the second claim of 2 does not fit what remains.
TEST_F(RmaTickets, ReturnToVendorReleasesWholeClaimsBestMatchFirst) {
    const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ", 5);
    // Opens a claim that puts its quantity on hold and returns the ticket id, or 0 if creation
    // failed, in which case the test is already marked as failed.
    auto claim = [&](const char* type, double qty, const char* serial = "") {
        NewRmaTicket c;
        c.catalog_item_id = item;
        c.ticket_type = type;
        c.qty = qty;
        c.serial_no = serial;
        auto r = create_rma_ticket(shared, kAdmin, c);
        EXPECT_TRUE(r) << r.error().message;
        return r ? r->id : 0;
    };
    const std::int64_t a = claim("warranty_repair", 2);
    const std::int64_t b = claim("sales_return_defective", 2);
    const std::int64_t c = claim("warranty_repair", 1);
    // A claim under inspection still counts as open and must be released like one just received.
    insert("UPDATE rma_tickets SET status = 'inspecting' WHERE id = ?1", c);
    ASSERT_DOUBLE_EQ(levels(item).hold, 5);

    NewRmaTicket rtv;
    rtv.catalog_item_id = item;
    rtv.ticket_type = "rtv";
    rtv.qty = 3;
    auto r = create_rma_ticket(shared, kAdmin, rtv);
    ASSERT_TRUE(r) << r.error().message;
    // Walking the claims: 2 fits in 3 and leaves 1, the next 2 does not fit and is skipped, then 1
    // fits and leaves 0. Skipping instead of stopping is what lets the last claim go. The hold
    // falls from 5 to 2, which is the skipped claim.
    EXPECT_DOUBLE_EQ(levels(item).hold, 2);
    auto state = [&](std::int64_t id) {
        return query_string("SELECT status || ':' || hold_released FROM rma_tickets WHERE id = ?1", id);
    };
    EXPECT_EQ(state(a), "sent_vendor:1");
    EXPECT_EQ(state(b), "received:0");
    EXPECT_EQ(state(c), "sent_vendor:1");

    // A serial match goes first, even when it is the newest claim; a claim
    // larger than the RTV is never released in part.
    claim("hot_swap", 1, "SN-9");
    // The hold is now 3: the skipped claim of 2 plus the swapped unit. The serial matches despite
    // case and spaces, and the swap ticket keeps its status "resolved" while only its release flag
    // changes, unlike the claims above that moved to sent_vendor.
    rtv.qty = 1;
    rtv.serial_no = " sn-9 ";
    ASSERT_TRUE(create_rma_ticket(shared, kAdmin, rtv));
    EXPECT_EQ(state(b), "received:0");
    EXPECT_EQ(query_string("SELECT status || ':' || hold_released FROM rma_tickets WHERE serial_no = 'SN-9'"),
              "resolved:1");

    // More than the hold is refused.
    rtv.qty = 5;
    // The RTV of 1 brought the hold back to 2, so asking for 5 must fail with those two figures in
    // the message.
    rtv.serial_no.clear();
    auto over = create_rma_ticket(shared, kAdmin, rtv);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message,
              "Tồn kho cách ly bảo hành không đủ để xuất trả NCC (RTV) cho \"Van điện từ\" (đang giữ "
              "BH: 2, yêu cầu: 5)");
}

// An RTV's credit note is what the vendor owes back, set against the
// supplier's whole debt: above what the returned goods cost it would wipe
// out what is owed on other orders. Refused whole at creation (no ticket, no
// movement, the hold as it was); a customer's credit note is not the
// vendor's and keeps its own amount.
TEST_F(RmaTickets, VendorCreditAtCreationBoundedByTheCostOfTheGoods) {
    struct Case {
        const char* name;
        const char* type;
        bool in_catalog;  // the item at 120.000 đ; else goods of no known cost
        double qty;
        std::int64_t credit;
        bool refused;
        std::int64_t owed = 0;  // the cost the refusal gives
    };
    // The limit is quantity times unit cost, here 2 × 120000 = 240000, and the limit itself is
    // still allowed. Goods outside the catalog have a cost of 0, so even 1 đồng is too much, while
    // an RTV without credit goes through.
    const Case cases[] = {
        {"rtv at the cost of its goods", "rtv", true, 2, 240000, false},
        {"rtv one đồng over", "rtv", true, 2, 240001, true, 240000},
        {"rtv far above", "rtv", true, 2, 999'999'999'999'999, true, 240000},
        {"rtv of goods of no known cost", "rtv", false, 1, 1, true, 0},
        {"rtv of no known cost without a credit", "rtv", false, 1, 0, false},
        {"rtv with a negative credit counts none", "rtv", true, 1, -5, false},
        {"a customer's credit note is not the vendor's", "sales_return_defective", true, 1, 5'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleting the catalog as well leaves each case with only the item added below, and with
        // no ticket or movement that the checks for emptiness could trip over.
        exec("DELETE FROM inventory_movements; DELETE FROM rma_tickets; DELETE FROM catalog_items;");
        const std::int64_t item = add_catalog_item("VAN-1", "Van điện từ", 10, 0, 120000);
        // A hold of 5 covers each quantity in the table, so a refusal cannot come from a short
        // hold and must come from the credit.
        set_hold(item, 5);
        NewRmaTicket req;
        // A catalog item is sent by id alone, with SKU and name left blank; other goods are
        // described only by SKU and name, and the item just added then plays no part.
        if (c.in_catalog) req.catalog_item_id = item;
        req.sku = c.in_catalog ? "" : "NGOAI-1";
        req.item_name = c.in_catalog ? "" : "Hàng ngoài danh mục";
        req.ticket_type = c.type;
        req.qty = c.qty;
        req.credit_note_amount = c.credit;
        auto r = create_rma_ticket(shared, kPurchasing, req);
        if (!c.refused) {
            ASSERT_TRUE(r) << r.error().message;
            // The customer's 5.000.000 đ is kept whole although the unit cost only 120.000 đ; the
            // negative credit is stored as 0.
            EXPECT_EQ(r->credit_note_amount, std::max<std::int64_t>(c.credit, 0));
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Giá trị hãng đối trừ công nợ AP (" + format_thousands_dot(c.credit) +
                                         " đ) vượt quá giá vốn hàng trên phiếu RMA (" +
                                         format_thousands_dot(c.owed) + " đ).");
        EXPECT_EQ(tickets_dump(), "");
        EXPECT_TRUE(movements().empty());
        EXPECT_DOUBLE_EQ(levels(item).hold, 5);
    }
}

TEST_F(RmaTickets, CodesFollowThePrefixSetting) {
    // The setting has spaces around it and ends in a dash. The code must come out trimmed and with
    // a single dash before the date.
    insert("UPDATE company_settings SET rma_prefix = ' BH- ' WHERE id = 1");
    NewRmaTicket req;
    req.ticket_type = "warranty_repair";
    req.item_name = "Máy in";
    // A fraction passes here because the goods are only named, not taken from the catalog, so
    // there is no piece unit to enforce. The request also shows that a repair ticket needs no
    // note, order or customer.
    req.qty = 1.5;
    auto first = create_rma_ticket(shared, kManager, req);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->rma_code, "BH-20250307-001");
    EXPECT_DOUBLE_EQ(first->qty, 1.5);
    auto second = create_rma_ticket(shared, kAdmin, req);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->rma_code, "BH-20250307-002");
}

}  // namespace
}  // namespace zarem::b2b
