// The program's rule of a quotation's status moves against the table the
// server's schema suite runs too (tests/cases/quote_status_moves.json):
// every role, path, stored status, target and live order. A status, role
// or path the table names that the program does not know, or one the
// program knows that the table leaves out, fails it.
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/codes.h"
#include "models/quote_rights.h"
#include "support/shared_cases.h"

namespace zarem {
namespace {

// These lists feed both the name comparison and the big loop, so a new enum value has to be added
// here before its moves are checked.
constexpr QuoteStatus kStatuses[] = {
    QuoteStatus::Draft,    QuoteStatus::PendingApproval, QuoteStatus::Sent,    QuoteStatus::Negotiating,
    QuoteStatus::Approved, QuoteStatus::Rejected,        QuoteStatus::Expired, QuoteStatus::Superseded,
};
constexpr UserRole kRoles[] = {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                               UserRole::Accountant};
// Statuses and roles get their names from the program's own code functions; the path names are
// spelt out here and must match the table's text exactly.
struct PathName {
    QuoteMovePath path;
    const char* name;
};
constexpr PathName kPaths[] = {
    {QuoteMovePath::Edit, "edit"},       {QuoteMovePath::Submit, "submit"},
    {QuoteMovePath::Approve, "approve"}, {QuoteMovePath::Reject, "reject"},
    {QuoteMovePath::ReturnDraft, "return_draft"}, {QuoteMovePath::Convert, "convert"},
};

// A set drops order and repeats, so the table may list its names in any order.
std::set<std::string> names(const nlohmann::json& list) {
    std::set<std::string> out;
    for (const auto& n : list) out.insert(n.get<std::string>());
    return out;
}

bool contains(const nlohmann::json& list, std::string_view name) {
    for (const auto& n : list)
        if (n.get<std::string>() == name) return true;
    return false;
}

TEST(QuoteStatusMoves, TheProgramsRuleIsTheSharedTable) {
    const nlohmann::json table = test::shared_cases("quote_status_moves.json");
    // An assertion, not an expectation: without any moves the comparison below would have nothing
    // but unchanged statuses to allow, so the test stops at once.
    ASSERT_TRUE(table.contains("moves") && !table.at("moves").empty());

    std::set<std::string> statuses, roles, paths;
    for (QuoteStatus s : kStatuses) statuses.insert(std::string(quote_status_code(s)));
    for (UserRole r : kRoles) roles.insert(std::string(user_role_code(r)));
    for (const PathName& p : kPaths) paths.insert(p.name);
    EXPECT_EQ(names(table.at("statuses")), statuses);
    EXPECT_EQ(names(table.at("roles")), roles);
    EXPECT_EQ(names(table.at("paths")), paths);
    // A misspelt name in a move would match no combination in the loop and the row would silently
    // have no effect. Checking each name first reports the faulty row itself.
    for (const auto& m : table.at("moves")) {
        EXPECT_TRUE(paths.contains(m.at("path").get<std::string>())) << m.dump();
        for (const auto& r : m.at("roles")) EXPECT_TRUE(roles.contains(r.get<std::string>())) << m.dump();
        for (const char* k : {"from", "to"})
            for (const auto& s : m.at(k)) EXPECT_TRUE(statuses.contains(s.get<std::string>())) << m.dump();
    }

    // Mismatches are gathered and reported together, so one broken rule shows as a single list
    // instead of a failure per combination.
    std::vector<std::string> wrong;
    int checked = 0;
    for (UserRole role : kRoles)
        for (const PathName& p : kPaths)
            for (QuoteStatus from : kStatuses)
                for (QuoteStatus to : kStatuses)
                    for (bool live : {false, true}) {
                        const std::string role_name(user_role_code(role));
                        const std::string from_name(quote_status_code(from));
                        const std::string to_name(quote_status_code(to));
                        // Keeping the status is expected to be allowed for every role and path,
                        // even with a live order. The live order closes only real changes.
                        bool expected = from == to;
                        // A live order shuts out the listed starting statuses before any move is
                        // looked at. Otherwise one row is enough, but it must match path, role,
                        // from and to together; two rows that each match half do not add up.
                        if (!expected && !(live && contains(table.at("closed_by_live_order"), from_name)))
                            for (const auto& m : table.at("moves"))
                                if (m.at("path").get<std::string>() == p.name && contains(m.at("roles"), role_name) &&
                                    contains(m.at("from"), from_name) && contains(m.at("to"), to_name))
                                    expected = true;
                        ++checked;
                        if (quote_status_move_allowed(role, from, to, live, p.path) != expected)
                            wrong.push_back(fmt::format("{} {} {}→{}{}: table says {}", role_name, p.name, from_name,
                                                        to_name, live ? " with a live order" : "",
                                                        expected ? "allowed" : "refused"));
                    }
    // 5 roles, 6 paths, 8 by 8 statuses and 2 live states make 3840 combinations. A list that
    // grows or shrinks fails here until the figures are changed with it.
    EXPECT_EQ(checked, 5 * 6 * 8 * 8 * 2);
    EXPECT_TRUE(wrong.empty()) << fmt::format("{}", fmt::join(wrong, "\n"));
}

}  // namespace
}  // namespace zarem
