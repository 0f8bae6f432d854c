/*
 * Checks the timestamp helpers against fixed texts: writing the current time in UTC, reading text
 * into an instant, ordering two texts, and making event ids. A pinned test clock drives the
 * formatting test, so its results don't depend on when it runs. The parsing tests compare instants
 * instead of spellings, and the year test also feeds what was written back into the parser.
 */
#include "utils/timestamps.h"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem {
namespace {

TEST(Timestamps, FormatsFractionOnlyWhenPresent) {
    // The clock text is local time seven hours ahead of UTC, so 02:17:06 on the 26th must come out
    // as 19:17:06 on the 25th.
    test::TestClock clock("2026-12-26 02:17:06");
    EXPECT_EQ(utc_now_rfc3339(), "2026-12-25T19:17:06Z");
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(utc_now_rfc3339(), "2026-12-25T19:17:06.5Z");
    // The advances add up: 500 ms plus 123400 ns is .500123400, written without its trailing zeros
    // as .5001234.
    clock.advance(std::chrono::nanoseconds(123400));
    EXPECT_EQ(utc_now_rfc3339(), "2026-12-25T19:17:06.5001234Z");
}

TEST(Timestamps, ParsesAndComparesInstants) {
    auto a = parse_timestamp_text("  2024-05-01T03:00:00Z  ");
    auto b = parse_timestamp_text("2024-05-01T10:00:00+07:00");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    for (const char* bad : {"", "   ", "2024-05-01", "word", "2024-02-30T00:00:00Z",
                            "2024-05-01T03:00:00", "2024-05-01T03:00:00Zjunk"})
        EXPECT_FALSE(parse_timestamp_text(bad)) << bad;

    struct Case {
        const char* a;
        const char* b;
        bool newer;
        bool not_newer;
    } cases[] = {
        {"2024-05-01T10:00:00+07:00", "2024-05-01T03:00:00Z", false, true},
        {"2024-05-01T03:00:00.000000001Z", "2024-05-01T03:00:00Z", true, false},
        {"2024-05-01T03:00:00Z", "", true, false},
        {"", "2024-05-01T03:00:00Z", false, true},
        {"", "", true, true},
    };
    // An empty text counts as older than a real one, but two empty texts satisfy both functions,
    // so neither can be replaced by negating the other.
    for (const auto& c : cases) {
        EXPECT_EQ(is_timestamp_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
        EXPECT_EQ(is_timestamp_not_newer(c.a, c.b), c.not_newer) << c.a << " vs " << c.b;
    }
}

TEST(Timestamps, EventIdsAreDistinctHex) {
    std::set<std::string> seen;
    std::mutex m;
    auto make = [&] {
        for (int i = 0; i < 500; ++i) {
            // The id is made before the lock is taken, so the two threads can overlap inside the
            // generator; the mutex guards just the set.
            auto id = new_event_id();
            std::lock_guard lock(m);
            seen.insert(id);
        }
    };
    std::thread t1(make), t2(make);
    t1.join();
    t2.join();
    // The set drops duplicates, so one repeat among the 2 × 500 ids would leave fewer than 1000.
    EXPECT_EQ(seen.size(), 1000u);
    for (const auto& id : seen) {
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// Whatever is accepted writes back as a stamp that reads again.
TEST(Timestamps, YearsOutsideFourDigitsAfterTheOffsetAreRefused) {
    struct Case {
        const char* text;
        std::optional<const char*> written;
    } cases[] = {
        {"0000-01-01T00:00:00+23:59", std::nullopt},
        {"0000-12-31T23:59:59Z", std::nullopt},
        {"9999-12-31T23:00:00-01:00", std::nullopt},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"0001-01-01T00:30:00+00:30", "0001-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        {"9999-12-31T23:59:59+05:00", "9999-12-31T18:59:59Z"},
    };
    // The range applies to the UTC year: 9999-12-31T23:00:00-01:00 would become year 10000 and is
    // refused, while 23:59:59+05:00 on that day becomes 18:59:59Z and stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_timestamp_text(c.text);
        ASSERT_EQ(parsed.has_value(), c.written.has_value());
        if (!parsed) continue;
        const std::string written = format_rfc3339_utc(*parsed);
        EXPECT_EQ(written, *c.written);
        EXPECT_EQ(parse_timestamp_text(written), parsed);
    }
}

}  // namespace
}  // namespace zarem
