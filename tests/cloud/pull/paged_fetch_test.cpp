// The pure parts of the pull's paths: the cursor filter and the rule that
// keeps the later stamp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cloud/pull/paged_fetch.h"

namespace zarem::cloud {
namespace {

// Checks two text helpers without sending anything. append_query_param adds an encoded "greater
// than" filter for a cursor and returns the path unchanged when the cursor is absent or blank.
// replace_with_nonempty_text works in place on a stamp and lets a candidate in when it is the
// later instant or when the target holds no readable time.
TEST(CloudPagedFetch, CursorFilterIsAddedOnlyForAGivenCursor) {
    struct Case {
        const char* name;
        const char* path;
        std::optional<std::string> cursor;
        std::string expected;
    };
    const std::string base = "/rest/v1/customers?select=id&order=id.asc";
    // The blanks case includes U+00A0, so trimming covers more than ASCII blanks. In the last case
    // a raw "&" would begin a second parameter, so it must arrive as %26 inside the value.
    const std::vector<Case> cases = {
        {"absent", base.c_str(), std::nullopt, base},
        {"empty", base.c_str(), std::string(), base},
        {"blanks only", base.c_str(), std::string(" \t\u00a0"), base},
        {"padded", base.c_str(), std::string("  2025-01-01T00:00:00Z \n"),
         base + "&updated_at=gt.2025-01-01T00%3A00%3A00Z"},
        {"offset and fraction encoded", base.c_str(), std::string("2025-03-01T08:00:00.123456+00:00"),
         base + "&updated_at=gt.2025-03-01T08%3A00%3A00.123456%2B00%3A00"},
        {"a path without a query", "/rest/v1/deleted_records", std::string("2025-01-01T00:00:00Z"),
         "/rest/v1/deleted_records?updated_at=gt.2025-01-01T00%3A00%3A00Z"},
        {"nothing spliced raw", base.c_str(), std::string("x&select=cost_price"),
         base + "&updated_at=gt.x%26select%3Dcost_price"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(append_query_param(c.path, "updated_at", c.cursor), c.expected) << c.name;
    // The column is the caller's choice, and a blank inside the value is kept as %20, unlike the
    // outer ones.
    EXPECT_EQ(append_query_param("/rest/v1/inventory_movements_safe?select=*", "created_at", std::string("a b")),
              "/rest/v1/inventory_movements_safe?select=*&created_at=gt.a%20b");
}

TEST(CloudPagedFetch, KeepsTheLaterStamp) {
    struct Case {
        const char* name;
        std::string target;
        std::string candidate;
        std::string expected;
    };
    // Stamps are compared as instants and not as text: 08:00 at +07:00 is 01:00Z, so 01:30Z is
    // later although it sorts lower. A candidate that gets in is trimmed, while a target that
    // stays keeps even its leading blank.
    const std::vector<Case> cases = {
        {"an empty target takes any text", "", " not a time ", "not a time"},
        {"a blank candidate changes nothing", "2025-01-01T00:00:00Z", "  ", "2025-01-01T00:00:00Z"},
        {"an earlier candidate stays out", "2025-01-02T00:00:00Z", "2025-01-01T00:00:00Z", "2025-01-02T00:00:00Z"},
        {"a later candidate by half a second", "2025-01-01T00:00:00Z", "2025-01-01T00:00:00.5Z",
         "2025-01-01T00:00:00.5Z"},
        {"a later instant in another offset", "2025-01-01T08:00:00+07:00", "2025-01-01T01:30:00Z",
         "2025-01-01T01:30:00Z"},
        {"an unparsable target is replaced", "hôm qua", "2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z"},
        {"an unparsable candidate never replaces a stamp", "2025-01-01T00:00:00Z", "ngày mai",
         "2025-01-01T00:00:00Z"},
        {"an equal candidate leaves the target as it was", " 2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z",
         " 2025-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        // The helper writes into its first argument, so each case works on a copy.
        std::string target = c.target;
        replace_with_nonempty_text(target, c.candidate);
        EXPECT_EQ(target, c.expected) << c.name;
    }
    EXPECT_EQ(default_json_array_text(), "[]");
    EXPECT_EQ(default_credit_control_mode(), "soft");
}

}  // namespace
}  // namespace zarem::cloud
