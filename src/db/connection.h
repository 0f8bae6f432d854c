#pragma once
// The one shared SQLite connection of the program and the path of the file
// it is attached to, each behind its own lock. Every database function starts
// with `auto db = ZTRY(lock_database(shared));` and holds the guard for its
// whole run.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/sqlite.h"
#include "models/result.h"
#include "models/storage_mode.h"

namespace zarem::db {

inline constexpr const char* kLockPoisonedMessage = "Lỗi khóa kết nối SQLite";
inline constexpr const char* kOfflineDatabaseFile = "rovuda.db";
inline constexpr const char* kOnlineDatabaseFile = "cloud_online.db";

class ReaderPool;

struct ConnectionCell {
    std::mutex mutex;
    bool poisoned = false;  // guarded by mutex
    Connection connection;
    // The writer's read-only companions (db/reader_pool.h); set once when
    // the file is opened, null for a reader itself.
    std::shared_ptr<ReaderPool> readers;
};

struct PathCell {
    std::mutex mutex;
    bool poisoned = false;
    std::filesystem::path path;
};

using ConnectionHandle = std::shared_ptr<ConnectionCell>;
using PathHandle = std::shared_ptr<PathCell>;

struct SharedDatabase {
    ConnectionHandle connection;
    PathHandle path;
};

// Holds the connection lock. A guard destroyed while an exception is in
// flight (its holder failed rather than returned an error) poisons the lock
// for good, since the connection may be mid-transaction.
class DbGuard {
public:
    explicit DbGuard(ConnectionCell& cell)
        : cell_(&cell), lock_(cell.mutex), exceptions_(std::uncaught_exceptions()) {}
    DbGuard(DbGuard&& o) noexcept
        : cell_(std::exchange(o.cell_, nullptr)), lock_(std::move(o.lock_)),
          exceptions_(o.exceptions_) {}
    DbGuard& operator=(DbGuard&&) = delete;
    ~DbGuard() {
        if (cell_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_)
            cell_->poisoned = true;
    }
    Connection& operator*() const { return cell_->connection; }
    Connection* operator->() const { return &cell_->connection; }
    Connection& connection() const { return cell_->connection; }
    // Marks the lock poisoned explicitly (for code that catches a fault itself).
    void poison() { cell_->poisoned = true; }

private:
    friend Result<DbGuard> lock_connection(const ConnectionHandle&);
    ConnectionCell* cell_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
};

Result<DbGuard> lock_connection(const ConnectionHandle& handle);
inline Result<DbGuard> lock_database(const SharedDatabase& shared) {
    return lock_connection(shared.connection);
}

// When the Offline file's repair of the open order lines' stock links runs:
// as part of the opening, or later by the caller (the start-up runs it after
// the window is up, off the UI thread, since a file that needs it may take
// seconds).
enum class StockLinkRepair : std::uint8_t { OnOpen, ByCaller };

Result<SharedDatabase> open_database_at_path(const std::filesystem::path& path, StorageMode mode,
                                             StockLinkRepair repair = StockLinkRepair::OnOpen);
Result<std::filesystem::path> switch_database_for_mode(const ConnectionHandle& connection,
                                                       const PathHandle& path, StorageMode mode);
inline Result<std::filesystem::path> switch_database_for_mode(const SharedDatabase& shared,
                                                              StorageMode mode) {
    return switch_database_for_mode(shared.connection, shared.path, mode);
}

Result<std::filesystem::path> database_path_for_mode(StorageMode mode);
Result<std::filesystem::path> offline_database_path();
std::optional<std::filesystem::path> current_database_path(const PathHandle& path);
bool is_offline_database_attached(const PathHandle& path);

Result<std::optional<std::string>> get_app_meta_value(const SharedDatabase& shared,
                                                      std::string_view key);
Status set_app_meta_value(const SharedDatabase& shared, std::string_view key,
                          std::string_view value);
Status delete_app_meta_value(const SharedDatabase& shared, std::string_view key);

std::uint64_t database_page_bytes(Connection& connection);
std::uint64_t database_files_size_bytes(const std::filesystem::path& path);

}  // namespace zarem::db
