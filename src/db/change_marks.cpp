/*
 * Records which rows were edited locally and on which version, so that the sync knows what is
 * still to be sent. Temporary triggers raise local_rev in row_changes at an edit, unless the
 * connection has a SyncWriteScope open; acknowledging a sent revision raises acked_rev, and a row
 * counts as unsent while local_rev is greater. base_at and base_values describe the row as it was
 * before its first unsent edit. Triggers and the SQL function belong to one connection, so
 * install_change_mark_triggers has to run on a connection before edits made through it are marked.
 */
#include "db/change_marks.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "db/sqlite.h"
#include "utils/text.h"

namespace zarem::db {

namespace {

// How many sync scopes each connection has open. Counted here, not in a
// table: entering a scope writes nothing, so it changes no count of rows
// changed and survives any rollback.
std::mutex g_scope_mutex;
// Keyed by the raw SQLite handle. Callers must hold g_scope_mutex for as long as they use the map
// or an iterator into it.
std::unordered_map<sqlite3*, int>& scope_depths() {
    static std::unordered_map<sqlite3*, int> depths;
    return depths;
}

// The triggers call this in their WHEN clause: 1 while the connection has a scope open, else 0.
// The handle comes from the user data given at registration, so a scope on one connection does not
// silence edits on another.
void sync_writing_function(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* handle = static_cast<sqlite3*>(sqlite3_user_data(ctx));
    std::lock_guard lock(g_scope_mutex);
    const auto it = scope_depths().find(handle);
    sqlite3_result_int(ctx, it != scope_depths().end() && it->second > 0 ? 1 : 0);
}

// Columns that are the sync's bookkeeping or follow from other rows (stock
// counted from movements): a change of them alone is no edit to send.
const std::set<std::string>& columns_not_marked(std::string_view table) {
    // A creation key is the row's identity like its cloud id: giving it one
    // before its first send is no edit of the user's.
    static const std::set<std::string> common = {"id", "cloud_id", "cloud_updated_at", "creation_key"};
    static const std::set<std::string> catalog = {"id", "cloud_id", "cloud_updated_at", "creation_key", "stock_qty",
                                                  "reserved_qty", "warranty_hold_qty"};
    // updated_at is in neither set, so an update that changes nothing but the edit time still
    // marks the row. The sync has to open a scope when it writes that column.
    return table == "catalog_items" ? catalog : common;
}

// Quotes a name as an SQL identifier, doubling inner quotes: a"b becomes "a""b".
std::string ident(std::string_view name) {
    std::string out = "\"";
    for (char ch : name) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + '"';
}

// Makes an SQL string literal, so it's becomes 'it''s'. Needed because SQLite does not allow bound
// parameters inside CREATE TRIGGER.
std::string sql_text(std::string_view text) {
    std::string out = "'";
    for (char ch : text) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out + '\'';
}

// Field 1 of table_info is the column name. A table that does not exist yields no rows, hence an
// empty list and no error.
Result<std::vector<std::string>> columns_of(Connection& c, std::string_view table) {
    auto st = ZTRY(c.prepare(fmt::format("PRAGMA main.table_info({})", ident(table))));
    std::vector<std::string> out;
    while (ZTRY(st.step())) out.push_back(ZTRY(st.get_text(1)));
    return out;
}

// json_object of OLD's columns, in pieces joined by json_patch (a function
// takes a bounded number of arguments).
std::string old_values_json(const std::vector<std::string>& columns) {
    // Forty columns make eighty arguments for one json_object call. A table of 90 columns gives
    // pieces of 40, 40 and 10, nested as json_patch(json_patch(first, second), third).
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < columns.size(); i += 40) {
        std::string piece = "json_object(";
        for (std::size_t j = i; j < std::min(columns.size(), i + 40); ++j) {
            if (j > i) piece += ", ";
            // A value JSON cannot hold (a blob) is kept as none.
            piece += sql_text(columns[j]) + fmt::format(", CASE WHEN typeof(OLD.{0}) = 'blob' THEN NULL ELSE OLD.{0} END",
                                                        ident(columns[j]));
        }
        pieces.push_back(piece + ")");
    }
    if (pieces.empty()) return "'{}'";
    std::string out = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) out = "json_patch(" + out + ", " + pieces[i] + ")";
    return out;
}

}  // namespace

// A table added here needs the columns id and updated_at, because the triggers read NEW.id and
// OLD.updated_at.
const std::vector<std::string_view>& change_marked_tables() {
    static const std::vector<std::string_view> tables = {
        "customers",      "suppliers",       "catalog_items",   "company_settings", "quotes",
        "sourcing_requests", "sales_orders", "purchase_orders", "delivery_notes",   "rma_tickets",
    };
    return tables;
}

Status install_change_mark_triggers(Connection& c) {
    // Registered before the triggers are made, since their WHEN clause calls it. The connection's
    // own handle goes in as user data for the lookup of its scope depth.
    if (sqlite3_create_function_v2(c.raw(), "zarem_sync_writing", 0, SQLITE_UTF8, c.raw(), sync_writing_function,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("Không thể chuẩn bị đánh dấu thay đổi cục bộ");
    for (const std::string_view table : change_marked_tables()) {
        const std::vector<std::string> all = ZTRY(columns_of(c, table));
        // A table that this database does not have is passed over.
        if (all.empty()) continue;
        const std::set<std::string>& skipped = columns_not_marked(table);
        std::string changed;
        for (const std::string& col : all) {
            // IS NOT also compares nulls: going from NULL to 5 counts as a change and from NULL to
            // NULL does not, whereas <> would yield NULL in both cases and miss the first.
            if (skipped.contains(col)) continue;
            if (!changed.empty()) changed += " OR ";
            changed += fmt::format("NEW.{0} IS NOT OLD.{0}", ident(col));
        }
        if (changed.empty()) continue;
        // The first edit writes local_rev 1 and acked_rev 0 with the old edit time and values. A
        // second edit makes it 2 and keeps that base, since 1 and 0 differ. Once revision 2 is
        // acknowledged, the next edit makes it 3 and takes a new base from the row as it then was.
        const std::string name = fmt::format("mark_change_{}", table);
        // Dropping first lets the installation run again on the same connection and rebuild the
        // trigger from the table's current columns.
        ZTRY(c.exec(fmt::format("DROP TRIGGER IF EXISTS temp.{}", ident(name))));
        // The version a change was made on is the one the row held when it
        // was last the cloud's: its edit time and values then.
        ZTRY(c.exec(fmt::format(
            "CREATE TEMP TRIGGER {0} AFTER UPDATE ON main.{1} "
            "WHEN zarem_sync_writing() = 0 AND ({2}) BEGIN "
            "INSERT INTO row_changes (tbl, row_id, local_rev, acked_rev, base_at, base_values) "
            "VALUES ({3}, NEW.id, 1, 0, OLD.updated_at, {4}) "
            "ON CONFLICT (tbl, row_id) DO UPDATE SET local_rev = local_rev + 1, "
            "base_at = CASE WHEN local_rev = acked_rev THEN excluded.base_at ELSE base_at END, "
            "base_values = CASE WHEN local_rev = acked_rev THEN excluded.base_values ELSE base_values END; "
            "END",
            ident(name), ident(table), changed, sql_text(table), old_values_json(all))));
        // This trigger has no scope condition, so a delete made by the sync drops the mark as
        // well, and a later row that gets the same id starts without one.
        const std::string gone = fmt::format("forget_change_{}", table);
        ZTRY(c.exec(fmt::format("DROP TRIGGER IF EXISTS temp.{}", ident(gone))));
        ZTRY(c.exec(fmt::format("CREATE TEMP TRIGGER {0} AFTER DELETE ON main.{1} BEGIN "
                                "DELETE FROM row_changes WHERE tbl = {2} AND row_id = OLD.id; END",
                                ident(gone), ident(table), sql_text(table))));
    }
    return {};
}

SyncWriteScope::SyncWriteScope(Connection& c) : c_(&c) {
    std::lock_guard lock(g_scope_mutex);
    // A missing entry starts at 0, and counting instead of a flag lets scopes nest: an inner one
    // that ends leaves the outer one in force.
    ++scope_depths()[c_->raw()];
}

SyncWriteScope::~SyncWriteScope() {
    if (!c_) return;
    std::lock_guard lock(g_scope_mutex);
    const auto it = scope_depths().find(c_->raw());
    // The entry is erased at 0 so that a later connection given the same address does not inherit
    // a depth.
    if (it != scope_depths().end() && --it->second <= 0) scope_depths().erase(it);
}

// Acknowledged marks are returned too, keyed by row id; the caller compares local_rev with
// acked_rev to find the unsent ones.
Result<RowChanges> load_row_changes(Connection& c, std::string_view table) {
    auto st = ZTRY(c.prepare(
        "SELECT row_id, local_rev, acked_rev, base_at, base_values FROM row_changes WHERE tbl = ?1"));
    ZTRY(st.bind(1, std::string(table)));
    RowChanges out;
    while (ZTRY(st.step())) {
        RowChange r;
        r.local_rev = ZTRY(st.get_i64(1));
        r.acked_rev = ZTRY(st.get_i64(2));
        r.base_at = trim_text(ZTRY(st.get_text(3)));
        r.base_values = ZTRY(st.get_text(4));
        out.emplace(ZTRY(st.get_i64(0)), std::move(r));
    }
    return out;
}

// For callers that do not hold the lock; the overload above serves those that already do.
Result<RowChanges> load_row_changes(const SharedDatabase& shared, std::string_view table) {
    auto db = ZTRY(lock_database(shared));
    return load_row_changes(*db, table);
}

// A row that was never edited has no mark and gives false, just like one whose latest revision is
// acknowledged.
Result<bool> row_has_unacknowledged_change(Connection& c, std::string_view table, std::int64_t id) {
    const auto n = ZTRY(c.query_i64(
        "SELECT COUNT(*) FROM row_changes WHERE tbl = ?1 AND row_id = ?2 AND local_rev > acked_rev",
        std::string(table), id));
    return n.value_or(0) > 0;
}

// For a row without a mark the joined revisions are NULL, so the CASE falls to ELSE and gives the
// current updated_at. A row that does not exist gives an empty text.
Result<std::string> change_base_at(const SharedDatabase& shared, std::string_view table, std::int64_t id) {
    auto db = ZTRY(lock_database(shared));
    // The same choice the triggers make for the next change of the row.
    auto st = ZTRY(db->prepare(fmt::format(
        "SELECT CASE WHEN r.local_rev > r.acked_rev THEN r.base_at ELSE t.updated_at END "
        "FROM {} t LEFT JOIN row_changes r ON r.tbl = ?1 AND r.row_id = t.id WHERE t.id = ?2",
        ident(table))));
    ZTRY(st.bind(1, std::string(table)));
    ZTRY(st.bind(2, id));
    if (!ZTRY(st.step())) return std::string();
    return trim_text(st.text_or(0));
}

// A row without a cloud id gives an empty base. Otherwise the choice is that of change_base_at, on
// a connection the caller holds. Must run before the row is deleted, since the query starts from
// the row itself.
Result<std::string> deletion_base_at(Connection& c, std::string_view table, std::int64_t id) {
    // For customers a stored cloud_updated_at comes first; NULLIF turns a blank one into NULL, so
    // COALESCE moves on to the usual choice.
    const std::string kept = table == "customers" ? "NULLIF(TRIM(t.cloud_updated_at), ''), " : "";
    auto st = ZTRY(c.prepare(fmt::format(
        "SELECT CASE WHEN t.cloud_id IS NULL THEN '' ELSE COALESCE({}CASE WHEN r.local_rev > r.acked_rev "
        "THEN r.base_at ELSE t.updated_at END, '') END "
        "FROM {} t LEFT JOIN row_changes r ON r.tbl = ?1 AND r.row_id = t.id WHERE t.id = ?2",
        kept, ident(table))));
    ZTRY(st.bind(1, std::string(table)));
    ZTRY(st.bind(2, id));
    if (!ZTRY(st.step())) return std::string();
    return trim_text(st.text_or(0));
}

// None means that the row has no mark at all; a mark that is fully acknowledged is still returned.
Result<std::optional<RowChange>> load_row_change(const SharedDatabase& shared, std::string_view table,
                                                 std::int64_t id) {
    auto db = ZTRY(lock_database(shared));
    auto st = ZTRY(db->prepare(
        "SELECT local_rev, acked_rev, base_at, base_values FROM row_changes WHERE tbl = ?1 AND row_id = ?2"));
    ZTRY(st.bind(1, std::string(table)));
    ZTRY(st.bind(2, id));
    if (!ZTRY(st.step())) return std::optional<RowChange>{};
    RowChange r;
    r.local_rev = ZTRY(st.get_i64(0));
    r.acked_rev = ZTRY(st.get_i64(1));
    r.base_at = trim_text(ZTRY(st.get_text(2)));
    r.base_values = ZTRY(st.get_text(3));
    return std::optional<RowChange>{std::move(r)};
}

// An unsent local edit holds a pulled version back until it is acknowledged or settled.
Result<bool> pulled_row_may_replace(Connection& c, std::string_view table, std::int64_t id) {
    return !ZTRY(row_has_unacknowledged_change(c, table, id));
}

// Compares the base values with the row as it is now, one query per column. A name changed from A
// to B and back to A is therefore not listed, although local_rev rose twice.
Result<std::vector<std::string>> columns_changed_here(const SharedDatabase& shared, std::string_view table,
                                                      std::int64_t id, const std::vector<std::string>& also_skipped) {
    auto db = ZTRY(lock_database(shared));
    const std::vector<std::string> all = ZTRY(columns_of(*db, table));
    const std::set<std::string>& skipped = columns_not_marked(table);
    std::vector<std::string> out;
    for (const std::string& col : all) {
        if (skipped.contains(col) || col == "updated_at" ||
            std::find(also_skipped.begin(), also_skipped.end(), col) != also_skipped.end())
            continue;
        // The column name comes from the file's own schema, never from a value.
        const auto n = ZTRY(db->query_i64(
            fmt::format("SELECT COUNT(*) FROM row_changes r JOIN {0} t ON t.id = r.row_id WHERE r.tbl = ?1 AND "
                        "r.row_id = ?2 AND json_valid(r.base_values) AND json_type(r.base_values, ?3) IS NOT NULL AND "
                        "json_extract(r.base_values, ?3) IS NOT (CASE WHEN typeof(t.{1}) = 'blob' THEN NULL ELSE "
                        "t.{1} END)",
                        ident(table), ident(col)),
            std::string(table), id, "$." + col));
        // A column that base_values does not hold is not reported, because the json_type test
        // filters it out.
        if (n.value_or(0) > 0) out.push_back(col);
    }
    return out;
}

Status acknowledge_row_change(Connection& c, std::string_view table, std::int64_t id, std::int64_t sent_rev,
                              std::string_view cloud_updated_at) {
    const std::string at = trim_text(cloud_updated_at);
    // Keeps the write of updated_at below from firing the change trigger, which would mark the row
    // again right after its acknowledgement.
    SyncWriteScope scope(c);
    // MAX stops a late answer for an older revision from lowering acked_rev. A blank cloud time
    // leaves base_at as it was.
    ZTRY(c.execute("UPDATE row_changes SET acked_rev = MAX(acked_rev, ?3), "
                   "base_at = CASE WHEN ?4 <> '' THEN ?4 ELSE base_at END WHERE tbl = ?1 AND row_id = ?2",
                   std::string(table), id, sent_rev, at));
    // If revision 3 was sent and the user edited meanwhile, local_rev is 4 and acked_rev 3: the
    // row stays marked and keeps its own updated_at. With no newer edit it takes the cloud's time.
    const bool still_marked = ZTRY(row_has_unacknowledged_change(c, table, id));
    if (!still_marked && !at.empty())
        ZTRY(c.execute(fmt::format("UPDATE {} SET updated_at = ?1 WHERE id = ?2", ident(table)), at, id));
    return {};
}

Status acknowledge_row_change(const SharedDatabase& shared, std::string_view table, std::int64_t id,
                              std::int64_t sent_rev, std::string_view cloud_updated_at) {
    auto db = ZTRY(lock_database(shared));
    // The mark and the row's updated_at change in two statements; the transaction makes them take
    // effect together.
    auto tx = ZTRY(Transaction::immediate(*db));
    ZTRY(acknowledge_row_change(*db, table, id, sent_rev, cloud_updated_at));
    return tx.commit();
}

// Accepts all local revisions without naming one: local_rev 4 with acked_rev 2 becomes 4 and 4.
// Unlike an acknowledgement it sets base_at even to a blank time and does not write to the row
// itself.
Status settle_row_change(Connection& c, std::string_view table, std::int64_t id,
                         std::string_view cloud_updated_at) {
    ZTRY(c.execute("UPDATE row_changes SET acked_rev = local_rev, base_at = ?3 WHERE tbl = ?1 AND row_id = ?2",
                   std::string(table), id, trim_text(cloud_updated_at)));
    return {};
}

Result<std::vector<std::pair<std::string, std::int64_t>>> count_unacknowledged_changes(Connection& c) {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const std::string_view table : change_marked_tables()) {
        // A row the cloud never held is counted as unsent already; a mark
        // of a row since deleted counts nothing.
        const std::vector<std::string> cols = ZTRY(columns_of(c, table));
        // Tables without a cloud_id column skip that condition, as naming the missing column would
        // make the query fail.
        const bool linked = std::find(cols.begin(), cols.end(), "cloud_id") != cols.end();
        const auto n = ZTRY(c.query_i64(
            fmt::format("SELECT COUNT(*) FROM row_changes r JOIN {} t ON t.id = r.row_id "
                        "WHERE r.tbl = ?1 AND r.local_rev > r.acked_rev{}",
                        ident(table), linked ? " AND t.cloud_id IS NOT NULL" : ""),
            std::string(table)));
        // Tables with nothing unsent are left out; the others come in the order of
        // change_marked_tables.
        if (n.value_or(0) > 0) out.emplace_back(std::string(table), *n);
    }
    return out;
}

}  // namespace zarem::db
