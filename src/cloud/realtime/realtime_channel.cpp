/*
 * Joins the sync channel on a socket that is already open, then loops on one thread until the
 * connection has to end. A turn runs the session check, the heartbeat and the silence limit in
 * that order, then waits briefly for one frame and acts on what classify_realtime_frame makes of
 * it. An acknowledged join publishes the generation and the connected flag, and from then on
 * pulses become sync requests. The return value tells run_realtime_worker how to go on: reconnect
 * at once, refresh the token first, or back off.
 */
#include "cloud/realtime/realtime_channel.h"

#include <string>

#include <nlohmann/json.hpp>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "utils/text.h"

namespace zarem::cloud {

namespace {

using nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Padding or ASCII case alone must not count as another project or user, since a difference here
// cuts a working connection.
bool same_ignoring_case_trimmed(std::string_view a, std::string_view b) {
    return equals_ignore_ascii_case(trim_text(a), trim_text(b));
}

}  // namespace

// ordered_json keeps insertion order, so the order of these assignments is the key order on the
// wire. The reference set here is the one classify_realtime_frame looks for in a reply to tell the
// join's answer from others.
std::string build_realtime_join_frame(std::string_view access_token) {
    ordered_json config = ordered_json::object();
    config["private"] = true;
    config["broadcast"] = ordered_json::object();
    config["broadcast"]["ack"] = false;
    config["broadcast"]["self"] = false;
    config["presence"] = ordered_json::object();
    config["presence"]["key"] = "";
    config["postgres_changes"] = ordered_json::array();
    ordered_json payload = ordered_json::object();
    payload["config"] = std::move(config);
    payload["access_token"] = std::string(access_token);
    ordered_json frame = ordered_json::object();
    frame["topic"] = kRealtimeTopic;
    frame["event"] = "phx_join";
    frame["payload"] = std::move(payload);
    frame["ref"] = kRealtimeJoinRef;
    frame["join_ref"] = kRealtimeJoinRef;
    // Tokens are UTF-8 from our own file; a stray byte must not throw here.
    return frame.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string build_realtime_token_frame(std::string_view access_token, std::uint64_t ref) {
    ordered_json frame = ordered_json::object();
    frame["topic"] = kRealtimeTopic;
    frame["event"] = "access_token";
    frame["payload"] = ordered_json::object();
    frame["payload"]["access_token"] = std::string(access_token);
    frame["ref"] = std::to_string(ref);
    return frame.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// The reply arrives on the "phoenix" topic and is classified as Ignore, yet it still counts as
// received traffic. On a quiet channel that is what keeps the silence limit from being reached.
std::string build_realtime_heartbeat_frame(std::uint64_t ref) {
    ordered_json frame = ordered_json::object();
    frame["topic"] = "phoenix";
    frame["event"] = "heartbeat";
    frame["payload"] = ordered_json::object();
    frame["ref"] = std::to_string(ref);
    return frame.dump();
}

Result<RealtimeConnectionEnd> run_realtime_channel(RealtimeSocket& socket, const std::string& access_token,
                                                   const RealtimeChannelIdentity& identity, bool& joined,
                                                   bool& was_connected, const RealtimeSettings& settings) {
    const auto now = [&] { return settings.now ? settings.now() : Clock::now(); };
    const auto request_sync = [&] {
        if (settings.request_sync)
            settings.request_sync(identity.database, settings.pulse_sync_delay);
        else
            request_cloud_auto_sync(identity.database, settings.pulse_sync_delay);
    };

    if (auto sent = socket.send_text(build_realtime_join_frame(access_token)); !sent)
        return fail(kRealtimeJoinSendFailed, sent.error().full_text());

    std::string current_token = access_token;
    Clock::time_point last_session_check = now();
    Clock::time_point last_heartbeat = last_session_check;
    Clock::time_point last_received = last_session_check;
    // The join used reference "1", so later messages count from 2. A token update sent with "1"
    // would have its reply taken for the join's answer.
    std::uint64_t counter = 2;
    bool joined_here = false;

    while (true) {
        const Clock::time_point turn = now();

        if (turn - last_session_check >= settings.session_check) {
            const RealtimeListener listener = current_realtime_listener();
            const CloudSession session = load_cloud_session();
            // The generation is compared, not the database, so registering the same database again
            // also ends this connection. When the cause is a sign-out or offline mode, the worker
            // reconnects at once but finds itself idle on its next turn.
            if (!listener.database || listener.generation != identity.generation ||
                db::is_offline_database_attached(listener.database->path) || !is_cloud_online_mode(session) ||
                !has_cloud_sign_in(session)) {
                socket.close();
                return RealtimeConnectionEnd::Reconnect;
            }
            if (!same_ignoring_case_trimmed(session.project_url, identity.project_url) ||
                !same_ignoring_case_trimmed(session.user_id, identity.user_id)) {
                socket.close();
                return RealtimeConnectionEnd::Reconnect;
            }
            // A token that changes before the join is acknowledged is not lost: current_token
            // keeps the old value, so the first session check after the join sends the new one.
            // Updating current_token only after a successful send keeps the same token from being
            // sent twice.
            if (joined_here && !session.access_token.empty() && session.access_token != current_token) {
                if (!socket.send_text(build_realtime_token_frame(session.access_token, counter)))
                    return RealtimeConnectionEnd::Backoff;
                ++counter;
                current_token = session.access_token;
            }
            last_session_check = turn;
        }

        if (turn - last_heartbeat >= settings.heartbeat) {
            if (!socket.send_text(build_realtime_heartbeat_frame(counter))) return RealtimeConnectionEnd::Backoff;
            ++counter;
            last_heartbeat = turn;
        }

        // With the default timings, a silent server has missed the heartbeats of about 25 s and 50
        // s when the limit of 65 s ends the connection.
        if (turn - last_received >= settings.silence_limit) {
            socket.close();
            return RealtimeConnectionEnd::Backoff;
        }

        // The read blocks for at most read_turn, which bounds how late the timed checks above can
        // run. A timeout leaves last_received alone, so quiet turns add up towards the silence
        // limit.
        RealtimeFrame frame = socket.read_frame(settings.read_turn);
        switch (frame.kind) {
            case RealtimeFrame::Kind::TimedOut: continue;
            case RealtimeFrame::Kind::Closed:
            case RealtimeFrame::Kind::Failed: return RealtimeConnectionEnd::Backoff;
            case RealtimeFrame::Kind::Ping:
            case RealtimeFrame::Kind::Pong:
            case RealtimeFrame::Kind::Binary: last_received = now(); continue;
            case RealtimeFrame::Kind::Text: break;
        }
        last_received = now();
        const RealtimeEvent event = classify_realtime_frame(frame.text);
        switch (event.kind) {
            case RealtimeEvent::Kind::JoinOk:
                // A repeated acknowledgement must change nothing: was_connected is true by now, so
                // it would ask for a catch-up sync that nobody needs.
                if (joined_here) break;
                joined = true;
                realtime_connected_generation.store(identity.generation);
                realtime_connected.store(true);
                // A re-join after a lost connection catches up on what was missed.
                if (was_connected) request_sync();
                // Set only after the test above, so the first join asks for no catch-up. The flag
                // belongs to the worker and outlives this connection, while joined_here starts
                // false on each one.
                was_connected = true;
                joined_here = true;
                break;
            case RealtimeEvent::Kind::JoinRejected:
                socket.close();
                return event.auth_error ? RealtimeConnectionEnd::RefreshToken : RealtimeConnectionEnd::Backoff;
            case RealtimeEvent::Kind::Pulse:
                // A signal that arrives while this machine pushes may be its
                // own echo or a colleague's change: the two cannot be told
                // apart, so it always asks. During a run the request becomes
                // one more run after it, whose pull brings the colleague's
                // rows; an echo costs only that one pull.
                if (joined_here) request_sync();
                break;
            case RealtimeEvent::Kind::ChannelClosed: socket.close(); return RealtimeConnectionEnd::Backoff;
            case RealtimeEvent::Kind::Ignore: break;
        }
    }
}

}  // namespace zarem::cloud
