/*
 * Reads JSON text through SAX callbacks, so that repeated keys are recorded and nesting is cut off
 * while the document is still being built. The callbacks fill a StrictJsonDocument, and
 * parse_strict_json turns a stopped parse into a Vietnamese error telling what went wrong. The
 * document holds no text offsets, so json_position_of walks the text again along a path of indexes
 * and keys to recover a line and column. The error builders put such a position into their message
 * and all end in json_error, which adds the common prefix and limits the length.
 */
#include "models/json_strict.h"

#include <fmt/format.h>

#include "utils/utf8_check.h"

namespace zarem {
namespace {

using nlohmann::json;

// Builds the document from the parser's events. stack_ and frames_ must be pushed and popped
// together, because frames_[i] describes the container stack_[i]. A callback that returns false
// stops the parse.
class StrictSax final : public nlohmann::json_sax<json> {
public:
    explicit StrictSax(StrictJsonDocument& out) : out_(out) {}

    bool null() override { return value(json(nullptr)); }
    bool boolean(bool v) override { return value(json(v)); }
    bool number_integer(number_integer_t v) override { return value(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(json(v)); }
    // The parser lets a handler take over this string, so it is moved. key() copies its string
    // instead, because it needs the text several times.
    bool string(string_t& v) override { return value(json(std::move(v))); }
    // JSON text never carries binary values.
    bool binary(binary_t&) override { return value(json(nullptr)); }

    bool start_object(std::size_t) override {
        // Tested before place(), so a container that is too deep never enters the document.
        if (too_deep()) return false;
        json* obj = place(json::object());
        std::optional<std::size_t> element;
        // A stack of one means the parent is the root. The index is read after place() has
        // appended the object, hence the minus one: in [5,{"a":1}] the object is element 1.
        if (stack_.size() == 1 && stack_.back()->is_array()) element = stack_.back()->size() - 1;
        stack_.push_back(obj);
        frames_.push_back(Frame{element, {}, {}});
        return true;
    }
    bool key(string_t& k) override {
        Frame& f = frames_.back();
        f.current = k;
        // The set belongs to this one object, so the same key in a sibling or nested object is no
        // duplicate.
        if (!f.seen.insert(k).second) {
            if (f.element) out_.duplicated_element_keys[*f.element].insert(k);
            if (!out_.first_duplicate) {
                // The path gives each enclosing key occurrence 0, which holds because a repeated
                // enclosing key would already have filled first_duplicate. For [{"a":1,"a":2}] the
                // path is index 0, then key "a" with occurrence 1.
                JsonPath path = current_path();
                path.emplace_back(std::in_place_type<JsonKeyStep>, k, std::size_t{1});
                out_.first_duplicate = std::move(path);
            }
        }
        // operator[] adds a null member or finds the existing one, so the last value of a repeated
        // key ends up in the document. The pointer is used by the very next value or container
        // event.
        pending_ = &(*stack_.back())[k];
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (too_deep()) return false;
        json* arr = place(json::array());
        stack_.push_back(arr);
        // Arrays have no keys; the empty frame only keeps frames_ aligned with stack_.
        frames_.push_back(Frame{});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        (void)ex;  // English, and it quotes the bytes read: never shown
        error_ = std::string("syntax");
        // The parser's count of characters read, so the offending byte is number 1 when it is the
        // first. Running into the end of the input counts as one more, which gives text.size() +
        // 1.
        error_position_ = position;
        return false;
    }

    const std::optional<std::string>& error() const { return error_; }
    // The first key on the way to the level that went too deep ("" when
    // none), once one did.
    const std::optional<std::string>& too_deep_field() const { return too_deep_field_; }
    const std::optional<std::size_t>& error_position() const { return error_position_; }

private:
    struct Frame {
        // Set only for an object that is a direct element of a top-level array.
        std::optional<std::size_t> element;
        std::set<std::string> seen;
        // The key whose value is being read; it names the step down to the next container.
        std::string current;
    };

    // The path to the container being filled.
    JsonPath current_path() const {
        JsonPath path;
        // The innermost container is left out, since each step leads from container i to container
        // i + 1.
        for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
            if (stack_[i]->is_array())
                path.emplace_back(stack_[i]->size() - 1);
            else
                path.emplace_back(std::in_place_type<JsonKeyStep>, frames_[i].current, std::size_t{0});
        }
        return path;
    }

    bool too_deep() {
        // With 64 containers open, the 65th is refused. json_too_deep_at counts the same way, so
        // both stop at the same bracket.
        if (stack_.size() < kJsonMaxDepth) return false;
        std::string field;
        // Takes the outermost object's current key: for [{"a":[[…]]}] the array is passed over and
        // "a" is reported.
        for (std::size_t i = 0; i < stack_.size(); ++i) {
            if (!stack_[i]->is_object()) continue;
            field = frames_[i].current;
            break;
        }
        too_deep_field_ = std::move(field);
        return true;
    }

    bool value(json v) {
        place(std::move(v));
        return true;
    }
    // Containers under construction are always the last element of their
    // parent, so the pointers on the stack stay valid.
    json* place(json v) {
        // Only the root arrives with an empty stack. The returned address points into out_, so
        // that document must stay in place during the parse.
        if (stack_.empty()) {
            out_.root = std::move(v);
            return &out_.root;
        }
        json* top = stack_.back();
        if (top->is_array()) {
            top->push_back(std::move(v));
            return &top->back();
        }
        *pending_ = std::move(v);
        return pending_;
    }

    StrictJsonDocument& out_;
    std::vector<json*> stack_;
    std::vector<Frame> frames_;
    // The slot made by key() for the value that follows; meaningful only while an object is on top
    // of the stack.
    json* pending_ = nullptr;
    // Only its presence is tested; the messages are made from error_position_.
    std::optional<std::string> error_;
    std::optional<std::size_t> error_position_;
    std::optional<std::string> too_deep_field_;
};

// A walker over text already known to be valid JSON.
class Walker {
public:
    explicit Walker(std::string_view text) : t_(text) {}
    std::size_t pos = 0;

    void ws() {
        while (pos < t_.size() && (t_[pos] == ' ' || t_[pos] == '\t' || t_[pos] == '\n' || t_[pos] == '\r'))
            ++pos;
    }
    // Returns the token with its quotes, escapes still undecoded. A backslash skips two bytes, so
    // an escaped quote does not end the string.
    std::string_view string_token() {
        const std::size_t begin = pos;
        ++pos;  // opening quote
        while (pos < t_.size() && t_[pos] != '"') pos += t_[pos] == '\\' ? 2 : 1;
        ++pos;
        return t_.substr(begin, pos - begin);
    }
    // Moves past one whole value, calling itself once per nesting level. It checks no syntax, so
    // pos is only meaningful on valid JSON.
    void skip_value() {
        ws();
        if (pos >= t_.size()) return;
        const char c = t_[pos];
        if (c == '"') {
            string_token();
        } else if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos;
            ws();
            // An empty container is handled here because the loop below expects at least one
            // member.
            if (pos < t_.size() && t_[pos] == close) {
                ++pos;
                return;
            }
            while (pos < t_.size()) {
                if (c == '{') {
                    ws();
                    string_token();
                    ws();
                    ++pos;  // ':'
                }
                skip_value();
                ws();
                if (pos < t_.size() && t_[pos] == ',') {
                    ++pos;
                    continue;
                }
                ++pos;  // close
                return;
            }
        } else {
            // Numbers, true, false and null have no closing mark, so they run to the next
            // separator, bracket or white space.
            while (pos < t_.size() && std::string_view(",]} \t\r\n").find(t_[pos]) == std::string_view::npos)
                ++pos;
        }
    }
    // The end of the text reads as NUL, which matches none of the characters callers compare with.
    char peek() const { return pos < t_.size() ? t_[pos] : '\0'; }

private:
    std::string_view t_;
};

}  // namespace

// The cut is made after the prefix is added, so the prefix counts towards the limit.
Error json_error(std::string_view detail) {
    return Error(shown_excerpt(fmt::format("Dữ liệu JSON không hợp lệ: {}", detail), kJsonErrorMaxChars));
}

JsonTextPosition json_position_at_byte(std::string_view text, std::size_t offset) {
    JsonTextPosition p;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // UTF-8 continuation bytes (10xxxxxx) are not counted, so a letter of two or three
            // bytes takes one column.
            ++p.column;
        }
    }
    return p;
}

namespace {

constexpr std::size_t kShownValueChars = 40;

std::string at_text(JsonTextPosition at) { return fmt::format("(dòng {}, cột {})", at.line, at.column); }

}  // namespace

std::string shown_json_key(std::string_view key) { return shown_excerpt(key, kShownValueChars); }

// Containers are named by kind alone, and only scalars show content. Text is read by reference,
// not through dump(), which throws on invalid UTF-8 by default.
std::string describe_json_value(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("giá trị logic `{}`", v.get<bool>());
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return fmt::format("số nguyên `{}`", v.dump());
        case json::value_t::number_float: return fmt::format("số thực `{}`", shown_excerpt(v.dump(), kShownValueChars));
        case json::value_t::string:
            return fmt::format("chuỗi \"{}\"", shown_excerpt(v.get_ref<const std::string&>(), kShownValueChars));
        case json::value_t::array: return "mảng";
        case json::value_t::object: return "đối tượng";
        default: return "giá trị";
    }
}

namespace {

// A stored column's name (one of ours, never read from the text) comes
// first, as in its syntax errors.
Error field_error(std::string_view column, std::string detail) {
    return json_error(column.empty() ? detail : fmt::format("{}: {}", column, detail));
}

}  // namespace

Error json_type_error(std::string_view field, const json& got, std::string_view expected, JsonTextPosition at,
                      std::string_view column) {
    return field_error(column, fmt::format("trường `{}` sai kiểu: nhận {}, cần {} {}", shown_json_key(field),
                                           describe_json_value(got), expected, at_text(at)));
}

// For a value of the right kind outside its bounds; json_type_error is for the wrong kind.
Error json_range_error(std::string_view field, const json& got, std::string_view expected, JsonTextPosition at,
                       std::string_view column) {
    return field_error(column, fmt::format("trường `{}` ngoài phạm vi: nhận {}, cần {} {}", shown_json_key(field),
                                           describe_json_value(got), expected, at_text(at)));
}

Error json_missing_field_error(std::string_view field, JsonTextPosition at, std::string_view column) {
    return field_error(column, fmt::format("thiếu trường `{}` {}", shown_json_key(field), at_text(at)));
}

Error json_duplicate_field_error(std::string_view field, JsonTextPosition at, std::string_view column) {
    return field_error(column, fmt::format("trường `{}` xuất hiện hai lần {}", shown_json_key(field), at_text(at)));
}

Error json_nul_text_error(std::string_view field, JsonTextPosition at, std::string_view column) {
    return field_error(column, fmt::format("trường `{}` chứa ký tự NUL {}", shown_json_key(field), at_text(at)));
}

Error json_depth_error(std::string_view field, JsonTextPosition at, std::string_view column) {
    // Both forms share this tail; without a field the message speaks of the data as a whole.
    const std::string deep = fmt::format("lồng quá sâu (quá {} tầng) {}", kJsonMaxDepth, at_text(at));
    return field_error(column, field.empty() ? "dữ liệu " + deep : fmt::format("trường `{}` {}", shown_json_key(field), deep));
}

Error json_top_level_error(const json& got, std::string_view expected, JsonTextPosition at, std::string_view column) {
    return field_error(column,
                       fmt::format("sai kiểu: nhận {}, cần {} {}", describe_json_value(got), expected, at_text(at)));
}

// The index is printed as given, so the first element appears as 0.
Error json_element_error(std::size_t index, const json& got, std::string_view expected, JsonTextPosition at,
                         std::string_view column) {
    return field_error(column, fmt::format("phần tử {} sai kiểu: nhận {}, cần {} {}", index, describe_json_value(got),
                                           expected, at_text(at)));
}

Error json_too_many_values_error(std::size_t index, std::size_t got, std::size_t most, JsonTextPosition at,
                                 std::string_view column) {
    return field_error(column, fmt::format("phần tử {} thừa giá trị: nhận {} giá trị, cần nhiều nhất {} {}", index,
                                           got, most, at_text(at)));
}

// Returns the offset of the 65th open bracket: 65 opening brackets in a row give 64. Brackets are
// not matched by kind, and a closing one at depth 0 is ignored, so malformed text cannot make the
// count wrap.
std::optional<std::size_t> json_too_deep_at(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kJsonMaxDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

json parse_json_within_depth(std::string_view text) {
    // The scan must come first, so that the library never builds a value nested too deep. Both
    // failures give the same discarded value, so a caller cannot tell them apart.
    if (json_too_deep_at(text)) return json(json::value_t::discarded);
    return json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

namespace {

// Call only when too_deep_field() is set, as it is dereferenced here. The position is that of the
// refused bracket, not of the field named.
Error depth_error_of(const StrictSax& sax, std::string_view text, std::string_view column) {
    const std::size_t at = json_too_deep_at(text).value_or(0);
    return json_depth_error(*sax.too_deep_field(), json_position_at_byte(text, at), column);
}

}  // namespace

Result<StrictJsonDocument> parse_strict_json(std::string_view text) {
    StrictJsonDocument out;
    StrictSax sax(out);
    const bool ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    // Must precede the syntax check: a depth stop also makes sax_parse return false, but without
    // calling parse_error, and would be reported as bad syntax.
    if (sax.too_deep_field()) return fail(depth_error_of(sax, text, {}));
    if (!ok || sax.error()) {
        // The library's own text is English and quotes the bytes it read
        // (often not UTF-8 at all); only where the reading stopped is kept.
        const std::size_t at = sax.error_position().value_or(text.size());
        // Tested before the end-of-text case, which blank text would match as well.
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
            return fail(json_error("văn bản trống"));
        // Only running into the end gives a count beyond the size: the three bytes of "[1," stop
        // at 4, reported as column 4.
        if (at > text.size())
            return fail(json_error(fmt::format("văn bản kết thúc giữa chừng {}",
                                               at_text(json_position_at_byte(text, text.size())))));
        // Turns the count into an offset: "[1,x]" stops at 4, so offset 3, shown as column 4.
        return fail(json_error(fmt::format("sai cú pháp {}", at_text(json_position_at_byte(text, at > 0 ? at - 1 : 0)))));
    }
    // A repeated key does not fail the parse. The caller has to look at first_duplicate or
    // duplicated_element_keys and decide.
    return out;
}

Result<StrictJsonDocument> parse_strict_json(std::string_view text, std::string_view column) {
    StrictJsonDocument out;
    StrictSax sax(out);
    const bool ok = json::sax_parse(text.begin(), text.end(), &sax, json::input_format_t::json,
                                    /*strict=*/true, /*ignore_comments=*/false);
    if (sax.too_deep_field()) return fail(depth_error_of(sax, text, column));
    if (!ok || sax.error()) {
        // The library's own text is English and quotes the offending bytes;
        // only where the reading stopped is kept.
        const std::size_t at = sax.error_position().value_or(text.size());
        // Blank text and text cut short share one message here. The byte shown is the parser's own
        // count, starting at 1, so "[1,x]" reports byte 4.
        return fail(json_error(text.empty() || at > text.size()
                                   ? fmt::format("{}: văn bản trống hoặc kết thúc giữa chừng", column)
                                   : fmt::format("{}: sai cú pháp tại byte {}", column, at)));
    }
    return out;
}

// Follows the path one step at a time, and found keeps the last place reached. If a step does not
// fit the text, the walk ends and that place is returned; when the first step fails, it is the
// first byte after leading white space.
JsonTextPosition json_position_of(std::string_view text, const JsonPath& path) {
    Walker w(text);
    w.ws();
    std::size_t found = w.pos;
    for (const auto& step : path) {
        w.ws();
        if (const auto* index = std::get_if<std::size_t>(&step)) {
            if (w.peek() != '[') break;
            ++w.pos;
            bool ok = true;
            for (std::size_t i = 0; i < *index; ++i) {
                w.skip_value();
                w.ws();
                // No comma after an element means the array ends before the wanted index.
                if (w.peek() != ',') {
                    ok = false;
                    break;
                }
                ++w.pos;
            }
            if (!ok) break;
            w.ws();
            found = w.pos;
        } else {
            const auto& key = std::get<JsonKeyStep>(step);
            if (w.peek() != '{') break;
            ++w.pos;
            std::size_t seen = 0;
            bool hit = false;
            while (true) {
                w.ws();
                if (w.peek() != '"') break;
                const std::size_t key_at = w.pos;
                const auto token = w.string_token();
                const auto name = json::parse(token, nullptr, false);
                w.ws();
                ++w.pos;  // ':'
                // seen rises only when the name matches. For occurrence 1 of "a" in {"a":1,"a":2},
                // the first match compares 0 with 1 and is passed over; the second compares 1 with
                // 1 and gives offset 7.
                if (name.is_string() && name.get<std::string>() == key.key && seen++ == key.occurrence) {
                    // The reported place is the key's opening quote, while the walker has moved on
                    // to the value, where the next step begins.
                    found = key_at;
                    w.ws();
                    hit = true;
                    break;
                }
                w.skip_value();
                w.ws();
                if (w.peek() != ',') break;
                ++w.pos;
            }
            if (!hit) break;
        }
    }
    return json_position_at_byte(text, found);
}

}  // namespace zarem
