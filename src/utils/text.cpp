#include "utils/text.h"
#include "utils/voucher_number.h"

#include "utils/clock.h"
#include "utils/text_fold.h"
#include "utils/timestamps.h"

#include <QChar>
#include <QString>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zarem {
namespace {

// Base letters of the accented Vietnamese letters, capital and small, in two
// dense windows of code points: Latin-1 Supplement / Latin Extended-A/B
// (U+00C0..U+01B0) and Latin Extended Additional (U+1EA0..U+1EF9). A plain
// array keeps the lookup a bounds check and a load, which matters because the
// list filters fold every row of a list.
constexpr char32_t kLowWindowStart = 0x00C0;
constexpr char32_t kLowWindowEnd = 0x01B0;  // inclusive
constexpr char32_t kHighWindowStart = 0x1EA0;
constexpr char32_t kHighWindowEnd = 0x1EF9;  // inclusive

struct BaseRange {
    char32_t first;
    char32_t last;
    char base;
};

constexpr BaseRange kBaseRanges[] = {
    {0x00C0, 0x00C3, 'a'}, {0x00E0, 0x00E3, 'a'}, {0x0102, 0x0103, 'a'}, {0x1EA0, 0x1EB7, 'a'},
    {0x00C8, 0x00CA, 'e'}, {0x00E8, 0x00EA, 'e'}, {0x1EB8, 0x1EC7, 'e'},
    {0x00CC, 0x00CD, 'i'}, {0x00EC, 0x00ED, 'i'}, {0x0128, 0x0129, 'i'}, {0x1EC8, 0x1ECB, 'i'},
    {0x00D2, 0x00D5, 'o'}, {0x00F2, 0x00F5, 'o'}, {0x01A0, 0x01A1, 'o'}, {0x1ECC, 0x1EE3, 'o'},
    {0x00D9, 0x00DA, 'u'}, {0x00F9, 0x00FA, 'u'}, {0x0168, 0x0169, 'u'}, {0x01AF, 0x01B0, 'u'},
    {0x1EE4, 0x1EF1, 'u'},
    {0x00DD, 0x00DD, 'y'}, {0x00FD, 0x00FD, 'y'}, {0x1EF2, 0x1EF9, 'y'},
    {0x0110, 0x0111, 'd'},
};

struct BaseTables {
    std::array<char, kLowWindowEnd - kLowWindowStart + 1> low{};
    std::array<char, kHighWindowEnd - kHighWindowStart + 1> high{};
};

constexpr BaseTables make_base_tables() {
    BaseTables t{};
    for (const auto& r : kBaseRanges) {
        for (char32_t c = r.first; c <= r.last; ++c) {
            if (c >= kLowWindowStart && c <= kLowWindowEnd) t.low[c - kLowWindowStart] = r.base;
            if (c >= kHighWindowStart && c <= kHighWindowEnd) t.high[c - kHighWindowStart] = r.base;
        }
    }
    return t;
}

constexpr BaseTables kBaseTables = make_base_tables();

}  // namespace

char32_t decode_utf8_at(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + len > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not text.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_unicode_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return QChar::isSpace(c);
}

bool is_letter_or_digit(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return QChar::isLetterOrNumber(c);
}

bool is_edge_blank(char32_t c) {
    // The zero-width and format characters are no white space to Unicode,
    // but a code or name copied from a web page or a chat often carries one
    // at an end, where nobody can see it: " PX-1" and "\u200BPX-1" must read
    // as the same code. A byte order mark among them also keeps a trim a
    // trim the second time (QString's UTF-8 decoding dropped one leading
    // mark on its own, so two marks came back as one).
    return is_unicode_space(c) || c == 0x180E || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

std::string group_digits_vietnamese(std::string_view machine) {
    std::string out;
    if (!machine.empty() && machine.front() == '-') {
        out += '-';
        machine.remove_prefix(1);
    }
    const size_t point = machine.find('.');
    const std::string_view integer = machine.substr(0, point);
    for (size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) out += '.';
        out += integer[i];
    }
    if (point != std::string_view::npos) {
        out += ',';
        out += machine.substr(point + 1);
    }
    return out;
}

std::string format_percent(double value, int decimals) {
    // Two decimals at most: a fraction of exactly three digits ("1,500%")
    // is what every reader takes for a thousands group.
    decimals = std::clamp(decimals, 0, 2);
    if (!std::isfinite(value)) value = 0.0;
    // Far beyond any margin or rate; keeps the text a number, not "inf".
    value = std::clamp(value, -1e15, 1e15);
    std::string text = fmt::format("{:.{}f}", value, decimals);
    // A value that rounds to zero reads "0,0%", never "-0,0%".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return group_digits_vietnamese(text) + "%";
}

std::string format_thousands_dot(std::int64_t amount) {
    // Negating in unsigned arithmetic keeps INT64_MIN defined.
    const std::uint64_t magnitude =
        amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (amount < 0) out += '-';
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string trim_text(std::string_view text) {
    // Walks the code points at both ends and keeps the inner bytes exactly as
    // they are (no round trip through another encoding).
    size_t b = 0;
    while (b < text.size()) {
        size_t next = b;
        if (!is_edge_blank(decode_utf8_at(text, next))) break;
        b = next;
    }
    size_t e = text.size();
    while (e > b) {
        // The last code point starts at the last byte that is no
        // continuation byte; a malformed tail decodes to U+FFFD and stays.
        size_t start = e - 1;
        while (start > b && e - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        size_t next = start;
        const char32_t c = decode_utf8_at(text, next);
        if (next != e || !is_edge_blank(c)) break;
        e = start;
    }
    return std::string(text.substr(b, e - b));
}

std::string trimmed_or_default(std::string_view text, std::string_view fallback) {
    std::string t = trim_text(text);
    if (t.empty()) return std::string(fallback);
    return t;
}

bool is_blank(std::string_view text) { return trim_text(text).empty(); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           equals_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

char vietnamese_base_letter(char32_t c) {
    if (c >= kLowWindowStart && c <= kLowWindowEnd) return kBaseTables.low[c - kLowWindowStart];
    if (c >= kHighWindowStart && c <= kHighWindowEnd)
        return kBaseTables.high[c - kHighWindowStart];
    return 0;
}

void append_lowercase(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        return;
    }
    // The only unconditional lower-case mapping longer than one character:
    // İ becomes i followed by a combining dot above.
    if (c == 0x0130) {
        out += 'i';
        append_utf8(out, 0x0307);
        return;
    }
    append_utf8(out, QChar::toLower(c));
}

std::string fold_search_text(std::string_view text) {
    std::string out;
    fold_search_text_into(text, out);
    return out;
}

void fold_search_text_into(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    bool pending_blank = false;
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            // ASCII, nearly every byte of codes, phones and notes.
            ++pos;
            if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
                pending_blank = true;
                continue;
            }
            if (pending_blank && !out.empty()) out += ' ';
            pending_blank = false;
            out += static_cast<char>((b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b);
            continue;
        }
        const char32_t c = decode_utf8_at(text, pos);
        if (is_unicode_space(c)) {
            pending_blank = true;
            continue;
        }
        // Combining accents (text typed with a decomposed keyboard layout)
        // vanish so that "e" + U+0301 folds like "é".
        if (c >= 0x300 && c <= 0x36F) continue;
        if (pending_blank && !out.empty()) out += ' ';
        pending_blank = false;
        if (char base = vietnamese_base_letter(c)) {
            out += base;
            continue;
        }
        append_lowercase(out, c);
    }
}

std::string format_date_dmy(std::string_view text) {
    const std::string trimmed = trim_text(text);
    const std::string_view s = trimmed;
    const std::string_view date = s.substr(0, s.find_first_of(" T"));
    const auto digits = [](std::string_view p, size_t min, size_t max) {
        if (p.size() < min || p.size() > max) return false;
        for (char c : p)
            if (c < '0' || c > '9') return false;
        return true;
    };
    const size_t first = date.find('-');
    const size_t second = first == std::string_view::npos ? first : date.find('-', first + 1);
    if (second == std::string_view::npos || date.find('-', second + 1) != std::string_view::npos)
        return trimmed;
    const std::string_view year = date.substr(0, first);
    const std::string_view month = date.substr(first + 1, second - first - 1);
    const std::string_view day = date.substr(second + 1);
    if (!digits(year, 4, 4) || !digits(month, 1, 2) || !digits(day, 1, 2)) return trimmed;
    const auto pad = [](std::string_view p) { return p.size() == 1 ? "0" + std::string(p) : std::string(p); };
    return pad(day) + "/" + pad(month) + "/" + std::string(year);
}

std::string format_inventory_date_display(std::string_view text) {
    std::string s = trim_text(text);
    if (s.empty()) return "—";
    // A stamp with a zone ("…Z", "…+07:00") names an instant: people read the
    // time of their own day, so it is shown in local time, never cut.
    if (const auto instant = parse_timestamp_text(s)) {
        const auto tp = std::chrono::system_clock::time_point(std::chrono::seconds(instant->seconds));
        const LocalDateTime l = current_clock()->local_at(tp);
        return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}", l.day, l.month, l.year, l.hour, l.minute);
    }
    for (char& c : s)
        if (c == 'T') c = ' ';
    if (const size_t plus = s.find('+'); plus != std::string::npos) s.erase(plus);
    while (!s.empty() && (s.back() == 'Z' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    s = trim_text(s);
    const size_t blank = s.find_first_of(" \t");
    const std::string_view date = std::string_view(s).substr(0, blank);
    std::string_view time;
    if (blank != std::string::npos) {
        time = std::string_view(s).substr(blank);
        time.remove_prefix(std::min(time.find_first_not_of(" \t"), time.size()));
        time = time.substr(0, time.find_first_of(" \t"));
    }
    const std::string dmy = format_date_dmy(date);
    // format_date_dmy hands back its input when it is not a stored date.
    if (dmy == trim_text(date)) return trim_text(text);
    if (time.empty()) return dmy;
    return dmy + " " + std::string(time.substr(0, 5));
}

std::string format_calendar_date(std::chrono::year_month_day date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

std::string safe_file_name_part(std::string_view text, std::string_view fallback) {
    std::string out;
    for (char c : trim_text(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        out.push_back(std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '-' : c);
    }
    out = trim_text(out);
    return out.empty() ? std::string(fallback) : out;
}

// `record_id` is the voucher's number as shown; a stored voucher's is its
// cloud id once on the cloud (the three-argument form).
std::string payment_voucher_code(std::string_view direction, std::int64_t record_id) {
    const std::string d = ascii_lower(trim_text(direction));
    const char* prefix = "PT-";
    if (d == "ap")
        prefix = "PC-";
    else if (d == "expense")
        prefix = "CP-";
    else if (d == "ar_refund")
        prefix = "HT-";
    return fmt::format("{}{}", prefix, record_id);
}

std::string payment_voucher_code(std::string_view direction, std::int64_t record_id,
                                 std::optional<std::int64_t> cloud_id) {
    return payment_voucher_code(direction, payment_voucher_number(record_id, cloud_id));
}

std::string printed_voucher_code(std::string_view direction, std::int64_t record_id,
                                 std::optional<std::int64_t> cloud_id, bool provisional_number) {
    std::string code = payment_voucher_code(direction, record_id, cloud_id);
    if (provisional_number && !(cloud_id && *cloud_id >= 1)) code += " (số tạm)";
    return code;
}

std::uint32_t contrast_text_color(std::uint32_t fill_rgb) {
    const auto linear = [](std::uint32_t channel) {
        const double s = static_cast<double>(channel & 0xFF) / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(fill_rgb >> 16) + 0.7152 * linear(fill_rgb >> 8) +
                             0.0722 * linear(fill_rgb);
    return luminance > 0.183 ? 0x0F172Au : 0xFFFFFFu;
}

std::string normalize_hex_color(std::string_view text) {
    const std::string trimmed = trim_text(text);
    std::string_view s = trimmed;
    while (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() != 6) return "#0f172a";
    std::string out = "#";
    for (char c : s) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return "#0f172a";
        out += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string custom_column_key_from_label(std::string_view label) {
    const std::string trimmed = trim_text(label);
    std::string key;
    key.reserve(trimmed.size());
    for (size_t pos = 0; pos < trimmed.size();) {
        const char32_t c = decode_utf8_at(trimmed, pos);
        if (char base = vietnamese_base_letter(c)) {
            key += base;
        } else if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            key += static_cast<char>(c);
        } else if (!key.empty() && key.back() != '_') {
            key += '_';
        }
    }
    if (!key.empty() && key.back() == '_') key.pop_back();
    return key.empty() ? "custom_col" : key;
}

namespace {
bool is_word_separator(char32_t c) { return c == U'-' || c == U'.' || c == U'_' || is_unicode_space(c); }
}  // namespace

WordSplit::iterator& WordSplit::iterator::operator++() {
    std::size_t pos = end_;
    // Skip separators up to the next word.
    while (pos < text_.size()) {
        std::size_t next = pos;
        if (!is_word_separator(decode_utf8_at(text_, next))) break;
        pos = next;
    }
    if (pos >= text_.size()) {
        begin_ = std::string_view::npos;
        end_ = 0;
        return *this;
    }
    begin_ = pos;
    while (pos < text_.size()) {
        std::size_t next = pos;
        if (is_word_separator(decode_utf8_at(text_, next))) break;
        pos = next;
    }
    end_ = pos;
    return *this;
}

}  // namespace zarem
