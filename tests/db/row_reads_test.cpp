#include "db/row_reads.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace zarem::db {
namespace {

// A database file may come from outside (a merge source, a restored backup):
// a value beyond what its column may hold is refused in the user's words,
// naming the column, as a value of the wrong storage class is.
TEST(RowReads, OutOfRangeIntegersNameTheColumnInVietnamese) {
    test::TempDataDir dir;
    auto conn = Connection::open((dir.root() / "a.db").string());
    ASSERT_TRUE(conn) << conn.error().message;
    struct Case {
        const char* name;
        const char* value;
        bool unsigned_read;
        std::string expected;  // the whole message; empty: read
    };
    const Case cases[] = {
        {"32-bit maximum", "2147483647", false, ""},
        {"beyond 32 bits", "2147483648", false, "Giá trị 2147483648 ở cột `vat_percent` vượt quá phạm vi số nguyên 32 bit"},
        {"below 32 bits", "-2147483649", false,
         "Giá trị -2147483649 ở cột `vat_percent` vượt quá phạm vi số nguyên 32 bit"},
        {"unsigned maximum", "4294967295", true, ""},
        {"unsigned beyond", "4294967296", true,
         "Giá trị 4294967296 ở cột `vat_percent` vượt quá phạm vi số nguyên không âm 32 bit"},
        {"unsigned negative", "-1", true, "Giá trị -1 ở cột `vat_percent` vượt quá phạm vi số nguyên không âm 32 bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto st = conn->prepare(std::string("SELECT ") + c.value + " AS vat_percent");
        ASSERT_TRUE(st) << st.error().message;
        ASSERT_TRUE(st->step().value_or(false));
        const auto message = [&]() -> std::string {
            if (c.unsigned_read) {
                auto r = get_u32(*st, 0);
                return r ? std::string() : r.error().message;
            }
            auto r = get_i32(*st, 0);
            return r ? std::string() : r.error().message;
        }();
        EXPECT_EQ(message, c.expected);
        EXPECT_EQ(message.find("out of range"), std::string::npos);
    }
}

}  // namespace
}  // namespace zarem::db
