#pragma once
// The strict JSON reader that every reader of stored or received records
// shares. nlohmann's DOM keeps the last of two equal keys without a word, so
// the document is built through our own SAX handler, which notes every key
// given twice in any object, at any depth. Nothing but white space may
// follow the document, and comments are not JSON.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/result.h"

namespace zarem {

// A step from a container to one of its values: an array index, or an
// object key with the number of the occurrence meant (0 the first).
struct JsonKeyStep {
    std::string key;
    std::size_t occurrence = 0;
};
using JsonPathStep = std::variant<std::size_t, JsonKeyStep>;
using JsonPath = std::vector<JsonPathStep>;

struct StrictJsonDocument {
    nlohmann::json root;
    // Keys given more than once in an element object of a top-level array,
    // by element index.
    std::map<std::size_t, std::set<std::string>> duplicated_element_keys;
    // The first key given twice anywhere: where its second occurrence is.
    std::optional<JsonPath> first_duplicate;
};

// "Dữ liệu JSON không hợp lệ: {detail}", valid UTF-8 and cut to
// kJsonErrorMaxChars characters whatever the detail holds.
inline constexpr std::size_t kJsonErrorMaxChars = 300;
Error json_error(std::string_view detail);

// No record the program reads or writes nests anywhere near this deep; a
// text nested deeper is refused before any value of it exists, since every
// copy, comparison and dump of a value recurses once per level.
inline constexpr std::size_t kJsonMaxDepth = 64;
// The byte of the bracket that first opens a level deeper than
// kJsonMaxDepth, if one does (brackets inside strings do not count). Linear,
// no recursion, on any text.
std::optional<std::size_t> json_too_deep_at(std::string_view text);
// The library's document of `text`, or a discarded value when `text` is not
// one JSON value or nests deeper than kJsonMaxDepth: for the readers that
// take the library's document as it stands.
nlohmann::json parse_json_within_depth(std::string_view text);

// A syntax error names its line and column, never the bytes read; a text
// nested deeper than kJsonMaxDepth fails naming the field it lies in.
Result<StrictJsonDocument> parse_strict_json(std::string_view text);
// The same for a stored column: a syntax error names `column` (in the
// user's words) and the byte where reading stopped, never the raw bytes.
Result<StrictJsonDocument> parse_strict_json(std::string_view text, std::string_view column);

struct JsonTextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
// Where byte `offset` of `text` lies (columns count characters).
JsonTextPosition json_position_at_byte(std::string_view text, std::size_t offset);

// The texts of the readers of received and stored records: which field,
// where, and what was expected, in the user's words. A value read is shown
// by its kind and a short head of it, never whole. `expected` is one of the
// kJsonExpect… names below. A reader of a stored column names the column
// (in the user's words) as `column`, as its syntax errors do.
inline constexpr const char* kJsonExpectText = "chuỗi";
inline constexpr const char* kJsonExpectTextOrNull = "chuỗi hoặc null";
inline constexpr const char* kJsonExpectInt64 = "số nguyên (64 bit)";
inline constexpr const char* kJsonExpectInt64OrNull = "số nguyên (64 bit) hoặc null";
inline constexpr const char* kJsonExpectInt32 = "số nguyên (32 bit)";
inline constexpr const char* kJsonExpectInt32OrNull = "số nguyên (32 bit) hoặc null";
inline constexpr const char* kJsonExpectNumber = "số";
inline constexpr const char* kJsonExpectBoolean = "true hoặc false";
inline constexpr const char* kJsonExpectObject = "đối tượng";
inline constexpr const char* kJsonExpectArray = "mảng";
inline constexpr const char* kJsonExpectObjectOrArray = "đối tượng hoặc mảng";
inline constexpr const char* kJsonExpectRowId = "mã số nguyên từ 1 trở lên";
inline constexpr const char* kJsonExpectNotNegative = "số nguyên từ 0 trở lên";
inline constexpr const char* kJsonExpectAmount = "số nguyên từ 0 đến 1000000000000";
inline constexpr const char* kJsonExpectQuantity = "số từ 0 đến 1000000000000";
inline constexpr const char* kJsonExpectSignedQuantity = "số từ -1000000000000 đến 1000000000000";
// "chuỗi \"…\"", "số nguyên `5`", "null", "mảng", "đối tượng"…
std::string describe_json_value(const nlohmann::json& v);
// A field name or key as it may be shown (a key read from a reply is any text).
std::string shown_json_key(std::string_view key);
// "… (dòng {}, cột {})" after each of these.
Error json_type_error(std::string_view field, const nlohmann::json& got, std::string_view expected, JsonTextPosition at,
                      std::string_view column = {});
Error json_range_error(std::string_view field, const nlohmann::json& got, std::string_view expected, JsonTextPosition at,
                       std::string_view column = {});
Error json_missing_field_error(std::string_view field, JsonTextPosition at, std::string_view column = {});
Error json_duplicate_field_error(std::string_view field, JsonTextPosition at, std::string_view column = {});
// A text holding the character U+0000, which no stored text may hold.
Error json_nul_text_error(std::string_view field, JsonTextPosition at, std::string_view column = {});
// Nested deeper than kJsonMaxDepth; `field` empty when the text is not an
// object's field.
Error json_depth_error(std::string_view field, JsonTextPosition at, std::string_view column = {});
// The whole document, or element `index` of the top-level array, of the wrong kind.
Error json_top_level_error(const nlohmann::json& got, std::string_view expected, JsonTextPosition at,
                           std::string_view column = {});
Error json_element_error(std::size_t index, const nlohmann::json& got, std::string_view expected, JsonTextPosition at,
                         std::string_view column = {});
// Element `index` given as the list of its values in field order, with more
// values than the record has fields.
Error json_too_many_values_error(std::size_t index, std::size_t got, std::size_t most, JsonTextPosition at,
                                 std::string_view column = {});

// Where the value at `path` (for a key step, the key itself) begins in
// `text`, which must be valid JSON; the start of the text when the path
// does not lead anywhere.
JsonTextPosition json_position_of(std::string_view text, const JsonPath& path);

}  // namespace zarem
