#pragma once
// Whether a synchronised row holds a change the cloud has not taken yet.
//
// Every local write of a synchronised row counts up its `local_rev` (a
// trigger of the connection does it, so no save can forget it); the push
// sends the rows whose count is above the one the cloud acknowledged
// (`acked_rev`), each onto the cloud version the change was made on
// (`base_at`, with the row's values of that version in `base_values`), and
// acknowledges only the count it sent. The sync's own writes (a pull taken
// in, an id or a version stored) run inside a `SyncWriteScope` and count
// nothing. No decision here reads a clock: two machines' clocks never agree.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

// The tables whose rows the sync sends, as the triggers know them.
const std::vector<std::string_view>& change_marked_tables();

struct RowChange {
    std::int64_t local_rev = 0;
    std::int64_t acked_rev = 0;
    std::string base_at;      // the cloud's `updated_at` of the version edited; empty when unknown
    std::string base_values;  // a JSON object of the row's columns as that version held them

    bool unacknowledged() const { return local_rev > acked_rev; }
};

using RowChanges = std::unordered_map<std::int64_t, RowChange>;

// Makes the triggers of this connection (temporary: they live with it) for
// every table of `change_marked_tables()`, from the columns the file has.
Status install_change_mark_triggers(Connection& c);

// While alive, writes on this connection are the sync's own and mark no
// change. Made and ended under the connection lock.
class SyncWriteScope {
public:
    explicit SyncWriteScope(Connection& c);
    ~SyncWriteScope();
    SyncWriteScope(SyncWriteScope&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
    SyncWriteScope(const SyncWriteScope&) = delete;
    SyncWriteScope& operator=(const SyncWriteScope&) = delete;
    SyncWriteScope& operator=(SyncWriteScope&&) = delete;

private:
    Connection* c_;
};

// The connection lock of a sync step: every write made under it is the
// sync's own. The scope ends before the lock is let go.
class SyncDbGuard {
public:
    explicit SyncDbGuard(DbGuard guard) : guard_(std::move(guard)), scope_(guard_.connection()) {}
    Connection& operator*() const { return guard_.connection(); }
    Connection* operator->() const { return &guard_.connection(); }
    Connection& connection() const { return guard_.connection(); }
    void poison() { guard_.poison(); }

private:
    DbGuard guard_;
    SyncWriteScope scope_;
};

inline Result<SyncDbGuard> lock_database_for_sync(const SharedDatabase& shared) {
    return SyncDbGuard(ZTRY(lock_database(shared)));
}

// The marks of one table; rows without one hold no change.
Result<RowChanges> load_row_changes(Connection& c, std::string_view table);
Result<RowChanges> load_row_changes(const SharedDatabase& shared, std::string_view table);
// The mark of one row; none when it never held a change.
Result<std::optional<RowChange>> load_row_change(const SharedDatabase& shared, std::string_view table,
                                                 std::int64_t id);
// The cloud version a change of the row made now would stand on: that of its
// change not yet acknowledged, else the edit time the row holds (the
// cloud's, once taken); empty when unknown.
Result<std::string> change_base_at(const SharedDatabase& shared, std::string_view table, std::int64_t id);
// The cloud version a deletion of the row made now stands on: the one its
// next push would go onto (a customer's kept `cloud_updated_at` first).
// Empty for a row the cloud never held (no cloud id) or one whose version
// is unknown. Read inside the deleting transaction, before the delete.
Result<std::string> deletion_base_at(Connection& c, std::string_view table, std::int64_t id);
// Whether the row holds a change the cloud has not acknowledged.
Result<bool> row_has_unacknowledged_change(Connection& c, std::string_view table, std::int64_t id);

// Whether a pulled version may be written over the local row: never over a
// change of its own the cloud has not acknowledged (the push sends it onto
// its version, or gives way and says so).
Result<bool> pulled_row_may_replace(Connection& c, std::string_view table, std::int64_t id);

// The columns of the row whose values differ from those of the version its
// change was made on (`base_values`), leaving out the sync's bookkeeping,
// the edit time and `also_skipped` (figures that follow from other rows);
// none when the mark kept no values.
Result<std::vector<std::string>> columns_changed_here(const SharedDatabase& shared, std::string_view table,
                                                      std::int64_t id,
                                                      const std::vector<std::string>& also_skipped = {});

// The cloud took the row's change counted `sent_rev` and answered with
// `cloud_updated_at`: that is the version the row stands on from now. When
// no save came since, the row is the cloud's version and takes its edit time;
// a save made while the request was on the way stays marked and goes up
// next run.
Status acknowledge_row_change(const SharedDatabase& shared, std::string_view table, std::int64_t id,
                              std::int64_t sent_rev, std::string_view cloud_updated_at);
Status acknowledge_row_change(Connection& c, std::string_view table, std::int64_t id, std::int64_t sent_rev,
                              std::string_view cloud_updated_at);
// The row was just written with the cloud's version `cloud_updated_at`
// (taken from a pull, or given way to a save another user made first): it
// holds no change of its own any more.
Status settle_row_change(Connection& c, std::string_view table, std::int64_t id,
                         std::string_view cloud_updated_at);

// How many rows of each table hold an unacknowledged change (tables with
// none left out).
Result<std::vector<std::pair<std::string, std::int64_t>>> count_unacknowledged_changes(Connection& c);

}  // namespace zarem::db
