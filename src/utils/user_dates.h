#pragma once
// Dates typed by users: the only way such dates enter the system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarem {

// "YYYY-MM-DD" for a date written year-month-day or day-month-year with "/",
// "-" or "." between the parts and a four-digit year; anything after a blank
// or a capital "T" is ignored; none for anything else or an impossible date.
std::optional<std::string> parse_user_date_input(std::string_view text);

// The date `days` after the typed date (today when it does not parse); a
// count beyond ±7,304,484 days or a result outside years 0..9999 leaves the
// start date unchanged. Today comes from the installed clock.
std::string add_days_to_date_text(std::string_view text, std::int64_t days);

}  // namespace zarem
