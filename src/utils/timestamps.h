#pragma once
// UTC time stamps (RFC 3339, always "Z") and event identifiers. The sync
// decides between a local and a remote version of a row by comparing the
// instants these texts denote, never the texts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarem {

struct Instant {
    std::int64_t seconds = 0;  // since 1970-01-01T00:00:00Z
    std::int32_t nanos = 0;    // 0..999'999'999
    auto operator<=>(const Instant&) const = default;
};

// The current time from the installed clock, e.g. 2026-12-25T19:17:06.5Z.
std::string utc_now_rfc3339();
std::string format_rfc3339_utc(std::chrono::system_clock::time_point tp);
std::string format_rfc3339_utc(Instant instant);

// 32 lower-case hex digits, unique per call across threads and processes.
std::string new_event_id();

std::optional<Instant> parse_timestamp_text(std::string_view text);
bool is_timestamp_newer(std::string_view a, std::string_view b);
bool is_timestamp_not_newer(std::string_view a, std::string_view b);

}  // namespace zarem
