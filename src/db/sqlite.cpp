#include "db/sqlite.h"

#include <fmt/format.h>

namespace zarem::db {

Error sqlite_error(sqlite3* db) {
    if (!db) return Error("out of memory");
    return Error(sqlite3_errmsg(db));
}

Error sqlite_error_code(int rc) { return Error(sqlite3_errstr(rc)); }

// ---- Statement ----

void Statement::finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

static Status bind_rc(sqlite3* db, int rc) {
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db));
    return {};
}

Status Statement::bind(int index, std::int64_t v) {
    return bind_rc(db_, sqlite3_bind_int64(stmt_, index, v));
}
Status Statement::bind(int index, double v) {
    return bind_rc(db_, sqlite3_bind_double(stmt_, index, v));
}
Status Statement::bind(int index, std::string_view v) {
    return bind_rc(db_, sqlite3_bind_text64(stmt_, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                            SQLITE_UTF8));
}
Status Statement::bind(int index, Null) { return bind_rc(db_, sqlite3_bind_null(stmt_, index)); }
Status Statement::bind_blob(int index, const void* data, size_t size) {
    return bind_rc(db_, sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
}

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(sqlite_error(db_));
}

Result<int> Statement::run() {
    while (ZTRY(step())) {
    }
    return sqlite3_changes(db_);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::column_name(int i) const {
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

static const char* type_name(int t) {
    switch (t) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

Error Statement::type_error(int i, const char* wanted) const {
    return Error(fmt::format("Invalid column type {} at index: {}, name: {} (expected {})",
                             type_name(column_type(i)), i, column_name(i), wanted));
}

Result<std::int64_t> Statement::get_i64(int i) const {
    if (column_type(i) != SQLITE_INTEGER) return std::unexpected(type_error(i, "Integer"));
    return sqlite3_column_int64(stmt_, i);
}

Result<double> Statement::get_f64(int i) const {
    int t = column_type(i);
    if (t == SQLITE_FLOAT) return sqlite3_column_double(stmt_, i);
    if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, i));
    return std::unexpected(type_error(i, "Real"));
}

Result<std::string> Statement::get_text(int i) const {
    if (column_type(i) != SQLITE_TEXT) return std::unexpected(type_error(i, "Text"));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    int n = sqlite3_column_bytes(stmt_, i);
    return std::string(p ? p : "", static_cast<size_t>(n));
}

Result<bool> Statement::get_bool(int i) const {
    if (column_type(i) != SQLITE_INTEGER) return std::unexpected(type_error(i, "Integer"));
    return sqlite3_column_int64(stmt_, i) != 0;
}

Result<std::vector<unsigned char>> Statement::get_blob(int i) const {
    int t = column_type(i);
    if (t != SQLITE_BLOB) return std::unexpected(type_error(i, "Blob"));
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, i));
    int n = sqlite3_column_bytes(stmt_, i);
    return std::vector<unsigned char>(p, p + n);
}

Result<std::optional<std::int64_t>> Statement::get_opt_i64(int i) const {
    if (is_null(i)) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{ZTRY(get_i64(i))};
}
Result<std::optional<double>> Statement::get_opt_f64(int i) const {
    if (is_null(i)) return std::optional<double>{};
    return std::optional<double>{ZTRY(get_f64(i))};
}
Result<std::optional<std::string>> Statement::get_opt_text(int i) const {
    if (is_null(i)) return std::optional<std::string>{};
    return std::optional<std::string>{ZTRY(get_text(i))};
}

// The fallbacks test the type first: building the error text that the
// strict getters give would cost more than the whole row on long lists.
std::int64_t Statement::i64_or(int i, std::int64_t fallback) const {
    return column_type(i) == SQLITE_INTEGER ? sqlite3_column_int64(stmt_, i) : fallback;
}
double Statement::f64_or(int i, double fallback) const {
    const int t = column_type(i);
    if (t == SQLITE_FLOAT) return sqlite3_column_double(stmt_, i);
    if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, i));
    return fallback;
}
std::string Statement::text_or(int i, std::string_view fallback) const {
    if (column_type(i) != SQLITE_TEXT) return std::string(fallback);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    const int n = sqlite3_column_bytes(stmt_, i);
    return std::string(p ? p : "", static_cast<size_t>(n));
}

// ---- Connection ----

// Both ways of opening differ only in their flags: extended result codes
// and the busy timeout hold for each.
static Result<sqlite3*> open_handle(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        Error e = db ? sqlite_error(db) : sqlite_error_code(rc);
        sqlite3_close_v2(db);
        return std::unexpected(e);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

Result<Connection> Connection::open(const std::string& path) {
    return Connection(ZTRY(open_handle(
        path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)));
}

Result<Connection> Connection::open_read_only(const std::string& path) {
    return Connection(ZTRY(open_handle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)));
}

void Connection::close() {
    // The indexes unhook themselves from the live handle first.
    search_indexes_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

Status Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        Error e(err ? err : sqlite3_errmsg(db_));
        sqlite3_free(err);
        return std::unexpected(e);
    }
    return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db_));
    Statement st(db_, stmt);
    // A second statement in the text would be dropped without a word; refuse
    // it instead (several statements go through exec).
    const char* end = sql.data() + sql.size();
    if (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &extra, nullptr);
        if (extra || rc != SQLITE_OK) {  // not just blanks and comments
            sqlite3_finalize(extra);
            return fail("Câu lệnh SQL chứa nhiều hơn một lệnh", std::string(tail, end));
        }
    }
    return st;
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& c, const char* sql) {
    ZTRY(c.exec(sql));
    return Transaction(&c);
}

Status Transaction::commit() {
    if (!conn_) return {};
    auto st = conn_->exec("COMMIT");
    if (!st) return st;  // still open: the destructor rolls back
    conn_ = nullptr;
    return {};
}

void Transaction::rollback() {
    if (!conn_) return;
    if (conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
    conn_ = nullptr;
}

}  // namespace zarem::db
