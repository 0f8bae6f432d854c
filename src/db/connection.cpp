#include "db/connection.h"

#include <limits>

#include "db/database_tool_guard.h"
#include "db/reader_pool.h"
#include "db/schema.h"
#include "db/stock_allocation.h"
#include "utils/app_paths.h"
#include "utils/text.h"

namespace zarem::db {
namespace fs = std::filesystem;

namespace {
// The path lock's counterpart of DbGuard: a fault that escapes while the
// path mutex is held marks it poisoned, since the stored path may be torn.
class PathLock {
public:
    explicit PathLock(PathCell& cell)
        : cell_(cell), lock_(cell.mutex), exceptions_(std::uncaught_exceptions()) {}
    ~PathLock() {
        if (std::uncaught_exceptions() > exceptions_) cell_.poisoned = true;
    }
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;

private:
    PathCell& cell_;
    std::lock_guard<std::mutex> lock_;
    int exceptions_;
};
}  // namespace

Result<DbGuard> lock_connection(const ConnectionHandle& handle) {
    if (!handle) return fail(kLockPoisonedMessage);
    DbGuard guard(*handle);
    if (handle->poisoned) return fail(kLockPoisonedMessage);  // guard releases the lock
    return guard;
}

Result<SharedDatabase> open_database_at_path(const fs::path& path, StorageMode mode, StockLinkRepair repair) {
    if (path.has_parent_path() && !path.parent_path().empty()) {
        ZTRY(create_dir_all(path.parent_path()));
    }
    auto conn = ZTRY(Connection::open(path.string()));
    // The ledger and summary reads walk whole tables; SQLite's default 2 MiB
    // page cache is far smaller than a working file, so every such read went
    // back to the OS for each page. A per-connection setting: the file is untouched.
    (void)conn.exec("PRAGMA cache_size = -65536");
    // Whole-table reads then take their pages straight from the mapped file
    // instead of copying each one out of the OS cache (15-20 % of the
    // dashboard's and the lists' reads). SQLite remaps when the file grows or
    // shrinks under its own connections; the file itself is unchanged.
    (void)conn.exec("PRAGMA mmap_size = 1073741824");
    SharedDatabase shared{std::make_shared<ConnectionCell>(), std::make_shared<PathCell>()};
    shared.connection->connection = std::move(conn);
    shared.path->path = path;
    ZTRY(ensure_database_schema(shared.connection));
    if (mode == StorageMode::Offline && repair == StockLinkRepair::OnOpen) ZTRY(repair_open_order_stock_links(shared));
    attach_reader_pool(shared, kDefaultReaderCount);
    return shared;
}

Result<fs::path> offline_database_path() {
    auto dir = ZTRY(app_data_dir());
    return dir / kOfflineDatabaseFile;
}

Result<fs::path> database_path_for_mode(StorageMode mode) {
    if (mode == StorageMode::Offline) return offline_database_path();
    auto dir = ZTRY(app_data_dir());
    return dir / kOnlineDatabaseFile;
}

std::optional<fs::path> current_database_path(const PathHandle& path) {
    if (!path) return std::nullopt;
    PathLock lock(*path);
    if (path->poisoned) return std::nullopt;
    return path->path;
}

bool is_offline_database_attached(const PathHandle& path) {
    auto current = current_database_path(path);
    if (!current) return false;
    if (auto offline = offline_database_path(); offline && *offline == *current) return true;
    return equals_ignore_ascii_case(current->filename().string(), kOfflineDatabaseFile);
}

Result<fs::path> switch_database_for_mode(const ConnectionHandle& connection,
                                          const PathHandle& path, StorageMode mode) {
    if (database_tool_running()) return fail(kDatabaseToolRunningMessage);
    fs::path target = ZTRY(database_path_for_mode(mode));
    if (auto current = current_database_path(path); current && *current == target) return target;

    // Open and migrate outside the shared lock: work goes on on the old file.
    SharedDatabase fresh = ZTRY(open_database_at_path(target, mode));
    Connection incoming = std::move(fresh.connection->connection);
    fresh = {};

    Connection outgoing;
    {
        // No read straddles the switch: the readers out stop and come back
        // first, and the next ones open on the new file.
        ReadersPaused paused(connection);
        auto guard = lock_connection(connection);
        if (!guard) return std::unexpected(guard.error());  // `incoming` closes
        // Fold the old file's log back into it before it is let go.
        if ((*guard)->is_open()) (void)(*guard)->exec("PRAGMA wal_checkpoint(TRUNCATE);");
        outgoing = std::move(connection->connection);
        connection->connection = std::move(incoming);
        {
            PathLock plock(*path);
            // A poisoned path lock keeps its old text; the switch still counts.
            if (!path->poisoned) path->path = target;
        }
    }
    outgoing.close();
    return target;
}

Result<std::optional<std::string>> get_app_meta_value(const SharedDatabase& shared,
                                                      std::string_view key) {
    std::string k = trim_text(key);
    if (k.empty()) return std::optional<std::string>{};
    auto db = ZTRY(lock_database(shared));
    return db->query_text("SELECT value FROM app_meta WHERE key = ?1", k);
}

Status set_app_meta_value(const SharedDatabase& shared, std::string_view key,
                          std::string_view value) {
    std::string k = trim_text(key);
    if (k.empty()) return {};
    auto db = ZTRY(lock_database(shared));
    ZTRY(db->execute("INSERT INTO app_meta (key, value) VALUES (?1, ?2) "
                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                     k, value));
    return {};
}

Status delete_app_meta_value(const SharedDatabase& shared, std::string_view key) {
    std::string k = trim_text(key);
    if (k.empty()) return {};
    auto db = ZTRY(lock_database(shared));
    ZTRY(db->execute("DELETE FROM app_meta WHERE key = ?1", k));
    return {};
}

std::uint64_t database_page_bytes(Connection& connection) {
    auto read = [&](const char* sql) -> std::int64_t {
        auto v = connection.query_i64(sql);
        return (v && *v) ? **v : 0;
    };
    std::int64_t count = read("PRAGMA page_count");
    std::int64_t size = read("PRAGMA page_size");
    if (count < 1 || size < 1) return 0;
    auto c = static_cast<std::uint64_t>(count), s = static_cast<std::uint64_t>(size);
    if (c > std::numeric_limits<std::uint64_t>::max() / s)
        return std::numeric_limits<std::uint64_t>::max();
    return c * s;
}

std::uint64_t database_files_size_bytes(const fs::path& path) {
    auto size_of = [](const fs::path& p) -> std::uint64_t {
        std::error_code ec;
        auto n = fs::file_size(p, ec);
        return ec ? 0 : static_cast<std::uint64_t>(n);
    };
    std::uint64_t total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path p = path;
        p += suffix;
        std::uint64_t n = size_of(p);
        total = (total > std::numeric_limits<std::uint64_t>::max() - n)
                    ? std::numeric_limits<std::uint64_t>::max()
                    : total + n;
    }
    return total;
}

}  // namespace zarem::db
