/*
 * Merges pulled cloud catalog items into the local table and keeps the stored map from SKU to
 * cloud id. A merge first indexes the local rows by cloud id, SKU and name, then matches each
 * pulled item against that index and inserts, updates or merely links a row. Each write also
 * brings the index up to date, so later items of the same pull see earlier ones. The functions
 * take an open connection and begin no transaction, so atomicity is the caller's. The SKU map is
 * kept apart as JSON text under one `app_meta` key.
 */
#include "db/b2b_ops/sync_local/merge_catalog.h"

#include <cmath>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "db/change_marks.h"
#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "models/json_strict.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

namespace {

using imports::lower_trimmed_key;

// The ascending id matters: the index keeps the first row for a key, so among duplicates the
// oldest id wins on every run.
constexpr std::string_view kCatalogIndexSql =
    "SELECT id, cloud_id, sku, name, updated_at FROM catalog_items ORDER BY id ASC";
constexpr std::string_view kSupplierCloudIdsSql = "SELECT id, cloud_id FROM suppliers WHERE cloud_id IS NOT NULL";
// For an insert, where the new row has no id yet to exclude.
constexpr std::string_view kClearCloudIdSql = "UPDATE catalog_items SET cloud_id = NULL WHERE cloud_id = ?1";
// For an existing row: every other holder gives the cloud id up, while the row itself may keep it.
constexpr std::string_view kClearCloudIdElsewhereSql =
    "UPDATE catalog_items SET cloud_id = NULL WHERE cloud_id = ?1 AND id != ?2";
// Used when the local values are kept and only the link changes.
constexpr std::string_view kSetCloudIdSql = "UPDATE catalog_items SET cloud_id = ?1 WHERE id = ?2";
constexpr std::string_view kInsertSql =
    "INSERT INTO catalog_items (cloud_id, sku, name, category, unit, cost_price, sell_price, floor_price, "
    "cost_updated_at, stock_qty, reserved_qty, warranty_hold_qty, min_stock_qty, serial_tracked, custom_fields, "
    "description, image_hash, updated_at, latest_sourcing_cost, preferred_supplier_id, bin_location) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)";
// A pulled item without a known supplier keeps the local one.
constexpr std::string_view kUpdateSql =
    "UPDATE catalog_items SET sku = ?1, name = ?2, category = ?3, unit = ?4, cost_price = ?5, sell_price = ?6, "
    "floor_price = ?7, cost_updated_at = ?8, stock_qty = ?9, reserved_qty = ?10, warranty_hold_qty = ?11, "
    "min_stock_qty = ?12, serial_tracked = ?13, custom_fields = ?14, description = ?15, image_hash = ?16, "
    "updated_at = ?17, latest_sourcing_cost = ?18, preferred_supplier_id = COALESCE(?19, preferred_supplier_id), "
    "bin_location = ?20, cloud_id = COALESCE(?21, cloud_id) WHERE id = ?22";
// The cloud counts what its sales orders hold; the orders not yet on it
// hold theirs here only. So every installation shows the same free stock
// once synced, whoever reserved it, and keeps its own unsent reservations.
constexpr std::string_view kReservedSql =
    "UPDATE catalog_items SET reserved_qty = ?1 + COALESCE(("
    "SELECT SUM(MAX(soi.reserved_qty, 0)) FROM sales_order_items soi JOIN sales_orders so ON so.id = soi.so_id "
    "WHERE so.cloud_id IS NULL AND soi.catalog_item_id = ?2), 0) WHERE id = ?2";
constexpr std::string_view kReadSkuMapSql = "SELECT value FROM app_meta WHERE key = ?1";
constexpr std::string_view kWriteSkuMapSql =
    "INSERT INTO app_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

// A quantity the ledger can hold: negative and not-a-number give 0.
double quantity(double v) { return v > 0 ? v : 0.0; }

// The stock the cloud's ledger counts, below zero included: two machines
// that each handed out the last unit leave it at -1 there, and a copy at 0
// would hide that shortage here. Not-a-number gives 0.
double stock_quantity(double v) { return std::isfinite(v) ? v : 0.0; }

// The values the insert and the update both write.
struct ItemValues {
    // The text fields are trimmed by `values_of`, except the description, which is copied as
    // pulled.
    std::string sku, name, category, unit, cost_updated_at, description, image_hash, bin_location;
    std::string custom_fields;
    // These defaults are what a restricted pull writes for the cost fields, as `values_of` leaves
    // them untouched.
    std::int64_t cost_price = 0, sell_price = 0, floor_price = 0, latest_sourcing_cost = 0;
    double stock_qty = 0, reserved_qty = 0, warranty_hold_qty = 0, min_stock_qty = 0;
    bool serial_tracked = false;
    // Holds a local supplier id, already translated from the cloud's.
    std::optional<std::int64_t> preferred_supplier_id;
};

// Cleans one pulled item into the form the table stores: texts trimmed, a blank unit replaced by
// its default, and negative floor prices and holds raised to 0. Stock may stay negative. It
// touches no database, so the caller must supply the supplier map.
ItemValues values_of(const CatalogItem& r, bool restrict_to_sales, const IdMap& supplier_id_by_cloud_id) {
    ItemValues v;
    v.sku = trim_text(r.sku);
    v.name = trim_text(r.name);
    v.category = trim_text(r.category);
    v.unit = trimmed_or_default(r.unit, "Cái");
    v.image_hash = trim_text(r.image_hash);
    v.bin_location = trim_text(r.bin_location);
    v.description = r.description;
    v.sell_price = r.sell_price;
    v.floor_price = std::max<std::int64_t>(r.floor_price, 0);
    v.stock_qty = stock_quantity(r.stock_qty);
    v.reserved_qty = quantity(r.reserved_qty);
    v.warranty_hold_qty = quantity(r.warranty_hold_qty);
    v.min_stock_qty = quantity(r.min_stock_qty);
    v.serial_tracked = r.serial_tracked;
    v.custom_fields = serialize_custom_field_values_json(r.custom_fields);
    // Cost and vendor data never reach a Sales user's machine.
    if (!restrict_to_sales) {
        v.cost_price = r.cost_price;
        v.latest_sourcing_cost = std::max<std::int64_t>(r.latest_sourcing_cost, 0);
        v.cost_updated_at = trim_text(r.cost_updated_at);
        // A supplier the map does not know gives no value here; the update then keeps the local
        // supplier, and an insert stores NULL.
        v.preferred_supplier_id = translate(supplier_id_by_cloud_id, r.preferred_supplier_id);
    }
    return v;
}

// Keeps the entry already there, so the first row seen for a key stays its owner. Empty keys are
// ignored, or all items without a SKU would match each other.
void enter_first(std::unordered_map<std::string, CatalogMatchIndex::Entry>& table, std::string key,
                 const CatalogMatchIndex::Entry& entry) {
    if (!key.empty()) table.try_emplace(std::move(key), entry);
}

// Gives the key to the row just updated, taking it from whichever row held it.
void enter_replacing(std::unordered_map<std::string, CatalogMatchIndex::Entry>& table, std::string key,
                     const CatalogMatchIndex::Entry& entry) {
    if (!key.empty()) table.insert_or_assign(std::move(key), entry);
}

std::optional<CatalogMatchIndex::Entry> find_in(const std::unordered_map<std::string, CatalogMatchIndex::Entry>& table,
                                                const std::string& key) {
    if (key.empty()) return std::nullopt;
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Picks the local row for a pulled item by cloud id, then SKU, then name. The cloud id comes first
// so that an item renamed or given a new SKU on the cloud still finds its row. The name is tried
// only when the pulled item has no SKU.
std::optional<CatalogMatchIndex::Entry> find_local(const CatalogMatchIndex& index,
                                                   std::optional<std::int64_t> cloud_key, const std::string& sku_key,
                                                   const std::string& name_key) {
    if (cloud_key) {
        if (const auto it = index.by_cloud_id.find(*cloud_key); it != index.by_cloud_id.end()) return it->second;
    }
    // An item with a SKU is that SKU: a local item of the same name but
    // another SKU is another item.
    if (!sku_key.empty()) return find_in(index.by_sku, sku_key);
    // Rows without a SKU are preferred; a row with a SKU is taken by name only when none of those
    // fits.
    if (auto hit = find_in(index.by_name_without_sku, name_key)) return hit;
    return find_in(index.by_name, name_key);
}

// The row now holds `cloud_id` and no other row does.
void link(CatalogMatchIndex& index, std::int64_t cloud_id, const CatalogMatchIndex::Entry& entry) {
    // Two maps mirror each other and both must follow a move. If row 7 held cloud id 40 and now
    // takes 55 from row 9, the entry for 40 is dropped here, row 9 loses its reverse entry next,
    // and 55 then points at row 7.
    if (const auto old = index.cloud_id_of_row.find(entry.local_id);
        old != index.cloud_id_of_row.end() && old->second != cloud_id) {
        // The old entry is erased only if it still names this row; another row may have taken that
        // cloud id since.
        const auto stale = index.by_cloud_id.find(old->second);
        if (stale != index.by_cloud_id.end() && stale->second.local_id == entry.local_id)
            index.by_cloud_id.erase(stale);
    }
    if (const auto holder = index.by_cloud_id.find(cloud_id);
        holder != index.by_cloud_id.end() && holder->second.local_id != entry.local_id)
        index.cloud_id_of_row.erase(holder->second.local_id);
    index.by_cloud_id.insert_or_assign(cloud_id, entry);
    index.cloud_id_of_row[entry.local_id] = cloud_id;
}

// Keyed the opposite way from the push maps: cloud id to local id, as pulled items name suppliers
// by cloud id.
Result<IdMap> supplier_ids_by_cloud_id(Connection& db) {
    IdMap map;
    auto st = ZTRY(db.prepare(kSupplierCloudIdsSql));
    while (ZTRY(st.step())) map[ZTRY(st.get_i64(1))] = ZTRY(st.get_i64(0));
    return map;
}

// Binds in the column order of the insert, with the cloud id first. The update numbers its
// parameters differently, with the cloud id and row id last, so it must not use this.
Status bind_values(Statement& st, const ItemValues& v, std::optional<std::int64_t> cloud_key,
                   const std::string& updated_at) {
    return st.bind_all(cloud_key, v.sku, v.name, v.category, v.unit, v.cost_price, v.sell_price, v.floor_price,
                       v.cost_updated_at, v.stock_qty, v.reserved_qty, v.warranty_hold_qty, v.min_stock_qty,
                       v.serial_tracked, v.custom_fields, v.description, v.image_hash, updated_at,
                       v.latest_sourcing_cost, v.preferred_supplier_id, v.bin_location);
}

// Writes one pulled item and returns the local row that stands for it. There are three outcomes: a
// new row, an existing row overwritten, or an existing row that keeps its values and takes only
// the reservation and the link. In each, the SQL runs before the index is changed, so a failed
// write leaves the index as it was.
Result<std::int64_t> upsert_pulled_item(Connection& db, CatalogMatchIndex& index, const CatalogItem& r,
                                        const ItemValues& v) {
    // An id below 1 is no cloud id: the item can then match by SKU or name only, and no link is
    // written.
    const std::optional<std::int64_t> cloud_key = r.id >= 1 ? std::optional<std::int64_t>(r.id) : std::nullopt;
    const std::string sku_key = lower_trimmed_key(v.sku);
    const std::string name_key = lower_trimmed_key(v.name);
    const std::string pulled_updated_at = trim_text(r.updated_at);

    const std::optional<CatalogMatchIndex::Entry> found = find_local(index, cloud_key, sku_key, name_key);
    if (!found) {
        // The index may not know every holder of this id, so any is cleared before the new row
        // takes it.
        if (cloud_key) ZTRY(db.execute(kClearCloudIdSql, *cloud_key));
        auto st = ZTRY(db.prepare(kInsertSql));
        ZTRY(bind_values(st, v, cloud_key, pulled_updated_at));
        ZTRY(st.run());
        // Must be read straight after the insert, before another insert on this connection changes
        // it.
        const CatalogMatchIndex::Entry entry{db.last_insert_rowid(), pulled_updated_at};
        if (cloud_key) link(index, *cloud_key, entry);
        // A row goes into the name table for items without SKU only when its own SKU is blank, as
        // in the first build of the index.
        if (!sku_key.empty()) {
            enter_first(index.by_sku, sku_key, entry);
        } else {
            enter_first(index.by_name_without_sku, name_key, entry);
        }
        enter_first(index.by_name, name_key, entry);
        return entry.local_id;
    }

    const std::int64_t id = found->local_id;
    // Done before asking which side wins, since the row takes the cloud id in both cases.
    if (cloud_key) ZTRY(db.execute(kClearCloudIdElsewhereSql, *cloud_key, id));
    if (ZTRY(pulled_row_may_replace(db, "catalog_items", id))) {
        // A pulled item without a timestamp keeps the time the index holds, so the row's
        // `updated_at` is never blanked by it.
        const std::string written = pulled_updated_at.empty() ? found->updated_at : pulled_updated_at;
        auto st = ZTRY(db.prepare(kUpdateSql));
        ZTRY(st.bind_all(v.sku, v.name, v.category, v.unit, v.cost_price, v.sell_price, v.floor_price,
                         v.cost_updated_at, v.stock_qty, v.reserved_qty, v.warranty_hold_qty, v.min_stock_qty,
                         v.serial_tracked, v.custom_fields, v.description, v.image_hash, written,
                         v.latest_sourcing_cost, v.preferred_supplier_id, v.bin_location, cloud_key, id));
        ZTRY(st.run());
        // Replaces the plain cloud figure the update just wrote. With 5 reserved on the cloud and
        // unsent local orders holding 2 and 1, the row ends at 8. As it starts from the cloud's
        // figure each time, repeating the pull does not add up.
        ZTRY(db.execute(kReservedSql, v.reserved_qty, id));
        const CatalogMatchIndex::Entry entry{id, written};
        if (cloud_key) link(index, *cloud_key, entry);
        enter_replacing(index.by_sku, sku_key, entry);
        enter_replacing(index.by_name, name_key, entry);
        return id;
    }
    // The local item is the later edit: it keeps its values but stands for
    // this cloud item from now on. Its reservation is no edit of its own.
    ZTRY(db.execute(kReservedSql, v.reserved_qty, id));
    if (cloud_key) {
        ZTRY(db.execute(kSetCloudIdSql, *cloud_key, id));
        // The entry found is linked unchanged, because the local values and their `updated_at`
        // stay.
        link(index, *cloud_key, *found);
    }
    return id;
}

}  // namespace

// Reads every catalog row once. Where rows share a key, the lowest local id owns it.
Result<CatalogMatchIndex> build_catalog_match_index(Connection& db) {
    CatalogMatchIndex index;
    auto st = ZTRY(db.prepare(kCatalogIndexSql));
    while (ZTRY(st.step())) {
        const CatalogMatchIndex::Entry entry{ZTRY(st.get_i64(0)), ZTRY(st.get_text(4))};
        const std::optional<std::int64_t> cloud_id = ZTRY(st.get_opt_i64(1));
        const std::string sku_key = lower_trimmed_key(ZTRY(st.get_text(2)));
        const std::string name_key = lower_trimmed_key(ZTRY(st.get_text(3)));
        // The reverse entry is written only if this row won the cloud id, so both maps agree even
        // when two rows carry the same one. Ids of 0 or below are not indexed.
        if (cloud_id && *cloud_id > 0 && index.by_cloud_id.try_emplace(*cloud_id, entry).second)
            index.cloud_id_of_row[entry.local_id] = *cloud_id;
        enter_first(index.by_sku, sku_key, entry);
        if (sku_key.empty()) enter_first(index.by_name_without_sku, name_key, entry);
        enter_first(index.by_name, name_key, entry);
    }
    return index;
}

// Merges the items in the order given and returns the index, the cloud-to-local ids and the number
// written. Without `set_aside` the first failing item ends the merge with its error; with it, an
// item may be set aside and the rest go on.
Result<CatalogMergeOutcome> merge_pulled_catalog_items(Connection& db, const std::vector<CatalogItem>& pulled,
                                                      bool restrict_to_sales, SetAsideRows* set_aside) {
    CatalogMergeOutcome out;
    out.index = ZTRY(build_catalog_match_index(db));
    IdMap suppliers;
    // A restricted pull drops the supplier anyway, so the map stays empty and is not read.
    if (!restrict_to_sales) suppliers = ZTRY(supplier_ids_by_cloud_id(db));
    for (const CatalogItem& r : pulled) {
        // With neither SKU nor name there is nothing to identify the item by; it is skipped and
        // not counted.
        if (is_blank(r.sku) && is_blank(r.name)) continue;
        const ItemValues v = values_of(r, restrict_to_sales, suppliers);
        std::int64_t local_id = 0;
        // Passes the row id out through `local_id`, since the set-aside helper takes a step that
        // returns only a status.
        const auto write = [&]() -> Status {
            local_id = ZTRY(upsert_pulled_item(db, out.index, r, v));
            return {};
        };
        if (!set_aside) {
            ZTRY(write());
        } else {
            // The index changes only after a write succeeded, so an item set
            // aside left it as it was.
            const std::optional<std::int64_t> cloud_key =
                r.id >= 1 ? std::optional<std::int64_t>(r.id) : std::nullopt;
            if (!ZTRY(write_or_set_aside(db, *set_aside, pulled_table_label("catalog_items"),
                                         set_aside_code(is_blank(v.sku) ? v.name : v.sku, cloud_key), write)))
                continue;
        }
        // Reached only after a write, so the id map never names an item that was set aside.
        if (r.id >= 1) out.catalog_id_by_cloud_id[r.id] = local_id;
        ++out.processed;
    }
    return out;
}

// Accepts only an object whose values are all integers. One bad value discards the whole map:
// {"a": 1, "b": "2"} gives an empty one, not just "a".
std::unordered_map<std::string, std::int64_t> parse_catalog_sku_id_map_json(std::string_view text) {
    std::unordered_map<std::string, std::int64_t> map;
    const nlohmann::json value = parse_json_within_depth(text);
    if (!value.is_object()) return {};
    for (const auto& [key, id] : value.items()) {
        if (!id.is_number_integer()) return {};
        map[key] = id.get<std::int64_t>();
    }
    return map;
}

// The JSON object sorts its keys, so equal maps give equal text. The strict handler throws on a
// key that is not valid UTF-8.
std::string serialize_catalog_sku_id_map_json(const std::unordered_map<std::string, std::int64_t>& map) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, id] : map) out[key] = id;
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Forgets the given SKUs in the stored map. The keys are compared as they are, so they must
// already be lower-cased and trimmed like the stored ones. Nothing is written when no map is
// stored or no key was in it.
Status drop_stored_catalog_sku_keys(Connection& db, const std::vector<std::string>& keys) {
    if (keys.empty()) return {};
    const std::optional<std::string> stored = ZTRY(db.query_text(kReadSkuMapSql, kCloudCatalogSkuIdMapKey));
    if (!stored) return {};
    std::unordered_map<std::string, std::int64_t> map = parse_catalog_sku_id_map_json(*stored);
    bool changed = false;
    // The erase stands left of the `||` so that it runs for every key, even after `changed` is
    // true.
    for (const std::string& key : keys) changed = map.erase(key) > 0 || changed;
    if (!changed) return {};
    ZTRY(db.execute(kWriteSkuMapSql, kCloudCatalogSkuIdMapKey, serialize_catalog_sku_id_map_json(map)));
    return {};
}

// Adds the pulled SKUs to the stored map without removing others. Missing or unusable stored text
// counts as an empty map, which the pulled items then fill.
Status merge_stored_catalog_sku_map(Connection& db, const std::vector<CatalogItem>& pulled) {
    if (pulled.empty()) return {};
    const std::optional<std::string> stored = ZTRY(db.query_text(kReadSkuMapSql, kCloudCatalogSkuIdMapKey));
    std::unordered_map<std::string, std::int64_t> map =
        stored ? parse_catalog_sku_id_map_json(*stored) : std::unordered_map<std::string, std::int64_t>{};
    bool changed = false;
    for (const CatalogItem& r : pulled) {
        std::string key = lower_trimmed_key(r.sku);
        if (key.empty() || r.id < 1) continue;
        // A key stored with 12 and pulled with 15 becomes 15; one pulled with 12 again changes
        // nothing. If the pull names a SKU twice, the later item wins.
        const auto [it, inserted] = map.try_emplace(std::move(key), r.id);
        if (!inserted && it->second == r.id) continue;
        it->second = r.id;
        changed = true;
    }
    // A pull that brings nothing new leaves the stored text unwritten.
    if (!changed) return {};
    std::string text;
    try {
        text = serialize_catalog_sku_id_map_json(map);
    } catch (const nlohmann::json::exception& e) {
        // Turns the serializer's exception into an ordinary error, before anything is written.
        return fail("Không thể ghi bản đồ SKU vật tư Cloud.", e.what());
    }
    ZTRY(db.execute(kWriteSkuMapSql, kCloudCatalogSkuIdMapKey, text));
    return {};
}

}  // namespace zarem::db
