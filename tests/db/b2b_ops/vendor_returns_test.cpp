/*
 * Checks sending return tickets to a vendor and who may see the vendor's side of them. A send
 * records the vendor, date and tracking note on the ticket and takes the defective goods out of
 * the item's warranty hold, once per ticket, with a stock movement as its trace. The tests build
 * items, tickets and ticket lines through the fixture, call send, and compare the ticket, the hold
 * and the movements. The later tests cover the ticket lists, where a sales user gets a narrower
 * set with the vendor fields blanked.
 */
#include "db/b2b_ops/vendor_returns.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "procure_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::kAccountant;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::OrderRow;
using test_support::ProcureTest;

class VendorReturnsTest : public ProcureTest {
protected:
    // This initialiser runs while the test object is being built, after the base class and before
    // SetUp, so insert must already work once ProcureTest is constructed.
    std::int64_t vendor = insert("INSERT INTO suppliers (name, company_name) VALUES ('Hãng A', 'Công ty Hãng A')");

    // The hold is a quantity separate from the stock. The default stock of 7 and cost of 250 000
    // come back in the movement text checked further down.
    std::int64_t item_with_hold(const std::string& sku, double hold, double stock = 7,
                                std::int64_t cost = 250000) {
        const std::int64_t id = add_catalog_item(sku, "Hàng " + sku, stock, 0, cost);
        insert("UPDATE catalog_items SET warranty_hold_qty = ?1 WHERE id = ?2", hold, id);
        return id;
    }
    // The goods can be named on the ticket itself, through item and qty, or in separate rows added
    // by ticket_line; sending handles both.
    std::int64_t ticket(const std::string& code, const std::string& type,
                        const std::string& status = "received",
                        std::optional<std::int64_t> item = std::nullopt, double qty = 0) {
        return insert(
            "INSERT INTO rma_tickets (rma_code, ticket_type, status, catalog_item_id, qty) "
            "VALUES (?1, ?2, ?3, ?4, ?5)",
            code, type, status, item, qty);
    }
    void ticket_line(std::int64_t ticket_id, std::int64_t item, double qty, const std::string& condition) {
        insert("INSERT INTO rma_ticket_items (rma_id, catalog_item_id, qty, condition) VALUES (?1, ?2, ?3, ?4)",
               ticket_id, item, qty, condition);
    }
    // A vendor id of 0 stands for the fixture's vendor, and an empty date leaves the choice to the
    // called code. The tracking note has outer spaces so that trimming shows.
    Result<RmaTicket> send(std::int64_t ticket_id, const Actor& actor = kPurchasing,
                           std::string date = "", std::int64_t to = 0) {
        return send_rma_to_vendor(shared, actor, ticket_id, to ? to : vendor, date, " VD-123 ");
    }
    double hold_of(std::int64_t item) {
        return query_real("SELECT warranty_hold_qty FROM catalog_items WHERE id = " + std::to_string(item));
    }
};

TEST_F(VendorReturnsTest, RefusalsChangeNothing) {
    const std::int64_t good = ticket("RMA-G", "sales_return_good", "received");
    const std::int64_t closed = ticket("RMA-C", "warranty_repair", "closed");
    const std::int64_t cancelled = ticket("RMA-X", "rtv", "cancelled");
    const std::int64_t open = ticket("RMA-O", "warranty_repair");
    struct Case {
        const char* name;
        std::int64_t ticket;
        Actor actor;
        std::string date;
        std::int64_t vendor;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing ticket", 999, kPurchasing, "", 0, "Không tìm thấy phiếu RMA (ID #999)"},
        {"closed", closed, kPurchasing, "", 0,
         "Phiếu RMA RMA-C đã kết thúc (closed) — không thể gửi hãng/NCC."},
        {"cancelled", cancelled, kManager, "", 0,
         "Phiếu RMA RMA-X đã kết thúc (cancelled) — không thể gửi hãng/NCC."},
        {"good return", good, kPurchasing, "", 0,
         "Phiếu RMA-G là trả hàng tốt nhập kho bán — không áp dụng luồng gửi hãng bảo hành."},
        {"unknown vendor", open, kPurchasing, "", 555,
         "Không tìm thấy nhà cung cấp/hãng bảo hành (ID #555)"},
        {"sales may not send", open, kSales, "", 0, kSendRmaToVendorNotAllowedMessage},
        {"accountant may not send", open, kAccountant, "", 0, kSendRmaToVendorNotAllowedMessage},
        {"unreadable date", open, kPurchasing, "07/03/2025", 0,
         "Ngày gửi hãng không hợp lệ: 07/03/2025 (cần dạng YYYY-MM-DD)"},
    };
    // One snapshot serves the whole table: since no case may change anything, each one starts from
    // the same data, and a write that slipped through would be noticed at the case that made it.
    const std::string before = full_snapshot();
    for (const Case& c : cases) {
        auto r = send(c.ticket, c.actor, c.date, c.vendor);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message) << c.name;
        EXPECT_EQ(full_snapshot(), before) << c.name;
    }
}

// Sends the same ticket twice. The second send may change the vendor and the date, but must not
// take the goods out of the hold again.
TEST_F(VendorReturnsTest, DefectiveLinesLeaveTheHoldOnce) {
    const std::int64_t good_item = item_with_hold("G-1", 4);
    const std::int64_t faulty = item_with_hold("F-1", 5);
    const std::int64_t t = ticket("RMA-1", "sales_return_defective");
    ticket_line(t, good_item, 2, "good");
    ticket_line(t, faulty, 3, "defective");

    auto first = send(t);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->status, "sent_vendor");
    EXPECT_EQ(first->vendor_supplier_id, vendor);
    EXPECT_EQ(first->supplier_id, vendor);
    // The company name is preferred to the short name; the second supplier below has none and
    // appears under its short name.
    EXPECT_EQ(first->supplier_name, "Công ty Hãng A");
    EXPECT_EQ(first->vendor_sent_date, "2025-03-07");
    EXPECT_EQ(first->vendor_tracking_note, "VD-123");
    EXPECT_EQ(first->hold_released, 1);
    // The defective line takes 3 of the 5 held, leaving 2. The line in good condition is not
    // released, so its item keeps its 4.
    EXPECT_EQ(hold_of(faulty), 2);
    EXPECT_EQ(hold_of(good_item), 4);
    // group_concat folds the whole movements table into one string, so an extra row would fail the
    // check as well. The change is -3 while the stock after it is still 7, because the goods leave
    // the hold and not the sellable stock.
    EXPECT_EQ(query_string(
                  "SELECT group_concat(movement_type || ' ' || printf('%g', qty_delta) || ' ' || "
                  "printf('%g', stock_after) || ' ' || unit_cost || ' ' || reference_code || ' ' || "
                  "note || ' ' || actor_email || ' ' || synced, ';') FROM inventory_movements"),
              "return_defective -3 7 250000 RMA-1 Gửi bảo hành hãng theo phiếu RMA-1 kho@example.vn 0");

    const std::int64_t other = insert("INSERT INTO suppliers (name) VALUES ('Hãng B')");
    auto second = send(t, kManager, "2025-03-10", other);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(second->supplier_name, "Hãng B");
    EXPECT_EQ(second->vendor_sent_date, "2025-03-10");
    // Still 2: a second release would have emptied the hold, and the count below would be 2
    // movements.
    EXPECT_EQ(hold_of(faulty), 2);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 1);
}

// The amount released is limited by what is held. With 1 held and 4 on the ticket, 1 leaves and
// one movement is written. A hold of -2 is brought up to 0 without a movement, as nothing was
// there to leave. A ticket without lines uses its own item and quantity: 5 - 2 = 3.
TEST_F(VendorReturnsTest, HoldMovesAtMostWhatItHolds) {
    struct Case {
        const char* name;
        double hold;
        double qty;
        bool with_lines;
        double hold_after;
        int movements;
    };
    const Case cases[] = {
        {"more than held", 1, 4, true, 0, 1},
        {"negative hold", -2, 4, true, 0, 0},
        {"ticket without lines", 5, 2, false, 3, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The code serves as SKU, ticket code and movement reference, so the count at the end of
        // the loop sees just the movements of its own case.
        const std::string code = "RMA-H" + std::to_string(++n);
        const std::int64_t item = item_with_hold(code, c.hold);
        const std::int64_t t = c.with_lines ? ticket(code, "warranty_repair")
                                            : ticket(code, "warranty_repair", "received", item, c.qty);
        if (c.with_lines) ticket_line(t, item, c.qty, "defective");
        auto r = send(t);
        ASSERT_TRUE(r) << c.name << ": " << r.error().message;
        EXPECT_EQ(hold_of(item), c.hold_after) << c.name;
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE reference_code = '" + code + "'"),
                  c.movements)
            << c.name;
    }
}

// A sales user sees a ticket through its order when there is one, and through the ticket's creator
// just when there is none. The six tickets cover both paths and the cases that must stay out.
TEST_F(VendorReturnsTest, SalesSeesOwnCustomerTicketsWithoutTheVendorSide) {
    OrderRow own;
    own.so_code = "SO-OWN";
    // The stored id differs from u-7 in case and outer spaces and must still match.
    own.created_by_id = " U-7 ";
    const std::int64_t own_so = add_order(own);
    OrderRow via_quote;
    via_quote.so_code = "SO-Q";
    // This order belongs to the user through its quote, whose owner is u-7.
    via_quote.quote_id = add_quote("BG-1", "u-7");
    const std::int64_t quote_so = add_order(via_quote);
    OrderRow foreign;
    foreign.so_code = "SO-F";
    foreign.created_by_id = "u-9";
    const std::int64_t foreign_so = add_order(foreign);

    auto add = [&](const std::string& code, const std::string& type, std::optional<std::int64_t> so,
                   const std::string& created_by) {
        // Parameter 5 is used twice, for the supplier and the vendor supplier. The closure outcome
        // is stored with spaces and mixed case, so it must be normalised before it can be
        // recognised as a vendor credit and hidden.
        return insert(
            "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, created_by_id, supplier_id, "
            "supplier_name, vendor_supplier_id, vendor_sent_date, vendor_tracking_note, "
            "vendor_ap_credit_amount, closure_outcome) VALUES (?1, ?2, ?3, ?4, ?5, 'Hãng A', ?5, "
            "'2025-03-01', 'VD', 500000, ' Vendor_AP_Credit ')",
            code, type, so, created_by, vendor);
    };
    add("RMA-OWN", "warranty_repair", own_so, "u-1");
    add("RMA-QUOTE", "sales_return_defective", quote_so, "");
    add("RMA-LOOSE", "warranty_repair", std::nullopt, "u-7");
    // A return to the vendor stays hidden from sales even though both its order and its creator
    // belong to the user.
    add("RMA-RTV", "rtv", own_so, "u-7");
    // The user created this ticket, but its order belongs to someone else, and the order decides.
    add("RMA-FOREIGN", "warranty_repair", foreign_so, "u-7");
    add("RMA-OTHER", "warranty_repair", std::nullopt, "u-9");

    auto codes = [](const std::vector<RmaTicket>& ts) {
        std::vector<std::string> out;
        for (const RmaTicket& t : ts) out.push_back(t.rma_code);
        return out;
    };
    auto sales = list_customer_rma_tickets_scoped(shared, UserRole::Sales, "u-7");
    ASSERT_TRUE(sales) << sales.error().message;
    // Newest first, the reverse of the order in which they were added.
    EXPECT_EQ(codes(*sales), (std::vector<std::string>{"RMA-LOOSE", "RMA-QUOTE", "RMA-OWN"}));
    for (const RmaTicket& t : *sales) {
        EXPECT_FALSE(t.supplier_id) << t.rma_code;
        EXPECT_TRUE(t.supplier_name.empty()) << t.rma_code;
        EXPECT_FALSE(t.vendor_supplier_id) << t.rma_code;
        EXPECT_TRUE(t.vendor_sent_date.empty() && t.vendor_tracking_note.empty()) << t.rma_code;
        EXPECT_EQ(t.vendor_ap_credit_amount, 0) << t.rma_code;
        EXPECT_TRUE(t.closure_outcome.empty()) << t.rma_code;
    }

    // A blank user id must match nothing, rather than tickets whose creator is blank too.
    auto nobody = list_customer_rma_tickets_scoped(shared, UserRole::Sales, "  ");
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->empty());

    // For a manager neither the filter nor the blanking applies, and the empty user id does no
    // harm: the list has the six tickets, the vendor return included, with supplier and credit
    // intact.
    auto manager = list_customer_rma_tickets_scoped(shared, UserRole::Manager, "");
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->size(), 6u);
    EXPECT_EQ(manager->front().rma_code, "RMA-OTHER");
    EXPECT_EQ(manager->front().supplier_name, "Hãng A");
    EXPECT_EQ(manager->front().vendor_ap_credit_amount, 500000);
}

// Just the vendor credit outcome is blanked, as it would reveal the vendor's side; an outcome such
// as repaired remains, while the supplier name goes in either case.
TEST_F(VendorReturnsTest, OtherOutcomesStayVisible) {
    RmaTicket t;
    t.closure_outcome = "repaired";
    t.supplier_name = "Hãng A";
    const RmaTicket hidden = hide_vendor_side(t);
    EXPECT_EQ(hidden.closure_outcome, "repaired");
    EXPECT_TRUE(hidden.supplier_name.empty());
}

// Two lines for the same item stay separate and come back in the order they were added, each with
// its own condition.
TEST_F(VendorReturnsTest, TicketLinesInIdOrder) {
    const std::int64_t item = item_with_hold("L-1", 0);
    const std::int64_t t = ticket("RMA-L", "warranty_repair");
    ticket_line(t, item, 1, "defective");
    ticket_line(t, item, 2, "good");
    auto lines = list_rma_ticket_items(shared, t);
    ASSERT_TRUE(lines) << lines.error().message;
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_LT((*lines)[0].id, (*lines)[1].id);
    EXPECT_EQ((*lines)[1].condition, "good");
}

}  // namespace
}  // namespace zarem::b2b
