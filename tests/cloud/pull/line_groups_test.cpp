// Which requests the pull sends for the lines of the documents it received.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "cloud/pull/line_groups.h"

namespace zarem::cloud {
namespace {

// Checks how parent ids become request paths for their lines, and how received lines go back to
// their parents. The path test compares the built strings. The fetch test passes a lambda in place
// of the real request, so it can count the calls and make a chosen one fail without a server. The
// grouping test then takes lines out by parent id and sees what is left.
constexpr LineTable kOrderLines{"sales_order_items_safe", "so_id"};

std::vector<std::int64_t> ids_from(std::int64_t first, std::size_t n) {
    std::vector<std::int64_t> ids(n);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// The ids a group path asks for, as written.
std::string ids_in(const std::string& path) {
    // The 5 below is the length of "=in.(", so "so_id=in.(7)&order=id.asc" gives "7". The path
    // must hold that marker, which full_line_path does not write.
    const auto open = path.find("=in.(");
    const auto close = path.find(')', open);
    return path.substr(open + 5, close - open - 5);
}

TEST(LineGroups, ParentIdsAreCutIntoGroupsOfAHundredInReceivedOrder) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;
        std::vector<std::size_t> group_sizes;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {7}, {1}},
        {"exactly a hundred", ids_from(1, 100), {100}},
        {"a hundred and one", ids_from(1, 101), {100, 1}},
        {"two hundred and thirty", ids_from(1, 230), {100, 100, 30}},
    };
    for (const auto& c : cases) {
        const auto paths = line_paths_by_parent(kOrderLines, c.ids);
        ASSERT_EQ(paths.size(), c.group_sizes.size()) << c.name;
        // Runs on across the groups without a reset, so the groups must continue each other: with
        // 230 ids, group 2 has to start at c.ids[200].
        std::size_t at = 0;
        for (std::size_t g = 0; g < paths.size(); ++g) {
            std::string expected;
            for (std::size_t i = 0; i < c.group_sizes[g]; ++i, ++at)
                expected += (i ? "," : "") + std::to_string(c.ids[at]);
            EXPECT_EQ(ids_in(paths[g]), expected) << c.name << " group " << g;
        }
    }
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the id must stay an integer
    // until it is text. 42 standing before 3 shows that nothing sorts the ids.
    const std::vector<std::int64_t> unordered{42, 9007199254740993, 3};
    EXPECT_EQ(line_paths_by_parent(kOrderLines, unordered),
              std::vector<std::string>{"/rest/v1/sales_order_items_safe?select=*&so_id=in.(42,9007199254740993,3)"
                                       "&order=id.asc"});
    EXPECT_EQ(full_line_path(kOrderLines),
              "/rest/v1/sales_order_items_safe?select=*&order=id.asc");
}

TEST(LineGroups, FetchByParentAsksOnlyWhatTheRuleSays) {
    struct Case {
        const char* name;
        std::size_t parents;
        bool cursor;
        std::size_t fail_at;  // 0: no failure, else the failing request (1-based)
        std::size_t requests;
        bool ok;
    };
    const Case cases[] = {
        {"no parent, cursor", 0, true, 0, 0, true},
        {"no parent, full pull", 0, false, 0, 0, true},
        {"full pull reads the table once", 250, false, 0, 1, true},
        {"cursor reads by groups", 250, true, 0, 3, true},
        {"a failing group ends the read", 250, true, 2, 2, false},
    };
    for (const auto& c : cases) {
        const auto ids = ids_from(1, c.parents);
        std::vector<std::string> asked;
        // Each good answer is one row, so the size of the joined result equals the number of
        // requests.
        auto r = fetch_lines_by_parent<int>(kOrderLines, ids, c.cursor, [&](const std::string& path) -> Result<std::vector<int>> {
            asked.push_back(path);
            // The path is recorded before the failure is decided, so the failing request counts
            // too: with fail_at 2, asked ends at 2 and the third group is never requested.
            if (asked.size() == c.fail_at) return fail("hỏng");
            return std::vector<int>{static_cast<int>(asked.size())};
        });
        EXPECT_EQ(asked.size(), c.requests) << c.name;
        ASSERT_EQ(r.has_value(), c.ok) << c.name;
        if (r) {
            EXPECT_EQ(r->size(), c.requests) << c.name;
        }
        if (!c.cursor && c.requests) {
            EXPECT_EQ(asked[0], full_line_path(kOrderLines)) << c.name;
        }
    }
}

TEST(LineGroups, LinesOfUnknownParentsAreDropped) {
    struct Line {
        std::int64_t parent;
        int n;
    };
    // The lines of parent 2 arrive with another parent's line between them and must still come out
    // as 1, then 3.
    auto groups = group_lines_by_parent(std::vector<Line>{{2, 1}, {9, 2}, {2, 3}, {5, 4}},
                                        [](const Line& l) { return l.parent; });
    const auto of2 = take_lines_of(groups, 2);
    ASSERT_EQ(of2.size(), 2u);
    EXPECT_EQ(of2[0].n, 1);
    EXPECT_EQ(of2[1].n, 3);
    EXPECT_TRUE(take_lines_of(groups, 2).empty());  // taken once
    EXPECT_TRUE(take_lines_of(groups, 7).empty());
    EXPECT_EQ(take_lines_of(groups, 5).size(), 1u);
}

}  // namespace
}  // namespace zarem::cloud
