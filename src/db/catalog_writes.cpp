/*
 * Saves a catalog item from the form, stamps its cost date, finds another item with the same SKU,
 * counts what refers to an item and deletes it. Saving and deleting check the role, then the
 * sign-in, then take the database lock and work in one immediate transaction, so an error on the
 * way returns before the commit. The two are tied by the tombstone key: a delete records it, and a
 * save under the same key removes it again. The delete counts references itself inside its
 * transaction, because a count taken earlier may be out of date.
 */
#include "db/catalog_writes.h"

#include <cmath>

#include <fmt/format.h>

#include "db/change_marks.h"
#include "db/catalog.h"
#include "db/imports/import_access.h"
#include "db/stock_allocation.h"
#include "models/money.h"
#include "models/permissions.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/import_files.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

namespace {

constexpr double kQtyEpsilon = 0.000000001;

constexpr std::string_view kDeleteTombstoneSql =
    "DELETE FROM deleted_records WHERE entity_type = 'catalog' AND entity_key = ?1";
// The placeholders follow the column order, and CatalogInsertWriter::insert binds its twenty
// values in that same order; a column added here has to be added at the same place there.
constexpr std::string_view kInsertItemSql =
    "INSERT INTO catalog_items (sku, name, category, unit, cost_price, latest_sourcing_cost, "
    "sell_price, floor_price, cost_updated_at, stock_qty, reserved_qty, warranty_hold_qty, "
    "min_stock_qty, serial_tracked, preferred_supplier_id, bin_location, custom_fields, "
    "description, image_hash, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)";
// ?4 fills both qty_delta and stock_after because the item starts from nothing: an opening stock
// of 5 is a change of 5 that leaves 5.
constexpr std::string_view kOpeningMovementSql =
    "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
    "stock_after, unit_cost, reference_code, note, actor_email, created_at, event_id, synced) "
    "VALUES (?1, ?2, ?3, 'in', ?4, ?4, ?5, '', ?6, 'system', ?7, ?8, 0)";
// The stock, reserved and warranty quantities are left out on purpose of an edit, so they keep
// their stored values. A latest_sourcing_cost of 0 also keeps the stored one: with 120 stored,
// binding 0 leaves 120 and binding 150 replaces it.
constexpr std::string_view kUpdateItemSql =
    "UPDATE catalog_items SET sku = ?1, name = ?2, category = ?3, unit = ?4, cost_price = ?5, "
    "sell_price = ?6, floor_price = ?7, cost_updated_at = ?8, min_stock_qty = ?9, serial_tracked = ?10, "
    "custom_fields = ?11, description = ?12, image_hash = ?13, updated_at = ?14, "
    "latest_sourcing_cost = CASE WHEN ?15 > 0 THEN ?15 ELSE latest_sourcing_cost END, "
    "preferred_supplier_id = ?16, bin_location = ?17 WHERE id = ?18";
constexpr std::string_view kStoredCostSql = "SELECT cost_price, cost_updated_at FROM catalog_items WHERE id = ?1";
constexpr std::string_view kSupplierExistsSql = "SELECT COUNT(*) FROM suppliers WHERE id = ?1";
// Served by the LOWER(TRIM(sku)) index of catalog_items.
constexpr std::string_view kSkuOwnerSql =
    "SELECT id, name FROM catalog_items WHERE LOWER(TRIM(sku)) = LOWER(TRIM(?1)) AND id <> ?2 "
    "ORDER BY id ASC LIMIT 1";
// Both dates take the same stamp, so the confirmation also counts as an edit of the row; the cost
// itself is not touched.
constexpr std::string_view kConfirmCostSql =
    "UPDATE catalog_items SET cost_updated_at = ?1, updated_at = ?1 WHERE id = ?2";
constexpr std::string_view kItemKeySql = "SELECT sku, name FROM catalog_items WHERE id = ?1";
// Deleting under a key that already has a tombstone refreshes it and sets synced back to 0, so the
// newer deletion is pending again.
constexpr std::string_view kUpsertTombstoneSql =
    "INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced, base_at) "
    "VALUES ('catalog', ?1, ?2, 0, ?3) ON CONFLICT (entity_type, entity_key) DO UPDATE SET "
    "deleted_at = excluded.deleted_at, synced = 0, base_at = excluded.base_at";
constexpr std::string_view kDeleteItemSql = "DELETE FROM catalog_items WHERE id = ?1";

std::string not_found_message(std::int64_t id) {
    return fmt::format("Không tìm thấy vật tư trong danh mục (ID #{})", id);
}

// A date given by the caller wins, even for an item without a cost. Otherwise a cost below 1 gets
// no date, and a real cost, say 50000, is dated now.
std::string new_item_cost_date(const CatalogItem& item, std::string_view now) {
    std::string given = trim_text(item.cost_updated_at);
    if (!given.empty()) return given;
    if (item.cost_price < 1) return {};
    return std::string(now);
}

// An absent, zero or negative id, or one with no supplier row, becomes none instead of failing the
// save. Called inside the save's transaction, so the supplier cannot vanish between this check and
// the write.
Result<std::optional<std::int64_t>> checked_supplier(Connection& conn, const std::optional<std::int64_t>& id) {
    if (!id || *id <= 0) return std::optional<std::int64_t>{};
    const auto count = ZTRY(conn.query_i64(kSupplierExistsSql, *id)).value_or(0);
    return count > 0 ? id : std::optional<std::int64_t>{};
}

// NaN, infinities and negative numbers all become 0.
double non_negative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

}  // namespace

// Saving and deleting must both take their key from here. A key built in another way would miss
// the tombstone when the SKU of a deleted item is entered again.
std::string catalog_tombstone_key(std::string_view sku, std::string_view name) {
    return imports::lower_trimmed_key(catalog_sku_or_auto_code(sku, name));
}

// The three statements are compiled once and then reused through reset and bind. The writer keeps
// a pointer to the connection, which therefore has to outlive it.
Result<CatalogInsertWriter> CatalogInsertWriter::prepare(Connection& conn) {
    auto tombstone = ZTRY(conn.prepare(kDeleteTombstoneSql));
    auto insert = ZTRY(conn.prepare(kInsertItemSql));
    auto movement = ZTRY(conn.prepare(kOpeningMovementSql));
    return CatalogInsertWriter(conn, std::move(tombstone), std::move(insert), std::move(movement));
}

// The reset comes first because SQLite refuses new bindings on a statement that has been stepped
// and not reset. A key without a tombstone deletes no row and is still a success.
Status CatalogInsertWriter::remove_tombstone(const std::string& key) {
    tombstone_.reset();
    ZTRY(tombstone_.bind_all(key));
    ZTRY(tombstone_.run());
    return {};
}

// Negative sourcing and floor prices are stored as 0, and so are unusable reserved and warranty
// quantities. stock_qty goes in as given, so opening_stock should be called with the same item for
// the movement to agree with the row.
Result<std::int64_t> CatalogInsertWriter::insert(const CatalogItem& item, std::string_view cost_updated_at,
                                                 std::optional<std::int64_t> supplier_id,
                                                 std::string_view custom_json, std::string_view now) {
    insert_.reset();
    ZTRY(insert_.bind_all(item.sku, item.name, item.category, item.unit, item.cost_price,
                          item.latest_sourcing_cost > 0 ? item.latest_sourcing_cost : std::int64_t{0},
                          item.sell_price, item.floor_price > 0 ? item.floor_price : std::int64_t{0},
                          std::string(cost_updated_at), item.stock_qty, non_negative(item.reserved_qty),
                          non_negative(item.warranty_hold_qty), item.min_stock_qty,
                          std::int64_t{item.serial_tracked ? 1 : 0}, supplier_id, trim_text(item.bin_location),
                          std::string(custom_json), item.description, item.image_hash, std::string(now)));
    ZTRY(insert_.run());
    // Read before any other insert: the opening movement is inserted on the same connection and
    // would replace this rowid with its own.
    return conn_->last_insert_rowid();
}

Result<bool> CatalogInsertWriter::opening_stock(std::int64_t id, const CatalogItem& item, std::string_view note,
                                                std::string_view local_now, bool allocate) {
    // The finite test is needed besides the comparison, since NaN <= kQtyEpsilon is false and
    // would otherwise let a NaN movement through.
    if (!std::isfinite(item.stock_qty) || item.stock_qty <= kQtyEpsilon) return false;
    movement_.reset();
    // A negative cost is recorded as 0 in the movement, and a fresh event id is made for each one
    // written.
    ZTRY(movement_.bind_all(id, trim_text(item.sku), trim_text(item.name), item.stock_qty,
                            std::max<std::int64_t>(item.cost_price, 0), std::string(note), std::string(local_now),
                            new_event_id()));
    ZTRY(movement_.run());
    // Open order lines waiting for this item take the new stock at once.
    if (allocate) ZTRY(allocate_free_stock_to_open_order_lines(*conn_, id));
    return true;
}

Result<std::int64_t> save_catalog_item(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                                       const CatalogItem& item, const std::optional<MediaAsset>& pending_image) {
    if (!catalog_permissions_for_role(actor.role).edit_items) return fail(kCatalogEditNotAllowedMessage);
    // Checked for new items only, because an update does not write stock_qty.
    if (item.id < 1) ZTRY(check_whole_unit_quantity(item.stock_qty, item.unit, "Tồn kho ban đầu"));
    ZTRY(imports::ensure_signed_in_for_import(access, "lưu vật tư"));
    // Done before the lock is taken, as this call is handed the shared database and not the
    // connection held below.
    if (pending_image) ZTRY(insert_media_asset(shared, *pending_image));

    auto db = ZTRY(lock_database(shared));
    auto tx = ZTRY(Transaction::immediate(*db));
    const std::string custom_json = serialize_custom_field_values_json(item.custom_fields);
    // One stamp serves the whole save, so updated_at and a cost date set to now are identical.
    const std::string now = utc_now_rfc3339();
    auto writer = ZTRY(CatalogInsertWriter::prepare(*db));
    // Runs for updates too, because an edit can give an existing item the SKU of a deleted one.
    // Being inside the transaction, the removal takes effect together with the saved row.
    ZTRY(writer.remove_tombstone(catalog_tombstone_key(item.sku, item.name)));
    const auto supplier = ZTRY(checked_supplier(*db, item.preferred_supplier_id));

    std::int64_t id = item.id;
    if (item.id < 1) {
        // The row has to exist before its opening movement, which refers to it by the id returned
        // here.
        id = ZTRY(writer.insert(item, new_item_cost_date(item, now), supplier, custom_json, now));
        ZTRY(writer.opening_stock(id, item, "Tồn đầu kỳ", now_local_datetime_text()));
    } else {
        // The stored cost and its date are needed to tell whether this edit changes the price and
        // whether the user chose a new date.
        auto st = ZTRY(db->prepare(kStoredCostSql));
        ZTRY(st.bind_all(item.id));
        if (!ZTRY(st.step())) return fail(not_found_message(item.id));
        const std::int64_t stored_cost = st.i64_or(0, 0);
        const std::string stored_at = trim_text(st.text_or(1));
        const std::string given_at = trim_text(item.cost_updated_at);
        std::string cost_at;
        // With 100 stored, saving 100 and a blank date keeps the stored date, and a different date
        // replaces it. Saving 120 with a new date uses that date, but 120 with a blank or
        // unchanged date is stamped now, so a new price does not carry the old price's date.
        if (stored_cost == item.cost_price || (!given_at.empty() && given_at != stored_at))
            cost_at = given_at.empty() ? stored_at : given_at;
        else
            cost_at = now;
        auto update = ZTRY(db->prepare(kUpdateItemSql));
        ZTRY(update.bind_all(item.sku, item.name, item.category, item.unit, item.cost_price, item.sell_price,
                             item.floor_price > 0 ? item.floor_price : std::int64_t{0}, cost_at, item.min_stock_qty,
                             std::int64_t{item.serial_tracked ? 1 : 0}, custom_json, item.description,
                             item.image_hash, now,
                             item.latest_sourcing_cost > 0 ? item.latest_sourcing_cost : std::int64_t{0}, supplier,
                             trim_text(item.bin_location), item.id));
        // The row was read above under the same lock, so no change here
        // would be a fault of the statement, not a vanished item.
        if (ZTRY(update.run()) == 0) return fail(not_found_message(item.id));
    }
    ZTRY(tx.commit());
    return id;
}

Result<std::string> confirm_catalog_item_cost(const SharedDatabase& shared, const Actor& actor,
                                              const OnlineAccess& access, std::int64_t id) {
    if (!catalog_permissions_for_role(actor.role).edit_cost) return fail(kCatalogCostNotAllowedMessage);
    ZTRY(imports::ensure_signed_in_for_import(access, "xác nhận giá vốn"));
    auto db = ZTRY(lock_database(shared));
    const std::string now = utc_now_rfc3339();
    // A single statement needs no transaction of its own. SQLite counts a matched row as changed
    // even if its values stay equal, so 0 means that no item has this id.
    if (ZTRY(db->execute(kConfirmCostSql, now, id)) == 0) return fail(not_found_message(id));
    return now;
}

Result<std::optional<CatalogSkuOwner>> find_catalog_item_by_sku(const SharedDatabase& shared, std::string_view sku,
                                                                std::int64_t exclude_id) {
    const std::string key = trim_text(sku);
    // Without this return a blank SKU would match the items that have no SKU and report them as
    // duplicates.
    if (key.empty()) return std::optional<CatalogSkuOwner>{};
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kSkuOwnerSql));
    // The form passes the id of the item being edited so that it does not find itself; for a new
    // item 0 excludes nothing real.
    ZTRY(st.bind_all(key, exclude_id > 0 ? exclude_id : std::int64_t{0}));
    if (!ZTRY(st.step())) return std::optional<CatalogSkuOwner>{};
    return std::optional<CatalogSkuOwner>{CatalogSkuOwner{st.i64_or(0, 0), trim_text(st.text_or(1))}};
}

// Takes an open connection so that the delete can count under the lock and transaction it already
// holds.
Result<CatalogReferenceCounts> count_catalog_item_references(Connection& conn, std::int64_t id) {
    CatalogReferenceCounts c;
    auto count = [&](std::string_view sql) -> Result<std::int64_t> {
        return ZTRY(conn.query_i64(sql, id)).value_or(0);
    };
    c.quote_lines = ZTRY(count("SELECT COUNT(*) FROM quote_items WHERE catalog_item_id = ?1"));
    c.sales_order_lines = ZTRY(count("SELECT COUNT(*) FROM sales_order_items WHERE catalog_item_id = ?1"));
    c.purchase_order_lines = ZTRY(count("SELECT COUNT(*) FROM purchase_order_items WHERE catalog_item_id = ?1"));
    c.delivery_note_lines = ZTRY(count("SELECT COUNT(*) FROM delivery_note_items WHERE catalog_item_id = ?1"));
    // A ticket naming the item in its header and in its lines counts once.
    c.rma_tickets = ZTRY(count(
        "SELECT COUNT(*) FROM (SELECT id FROM rma_tickets WHERE catalog_item_id = ?1 "
        "UNION SELECT rma_id FROM rma_ticket_items WHERE catalog_item_id = ?1)"));
    auto st = ZTRY(conn.prepare("SELECT stock_qty, reserved_qty, warranty_hold_qty FROM catalog_items WHERE id = ?1"));
    ZTRY(st.bind_all(id));
    // For an item that no longer exists the quantities stay 0, while document lines still naming
    // its id are counted.
    if (ZTRY(st.step())) {
        c.stock_qty = st.f64_or(0, 0);
        c.reserved_qty = st.f64_or(1, 0);
        c.warranty_hold_qty = st.f64_or(2, 0);
    }
    return c;
}

// The lock ends with this call, so the result can be outdated by the time it is shown;
// delete_catalog_item counts again.
Result<CatalogReferenceCounts> check_catalog_item_references(const SharedDatabase& shared, std::int64_t id) {
    auto db = ZTRY(lock_database(shared));
    return count_catalog_item_references(*db, id);
}

std::optional<std::string> catalog_delete_block_message(const CatalogReferenceCounts& c) {
    std::vector<std::string> parts;
    // The quantities are compared with the epsilon and the line counts with 0; quote_lines is
    // deliberately not consulted here.
    if (c.stock_qty > kQtyEpsilon) parts.push_back(fmt::format("Tồn kho: {}", format_quantity(c.stock_qty)));
    if (c.reserved_qty > kQtyEpsilon)
        parts.push_back(fmt::format("Đang giữ chỗ SO: {}", format_quantity(c.reserved_qty)));
    if (c.warranty_hold_qty > kQtyEpsilon)
        parts.push_back(fmt::format("Kho cách ly BH: {}", format_quantity(c.warranty_hold_qty)));
    if (c.sales_order_lines > 0) parts.push_back(fmt::format("{} dòng Đơn hàng (SO)", c.sales_order_lines));
    if (c.purchase_order_lines > 0) parts.push_back(fmt::format("{} dòng Đơn mua (PO)", c.purchase_order_lines));
    if (c.delivery_note_lines > 0) parts.push_back(fmt::format("{} dòng Phiếu xuất (DN)", c.delivery_note_lines));
    if (c.rma_tickets > 0) parts.push_back(fmt::format("{} phiếu RMA", c.rma_tickets));
    if (parts.empty()) return std::nullopt;
    std::string joined;
    // Two sales order lines and one RMA ticket give "2 dòng Đơn hàng (SO) · 1 phiếu RMA".
    for (const auto& p : parts) {
        if (!joined.empty()) joined += " · ";
        joined += p;
    }
    return fmt::format("Không thể xóa vật tư vì còn tồn kho hoặc chứng từ phát sinh: {}.", joined);
}

Status delete_catalog_item(const SharedDatabase& shared, const Actor& actor, const OnlineAccess& access,
                           std::int64_t id) {
    if (!catalog_permissions_for_role(actor.role).delete_items) return fail(kCatalogDeleteNotAllowedMessage);
    ZTRY(imports::ensure_signed_in_for_import(access, "xóa vật tư"));
    auto db = ZTRY(lock_database(shared));
    // Immediate takes SQLite's write lock at the start, so no other connection can add a document
    // line between the count and the delete.
    auto tx = ZTRY(Transaction::immediate(*db));
    auto st = ZTRY(db->prepare(kItemKeySql));
    ZTRY(st.bind_all(id));
    if (!ZTRY(st.step())) return {};  // deleted meanwhile: nothing to do
    // The key comes from the stored SKU and name, so it has to be built while the row still
    // exists.
    const std::string key = catalog_tombstone_key(st.text_or(0), st.text_or(1));
    // A line added after the dialog's check would lose its item to ON DELETE
    // SET NULL: the delete refuses instead.
    const CatalogReferenceCounts now_counts = ZTRY(count_catalog_item_references(*db, id));
    if (auto block = catalog_delete_block_message(now_counts)) return fail(*block);
    // The tombstone goes before the delete: deletion_base_at reads the item's row and its change
    // mark, and both are gone once the row is deleted.
    ZTRY(db->execute(kUpsertTombstoneSql, key, utc_now_rfc3339(), ZTRY(deletion_base_at(*db, "catalog_items", id))));
    ZTRY(db->execute(kDeleteItemSql, id));
    ZTRY(tx.commit());
    return {};
}

}  // namespace zarem::db
