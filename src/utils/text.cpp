#include "utils/text.h"

#include <QChar>
#include <QHash>
#include <QString>

namespace zarem {
namespace {

const QHash<char32_t, char>& base_letter_table() {
    static const QHash<char32_t, char> table = [] {
        QHash<char32_t, char> t;
        const struct {
            const char* letters;
            char base;
        } groups[] = {
            {"àáảãạăằắẳẵặâầấẩẫậ", 'a'}, {"èéẻẽẹêềếểễệ", 'e'}, {"ìíỉĩị", 'i'},
            {"òóỏõọôồốổỗộơờớởỡợ", 'o'}, {"ùúủũụưừứửữự", 'u'}, {"ỳýỷỹỵ", 'y'},
            {"đ", 'd'},
        };
        for (const auto& g : groups) {
            QString lower = QString::fromUtf8(g.letters);
            QString upper = lower.toUpper();
            for (char32_t c : lower.toUcs4()) t.insert(c, g.base);
            for (char32_t c : upper.toUcs4()) t.insert(c, g.base);
        }
        t.insert(U'Đ', 'd');
        return t;
    }();
    return table;
}

bool is_unicode_space(char32_t c) { return QChar::isSpace(c); }

}  // namespace

std::string trim_text(std::string_view text) {
    // Fast path for ASCII edges, which is nearly every call.
    size_t b = 0, e = text.size();
    auto ascii_space = [](unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); };
    while (b < e && ascii_space(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && ascii_space(static_cast<unsigned char>(text[e - 1]))) --e;
    std::string_view inner = text.substr(b, e - b);
    bool edge_non_ascii = !inner.empty() && (static_cast<unsigned char>(inner.front()) >= 0x80 ||
                                             static_cast<unsigned char>(inner.back()) >= 0x80);
    if (!edge_non_ascii) return std::string(inner);
    return QString::fromUtf8(inner.data(), static_cast<qsizetype>(inner.size()))
        .trimmed()
        .toStdString();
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

char vietnamese_base_letter(char32_t c) { return base_letter_table().value(c, 0); }

std::string fold_search_text(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    bool pending_blank = false;
    const QList<uint> chars =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    for (uint raw : chars) {
        char32_t c = raw;
        if (is_unicode_space(c)) {
            pending_blank = true;
            continue;
        }
        if (c >= 0x300 && c <= 0x36F) continue;
        if (pending_blank && !out.empty()) out += U' ';
        pending_blank = false;
        if (c < 0x80) {
            out += (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
            continue;
        }
        if (char base = vietnamese_base_letter(c)) {
            out += static_cast<char32_t>(base);
            continue;
        }
        // Full lower-case mapping (may be more than one character, as for İ).
        QString lowered = QString::fromUcs4(&c, 1).toLower();
        for (uint l : lowered.toUcs4()) out += static_cast<char32_t>(l);
    }
    return QString::fromUcs4(out.data(), static_cast<qsizetype>(out.size())).toStdString();
}

}  // namespace zarem
