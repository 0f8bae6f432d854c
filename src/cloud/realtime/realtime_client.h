#pragma once
// The Realtime client: one WebSocket connection to the project's Realtime
// service, listening on the channel "realtime:zarem:sync" while the shell has
// registered a database in the listener slot. A change signal on the channel
// asks the automatic sync for a run; the client itself never reads or writes
// business data. Its only outputs are those requests and `realtime_connected`.
//
// The worker thread serves the slot: it idles while nothing is registered (or
// the session is Offline, signed out, or without a project), connects when
// there is something to listen for, and after a connection ends connects
// again at once, refreshes the token first, or waits with back-off. Any
// change of the registration ends a wait at once and closes an open
// connection at its next session check.
//
// Neither the URL (it carries the key) nor a token nor a refusal's reason is
// ever logged, shown or stored: the worker drops every error after its wait.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::cloud {

// The thread's logical name; the operating system's name is cut to its
// 15-byte limit.
inline constexpr const char* kRealtimeThreadName = "zarem-realtime-ws";
inline constexpr const char* kRealtimeThreadOsName = "zarem-realtime";

// True from a connection's acknowledged join until that connection ends;
// false while idle and whenever the registration is cleared. Read without
// the slot lock.
extern std::atomic<bool> realtime_connected;
// The registration generation that connection joined under, stored before
// `realtime_connected` turns true. Right after a change of the registration
// the old connection still runs until its next session check; this tells
// the two apart.
extern std::atomic<std::uint64_t> realtime_connected_generation;

// How a connection that did not fail ended.
enum class RealtimeConnectionEnd {
    Reconnect,     // registration, mode, sign-in, project or user changed: at once
    RefreshToken,  // the join was refused for a token reason: refresh, then connect
    Backoff,       // anything else: wait, then connect
};

// Every timing of the client, with its production values. Tests shrink them
// and replace the sync request to count what the channel asks for.
struct RealtimeSettings {
    std::chrono::milliseconds idle_wait{30'000};
    std::array<std::chrono::milliseconds, 5> backoff{std::chrono::milliseconds{1'000}, std::chrono::milliseconds{2'000},
                                                     std::chrono::milliseconds{5'000}, std::chrono::milliseconds{15'000},
                                                     std::chrono::milliseconds{30'000}};
    // The jitter is (pid × 31 + attempt × 137) modulo this many milliseconds.
    std::uint64_t jitter_modulus_ms = 500;
    std::chrono::milliseconds connect_timeout{10'000};  // per address
    std::chrono::milliseconds io_timeout{10'000};       // handshakes and every send
    std::chrono::milliseconds read_turn{500};           // one read: the loop's turn
    // A close frame is sent and its answer awaited this long at most.
    std::chrono::milliseconds close_wait{1'000};
    std::chrono::milliseconds session_check{2'000};
    std::chrono::milliseconds heartbeat{25'000};
    std::chrono::milliseconds silence_limit{65'000};
    std::chrono::milliseconds pulse_sync_delay{120};
    // What a change signal or a catch-up asks for; empty: request_cloud_auto_sync.
    std::function<void(const db::SharedDatabase&, std::chrono::milliseconds)> request_sync;
    // The loop's clock; empty: the steady clock.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Told each back-off delay before the worker waits it (tests observe the
    // table); empty: nothing.
    std::function<void(std::chrono::milliseconds)> on_backoff;
};
// Process-wide; read by the worker at each step.
RealtimeSettings realtime_settings();
void set_realtime_settings(RealtimeSettings settings);

// --- The listener slot

// Registers `database` (listen, and let every run the channel triggers work
// on it) or none (do not listen). Advances the generation whatever the value;
// none also forces `realtime_connected` false. Wakes every waiter.
void set_realtime_listener(std::optional<db::SharedDatabase> database);

struct RealtimeListener {
    std::optional<db::SharedDatabase> database;
    std::uint64_t generation = 0;
};
RealtimeListener current_realtime_listener();

// Returns once the slot's generation differs from `generation` or `timeout`
// has passed (or the client shuts down). Callers read the slot again.
void wait_realtime_listener_change(std::uint64_t generation, std::chrono::milliseconds timeout);

// Starts the worker thread once per process; true when it runs. A thread
// that cannot be created leaves the slot as if never started.
bool start_realtime_worker();
// The thread's body.
void run_realtime_worker();

// At quit: waits end, an open connection is cut, and the thread is joined
// (at most about two seconds; a thread still stuck then is left detached).
// Returns whether the worker ended in time.
bool shutdown_realtime_worker();

// --- Rules of the worker, exposed for their tests

// The back-off table entry for `attempt` (from the fifth on, the last one).
std::chrono::milliseconds realtime_backoff_base(const RealtimeSettings& settings, std::uint64_t attempt);
// (pid × 31 + attempt × 137) mod modulus, unsigned 64-bit with wrap-around.
std::chrono::milliseconds realtime_backoff_jitter(std::uint32_t pid, std::uint64_t attempt,
                                                  std::uint64_t modulus_ms = 500);

// The socket URL for a stored project URL and publishable key:
// "wss://…" for https, "ws://…" for the loopback http the URL rule admits,
// then "/realtime/v1/websocket?apikey=<key, percent-encoded>&vsn=1.0.0".
Result<std::string> build_realtime_websocket_url(std::string_view project_url, std::string_view publishable_key);

// One connection: opens the socket (name resolution, TCP, TLS for wss, the
// WebSocket upgrade) and runs the channel on it until it ends. `joined` and
// `was_connected` are the worker's flags, which the channel may set.
struct RealtimeConnectionRequest {
    std::string url;
    std::string access_token;
    std::string project_url;
    std::string user_id;
    db::SharedDatabase database;
    std::uint64_t generation = 0;
};
Result<RealtimeConnectionEnd> run_realtime_connection(const RealtimeConnectionRequest& request, bool& joined,
                                                      bool& was_connected);

// Tests: how the worker thread is created (false: it could not be); empty
// restores the real thread. And a fresh client after the worker has ended:
// slot cleared, flags false, settings back to their defaults.
using RealtimeThreadStarter = std::function<bool(std::function<void()> body)>;
void set_realtime_thread_starter_for_tests(RealtimeThreadStarter starter);
void reset_realtime_for_tests();

}  // namespace zarem::cloud
