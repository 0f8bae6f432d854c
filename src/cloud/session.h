#pragma once
// The cloud session: how this installation talks to its Supabase project and
// who is signed in. It lives in "cloud_session.json" in the application data
// folder; both tokens are stored protected ("dpapi:" + hex of a blob sealed
// for the current user, see secret_protect.h). There is no shared in-memory
// copy: every caller loads its own, changes it and saves it.
//
// Every write of the file goes through one process-wide lock (and a flock on
// "cloud_session.lock" against a second running copy) and a temporary file of
// its own, so saves racing from the UI thread, background tasks and worker
// threads never leave an unreadable file. A writer that changes a few fields
// uses `update_cloud_session`, which applies its change to the freshly loaded
// file under that lock instead of overwriting the whole session with an
// older copy.
//
// Tokens are never put into an error text, a log line or a notification.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/online_access.h"
#include "models/codes.h"
#include "models/result.h"
#include "models/set_aside_row.h"
#include "models/storage_mode.h"

namespace zarem::cloud {

inline constexpr const char* kCloudSessionFile = "cloud_session.json";
inline constexpr const char* kCloudSessionLockFile = "cloud_session.lock";
inline constexpr const char* kProtectedTokenPrefix = "dpapi:";

struct CloudSession {
    std::string project_url;
    std::string publishable_key;
    std::string access_token;   // plain in memory, protected on disk
    std::string refresh_token;  // plain in memory, protected on disk
    std::string user_id;
    std::string user_email;
    std::string full_name;
    std::string phone;
    bool cloud_bound = false;
    UserRole role = UserRole::Sales;
    std::optional<StorageMode> storage_mode;

    bool operator==(const CloudSession&) const = default;
};

// Counts of one successful synchronisation run; the summary text shows the
// first nine.
// A local document code a run changed because another installation had
// already given it on the cloud.
struct RenumberedDocumentCode {
    std::string old_code;
    std::string new_code;
    // A voucher's provisional number (this installation's, said to be so)
    // replaced by the number the cloud gave it, no other voucher holding the
    // old one: told as a numbering, not as a duplicate.
    bool provisional = false;
    bool operator==(const RenumberedDocumentCode&) const = default;
};

// An edit a run could not keep (another user's save of the same version
// reached the cloud first): what the user who made it must be told, under
// that user's id.
struct UnkeptEditNotice {
    std::string user_id;
    std::string text;
    bool operator==(const UnkeptEditNotice&) const = default;
};

struct CloudSyncSummary {
    std::uint64_t pushed_customers = 0;
    std::uint64_t pushed_catalog_items = 0;
    std::uint64_t pushed_quotes = 0;
    std::uint64_t uploaded_images = 0;
    std::uint64_t pushed_documents = 0;
    std::uint64_t pulled_customers = 0;
    std::uint64_t pulled_catalog_items = 0;
    std::uint64_t pulled_quotes = 0;
    std::uint64_t pulled_documents = 0;
    std::uint64_t tombstones_applied = 0;
    std::uint64_t local_rows_pruned = 0;
    // In the order the run changed them.
    std::vector<RenumberedDocumentCode> renumbered_codes{};
    // Pulled rows this installation could not take, in the order met; the
    // next run tries them again.
    SetAsideRows set_aside_rows{};
    // Quotations whose local edit was not applied: the cloud row had moved
    // on where this user may no longer change it, and the local copy took it.
    std::vector<std::string> unsent_quote_edits{};
    // Local customer edits another user's save of the same version kept
    // off the cloud, each as the user is told it.
    std::vector<std::string> unkept_customer_edits{};
    bool operator==(const CloudSyncSummary&) const = default;
};

// app_data_dir() / "cloud_session.json", or the folder's error.
Result<std::filesystem::path> cloud_session_file_path();

// Never fails: a missing, unreadable or malformed file gives the default
// session (with SUPABASE_URL / SUPABASE_PUBLISHABLE_KEY as project fallback).
// Tokens that cannot be opened give a signed-out session; tokens found in
// clear are written back protected at once.
CloudSession load_cloud_session();
// The same for an explicit file (the key file is looked up beside it).
CloudSession load_cloud_session_from(const std::filesystem::path& path);

// Protected, atomic replacement of the session file.
Status save_cloud_session(const CloudSession& session);
Status write_cloud_session_file(const CloudSession& session, const std::filesystem::path& path);

// Loads the session, applies `change` and saves it, all under the session
// lock; returns the session as saved. For writers that change some fields
// (tokens after a refresh, the storage mode, the project settings).
Result<CloudSession> update_cloud_session(const std::function<void(CloudSession&)>& change);

// Local sign-out: identity and tokens cleared, role Sales; project settings,
// cloud_bound and the storage mode kept. `session` is changed in place.
Status clear_cloud_sign_in_and_save(CloudSession& session);

// "dpapi:" + lower-case hex of the sealed token; "" stays ""; a text already
// starting with "dpapi:" is returned unchanged.
Result<std::string> protect_cloud_token(std::string_view text);
struct UnprotectedToken {
    std::string text;
    bool stored_in_clear = false;
};
// The plain token; a text without the prefix is a token stored in clear.
Result<UnprotectedToken> unprotect_cloud_token(std::string_view stored);

// Decisions asked of the session.
bool has_cloud_sign_in(const CloudSession& session);
bool is_cloud_online_mode(const CloudSession& session);
// The two facts the storage layer's Online guards take from the session.
OnlineAccess online_access_of(const CloudSession& session);
UserRole effective_cloud_role(const CloudSession& session);
UserRole display_cloud_role(const CloudSession& session);
bool is_cloud_admin_or_manager(const CloudSession& session);
std::pair<std::string, std::string> trimmed_cloud_project_config(const CloudSession& session);
// false: not Online; true: Online and signed in; error: Online without a
// signed-in user, naming the operation.
Result<bool> ensure_cloud_signed_in_if_online_settings_hint(const CloudSession& session,
                                                            std::string_view operation_label);

// Display helpers.
std::string project_host_label(std::string_view url);
std::string_view cloud_role_label(UserRole role);
std::string user_avatar_initials(std::string_view full_name, std::string_view email);
// The counters, then the quotation edits the run could not apply, when any.
std::string format_cloud_sync_result_summary(const CloudSyncSummary& summary);
// "Đã đổi mã chứng từ trùng trên Cloud: old → new; …" for the codes another
// document held, then "Cloud đã cấp số chính thức cho chứng từ số tạm: old →
// new; …" for provisional voucher numbers nothing else held; empty for none.
std::string format_renumbered_codes_notice(const std::vector<RenumberedDocumentCode>& codes);
// The pulled rows the run set aside, each with its table, code and why (the
// first kShownSetAsideRows of them, then how many more); none when none.
inline constexpr std::size_t kShownSetAsideRows = 10;
std::optional<std::string> format_cloud_sync_set_aside_rows(const CloudSyncSummary& summary);
// The sentence telling the user which quotation edits were not applied.
std::string unsent_quote_edits_text(const std::vector<std::string>& codes);

// The file's JSON form (tokens as given, no protection applied) and its
// strict reader; exposed for the tests of the file format.
Result<std::string> serialize_cloud_session_json(const CloudSession& session);
Result<CloudSession> parse_cloud_session_json(std::string_view text);

}  // namespace zarem::cloud
