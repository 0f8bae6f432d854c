#pragma once
// Background reads on read-only connections of their own. The file is in
// WAL mode, so any number of readers run beside the one writer without
// waiting for its lock or it for theirs; a view's load then never queues
// behind another view's load or behind a write, and a write waits for no
// read. Writes keep the one writing connection and its lock.
//
// A load borrows a reader for its whole run (`lease_reader`) and reads
// through the lease's database as through any other: every function locks
// that database's connection as usual, an uncontended lock. When no reader
// can be lent (a file that is not in WAL mode, every reader out, a data-file
// switch or a restore under way) the load reads through the writer as
// before.
//
// A reader only ever reads: a write on it fails with SQLite's read-only
// error, so only loads that never write borrow one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "db/connection.h"

namespace zarem::db {

// Cancels a load: a reader lent while `cancelled` is set stops its current
// and every later statement with SQLite's interrupt error. Set from any
// thread.
struct LoadCancellation {
    std::atomic<bool> cancelled{false};
    void cancel() { cancelled.store(true, std::memory_order_relaxed); }
    bool is_cancelled() const { return cancelled.load(std::memory_order_relaxed); }
};
using LoadCancellationHandle = std::shared_ptr<LoadCancellation>;

// The cancellation of the load running on this thread while the scope
// lives; readers lent meanwhile obey it.
class LoadCancellationScope {
public:
    explicit LoadCancellationScope(LoadCancellationHandle cancellation);
    ~LoadCancellationScope();
    LoadCancellationScope(const LoadCancellationScope&) = delete;
    LoadCancellationScope& operator=(const LoadCancellationScope&) = delete;

private:
    LoadCancellationHandle previous_;
};
// The cancellation of this thread's load, if any.
const LoadCancellationHandle& current_load_cancellation();

class ReaderPool;
struct ReaderSlot;

class ReadLease {
public:
    ReadLease(ReadLease&& o) noexcept;
    ReadLease& operator=(ReadLease&&) = delete;
    ReadLease(const ReadLease&) = delete;
    ~ReadLease();
    // The reader as a database of its own (the writer's path handle, no pool).
    const SharedDatabase& database() const { return database_; }

private:
    friend class ReaderPool;
    ReadLease(std::shared_ptr<ReaderPool> pool, SharedDatabase database, std::uint64_t epoch,
              std::unique_ptr<ReaderSlot> slot);
    std::shared_ptr<ReaderPool> pool_;
    SharedDatabase database_;
    std::uint64_t epoch_ = 0;
    std::unique_ptr<ReaderSlot> slot_;  // what the reader's progress handler reads
};

// A reader of `shared`'s file, or nothing (read through `shared` then). A
// database that is itself a lent reader lends nothing: its own reader serves.
std::optional<ReadLease> lease_reader(const SharedDatabase& shared);
// The reader of `shared`'s pool this thread holds already, if any.
const SharedDatabase* held_reader_of(const SharedDatabase& shared);

// Runs `read(database)` on a reader: the one this thread holds already, a
// lent one, or else `shared` itself.
template <class Read>
auto read_on_reader(const SharedDatabase& shared, Read&& read) {
    if (const SharedDatabase* held = held_reader_of(shared)) return read(*held);
    auto lease = lease_reader(shared);
    return read(lease ? lease->database() : shared);
}

// While it lives no reader is lent, the readers out are interrupted and it
// has waited for every one to come back; afterwards readers open afresh on
// the file the path handle names then. A data-file switch and a restore
// hold one so that no read straddles the change.
class ReadersPaused {
public:
    explicit ReadersPaused(const ConnectionHandle& writer);
    ~ReadersPaused();
    ReadersPaused(const ReadersPaused&) = delete;
    ReadersPaused& operator=(const ReadersPaused&) = delete;

private:
    std::shared_ptr<ReaderPool> pool_;
};

// Attaches a pool of at most `capacity` readers to the writer cell of a file
// in WAL mode (none otherwise). Called once, when the file is opened.
void attach_reader_pool(const SharedDatabase& shared, std::size_t capacity);
inline constexpr std::size_t kDefaultReaderCount = 4;

// Readers lent right now and readers kept open for the next load (tests).
struct ReaderPoolCounts {
    std::size_t lent = 0;
    std::size_t idle = 0;
};
ReaderPoolCounts reader_pool_counts(const SharedDatabase& shared);

}  // namespace zarem::db
