#include "utils/field_input.h"

#include <QString>

#include <fmt/format.h>

#include <cmath>

#include "utils/bank_qr.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem {
namespace {

// Zero-width marks that pasted text carries and that QString::trimmed keeps.
bool is_zero_width(char32_t c) {
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF || c == 0x180E;
}

bool is_field_blank(char32_t c) { return is_unicode_space(c) || is_zero_width(c); }

// The trimmed text with every blank inside it made an ASCII blank (a thin
// or figure space between thousands groups reads as the blank it looks
// like) and zero-width marks dropped.
std::string plain_field_text(std::string_view text) {
    const std::string t = trim_field_text(text);
    std::string out;
    out.reserve(t.size());
    for (std::size_t pos = 0; pos < t.size();) {
        const std::size_t at = pos;
        const char32_t c = decode_utf8_at(t, pos);
        if (is_zero_width(c)) continue;
        if (c >= 0x80 && is_unicode_space(c)) {
            out += ' ';
            continue;
        }
        out.append(t, at, pos - at);
    }
    return out;
}

// What the user typed, short enough to quote in a message.
std::string shown_typed(std::string_view typed) {
    constexpr std::size_t kMaxShown = 24;
    std::string out;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < typed.size();) {
        const std::size_t at = pos;
        decode_utf8_at(typed, pos);
        if (++count > kMaxShown) {
            out += "…";
            break;
        }
        out.append(typed, at, pos - at);
    }
    return "\"" + out + "\"";
}

// A minus sign (ASCII or the typographic one) in front.
bool strip_leading_minus(std::string& s) {
    for (std::string_view minus : {std::string_view("-"), std::string_view("\xE2\x88\x92")}) {
        if (s.starts_with(minus)) {
            s = trim_field_text(std::string_view(s).substr(minus.size()));
            return true;
        }
    }
    return false;
}

// True when an amount carries a fraction other than zeros ("4,5",
// "1.500,25"). Currency words hold no digit: the number is what lies
// between the first digit and the last.
bool money_has_fraction(std::string_view text) {
    const std::size_t first = text.find_first_of("0123456789");
    if (first == std::string_view::npos) return false;
    const std::size_t last = text.find_last_of("0123456789");
    const auto number = parse_localized_number(text.substr(first, last - first + 1));
    return number && number->fraction && number->fraction->find_first_not_of('0') != std::string::npos;
}

std::unexpected<Error> blank_refused(std::string_view label) { return fail(fmt::format("Vui lòng nhập {}.", label)); }

std::unexpected<Error> negative_refused(std::string_view label) {
    return fail(fmt::format("{} không được âm.", label));
}

}  // namespace

std::string trim_field_text(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        if (!is_field_blank(decode_utf8_at(text, pos))) {
            begin = at;
            break;
        }
        begin = pos;
    }
    // Walk forward once more to find the last character that is not blank.
    end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (!is_field_blank(decode_utf8_at(text, pos))) end = pos;
    }
    return std::string(text.substr(begin, end - begin));
}

Result<std::int64_t> read_money_field(std::string_view text, std::string_view label, BlankField blank,
                                      std::int64_t max) {
    std::string t = plain_field_text(text);
    if (t.empty()) {
        if (blank == BlankField::Refused) return blank_refused(label);
        return std::int64_t{0};
    }
    const std::string typed = t;
    const bool negative = strip_leading_minus(t);
    const std::optional<std::int64_t> amount = parse_money_input(t);
    if (!amount && parse_localized_number(t))
        return fail(fmt::format("{} vượt quá {} đ.", label, format_thousands_dot(max)));
    if (!amount)
        return fail(fmt::format("{} không hợp lệ: {} không phải số tiền (nhập số đồng, vd: 1.500.000).", label,
                                shown_typed(typed)));
    if (negative && *amount > 0) return negative_refused(label);
    if (*amount > max) return fail(fmt::format("{} vượt quá {} đ.", label, format_thousands_dot(max)));
    if (money_has_fraction(t))
        return fail(fmt::format("{} không hợp lệ: {} có phần lẻ; tiền là số đồng nguyên (vd: 1.500.000).", label,
                                shown_typed(typed)));
    return *amount;
}

Result<double> read_quantity_field(std::string_view text, std::string_view label, BlankField blank) {
    std::string t = plain_field_text(text);
    if (t.empty()) {
        if (blank == BlankField::Refused) return blank_refused(label);
        return 0.0;
    }
    const std::string typed = t;
    const bool negative = strip_leading_minus(t);
    const std::optional<double> value = parse_number_input(t);
    if (!value) {
        // A number the reader took apart but that is too large is still a number.
        if (parse_localized_number(t))
            return fail(fmt::format("{} vượt quá {}.", label, format_thousands_dot(static_cast<std::int64_t>(kQuantityMax))));
        return fail(fmt::format("{} không hợp lệ: {} không phải số lượng (vd: 5 hoặc 4,5).", label, shown_typed(typed)));
    }
    if (negative && *value > 0) return negative_refused(label);
    return *value;
}

Result<double> read_percent_field(std::string_view text, std::string_view label, BlankField blank) {
    const std::string typed = plain_field_text(text);
    if (typed.empty()) {
        if (blank == BlankField::Refused) return blank_refused(label);
        return 0.0;
    }
    std::string t = typed;
    while (t.ends_with('%')) t = trim_field_text(std::string_view(t).substr(0, t.size() - 1));
    const bool negative = strip_leading_minus(t);
    const std::optional<double> value = t.empty() ? std::nullopt : parse_number_input(t);
    if (!value)
        return fail(fmt::format("{} không hợp lệ: {} không phải phần trăm (nhập số từ 0 đến 100, vd: 10 hoặc 12,5).",
                                label, shown_typed(typed)));
    if (negative && *value > 0) return negative_refused(label);
    if (*value > 100.0) return fail(fmt::format("{} phải từ 0 đến 100%.", label));
    return *value;
}

Result<std::int32_t> read_whole_percent_field(std::string_view text, std::string_view label, BlankField blank) {
    const std::string whole = fmt::format("{} phải là số nguyên từ 0 đến 100 (vd: 0, 5, 8, 10).", label);
    const Result<double> value = read_percent_field(text, label, blank);
    // The percent reader's own example offers "12,5", which this field refuses.
    if (!value) return fail(value.error().message.find("không phải phần trăm") != std::string::npos
                                ? fmt::format("{} không hợp lệ: {} không phải phần trăm. {}", label,
                                              shown_typed(plain_field_text(text)), whole)
                                : value.error().message);
    if (*value != std::floor(*value)) return fail(whole);
    return static_cast<std::int32_t>(*value);
}

Result<std::int64_t> read_discount_field(std::string_view text, bool is_amount, std::string_view label) {
    if (is_amount) return read_money_field(text, label);
    return ZTRY(read_whole_percent_field(text, label));
}

Result<std::string> read_tax_code_field(std::string_view text, std::string_view label) {
    const std::string t = plain_field_text(text);
    if (t.empty()) return std::string();
    std::size_t digits = 0;
    std::size_t dash_at = std::string::npos;
    bool readable = true;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '-' && dash_at == std::string::npos) {
            dash_at = i;
        } else {
            readable = false;
        }
    }
    // The branch suffix is the only place a dash may stand: ten digits, "-",
    // three digits.
    const bool shape = dash_at == std::string::npos ? (digits == 10 || digits == 12 || digits == 13)
                                                    : (dash_at == 10 && digits == 13);
    if (!readable || !shape)
        return fail(fmt::format("{} không hợp lệ: {} (mã số thuế gồm 10 chữ số, hoặc 13 số cho chi nhánh, vd: "
                                "0101234567-001).",
                                label, shown_typed(t)));
    return t;
}

Result<std::string> read_bank_account_field(std::string_view text, std::string_view label) {
    const std::string t = plain_field_text(text);
    if (t.empty()) return std::string();
    // A dash groups digits: never in front ("-5" is no account), at the end or twice in a row.
    const bool dash_between = !t.starts_with('-') && !t.ends_with('-') && t.find("--") == std::string::npos;
    const std::optional<std::string> account = normalize_bank_account_no(t);
    if (!account || !dash_between || account->size() < kBankAccountMinDigits ||
        account->size() > kBankAccountMaxDigits)
        return fail(fmt::format("{} không hợp lệ: {} (gồm {} đến {} chữ số 0-9; được cách nhóm bằng dấu "
                                "cách hoặc \"-\").",
                                label, shown_typed(t), kBankAccountMinDigits, kBankAccountMaxDigits));
    return *account;
}

Result<std::string> read_phone_field(std::string_view text, std::string_view label) {
    const std::string t = plain_field_text(text);
    if (t.empty()) return std::string();
    std::size_t digits = 0;
    bool readable = true;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '+' && i == 0) continue;
        else if (c != ' ' && c != '.' && c != '-' && c != '(' && c != ')') readable = false;
    }
    if (!readable || digits < 8 || digits > 15)
        return fail(fmt::format("{} không hợp lệ: {} (số điện thoại gồm 8–15 chữ số, vd: 0901234567).", label,
                                shown_typed(t)));
    return t;
}

std::string bank_account_holder_text(std::string_view text) {
    const QString decomposed =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    bool pending_blank = false;
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        if (c.isSpace() || is_zero_width(c.unicode())) {
            pending_blank = !out.isEmpty();
            continue;
        }
        if (pending_blank) out += u' ';
        pending_blank = false;
        if (c == QChar(0x0111) || c == QChar(0x0110)) out += u'D';
        else out += c.toUpper();
    }
    return out.toStdString();
}

}  // namespace zarem
