/*
 * Exercises the creation of delivery notes from sales orders: the quantity, stock, deposit and
 * credit checks, the bookkeeping of stock and movements, the absence of partial writes and the
 * numbering of codes. Tests seed customers, catalog items and orders through the fixture's
 * helpers, send a request mostly through deliver(), then compare the returned bundle and the
 * tables with literal values. Table-driven refusals are held against a snapshot() taken after
 * seeding, so a half-finished write shows up. Expected dates and codes rest on the fixture's
 * clock, which reads 2025-03-07 until a test moves it.
 */
#include "db/b2b_ops/delivery_notes.h"

#include <cmath>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;

// Adds two shortcuts to the shared fixture. GoogleTest builds a new fixture object for each
// TEST_F, so rows and clock changes made through its members belong to one test.
class DeliveryNotes : public B2bTest {
protected:
    // Goes through the _locked entry point, which takes the shared database; the inner function
    // wants a database the caller has locked and a write transaction already open. The defaults
    // are an admin who has not accepted soft warnings, so a short deposit is refused even in soft
    // mode unless a test passes accept.
    Result<DeliveryNoteBundle> deliver(const DeliveryNoteInput& in, bool accept = false,
                                       const Actor& actor = kAdmin) {
        return create_delivery_note_from_sales_order_locked(shared, actor, in, accept);
    }
    // Writes a waiting note directly with SQL, because notes made through deliver() come out as
    // "delivered". Neither the order line's delivered_qty nor the stock is touched, so the
    // quantity counts solely as pending.
    std::int64_t pending_dispatch(std::int64_t so_id, std::int64_t so_item, double qty) {
        std::int64_t dn = insert(
            "INSERT INTO delivery_notes (dn_code, so_id, status) VALUES ('DN-PENDING', ?1, "
            "'pending_dispatch')",
            so_id);
        insert("INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) "
               "VALUES (?1, ?2, 'x', ?3)",
               dn, so_item, qty);
        return dn;
    }
};

// One order line of 10 units at 100 000 đ (VAT 10 %) on a catalog item, and
// every gate and quantity rule in one table.
TEST_F(DeliveryNotes, QuantityStockDepositAndCreditRules) {
    struct Case {
        const char* name;
        Actor actor = kAdmin;
        const char* mode = "soft";
        // Largest deposit shortfall, in đ, that is still let through. With 10,000,000 required,
        // 9,960,000 paid is 40,000 short and passes, while 9,940,000 is 60,000 short and does not.
        std::int64_t tolerance = 50000;
        std::int64_t deposit_required = 0;
        std::int64_t deposit_paid = 0;
        // A non-empty name stands for an approved exception, which opens the deposit gate and the
        // credit gate together, even in strict mode.
        const char* override_by = "";
        // Zero means no limit, not a limit of nothing: the last case delivers all 10 units in
        // strict mode and must succeed.
        std::int64_t credit_limit = 0;
        // item_reserved is what all orders hold on the catalog item, line_reserved the share held
        // by this order line. Free stock is stock minus item_reserved, and a delivery uses the
        // line's own share before it needs free stock.
        double stock = 100, item_reserved = 0, line_reserved = 0;
        // Both count against the 10 ordered: delivered is stored on the order line, pending goes
        // into a separate waiting note.
        double delivered = 0, pending = 0;
        double qty = 1;
        bool accept = false;
        const char* error = nullptr;  // exact message, or nullptr for success
        // Expected note after a success, with the request's outer spaces trimmed and an accepted
        // warning added on a new line.
        const char* note = "Giao đợt 1";
    };
    // Shared by three cases, since the outcome is the same for strict mode, strict mode with
    // acceptance, and soft mode without it. Acceptance counts in soft mode alone.
    const char* kDepositShort =
        "Cổng Tài chính chặn xuất kho: Đơn hàng SO-DN chưa đủ tiền cọc (9.940.000/10.000.000 đ) và "
        "chưa có duyệt ngoại lệ công nợ.";
    // Two units at 100,000 plus 10 % VAT make 220,000. The projected debt counts the goods being
    // delivered, not the order's total of 1,100,000; otherwise the case with a limit of exactly
    // 220,000 would fail too.
    const char* kCreditOver =
        "Cổng Tín dụng chặn xuất kho: Công nợ dự kiến (220.000 đ) vượt hạn mức tín dụng (200.000 đ) "
        "của khách hàng \"Khách A\". Cần thanh toán thêm hoặc Quản lý/Admin duyệt ngoại lệ.";
    // Designated initializers must follow the field order of Case, and omitted fields keep
    // defaults that let the delivery pass, so each refusal has one cause. Pending: 6 + 3 + 1 = 10
    // fits, while one unit more makes 11 and is refused. Reservation: with 5 in stock, all
    // reserved and 2 of them for this line, 2 units pass, but a third needs free stock and there
    // is 0. NAN is there because it compares false with everything, so a plain "qty <= 0" test
    // would let it through.
    const Case cases[] = {
        {.name = "admin delivers"},
        {.name = "purchasing may dispatch", .actor = kPurchasing},
        {.name = "sales refused", .actor = kSales, .error = kDispatchNotAllowedMessage},
        {.name = "accountant refused", .actor = kAccountant, .error = kDispatchNotAllowedMessage},
        {.name = "zero quantity", .qty = 0, .error = "Số lượng xuất giao phải lớn hơn 0"},
        {.name = "not a number", .qty = NAN, .error = "Số lượng xuất giao phải lớn hơn 0"},
        {.name = "pending leaves room for 1", .delivered = 6, .pending = 3, .qty = 1},
        {.name = "pending refuses 2",
         .delivered = 6,
         .pending = 3,
         .qty = 2,
         .error = "Số lượng xuất giao vượt quá số lượng đặt cho \"Van điện từ\" (đặt: 10, đã giao: "
                  "6, chờ xuất: 3, giao thêm: 2)"},
        // The line's "Cái" is counted in whole pieces.
        {.name = "half a piece",
         .qty = 1.5,
         .error = "Số lượng xuất giao của \"Van điện từ\" phải là số nguyên với đơn vị \"Cái\" (vd: 5)."},
        {.name = "real stock short",
         .stock = 2,
         .qty = 3,
         .error = "Không đủ tồn thực trong kho cho \"Van điện từ (kho)\" (tồn thực: 2, yêu cầu "
                  "giao: 3)"},
        {.name = "own reservation covers", .stock = 5, .item_reserved = 5, .line_reserved = 2, .qty = 2},
        {.name = "uncovered part beyond free stock",
         .stock = 5,
         .item_reserved = 5,
         .line_reserved = 2,
         .qty = 3,
         .error = "Không đủ tồn khả dụng cho \"Van điện từ (kho)\" (cần thêm 1 chưa giữ chỗ, khả "
                  "dụng: 0)"},
        {.name = "deposit within bank-fee tolerance",
         .mode = "strict",
         .deposit_required = 10000000,
         .deposit_paid = 9960000},
        {.name = "deposit short, strict",
         .mode = "strict",
         .deposit_required = 10000000,
         .deposit_paid = 9940000,
         .error = kDepositShort},
        {.name = "deposit short, strict ignores acceptance",
         .mode = "strict",
         .deposit_required = 10000000,
         .deposit_paid = 9940000,
         .accept = true,
         .error = kDepositShort},
        {.name = "deposit short, soft not accepted",
         .deposit_required = 10000000,
         .deposit_paid = 9940000,
         .error = kDepositShort},
        {.name = "deposit short, soft accepted",
         .deposit_required = 10000000,
         .deposit_paid = 9940000,
         .accept = true,
         .note = "Giao đợt 1\n[Cảnh báo mềm - Cọc] Xuất giao khi cọc 9.940.000/10.000.000 đ"},
        {.name = "no tolerance",
         .mode = "strict",
         .tolerance = 0,
         .deposit_required = 10000000,
         .deposit_paid = 9999999,
         .error = "Cổng Tài chính chặn xuất kho: Đơn hàng SO-DN chưa đủ tiền cọc (9.999.999/10.000.000 "
                  "đ) và chưa có duyệt ngoại lệ công nợ."},
        {.name = "credit over limit, strict",
         .mode = "strict",
         .credit_limit = 200000,
         .qty = 2,
         .error = kCreditOver},
        {.name = "credit exactly at limit", .mode = "strict", .credit_limit = 220000, .qty = 2},
        {.name = "credit over limit, soft accepted",
         .credit_limit = 200000,
         .qty = 2,
         .accept = true,
         .note = "Giao đợt 1\n[Cảnh báo mềm - Hạn mức] Công nợ dự kiến 220.000 đ > hạn mức 200.000 đ"},
        {.name = "approved exception skips both gates",
         .mode = "strict",
         .deposit_required = 10000000,
         .override_by = "Quản lý B",
         .credit_limit = 1,
         .qty = 2},
        {.name = "no credit limit", .mode = "strict", .credit_limit = 0, .qty = 10},
    };
    for (const auto& c : cases) {
        // Cases share one test database, so the previous case's rows must go first. The stock
        // query at the end of the loop has no WHERE clause and relies on a single catalog row.
        exec("DELETE FROM delivery_notes; DELETE FROM sales_orders; DELETE FROM customers; "
             "DELETE FROM catalog_items; DELETE FROM inventory_movements;");
        // Set for each case, since the policy is not among the rows deleted above and would
        // otherwise carry over.
        set_policy(c.mode, c.tolerance);
        std::int64_t customer = add_customer("Khách A", c.credit_limit);
        // The catalog name differs from the order line's name on purpose: stock refusals quote the
        // "(kho)" name, quantity refusals the one on the order line.
        std::int64_t item = add_catalog_item("VAN-1", "Van điện từ (kho)", c.stock, c.item_reserved, 500);
        OrderRow o;
        o.so_code = "SO-DN";
        o.customer_id = customer;
        o.deposit_required = c.deposit_required;
        o.deposit_paid = c.deposit_paid;
        o.credit_override_by = c.override_by;
        o.subtotal = 1000000;
        o.total_amount = 1100000;
        std::int64_t so = add_order(o);
        std::int64_t line = add_line(so, LineRow{.catalog_item_id = item,
                                                 .sku = "VAN-1",
                                                 .item_name = "Van điện từ",
                                                 .ordered_qty = 10,
                                                 .reserved_qty = c.line_reserved,
                                                 .delivered_qty = c.delivered,
                                                 .unit_price = 100000,
                                                 .net_unit_price = 100000,
                                                 .line_total = 1000000});
        if (c.pending > 0) pending_dispatch(so, line, c.pending);

        DeliveryNoteInput in;
        in.so_id = so;
        in.note = " Giao đợt 1 ";
        in.lines = {{line, c.qty, {}}};
        // Taken after all seeding, including the pending note, so any difference later comes from
        // the delivery itself.
        std::string before = snapshot();
        auto r = deliver(in, c.accept, c.actor);
        if (c.error) {
            // ASSERT rather than EXPECT, because error() is read next and must not be reached on a
            // success. It also ends the whole test, so later cases do not run after such a
            // failure.
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error().message, c.error) << c.name;
            EXPECT_EQ(snapshot(), before) << c.name << ": a refusal must write nothing";
        } else {
            ASSERT_TRUE(r) << c.name << ": " << r.error().message;
            EXPECT_EQ(r->note.note, c.note) << c.name;
            EXPECT_EQ(r->note.status, "delivered") << c.name;
            ASSERT_EQ(r->items.size(), 1u) << c.name;
            EXPECT_DOUBLE_EQ(r->items[0].delivered_qty, c.qty) << c.name;
            // query_int yields whole numbers, so the stock is scaled by 1000 in SQL and divided
            // back, which keeps three decimals.
            EXPECT_DOUBLE_EQ(
                query_int("SELECT CAST(stock_qty * 1000 AS INTEGER) FROM catalog_items") / 1000.0,
                c.stock - c.qty)
                << c.name;
        }
    }
}

TEST_F(DeliveryNotes, TakesStockReservationAndRecordsOneMovementPerCatalogLine) {
    std::int64_t customer = add_customer("Khách A");
    // All 5 reserved units belong to the first order line below, so a full delivery should leave 8
    // - 5 = 3 in stock and 0 reserved.
    std::int64_t valve = add_catalog_item("VAN-1", "Van điện từ", 8, 5, 0);  // no catalog cost
    std::int64_t relay = add_catalog_item("RL-2", "Relay", 4, 0, 1200);
    OrderRow o;
    o.so_code = "SO-77";
    o.customer_id = customer;
    std::int64_t so = add_order(o);
    std::int64_t l1 = add_line(so, LineRow{.catalog_item_id = valve, .sku = "VAN-1",
                                           .item_name = "Van", .ordered_qty = 5,
                                           .reserved_qty = 5, .estimated_cost_price = 900});
    // No SKU and no catalog link: a service line that is delivered like the others but has no
    // stock to take.
    std::int64_t l2 = add_line(so, LineRow{.sku = "", .item_name = "Lắp đặt tại công trình",
                                           .ordered_qty = 1, .estimated_cost_price = 300});
    // Linked by SKU only: the resolution finds the catalog item.
    std::int64_t l3 = add_line(so, LineRow{.sku = " rl-2 ", .item_name = "Relay 24V", .ordered_qty = 4});

    DeliveryNoteInput in;
    in.so_id = so;
    in.receiver_name = "  Anh Tuấn ";
    in.event_id_base = " REQ-9 ";
    // The first order line is asked for twice, apart from each other. The requests merge at the
    // first position, giving 2 + 3 = 5 units, and the serial numbers are trimmed with blank ones
    // dropped.
    in.lines = {{l1, 2, {"S1", " "}}, {l2, 1, {}}, {l3, 4, {"R1"}}, {l1, 3, {" S2 "}}};
    auto r = deliver(in);
    ASSERT_TRUE(r) << r.error().message;

    // The two requests for the first line became one note line of 5.
    ASSERT_EQ(r->items.size(), 3u);
    EXPECT_EQ(r->items[0].so_item_id, l1);
    EXPECT_DOUBLE_EQ(r->items[0].delivered_qty, 5);
    EXPECT_EQ(r->items[0].serial_numbers, R"(["S1","S2"])");
    EXPECT_EQ(r->items[0].actual_unit_cost, 900);  // catalog cost 0: the line's estimate
    EXPECT_FALSE(r->items[1].catalog_item_id);
    EXPECT_EQ(r->items[1].serial_numbers, "[]");
    EXPECT_EQ(r->items[2].catalog_item_id, relay);
    EXPECT_EQ(r->items[2].actual_unit_cost, 1200);
    EXPECT_EQ(r->note.receiver_name, "Anh Tuấn");
    EXPECT_EQ(r->note.created_by_id, "u-admin");
    // The request gives no delivery date, so the day comes from the clock.
    EXPECT_EQ(r->note.delivery_date, "2025-03-07");
    EXPECT_EQ(r->note.created_at, "2025-03-07 10:00:00");
    EXPECT_EQ(r->note.dn_code, "DN-20250307-001");

    // The quantities are stored as reals, so SQLite writes them into text as "3.0" and "0.0".
    EXPECT_EQ(query_string("SELECT stock_qty || '/' || reserved_qty FROM catalog_items WHERE id = ?1", valve),
              "3.0/0.0");
    EXPECT_EQ(query_string("SELECT reserved_qty || '/' || delivered_qty FROM sales_order_items WHERE id = ?1", l1),
              "0.0/5.0");
    // A line without catalog item still has its delivered quantity updated, or the order could
    // never reach "delivered".
    EXPECT_EQ(query_string("SELECT CAST(delivered_qty AS TEXT) FROM sales_order_items WHERE id = ?1", l2), "1.0");
    // The order line keeps its own (missing) catalog link.
    EXPECT_EQ(query_string("SELECT COALESCE(catalog_item_id, 'none') FROM sales_order_items WHERE id = ?1", l3),
              "none");

    // Three note lines but two movements: the installation line moves no stock.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 2);
    // One string covers the whole movement row. The event id is the trimmed request key plus the
    // note line's position, so the same request would produce the same ids.
    EXPECT_EQ(query_string(
                  "SELECT movement_type || '|' || qty_delta || '|' || stock_after || '|' || unit_cost "
                  "|| '|' || reference_code || '|' || note || '|' || actor_email || '|' || event_id "
                  "|| '|' || synced FROM inventory_movements ORDER BY id LIMIT 1"),
              "delivery_out|-5.0|3.0|900|DN-20250307-001|Xuất giao phiếu DN-20250307-001 theo đơn "
              "SO-77|admin@example.vn|REQ-9:1|0");
    // The line outside the catalog still counts in the numbering.
    EXPECT_EQ(query_string("SELECT event_id FROM inventory_movements ORDER BY id DESC LIMIT 1"),
              "REQ-9:3");
    // Each line is now complete: 5 of 5, 1 of 1 and 4 of 4.
    EXPECT_EQ(query_string("SELECT status FROM sales_orders WHERE id = ?1", so), "delivered");
}

TEST_F(DeliveryNotes, MovementsWithoutRequestKeyGetFreshEventIds) {
    std::int64_t a = add_catalog_item("A", "A", 10);
    std::int64_t b = add_catalog_item("B", "B", 10);
    std::int64_t so = add_order(OrderRow{});
    std::int64_t la = add_line(so, LineRow{.catalog_item_id = a, .ordered_qty = 5});
    std::int64_t lb = add_line(so, LineRow{.catalog_item_id = b, .ordered_qty = 5});
    DeliveryNoteInput in;
    in.so_id = so;
    // A key of blanks counts as no key. Used as it stands, it would give ids such as ":1" that
    // repeat from one note to the next.
    in.event_id_base = "   ";
    in.lines = {{la, 1, {}}, {lb, 1, {}}};
    ASSERT_TRUE(deliver(in));
    std::string first = query_string("SELECT event_id FROM inventory_movements ORDER BY id LIMIT 1");
    std::string second = query_string("SELECT event_id FROM inventory_movements ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(second.size(), 32u);
    EXPECT_NE(first, second);
    // One unit of 5 has gone out on each line, so the order is open.
    EXPECT_EQ(query_string("SELECT status FROM sales_orders WHERE id = ?1", so), "partially_delivered");
}

TEST_F(DeliveryNotes, BothSoftWarningsAreJoinedIntoTheNote) {
    std::int64_t customer = add_customer("Khách A", 100);
    std::int64_t item = add_catalog_item("X", "X", 10);
    OrderRow o;
    o.customer_id = customer;
    o.deposit_required = 5000000;
    std::int64_t so = add_order(o);
    // The VAT rate comes from the line: 1,000,000 plus 8 % gives the 1,080,000 quoted below, far
    // over the limit of 100. The deposit is wholly unpaid, so both gates warn.
    std::int64_t l = add_line(so, LineRow{.catalog_item_id = item, .ordered_qty = 1,
                                          .net_unit_price = 1000000, .vat_percent = 8});
    DeliveryNoteInput in;
    in.so_id = so;
    in.lines = {{l, 1, {}}};
    auto r = deliver(in, true);
    ASSERT_TRUE(r) << r.error().message;
    // With no note in the request, the text starts directly with the first warning, without the
    // line break seen when a note exists.
    EXPECT_EQ(r->note.note,
              "[Cảnh báo mềm - Cọc] Xuất giao khi cọc 0/5.000.000 đ | [Cảnh báo mềm - Hạn mức] Công "
              "nợ dự kiến 1.080.000 đ > hạn mức 100 đ");
}

TEST_F(DeliveryNotes, FailureOnTheThirdLineLeavesNothing) {
    std::int64_t a = add_catalog_item("A", "A", 10);
    std::int64_t b = add_catalog_item("B", "B", 10);
    // The first two lines have ample stock; this one has 1 against the 2 requested, so the refusal
    // comes from the last line of the request.
    std::int64_t c = add_catalog_item("C", "Hàng C", 1);
    std::int64_t so = add_order(OrderRow{});
    std::int64_t la = add_line(so, LineRow{.catalog_item_id = a, .ordered_qty = 5});
    std::int64_t lb = add_line(so, LineRow{.catalog_item_id = b, .ordered_qty = 5});
    std::int64_t lc = add_line(so, LineRow{.catalog_item_id = c, .ordered_qty = 5});
    DeliveryNoteInput in;
    in.so_id = so;
    in.lines = {{la, 2, {}}, {lb, 2, {}}, {lc, 2, {}}};
    std::string before = snapshot();
    auto r = deliver(in);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "Không đủ tồn thực trong kho cho \"Hàng C\" (tồn thực: 1, yêu cầu giao: 2)");
    // Stock, reservations and order lines for A and B must be as before, although those two could
    // have been delivered on their own.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM delivery_notes"), 0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0);
}

TEST_F(DeliveryNotes, RefusesWhatTheOrderCannotTake) {
    std::int64_t item = add_catalog_item("A", "A", 10);
    OrderRow o;
    o.so_code = "SO-X";
    std::int64_t so = add_order(o);
    std::int64_t line = add_line(so, LineRow{.catalog_item_id = item, .ordered_qty = 5});
    // The same row object is reused for a second order; the first is already stored, so these
    // changes do not reach it.
    o.so_code = "SO-CANCELLED";
    o.status = "cancelled";
    std::int64_t cancelled = add_order(o);
    std::int64_t cancelled_line = add_line(cancelled, LineRow{.catalog_item_id = item, .ordered_qty = 5});

    struct Case {
        const char* name;
        DeliveryNoteInput input;
        // A std::string, unlike the literals in the larger table, because one message is built at
        // run time from a line id.
        std::string error;
    };
    // Each request breaks one rule and is otherwise valid. The cancelled order is sent with its
    // own line, for instance, so that the refusal cannot come from line ownership.
    const Case cases[] = {
        {"no lines", {.so_id = so}, "Phiếu xuất kho phải có ít nhất 1 dòng hàng"},
        {"missing order", {.so_id = 9999, .lines = {{line, 1, {}}}},
         "Không tìm thấy đơn hàng (SO ID #9999)"},
        {"cancelled order", {.so_id = cancelled, .lines = {{cancelled_line, 1, {}}}},
         "Không thể xuất kho cho đơn hàng đã hủy"},
        {"line of another order", {.so_id = so, .lines = {{cancelled_line, 1, {}}}},
         "Dòng đơn hàng (SO item #" + std::to_string(cancelled_line) + ") không thuộc đơn hàng SO-X"},
        {"negative quantity", {.so_id = so, .lines = {{line, -1, {}}}},
         "Số lượng xuất giao phải lớn hơn 0"},
        {"date in another form", {.so_id = so, .delivery_date = "07/03/2025", .lines = {{line, 1, {}}}},
         "Ngày xuất kho không hợp lệ: 07/03/2025"},
    };
    // One snapshot serves all cases, as none of them may change anything; a write by one case
    // would also fail the cases after it.
    std::string before = snapshot();
    for (const auto& c : cases) {
        auto r = deliver(c.input);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

TEST_F(DeliveryNotes, RefusesToRunOutsideAWriteTransaction) {
    std::int64_t item = add_catalog_item("A", "A", 10);
    std::int64_t so = add_order(OrderRow{});
    std::int64_t line = add_line(so, LineRow{.catalog_item_id = item, .ordered_qty = 5});
    DeliveryNoteInput in{.so_id = so, .lines = {{line, 1, {}}}};
    // Holds the database lock until the end of the test without starting a transaction. The count
    // below is therefore read through this same handle.
    auto db = db::lock_database(shared);
    ASSERT_TRUE(db);
    // The request is valid in itself, so the missing write transaction is what gets it refused.
    auto r = create_delivery_note_from_sales_order(**db, kAdmin, in, false);
    ASSERT_FALSE(r);
    EXPECT_EQ((*db)->query_i64("SELECT COUNT(*) FROM delivery_notes").value(), 0);
}

TEST_F(DeliveryNotes, CodesRunPerDayAndFallBackToTheDefaultPrefix) {
    std::int64_t item = add_catalog_item("A", "A", 100);
    std::int64_t so = add_order(OrderRow{});
    std::int64_t line = add_line(so, LineRow{.catalog_item_id = item, .ordered_qty = 100});
    DeliveryNoteInput in{.so_id = so, .lines = {{line, 1, {}}}};
    // Delivers one more unit and returns the new code. EXPECT is used because GoogleTest's ASSERT
    // macros need a function returning void; a failed delivery yields an empty string, which then
    // fails the comparison.
    auto code = [&] {
        auto r = deliver(in);
        EXPECT_TRUE(r) << r.error().message;
        return r ? r->note.dn_code : std::string();
    };
    EXPECT_EQ(code(), "DN-20250307-001");
    EXPECT_EQ(code(), "DN-20250307-002");
    // A new day restarts the sequence at 001.
    clock.set_local("2025-03-08 08:00:00");
    EXPECT_EQ(code(), "DN-20250308-001");
    // A blank prefix falls back to DN and continues that day's DN series, hence 002 rather than
    // 001.
    exec("UPDATE company_settings SET dn_prefix = '   '");
    EXPECT_EQ(code(), "DN-20250308-002");
    // Spaces and the trailing dash are stripped before the code is put together, which avoids
    // "XK--". The new prefix has its own sequence, so it starts at 001 on the same day.
    exec("UPDATE company_settings SET dn_prefix = ' XK-'");
    EXPECT_EQ(code(), "XK-20250308-001");
}

TEST_F(DeliveryNotes, ConcurrentDeliveriesNeverShareACode) {
    std::int64_t item = add_catalog_item("A", "A", 1000);
    std::int64_t so = add_order(OrderRow{});
    std::int64_t line = add_line(so, LineRow{.catalog_item_id = item, .ordered_qty = 1000});
    // A second connection to the same file stands for another program
    // instance; the first is shared by two threads of this one.
    auto other = db::open_database_at_path(dir.data_dir() / "test.db", StorageMode::Online);
    ASSERT_TRUE(other) << other.error().full_text();
    constexpr int kPerThread = 15;
    // One list per thread, so the threads need no lock for their results.
    std::vector<std::string> codes[3];
    auto run = [&](const db::SharedDatabase& target, std::vector<std::string>& out) {
        DeliveryNoteInput in{.so_id = so, .lines = {{line, 1, {}}}};
        for (int i = 0; i < kPerThread; ++i) {
            auto r = create_delivery_note_from_sales_order_locked(target, kAdmin, in, false);
            // A failure is stored as text instead of being dropped, so the prefix check after the
            // joins reports it with its message.
            if (r) out.push_back(r->note.dn_code);
            else out.push_back("ERROR " + r.error().full_text());
        }
    };
    // std::thread copies its arguments, so std::ref and std::cref are needed for the threads to
    // use the shared handle and fill the lists declared here.
    std::thread t1(run, std::cref(shared), std::ref(codes[0]));
    std::thread t2(run, std::cref(shared), std::ref(codes[1]));
    std::thread t3(run, std::cref(*other), std::ref(codes[2]));
    // All three must finish before the lists are read and before their local variables go out of
    // scope.
    t1.join();
    t2.join();
    t3.join();
    std::set<std::string> distinct;
    for (const auto& list : codes)
        for (const auto& c : list) {
            // rfind with position 0 matches at the start alone, making this a prefix test.
            EXPECT_EQ(c.rfind("DN-20250307-", 0), 0u) << c;
            distinct.insert(c);
        }
    // A code handed out twice would collapse in the set and leave fewer than 3 * 15 = 45.
    EXPECT_EQ(distinct.size(), std::size_t(3 * kPerThread));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 3 * kPerThread);
    // Also catches lost updates: if two deliveries read the same old quantity, the sum would end
    // below 45.
    EXPECT_EQ(query_string("SELECT CAST(delivered_qty AS TEXT) FROM sales_order_items"), "45.0");
}

}  // namespace
}  // namespace zarem::b2b
