#pragma once
// The one source of "now" for the whole program. Document codes, aging,
// reservation expiry and every stored time stamp read it, so tests can fix
// the date and time by installing their own clock.
#include <chrono>
#include <memory>
#include <string>

namespace zarem {

struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point utc_now() const = 0;
    // The wall-clock time in the user's time zone at `utc`.
    virtual LocalDateTime local_at(std::chrono::system_clock::time_point utc) const = 0;
};

// The clock in use; the system clock unless a test installed another.
std::shared_ptr<const Clock> current_clock();
// Installs a clock (nullptr restores the system clock).
void set_clock(std::shared_ptr<const Clock> clock);

// Local date "%Y-%m-%d".
std::string today_date_text();
// Local date and time "%Y-%m-%d %H:%M:%S".
std::string now_local_datetime_text();
// Local date as eight digits "%Y%m%d", the date part of document codes.
std::string today_compact_date_text();

// A clock fixed at a UTC instant with a fixed offset for local time.
class FixedClock : public Clock {
public:
    FixedClock(std::chrono::system_clock::time_point utc, std::chrono::seconds local_offset)
        : utc_(utc), offset_(local_offset) {}
    std::chrono::system_clock::time_point utc_now() const override { return utc_; }
    LocalDateTime local_at(std::chrono::system_clock::time_point utc) const override;
    void set(std::chrono::system_clock::time_point utc) { utc_ = utc; }
    void advance(std::chrono::nanoseconds by) { utc_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by); }

private:
    std::chrono::system_clock::time_point utc_;
    std::chrono::seconds offset_;
};

}  // namespace zarem
