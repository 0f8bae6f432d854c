#include "utils/utf8_check.h"

#include <algorithm>

namespace zarem {
namespace {

// Length of the valid sequence starting at `i`, or the length of the maximal
// invalid subpart (at least 1) negated.
long sequence_at(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;       // overlong
        if (c == 0xED) hi = 0x9F;       // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;       // overlong
        if (c == 0xF4) hi = 0x8F;       // above U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return -k;
        unsigned char b = byte(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) return -k;
    }
    return need + 1;
}

}  // namespace

std::optional<size_t> first_invalid_utf8_offset(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are the common case in XML and CSV.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        long n = sequence_at(bytes, i);
        if (n < 0) return i;
        i += static_cast<size_t>(n);
    }
    return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t i = 0;
    while (i < bytes.size()) {
        long n = sequence_at(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<size_t>(n)));
            i += static_cast<size_t>(n);
        } else {
            out.append("\xEF\xBF\xBD");
            i += static_cast<size_t>(-n);
        }
    }
    return out;
}

std::string shown_excerpt(std::string_view bytes, std::size_t max_chars) {
    // Only a bounded head is looked at, whatever the length of the text.
    const std::size_t head = std::min(bytes.size(), max_chars * 4 + 4);
    std::string text = utf8_lossy(bytes.substr(0, head));
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max_chars) {
            text.resize(i);
            return text + "\u2026";
        }
    }
    if (head < bytes.size()) text += "\u2026";
    return text;
}

}  // namespace zarem
