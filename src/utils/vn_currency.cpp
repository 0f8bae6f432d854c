#include "utils/vn_currency.h"

#include <QString>

#include <array>
#include <string_view>
#include <vector>

namespace zarem {
namespace {

constexpr std::array<std::string_view, 10> kDigitWords = {
    "không", "một", "hai", "ba", "bốn", "năm", "sáu", "bảy", "tám", "chín"};
constexpr std::array<std::string_view, 3> kScaleWords = {"", "nghìn", "triệu"};
constexpr std::uint64_t kBillion = 1'000'000'000;

std::uint64_t magnitude(std::int64_t amount) {
    // Negating in unsigned arithmetic keeps INT64_MIN defined.
    return amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
}

// Words of one group of three digits (1..999). A group that is not the
// leading one always says its hundreds, "không trăm" included, so that
// 1.005.000 reads "một triệu không trăm linh năm nghìn".
void append_group_words(std::vector<std::string_view>& out, unsigned f, bool leading) {
    const unsigned h = f / 100, e = f % 100, t = e / 10, u = f % 10;
    if (!(leading && f < 100)) {
        out.push_back(kDigitWords[h]);
        out.push_back("trăm");
        if (e == 0) return;
        if (e < 10) {
            out.push_back("linh");
            out.push_back(kDigitWords[u]);
            return;
        }
    }
    if (e < 10) {  // a leading group below 10
        out.push_back(kDigitWords[u]);
        return;
    }
    if (e < 20) {
        out.push_back("mười");
        if (u == 5)
            out.push_back("lăm");
        else if (u != 0)
            out.push_back(kDigitWords[u]);
        return;
    }
    out.push_back(kDigitWords[t]);
    out.push_back("mươi");
    switch (u) {
        case 0: break;
        case 1: out.push_back("mốt"); break;
        case 4: out.push_back("tư"); break;
        case 5: out.push_back("lăm"); break;
        default: out.push_back(kDigitWords[u]);
    }
}

// Words of n below one billion, its groups of thousands and millions named;
// zero groups say nothing.
void append_below_billion(std::vector<std::string_view>& out, std::uint64_t n, bool leading) {
    const unsigned groups[3] = {static_cast<unsigned>(n % 1000), static_cast<unsigned>(n / 1000 % 1000),
                                static_cast<unsigned>(n / 1'000'000)};
    for (int g = 2; g >= 0; --g) {
        if (groups[g] == 0) continue;
        append_group_words(out, groups[g], leading);
        leading = false;
        if (g > 0) out.push_back(kScaleWords[g]);
    }
}

// Amounts of a billion and more are read as a count of "tỷ" followed by the
// rest: 1.500.000.000.000 is "một nghìn năm trăm tỷ", never "một nghìn tỷ
// năm trăm tỷ" as fixed scale words per group would make it.
void append_amount_words(std::vector<std::string_view>& out, std::uint64_t n, bool leading) {
    if (n >= kBillion) {
        append_amount_words(out, n / kBillion, leading);
        out.push_back("tỷ");
        append_below_billion(out, n % kBillion, false);
        return;
    }
    append_below_billion(out, n, leading);
}

}  // namespace

std::string format_deduction_dot(std::int64_t amount) {
    if (amount == 0) return "0";
    std::string text = format_thousands_dot(amount);
    return text.front() == '-' ? text : "-" + text;
}

std::string amount_in_vietnamese_words(std::int64_t amount) {
    if (amount == 0) return "Không đồng chẵn.";
    const std::uint64_t n = magnitude(amount);
    std::vector<std::string_view> words;
    append_amount_words(words, n, true);
    std::string text = amount < 0 ? "Âm " : "";
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ' ';
        text += words[i];
    }
    // A sentence begins with a capital letter.
    QString sentence = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    std::string result = sentence.toStdString();
    result += n % 1000 == 0 ? " đồng chẵn." : " đồng.";
    return result;
}

}  // namespace zarem
