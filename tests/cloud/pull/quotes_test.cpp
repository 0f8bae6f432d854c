// The custom-field values of pulled quotation lines and catalog items.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "cloud/pull/quotes.h"

namespace zarem::cloud {
namespace {

TEST(QuotesPull, CustomFieldsValueShapes) {
    using nlohmann::json;
    struct Case {
        const char* name;
        json value;
        CustomFieldValues expected;
    };
    const Case cases[] = {
        {"object with a string and a number", json{{"color", "red"}, {"size", 42}},
         {{"color", "red"}, {"size", "42"}}},
        {"object with a null", json{{"note", nullptr}, {"a", "x"}}, {{"a", "x"}, {"note", ""}}},
        {"object with other kinds in compact JSON",
         json::parse(R"({"t":true,"l":[1, 2],"o":{"k":"v", "n":1.5},"f":5.0,"neg":-3})"),
         {{"f", "5.0"}, {"l", "[1,2]"}, {"neg", "-3"}, {"o", R"({"k":"v","n":1.5})"}, {"t", "true"}}},
        {"empty object", json::object(), {}},
        {"text holding an object of strings", json(R"({"color":"red"})"), {{"color", "red"}}},
        {"text with blanks around the object", json(" \n{\"a\":\"1\"}\t "), {{"a", "1"}}},
        {"text holding an object with a number", json(R"({"size":42})"), {}},
        {"text holding an object with a null", json(R"({"a":null})"), {}},
        {"text with a repeated key keeps the last", json(R"({"a":"1","b":"2","a":"3"})"), {{"a", "3"}, {"b", "2"}}},
        {"text that is no JSON", json("màu đỏ"), {}},
        {"text with something after the object", json(R"({"a":"1"} x)"), {}},
        {"text holding an array", json(R"(["a"])"), {}},
        {"empty text", json(""), {}},
        {"null", json(nullptr), {}},
        {"boolean", json(true), {}},
        {"number", json(12), {}},
        {"array", json::array({"a", "b"}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_custom_fields_value(c.value), c.expected) << c.name;
}

}  // namespace
}  // namespace zarem::cloud
