// The sourcing-request group of the document merge, through its entry.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_merge::pulled_request;
using test_sync::exec;
using test_sync::text_of;

// "id:cloud_id:quote_id:quote_item_id:sku" of every request, ascending id.
std::string requests_of(const SharedDatabase& shared) {
    // NULL ids print as "-", while an empty sku prints as nothing after the last colon.
    // group_concat over no rows gives NULL, so the outer COALESCE turns an empty table into "",
    // which the cases expecting a skipped request compare against. The inner ORDER BY puts the
    // rows in id order.
    return text_of(shared,
                   "SELECT COALESCE(group_concat(r, ' | '), '') FROM (SELECT id || ':' || COALESCE(cloud_id, '-') "
                   "|| ':' || COALESCE(quote_id, '-') || ':' || COALESCE(quote_item_id, '-') || ':' || sku AS r "
                   "FROM sourcing_requests ORDER BY id)");
}

// Holds one temporary database and one pull per test. A test fills pulled and the local rows
// first, then calls merge, which reads both and leaves its rejected rows in set_aside.
class MergeSourcing : public ::testing::Test {
protected:
    // Also called by the table-driven tests at the top of each case, so it has to undo a previous
    // setup as well. The old database handle is let go before dir is replaced, because replacing
    // dir destroys the directory the database lives in.
    void SetUp() override {
        shared = {};
        pulled = {};
        dir = std::make_unique<test::TempDataDir>();
        shared = test::open_test_database(*dir);
        // Two versions of BG-1, the second the latest; a line of each.
        exec(shared,
             "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (1, 'BG-1', 1, ''), (2, 'BG-1', 2, ''),"
             "(3, 'BG-2', 1, '');"
             "INSERT INTO quote_items (id, quote_id, sku, item_name) VALUES (11, 1, 'VAN', 'Van'), "
             "(21, 2, 'VAN', 'Van'), (22, 2, '', 'Ống mềm'), (31, 3, 'BOM', 'Bơm')");
    }

    // Replaces just the requests of the pull; quote_refs and sourcing_requesters stay as the test
    // set them. The two role arguments are always opposite here: sales, or else purchasing.
    // set_aside is emptied first, so after a call it describes that run alone.
    Result<std::uint64_t> merge(std::vector<SourcingRequest> requests, bool sales = false) {
        pulled.sourcing_requests = std::move(requests);
        set_aside.clear();
        return merge_cloud_documents_into_local(shared, pulled, sales, !sales, &set_aside);
    }

    // Declared before shared on purpose: members are destroyed in reverse order, so the database
    // handle goes before its directory.
    std::unique_ptr<test::TempDataDir> dir;
    SharedDatabase shared;
    CloudDocumentTables pulled;
    SetAsideRows set_aside;
};

// A quotation's cloud id leads through quote_refs to a code and a version: 501 means BG-1 version
// 1, hence local quotation 1. Without a usable reference the code alone decides and the highest
// version wins, hence local quotation 2. The request's line is then looked up inside the chosen
// quotation only.
TEST_F(MergeSourcing, QuotationIsFoundByCloudIdThenByTheLatestVersionOfItsCode) {
    pulled.quote_refs = {{501, {"BG-1", 1}}, {503, {"BG-2", 1}}};
    struct Case {
        const char* name;
        // An id of 0 counts as no id, just like an empty optional: with a blank code it makes the
        // request standalone. A nonzero id that cannot be resolved, such as 598 with a blank code,
        // gets the request skipped instead of stored without its quotation.
        std::optional<std::int64_t> cloud_quote;
        const char* quote_code;
        const char* sku;
        const char* expected;  // the stored row, or "" when skipped
    };
    const Case cases[] = {
        {"by cloud id, its own version", 501, "BG-1", "VAN", "1:70:1:11:VAN"},
        {"cloud id unknown here: the latest version of the code", 599, " BG-1 ", "VAN", "1:70:2:21:VAN"},
        {"no cloud id: the latest version of the code", 0, "BG-1", "van ", "1:70:2:21:van"},
        {"line by item name when the SKU is blank", 0, "BG-1", "", "1:70:2:22:"},
        {"a quotation with no local row is skipped", 0, "BG-XOA", "VAN", ""},
        {"an unknown cloud id without a code is skipped", 598, "", "VAN", ""},
        {"standalone: no quotation link", 0, "", "VAN", "1:70:-:-:VAN"},
        {"a line of another quotation is not taken", 503, "BG-2", "VAN", "1:70:3:-:VAN"},
    };
    for (const Case& c : cases) {
        SetUp();
        // SetUp has just emptied pulled, so the references must be given again for every case.
        pulled.quote_refs = {{501, {"BG-1", 1}}, {503, {"BG-2", 1}}};
        SourcingRequest r = pulled_request(70, c.sku);
        r.quote_id = c.cloud_quote;
        r.quote_code = c.quote_code;
        r.item_name = std::string(c.sku).empty() ? " ống MỀM " : "Van";
        auto processed = merge({r});
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        // expected[0] is the terminating zero of an empty string, so a skipped request must count
        // 0 and a stored one 1.
        EXPECT_EQ(*processed, c.expected[0] ? 1u : 0u) << c.name;
        EXPECT_EQ(requests_of(shared), c.expected) << c.name;
    }
}

// Each case puts local rows in place, then pulls cloud request 70 for VAN. A match shows as cloud
// id 70 on an existing row; a miss shows as a new row with the next id. On a quotation the
// quotation and SKU suffice, while a standalone request must also agree in quantity, needed-by
// date and public note.
TEST_F(MergeSourcing, RequestsWithoutCloudIdAreFoundByTheirKeys) {
    struct Case {
        const char* name;
        const char* local;  // VALUES (id, cloud_id, quote_id, sku, item_name, requested_qty, needed_by, public_note)
        std::optional<std::int64_t> quote;
        const char* quote_code;
        double qty;
        const char* expected;
    };
    // For quantities, 3.0002 matches 3.0 but 3.0009 does not, although it is less than 0.001 away.
    // The results agree with rounding to three decimals, 3.000 against 3.001, and not with a plain
    // tolerance of 0.001. In the last case row 1 fits the quotation line, yet row 2 already holds
    // cloud id 70 and is the one rewritten, from KHAC to VAN.
    const Case cases[] = {
        {"a local request for a quotation line, pushed without its cloud id, gets it",
         "(1, NULL, 2, ' van ', 'Van', 9, '', '')", 0, "BG-1", 1, "1:70:2:21:VAN"},
        {"the quantity does not matter on a quotation line", "(1, NULL, 2, 'VAN', 'Van', 2, 'x', 'y')", 0, "BG-1",
         7, "1:70:2:21:VAN"},
        {"standalone: a quantity to the thousandth matches", "(1, NULL, NULL, 'VAN', 'Van', 3.0, ' 2026-05-01 ', "
                                                             "'GẤP')",
         std::nullopt, "", 3.0002, "1:70:-:-:VAN"},
        {"standalone: a quantity beyond the thousandth does not",
         "(1, NULL, NULL, 'VAN', 'Van', 3.0, '2026-05-01', 'gấp')", std::nullopt, "", 3.0009,
         "1:-:-:-:VAN | 2:70:-:-:VAN"},
        {"standalone: two alike, the lower id is matched",
         "(1, NULL, NULL, 'VAN', 'Van', 3, '2026-05-01', 'gấp'), (2, NULL, NULL, 'VAN', 'Van', 3, '2026-05-01', "
         "'gấp')",
         std::nullopt, "", 3, "1:70:-:-:VAN | 2:-:-:-:VAN"},
        {"a request of a quotation never matches a standalone one",
         "(1, NULL, NULL, 'VAN', 'Van', 1, '', '')", 0, "BG-1", 1, "1:-:-:-:VAN | 2:70:2:21:VAN"},
        {"by cloud id before any key", "(1, NULL, 2, 'VAN', 'Van', 1, '', ''), (2, 70, NULL, 'KHAC', 'Khác', 1, '', '')",
         0, "BG-1", 1, "1:-:2:-:VAN | 2:70:2:21:VAN"},
    };
    for (const Case& c : cases) {
        SetUp();
        exec(shared, std::string("INSERT INTO sourcing_requests (id, cloud_id, quote_id, sku, item_name, "
                                 "requested_qty, needed_by, public_note) VALUES ") +
                         c.local);
        SourcingRequest r = pulled_request(70, "VAN");
        r.quote_id = c.quote;
        r.quote_code = c.quote_code;
        r.requested_qty = c.qty;
        // The date and note are the same for all cases, so each local row decides whether they
        // agree. The first standalone case stores the date with blanks around it and the note in
        // capitals, and still has to match.
        r.needed_by = "2026-05-01";
        r.public_note = "Gấp";
        auto processed = merge({r});
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        EXPECT_EQ(requests_of(shared), c.expected) << c.name;
    }
}

// The second request has no cloud id, so it can only be found by quotation 2 and SKU VAN. It must
// therefore see the row that the first request wrote earlier in the same run. Both count as
// processed although one row results, and the missing cloud id of the second must not erase the 70
// already stored.
TEST_F(MergeSourcing, TwoPulledRequestsOfOneLineBecomeOneRow) {
    SourcingRequest first = pulled_request(70, "VAN");
    first.quote_code = "BG-1";
    SourcingRequest unkeyed = first;
    unkeyed.id = 0;
    unkeyed.cloud_id.reset();
    unkeyed.updated_at = "2026-03-02T00:00:00Z";
    unkeyed.unit = "Chiếc";
    auto processed = merge({first, unkeyed});
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(*processed, 2u);
    EXPECT_EQ(requests_of(shared), "1:70:2:21:VAN");
    EXPECT_EQ(text_of(shared, "SELECT unit FROM sourcing_requests"), "Chiếc");
}

// A local request linked to a cloud request is that request alone: another
// cloud request of the same quotation line is another row, and the linked
// one keeps its link and values.
TEST_F(MergeSourcing, ALinkedLocalRequestIsNeverTakenOverByAnotherCloudRequest) {
    // Row 1 agrees with the pulled request on quotation and line, so only its own cloud id 60
    // keeps the key lookup from choosing it.
    exec(shared, "INSERT INTO sourcing_requests (id, cloud_id, quote_id, quote_item_id, sku, item_name, unit, "
                 "updated_at) VALUES (1, 60, 2, 21, 'VAN', 'Hàng VAN', 'Giữ', '2026-01-01T00:00:00Z')");
    SourcingRequest other = pulled_request(70, "VAN");
    other.quote_code = "BG-1";
    auto processed = merge({other});
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(requests_of(shared), "1:60:2:21:VAN | 2:70:2:21:VAN");
    EXPECT_EQ(text_of(shared, "SELECT unit FROM sourcing_requests WHERE id = 1"), "Giữ");
}

// A request whose write breaks a key of this file is set aside alone; the
// rest lands, the bystander is untouched, and the next run tries it again.
TEST_F(MergeSourcing, ARequestThisFileCannotTakeIsSetAsideAlone) {
    // The index is made by the test to force a conflict; its WHERE leaves empty notes out, so
    // requests without a note cannot collide. The clashing request belongs to quotation 2 and row
    // 1 to none, so they are not matched as the same request and the insert runs into the index.
    exec(shared, "CREATE UNIQUE INDEX one_note ON sourcing_requests(public_note) WHERE public_note != '';"
                 "INSERT INTO sourcing_requests (id, sku, item_name, public_note) VALUES (1, 'X', 'X', 'gấp')");
    SourcingRequest clash = pulled_request(70, "VAN");
    clash.quote_code = "BG-1";
    clash.public_note = "gấp";
    SourcingRequest fine = pulled_request(71, "BOM");
    fine.quote_code = "BG-2";
    // The second run finds request 71 by its cloud id and updates row 2, so the table looks the
    // same after both runs. The clashing request left no row behind and is reported again, and
    // only the stored one is counted.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "the next run" : "the first run");
        auto processed = merge({clash, fine});
        ASSERT_TRUE(processed) << processed.error().full_text();
        EXPECT_EQ(*processed, 1u);
        EXPECT_EQ(requests_of(shared), "1:-:-:-:X | 2:71:3:31:BOM");
        // An entry holds the group's label, the SKU that identifies the request, and the reason,
        // which names the column at fault.
        EXPECT_EQ(set_aside, (SetAsideRows{{"Yêu cầu tìm nguồn hàng", "VAN",
                                            "cột `public_note` của bảng Yêu cầu tìm nguồn hàng đã thuộc về một dòng "
                                            "khác trên máy này"}}));
    }
}

// Both roles pull the same fully filled request into a fresh database. For sales the supplier,
// cost and vendor quote columns must end at their empty values, "[]" for the JSON, while selling
// price, floor price and status are stored for both. For purchasing, cloud supplier 50 is stored
// as local id 1.
TEST_F(MergeSourcing, SalesNeverStoresThePurchasingSide) {
    for (const bool sales : {true, false}) {
        SetUp();
        exec(shared, "INSERT INTO suppliers (id, cloud_id, name) VALUES (1, 50, 'NCC')");
        SourcingRequest r = pulled_request(70, "VAN");
        r.supplier_id = 50;
        r.supplier_name = " NCC Thép ";
        r.cost_price = 1'500'000;
        r.vendor_quote_ref = "BG-NCC-1";
        r.vendor_quotes_json = R"([{"supplier":"NCC","cost":1500000}])";
        r.suggested_sell_price = 2'000'000;
        r.floor_price = 1'800'000;
        r.status = SourcingStatus::Priced;
        auto processed = merge({r}, sales);
        const char* role = sales ? "sales" : "purchasing";
        ASSERT_TRUE(processed) << role << ": " << processed.error().full_text();
        // Only supplier_id is wrapped in COALESCE. In SQLite a NULL in a concatenation makes the
        // whole text NULL, so the comparison also requires the other columns to hold real values.
        EXPECT_EQ(text_of(shared, "SELECT COALESCE(supplier_id, '-') || '/' || supplier_name || '/' || cost_price "
                                  "|| '/' || vendor_quote_ref || '/' || vendor_quotes_json || '/' || "
                                  "suggested_sell_price || '/' || floor_price || '/' || status FROM sourcing_requests"),
                  sales ? "-//0//[]/2000000/1800000/priced"
                        : R"(1/NCC Thép/1500000/BG-NCC-1/[{"supplier":"NCC","cost":1500000}]/2000000/1800000/priced)")
            << role;
    }
}

// Negative amounts become 0, a blank unit becomes "Cái" and blank vendor quotes become an empty
// JSON array. An empty creation time takes the trimmed update time, so both columns end up equal.
TEST_F(MergeSourcing, DefaultsForBlankAndOutOfRangeValues) {
    SourcingRequest r = pulled_request(70, " VAN ");
    r.unit = "  ";
    r.requested_qty = -3;
    r.cost_price = -1;
    r.suggested_sell_price = -2;
    r.vendor_quotes_json = "  ";
    r.created_at = "";
    r.updated_at = " 2026-03-01T10:00:00Z ";
    SourcingRequest undefined = pulled_request(71, "BOM");
    // NaN < 0 is false, so a check for negative values alone would let it through, and SQLite
    // stores a bound NaN as NULL. The result "0.0" shows that it was replaced by zero.
    undefined.requested_qty = std::numeric_limits<double>::quiet_NaN();
    auto processed = merge({r, undefined});
    ASSERT_TRUE(processed) << processed.error().full_text();
    EXPECT_EQ(text_of(shared, "SELECT sku || '/' || unit || '/' || requested_qty || '/' || cost_price || '/' || "
                              "suggested_sell_price || '/' || vendor_quotes_json || '/' || created_at || '/' || "
                              "updated_at FROM sourcing_requests WHERE cloud_id = 70"),
              "VAN/Cái/0.0/0/0/[]/2026-03-01T10:00:00Z/2026-03-01T10:00:00Z");
    EXPECT_EQ(text_of(shared, "SELECT CAST(requested_qty AS TEXT) FROM sourcing_requests WHERE cloud_id = 71"), "0.0");
}

// The requester id follows its own rule, apart from the other columns. A pull that updates the row
// replaces it only with a non-blank id, and a pull that loses to a newer local edit may still fill
// a blank one. The item name beside it in the expected text shows which of the two happened.
TEST_F(MergeSourcing, RequesterIdIsFilledButNeverBlanked) {
    struct Case {
        const char* name;
        const char* local_requester;
        const char* local_cloud_id;
        const char* local_updated_at;
        const char* pulled_requester;  // nullptr: none in the pull
        const char* expected;
    };
    // The pulled request is dated 2026-06-01, between these two, so the local date decides which
    // side is newer.
    const char* older = "2026-01-01T00:00:00Z";
    const char* newer = "2026-12-01T00:00:00Z";
    const Case cases[] = {
        {"full update: a pulled id replaces", "cu", "70", older, " moi ", "moi/Hàng mới"},
        {"full update: an empty pull keeps the local id", "cu", "70", older, nullptr, "cu/Hàng mới"},
        {"full update: a blank pull keeps the local id", "cu", "70", older, "  ", "cu/Hàng mới"},
        {"local newer: an empty local id is filled", "", "70", newer, "moi", "moi/Hàng cũ"},
        {"local newer: a blank local id is filled", "  ", "NULL", newer, "moi", "moi/Hàng cũ"},
        {"local newer: a local id stays", "cu", "70", newer, "moi", "cu/Hàng cũ"},
        {"local newer: an empty pull keeps it", "cu", "70", newer, nullptr, "cu/Hàng cũ"},
    };
    for (const Case& c : cases) {
        SetUp();
        exec(shared, std::string("INSERT INTO sourcing_requests (id, cloud_id, sku, item_name, requested_qty, "
                                 "requested_by_id, updated_at) VALUES (1, ") +
                         c.local_cloud_id + ", 'VAN', 'Hàng cũ', 1, '" + c.local_requester + "', '" +
                         c.local_updated_at + "')");
        // The newer local copy holds an edit made here.
        if (std::string(c.local_updated_at) == newer) test_sync::mark_edited_here(shared, "sourcing_requests", "id = 1");
        SourcingRequest r = pulled_request(70, "VAN", "2026-06-01T00:00:00Z");
        r.item_name = "Hàng mới";
        pulled.sourcing_requesters.clear();
        // Requester ids travel beside the requests, keyed by the request's cloud id. With nullptr
        // there is no entry at all, which is a different input from an entry of blanks; neither
        // may clear the local id.
        if (c.pulled_requester) pulled.sourcing_requesters[70] = c.pulled_requester;
        auto processed = merge({r});
        ASSERT_TRUE(processed) << c.name << ": " << processed.error().full_text();
        EXPECT_EQ(text_of(shared, "SELECT requested_by_id || '/' || item_name FROM sourcing_requests"), c.expected)
            << c.name;
        // One case starts with a NULL cloud id on the newer local row. It must be linked to 70
        // even though its item name is kept.
        EXPECT_EQ(text_of(shared, "SELECT CAST(cloud_id AS TEXT) FROM sourcing_requests"), "70") << c.name;
    }
}

}  // namespace
}  // namespace zarem::db
