#include "db/change_marks.h"
#include "cloud/sync/catalog_push.h"

#include <cmath>
#include <map>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/paged_fetch.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/quote_pull.h"
#include "cloud/sync/rpc_calls.h"
#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/catalog_sync.h"
#include "db/b2b_ops/sync_local/merge_catalog.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "models/money.h"
#include "models/permissions.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

using imports::lower_trimmed_key;

constexpr std::string_view kMetadataPath = "/rest/v1/catalog_items_safe?select=id,sku,updated_at,cost_updated_at&order=id.asc";

std::int64_t clamped(std::int64_t v) { return std::max<std::int64_t>(v, 0); }

bool sends_catalog(UserRole role) {
    return role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
}

struct MetaEntry {
    std::int64_t id = 0;
    std::string updated_at;
    std::string cost_updated_at;
};

std::unordered_map<std::string, MetaEntry> metadata_map(const std::vector<CloudCatalogMetaRow>& rows) {
    std::unordered_map<std::string, MetaEntry> map;
    map.reserve(rows.size());
    for (const CloudCatalogMetaRow& r : rows) {
        std::string key = lower_trimmed_key(r.sku);
        if (!key.empty()) map.insert_or_assign(std::move(key), MetaEntry{r.id, r.updated_at, r.cost_updated_at});
    }
    return map;
}

Result<std::vector<db::CatalogItemWithCloudId>> load_local_catalog(const db::SharedDatabase& shared) {
    auto db = ZTRY(db::lock_database_for_sync(shared));
    auto st = ZTRY((*db).prepare(db::kCatalogSyncSql));
    std::vector<db::CatalogItemWithCloudId> out;
    while (auto row = ZTRY(db::next_sync_catalog_item_row(st))) out.push_back(std::move(*row));
    return out;
}

Status post_batch(CloudSession& session, std::vector<CloudCatalogPush> batch) {
    UpsertCatalogItemsMetadataRpcPayload payload;
    payload.p_items = std::move(batch);
    const std::string body = ZTRY(serialize_upsert_catalog_items_metadata_rpc_payload_json(payload));
    const CloudHttpResponse reply = ZTRY(
        cloud_rest_request(session, "POST", "/rest/v1/rpc/upsert_catalog_items_metadata",
                           {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, body));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error("Không thể đẩy danh mục vật tư lên Cloud", reply.status, reply.body));
    return {};
}

// The stored copy serves the Sales role, which never fetches the list; a
// failure only leaves it at its last value.
void store_sku_map(const db::SharedDatabase& shared, const CloudCatalogSkuMap& map) {
    std::unordered_map<std::string, std::int64_t> kept;
    for (const auto& [key, id] : map)
        if (!is_blank(key) && id >= 1) kept.emplace(key, id);
    if (kept.empty()) {
        (void)db::delete_app_meta_value(shared, db::kCloudCatalogSkuIdMapKey);
        return;
    }
    (void)db::set_app_meta_value(shared, db::kCloudCatalogSkuIdMapKey, db::serialize_catalog_sku_id_map_json(kept));
}

}  // namespace

Result<std::vector<CloudCatalogMetaRow>> fetch_cloud_catalog_metadata(CloudSession& session) {
    return fetch_cloud_pulled_rows<kCloudCatalogMetaRowPulled>(session, kMetadataPath,
                                                               "Không thể tải metadata danh mục vật tư từ Cloud");
}

SalesOrderReservationKeys load_sales_order_reservation_keys(const db::SharedDatabase& shared) {
    SalesOrderReservationKeys keys;
    if (auto codes = db::load_local_so_codes(shared)) keys.codes = std::move(*codes);
    if (auto settings = load_company_settings(shared)) keys.prefix = ascii_lower(trim_text(settings->so_prefix));
    if (keys.prefix.empty()) keys.prefix = "so-";
    return keys;
}

double catalog_opening_stock(double local_stock, const std::vector<db::InventoryMovement>& pending,
                             const SalesOrderReservationKeys& so_keys) {
    if (!std::isfinite(local_stock)) return 0.0;
    double pending_delta = 0.0;
    for (const db::InventoryMovement& m : pending) {
        switch (m.movement_type) {
            case MovementKind::Adjust:
                return 0.0;  // the adjust itself sets the cloud's stock
            case MovementKind::QuoteReserve:
            case MovementKind::ReturnDefective:
                continue;  // neither moves the stock on hand
            case MovementKind::QuoteRelease:
                if (is_sales_order_reservation_movement(m, so_keys.codes, so_keys.prefix)) continue;
                break;
            default:
                break;
        }
        if (std::isfinite(m.qty_delta)) pending_delta += m.qty_delta;
    }
    const double opening = local_stock - pending_delta;
    if (!std::isfinite(opening) || opening < 0 || std::abs(opening) < 1e-9) return 0.0;
    return opening;
}

namespace {

// The cost stamp the row held in the version its change was made on.
std::string base_cost_stamp(const std::string& base_values) {
    const nlohmann::json base = nlohmann::json::parse(base_values, nullptr, false);
    if (!base.is_object()) return {};
    const auto it = base.find("cost_updated_at");
    return it != base.end() && it->is_string() ? trim_text(it->get<std::string>()) : std::string();
}

}  // namespace

bool cost_changed_here(const std::vector<std::string>& changed_columns, std::string_view local_cost_updated_at) {
    if (!parse_timestamp_text(trim_text(local_cost_updated_at))) return false;
    for (const std::string& column : changed_columns)
        if (column == "cost_price" || column == "latest_sourcing_cost" || column == "cost_updated_at") return true;
    return false;
}

CloudCatalogPush catalog_push_record(const CatalogItem& item, double stock_qty, const db::IdMap& supplier_ids,
                                     const std::string& updated_at, bool with_cost) {
    CloudCatalogPush r;
    r.sku = catalog_sku_or_auto_code(item);
    r.name = item.name;
    r.category = item.category;
    r.unit = trimmed_or_default(item.unit, "Cái");
    if (with_cost) {
        r.cost_price = clamped(item.cost_price);
        r.latest_sourcing_cost = clamped(item.latest_sourcing_cost);
        r.cost_updated_at = item.cost_updated_at;
    }
    r.sell_price = clamped(item.sell_price);
    r.floor_price = clamped(item.floor_price);
    r.stock_qty = stock_qty;
    r.min_stock_qty = std::isfinite(item.min_stock_qty) && item.min_stock_qty > 0 ? item.min_stock_qty : 0.0;
    r.serial_tracked = item.serial_tracked;
    r.preferred_supplier_id = db::translate(supplier_ids, item.preferred_supplier_id);
    r.bin_location = item.bin_location;
    r.custom_fields = item.custom_fields;
    r.description = item.description;
    r.image_hash = item.image_hash;
    r.updated_at = updated_at;
    return r;
}

Result<CatalogPushResult> push_catalog_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                UserRole role, const db::IdMap& supplier_ids) {
    CatalogPushResult out;
    if (role == UserRole::Sales) {
        auto stored = read_stored_catalog_sku_map(shared);
        if (stored) out.sku_map = std::move(*stored);
        return out;
    }

    const std::vector<CloudCatalogMetaRow> meta_rows = ZTRY(fetch_cloud_catalog_metadata(session));
    const std::unordered_map<std::string, MetaEntry> meta = metadata_map(meta_rows);

    // Ordered by key, letter case kept: two SKUs differing only in case are
    // both sent (the cloud makes them one item), the same SKU twice once.
    std::map<std::string, CloudCatalogPush> to_send;
    const bool holds_costs = catalog_permissions_for_role(role).edit_cost;
    // The items whose change went up, with the count sent (read before the
    // items: a save between the two goes up again).
    std::vector<std::pair<std::int64_t, std::int64_t>> sent_marks;
    if (sends_catalog(role)) {
        const db::RowChanges marks = ZTRY(db::load_row_changes(shared, "catalog_items"));
        const std::vector<db::CatalogItemWithCloudId> locals = ZTRY(load_local_catalog(shared));
        if (!locals.empty()) {
            const std::string now = utc_now_rfc3339();
            std::unordered_map<std::string, std::vector<db::InventoryMovement>> pending_by_key;
            if (auto pending = db::list_unsynced_inventory_movements(shared)) {
                for (db::InventoryMovement& m : *pending) {
                    std::string key = lower_trimmed_key(m.sku);
                    if (!key.empty()) pending_by_key[std::move(key)].push_back(std::move(m));
                }
            }
            const SalesOrderReservationKeys so_keys = load_sales_order_reservation_keys(shared);
            static const std::vector<db::InventoryMovement> kNone;
            for (const db::CatalogItemWithCloudId& local : locals) {
                const CatalogItem& item = local.item;
                if (is_blank(item.name)) continue;
                std::string key = catalog_sku_or_auto_code(item);
                const std::string key_form = lower_trimmed_key(key);
                const auto found = meta.find(key_form);
                // Linked once, gone from the list now: deleted there, or its
                // SKU changed there; either way not this step's to recreate.
                if (found == meta.end() && local.cloud_id) continue;
                // An item the cloud holds goes up only with a change of its own
                // the cloud has not acknowledged; no clock decides it.
                const auto mark = marks.find(item.id);
                const bool marked = mark != marks.end() && mark->second.unacknowledged();
                if (found != meta.end() && !marked) continue;
                sent_marks.emplace_back(item.id, mark == marks.end() ? 0 : mark->second.local_rev);
                double stock = 0.0;
                if (found != meta.end()) {
                    stock = std::isfinite(item.stock_qty) && item.stock_qty > 0 ? item.stock_qty : 0.0;
                } else {
                    const auto pending = pending_by_key.find(key_form);
                    stock = catalog_opening_stock(item.stock_qty,
                                                  pending == pending_by_key.end() ? kNone : pending->second, so_keys);
                }
                // An edit of the name or the price is no edit of the cost: the
                // cost goes up only when the change not yet acknowledged
                // touched it (against the version it was made on, never by
                // comparing this machine's stamp with another's), so a stale or
                // wiped copy never overwrites what another installation set.
                bool with_cost = holds_costs && found == meta.end();
                if (holds_costs && !with_cost)
                    with_cost = cost_changed_here(ZTRY(db::columns_changed_here(shared, "catalog_items", item.id)),
                                                  item.cost_updated_at);
                CloudCatalogPush record = catalog_push_record(item, stock, supplier_ids,
                                                              trimmed_or_default(item.updated_at, now), with_cost);
                if (with_cost && found != meta.end() && mark != marks.end())
                    record.cost_base_updated_at = base_cost_stamp(mark->second.base_values);
                to_send.insert_or_assign(std::move(key), std::move(record));
            }
        }
    }

    std::vector<CloudCatalogPush> batch;
    batch.reserve(std::min(to_send.size(), kCatalogPushBatchSize));
    for (auto& [key, record] : to_send) {
        batch.push_back(std::move(record));
        if (batch.size() == kCatalogPushBatchSize) {
            ZTRY(post_batch(session, std::move(batch)));
            batch = {};
        }
    }
    if (!batch.empty()) ZTRY(post_batch(session, std::move(batch)));
    out.pushed = to_send.size();
    // The next pull brings each item as the cloud stamped it.
    for (const auto& [id, rev] : sent_marks) ZTRY(db::acknowledge_row_change(shared, "catalog_items", id, rev, ""));

    if (out.pushed > 0) {
        out.sku_map = ZTRY(fetch_cloud_catalog_sku_map(session));
    } else {
        for (const auto& [key, entry] : meta) out.sku_map.emplace(key, entry.id);
    }
    store_sku_map(shared, out.sku_map);
    // Without these links the run still has the map; the next run tries again.
    std::unordered_map<std::string, std::int64_t> links(out.sku_map.begin(), out.sku_map.end());
    (void)db::link_catalog_items_to_cloud_ids(shared, links);
    return out;
}

std::optional<double> movement_value_to_post(const db::InventoryMovement& m) {
    double value = 0.0;
    switch (m.movement_type) {
        case MovementKind::Adjust:
            value = m.stock_after;
            if (!std::isfinite(value) || value < 0) return std::nullopt;
            return value;
        case MovementKind::ReturnDefective:
            value = m.qty_delta;
            if (!std::isfinite(value) || std::abs(value) <= 1e-9) return std::nullopt;
            return value;
        default:
            value = std::abs(m.qty_delta);
            if (!std::isfinite(value) || value <= 1e-9) return std::nullopt;
            return value;
    }
}

Status push_inventory_movements_to_cloud(CloudSession& session, const db::SharedDatabase& shared, UserRole role) {
    if (!sends_catalog(role)) return {};
    const std::vector<db::InventoryMovement> movements = ZTRY(db::list_unsynced_inventory_movements(shared));
    if (movements.empty()) return {};
    const SalesOrderReservationKeys so_keys = load_sales_order_reservation_keys(shared);
    const std::set<std::int64_t> waiting = ZTRY(db::list_movements_waiting_for_their_documents(shared));
    for (const db::InventoryMovement& m : movements) {
        if (waiting.contains(m.id)) continue;
        // Reservations travel with their quotation or sales order.
        if (m.movement_type == MovementKind::QuoteReserve) continue;
        if (m.movement_type == MovementKind::QuoteRelease &&
            is_sales_order_reservation_movement(m, so_keys.codes, so_keys.prefix))
            continue;
        const std::string sku = trim_text(m.sku);
        if (sku.empty()) {
            ZTRY(db::mark_movement_synced_by_id(shared, m.id));
            continue;
        }
        const std::optional<double> value = movement_value_to_post(m);
        std::string event_id = m.event_id;
        if (value) {
            // Stored before the call: when the call succeeds and the mark
            // then fails, the next run posts the same event id again and
            // the cloud records the movement once.
            if (is_blank(event_id)) event_id = ZTRY(db::ensure_movement_event_id(shared, m.id, new_event_id()));
            b2b::RecordInventoryMovementRpcPayload payload;
            payload.p_sku = sku;
            payload.p_movement_type = std::string(movement_kind_code(m.movement_type));
            payload.p_qty = *value;
            payload.p_reference_code = m.reference_code;
            payload.p_note = m.note;
            if (!is_blank(event_id)) payload.p_event_id = event_id;
            payload.p_unit_cost = clamped(m.unit_cost);
            ZTRY(call_record_inventory_movement_rpc(session, payload));
        }
        ZTRY(db::mark_movement_synced_by_id(shared, m.id));
        if (!is_blank(event_id)) ZTRY(db::mark_movement_synced_by_event_id(shared, event_id));
    }
    return {};
}

}  // namespace zarem::cloud
