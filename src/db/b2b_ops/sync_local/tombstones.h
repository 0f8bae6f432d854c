#pragma once
// Deletions made on other installations, applied here. Each tombstone names
// its record by a key every installation derives alike:
//   customer, supplier, payment: "cloud:" and the cloud id in decimal;
//   catalog: the item's SKU (or its AUTO- code when the SKU is blank), lower case;
//   quote: the trimmed code, ":", the version (below 1 written as 1).
// A deletion new to this file removes its row, also one holding a change the
// cloud has not taken (the deletion reached the cloud first; the user is told
// by the record's name); one this file has taken already (stored with the
// same time) removes nothing again. No clock decides it. A payment is voided,
// never deleted, and the orders it paid are settled again. Every tombstone
// that names a known type with a readable key is recorded as synced, so it
// is not pushed back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/result.h"
#include "models/sync_tombstone.h"

namespace zarem::db {

inline constexpr const char* kCloudVoidReason = "Đồng bộ hủy từ Cloud";

// The cloud id of a "cloud:<id>" key: the prefix in lower case exactly, the
// rest trimmed and a whole signed 64-bit number. None otherwise.
std::optional<std::int64_t> parse_cloud_tombstone_key(std::string_view key);

// Code and version of a quote key, split at its last colon (a code may hold
// colons itself). None when the code is blank or the version is no whole
// 32-bit number.
struct QuoteTombstoneKey {
    std::string quote_code;
    std::int32_t version = 0;
};
std::optional<QuoteTombstoneKey> parse_quote_tombstone_key(std::string_view key);

// Applies the list in order inside one write transaction and answers how
// many rows were deleted or payments voided. Any failing statement rolls the
// whole list back. An empty list answers 0 without touching the database.
// A tombstone whose time does not read removes nothing.
Result<std::uint64_t> apply_cloud_tombstones_locally(const SharedDatabase& shared,
                                                     const std::vector<SyncTombstone>& tombstones);
// The same, adding to `unkept_edits` one sentence for each removed row that
// held a change of this installation's the cloud never took (once committed).
Result<std::uint64_t> apply_cloud_tombstones_locally(const SharedDatabase& shared,
                                                     const std::vector<SyncTombstone>& tombstones,
                                                     std::vector<std::string>& unkept_edits);

// The tombstones deleted here and not yet pushed, oldest first, as stored.
Result<std::vector<SyncTombstone>> load_unsynced_tombstones(const SharedDatabase& shared);

// Marks the pushed tombstones synced in one write transaction. Each mark
// names the deletion time that was pushed, so a record deleted again after
// the read keeps its newer tombstone unsynced for the next run. A tombstone
// whose type or key is blank after trimming is never marked.
Status mark_pushed_tombstones_synced(const SharedDatabase& shared, const std::vector<SyncTombstone>& pushed);

// Forgets the tombstones the cloud did not take because another user saved
// their row after the version deleted here: the row stays on the cloud and
// comes back with the next pull. Matched as the marks are (a deletion made
// again since stays, to go up next run).
Status forget_unkept_tombstones(const SharedDatabase& shared, const std::vector<SyncTombstone>& unkept);

}  // namespace zarem::db
