#include "utils/unique_key_index.h"

#include <gtest/gtest.h>

namespace zarem {
namespace {

TEST(UniqueKeyIndex, SharedKeyMatchesNothing) {
    UniqueKeyIndex index;
    index.add("ong ppr", 0);
    index.add("van", 1);
    index.add("ong ppr", 2);
    index.add("ong ppr", 3);  // a third entry does not make the key unique again
    EXPECT_EQ(index.find("van"), 1u);
    EXPECT_EQ(index.find("ong ppr"), std::nullopt);
    EXPECT_EQ(index.find("khac"), std::nullopt);
}

}  // namespace
}  // namespace zarem
