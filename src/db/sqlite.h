#pragma once
// A thin RAII layer over the SQLite C API. SQL text is always a constant;
// values are bound, never spliced. Typed column reads follow one rule: a
// required read fails on NULL or on a value of another storage class; the
// `opt_`/lenient reads say what they accept.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "models/result.h"

namespace zarem::db {

class SearchIndexes;

// Error from the connection's last failure: a Vietnamese message chosen by
// the result code (not a database, damaged file, read-only, busy, disk full,
// structure mismatch ...), with SQLite's own text, made valid UTF-8 and cut
// to a bounded length, as the cause.
Error sqlite_error(sqlite3* db);
Error sqlite_error_code(int rc);
Error sqlite_error_text(int rc, std::string_view sqlite_text);

struct Null {};
inline constexpr Null null_value{};

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Statement(Statement&& o) noexcept
        : db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)), max_text_bytes_(o.max_text_bytes_) {}
    Statement& operator=(Statement&& o) noexcept {
        if (this != &o) {
            finalize();
            db_ = o.db_;
            stmt_ = std::exchange(o.stmt_, nullptr);
            max_text_bytes_ = o.max_text_bytes_;
        }
        return *this;
    }

    // Text reads refuse a value longer than this (0: no limit), naming its
    // table; for statements over files from outside.
    void limit_text_reads(std::size_t max_bytes) { max_text_bytes_ = max_bytes; }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { finalize(); }

    // Binding (1-based index, as in ?1).
    Status bind(int index, std::int64_t v);
    Status bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    Status bind(int index, bool v) { return bind(index, static_cast<std::int64_t>(v ? 1 : 0)); }
    Status bind(int index, double v);
    Status bind(int index, std::string_view v);
    Status bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    Status bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    Status bind(int index, Null);
    Status bind_blob(int index, const void* data, size_t size);
    template <class T>
    Status bind(int index, const std::optional<T>& v) {
        if (!v) return bind(index, null_value);
        return bind(index, *v);
    }
    template <class... A>
    Status bind_all(A&&... args) {
        int i = 0;
        Status st;
        ((st = st ? bind(++i, std::forward<A>(args)) : st), ...);
        return st;
    }

    // true: a row is ready; false: done.
    Result<bool> step();
    // Runs to completion; returns sqlite3_changes afterwards.
    Result<int> run();
    void reset();

    int column_count() const { return sqlite3_column_count(stmt_); }
    int column_type(int i) const { return sqlite3_column_type(stmt_, i); }
    bool is_null(int i) const { return column_type(i) == SQLITE_NULL; }
    std::string column_name(int i) const;

    // Required reads.
    Result<std::int64_t> get_i64(int i) const;
    Result<double> get_f64(int i) const;  // INTEGER or REAL
    Result<std::string> get_text(int i) const;
    Result<bool> get_bool(int i) const;  // INTEGER, non-zero is true
    Result<std::vector<unsigned char>> get_blob(int i) const;
    // Nullable reads: NULL gives nullopt, another wrong class fails.
    Result<std::optional<std::int64_t>> get_opt_i64(int i) const;
    Result<std::optional<double>> get_opt_f64(int i) const;
    Result<std::optional<std::string>> get_opt_text(int i) const;

    // Lenient reads: anything unreadable gives the default.
    std::int64_t i64_or(int i, std::int64_t fallback) const;
    double f64_or(int i, double fallback) const;
    std::string text_or(int i, std::string_view fallback = {}) const;

    sqlite3_stmt* raw() const { return stmt_; }

private:
    void finalize();
    Error type_error(int i, const char* wanted) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::size_t max_text_bytes_ = 0;
};

class Connection {
public:
    // Opens with the program's connection flags: read-write, create, URI
    // names, no library mutex (ours serialises), extended result codes,
    // busy timeout 5000 ms.
    static Result<Connection> open(const std::string& path);
    static Result<Connection> open_read_only(const std::string& path);

    Connection() = default;
    Connection(Connection&& o) noexcept
        : db_(std::exchange(o.db_, nullptr)), search_indexes_(std::move(o.search_indexes_)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            close();
            db_ = std::exchange(o.db_, nullptr);
            search_indexes_ = std::move(o.search_indexes_);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    // Runs one or more statements without parameters.
    Status exec(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);

    // Prepares, binds and runs to completion; returns the number of changed rows.
    template <class... A>
    Result<int> execute(std::string_view sql, A&&... args) {
        auto st = ZTRY(prepare(sql));
        ZTRY(st.bind_all(std::forward<A>(args)...));
        return st.run();
    }

    // First column of the first row, or nullopt when there is no row.
    template <class... A>
    Result<std::optional<std::int64_t>> query_i64(std::string_view sql, A&&... args) {
        auto st = ZTRY(prepare(sql));
        ZTRY(st.bind_all(std::forward<A>(args)...));
        if (!ZTRY(st.step())) return std::optional<std::int64_t>{};
        return std::optional<std::int64_t>{ZTRY(st.get_i64(0))};
    }
    template <class... A>
    Result<std::optional<std::string>> query_text(std::string_view sql, A&&... args) {
        auto st = ZTRY(prepare(sql));
        ZTRY(st.bind_all(std::forward<A>(args)...));
        if (!ZTRY(st.step())) return std::optional<std::string>{};
        return ZTRY(st.get_opt_text(0));
    }

    // Maps every row with `map(const Statement&) -> Result<T>`; the first
    // failing row fails the whole list.
    template <class T, class Map, class... A>
    Result<std::vector<T>> query_list(std::string_view sql, Map&& map, A&&... args) {
        auto st = ZTRY(prepare(sql));
        ZTRY(st.bind_all(std::forward<A>(args)...));
        std::vector<T> out;
        while (ZTRY(st.step())) out.push_back(ZTRY(map(st)));
        return out;
    }

    std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }
    bool in_transaction() const { return db_ && !sqlite3_get_autocommit(db_); }
    sqlite3* raw() const { return db_; }
    bool is_open() const { return db_ != nullptr; }
    bool read_only() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }
    void close();

    // The folded search indexes built from this connection's file; they
    // live, move and close with it (db/search_index.h). Null until a search
    // first asks for them.
    std::shared_ptr<SearchIndexes>& search_indexes() { return search_indexes_; }

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
    std::shared_ptr<SearchIndexes> search_indexes_;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
    static Result<Transaction> immediate(Connection& c) { return begin(c, "BEGIN IMMEDIATE"); }
    static Result<Transaction> deferred(Connection& c) { return begin(c, "BEGIN DEFERRED"); }
    Transaction(Transaction&& o) noexcept : conn_(std::exchange(o.conn_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction() { rollback(); }

    Status commit();
    void rollback();
    Connection& connection() const { return *conn_; }
    Connection* operator->() const { return conn_; }
    Connection& operator*() const { return *conn_; }

private:
    explicit Transaction(Connection* c) : conn_(c) {}
    static Result<Transaction> begin(Connection& c, const char* sql);
    Connection* conn_ = nullptr;
};

}  // namespace zarem::db
