#include "db/change_marks.h"
#include "cloud/sync/catalog_push.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/paged_fetch.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/catalog_pull.h"
#include "cloud/sync/quote_pull.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/version_write.h"
#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "db/sqlite.h"
#include "db/b2b_ops/sync_local/catalog_sync.h"
#include "db/b2b_ops/sync_local/merge_catalog.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "models/json_strict.h"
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

// The key form of the item a refused batch names as moved on the cloud since
// its edit began; none for any other answer.
std::optional<std::string> moved_item_of(const CloudHttpResponse& reply) {
    if (reply.status != 400) return std::nullopt;
    const nlohmann::json e = parse_json_within_depth(reply.body);
    if (!e.is_object() || e.value("hint", nlohmann::json()) != "catalog_item_version_moved") return std::nullopt;
    const auto detail = e.find("details");
    if (detail == e.end() || !detail->is_string()) return std::nullopt;
    std::string key = lower_trimmed_key(detail->get<std::string>());
    if (key.empty()) return std::nullopt;
    return key;
}

// What the cloud answered of one item it wrote: the version the write left
// it at and whether the cost it carried was kept (another user's cost set
// first on the cloud stays).
struct ItemReply {
    std::int64_t id = 0;
    std::string updated_at;
    bool cost_kept = true;
};
using ItemReplies = std::unordered_map<std::string, ItemReply>;  // by key form of SKU

// The items of a batch's answer; an answer that is no list of them (a
// server of before answers with a count) names none.
void read_item_replies(const std::string& body, ItemReplies& replies) {
    const nlohmann::json rows = parse_json_within_depth(body);
    if (!rows.is_array()) return;
    for (const nlohmann::json& r : rows) {
        if (!r.is_object()) continue;
        const auto sku = r.find("sku");
        const auto id = r.find("id");
        const auto at = r.find("updated_at");
        if (sku == r.end() || !sku->is_string() || id == r.end() || !id->is_number_integer() || at == r.end() ||
            !at->is_string())
            continue;
        std::string key = lower_trimmed_key(sku->get<std::string>());
        if (key.empty()) continue;
        const auto kept = r.find("cost_kept");
        replies.insert_or_assign(std::move(key),
                                 ItemReply{id->get<std::int64_t>(), at->get<std::string>(),
                                           kept == r.end() || !kept->is_boolean() || kept->get<bool>()});
    }
}

// Sends one batch. An item the cloud holds in a later version than the one
// its edit was made on stops the whole batch unwritten: it is taken out (its
// key added to `moved`) and the rest goes again. What the cloud wrote is
// answered item by item into `replies`.
Status post_batch(CloudSession& session, std::vector<CloudCatalogPush> batch, std::set<std::string>& moved,
                  ItemReplies& replies) {
    while (!batch.empty()) {
        UpsertCatalogItemsMetadataRpcPayload payload;
        payload.p_items = batch;
        payload.p_report = true;
        const std::string body = ZTRY(serialize_upsert_catalog_items_metadata_rpc_payload_json(payload));
        const CloudHttpResponse reply = ZTRY(
            cloud_rest_request(session, "POST", "/rest/v1/rpc/upsert_catalog_items_metadata",
                               {{"Content-Type", "application/json"}, {"Accept", "application/json"}}, body));
        if (reply.status >= 200 && reply.status <= 299) {
            read_item_replies(reply.body, replies);
            return {};
        }
        const std::optional<std::string> key = moved_item_of(reply);
        const auto before = batch.size();
        if (key)
            std::erase_if(batch, [&](const CloudCatalogPush& r) {
                return r.base_updated_at && lower_trimmed_key(r.sku) == *key;
            });
        if (batch.size() == before)
            return fail(describe_cloud_http_error("Không thể đẩy danh mục vật tư lên Cloud", reply.status, reply.body));
        moved.insert(*key);
    }
    return {};
}

// What merging an edit onto a later cloud version came to: the record to
// send onto it (none when nothing of the edit is left to send) and the
// columns of the edit that gave way (both users changed them).
struct CatalogMerge {
    std::optional<CloudCatalogPush> record;
    std::vector<std::string> lost;
};

std::string base_text(const nlohmann::json& base, const char* col) {
    const auto it = base.find(col);
    return it != base.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double base_number(const nlohmann::json& base, const char* col) {
    const auto it = base.find(col);
    return it != base.end() && it->is_number() ? it->get<double>() : 0.0;
}

nlohmann::json object_of(const nlohmann::json& v) {
    nlohmann::json o = v.is_string() ? parse_json_within_depth(v.get<std::string>()) : v;
    return o.is_object() ? o : nlohmann::json::object();
}

// One field a user types, as the edit's version, the cloud's row and the
// record sent hold it.
struct MergedField {
    const char* column;
    std::function<bool(const nlohmann::json& base, const CloudCatalogRow& cloud)> differs;
    std::function<void(CloudCatalogPush& record, const CloudCatalogRow& cloud)> take_cloud;
};

std::vector<MergedField> merged_fields(const db::IdMap& supplier_ids) {
    const auto text = [](const char* col, std::string CloudCatalogRow::*from, std::string CloudCatalogPush::*to) {
        return MergedField{col,
                           [=](const nlohmann::json& b, const CloudCatalogRow& c) { return base_text(b, col) != c.*from; },
                           [=](CloudCatalogPush& r, const CloudCatalogRow& c) { r.*to = c.*from; }};
    };
    const auto money = [](const char* col, std::int64_t CloudCatalogRow::*from, std::int64_t CloudCatalogPush::*to) {
        return MergedField{col,
                           [=](const nlohmann::json& b, const CloudCatalogRow& c) {
                               return static_cast<std::int64_t>(base_number(b, col)) != c.*from;
                           },
                           [=](CloudCatalogPush& r, const CloudCatalogRow& c) { r.*to = std::max<std::int64_t>(c.*from, 0); }};
    };
    return {
        text("name", &CloudCatalogRow::name, &CloudCatalogPush::name),
        text("category", &CloudCatalogRow::category, &CloudCatalogPush::category),
        text("unit", &CloudCatalogRow::unit, &CloudCatalogPush::unit),
        money("sell_price", &CloudCatalogRow::sell_price, &CloudCatalogPush::sell_price),
        money("floor_price", &CloudCatalogRow::floor_price, &CloudCatalogPush::floor_price),
        {"min_stock_qty",
         [](const nlohmann::json& b, const CloudCatalogRow& c) {
             return std::abs(base_number(b, "min_stock_qty") - c.min_stock_qty) > 1e-9;
         },
         [](CloudCatalogPush& r, const CloudCatalogRow& c) {
             r.min_stock_qty = std::isfinite(c.min_stock_qty) && c.min_stock_qty > 0 ? c.min_stock_qty : 0.0;
         }},
        {"serial_tracked",
         [](const nlohmann::json& b, const CloudCatalogRow& c) { return (base_number(b, "serial_tracked") != 0) != c.serial_tracked; },
         [](CloudCatalogPush& r, const CloudCatalogRow& c) { r.serial_tracked = c.serial_tracked; }},
        {"preferred_supplier_id",
         [supplier_ids](const nlohmann::json& b, const CloudCatalogRow& c) {
             const auto it = b.find("preferred_supplier_id");
             const std::optional<std::int64_t> local =
                 it != b.end() && it->is_number_integer() ? std::optional<std::int64_t>(it->get<std::int64_t>())
                                                          : std::nullopt;
             return db::translate(supplier_ids, local) != c.preferred_supplier_id;
         },
         [](CloudCatalogPush& r, const CloudCatalogRow& c) { r.preferred_supplier_id = c.preferred_supplier_id; }},
        text("bin_location", &CloudCatalogRow::bin_location, &CloudCatalogPush::bin_location),
        {"custom_fields",
         [](const nlohmann::json& b, const CloudCatalogRow& c) {
             const auto it = b.find("custom_fields");
             return object_of(it == b.end() ? nlohmann::json() : *it) != object_of(c.custom_fields);
         },
         [](CloudCatalogPush& r, const CloudCatalogRow& c) {
             r.custom_fields.clear();
             for (const auto& [k, v] : object_of(c.custom_fields).items())
                 r.custom_fields.emplace(k, v.is_string() ? v.get<std::string>() : v.dump());
         }},
        text("description", &CloudCatalogRow::description, &CloudCatalogPush::description),
        text("image_hash", &CloudCatalogRow::image_hash, &CloudCatalogPush::image_hash),
    };
}

// The edit `sent` (whose changed columns are `mine`, made on the version
// whose values are `base_values`) joined to the cloud row as it stands.
Result<CatalogMerge> merge_onto_cloud(CloudSession& session, const CloudCatalogPush& sent, std::int64_t cloud_id,
                                      const std::string& base_values, const std::vector<std::string>& mine,
                                      const db::IdMap& supplier_ids) {
    CatalogMerge out;
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(
        session, "GET", fmt::format("/rest/v1/catalog_items_safe?select=*&id=eq.{}", cloud_id),
        {{"Accept", "application/json"}}));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error("Không thể tải danh mục vật tư từ Cloud", reply.status, reply.body));
    const std::vector<CloudCatalogRow> rows = ZTRY(parse_cloud_catalog_rows_json(reply.body));
    if (rows.empty()) {
        out.lost = mine;  // gone from the cloud: nothing to join it to
        return out;
    }
    const CloudCatalogRow& cloud = rows.front();
    const nlohmann::json base = object_of(parse_json_within_depth(base_values));
    const auto changed_here = [&](const char* col) { return std::find(mine.begin(), mine.end(), col) != mine.end(); };
    CloudCatalogPush record = sent;
    bool kept = record.cost_price.has_value();  // the cost group is the server's to weigh by its stamp
    for (const MergedField& f : merged_fields(supplier_ids)) {
        const bool theirs = f.differs(base, cloud);
        if (!changed_here(f.column)) {
            f.take_cloud(record, cloud);
            continue;
        }
        if (theirs) {
            f.take_cloud(record, cloud);
            out.lost.push_back(f.column);
        } else {
            kept = true;
        }
    }
    if (!kept) return out;
    record.base_updated_at = cloud.updated_at;
    out.record = std::move(record);
    return out;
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

std::string catalog_field_label(std::string_view column) {
    static const std::map<std::string_view, std::string_view> kLabels = {
        {"sku", "Mã SKU"},
        {"name", "Tên vật tư"},
        {"category", "Danh mục"},
        {"unit", "Đơn vị tính"},
        {"cost_price", "Giá vốn"},
        {"latest_sourcing_cost", "Giá hỏi hàng gần nhất"},
        {"sell_price", "Giá bán"},
        {"floor_price", "Giá sàn"},
        {"min_stock_qty", "Tồn kho tối thiểu"},
        {"serial_tracked", "Quản lý theo serial"},
        {"preferred_supplier_id", "Nhà cung cấp ưu tiên"},
        {"bin_location", "Vị trí / Kệ lưu kho"},
        {"custom_fields", "Thuộc tính kỹ thuật"},
        {"description", "Mô tả chi tiết"},
        {"image_hash", "Hình ảnh"},
    };
    const auto it = kLabels.find(column);
    return it == kLabels.end() ? std::string() : std::string(it->second);
}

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
    // The items whose change goes up, by key form, with the count sent (read
    // before the items: a save between the two goes up again).
    struct SentMark {
        std::int64_t id = 0;
        std::int64_t rev = 0;
        std::string record;       // the item as its user knows it
        std::int64_t cloud_id = 0;  // the cloud row its edit was made on; 0 for a new item
        std::string base_values{};  // that version's values, as the mark kept them
        CloudCatalogPush sent{};  // what goes up, for a merge onto a later version
        bool with_cost = false;   // the cost group goes with it
    };
    std::unordered_map<std::string, SentMark> sent_marks;
    std::set<std::string> moved;  // key forms of items another user saved since their edit began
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
                sent_marks.insert_or_assign(
                    key_form, SentMark{item.id, mark == marks.end() ? 0 : mark->second.local_rev,
                                       fmt::format("Vật tư {} \"{}\"", trim_text(key), trim_text(item.name))});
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
                sent_marks[key_form].with_cost = record.cost_price.has_value();
                // An item linked to this cloud row goes up onto the version
                // its edit was made on.
                if (found != meta.end() && local.cloud_id == found->second.id && marked &&
                    !mark->second.base_at.empty()) {
                    record.base_updated_at = mark->second.base_at;
                    SentMark& m = sent_marks[key_form];
                    m.cloud_id = found->second.id;
                    m.base_values = mark->second.base_values;
                    m.sent = record;
                    // Saved there since (or moved by stock that changed
                    // there): merged onto that version below.
                    if (version_moved_on(mark->second.base_at, found->second.updated_at)) {
                        moved.insert(key_form);
                        continue;
                    }
                }
                to_send.insert_or_assign(std::move(key), std::move(record));
            }
        }
    }

    std::vector<CloudCatalogPush> batch;
    batch.reserve(std::min(to_send.size(), kCatalogPushBatchSize));
    std::set<std::string> refused;  // saved there while the batch was on its way
    ItemReplies replies;            // what the cloud wrote, item by item
    for (auto& [key, record] : to_send) {
        batch.push_back(std::move(record));
        if (batch.size() == kCatalogPushBatchSize) {
            ZTRY(post_batch(session, std::move(batch), refused, replies));
            batch = {};
        }
    }
    if (!batch.empty()) ZTRY(post_batch(session, std::move(batch), refused, replies));
    out.pushed = to_send.size() - std::min(to_send.size(), refused.size());
    moved.insert(refused.begin(), refused.end());
    // A cost another user set first on the cloud stays there (the other
    // fields of the edit went up): its user is told by the item's name.
    const auto cost_fields = [&](std::int64_t id) -> Result<std::vector<std::string>> {
        std::vector<std::string> fields;
        for (const std::string& col : ZTRY(db::columns_changed_here(shared, "catalog_items", id)))
            if (col == "cost_price" || col == "latest_sourcing_cost") fields.push_back(catalog_field_label(col));
        if (fields.empty()) fields.push_back(catalog_field_label("cost_price"));
        return fields;
    };
    const auto cost_given_way = [&](const std::string& key_form, const SentMark& m) {
        const auto r = replies.find(key_form);
        return m.with_cost && r != replies.end() && !r->second.cost_kept;
    };
    // An item saved there since its edit began: the fields only this user
    // changed go up onto the cloud's version, the ones both changed stay as
    // the other user saved them and this user is told of those.
    std::set<std::string> given_way;
    for (const std::string& key_form : moved) {
        const auto sent = sent_marks.find(key_form);
        if (sent == sent_marks.end() || sent->second.cloud_id < 1) {
            given_way.insert(key_form);
            continue;
        }
        SentMark& m = sent->second;
        const std::vector<std::string> mine =
            ZTRY(db::columns_changed_here(shared, "catalog_items", m.id, {"cost_updated_at"}));
        const CatalogMerge merged = ZTRY(merge_onto_cloud(session, m.sent, m.cloud_id, m.base_values, mine, supplier_ids));
        std::vector<std::string> lost;
        for (const std::string& col : merged.lost) lost.push_back(trimmed_or_default(catalog_field_label(col), col));
        if (merged.record) {
            std::set<std::string> again;
            replies.erase(key_form);
            ZTRY(post_batch(session, {*merged.record}, again, replies));
            if (again.empty()) {
                ++out.pushed;
                if (cost_given_way(key_form, m))
                    for (std::string& f : ZTRY(cost_fields(m.id))) lost.push_back(std::move(f));
                if (!lost.empty()) out.unkept_edits.push_back(unkept_edit_text(m.record, "vật tư", lost));
                // The merged row is the cloud's: the pull brings it here.
                ZTRY(db::acknowledge_row_change(shared, "catalog_items", m.id, m.rev, ""));
                continue;
            }
            // Saved there once more meanwhile: this time the edit gives way.
            lost.clear();
            for (const std::string& col : mine) lost.push_back(trimmed_or_default(catalog_field_label(col), col));
        }
        out.unkept_edits.push_back(unkept_edit_text(m.record, "vật tư", lost));
        ZTRY(db::acknowledge_row_change(shared, "catalog_items", m.id, m.rev, ""));
        given_way.insert(key_form);
    }
    // Each item sent stands on the version the cloud's answer to its write
    // names (read from the write itself: a save another user made just
    // after it is another version, which the pull brings and a later edit
    // here must meet). An item one answered without (a server of before)
    // is read back by id, in chunks of 100.
    std::vector<std::int64_t> linked;
    for (const auto& [key_form, sent] : sent_marks)
        if (sent.cloud_id > 0 && !moved.contains(key_form) && !replies.contains(key_form)) linked.push_back(sent.cloud_id);
    std::unordered_map<std::int64_t, std::string> stamps;
    for (std::size_t at = 0; at < linked.size(); at += 100) {
        std::string ids;
        for (std::size_t i = at; i < std::min(linked.size(), at + 100); ++i)
            ids += (ids.empty() ? "" : ",") + std::to_string(linked[i]);
        const std::string path = "/rest/v1/catalog_items_safe?select=id,sku,updated_at,cost_updated_at&id=in.(" + ids +
                                 ")&order=id.asc";
        for (const CloudCatalogMetaRow& r : ZTRY(fetch_cloud_pulled_rows<kCloudCatalogMetaRowPulled>(
                 session, path, "Không thể tải metadata danh mục vật tư từ Cloud")))
            stamps.insert_or_assign(r.id, r.updated_at);
    }
    for (const auto& [key_form, sent] : sent_marks) {
        if (moved.contains(key_form) || given_way.contains(key_form)) continue;
        if (cost_given_way(key_form, sent))
            out.unkept_edits.push_back(unkept_edit_text(sent.record, "vật tư", ZTRY(cost_fields(sent.id))));
        std::string stamp;
        if (const auto r = replies.find(key_form); r != replies.end()) {
            // A new item's row is the pull's to link and stamp.
            if (sent.cloud_id > 0) stamp = r->second.updated_at;
        } else if (const auto s = sent.cloud_id > 0 ? stamps.find(sent.cloud_id) : stamps.end(); s != stamps.end()) {
            stamp = s->second;
        }
        ZTRY(db::acknowledge_row_change(shared, "catalog_items", sent.id, sent.rev, stamp));
    }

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
