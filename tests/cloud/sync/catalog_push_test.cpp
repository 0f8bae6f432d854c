/*
 * Checks the values a catalog push sends and the conversion of pulled rows back into local
 * records, with no database or network involved. For the push, pending stock movements determine
 * both the opening stock of a new cloud item and the value posted for each movement, while an item
 * becomes a record that is serialized to the request body. Whether the cost group belongs in that
 * record depends on the locally changed fields and the cost stamp. Most tests run a table of named
 * cases, and the name is printed when a case fails.
 */
#include "cloud/sync/catalog_push.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "cloud/sync/catalog_pull.h"
#include "cloud/sync/image_upload.h"

namespace zarem::cloud {
namespace {

// The quantity is signed, negative for stock going out. The stock after the movement matters to
// the adjust cases, where it is the counted stock.
db::InventoryMovement movement(MovementKind kind, double qty, std::string reference = {}, double stock_after = 0) {
    db::InventoryMovement m;
    m.movement_type = kind;
    m.qty_delta = qty;
    m.stock_after = stock_after;
    m.reference_code = std::move(reference);
    m.sku = "MK";
    return m;
}

TEST(CatalogPush, OpeningStockOfANewCloudItem) {
    // Order codes and the prefix are given in lower case; " SO-7 " and "DH-99" below must still
    // match, so case and surrounding blanks do not count.
    const SalesOrderReservationKeys so{{"so-7"}, "dh-"};
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double stock;
        std::vector<db::InventoryMovement> pending;
        double expected;
    };
    // The opening stock is the local stock minus the pending movements that count, so 12 with a
    // pending 5 in opens at 7, and 4 with 3 and 1 going out opens at 4 + 3 + 1 = 8. The result is
    // not allowed below 0: 2 - 6 gives 0. A pending adjust gives 0 whatever else is pending, since
    // it posts an absolute count.
    const Case cases[] = {
        {"no pending movement", 12, {}, 12},
        {"stock 12 with a pending in of 5", 12, {movement(MovementKind::In, 5)}, 7},
        {"a pending adjust sends 0", 12, {movement(MovementKind::In, 5), movement(MovementKind::Adjust, 3)}, 0},
        {"stock 2 with a pending in of 6 sends 0", 2, {movement(MovementKind::In, 6)}, 0},
        {"an out adds back", 4, {movement(MovementKind::Out, -3), movement(MovementKind::DeliveryOut, -1)}, 8},
        {"receipts, good returns and swaps count", 10,
         {movement(MovementKind::PoReceipt, 2), movement(MovementKind::ReturnGood, 1),
          movement(MovementKind::RmaSwapOut, -1)},
         8},
        {"reserves and defective returns do not", 10,
         {movement(MovementKind::QuoteReserve, -4), movement(MovementKind::ReturnDefective, 2)}, 10},
        {"a quotation's release counts", 10, {movement(MovementKind::QuoteRelease, 3, "BG-1.2")}, 7},
        {"a sales-order reservation release does not (known code)", 10,
         {movement(MovementKind::QuoteRelease, 3, " SO-7 ")}, 10},
        {"nor one under the settings' prefix", 10, {movement(MovementKind::QuoteRelease, 3, "DH-99")}, 10},
        {"non-finite quantities are left out", 10, {movement(MovementKind::In, inf), movement(MovementKind::In, 1)},
         9},
        {"a remainder below a billionth is 0", 1.0000000001, {movement(MovementKind::In, 1)}, 0},
        {"a local stock that is no number", std::nan(""), {}, 0},
    };
    // This comparison tolerates only a few units in the last place, so a leftover of 1e-10 would
    // fail against 0; the function itself has to drop it.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(catalog_opening_stock(c.stock, c.pending, so), c.expected) << c.name;
}

TEST(CatalogPush, ValuePostedPerMovementKind) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        db::InventoryMovement m;
        std::optional<double> expected;
    };
    // Ordinary kinds post the size of the change, a defective return keeps its sign, and an adjust
    // posts the stock after it: a change of -3 that leaves 7 posts 7. No value means there is
    // nothing valid to post, which differs from 0: an adjust to 0 is a real count, an out of 0 is
    // not.
    const Case cases[] = {
        {"in: the size of the change", movement(MovementKind::In, 4), 4.0},
        {"out: the size of the change", movement(MovementKind::Out, -4), 4.0},
        {"delivery out", movement(MovementKind::DeliveryOut, -2.5), 2.5},
        {"adjust: the counted stock", movement(MovementKind::Adjust, -3, "", 7), 7.0},
        {"adjust to 0 is a count", movement(MovementKind::Adjust, -7, "", 0), 0.0},
        {"adjust below 0 is refused", movement(MovementKind::Adjust, 0, "", -1), std::nullopt},
        {"defective return keeps its sign", movement(MovementKind::ReturnDefective, -2), -2.0},
        {"defective return of nothing", movement(MovementKind::ReturnDefective, 1e-10), std::nullopt},
        {"an out of 0", movement(MovementKind::Out, 0), std::nullopt},
        {"an infinite quantity", movement(MovementKind::In, inf), std::nullopt},
        {"not a number", movement(MovementKind::PoReceipt, std::nan("")), std::nullopt},
        {"adjust to an infinite count", movement(MovementKind::Adjust, 0, "", inf), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(movement_value_to_post(c.m), c.expected) << c.name;
}

TEST(CatalogPush, RecordSentForAnItem) {
    CatalogItem item;
    item.sku = "  ";
    item.name = "Máy khoan";
    item.unit = " ";
    item.cost_price = -5;
    item.sell_price = 900;
    item.min_stock_qty = -1;
    item.preferred_supplier_id = 4;
    item.custom_fields = {{"b", "2"}, {"a", "1"}};
    // The local supplier id 4 is translated to cloud id 40 through the map, and the stock comes
    // from the second argument, not from the item. Negative cost and minimum stock become 0, and a
    // blank unit becomes the default.
    const CloudCatalogPush r = catalog_push_record(item, 3, {{4, 40}}, "2026-01-01T00:00:00Z");
    EXPECT_EQ(r.sku.rfind("AUTO-", 0), 0u) << r.sku;
    EXPECT_EQ(r.unit, "Cái");
    EXPECT_EQ(r.cost_price, 0);
    EXPECT_EQ(r.min_stock_qty, 0.0);
    EXPECT_EQ(r.preferred_supplier_id, 40);
    // A supplier with no entry in the map is sent as none; the local id is not passed on.
    EXPECT_EQ(catalog_push_record(item, 3, {}, "").preferred_supplier_id, std::nullopt);
    auto body = serialize_upsert_catalog_items_metadata_rpc_payload_json({{r}});
    ASSERT_TRUE(body);
    // The exact text fixes key order and number form: quantities are written as decimals (3.0),
    // prices as integers. The generated SKU is spliced in because only its prefix is known here.
    EXPECT_EQ(*body, "{\"p_items\":[{\"sku\":\"" + r.sku +
                         "\",\"name\":\"Máy khoan\",\"category\":\"\",\"unit\":\"Cái\",\"cost_price\":0,"
                         "\"latest_sourcing_cost\":0,\"sell_price\":900,\"floor_price\":0,\"cost_updated_at\":\"\","
                         "\"stock_qty\":3.0,\"min_stock_qty\":0.0,\"serial_tracked\":false,\"preferred_supplier_id\":40,"
                         "\"bin_location\":\"\",\"custom_fields\":{\"a\":\"1\",\"b\":\"2\"},\"description\":\"\","
                         "\"image_hash\":\"\",\"updated_at\":\"2026-01-01T00:00:00Z\"}]}");
}

// The stored type is trimmed and lower-cased, and image/jpg is turned into image/jpeg. A type
// outside the known pictures, SVG included, falls back to a generic binary type.
TEST(ImageUpload, ContentTypeByStoredMime) {
    const std::pair<const char*, const char*> cases[] = {
        {"image/png", "image/png"},       {" IMAGE/JPG ", "image/jpeg"}, {"image/jpeg", "image/jpeg"},
        {"image/webp", "image/webp"},     {"image/gif", "image/gif"},    {"image/bmp", "image/bmp"},
        {"image/svg+xml", "application/octet-stream"},                  {"", "application/octet-stream"},
    };
    for (const auto& [mime, expected] : cases) EXPECT_EQ(storage_content_type_for_mime(mime), expected) << mime;
}

TEST(CatalogPull, RowsBecomeItems) {
    // Custom fields arrive either as JSON text inside a string or as an object, and both must give
    // the same kind of map; in the object, null becomes an empty text and 3 becomes "3". Unknown
    // keys are ignored, and absent ones other than the id are accepted.
    auto rows = parse_cloud_catalog_rows_json(
        R"([{"id":5,"sku":"MK","name":"Máy","unit":"  ","stock_qty":2.5,"preferred_supplier_id":null,)"
        R"("custom_fields":"{\"brand\":\"Bosch\"}","updated_at":"2026-01-01T00:00:00+00:00","extra":1},)"
        R"({"id":6,"unit":"Bộ","custom_fields":{"x":null,"y":3}}])");
    ASSERT_TRUE(rows) << rows.error().full_text();
    ASSERT_EQ(rows->size(), 2u);
    const CatalogItem a = catalog_item_from_cloud_row((*rows)[0]);
    EXPECT_EQ(a.id, 5);
    EXPECT_EQ(a.unit, "Cái");
    EXPECT_EQ(a.stock_qty, 2.5);
    EXPECT_EQ(a.custom_fields, (CustomFieldValues{{"brand", "Bosch"}}));
    const CatalogItem b = catalog_item_from_cloud_row((*rows)[1]);
    EXPECT_EQ(b.unit, "Bộ");
    EXPECT_EQ(b.custom_fields, (CustomFieldValues{{"x", ""}, {"y", "3"}}));
    // A row without its id, or a text where a number belongs, fails the page.
    EXPECT_FALSE(parse_cloud_catalog_rows_json(R"([{"sku":"A"}])"));
    EXPECT_FALSE(parse_cloud_catalog_rows_json(R"([{"id":1,"stock_qty":"2"}])"));
}

// The role decides whether the cost survives: 1200 stays for a Manager and becomes 0 for Sales,
// while type, event id and cloud id carry over.
TEST(CatalogPull, MovementRowsForTheImport) {
    CloudInventoryMovementRow r;
    r.id = 9;
    r.movement_type = "delivery_out";
    r.unit_cost = 1200;
    r.event_id = "ev";
    EXPECT_EQ(movement_from_cloud_row(r, UserRole::Manager).unit_cost, 1200);
    const db::InventoryMovement sales = movement_from_cloud_row(r, UserRole::Sales);
    EXPECT_EQ(sales.unit_cost, 0);
    EXPECT_EQ(sales.movement_type, MovementKind::DeliveryOut);
    EXPECT_EQ(sales.event_id, "ev");
    EXPECT_EQ(sales.id, 9);
}

}  // namespace
}  // namespace zarem::cloud

namespace zarem::cloud {
namespace {

// Only a change of the cost group not yet acknowledged is a change of this
// installation's cost; no stamp is weighed against the cloud's. A blank or
// unreadable local stamp is none (a wiped copy, a cost never set here).
TEST(CatalogPush, CostChangedHere) {
    struct Case {
        const char* name;
        std::vector<std::string> changed;
        const char* local_stamp;
        bool changed_here;
    };
    // Two conditions must hold: a field of the cost group is among the changed ones, and the stamp
    // can be read once trimmed. The 2099 stamp with only a name change shows that a late stamp is
    // not enough by itself.
    const Case cases[] = {
        {"the cost", {"cost_price", "cost_updated_at"}, "2026-12-02T08:00:00Z", true},
        {"the sourcing cost alone", {"latest_sourcing_cost"}, "2026-12-02T08:00:00Z", true},
        {"the stamp alone", {"cost_updated_at"}, " 2026-12-02T08:00:00Z ", true},
        {"the cost, stamped by a clock 2 h behind the cloud's", {"cost_price"}, "2026-12-01T06:00:00Z", true},
        {"the name only, the stamp ahead of the cloud's", {"name"}, "2099-01-01T00:00:00Z", false},
        {"nothing changed", {}, "2026-12-02T08:00:00Z", false},
        {"the cost, blank stamp (wiped)", {"cost_price", "cost_updated_at"}, "", false},
        {"the cost, unreadable stamp", {"cost_price"}, "hôm nay", false},
    };
    for (const Case& c : cases) EXPECT_EQ(cost_changed_here(c.changed, c.local_stamp), c.changed_here) << c.name;
}

TEST(CatalogPush, RecordWithoutTheCostGroupLeavesItsKeysOut) {
    CatalogItem item;
    item.sku = "MK-01";
    item.name = "Máy khoan";
    item.cost_price = 6000000;
    item.latest_sourcing_cost = 5900000;
    item.cost_updated_at = "2026-12-01T08:00:00Z";
    // The last argument leaves the cost group out. The keys must be absent rather than 0, because
    // a 0 is a cost that can be sent, as the record with cost -5 shows.
    const CloudCatalogPush r = catalog_push_record(item, 3, {}, "2026-12-01T08:00:00Z", false);
    EXPECT_EQ(r.cost_price, std::nullopt);
    auto body = serialize_upsert_catalog_items_metadata_rpc_payload_json({{r}});
    ASSERT_TRUE(body);
    for (const char* key : {"\"cost_price\"", "\"latest_sourcing_cost\"", "\"cost_updated_at\""})
        EXPECT_EQ(body->find(key), std::string::npos) << key << " in " << *body;
    // Another price must still be there, so an empty body cannot pass the checks above.
    EXPECT_NE(body->find("\"sell_price\""), std::string::npos);
}

}  // namespace
}  // namespace zarem::cloud
