// The RMA group of the document merge, through its entry: tickets tied by
// code, the Sales machine's rules, credit notes by type, lines adopted or
// inserted and tied to the delivery-note lines they return.
#include <memory>
#include <string>
#include <vector>

#include <optional>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

// The default updated_at of March 2026 is later than the January 2026 stamp on the local tickets
// these tests insert, so a pulled ticket counts as the newer copy. Order, note, customer and
// supplier links stay at their defaults until a test sets them, and those it sets are cloud ids,
// such as 303 for the local order 3.
RmaTicket pulled_ticket(std::int64_t cloud_id, std::string code, std::string type = "warranty_repair",
                        std::string updated_at = "2026-03-01T10:00:00Z") {
    RmaTicket t;
    t.id = cloud_id;
    t.cloud_id = cloud_id;
    t.rma_code = std::move(code);
    t.ticket_type = std::move(type);
    t.status = "received";
    t.qty = 1;
    t.updated_at = std::move(updated_at);
    return t;
}

// rma_id is the cloud id of the ticket, not the local one. Passing 0 as cloud_id stands for a line
// that came without one, which the merge stores as NULL.
CloudRmaTicketItemRow pulled_line(std::int64_t cloud_id, std::int64_t rma_id, std::string sku,
                                  std::string condition = "good") {
    CloudRmaTicketItemRow l;
    l.id = cloud_id;
    l.rma_id = rma_id;
    l.sku = std::move(sku);
    // Built from l.sku because the parameter sku has been moved from by now and no longer holds a
    // dependable value.
    l.item_name = "Hàng " + l.sku;
    l.unit = "Cái";
    l.qty = 1;
    l.condition = std::move(condition);
    return l;
}

class MergeRma : public ::testing::Test {
protected:
    // Also called by hand in the middle of tests to start again on a new database. It empties
    // pulled as well, so such a test must fill the tables again before it merges.
    void SetUp() override {
        // The old handle is let go before dir is replaced, because replacing dir destroys the
        // previous temporary directory under the database.
        shared = {};
        pulled = {};
        dir = std::make_unique<test::TempDataDir>();
        shared = test::open_test_database(*dir);
        // A customer, a supplier, an order with a delivery note of two lines,
        // all linked to the cloud by earlier runs.
        exec(shared,
             "INSERT INTO customers (id, cloud_id, name) VALUES (1, 301, 'Khách A');"
             "INSERT INTO suppliers (id, cloud_id, name) VALUES (2, 302, 'NCC B');"
             "INSERT INTO sales_orders (id, cloud_id, so_code, customer_name) VALUES (3, 303, 'SO-1', 'Khách A');"
             "INSERT INTO sales_order_items (id, so_id, sku, item_name) VALUES (31, 3, 'A', 'Máy A'), "
             "(32, 3, 'B', 'Máy B');"
             "INSERT INTO delivery_notes (id, cloud_id, dn_code, so_id) VALUES (4, 304, 'DN-1', 3);"
             "INSERT INTO delivery_note_items (id, dn_id, so_item_id, sku, item_name) VALUES (41, 4, 31, 'A', "
             "'Máy A'), (42, 4, 32, 'B', 'Máy B')");
    }

    // Each run starts with an empty set_aside, so a test sees just the rows refused by the latest
    // merge. The pulled tables are left as they are, so calling this twice replays the same pull.
    // The role goes in as two opposite flags, and one argument here sets both.
    Result<std::uint64_t> merge(bool sales = false) {
        set_aside.clear();
        return merge_cloud_documents_into_local(shared, pulled, sales, !sales, &set_aside);
    }

    // columns is any SQL expression over one ticket. The cast lets a number be compared with a
    // string, as in "5000". A nullable column needs its own COALESCE when it is joined to others,
    // since NULL joined with || makes the whole text NULL. Both arguments are pasted into the
    // statement, so a code must not contain a quote.
    std::string ticket(const std::string& code, const std::string& columns) {
        return text_of(shared, "SELECT CAST((" + columns + ") AS TEXT) FROM rma_tickets WHERE rma_code = '" + code + "'");
    }

    // "cloud_id:sku:condition:dn_item_id:catalog_item_id" of every line, ascending id.
    std::string lines() {
        // NULL links are shown as '-', because a single NULL would turn the joined text into NULL
        // and group_concat would then drop that line without a trace. The outer COALESCE gives an
        // empty string when the table has no lines. The inner ORDER BY puts adopted local lines
        // ahead of those inserted later.
        return text_of(shared,
                       "SELECT COALESCE(group_concat(r, ' | '), '') FROM (SELECT COALESCE(cloud_id, '-') || ':' || sku "
                       "|| ':' || condition || ':' || COALESCE(dn_item_id, '-') || ':' || "
                       "COALESCE(catalog_item_id, '-') AS r FROM rma_ticket_items ORDER BY id)");
    }

    // Declared before shared, so that it is destroyed after it: members go in reverse order, and
    // the database handle must be released before its directory is removed.
    std::unique_ptr<test::TempDataDir> dir;
    SharedDatabase shared;
    CloudDocumentTables pulled;
    SetAsideRows set_aside;
};

TEST_F(MergeRma, SalesStoresNoReturnToVendorAndNoSupplierSide) {
    // This ticket is already linked and has its supplier side filled in, so the Sales merge has
    // something to clear. An insert alone would not show that old values are removed.
    exec(shared, "INSERT INTO rma_tickets (rma_code, ticket_type, cloud_id, supplier_id, supplier_name, "
                 "vendor_supplier_id, vendor_sent_date, vendor_tracking_note, vendor_ap_credit_amount, "
                 "closure_outcome, updated_at) VALUES ('RMA-2', 'warranty_repair', 702, 2, 'NCC B', 2, "
                 "'2026-01-02', 'VN123', 900, 'vendor_ap_credit', '2026-01-01T00:00:00Z')");
    RmaTicket rtv = pulled_ticket(701, "RMA-1", "rtv");
    RmaTicket repair = pulled_ticket(702, "RMA-2");
    repair.supplier_id = 302;
    repair.supplier_name = "NCC B";
    repair.vendor_supplier_id = 302;
    repair.vendor_sent_date = "2026-01-03";
    repair.vendor_tracking_note = "VN456";
    repair.vendor_ap_credit_amount = 1000;
    repair.closure_outcome = " Vendor_AP_Credit ";
    RmaTicket fresh = pulled_ticket(703, "RMA-3");
    fresh.closure_outcome = " swapped ";
    fresh.supplier_name = "NCC B";
    pulled.rma_tickets = {rtv, repair, fresh};
    // The line belongs to the return to vendor (cloud 701). Since that ticket is not stored, the
    // line finds no ticket and must not land either.
    pulled.rma_ticket_items = {pulled_line(801, 701, "A")};

    auto merged = merge(true);
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(text_of(shared, "SELECT group_concat(rma_code, ',') FROM rma_tickets"), "RMA-2,RMA-3")
        << "no return to vendor, nor its lines";
    EXPECT_EQ(lines(), "");
    const std::string supplier_side =
        "COALESCE(supplier_id, '-') || '|' || supplier_name || '|' || COALESCE(vendor_supplier_id, '-') || '|' || "
        "vendor_sent_date || '|' || vendor_tracking_note || '|' || vendor_ap_credit_amount || '|' || closure_outcome";
    // Read field by field: both supplier ids are NULL, the name, sent date and tracking note are
    // empty, the credit is 0, and the vendor outcome is blanked. RMA-3 keeps its outcome, trimmed
    // to "swapped", because that one does not concern the vendor.
    EXPECT_EQ(ticket("RMA-2", supplier_side), "-||-|||0|") << "a later update clears the supplier side";
    EXPECT_EQ(ticket("RMA-3", supplier_side), "-||-|||0|swapped");

    // Outside Sales the same rows keep their supplier side.
    SetUp();
    // The new database holds no RMA-2, so this time it is inserted. Cloud supplier 302 becomes the
    // local id 2, and the outcome is trimmed but keeps its capitals.
    pulled.rma_tickets = {rtv, repair};
    ASSERT_TRUE(merge(false));
    EXPECT_EQ(ticket("RMA-1", "ticket_type"), "rtv");
    EXPECT_EQ(ticket("RMA-2", supplier_side), "2|NCC B|2|2026-01-03|VN456|1000|Vendor_AP_Credit");
}

TEST_F(MergeRma, CreditNotesFollowTheTicketType) {
    struct Case {
        const char* code;
        const char* type;
        std::int64_t local;  // -1: no local ticket
        std::int64_t pulled;
        const char* stored;
    };
    // The pulled type decides, not the local one, which is 'rtv' for each local ticket here. RMA-5
    // and RMA-7 both hold 3000 and receive 0: the first stays 'rtv' and keeps 3000, the second
    // becomes a sales return and takes the 0. A warranty repair stores no credit even when 5000 is
    // pulled, and a negative amount is stored as 0.
    const Case cases[] = {
        {"RMA-1", "warranty_repair", -1, 5000, "0"},
        {"RMA-2", " Sales_Return_Good ", -1, 5000, "5000"},
        {"RMA-3", "sales_return_defective", -1, -7, "0"},
        {"RMA-4", "rtv", -1, 4000, "4000"},
        {"RMA-5", "rtv", 3000, 0, "3000"},          // a zero from the cloud keeps the local credit
        {"RMA-6", "rtv", 3000, 3500, "3500"},
        {"RMA-7", "sales_return_good", 3000, 0, "0"},
    };
    for (const Case& c : cases) {
        if (c.local >= 0)
            // Made before creation keys: found by its code.
            exec(shared, std::string("INSERT INTO rma_tickets (rma_code, ticket_type, credit_note_amount, updated_at, "
                                     "creation_key) VALUES ('") +
                             c.code + "', 'rtv', " + std::to_string(c.local) + ", '2026-01-01T00:00:00Z', '')");
        // The fifth character of the code gives the cloud id, so "RMA-5" becomes 705. Codes must
        // therefore keep a single, distinct digit in that place, or two cases would share a cloud
        // id.
        RmaTicket t = pulled_ticket(700 + (c.code[4] - '0'), c.code, c.type);
        t.credit_note_amount = c.pulled;
        pulled.rma_tickets.push_back(t);
    }
    auto merged = merge();
    ASSERT_TRUE(merged) << merged.error().full_text();
    // All cases go through one merge, and a ticket counts as processed whether it was inserted or
    // updated.
    EXPECT_EQ(*merged, std::size(cases));
    for (const Case& c : cases) EXPECT_EQ(ticket(c.code, "credit_note_amount"), c.stored) << c.code;
    // The type is stored trimmed and in lower case, from " Sales_Return_Good ".
    EXPECT_EQ(ticket("RMA-2", "ticket_type"), "sales_return_good");
}

// A ticket of this installation not on the cloud yet meets a pulled ticket
// of its code and creator: it is that ticket only by its creation key (both
// made before keys: by its creator).
TEST_F(MergeRma, AnUnsentTicketIsTakenForAPulledRowOnlyByItsKey) {
    struct Case {
        const char* name;
        // Kept as a literal, quotes included, because NULL and '' mean different things: NULL is a
        // ticket that was never sent, '' one made before creation keys.
        const char* local_key;  // SQL literal
        // Without a value, the pulled ticket gets no entry in the key map, which is how a cloud
        // row made before keys arrives.
        std::optional<std::string> pulled_key;
        bool taken;
    };
    const Case cases[] = {
        {"never sent, a row of the same creator made elsewhere with a key", "NULL", "khoa-may-khac-01", false},
        {"never sent, a row of the same creator made before keys", "NULL", std::nullopt, false},
        {"its own creation, whose reply was lost", "'khoa-may-nay-01'", "khoa-may-nay-01", true},
        {"sent with a key, a row of another key", "'khoa-may-nay-01'", "khoa-may-khac-01", false},
        {"made before keys, a row made before keys", "''", std::nullopt, true},
        {"made before keys, a row with a key", "''", "khoa-may-khac-01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case inserts its own RMA-7, so it needs a database without the previous one.
        SetUp();
        exec(shared, std::string("INSERT INTO rma_tickets (rma_code, ticket_type, created_by_id, note, updated_at, "
                                 "creation_key) VALUES ('RMA-7', 'warranty_repair', 'u-toi', 'của máy này', "
                                 "'2026-01-01T00:00:00Z', ") +
                         c.local_key + ")");
        RmaTicket t = pulled_ticket(707, "RMA-7");
        t.created_by_id = "u-toi";
        t.note = "trên Cloud";
        pulled.rma_tickets = {t};
        pulled.rma_ticket_creation_keys.clear();
        // Keys travel beside the tickets in a map by cloud id, not as a field of the ticket.
        if (c.pulled_key) pulled.rma_ticket_creation_keys[707] = *c.pulled_key;
        ASSERT_TRUE(merge());
        // The link and the note are checked together: a ticket that is taken gets both from the
        // cloud, and one that is not keeps its own note and stays unlinked.
        EXPECT_EQ(ticket("RMA-7", "COALESCE(cloud_id, '-') || ':' || note"), c.taken ? "707:trên Cloud" : "-:của máy này");
    }
}

TEST_F(MergeRma, TicketLinksResolvedOrClearedAndCodeCollisionsPassedOver) {
    // RMA-2 was made before creation keys: found by its code.
    exec(shared, "INSERT INTO rma_tickets (rma_code, ticket_type, so_id, dn_id, customer_id, updated_at, creation_key) "
                 "VALUES ('RMA-2', 'warranty_repair', 3, 4, 1, '2026-01-01T00:00:00Z', '');"
                 "INSERT INTO rma_tickets (rma_code, ticket_type, created_by_id, note, updated_at) VALUES "
                 "('RMA-9', 'warranty_repair', 'u-khac', 'của máy này', '2026-01-01T00:00:00Z');"
                 "INSERT INTO rma_tickets (rma_code, ticket_type, cloud_id, updated_at) VALUES "
                 "('RMA-4', 'warranty_repair', 111, '2026-01-01T00:00:00Z')");
    RmaTicket linked = pulled_ticket(701, "RMA-1");
    linked.so_id = 303;
    linked.dn_id = 304;
    linked.customer_id = 301;
    // Carries no cloud ids of its order, note or customer, so the links must come from the codes
    // and the name. The name is matched trimmed and without regard to case: " khách a " finds
    // 'Khách A'.
    RmaTicket by_code = pulled_ticket(703, "RMA-3");
    by_code.so_code = "SO-1";
    by_code.dn_code = "DN-1";
    by_code.customer_name = " khách a ";
    RmaTicket lost = pulled_ticket(702, "RMA-2");  // its order, note and customer are nowhere here
    lost.so_id = 999;
    lost.dn_id = 998;
    lost.customer_id = 997;
    RmaTicket other = pulled_ticket(709, "RMA-9");
    other.created_by_id = "u-toi";
    other.note = "của máy kia";
    RmaTicket relinked = pulled_ticket(704, "RMA-4");  // the code ties it, whatever the old link
    pulled.rma_tickets = {linked, by_code, lost, other, relinked};
    ASSERT_TRUE(merge());
    const std::string links = "COALESCE(so_id, '-') || ':' || COALESCE(dn_id, '-') || ':' || COALESCE(customer_id, '-')";
    EXPECT_EQ(ticket("RMA-1", links), "3:4:1");
    EXPECT_EQ(ticket("RMA-3", links), "3:4:1");
    EXPECT_EQ(ticket("RMA-2", links), "-:-:-") << "an update clears links the pull cannot resolve";
    EXPECT_EQ(ticket("RMA-2", "cloud_id"), "702");
    EXPECT_EQ(ticket("RMA-4", "cloud_id"), "704");
    // Three local tickets plus the inserted RMA-1 and RMA-3. The pulled RMA-9 is neither merged
    // into the local one nor added beside it.
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM rma_tickets"), "5");
    EXPECT_EQ(ticket("RMA-9", "note || '|' || COALESCE(cloud_id, '-')"), "của máy này|-")
        << "another user's unsent ticket of the same code is a different ticket";
}

TEST_F(MergeRma, LinesAdoptTheLocalLineOnceAndFindTheirDeliveryNoteLines) {
    exec(shared, "INSERT INTO catalog_items (id, sku, name) VALUES (9, 'A', 'Máy A'), (10, 'B2', 'Máy B2');"
                 "INSERT INTO rma_tickets (id, rma_code, ticket_type, cloud_id, dn_id, updated_at) VALUES "
                 "(50, 'RMA-1', 'sales_return_good', 701, 4, '2026-01-01T00:00:00Z');"
                 "INSERT INTO rma_ticket_items (rma_id, sku, condition, dn_item_id, catalog_item_id) VALUES "
                 "(50, 'A', 'good', NULL, NULL), (50, 'B', 'defective', NULL, 10), (50, 'D', 'good', 42, NULL)");
    RmaTicket t = pulled_ticket(701, "RMA-1", "sales_return_good");
    t.dn_id = 304;
    pulled.rma_tickets = {t};
    // Adopts the unlinked local A (SKU and condition compared trimmed, case
    // ignored); its note line is not pulled, so its own SKU finds it on
    // the ticket's note.
    CloudRmaTicketItemRow a1 = pulled_line(811, 701, " a ", " GOOD ");
    a1.dn_item_id = 5555;
    // The same SKU and condition again: nothing left to adopt, inserted.
    CloudRmaTicketItemRow a2 = pulled_line(815, 701, "A", "good");
    // Names a pulled note line (the SKU of that line finds it); an unknown
    // catalog item keeps the local link.
    CloudRmaTicketItemRow b = pulled_line(812, 701, "B", "defective");
    b.dn_item_id = 6666;
    b.catalog_item_id = 12345;
    // The reference describes the note line with SKU A on cloud note 304, although the pulled line
    // itself is B. Its link must therefore become 41; matching by the line's own SKU would give
    // 42.
    pulled.delivery_note_item_refs = {{6666, {"A", "Máy A", 304}}};
    // No note line of that SKU or name: the local link stays.
    CloudRmaTicketItemRow d = pulled_line(816, 701, "D");
    CloudRmaTicketItemRow lost = pulled_line(813, 799, "Z");  // its ticket is not here
    // An empty condition is stored as "good", and the negative quantity and price set below are
    // both stored as 0.
    CloudRmaTicketItemRow c = pulled_line(814, 701, "C", "");
    c.qty = -3;
    c.unit_refund_price = -1;
    pulled.rma_ticket_items = {a1, a2, b, d, lost, c};

    const std::string want =
        "811:a:GOOD:41:9 | 812:B:defective:41:10 | 816:D:good:42:- | 815:A:good:41:9 | 814:C:good:-:-";
    auto merged = merge();
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(lines(), want);
    EXPECT_EQ(text_of(shared, "SELECT qty || '|' || unit_refund_price FROM rma_ticket_items WHERE cloud_id = 814"),
              "0.0|0");
    ASSERT_TRUE(merge());
    EXPECT_EQ(lines(), want) << "a second merge finds every line by its cloud id";
}

TEST_F(MergeRma, TwoPulledLinesWithoutCloudIdAreTwoLines) {
    exec(shared, "INSERT INTO rma_tickets (id, rma_code, ticket_type, cloud_id, updated_at) VALUES "
                 "(50, 'RMA-1', 'warranty_repair', 701, '2026-01-01T00:00:00Z');"
                 "INSERT INTO rma_ticket_items (rma_id, sku, condition) VALUES (50, 'A', 'good')");
    // The first pulled line adopts the local one and the second is inserted. If a local line could
    // be adopted twice in a run, both would end up in the same row and one returned item would be
    // lost.
    pulled.rma_tickets = {pulled_ticket(701, "RMA-1")};
    pulled.rma_ticket_items = {pulled_line(0, 701, "A"), pulled_line(0, 701, "A")};
    auto merged = merge();
    ASSERT_TRUE(merged) << merged.error().full_text();
    EXPECT_EQ(lines(), "-:A:good:-:- | -:A:good:-:-");
}

// A line whose write breaks a key of this file is set aside alone: the local
// line it would have taken stays free for the next pulled line, the other
// lines land, the bystander is untouched, and the next run tries it again.
TEST_F(MergeRma, ALineThisFileCannotTakeIsSetAsideAlone) {
    // The index is added by the test to make one line's write fail. It leaves out empty serials,
    // since the other lines have none and would otherwise clash with each other.
    exec(shared, "CREATE UNIQUE INDEX one_serial ON rma_ticket_items(serial_text) WHERE serial_text != '';"
                 "INSERT INTO rma_tickets (id, rma_code, ticket_type, cloud_id, updated_at) VALUES "
                 "(50, 'RMA-1', 'warranty_repair', 701, '2026-01-01T00:00:00Z'), "
                 "(51, 'RMA-9', 'warranty_repair', 709, '2026-01-01T00:00:00Z');"
                 "INSERT INTO rma_ticket_items (rma_id, sku, condition) VALUES (50, 'A', 'good');"
                 "INSERT INTO rma_ticket_items (rma_id, sku, condition, serial_text) VALUES (51, 'Z', 'good', 'S1')");
    // Must come first among the pulled lines: it matches the local A, fails on serial S1, and must
    // leave that row free for the plain A that follows.
    CloudRmaTicketItemRow clash = pulled_line(0, 701, "A");
    clash.serial_text = "S1";
    pulled.rma_tickets = {pulled_ticket(701, "RMA-1")};
    pulled.rma_ticket_items = {clash, pulled_line(0, 701, "A"), pulled_line(900, 701, "B")};
    // In the second run the two A lines, having no cloud id, go through adoption again, while B is
    // found by cloud id 900. The same expectations in both runs show that nothing is duplicated.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "the next run" : "the first run");
        auto merged = merge();
        ASSERT_TRUE(merged) << merged.error().full_text();
        // The local A was inserted without a name, so "Hàng A" on row 1 shows that the second
        // pulled line was written there, and the empty serial shows that nothing of the failed
        // write remained.
        EXPECT_EQ(text_of(shared, "SELECT group_concat(r, ' | ') FROM (SELECT id || ':' || rma_id || ':' || sku || "
                                  "':' || serial_text || ':' || item_name AS r FROM rma_ticket_items ORDER BY id)"),
                  "1:50:A::Hàng A | 2:51:Z:S1: | 3:50:B::Hàng B");
        // The whole list is compared, so exactly one line is refused in each run. Having no cloud
        // id, it is named by its SKU.
        EXPECT_EQ(set_aside, (SetAsideRows{{"Dòng phiếu RMA", "A",
                                            "cột `serial_text` của bảng Dòng phiếu RMA đã thuộc về một dòng khác "
                                            "trên máy này"}}));
    }
}

}  // namespace
}  // namespace zarem::db
