// The lists a pulled row carries as text keep the bounds of the program's
// own input on every number in them: one table per list, each case a text
// and the field its refusal must name (none: the text is taken).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/pulled_json_lists.h"
#include "models/json_strict.h"
#include "zarem_source_dir.h"

namespace zarem::cloud {
namespace {

struct Case {
    std::string text;
    std::optional<std::string> refused_naming;  // none: taken
};

// A wrongly taken text ends the whole table through the ASSERT, because the error read next would
// not exist. A wrong field name or a wrongly refused text only marks its case and goes on.
void run(const char* list, Status (*check)(std::string_view), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}: {}", list, c.text));
        const Status got = check(c.text);
        if (!c.refused_naming) {
            EXPECT_TRUE(got) << got.error().full_text();
            continue;
        }
        ASSERT_FALSE(got);
        // Searches the message alone, with the key in backticks so that a longer name containing
        // it does not match.
        EXPECT_NE(got.error().message.find(fmt::format("`{}`", *c.refused_naming)), std::string::npos)
            << got.error().message;
    }
}

// A receipt line with one field replaced.
std::string line(const std::string& field, const std::string& value) {
    // Builds a one-line list in which the other fields hold valid values, so a refusal can only
    // come from the replaced one. The value is pasted as raw JSON: `rejected_qty` with -1 gives
    // `"rejected_qty":-1` between its unchanged neighbours.
    std::string out = "[{";
    bool first = true;
    bool placed = false;
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"po_item_id", "3"}, {"catalog_item_id", "4"}, {"sku", "\"VT-1\""}, {"received_qty", "2.5"},
             {"rejected_qty", "0"}, {"unit_cost", "150000"}, {"line_value", "375000"}}) {
        if (!first) out += ",";
        first = false;
        out += fmt::format("\"{}\":{}", k, k == field ? value : v);
        placed = placed || k == field;
    }
    // A field that is not among the seven is added after them instead of being silently ignored.
    if (!placed) out += fmt::format(",\"{}\":{}", field, value);
    return out + "}]";
}

TEST(PulledJsonLists, ReceiptLinesKeepTheBoundsOfTheProgramsOwnInput) {
    // The taken cases come first and hold the edges: a quantity and an amount of exactly
    // 1000000000000, and a catalog id of null.
    std::vector<Case> cases = {
        {"[]", std::nullopt},
        {line("received_qty", "2.5"), std::nullopt},
        {line("received_qty", "1000000000000"), std::nullopt},
        {line("catalog_item_id", "null"), std::nullopt},
        {line("unit_cost", "1000000000000"), std::nullopt},
        // The positional form the reader takes too.
        {R"([[3,null,"VT-1","Van","cái",2,0,1,2]])", std::nullopt},
    };
    // Quantities are reals from 0 to 1000000000000. A half past the limit is refused, and so is
    // null, which the catalog id may be.
    for (const char* qty : {"received_qty", "rejected_qty"})
        for (const char* bad : {"1e+300", "1e300", "1000000000000.5", "-1", "-1e13", "\"5\"", "true", "null"})
            cases.push_back({line(qty, bad), qty});
    // Amounts are whole numbers with the same upper limit. 9223372036854775807 fits 64 bits and is
    // refused by the limit; one more does not fit at all, and must still be refused by name.
    for (const char* money : {"unit_cost", "line_value"})
        for (const char* bad : {"-1", "1.5", "1e3", "\"150000\"", "1000000000001", "9223372036854775807",
                                "9223372036854775808"})
            cases.push_back({line(money, bad), money});
    // Ids start at 1 and are written as plain integers. That the catalog id may be null does not
    // let 0 stand for none.
    for (const char* bad : {"0", "-4", "1.0", "\"3\""}) {
        cases.push_back({line("po_item_id", bad), "po_item_id"});
        cases.push_back({line("catalog_item_id", bad), "catalog_item_id"});
    }
    // The object has a valid quantity but no `po_item_id`, and the refusal names the key that is
    // missing.
    cases.push_back({R"([{"received_qty":1}])", "po_item_id"});
    // Both values would be valid alone; the repeated key is what is refused.
    cases.push_back({R"([{"po_item_id":1,"po_item_id":2}])", "po_item_id"});
    // In the positional form the sixth place is the received quantity, and the refusal names it as
    // in the keyed form although the text holds no key.
    cases.push_back({R"([[3,null,"VT-1","Van","cái",1e300,0,1,2]])", "received_qty"});
    run("dòng phiếu nhập kho", check_goods_receipt_lines_text, cases);
    // A number past any double is not JSON the program can read back.
    EXPECT_FALSE(check_goods_receipt_lines_text(line("received_qty", "1e400")));
    // Below the range of a double, so only the refusal is asked for and no field name.
    EXPECT_FALSE(check_goods_receipt_lines_text(line("unit_cost", "-1e400")));
}

TEST(PulledJsonLists, SupplierRepliesKeepTheBoundsOfTheProgramsOwnInput) {
    // No supplier id is written as null and a price of 0 is taken, but an id of 0 is not. The
    // price limit is inclusive: 1000000000000 passes and 1000000000001 does not.
    run("báo giá của nhà cung cấp", check_vendor_quotes_text,
        {
            {"[]", std::nullopt},
            {R"([{"supplier_id":2,"supplier_name":"Đông Á","unit_cost":450000}])", std::nullopt},
            {R"([{"supplier_id":null,"unit_cost":0}])", std::nullopt},
            {R"([{"supplier_id":0}])", "supplier_id"},
            {R"([{"supplier_id":-2}])", "supplier_id"},
            {R"([{"unit_cost":-1}])", "unit_cost"},
            {R"([{"unit_cost":1000000000001}])", "unit_cost"},
            {R"([{"unit_cost":9223372036854775807}])", "unit_cost"},
            {R"([{"unit_cost":1000000000000}])", std::nullopt},
            {R"([{"unit_cost":1e300}])", "unit_cost"},
            {R"([{"unit_cost":"450000"}])", "unit_cost"},
            {R"([{"supplier_name":5}])", "supplier_name"},
        });
    EXPECT_FALSE(check_vendor_quotes_text(R"([{"unit_cost":1e400}])"));
}

TEST(PulledJsonLists, ContactsAndSerialsReadAsTheirLists) {
    // Contact fields are texts: a phone written as a number is refused and not converted, and null
    // does not stand for a blank name.
    run("danh sách người liên hệ", check_customer_contacts_text,
        {
            {"[]", std::nullopt},
            {R"([{"name":"Chị Lan","phone":"0903"}])", std::nullopt},
            {R"([{"name":"Chị Lan","phone":903}])", "phone"},
            {R"([{"name":null}])", "name"},
            {R"([{"name":"A","name":"B"}])", "name"},
        });
    // The first case hides the bad number under a key the contact does not use, and the list is
    // refused all the same.
    for (const char* bad : {R"([{"name":"A","x":1e400}])", "[1e400]", "{}", "[1]", "x"})
        EXPECT_FALSE(check_customer_contacts_text(bad)) << bad;
    EXPECT_TRUE(check_text_list_text(R"(["SN-1","SN-2"])"));
    EXPECT_TRUE(check_text_list_text("[]"));
    // Each element must be a text itself: numbers, null and nested lists are refused, as is an
    // object around a text.
    for (const char* bad : {"[1e400]", "[1]", R"(["SN-1",null])", R"({"a":"SN"})", "SN-1", "[[\"SN\"]]"})
        EXPECT_FALSE(check_text_list_text(bad)) << bad;
    // Balanced brackets one level past the bound, given to all four readers, so none of them may
    // skip the depth limit.
    const std::string deep = std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']');
    for (auto check : {check_goods_receipt_lines_text, check_customer_contacts_text, check_vendor_quotes_text,
                       check_text_list_text})
        EXPECT_FALSE(check(deep));
}

// The server bounds the same figures of the same columns
// (tests/cases/json_text_bounds.json, which the schema suite runs): each
// case is refused here naming the key the server names, or taken.
TEST(PulledJsonLists, TheServersJsonFigureCasesReadAlike) {
    // The path starts at the source directory, so the test does not depend on where it is run
    // from.
    std::ifstream in(std::filesystem::path(ZAREM_SOURCE_DIR) / "tests" / "cases" / "json_text_bounds.json");
    ASSERT_TRUE(in) << "tests/cases/json_text_bounds.json";
    const nlohmann::json file = nlohmann::json::parse(in);
    // Maps a column to the reader that checks its text. A new column with figures needs an entry
    // here, or the loop below fails and names it.
    const std::map<std::string, Status (*)(std::string_view)> readers = {
        {"goods_receipts.lines_json", check_goods_receipt_lines_text},
        {"sourcing_requests.vendor_quotes_json", check_vendor_quotes_text},
    };
    // Every column holding figures has its reader here.
    for (const auto& [column, spec] : file.at("columns").items())
        if (!spec.contains("no_figures")) EXPECT_TRUE(readers.contains(column)) << column;
    // Counts the cases that ran, so that an empty or badly shortened file cannot pass for lack of
    // anything to check.
    std::size_t run_cases = 0;
    for (const auto& c : file.at("cases")) {
        const std::string column = c.at("column").get<std::string>();
        const auto reader = readers.find(column);
        // Must stop here for an unknown column, because the iterator is used below.
        ASSERT_NE(reader, readers.end()) << column;
        const std::string text = c.at("text").get<std::string>();
        SCOPED_TRACE(fmt::format("{}: {}", column, text));
        const Status got = reader->second(text);
        ++run_cases;
        // Null in `refused` means the text is taken; otherwise it holds the key that the refusal
        // must name.
        if (c.at("refused").is_null()) {
            EXPECT_TRUE(got) << got.error().full_text();
            continue;
        }
        ASSERT_FALSE(got);
        const std::string key = c.at("refused").get<std::string>();
        EXPECT_NE(got.error().message.find(fmt::format("`{}`", key)), std::string::npos) << got.error().message;
    }
    EXPECT_GE(run_cases, 20u);
}

}  // namespace
}  // namespace zarem::cloud
