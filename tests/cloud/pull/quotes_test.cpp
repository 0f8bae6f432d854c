// The custom-field values of pulled quotation lines and catalog items.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pull/quotes.h"
#include "cloud/records_pull.h"
#include "cloud/sync/catalog_pull.h"
#include "models/json_strict.h"

namespace zarem::cloud {
namespace {

// Feeds JSON straight to the parsers and converters, without a server. A response body first
// becomes typed rows, or an error naming the offending field, and a row then becomes a quotation
// or line record, where loose values such as custom fields, versions and statuses are brought into
// their final form. Unusable custom fields read as empty, while a broken rule of the row itself
// refuses the whole body. The tests share no state and mostly walk a table of cases whose names
// appear in the failure messages.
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

TEST(QuotesPull, RowRules) {
    struct Case {
        const char* name;
        std::string body;
        const char* error;  // part of the message; nullptr: the read succeeds
    };
    // Only id and quote_code are required here. Null is accepted for customer_id and created_by
    // but refused for notes. 4294967296 is 2 to the power of 32 and must be refused, since cutting
    // it to 32 bits would give 0. column_config may be of any kind, yet a repeated key inside it
    // is still an error.
    const Case quote_cases[] = {
        {"only the required fields", R"([{"id":1,"quote_code":"BG-1"}])", nullptr},
        {"no code", R"([{"id":1}])", "quote_code"},
        {"null notes", R"([{"id":1,"quote_code":"BG-1","notes":null}])", "notes"},
        {"fractional subtotal", R"([{"id":1,"quote_code":"BG-1","subtotal":1500.5}])", "subtotal"},
        {"version beyond 32 bits", R"([{"id":1,"quote_code":"BG-1","version":4294967296}])", "version"},
        {"null customer", R"([{"id":1,"quote_code":"BG-1","customer_id":null,"created_by":null}])", nullptr},
        {"column config of any kind", R"([{"id":1,"quote_code":"BG-1","column_config":{"x":1}}])", nullptr},
        {"repeated key inside column config", R"([{"id":1,"quote_code":"BG-1","column_config":{"x":1,"x":2}}])", "x"},
    };
    for (const auto& c : quote_cases) {
        auto r = parse_cloud_quote_rows_json(c.body);
        if (!c.error) {
            EXPECT_TRUE(r) << c.name << ": " << (r ? "" : r.error().message);
            continue;
        }
        ASSERT_FALSE(r) << c.name;
        // The message must contain the name of the field or key at fault, since that is what leads
        // a reader to the bad value.
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.name << ": " << r.error().message;
    }
    auto defaults = parse_cloud_quote_rows_json(R"([{"id":1,"quote_code":"BG-1"}])");
    ASSERT_TRUE(defaults);
    EXPECT_EQ((*defaults)[0].version, 1);
    // An absent VAT reads as 10. The lines below show the other side: a VAT of 0 that was sent
    // stays 0 and is not replaced by the default.
    EXPECT_EQ((*defaults)[0].vat_percent, 10);
    EXPECT_TRUE((*defaults)[0].column_config.is_null());
    auto lines = parse_cloud_quote_item_rows_json(R"([{"id":2,"quote_id":1,"quantity":3},{"id":3,"quote_id":1,"vat_percent":0}])");
    ASSERT_TRUE(lines) << lines.error().message;
    EXPECT_EQ((*lines)[0].vat_percent, 10);
    EXPECT_EQ((*lines)[0].quantity, 3.0);
    EXPECT_EQ((*lines)[1].vat_percent, 0);
    EXPECT_FALSE(parse_cloud_quote_item_rows_json(R"([{"id":2}])")) << "a line without its quotation";
}

TEST(QuotesPull, RowsBecomeRecordsWithCloudIds) {
    struct Case {
        const char* name;
        std::int32_t version;
        const char* discount_type;
        std::optional<std::string> created_by;
        std::int32_t expected_version;
        bool amount;
        const char* created_by_id;
    };
    // Versions below 1 are raised to 1 and higher ones kept. The discount type is compared
    // exactly, so 'Amount' and ' amount' do not count as an amount. A missing creator and an empty
    // one both become an empty id.
    const Case cases[] = {
        {"version 0 reads as 1", 0, "amount", "u-1", 1, true, "u-1"},
        {"negative version reads as 1", -3, "percent", std::nullopt, 1, false, ""},
        {"version kept", 4, "Amount", "", 4, false, ""},
        {"padded amount is not amount", 1, " amount", "u-2", 1, false, "u-2"},
    };
    for (const auto& c : cases) {
        CloudQuoteRow row;
        row.id = 9001;
        row.quote_code = "BG-20250307-001";
        row.version = c.version;
        row.customer_id = 77;
        row.discount_type = c.discount_type;
        row.created_by = c.created_by;
        row.status = "Sent";
        row.column_config = nlohmann::json::parse(R"([{"key":"brand","label":"Hãng","visible_in_export":true}])");
        const Quote q = quote_from_cloud_row(row);
        EXPECT_EQ(q.id, 9001) << c.name;
        EXPECT_EQ(q.customer_id, std::optional<std::int64_t>(77)) << c.name;
        EXPECT_EQ(q.version, c.expected_version) << c.name;
        EXPECT_EQ(q.discount_is_amount, c.amount) << c.name;
        EXPECT_EQ(q.created_by_id, c.created_by_id) << c.name;
        EXPECT_EQ(q.status, parse_quote_status("Sent")) << c.name;
        // The JSON column config becomes typed column definitions in key, label, visibility order.
        EXPECT_EQ(q.column_config, (std::vector<ColumnDef>{{"brand", "Hãng", true}})) << c.name;
        EXPECT_TRUE(q.internal_review_note.empty()) << c.name;
    }

    CloudQuoteItemRow line;
    line.id = 5;
    line.quote_id = 9001;
    line.catalog_item_id = 300;
    line.vat_percent = 0;
    // Unlike the discount type, the sourcing status is read without regard to case or surrounding
    // blanks, so this still gives Priced.
    line.sourcing_status = " PRICED ";
    line.custom_fields = nlohmann::json{{"size", 42}};
    const QuoteItem item = quote_item_from_cloud_row(line);
    EXPECT_EQ(item.id, 5);
    EXPECT_EQ(item.quote_id, 9001);
    EXPECT_EQ(item.catalog_item_id, std::optional<std::int64_t>(300));
    EXPECT_EQ(item.vat_percent, 0);
    EXPECT_EQ(item.sourcing_status, SourcingStatus::Priced);
    EXPECT_EQ(item.custom_fields, (CustomFieldValues{{"size", "42"}}));
}

// A value another user nested far deeper than any record (150,000 levels,
// about 300 KB) fails its row naming the field, in every field read whole;
// the reading itself, and every copy of the values it keeps, stays shallow.
TEST(QuotesPull, DeeplyNestedValuesFailTheirRowNamingTheField) {
    // The brackets are balanced, so the text is well-formed JSON and only its depth can be the
    // reason for a refusal.
    const std::string deep = std::string(150'000, '[') + std::string(150'000, ']');
    struct Case {
        const char* field;
        std::function<Status(const std::string&)> read;
        std::string body;
    };
    // The parsers return different row types. This drops the rows and keeps only success or the
    // error, so that one function type fits each case.
    const auto ok = [](auto&& r) -> Status {
        if (!r) return fail(r.error());
        return {};
    };
    const Case cases[] = {
        {"column_config", [&](const std::string& b) { return ok(parse_cloud_quote_rows_json(b)); },
         R"([{"id":1,"quote_code":"BG-1","column_config":)" + deep + "}]"},
        {"custom_fields", [&](const std::string& b) { return ok(parse_cloud_quote_item_rows_json(b)); },
         R"([{"id":2,"quote_id":1,"custom_fields":{"a":)" + deep + "}}]"},
        {"custom_fields", [&](const std::string& b) { return ok(parse_cloud_catalog_rows_json(b)); },
         R"([{"id":3,"sku":"A","custom_fields":)" + deep + "}]"},
        {"default_custom_columns", [&](const std::string& b) { return ok(parse_cloud_company_settings_rows_json(b)); },
         R"([{"default_custom_columns":)" + deep + "}]"},
    };
    for (const Case& c : cases) {
        const Status r = c.read(c.body);
        ASSERT_FALSE(r) << c.field;
        // The named field is the one of the row, even where the deep value sits one level further
        // in, under the key a of custom_fields.
        EXPECT_NE(r.error().message.find(fmt::format("trường `{}` lồng quá sâu", c.field)), std::string::npos)
            << r.error().message;
    }
    // At the bound a value still reads, and is copied whole.
    const std::string at_bound = std::string(kJsonMaxDepth - 3, '[') + std::string(kJsonMaxDepth - 3, ']');
    // Three levels surround the brackets: the array of rows, the row object and the custom_fields
    // object. With kJsonMaxDepth - 3 nested arrays inside, the body is exactly kJsonMaxDepth deep.
    // A change to this wrapping needs the same change to the 3.
    auto lines = parse_cloud_quote_item_rows_json(R"([{"id":2,"quote_id":1,"custom_fields":{"a":)" + at_bound + "}}]");
    ASSERT_TRUE(lines) << lines.error().message;
    const nlohmann::json copy = (*lines)[0].custom_fields;
    EXPECT_EQ(copy, (*lines)[0].custom_fields);
}

}  // namespace
}  // namespace zarem::cloud
