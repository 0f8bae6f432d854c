/*
 * Turns SQLite handles and result codes into owning objects and Error values. A Connection opens
 * the file and prepares Statements that borrow its sqlite3 handle; a Transaction sends its BEGIN,
 * COMMIT and ROLLBACK through a Connection. A Statement is bound, stepped and then read by column,
 * and the typed reads look at the storage class before they convert. Failure details are mostly
 * read back from the connection handle, so they have to be fetched before another call on it
 * replaces them.
 */
#include "db/sqlite.h"

#include <fmt/format.h>

#include "db/write_listener.h"
#include "utils/utf8_check.h"

namespace zarem::db {

namespace {

// What the user is told for a failure of this kind; SQLite's text (which
// may quote bytes of a damaged file) stays behind as the cause.
std::string message_for_code(int rc) {
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF is 10, SQLITE_IOERR. The default branch prints the code unmasked.
    switch (rc & 0xFF) {
        case SQLITE_NOTADB: return "Tệp không phải là cơ sở dữ liệu hợp lệ.";
        case SQLITE_CORRUPT: return "Tệp cơ sở dữ liệu bị hỏng, không đọc được.";
        case SQLITE_READONLY: return "Tệp cơ sở dữ liệu chỉ cho phép đọc, không ghi được.";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "Tệp cơ sở dữ liệu đang bận (bị chương trình khác khóa). Vui lòng thử lại.";
        case SQLITE_FULL: return "Ổ đĩa đã đầy, không ghi được cơ sở dữ liệu.";
        case SQLITE_CANTOPEN: return "Không mở được tệp cơ sở dữ liệu.";
        case SQLITE_IOERR: return "Lỗi đọc/ghi tệp cơ sở dữ liệu.";
        case SQLITE_NOMEM: return "Không đủ bộ nhớ để xử lý cơ sở dữ liệu.";
        case SQLITE_TOOBIG: return "Dữ liệu vượt giới hạn kích thước cho phép.";
        case SQLITE_INTERRUPT: return "Thao tác với cơ sở dữ liệu bị dừng do quá thời gian cho phép.";
        case SQLITE_CONSTRAINT: return "Dữ liệu vi phạm ràng buộc của cơ sở dữ liệu.";
        case SQLITE_MISMATCH: return "Kiểu dữ liệu không khớp với cơ sở dữ liệu.";
        case SQLITE_SCHEMA:
        case SQLITE_ERROR: return "Cấu trúc cơ sở dữ liệu không khớp (thiếu bảng hoặc cột, hoặc câu lệnh không hợp lệ).";
        case SQLITE_AUTH:
        case SQLITE_PERM: return "Không có quyền truy cập tệp cơ sở dữ liệu.";
        default: return fmt::format("Lỗi cơ sở dữ liệu (mã {}).", rc);
    }
}

constexpr std::size_t kCauseMaxChars = 300;

}  // namespace

// The trigger test needs the whole extended code: SQLITE_CONSTRAINT_TRIGGER is 1811, while its low
// byte, 19, would pass for any other broken constraint.
Error sqlite_error_text(int rc, std::string_view sqlite_text) {
    // A trigger's RAISE carries the refusal its author wrote for the user.
    if (rc == SQLITE_CONSTRAINT_TRIGGER)
        return Error("Dữ liệu bị từ chối: " + shown_excerpt(sqlite_text, kCauseMaxChars));
    return Error(message_for_code(rc), shown_excerpt(sqlite_text, kCauseMaxChars));
}

Error sqlite_error(sqlite3* db) {
    // A null handle has no stored error to read. Opening leaves one when SQLite cannot allocate
    // the connection, hence the out-of-memory code.
    if (!db) return sqlite_error_code(SQLITE_NOMEM);
    return sqlite_error_text(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

Error sqlite_error_code(int rc) { return sqlite_error_text(rc, sqlite3_errstr(rc)); }

// ---- Statement ----

void Statement::finalize() {
    // A moved-from statement holds null and is skipped. The result is ignored because
    // sqlite3_finalize only repeats the failure of the last step.
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
}

static Status bind_rc(sqlite3* db, int rc) {
    // The text comes from the connection, so this must follow the bind directly. An index the SQL
    // does not have gives SQLITE_RANGE, shown through the default message as code 25.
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
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view may die before the
    // statement runs. The length is passed, so no terminating zero is needed.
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
    // A lock that outlasts the busy timeout arrives here as SQLITE_BUSY, like any other code that
    // is neither a row nor the end.
    return std::unexpected(sqlite_error(db_));
}

Result<int> Statement::run() {
    while (ZTRY(step())) {
    }
    // The count belongs to the connection's latest INSERT, UPDATE or DELETE. Another kind of
    // statement leaves the earlier number standing, so the result has meaning only after a write.
    return sqlite3_changes(db_);
}

void Statement::reset() {
    // Binding fails on a statement that has been stepped and not reset. A reset alone keeps the
    // old values; clearing them makes a parameter left unbound in the next run read as NULL.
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

static const char* type_name_vi(int t) {
    switch (t) {
        case SQLITE_INTEGER: return "số nguyên";
        case SQLITE_FLOAT: return "số thực";
        case SQLITE_TEXT: return "văn bản";
        case SQLITE_BLOB: return "dữ liệu nhị phân";
        default: return "rỗng (NULL)";
    }
}

// `wanted` must be one of the English names compared here, since any other text counts as Blob.
// Asking for "Text" on an integer cell tells the user "là số nguyên, cần văn bản", and the cause
// carries "Integer" and "Text".
Error Statement::type_error(int i, const char* wanted) const {
    const int wanted_type = std::string_view(wanted) == "Integer" ? SQLITE_INTEGER
                            : std::string_view(wanted) == "Real"  ? SQLITE_FLOAT
                            : std::string_view(wanted) == "Text"  ? SQLITE_TEXT
                                                                  : SQLITE_BLOB;
    return Error(fmt::format("Dữ liệu không đúng kiểu ở cột `{}`: là {}, cần {}.", shown_excerpt(column_name(i)),
                             type_name_vi(column_type(i)), type_name_vi(wanted_type)),
                 fmt::format("Invalid column type {} at index: {}, name: {} (expected {})",
                             type_name(column_type(i)), i, shown_excerpt(column_name(i)), wanted));
}

// Each value is fetched once per read and then examined through the value
// API: every sqlite3_column_* call repeats the statement's bookkeeping, and
// a long list paid it three times per text column (type, text, length). The
// connections are opened without the library mutex (ours serialises), where
// SQLite makes no difference between protected and unprotected values.
namespace {
sqlite3_value* value_at(sqlite3_stmt* st, int i) { return sqlite3_column_value(st, i); }
// The text call comes first because it may convert the encoding, and the byte count must describe
// the converted form. The view points into SQLite's memory and ends with the next step, reset or
// finalize, so callers copy it.
std::string_view text_of(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    const int n = sqlite3_value_bytes(v);
    return p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}
}  // namespace

Result<std::int64_t> Statement::get_i64(int i) const {
    sqlite3_value* v = value_at(stmt_, i);
    // Nothing is converted: the text '12' and the real 3.0 both fail.
    if (sqlite3_value_type(v) != SQLITE_INTEGER) return std::unexpected(type_error(i, "Integer"));
    return sqlite3_value_int64(v);
}

Result<double> Statement::get_f64(int i) const {
    sqlite3_value* v = value_at(stmt_, i);
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_FLOAT) return sqlite3_value_double(v);
    // A whole number may be stored as INTEGER, so 5 reads as 5.0. Beyond 2^53 in magnitude the
    // cast can round.
    if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_value_int64(v));
    return std::unexpected(type_error(i, "Real"));
}

Result<std::string> Statement::get_text(int i) const {
    sqlite3_value* v = value_at(stmt_, i);
    if (sqlite3_value_type(v) != SQLITE_TEXT) return std::unexpected(type_error(i, "Text"));
    const std::string_view text = text_of(v);
    // The limit counts bytes, not characters, and is inclusive: with 10, a 10-byte text passes and
    // an 11-byte one fails. Testing before the copy below avoids duplicating an oversized value.
    if (max_text_bytes_ > 0 && text.size() > max_text_bytes_) {
        // A column computed by an expression has no source table; the name is then null and shown
        // as "?".
        const char* table = sqlite3_column_table_name(stmt_, i);
        return fail(fmt::format("Dữ liệu trong bảng `{}` có giá trị văn bản quá dài (cột `{}`, {} byte, giới hạn {} byte).",
                                shown_excerpt(table ? table : "?"), shown_excerpt(column_name(i)), text.size(),
                                max_text_bytes_));
    }
    return std::string(text);
}

Result<bool> Statement::get_bool(int i) const {
    if (column_type(i) != SQLITE_INTEGER) return std::unexpected(type_error(i, "Integer"));
    return sqlite3_column_int64(stmt_, i) != 0;
}

Result<std::vector<unsigned char>> Statement::get_blob(int i) const {
    int t = column_type(i);
    if (t != SQLITE_BLOB) return std::unexpected(type_error(i, "Blob"));
    // A zero-length blob comes back as a null pointer with size 0, which builds an empty vector.
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, i));
    int n = sqlite3_column_bytes(stmt_, i);
    return std::vector<unsigned char>(p, p + n);
}

Result<std::optional<std::int64_t>> Statement::get_opt_i64(int i) const {
    sqlite3_value* v = value_at(stmt_, i);
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_NULL) return std::optional<std::int64_t>{};
    if (t != SQLITE_INTEGER) return std::unexpected(type_error(i, "Integer"));
    return std::optional<std::int64_t>{sqlite3_value_int64(v)};
}
Result<std::optional<double>> Statement::get_opt_f64(int i) const {
    if (is_null(i)) return std::optional<double>{};
    return std::optional<double>{ZTRY(get_f64(i))};
}
Result<std::optional<std::string>> Statement::get_opt_text(int i) const {
    // NULL has to be settled here because get_text refuses it; the byte limit still applies
    // through that call.
    if (is_null(i)) return std::optional<std::string>{};
    return std::optional<std::string>{ZTRY(get_text(i))};
}

// The fallbacks test the type first: building the error text that the
// strict getters give would cost more than the whole row on long lists.
std::int64_t Statement::i64_or(int i, std::int64_t fallback) const {
    sqlite3_value* v = value_at(stmt_, i);
    // A REAL gives the fallback too, so 2.5 is not cut to 2.
    return sqlite3_value_type(v) == SQLITE_INTEGER ? sqlite3_value_int64(v) : fallback;
}
double Statement::f64_or(int i, double fallback) const {
    sqlite3_value* v = value_at(stmt_, i);
    const int t = sqlite3_value_type(v);
    if (t == SQLITE_FLOAT) return sqlite3_value_double(v);
    if (t == SQLITE_INTEGER) return static_cast<double>(sqlite3_value_int64(v));
    return fallback;
}
std::string Statement::text_or(int i, std::string_view fallback) const {
    sqlite3_value* v = value_at(stmt_, i);
    // NULL gives the fallback, but a stored empty text stays empty.
    return std::string(sqlite3_value_type(v) == SQLITE_TEXT ? text_of(v) : fallback);
}

// ---- Connection ----

// Both ways of opening differ only in their flags: extended result codes
// and the busy timeout hold for each.
static Result<sqlite3*> open_handle(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the error text. The Error is
        // built before the close frees that text, and closing null does nothing.
        Error e = db ? sqlite_error(db) : sqlite_error_code(rc);
        sqlite3_close_v2(db);
        return std::unexpected(e);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // SQLite calls it for write transactions only; 0 lets the commit go on.
    sqlite3_commit_hook(
        db,
        [](void*) {
            // SQLite forbids a commit hook to use the connection that invoked it, so nothing
            // called here may run SQL on it. A non-zero return would turn the commit into a
            // rollback.
            notify_write_committed();
            return 0;
        },
        nullptr);
    return db;
}

Result<Connection> Connection::open(const std::string& path) {
    return Connection(ZTRY(open_handle(
        path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)));
}

Result<Connection> Connection::open_read_only(const std::string& path) {
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new empty database.
    return Connection(ZTRY(open_handle(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX)));
}

void Connection::close() {
    // The indexes unhook themselves from the live handle first.
    search_indexes_.reset();
    // With statements still alive, sqlite3_close_v2 defers the real close until the last one is
    // finalized, so a Statement may outlive its Connection.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

Status Connection::exec(std::string_view sql) {
    std::string text(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // SQLite allocates `err`, so it is freed only after the Error has been built from it. When
        // it is null, the connection's own message stands in.
        Error e = sqlite_error_text(sqlite3_extended_errcode(db_), err ? err : sqlite3_errmsg(db_));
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
    // Owned from here on, so the refusal below also finalizes it.
    Statement st(db_, stmt);
    // A second statement in the text would be dropped without a word; refuse
    // it instead (several statements go through exec).
    const char* end = sql.data() + sql.size();
    if (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        // Compiling the rest tells the cases apart: after "SELECT 1;" a comment gives no statement
        // and SQLITE_OK and passes, while "SELECT 2" gives a statement and a stray word a syntax
        // error, both refused.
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
    // The object exists only once BEGIN has succeeded. A BEGIN refused inside an open transaction
    // therefore never rolls back the outer one.
    ZTRY(c.exec(sql));
    return Transaction(&c);
}

Status Transaction::commit() {
    if (!conn_) return {};
    auto st = conn_->exec("COMMIT");
    if (!st) return st;  // still open: the destructor rolls back
    // From here the destructor does nothing and a second commit succeeds without effect, but `->`
    // and `*` must no longer be used.
    conn_ = nullptr;
    return {};
}

void Transaction::rollback() {
    if (!conn_) return;
    // SQLite may already have rolled back by itself, for example on a full disk, and a ROLLBACK
    // would then be an error. The result is dropped because the destructor has nowhere to report
    // it.
    if (conn_->in_transaction()) (void)conn_->exec("ROLLBACK");
    conn_ = nullptr;
}

}  // namespace zarem::db
