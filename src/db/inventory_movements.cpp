#include "db/inventory_movements.h"

#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "db/row_reads.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::db {

std::string movement_actor_text(const Actor& actor) {
    std::string text = trim_text(actor.email);
    return text.empty() ? trim_text(actor.name) : text;
}
namespace {

constexpr std::string_view kSelectMovements =
    "SELECT id, catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
    "reference_code, note, actor_email, created_at, event_id, unit_cost "
    "FROM inventory_movements";
constexpr std::string_view kUnsyncedSql =
    "SELECT id, catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
    "reference_code, note, actor_email, created_at, event_id, unit_cost "
    "FROM inventory_movements WHERE synced = 0 ORDER BY id ASC";

constexpr std::string_view kCountByCloudIdSql =
    "SELECT COUNT(*) FROM inventory_movements WHERE cloud_id = ?1";
constexpr std::string_view kCountByEventIdSql =
    "SELECT COUNT(*) FROM inventory_movements WHERE event_id = ?1";
constexpr std::string_view kAttachCloudIdSql =
    "UPDATE inventory_movements SET cloud_id = COALESCE(cloud_id, ?1) WHERE event_id = ?2";
// Movements from another file carry neither key; the same movement is then
// recognised by what it says. Note, unit cost and event id play no part: a
// file merged twice may have had its notes edited in between.
constexpr std::string_view kCountSameContentSql =
    "SELECT COUNT(*) FROM inventory_movements "
    "WHERE LOWER(TRIM(sku)) = LOWER(TRIM(?1)) "
    "AND LOWER(TRIM(item_name)) = LOWER(TRIM(?2)) "
    "AND movement_type = ?3 "
    "AND ABS(qty_delta - ?4) <= 1e-9 AND ABS(stock_after - ?5) <= 1e-9 "
    "AND TRIM(reference_code) = TRIM(?6) AND TRIM(created_at) = TRIM(?7) "
    "AND TRIM(actor_email) = TRIM(?8)";
constexpr std::string_view kCatalogBySkuSql =
    "SELECT id FROM catalog_items WHERE LOWER(TRIM(sku)) = LOWER(TRIM(?1)) LIMIT 1";
constexpr std::string_view kCatalogByNameSql =
    "SELECT id FROM catalog_items WHERE LOWER(TRIM(name)) = LOWER(TRIM(?1)) LIMIT 1";
constexpr std::string_view kInsertImportedSql =
    "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, "
    "stock_after, unit_cost, reference_code, note, actor_email, created_at, event_id, synced, "
    "cloud_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 1, ?13)";

constexpr std::string_view kMarkByEventIdSql =
    "UPDATE inventory_movements SET synced = 1 WHERE event_id = ?1";
constexpr std::string_view kMarkByIdSql = "UPDATE inventory_movements SET synced = 1 WHERE id = ?1";
constexpr std::string_view kMarkQuoteReserveSql =
    "UPDATE inventory_movements SET synced = 1 "
    "WHERE movement_type = 'quote_reserve' AND reference_code = ?1";

// A date bound: the trimmed text up to its tenth byte, so "2025-03-01T00:00:00Z"
// bounds the day 2025-03-01. A shorter text, or one whose tenth byte falls
// inside a multi-byte character, is used whole rather than cut into invalid
// UTF-8.
std::string date_bound(std::string_view text) {
    std::string t = trim_text(text);
    if (t.size() <= 10) return t;
    const auto next = static_cast<unsigned char>(t[10]);
    if ((next & 0xC0) == 0x80) return t;
    t.resize(10);
    return t;
}

using Param = std::variant<std::int64_t, std::string>;

bool ascii_alnum(unsigned char b) {
    return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

// The next letter or digit of `text` at or after `pos` as its UTF-8 bytes,
// `pos` moved past it; empty at the end.
std::string_view next_alnum(std::string_view text, std::size_t& pos) {
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            ++pos;
            if (ascii_alnum(b)) return text.substr(start, 1);
            continue;
        }
        const char32_t c = decode_utf8_at(text, pos);
        if (is_letter_or_digit(c)) return text.substr(start, pos - start);
    }
    return {};
}

// Whether `compact_word` (letters and digits only) occurs in the letters-
// and-digits form of `folded`: the answer of
// compact_search_text(folded).find(compact_word) != npos, walked in place.
// A ledger search for a rare word asks this of nearly every row, and
// building each field's compact form there cost as much as reading it.
bool compact_form_contains(std::string_view folded, std::string_view compact_word) {
    if (compact_word.empty()) return true;
    std::size_t start = 0;
    while (true) {
        std::size_t pos = start;
        const std::string_view first = next_alnum(folded, pos);
        if (first.empty()) return false;
        start = pos;
        std::size_t w = 0;
        std::string_view cp = first;
        while (true) {
            if (compact_word.substr(w, cp.size()) != cp) break;
            w += cp.size();
            if (w == compact_word.size()) return true;
            cp = next_alnum(folded, pos);
            if (cp.empty()) return false;
        }
    }
}

// The stock card's search: every word in the folded sku, name, reference,
// note and actor joined by blanks, or else (for a word of three letters and
// digits or more) in the letters-and-digits form of one of them. Gives the
// answers of `search_tokens_match_fields` over the same five fields.
class LedgerSearch {
public:
    explicit LedgerSearch(const std::vector<std::string>& words)
        : query_(prepare_search_words(words)) {}

    bool matches(const InventoryMovement& m) const {
        const std::string_view raw[5] = {m.sku, m.item_name, m.reference_code, m.note,
                                         m.actor_email};
        std::string folded[5];
        std::string joined;
        for (int i = 0; i < 5; ++i) {
            folded[i] = fold_search_text(raw[i]);
            if (folded[i].empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += folded[i];
        }
        for (std::size_t k = 0; k < query_.words.size(); ++k) {
            if (joined.find(query_.words[k]) != std::string::npos) continue;
            const std::string& compact = query_.compact_words[k];
            if (compact.empty()) return false;
            bool found = false;
            for (const auto& f : folded) found = found || compact_form_contains(f, compact);
            if (!found) return false;
        }
        return true;
    }

private:
    PreparedSearchQuery query_;
};

}  // namespace

namespace {

// Read straight into the list's element: the ledger and the stock card read
// up to the whole table, and one copy of each text is all they need.
Status read_inventory_movement_row(const Statement& row, InventoryMovement& m) {
    m.id = ZTRY(row.get_i64(0));
    m.catalog_item_id = ZTRY(row.get_opt_i64(1));
    ZTRY(read_text_into(row, 2, m.sku));
    ZTRY(read_text_into(row, 3, m.item_name));
    if (row.column_type(4) != SQLITE_TEXT) return std::unexpected(row.get_text(4).error());
    m.movement_type = parse_movement_kind(std::string_view(
        reinterpret_cast<const char*>(sqlite3_column_text(row.raw(), 4)),
        static_cast<std::size_t>(sqlite3_column_bytes(row.raw(), 4))));
    m.qty_delta = ZTRY(row.get_f64(5));
    m.stock_after = ZTRY(row.get_f64(6));
    ZTRY(read_text_into(row, 7, m.reference_code));
    ZTRY(read_text_into(row, 8, m.note));
    ZTRY(read_text_into(row, 9, m.actor_email));
    ZTRY(read_text_into(row, 10, m.created_at));
    ZTRY(read_text_into(row, 11, m.event_id));
    m.unit_cost = row.i64_or(12, 0);
    return {};
}

}  // namespace

Result<InventoryMovement> map_inventory_movement_row(const Statement& row) {
    InventoryMovement m;
    ZTRY(read_inventory_movement_row(row, m));
    return m;
}

Result<std::vector<InventoryMovement>> collect_inventory_movement_rows(Statement& st) {
    return collect_rows_into<InventoryMovement>(st, read_inventory_movement_row);
}

Result<std::vector<InventoryMovement>> query_stock_card_movements(const SharedDatabase& shared,
                                                                  const StockCardQuery& query) {
    auto db = ZTRY(lock_database(shared));

    // Conditions are fixed fragments; only their placeholders are numbered
    // here, in the order the fragments appear. Every value is bound.
    std::vector<std::string> conditions;
    std::vector<Param> params;
    auto add = [&](std::string_view fragment, Param value) {
        params.push_back(std::move(value));
        conditions.push_back(fmt::format("{}?{}", fragment, params.size()));
    };
    if (query.catalog_item_id) add("catalog_item_id = ", *query.catalog_item_id);
    if (query.movement_type && !is_blank(*query.movement_type)) {
        params.emplace_back(std::in_place_type<std::string>, trim_text(*query.movement_type));
        conditions.push_back(fmt::format("LOWER(movement_type) = LOWER(?{})", params.size()));
    }
    if (!is_blank(query.date_from)) add("substr(created_at, 1, 10) >= ", date_bound(query.date_from));
    if (!is_blank(query.date_to)) add("substr(created_at, 1, 10) <= ", date_bound(query.date_to));

    std::string sql(kSelectMovements);
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sql += i == 0 ? " WHERE " : " AND ";
        sql += conditions[i];
    }
    sql += " ORDER BY id DESC";

    const std::vector<std::string> words = search_query_words(query.search);
    if (query.limit && *query.limit == 0) return std::vector<InventoryMovement>{};
    if (words.empty() && query.limit) sql += fmt::format(" LIMIT {}", *query.limit);

    auto st = ZTRY(db->prepare(sql));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        ZTRY(std::visit([&](const auto& v) { return st.bind(index, v); }, params[i]));
    }
    if (words.empty()) return collect_inventory_movement_rows(st);

    // With a search the database cannot count matches, so rows are read
    // newest first until the limit is reached; the newest matches are the
    // ones a limit keeps anyway.
    const LedgerSearch search(words);
    std::vector<InventoryMovement> out;
    while (ZTRY(st.step())) {
        InventoryMovement m = ZTRY(map_inventory_movement_row(st));
        if (!search.matches(m)) continue;
        out.push_back(std::move(m));
        if (query.limit && out.size() >= *query.limit) break;
    }
    return out;
}

Result<std::vector<InventoryMovement>> list_unsynced_inventory_movements(
    const SharedDatabase& shared) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kUnsyncedSql));
    return collect_inventory_movement_rows(st);
}

Result<std::set<std::int64_t>> list_movements_waiting_for_their_documents(const SharedDatabase& shared) {
    // The same pairs of document and movement kinds as the renumbering's
    // rewrites; documents without a cloud id are few, movements unsynced too.
    static constexpr const char* kSql =
        "WITH waiting(code, kind) AS ("
        " SELECT TRIM(so_code), 'so' FROM sales_orders WHERE cloud_id IS NULL"
        " UNION ALL SELECT TRIM(po_code), 'po' FROM purchase_orders WHERE cloud_id IS NULL"
        " UNION ALL SELECT TRIM(dn_code), 'dn' FROM delivery_notes WHERE cloud_id IS NULL"
        " UNION ALL SELECT TRIM(rma_code), 'rma' FROM rma_tickets WHERE cloud_id IS NULL)"
        " SELECT DISTINCT m.id FROM inventory_movements m JOIN waiting w ON w.code = TRIM(m.reference_code)"
        " WHERE m.synced = 0 AND w.code <> '' AND (w.kind IN ('so', 'rma')"
        " OR (w.kind = 'po' AND m.movement_type = 'po_receipt')"
        " OR (w.kind = 'dn' AND m.movement_type IN ('delivery_out', 'in')))";
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(kSql));
    std::set<std::int64_t> out;
    while (ZTRY(st.step())) out.insert(ZTRY(st.get_i64(0)));
    return out;
}

namespace {

// Steps shared by both forms of the import. True when the movement is known
// by its cloud id or its event id.
Result<bool> known_by_key(Connection& conn, const InventoryMovement& m,
                          const std::string& event_id) {
    if (m.id > 0 && ZTRY(conn.query_i64(kCountByCloudIdSql, m.id)).value_or(0) > 0) return true;
    if (!event_id.empty() && ZTRY(conn.query_i64(kCountByEventIdSql, event_id)).value_or(0) > 0) {
        // Our own movement coming back from the cloud: it learns its cloud
        // id, so the next pull recognises it by the first key. A failure
        // here only costs the shortcut, never the import.
        if (m.id > 0) (void)conn.execute(kAttachCloudIdSql, m.id, event_id);
        return true;
    }
    return false;
}

Status insert_imported(Connection& conn, const InventoryMovement& m, std::string_view kind,
                       const std::string& event_id) {
    // The item id the movement carries belongs to another database; the
    // local item is found by SKU, then by name.
    std::optional<std::int64_t> item;
    if (!is_blank(m.sku)) item = ZTRY(conn.query_i64(kCatalogBySkuSql, m.sku));
    if (!item && !is_blank(m.item_name)) item = ZTRY(conn.query_i64(kCatalogByNameSql, m.item_name));

    const std::optional<std::int64_t> cloud_id =
        m.id > 0 ? std::optional<std::int64_t>(m.id) : std::nullopt;
    ZTRY(conn.execute(kInsertImportedSql, item, trim_text(m.sku), trim_text(m.item_name), kind,
                      m.qty_delta, m.stock_after, m.unit_cost, trim_text(m.reference_code),
                      trim_text(m.note), trim_text(m.actor_email), trim_text(m.created_at),
                      event_id, cloud_id));
    return {};
}

// The five text terms of the same-content test, each side computed by
// SQLite itself: the test compares them as plain bytes, so two rows can only
// be the same movement when these five texts are equal byte for byte. TRIM
// (blanks only) and LOWER (ASCII only, or more when the library folds more)
// are left to the library rather than copied, so no text can fold one way
// here and another way in the test. Kind and quantities are not keyed: the
// kind compares through the column's affinity and the quantities within a
// tolerance; the confirmation checks both.
constexpr std::string_view kContentKeysSql =
    "SELECT id, LOWER(TRIM(sku)), LOWER(TRIM(item_name)), TRIM(reference_code), "
    "TRIM(created_at), TRIM(actor_email) FROM inventory_movements";
constexpr std::string_view kContentKeysOfRowSql =
    "SELECT id, LOWER(TRIM(sku)), LOWER(TRIM(item_name)), TRIM(reference_code), "
    "TRIM(created_at), TRIM(actor_email) FROM inventory_movements WHERE id = ?1";
constexpr std::string_view kContentKeysOfValuesSql =
    "SELECT 0, LOWER(TRIM(?1)), LOWER(TRIM(?2)), TRIM(?3), TRIM(?4), TRIM(?5)";
// The very test of the single form, on one candidate row (found by its id).
const std::string kSameContentInRowSql = std::string(kCountSameContentSql) + " AND id = ?9";

std::uint64_t mix_hash(std::uint64_t h, std::string_view part) {
    // Each part hashed on its own, so "ab"+"c" and "a"+"bc" differ.
    const std::uint64_t p = std::hash<std::string_view>{}(part);
    return h ^ (p + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// Hash of columns 1 to 5 of the current row; none when one of them is NULL,
// because a NULL term makes the test false whatever the other side holds.
std::optional<std::uint64_t> content_key(const Statement& row) {
    sqlite3_stmt* st = row.raw();
    std::uint64_t h = 0;
    for (int i = 1; i <= 5; ++i) {
        if (sqlite3_column_type(st, i) == SQLITE_NULL) return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(st, i));
        h = mix_hash(h, text ? std::string_view(text, size) : std::string_view());
    }
    return h;
}

}  // namespace

Result<bool> import_inventory_movement_deduplicated(Connection& conn, const InventoryMovement& m) {
    if (!std::isfinite(m.qty_delta) || !std::isfinite(m.stock_after)) return false;
    const std::string event_id = trim_text(m.event_id);
    if (ZTRY(known_by_key(conn, m, event_id))) return false;

    const std::string_view kind = movement_kind_code(m.movement_type);
    auto same = ZTRY(conn.query_i64(kCountSameContentSql, m.sku, m.item_name, kind, m.qty_delta,
                                    m.stock_after, m.reference_code, m.created_at, m.actor_email));
    if (same.value_or(0) > 0) return false;

    ZTRY(insert_imported(conn, m, kind, event_id));
    return true;
}

Status MovementContentIndex::load(Connection& conn) {
    rows_by_key_.clear();
    keys_of_values_ = {};
    same_in_row_ = {};
    keys_of_row_ = {};
    auto st = ZTRY(conn.prepare(kContentKeysSql));
    while (ZTRY(st.step())) {
        if (const auto key = content_key(st)) rows_by_key_.emplace(*key, ZTRY(st.get_i64(0)));
    }
    // Each import runs these three once or more; prepared once per batch,
    // they no longer cost more than the lookups themselves.
    keys_of_values_ = ZTRY(conn.prepare(kContentKeysOfValuesSql));
    same_in_row_ = ZTRY(conn.prepare(kSameContentInRowSql));
    keys_of_row_ = ZTRY(conn.prepare(kContentKeysOfRowSql));
    loaded_for_ = conn.raw();
    return {};
}

Result<bool> MovementContentIndex::holds_same_content(Connection& conn,
                                                      const InventoryMovement& m) {
    // An index met on another connection describes another ledger.
    if (loaded_for_ != conn.raw()) ZTRY(load(conn));
    std::optional<std::uint64_t> key;
    ZTRY(keys_of_values_.bind_all(m.sku, m.item_name, m.reference_code, m.created_at,
                                  m.actor_email));
    const auto computed = keys_of_values_.step();
    if (computed && *computed) key = content_key(keys_of_values_);
    keys_of_values_.reset();
    if (!computed) return std::unexpected(computed.error());
    if (!key) return false;

    const std::string_view kind = movement_kind_code(m.movement_type);
    const auto [first, last] = rows_by_key_.equal_range(*key);
    for (auto it = first; it != last; ++it) {
        ZTRY(same_in_row_.bind_all(m.sku, m.item_name, kind, m.qty_delta, m.stock_after,
                                   m.reference_code, m.created_at, m.actor_email, it->second));
        const auto row = same_in_row_.step();
        const bool same = row && *row && same_in_row_.i64_or(0, 0) > 0;
        same_in_row_.reset();
        if (!row) return std::unexpected(row.error());
        if (same) return true;
    }
    return false;
}

Status MovementContentIndex::add_row(Connection& conn, std::int64_t row_id) {
    // Not read yet: the first content test reads this row with the rest.
    if (loaded_for_ != conn.raw()) return {};
    // The keys of the row as stored (its texts were trimmed on the way in),
    // not of the movement as received.
    ZTRY(keys_of_row_.bind_all(row_id));
    const auto found = keys_of_row_.step();
    std::optional<std::uint64_t> key;
    if (found && *found) key = content_key(keys_of_row_);
    keys_of_row_.reset();
    if (!found) return std::unexpected(found.error());
    if (key) rows_by_key_.emplace(*key, row_id);
    return {};
}

Result<bool> import_inventory_movement_deduplicated(Connection& conn, const InventoryMovement& m,
                                                    MovementContentIndex& index) {
    if (!std::isfinite(m.qty_delta) || !std::isfinite(m.stock_after)) return false;
    const std::string event_id = trim_text(m.event_id);
    if (ZTRY(known_by_key(conn, m, event_id))) return false;
    if (ZTRY(index.holds_same_content(conn, m))) return false;

    ZTRY(insert_imported(conn, m, movement_kind_code(m.movement_type), event_id));
    ZTRY(index.add_row(conn, conn.last_insert_rowid()));
    return true;
}

Status mark_movement_synced_by_event_id(const SharedDatabase& shared, std::string_view event_id) {
    const std::string id = trim_text(event_id);
    if (id.empty()) return {};
    auto db = ZTRY(lock_database(shared));
    ZTRY(db->execute(kMarkByEventIdSql, id));
    return {};
}

Status mark_movement_synced_by_id(const SharedDatabase& shared, std::int64_t movement_id) {
    if (movement_id < 1) return {};
    auto db = ZTRY(lock_database(shared));
    ZTRY(db->execute(kMarkByIdSql, movement_id));
    return {};
}

Status mark_quote_reserve_movements_synced(const SharedDatabase& shared,
                                           std::string_view quote_code, std::int32_t version) {
    const std::string code = trim_text(quote_code);
    if (code.empty()) return {};
    auto db = ZTRY(lock_database(shared));
    ZTRY(db->execute(kMarkQuoteReserveSql, fmt::format("{}.{}", code, version)));
    return {};
}

Status insert_local_movement(Connection& conn, const LocalMovementInput& m) {
    static constexpr std::string_view kSql =
        "INSERT INTO inventory_movements (catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
        "unit_cost, reference_code, note, actor_email, created_at, event_id, synced) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0)";
    ZTRY(conn.execute(kSql, m.catalog_item_id, m.sku, m.item_name, m.movement_type, m.qty_delta, m.stock_after,
                      m.unit_cost, m.reference_code, m.note, m.actor_email, m.created_at, m.event_id));
    return {};
}

}  // namespace zarem::db
