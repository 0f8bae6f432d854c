#pragma once
// The other data file a merge reads from, opened so that nothing about it
// can change: read-only, never as a URI (a name beginning "file:" is just a
// file name), through a file layer that tells SQLite the file is immutable,
// so no lock is taken and no "-wal" or "-shm" companion is created beside
// it, and with PRAGMA query_only on top. The checks that come before the
// open (the SQLite header, a log left beside the file) live here too.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::db::merge {

// The first 16 bytes of every SQLite 3 database file.
inline constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// True when the file starts with the SQLite header; false when it is shorter
// or starts otherwise. A file that cannot be read is an error.
Result<bool> has_sqlite_header(const std::filesystem::path& path);

// The companion log ("-wal", else "-journal") beside the file that still
// holds bytes, or none. Such a log carries changes that an immutable reader
// would not see, so a merge from that file would silently miss them.
std::optional<std::filesystem::path> pending_log_beside(const std::filesystem::path& path);

// The file is outside input, so reading it is bounded: no value longer than
// the length limit, no text value above 1 MiB (refused naming its table),
// and the whole reading within the time budget given to `open`.
inline constexpr int kSourceMaxValueBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kSourceMaxTextBytes = 1024 * 1024;

class SourceDatabase {
public:
    // Opens an existing file read-only as described above. The path is made
    // absolute first, so no relative name is ever read in another way.
    static Result<SourceDatabase> open(const std::filesystem::path& path, std::chrono::milliseconds budget);

    SourceDatabase() = default;
    SourceDatabase(SourceDatabase&& o) noexcept
        : db_(std::exchange(o.db_, nullptr)), deadline_(std::move(o.deadline_)) {}
    SourceDatabase& operator=(SourceDatabase&& o) noexcept {
        if (this != &o) {
            close();
            db_ = std::exchange(o.db_, nullptr);
            deadline_ = std::move(o.deadline_);
        }
        return *this;
    }
    SourceDatabase(const SourceDatabase&) = delete;
    SourceDatabase& operator=(const SourceDatabase&) = delete;
    ~SourceDatabase() { close(); }

    Result<Statement> prepare(std::string_view sql);

    // The same questions the schema helpers ask, on this file.
    Result<bool> table_exists(std::string_view table);
    Result<bool> table_has_column(std::string_view table, std::string_view column);

    // Refuses a file where one of `tables` is a view or a virtual table, or
    // has a generated column: reading those runs expressions or code that
    // the file chose. The error names the table. Triggers are left alone:
    // nothing this connection does can fire one.
    Status check_plain_tables(std::span<const std::string_view> tables);

    sqlite3* raw() const { return db_; }

private:
    explicit SourceDatabase(sqlite3* db) : db_(db) {}
    void close();
    sqlite3* db_ = nullptr;
    // Where the progress handler looks; kept at a fixed address.
    std::unique_ptr<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace zarem::db::merge
