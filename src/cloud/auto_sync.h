#pragma once
// The automatic synchronisation: writers and the Realtime client ask for a
// run; one worker thread "zarem-auto-sync" waits the request's delay, runs
// the sync, runs again while requests arrived during the run, and ends when
// none is pending or a run failed. The status of the last outcome is kept
// for the shell and the cloud panel.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cloud/session.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::cloud {

// The delay a local write asks for.
inline constexpr std::chrono::milliseconds kLocalWriteSyncDelay{250};

// A run that lost a lock conflict on the server (kCloudLockConflictText)
// changed nothing there and may pass once the other writer is done: the
// worker runs again after kLockConflictRetryDelay times the attempt, at
// most kLockConflictRetries times in a row, before the failure ends the
// chain like any other.
inline constexpr std::chrono::milliseconds kLockConflictRetryDelay{1000};
inline constexpr int kLockConflictRetries = 2;

// Asks for a sync run after kLocalWriteSyncDelay through the installed
// scheduler (start-up installs request_cloud_auto_sync on the program's
// database). Never blocks, never fails.
void schedule_cloud_auto_sync();

// What carries a request out; empty restores the default, which only
// counts. Called on the requesting thread.
using AutoSyncScheduler = std::function<void(std::chrono::milliseconds delay)>;
void set_cloud_auto_sync_scheduler(AutoSyncScheduler scheduler);

// Requests made since the program started (tests read the difference).
std::uint64_t cloud_auto_sync_request_count();

// One synchronisation run. Until the synchronisation is installed it fails
// with a text saying so.
using CloudSyncRun = std::function<Result<CloudSyncSummary>(const db::SharedDatabase&,
                                                            const CloudSession&, bool full_pull)>;
void set_run_cloud_sync(CloudSyncRun run);
Result<CloudSyncSummary> run_cloud_sync(const db::SharedDatabase& database, const CloudSession& session,
                                        bool full_pull);
inline constexpr const char* kCloudSyncUnavailable =
    "Đồng bộ Cloud chưa có trong phiên bản này của chương trình.";

// Set by the synchronisation run while it pushes local changes.
extern std::atomic<bool> cloud_sync_in_progress;

// Serialises the worker's runs, the panel's manual sync and the quotation
// status change. Taken before the status lock, never while holding it.
std::mutex& cloud_sync_lock();

// For what the user starts in the foreground (the panel's sync, a
// sign-out): the run lock, taken without waiting out an automatic run that
// holds it. That run is abandoned at its next transfer (at once, even one
// stuck on a server that never answers), stores no outcome and ends its
// worker; its local writes are whole transactions, so nothing is left half
// done. A manual run made through run_cloud_sync_until_claimed is given up
// the same way; a quotation status change holding the lock is waited for.
std::unique_lock<std::mutex> claim_cloud_sync_lock();
// Abandons the automatic run in progress, if any; one started later is not
// touched.
void abandon_automatic_cloud_sync_run();
// Runs `run` (holding the run lock) so that a later foreground claim gives
// it up as it gives up an automatic run: a sign-out or a switch the user
// asks for never waits out a run the user started on a silent server.
// nullopt when it was given up: its failure is the claim's, not the
// server's.
std::optional<Result<CloudSyncSummary>> run_cloud_sync_until_claimed(
    const std::function<Result<CloudSyncSummary>()>& run);

// Successful runs whose outcome was stored, automatic or manual.
std::uint64_t cloud_sync_success_count();

struct CloudSyncStatus {
    std::optional<CloudSyncSummary> last_summary;
    std::optional<std::string> last_success_at;
    std::optional<std::string> last_error;
    std::uint64_t success_count = 0;
    bool worker_running = false;
    bool rerun_requested = false;
    bool last_run_manual = false;
    bool last_run_full_pull = false;
};

// Dropped without a trace in Offline mode, signed out, or with the Offline
// file attached to `database`; otherwise one worker (started or flagged).
void request_cloud_auto_sync(const db::SharedDatabase& database, std::chrono::milliseconds delay);
// The worker thread's body.
void run_auto_sync_worker(std::chrono::milliseconds delay);
// One run as the worker makes it (full pull off); the panel's ordinary
// manual sync uses it too.
Result<CloudSyncSummary> run_automatic_cloud_sync(const db::SharedDatabase& database,
                                                  const CloudSession& session);
void store_cloud_sync_outcome(const Result<CloudSyncSummary>& outcome, bool manual, bool full_pull);
// The document codes automatic runs changed since the last call, in order,
// and forgotten here. The panel names a manual run's own changes itself.
std::vector<RenumberedDocumentCode> take_unannounced_renumberings();
// The rows the latest automatic run set aside when they differ from the
// set last shown (by this or by the panel after a manual run), and
// forgotten here; empty when there is nothing new to say.
SetAsideRows take_unannounced_set_aside_rows();
// A run found the account locked and signed it out: what the user must be
// told (the wipe and what it discarded), kept until the shell takes it.
void record_account_lock_notice(std::string text);
// Edits a run could not keep (UnkeptEditNotice), recorded as the run meets
// them, so a run that fails later still tells them; kept until the shell
// takes them.
void record_unkept_edit_notices(const std::string& user_id, const std::vector<std::string>& texts);
std::vector<UnkeptEditNotice> take_unkept_edit_notices();
std::optional<std::string> take_account_lock_notice();
CloudSyncStatus read_cloud_sync_status();

// At quit: pending requests dropped, waits ended, a running transfer
// aborted; returns once the worker has ended (at most about two seconds).
void shutdown_cloud_auto_sync();

// Tests: how the worker thread is started (an error text means it could
// not be); empty restores the real thread. And a fresh state, after any
// worker has ended.
using AutoSyncThreadStarter = std::function<std::optional<std::string>(std::function<void()> body)>;
void set_auto_sync_thread_starter_for_tests(AutoSyncThreadStarter starter);
void reset_cloud_auto_sync_for_tests();

}  // namespace zarem::cloud
