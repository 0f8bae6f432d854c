/*
 * Reads quotations with their lines, keeps the cloud ids tied to them, and saves a quotation as a
 * unit. Functions that receive the shared handle lock the database themselves, while those that
 * receive a Connection work under a lock the caller already holds. Reads run a header or line
 * select and map the rows through the field lists. A save recomputes the totals, writes the
 * header, then writes the lines in order, filling in missing prices, and at the end deletes stored
 * lines that were not written again. The header has to come first because a new quotation gets its
 * id there and the lines need it.
 */
#include "db/quotes.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "db/change_marks.h"
#include "db/customers.h"
#include "db/document_codes.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

Result<Quote> map_quote_row(const Statement& r) {
    Quote q;
    ZTRY(read_fields<kQuoteFields>(r, q));
    return q;
}

Result<std::vector<Quote>> collect_quote_rows(Statement& st) {
    return collect_mapped_rows(st, map_quote_row);
}

Result<QuoteItem> map_quote_item_row(const Statement& r) {
    QuoteItem l;
    ZTRY(read_fields<kQuoteItemFields>(r, l));
    return l;
}

Result<std::vector<QuoteItem>> collect_quote_item_rows(Statement& st) {
    return collect_mapped_rows(st, map_quote_item_row);
}

namespace {

// Joins the shared header select and its WHERE clause on the first call and returns the same
// string afterwards, as do the three list queries below.
const std::string& quote_header_by_id_sql() {
    static const std::string sql = std::string(kQuoteHeaderSelect) + " WHERE q.id = ?1";
    return sql;
}
const std::string& quote_list_all_sql() {
    static const std::string sql = std::string(kQuoteHeaderSelect) + " ORDER BY q.id DESC";
    return sql;
}
// Only the stored creator id is trimmed here, so the caller has to bind an id that is already
// trimmed. Letter case is levelled on both sides by LOWER.
const std::string& quote_list_of_creator_sql() {
    static const std::string sql = std::string(kQuoteHeaderSelect) +
                                   " WHERE LOWER(TRIM(q.created_by_id)) = LOWER(?1)"
                                   " ORDER BY q.id DESC";
    return sql;
}
const std::string& quote_list_of_customer_sql() {
    static const std::string sql = std::string(kQuoteHeaderSelect) + " WHERE q.customer_id = ?1 ORDER BY q.id DESC";
    return sql;
}
// The customer id is parameter 1 and the creator id parameter 2; the creator id must be trimmed
// before binding, as in the query without a customer.
const std::string& quote_list_of_customer_and_creator_sql() {
    static const std::string sql = std::string(kQuoteHeaderSelect) +
                                   " WHERE q.customer_id = ?1 AND LOWER(TRIM(q.created_by_id)) = LOWER(?2)"
                                   " ORDER BY q.id DESC";
    return sql;
}

}  // namespace

// Takes an open connection instead of the shared handle so that a caller already holding the lock
// can use it. A missing quotation comes back as an error, which the caller tells apart with
// is_no_rows_error.
Result<Quote> query_quote_header_by_id(Connection& conn, std::int64_t quote_id) {
    return query_single_row(conn, quote_header_by_id_sql(), map_quote_row, quote_id);
}

Result<std::optional<QuoteBundle>> load_quote_with_customer_and_items(const SharedDatabase& shared,
                                                                      std::int64_t quote_id) {
    // The lock is held until the function returns, so header, customer and lines are all read
    // under the same hold.
    auto db = ZTRY(lock_database(shared));
    auto header = query_quote_header_by_id(*db, quote_id);
    if (!header) {
        // A quotation that does not exist is a successful, empty result; any other error is passed
        // on.
        if (is_no_rows_error(header.error())) return std::optional<QuoteBundle>{};
        return std::unexpected(header.error());
    }
    QuoteBundle bundle;
    bundle.quote = std::move(*header);
    // A quotation without a customer, or with one whose row is gone, still loads: bundle.customer
    // then stays as it was constructed. Only errors other than a missing row end the load.
    if (bundle.quote.customer_id) {
        auto customer = query_row_customer(*db, kCustomerByIdSql, *bundle.quote.customer_id);
        if (customer)
            bundle.customer = std::move(*customer);
        else if (!is_no_rows_error(customer.error()))
            return std::unexpected(customer.error());
    }
    auto st = ZTRY(db->prepare(kQuoteItemsOfQuoteSql));
    ZTRY(st.bind(1, quote_id));
    bundle.items = ZTRY(collect_quote_item_rows(st));
    return std::optional<QuoteBundle>{std::move(bundle)};
}

// For the Sales role the list holds just the quotations created by user_id; any other role gets
// all of them. Both lists run from the highest id down.
Result<std::vector<Quote>> list_quote_summaries(const SharedDatabase& shared, UserRole role,
                                                std::string_view user_id) {
    const std::string uid = trim_text(user_id);
    // Online with nobody signed in the role falls back to Sales without an
    // id; that must show nothing rather than every user's quotations.
    if (role == UserRole::Sales && uid.empty()) return std::vector<Quote>{};
    auto db = ZTRY(lock_database(shared));
    if (role == UserRole::Sales) {
        auto st = ZTRY(db->prepare(quote_list_of_creator_sql()));
        ZTRY(st.bind(1, uid));
        return collect_quote_rows(st);
    }
    auto st = ZTRY(db->prepare(quote_list_all_sql()));
    return collect_quote_rows(st);
}

Result<std::vector<Quote>> list_customer_quote_summaries(const SharedDatabase& shared, std::int64_t customer_id,
                                                         UserRole role, std::string_view user_id) {
    const std::string uid = trim_text(user_id);
    // Both cases return an empty list before the lock is taken. A Sales user without an id must
    // not fall through to the query that ignores the creator.
    if (customer_id < 1 || (role == UserRole::Sales && uid.empty())) return std::vector<Quote>{};
    auto db = ZTRY(lock_database(shared));
    if (role == UserRole::Sales) {
        auto st = ZTRY(db->prepare(quote_list_of_customer_and_creator_sql()));
        ZTRY(st.bind(1, customer_id));
        ZTRY(st.bind(2, uid));
        return collect_quote_rows(st);
    }
    auto st = ZTRY(db->prepare(quote_list_of_customer_sql()));
    ZTRY(st.bind(1, customer_id));
    return collect_quote_rows(st);
}

// Empty means one of three things that the caller cannot tell apart: the id is not positive, the
// quotation does not exist, or its cloud_id is still NULL.
Result<std::optional<std::int64_t>> get_quote_cloud_id(const SharedDatabase& shared,
                                                       std::int64_t quote_id) {
    if (quote_id <= 0) return std::optional<std::int64_t>{};
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare("SELECT cloud_id FROM quotes WHERE id = ?1"));
    ZTRY(st.bind(1, quote_id));
    if (!ZTRY(st.step())) return std::optional<std::int64_t>{};
    return st.get_opt_i64(0);
}

// True only for a stored quotation whose cloud_id is NULL. An unknown id counts zero rows and so
// gives false, unlike get_quote_cloud_id, where both cases look the same.
Result<bool> quote_awaits_cloud(const SharedDatabase& shared, std::int64_t quote_id) {
    if (quote_id <= 0) return false;
    auto db = ZTRY(lock_database(shared));
    return ZTRY(db->query_i64("SELECT count(*) FROM quotes WHERE id = ?1 AND cloud_id IS NULL", quote_id))
               .value_or(0) > 0;
}

Status set_quote_cloud_id(const SharedDatabase& shared, std::int64_t quote_id,
                          std::int64_t cloud_id) {
    // Ids below 1 are ignored and reported as success, without touching the database.
    if (quote_id < 1 || cloud_id < 1) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    ZTRY(db->execute("UPDATE quotes SET cloud_id = ?1 WHERE id = ?2", cloud_id, quote_id));
    return {};
}

Status yield_quote_edit_to_cloud(const SharedDatabase& shared, std::int64_t quote_id,
                                 std::string_view cloud_updated_at) {
    if (quote_id < 1) return {};
    auto db = ZTRY(lock_database_for_sync(shared));
    // The new timestamp and the settled change mark belong together, so both are written in one
    // transaction and neither is committed if the other fails.
    auto tx = ZTRY(Transaction::immediate(*db));
    ZTRY(db->execute("UPDATE quotes SET updated_at = ?1 WHERE id = ?2", trim_text(cloud_updated_at), quote_id));
    // Given way: the next pull writes the cloud's copy over it.
    ZTRY(settle_row_change(*db, "quotes", quote_id, cloud_updated_at));
    return tx.commit();
}

// ---- saving ----

namespace {

constexpr std::string_view kDeleteQuoteTombstoneSql =
    "DELETE FROM deleted_records WHERE entity_type = 'quote' AND entity_key = ?1";
constexpr std::string_view kStoredLineIdsSql = "SELECT id FROM quote_items WHERE quote_id = ?1";
constexpr std::string_view kQuotePrefixSql = "SELECT quote_prefix FROM company_settings WHERE id = 1";

// Parameters 1 to 27 stand for the same fields, in the same order, as in kUpdateQuoteSql, because
// one function binds both statements. A new column has to take the same number in both, and the
// update's id parameter then moves up.
constexpr std::string_view kInsertQuoteSql =
    "INSERT INTO quotes (quote_code, version, customer_id, status, issue_date, valid_until, "
    "discount_type, discount_value, vat_percent, subtotal, total_amount, column_config, "
    "image_mode, inventory_deducted, notes, terms, created_by_id, created_by_name, "
    "sender_name, sender_email, sender_phone, response_deadline, lost_reason, approved_by, "
    "approved_at, internal_review_note, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
    "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, "
    "?27)";
// The creator stays once set: a later save by someone else never takes the
// quotation over.
constexpr std::string_view kUpdateQuoteSql =
    "UPDATE quotes SET quote_code = ?1, version = ?2, customer_id = ?3, status = ?4, "
    "issue_date = ?5, valid_until = ?6, discount_type = ?7, discount_value = ?8, "
    "vat_percent = ?9, subtotal = ?10, total_amount = ?11, column_config = ?12, "
    "image_mode = ?13, inventory_deducted = ?14, notes = ?15, terms = ?16, "
    "created_by_id = CASE WHEN TRIM(created_by_id) = '' THEN ?17 ELSE created_by_id END, "
    "created_by_name = CASE WHEN TRIM(created_by_name) = '' THEN ?18 ELSE created_by_name END, "
    "sender_name = ?19, sender_email = ?20, sender_phone = ?21, response_deadline = ?22, "
    "lost_reason = ?23, approved_by = ?24, approved_at = ?25, internal_review_note = ?26, "
    "updated_at = ?27 WHERE id = ?28";

// read_catalog_prices reads these columns by position, so their order matters.
constexpr std::string_view kCatalogCostsSql =
    "SELECT cost_price, latest_sourcing_cost, floor_price FROM catalog_items WHERE id = ?1";
constexpr std::string_view kStoredLineSql =
    "SELECT cost_price, floor_price, catalog_item_id FROM quote_items "
    "WHERE id = ?1 AND quote_id = ?2";
// Takes the newest priced request of the line that has a cost above 0. When the line is linked, a
// request made for a different catalog item is passed over: with ?2 = 9, requests for item 9 or
// for no item count and one for item 4 does not. An unlinked line (?2 NULL) accepts any of its
// requests.
constexpr std::string_view kLineSourcingCostSql =
    "SELECT cost_price FROM sourcing_requests WHERE quote_item_id = ?1 AND status = 'priced' "
    "AND cost_price > 0 AND (?2 IS NULL OR catalog_item_id IS NULL OR catalog_item_id = ?2) "
    "ORDER BY id DESC LIMIT 1";
constexpr std::string_view kLineSourcingFloorSql =
    "SELECT floor_price FROM sourcing_requests WHERE quote_item_id = ?1 AND status = 'priced' "
    "AND floor_price > 0 AND (?2 IS NULL OR catalog_item_id IS NULL OR catalog_item_id = ?2) "
    "ORDER BY id DESC LIMIT 1";
// Looks at requests for the catalog item whatever quotation line they came from, which makes it
// the last fallback, after the line's own answers and the item's own prices.
constexpr std::string_view kCatalogSourcingCostSql =
    "SELECT cost_price FROM sourcing_requests WHERE catalog_item_id = ?1 AND status = 'priced' "
    "AND cost_price > 0 ORDER BY id DESC LIMIT 1";
constexpr std::string_view kCatalogSourcingFloorSql =
    "SELECT floor_price FROM sourcing_requests WHERE catalog_item_id = ?1 "
    "AND status = 'priced' AND floor_price > 0 ORDER BY id DESC LIMIT 1";

// The quote_id condition keeps a line id that belongs to another quotation from being overwritten.
constexpr std::string_view kUpdateLineSql =
    "UPDATE quote_items SET sort_order = ?1, catalog_item_id = ?2, sku = ?3, item_name = ?4, "
    "unit = ?5, quantity = ?6, unit_price = ?7, cost_price = ?8, floor_price = ?9, "
    "line_total = ?10, vat_percent = ?11, sourcing_status = ?12, price_valid_until = ?13, "
    "image_hash = ?14, custom_fields = ?15, note = ?16 WHERE id = ?17 AND quote_id = ?18";
// quote_id comes first here, so every shared column is numbered one higher than in kUpdateLineSql;
// the two bind lists in save_line differ for that reason.
constexpr std::string_view kInsertLineSql =
    "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, unit, "
    "quantity, unit_price, cost_price, floor_price, line_total, vat_percent, sourcing_status, "
    "price_valid_until, image_hash, custom_fields, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
    "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
constexpr std::string_view kDeleteLineSql = "DELETE FROM quote_items WHERE id = ?1 AND quote_id = ?2";

// The line statements of one save, prepared once and reused for every line.
class LineStatements {
public:
    explicit LineStatements(Connection& conn) : conn_(conn) {}
    Connection& connection() const { return conn_; }

    // Returns the cached statement for this SQL text, preparing it on first use. Use the pointer
    // before calling get again: adding a new statement can make the vector grow and move its
    // elements, which leaves earlier pointers dangling.
    Result<Statement*> get(std::string_view sql) {
        for (auto& [text, st] : cache_)
            if (text == sql) {
                // The previous line may have left the statement partway through its rows, so it is
                // reset before it is bound again.
                st.reset();
                return &st;
            }
        cache_.emplace_back(sql, ZTRY(conn_.prepare(sql)));
        return &cache_.back().second;
    }

private:
    Connection& conn_;
    // The keys are views, not copies, so the SQL passed to get must outlive this object; the
    // constants above do.
    std::vector<std::pair<std::string_view, Statement>> cache_;
};

// First column of the first row as an integer, none without a row.
template <class... A>
Result<std::optional<std::int64_t>> first_i64(LineStatements& sts, std::string_view sql,
                                              A&&... args) {
    Statement* st = ZTRY(sts.get(sql));
    ZTRY(st->bind_all(std::forward<A>(args)...));
    if (!ZTRY(st->step())) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{ZTRY(st->get_i64(0))};
}

struct CatalogPrices {
    // Kept apart from the prices because an item without prices still keeps its link and allows
    // the sourcing lookup, while a missing item costs the line its link.
    bool exists = false;
    std::int64_t cost = 0;   // cost_price, else latest_sourcing_cost, else 0
    std::int64_t floor = 0;  // floor_price when above 0
};

Result<CatalogPrices> read_catalog_prices(LineStatements& sts, std::int64_t catalog_id) {
    Statement* st = ZTRY(sts.get(kCatalogCostsSql));
    ZTRY(st->bind(1, catalog_id));
    CatalogPrices p;
    if (!ZTRY(st->step())) return p;
    p.exists = true;
    const std::int64_t cost = ZTRY(st->get_i64(0));
    const std::int64_t latest = ZTRY(st->get_i64(1));
    const std::int64_t floor = ZTRY(st->get_i64(2));
    p.cost = cost > 0 ? cost : (latest > 0 ? latest : 0);
    p.floor = floor > 0 ? floor : 0;
    return p;
}

struct StoredLine {
    bool exists = false;
    std::int64_t cost = 0;
    std::int64_t floor = 0;
    // Empty when the stored line is linked to no catalog item; save_line compares it with the link
    // being saved.
    std::optional<std::int64_t> catalog_item_id;
};

Result<StoredLine> read_stored_line(LineStatements& sts, std::int64_t line_id,
                                    std::int64_t quote_id) {
    Statement* st = ZTRY(sts.get(kStoredLineSql));
    ZTRY(st->bind_all(line_id, quote_id));
    StoredLine s;
    if (!ZTRY(st->step())) return s;
    s.exists = true;
    s.cost = ZTRY(st->get_i64(0));
    s.floor = ZTRY(st->get_i64(1));
    s.catalog_item_id = ZTRY(st->get_opt_i64(2));
    return s;
}

// The quotation prefix exactly as the settings hold it; "BG-" only when the
// row or the value cannot be read.
std::string stored_quote_prefix(Connection& conn) {
    auto v = conn.query_text(kQuotePrefixSql);
    if (!v || !v->has_value()) return "BG-";
    return **v;
}

// `existing`: the line's id is one of the stored lines, so its stored row and
// its own sourcing answers may supply prices. `update`: write it over that
// row; a second line carrying an id already written is inserted instead.
Status save_line(LineStatements& sts, std::int64_t quote_id, QuoteItem& line, bool existing,
                 bool update) {
    const std::string custom = serialize_custom_field_values_json(line.custom_fields);

    // Catalog link: a line pointing at an item that is gone is saved unlinked.
    CatalogPrices catalog;
    if (line.catalog_item_id && *line.catalog_item_id >= 1) {
        catalog = ZTRY(read_catalog_prices(sts, *line.catalog_item_id));
        if (!catalog.exists) line.catalog_item_id.reset();
    } else {
        // No link and an id below 1 are treated alike, so the row is stored with a NULL link.
        line.catalog_item_id.reset();
    }
    const std::optional<std::int64_t> link = line.catalog_item_id;

    // The prices settled below go into the row only; line.cost_price and line.floor_price keep the
    // values they came with.
    std::int64_t cost = line.cost_price;
    std::int64_t floor = std::max<std::int64_t>(line.floor_price, 0);

    StoredLine stored;
    // The stored row is needed only as a fallback, so it is not read when both prices were
    // supplied.
    if (existing && (cost < 1 || floor < 1)) stored = ZTRY(read_stored_line(sts, line.id, quote_id));
    // Stored prices belong to the item the line was linked to. If the link changed from item 4 to
    // item 9, the old prices are not carried over; if both are unlinked, the two empty values
    // compare equal and the prices may be used.
    const bool stored_usable = stored.exists && stored.catalog_item_id == link;

    // A missing cost is taken from the first source that has one: the line's own sourcing answer,
    // the stored line, the catalog item, then the item's sourcing answers. For example, with no
    // answer for the line, a stored cost of 800 under the same link and a catalog cost of 900, the
    // row gets 800; had the link changed, it would get 900.
    if (cost < 1) {
        std::optional<std::int64_t> found;
        if (existing) found = ZTRY(first_i64(sts, kLineSourcingCostSql, line.id, link));
        if (!found && existing && stored_usable && stored.cost >= 1) found = stored.cost;
        if (!found && catalog.cost > 0) found = catalog.cost;
        // catalog.exists also guarantees that link holds a value, which makes the dereference
        // valid.
        if (!found && catalog.exists) found = ZTRY(first_i64(sts, kCatalogSourcingCostSql, *link));
        if (found) cost = *found;
    }
    // Works through the same order of sources as the cost but independently, so cost and floor may
    // come from different places. With none found the floor is 0.
    if (floor < 1) {
        std::optional<std::int64_t> found;
        if (existing) found = ZTRY(first_i64(sts, kLineSourcingFloorSql, line.id, link));
        if (!found && existing && stored_usable && stored.floor >= 1) found = stored.floor;
        if (!found && catalog.floor > 0) found = catalog.floor;
        if (!found && catalog.exists) found = ZTRY(first_i64(sts, kCatalogSourcingFloorSql, *link));
        floor = found.value_or(0);
    }

    const std::string sku = trim_text(line.sku);
    const std::string valid_until = trim_text(line.price_valid_until);
    const std::string_view sourcing = sourcing_status_code(line.sourcing_status);
    if (update) {
        Statement* st = ZTRY(sts.get(kUpdateLineSql));
        ZTRY(st->bind_all(line.sort_order, link, sku, line.item_name, line.unit, line.quantity,
                          line.unit_price, cost, floor, line.line_total, line.vat_percent,
                          sourcing, valid_until, line.image_hash, custom, line.note, line.id,
                          quote_id));
        ZTRY(st->run());
    } else {
        Statement* st = ZTRY(sts.get(kInsertLineSql));
        ZTRY(st->bind_all(quote_id, line.sort_order, link, sku, line.item_name, line.unit,
                          line.quantity, line.unit_price, cost, floor, line.line_total,
                          line.vat_percent, sourcing, valid_until, line.image_hash, custom,
                          line.note));
        ZTRY(st->run());
        // The caller's line takes the id of its new row, and save_quote_in_transaction depends on
        // that to record which rows were written.
        line.id = sts.connection().last_insert_rowid();
    }
    return {};
}

}  // namespace

// Saves header and lines on a connection where the caller has already begun a transaction, and
// leaves the commit to the caller. It updates quote and items in place with ids, totals, positions
// and the timestamp. Without a transaction it refuses to start, since a failure midway could
// otherwise leave a header with only part of its lines.
Status save_quote_in_transaction(Connection& conn, Quote& quote, std::vector<QuoteItem>& items) {
    if (!conn.in_transaction())
        return fail("Không thể lưu báo giá: thiếu giao dịch cơ sở dữ liệu");

    // A new quotation without a code takes the next free one here, inside
    // the writing transaction, so two saves at once never share a code.
    if (quote.id < 1 && is_blank(quote.quote_code))
        quote.quote_code = ZTRY(next_quote_code_on(conn, stored_quote_prefix(conn)));

    // Totals are worked out again from the lines, replacing whatever subtotal and total the caller
    // passed in.
    const QuoteTotals totals = compute_quote_totals(items, quote.discount_is_amount,
                                                    quote.discount_value);
    quote.subtotal = totals.subtotal;
    quote.total_amount = totals.grand_total;
    const std::string columns_json = serialize_column_defs_json(quote.column_config);
    // Read once, so the stored row and quote.updated_at carry the identical time.
    const std::string now = utc_now_rfc3339();

    // Clears the deletion record for this code and version, so a quotation being saved is not also
    // listed as deleted. The key contains the code, so this has to come after a new code has been
    // assigned.
    ZTRY(conn.execute(kDeleteQuoteTombstoneSql, quote_tombstone_key(quote.quote_code, quote.version)));

    // The ids of the lines as they stand before the save decide below which lines are updated,
    // inserted or deleted. For a new quotation the set stays empty, so every line is inserted.
    std::unordered_set<std::int64_t> stored_ids;
    if (quote.id >= 1) {
        auto st = ZTRY(conn.prepare(kStoredLineIdsSql));
        ZTRY(st.bind(1, quote.id));
        while (ZTRY(st.step())) stored_ids.insert(ZTRY(st.get_i64(0)));
    }

    const std::string_view discount_type = quote.discount_is_amount ? "amount" : "percent";
    // Binds parameters 1 to 27 for both the insert and the update; the order must follow the
    // numbering in those two statements.
    auto bind_header = [&](Statement& st) -> Status {
        return st.bind_all(quote.quote_code, quote.version, quote.customer_id,
                           quote_status_code(quote.status), quote.issue_date, quote.valid_until,
                           discount_type, quote.discount_value, quote.vat_percent, quote.subtotal,
                           quote.total_amount, columns_json, quote_image_mode_code(quote.image_mode),
                           quote.inventory_deducted, quote.notes, quote.terms,
                           trim_text(quote.created_by_id), trim_text(quote.created_by_name),
                           trim_text(quote.sender_name), trim_text(quote.sender_email),
                           trim_text(quote.sender_phone), trim_text(quote.response_deadline),
                           trim_text(quote.lost_reason), trim_text(quote.approved_by),
                           trim_text(quote.approved_at), trim_text(quote.internal_review_note),
                           now);
    };
    if (quote.id < 1) {
        auto st = ZTRY(conn.prepare(kInsertQuoteSql));
        ZTRY(bind_header(st));
        ZTRY(st.run());
        // Must be read straight after the insert, because a later insert on this connection would
        // change it.
        quote.id = conn.last_insert_rowid();
    } else {
        auto st = ZTRY(conn.prepare(kUpdateQuoteSql));
        ZTRY(bind_header(st));
        // Parameter 28 exists only in the update, where it selects the row.
        ZTRY(st.bind(28, quote.id));
        // The row went away (deleted by a sync meanwhile): writing the lines
        // would only hang them on nothing, and the edit must not look saved.
        if (ZTRY(st.run()) == 0) return fail(fmt::format("Không tìm thấy báo giá (ID #{})", quote.id));
    }
    quote.updated_at = now;

    // Created after the header is written and shared by all lines, including the deletions at the
    // end.
    LineStatements sts(conn);
    std::unordered_set<std::int64_t> written;
    std::int32_t position = 0;
    for (QuoteItem& line : items) {
        line.quote_id = quote.id;
        // Positions run from 1 in the order of the vector, so reordering items is enough to
        // reorder the stored lines.
        line.sort_order = ++position;
        // The line total is always derived here: a quantity of 3 at a unit price of 1500 gives
        // 4500, whatever the caller had in the field.
        line.line_total = round_money(line.quantity * static_cast<double>(line.unit_price));
        // An id that is not among this quotation's stored lines is treated as new, and the line
        // receives a fresh id.
        const bool existing = line.id >= 1 && stored_ids.contains(line.id);
        ZTRY(save_line(sts, quote.id, line, existing, existing && !written.contains(line.id)));
        // Has to follow save_line, which may have replaced line.id with that of a new row.
        written.insert(line.id);
    }

    for (std::int64_t id : stored_ids) {
        if (written.contains(id)) continue;
        Statement* st = ZTRY(sts.get(kDeleteLineSql));
        ZTRY(st->bind_all(id, quote.id));
        ZTRY(st->run());
    }
    return {};
}

// Wraps the save in its own lock and transaction. Any error returns before the commit, so a caller
// that already has a transaction open should use save_quote_in_transaction instead.
Status save_quote(const SharedDatabase& shared, Quote& quote, std::vector<QuoteItem>& items) {
    auto db = ZTRY(lock_database(shared));
    auto tx = ZTRY(Transaction::deferred(*db));
    ZTRY(save_quote_in_transaction(*db, quote, items));
    return tx.commit();
}

}  // namespace zarem::db
