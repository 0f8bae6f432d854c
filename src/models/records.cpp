#include "models/records.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "models/quote_records.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

#include <nlohmann/json.hpp>

namespace zarem {

Customer new_empty_customer() {
    Customer c;
    c.extra_contacts = "[]";
    return c;
}

namespace {

// A strict reader of the one JSON shape custom fields take: an object whose
// members are all strings. Every catalog list reads this column for every
// row, so it is read here directly instead of through a general JSON
// document. Anything else in the text (another value type, bad escapes,
// invalid UTF-8, trailing bytes) makes the whole text unreadable.
class CustomFieldReader {
public:
    explicit CustomFieldReader(std::string_view text) : s_(text) {}

    std::optional<CustomFieldValues> read() {
        CustomFieldValues out;
        skip_ws();
        if (!eat('{')) return std::nullopt;
        skip_ws();
        if (!eat('}')) {
            for (;;) {
                std::string key, value;
                if (!read_string(key)) return std::nullopt;
                skip_ws();
                if (!eat(':')) return std::nullopt;
                skip_ws();
                if (!read_string(value)) return std::nullopt;
                // A key given twice keeps its last value, as JSON readers do.
                out.insert_or_assign(std::move(key), std::move(value));
                skip_ws();
                if (eat(',')) {
                    skip_ws();
                    continue;
                }
                if (eat('}')) break;
                return std::nullopt;
            }
        }
        skip_ws();
        if (pos_ != s_.size()) return std::nullopt;
        return out;
    }

private:
    bool eat(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void skip_ws() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool read_hex4(char32_t& cp) {
        if (s_.size() - pos_ < 4) return false;
        cp = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            cp <<= 4;
            if (c >= '0' && c <= '9') cp |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') cp |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') cp |= static_cast<char32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    bool read_string(std::string& out) {
        if (!eat('"')) return false;
        std::size_t run = pos_;
        for (;;) {
            if (pos_ >= s_.size()) return false;
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                out.append(s_.substr(run, pos_ - run));
                ++pos_;
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                ++pos_;
                continue;
            }
            out.append(s_.substr(run, pos_ - run));
            ++pos_;
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t cp = 0;
                    if (!read_hex4(cp)) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        char32_t low = 0;
                        if (!eat('\\') || !eat('u') || !read_hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        return false;
                    }
                    append_utf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
            run = pos_;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

CustomFieldValues parse_custom_field_values_json(std::string_view text) {
    // JSON text must be UTF-8; raw bytes are checked once for the whole text.
    if (!is_valid_utf8(text)) return {};
    return CustomFieldReader(text).read().value_or(CustomFieldValues{});
}

std::string serialize_custom_field_values_json(const CustomFieldValues& values) {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values) doc[key] = value;
    // Replacement of invalid UTF-8 keeps a damaged value from failing a save.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string quote_document_reference(std::string_view quote_code, std::int32_t version) {
    return fmt::format("{}.{}", quote_code, version);
}

std::string quote_tombstone_key(std::string_view quote_code, std::int32_t version) {
    return fmt::format("{}:{}", trim_text(quote_code), std::max<std::int32_t>(version, 1));
}

}  // namespace zarem
