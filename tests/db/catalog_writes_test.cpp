/*
 * Checks saving, cost confirmation and deletion of catalogue items together with their side
 * effects on stock movements, reservations, stored pictures and tombstones, the deleted_records
 * rows that mark a deleted key. Tests plant rows with raw SQL, call the write function as an actor
 * with some role, then count or read what the tables hold. Refusals are tested for both their
 * message and what they leave behind. Several tests switch the fixture to online but signed out,
 * and they do so last, because later writes are then refused.
 */
#include "db/catalog_writes.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/catalog.h"
#include "db/imports/import_fixtures.h"
#include "models/money.h"
#include "utils/image_media.h"

namespace zarem::db {
namespace {

using test::actor_with_role;

// The fixture base supplies the database, the access state and the SQL helpers; this class adds an
// administrator, the role used wherever permissions are not the point.
class CatalogWrites : public test::ImportFixture {
protected:
    const Actor admin = actor_with_role(UserRole::Admin);

    // Gives 0 when the save fails, after recording the error, so a test can go on without reading
    // a missing value.
    std::int64_t save_ok(const CatalogItem& item, const std::optional<MediaAsset>& image = std::nullopt) {
        auto id = save_catalog_item(db, admin, access, item, image);
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // Looks the item up in the public list, so the tests see what a reader of the catalogue would
    // see. A missing id is recorded as a failure and gives an empty item.
    CatalogItem stored(std::int64_t id) {
        auto list = list_catalog_items(db);
        EXPECT_TRUE(list);
        for (const auto& i : *list)
            if (i.id == id) return i;
        ADD_FAILURE() << "no item " << id;
        return {};
    }
    // Builds a new item with no id set, so saving it adds a row. An item taken from stored()
    // carries its id, and saving that edits the row.
    static CatalogItem named(std::string name, std::string sku = {}) {
        CatalogItem i;
        i.name = std::move(name);
        i.sku = std::move(sku);
        i.unit = "Cái";
        return i;
    }
};

TEST_F(CatalogWrites, AddWithoutSkuWritesOpeningStockAllocationAndRevivesTheKey) {
    // Without a sku the key is made from the name and starts with "auto-".
    const std::string key = catalog_tombstone_key("", "Van bi");
    ASSERT_TRUE(key.starts_with("auto-"));
    // Marks the item as deleted before it exists. Saving an item with the same key has to remove
    // this mark.
    exec(fmt::format("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES ('catalog', '{}', 'x')", key));
    // A waiting order line synced before its item: it already carries the id
    // the new item will get.
    exec("PRAGMA foreign_keys = OFF;"
         "INSERT INTO sales_orders (so_code, status) VALUES ('SO-1', 'confirmed');"
         "INSERT INTO sales_order_items (so_id, catalog_item_id, item_name, ordered_qty) VALUES (1, 1, 'Van bi', 3);"
         "PRAGMA foreign_keys = ON;");
    CatalogItem item = named("Van bi");
    // With an opening stock of 5 and a cost of 120000, the save should write one incoming
    // movement: change 5, stock after 5, unit cost 120000, not yet synced.
    item.stock_qty = 5;
    item.cost_price = 120000;
    // Given with origin first; the stored text below has brand first, so the keys are written in
    // sorted order.
    item.custom_fields = {{"origin", "Đức"}, {"brand", "Velkor"}};
    const std::int64_t id = save_ok(item);
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items"), 1);
    const CatalogItem s = stored(id);
    EXPECT_EQ(s.sku, "");
    // A new item with a cost takes the time of the save as its cost date.
    EXPECT_EQ(s.cost_updated_at, s.updated_at);
    EXPECT_FALSE(s.updated_at.empty());
    EXPECT_EQ(text("SELECT custom_fields FROM catalog_items"), R"({"brand":"Velkor","origin":"Đức"})");
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'in' AND qty_delta = 5 AND "
                    "stock_after = 5 AND unit_cost = 120000 AND note = 'Tồn đầu kỳ' AND actor_email = 'system' AND "
                    "reference_code = '' AND synced = 0"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 0);
    // The waiting line ordered 3 and the stock is 5, so adding the item reserves the full 3 for
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_items WHERE reserved_qty = 3"), 1);
}

TEST_F(CatalogWrites, NearZeroStockWritesNoMovementAndEditNeverChangesStock) {
    CatalogItem item = named("Ống", "P-1");
    // So close to zero that it must count as no stock, and no movement is written for it.
    item.stock_qty = 0.0000000005;
    const std::int64_t id = save_ok(item);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
    EXPECT_EQ(text("SELECT cost_updated_at FROM catalog_items"), "");  // cost 0, no date

    // Stock and reservations change behind the form's back, as they would through other documents.
    exec("UPDATE catalog_items SET stock_qty = 7, reserved_qty = 2");
    CatalogItem edit = stored(id);
    // The form sends back 100 and 0, yet the row must keep 7 and 2: an edit writes the name but
    // leaves quantities alone, so a form opened earlier cannot overwrite later movements.
    edit.stock_qty = 100;
    edit.reserved_qty = 0;
    edit.name = "Ống mới";
    save_ok(edit);
    const CatalogItem s = stored(id);
    EXPECT_EQ(s.name, "Ống mới");
    EXPECT_EQ(s.stock_qty, 7);
    EXPECT_EQ(s.reserved_qty, 2);
}

// The cost date follows both the cost and the form. In the third case the cost goes from 100 to
// 200 while the form still holds the stored date, so the save's own time is written. In the fourth
// the form brings a newer date, which is kept. With an unchanged cost the date stays as it was,
// even when empty.
TEST_F(CatalogWrites, CostDateRule) {
    struct Case {
        std::int64_t stored_cost;
        const char* stored_at;
        std::int64_t new_cost;
        const char* form_at;
        const char* expected;  // "now" for the save's time
    };
    const Case cases[] = {
        {100, "2025-01-01T00:00:00Z", 100, "2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},  // unchanged cost
        {100, "", 100, "", ""},                                                                 // unchanged, empty
        {100, "2025-01-01T00:00:00Z", 200, "2025-01-01T00:00:00Z", "now"},                    // changed cost
        {100, "2025-01-01T00:00:00Z", 200, "2025-03-07T03:00:00Z", "2025-03-07T03:00:00Z"},  // confirmed then changed
    };
    for (const Case& c : cases) {
        exec("DELETE FROM catalog_items");
        exec(fmt::format("INSERT INTO catalog_items (name, cost_price, cost_updated_at) VALUES ('A', {}, '{}')",
                         c.stored_cost, c.stored_at));
        // The id is looked up because each round deletes the row and inserts another.
        CatalogItem edit = stored(count("SELECT id FROM catalog_items"));
        edit.cost_price = c.new_cost;
        edit.cost_updated_at = c.form_at;
        save_ok(edit);
        const std::string at = text("SELECT cost_updated_at FROM catalog_items");
        const std::string updated = text("SELECT updated_at FROM catalog_items");
        // The time of the save is not known in advance, so "now" is checked against updated_at,
        // which the same save wrote.
        EXPECT_EQ(at, std::string(c.expected) == "now" ? updated : std::string(c.expected)) << c.new_cost << c.form_at;
    }
}

TEST_F(CatalogWrites, SupplierVanishedItemRolesAndOnlineGuard) {
    CatalogItem item = named("Aptomat", "A-1");
    item.preferred_supplier_id = 42;  // no such supplier
    const std::int64_t id = save_ok(item);
    // An unknown supplier is stored as none, and the save still succeeds.
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items WHERE preferred_supplier_id IS NULL"), 1);

    CatalogItem gone = stored(id);
    // No row has this id. The save must say so and not add the item as a new one.
    gone.id = id + 100;
    auto refused = save_catalog_item(db, admin, access, gone, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, fmt::format("Không tìm thấy vật tư trong danh mục (ID #{})", id + 100));

    for (UserRole role : {UserRole::Sales, UserRole::Accountant}) {
        auto r = save_catalog_item(db, actor_with_role(role), access, named("X"), std::nullopt);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kCatalogEditNotAllowedMessage);
    }
    // Purchasing may edit the catalogue, while sales and accounting were refused above.
    EXPECT_TRUE(save_catalog_item(db, actor_with_role(UserRole::Purchasing), access, named("Y"), std::nullopt));

    // From here on writes are refused, so the checks that need a working save come before it.
    go_online_signed_out();
    MediaAsset image{std::string(64, 'a'), "image/png", 1, 1, {1, 2, 3}};
    auto offline_only = save_catalog_item(db, admin, access, named("Z"), image);
    ASSERT_FALSE(offline_only);
    EXPECT_NE(offline_only.error().message.find("lưu vật tư"), std::string::npos);
    // The refusal has to come before the first write, as the picture is otherwise stored ahead of
    // the item.
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_assets"), 0);  // not even the picture
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items WHERE name = 'Z'"), 0);
}

TEST_F(CatalogWrites, AFailureAfterThePictureKeepsThePictureOnly) {
    // Makes the insert fail for this one name, after the picture has been stored.
    exec("CREATE TRIGGER boom BEFORE INSERT ON catalog_items WHEN NEW.name = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
    // The key matches the sku B-1 in lower case, so a successful save would remove this row.
    exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at) VALUES ('catalog', 'b-1', 'x')");
    MediaAsset image{std::string(64, 'b'), "image/png", 1, 1, {1, 2, 3}};
    auto r = save_catalog_item(db, admin, access, named("boom", "B-1"), image);
    ASSERT_FALSE(r);
    // The picture is stored apart from the item's transaction and survives the failure. The
    // tombstone is removed inside that transaction, so it is back after the rollback.
    EXPECT_EQ(count("SELECT COUNT(*) FROM media_assets"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 1);  // rolled back
}

TEST_F(CatalogWrites, SkuOwnerIgnoresCaseAndBlanksAndNamesTheLowestId) {
    exec("INSERT INTO catalog_items (sku, name) VALUES ('ab-1 ', ' Đầu tiên '), (' AB-1', 'Thứ hai'), ('AB-2', 'Khác')");
    // The last argument is an id to leave out, so an item being edited does not collide with
    // itself; 0 leaves out none. Items 1 and 2 both match once case and outer blanks are ignored,
    // and the lower id wins.
    auto owner = find_catalog_item_by_sku(db, "  Ab-1 ", 0);
    // The result says that the lookup worked, the optional inside it that an owner was found.
    ASSERT_TRUE(owner && *owner);
    EXPECT_EQ((*owner)->id, 1);
    EXPECT_EQ((*owner)->name, "Đầu tiên");
    // With item 1 left out, the same sku belongs to item 2.
    owner = find_catalog_item_by_sku(db, "AB-1", 1);
    ASSERT_TRUE(owner && *owner);
    EXPECT_EQ((*owner)->id, 2);
    // AB-2 is item 3 itself, so nobody else owns the sku. A blank sku below has no owner at all.
    EXPECT_FALSE(*find_catalog_item_by_sku(db, "AB-2", 3));
    EXPECT_FALSE(*find_catalog_item_by_sku(db, "   ", 0));
}

TEST_F(CatalogWrites, CostConfirmation) {
    exec("INSERT INTO catalog_items (name, cost_price, cost_updated_at) VALUES ('A', 5, '2024-01-01')");
    auto stamp = confirm_catalog_item_cost(db, actor_with_role(UserRole::Purchasing), access, 1);
    ASSERT_TRUE(stamp) << stamp.error().message;
    // The returned stamp must be the very text that was stored, so a caller can show it without
    // reading the row again.
    EXPECT_EQ(text("SELECT cost_updated_at FROM catalog_items"), *stamp);
    // Accounting may not confirm a cost, though purchasing just did.
    EXPECT_FALSE(confirm_catalog_item_cost(db, actor_with_role(UserRole::Accountant), access, 1));
    auto missing = confirm_catalog_item_cost(db, admin, access, 9);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Không tìm thấy vật tư trong danh mục (ID #9)");
    go_online_signed_out();
    EXPECT_FALSE(confirm_catalog_item_cost(db, admin, access, 1));
}

TEST_F(CatalogWrites, EachReferenceBlocksAloneQuotationsOnlyWarn) {
    exec("INSERT INTO catalog_items (sku, name) VALUES ('S7-1214C', 'PLC')");
    // The documents exist, but nothing in them points at item 1 yet. The order line without an
    // item id must not count as a reference.
    exec("INSERT INTO sales_orders (so_code, status) VALUES ('SO-1', 'confirmed');"
         "INSERT INTO sales_order_items (so_id, item_name) VALUES (1, 'dòng khác');"
         "INSERT INTO quotes (quote_code, issue_date) VALUES ('BG-1', '2025-03-01');"
         "INSERT INTO purchase_orders (po_code) VALUES ('PO-1');"
         "INSERT INTO delivery_notes (dn_code, so_id) VALUES ('DN-1', 1);"
         "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('RMA-1', 'return');");
    // Each case adds one kind of reference, names the part of the message it should cause, and
    // removes the reference again.
    struct Case {
        const char* setup;
        const char* undo;
        const char* part;
    };
    // Quantities are shown with a decimal comma, so 0.01 appears as 0,01; even that little stock
    // blocks the delete.
    const Case cases[] = {
        {"UPDATE catalog_items SET stock_qty = 0.01", "UPDATE catalog_items SET stock_qty = 0", "Tồn kho: 0,01"},
        {"UPDATE catalog_items SET reserved_qty = 2", "UPDATE catalog_items SET reserved_qty = 0", "Đang giữ chỗ SO: 2"},
        {"UPDATE catalog_items SET warranty_hold_qty = 1", "UPDATE catalog_items SET warranty_hold_qty = 0",
         "Kho cách ly BH: 1"},
        {"INSERT INTO sales_order_items (so_id, item_name, catalog_item_id) VALUES (1, 'x', 1)",
         "DELETE FROM sales_order_items WHERE catalog_item_id = 1", "1 dòng Đơn hàng (SO)"},
        {"INSERT INTO purchase_order_items (po_id, item_name, catalog_item_id) VALUES (1, 'x', 1)",
         "DELETE FROM purchase_order_items", "1 dòng Đơn mua (PO)"},
        {"INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, catalog_item_id) VALUES (1, 1, 'x', 1)",
         "DELETE FROM delivery_note_items", "1 dòng Phiếu xuất (DN)"},
        // Named in the header and in two lines: one ticket.
        {"UPDATE rma_tickets SET catalog_item_id = 1; INSERT INTO rma_ticket_items (rma_id, catalog_item_id) "
         "VALUES (1, 1), (1, 1)",
         "UPDATE rma_tickets SET catalog_item_id = NULL; DELETE FROM rma_ticket_items", "1 phiếu RMA"},
    };
    // As each setup is undone, the message must hold exactly one part. A leftover from an earlier
    // case would add a second and fail the comparison.
    for (const Case& c : cases) {
        exec(c.setup);
        auto counts = check_catalog_item_references(db, 1);
        ASSERT_TRUE(counts) << counts.error().message;
        EXPECT_EQ(catalog_delete_block_message(*counts),
                  fmt::format("Không thể xóa vật tư vì còn tồn kho hoặc chứng từ phát sinh: {}.", c.part));
        // The delete refuses for itself, without relying on the caller having run the check first.
        auto refused = delete_catalog_item(db, admin, access, 1);
        ASSERT_FALSE(refused) << c.part;
        EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items"), 1);
        exec(c.undo);
    }
    // Quotation lines are counted, so the caller can warn about them, but they give no blocking
    // message, and the delete below succeeds while both lines are there.
    exec("INSERT INTO quote_items (quote_id, item_name, catalog_item_id) VALUES (1, 'x', 1), (1, 'y', 1)");
    auto counts = check_catalog_item_references(db, 1);
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->quote_lines, 2);
    EXPECT_FALSE(catalog_delete_block_message(*counts));

    // Purchasing may save items but not delete them.
    EXPECT_FALSE(delete_catalog_item(db, actor_with_role(UserRole::Purchasing), access, 1));
    ASSERT_TRUE(delete_catalog_item(db, admin, access, 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM catalog_items"), 0);
    // The tombstone key is the sku in lower case, so S7-1214C is recorded as s7-1214c.
    EXPECT_EQ(text("SELECT entity_key FROM deleted_records WHERE entity_type = 'catalog'"), "s7-1214c");
    // Already gone: succeeds without a tombstone change.
    EXPECT_TRUE(delete_catalog_item(db, admin, access, 1));
}

// The answer shown to the user can be out of date by the time they confirm. The delete must
// therefore count the references again and refuse if one has appeared since.
TEST_F(CatalogWrites, ALineAddedAfterTheCheckMakesTheDeleteRefuse) {
    exec("INSERT INTO catalog_items (sku, name) VALUES ('P-1', 'Ống');"
         "INSERT INTO sales_orders (so_code, status) VALUES ('SO-1', 'confirmed');");
    auto counts = check_catalog_item_references(db, 1);
    ASSERT_TRUE(counts);
    EXPECT_FALSE(catalog_delete_block_message(*counts));  // the dialog lets the user confirm
    exec("INSERT INTO sales_order_items (so_id, item_name, catalog_item_id) VALUES (1, 'Ống', 1)");
    auto refused = delete_catalog_item(db, admin, access, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Không thể xóa vật tư vì còn tồn kho hoặc chứng từ phát sinh: 1 dòng Đơn hàng (SO).");
    EXPECT_EQ(count("SELECT COUNT(*) FROM sales_order_items WHERE catalog_item_id = 1"), 1);  // the line keeps its item
    // A refused delete leaves no tombstone, which would mark an existing item as deleted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 0);
}

TEST_F(CatalogWrites, ASecondDeleteOfOneKeyRefreshesTheTombstone) {
    // An earlier deletion of the same key, already synced.
    exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) VALUES ('catalog', 'p-9', 'old', 1)");
    exec("INSERT INTO catalog_items (sku, name) VALUES ('P-9', 'Ống')");
    ASSERT_TRUE(delete_catalog_item(db, admin, access, 1));
    // The old tombstone is reused: it gets a new date and goes back to unsynced, so the second
    // deletion is pending again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records WHERE entity_key = 'p-9' AND synced = 0 AND deleted_at <> 'old'"),
              1);
    exec("INSERT INTO catalog_items (sku, name) VALUES ('', 'Van bi')");
    // The new row is item 2 although item 1 is gone, as ids are not reused. It has no sku, so its
    // tombstone takes the key made from the name.
    ASSERT_TRUE(delete_catalog_item(db, admin, access, 2));
    EXPECT_EQ(text("SELECT entity_key FROM deleted_records WHERE entity_key LIKE 'auto-%'"),
              catalog_tombstone_key("", "Van bi"));
}

}  // namespace
}  // namespace zarem::db
