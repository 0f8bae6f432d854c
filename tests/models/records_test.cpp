/*
 * Checks the JSON text of custom field values, the defaults of a new customer and the key of a
 * quote tombstone. Reading is judged against reference_reading, which applies the column's rule on
 * top of nlohmann::json, so the rows hold inputs only; writing is judged against literal text and
 * then read back.
 */
#include "models/records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/quote_records.h"

namespace zarem {
namespace {

// What a general JSON reader makes of the text, under the column's rule.
CustomFieldValues reference_reading(std::string_view text) {
    // The last argument turns exceptions off: malformed or empty text comes back as a discarded
    // value and ends as an empty map.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    CustomFieldValues out;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // One value that is not a string empties the whole result, including pairs already copied.
        if (!it.value().is_string()) return {};
        out[it.key()] = it.value().get<std::string>();
    }
    return out;
}

TEST(CustomFieldValuesJson, ReadsAsAGeneralJsonReaderWould) {
    // For the repeated key the reference keeps the last value, "second", and the program's reader
    // must do the same.
    const char* cases[] = {
        R"({"brand":"Omron","origin":"Nhật"})",
        " \n{ \"a\" : \"1\" , \"b\":\"\" }\t",
        "{}",
        "",
        "   ",
        "[]",
        "null",
        R"({"a":1})",
        R"({"a":null})",
        R"({"a":"x",})",
        R"({"a":"x"} x)",
        R"({"a":"x"}{})",
        R"({"a" "x"})",
        R"({a:"x"})",
        R"({"a":"line\nbreak \"q\" \\ \/ \t"})",
        R"({"a":"\u0110\u1ed3ng \ud83d\ude00"})",
        R"({"a":"\ud83d"})",
        R"({"a":"\ude00"})",
        R"({"a":"\x41"})",
        R"({"a":"\u12G4"})",
        "{\"a\":\"raw\ttab\"}",
        "{\"a\":\"\xff\"}",
        R"({"dup":"first","dup":"second"})",
        R"({"a":"x")",
        "{\"a\":\"x",
    };
    for (const char* text : cases)
        EXPECT_EQ(parse_custom_field_values_json(text), reference_reading(text)) << text;
}

TEST(CustomFieldValuesJson, WritesCompactInKeyOrderAndReadsBack) {
    // Given with "warranty" first, yet written with "brand" first.
    CustomFieldValues v{{"warranty", "12 tháng"}, {"brand", "Omron \"X\""}};
    const std::string text = serialize_custom_field_values_json(v);
    EXPECT_EQ(text, R"({"brand":"Omron \"X\"","warranty":"12 tháng"})");
    EXPECT_EQ(parse_custom_field_values_json(text), v);
    EXPECT_EQ(serialize_custom_field_values_json({}), "{}");
}

TEST(Records, NewEmptyCustomerAndTombstoneKey) {
    Customer c = new_empty_customer();
    EXPECT_EQ(c.id, 0);
    EXPECT_FALSE(c.cloud_id);
    EXPECT_EQ(c.extra_contacts, "[]");
    EXPECT_EQ(c.name, "");
    // Outer blanks are cut from the number, and a 0 is written as 1, while 3 stays 3.
    EXPECT_EQ(quote_tombstone_key("  BG-20250307-001 ", 0), "BG-20250307-001:1");
    EXPECT_EQ(quote_tombstone_key("BG-1", 3), "BG-1:3");
}

}  // namespace
}  // namespace zarem
