/*
 * Turns instants (seconds since 1970 plus nanoseconds) into RFC 3339 text and back, orders two
 * stamps given as text, and makes event ids. Reading goes through one strict parser that checks
 * every field and takes the zone offset off, so what is written or compared is UTC. The current
 * time comes from current_clock(); the one piece of changing state here is the atomic event
 * counter.
 */
#include "utils/timestamps.h"

#include <atomic>
#include <cctype>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/sha.h>

#include "utils/clock.h"
#include "utils/text.h"

namespace zarem {
namespace {

// Gives each call in this process its own number, so two ids made within one clock tick still hash
// different input.
std::atomic<std::uint64_t> g_event_counter{1};
__extension__ typedef unsigned __int128 u128;

// Division truncates toward zero, so a time before 1970 leaves a negative remainder; borrowing a
// second keeps the nanoseconds in 0..999999999. Half a second before 1970 becomes {-1, 500000000}.
Instant to_instant(std::chrono::system_clock::time_point tp) {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(tp.time_since_epoch()).count();
    std::int64_t secs = ns / 1'000'000'000;
    std::int64_t rem = ns % 1'000'000'000;
    if (rem < 0) {
        rem += 1'000'000'000;
        --secs;
    }
    return {secs, static_cast<std::int32_t>(rem)};
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January 1970 belongs to year
    // 1969, and 1970-01-01 comes out as 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Takes exactly `count` digits; on failure neither `pos` nor `out` changes.
bool read_digits(std::string_view s, size_t& pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += count;
    out = v;
    return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// `m` must be 1..12, since it indexes the table.
int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2) {
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return leap ? 29 : 28;
    }
    return days[m - 1];
}

}  // namespace

std::string format_rfc3339_utc(Instant in) {
    // Rounds down, so the second of the day is never negative: -1 gives day -1 and second 86399,
    // which is 23:59:59.
    std::int64_t days = in.seconds >= 0 ? in.seconds / 86400 : (in.seconds - 86399) / 86400;
    std::int64_t sod = in.seconds - days * 86400;
    using namespace std::chrono;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", int(ymd.year()),
                                  unsigned(ymd.month()), unsigned(ymd.day()), sod / 3600,
                                  (sod / 60) % 60, sod % 60);
    // Trailing zeros go, so the length varies and plain string order is not time order: "05.5Z"
    // sorts before "05Z".
    if (in.nanos != 0) {
        std::string frac = fmt::format("{:09}", in.nanos);
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        out += '.';
        out += frac;
    }
    out += 'Z';
    return out;
}

std::string format_rfc3339_utc(std::chrono::system_clock::time_point tp) {
    return format_rfc3339_utc(to_instant(tp));
}

std::string utc_now_rfc3339() { return format_rfc3339_utc(current_clock()->utc_now()); }

// The id is the first 16 bytes of a SHA-256 over time, process id and counter, as 32 lower-case
// hex digits. A clock before 1970 contributes a zero time.
std::string new_event_id() {
    Instant now = to_instant(current_clock()->utc_now());
    u128 nanos = 0;
    if (now.seconds >= 0) {
        // The reference clock ticks in 100 ns; keep that resolution so the
        // digest input matches what peers computed for the same instant.
        nanos = static_cast<u128>(now.seconds) * 1'000'000'000u +
                static_cast<u128>(now.nanos / 100) * 100u;
    }
    std::uint64_t counter = g_event_counter.fetch_add(1, std::memory_order_seq_cst);
    std::uint32_t pid = static_cast<std::uint32_t>(::getpid());

    // 16 bytes of time, 4 of process id, 8 of counter, each lowest byte first whatever the
    // machine's byte order; another layout would change the digest.
    unsigned char material[28];
    for (int i = 0; i < 16; ++i) material[i] = static_cast<unsigned char>(nanos >> (8 * i));
    for (int i = 0; i < 4; ++i) material[16 + i] = static_cast<unsigned char>(pid >> (8 * i));
    for (int i = 0; i < 8; ++i) material[20 + i] = static_cast<unsigned char>(counter >> (8 * i));

    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(material, sizeof material, digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (int i = 0; i < 16; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// A stamp without a time or a zone gives nullopt; format_inventory_date_display relies on that to
// show such text without converting it.
std::optional<Instant> parse_timestamp_text(std::string_view raw) {
    std::string trimmed = trim_text(raw);
    std::string_view s = trimmed;
    if (s.empty()) return std::nullopt;
    size_t p = 0;
    int y, mo, d, h, mi, sec;
    if (!read_digits(s, p, 4, y) || !expect(s, p, '-') || !read_digits(s, p, 2, mo) ||
        !expect(s, p, '-') || !read_digits(s, p, 2, d))
        return std::nullopt;
    if (p >= s.size() || (s[p] != 'T' && s[p] != 't')) return std::nullopt;
    ++p;
    if (!read_digits(s, p, 2, h) || !expect(s, p, ':') || !read_digits(s, p, 2, mi) ||
        !expect(s, p, ':') || !read_digits(s, p, 2, sec))
        return std::nullopt;
    // The month is tested before days_in_month uses it as an index.
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;
    std::int32_t nanos = 0;
    if (p < s.size() && s[p] == '.') {
        ++p;
        size_t start = p;
        std::int64_t frac = 0;
        int digits = 0;
        // Digits past the ninth are read but dropped, not rounded; the loop below scales short
        // fractions, so ".5" becomes 500000000.
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            if (digits < 9) {
                frac = frac * 10 + (s[p] - '0');
                ++digits;
            }
            ++p;
        }
        if (p == start) return std::nullopt;
        while (digits < 9) {
            frac *= 10;
            ++digits;
        }
        nanos = static_cast<std::int32_t>(frac);
    }
    std::int64_t offset = 0;
    if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
        ++p;
    } else if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        int sign = s[p] == '-' ? -1 : 1;
        ++p;
        int oh, om;
        if (!read_digits(s, p, 2, oh) || !expect(s, p, ':') || !read_digits(s, p, 2, om))
            return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (p != s.size()) return std::nullopt;
    if (sec == 60) sec = 59;  // a leap second is folded onto the second before
    std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // 14:05:09+07:00 is 50709 - 25200 = 25509 seconds into the day, or 07:05:09 UTC.
    const std::int64_t seconds = days * 86400 + h * 3600 + mi * 60 + sec - offset;
    // An offset can carry year 0000 or 9999 across the range we write back
    // as four digits; such a stamp would not read again.
    static const std::int64_t first = days_from_civil(1, 1, 1) * 86400;
    static const std::int64_t last = days_from_civil(9999, 12, 31) * 86400 + 86399;
    if (seconds < first || seconds > last) return std::nullopt;
    return Instant{seconds, nanos};
}

// An unreadable `b` loses to anything, even to an unreadable `a`.
bool is_timestamp_newer(std::string_view a, std::string_view b) {
    auto pa = parse_timestamp_text(a);
    auto pb = parse_timestamp_text(b);
    if (!pb) return true;
    if (!pa) return false;
    return *pa > *pb;
}

// Not the plain negation of is_timestamp_newer: when neither text can be read, both return true.
bool is_timestamp_not_newer(std::string_view a, std::string_view b) {
    auto pa = parse_timestamp_text(a);
    auto pb = parse_timestamp_text(b);
    if (!pa) return true;
    if (!pb) return false;
    return *pa <= *pb;
}

}  // namespace zarem
