/*
 * Checks how catalog items pulled from the cloud are merged into the local table: which local row
 * each one lands on, which values are stored, and what is kept when the local copy is newer. Most
 * tests go through the whole master-data merge and read the result back as joined text; one calls
 * the catalog step directly to see its lookup tables. The stored map from SKU to cloud id, the
 * reduced values for the sales role and the stock held by unsent orders are covered as well.
 */
#include "db/b2b_ops/sync_local/merge_catalog.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "db/b2b_ops/sync_local/merge_master.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

// A pulled item carries its cloud id in id, not in cloud_id; the merge has to find or create the
// local id. The default date is later than the older local dates used below and earlier than those
// of the edited rows.
CatalogItem pulled_item(std::int64_t cloud_id, std::string sku, std::string name,
                        std::string updated_at = "2026-03-01T10:00:00Z") {
    CatalogItem i;
    i.id = cloud_id;
    i.sku = std::move(sku);
    i.name = std::move(name);
    i.updated_at = std::move(updated_at);
    return i;
}

// Runs the full merge with every other kind of data left empty, so its transaction and its
// handling of the SKU map are exercised too.
Result<MasterMergeCounts> merge_items(const SharedDatabase& shared, std::vector<CatalogItem> items,
                                      bool sales = false) {
    PulledMasterData data;
    data.catalog_items = std::move(items);
    data.restrict_to_sales = sales;
    return merge_cloud_master_data_into_local(shared, data);
}

// "id:cloud_id:sku:name" of every item, ascending id.
std::string items_of(const SharedDatabase& shared) {
    // The outer COALESCE turns an empty table into an empty string, since group_concat over no
    // rows gives NULL. A row without a cloud id shows '-'.
    return text_of(shared,
                   "SELECT COALESCE(group_concat(r, ' | '), '') FROM (SELECT id || ':' || COALESCE(cloud_id, '-') "
                   "|| ':' || sku || ':' || name AS r FROM catalog_items ORDER BY id)");
}

std::string stored_map(const SharedDatabase& shared) {
    return text_of(shared, "SELECT value FROM app_meta WHERE key = 'cloud_catalog_sku_id_map'");
}

TEST(MergeCatalog, MatchingAndTheCloudIdMoves) {
    struct Case {
        const char* name;
        const char* locals;  // VALUES of (id, cloud_id, sku, name, updated_at)
        CatalogItem pulled;
        const char* expected;
    };
    // The order of the search is cloud id, then trimmed SKU in any case, then name, but the name
    // only when the pulled item has no SKU. A match by name also takes the pulled blank SKU: local
    // 'MK-1' becomes "1:5::Máy khoan". When the newer local row wins, it still takes the new cloud
    // id, as 4 becomes 9 in the second case.
    const Case cases[] = {
        {"a new cloud id found by SKU (case and blanks) takes the row",
         "(1, NULL, 'MAY-01', 'Máy khoan', '2026-01-01T00:00:00Z'), (2, 4, 'KHAC', 'Khác', '')",
         pulled_item(9, "  may-01 ", "Máy khoan mới"), "1:9:may-01:Máy khoan mới | 2:4:KHAC:Khác"},
        {"a newer local item found by SKU keeps its values; the new cloud id replaces its old one",
         "(1, 4, 'MAY-01', 'Máy khoan', '2026-05-01T00:00:00Z'), (2, NULL, 'KHAC', 'Khác', '')",
         pulled_item(9, "MAY-01", "Máy khoan mới"), "1:9:MAY-01:Máy khoan | 2:-:KHAC:Khác"},
        {"a SKU matching no local SKU is inserted although an item without SKU has the name",
         "(1, NULL, '', 'Máy khoan', '')", pulled_item(5, "MK-2", "Máy khoan"),
         "1:-::Máy khoan | 2:5:MK-2:Máy khoan"},
        {"an item without SKU is found by name, items without SKU first",
         "(1, NULL, 'MK-1', 'Máy khoan', ''), (2, NULL, '', 'MÁY KHOAN', '')", pulled_item(5, "", "máy khoan"),
         "1:-:MK-1:Máy khoan | 2:5::máy khoan"},
        {"an item without SKU falls back to any item of that name", "(1, NULL, 'MK-1', 'Máy khoan', '')",
         pulled_item(5, "", "Máy khoan"), "1:5::Máy khoan"},
        {"the cloud id decides before the SKU", "(1, 5, 'CU', 'Tên cũ', ''), (2, NULL, 'MOI', 'Khác', '')",
         pulled_item(5, "MOI", "Tên mới"), "1:5:MOI:Tên mới | 2:-:MOI:Khác"},
        {"an item found nowhere is inserted; a newer local item keeps its own link",
         "(1, 5, 'A', 'A', '2030-01-01T00:00:00Z')", pulled_item(6, "B", "B"), "1:5:A:A | 2:6:B:B"},
        {"without SKU and name the pulled item is skipped", "(1, NULL, 'A', 'A', '')", pulled_item(5, " ", " "),
         "1:-:A:A"},
    };
    for (const Case& c : cases) {
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        // Dates are compared as text when rows are marked as edited, so '2026-05-01T00:00:00Z' and
        // the 2030 date qualify, while '' and the January date do not.
        exec(shared, std::string("INSERT INTO catalog_items (id, cloud_id, sku, name, updated_at) VALUES ") +
                         c.locals);
        // The newer local items hold an edit made here.
        test_sync::mark_edited_here(shared, "catalog_items", "updated_at >= '2026-05'");
        auto counts = merge_items(shared, {c.pulled});
        ASSERT_TRUE(counts) << c.name << ": " << counts.error().full_text();
        EXPECT_EQ(items_of(shared), c.expected) << c.name;
    }
}

// Two pulled items in one merge: the first moves row 1 from cloud item 9 to
// 10, so cloud item 9 (now SKU B) must find row 2 by its SKU, not row 1
// through the link row 1 no longer has.
TEST(MergeCatalog, ACloudIdMovedWithinOneMergeEndsOnOneRow) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, "INSERT INTO catalog_items (id, cloud_id, sku, name, updated_at) VALUES "
                 "(1, 9, 'A', 'A', ''), (2, NULL, 'B', 'B', '')");
    // Cloud item 9 is now SKU B; A became cloud item 10.
    ASSERT_TRUE(merge_items(shared, {pulled_item(10, "A", "A"), pulled_item(9, "B", "B")}));
    // With a stale link from 9 to row 1, SKU B would have been written over row 1 and row 2 left
    // without a cloud id.
    EXPECT_EQ(items_of(shared), "1:10:A:A | 2:9:B:B");
}

// The same pull runs once per role. For sales, the cost, sourcing cost, cost date and supplier of
// a new item are not stored, while its prices and stock are.
TEST(MergeCatalog, PulledValuesAndTheSalesRole) {
    for (const bool sales : {false, true}) {
        SCOPED_TRACE(sales ? "sales" : "manager");
        test::TempDataDir dir;
        SharedDatabase shared = test::open_test_database(dir);
        exec(shared,
             "INSERT INTO suppliers (id, cloud_id, name) VALUES (3, 70, 'NCC');"
             "INSERT INTO catalog_items (id, cloud_id, sku, name, preferred_supplier_id, cost_price, updated_at) "
             "VALUES (1, 8, 'CU', 'Cũ', 3, 50, '')");
        // Cloud id 7 and its SKU match nothing, so this item is inserted and shows the defaults:
        // texts are trimmed and the blank unit becomes "Cái".
        CatalogItem fresh = pulled_item(7, " MK ", " Máy ");
        fresh.unit = "  ";
        fresh.cost_price = 1200;
        // Negative values are not all treated alike: sourcing cost -4 and floor price -3 become 0,
        // but sell price -10 and stock -2 are stored as they are.
        fresh.latest_sourcing_cost = -4;
        fresh.cost_updated_at = " 2026-02-02 ";
        fresh.sell_price = -10;
        fresh.floor_price = -3;
        fresh.stock_qty = -2;
        // SQLite stores a bound NaN as NULL, which would turn the whole joined string below into
        // NULL. The merge has to make it 0 first.
        fresh.reserved_qty = std::nan("");
        fresh.min_stock_qty = 1.5;
        // This is the supplier's cloud id; the stored link must be the local id 3.
        fresh.preferred_supplier_id = 70;
        fresh.custom_fields = {{"brand", "Bosch"}};
        CatalogItem update = pulled_item(8, "CU", "Cũ mới");
        update.cost_price = 99;
        update.preferred_supplier_id = 71;  // not here: the local link stays
        ASSERT_TRUE(merge_items(shared, {fresh, update}, sales));
        EXPECT_EQ(text_of(shared,
                          "SELECT sku || '|' || name || '|' || unit || '|' || cost_price || '|' || "
                          "latest_sourcing_cost || '|' || cost_updated_at || '|' || sell_price || '|' || floor_price "
                          "|| '|' || stock_qty || '|' || reserved_qty || '|' || min_stock_qty || '|' || "
                          "COALESCE(preferred_supplier_id, '-') || '|' || custom_fields FROM catalog_items "
                          "WHERE cloud_id = 7"),
                  sales ? "MK|Máy|Cái|0|0||-10|0|-2.0|0.0|1.5|-|{\"brand\":\"Bosch\"}"
                        : "MK|Máy|Cái|1200|0|2026-02-02|-10|0|-2.0|0.0|1.5|3|{\"brand\":\"Bosch\"}");
        // The existing row's cost goes from 50 to 99 for a manager but to 0 for sales, so a cost
        // already held here is cleared as well. The supplier link 3 stays for both roles.
        EXPECT_EQ(text_of(shared, "SELECT cost_price || '|' || COALESCE(preferred_supplier_id, '-') FROM "
                                  "catalog_items WHERE id = 1"),
                  sales ? "0|3" : "99|3");
    }
}

TEST(MergeCatalog, StoredSkuMapIsWrittenOnlyOnAChange) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    // Not JSON: replaced by the pulled items' keys.
    exec(shared, "INSERT INTO app_meta (key, value) VALUES ('cloud_catalog_sku_id_map', 'hỏng')");
    // " Ab-1 " and "AB-1" share the key "ab-1", and the later item wins with id 4. An item without
    // a SKU or with id 0 adds no key.
    ASSERT_TRUE(merge_items(shared, {pulled_item(3, " Ab-1 ", "A"), pulled_item(4, "AB-1", "A2"),
                                     pulled_item(5, "", "Không SKU"), pulled_item(0, "X", "No id")}));
    EXPECT_EQ(parse_catalog_sku_id_map_json(stored_map(shared)),
              (std::unordered_map<std::string, std::int64_t>{{"ab-1", 4}}));

    // The same pull again: the value is left exactly as it is.
    exec(shared, "UPDATE app_meta SET value = '{ \"ab-1\" : 4 }' WHERE key = 'cloud_catalog_sku_id_map'");
    ASSERT_TRUE(merge_items(shared, {pulled_item(4, "ab-1", "A2")}));
    // The odd spacing is the probe: a rewrite of the same map would be likely to change the text,
    // so the raw string is compared and not the parsed map.
    EXPECT_EQ(stored_map(shared), "{ \"ab-1\" : 4 }");

    // A changed id for the key is written; other keys stay.
    ASSERT_TRUE(merge_items(shared, {pulled_item(9, "AB-1", "A9"), pulled_item(10, "c", "C")}));
    EXPECT_EQ(parse_catalog_sku_id_map_json(stored_map(shared)),
              (std::unordered_map<std::string, std::int64_t>{{"ab-1", 9}, {"c", 10}}));

    // No pulled items: nothing is read or written.
    exec(shared, "UPDATE app_meta SET value = 'x' WHERE key = 'cloud_catalog_sku_id_map'");
    ASSERT_TRUE(merge_items(shared, {}));
    // The broken value 'hỏng' was replaced earlier by a pull with items. That 'x' survives shows
    // an empty pull does not reach the map.
    EXPECT_EQ(stored_map(shared), "x");
}

// Customers and catalog items share one transaction. The item "OK" comes before the refused "BAD",
// so a commit per item or per kind of data would leave rows behind.
TEST(MergeCatalog, AFailureRollsBackTheCustomersToo) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared,
         "CREATE TRIGGER refuse_item BEFORE INSERT ON catalog_items WHEN NEW.sku = 'BAD' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    PulledMasterData data;
    Customer c;
    // emplace returns a reference to the new value, so id and cloud_id are both 5.
    c.id = c.cloud_id.emplace(5);
    c.name = "Khách";
    data.customers = {c};
    data.catalog_items = {pulled_item(1, "OK", "Ổn"), pulled_item(2, "BAD", "Hỏng")};
    EXPECT_FALSE(merge_cloud_master_data_into_local(shared, data));
    // Appending '' makes each count text; the two are joined, so "00" means that both tables are
    // empty.
    EXPECT_EQ(text_of(shared, "SELECT COUNT(*) || '' FROM customers") +
                  text_of(shared, "SELECT COUNT(*) || '' FROM catalog_items"),
              "00");
}

TEST(MergeCatalog, CountsAndTheLookupForQuotationLines) {
    test::TempDataDir dir;
    SharedDatabase shared = test::open_test_database(dir);
    exec(shared, "INSERT INTO catalog_items (id, sku, name, updated_at) VALUES (1, 'A', 'A', '')");
    auto db = lock_database(shared);
    ASSERT_TRUE(db);
    // Called directly because the full merge returns only counts. This step takes an open
    // database, so the test holds the lock itself.
    auto outcome = merge_pulled_catalog_items(**db, {pulled_item(20, "a", "A"), pulled_item(21, "", ""),
                                                     pulled_item(22, "B", "B")},
                                              false);
    ASSERT_TRUE(outcome) << outcome.error().full_text();
    // The item with neither SKU nor name is skipped: it is not counted and gets no entry in the id
    // map.
    EXPECT_EQ(outcome->processed, 2u);
    EXPECT_EQ(outcome->catalog_id_by_cloud_id, (IdMap{{20, 1}, {22, 2}}));
    // The index also covers rows inserted during the merge, under the lower-case SKU, so later
    // steps can find them without reading the table again.
    EXPECT_EQ(outcome->index.by_sku.at("b").local_id, 2);
}

}  // namespace
}  // namespace zarem::db

namespace zarem::db {
namespace {

// The cloud counts the stock its orders hold; the orders this machine has
// not sent yet hold theirs here on top, whichever copy of the item wins.
TEST(MergeCatalog, ReservedIsTheCloudsCountAndTheUnsentOrdersHere) {
    // The stored figure is the cloud's count plus what the unsent orders hold. SO-1 has a cloud
    // id, so its 2 are not added again; SO-2 adds 3; SO-3 holds another SKU. That gives 2 + 3 = 5,
    // or 0 + 3 = 3, and the old local 7 is dropped in each case.
    struct Case {
        const char* name;
        const char* local_updated_at;
        double cloud_reserved;
        const char* expected;  // name|reserved_qty
    };
    const Case cases[] = {
        {"the cloud's copy wins", "2026-01-01T00:00:00Z", 2, "Máy khoan mới|5.0"},
        {"the local copy is newer", "2099-01-01T00:00:00Z", 2, "Máy khoan|5.0"},
        {"nothing held on the cloud", "2026-01-01T00:00:00Z", 0, "Máy khoan mới|3.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDataDir dir;
        auto shared = test::open_test_database(dir, "reserved.db", StorageMode::Online);
        exec(shared, std::string("INSERT INTO catalog_items (id, cloud_id, sku, name, stock_qty, reserved_qty, "
                                 "updated_at) VALUES (1, 9, 'MK-01', 'Máy khoan', 20, 7, '") +
                         c.local_updated_at +
                         "');"
                         "INSERT INTO sales_orders (id, cloud_id, so_code, status) VALUES "
                         "(1, 41, 'SO-1', 'confirmed'), (2, NULL, 'SO-2', 'confirmed'), (3, NULL, 'SO-3', 'confirmed');"
                         "INSERT INTO sales_order_items (so_id, catalog_item_id, sku, item_name, ordered_qty, "
                         "reserved_qty) VALUES (1, 1, 'MK-01', 'Máy', 2, 2), (2, 1, 'MK-01', 'Máy', 3, 3), "
                         "(3, NULL, 'KHAC', 'Khác', 4, 4)");
        // The newer local copy holds an edit made here.
        test_sync::mark_edited_here(shared, "catalog_items", "updated_at >= '2099'");
        // The pulled date lies between the two local dates, so the name shows which copy won while
        // the reserved quantity must come out the same way for both.
        CatalogItem pulled = pulled_item(9, "MK-01", "Máy khoan mới", "2026-06-01T00:00:00Z");
        pulled.stock_qty = 20;
        pulled.reserved_qty = c.cloud_reserved;
        ASSERT_TRUE(merge_items(shared, {pulled}));
        EXPECT_EQ(text_of(shared, "SELECT name || '|' || reserved_qty FROM catalog_items WHERE id = 1"), c.expected);
    }
}

}  // namespace
}  // namespace zarem::db
