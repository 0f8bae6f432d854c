// Group 2 of the document merge: the pulled sourcing requests. A request is
// tied to a local one by cloud id or, for one created here whose cloud id
// was never stored, by its quotation line or, without a quotation, by its
// content (line key, quantity to the thousandth, needed-by date, note).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "db/b2b_ops/sync_local/merge_documents/sourcing_keys.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "models/codes.h"
#include "utils/text.h"

namespace zarem::db {

namespace {

// The id order gives the lookup tables their meaning of first and later row.
constexpr std::string_view kLocalSql =
    "SELECT id, cloud_id, quote_id, sku, item_name, requested_qty, needed_by, public_note, updated_at "
    "FROM sourcing_requests ORDER BY id ASC";
// Placeholders ?1 to ?24 stand for the same columns as in the update below, so one function can
// bind both statements. Only ?25 and ?26 differ: created_at and updated_at here, updated_at and
// the row id there.
constexpr std::string_view kInsertSql =
    "INSERT INTO sourcing_requests (cloud_id, quote_id, quote_item_id, quote_code, catalog_item_id, sku, item_name, "
    "unit, requested_qty, needed_by, status, supplier_id, supplier_name, cost_price, vendor_quote_ref, "
    "vendor_quotes_json, suggested_sell_price, floor_price, lead_time, price_valid_until, public_note, "
    "requested_by, requested_by_id, responded_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
    "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26)";
// A pulled cloud id replaces the stored one, and a missing one leaves it. A blank requester id
// likewise leaves the stored id, while the other columns are overwritten even by blanks.
constexpr std::string_view kUpdateSql =
    "UPDATE sourcing_requests SET cloud_id = COALESCE(?1, cloud_id), quote_id = ?2, quote_item_id = ?3, "
    "quote_code = ?4, catalog_item_id = ?5, sku = ?6, item_name = ?7, unit = ?8, requested_qty = ?9, "
    "needed_by = ?10, status = ?11, supplier_id = ?12, supplier_name = ?13, cost_price = ?14, "
    "vendor_quote_ref = ?15, vendor_quotes_json = ?16, suggested_sell_price = ?17, floor_price = ?18, "
    "lead_time = ?19, price_valid_until = ?20, public_note = ?21, requested_by = ?22, "
    "requested_by_id = CASE WHEN TRIM(?23) != '' THEN TRIM(?23) ELSE requested_by_id END, responded_by = ?24, "
    "updated_at = ?25 WHERE id = ?26";
// Used when the local content is to stay: both columns are filled only where they are still empty,
// so a stored cloud id or requester id wins over the pulled one.
constexpr std::string_view kFillCloudIdSql =
    "UPDATE sourcing_requests SET cloud_id = COALESCE(cloud_id, ?1), requested_by_id = CASE WHEN TRIM(?2) != '' "
    "AND TRIM(requested_by_id) = '' THEN TRIM(?2) ELSE requested_by_id END WHERE id = ?3";

// The update time is carried along so that a pulled request without one can write the old value
// back.
struct LocalRequest {
    std::int64_t id = 0;
    std::string updated_at;
};
using RequestTable = std::unordered_map<std::string, LocalRequest>;

// The ways to find a local request, by cloud id or by content. A row with a quotation goes into
// the quote-line table and one without into the request-key table, so the two kinds cannot match
// each other.
struct SourcingTables {
    std::unordered_map<std::int64_t, LocalRequest> by_cloud_id;  // the later row wins
    RequestTable by_quote_line;                                  // the first row wins
    RequestTable by_request_key;                                 // the first row wins
    // Local id -> the cloud request the row stands for now: a row linked to
    // one is found by that cloud id alone, never by its keys.
    std::unordered_map<std::int64_t, std::int64_t> cloud_id_of_row;
};

std::int64_t positive_or_zero(std::int64_t v) { return v < 1 ? 0 : v; }

// Reads the table once; afterwards the merge keeps the lookups current itself.
Result<SourcingTables> build_tables(Connection& db) {
    SourcingTables t;
    auto st = ZTRY(db.prepare(kLocalSql));
    while (ZTRY(st.step())) {
        LocalRequest row{ZTRY(st.get_i64(0)), ZTRY(st.get_text(8))};
        const std::optional<std::int64_t> cloud_id = ZTRY(st.get_opt_i64(1));
        const std::optional<std::int64_t> quote_id = ZTRY(st.get_opt_i64(2));
        const std::string line = sourcing_line_key(ZTRY(st.get_text(3)), ZTRY(st.get_text(4)));
        const double qty = ZTRY(st.get_f64(5));
        const std::string needed_by = ZTRY(st.get_text(6));
        const std::string note = ZTRY(st.get_text(7));
        if (cloud_id) t.by_cloud_id[*cloud_id] = row;
        // Only an id of 1 or more counts as a link. A row stored with cloud id 0 can therefore
        // still be found by its keys.
        if (cloud_id && *cloud_id >= 1) t.cloud_id_of_row[row.id] = *cloud_id;
        // A row with neither SKU nor item name has no usable key and can be found by cloud id
        // only.
        if (line.empty()) continue;
        if (quote_id) t.by_quote_line.try_emplace(quote_line_key(*quote_id, line), row);
        else t.by_request_key.try_emplace(sourcing_request_key(line, qty, needed_by, note), row);
    }
    return t;
}

// The local quotation of a pulled request: none (standalone), a local id,
// or unresolved (skip the request until its quotation has been pulled).
struct QuoteResolution {
    bool resolved = true;
    std::optional<std::int64_t> local_id;
};

// Tries the cloud id, then the quotation code. With cloud id 0 and no code the request is
// standalone; with cloud id 40 unknown here and no code it is unresolved. The difference matters,
// because treating the second as standalone would store it without its quotation and match it by
// the wrong key.
QuoteResolution resolve_quote(const DocumentMatchTables& t, const SourcingRequest& r) {
    const std::int64_t cloud_quote = r.quote_id.value_or(0);
    if (cloud_quote >= 1) {
        if (auto local = translate(t.quote_by_cloud_id, cloud_quote)) return {true, local};
    }
    const std::string code = trim_text(r.quote_code);
    if (cloud_quote < 1 && code.empty()) return {true, std::nullopt};
    const auto latest = t.latest_quote_by_code.find(code);
    if (code.empty() || latest == t.latest_quote_by_code.end()) return {false, std::nullopt};
    return {true, latest->second.local_id};
}

}  // namespace

// For each pulled request, resolves its references, looks for the local row, then inserts, updates
// or merely links it. The lookups are updated after each write, so later requests in the same run
// see the earlier ones.
Status merge_pulled_sourcing_requests(DocumentMergeContext& ctx) {
    Connection& db = ctx.db;
    const DocumentMatchTables& t = ctx.tables;
    SourcingTables local = ZTRY(build_tables(db));
    auto insert = ZTRY(db.prepare(kInsertSql));
    auto update = ZTRY(db.prepare(kUpdateSql));
    auto fill_cloud_id = ZTRY(db.prepare(kFillCloudIdSql));

    for (const SourcingRequest& r : ctx.pulled.sourcing_requests) {
        const QuoteResolution quote = resolve_quote(t, r);
        if (!quote.resolved) continue;
        const std::optional<std::int64_t> cloud_key = pulled_cloud_key(r.cloud_id, r.id);
        const std::string line = sourcing_line_key(r.sku, r.item_name);

        std::optional<std::int64_t> quote_item;
        if (quote.local_id) {
            // The SKU decides first; the item name is used only when the SKU finds no line on that
            // quotation.
            quote_item = lookup(t.quote_item_by_sku, quote_line_key(*quote.local_id, document_key(r.sku)));
            if (!quote_item)
                quote_item = lookup(t.quote_item_by_name, quote_line_key(*quote.local_id, document_key(r.item_name)));
        }
        const std::optional<std::int64_t> catalog_item =
            resolve_local_catalog_item_id(t, r.catalog_item_id, r.sku, r.item_name);

        std::optional<std::int64_t> supplier;
        // These defaults are also what an update writes on a restricted machine, so purchasing
        // values already stored on the row are replaced by them.
        std::string supplier_name, vendor_quote_ref, vendor_quotes_json = "[]";
        std::int64_t cost_price = 0;
        // Whatever the pull delivered, a Sales machine never stores the
        // purchasing side of a request.
        if (!ctx.restrict_to_sales) {
            supplier = translate(t.supplier_by_cloud_id, r.supplier_id);
            supplier_name = trim_text(r.supplier_name);
            vendor_quote_ref = trim_text(r.vendor_quote_ref);
            cost_price = positive_or_zero(r.cost_price);
            vendor_quotes_json = trimmed_or_default(r.vendor_quotes_json, "[]");
        }

        // The requester's id comes from a separate map keyed by cloud id. Left blank, it does not
        // overwrite a stored id.
        std::string requested_by_id;
        if (cloud_key) {
            const auto it = ctx.pulled.sourcing_requesters.find(*cloud_key);
            if (it != ctx.pulled.sourcing_requesters.end()) requested_by_id = trim_text(it->second);
        }

        // Both keys are worked out before the write because they serve twice: to find the row now
        // and to register it after an insert.
        const std::string quote_key = quote.local_id ? quote_line_key(*quote.local_id, line) : std::string();
        const std::string request_key =
            quote.local_id || line.empty()
                ? std::string()
                : sourcing_request_key(line, r.requested_qty, r.needed_by, r.public_note);
        // A copy rather than a pointer into a table, so it stays valid when the tables change
        // during the write.
        std::optional<LocalRequest> found;
        if (cloud_key) {
            const auto it = local.by_cloud_id.find(*cloud_key);
            if (it != local.by_cloud_id.end()) found = it->second;
        }
        if (!found && !line.empty()) {
            RequestTable& table = quote.local_id ? local.by_quote_line : local.by_request_key;
            const auto it = table.find(quote.local_id ? quote_key : request_key);
            // Asks which cloud request the row found by key already stands for, if any.
            const auto linked = it == table.end() ? local.cloud_id_of_row.end()
                                                  : local.cloud_id_of_row.find(it->second.id);
            // Two cloud requests may have the same content. If the row is linked to 5 and the
            // pulled request is 8, the row is not taken and 8 gets a row of its own; without this
            // test 8 would overwrite 5. A pulled request without a cloud id may still take the
            // row.
            const bool other_cloud_row =
                cloud_key && linked != local.cloud_id_of_row.end() && linked->second != *cloud_key;
            if (it != table.end() && !other_cloud_row) found = it->second;
        }

        const std::string pulled_updated_at = trim_text(r.updated_at);
        // A negative, infinite or undefined quantity is stored as 0.
        const double qty = std::isfinite(r.requested_qty) ? std::max(r.requested_qty, 0.0) : 0.0;
        // Binds ?1 to ?24 for either statement. The caller must reset the statement first and bind
        // ?25 and ?26 afterwards, as their meaning differs between the two.
        const auto bind_values = [&](Statement& st) {
            return st.bind_all(cloud_key, quote.local_id, quote_item, trim_text(r.quote_code), catalog_item,
                               trim_text(r.sku), trim_text(r.item_name), trimmed_or_default(r.unit, "Cái"), qty,
                               trim_text(r.needed_by), sourcing_status_code(r.status), supplier, supplier_name,
                               cost_price, vendor_quote_ref, vendor_quotes_json,
                               positive_or_zero(r.suggested_sell_price), positive_or_zero(r.floor_price),
                               trim_text(r.lead_time), trim_text(r.price_valid_until), trim_text(r.public_note),
                               trim_text(r.requested_by), requested_by_id, trim_text(r.responded_by));
        };

        // A request this file cannot take is rolled back alone. The lookups
        // change only after a write succeeded, so one set aside left them as
        // they were.
        const bool placed = ZTRY(write_or_set_aside(
            db, ctx.set_aside, pulled_table_label("sourcing_requests"),
            set_aside_code(trim_text(r.sku).empty() ? r.item_name : r.sku, cloud_key), [&]() -> Status {
                if (!found) {
                    insert.reset();
                    ZTRY(bind_values(insert));
                    // A request pulled without a creation time takes its pulled update time.
                    ZTRY(insert.bind(25, trimmed_or_default(r.created_at, pulled_updated_at)));
                    ZTRY(insert.bind(26, pulled_updated_at));
                    ZTRY(insert.run());
                    // The row id is read right after the insert, before another insert on this
                    // connection can change it.
                    const LocalRequest row{db.last_insert_rowid(), pulled_updated_at};
                    if (cloud_key) {
                        local.by_cloud_id[*cloud_key] = row;
                        local.cloud_id_of_row[row.id] = *cloud_key;
                    }
                    if (!line.empty()) {
                        // Assigns rather than keeping the first row, so the key now leads to the
                        // new row even if an older one, linked to another cloud request, held it.
                        if (quote.local_id) local.by_quote_line[quote_key] = row;
                        else local.by_request_key[request_key] = row;
                    }
                } else if (ZTRY(pulled_row_may_replace(db, "sourcing_requests", found->id))) {
                    // A blank pulled time keeps the stored one.
                    const std::string written = pulled_updated_at.empty() ? found->updated_at : pulled_updated_at;
                    update.reset();
                    ZTRY(bind_values(update));
                    ZTRY(update.bind(25, written));
                    ZTRY(update.bind(26, found->id));
                    ZTRY(update.run());
                    if (cloud_key) {
                        // Needed when the row was found by its keys: from now on the cloud id
                        // leads to it, with the time just written.
                        local.by_cloud_id[*cloud_key] = LocalRequest{found->id, written};
                        local.cloud_id_of_row[found->id] = *cloud_key;
                    }
                } else if (cloud_key) {
                    fill_cloud_id.reset();
                    ZTRY(fill_cloud_id.bind_all(*cloud_key, requested_by_id, found->id));
                    ZTRY(fill_cloud_id.run());
                    // An existing link stays, matching the COALESCE in the statement just run.
                    local.cloud_id_of_row.try_emplace(found->id, *cloud_key);
                }
                return {};
            }));
        // Requests set aside are not counted, whereas those whose local content was kept are.
        if (!placed) continue;
        ++ctx.processed;
    }
    return {};
}

}  // namespace zarem::db
