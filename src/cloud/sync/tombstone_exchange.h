#pragma once
// The first two steps of every run. The push: the tombstones deleted here
// go to the cloud in procedure calls of at most kTombstonePushBatchSize
// (Admin and Manager only; the rows of other roles wait unsynced for a run
// of one of them). The procedure removes each row only while it stands on
// the version the deletion was made on; after each call, each deleted
// supplier of an earlier build's tombstone (no version) is removed on the
// cloud unless it changed there after the deletion, and only then is the
// batch marked synced here. The pull: every
// tombstone the cloud holds (no cursor: a deletion must reach an
// installation however long it was away), applied to the local rows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cloud/list_limits.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/record_fields.h"
#include "models/result.h"
#include "models/sync_tombstone.h"

namespace zarem::cloud {

// A pulled tombstone must carry all three texts.
inline constexpr auto kCloudTombstoneRowPulled = std::tuple{
    pulled("entity_type", &SyncTombstone::entity_type).must_be_given(),
    pulled("entity_key", &SyncTombstone::entity_key).must_be_given(),
    pulled("deleted_at", &SyncTombstone::deleted_at).must_be_given(),
};

// Well within the cloud's list limit, and short enough that one call ends
// in a second or so.
inline constexpr std::size_t kTombstonePushBatchSize = 1000;
static_assert(kTombstonePushBatchSize <= kCloudListLimit);

inline constexpr const char* kTombstonePushLabel = "Không thể đồng bộ lịch sử xóa bản ghi lên Cloud";
inline constexpr const char* kSupplierDeleteLabel = "Không thể đồng bộ xóa nhà cung cấp lên Cloud";
inline constexpr const char* kTombstonePullLabel = "Không thể tải danh sách bản ghi đã xóa từ Cloud";

// The DELETE path of a supplier tombstone of an earlier build (one without
// a version; the procedure removes the others): "supplier" (trimmed, ASCII
// case ignored) with a key "cloud:<id>" of an id of at least 1. The
// deletion time guards the row: a supplier edited on the cloud later stays.
// None for any other tombstone.
std::optional<std::string> supplier_delete_path(const SyncTombstone& t);

// How many tombstones were pushed (0 when none were due or the role does
// not push them). A deletion made onto a version the cloud's row has moved
// past (another user saved it after this machine took it) is not kept
// there: its tombstone is forgotten here, the row comes back with the pull,
// and a sentence naming it goes to `unkept_deletions`, when given.
Result<std::uint64_t> push_tombstones_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                               UserRole role, std::vector<std::string>* unkept_deletions = nullptr);

// The notice of a deletion the cloud did not keep, naming the record by
// `cloud_name` (its name, SKU or code there; the key when empty).
std::string unkept_deletion_text(const SyncTombstone& t, std::string_view cloud_name);

Result<std::vector<SyncTombstone>> fetch_cloud_tombstones(CloudSession& session);

// The pulled tombstones applied here: how many local rows they changed. A
// removed row that held a change of this installation's the cloud never took
// adds a sentence naming it to `unkept_edits`, when given.
Result<std::uint64_t> pull_and_apply_cloud_tombstones(CloudSession& session, const db::SharedDatabase& shared,
                                                      std::vector<std::string>* unkept_edits = nullptr);

}  // namespace zarem::cloud
