/*
 * Keeps the Realtime connection alive from one background thread, driven by a process-wide slot
 * that holds the registered database and a generation number. Setting a listener advances the
 * generation and wakes the worker, which reads settings, slot and session afresh on each turn,
 * then idles, connects or backs off. Waits compare the generation read at the start of the turn,
 * so a change made in the meantime ends them at once. Shutdown raises the quit flags, wakes the
 * waits and gives the worker two seconds to end.
 */
#include "cloud/realtime/realtime_client.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "cloud/realtime/realtime_socket.h"
#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "utils/text.h"

namespace zarem::cloud {

std::atomic<bool> realtime_connected{false};
std::atomic<std::uint64_t> realtime_connected_generation{0};

namespace {

using Clock = std::chrono::steady_clock;

// One process-wide record. Allocated once and never freed: a worker still
// running while the process exits must not find it destroyed.
struct Slot {
    // Guards the registration, the worker's state, the thread and the starter. The settings have
    // their own mutex below, so reading them does not involve this one.
    std::mutex mutex;
    std::condition_variable changed;  // the registration changed, or quit
    std::optional<db::SharedDatabase> database;
    std::uint64_t generation = 0;
    bool worker_started = false;

    // Our own additions: the quit, and the thread to join at quit.
    bool quit = false;
    // Unlike worker_started, which stays true after the worker has ended, this goes false when the
    // thread's body finishes. Shutdown waits on it.
    bool worker_running = false;
    std::condition_variable worker_ended;
    std::thread thread;
    RealtimeThreadStarter starter;

    std::mutex settings_mutex;
    RealtimeSettings settings;
};

Slot& slot() {
    static Slot* s = new Slot;
    return *s;
}

// The same fact as Slot::quit, readable without the slot lock. Waiters test the one in the slot,
// under the mutex that their condition variable uses.
std::atomic<bool> g_quit{false};

// Stopping at the maximum matters because zero has a meaning for both counters: a wrap would
// restart the back-off table or make a repeated token refusal look like the first.
std::uint64_t saturating_increment(std::uint64_t n) {
    return n == std::numeric_limits<std::uint64_t>::max() ? n : n + 1;
}

}  // namespace

bool realtime_quit_requested() { return g_quit.load(); }

RealtimeSettings realtime_settings() {
    Slot& s = slot();
    std::lock_guard lock(s.settings_mutex);
    return s.settings;
}

void set_realtime_settings(RealtimeSettings settings) {
    Slot& s = slot();
    std::lock_guard lock(s.settings_mutex);
    s.settings = std::move(settings);
}

void set_realtime_listener(std::optional<db::SharedDatabase> database) {
    Slot& s = slot();
    // Must be read before the move below: an optional that has been moved from still reports that
    // it holds a value.
    const bool none = !database;
    std::optional<db::SharedDatabase> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::exchange(s.database, std::move(database));
        ++s.generation;
    }
    if (none) realtime_connected.store(false);
    s.changed.notify_all();
    // `old` goes here, outside the lock: it may be the last reference.
}

// Both fields are copied under one lock, so the generation belongs to the database returned with
// it.
RealtimeListener current_realtime_listener() {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    return RealtimeListener{s.database, s.generation};
}

void wait_realtime_listener_change(std::uint64_t generation, std::chrono::milliseconds timeout) {
    Slot& s = slot();
    std::unique_lock lock(s.mutex);
    const auto start = Clock::now();
    // The loop absorbs spurious wake-ups and waits only for what remains: woken after 12 s of a 30
    // s timeout, it waits another 18 s. A generation that is already different returns without
    // waiting, so a change made before the call is not missed.
    while (s.generation == generation && !s.quit) {
        const auto elapsed = Clock::now() - start;
        if (elapsed >= timeout) return;
        s.changed.wait_for(lock, timeout - elapsed);
    }
}

bool start_realtime_worker() {
    Slot& s = slot();
    RealtimeThreadStarter starter;
    {
        std::lock_guard lock(s.mutex);
        if (s.worker_started) return true;
        // Claimed under the lock before the thread exists, so two callers at once cannot both
        // create one. The starter is called after the lock is released, because the body takes
        // this same non-recursive mutex when it ends.
        s.worker_started = true;
        s.worker_running = true;
        starter = s.starter;
    }
    auto body = [] {
        run_realtime_worker();
        Slot& slot_ref = slot();
        std::lock_guard lock(slot_ref.mutex);
        slot_ref.worker_running = false;
        slot_ref.worker_ended.notify_all();
    };
    bool started = false;
    if (starter) {
        started = starter(body);
    } else {
        try {
            std::thread t([body] {
                pthread_setname_np(pthread_self(), kRealtimeThreadOsName);
                body();
            });
            std::lock_guard lock(s.mutex);
            s.thread = std::move(t);
            started = true;
        } catch (const std::system_error&) {
            started = false;
        }
    }
    // Undoing both flags lets a later call try again and keeps shutdown from waiting for a worker
    // that does not exist.
    if (!started) {
        std::lock_guard lock(s.mutex);
        s.worker_started = false;
        s.worker_running = false;
    }
    return started;
}

bool shutdown_realtime_worker() {
    Slot& s = slot();
    std::unique_lock lock(s.mutex);
    // Set under the mutex, so a waiter cannot test the flag, miss the notification and then sleep
    // on.
    s.quit = true;
    g_quit.store(true);
    s.changed.notify_all();
    // The wait releases the mutex, which the worker needs to report its end. With no worker
    // running it returns true at once.
    const bool ended = s.worker_ended.wait_for(lock, std::chrono::seconds(2), [&] { return !s.worker_running; });
    std::thread thread = std::move(s.thread);
    lock.unlock();
    if (thread.joinable()) {
        // A std::thread that is destroyed while still joinable terminates the process, so it has
        // to be joined or detached. After a second call, or with a test starter, there is no
        // thread here and both are skipped.
        if (ended)
            thread.join();
        else
            thread.detach();
    }
    realtime_connected.store(false);
    return ended;
}

void set_realtime_thread_starter_for_tests(RealtimeThreadStarter starter) {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    s.starter = std::move(starter);
}

void reset_realtime_for_tests() {
    (void)shutdown_realtime_worker();
    Slot& s = slot();
    std::optional<db::SharedDatabase> old;
    {
        std::lock_guard lock(s.mutex);
        old = std::move(s.database);
        s.database.reset();
        // Advanced rather than set back to zero, so a generation remembered from before the reset
        // does not match the new state.
        ++s.generation;
        s.worker_started = false;
        s.worker_running = false;
        s.quit = false;
        s.starter = {};
    }
    g_quit.store(false);
    realtime_connected.store(false);
    set_realtime_settings(RealtimeSettings{});
}

std::chrono::milliseconds realtime_backoff_base(const RealtimeSettings& settings, std::uint64_t attempt) {
    const std::uint64_t last = settings.backoff.size() - 1;
    return settings.backoff[static_cast<std::size_t>(std::min(attempt, last))];
}

std::chrono::milliseconds realtime_backoff_jitter(std::uint32_t pid, std::uint64_t attempt, std::uint64_t modulus_ms) {
    // Guards the modulo below against division by zero and so doubles as the way to switch jitter
    // off. Otherwise, pid 1000 at attempt 2 with modulus 500 gives (31000 + 274) % 500 = 274 ms.
    if (modulus_ms == 0) return std::chrono::milliseconds{0};
    const std::uint64_t value = static_cast<std::uint64_t>(pid) * 31u + attempt * 137u;
    return std::chrono::milliseconds{static_cast<std::int64_t>(value % modulus_ms)};
}

Result<std::string> build_realtime_websocket_url(std::string_view project_url, std::string_view publishable_key) {
    const std::string url = ZTRY(validate_supabase_project_url(project_url));
    // The lower-case copy serves only the scheme test; the address itself is cut from the URL as
    // validated.
    const std::string lower = ascii_lower(url);
    std::string base;
    if (lower.starts_with("https://"))
        base = "wss://" + url.substr(8);
    else if (lower.starts_with("http://"))
        base = "ws://" + url.substr(7);
    else
        return fail(fmt::format("Giao thức Project URL không hỗ trợ WebSocket Realtime: {}", url));
    // Percent-encoding keeps a character such as "&" in the key from starting another query
    // parameter.
    return base + "/realtime/v1/websocket?apikey=" + percent_encode_url_component(trim_text(publishable_key)) +
           "&vsn=1.0.0";
}

void run_realtime_worker() {
    const auto pid = static_cast<std::uint32_t>(::getpid());
    std::uint64_t attempt = 0;
    bool was_connected = false;
    // Token refusals since the last acknowledged join: only the first one
    // after a successful refresh reconnects at once, so a server that keeps
    // refusing fresh tokens is not hammered in a loop.
    std::uint64_t token_refusals = 0;

    while (!realtime_quit_requested()) {
        const RealtimeSettings settings = realtime_settings();
        const RealtimeListener listener = current_realtime_listener();
        const CloudSession session = load_cloud_session();

        // The missing-database test must come first, since the next one dereferences it.
        const bool idle = !listener.database || db::is_offline_database_attached(listener.database->path) ||
                          !is_cloud_online_mode(session) || !has_cloud_sign_in(session) ||
                          is_blank(session.project_url) || is_blank(session.publishable_key);
        if (idle) {
            realtime_connected.store(false);
            // Forgetting the earlier connection means the first join after an idle spell asks for
            // no catch-up sync.
            was_connected = false;
            attempt = 0;
            token_refusals = 0;
            // Only the registration or quit wakes this wait. A change in the session alone is
            // noticed when idle_wait runs out, 30 s by default.
            wait_realtime_listener_change(listener.generation, settings.idle_wait);
            continue;
        }

        auto url = build_realtime_websocket_url(session.project_url, session.publishable_key);
        if (!url) {
            // A refused project URL: no attempt, and the counter stays.
            realtime_connected.store(false);
            wait_realtime_listener_change(listener.generation, settings.idle_wait);
            continue;
        }

        bool joined = false;
        const RealtimeConnectionRequest request{std::move(*url),   session.access_token,   session.project_url,
                                                session.user_id,   *listener.database, listener.generation};
        const Result<RealtimeConnectionEnd> end = run_realtime_connection(request, joined, was_connected);
        realtime_connected.store(false);
        // Only an acknowledged join clears the counters. A server that accepts the socket but
        // refuses the join keeps moving up the back-off table.
        if (joined) {
            attempt = 0;
            token_refusals = 0;
        }
        if (realtime_quit_requested()) break;

        if (end && *end == RealtimeConnectionEnd::Reconnect) {
            attempt = 0;
            continue;
        }
        if (end && *end == RealtimeConnectionEnd::RefreshToken) {
            // The refresh stores only the new tokens into the session as it
            // is now; a sign-out made meanwhile stays.
            CloudSession refreshed = session;
            if (refresh_cloud_session_token(refreshed)) {
                // The first refusal reconnects at once with the new token. If that is refused too,
                // the token is refreshed again but control falls through to the back-off, starting
                // at 1 s plus jitter.
                const bool first = token_refusals == 0;
                token_refusals = saturating_increment(token_refusals);
                if (first) {
                    attempt = 0;
                    continue;
                }
            }
        }

        // Back-off: a failed connection, a refused refresh, or a repeated
        // token refusal. Any change of the registration ends the wait.
        const auto delay = realtime_backoff_base(settings, attempt) +
                           realtime_backoff_jitter(pid, attempt, settings.jitter_modulus_ms);
        // Raised after the delay is computed, so the default waits run 1, 2, 5, 15 and then 30 s,
        // each with up to 499 ms of jitter.
        attempt = saturating_increment(attempt);
        if (settings.on_backoff) settings.on_backoff(delay);
        wait_realtime_listener_change(listener.generation, delay);
    }
    realtime_connected.store(false);
}

}  // namespace zarem::cloud
