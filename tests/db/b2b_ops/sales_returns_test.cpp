/*
 * Checks how goods a customer sends back become a return ticket: what is refunded, what goes back
 * to stock or to the warranty hold, and which requests are refused. The first test calls the price
 * function with no database. The others share a fixture that builds one order with two delivery
 * notes, then drive create_sales_return_ticket through create() and read the tables back with
 * small SQL helpers. Expected numbers depend on the quantities and prices set in SetUp, so a
 * change there shifts results across the tests.
 */
#include "db/b2b_ops/sales_returns.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "b2b_fixture.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/business_records.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;
using test_support::StatementCounter;

// The expected pair is the refund per unit and the refund for the whole returned quantity. The
// order price used here is 1 000 000 / 2 plus 10 % VAT, which is 550 000 per unit.
TEST(SalesReturnRefund, OrderPriceOrTheUsersPrice) {
    // Order line: 1 000 000 for 2 units, VAT 10 %.
    const ReturnedOrderLinePrice line{2, 1000000, 500000, 500000, 10, 1000000, 0};
    // A discount equal to the subtotal leaves nothing paid for the goods, so the price taken from
    // this order is 0.
    ReturnedOrderLinePrice swallowed = line;
    swallowed.order_discount_amount = swallowed.order_subtotal;
    ReturnedOrderLinePrice negative_vat = line;
    negative_vat.vat_percent = -5;
    struct Case {
        const char* name;
        std::int64_t proposed;
        double qty;
        std::optional<ReturnedOrderLinePrice> price;
        SalesReturnRefund expected;
    };
    // A positive proposal more than 1 đồng from the order's price wins; otherwise the order's
    // price is used. That is why a proposal of 2 stands against an order price of 0 while 1
    // becomes 0. Without an order price, 3 x 0.5 = 1.5 rounds to 2. In the last case the unit
    // price follows the rounded total: 183 334 divided by a third is 550 002, not 550 000.
    const Case cases[] = {
        {"no order price", 120000, 2.5, std::nullopt, {120000, 300000}},
        {"no order price, half away from zero", 3, 0.5, std::nullopt, {3, 2}},
        {"no order price, nothing proposed", -5, 2, std::nullopt, {0, 0}},
        {"order price", 0, 1, line, {550000, 550000}},
        {"order price for the whole line", 0, 2, line, {550000, 1100000}},
        {"within a đồng takes the order's", 550001, 1, line, {550000, 550000}},
        {"user's price stands", 500000, 1, line, {500000, 500000}},
        {"negative proposal is none", -1, 1, line, {550000, 550000}},
        {"discount swallows the order", 0, 1, swallowed, {0, 0}},
        {"discount swallows, user price stands", 2, 1, swallowed, {2, 2}},
        {"discount swallows, 1 đồng is the order's 0", 1, 1, swallowed, {0, 0}},
        {"negative VAT counts 0", 0, 1, negative_vat, {500000, 500000}},
        {"third of a unit", 0, 1.0 / 3, line, {550002, 183334}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sales_return_line_refund(c.proposed, c.qty, c.price), c.expected);
    }
}

// Gives each test an order SO-100 for 2 valves and 4 relays, with the delivered note DN-100
// covering both. Stock starts at 10 valves and 4 relays, and nothing has been returned yet, so
// tests can compare against absolute quantities.
class SalesReturns : public B2bTest {
protected:
    std::int64_t customer = 0, so = 0, dn = 0, other_dn = 0;
    std::int64_t valve = 0, relay = 0;  // catalog items
    std::int64_t valve_so_line = 0, relay_so_line = 0;
    std::int64_t valve_dn_line = 0, relay_dn_line = 0, other_dn_line = 0;

    void SetUp() override {
        customer = add_customer("Nguyễn Văn A", 0, "Công ty An Phát");
        valve = add_catalog_item("VAN-1", "Van điện từ", 10, 0, 300000);
        relay = add_catalog_item("RL-2", "Rơ le", 4, 0, 50000);
        // A unit other than the valve's lets a test see that each ticket line takes the unit of
        // its own item. It is also the unit named when half a relay is refused.
        insert("UPDATE catalog_items SET unit = 'Bộ' WHERE id = ?1", relay);
        OrderRow o;
        o.so_code = "SO-100";
        o.customer_id = customer;
        o.customer_name = "Công ty An Phát";
        // Matches the two lines added below, 1 000 000 + 200 000. The order carries no discount,
        // so refunds come from the line prices plus VAT alone.
        o.subtotal = 1200000;
        so = add_order(o);
        LineRow l;
        l.catalog_item_id = valve;
        l.sku = "VAN-1";
        l.item_name = "Van điện từ";
        l.ordered_qty = 2;
        l.delivered_qty = 2;
        l.unit_price = 500000;
        l.net_unit_price = 500000;
        l.line_total = 1000000;
        valve_so_line = add_line(so, l);
        // The same row object is reused for the relay, so a field not assigned again keeps the
        // valve's value. A field added for the valve above must be reset here if it should differ.
        l.catalog_item_id = relay;
        l.sku = "RL-2";
        l.item_name = "Rơ le";
        l.ordered_qty = 4;
        l.delivered_qty = 4;
        l.unit_price = 50000;
        l.net_unit_price = 50000;
        l.line_total = 200000;
        // Makes the relay's order price 50 000 x 1.08 = 54 000, while the valve keeps the row's
        // default rate and comes to 550 000.
        l.vat_percent = 8;
        relay_so_line = add_line(so, l);
        dn = add_note("DN-100", "delivered");
        valve_dn_line = add_note_line(dn, valve_so_line, valve, "VAN-1", "Van điện từ", 2);
        relay_dn_line = add_note_line(dn, relay_so_line, relay, "RL-2", "Rơ le", 4);
        // A second delivered note for the same valve order line. Its line is a real, returnable
        // one that belongs to another note, which the refusal test needs to tell a wrong note from
        // a missing line.
        other_dn = add_note("DN-200", "delivered");
        other_dn_line = add_note_line(other_dn, valve_so_line, valve, "VAN-1", "Van điện từ", 2);
    }
    // The status is a parameter because returns are accepted against a delivered note and refused
    // against a pending one. The order, its code and the customer are those of the fixture, so
    // SetUp must have stored them first.
    std::int64_t add_note(const std::string& code, const std::string& status) {
        return insert(
            "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, "
            "status) VALUES (?1, ?2, 'SO-100', ?3, 'Công ty An Phát', ?4)",
            code, so, customer, status);
    }
    // Leaves returned_qty to the column's default, so the whole delivered quantity is still open
    // for return.
    std::int64_t add_note_line(std::int64_t note, std::int64_t so_line, std::int64_t item,
                               const std::string& sku, const std::string& name, double delivered) {
        return insert(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, "
            "delivered_qty) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            note, so_line, item, sku, name, delivered);
    }
    // Reads one number from the row with the given id. The SQL must have a single parameter ?1 and
    // the value in its first column. A missing row fails the test and prints the query.
    double num(std::string_view sql, std::int64_t id) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(sql);
        EXPECT_TRUE(st->bind(1, id));
        EXPECT_TRUE(st->step().value_or(false)) << sql;
        // NAN as the fallback compares unequal to everything, so an absent value cannot pass as a
        // real 0 in the callers' checks.
        return st->f64_or(0, NAN);
    }
    double stock(std::int64_t item) { return num("SELECT stock_qty FROM catalog_items WHERE id = ?1", item); }
    // The quantity set aside for warranty, kept apart from stock_qty. A faulty return raises this
    // figure and leaves the sellable stock alone.
    double hold(std::int64_t item) {
        return num("SELECT warranty_hold_qty FROM catalog_items WHERE id = ?1", item);
    }
    double returned(std::int64_t line) {
        return num("SELECT returned_qty FROM delivery_note_items WHERE id = ?1", line);
    }
    // Every written table, the ticket tables included.
    std::string everything() {
        // Starts from the base fixture's snapshot() and appends the two ticket tables, so one
        // string comparison shows whether a refused request left a trace. A table that ticket
        // creation newly writes has to be covered by one of the two.
        std::string out = snapshot();
        auto db = db::lock_database(shared);
        // Ordering by rowid keeps the text stable between two calls, so a difference means changed
        // data and not a changed row order.
        for (const char* t : {"rma_tickets", "rma_ticket_items"}) {
            auto st = (*db)->prepare(std::string("SELECT * FROM ") + t + " ORDER BY rowid");
            while (st && st->step().value_or(false)) {
                for (int i = 0; i < st->column_count(); ++i) {
                    // SQLite returns a null pointer for a NULL column, which must not be appended
                    // to a std::string. Writing the word NULL also keeps a NULL column distinct
                    // from an empty text.
                    const unsigned char* v = sqlite3_column_text(st->raw(), i);
                    out += v ? reinterpret_cast<const char*>(v) : "NULL";
                    out += '|';
                }
                out += '\n';
            }
        }
        return out;
    }
    // Builds a request line that is sound and has no proposed price unless told otherwise; a price
    // of 0 leaves the choice to the order. Pass nullopt for a line that names no delivery note
    // line.
    static NewSalesReturnLine line_of(std::optional<std::int64_t> dn_item, double qty,
                                      const char* condition = "good", std::int64_t price = 0) {
        NewSalesReturnLine l;
        l.dn_item_id = dn_item;
        l.qty = qty;
        l.condition = condition;
        l.unit_refund_price = price;
        return l;
    }
    // Uses an admin by default so that tests about quantities and prices are not stopped by the
    // role check.
    Result<RmaTicket> create(NewSalesReturn req, const Actor& actor = kAdmin) {
        return create_sales_return_ticket(shared, actor, req);
    }
    // Reads the stored lines back instead of relying on the returned ticket, which is the header.
    // Ordering by id lets the tests address them in the order they were requested.
    Result<std::vector<RmaTicketItem>> items_of(std::int64_t rma_id) {
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare(
            "SELECT id, rma_id, dn_item_id, catalog_item_id, sku, item_name, unit, qty, condition, "
            "unit_refund_price, serial_text FROM rma_ticket_items WHERE rma_id = ?1 ORDER BY id");
        EXPECT_TRUE(st->bind(1, rma_id));
        return db::collect_rma_ticket_item_rows(*st);
    }
};

// A return of a valve (priced from the order) and a faulty relay at the
// user's price, against the note: ticket, lines, stock, hold, movements.
TEST_F(SalesReturns, MixedReturnAgainstTheNote) {
    NewSalesReturn req;
    req.dn_id = dn;
    req.note = " Khách trả do đổi mẫu ";
    // The condition and serial number are given in untidy form on purpose: "ok" is stored as
    // "good", " Defective " as "defective", and the blanks around SN-1 are dropped.
    auto good = line_of(valve_dn_line, 1, "ok");
    good.serial_text = " SN-1 ";
    auto faulty = line_of(relay_dn_line, 2, " Defective ", 40000);
    req.lines = {good, faulty};
    auto r = create(req);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->rma_code, "RMA-20250307-001");
    // One faulty line is enough to make the whole ticket a defective one, even though the valve
    // beside it is sound. Its hold is then not marked as released.
    EXPECT_EQ(r->ticket_type, "sales_return_defective");
    EXPECT_EQ(r->status, "received");
    EXPECT_EQ(r->hold_released, 0);
    EXPECT_EQ(r->so_id, so);
    EXPECT_EQ(r->so_code, "SO-100");
    EXPECT_EQ(r->dn_code, "DN-100");
    EXPECT_EQ(r->customer_id, customer);
    EXPECT_EQ(r->customer_name, "Công ty An Phát");
    // With two lines the header names no single catalog item. The SKU, name and serial come from
    // the first line, and the suffix counts the others.
    EXPECT_FALSE(r->catalog_item_id);
    EXPECT_EQ(r->sku, "VAN-1");
    EXPECT_EQ(r->item_name, "Van điện từ (+1 mã khác)");
    EXPECT_EQ(r->serial_no, "SN-1");
    // The header quantity is the sum over the lines, 1 valve + 2 relays.
    EXPECT_DOUBLE_EQ(r->qty, 3);
    // 550 000 for the valve, 2 x 40 000 for the relay (the order's 54 000
    // is more than a đồng away from what the user typed).
    EXPECT_EQ(r->credit_note_amount, 630000);
    EXPECT_EQ(r->note, "Khách trả do đổi mẫu");
    EXPECT_EQ(r->created_by_id, "u-admin");
    EXPECT_FALSE(r->supplier_id);

    auto items = items_of(r->id);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].dn_item_id, valve_dn_line);
    EXPECT_EQ((*items)[0].condition, "good");
    EXPECT_EQ((*items)[0].unit_refund_price, 550000);
    EXPECT_EQ((*items)[0].unit, "Cái");
    EXPECT_EQ((*items)[0].sku, "VAN-1");
    EXPECT_EQ((*items)[0].serial_text, "SN-1");
    EXPECT_EQ((*items)[1].condition, "defective");
    // The stored unit price is the one applied, 40 000 as typed, while the valve line above holds
    // the 550 000 worked out from the order although the request gave no price.
    EXPECT_EQ((*items)[1].unit_refund_price, 40000);
    EXPECT_EQ((*items)[1].unit, "Bộ");
    EXPECT_EQ((*items)[1].item_name, "Rơ le");

    EXPECT_DOUBLE_EQ(returned(valve_dn_line), 1);
    EXPECT_DOUBLE_EQ(returned(relay_dn_line), 2);
    // The sound valve goes back on sale, 10 + 1 = 11. The faulty relays stay out of stock, which
    // remains 4, and appear as 2 on hold.
    EXPECT_DOUBLE_EQ(stock(valve), 11);
    EXPECT_DOUBLE_EQ(hold(valve), 0);
    EXPECT_DOUBLE_EQ(stock(relay), 4);
    EXPECT_DOUBLE_EQ(hold(relay), 2);
    // Each line leaves its own movement. The faulty one records a quantity of 2 but a stock_after
    // of 4, since sellable stock did not move. Unit cost is the catalog item's 300 000 or 50 000,
    // not the refund price.
    EXPECT_EQ(query_string("SELECT group_concat(movement_type || ' ' || qty_delta || ' ' || "
                           "stock_after || ' ' || unit_cost || ' ' || note, ' | ') FROM "
                           "inventory_movements WHERE reference_code = 'RMA-20250307-001'"),
              "return_good 1.0 11.0 300000 Trả hàng nhiều mã nguyên vẹn (RMA-20250307-001) | "
              "return_defective 2.0 4.0 50000 Trả hàng nhiều mã lỗi vào kho cách ly BH "
              "(RMA-20250307-001)");
}

TEST_F(SalesReturns, SingleSoundLineCarriesItsItemAndFeedsWaitingOrders) {
    OrderRow o;
    o.so_code = "SO-WAIT";
    const std::int64_t waiting = add_order(o);
    LineRow l;
    l.catalog_item_id = valve;
    l.ordered_qty = 12;  // more than the 10 in stock, all reserved
    const std::int64_t waiting_line = add_line(waiting, l);
    // The item and the waiting line must agree on the 10 reserved units. With all stock taken, the
    // 2 missing units can only be filled by what the return brings in.
    insert("UPDATE catalog_items SET reserved_qty = 10 WHERE id = ?1", valve);
    insert("UPDATE sales_order_items SET reserved_qty = 10 WHERE id = ?1", waiting_line);

    NewSalesReturn req;
    req.dn_id = dn;
    // Names the item but no note line, so the ticket code has to find the matching line on the
    // chosen note by itself.
    NewSalesReturnLine by_item = line_of(std::nullopt, 2, "");
    by_item.catalog_item_id = valve;
    req.lines = {by_item};
    auto r = create(req);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->ticket_type, "sales_return_good");
    EXPECT_EQ(r->hold_released, 1);
    EXPECT_EQ(r->catalog_item_id, valve);
    EXPECT_EQ(r->item_name, "Van điện từ");
    EXPECT_EQ(r->credit_note_amount, 0);  // no note line named, no price
    // Counted on the note's line of the item, which the ticket line now names.
    EXPECT_DOUBLE_EQ(returned(valve_dn_line), 2);
    auto items = items_of(r->id);
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[0].dn_item_id, valve_dn_line);
    // Stock rises from 10 to 12, and the same call gives the 2 new units to the waiting line,
    // which reaches its ordered 12.
    EXPECT_DOUBLE_EQ(num("SELECT reserved_qty FROM sales_order_items WHERE id = ?1", waiting_line), 12);
}

TEST_F(SalesReturns, ThreeLinesNameTheFirstAndCountTheOthers) {
    NewSalesReturn req;
    // These lines name neither a note nor a catalog item, so the item name, unit and price come
    // from the request alone.
    NewSalesReturnLine a;
    a.item_name = "Ống dẫn";
    a.unit = "m";  // lengths: a counted unit takes whole pieces only
    a.qty = 1;
    a.unit_refund_price = 1000;
    // Copies carry over the unit "m" and the price of 1 000, so the lines differ in name and
    // quantity only.
    NewSalesReturnLine b = a;
    b.item_name = "Khớp nối";
    b.qty = 2.5;
    NewSalesReturnLine c = a;
    c.item_name = "Đai ốc";
    c.qty = 0.5;
    req.lines = {a, b, c};
    auto r = create(req);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->item_name, "Ống dẫn (+2 mã khác)");
    EXPECT_FALSE(r->catalog_item_id);
    // 1 + 2.5 + 0.5 = 4 metres, and at 1 000 each the credit is 1 000 + 2 500 + 500 = 4 000.
    EXPECT_DOUBLE_EQ(r->qty, 4);
    EXPECT_EQ(r->credit_note_amount, 4000);
    EXPECT_FALSE(r->dn_id);
    // Without a catalog item there is no stock to change, so no movement is written.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0);
}

// Refusals, each leaving every table as it was.
TEST_F(SalesReturns, RefusalsWriteNothing) {
    const std::int64_t pending = add_note("DN-PEND", "pending_dispatch");
    // When before_database is true the refusal must come before any SQL statement runs. When it is
    // false the number of statements is not checked, so the flag makes no claim about those cases.
    struct Case {
        const char* name;
        NewSalesReturn req;
        Actor actor = kAdmin;
        std::string error;
        bool before_database = false;
    };
    // Moves the lines into a request. The order id comes last and is optional because one case
    // alone needs an order that disagrees with the note.
    auto with = [](std::optional<std::int64_t> dn_id, std::vector<NewSalesReturnLine> lines,
                   std::optional<std::int64_t> so_id = std::nullopt) {
        NewSalesReturn r;
        r.dn_id = dn_id;
        r.so_id = so_id;
        r.lines = std::move(lines);
        return r;
    };
    // A real order that DN-100 does not belong to, so the refusal is about the mismatch and not
    // about an order that cannot be found.
    OrderRow other_order;
    other_order.so_code = "SO-OTHER";
    const std::int64_t other_so = add_order(other_order);
    std::vector<Case> cases;
    // An empty request, a wrong role and a bad quantity can be judged from the arguments alone, so
    // these cases demand zero statements. NAN is refused like 0 because it is not greater than 0,
    // and the message counts lines from 1.
    cases.push_back({"no lines", with(dn, {}), kAdmin,
                     "Phiếu trả hàng thương mại phải có ít nhất 1 dòng vật tư", true});
    cases.push_back({"sales role", with(dn, {line_of(valve_dn_line, 1)}), kSales,
                     kCreateRmaNotAllowedMessage, true});
    cases.push_back({"accountant role", with(dn, {line_of(valve_dn_line, 1)}), kAccountant,
                     kCreateRmaNotAllowedMessage, true});
    cases.push_back({"second line quantity", with(dn, {line_of(valve_dn_line, 1), line_of(relay_dn_line, NAN)}),
                     kAdmin, "Số lượng trả hàng dòng #2 phải lớn hơn 0", true});
    cases.push_back({"first line zero", with(dn, {line_of(valve_dn_line, 0)}), kAdmin,
                     "Số lượng trả hàng dòng #1 phải lớn hơn 0", true});
    cases.push_back({"pending note", with(pending, {line_of(std::nullopt, 1)}), kAdmin,
                     "Không thể tạo phiếu trả hàng cho PXK DN-PEND ở trạng thái 'pending_dispatch'"});
    cases.push_back({"missing note", with(4040, {line_of(std::nullopt, 1)}), kAdmin,
                     "Không tìm thấy phiếu xuất kho (DN ID #4040)"});
    cases.push_back({"note of another order", with(dn, {line_of(valve_dn_line, 1)}, other_so),
                     kAdmin, "Phiếu xuất kho DN-100 không thuộc đơn hàng SO-OTHER"});
    // The same delivered units must not be credited through a second note.
    cases.push_back({"line of another note", with(dn, {line_of(other_dn_line, 1)}), kAdmin,
                     "Dòng trả hàng #1: dòng phiếu xuất (ID #" + std::to_string(other_dn_line) +
                         ") không thuộc phiếu xuất kho DN-100"});
    cases.push_back({"note line without a note", with(std::nullopt, {line_of(valve_dn_line, 1)}),
                     kAdmin,
                     "Dòng trả hàng #1 gắn với dòng phiếu xuất (ID #" +
                         std::to_string(valve_dn_line) +
                         ") nhưng phiếu trả hàng chưa chọn phiếu xuất kho"});
    // The first line is counted and stocked before the second is refused.
    cases.push_back({"second line beyond what remains",
                     with(dn, {line_of(valve_dn_line, 1), line_of(relay_dn_line, 3),
                               line_of(relay_dn_line, 2)}),
                     kAdmin,
                     "Số lượng trả hàng (2) vượt quá số lượng còn lại có thể trả trên PXK DN-100 "
                     "cho \"Rơ le\" (còn: 1)"});
    // Half a relay would be credited as if it had come back.
    cases.push_back({"half a piece", with(dn, {line_of(relay_dn_line, 0.5)}), kAdmin,
                     "Số lượng trả hàng dòng #1 phải là số nguyên với đơn vị \"Bộ\" (vd: 5)."});
    // In the case beyond what remains, 3 of the 4 delivered relays are taken by the second line,
    // which leaves 1 for a third line asking for 2. The valve and the first relays must be undone
    // with it, which the comparison at the end of the loop proves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the counter exists so that the queries reading the tables are not counted.
        // For the same reason the count is read right after create() and before the second
        // reading.
        const std::string before = everything();
        StatementCounter counter(shared);
        auto r = create(c.req, c.actor);
        const int statements = counter.count();
        // Stops the test on an unexpected success, because the ticket it wrote would change
        // quantities the later cases rely on.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        if (c.before_database) {
            EXPECT_EQ(statements, 0);
        }
        EXPECT_EQ(everything(), before);
    }
}

}  // namespace
}  // namespace zarem::b2b
