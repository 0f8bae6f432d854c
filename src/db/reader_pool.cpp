#include "db/reader_pool.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "utils/text.h"

namespace zarem::db {

namespace {
thread_local LoadCancellationHandle t_cancellation;
// The pool whose reader this thread holds: a load that calls another load
// reads on the reader it has, rather than taking a second one (which could
// wait for itself once every reader is out).
thread_local const ReaderPool* t_leased_from = nullptr;
thread_local const SharedDatabase* t_lease_database = nullptr;
}  // namespace

LoadCancellationScope::LoadCancellationScope(LoadCancellationHandle cancellation)
    : previous_(std::exchange(t_cancellation, std::move(cancellation))) {}
LoadCancellationScope::~LoadCancellationScope() { t_cancellation = std::move(previous_); }
const LoadCancellationHandle& current_load_cancellation() { return t_cancellation; }

// One lent reader's state, read by its progress handler on the lending
// thread while the pool may set `paused` from another.
struct ReaderSlot {
    std::atomic<bool>* paused = nullptr;
    LoadCancellationHandle cancellation;
};

class ReaderPool {
public:
    ReaderPool(PathHandle path, std::size_t capacity) : path_(std::move(path)), capacity_(capacity) {}

    std::optional<ReadLease> lend(const std::shared_ptr<ReaderPool>& self) {
        ConnectionHandle cell;
        std::uint64_t epoch = 0;
        {
            std::lock_guard lock(mutex_);
            if (pauses_ > 0 || lent_ >= capacity_ || failed_epoch_ == epoch_) return std::nullopt;
            ++lent_;
            epoch = epoch_;
            if (!idle_.empty()) {
                cell = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!cell) {
            cell = open_reader();
            if (!cell) {
                std::lock_guard lock(mutex_);
                --lent_;
                // A file that readers cannot open (an in-memory file, a
                // folder without write access for the shared memory) is read
                // through the writer until the next file.
                failed_epoch_ = epoch;
                changed_.notify_all();
                return std::nullopt;
            }
        }
        auto slot = std::make_unique<ReaderSlot>();
        slot->paused = &paused_;
        slot->cancellation = current_load_cancellation();
        install_cancellation(*cell, *slot);
        return ReadLease(self, SharedDatabase{std::move(cell), path_}, epoch, std::move(slot));
    }

    void give_back(ConnectionHandle cell, std::uint64_t epoch) {
        if (!cell) return;
        sqlite3_progress_handler(cell->connection.raw(), 0, nullptr, nullptr);
        bool keep = false;
        {
            std::lock_guard lock(mutex_);
            --lent_;
            // A reader of an earlier file, or one that a fault left
            // mid-statement, is closed rather than lent again.
            keep = epoch == epoch_ && pauses_ == 0 && !cell->poisoned && !cell->connection.in_transaction();
            if (keep) idle_.push_back(cell);
            changed_.notify_all();
        }
        if (!keep) cell->connection.close();
    }

    void pause() {
        std::vector<ConnectionHandle> closing;
        {
            std::unique_lock lock(mutex_);
            ++pauses_;
            paused_.store(true);
            changed_.wait(lock, [&] { return lent_ == 0; });
            closing.swap(idle_);
        }
        for (auto& c : closing) c->connection.close();
    }

    void resume() {
        std::lock_guard lock(mutex_);
        if (--pauses_ == 0) paused_.store(false);
        ++epoch_;  // the file may have changed: readers open afresh
    }

    ReaderPoolCounts counts() {
        std::lock_guard lock(mutex_);
        return {lent_, idle_.size()};
    }

private:
    ConnectionHandle open_reader() {
        auto path = current_database_path(path_);
        if (!path || path->empty()) return nullptr;
        auto conn = Connection::open_read_only(path->string());
        if (!conn) return nullptr;
        // Like the writer's, a larger page cache and the mapped file; a
        // smaller cache than the writer's, since several readers keep one.
        (void)conn->exec("PRAGMA cache_size = -16384");
        (void)conn->exec("PRAGMA mmap_size = 1073741824");
        auto mode = conn->query_text("PRAGMA journal_mode");
        if (!mode || !*mode || !equals_ignore_ascii_case(**mode, "wal")) return nullptr;
        auto cell = std::make_shared<ConnectionCell>();
        cell->connection = std::move(*conn);
        return cell;
    }

    // A lent reader stops at its next step once its load is cancelled or
    // the pool pauses (a switch or a restore waits for it).
    static void install_cancellation(ConnectionCell& cell, ReaderSlot& slot) {
        sqlite3_progress_handler(
            cell.connection.raw(), 1000,
            [](void* p) -> int {
                const auto* s = static_cast<const ReaderSlot*>(p);
                if (s->paused->load(std::memory_order_relaxed)) return 1;
                return s->cancellation && s->cancellation->is_cancelled() ? 1 : 0;
            },
            &slot);
    }

    PathHandle path_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ConnectionHandle> idle_;
    std::size_t lent_ = 0;
    int pauses_ = 0;
    std::uint64_t epoch_ = 1;
    std::uint64_t failed_epoch_ = 0;
    std::atomic<bool> paused_{false};
};

ReadLease::ReadLease(std::shared_ptr<ReaderPool> pool, SharedDatabase database, std::uint64_t epoch,
                     std::unique_ptr<ReaderSlot> slot)
    : pool_(std::move(pool)), database_(std::move(database)), epoch_(epoch), slot_(std::move(slot)) {
    t_leased_from = pool_.get();
    t_lease_database = &database_;
}

ReadLease::ReadLease(ReadLease&& o) noexcept
    : pool_(std::move(o.pool_)), database_(std::move(o.database_)), epoch_(o.epoch_), slot_(std::move(o.slot_)) {
    if (pool_ && t_leased_from == pool_.get()) t_lease_database = &database_;
}

// A lease ends on the thread that took it (read_on_reader keeps it on that
// thread's stack): the thread's record of the reader it holds is cleared here.
ReadLease::~ReadLease() {
    if (!pool_) return;
    if (t_leased_from == pool_.get()) {
        t_leased_from = nullptr;
        t_lease_database = nullptr;
    }
    pool_->give_back(std::move(database_.connection), epoch_);
}

const SharedDatabase* held_reader_of(const SharedDatabase& shared) {
    if (!shared.connection || !shared.connection->readers) return nullptr;
    return t_leased_from == shared.connection->readers.get() ? t_lease_database : nullptr;
}

std::optional<ReadLease> lease_reader(const SharedDatabase& shared) {
    if (!shared.connection) return std::nullopt;
    const std::shared_ptr<ReaderPool>& pool = shared.connection->readers;
    if (!pool || t_leased_from == pool.get()) return std::nullopt;
    return pool->lend(pool);
}

ReadersPaused::ReadersPaused(const ConnectionHandle& writer) {
    if (!writer || !writer->readers) return;
    pool_ = writer->readers;
    pool_->pause();
}

ReadersPaused::~ReadersPaused() {
    if (pool_) pool_->resume();
}

void attach_reader_pool(const SharedDatabase& shared, std::size_t capacity) {
    if (!shared.connection || !shared.path || capacity == 0) return;
    shared.connection->readers = std::make_shared<ReaderPool>(shared.path, capacity);
}

ReaderPoolCounts reader_pool_counts(const SharedDatabase& shared) {
    if (!shared.connection || !shared.connection->readers) return {};
    return shared.connection->readers->counts();
}

}  // namespace zarem::db
