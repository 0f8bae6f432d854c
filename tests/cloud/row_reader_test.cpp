// A pulled response with one row another user wrote wrong: the row is set
// aside naming its table and key, and the rows around it land.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cloud/pull/sourcing_rows.h"
#include "cloud/pull/sourcing_rows_fields.h"
#include "cloud/row_reader.h"

namespace zarem::cloud {
namespace {

const PulledTableKey kSourcingKey{"sourcing_requests", {"sku", "item_name"}};

std::string row_json(int id, std::string_view code_members, std::string_view qty) {
    return fmt::format(R"({{"id":{},{}"requested_qty":{},"cost_price":1000}})", id, code_members, qty);
}

TEST(RowReader, RowWhoseFieldDoesNotReadIsSetAsideAndTheRestLands) {
    struct Case {
        const char* name;
        std::string middle;        // the second row of three
        std::string shown_key;     // how the set-aside row is named
        std::string complaint;     // a part of the reader's reason
    };
    const std::vector<Case> cases = {
        {"NaN as text", row_json(2, R"("sku":"VT-02",)", R"("NaN")"), "VT-02", "requested_qty"},
        {"Infinity as text", row_json(2, R"("sku":"VT-02",)", R"("Infinity")"), "VT-02", "requested_qty"},
        {"-Infinity as text", row_json(2, R"("sku":"  VT-02 ",)", R"("-Infinity")"), "VT-02", "requested_qty"},
        {"a numeral string", row_json(2, R"("sku":"VT-02",)", R"("12")"), "VT-02", "requested_qty"},
        {"a number beyond any quantity", row_json(2, R"("sku":"VT-02",)", "1e300"), "VT-02", "requested_qty"},
        {"no sku: the item name", row_json(2, R"("sku":"","item_name":"Cáp mạng",)", R"("NaN")"), "Cáp mạng",
         "requested_qty"},
        {"no code at all: the cloud id", row_json(2, "", R"("Infinity")"), "#2", "requested_qty"},
        {"an amount too big for 64 bits", R"({"id":2,"sku":"VT-02","cost_price":1e30})", "VT-02", "cost_price"},
        {"a text with U+0000", R"({"id":2,"sku":"VT-02","unit":"c\u0000i"})", "VT-02", "unit"},
    };
    for (const Case& c : cases) {
        const std::string body =
            fmt::format("[{},{},{}]", row_json(1, R"("sku":"VT-01",)", "2.5"), c.middle,
                        row_json(3, R"("sku":"VT-03",)", "4"));
        auto read = read_rows<CloudSourcingRequestRow>(
            body, kSourcingKey, read_pulled_row<kCloudSourcingRequestRowPulled, CloudSourcingRequestRow>);
        ASSERT_TRUE(read) << c.name << ": " << read.error().full_text();
        ASSERT_EQ(read->rows.size(), 2u) << c.name;
        EXPECT_EQ(read->rows[0].id, 1) << c.name;
        EXPECT_EQ(read->rows[0].requested_qty, 2.5) << c.name;
        EXPECT_EQ(read->rows[1].id, 3) << c.name;
        EXPECT_EQ(read->size(), 3u) << c.name;
        ASSERT_EQ(read->set_aside.size(), 1u) << c.name;
        const SetAsideRow& aside = read->set_aside.front();
        EXPECT_EQ(aside.table, "Yêu cầu tìm nguồn hàng") << c.name;
        EXPECT_EQ(aside.code, c.shown_key) << c.name;
        EXPECT_NE(aside.why.find(c.complaint), std::string::npos) << c.name << ": " << aside.why;
    }
}

TEST(RowReader, ResponseThatIsNoArrayOfObjectsStillFailsWhole) {
    struct Case {
        const char* name;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"not JSON", R"([{"id":1,"requested_qty":NaN}])"},
        {"an object, not an array", R"({"id":1})"},
        {"an element that is no object", R"([{"id":1},"NaN"])"},
        {"a key given twice", R"([{"id":1,"sku":"a","sku":"b"}])"},
    };
    for (const Case& c : cases) {
        auto read = read_rows<CloudSourcingRequestRow>(
            c.body, kSourcingKey, read_pulled_row<kCloudSourcingRequestRowPulled, CloudSourcingRequestRow>);
        EXPECT_FALSE(read) << c.name;
    }
}

}  // namespace
}  // namespace zarem::cloud
