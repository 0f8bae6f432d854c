/*
 * Runs the background cloud synchronisation, one worker at a time, and keeps the status that
 * read_cloud_sync_status hands out. A local write calls the installed scheduler;
 * request_cloud_auto_sync records the database and starts a worker, or asks the running one for
 * another round. The worker waits, takes cloud_sync_lock(), calls the installed CloudSyncRun and
 * stores the outcome. A foreground claim moves the abandon generation, which tells a run in flight
 * to give up and free the lock. g_state_mutex guards the state and the quit flag; where both locks
 * are held, cloud_sync_lock() is taken first.
 */
#include "cloud/auto_sync.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cloud/rest_transport.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

std::atomic<bool> cloud_sync_in_progress{false};

namespace {

std::atomic<std::uint64_t> g_requests{0};
std::mutex g_scheduler_mutex;
// Shared so that a request in flight keeps its scheduler alive while a new
// one is installed.
std::shared_ptr<const AutoSyncScheduler> g_scheduler;

std::mutex g_run_mutex;
std::shared_ptr<const CloudSyncRun> g_run;

std::atomic<std::uint64_t> g_success_count{0};
// Moved by every abandon: an automatic run holding an older value gives up.
std::atomic<std::uint64_t> g_abandon_generation{0};

struct AutoSyncState {
    std::optional<CloudSyncSummary> last_summary;
    std::optional<std::string> last_success_at;
    std::optional<std::string> last_error;
    std::uint64_t last_success_seq = 0;
    bool worker_running = false;
    bool rerun_requested = false;
    bool last_run_manual = false;
    bool last_run_full_pull = false;
    // The latest request's database; the worker takes it out at the start of a round, so a value
    // found after the run came from a newer request.
    std::optional<db::SharedDatabase> pending_database;
    std::uint64_t delay_ms = 250;
    std::vector<RenumberedDocumentCode> unannounced_renumberings;
    // The set-aside rows the user was last shown (by the shell or the
    // panel), and a later automatic run's set when it differs from them: a
    // row set aside on every run is announced once, not every few seconds.
    SetAsideRows announced_set_aside;
    SetAsideRows unannounced_set_aside;
    std::optional<std::string> account_lock_notice;
    std::vector<UnkeptEditNotice> unkept_edits;
};

// The state lock, and the condition the worker's waits and the quit use.
std::mutex g_state_mutex;
std::condition_variable g_wake;
AutoSyncState g_state;
bool g_shutting_down = false;
// Counts started bodies that have not returned. It differs from worker_running, which goes false a
// little earlier, while the thread still has code to run; the quit waits on this one.
int g_live_workers = 0;
std::condition_variable g_worker_ended;

AutoSyncThreadStarter g_starter;  // under g_state_mutex

bool allows_sync(const CloudSession& session, const db::SharedDatabase& database) {
    return is_cloud_online_mode(session) && has_cloud_sign_in(session) &&
           !db::is_offline_database_attached(database.path);
}

// Waits `delay` unless the program quits first; false when it quits.
bool wait_for(std::chrono::milliseconds delay) {
    std::unique_lock lock(g_state_mutex);
    // The predicate form sleeps on through spurious wake-ups and returns at once if the quit flag
    // is already set.
    return !g_wake.wait_for(lock, delay, [] { return g_shutting_down; });
}

// Ends the worker: the caller holds the state lock.
void end_worker_locked() {
    // Cleared together under one lock, so the next request sees no worker and starts a new one
    // instead of leaving its database to a worker that is ending.
    g_state.worker_running = false;
    g_state.rerun_requested = false;
    g_state.pending_database.reset();
}

std::optional<std::string> start_real_thread(std::function<void()> body) {
    try {
        std::thread t([body = std::move(body)] {
            // Linux allows 15 characters plus the terminating null for a thread name; this one is
            // exactly 15.
            pthread_setname_np(pthread_self(), "zarem-auto-sync");
            body();
        });
        // Nobody joins the thread, so its end is tracked through g_live_workers instead.
        t.detach();
        return std::nullopt;
    } catch (const std::system_error& e) {
        return std::string(e.what());
    }
}

}  // namespace

void schedule_cloud_auto_sync() {
    // Counted even when no scheduler is installed.
    g_requests.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const AutoSyncScheduler> scheduler;
    {
        std::lock_guard lock(g_scheduler_mutex);
        scheduler = g_scheduler;
    }
    // Called after the mutex is released, so a scheduler may install another one without
    // deadlocking.
    if (scheduler && *scheduler) (*scheduler)(kLocalWriteSyncDelay);
}

void set_cloud_auto_sync_scheduler(AutoSyncScheduler scheduler) {
    std::lock_guard lock(g_scheduler_mutex);
    if (scheduler)
        g_scheduler = std::make_shared<const AutoSyncScheduler>(std::move(scheduler));
    else
        g_scheduler.reset();
}

std::uint64_t cloud_auto_sync_request_count() { return g_requests.load(std::memory_order_relaxed); }

void set_run_cloud_sync(CloudSyncRun run) {
    std::lock_guard lock(g_run_mutex);
    if (run)
        g_run = std::make_shared<const CloudSyncRun>(std::move(run));
    else
        g_run.reset();
}

Result<CloudSyncSummary> run_cloud_sync(const db::SharedDatabase& database, const CloudSession& session,
                                        bool full_pull) {
    std::shared_ptr<const CloudSyncRun> run;
    {
        std::lock_guard lock(g_run_mutex);
        run = g_run;
    }
    // Having no runner installed is an ordinary failure result, not a crash.
    if (!run || !*run) return fail(kCloudSyncUnavailable);
    return (*run)(database, session, full_pull);
}

std::mutex& cloud_sync_lock() {
    static std::mutex m;
    return m;
}

void abandon_automatic_cloud_sync_run() { g_abandon_generation.fetch_add(1); }

std::optional<Result<CloudSyncSummary>> run_cloud_sync_until_claimed(
    const std::function<Result<CloudSyncSummary>()>& run) {
    // Read before the run starts, so only an abandon that comes later counts against it.
    const std::uint64_t generation = g_abandon_generation.load();
    const auto abandoned = [generation] { return g_abandon_generation.load() != generation; };
    Result<CloudSyncSummary> outcome = [&] {
        TransferAbandonScope scope(abandoned);
        return run();
    }();
    // nullopt means given up. A run that succeeded despite the abandon still returns its result,
    // because its work is done.
    if (!outcome && abandoned()) return std::nullopt;
    return outcome;
}

// Returns only once the lock is held, asking the holder to give up every 20 ms until then. The
// calling thread must not already own the lock.
std::unique_lock<std::mutex> claim_cloud_sync_lock() {
    std::unique_lock lock(cloud_sync_lock(), std::try_to_lock);
    // Asked again on every turn: a run that took the lock just after an
    // abandon holds a newer generation and would otherwise go on.
    while (!lock.owns_lock()) {
        abandon_automatic_cloud_sync_run();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (void)lock.try_lock();
    }
    return lock;
}

std::uint64_t cloud_sync_success_count() { return g_success_count.load(); }

void request_cloud_auto_sync(const db::SharedDatabase& database, std::chrono::milliseconds delay) {
    const CloudSession session = load_cloud_session();
    if (!allows_sync(session, database)) return;

    AutoSyncThreadStarter starter;
    {
        std::lock_guard lock(g_state_mutex);
        if (g_shutting_down) return;
        g_state.pending_database = database;
        g_state.delay_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, delay.count()));
        if (g_state.worker_running) {
            // Requests made during a run collapse: three of them leave one database and one delay,
            // the last, and lead to a single further round.
            g_state.rerun_requested = true;
            return;
        }
        // Set under the same lock as the test above, so two simultaneous requests cannot both
        // start a worker.
        g_state.worker_running = true;
        g_state.rerun_requested = false;
        ++g_live_workers;
        starter = g_starter;
    }
    auto body = [delay] {
        run_auto_sync_worker(delay);
        std::lock_guard lock(g_state_mutex);
        --g_live_workers;
        g_worker_ended.notify_all();
    };
    // Started outside g_state_mutex because the body locks it; a starter that runs the body inline
    // would otherwise deadlock.
    const auto failure = starter ? starter(body) : start_real_thread(body);
    if (failure) {
        std::lock_guard lock(g_state_mutex);
        // The body never ran, so its decrement has to be made here, or a quit would wait for a
        // worker that does not exist.
        --g_live_workers;
        end_worker_locked();
        g_state.last_error = fmt::format("Không thể khởi chạy luồng đồng bộ tự động: {}", *failure);
        g_state.last_run_manual = false;
        g_state.last_run_full_pull = false;
        g_worker_ended.notify_all();
    }
}

void run_auto_sync_worker(std::chrono::milliseconds delay) {
    // The first wait is the starting request's own delay, unclamped.
    std::chrono::milliseconds pause = delay;
    int conflict_retries = 0;
    while (true) {
        if (!wait_for(pause)) {
            std::lock_guard lock(g_state_mutex);
            end_worker_locked();
            return;
        }
        std::optional<db::SharedDatabase> database;
        {
            std::lock_guard lock(g_state_mutex);
            database = std::move(g_state.pending_database);
            // A moved-from optional still holds a value; without the reset, the old request would
            // look like a new one after the run.
            g_state.pending_database.reset();
            if (!database) {
                end_worker_locked();
                return;
            }
            // Cleared before the run, so that a request arriving during it sets the flag again and
            // is not lost.
            g_state.rerun_requested = false;
        }

        bool failed = false;
        bool lock_conflict = false;
        {
            std::lock_guard run_lock(cloud_sync_lock());
            // Loaded only once the lock is held, since a foreground task may have changed the
            // session while this worker waited for it.
            const CloudSession session = load_cloud_session();
            bool quitting = false;
            {
                std::lock_guard lock(g_state_mutex);
                quitting = g_shutting_down;
            }
            if (quitting || !allows_sync(session, *database)) {
                // Signed out or switched to Offline meanwhile: end quietly.
                std::lock_guard lock(g_state_mutex);
                end_worker_locked();
                return;
            }
            const std::uint64_t generation = g_abandon_generation.load();
            const auto abandoned = [generation] { return g_abandon_generation.load() != generation; };
            Result<CloudSyncSummary> outcome = [&] {
                TransferAbandonScope scope(abandoned);
                return run_automatic_cloud_sync(*database, session);
            }();
            if (!outcome && abandoned()) {
                // Someone took over in the foreground: the failure is the
                // abandon's own, not the server's, and what was asked
                // meanwhile is theirs to carry out. (A run that succeeded
                // before the abandon reached it is stored as any other.)
                std::lock_guard lock(g_state_mutex);
                end_worker_locked();
                return;
            }
            failed = !outcome.has_value();
            // The conflict is recognised by its text within the error message, so the runner's
            // wording and kCloudLockConflictText must stay in step.
            lock_conflict = failed && outcome.error().message.find(kCloudLockConflictText) != std::string::npos;
            // Stored before the run lock is released, so whoever takes the lock next finds this
            // result already recorded.
            store_cloud_sync_outcome(outcome, false, false);
        }

        std::lock_guard lock(g_state_mutex);
        if (lock_conflict && conflict_retries < kLockConflictRetries && !g_shutting_down) {
            ++conflict_retries;
            // A newer request's database takes precedence over the one being retried.
            if (!g_state.pending_database) g_state.pending_database = std::move(database);
            // The wait grows with each try: one kLockConflictRetryDelay before the first retry,
            // two before the second.
            pause = kLockConflictRetryDelay * conflict_retries;
            continue;
        }
        if (!failed) conflict_retries = 0;
        // Another round needs a success and a request made meanwhile. Any other failure ends the
        // worker and drops what was pending; the next request starts afresh.
        if (failed || !g_state.rerun_requested || !g_state.pending_database || g_shutting_down) {
            end_worker_locked();
            return;
        }
        // Later rounds keep the latest delay within bounds: 0 becomes 50 ms and 5000 becomes 1000
        // ms.
        pause = std::chrono::milliseconds(std::clamp<std::uint64_t>(g_state.delay_ms, 50, 1000));
    }
}

Result<CloudSyncSummary> run_automatic_cloud_sync(const db::SharedDatabase& database,
                                                  const CloudSession& session) {
    return run_cloud_sync(database, session, false);
}

void store_cloud_sync_outcome(const Result<CloudSyncSummary>& outcome, bool manual, bool full_pull) {
    if (outcome) {
        // fetch_add returns the old count, so the first success gets number 1.
        const std::uint64_t seq = g_success_count.fetch_add(1) + 1;
        std::string now = utc_now_rfc3339();
        std::lock_guard lock(g_state_mutex);
        g_state.last_success_seq = seq;
        g_state.last_success_at = std::move(now);
        g_state.last_summary = *outcome;
        g_state.last_error.reset();
        if (!manual)
            g_state.unannounced_renumberings.insert(g_state.unannounced_renumberings.end(),
                                                    outcome->renumbered_codes.begin(),
                                                    outcome->renumbered_codes.end());
        if (manual) {
            // The panel names a manual run's rows itself.
            g_state.announced_set_aside = outcome->set_aside_rows;
            g_state.unannounced_set_aside.clear();
        } else if (outcome->set_aside_rows != g_state.announced_set_aside) {
            // The whole set is compared. Runs setting aside {A}, {A}, {A, B} announce {A},
            // nothing, then {A, B}; an empty run in between resets the memory, so A would be
            // announced again.
            g_state.announced_set_aside = outcome->set_aside_rows;
            g_state.unannounced_set_aside = outcome->set_aside_rows;
        }
    } else {
        std::lock_guard lock(g_state_mutex);
        // The last summary and success time stay as they were, so a status can show an error
        // beside the last good run.
        g_state.last_error = outcome.error().message;
    }
    std::lock_guard lock(g_state_mutex);
    g_state.last_run_manual = manual;
    g_state.last_run_full_pull = full_pull;
}

std::vector<RenumberedDocumentCode> take_unannounced_renumberings() {
    std::lock_guard lock(g_state_mutex);
    // Taking empties the list, so each renumbering is handed out once; until then, automatic runs
    // keep adding to it.
    return std::exchange(g_state.unannounced_renumberings, {});
}

SetAsideRows take_unannounced_set_aside_rows() {
    std::lock_guard lock(g_state_mutex);
    return std::exchange(g_state.unannounced_set_aside, {});
}

void record_account_lock_notice(std::string text) {
    std::lock_guard lock(g_state_mutex);
    // Only the latest notice is kept, unlike the unkept edits below, which pile up with their user
    // id until taken.
    g_state.account_lock_notice = std::move(text);
}

std::optional<std::string> take_account_lock_notice() {
    std::lock_guard lock(g_state_mutex);
    return std::exchange(g_state.account_lock_notice, std::nullopt);
}

void record_unkept_edit_notices(const std::string& user_id, const std::vector<std::string>& texts) {
    std::lock_guard lock(g_state_mutex);
    for (const std::string& text : texts) g_state.unkept_edits.push_back({user_id, text});
}

std::vector<UnkeptEditNotice> take_unkept_edit_notices() {
    std::lock_guard lock(g_state_mutex);
    return std::exchange(g_state.unkept_edits, {});
}

CloudSyncStatus read_cloud_sync_status() {
    std::lock_guard lock(g_state_mutex);
    CloudSyncStatus s;
    s.last_summary = g_state.last_summary;
    s.last_success_at = g_state.last_success_at;
    s.last_error = g_state.last_error;
    s.success_count = g_success_count.load();
    s.worker_running = g_state.worker_running;
    s.rerun_requested = g_state.rerun_requested;
    s.last_run_manual = g_state.last_run_manual;
    s.last_run_full_pull = g_state.last_run_full_pull;
    return s;
}

void shutdown_cloud_auto_sync() {
    std::unique_lock lock(g_state_mutex);
    g_shutting_down = true;
    g_state.pending_database.reset();
    g_state.rerun_requested = false;
    g_wake.notify_all();
    // Released during the abort so that the worker can take the lock and finish. The wait
    // afterwards lasts at most two seconds, and the quit flag stays set, so later requests return
    // without starting anything.
    lock.unlock();
    abort_cloud_transfers();
    lock.lock();
    g_worker_ended.wait_for(lock, std::chrono::seconds(2), [] { return g_live_workers == 0; });
}

void set_auto_sync_thread_starter_for_tests(AutoSyncThreadStarter starter) {
    std::lock_guard lock(g_state_mutex);
    g_starter = std::move(starter);
}

void reset_cloud_auto_sync_for_tests() {
    std::unique_lock lock(g_state_mutex);
    g_shutting_down = true;
    g_wake.notify_all();
    // The old worker must be gone before the state is replaced and the quit flag cleared, or it
    // would carry on with the fresh state.
    g_worker_ended.wait_for(lock, std::chrono::seconds(5), [] { return g_live_workers == 0; });
    g_state = AutoSyncState{};
    g_shutting_down = false;
    g_success_count.store(0);
    resume_cloud_transfers_for_tests();
}

}  // namespace zarem::cloud
