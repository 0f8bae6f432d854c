// What a received text frame of the Realtime channel means. The frame is
// the server's (or whatever answers in its place): any text, any size.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/realtime/realtime_channel.h"
#include "models/json_strict.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::cloud {

namespace {

// A key of the top level as text; anything else counts as absent.
std::optional<std::string> string_at(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool names_token_problem(std::string_view reason) {
    const std::string lower = ascii_lower(reason);
    for (const char* needle : {"jwt", "expired", "token", "unauthorized", "401"})
        if (lower.find(needle) != std::string::npos) return true;
    return false;
}

}  // namespace

RealtimeEvent classify_realtime_frame(std::string_view text) {
    RealtimeEvent out;
    const auto msg = parse_json_within_depth(text);
    if (msg.is_discarded() || !msg.is_object()) return out;
    const std::string topic = string_at(msg, "topic").value_or("");
    const std::string event = string_at(msg, "event").value_or("");
    const std::optional<std::string> ref = string_at(msg, "ref");
    // Heartbeat replies come on "phoenix" and end here.
    if (topic != kRealtimeTopic) return out;

    if (event == "phx_reply") {
        // Replies to token updates carry their own references.
        if (!ref || *ref != kRealtimeJoinRef) return out;
        const auto payload = msg.find("payload");
        if (payload != msg.end() && payload->is_object()) {
            const auto status = payload->find("status");
            if (status != payload->end() && status->is_string() &&
                equals_ignore_ascii_case(status->get<std::string>(), "ok")) {
                out.kind = RealtimeEvent::Kind::JoinOk;
                return out;
            }
        }
        out.kind = RealtimeEvent::Kind::JoinRejected;
        out.reason = "unknown";
        if (payload != msg.end() && payload->is_object()) {
            const auto response = payload->find("response");
            if (response != payload->end()) {
                const auto reason = response->is_object() ? response->find("reason") : response->end();
                if (response->is_object() && reason != response->end() && reason->is_string())
                    out.reason = reason->get<std::string>();
                else
                    out.reason = response->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            }
        }
        out.auth_error = names_token_problem(out.reason);
        // A whole frame may stand in for the reason: it goes no further as it came.
        out.reason = shown_excerpt(out.reason, kRealtimeReasonMaxChars);
        return out;
    }
    if (event == "broadcast" || event == "db_pulse") {
        out.kind = RealtimeEvent::Kind::Pulse;
        return out;
    }
    if (event == "phx_error" || event == "phx_close") out.kind = RealtimeEvent::Kind::ChannelClosed;
    return out;
}

}  // namespace zarem::cloud
