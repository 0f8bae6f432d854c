/*
 * Writes pulled quotations and their lines into the local tables, one guarded write per quotation,
 * so a key clash costs that quotation alone and not the whole run. Two lookups are read once at
 * the start, local catalog items and local quotations by code and version, and the quotation index
 * is kept current while the loop runs. Each bundle passes the identity guards first, then has its
 * customer resolved, its lines normalised and its totals settled, and only then is it inserted,
 * updated or merely linked to its cloud id. The catalog must already be merged, because lines are
 * matched against what it holds at that moment.
 */
#include "db/b2b_ops/sync_local/merge_quotes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/set_aside.h"
#include "models/codes.h"
#include "models/json_columns.h"
#include "models/money.h"
#include "utils/clock.h"
#include "utils/import_files.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::db {

namespace {

using imports::lower_trimmed_key;

// What the merge must know of a local quotation without asking the database again. The fields
// follow the row as the loop writes it, so a second bundle with the same code and version in one
// pull is judged against the first one's result.
struct LocalQuote {
    std::int64_t id = 0;
    std::string updated_at;
    std::optional<std::int64_t> cloud_id;
    std::string created_by_id;
    // Approved here with an order that is not cancelled: converted.
    bool converted = false;
};

using QuoteKey = std::pair<std::string, std::int32_t>;

// The local catalog as the pulled lines find their items: by cloud id, by
// SKU key, by name key; the first row of a key stays. Read after the catalog
// half of this merge, so it already holds what that half wrote.
struct CatalogLookup {
    // Keys here are cloud ids, and the values in all three maps are local ids. The two kinds must
    // not be mixed: a pulled line carries a cloud id, while the stored line needs the local one.
    std::unordered_map<std::int64_t, std::int64_t> by_cloud_id;
    std::unordered_map<std::string, std::int64_t> by_sku;
    std::unordered_map<std::string, std::int64_t> by_name;

    std::optional<std::int64_t> find(std::optional<std::int64_t> cloud_id, std::string_view sku,
                                     std::string_view name) const {
        // A cloud id that is unknown here does not end the search; it falls through to the SKU and
        // then the name. An item created locally and not linked yet is still found that way.
        if (cloud_id) {
            if (auto it = by_cloud_id.find(*cloud_id); it != by_cloud_id.end()) return it->second;
        }
        if (const std::string key = lower_trimmed_key(sku); !key.empty()) {
            if (auto it = by_sku.find(key); it != by_sku.end()) return it->second;
        }
        if (const std::string key = lower_trimmed_key(name); !key.empty()) {
            if (auto it = by_name.find(key); it != by_name.end()) return it->second;
        }
        // With no match the line is stored without a catalog item, so a pulled cloud id is never
        // written as if it were a local one.
        return std::nullopt;
    }
};

constexpr std::string_view kCatalogLookupSql = "SELECT id, cloud_id, sku, name FROM catalog_items ORDER BY id ASC";
// The seventh column is the converted flag, 1 or 0, read by position in load_local_quotes. An
// order whose status is NULL does not count, because the comparison then gives NULL. Rows come in
// id order, which decides the row that stays when two share a trimmed code and version.
constexpr std::string_view kLocalQuotesSql =
    "SELECT id, quote_code, version, updated_at, cloud_id, created_by_id, "
    "lower(trim(status)) = 'approved' AND EXISTS (SELECT 1 FROM sales_orders so "
    "WHERE so.quote_id = quotes.id AND so.status <> 'cancelled') FROM quotes ORDER BY id ASC";
// Takes the cloud id off every other row before it is given to one, so that two local quotations
// never hold the same link. ?2 is the row allowed to keep it.
constexpr std::string_view kReleaseCloudIdSql = "UPDATE quotes SET cloud_id = NULL WHERE cloud_id = ?1 AND id != ?2";
constexpr std::string_view kInsertQuoteSql =
    "INSERT INTO quotes (cloud_id, quote_code, version, customer_id, status, issue_date, valid_until, "
    "discount_type, discount_value, vat_percent, subtotal, total_amount, column_config, image_mode, "
    "inventory_deducted, notes, terms, created_by_id, created_by_name, sender_name, sender_email, sender_phone, "
    "response_deadline, lost_reason, approved_by, approved_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
    "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)";
// Placeholders are numbered, not in order of appearance: ?25 is the row and ?26 the cloud id. A
// missing cloud id or a blank creator keeps what the row holds. ?2 is used twice, as the new
// status and to decide whether the internal review note is cleared, so the status bound there has
// both effects.
constexpr std::string_view kUpdateQuoteSql =
    "UPDATE quotes SET cloud_id = COALESCE(?26, cloud_id), customer_id = ?1, status = ?2, issue_date = ?3, "
    "valid_until = ?4, discount_type = ?5, discount_value = ?6, vat_percent = ?7, subtotal = ?8, "
    "total_amount = ?9, column_config = ?10, image_mode = ?11, inventory_deducted = ?12, notes = ?13, "
    "terms = ?14, created_by_id = CASE WHEN TRIM(?15) != '' THEN TRIM(?15) ELSE created_by_id END, "
    "created_by_name = CASE WHEN TRIM(?16) != '' THEN TRIM(?16) ELSE created_by_name END, sender_name = ?17, "
    "sender_email = ?18, sender_phone = ?19, response_deadline = ?20, lost_reason = ?21, approved_by = ?22, "
    "approved_at = ?23, internal_review_note = CASE WHEN ?2 IN ('sent', 'approved', 'superseded') THEN '' "
    "ELSE internal_review_note END, updated_at = ?24 WHERE id = ?25";
// Used when the local row wins: it gains the link if it had none and changes in nothing else.
constexpr std::string_view kFillCloudIdSql = "UPDATE quotes SET cloud_id = COALESCE(cloud_id, ?1) WHERE id = ?2";
constexpr std::string_view kLocalLinesSql =
    "SELECT id, sku, item_name FROM quote_items WHERE quote_id = ?1 ORDER BY sort_order ASC, id ASC";
// ?1 to ?17 mean the same columns here as in kUpdateLineSql, because bind_line fills both. A new
// column has to be added to both statements and to bind_line at the same position, and moves the
// update's id placeholder.
constexpr std::string_view kInsertLineSql =
    "INSERT INTO quote_items (quote_id, sort_order, catalog_item_id, sku, item_name, unit, quantity, unit_price, "
    "cost_price, floor_price, line_total, vat_percent, sourcing_status, price_valid_until, image_hash, "
    "custom_fields, note) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
constexpr std::string_view kUpdateLineSql =
    "UPDATE quote_items SET quote_id = ?1, sort_order = ?2, catalog_item_id = ?3, sku = ?4, item_name = ?5, "
    "unit = ?6, quantity = ?7, unit_price = ?8, cost_price = ?9, floor_price = ?10, line_total = ?11, "
    "vat_percent = ?12, sourcing_status = ?13, price_valid_until = ?14, image_hash = ?15, custom_fields = ?16, "
    "note = ?17 WHERE id = ?18";
constexpr std::string_view kDeleteLineSql = "DELETE FROM quote_items WHERE id = ?1";

Result<CatalogLookup> load_catalog_lookup(Connection& db) {
    CatalogLookup out;
    auto st = ZTRY(db.prepare(kCatalogLookupSql));
    while (ZTRY(st.step())) {
        const std::int64_t id = ZTRY(st.get_i64(0));
        const std::optional<std::int64_t> cloud_id = ZTRY(st.get_opt_i64(1));
        // try_emplace leaves an existing key alone, so with rows read in id order the lowest id
        // wins: items 4 and 9 with the same SKU key both resolve to 4. Blank keys are left out, or
        // every item without a SKU would match every line without one.
        if (cloud_id && *cloud_id > 0) out.by_cloud_id.try_emplace(*cloud_id, id);
        if (std::string key = lower_trimmed_key(ZTRY(st.get_text(2))); !key.empty())
            out.by_sku.try_emplace(std::move(key), id);
        if (std::string key = lower_trimmed_key(ZTRY(st.get_text(3))); !key.empty())
            out.by_name.try_emplace(std::move(key), id);
    }
    return out;
}

struct QuoteKeyHash {
    std::size_t operator()(const QuoteKey& k) const noexcept {
        // The version hash is multiplied by a large odd constant before the xor, so that small
        // version numbers reach the high bits and do not just flip the lowest bits of the code's
        // hash.
        return std::hash<std::string>{}(k.first) ^ (std::hash<std::int32_t>{}(k.second) * 0x9e3779b97f4a7c15ULL);
    }
};
using LocalQuoteIndex = std::unordered_map<QuoteKey, LocalQuote, QuoteKeyHash>;

Result<LocalQuoteIndex> load_local_quotes(Connection& db) {
    LocalQuoteIndex out;
    auto st = ZTRY(db.prepare(kLocalQuotesSql));
    while (ZTRY(st.step())) {
        LocalQuote q;
        q.id = ZTRY(st.get_i64(0));
        const std::string code = trim_text(ZTRY(st.get_text(1)));
        // The same floor of 1 is applied to the pulled version, so both sides build equal keys: a
        // stored version 0 and a pulled version 1 of one code are the same quotation. The floor is
        // taken in 64 bits, before narrowing.
        const std::int32_t version = static_cast<std::int32_t>(std::max<std::int64_t>(ZTRY(st.get_i64(2)), 1));
        q.updated_at = ZTRY(st.get_text(3));
        q.cloud_id = ZTRY(st.get_opt_i64(4));
        q.created_by_id = ZTRY(st.get_text(5));
        q.converted = ZTRY(st.get_i64(6)) != 0;
        out[{code, version}] = std::move(q);  // a later row replaces
    }
    return out;
}

// The local customer of a pulled quotation: by the customer's cloud id,
// else by the customer record the pull brought, else by the display name
// (never for a walk-in). Not `placed` when that record's write broke a key
// of this file: it is rolled back alone and set aside into `aside`.
struct QuoteCustomer {
    bool placed = true;
    std::optional<std::int64_t> local_id;
};

Result<QuoteCustomer> resolve_customer(Connection& db, CustomerMatchIndex& customers, const QuoteBundle& q,
                                       SetAsideRows& aside) {
    // An id the index does not know is no failure; the search goes on with the customer record and
    // then the name.
    if (q.quote.customer_id) {
        if (auto local = translate(customers.by_cloud_id, q.quote.customer_id)) return QuoteCustomer{true, local};
    }
    if (q.customer) {
        const Customer& c = *q.customer;
        std::int64_t local = 0;
        // The index changes only after the write succeeded.
        const bool placed = ZTRY(write_or_set_aside(
            db, aside, pulled_table_label("customers"),
            set_aside_code(c.name, c.cloud_id ? c.cloud_id : (c.id >= 1 ? std::optional(c.id) : std::nullopt)),
            [&]() -> Status {
                local = ZTRY(upsert_pulled_customer(db, customers, c));
                return {};
            }));
        if (!placed) return QuoteCustomer{false, std::nullopt};
        // A record of this machine carries its local id in `id`: only its
        // cloud id names the cloud customer.
        if (c.cloud_id) customers.by_cloud_id[*c.cloud_id] = local;
        else if (c.id >= 1) customers.by_cloud_id[c.id] = local;
        return QuoteCustomer{true, local};
    }
    // A blank name, the walk-in name or an unknown name still counts as placed, only without a
    // local id. The quotation is then stored with no customer instead of being held back.
    const std::string name_key = lower_trimmed_key(q.quote.customer_name);
    if (name_key.empty() || name_key == lower_trimmed_key("Khách lẻ")) return QuoteCustomer{};
    if (auto it = customers.by_name.find(name_key); it != customers.by_name.end())
        return QuoteCustomer{true, it->second};
    return QuoteCustomer{};
}

// The total is always recomputed from the line itself, in whole money units: 2.5 at 30000 gives
// 75000. The pulled line_total is not used.
std::int64_t line_total_of(double quantity, std::int64_t unit_price) {
    // round_money gives 0 for a product that is not a number and saturates
    // beyond the 64-bit range.
    return round_money(quantity * static_cast<double>(unit_price));
}

// The pulled lines as they are written: positions from 1, units, local
// catalog items, costs hidden from Sales, totals from quantity and price.
std::vector<QuoteItem> processed_lines(const std::vector<QuoteItem>& pulled, const CatalogLookup& catalog,
                                       bool restrict_to_sales) {
    std::vector<QuoteItem> out;
    out.reserve(pulled.size());
    std::int32_t position = 0;
    for (const QuoteItem& line : pulled) {
        ++position;
        QuoteItem l = line;
        // The position counts every pulled line, including those that bring their own order: sort
        // orders 0, 5, 0 become 1, 5, 3.
        if (l.sort_order < 1) l.sort_order = position;
        if (is_blank(l.unit)) l.unit = "Cái";
        // Looked up with the untouched pulled line, whose catalog_item_id is a cloud id. The
        // result replaces that id even when nothing is found.
        l.catalog_item_id = catalog.find(line.catalog_item_id, line.sku, line.item_name);
        if (restrict_to_sales) l.cost_price = 0;
        l.line_total = line_total_of(l.quantity, l.unit_price);
        l.sku = trim_text(l.sku);
        l.price_valid_until = trim_text(l.price_valid_until);
        if (l.floor_price < 0) l.floor_price = 0;
        out.push_back(std::move(l));
    }
    return out;
}

// Binds ?1 to ?17 for both line statements. The update needs ?18 bound as well, after this call.
Status bind_line(Statement& st, std::int64_t quote_id, const QuoteItem& l) {
    return st.bind_all(quote_id, l.sort_order, l.catalog_item_id, l.sku, l.item_name, l.unit, l.quantity,
                       l.unit_price, l.cost_price, l.floor_price, l.line_total, l.vat_percent,
                       sourcing_status_code(l.sourcing_status), l.price_valid_until, l.image_hash,
                       serialize_custom_field_values_json(l.custom_fields), l.note);
}

struct LocalLine {
    std::int64_t id = 0;
    std::string sku_key;
    std::string name_key;
};

// Pulled lines onto the local ones: matched lines keep their ids.
Status write_lines_in_place(Connection& db, std::int64_t quote_id, const std::vector<QuoteItem>& lines) {
    std::vector<LocalLine> local;
    {
        // The local lines are read in full and the statement is closed before the first write, so
        // the updates and inserts below cannot change what is being matched. For a quotation just
        // inserted the list is empty and every line is inserted.
        auto st = ZTRY(db.prepare(kLocalLinesSql));
        ZTRY(st.bind(1, quote_id));
        while (ZTRY(st.step())) {
            local.push_back(LocalLine{ZTRY(st.get_i64(0)), lower_trimmed_key(ZTRY(st.get_text(1))),
                                      lower_trimmed_key(ZTRY(st.get_text(2)))});
        }
    }
    std::vector<bool> taken(local.size(), false);
    // Returns an index into `local`, not a line id. Marking it in `taken` is left to the caller,
    // which does so for all three ways of matching, so one local line never serves two pulled
    // ones.
    auto first_untaken = [&](auto&& same) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < local.size(); ++i)
            if (!taken[i] && same(local[i])) return i;
        return std::nullopt;
    };

    auto update = ZTRY(db.prepare(kUpdateLineSql));
    auto insert = ZTRY(db.prepare(kInsertLineSql));
    for (std::size_t p = 0; p < lines.size(); ++p) {
        const QuoteItem& l = lines[p];
        const std::string sku_key = lower_trimmed_key(l.sku);
        const std::string name_key = lower_trimmed_key(l.item_name);
        std::optional<std::size_t> at;
        if (!sku_key.empty()) at = first_untaken([&](const LocalLine& x) { return x.sku_key == sku_key; });
        if (!at && !name_key.empty())
            at = first_untaken([&](const LocalLine& x) { return x.name_key == name_key; });
        // The position is the index in the pulled list against local lines sorted by sort_order.
        // With local A, B, C and pulled B, D, A: B takes the second line, D finds that position
        // taken and is inserted, A takes the first, and C is deleted below.
        if (!at && p < local.size() && !taken[p]) at = p;
        if (at) {
            taken[*at] = true;
            // The prepared statement is reused for every line, and SQLite refuses new bindings on
            // a statement that has run until it is reset.
            update.reset();
            ZTRY(bind_line(update, quote_id, l));
            ZTRY(update.bind(18, local[*at].id));
            ZTRY(update.run());
        } else {
            insert.reset();
            ZTRY(bind_line(insert, quote_id, l));
            ZTRY(insert.run());
        }
    }
    // Deleting waits until every pulled line has chosen, since a later pulled line may still claim
    // an earlier local one.
    for (std::size_t i = 0; i < local.size(); ++i)
        if (!taken[i]) ZTRY(db.execute(kDeleteLineSql, local[i].id));
    return {};
}

bool same_user(std::string_view a, std::string_view b) {
    return equals_ignore_ascii_case(trim_text(a), trim_text(b));
}

}  // namespace

// Each bundle ends in one of three ways: skipped without a trace, set aside with a reason, or
// counted. An error that write_or_set_aside does not absorb ends the whole merge through ZTRY and
// is returned to the caller.
Result<std::uint64_t> merge_pulled_quotes(Connection& db, CustomerMatchIndex& customers,
                                          const std::vector<QuoteBundle>& quotes, bool restrict_to_sales,
                                          SetAsideRows* set_aside) {
    if (quotes.empty()) return std::uint64_t{0};
    SetAsideRows own;
    // Without a caller's list the rows set aside go to a local one and are dropped on return, so
    // the rest of the code need not test for null.
    SetAsideRows& aside = set_aside ? *set_aside : own;
    const std::string_view label = pulled_table_label("quotes");
    const CatalogLookup catalog = ZTRY(load_catalog_lookup(db));
    LocalQuoteIndex local = ZTRY(load_local_quotes(db));
    // Read once, so that all quotations without an issue date get the same day even when a run
    // passes midnight.
    const std::string today = today_date_text();
    std::uint64_t processed = 0;

    for (const QuoteBundle& bundle : quotes) {
        const Quote& q = bundle.quote;
        const std::string code = trim_text(q.quote_code);
        if (code.empty()) continue;
        const std::int32_t version = std::max<std::int32_t>(q.version, 1);
        // For a pulled quotation `id` is the cloud's id. Anything below 1 means no cloud identity,
        // and every linking step below is then left out.
        const std::optional<std::int64_t> cloud_key = q.id >= 1 ? std::optional<std::int64_t>(q.id) : std::nullopt;
        const QuoteKey key{code, version};
        // This iterator is used again inside the write, to choose between insert and update, so
        // nothing may add to `local` between here and there.
        const auto found = local.find(key);

        // Another user's document under the same code, not yet on the cloud:
        // overwriting it would merge two quotations into one.
        if (found != local.end() && !found->second.cloud_id && !is_blank(found->second.created_by_id) &&
            !same_user(found->second.created_by_id, q.created_by_id))
            continue;
        // A local quotation linked to a cloud row is that row alone: the same
        // code and version under another cloud id is another document.
        if (found != local.end() && found->second.cloud_id && cloud_key && *found->second.cloud_id != *cloud_key) {
            aside.push_back({std::string(label), fmt::format("{} (v{})", set_aside_code(code, cloud_key), version),
                             fmt::format("mã và phiên bản đã thuộc về báo giá Cloud #{} trên máy này",
                                         *found->second.cloud_id)});
            continue;
        }

        // The customer is written under its own guard, before the quotation's. If the quotation is
        // set aside afterwards, its customer stays and the index still knows it.
        const QuoteCustomer customer = ZTRY(resolve_customer(db, customers, bundle, aside));
        // Its customer waits for the next run, and the quotation with it.
        if (!customer.placed) {
            aside.push_back({std::string(label), fmt::format("{} (v{})", set_aside_code(code, cloud_key), version),
                             "khách hàng của báo giá chưa nhận được trên máy này"});
            continue;
        }
        const std::optional<std::int64_t> customer_id = customer.local_id;
        const std::vector<QuoteItem> lines = processed_lines(bundle.items, catalog, restrict_to_sales);
        std::int64_t subtotal = q.subtotal;
        std::int64_t total_amount = q.total_amount;
        // Totals are computed only when both pulled figures are 0 and there are lines. One
        // non-zero figure is enough to keep the pair as pulled, even if the lines add up to
        // something else.
        if (subtotal == 0 && total_amount == 0 && !lines.empty()) {
            const QuoteTotals totals = compute_quote_totals(lines, q.discount_is_amount, q.discount_value);
            subtotal = totals.subtotal;
            total_amount = totals.grand_total;
        }
        const std::string column_config = serialize_column_defs_json(q.column_config);
        const std::string issue_date = trimmed_or_default(q.issue_date, today);
        const std::string_view status = quote_status_code(q.status);
        const std::string_view discount_type = q.discount_is_amount ? "amount" : "percent";
        const std::string_view image_mode = quote_image_mode_code(q.image_mode);
        const std::string pulled_updated_at = trim_text(q.updated_at);

        // The write changes `local` as it goes, and undoing the database part does not undo the
        // map. The key is noted beforehand so that its entry can be put back; otherwise a later
        // bundle could update a row that no longer exists.
        RememberedKeys keys(local);
        keys.note(key);
        const bool written = ZTRY(write_or_set_aside(
            db, aside, label, fmt::format("{} (v{})", set_aside_code(code, cloud_key), version), [&]() -> Status {
        if (found == local.end()) {
            // A row with another code may still hold this cloud id. Excluding id 0 spares no
            // ordinary row, as the new quotation has no id yet.
            if (cloud_key) ZTRY(db.execute(kReleaseCloudIdSql, *cloud_key, std::int64_t{0}));
            auto st = ZTRY(db.prepare(kInsertQuoteSql));
            ZTRY(st.bind_all(cloud_key, code, version, customer_id, status, issue_date, trim_text(q.valid_until),
                             discount_type, q.discount_value, q.vat_percent, subtotal, total_amount, column_config,
                             image_mode, q.inventory_deducted, q.notes, q.terms, trim_text(q.created_by_id),
                             trim_text(q.created_by_name), trim_text(q.sender_name), trim_text(q.sender_email),
                             trim_text(q.sender_phone), trim_text(q.response_deadline), trim_text(q.lost_reason),
                             trim_text(q.approved_by), trim_text(q.approved_at), pulled_updated_at));
            ZTRY(st.run());
            const std::int64_t id = db.last_insert_rowid();
            // `converted` stays false, since a row inserted a moment ago has no local order. The
            // id must be taken before the lines are written, because their inserts move
            // last_insert_rowid.
            local[key] = LocalQuote{id, pulled_updated_at, cloud_key, trim_text(q.created_by_id)};
            ZTRY(write_lines_in_place(db, id, lines));
            return {};
        }

        LocalQuote& row = found->second;
        // Done whether or not the pulled version wins, since both branches below may put the cloud
        // id on this row.
        if (cloud_key) ZTRY(db.execute(kReleaseCloudIdSql, *cloud_key, row.id));
        if (ZTRY(pulled_row_may_replace(db, "quotes", row.id))) {
            // A pulled row without a time keeps the local time instead of blanking the value later
            // comparisons depend on.
            const std::string written = pulled_updated_at.empty() ? row.updated_at : pulled_updated_at;
            // A quotation converted here never reopens by a pull: the cloud's
            // open copy is another user's edit that crossed the conversion,
            // and the server closes it when the order arrives.
            const bool reopens = q.status == QuoteStatus::Draft || q.status == QuoteStatus::PendingApproval ||
                                 q.status == QuoteStatus::Sent || q.status == QuoteStatus::Negotiating;
            const std::string_view kept = row.converted && reopens ? quote_status_code(QuoteStatus::Approved) : status;
            // `kept` replaces the pulled status only for a converted row: pulled as sent, it is
            // written as approved. The creator goes in untrimmed because the statement trims it
            // and ignores a blank.
            auto st = ZTRY(db.prepare(kUpdateQuoteSql));
            ZTRY(st.bind_all(customer_id, kept, issue_date, trim_text(q.valid_until), discount_type,
                             q.discount_value, q.vat_percent, subtotal, total_amount, column_config, image_mode,
                             q.inventory_deducted, q.notes, q.terms, q.created_by_id, q.created_by_name,
                             trim_text(q.sender_name), trim_text(q.sender_email), trim_text(q.sender_phone),
                             trim_text(q.response_deadline), trim_text(q.lost_reason), trim_text(q.approved_by),
                             trim_text(q.approved_at), written, row.id, cloud_key));
            ZTRY(st.run());
            ZTRY(write_lines_in_place(db, row.id, lines));
            row.updated_at = written;
            if (cloud_key) row.cloud_id = cloud_key;
        } else if (cloud_key) {
            ZTRY(db.execute(kFillCloudIdSql, *cloud_key, row.id));
            if (!row.cloud_id) row.cloud_id = cloud_key;
        }
        return {};
        }));
        // The reason has already been added to `aside` by the guarded write; only the in-memory
        // entry is left to put right.
        if (!written) {
            keys.restore();
            continue;
        }
        // Quotations whose local version won are counted too: they were handled, even if they only
        // gained a cloud id or nothing at all.
        ++processed;
    }
    return processed;
}

}  // namespace zarem::db
