#pragma once
// The account panel's work, each a plain function from its inputs to its
// result, run on a background thread: sign-in and sign-up (the auth service
// directly, since there is no session yet), sign-out, forgetting the server
// configuration, password recovery, the manual synchronisation, the count of
// local changes not yet pushed, the staff updates and the own profile.
//
// None of them touches the panel; none logs a body, a token or a session.
// Every request that carries a password first checks the project URL
// (https, or plain http to the loopback host only).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/session.h"
#include "cloud/staff_list.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

// The sign-in form's texts, as typed.
struct CloudAuthInput {
    std::string project_url;
    std::string publishable_key;
    std::string email;
    std::string password;
    std::string full_name;  // sign-up only
};

struct CloudSignInOutcome {
    CloudSession session;
    // The role is Sales and the Sales purges ran: the views must reload.
    bool sales_scope_applied = false;
};

// `first_admin_open` (when given): the account is locked and the project
// has no active Admin yet, so the panel may offer the first-Admin claim.
Result<CloudSignInOutcome> run_cloud_sign_in_task(const db::SharedDatabase& database, const CloudAuthInput& in,
                                                  bool* first_admin_open = nullptr);
Result<CloudSignInOutcome> run_cloud_sign_up_task(const db::SharedDatabase& database, const CloudAuthInput& in,
                                                  bool* first_admin_open = nullptr);
// Signs in with the form, makes the account the project's first Admin (the
// server refuses once an active Admin exists) and finishes the sign-in.
Result<CloudSignInOutcome> run_first_admin_claim_task(const db::SharedDatabase& database, const CloudAuthInput& in);

struct CloudSignOutOutcome {
    CloudSession session;  // signed out; storage mode as it was
    std::optional<Error> save_error;
    std::optional<std::string> wipe_error_text;
    bool online_after_sign_out = false;
};
// How long the server's own sign-out may take at most; this machine is
// signed out before it is asked.
inline constexpr std::chrono::milliseconds kSignOutNoticeLimit{3'000};
// Never fails. `wipe`: the session was Online when the user asked. An
// automatic run in progress is abandoned first (claim_cloud_sync_lock).
CloudSignOutOutcome run_cloud_sign_out_task(const db::SharedDatabase& database, CloudSession session, bool wipe);

// `scrub`: the session was cloud-bound and Online when the user asked.
// The attached file is not switched here; the shell does that on the new
// session.
Result<CloudSession> run_clear_cloud_config_task(const db::SharedDatabase& database, CloudSession session,
                                                 bool scrub);

Status run_password_recovery_task(const std::string& project_url, const std::string& publishable_key,
                                  const std::string& email);

struct ManualCloudSyncOutcome {
    Result<CloudSyncSummary> outcome;
    // The stored session as the run left it (tokens, role, name, phone).
    CloudSession session;
    // Given up for a sign-out or another foreground claim: nothing of it was
    // stored and nothing is to be said.
    bool abandoned = false;
};
// Claims `cloud_sync_lock()` and holds it for the whole run; a later claim
// (a sign-out) gives the run up instead of waiting for it.
ManualCloudSyncOutcome run_manual_cloud_sync_task(const db::SharedDatabase& database, const CloudSession& session,
                                                  bool full_pull);

// The status line's count: a failed count reads 0.
std::uint64_t run_unsynced_count_task(const db::SharedDatabase& database);

struct StaffTaskOutcome {
    std::optional<Error> error;
    CloudSession session;  // the copy the task worked with (renewed tokens)
};
StaffTaskOutcome run_staff_account_update_task(CloudSession session, const std::string& target_id, UserRole role,
                                               bool active);

struct StaffListOutcome {
    Result<std::vector<StaffProfile>> list;
    CloudSession session;
};
StaffListOutcome run_staff_list_load_task(CloudSession session);

// On success the session carries the name and phone the server stored.
StaffTaskOutcome run_own_profile_update_task(CloudSession session, const std::string& full_name,
                                             const std::string& phone);

// The local default sender written into "ui_prefs.json", the theme kept.
Status save_local_sender_defaults_to_prefs(const std::string& name, const std::string& email,
                                           const std::string& phone);

}  // namespace zarem::cloud
