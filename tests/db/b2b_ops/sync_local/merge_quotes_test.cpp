/*
 * Merges pulled quotations into a temporary database through the same entry point as the other
 * master data and checks the quotation, its lines and the records that refer to them. A quotation
 * is tied to a local row by its cloud id or, if that row is unlinked, by code and version; its
 * lines are then paired with the local lines so that their ids survive. The tests go on to the
 * customer a quotation points to, who may overwrite an unsent copy, what is set aside and what
 * rolls everything back, and the status of a quotation that already has an order. Local rows and
 * edit marks are always seeded before the merge.
 */
#include "db/b2b_ops/sync_local/merge_quotes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

// No line total is set, so the totals the tests expect come from the merge, for instance 2 × 210 =
// 420. The sort order is 0 unless given, which leaves the position in the list as the order of the
// lines.
QuoteItem line(std::string sku, std::string name, double qty, std::int64_t price, std::int32_t sort_order = 0) {
    QuoteItem l;
    l.sku = std::move(sku);
    l.item_name = std::move(name);
    l.quantity = qty;
    l.unit_price = price;
    l.sort_order = sort_order;
    l.unit = "Bộ";
    return l;
}

// The quotation's id field carries the cloud id here. The merge stores it as cloud_id, while the
// local row keeps or gets an id of its own.
QuoteBundle pulled_quote(std::int64_t cloud_id, std::string code, std::int32_t version,
                         std::string updated_at = "2026-03-02T10:00:00Z") {
    QuoteBundle b;
    b.quote.id = cloud_id;
    b.quote.quote_code = std::move(code);
    b.quote.version = version;
    b.quote.issue_date = "2026-03-01";
    b.quote.updated_at = std::move(updated_at);
    b.quote.created_by_id = "u-an";
    return b;
}

// Customers can be passed beside the quotations to see how both behave in a single merge.
Result<MasterMergeCounts> merge(const SharedDatabase& shared, std::vector<QuoteBundle> quotes,
                                std::vector<Customer> customers = {}) {
    PulledMasterData data;
    data.customers = std::move(customers);
    data.quotes = std::move(quotes);
    return merge_cloud_master_data_into_local(shared, data);
}

// "id:sku:qty" of a quotation's lines in their order.
std::string lines_of(const SharedDatabase& shared, int quote_id) {
    // The line total follows the quantity, so "12:may-b:2.0:420" is row 12 with quantity 2 and
    // total 420. COALESCE gives an empty string for a quotation without lines.
    return text_of(shared, "SELECT COALESCE(group_concat(r, ' | '), '') FROM (SELECT id || ':' || sku || ':' || "
                           "quantity || ':' || line_total AS r FROM quote_items WHERE quote_id = " +
                               std::to_string(quote_id) + " ORDER BY sort_order, id)");
}

TEST(MergeQuotes, WinningPullUpdatesLinesInPlaceAndKeepsTheirLinks) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // A sales order line points to row 12 and a sourcing request to row 11. If the merge deleted
    // the lines and inserted them anew, both links would be lost or point to the wrong line.
    exec(shared,
         "INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date, updated_at, created_by_id) VALUES "
         "(1, 40, 'BG-20260301-001', 1, '2026-03-01', '2026-03-01T10:00:00Z', 'u-an');"
         "INSERT INTO quote_items (id, quote_id, sort_order, sku, item_name, quantity, unit_price) VALUES "
         "(11, 1, 1, 'MAY-A', 'Máy A', 1, 100), (12, 1, 2, 'MAY-B', 'Máy B', 1, 200),"
         "(13, 1, 3, '', 'Công lắp đặt', 1, 50), (14, 1, 4, 'CU', 'Bỏ đi', 1, 9);"
         "INSERT INTO sales_orders (id, so_code, quote_id, quote_code) VALUES (1, 'SO-1', 1, 'BG-20260301-001');"
         "INSERT INTO sales_order_items (so_id, quote_item_id, item_name) VALUES (1, 12, 'Máy B');"
         "INSERT INTO sourcing_requests (quote_id, quote_item_id, quote_code, item_name) "
         "VALUES (1, 11, 'BG-20260301-001', 'Máy A');");
    // The cloud swapped the two machines, replaced the last line and added
    // one; the service line has no SKU and is found by name, the replaced
    // line keeps the row at its position.
    QuoteBundle q = pulled_quote(40, " BG-20260301-001 ", 1);
    // The first line finds row 12 by SKU, ignoring case and spaces, and the second finds row 11.
    // The service line finds row 13 by name, again ignoring case. MOI matches nothing and takes
    // row 14, the one left at position four; MOI-2 has no row left and is inserted as 15.
    q.items = {line(" may-b ", "Máy B", 2, 210), line("MAY-A", "Máy A", 3, 100), line("", "công lắp đặt", 1, 60),
               line("MOI", "Mới", 1, 5), line("MOI-2", "Mới nữa", 1, 7)};
    auto counts = merge(shared, {q});
    ASSERT_TRUE(counts) << counts.error().full_text();
    EXPECT_EQ(counts->quotes, 1u);
    const std::string got = lines_of(shared, 1);
    // Row 12 now stands before row 11 although the query sorts by sort_order first, so the merge
    // has renumbered the lines by their place in the pull.
    EXPECT_EQ(got, "12:may-b:2.0:420 | 11:MAY-A:3.0:300 | 13::1.0:60 | 14:MOI:1.0:5 | 15:MOI-2:1.0:7") << got;
    EXPECT_EQ(text_of(shared, "SELECT CAST(quote_item_id AS TEXT) FROM sales_order_items"), "12");
    EXPECT_EQ(text_of(shared, "SELECT CAST(quote_item_id AS TEXT) FROM sourcing_requests"), "11");

    // Pulled again unchanged: still the same ids.
    ASSERT_TRUE(merge(shared, {q}));
    // A line matched on the first merge has to be matched to the same row again. Otherwise each
    // pull would shift the ids that orders and sourcing requests hold.
    EXPECT_EQ(lines_of(shared, 1), got);

    // Fewer lines on the cloud: the lines no pulled line took go.
    q.items = {line("MAY-A", "Máy A", 3, 100)};
    // A day later than the first pull, as a changed cloud copy would be. Row 11 keeps its id while
    // the other four lines are removed.
    q.quote.updated_at = "2026-03-03T10:00:00Z";
    ASSERT_TRUE(merge(shared, {q}));
    EXPECT_EQ(lines_of(shared, 1), "11:MAY-A:3.0:300");
    EXPECT_EQ(text_of(shared, "SELECT CAST(quote_item_id AS TEXT) FROM sourcing_requests"), "11");
}

// The local quotation has no cloud id, so it can be found by its code and version alone. Every
// case has to end with one quotation that is linked to 40.
TEST(MergeQuotes, KeysTotalsAndLocalNewer) {
    struct Case {
        const char* name;
        std::int32_t pulled_version;
        // Amounts are computed only if both are 0 and there are lines: 1 × 100 + 2 × 100 = 300,
        // plus 10 percent VAT makes 330. A pair of 0 and 77 is taken as it stands.
        std::int64_t subtotal, total;
        bool with_lines;
        // This also decides whether the row counts as edited: the mark below is set where the time
        // is after 2026-03-01T00:00:00Z, which just the 5 March case meets.
        const char* local_updated_at;
        const char* expected;  // "version:subtotal:total:notes:cloud_id" of the only quotation
    };
    const Case cases[] = {
        {"version 0 reads as 1 and both amounts 0 are computed", 0, 0, 0, true, "2026-03-01T00:00:00Z",
         "1:300:330:cloud:40"},
        {"one amount set: both kept", 1, 0, 77, true, "2026-03-01T00:00:00Z", "1:0:77:cloud:40"},
        {"no lines: 0 and 0 stay", 1, 0, 0, false, "2026-03-01T00:00:00Z", "1:0:0:cloud:40"},
        {"local newer: values stay, cloud id filled", 1, 0, 0, true, "2026-03-05T00:00:00Z", "1:1:1:local:40"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // Both local amounts are 1, a value no pulled case produces, so "1:1:local" can only mean
        // that the local values stayed.
        exec(shared, std::string("INSERT INTO quotes (id, quote_code, version, issue_date, subtotal, total_amount, "
                                 "notes, updated_at, created_by_id) VALUES (1, 'BG-1', 1, '2026-03-01', 1, 1, "
                                 "'local', '") +
                         c.local_updated_at + "', 'u-an')");
        // The newer local copy holds an edit made here.
        test_sync::mark_edited_here(shared, "quotes", "updated_at > '2026-03-01T00:00:00Z'");
        // A pulled version of 0 has to be read as 1 before the lookup. Taken literally it would
        // miss the local version 1 and leave two quotations behind.
        QuoteBundle q = pulled_quote(40, "BG-1", c.pulled_version);
        q.quote.subtotal = c.subtotal;
        q.quote.total_amount = c.total;
        q.quote.vat_percent = 10;
        q.quote.notes = "cloud";
        if (c.with_lines) q.items = {line("A", "A", 1, 100), line("B", "B", 2, 100)};
        // The lines get the same rate as the quotation, so the expected 330 does not depend on
        // which of the two rates is applied.
        for (QuoteItem& l : q.items) l.vat_percent = 10;
        auto counts = merge(shared, {q});
        ASSERT_TRUE(counts) << c.name << ": " << counts.error().full_text();
        EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM quotes"), "1") << c.name;
        EXPECT_EQ(text_of(shared, "SELECT version || ':' || subtotal || ':' || total_amount || ':' || notes || ':' "
                                  "|| COALESCE(cloud_id, '-') FROM quotes"),
                  c.expected)
            << c.name;
    }
}

// Shows the ways to a local customer: by cloud id, by the record that came with the quotation, and
// by display name. When none leads anywhere the quotation still lands, with no customer.
TEST(MergeQuotes, CustomerChain) {
    struct Case {
        const char* name;
        // In the cases with an id the display name is blank, so a match there cannot come from the
        // name by accident.
        std::optional<std::int64_t> customer_id;
        bool embedded;
        const char* customer_name;
        const char* expected;  // the quotation's local customer
    };
    const Case cases[] = {
        {"by the customer's cloud id", 70, false, "", "1"},
        {"by the embedded customer, inserted", 71, true, "", "3"},
        {"by display name", std::nullopt, false, "Công ty Bình An", "2"},
        {"a walk-in: none", std::nullopt, false, "Khách lẻ", "-"},
        {"unknown cloud id and no record: none", 99, false, "", "-"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // Row 2 has no cloud id and is reachable by name only. With two rows present, the embedded
        // customer inserted by the merge gets id 3.
        exec(shared,
             "INSERT INTO customers (id, cloud_id, name) VALUES (1, 70, 'Hòa Bình'), (2, NULL, 'Công ty Bình An')");
        QuoteBundle q = pulled_quote(40, "BG-1", 1);
        q.quote.customer_id = c.customer_id;
        q.quote.customer_name = c.customer_name;
        // Cloud id 71 is in no local row, so the quotation's customer_id can be resolved only
        // after this record has been written.
        if (c.embedded) {
            Customer m;
            m.id = 71;
            m.cloud_id = 71;
            m.name = "Xưởng Mới";
            m.updated_at = "2026-03-01T00:00:00Z";
            q.customer = m;
        }
        // No separate customer list is passed, so a new customer can come from nowhere but the
        // quotation itself.
        auto counts = merge(shared, {q});
        ASSERT_TRUE(counts) << c.name << ": " << counts.error().full_text();
        EXPECT_EQ(text_of(shared, "SELECT COALESCE(CAST(customer_id AS TEXT), '-') FROM quotes"), c.expected) << c.name;
    }
}

// The local row and the pulled quotation share code and version. Whether they are the same
// quotation is decided first by the link and, without one, by the creator.
TEST(MergeQuotes, NeverOverwritesAnotherCreatorsUnsyncedQuotation) {
    struct Case {
        const char* name;
        const char* local_cloud_id;
        // Compared with the pulled creator u-an without regard to case, so U-AN counts as the same
        // user. A blank creator blocks nothing, and a row already linked to 40 is merged whoever
        // made it.
        const char* local_creator;
        const char* expected_notes;
    };
    const Case cases[] = {
        {"another user's, not on the cloud: kept", "NULL", "u-binh", "local"},
        {"the same user's interrupted push: merged", "NULL", "U-AN", "cloud"},
        {"no creator: merged", "NULL", "", "cloud"},
        {"already linked: merged", "40", "u-binh", "cloud"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // The seeded line tells whether the lines were touched: the pulled quotation has none, so
        // a merge removes it and a kept quotation still has it.
        exec(shared, std::string("INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date, notes, "
                                 "updated_at, created_by_id) VALUES (1, ") +
                         c.local_cloud_id + ", 'BG-1', 1, '2026-03-01', 'local', '', '" + c.local_creator +
                         "');INSERT INTO quote_items (quote_id, item_name) VALUES (1, 'Giữ')");
        QuoteBundle q = pulled_quote(40, "BG-1", 1);
        q.quote.notes = "cloud";
        auto counts = merge(shared, {q});
        ASSERT_TRUE(counts) << c.name << ": " << counts.error().full_text();
        EXPECT_EQ(text_of(shared, "SELECT notes FROM quotes"), c.expected_notes) << c.name;
        const bool kept = std::string(c.expected_notes) == "local";
        // A quotation kept because of its creator is not counted, so the count is 0 there and 1 in
        // the other cases.
        EXPECT_EQ(counts->quotes, kept ? 0u : 1u) << c.name;
        // "no row" is what text_of gives when the query finds nothing, which here means the old
        // line was removed with the merge.
        EXPECT_EQ(text_of(shared, "SELECT item_name FROM quote_items"), kept ? "Giữ" : "no row") << c.name;
    }
}

TEST(MergeQuotes, SalesStoresNoCostAndAFailingLineRollsBackTheMerge) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    QuoteBundle q = pulled_quote(40, "BG-1", 1);
    QuoteItem l = line("A", "A", 1, 100);
    // A cost is set on purpose so that the stored 0 can be told from a cost that was never there.
    l.cost_price = 80;
    q.items = {l};
    // Filled in by hand because the merge helper of these tests has no way to pass
    // restrict_to_sales.
    PulledMasterData data;
    data.quotes = {q};
    data.restrict_to_sales = true;
    ASSERT_TRUE(merge_cloud_master_data_into_local(shared, data));
    EXPECT_EQ(text_of(shared, "SELECT CAST(cost_price AS TEXT) FROM quote_items"), "0");

    // A second quotation whose line breaks a constraint takes the whole
    // merge back, the customer pulled with it included.
    exec(shared, "CREATE TRIGGER no_bad BEFORE INSERT ON quote_items WHEN new.sku = 'BAD' "
                 "BEGIN SELECT RAISE(ABORT, 'bad line'); END");
    QuoteBundle bad = pulled_quote(41, "BG-2", 1);
    bad.items = {line("BAD", "x", 1, 1)};
    Customer c;
    // emplace returns the value it stored, so this sets both the cloud id and the id to 80.
    c.id = c.cloud_id.emplace(80);
    c.name = "Khách mới";
    // The trigger's error is not a key clash, so it fails the merge instead of setting BG-2 aside.
    // The customer in the same pull is valid on its own and must still be gone afterwards.
    auto failed = merge(shared, {bad}, {c});
    ASSERT_FALSE(failed);
    // The one quotation left is BG-1 from the earlier merge, which had already been committed and
    // is not affected by this rollback.
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM quotes"), "1");
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM customers"), "0");
}

// A local quotation linked to a cloud row is that row alone: the same code
// and version pulled under another cloud id is set aside, not written over
// it; one whose write breaks a key of this file is set aside alone; the
// other quotations of the pull land.
TEST(MergeQuotes, AQuotationThatCannotBePlacedIsSetAsideAndTheRestLands) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Two obstacles are prepared: row 1 owns code BG-1 version 1 and is linked to cloud 40, and
    // row 2 owns the lost reason 'giá cao'. The index skips blank reasons, so the other quotations
    // do not clash with each other.
    exec(shared, "INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date, notes, updated_at) VALUES "
                 "(1, 40, 'BG-1', 1, '2026-03-01', 'local', '2026-01-01T00:00:00Z');"
                 "INSERT INTO quote_items (quote_id, item_name) VALUES (1, 'Giữ');"
                 "CREATE UNIQUE INDEX one_lost_reason ON quotes(lost_reason) WHERE lost_reason != '';"
                 "INSERT INTO quotes (id, quote_code, version, issue_date, lost_reason, updated_at) VALUES "
                 "(2, 'BG-LOST', 1, '2026-03-01', 'giá cao', '2026-01-01T00:00:00Z')");
    // Limited to the two seeded rows, so it must read the same before and after each run even
    // though BG-3 is added beside them.
    const std::string bystanders = "SELECT group_concat(id || ':' || ifnull(cloud_id, '-') || ':' || quote_code || ':' "
                                   "|| notes, ' | ') FROM (SELECT * FROM quotes WHERE id <= 2 ORDER BY id)";
    const std::string before = text_of(shared, bystanders);
    QuoteBundle other = pulled_quote(77, "BG-1", 1);
    other.quote.notes = "cloud";
    other.items = {line("A", "A", 1, 100)};
    // Its code is free, so the lookup finds nothing in the way and the clash shows up only when
    // the row is written.
    QuoteBundle clash = pulled_quote(78, "BG-2", 1);
    clash.quote.lost_reason = "giá cao";
    clash.items = {line("B", "B", 1, 100)};
    // Comes after both troubled quotations, so it lands only if the merge goes on past them.
    QuoteBundle fine = pulled_quote(79, "BG-3", 1);
    fine.items = {line("C", "C", 1, 100)};
    // Nothing is remembered as done for a row that was set aside, so the second run reports both
    // again. BG-3 is then already linked to 79 and is counted once more without a second row.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "the next run" : "the first run");
        auto counts = merge(shared, {other, clash, fine});
        ASSERT_TRUE(counts) << counts.error().full_text();
        EXPECT_EQ(counts->quotes, 1u);
        EXPECT_EQ(text_of(shared, bystanders), before);
        EXPECT_EQ(text_of(shared, "SELECT group_concat(quote_code || ':' || cloud_id) FROM quotes WHERE id > 2"),
                  "BG-3:79");
        // Lines A and B must not appear: a quotation set aside leaves none of its lines behind.
        EXPECT_EQ(text_of(shared, "SELECT group_concat(item_name) FROM (SELECT * FROM quote_items ORDER BY id)"),
                  "Giữ,C");
        // Stops the test on a wrong size, because the checks below index into the list.
        ASSERT_EQ(counts->set_aside.size(), 2u);
        // The reason names the cloud id that holds the code, 40, and not the refused 77, so the
        // user can find the quotation in the way.
        EXPECT_EQ(counts->set_aside[0],
                  (SetAsideRow{"Báo giá", "BG-1 (v1)", "mã và phiên bản đã thuộc về báo giá Cloud #40 trên máy này"}));
        EXPECT_EQ(counts->set_aside[1],
                  (SetAsideRow{"Báo giá", "BG-2 (v1)",
                               "cột `lost_reason` của bảng Báo giá đã thuộc về một dòng khác trên máy này"}));
    }
}

// A customer whose write breaks a key of this file, pulled alone or with a
// quotation, is set aside in the user's words naming the table and key,
// never SQLite's English; a quotation whose customer waits waits with it.
TEST(MergeQuotes, ACustomerThisFileCannotTakeIsSetAsideWithItsQuotation) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // The three customers below all have the same address, so the first one written takes it and
    // the other two break the index.
    exec(shared, "CREATE UNIQUE INDEX one_address ON customers(address) WHERE address != ''");
    const auto customer = [](std::int64_t cloud_id, std::string name) {
        Customer c;
        c.id = c.cloud_id.emplace(cloud_id);
        c.name = std::move(name);
        c.address = "12 Lê Lợi";
        return c;
    };
    // The customer comes embedded and is also referred to by id. Since it cannot be stored, the
    // quotation is held back as well instead of landing without its customer.
    QuoteBundle waits = pulled_quote(90, "BG-1", 1);
    waits.customer = customer(82, "Khách C");
    waits.quote.customer_id = 82;
    // Has no customer at all, so nothing keeps it waiting.
    const QuoteBundle fine = pulled_quote(91, "BG-2", 1);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "the next run" : "the first run");
        // Khách A comes first and takes the address. On the second run it is found by its cloud id
        // and keeps it, so B and C fail in the same way again.
        auto counts = merge(shared, {waits, fine}, {customer(80, "Khách A"), customer(81, "Khách B")});
        ASSERT_TRUE(counts) << counts.error().full_text();
        EXPECT_EQ(text_of(shared, "SELECT group_concat(name) FROM customers"), "Khách A");
        EXPECT_EQ(text_of(shared, "SELECT group_concat(quote_code) FROM quotes"), "BG-2");
        const std::string why = "cột `address` của bảng Khách hàng đã thuộc về một dòng khác trên máy này";
        // The customer pulled on its own is listed first, then the embedded one, then the
        // quotation. The quotation gets a reason of its own instead of repeating the column clash.
        EXPECT_EQ(counts->set_aside, (SetAsideRows{{"Khách hàng", "Khách B", why},
                                                   {"Khách hàng", "Khách C", why},
                                                   {"Báo giá", "BG-1 (v1)",
                                                    "khách hàng của báo giá chưa nhận được trên máy này"}}));
        // SQLite's own message for such a clash contains the words UNIQUE and constraint, so
        // finding either would mean it was passed on untranslated.
        for (const SetAsideRow& row : counts->set_aside) {
            EXPECT_EQ(row.why.find("UNIQUE"), std::string::npos) << row.why;
            EXPECT_EQ(row.why.find("constraint"), std::string::npos) << row.why;
        }
    }
}

}  // namespace
}  // namespace zarem::db

namespace zarem::db {
namespace {

// A quotation converted here while another user edited it: the cloud's copy
// of that edit is newer and still open. The pull takes the edit and keeps
// the conversion; the server closes its copy when the order arrives. Only a
// live order holds it: without one, or with a cancelled one, the cloud's
// status is taken as any other value.
TEST(MergeQuotes, AConvertedQuotationNeverReopensByAPull) {
    // Three things together decide the stored status: the local status, the state of the order and
    // the pulled status. An open status is held off only from an approved quotation with a live
    // order, while superseded is taken even then, and a local draft follows the cloud although it
    // has an order.
    struct Case {
        const char* name;
        const char* local_status;
        const char* order_status;  // blank: no order
        QuoteStatus pulled;
        const char* expected;
    };
    const Case cases[] = {
        {"converted, the cloud's draft", "approved", "confirmed", QuoteStatus::Draft, "approved"},
        {"converted, the cloud's sent", "approved", "confirmed", QuoteStatus::Sent, "approved"},
        {"converted, the cloud's negotiating", "approved", "confirmed", QuoteStatus::Negotiating, "approved"},
        {"converted, the cloud's waiting", "approved", "confirmed", QuoteStatus::PendingApproval, "approved"},
        {"converted, superseded on the cloud", "approved", "confirmed", QuoteStatus::Superseded, "superseded"},
        {"its order cancelled", "approved", "cancelled", QuoteStatus::Draft, "draft"},
        {"approved without an order", "approved", "", QuoteStatus::Sent, "sent"},
        {"a draft with an order", "draft", "confirmed", QuoteStatus::Sent, "sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // The row is linked to 40 and carries no edit mark, so the pulled copy wins and the status
        // is the one value that may be held back.
        exec(shared, std::string("INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date, status, notes, "
                                 "updated_at, created_by_id) VALUES (1, 40, 'BG-1', 1, '2026-03-01', '") +
                         c.local_status + "', 'cũ', '2026-03-01T10:00:00Z', 'u-an')");
        // Tests the first character: a blank string ends at once, so that case gets no sales
        // order.
        if (*c.order_status)
            exec(shared, std::string("INSERT INTO sales_orders (id, so_code, quote_id, quote_code, status) VALUES "
                                     "(1, 'SO-1', 1, 'BG-1', '") +
                             c.order_status + "')");
        QuoteBundle q = pulled_quote(40, "BG-1", 1, "2026-03-02T10:00:00Z");
        q.quote.status = c.pulled;
        // Differs from the stored note, so a kept status can be told from a merge that skipped the
        // whole quotation.
        q.quote.notes = "giao trước 10h";
        ASSERT_TRUE(merge(shared, {q}));
        EXPECT_EQ(text_of(shared, "SELECT status FROM quotes WHERE id = 1"), c.expected);
        EXPECT_EQ(text_of(shared, "SELECT notes FROM quotes WHERE id = 1"), "giao trước 10h") << "the edit is taken";
    }
}

}  // namespace
}  // namespace zarem::db
