#include "db/fts.h"

#include <gtest/gtest.h>

namespace zarem::db {
namespace {

TEST(Fts, PrefixTermsStripOperatorsAndSkipEmptyWords) {
    std::string text = "ab:c \"(x)\" ***  ^ d'e";
    std::size_t cursor = 0;
    std::vector<std::string> terms;
    while (auto t = next_fts_prefix_term(text, cursor)) terms.push_back(*t);
    EXPECT_EQ(terms, (std::vector<std::string>{"\"abc\"*", "\"x\"*", "\"de\"*"}));
    EXPECT_FALSE(next_fts_prefix_term(text, cursor));
}

TEST(Fts, MatchExpression) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"   \t\n", ""},
        {"\"'()*:^", ""},
        {"Nguyễn  Văn", "\"Nguyễn\"* \"Văn\"*"},
        // Operators typed by the user stay plain words inside quotes.
        {"a OR b NEAR(c)", "\"a\"* \"OR\"* \"b\"* \"NEARc\"*"},
        {"name:x", "\"namex\"*"},
        // Unicode white space splits words (no-break space, ideographic space).
        {"a\u00A0b\u3000c", "\"a\"* \"b\"* \"c\"*"},
        {"ABC-123", "\"ABC-123\"*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(build_fts_match_expression(c.input), c.expected) << "input: " << c.input;
}

}  // namespace
}  // namespace zarem::db
