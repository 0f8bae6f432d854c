/*
 * Turns typed search text into an FTS5 match expression. The text is walked once with a byte
 * cursor, decoding UTF-8 so that Unicode blanks also separate words; each word is stripped of
 * query punctuation and wrapped as a quoted prefix term. For example, ab:c (de) becomes "abc"*
 * "de"*.
 */
#include "db/fts.h"

#include "utils/text.h"

namespace zarem::db {
namespace {

// Decodes the UTF-8 character at `pos`; returns its code point and length.
// A malformed byte counts as a one-byte character that is not white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t pos) {
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    // Covers a stray continuation byte and a sequence cut off by the end of the text. Returning
    // length 1 keeps the cursor moving and avoids reading past the end.
    if (len == 1 || pos + len > s.size()) return {0xFFFD, 1};
    // Keeps the payload bits of the lead byte: for three bytes the mask is 0x0F, so E3 80 80
    // decodes to U+3000.
    char32_t cp = b0 & (0xFF >> (len + 1));
    for (std::size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

bool is_removed(char c) {
    switch (c) {
        case '"': case '\'': case '(': case ')': case '*': case ':': case '^':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<std::string> next_fts_prefix_term(std::string_view text, std::size_t& cursor) {
    while (cursor < text.size()) {
        // Skip the white space before the word.
        while (cursor < text.size()) {
            auto [cp, len] = decode_at(text, cursor);
            if (!is_white_space(cp)) break;
            cursor += len;
        }
        if (cursor >= text.size()) break;
        std::size_t start = cursor;
        while (cursor < text.size()) {
            auto [cp, len] = decode_at(text, cursor);
            if (is_white_space(cp)) break;
            cursor += len;
        }
        std::string word;
        word.reserve(cursor - start);
        // Filtering byte by byte cannot split a character, since the removed ones are ASCII and
        // all bytes of a multi-byte sequence are 0x80 or above.
        for (char c : text.substr(start, cursor - start))
            if (!is_removed(c)) word += c;
        word = trim_text(word);
        // The cursor already stands past this word, so skipping one such as "***" cannot loop
        // forever.
        if (word.empty()) continue;
        std::string term;
        term.reserve(word.size() + 3);
        term += '"';
        term += word;
        term += "\"*";
        return term;
    }
    return std::nullopt;
}

std::string build_fts_match_expression(std::string_view text) {
    std::string out;
    std::size_t cursor = 0;
    while (auto term = next_fts_prefix_term(text, cursor)) {
        if (!out.empty()) out += ' ';
        out += *term;
    }
    return out;
}

}  // namespace zarem::db
