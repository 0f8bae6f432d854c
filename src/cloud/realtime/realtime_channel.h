#pragma once
// The Phoenix channel protocol run on an open Realtime socket: the join of
// "realtime:zarem:sync", token updates, heartbeats, the session check every
// few seconds, and what each received frame means. The socket is behind a
// small interface so the loop can be driven by a scripted socket and clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cloud/realtime/realtime_client.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr const char* kRealtimeTopic = "realtime:zarem:sync";
inline constexpr const char* kRealtimeJoinRef = "1";
inline constexpr const char* kRealtimeJoinSendFailed = "Không gửi được gói phx_join lên Supabase Realtime";

// Sent messages, compact JSON with their keys in protocol order.
std::string build_realtime_join_frame(std::string_view access_token);
std::string build_realtime_token_frame(std::string_view access_token, std::uint64_t ref);
std::string build_realtime_heartbeat_frame(std::uint64_t ref);

// One received text frame, classified (realtime_frames.cpp).
inline constexpr std::size_t kRealtimeReasonMaxChars = 240;
struct RealtimeEvent {
    enum class Kind { Ignore, JoinOk, JoinRejected, Pulse, ChannelClosed };
    Kind kind = Kind::Ignore;
    std::string reason;       // JoinRejected only, UTF-8 and cut short; never shown or stored
    bool auth_error = false;  // the reason names a token or authorisation problem
};
RealtimeEvent classify_realtime_frame(std::string_view text);

// What one read gave.
struct RealtimeFrame {
    enum class Kind { Text, Ping, Pong, Binary, Closed, TimedOut, Failed };
    Kind kind = Kind::TimedOut;
    std::string text;
};

class RealtimeSocket {
public:
    virtual ~RealtimeSocket() = default;
    // One text frame, bounded by the write limit.
    virtual Status send_text(const std::string& text) = 0;
    // Waits at most `wait` for one frame; a ping is answered by the socket.
    virtual RealtimeFrame read_frame(std::chrono::milliseconds wait) = 0;
    // A close frame without code or reason; the outcome is ignored.
    virtual void close() = 0;
};

// Who the connection was opened for.
struct RealtimeChannelIdentity {
    std::string project_url;
    std::string user_id;
    db::SharedDatabase database;
    std::uint64_t generation = 0;
};

// Runs the channel until the connection ends; an error only when the join
// cannot be sent. `joined` and `was_connected` are the worker's flags.
Result<RealtimeConnectionEnd> run_realtime_channel(RealtimeSocket& socket, const std::string& access_token,
                                                   const RealtimeChannelIdentity& identity, bool& joined,
                                                   bool& was_connected, const RealtimeSettings& settings);

}  // namespace zarem::cloud
