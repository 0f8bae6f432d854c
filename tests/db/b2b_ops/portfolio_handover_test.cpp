/*
 * Checks the hand-over of one salesperson's customers and open documents to another, against the
 * fixture's database. seed() builds one set of rows for both the preview, which only counts, and
 * the hand-over, which moves rows and returns the same five counts. A person is matched by account
 * id when one is given, and otherwise by name among rows that have no id. Other tests cover the
 * sender details on quotations, the lookup of a missing old name, rollback after a failure, roles
 * and the input checks.
 */
#include "db/b2b_ops/portfolio_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "b2b_fixture.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kAdmin;
using test_support::kManager;
using test_support::kPurchasing;
using test_support::kSales;

// Lan has the account "u-lan"; Hùng is known by name only; Kho is the
// warehouse clerk who made some delivery notes.
class PortfolioHandoverTest : public B2bTest {
protected:
    // updated_at starts as 'old', a marker no real timestamp equals, so a test can tell whether a
    // row was touched.
    std::int64_t customer(const std::string& owner_id, const std::string& owner_name, const std::string& name = "KH") {
        return insert("INSERT INTO customers (name, owner_sales_id, owner_sales_name, updated_at) "
                      "VALUES (?1, ?2, ?3, 'old')",
                      name, owner_id, owner_name);
    }
    // The static counter keeps quotation codes distinct across all calls in the process, including
    // those of other tests.
    std::int64_t quote(const std::string& status, const std::string& by_id, const std::string& by_name,
                       const std::string& sender = "", const std::string& email = "", const std::string& phone = "") {
        static int n = 0;
        return insert("INSERT INTO quotes (quote_code, issue_date, status, created_by_id, created_by_name, "
                      "sender_name, sender_email, sender_phone, updated_at) "
                      "VALUES (?1, '2025-03-01', ?2, ?3, ?4, ?5, ?6, ?7, 'old')",
                      "BG-" + std::to_string(++n), status, by_id, by_name, sender, email, phone);
    }
    std::int64_t order(const std::string& status, const std::string& by_id, const std::string& by_name) {
        static int n = 0;
        return insert("INSERT INTO sales_orders (so_code, status, created_by_id, created_by_name, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, 'old')",
                      "SO-P-" + std::to_string(++n), status, by_id, by_name);
    }
    // Here the person's name is in requested_by, next to the id, not in a created_by_name column
    // as on quotations and orders.
    std::int64_t sourcing(const std::string& status, const std::string& by_id, const std::string& by) {
        return insert("INSERT INTO sourcing_requests (item_name, status, requested_by_id, requested_by, updated_at) "
                      "VALUES ('Cảm biến', ?1, ?2, ?3, 'old')",
                      status, by_id, by);
    }
    // Sets an id but no name for the creator, so a note can be matched to a name-only person only
    // through its order.
    std::int64_t note(std::int64_t so_id, const std::string& status, const std::string& by_id) {
        static int n = 0;
        return insert("INSERT INTO delivery_notes (dn_code, so_id, status, created_by_id, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, 'old')",
                      "PX-P-" + std::to_string(++n), so_id, status, by_id);
    }

    // The fixture both the preview and the hand-over run on.
    void seed() {
        // Customers: three of u-lan (case and spaces ignored), one name-only
        // Lan, one of another account named Lan, two name-only Hùng.
        lan_customers = {customer("u-lan", "Lan"), customer(" U-LAN ", "Lan"), customer("u-lan", "")};
        // Has no id, so it belongs to the name-only Lan and must not move when the account u-lan
        // is handed over.
        lan_by_name_customer = customer("", " lan ");
        other_lan_customer = customer("u-other", "Lan");
        customer("", "Hùng");
        customer(" ", "Hùng");

        // Tests use these positions later: 0, 1 and 6 (draft, sent, lost) are open, and 2 to 5 are
        // closed. Changing the order of the list would change what those indexes mean.
        for (const char* s : {"draft", "sent", "approved", "rejected", "superseded", "expired", "lost"})
            lan_quotes.push_back(quote(s, "u-lan", "Lan"));
        // One open and one closed quotation without an id, so name mode should count 1.
        quote("draft", "", "Lan");
        quote("approved", "", "Lan");

        // Positions 0 to 2 are open and 3 to 5 are closed; the notes below are attached by these
        // positions.
        for (const char* s : {"confirmed", "partially_delivered", "delivering", "delivered", "completed", "cancelled"})
            lan_orders.push_back(order(s, "u-lan", "Lan"));
        lan_name_order = order("confirmed", "", "Lan");
        order("cancelled", "", "Lan");
        other_order = order("confirmed", "u-kho", "Kho");

        // Of the four, only pending_sourcing and priced are still open, so id mode counts 2. The
        // three after them have no id and are all open, so name mode counts 3.
        for (const char* s : {"pending_sourcing", "priced", "ordered", "cancelled"}) sourcing(s, "u-lan", "Lan");
        sourcing("priced", "", "Lan");
        sourcing("pending_sourcing", "", "Lan");
        sourcing("pending_sourcing", "", "Lan");

        // Notes: Lan's own on another's order; Kho's on Lan's open order
        // (moves with it); Kho's on Lan's delivered order and a dispatched
        // one of Lan's (both stay); Kho's on name-only Lan's open order.
        own_note = note(other_order, "pending_dispatch", "u-lan");
        via_order_note = note(lan_orders[0], "pending_dispatch", "u-kho");
        closed_order_note = note(lan_orders[3], "pending_dispatch", "u-kho");
        dispatched_note = note(lan_orders[0], "delivered", "u-lan");
        name_note = note(lan_name_order, "pending_dispatch", "u-kho");
    }

    // Ids in the order they were inserted, so a position stands for the status given in seed().
    std::vector<std::int64_t> lan_customers, lan_quotes, lan_orders;
    std::int64_t lan_by_name_customer = 0, other_lan_customer = 0, lan_name_order = 0, other_order = 0;
    std::int64_t own_note = 0, via_order_note = 0, closed_order_note = 0, dispatched_note = 0, name_note = 0;
};

TEST_F(PortfolioHandoverTest, PreviewCountsByIdAndByName) {
    seed();
    struct Case {
        const char* what;
        const char* from_id;
        const char* from_name;
        bool include;
        PortfolioScopeCounts expected;
    };
    // The five counts are customers, quotations, sales orders, sourcing requests and delivery
    // notes. For u-lan the two notes are his own pending one and Kho's on his open order. An id
    // that matches nobody gives zeros even with the name "Lan" beside it, so name matching is not
    // a fallback. Hùng's customer with a blank id counts as having none, which makes 2.
    const Case cases[] = {
        {"id mode", "u-lan", "Lan", true, {3, 3, 3, 2, 2}},
        {"id mode ignores case and spaces", "  U-Lan ", "", true, {3, 3, 3, 2, 2}},
        {"name mode", "", " LAN ", true, {1, 1, 1, 3, 1}},
        {"name mode, another person", "", "Hùng", true, {2, 0, 0, 0, 0}},
        {"check box off: customers only", "u-lan", "Lan", false, {3, 0, 0, 0, 0}},
        {"check box off, name mode", "", "Lan", false, {1, 0, 0, 0, 0}},
        {"nobody chosen", "  ", "", true, {0, 0, 0, 0, 0}},
        {"unknown id", "u-none", "Lan", true, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Counting changes nothing, so all cases can share one seed.
        auto counts = count_portfolio_scope(shared, c.from_id, c.from_name, c.include);
        ASSERT_TRUE(counts) << c.what << ": " << counts.error().message;
        EXPECT_EQ(*counts, c.expected) << c.what;
    }
}

TEST_F(PortfolioHandoverTest, IdModeMovesOpenRowsOnlyAndCountsInOrder) {
    seed();
    // The values are the old id and name, the new id and name, and whether open documents move as
    // well.
    auto moved = reassign_sales_portfolio_locally(shared, kManager, {"u-lan", "Lan", "u-tu", "Tú", true});
    ASSERT_TRUE(moved) << moved.error().message;
    // The counts equal what the preview promised, in the same order.
    EXPECT_EQ(*moved, (PortfolioScopeCounts{3, 3, 3, 2, 2}));
    const std::string now = utc_now_rfc3339();

    EXPECT_EQ(query_int("SELECT COUNT(*) FROM customers WHERE owner_sales_id = 'u-tu' AND owner_sales_name = 'Tú'"), 3);
    // The customer stored as " U-LAN " moved too, so matching by id ignores case and spaces in the
    // row as well as in the input.
    EXPECT_EQ(query_string("SELECT updated_at FROM customers WHERE id = ?1", lan_customers[1]), now);
    // In id mode a matching name is not enough: the row without an id and the one of another
    // account named Lan both stay.
    EXPECT_EQ(query_string("SELECT owner_sales_id FROM customers WHERE id = ?1", lan_by_name_customer), "");
    EXPECT_EQ(query_string("SELECT owner_sales_id FROM customers WHERE id = ?1", other_lan_customer), "u-other");

    // Quotations: draft, sent and lost are open; the four closed states stay.
    struct Row {
        std::int64_t id;
        const char* owner;
    };
    const std::vector<Row> quotes{{lan_quotes[0], "u-tu"}, {lan_quotes[1], "u-tu"}, {lan_quotes[2], "u-lan"},
                                  {lan_quotes[3], "u-lan"}, {lan_quotes[4], "u-lan"}, {lan_quotes[5], "u-lan"},
                                  {lan_quotes[6], "u-tu"}};
    for (const Row& r : quotes)
        EXPECT_EQ(query_string("SELECT created_by_id FROM quotes WHERE id = ?1", r.id), r.owner) << r.id;
    EXPECT_EQ(query_string("SELECT created_by_name FROM quotes WHERE id = ?1", lan_quotes[0]), "Tú");
    // A closed quotation keeps its old creator name as well as its id.
    EXPECT_EQ(query_string("SELECT created_by_name FROM quotes WHERE id = ?1", lan_quotes[2]), "Lan");

    const std::vector<Row> orders{{lan_orders[0], "u-tu"},  {lan_orders[1], "u-tu"},  {lan_orders[2], "u-tu"},
                                  {lan_orders[3], "u-lan"}, {lan_orders[4], "u-lan"}, {lan_orders[5], "u-lan"},
                                  {lan_name_order, ""},     {other_order, "u-kho"}};
    for (const Row& r : orders)
        EXPECT_EQ(query_string("SELECT created_by_id FROM sales_orders WHERE id = ?1", r.id), r.owner) << r.id;
    EXPECT_EQ(query_string("SELECT updated_at FROM sales_orders WHERE id = ?1", lan_orders[0]), now);
    // The delivered order was not touched at all, not even its timestamp.
    EXPECT_EQ(query_string("SELECT updated_at FROM sales_orders WHERE id = ?1", lan_orders[3]), "old");

    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests WHERE requested_by_id = 'u-tu' AND requested_by = 'Tú' "
                        "AND status IN ('pending_sourcing', 'priced')"),
              2);
    // The two left behind are the ordered and the cancelled request.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM sourcing_requests WHERE requested_by_id = 'u-lan'"), 2);

    // The note Kho made for Lan's open order moves with the order, although
    // the order statement runs after it.
    const std::vector<Row> notes{{own_note, "u-tu"},
                                 {via_order_note, "u-tu"},
                                 {closed_order_note, "u-kho"},
                                 {dispatched_note, "u-lan"},
                                 {name_note, "u-kho"}};
    for (const Row& r : notes)
        EXPECT_EQ(query_string("SELECT created_by_id FROM delivery_notes WHERE id = ?1", r.id), r.owner) << r.id;
}

// Without an old id, only rows that have no id themselves are matched by name. The receiver may
// also be just a typed name, and the moved rows then keep an empty id.
TEST_F(PortfolioHandoverTest, NameModeWithATypedReceiverMovesOnlyRowsWithoutId) {
    seed();
    auto moved = reassign_sales_portfolio_locally(shared, kAdmin, {"", " lan", "", "Người mới", true});
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(*moved, (PortfolioScopeCounts{1, 1, 1, 3, 1}));
    EXPECT_EQ(query_string("SELECT owner_sales_name FROM customers WHERE id = ?1", lan_by_name_customer), "Người mới");
    EXPECT_EQ(query_string("SELECT owner_sales_id FROM customers WHERE id = ?1", lan_by_name_customer), "");
    // This customer is also owned by a Lan, but has an account id, so name mode leaves it alone.
    EXPECT_EQ(query_string("SELECT owner_sales_name FROM customers WHERE id = ?1", other_lan_customer), "Lan");
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM quotes WHERE created_by_name = 'Người mới' AND created_by_id = ''"), 1);
    EXPECT_EQ(query_string("SELECT created_by_name FROM sales_orders WHERE id = ?1", lan_name_order), "Người mới");
    EXPECT_EQ(query_string("SELECT created_by_name FROM sales_orders WHERE id = ?1", lan_orders[0]), "Lan");
    // The note follows its order's new (empty) id.
    EXPECT_EQ(query_string("SELECT created_by_id FROM delivery_notes WHERE id = ?1", name_note), "");
    // Its order belongs to the account u-lan and did not move, so the note stays with Kho.
    EXPECT_EQ(query_string("SELECT created_by_id FROM delivery_notes WHERE id = ?1", via_order_note), "u-kho");
}

TEST_F(PortfolioHandoverTest, WithoutOpenDocumentsOnlyCustomersMove) {
    seed();
    auto moved = reassign_sales_portfolio_locally(shared, kAdmin, {"u-lan", "Lan", "u-tu", "Tú", false});
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(*moved, (PortfolioScopeCounts{3, 0, 0, 0, 0}));
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM quotes WHERE created_by_id = 'u-tu'"), 0);
    // Notes count as open documents, so even those that Lan created stay when the flag is off.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM delivery_notes WHERE created_by_id = 'u-tu'"), 0);
}

TEST_F(PortfolioHandoverTest, QuotationSenderFollowsOnlyWhenItWasTheOldOwner) {
    struct Case {
        const char* what;
        const char* creator_name;
        const char* sender;
        bool follows;
    };
    // The sender is compared with the old owner's name and with the quotation's own creator name,
    // ignoring case and spaces. In the third case "minh" follows through the creator "Minh",
    // although the name handed over is Lan. Two blanks must not count as a match, or a quotation
    // without a sender would be given one.
    const Case cases[] = {
        {"sender is the old name", "Lan", "Lan", true},
        {"old name in other case and spaces", "", " LAN ", true},
        {"sender is the quotation's own creator name", "Minh", "minh", true},
        {"another sender", "Lan", "Kế toán Vy", false},
        {"blank sender, blank creator", "", "", false},
    };
    std::vector<std::int64_t> ids;
    for (const Case& c : cases) ids.push_back(quote("draft", "u-lan", c.creator_name, c.sender, "a@x.vn", "0909"));
    auto moved = reassign_sales_portfolio_locally(shared, kAdmin, {"u-lan", "Lan", "u-tu", "Tú", true});
    ASSERT_TRUE(moved) << moved.error().message;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(query_string("SELECT sender_name FROM quotes WHERE id = ?1", ids[i]), c.follows ? "Tú" : c.sender)
            << c.what;
        // The e-mail and phone belonged to the old sender and the input has none for the new one,
        // so they are cleared; "/" alone means both are empty. With another sender they are kept.
        EXPECT_EQ(query_string("SELECT sender_email || '/' || sender_phone FROM quotes WHERE id = ?1", ids[i]),
                  c.follows ? "/" : "a@x.vn/0909")
            << c.what;
        // The creator changes on every one of these drafts, whether or not the sender follows.
        EXPECT_EQ(query_string("SELECT created_by_name FROM quotes WHERE id = ?1", ids[i]), "Tú") << c.what;
    }
}

// With an id but no old name, the name is looked up among that account's customers, then its
// quotations, then its sales orders. The sender rule depends on the result, so the senders show
// which name was found.
TEST_F(PortfolioHandoverTest, IdModeWithoutNameLooksTheOldNameUpInOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> customer_names;  // of u-lan, in insertion order
        const char* quote_name;                   // of a closed u-lan quotation
        const char* order_name;                   // of a closed u-lan order
        const char* expected;                     // "" for none
    };
    // In the first case the customer with only spaces is skipped and "Lan C" is taken before "Lan
    // D". A single blank customer name passes the search on to the quotation, and a blank
    // quotation name passes it on to the order.
    const Case cases[] = {
        {"first customer with a name", {"  ", "Lan C", "Lan D"}, "Lan Q", "Lan O", "Lan C"},
        {"then a quotation", {""}, "Lan Q", "Lan O", "Lan Q"},
        {"then a sales order", {}, " ", "Lan O", "Lan O"},
        {"none", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        // Notes go before the orders they refer to. Rows left from an earlier case could supply a
        // name and change the result.
        exec("DELETE FROM delivery_notes; DELETE FROM sales_orders; DELETE FROM quotes; DELETE FROM customers;");
        for (const std::string& n : c.customer_names) customer("u-lan", n);
        // A closed quotation and a completed order do not move, yet they can still supply the old
        // name.
        quote("approved", "u-lan", c.quote_name);
        order("completed", "u-lan", c.order_name);
        // Probes: open quotations without a creator name, sent by a candidate.
        const std::int64_t probe_c = quote("draft", "u-lan", "", "Lan C");
        // With a blank creator name, a probe cannot supply the name itself, nor can its sender
        // follow through its own creator. Only the name found by the lookup is left.
        const std::int64_t probe_q = quote("draft", "u-lan", "", "Lan Q");
        const std::int64_t probe_o = quote("draft", "u-lan", "", "Lan O");
        auto moved = reassign_sales_portfolio_locally(shared, kAdmin, {"u-lan", "", "u-tu", "Tú", true});
        ASSERT_TRUE(moved) << c.what << ": " << moved.error().message;
        const std::string expected = c.expected;
        using Probe = std::pair<std::int64_t, std::string>;
        // At most one probe changes its sender: the one whose sender equals the name found. When
        // none is found, all three keep theirs.
        for (const auto& [id, sender] : {Probe{probe_c, "Lan C"}, Probe{probe_q, "Lan Q"}, Probe{probe_o, "Lan O"}}) {
            EXPECT_EQ(query_string("SELECT sender_name FROM quotes WHERE id = ?1", id),
                      expected == sender ? "Tú" : sender)
                << c.what << " / " << sender;
        }
    }
}

// The lookup would find "Lan C" on the customer, but the name in the input takes precedence, so
// only the quotation sent by "Lan F" changes its sender.
TEST_F(PortfolioHandoverTest, AGivenFromNameIsTheOldName) {
    customer("u-lan", "Lan C");
    const std::int64_t by_lookup = quote("draft", "u-lan", "", "Lan C");
    const std::int64_t by_given = quote("draft", "u-lan", "", "Lan F");
    ASSERT_TRUE(reassign_sales_portfolio_locally(shared, kAdmin, {"u-lan", "Lan F", "u-tu", "Tú", true}));
    EXPECT_EQ(query_string("SELECT sender_name FROM quotes WHERE id = ?1", by_lookup), "Lan C");
    EXPECT_EQ(query_string("SELECT sender_name FROM quotes WHERE id = ?1", by_given), "Tú");
}

TEST_F(PortfolioHandoverTest, AFailureOnTheSalesOrderStatementLeavesEveryRow) {
    seed();
    // The trigger aborts the first update of a sales order, part way through the hand-over; the
    // delivery notes, for one, have already been updated by then.
    exec("CREATE TRIGGER fail_orders BEFORE UPDATE ON sales_orders BEGIN SELECT RAISE(ABORT, 'forced'); END;");
    // Joins owners and timestamps of the four other tables into one text. Sales orders are left
    // out because the trigger already stops any change to them.
    auto state = [&] {
        return query_string(
            "SELECT (SELECT group_concat(owner_sales_id || owner_sales_name || updated_at, ',') FROM customers) || '#' || "
            "(SELECT group_concat(created_by_id || created_by_name || sender_name || updated_at, ',') FROM quotes) || '#' || "
            "(SELECT group_concat(created_by_id || updated_at, ',') FROM delivery_notes) || '#' || "
            "(SELECT group_concat(requested_by_id || updated_at, ',') FROM sourcing_requests)");
    };
    const std::string before = state();
    auto moved = reassign_sales_portfolio_locally(shared, kAdmin, {"u-lan", "Lan", "u-tu", "Tú", true});
    ASSERT_FALSE(moved);
    EXPECT_EQ(state(), before);
    // The connection is usable again: nothing was left open.
    exec("DROP TRIGGER fail_orders;");
    // Succeeds only if the failed call ended its transaction, because otherwise a new one could
    // not start on this connection.
    EXPECT_TRUE(reassign_sales_portfolio_locally(shared, kAdmin, {"u-lan", "Lan", "u-tu", "Tú", true}));
}

TEST_F(PortfolioHandoverTest, OnlyAdminAndManagerMayHandOver) {
    seed();
    struct Case {
        const Actor* actor;
        bool allowed;
    };
    const Case cases[] = {{&kSales, false}, {&kPurchasing, false}, {&kAccountant, false}, {&kManager, true},
                          {&kAdmin, true}};
    for (const Case& c : cases) {
        // "u-none" owns nothing, so the allowed roles succeed without moving a row and the cases
        // do not affect each other. The role decides the outcome, not the data.
        auto moved = reassign_sales_portfolio_locally(shared, *c.actor, {"u-none", "", "u-tu", "Tú", true});
        EXPECT_EQ(moved.has_value(), c.allowed) << user_role_code(c.actor->role);
        if (!c.allowed) {
            EXPECT_EQ(moved.error().message, kPortfolioHandoverNotAllowedMessage);
        }
    }
    // Repeated with an account that does own rows, so that finding none under u-tu shows the
    // refusal came before any write.
    auto refused = reassign_sales_portfolio_locally(shared, kSales, {"u-lan", "Lan", "u-tu", "Tú", true});
    ASSERT_FALSE(refused);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM customers WHERE owner_sales_id = 'u-tu'"), 0);
}

TEST_F(PortfolioHandoverTest, LocalChecks) {
    struct Case {
        PortfolioHandover input;
        const char* error;  // nullptr: accepted
    };
    // Each side needs an id or a name that is not blank. When both sides have an id, the ids alone
    // decide whether it is the same person, so u-lan to " U-LAN " is refused even with another
    // name. With names only, " lan " equals "Lan". A name-only Lan may be handed to the account
    // u-lan2 with the same name, which gives those rows an id.
    const Case cases[] = {
        {{"u-lan", "Lan", "u-lan", "Lan", true}, kPortfolioSamePersonMessage},
        {{"u-lan", "Lan", " U-LAN ", "Tú", true}, kPortfolioSamePersonMessage},
        {{"u-lan", "Lan", "", " ", true}, kPortfolioIncompleteMessage},
        {{"u-lan", "", "", "Tú", true}, nullptr},
        {{"u-lan", "Lan", "u-tu", "", true}, nullptr},
        {{"", " ", "u-tu", "Tú", true}, kPortfolioIncompleteMessage},
        {{"", "Lan", "", "", true}, kPortfolioIncompleteMessage},
        {{"", "Lan", "", " lan ", true}, kPortfolioSamePersonMessage},
        {{"", "Lan", "u-lan2", "Lan", true}, nullptr},
        {{"", "Lan", "", "Tú", true}, nullptr},
    };
    for (const Case& c : cases) {
        // The check needs only the input, with no database or actor.
        const Status st = validate_portfolio_handover(c.input);
        const std::string label = c.input.from_id + "|" + c.input.from_name + "→" + c.input.to_id + "|" + c.input.to_name;
        if (c.error) {
            ASSERT_FALSE(st) << label;
            EXPECT_EQ(st.error().message, c.error) << label;
        } else {
            EXPECT_TRUE(st) << label << ": " << st.error().message;
        }
    }
    // A refused hand-over writes nothing.
    customer("u-lan", "Lan");
    // The same check must also guard the call that writes. The one customer seeded here would
    // otherwise match u-lan and get a new timestamp.
    EXPECT_FALSE(reassign_sales_portfolio_locally(shared, kAdmin, {"u-lan", "Lan", "U-LAN", "Lan", true}));
    EXPECT_EQ(query_string("SELECT updated_at FROM customers"), "old");
}

}  // namespace
}  // namespace zarem::b2b
