/*
 * Finds local rows whose cloud counterpart has disappeared and prunes them.
 * reconcile_and_prune_step gathers one set of live cloud ids per table, from the run state or by
 * paged reads, and compares each set with the local database. Ids missing from a set are only
 * candidates: they go back to the cloud in batches, and those it still answers are kept. Movements
 * take a path of their own beside the map, because they are matched by id or by event key. The
 * confirmed losses collect in one plan applied at the very end, so a failed request ends the step
 * with nothing pruned.
 */
#include "cloud/sync/reconcile.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/row_reader.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/cloud_prune.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"

namespace zarem::cloud {

namespace {

using db::CloudLinkedTable;
using db::CloudPrunedTable;
using IdSet = std::unordered_set<std::int64_t>;

constexpr const char* kOfflineRefusal = "Không được phép đối soát cắt tỉa trên cơ sở dữ liệu Offline (rovuda.db).";

// The resource each table's ids are read from (the one its push reads where
// the reconcile never fetches), and the text a refused read is reported with.
struct TableSource {
    CloudPrunedTable table;
    std::string_view resource;
    std::string_view label;
};
// A table that enters the live map needs an entry here. The lookup falls back to the first entry,
// so the ids of an unlisted table would be checked against customers.
constexpr TableSource kSources[] = {
    {CloudPrunedTable::Customers, "/rest/v1/customers", "Không thể đối soát danh sách khách hàng trên Cloud"},
    {CloudPrunedTable::CatalogItems, "/rest/v1/catalog_items_safe", "Không thể đối soát danh sách vật tư trên Cloud"},
    {CloudPrunedTable::SourcingRequests, "/rest/v1/sourcing_requests_safe",
     "Không thể đối soát danh sách hỏi giá trên Cloud"},
    {CloudPrunedTable::GoodsReceipts, "/rest/v1/goods_receipts",
     "Không thể đối soát danh sách phiếu nhập kho trên Cloud"},
    {CloudPrunedTable::PaymentRecords, "/rest/v1/payment_records",
     "Không thể đối soát danh sách phiếu thu/chi trên Cloud"},
    {CloudPrunedTable::RmaTickets, "/rest/v1/rma_tickets_safe", "Không thể đối soát danh sách phiếu RMA trên Cloud"},
    {CloudPrunedTable::Quotes, "/rest/v1/quotes", "Không thể đối soát danh sách báo giá trên Cloud"},
    {CloudPrunedTable::SalesOrders, "/rest/v1/sales_orders", "Không thể đối soát danh sách đơn bán trên Cloud"},
    {CloudPrunedTable::PurchaseOrders, "/rest/v1/purchase_orders", "Không thể đối soát danh sách đơn mua trên Cloud"},
    {CloudPrunedTable::DeliveryNotes, "/rest/v1/delivery_notes",
     "Không thể đối soát danh sách phiếu giao hàng trên Cloud"},
    {CloudPrunedTable::Suppliers, "/rest/v1/suppliers", "Không thể đối soát danh sách nhà cung cấp trên Cloud"},
};
// Movements are read with their event ids and confirmed by either key, so they stay out of
// kSources and pass their own resource and label.
constexpr std::string_view kMovementResource = "/rest/v1/inventory_movements_safe";
constexpr std::string_view kMovementLabel = "Không thể đối soát danh sách biến động kho trên Cloud";

const TableSource& source_of(CloudPrunedTable table) {
    for (const TableSource& s : kSources)
        if (s.table == table) return s;
    return kSources[0];  // unreachable: every table is listed
}

// Copies the ids, so the set held in the run state stays as the push phase left it.
template <class Set>
IdSet to_id_set(const Set& ids) {
    return IdSet(ids.begin(), ids.end());
}

Result<std::vector<CloudMovementLiveKeyRow>> parse_movement_key_rows(std::string_view body) {
    return read_rows<CloudMovementLiveKeyRow>(body, [](Fields& f, CloudMovementLiveKeyRow& r) {
        f.integer("id", r.id, true);
        std::optional<std::string> event_id;
        f.nullable_text("event_id", event_id);
        // A null event id becomes an empty string; fetch_movement_live_sets then counts the
        // movement by its id alone.
        r.event_id = event_id.value_or("");
    });
}

// One GET without paging: the caller bounds the question to kReconcileConfirmBatch event ids.
Result<std::vector<CloudMovementLiveKeyRow>> get_movement_keys(CloudSession& session, const std::string& path) {
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(session, "GET", path, {{"Accept", "application/json"}}));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error(kMovementLabel, reply.status, reply.body));
    auto rows = parse_movement_key_rows(reply.body);
    // An unreadable body has to be a failure. Taken as an empty list, it would mean that none of
    // the events asked about is on the cloud any more.
    if (!rows) return fail(cloud_json_reply_error(reply.status, rows.error()));
    return std::move(*rows);
}

// The table's complete id list, when a local row of it is linked.
Result<std::optional<IdSet>> fetched_when_linked(CloudSyncRunState& s, CloudLinkedTable linked,
                                                 CloudPrunedTable table) {
    // No linked row gives an empty optional, which is not the same as an empty set: the table then
    // stays out of the comparison and costs no request. An empty set would make every linked row a
    // candidate.
    if (!ZTRY(db::table_has_cloud_linked_rows(s.db, linked))) return std::optional<IdSet>{};
    const TableSource& src = source_of(table);
    // The fixed order by id keeps the pages consistent with one another; without it a row could
    // fall between two pages and look deleted.
    return std::optional<IdSet>{
        ZTRY(fetch_cloud_rows_paged(s.session, fmt::format("{}?select=id&order=id.asc", src.resource), src.label))};
}

// Both keys are kept because a local movement may be known by its cloud id or, lacking one, by its
// event id.
struct MovementLiveSets {
    IdSet ids;
    std::unordered_set<std::string> events;  // as movement_event_key
};

Result<MovementLiveSets> fetch_movement_live_sets(CloudSession& session) {
    MovementLiveSets out;
    const auto rows = ZTRY(fetch_cloud_rows<CloudMovementLiveKeyRow>(
        session, fmt::format("{}?select=id,event_id&order=id.asc", kMovementResource), kMovementLabel,
        parse_movement_key_rows));
    for (const CloudMovementLiveKeyRow& r : rows) {
        out.ids.insert(r.id);
        std::string key = db::movement_event_key(r.event_id);
        // An empty key identifies no movement, so it must not enter the set that local event ids
        // are compared with.
        if (!key.empty()) out.events.insert(std::move(key));
    }
    return out;
}

// Of `ids`, those the cloud still answers on the table's resource.
Result<IdSet> still_on_cloud(CloudSession& session, const TableSource& src, const std::vector<std::int64_t>& ids) {
    IdSet present;
    // With 250 candidates this makes three requests, of 100, 100 and 50 ids; with none it makes no
    // request and answers an empty set.
    for (std::size_t at = 0; at < ids.size(); at += kReconcileConfirmBatch) {
        const std::span<const std::int64_t> group(ids.data() + at,
                                                  std::min(kReconcileConfirmBatch, ids.size() - at));
        // Ids 7 and 12 give "id=in.(7,12)". Numbers need none of the quoting that event ids get
        // below.
        const std::string path = fmt::format("{}?select=id&id=in.({})", src.resource, fmt::join(group, ","));
        const CloudHttpResponse reply =
            ZTRY(cloud_rest_request(session, "GET", path, {{"Accept", "application/json"}}));
        // A refused batch ends the whole step. Skipping it would leave its ids out of `present`,
        // and the caller would take them as gone.
        if (reply.status < 200 || reply.status > 299)
            return fail(describe_cloud_http_error(src.label, reply.status, reply.body));
        auto rows = parse_cloud_id_rows_json(reply.body);
        if (!rows) return fail(cloud_json_reply_error(reply.status, rows.error()));
        for (const CloudIdRow& r : *rows) present.insert(r.id);
    }
    return present;
}

// A PostgREST list value: quoted (so commas and parentheses are data),
// backslash before quote and backslash, then percent-encoded.
std::string quoted_list_value(std::string_view text) {
    // For example, a"b is first written as "a\"b" and then leaves as %22a%5C%22b%22.
    std::string q = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    q += '"';
    // Encoding comes last so that the added quotes and backslashes are encoded too. The commas
    // between values are added by the caller afterwards and stay plain separators.
    return percent_encode_url_component(q);
}

// Of the event ids, the folded forms the cloud still answers.
Result<std::unordered_set<std::string>> events_still_on_cloud(CloudSession& session,
                                                              const std::vector<std::string>& event_ids) {
    std::unordered_set<std::string> present;
    for (std::size_t at = 0; at < event_ids.size(); at += kReconcileConfirmBatch) {
        std::string values;
        const std::size_t end = std::min(at + kReconcileConfirmBatch, event_ids.size());
        for (std::size_t i = at; i < end; ++i) {
            if (i > at) values += ',';
            values += quoted_list_value(event_ids[i]);
        }
        const auto rows =
            ZTRY(get_movement_keys(session, fmt::format("{}?select=id,event_id&event_id=in.({})", kMovementResource,
                                                        values)));
        // Folded with the same function the caller applies to its own event ids, so the two can be
        // compared directly.
        for (const CloudMovementLiveKeyRow& r : rows) present.insert(db::movement_event_key(r.event_id));
    }
    return present;
}

// Answers either the `cloud_has_none` flag or the sets of confirmed ids and event keys, not both.
Result<db::CloudPrunePlan::Movements> confirmed_gone_movements(CloudSyncRunState& s, const MovementLiveSets& live) {
    db::CloudPrunePlan::Movements out;
    if (live.ids.empty() && live.events.empty()) {
        // Every synced movement goes: asked once more, so a movement posted
        // since the list was read does not take the others with it.
        const bool any = ZTRY(cloud_query_has_rows(
            s.session, fmt::format("{}?select=id&limit=1", kMovementResource), kMovementLabel));
        // If the second look does find a movement, the flag stays false and the sets stay empty:
        // no movement is pruned in this run, and a later run starts again from a fresh list.
        out.cloud_has_none = !any;
        return out;
    }
    const db::MovementPruneCandidates candidates = ZTRY(db::movement_keys_missing_from(s.db, live.ids, live.events));
    if (!candidates.cloud_ids.empty()) {
        // still_on_cloud reads just the resource and the label of its source, so the table member
        // can stay value-initialised here.
        const IdSet present =
            ZTRY(still_on_cloud(s.session, TableSource{{}, kMovementResource, kMovementLabel}, candidates.cloud_ids));
        for (const std::int64_t id : candidates.cloud_ids)
            if (!present.contains(id)) out.gone_ids.insert(id);
    }
    if (!candidates.event_ids.empty()) {
        const auto present = ZTRY(events_still_on_cloud(s.session, candidates.event_ids));
        for (const std::string& e : candidates.event_ids) {
            // The cloud was asked with the event id as stored; the comparison and the plan use the
            // folded key.
            std::string key = db::movement_event_key(e);
            if (!present.contains(key)) out.gone_events.insert(std::move(key));
        }
    }
    return out;
}

}  // namespace

// Runs after the push steps, whose live sets it reads from `s`. A table that gets no entry in
// `live` is left untouched.
Status reconcile_and_prune_step(CloudSyncRunState& s) {
    // Reset first, so a step that fails part way reports no pruned rows.
    s.summary.local_rows_pruned = 0;
    // Refused before any request: nothing the cloud says may thin out the
    // Offline file.
    if (db::is_offline_database_attached(s.db.path)) return fail(kOfflineRefusal);
    const bool sales = s.role == UserRole::Sales;
    // An entry claims that the set holds the table's whole cloud list as this role sees it. An
    // empty set is therefore a strong statement: it makes every linked local row a candidate.
    std::map<CloudPrunedTable, IdSet> live;
    // Adds no entry when the table has no linked row, as there is nothing to compare.
    const auto fetch_into = [&](CloudLinkedTable linked, CloudPrunedTable table) -> Status {
        if (auto ids = ZTRY(fetched_when_linked(s, linked, table))) live.emplace(table, std::move(*ids));
        return {};
    };

    // The sets the push phase read whole, or the list fetched when a row is
    // linked, in this order.
    if (s.customers.live_ids) live.emplace(CloudPrunedTable::Customers, to_id_set(*s.customers.live_ids));
    else ZTRY(fetch_into(CloudLinkedTable::Customers, CloudPrunedTable::Customers));

    // Every role but Sales takes the catalog ids from the run's SKU map; Sales reads the list from
    // the cloud. Several keys naming one item collapse into one id in the set.
    if (!sales) {
        IdSet ids;
        for (const auto& [key, id] : s.catalog_sku_map) ids.insert(id);
        live.emplace(CloudPrunedTable::CatalogItems, std::move(ids));
    } else {
        ZTRY(fetch_into(CloudLinkedTable::CatalogItems, CloudPrunedTable::CatalogItems));
    }

    // The accountant's run has no sourcing push.
    if (s.role != UserRole::Accountant)
        live.emplace(CloudPrunedTable::SourcingRequests, to_id_set(s.live_sourcing_request_ids));
    else ZTRY(fetch_into(CloudLinkedTable::SourcingRequests, CloudPrunedTable::SourcingRequests));

    // A set not marked complete must not be used, since the unread rows would all become
    // candidates. For Sales there is no fetch in its place, so without a complete set the goods
    // receipts are left alone.
    if (s.goods_receipts.live_ids_complete)
        live.emplace(CloudPrunedTable::GoodsReceipts, to_id_set(s.goods_receipts.live_ids));
    else if (!sales) ZTRY(fetch_into(CloudLinkedTable::GoodsReceipts, CloudPrunedTable::GoodsReceipts));

    // An incomplete payment set is replaced by a full read, which is skipped when no payment row
    // is linked.
    if (s.payments.live_ids_complete)
        live.emplace(CloudPrunedTable::PaymentRecords, to_id_set(s.payments.live_ids));
    else ZTRY(fetch_into(CloudLinkedTable::PaymentRecords, CloudPrunedTable::PaymentRecords));

    if (s.rma_tickets.live_ids_complete) live.emplace(CloudPrunedTable::RmaTickets, to_id_set(s.rma_tickets.live_ids));
    else ZTRY(fetch_into(CloudLinkedTable::RmaTickets, CloudPrunedTable::RmaTickets));

    // Stays empty when no movement is linked, and the plan then says nothing about movements.
    std::optional<MovementLiveSets> movements;
    if (ZTRY(db::table_has_cloud_linked_rows(s.db, CloudLinkedTable::InventoryMovements)))
        movements = ZTRY(fetch_movement_live_sets(s.session));

    // Only ever what the push phase read.
    if (s.quote_live_ids) live.emplace(CloudPrunedTable::Quotes, to_id_set(*s.quote_live_ids));
    live.emplace(CloudPrunedTable::SalesOrders, to_id_set(s.sales_orders.live_ids));
    if (s.purchase_orders.live_ids)
        live.emplace(CloudPrunedTable::PurchaseOrders, to_id_set(*s.purchase_orders.live_ids));
    if (s.delivery_notes.live_ids_complete)
        live.emplace(CloudPrunedTable::DeliveryNotes, to_id_set(s.delivery_notes.live_ids));
    if (s.suppliers.live_ids) live.emplace(CloudPrunedTable::Suppliers, to_id_set(*s.suppliers.live_ids));

    db::CloudPrunePlan plan;
    for (const auto& [table, ids] : live) {
        // With live ids 1, 2, 3 and local rows linked to 2, 3 and 9, `missing` is 9 alone. The
        // cloud is asked about 9 and the row goes only if it does not answer.
        const std::vector<std::int64_t> missing = ZTRY(db::local_cloud_ids_missing_from(s.db, table, ids));
        if (missing.empty()) continue;
        const IdSet present = ZTRY(still_on_cloud(s.session, source_of(table), missing));
        IdSet gone;
        for (const std::int64_t id : missing)
            if (!present.contains(id)) gone.insert(id);
        // Just the tables with a confirmed loss enter the plan.
        if (!gone.empty()) plan.gone.emplace(table, std::move(gone));
    }
    if (movements) plan.movements = ZTRY(confirmed_gone_movements(s, *movements));

    // The one call here that removes rows, made after the last request with the losses of all
    // tables together.
    s.summary.local_rows_pruned = ZTRY(db::prune_rows_gone_from_cloud(s.db, plan));
    return {};
}

}  // namespace zarem::cloud
