// The quotation key of the merge's maps: code byte for byte and version.
#include <gtest/gtest.h>

#include <unordered_set>

#include "cloud/quote_key.h"

namespace zarem::cloud {
namespace {

TEST(QuoteCodeVersionKey, EqualOnlyWithTheSameCodeAndVersion) {
    struct Case {
        const char* name;
        QuoteCodeVersionKey a;
        QuoteCodeVersionKey b;
        bool equal;
    };
    const Case cases[] = {
        {"same code and version", {"BG-2025-001", 2}, {"BG-2025-001", 2}, true},
        {"other letter case", {"BG-2025-001", 1}, {"bg-2025-001", 1}, false},
        {"other version", {"BG-2025-001", 1}, {"BG-2025-001", 2}, false},
        {"blanks count", {"BG-1 ", 1}, {"BG-1", 1}, false},
        {"Vietnamese text byte for byte", {"BG-Đ", 1}, {"BG-đ", 1}, false},
    };
    // Hashes are compared for equal keys only. Different keys may share a hash, so a difference
    // there would be no rule.
    const QuoteCodeVersionKeyHash hash;
    for (const Case& c : cases) {
        EXPECT_EQ(quote_code_version_key_eq(c.a, c.b), c.equal) << c.name;
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b)) << c.name;
        }
    }
    // Uses the hash and the comparison together, as a map does.
    std::unordered_set<QuoteCodeVersionKey, QuoteCodeVersionKeyHash, QuoteCodeVersionKeyEq> set;
    for (const Case& c : cases) {
        set.insert(c.a);
        set.insert(c.b);
    }
    // The code with version 2 comes three times and the one with version 1 twice, which takes
    // three from the ten. The pairs that differ by case, blank or letter each keep both keys.
    EXPECT_EQ(set.size(), 7u);  // ten keys, seven of them different
}

}  // namespace
}  // namespace zarem::cloud
