/*
 * Carries a sourcing request from a sales quotation, or from a product with no quotation, to
 * purchasing's answer, and writes that answer back to the request, the catalog, the quotation line
 * and the quotation's totals. The functions that take the shared database hold its lock for their
 * work, and those that write also open an immediate transaction, so an early error return undoes
 * what they wrote. The answering and SKU/unit functions take a bare connection instead and rely on
 * their caller for both. In an answer the order matters: the request is updated first, then the
 * catalog, whose item id is then written on the quotation line, and the totals are summed last
 * from the stored lines. The listing functions at the end blank the confidential fields before the
 * rows leave.
 */
#include "db/b2b_ops/sourcing_requests.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/price_history.h"
#include "db/business_records.h"
#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "db/quotes.h"
#include "db/row_reads.h"
#include "db/sql_text.h"
#include "models/json_columns.h"
#include "models/json_strict.h"
#include "models/money.h"
#include "models/permissions.h"
#include "models/quote_rights.h"
#include "models/records.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::b2b {
namespace {

using db::Connection;

// The creator's id is read with the header because it decides whether this actor may send the
// quotation, and it also stands in when the caller gives no requester id.
constexpr std::string_view kQuoteHeaderSql =
    "SELECT quote_code, version, created_by_id FROM quotes WHERE id = ?1";
// Matching on the quotation id as well as the line id means a line of another quotation simply
// gives no row.
constexpr std::string_view kQuoteLineSql =
    "SELECT catalog_item_id, sku, item_name, unit, quantity, note, custom_fields "
    "FROM quote_items WHERE id = ?1 AND quote_id = ?2";
constexpr std::string_view kMarkLinePendingSql =
    "UPDATE quote_items SET sourcing_status = 'pending_sourcing' WHERE id = ?1";
// Only a pending request counts as open. A line sent again after its request was answered
// therefore gets a new row, and the answered one stays as history.
constexpr std::string_view kOpenRequestOfLineSql =
    "SELECT id, public_note FROM sourcing_requests "
    "WHERE quote_item_id = ?1 AND status = 'pending_sourcing' ORDER BY id DESC LIMIT 1";
// A resend leaves the SKU, name, unit, quotation reference and created_at as first filed. A blank
// requester id keeps the stored one, while the requester's name is replaced even by a blank.
constexpr std::string_view kRefreshRequestSql =
    "UPDATE sourcing_requests SET requested_qty = ?1, needed_by = ?2, requested_by = ?3, "
    "requested_by_id = CASE WHEN ?4 <> '' THEN ?4 ELSE requested_by_id END, "
    "public_note = ?5, updated_at = ?6 WHERE id = ?7";
// The status is a literal, so the fourteen parameters fill the other columns in order, with
// created_at as ?13 and updated_at as ?14. Quotation lines and standalone products share this
// statement.
constexpr std::string_view kInsertRequestSql =
    "INSERT INTO sourcing_requests (quote_id, quote_item_id, quote_code, catalog_item_id, sku, "
    "item_name, unit, requested_qty, needed_by, status, public_note, requested_by, "
    "requested_by_id, created_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'pending_sourcing', ?10, ?11, ?12, ?13, ?14)";
constexpr std::string_view kCatalogSkuUnitSql = "SELECT sku, unit FROM catalog_items WHERE id = ?1";
constexpr std::string_view kTouchQuoteSql = "UPDATE quotes SET updated_at = ?1 WHERE id = ?2";

constexpr std::string_view kSupplierNameSql =
    "SELECT COALESCE(NULLIF(company_name, ''), name) FROM suppliers WHERE id = ?1";
constexpr std::string_view kAnswerRequestSql =
    "UPDATE sourcing_requests SET status = ?1, supplier_id = ?2, supplier_name = ?3, "
    "cost_price = ?4, vendor_quote_ref = ?5, vendor_quotes_json = ?6, "
    "suggested_sell_price = ?7, floor_price = ?8, lead_time = ?9, price_valid_until = ?10, "
    "public_note = ?11, responded_by = ?12, updated_at = ?13 WHERE id = ?14";
// entity_key is compared exactly, so callers must pass the code in lower case.
constexpr std::string_view kDeleteCatalogTombstoneSql =
    "DELETE FROM deleted_records WHERE entity_type = 'catalog' AND entity_key = ?1";
// Each price is written only when the answer carries one; an item with stock
// on hand keeps the cost its stock was valued at.
constexpr std::string_view kApplyToCatalogSql =
    "UPDATE catalog_items SET "
    "latest_sourcing_cost = CASE WHEN ?1 > 0 THEN ?1 ELSE latest_sourcing_cost END, "
    "cost_price = CASE WHEN ?1 > 0 AND stock_qty <= 1e-9 THEN ?1 ELSE cost_price END, "
    "floor_price = CASE WHEN ?2 > 0 THEN ?2 ELSE floor_price END, "
    "sell_price = CASE WHEN ?3 > 0 THEN ?3 ELSE sell_price END, "
    "preferred_supplier_id = COALESCE(?4, preferred_supplier_id), "
    "cost_updated_at = CASE WHEN ?1 > 0 THEN ?5 ELSE cost_updated_at END, "
    "updated_at = ?5 WHERE id = ?6";
// Used when the answer was not meant for the catalog: the newest supplier cost is still recorded,
// but the item's own cost, floor and selling prices stay untouched.
constexpr std::string_view kLatestCostOnlySql =
    "UPDATE catalog_items SET latest_sourcing_cost = ?1, cost_updated_at = ?2, updated_at = ?2 "
    "WHERE id = ?3";
// The one cost parameter ?4 fills both cost_price and latest_sourcing_cost, since a newly created
// item has no earlier stock valuation to protect.
constexpr std::string_view kInsertCatalogItemSql =
    "INSERT INTO catalog_items (sku, name, unit, cost_price, latest_sourcing_cost, sell_price, "
    "floor_price, preferred_supplier_id, cost_updated_at, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?8)";
constexpr std::string_view kRequestSkuSql = "UPDATE sourcing_requests SET sku = ?1 WHERE id = ?2";
constexpr std::string_view kQuoteLineSkuSql = "UPDATE quote_items SET sku = ?1 WHERE id = ?2";
constexpr std::string_view kRequestCatalogLinkSql =
    "UPDATE sourcing_requests SET catalog_item_id = ?1 WHERE id = ?2";

constexpr std::string_view kQuoteLinePricesSql =
    "SELECT quantity, unit_price, custom_fields FROM quote_items WHERE id = ?1";
// Only the status changes, so a line without a source keeps the prices it had.
constexpr std::string_view kLineNoSourceSql =
    "UPDATE quote_items SET sourcing_status = 'no_source' WHERE id = ?1";
// A null ?1 keeps the catalog link the line already has. Cost and floor have no such guard: a 0 in
// the answer overwrites the stored figure.
constexpr std::string_view kLinePricedSql =
    "UPDATE quote_items SET catalog_item_id = COALESCE(?1, catalog_item_id), cost_price = ?2, "
    "floor_price = ?3, unit_price = ?4, line_total = ?5, sourcing_status = 'priced', "
    "price_valid_until = ?6, custom_fields = ?7 WHERE id = ?8";
constexpr std::string_view kQuoteTotalsInputSql =
    "SELECT discount_type, discount_value, vat_percent, column_config FROM quotes WHERE id = ?1";
constexpr std::string_view kQuoteTotalsSql =
    "UPDATE quotes SET subtotal = ?1, total_amount = ?2, column_config = ?3, updated_at = ?4 "
    "WHERE id = ?5";

constexpr std::string_view kSkuUnitSql =
    "SELECT quote_item_id, sku, unit FROM sourcing_requests WHERE id = ?1";
constexpr std::string_view kUpdateSkuUnitSql =
    "UPDATE sourcing_requests SET sku = ?1, unit = ?2, updated_at = ?3 WHERE id = ?4";
constexpr std::string_view kQuoteLineSkuUnitSql =
    "UPDATE quote_items SET sku = ?1, unit = ?2 WHERE id = ?3";

// This key names both the column added to the quotation's column_config and the custom field
// written on the line, so the two uses must stay equal. Saved quotations hold it as text, and
// changing it would make has_column miss their existing column and add a second one.
constexpr std::string_view kLeadTimeKey = "lead_time";

namespace sql_parts {
// The two SELECT statements below are joined from these tails and one shared column list, so both
// return the same columns in the same order for the row readers.
inline constexpr std::string_view kById = " FROM sourcing_requests WHERE id = ?1";
inline constexpr std::string_view kOfQuote =
    " FROM sourcing_requests WHERE quote_id = ?1 ORDER BY id DESC";
}  // namespace sql_parts
constexpr std::string_view kRequestByIdSql =
    db::joined_sql<db::sql::kSelect, db::kSourcingRequestColumns, sql_parts::kById>;
constexpr std::string_view kRequestsOfQuoteSql =
    db::joined_sql<db::sql::kSelect, db::kSourcingRequestColumns, sql_parts::kOfQuote>;

// Depends on the role alone. Whether a salesperson may send this particular quotation is checked
// separately, once its creator has been read.
Status require_request_sourcing(const Actor& actor) {
    if (!quote_builder_permissions_for_role(actor.role).can_request_sourcing)
        return fail(fmt::format("Vai trò {} không có quyền gửi yêu cầu hỏi giá sản phẩm mới.",
                                user_role_label(actor.role)));
    return {};
}

// The caller supplies the refusal text, because answering a request and correcting its SKU or unit
// share one permission but are refused in different words.
Status require_price_sourcing(const Actor& actor, const char* message) {
    if (!procurement_permissions_for_role(actor.role).can_price_sourcing) return fail(message);
    return {};
}

// Only the "no rows" error is turned into a message naming the request; any other database error
// passes through unchanged. The writing functions also use this to read rows back before commit,
// so they return what was really stored.
Result<SourcingRequest> read_request(Connection& conn, std::int64_t id) {
    auto r = db::query_row_sourcing_request(conn, kRequestByIdSql, id);
    if (!r && db::is_no_rows_error(r.error()))
        return fail(fmt::format("Không tìm thấy yêu cầu hỏi giá #{}", id));
    return r;
}

// The compared vendor quotes are kept only in the form this program writes,
// so every later reader (the pricing dialog, the cloud push) can rely on it.
// An empty list in any spelling is stored as "[]".
Result<std::string> normalized_vendor_quotes_json(std::string_view text) {
    const std::string trimmed = trim_text(text);
    if (trimmed.empty()) return std::string("[]");
    // Text that yields options is stored as re-serialized from them, not as received.
    auto options = parse_vendor_quote_options_json(trimmed);
    if (!options.empty()) return serialize_vendor_quote_options_json(options);
    // The lenient reader gives no options both for "[]" and for damage.
    auto j = parse_json_within_depth(trimmed);
    // Only a well-formed empty array may pass here, so "[ ]" is stored as "[]" while "{}" or
    // broken JSON is refused.
    if (j.is_discarded() || !j.is_array() || !j.empty()) return fail(kInvalidVendorQuotesMessage);
    return std::string("[]");
}

// Money fields use 0 for "no price given", and the later tests (> 0 in SQL, >= 1 here) rely on
// that. A typed -500 becomes 0 and so cannot overwrite a catalog price.
std::int64_t positive_or_zero(std::int64_t v) { return v < 1 ? 0 : v; }

// Code "Q15" at version 2 gives "Q15.2". The request stores this text, so it keeps naming the
// version that was sent.
std::string quote_reference(std::string_view code, std::int64_t version) {
    return fmt::format("{}.{}", code, version);
}

// Re-totals a quotation after one of its lines was priced; a lead time adds
// the "Tiến độ" column once. Nothing happens when the quotation is gone.
Status retotal_quote(Connection& conn, std::int64_t quote_id, std::string_view lead_time,
                     std::string_view now) {
    // Both stay empty or zero only until the header row is read; the statement lives in its own
    // scope so that it is finished before the update at the end.
    std::string discount_type, column_config;
    std::int64_t discount_value = 0;
    {
        auto st = ZTRY(conn.prepare(kQuoteTotalsInputSql));
        ZTRY(st.bind(1, quote_id));
        if (!ZTRY(st.step())) return {};
        discount_type = st.text_or(0);
        discount_value = st.i64_or(1, 0);
        column_config = st.text_or(3);
    }
    if (!lead_time.empty()) {
        std::vector<ColumnDef> columns =
            parse_column_defs_json(column_config).value_or(std::vector<ColumnDef>{});
        const bool has_column = std::any_of(columns.begin(), columns.end(), [](const ColumnDef& c) {
            return c.key == kLeadTimeKey;
        });
        // The column is appended only when no column has this key, so repeated answers on one
        // quotation do not add it again. Otherwise column_config is written back exactly as it was
        // read.
        if (!has_column) {
            columns.push_back(ColumnDef{std::string(kLeadTimeKey), "Tiến độ", true});
            column_config = serialize_column_defs_json(columns);
        }
    }
    std::vector<QuoteItem> items;
    {
        // Every line is read again from the table, so the caller must have stored the new line
        // price first. Being on the same connection, this read sees that uncommitted write.
        auto st = ZTRY(conn.prepare(db::kQuoteItemsOfQuoteSql));
        ZTRY(st.bind(1, quote_id));
        items = ZTRY(db::collect_quote_item_rows(st));
    }
    const QuoteTotals totals =
        compute_quote_totals(items, is_amount_discount_type(discount_type), discount_value);
    ZTRY(conn.execute(kQuoteTotalsSql, totals.subtotal, totals.grand_total, column_config, now,
                      quote_id));
    return {};
}

// The catalog side of a priced answer; returns the catalog item the request
// is now linked to.
Result<std::optional<std::int64_t>> apply_answer_to_catalog(Connection& conn,
                                                            const SourcingRequest& req,
                                                            const SourcingResponse& resp,
                                                            std::optional<std::int64_t> supplier_id,
                                                            std::int64_t cost, std::int64_t floor,
                                                            std::int64_t suggested,
                                                            std::string_view now) {
    // Starts as the request's current link and changes only when an item is found or created. When
    // neither happens, the old link is returned as it stands.
    std::optional<std::int64_t> link = req.catalog_item_id;
    const std::string sku = trim_text(req.sku);
    const std::string name = trim_text(req.item_name);
    // With an item found, apply_to_catalog writes the prices, a cost of 1 or more alone updates
    // the latest cost, and an answer with neither only sets the link. With none found, an item is
    // created only if apply_to_catalog is set and the request has a name.
    auto found = ZTRY(resolve_catalog_item_id(conn, req.catalog_item_id, sku, name));
    if (found) {
        if (resp.apply_to_catalog) {
            // The deletion record for this code is removed before the item is written, so a
            // product purchasing has just priced is not also listed as deleted. The key comes from
            // the SKU, or from the automatic code when the SKU is blank.
            ZTRY(conn.execute(kDeleteCatalogTombstoneSql,
                              ascii_lower(catalog_sku_or_auto_code(sku, name))));
            // Zero prices are skipped by the statement itself. With cost 0, floor 90000 and
            // suggested 0, the floor price changes and the cost and selling price stay; updated_at
            // moves in every case.
            ZTRY(conn.execute(kApplyToCatalogSql, cost, floor, suggested, supplier_id, now, *found));
        } else if (cost >= 1) {
            ZTRY(conn.execute(kLatestCostOnlySql, cost, now, *found));
        }
        link = found;
    } else if (resp.apply_to_catalog && !name.empty()) {
        const std::string new_sku = catalog_sku_or_auto_code(sku, name);
        ZTRY(conn.execute(kDeleteCatalogTombstoneSql, ascii_lower(new_sku)));
        const std::string unit = trimmed_or_default(req.unit, "Cái");
        // An answer without a suggested price still gives the new item a selling price when it has
        // a floor: suggested 0 and floor 90000 store 90000 for both. When both are 0 the selling
        // price is 0.
        const std::int64_t sell = suggested >= 1 ? suggested : floor;
        ZTRY(conn.execute(kInsertCatalogItemSql, new_sku, name, unit, cost, sell, floor, supplier_id,
                          now));
        // The id must be taken before anything else is inserted on this connection, since a later
        // insert would replace it.
        link = conn.last_insert_rowid();
        // A request without a SKU takes the code the new item was given, and so does its quotation
        // line, so that all three rows name the product alike. A request that already had a SKU
        // needs no such write.
        if (sku.empty()) {
            ZTRY(conn.execute(kRequestSkuSql, new_sku, req.id));
            if (req.quote_item_id && *req.quote_item_id >= 1) {
                ZTRY(conn.execute(kQuoteLineSkuSql, new_sku, *req.quote_item_id));
                ZTRY(mark_document_of_line_changed(conn, LinedDocument::Quote, *req.quote_item_id, now));
            }
        }
    }
    // Compares the optionals themselves, so both a first link and a changed one are stored: a
    // request linked to item 7 that now resolves to item 9 is updated, and one already on 9 is not
    // written.
    if (link != req.catalog_item_id) ZTRY(conn.execute(kRequestCatalogLinkSql, link, req.id));
    return link;
}

}  // namespace

// With the label "Bảo hành" for bao_hanh, the field value " 12 tháng " and the note "gấp" give
// "Bảo hành: 12 tháng | gấp". Fields and notes that are blank after trimming leave no stray
// separator, and with nothing to say the result is empty.
std::string sourcing_public_note(std::string_view custom_fields_json, std::string_view note,
                                 const CatalogLabelMap& labels) {
    std::vector<std::string> parts;
    for (const auto& [key, value] : parse_custom_field_values_json(custom_fields_json)) {
        std::string k = trim_text(key), v = trim_text(value);
        if (!k.empty() && !v.empty()) parts.push_back(catalog_attribute_label(k, labels) + ": " + v);
    }
    if (std::string n = trim_text(note); !n.empty()) parts.push_back(std::move(n));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += " | ";
        out += parts[i];
    }
    return out;
}

// The cheap refusals come before the lock is taken. After that, any failure leaves through an
// early return that drops the uncommitted transaction, so no line is left marked as pending
// without its request.
Result<std::vector<SourcingRequest>> create_sourcing_requests_from_quote(
    const db::SharedDatabase& shared, const Actor& actor, std::int64_t quote_id,
    const std::vector<std::int64_t>& quote_item_ids, std::string_view needed_by,
    std::string_view requested_by, std::string_view requested_by_id) {
    ZTRY(require_request_sourcing(actor));
    if (quote_item_ids.empty()) return fail("Vui lòng chọn ít nhất 1 dòng hàng để gửi hỏi giá");

    auto db = ZTRY(db::lock_database(shared));
    // Declared after the lock guard, so it is destroyed first: a rollback finishes while the
    // connection is still held. The immediate mode takes SQLite's write lock at once, before the
    // rows this function bases its decisions on are read.
    auto tx = ZTRY(db::Transaction::immediate(*db));
    Connection& conn = *db;
    // The company's own attribute columns name their keys; without readable
    // settings the built-in names and the aliases still apply.
    const auto settings = load_company_settings_locked(conn);
    const CatalogLabelMap labels = build_catalog_label_map(
        db::default_catalog_custom_fields(),
        settings ? settings->default_custom_columns : std::vector<ColumnDef>{});

    std::string quote_code, quote_creator;
    std::int64_t version = 1;
    {
        auto st = ZTRY(conn.prepare(kQuoteHeaderSql));
        ZTRY(st.bind(1, quote_id));
        if (!ZTRY(st.step())) return fail(fmt::format("Không tìm thấy báo giá (ID #{})", quote_id));
        quote_code = ZTRY(st.get_text(0));
        version = st.i64_or(1, 1);
        quote_creator = st.text_or(2);
    }
    // Another salesperson's quotation is theirs to send, checked on the row.
    if (quote_owned_by_other_sales(actor.role, quote_creator, actor.user_id)) return fail(kOtherSalesQuoteMessage);
    // A blank requester id falls back to the quotation's creator. If that is blank too, a refresh
    // keeps the id already on the request.
    std::string requester_id = trim_text(requested_by_id);
    if (requester_id.empty()) requester_id = trim_text(quote_creator);
    const std::string reference = quote_reference(quote_code, version);
    const std::string needed = trim_text(needed_by);
    const std::string requester = trim_text(requested_by);
    // The two clocks go to different columns: the UTC text to updated_at and the local text to
    // created_at.
    const std::string now_utc = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();

    std::vector<std::int64_t> kept;
    std::unordered_set<std::int64_t> seen;
    for (std::int64_t line_id : quote_item_ids) {
        // Sending a line twice in one call must not answer for it twice.
        if (!seen.insert(line_id).second) continue;
        std::optional<std::int64_t> catalog_item_id;
        std::string sku, item_name, unit, note, custom_fields;
        double quantity = 0.0;
        {
            // The row is copied into local variables and the statement closed before the line is
            // updated. The SKU, name and unit saved on the request are this copy, so later edits
            // to the line do not reach it by themselves.
            auto st = ZTRY(conn.prepare(kQuoteLineSql));
            ZTRY(st.bind_all(line_id, quote_id));
            if (!ZTRY(st.step())) continue;
            catalog_item_id = db::opt_i64_or_none(st, 0);
            sku = trim_text(st.text_or(1));
            item_name = trim_text(st.text_or(2));
            unit = trim_text(st.text_or(3));
            quantity = st.f64_or(4, 0.0);
            note = st.text_or(5);
            custom_fields = st.text_or(6);
        }
        const std::string public_note = sourcing_public_note(custom_fields, note, labels);
        // The mark is set whether the request turns out to be new or refreshed, so a line answered
        // earlier returns to pending when it is sent again.
        ZTRY(conn.execute(kMarkLinePendingSql, line_id));

        std::optional<std::int64_t> open_id;
        std::string stored_note;
        {
            auto st = ZTRY(conn.prepare(kOpenRequestOfLineSql));
            ZTRY(st.bind(1, line_id));
            if (ZTRY(st.step())) {
                open_id = ZTRY(st.get_i64(0));
                stored_note = st.text_or(1);
            }
        }
        if (open_id) {
            // A note purchasing already has is not overwritten by a resend.
            const std::string note_to_keep =
                is_blank(stored_note) && !public_note.empty() ? public_note : stored_note;
            ZTRY(conn.execute(kRefreshRequestSql, quantity, needed, requester, requester_id,
                              note_to_keep, now_utc, *open_id));
            kept.push_back(*open_id);
        } else {
            // The request keeps both the line id, through which the answer finds its way back, and
            // the readable reference.
            ZTRY(conn.execute(kInsertRequestSql, quote_id, line_id, reference, catalog_item_id, sku,
                              item_name, unit, quantity, needed, public_note, requester,
                              requester_id, now_local, now_utc));
            kept.push_back(conn.last_insert_rowid());
        }
    }
    // Reached when no given id belongs to this quotation. No line was marked in that case, so the
    // return has nothing to undo.
    if (kept.empty())
        return fail(fmt::format("Không tìm thấy dòng hàng hợp lệ trong báo giá #{}", quote_id));

    ZTRY(conn.execute(kTouchQuoteSql, now_utc, quote_id));
    std::vector<SourcingRequest> out;
    out.reserve(kept.size());
    // Reading back before the commit means that a failed read also cancels the whole submission.
    for (std::int64_t id : kept) out.push_back(ZTRY(read_request(conn, id)));
    ZTRY(tx.commit());
    return out;
}

Result<std::vector<SourcingRequest>> create_standalone_sourcing_requests(
    const db::SharedDatabase& shared, const Actor& actor, const std::vector<StandaloneSourcingLine>& lines) {
    if (lines.empty()) return fail(kStandaloneSourcingEmptyMessage);
    // All lines are checked before any is stored, and before the lock is taken, so a mistake in
    // the last one costs no database work.
    for (const StandaloneSourcingLine& line : lines) {
        if (is_blank(line.item_name)) return fail(kStandaloneSourcingNameMessage);
        // The finite test is needed on its own: NaN compares false with everything and would pass
        // the lower limit, and infinity lies above it.
        if (!std::isfinite(line.requested_qty) || line.requested_qty <= 1e-9) return fail(kStandaloneSourcingQtyMessage);
        ZTRY(check_whole_unit_quantity(line.requested_qty, line.unit,
                                       fmt::format("Số lượng cần hỏi giá của \"{}\"", trim_text(line.item_name))));
        // A blank date is accepted because the deadline is optional; only a given text must be a
        // real calendar date.
        if (const std::string needed = trim_text(line.needed_by); !needed.empty() && !is_calendar_date_text(needed))
            return fail(fmt::format("Hạn cần phản hồi không hợp lệ (cần dạng YYYY-MM-DD): {}", needed));
    }

    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    ZTRY(require_request_sourcing(actor));
    Connection& conn = *db;
    const std::string now_utc = utc_now_rfc3339();
    const std::string now_local = now_local_datetime_text();

    std::vector<std::int64_t> stored;
    stored.reserve(lines.size());
    for (const StandaloneSourcingLine& line : lines) {
        std::string sku = trim_text(line.sku);
        const std::string name = trim_text(line.item_name);
        std::string unit = trim_text(line.unit);
        const auto item = ZTRY(resolve_catalog_item_id(conn, line.catalog_item_id, sku, name));
        // The catalog is read only when there is a gap to fill, and only the blank field is taken
        // from it. A line with SKU "A1" and no unit keeps "A1" and gets the item's unit.
        if (item && (sku.empty() || unit.empty())) {
            auto st = ZTRY(conn.prepare(kCatalogSkuUnitSql));
            ZTRY(st.bind(1, *item));
            if (ZTRY(st.step())) {
                if (sku.empty()) sku = trim_text(st.text_or(0));
                if (unit.empty()) unit = trim_text(st.text_or(1));
            }
        }
        // Must follow the catalog lookup, or the default would hide the item's own unit. It also
        // covers a catalog item whose unit is blank.
        if (unit.empty()) unit = "Cái";
        // Null quotation and line ids with an empty reference mark the request as standalone; the
        // answer later sees no quotation and skips the line and the totals. Nothing is merged, so
        // two equal lines file two requests.
        ZTRY(conn.execute(kInsertRequestSql, std::optional<std::int64_t>{}, std::optional<std::int64_t>{},
                          std::string(), item, sku, name, unit, line.requested_qty, trim_text(line.needed_by),
                          trim_text(line.public_note), trim_text(line.requested_by), trim_text(line.requested_by_id),
                          now_local, now_utc));
        stored.push_back(conn.last_insert_rowid());
    }
    std::vector<SourcingRequest> out;
    out.reserve(stored.size());
    for (std::int64_t id : stored) out.push_back(ZTRY(read_request(conn, id)));
    ZTRY(tx.commit());
    return out;
}

// Opens no transaction, and an error can come after some rows are already changed, so a caller
// must never commit after a failure. Permission, vendor quotes and supplier are all checked before
// the first write.
Result<SourcingRequest> respond_sourcing_requests(db::Connection& conn, const Actor& actor,
                                                  const SourcingResponse& resp) {
    ZTRY(require_price_sourcing(actor, kRespondSourcingNotAllowedMessage));
    const std::string vendor_quotes = ZTRY(normalized_vendor_quotes_json(resp.vendor_quotes_json));

    // This copy is taken before any update, and the later steps use its old catalog link, SKU,
    // unit and note. A SKU correction must therefore be written before this function is called.
    const SourcingRequest req = ZTRY(read_request(conn, resp.request_id));
    const std::string now = utc_now_rfc3339();

    // An id below 1 names no supplier; a given one must exist, so the answer
    // never points at a supplier the catalog and the cloud do not know.
    std::optional<std::int64_t> supplier_id;
    if (resp.supplier_id && *resp.supplier_id >= 1) supplier_id = resp.supplier_id;
    std::string supplier_name = trim_text(resp.supplier_name);
    if (supplier_id) {
        auto st = ZTRY(conn.prepare(kSupplierNameSql));
        ZTRY(st.bind(1, *supplier_id));
        // A supplier name typed in the answer wins; the stored one, company name first and then
        // name, only fills a blank.
        if (!ZTRY(st.step()))
            return fail(fmt::format("Không tìm thấy nhà cung cấp (ID #{})", *supplier_id));
        if (supplier_name.empty()) supplier_name = trim_text(st.text_or(0));
    }

    std::string public_note = trim_text(resp.public_note);
    const bool has_quote = req.quote_id && *req.quote_id >= 1;
    // A standalone request keeps its own note when the answer brings none. A request from a
    // quotation takes the answer's note as given, so a blank one clears it.
    if (public_note.empty() && !has_quote) public_note = trim_text(req.public_note);

    // Every status other than NoSource is stored as Priced, so an answer can never put a request
    // back to pending.
    const bool priced = resp.status != SourcingStatus::NoSource;
    const std::string status(
        sourcing_status_code(priced ? SourcingStatus::Priced : SourcingStatus::NoSource));
    const std::int64_t cost = positive_or_zero(resp.cost_price);
    const std::int64_t suggested = positive_or_zero(resp.suggested_sell_price);
    const std::int64_t floor = positive_or_zero(resp.floor_price);
    const std::string lead_time = trim_text(resp.lead_time);
    const std::string valid_until = trim_text(resp.price_valid_until);

    // The figures are stored for a NoSource answer as well, but in that case they go no further
    // than the request row.
    ZTRY(conn.execute(kAnswerRequestSql, status, supplier_id, supplier_name, cost,
                      trim_text(resp.vendor_quote_ref), vendor_quotes, suggested, floor, lead_time,
                      valid_until, public_note, trim_text(resp.responded_by), now, req.id));

    std::optional<std::int64_t> link = req.catalog_item_id;
    // Runs before the quotation line is written because the item found or created here becomes the
    // line's catalog link. A NoSource answer leaves the catalog alone.
    if (priced)
        link = ZTRY(apply_answer_to_catalog(conn, req, resp, supplier_id, cost, floor, suggested, now));

    if (has_quote && req.quote_item_id && *req.quote_item_id >= 1) {
        const std::int64_t line_id = *req.quote_item_id;
        double quantity = 0.0;
        std::int64_t unit_price = 0;
        std::string custom_fields;
        // The line may have been removed since the request was sent. The answer and the catalog
        // prices are then still kept, and the quotation is not touched.
        bool line_found = false;
        {
            auto st = ZTRY(conn.prepare(kQuoteLinePricesSql));
            ZTRY(st.bind(1, line_id));
            if (ZTRY(st.step())) {
                line_found = true;
                quantity = st.f64_or(0, 0.0);
                unit_price = st.i64_or(1, 0);
                custom_fields = st.text_or(2);
            }
        }
        if (line_found) {
            if (!priced) {
                ZTRY(conn.execute(kLineNoSourceSql, line_id));
                ZTRY(conn.execute(kTouchQuoteSql, now, *req.quote_id));
            } else {
                CustomFieldValues fields = parse_custom_field_values_json(custom_fields);
                // A blank lead time leaves the value already on the line, and the other custom
                // fields are carried over in either case.
                if (!lead_time.empty()) fields[std::string(kLeadTimeKey)] = lead_time;
                // Without a suggested price the line keeps its own: quantity 3 at 50000 with
                // suggested 0 stays at a total of 150000, while suggested 60000 gives 180000.
                const std::int64_t new_price = suggested >= 1 ? suggested : unit_price;
                const std::int64_t line_total =
                    round_money(quantity * static_cast<double>(new_price));
                ZTRY(conn.execute(kLinePricedSql, link, cost, floor, new_price, line_total,
                                  valid_until, serialize_custom_field_values_json(fields), line_id));
                // Must come after the line update, because the totals are summed from the stored
                // lines. It also sets the quotation's updated_at, which the NoSource branch has to
                // do by itself.
                ZTRY(retotal_quote(conn, *req.quote_id, lead_time, now));
            }
        }
    }
    // Read again rather than built from the copy above, so that a SKU or catalog link set during
    // the catalog step is in the result.
    return read_request(conn, req.id);
}

// Changes only the request and its quotation line. The catalog item and the link to it stay as
// they are, even when the new SKU differs from the item's.
Status update_sourcing_request_sku_unit(db::Connection& conn, const Actor& actor,
                                        std::int64_t request_id, std::string_view sku,
                                        std::string_view unit) {
    ZTRY(require_price_sourcing(actor, kStandardizeSourcingNotAllowedMessage));
    const std::string new_sku_in = trim_text(sku), new_unit_in = trim_text(unit);
    if (new_sku_in.empty() && new_unit_in.empty()) return {};

    std::optional<std::int64_t> quote_item_id;
    std::string stored_sku, stored_unit;
    {
        auto st = ZTRY(conn.prepare(kSkuUnitSql));
        ZTRY(st.bind(1, request_id));
        // An unknown request counts as success here. A caller that goes on to answer it gets the
        // error from that step.
        if (!ZTRY(st.step())) return {};
        quote_item_id = db::opt_i64_or_none(st, 0);
        stored_sku = trim_text(st.text_or(1));
        stored_unit = trim_text(st.text_or(2));
    }
    // Each blank field falls back to its stored text: with "A1" and "Cái" stored, a blank SKU and
    // the unit "Bộ" give "A1" and "Bộ".
    const std::string new_sku = new_sku_in.empty() ? stored_sku : new_sku_in;
    const std::string new_unit = new_unit_in.empty() ? stored_unit : new_unit_in;
    // Both sides are trimmed, so a difference in outer spaces alone writes nothing and does not
    // mark the quotation as changed.
    if (new_sku == stored_sku && new_unit == stored_unit) return {};

    const std::string now = utc_now_rfc3339();
    ZTRY(conn.execute(kUpdateSkuUnitSql, new_sku, new_unit, now, request_id));
    if (quote_item_id && *quote_item_id >= 1) {
        ZTRY(conn.execute(kQuoteLineSkuUnitSql, new_sku, new_unit, *quote_item_id));
        ZTRY(mark_document_of_line_changed(conn, LinedDocument::Quote, *quote_item_id, now));
    }
    return {};
}

Result<SourcingRequest> save_two_layer_sourcing_response(const db::SharedDatabase& shared, const Actor& actor,
                                                         const SourcingResponse& response, std::string_view sku,
                                                         std::string_view unit, bool keep) {
    // Checked before the lock, so a refused caller does not wait for the database.
    ZTRY(require_price_sourcing(actor, kRespondSourcingNotAllowedMessage));
    const bool standardise = !is_blank(sku) || !is_blank(unit);
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    // The correction goes first because the answer reads the request afresh and uses its SKU and
    // unit to find the catalog item or create one.
    if (standardise) ZTRY(update_sourcing_request_sku_unit(*db, actor, response.request_id, sku, unit));
    // The result is a copy of the row as it stands inside the transaction, so it remains valid
    // after a rollback.
    SourcingRequest stored = ZTRY(respond_sourcing_requests(*db, actor, response));
    if (keep) ZTRY(tx.commit());  // else rolled back as the guard leaves
    return stored;
}

Result<std::vector<SourcingRequest>> save_batch_sourcing_responses(const db::SharedDatabase& shared,
                                                                   const Actor& actor,
                                                                   const std::vector<BatchSourcingAnswer>& answers) {
    ZTRY(require_price_sourcing(actor, kRespondSourcingNotAllowedMessage));
    if (answers.empty()) return fail("Danh sách dòng hỏi giá phản hồi không được rỗng");
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::immediate(*db));
    std::vector<SourcingRequest> stored;
    stored.reserve(answers.size());
    // Each answer sees the writes of those before it. Two lines of one quotation re-total it
    // twice, and the second total includes both new prices. If the third answer fails, the first
    // two are undone with it.
    for (const BatchSourcingAnswer& a : answers) {
        // The flag decides this alone; blank texts under a set flag are harmless because the
        // correction then writes nothing.
        if (a.standardise)
            ZTRY(update_sourcing_request_sku_unit(*db, actor, a.response.request_id, a.sku, a.unit));
        stored.push_back(ZTRY(respond_sourcing_requests(*db, actor, a.response)));
    }
    ZTRY(tx.commit());
    return stored;
}

// Works on its own copy of the rows, so stored data is unaffected. The suggested and floor prices,
// lead time, validity and public note stay readable. A new confidential field on the request must
// be cleared here too, since both listing functions depend on this.
std::vector<SourcingRequest> redact_sourcing_requests(std::vector<SourcingRequest> requests) {
    for (SourcingRequest& r : requests) {
        r.supplier_id.reset();
        r.supplier_name.clear();
        r.cost_price = 0;
        r.vendor_quote_ref.clear();
        // The same spelling that is stored for an empty list, so readers of a redacted row still
        // parse valid JSON.
        r.vendor_quotes_json = "[]";
    }
    return requests;
}

// A Sales caller passing false is still redacted; a Purchasing caller passing false sees the full
// rows.
bool sourcing_redaction_required(UserRole role, bool requested) {
    return requested || role == UserRole::Sales;
}

// The role is not checked for access here; it only decides how much of each row is shown.
Result<std::vector<SourcingRequest>> list_sourcing_requests_redactable(
    const db::SharedDatabase& shared, UserRole role, bool redact) {
    auto all = ZTRY(list_sourcing_requests(shared));
    if (sourcing_redaction_required(role, redact)) return redact_sourcing_requests(std::move(all));
    return all;
}

Result<std::vector<SourcingRequest>> list_sourcing_requests_for_quote(
    const db::SharedDatabase& shared, UserRole role, std::int64_t quote_id, bool redact) {
    // Declared outside the block so the rows outlive the lock, which is released before the
    // redaction. A quotation without requests, or one that does not exist, gives an empty list and
    // no error.
    std::vector<SourcingRequest> rows;
    {
        auto db = ZTRY(db::lock_database(shared));
        auto st = ZTRY(db->prepare(kRequestsOfQuoteSql));
        ZTRY(st.bind(1, quote_id));
        rows = ZTRY(db::collect_sourcing_request_rows(st));
    }
    if (sourcing_redaction_required(role, redact)) return redact_sourcing_requests(std::move(rows));
    return rows;
}

}  // namespace zarem::b2b
