#include "utils/clock.h"

#include <ctime>
#include <mutex>

#include <fmt/format.h>

namespace zarem {
namespace {

class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point utc_now() const override {
        return std::chrono::system_clock::now();
    }
    LocalDateTime local_at(std::chrono::system_clock::time_point utc) const override {
        std::time_t t = std::chrono::system_clock::to_time_t(utc);
        std::tm tm{};
        localtime_r(&t, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    }
};

std::mutex& clock_mutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<const Clock>& clock_slot() {
    static std::shared_ptr<const Clock> slot = std::make_shared<SystemClock>();
    return slot;
}

LocalDateTime local_now() {
    auto c = current_clock();
    return c->local_at(c->utc_now());
}

}  // namespace

std::shared_ptr<const Clock> current_clock() {
    std::lock_guard lock(clock_mutex());
    return clock_slot();
}

void set_clock(std::shared_ptr<const Clock> clock) {
    std::lock_guard lock(clock_mutex());
    clock_slot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

LocalDateTime FixedClock::local_at(std::chrono::system_clock::time_point utc) const {
    using namespace std::chrono;
    auto local = floor<seconds>(utc) + offset_;
    auto days = floor<std::chrono::days>(local);
    year_month_day ymd{days};
    hh_mm_ss hms{local - days};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
            int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())};
}

std::string today_date_text() {
    auto t = local_now();
    return fmt::format("{:04}-{:02}-{:02}", t.year, t.month, t.day);
}

std::string today_compact_date_text() {
    auto t = local_now();
    return fmt::format("{:04}{:02}{:02}", t.year, t.month, t.day);
}

std::string now_local_datetime_text() {
    auto t = local_now();
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour,
                       t.minute, t.second);
}

}  // namespace zarem
