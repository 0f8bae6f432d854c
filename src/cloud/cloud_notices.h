#pragma once
// Notices about the shared data that the user must be able to read later
// than a toast allows: the document codes a sync changed (a code already
// sent to a customer is no longer the document's), an account lock that
// signed the user out and wiped the copy with what it discarded. A toast
// shows each at once; the cloud panel lists them until the user dismisses
// them, also after a restart. The list is "cloud_notices.json" in the data
// folder, written whole and atomically; written and read on the UI thread.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace zarem::cloud {

struct CloudNotice {
    std::uint64_t id = 0;
    std::string at;  // local "%Y-%m-%d %H:%M:%S" when it was kept
    std::string text;
    bool error = false;  // else a warning
    // The signed-in user it was raised for: only that user reads it. Empty
    // for a notice about the installation itself (an account lock that
    // wiped the copy, read while signed out) and for notices kept by older
    // builds.
    std::string user_id;
    bool operator==(const CloudNotice&) const = default;
};

inline constexpr const char* kCloudNoticesFile = "cloud_notices.json";
// The newest this many are kept; older ones leave as new ones come.
inline constexpr std::size_t kCloudNoticesKept = 20;

// "cloud_notices.json" in app_data_dir(), or that function's error.
Result<std::filesystem::path> cloud_notices_path();

// Oldest first. A missing or unreadable file reads as no notices.
std::vector<CloudNotice> load_cloud_notices(const std::filesystem::path& path);
// Adds a notice stamped now by the program's clock for `user_id`, unless one
// with the same text still waits to be read by the same user (then that one
// is returned).
Result<CloudNotice> keep_cloud_notice(const std::filesystem::path& path, std::string text, bool error,
                                      const std::string& user_id = {});
// The notices `user_id` may read: their own and those of no user. A
// signed-out window (empty id) reads only the latter.
std::vector<CloudNotice> cloud_notices_for_user(std::vector<CloudNotice> notices, const std::string& user_id);
// A run got through: the failures of runs kept for `user_id` (and for no
// user) are over. Each stays listed until read, no longer as an error and
// saying it was resolved ("… — đã đồng bộ lại thành công lúc {at}"), so the
// list never shows an outage as still going on. Gives how many changed.
Result<std::size_t> settle_cloud_failure_notices(const std::filesystem::path& path, std::string_view failure_prefix,
                                                 const std::string& user_id);
// Removes the notice; an id no longer listed is no error.
Status dismiss_cloud_notice(const std::filesystem::path& path, std::uint64_t id);

// The same on the data folder's file; a folder that cannot be reached
// keeps nothing (the toast still shows).
Status keep_cloud_notice(std::string text, bool error, const std::string& user_id = {});
Status settle_cloud_failure_notices(std::string_view failure_prefix, const std::string& user_id);

// Moves on every change this process makes to the list: a view reads the
// file again only when it moved.
std::uint64_t cloud_notices_revision();

}  // namespace zarem::cloud
