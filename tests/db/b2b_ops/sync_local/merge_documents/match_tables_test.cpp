/*
 * Feeds clashing rows to the tables that tie pulled cloud documents to local rows, and checks
 * which local id comes out. The first two tests seed a temporary database, describe the cloud side
 * in a CloudDocumentTables, then lock the database, build the tables and query them; the quotation
 * test goes one step further, through the links made from those tables. The catalog and partner
 * tests fill their structures by hand and need no database. The last test covers the sourcing keys
 * alone. No state passes from one test to the next.
 */
#include "db/b2b_ops/sync_local/merge_documents/match_tables.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"

#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/merge_documents/sourcing_keys.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;

// Turns a missing match into "none", so hits and misses fit one table of expected texts. The
// result is a std::string, which makes EXPECT_EQ against a const char* compare characters and not
// pointers.
std::string shown(std::optional<std::int64_t> id) { return id ? std::to_string(*id) : "none"; }

TEST(DocumentMatchTables, RepeatedKeysFollowEachTablesRule) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "INSERT INTO customers (id, cloud_id, name, company_name, updated_at) VALUES "
         "(1, 40, 'An Phát', 'Công ty Beta', ''), (2, NULL, ' công ty beta ', 'An Phát', ''),"
         "(3, 41, 'Cường', '', '');"
         "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'SKU-A', 'Máy bơm'), (2, ' sku-a ', 'Máy khác'),"
         "(3, '', ' MÁY BƠM '), (4, '  ', 'Van');"
         "INSERT INTO quotes (id, quote_code, version, issue_date) VALUES (1, 'BG-1', 2, ''), (2, ' BG-1 ', 2, ''),"
         "(3, 'BG-2', 0, ''), (4, 'BG-3', 3, ''), (5, 'BG-3', 1, ''), (6, 'BG-4', -2, '');"
         "INSERT INTO quote_items (id, quote_id, sort_order, sku, item_name) VALUES "
         "(1, 1, 2, 'X', 'Dòng sau'), (2, 1, 1, ' x ', 'Dòng trước'), (3, 2, 0, 'X', 'Khác báo giá'),"
         "(4, 1, 3, '', ' dòng TRƯỚC ')");
    CloudDocumentTables pulled;
    // Cloud id 77 reaches item 1 by way of the trimmed SKU. The text for 79 equals the name of
    // item 4, whose own SKU is blank, so it must not match.
    pulled.catalog_sku_by_cloud_id = {{77, " SKU-A"}, {78, "KHÔNG-CÓ"}, {79, "van"}};
    // No quote seeded above has a cloud id, so these refs can resolve by code and version alone.
    // For example, 93 asks for BG-4 version 1 and finds quote 6, whose stored -2 counts as 1.
    pulled.quote_refs = {{90, {"BG-2", 1}}, {91, {" BG-1", 2}}, {92, {"BG-9", 1}}, {93, {"BG-4", 1}}};

    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    auto built = build_document_match_tables(**db, pulled);
    // An ASSERT leaves the test at once, so a failed build is never dereferenced as tables below.
    ASSERT_TRUE(built) << built.error().full_text();
    const DocumentMatchTables& t = *built;
    // Gives "version/local id", so one text checks both which version won and which row holds it:
    // BG-1 has version 2 in quotes 1 and 2 and yields "2/2".
    const auto latest = [&](const std::string& code) {
        const auto it = t.latest_quote_by_code.find(code);
        if (it == t.latest_quote_by_code.end()) return std::string("none");
        return std::to_string(it->second.version) + "/" + std::to_string(it->second.local_id);
    };
    struct Case {
        const char* name;
        // Filled while the array is built, so all lookups have run before the first expectation is
        // checked.
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {"customer by cloud id", shown(translate(t.customer_by_cloud_id, 41)), "3"},
        {"a company name and a later name alike: the lower id", shown(lookup(t.customer_by_name, "công ty beta")),
         "1"},
        {"a name and a later company name alike: the lower id", shown(lookup(t.customer_by_name, "an phát")), "1"},
        {"an empty company name is no key", shown(lookup(t.customer_by_name, "")), "none"},
        {"SKUs differing in case and blanks: the first", shown(lookup(t.catalog_by_sku, "sku-a")), "1"},
        {"a blank SKU is no key", shown(lookup(t.catalog_by_sku, "")), "none"},
        {"names differing in case and blanks: the first", shown(lookup(t.catalog_by_name, "máy bơm")), "1"},
        {"cloud catalog id through its SKU", shown(translate(t.catalog_by_cloud_id, 77)), "1"},
        {"cloud catalog id of an unknown SKU", shown(translate(t.catalog_by_cloud_id, 78)), "none"},
        {"cloud catalog id whose SKU is only a name here", shown(translate(t.catalog_by_cloud_id, 79)), "none"},
        {"equal code and version: the higher id",
         shown(lookup(t.quote_by_code_version, quote_code_version_key("BG-1", 2))), "2"},
        {"equal versions: the latest is the higher id", latest("BG-1"), "2/2"},
        {"a lower version read later does not replace", latest("BG-3"), "3/4"},
        {"version 0 is version 1", shown(lookup(t.quote_by_code_version, quote_code_version_key("BG-2", 1))), "3"},
        {"a negative version is version 1", latest("BG-4"), "1/6"},
        {"cloud quote through code and version", shown(translate(t.quote_by_cloud_id, 90)), "3"},
        {"cloud quote with a padded code", shown(translate(t.quote_by_cloud_id, 91)), "2"},
        {"cloud quote unknown here", shown(translate(t.quote_by_cloud_id, 92)), "none"},
        {"cloud quote of a negative local version", shown(translate(t.quote_by_cloud_id, 93)), "6"},
        {"quote line by SKU: the first by sort order", shown(lookup(t.quote_item_by_sku, quote_line_key(1, "x"))),
         "2"},
        {"quote line by SKU of another quote", shown(lookup(t.quote_item_by_sku, quote_line_key(2, "x"))), "3"},
        {"quote line by name: the first by sort order",
         shown(lookup(t.quote_item_by_name, quote_line_key(1, "dòng trước"))), "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

// A pulled order names its quotation by the cloud's id. The local row
// linked to that id is the one; a row of the same code and version linked
// to another cloud id, or never sent from here while another user's row
// holds the code there, is another document; and a cloud id this
// installation cannot place is never guessed from the order's code, which
// another user's quotation may hold.
TEST(DocumentMatchTables, AnOrderLinksTheQuotationTheCloudNamesByItsIdOnly) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Quotes 1, 2 and 4 are linked to cloud ids, 3 and 5 are not. That difference decides whether
    // a matching code may be used: BG-7 may tie to quote 3, while BG-8 pulled as #80 may not tie
    // to quote 4, which belongs to #8.
    exec(shared,
         "INSERT INTO quotes (id, cloud_id, quote_code, version, issue_date) VALUES "
         "(1, 5, 'BG-5', 1, ''), (2, 3, 'BG-3', 1, ''), (3, NULL, 'BG-7', 1, ''), (4, 8, 'BG-8', 1, ''),"
         "(5, NULL, 'BG-9', 1, '')");
    CloudDocumentTables pulled;
    // Cloud #5 now reads BG-6 there (renumbered after this copy linked it);
    // #30 holds BG-3 there, the code a local row linked to #3 carries; #7
    // is BG-7, never linked here; #80 holds BG-8 under another id.
    pulled.quote_refs = {{5, {"BG-6", 1}}, {30, {"BG-3", 1}}, {7, {"BG-7", 1}}, {80, {"BG-8", 1}}};
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    auto built = build_document_match_tables(**db, pulled);
    ASSERT_TRUE(built) << built.error().full_text();
    const OrderMergeLinks links = order_merge_links(*built);
    struct Case {
        const char* name;
        // An absent id and an unknown id are different inputs. With the same code BG-9, nullopt
        // falls back to the code and finds quote 5, while 99 gives none.
        std::optional<std::int64_t> cloud_quote_id;
        const char* quote_code;
        const char* expected;
    };
    const Case cases[] = {
        {"the row linked to the id, whatever code the cloud reads now", 5, "BG-6.1", "1"},
        {"a row linked to the id not among this run's refs", 3, "BG-3.1", "2"},
        {"the code of a row linked to another id is another document", 30, "BG-3.1", "none"},
        {"a row never linked, of the code and version the cloud reads", 7, "BG-7.1", "3"},
        {"a row of the code linked to another id", 80, "BG-8.1", "none"},
        {"an id unknown here is not guessed from a bare code", 99, "BG-9", "none"},
        {"no id: the bare code", std::nullopt, "BG-9", "5"},
        {"nothing", std::nullopt, "", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(links.quote(c.cloud_quote_id, c.quote_code)), c.expected) << c.name;
}

TEST(DocumentMatchTables, CatalogItemOfAPulledLine) {
    // The keys are entered already trimmed and in lower case, the form the lookups expect; the raw
    // spellings in the cases must be normalised by the function under test.
    DocumentMatchTables t;
    t.catalog_by_cloud_id = {{77, 1}};
    t.catalog_by_sku = {{"sku-b", 2}};
    t.catalog_by_name = {{"van bi", 3}, {"máy bơm", 4}};
    struct Case {
        const char* name;
        std::optional<std::int64_t> cloud_id;
        const char* sku;
        const char* item_name;
        const char* expected;
    };
    // In the first case the cloud id, SKU and name point to items 1, 2 and 3 in turn, so the id
    // returned shows which step decided. Each later case removes or spoils the stronger key, and
    // the next one takes over.
    const Case cases[] = {
        {"by cloud id first", 77, "SKU-B", "Van bi", "1"},
        {"unknown cloud id: by SKU", 99, " sku-B ", "Van bi", "2"},
        {"unknown SKU: by name", std::nullopt, "SKU-Z", " VAN BI ", "3"},
        {"blank SKU: by name", std::nullopt, "  ", "Máy Bơm", "4"},
        {"nothing known", 99, "SKU-Z", "Khác", "none"},
        {"nothing given", std::nullopt, "", "", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(resolve_local_catalog_item_id(t, c.cloud_id, c.sku, c.item_name)), c.expected) << c.name;
}

TEST(DocumentMatchTables, PartnerKeysPassOverRowsLinkedElsewhere) {
    PartnerMatchIndex index;
    // Rows 1 and 2 share tax code, phone and e-mail and differ in their link: row 1 belongs to
    // cloud key 20, row 2 is free. Row 3 has nothing but a name, so only the name step can find
    // it.
    index_partner_row_for_matching(index, 1, 20, "A", "", "0101", "0909", "a@x.vn", "");
    index_partner_row_for_matching(index, 2, std::nullopt, "B", "", "0101", " 0909 ", "A@X.VN", "");
    index_partner_row_for_matching(index, 3, std::nullopt, "Chỉ tên", "", "", "", "", "");
    struct Case {
        const char* name;
        std::optional<std::int64_t> cloud_key;
        const char* tax, *phone, *email, *person, *company;
        const char* expected;
    };
    // Key 21 must skip row 1, which is linked to 20, and go on to row 2 under the same tax code.
    // Without a cloud key there is no link to conflict with, so row 1 is taken although it is
    // linked.
    const Case cases[] = {
        {"own cloud id", 20, "", "", "", "", "", "1"},
        {"tax code of a row linked elsewhere: the next free row", 21, "0101", "", "", "", "", "2"},
        {"tax code, same cloud key: the first row", 20, " 0101 ", "", "", "", "", "1"},
        {"no cloud key: the first row", std::nullopt, "0101", "", "", "", "", "1"},
        {"phone compared trimmed", 21, "", "0909", "", "", "", "2"},
        {"e-mail without case", 21, "", "", "a@X.vn", "", "", "2"},
        {"name alone matches a row without company", 21, "", "", "", " chỉ TÊN ", "", "3"},
        {"name with a company does not", 21, "", "", "", "Chỉ tên", "Cty", "none"},
        {"nothing to match on", 21, "", "", "", "", "", "none"},
    };
    for (const Case& c : cases) {
        // The call takes person and company first, while Case lists tax, phone and e-mail first.
        // All five are const char*, so a swapped pair would still compile and quietly test the
        // wrong key.
        EXPECT_EQ(shown(find_partner_match(index, c.cloud_key, c.person, c.company, c.tax, c.phone, c.email)),
                  c.expected)
            << c.name;
    }
}

TEST(SourcingKeys, QuantitiesCompareToTheThousandth) {
    struct Case {
        double qty;
        std::int64_t expected;
    };
    // The key is the quantity in thousandths, rounded to nearest: 3.0002 becomes 3000.2 and then
    // 3000, 3.0009 becomes 3001. Negative values end at 0 and huge ones at INT64_MAX, while
    // infinity and NaN get 1000, the key of quantity 1.
    const Case cases[] = {
        {3.0, 3000},   {3.0002, 3000}, {3.0009, 3001},   {2.0004, 2000}, {2.0006, 2001}, {-4.0, 0},
        {0.0, 0},      {1e300, INT64_MAX}, {std::numeric_limits<double>::infinity(), 1000},
        {std::numeric_limits<double>::quiet_NaN(), 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(sourcing_quantity_key(c.qty), c.expected) << c.qty;
    // A SKU of blanks counts as missing, so the item name becomes the key; when a SKU is present,
    // the name plays no part.
    EXPECT_EQ(sourcing_line_key("  ", " Van BI "), "van bi");
    EXPECT_EQ(sourcing_line_key(" SKU-1 ", "Van"), "sku-1");
    // Without a line key the whole request key stays empty, even though a quantity is given, so
    // unnamed requests don't get a key made of the quantity alone.
    EXPECT_EQ(sourcing_request_key("", 1, "", ""), "");
    // Both quantities give 3000, the date is trimmed, and the note is compared without blanks or
    // case, so the two requests share one key.
    EXPECT_EQ(sourcing_request_key("van", 3.0002, " 2026-05-01 ", " Gấp "),
              sourcing_request_key("van", 3.0, "2026-05-01", "gấp"));
}

}  // namespace
}  // namespace zarem::db
