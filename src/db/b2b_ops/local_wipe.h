#pragma once
// Two maintenance operations on the attached Online file, each in one
// transaction. The cost scrub blanks every cost, purchase price, supplier
// link and payable figure, so a Sales user's copy holds no purchasing data.
// The wipe empties the copy of all business documents, partners and
// synchronisation state, keeping the catalog, the pictures and the company
// settings, so the next synchronisation fills it afresh. Neither ever runs
// on the Offline file: that is the user's own data, with no cloud to refill
// it from.
#include "db/connection.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::db {

inline constexpr const char* kWipeOfflineRefusedMessage =
    "Chỉ được xóa dữ liệu cục bộ trên tệp dữ liệu Online (cloud_online.db) — tệp dữ liệu "
    "Offline (rovuda.db) được giữ nguyên.";
inline constexpr const char* kScrubOfflineRefusedMessage =
    "Chỉ được làm sạch giá vốn trên tệp dữ liệu Online (cloud_online.db) — tệp dữ liệu "
    "Offline (rovuda.db) được giữ nguyên.";
inline constexpr const char* kScrubRoleRefusedMessage =
    "Chỉ làm sạch giá vốn và thông tin nhà cung cấp trên bản dữ liệu của tài khoản Kinh doanh.";

// The app_meta keys of the synchronisation that the wipe removes: the pull
// window's, the same list the cursor reset deletes.
inline constexpr const auto& kWipedAppMetaKeys = kCloudPullCursorKeys;

// True when the file attached to `path` is the Online file of the data
// folder; an unknown path counts as not Online.
bool is_online_database_attached(const PathHandle& path);

// Blanks the purchasing figures for the effective role `role` of the
// signed-in user, which must be Sales; only rows that still hold something
// to blank are written, and no change time moves, so nothing is pushed back.
Status scrub_local_cost_and_vendor_data(const SharedDatabase& shared, UserRole role);

// Runs the scrub, then deletes every business document, partner and
// tombstone and the synchronisation keys; catalog items without a cloud id
// get minus their own id as a placeholder. A failure of the deletes leaves
// the documents in place, with the costs already blanked.
Status wipe_local_business_data(const SharedDatabase& shared);

}  // namespace zarem::db
