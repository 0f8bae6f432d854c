/*
 * Fills typed members from parsed JSON objects and tells by line and column why a value was
 * refused. read_document parses the body first; the Fields readers then take single keys through
 * find, which looks at the error slot they share, so one failure silences the reads after it. The
 * rest serves rows that cannot be read: put_overflowing_numbers_as_null rewrites a page so that it
 * can be parsed again, while pulled_row_key and pulled_row_parent name the bad row and its
 * document from the raw element, not from what Fields managed to read.
 */
#include "cloud/row_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::cloud {

using nlohmann::json;

// Callers check is_string first, because get_ref throws on a value of another type.
bool Fields::holds_nul(const char* key, const json& v) {
    if (v.get_ref<const std::string&>().find('\0') == std::string::npos) return false;
    error_ = json_nul_text_error(key, json_position_of(text_, child(key)));
    return true;
}

void Fields::text(const char* key, std::string& out, bool required) {
    if (const json* v = find(key, required)) {
        if (!v->is_string()) return type_error(key, *v, kJsonExpectText);
        if (holds_nul(key, *v)) return;
        out = v->get<std::string>();
    }
}

// Works on a copy that starts as the member's current value, so an absent key keeps the default
// and a refused list leaves the member untouched. A default that is not blank goes through `check`
// as well.
void Fields::json_list(const char* key, std::string& out, bool required, Status (*check)(std::string_view)) {
    std::string read = out;
    text(key, read, required);
    // text reports failure only through error_; without this return the old default would be
    // checked instead, and its complaint could replace the first error.
    if (error_) return;
    if (!is_blank(read)) {
        if (Status checked = check(read); !checked) {
            error_ = Error(fmt::format("Trường `{}` không đọc được: {}", shown_json_key(key), checked.error().message));
            return;
        }
    }
    out = std::move(read);
}

void Fields::nullable_text(const char* key, std::optional<std::string>& out) {
    if (const json* v = find(key, false)) {
        if (v->is_null()) out.reset();
        else if (!v->is_string()) type_error(key, *v, kJsonExpectTextOrNull);
        else if (!holds_nul(key, *v)) out = v->get<std::string>();
    }
}

void Fields::number(const char* key, double& out, bool required, bool may_be_negative) {
    if (const json* v = find(key, required)) {
        if (!v->is_number()) return type_error(key, *v, kJsonExpectNumber);
        // is_number covers integers too, so 5 arrives as 5.0 and the bounds are tested on the
        // converted value.
        const double value = v->get<double>();
        if (!quantity_within_bounds(value, may_be_negative))
            return range_error(key, *v, may_be_negative ? kJsonExpectSignedQuantity : kJsonExpectQuantity);
        out = value;
    }
}

void Fields::boolean(const char* key, bool& out, bool required) {
    if (const json* v = find(key, required)) {
        if (!v->is_boolean()) return type_error(key, *v, kJsonExpectBoolean);
        out = v->get<bool>();
    }
}

// Copies the value whatever its type, null included; an absent key leaves `out` as it was.
void Fields::any(const char* key, json& out) {
    if (const json* v = find(key, false)) out = *v;
}

// The gate of every reader: null when an error is already held or the key is absent, and the
// caller then leaves its member alone. The pointer leads into obj_, so it must not outlive the
// document.
const json* Fields::find(const char* key, bool required) {
    if (error_) return nullptr;
    const auto it = obj_.find(key);
    if (it == obj_.end()) {
        // An absent key has no position of its own, so the error points at the enclosing object.
        if (required) error_ = json_missing_field_error(key, json_position_of(text_, path_));
        return nullptr;
    }
    return &*it;
}

JsonPath Fields::child(const char* key) const {
    JsonPath p = path_;
    p.emplace_back(JsonKeyStep{key, 0});
    return p;
}

void Fields::type_error(const char* key, const json& v, std::string_view expected) {
    error_ = json_type_error(key, v, expected, json_position_of(text_, child(key)));
}

void Fields::range_error(const char* key, const json& v, std::string_view expected) {
    error_ = json_range_error(key, v, expected, json_position_of(text_, child(key)));
}

Result<StrictJsonDocument> read_document(std::string_view body) {
    auto doc = parse_strict_json(body);
    if (!doc) return doc;
    if (doc->first_duplicate) {
        // A repeated key is an object member, so the path ends in a key step; std::get would throw
        // on an index.
        const auto& last = std::get<JsonKeyStep>(doc->first_duplicate->back());
        const auto pos = json_position_of(body, *doc->first_duplicate);
        return fail(json_duplicate_field_error(last.key, pos));
    }
    return doc;
}

namespace {

// One detail of a row as it reads, or nothing: a text must be a string
// without U+0000 that is not blank; a number a whole one.
std::string shown_detail(const json& element, const PulledDetail& d) {
    const auto it = element.find(d.key);
    if (it == element.end()) return {};
    if (d.kind == PulledDetailKind::Text) {
        if (!it->is_string()) return {};
        const std::string& text = it->get_ref<const std::string&>();
        if (text.find('\0') != std::string::npos) return {};
        return text;
    }
    if (!it->is_number_integer()) return {};
    // Without this test 9223372036854775808 would wrap to a negative amount in the signed read
    // below.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return {};
    const std::int64_t value = it->get<std::int64_t>();
    if (d.kind == PulledDetailKind::Money) return db::set_aside_amount(value);
    return db::set_aside_voucher(value);
}

}  // namespace

std::string pulled_row_key(const json& element, const PulledTableKey& key) {
    for (const std::string_view k : key.code_keys) {
        const auto it = element.find(k);
        if (it == element.end() || !it->is_string()) continue;
        const std::string& code = it->get_ref<const std::string&>();
        // A code holding U+0000 is itself what another user got wrong: the
        // id names the row instead.
        if (code.find('\0') != std::string::npos || is_blank(code)) continue;
        return db::set_aside_code(code, std::nullopt);
    }
    const auto id = element.find("id");
    std::optional<std::int64_t> cloud_id;
    // An unsigned id above INT64_MAX turns negative in this conversion, so the lower bound drops
    // it too.
    if (id != element.end() && id->is_number_integer() && id->get<std::int64_t>() >= 1)
        cloud_id = id->get<std::int64_t>();
    std::vector<std::string> details;
    // One entry per declared detail, in order, empty where it does not read.
    for (const PulledDetail& d : key.details) details.push_back(shown_detail(element, d));
    return db::set_aside_name(cloud_id, details);
}

std::optional<std::int64_t> pulled_row_parent(const json& element, std::string_view parent_key) {
    const auto it = element.find(parent_key);
    if (it == element.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    const std::int64_t id = it->get<std::int64_t>();
    if (id < 1) return std::nullopt;
    return id;
}

// A byte scan, not a parse, since the page has already failed to parse. Depth 1 is the top-level
// array and depth 2 a row's own fields. In [{"a":1},{"b":1e400}] the comma at depth 1 moves on to
// element 1, and the number is recorded at byte 14 under key b.
std::optional<OverflowingNumbers> put_overflowing_numbers_as_null(std::string_view body) {
    OverflowingNumbers out;
    std::size_t depth = 0;
    std::size_t element = 0;
    std::string_view row_key;  // the row's field being read
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"') {
            // Past the string, escapes and all.
            const std::size_t begin = i + 1;
            // Skipping the byte after a backslash keeps an escaped quote from ending the string.
            // In an unterminated string this can carry i past the end, hence the std::min below.
            for (++i; i < body.size() && body[i] != '"'; ++i)
                if (body[i] == '\\') ++i;
            if (depth == 2) {
                std::size_t next = i + 1;
                while (next < body.size() && (body[next] == ' ' || body[next] == '\t' || body[next] == '\n' ||
                                              body[next] == '\r'))
                    ++next;
                // Only a string followed by a colon is a key, so text values leave row_key alone.
                // Deeper keys are not taken: a number in {"meta":{"x":1e400}} is reported under
                // meta.
                if (next < body.size() && body[next] == ':') row_key = body.substr(begin, std::min(i, body.size()) - begin);
            }
            continue;
        }
        if (c == '[' || c == '{') ++depth;
        else if ((c == ']' || c == '}') && depth > 0) --depth;
        else if (c == ',' && depth == 1) ++element;
        else if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < body.size() && (std::isdigit(static_cast<unsigned char>(body[end])) || body[end] == '.' ||
                                         body[end] == 'e' || body[end] == 'E' || body[end] == '+' || body[end] == '-'))
                ++end;
            const std::string_view token = body.substr(i, end - i);
            // Only a number too large for a double (never shorter than
            // "1e309"), never one too small (a negative exponent), which
            // the library reads as 0.
            if (token.size() >= 4 && stored_number_too_large(token)) {
                if (out.text.empty()) out.text.assign(body);
                // The replacement is as long as the token (1e400 becomes null and one blank), so
                // i, an offset in body, stays valid in out.text after earlier replacements. The
                // size test above keeps the subtraction from wrapping.
                out.text.replace(i, token.size(), "null" + std::string(token.size() - 4, ' '));
                out.at.push_back(i);
                out.elements.push_back(element);
                out.keys.emplace_back(row_key);
            }
            // The loop's own ++i then lands on the byte after the number, so a comma or bracket
            // there is still counted.
            i = end - 1;
        }
    }
    if (out.at.empty()) return std::nullopt;
    return out;
}

Error overflowing_number_error(std::string_view body, std::size_t at, std::string_view key) {
    const JsonTextPosition pos = json_position_at_byte(body, at);
    return json_error(fmt::format("trường `{}` chứa một số vượt quá mọi số thực (dòng {}, cột {})",
                                  shown_json_key(key), pos.line, pos.column));
}

// The empty path stands for the root value itself.
Error top_level_error(std::string_view body, const json& root, std::string_view expected) {
    return json_top_level_error(root, expected, json_position_of(body, {}));
}

}  // namespace zarem::cloud
