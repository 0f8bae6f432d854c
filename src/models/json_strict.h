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

// "Dữ liệu JSON không hợp lệ: {detail}".
Error json_error(std::string_view detail);

// A syntax error names its line and column.
Result<StrictJsonDocument> parse_strict_json(std::string_view text);
// The same for a stored column: a syntax error names `column` (in the
// user's words) and the byte where reading stopped, never the raw bytes.
Result<StrictJsonDocument> parse_strict_json(std::string_view text, std::string_view column);

struct JsonTextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};
// Where the value at `path` (for a key step, the key itself) begins in
// `text`, which must be valid JSON; the start of the text when the path
// does not lead anywhere.
JsonTextPosition json_position_of(std::string_view text, const JsonPath& path);

}  // namespace zarem
