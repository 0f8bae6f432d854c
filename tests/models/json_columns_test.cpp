/*
 * Checks how lists kept as JSON text in single columns are read and written: column layouts, goods
 * receipt lines, customer contacts, supplier replies and plain text lists. The layout and receipt
 * readers are strict and return either the records or a Vietnamese error with its position; the
 * contact, reply and text list readers give an empty list on any fault. The writers are checked
 * against exact text, and what they write is fed back through the strict readers. Several tests
 * share one table shape: a name, the input, and either the records or the refusal expected.
 */
#include "models/json_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarem {
namespace {

// A layout element may be an object with named fields or an array giving key, label and flag in
// that order. All three are required in both forms, and one faulty element refuses the whole list.
TEST(JsonColumns, ColumnDefsReader) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<ColumnDef> expected;  // when the read succeeds
        const char* error;                // substring of the error, or nullptr for success
    };
    const std::vector<ColumnDef> brand{{"brand", "Hãng SX", true}};
    // The positions count from 1. A missing field is reported where its element opens, a repeated
    // or mistyped one where its name starts. In the case with two elements, the first fills
    // columns 2 to 49 and the comma column 50, so the faulty second object is reported at column
    // 51.
    const Case cases[] = {
        {"object", R"([{"key":"brand","label":"Hãng SX","visible_in_export":true}])", brand, nullptr},
        {"white space around", " \n[ {\"key\":\"brand\", \"label\":\"Hãng SX\", \"visible_in_export\":true} ]\t",
         brand, nullptr},
        {"positional element", R"([["brand","Hãng SX",true]])", brand, nullptr},
        {"unknown fields skipped",
         R"([{"width":[1,{"x":null}],"key":"brand","label":"Hãng SX","visible_in_export":true,"KEY":5}])",
         brand, nullptr},
        {"empty list", "[]", {}, nullptr},
        {"empty text", "", {}, "Dữ liệu JSON không hợp lệ"},
        {"blank text", "   ", {}, "Dữ liệu JSON không hợp lệ"},
        {"missing required field", R"([{"key":"brand","label":"Hãng SX"}])", {},
         "cấu hình cột: thiếu trường `visible_in_export` (dòng 1, cột 2)"},
        {"one bad element fails all",
         R"([{"key":"a","label":"A","visible_in_export":true},{"key":"b","label":"B"}])", {},
         "thiếu trường `visible_in_export` (dòng 1, cột 51)"},
        {"duplicated field", R"([{"key":"a","key":"b","label":"A","visible_in_export":true}])", {},
         "trường `key` xuất hiện hai lần (dòng 1, cột 13)"},
        {"trailing text", R"([{"key":"a","label":"A","visible_in_export":true}] x)", {}, "Dữ liệu JSON"},
        {"second document", R"([] [])", {}, "Dữ liệu JSON"},
        {"element not an object", R"(["brand"])", {}, "phần tử 0 sai kiểu: nhận chuỗi \"brand\", cần đối tượng hoặc mảng"},
        {"element a number", R"([5])", {}, "phần tử 0 sai kiểu: nhận số nguyên `5`, cần đối tượng hoặc mảng"},
        {"not a list", R"({"key":"a"})", {}, "cấu hình cột: sai kiểu: nhận đối tượng, cần mảng (dòng 1, cột 1)"},
        {"null label", R"([{"key":"a","label":null,"visible_in_export":true}])", {}, "trường `label` sai kiểu: nhận null, cần chuỗi (dòng 1, cột 13)"},
        {"flag as number", R"([{"key":"a","label":"A","visible_in_export":1}])", {}, "trường `visible_in_export` sai kiểu: nhận số nguyên `1`, cần true hoặc false"},
        {"positional too long", R"([["a","A",true,1]])", {}, "phần tử 0 thừa giá trị: nhận 4 giá trị, cần nhiều nhất 3"},
        {"positional too short", R"([["a","A"]])", {}, "thiếu trường `visible_in_export` (dòng 1, cột 2)"},
        {"comment", "[/* x */]", {}, "Dữ liệu JSON"},
    };
    for (const auto& c : cases) {
        auto r = parse_column_defs_json(c.input);
        if (c.error == nullptr) {
            // The text after << is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
            EXPECT_EQ(*r, c.expected) << c.name;
        } else {
            ASSERT_FALSE(r.has_value()) << c.name;
            // Only part of the message is compared here, so a case can name the detail it is
            // about; whole messages are pinned in a later test.
            EXPECT_NE(r.error().message.find(c.error), std::string::npos)
                << c.name << ": " << r.error().message;
        }
    }
}

// The cloud may deliver the layout as a JSON array or as a string holding the text of one, and
// both must read alike. There is no error to return here: a value of another kind, unreadable text
// or a single incomplete column gives an empty layout.
TEST(JsonColumns, ColumnDefsFromCloudValue) {
    using nlohmann::json;
    const std::vector<ColumnDef> one{{"brand", "Hãng SX", true}};
    EXPECT_EQ(column_defs_from_json_value(json(5)), std::vector<ColumnDef>{});
    EXPECT_EQ(column_defs_from_json_value(json(nullptr)), std::vector<ColumnDef>{});
    EXPECT_EQ(column_defs_from_json_value(json::object()), std::vector<ColumnDef>{});
    // json() around a text makes a JSON string and parses nothing, so this is the case of a list
    // wrapped in a string; the next check parses the same text into a real array.
    EXPECT_EQ(column_defs_from_json_value(json(R"([{"key":"brand","label":"Hãng SX","visible_in_export":true}])")),
              one);
    EXPECT_EQ(column_defs_from_json_value(
                  json::parse(R"([{"key":"brand","label":"Hãng SX","visible_in_export":true}])")),
              one);
    // The element has a key and a label but no visibility flag. It is not completed with a guess;
    // the list comes back empty.
    EXPECT_EQ(column_defs_from_json_value(json::parse(R"([{"key":"brand","label":"Hãng SX"}])")),
              std::vector<ColumnDef>{});
    EXPECT_EQ(column_defs_from_json_value(json("not json")), std::vector<ColumnDef>{});
}

// Only po_item_id is required in a receipt line. Identifiers and money must be whole numbers
// within signed 64 bits, while the two quantities also take fractions.
TEST(JsonColumns, GoodsReceiptLinesReader) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<GoodsReceiptLineSnapshot> expected;
        const char* error;
    };
    // Only the order line is set, so comparing with this record also proves that fields absent
    // from the text take the struct's own defaults.
    GoodsReceiptLineSnapshot minimal;
    minimal.po_item_id = 7;
    // The lowest 64-bit value is written as a subtraction because 9223372036854775808 without its
    // sign does not fit the type. A cost of 1234567890123456789 lies above 2^53, so reading it by
    // way of a double would change its last digits and fail the comparison.
    GoodsReceiptLineSnapshot full{9223372036854775807, std::int64_t{-9223372036854775807 - 1},
                                  "SKU-1", "Máy bơm", "Cái", 3.0, 0.5, 1234567890123456789, -5};
    // The spelling decides whether a number is whole, not its value: 1.0 and 1e3 are refused as
    // real numbers, and the second is shown as `1000.0`. 9223372036854775808 is one past the
    // largest value and is reported as out of range, a different fault from a wrong type.
    const Case cases[] = {
        {"only the required field", R"([{"po_item_id":7}])", {minimal}, nullptr},
        {"null catalog item is absent", R"([{"po_item_id":7,"catalog_item_id":null}])", {minimal}, nullptr},
        {"64-bit integers exact, integer quantity read as number",
         R"([{"po_item_id":9223372036854775807,"catalog_item_id":-9223372036854775808,"sku":"SKU-1",)"
         R"("item_name":"Máy bơm","unit":"Cái","received_qty":3,"rejected_qty":0.5,)"
         R"("unit_cost":1234567890123456789,"line_value":-5}])",
         {full}, nullptr},
        {"positional with defaults", R"([[7]])", {minimal}, nullptr},
        {"missing po_item_id", R"([{"sku":"A"}])", {}, "dòng phiếu nhập kho: thiếu trường `po_item_id` (dòng 1, cột 2)"},
        {"integer as 1.0", R"([{"po_item_id":1.0}])", {}, "trường `po_item_id` sai kiểu: nhận số thực `1.0`, cần số nguyên (64 bit)"},
        {"integer as exponent", R"([{"po_item_id":1e3}])", {}, "nhận số thực `1000.0`, cần số nguyên (64 bit)"},
        {"integer as string", R"([{"po_item_id":"7"}])", {}, "trường `po_item_id` sai kiểu: nhận chuỗi \"7\""},
        {"integer as boolean", R"([{"po_item_id":true}])", {}, "nhận giá trị logic `true`, cần số nguyên (64 bit)"},
        {"required integer null", R"([{"po_item_id":null}])", {}, "trường `po_item_id` sai kiểu: nhận null"},
        {"integer beyond 64 bits", R"([{"po_item_id":9223372036854775808}])", {},
         "trường `po_item_id` ngoài phạm vi: nhận số nguyên `9223372036854775808`, cần số nguyên (64 bit) (dòng 1, cột 3)"},
        {"fraction in money", R"([{"po_item_id":1,"unit_cost":12.5}])", {}, "trường `unit_cost` sai kiểu: nhận số thực `12.5`"},
        {"quantity as string", R"([{"po_item_id":1,"received_qty":"3"}])", {}, "trường `received_qty` sai kiểu: nhận chuỗi \"3\", cần số (dòng 1, cột 18)"},
        {"duplicate optional field", R"([{"po_item_id":1,"sku":"a","sku":"b"}])", {}, "trường `sku` xuất hiện hai lần (dòng 1, cột 28)"},
        {"empty text", "", {}, "Dữ liệu JSON"},
    };
    for (const auto& c : cases) {
        auto r = parse_goods_receipt_lines_json(c.input);
        if (c.error == nullptr) {
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
            // Records are compared as a whole, so a field read into the wrong member is caught as
            // well.
            EXPECT_EQ(*r, c.expected) << c.name;
        } else {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_NE(r.error().message.find(c.error), std::string::npos)
                << c.name << ": " << r.error().message;
        }
    }
}

// Lines as other writers may have spelt them: spacing, escapes, unknown
// fields, number forms. Each reads as the same records, or is refused, the
// same way whichever way the reader takes through the text.
TEST(JsonColumns, GoodsReceiptLinesReadAlikeInEverySpelling) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::vector<GoodsReceiptLineSnapshot>> expected;  // none: refused
    };
    // Builds a line with nothing but its order line number; the cases below set just the fields
    // their input mentions.
    auto line = [](std::int64_t po_item) {
        GoodsReceiptLineSnapshot l;
        l.po_item_id = po_item;
        return l;
    };
    GoodsReceiptLineSnapshot texts = line(1);
    texts.sku = "A\"B";
    texts.item_name = "Máy";
    texts.unit = "Cái";
    GoodsReceiptLineSnapshot quantities = line(2);
    quantities.received_qty = 2.5;
    // One case writes this as 1e-1 and another as 0.1; both must give the very double this literal
    // has, as the comparison allows no tolerance.
    quantities.rejected_qty = 0.1;
    quantities.unit_cost = -7;
    // The input has -0 here, which an integer field reads as plain zero. The case with several
    // lines leaves the field out altogether and expects the same record, so zero is also its
    // default.
    quantities.line_value = 0;
    GoodsReceiptLineSnapshot huge = line(3);
    // 2^64 is beyond both signed and unsigned 64-bit integers. As a quantity it is still accepted
    // and becomes a double, which holds this power of two exactly; in an identifier or an amount
    // it would be refused.
    huge.received_qty = 18446744073709551616.0;
    GoodsReceiptLineSnapshot linked = line(4);
    linked.catalog_item_id = 55;
    linked.sku = "VT-01";
    // An accepted list without lines, not to be confused with std::nullopt, which marks an input
    // that must be refused.
    const std::vector<GoodsReceiptLineSnapshot> none;
    // Repeating a known field is refused even when both values agree, while an unknown one may be
    // repeated, since its value is skipped. Skipping still demands correct JSON. In the bad UTF-8
    // case C3 announces a second byte that 28 cannot be, and the last amount is one below the
    // lowest 64-bit value.
    const Case cases[] = {
        {"empty list", "[]", none},
        {"empty list with blanks", " \n[ \t]\r\n", none},
        {"blanks everywhere", " [ { \"po_item_id\" : 1 ,\"sku\" :\"A\\\"B\", \"item_name\":\"M\\u00e1y\",\"unit\":\"Cái\" } ] ",
         std::vector{texts}},
        {"fraction, exponent and negative numbers",
         R"([{"po_item_id":2,"received_qty":2.5,"rejected_qty":1e-1,"unit_cost":-7,"line_value":-0}])",
         std::vector{quantities}},
        {"quantity beyond 64 bits", R"([{"po_item_id":3,"received_qty":18446744073709551616}])", std::vector{huge}},
        {"linked catalog item", R"([{"catalog_item_id":55,"sku":"VT-01","po_item_id":4}])", std::vector{linked}},
        {"unknown simple fields", R"([{"po_item_id":4,"catalog_item_id":55,"sku":"VT-01","a":null,"b":true,"c":false,"d":-1.5E+3,"e":"x"}])",
         std::vector{linked}},
        {"unknown nested field", R"([{"po_item_id":1,"extra":{"a":[1,{"b":2}]}}])", std::vector{line(1)}},
        {"unknown field twice", R"([{"po_item_id":1,"x":1,"x":"y"}])", std::vector{line(1)}},
        {"positional after an object", R"([{"po_item_id":1},[2]])", std::vector{line(1), line(2)}},
        {"several lines", R"([{"po_item_id":1},{"po_item_id":2,"received_qty":2.5,"rejected_qty":0.1,"unit_cost":-7}])",
         std::vector{line(1), quantities}},
        {"known field twice", R"([{"po_item_id":1,"unit":"a","unit":"a"}])", std::nullopt},
        {"leading zero", R"([{"po_item_id":01}])", std::nullopt},
        {"bare minus", R"([{"po_item_id":1,"received_qty":-}])", std::nullopt},
        {"fraction without digits", R"([{"po_item_id":1,"received_qty":1.}])", std::nullopt},
        {"exponent without digits", R"([{"po_item_id":1,"received_qty":1e}])", std::nullopt},
        {"trailing comma in list", R"([{"po_item_id":1},])", std::nullopt},
        {"trailing comma in object", R"([{"po_item_id":1,}])", std::nullopt},
        {"missing colon", R"([{"po_item_id" 1}])", std::nullopt},
        {"raw tab in a text", "[{\"po_item_id\":1,\"sku\":\"a\tb\"}]", std::nullopt},
        {"invalid UTF-8 in a text", "[{\"po_item_id\":1,\"sku\":\"a\xC3\x28\"}]", std::nullopt},
        {"unclosed text", R"([{"po_item_id":1,"sku":"a}])", std::nullopt},
        {"cut short", R"([{"po_item_id":1})", std::nullopt},
        {"second document", R"([{"po_item_id":1}][])", std::nullopt},
        {"object at the top", R"({"po_item_id":1})", std::nullopt},
        {"text where a number goes", R"([{"po_item_id":1,"unit_cost":"5"}])", std::nullopt},
        {"number where a text goes", R"([{"po_item_id":1,"sku":5}])", std::nullopt},
        {"null where a text goes", R"([{"po_item_id":1,"unit":null}])", std::nullopt},
        {"capitalised literal", R"([{"po_item_id":1,"catalog_item_id":NULL}])", std::nullopt},
        {"money below 64 bits", R"([{"po_item_id":1,"unit_cost":-9223372036854775809}])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_goods_receipt_lines_json(c.input);
        // For a refused spelling only the refusal counts; the wording of errors is pinned by other
        // tests.
        if (!c.expected) {
            EXPECT_FALSE(r.has_value());
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_EQ(*r, *c.expected);
    }
}

// These readers return a bare list, so a caller cannot tell damaged text from an empty list. They
// never hand back the good part of a damaged one: one phone given as a number also loses the
// contact before it.
TEST(JsonColumns, TolerantReadersGiveNothingOnAnyProblem) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t contacts;  // expected count from the contacts reader
    };
    const Case cases[] = {
        {"blank", "   ", 0},
        {"empty list with blanks", "  []  ", 0},
        {"two contacts", R"([{"name":"An","phone":"090"},{"email":"b@c.vn"}])", 2},
        {"phone as number spoils all", R"([{"name":"An"},{"name":"Bình","phone":90}])", 0},
        {"duplicate field", R"([{"name":"An","name":"Bình"}])", 0},
        {"trailing text", R"([{"name":"An"}],)", 0},
        {"bad JSON", "[{", 0},
        {"unknown field", R"([{"name":"An","zalo":{"id":1}}])", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_customer_contacts_json(c.input).size(), c.contacts) << c.name;

    auto contacts = parse_customer_contacts_json(R"([{"name":"An","phone":"090"}])");
    ASSERT_EQ(contacts.size(), 1u);
    // The members run name, role, phone, email. With the phone in third place and the role left
    // empty, a mix-up of the two would show.
    EXPECT_EQ(contacts[0], (CustomerContact{"An", "", "090", ""}));

    // The first reply is sound, but the second has a cost of 12.5 where a whole number is
    // required, so neither is returned.
    EXPECT_TRUE(parse_vendor_quote_options_json(
                    R"([{"supplier_id":1,"unit_cost":100},{"supplier_id":2,"unit_cost":12.5}])")
                    .empty());
    auto replies = parse_vendor_quote_options_json(
        R"( [{"supplier_id":null,"supplier_name":"NCC A","unit_cost":100,"lead_time":"2 tuần"}] )");
    ASSERT_EQ(replies.size(), 1u);
    // A null supplier reads as no linked supplier, with the typed name kept beside it; the
    // reference and the note, absent from the text, come out empty.
    EXPECT_EQ(replies[0], (VendorQuoteOption{std::nullopt, "NCC A", 100, "2 tuần", "", ""}));
}

// The output is compared letter for letter, which fixes the order of the keys, the absence of
// spaces, the escaping of quotes and the fact that accented letters are written as they are.
TEST(JsonColumns, Writers) {
    EXPECT_EQ(serialize_column_defs_json({{"brand", "Hãng \"SX\"", true}, {"lead_time", "", false}}),
              R"([{"key":"brand","label":"Hãng \"SX\"","visible_in_export":true},)"
              R"({"key":"lead_time","label":"","visible_in_export":false}])");
    EXPECT_EQ(serialize_column_defs_json({}), "[]");

    // The contact writer cleans up as it goes: a contact whose fields are all blank is left out,
    // and the name of the other is trimmed from "  An  " to "An". One filled field is enough to
    // keep a contact.
    EXPECT_EQ(serialize_customer_contacts_json({{"  ", " ", "\t", ""}, {"  An  ", "", "", ""}}),
              R"([{"name":"An","role_title":"","phone":"","email":""}])");
    // When the last contact is dropped the result is still a valid empty list, not an empty text,
    // which the strict readers above refuse.
    EXPECT_EQ(serialize_customer_contacts_json({{" ", "", "", ""}}), "[]");
    EXPECT_EQ(serialize_customer_contacts_json({}), "[]");

    // JSON has no way to write NaN, so the rejected quantity comes out as null, as does the absent
    // catalog item. The 0.1 must appear in its short form, without the extra digits of its binary
    // value.
    GoodsReceiptLineSnapshot line{5, std::nullopt, "A", "Ống", "m", 0.1, std::nan(""), -1, 9};
    EXPECT_EQ(serialize_goods_receipt_lines_json({line}),
              R"([{"po_item_id":5,"catalog_item_id":null,"sku":"A","item_name":"Ống","unit":"m",)"
              R"("received_qty":0.1,"rejected_qty":null,"unit_cost":-1,"line_value":9}])");

    EXPECT_EQ(serialize_vendor_quote_options_json({{42, "NCC", 100, "", "Q1", ""}}),
              R"([{"supplier_id":42,"supplier_name":"NCC","unit_cost":100,"lead_time":"","quote_ref":"Q1","note":""}])");
}

TEST(JsonColumns, WrittenListsReadBackUnchanged) {
    // The extremes of the integer type must survive both ways, and 1.0 / 3.0 needs enough digits
    // in the text to give back the same double. The second line checks that empty texts, zeros and
    // a whole quantity also return unchanged.
    std::vector<GoodsReceiptLineSnapshot> lines{
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), "S", "N", "U",
         1.0 / 3.0, 2.5, std::numeric_limits<std::int64_t>::min(), 123},
        {1, 77, "", "", "", 3.0, 0.0, 0, 0},
    };
    auto back = parse_goods_receipt_lines_json(serialize_goods_receipt_lines_json(lines));
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(*back, lines);

    std::vector<ColumnDef> cols{{"brand", "Hãng SX", true}, {"warranty", "Bảo hành", false}};
    auto cols_back = parse_column_defs_json(serialize_column_defs_json(cols));
    ASSERT_TRUE(cols_back.has_value());
    EXPECT_EQ(*cols_back, cols);
}

}  // namespace
}  // namespace zarem

#include "models/json_strict.h"
#include "utils/utf8_check.h"

namespace zarem {
namespace {

// The library's English text quoted the offending bytes as they were.
TEST(JsonColumns, SyntaxErrorsNameTheColumnAndThePosition) {
    // The first bad byte follows the eight bytes `[{"key":`, hence byte 9. In `[tru]` the literal
    // breaks at the bracket, byte 5. Text that merely stops has no wrong byte to point at, so it
    // gets a message without a position.
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"raw bytes", "[{\"key\":\xFF\xFE\"a\"}]", "Dữ liệu JSON không hợp lệ: cấu hình cột: sai cú pháp tại byte 9"},
        {"bad literal", "[tru]", "Dữ liệu JSON không hợp lệ: cấu hình cột: sai cú pháp tại byte 5"},
        {"cut short", "[{\"key\":\"a\"", "Dữ liệu JSON không hợp lệ: cấu hình cột: văn bản trống hoặc kết thúc giữa chừng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_column_defs_json(c.text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.expected);
        // The input holds FF and FE, which can never occur in UTF-8; the message names their
        // position and must not carry them along.
        EXPECT_TRUE(is_valid_utf8(r.error().message));
        EXPECT_EQ(r.error().message.find("syntax error"), std::string::npos);
    }
    // The list itself is complete here, so this checks that what follows it is examined too and
    // that the receipt reader names its own kind of list.
    auto lines = parse_goods_receipt_lines_json("[{\"po_item_id\":1}] \x01");
    ASSERT_FALSE(lines);
    EXPECT_TRUE(lines.error().message.starts_with("Dữ liệu JSON không hợp lệ: dòng phiếu nhập kho: sai cú pháp"))
        << lines.error().message;
}

// A stored column may come from a file made elsewhere (a merge source, a
// restored backup): every fault says in the user's words which column, which
// field, where and what was wanted, quotes no more than a short head of a
// value, and stays short however large the value.
TEST(JsonColumns, FieldErrorsAreVietnameseAndBounded) {
    const std::string big(100'000, 'z');
    // A quoted value is cut after 40 characters, with the ellipsis inside the quotes to show that
    // it goes on.
    const std::string shown = "\"" + std::string(40, 'z') + "…\"";
    const std::string cols = "Dữ liệu JSON không hợp lệ: cấu hình cột: ";
    const std::string lines = "Dữ liệu JSON không hợp lệ: dòng phiếu nhập kho: ";
    // With the three proper values in front this makes an element of 10,003 values. The message
    // gives that count and quotes none of them.
    std::string extra_values;
    for (int i = 0; i < 10'000; ++i) extra_values += ",1";
    struct Case {
        const char* name;
        bool receipt_lines;  // else the column layout reader
        std::string text;
        std::string expected;  // the whole message
    };
    // A value without a field name is located by itself: in `[[1,null,"S","N","U","3"]]` the
    // quantity starts at column 22, and on the third line of the indented layout the 7 stands at
    // column 9. The long fraction is shown as the double it reads as, so its 100,000 digits shrink
    // to 17. 18446744073709551615 would fit an unsigned integer but still counts as out of range.
    const Case cases[] = {
        {"a 100 KB text where a flag goes", false,
         "[{\"key\":\"a\",\"label\":\"A\",\"visible_in_export\":\"" + big + "\"}]",
         cols + "trường `visible_in_export` sai kiểu: nhận chuỗi " + shown + ", cần true hoặc false (dòng 1, cột 25)"},
        {"a 100 KB element of the wrong kind", false, "[\"" + big + "\"]",
         cols + "phần tử 0 sai kiểu: nhận chuỗi " + shown + ", cần đối tượng hoặc mảng (dòng 1, cột 2)"},
        {"a long positional element", false, "[[\"a\",\"A\",true" + extra_values + "]]",
         cols + "phần tử 0 thừa giá trị: nhận 10003 giá trị, cần nhiều nhất 3 (dòng 1, cột 2)"},
        {"a wrong value on a later line", false, "[\n  {\"key\": \"a\", \"label\": \"Hãng\", \"visible_in_export\": true},\n  [\"b\", 7]\n]",
         cols + "trường `label` sai kiểu: nhận số nguyên `7`, cần chuỗi (dòng 3, cột 9)"},
        {"a 100 KB number where an integer goes", true, "[{\"po_item_id\":1." + std::string(100'000, '5') + "}]",
         lines + "trường `po_item_id` sai kiểu: nhận số thực `1.5555555555555556`, cần số nguyên (64 bit) (dòng 1, cột 3)"},
        {"a catalog item beyond 64 bits", true, R"([{"po_item_id":1,"catalog_item_id":18446744073709551615}])",
         lines + "trường `catalog_item_id` ngoài phạm vi: nhận số nguyên `18446744073709551615`, cần số nguyên (64 bit) "
                 "hoặc null (dòng 1, cột 18)"},
        {"a catalog item as text", true, R"([{"po_item_id":1,"catalog_item_id":"5"}])",
         lines + "trường `catalog_item_id` sai kiểu: nhận chuỗi \"5\", cần số nguyên (64 bit) hoặc null (dòng 1, cột 18)"},
        {"a positional quantity as text", true, R"([[1,null,"S","N","U","3"]])",
         lines + "trường `received_qty` sai kiểu: nhận chuỗi \"3\", cần số (dòng 1, cột 22)"},
        {"a positional line without its order line", true, "[[]]",
         lines + "thiếu trường `po_item_id` (dòng 1, cột 2)"},
        {"a number at the top", true, "5", lines + "sai kiểu: nhận số nguyên `5`, cần mảng (dòng 1, cột 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two readers return different result types, so the lambda is generic and reduces both
        // to a text. A read that succeeds by mistake gives an empty message, which the next
        // assertion rejects.
        auto message_of = [](const auto& r) { return r ? std::string() : r.error().message; };
        const std::string message = c.receipt_lines ? message_of(parse_goods_receipt_lines_json(c.text))
                                                    : message_of(parse_column_defs_json(c.text));
        ASSERT_FALSE(message.empty());
        EXPECT_TRUE(is_valid_utf8(message));
        // size() counts bytes and a UTF-8 character takes at most four, so a limit set in
        // characters allows up to four times as many bytes.
        EXPECT_LE(message.size(), 4 * kJsonErrorMaxChars);
        EXPECT_EQ(message, c.expected);
        for (const char* english : {"invalid", "expected", "struct", "sequence", "i64"})
            EXPECT_EQ(message.find(english), std::string::npos) << english;
    }
}

// Entries are trimmed, blank ones are dropped and the rest keep their stored order, as "b" before
// "a" shows. One entry that is not a text, like the 2 after "SN1", empties the whole list, and so
// does a top-level value that is not an array.
TEST(JsonColumns, TextListsDropBlanksAndReadDamageAsNoList) {
    struct Case {
        const char* stored;
        std::vector<std::string> list;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"[]", {}},
        {"[\"SN1\", \"  SN2 \", \"\", \"   \"]", {"SN1", "SN2"}},
        {"[\"b\",\"a\"]", {"b", "a"}},
        {"[\"SN1\", 2]", {}},
        {"{\"a\": \"b\"}", {}},
        {"\"SN1\"", {}},
        {"[\"SN1\"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_json_text_list(c.stored), c.list) << c.stored;
}

}  // namespace
}  // namespace zarem
