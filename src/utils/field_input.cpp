#include "utils/field_input.h"

#include <QString>

#include <fmt/format.h>

#include <cctype>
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
        // Line and paragraph separators stay what they are: breaks, which the
        // number readers refuse inside a figure.
        if (c >= 0x80 && is_unicode_space(c) && c != 0x85 && c != 0x2028 && c != 0x2029) {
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

// A tab or a line break between digits is the edge of a pasted cell or line:
// "1\t500" is two figures run together, not one thousand five hundred.
// Blanks that are spaces (ASCII, no-break, thin ...) group thousands.
bool has_inner_break(std::string_view t) {
    for (std::size_t pos = 0; pos < t.size();) {
        const char32_t c = decode_utf8_at(t, pos);
        if ((c >= 0x09 && c <= 0x0D && c != ' ') || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    }
    return false;
}

std::unexpected<Error> inner_break_refused(std::string_view label) {
    return fail(fmt::format("{} không hợp lệ: có dấu tab hoặc xuống dòng giữa các chữ số (nhập một số, vd: "
                            "1 500 hoặc 1.500).",
                            label));
}

// Zeros in front of a digit say nothing ("0001" is 1) but would make a short
// number look too long to read.
void drop_leading_zeros(std::string& s) {
    std::size_t n = 0;
    while (n + 1 < s.size() && s[n] == '0' && s[n + 1] >= '0' && s[n + 1] <= '9') ++n;
    s.erase(0, n);
}

// Quantities and percentages keep two decimals wherever they are shown or
// written back into their box; a value the two would change by more than
// the quantities' own tolerance (1e-6, the one that judges a limit) would
// come back as another number. "0,001" is refused; "3,0000005" is 3.
bool has_more_decimals_than_kept(double value) {
    return std::fabs(value - std::round(value * 100.0) / 100.0) > 1e-6;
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
    if (has_inner_break(t)) return inner_break_refused(label);
    const bool negative = strip_leading_minus(t);
    drop_leading_zeros(t);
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
    if (has_inner_break(t)) return inner_break_refused(label);
    const bool negative = strip_leading_minus(t);
    drop_leading_zeros(t);
    const std::optional<double> value = parse_number_input(t);
    if (value && has_more_decimals_than_kept(*value))
        return fail(fmt::format("{} chỉ nhận tối đa 2 chữ số thập phân: {} (vd: 4,5 hoặc 0,25).", label,
                                shown_typed(typed)));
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
    if (has_inner_break(typed)) return inner_break_refused(label);
    std::string t = typed;
    while (t.ends_with('%')) t = trim_field_text(std::string_view(t).substr(0, t.size() - 1));
    const bool negative = strip_leading_minus(t);
    drop_leading_zeros(t);
    const std::optional<double> value = t.empty() ? std::nullopt : parse_number_input(t);
    if (value && *value <= 100.0 && has_more_decimals_than_kept(*value))
        return fail(fmt::format("{} chỉ nhận tối đa 2 chữ số thập phân: {} (vd: 10 hoặc 12,5).", label,
                                shown_typed(typed)));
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
    if (!value) {
        const std::string& said = value.error().message;
        if (said.find("không phải phần trăm") != std::string::npos)
            return fail(fmt::format("{} không hợp lệ: {} không phải phần trăm. {}", label,
                                    shown_typed(plain_field_text(text)), whole));
        // "chỉ nhận tối đa 2 chữ số thập phân … (vd: 10 hoặc 12,5)" would
        // offer a fraction this field refuses.
        if (said.find("12,5") != std::string::npos)
            return fail(fmt::format("{} không hợp lệ: {}. {}", label, shown_typed(plain_field_text(text)), whole));
        return fail(said);
    }
    if (*value != std::floor(*value)) return fail(whole);
    return static_cast<std::int32_t>(*value);
}

Result<std::int64_t> read_whole_number_field(std::string_view text, std::string_view label, std::int64_t max,
                                             BlankField blank) {
    std::string t = plain_field_text(text);
    if (t.empty()) {
        if (blank == BlankField::Refused) return blank_refused(label);
        return std::int64_t{0};
    }
    const std::string typed = t;
    if (has_inner_break(t)) return inner_break_refused(label);
    const bool negative = strip_leading_minus(t);
    drop_leading_zeros(t);
    const std::string range = fmt::format("{} phải là số nguyên từ 0 đến {}.", label, format_thousands_dot(max));
    const std::optional<LocalizedNumber> number = parse_localized_number(t);
    if (!number)
        return fail(fmt::format("{} không hợp lệ: {} không phải số (nhập số nguyên từ 0 đến {}).", label,
                                shown_typed(typed), format_thousands_dot(max)));
    const bool zero = number->integer.find_first_not_of('0') == std::string::npos &&
                      (!number->fraction || number->fraction->find_first_not_of('0') == std::string::npos);
    if (negative && !zero) return negative_refused(label);
    if (number->fraction && number->fraction->find_first_not_of('0') != std::string::npos) return fail(range);
    std::string digits = number->integer;
    drop_leading_zeros(digits);
    if (digits.size() > 18) return fail(range);
    std::int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    if (value > max) return fail(range);
    return value;
}

std::optional<double> quantity_field_value(std::string_view text) {
    const Result<double> read = read_quantity_field(text, "Số lượng");
    if (!read) return std::nullopt;
    return *read;
}

std::optional<std::int64_t> money_field_value(std::string_view text) {
    const Result<std::int64_t> read = read_money_field(text, "Số tiền");
    if (!read) return std::nullopt;
    return *read;
}

bool field_text_is_number(std::string_view text) {
    std::string t = plain_field_text(text);
    if (t.empty() || has_inner_break(t)) return false;
    const bool negative = strip_leading_minus(t);
    drop_leading_zeros(t);
    if (!parse_localized_number(t) && !parse_money_input(t)) return false;
    // "-0" is zero, not below it.
    return !negative || (parse_money_input(t) == std::optional<std::int64_t>(0) && !money_has_fraction(t));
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
    // A dash groups digits: never in front ("-5" is no account), at the end or
    // twice in a row, blanks or a line break between the two dashes included
    // ("123- -456" is two pieces, not one account).
    bool dash_between = !t.starts_with('-') && !t.ends_with('-');
    char last_seen = 0;
    for (char c : t) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        if (c == '-' && last_seen == '-') dash_between = false;
        last_seen = c;
    }
    const std::optional<std::string> account = normalize_bank_account_no(t);
    if (!account || !dash_between || account->size() < kBankAccountMinDigits ||
        account->size() > kBankAccountMaxDigits)
        return fail(fmt::format("{} không hợp lệ: {} (gồm {} đến {} chữ số 0-9; được cách nhóm bằng dấu "
                                "cách hoặc \"-\").",
                                label, shown_typed(t), kBankAccountMinDigits, kBankAccountMaxDigits));
    return *account;
}

Result<std::string> read_bank_account_form_field(std::string_view text, std::string_view label) {
    auto account = read_bank_account_field(text, label);
    if (account) return account;
    for (unsigned char c : text)
        if (c < 0x80 && !(c >= '0' && c <= '9') && c != '-' && !std::isspace(c)) return fail(kBankAccountDigitsOnlyMessage);
    return account;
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

Result<std::string> read_email_field(std::string_view text, std::string_view label) {
    const std::string t = plain_field_text(text);
    if (t.empty()) return std::string();
    const std::size_t at = t.find('@');
    bool readable = at != std::string::npos && at > 0 && t.find('@', at + 1) == std::string::npos &&
                    t.size() <= 254;
    if (readable) {
        const std::string_view domain = std::string_view(t).substr(at + 1);
        const std::size_t dot = domain.find('.');
        readable = dot != std::string_view::npos && dot > 0 && !domain.ends_with('.') &&
                   domain.find("..") == std::string_view::npos;
        for (char c : t)
            if (static_cast<unsigned char>(c) <= 0x20 || c == ',' || c == ';' || c == '<' || c == '>' || c == '"')
                readable = false;
        // Next line (U+0085) and the line and paragraph separators are breaks
        // no mail server takes in an address.
        for (std::size_t pos = 0; readable && pos < t.size();) {
            const char32_t c = decode_utf8_at(t, pos);
            if (c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0x7F) readable = false;
        }
    }
    if (!readable)
        return fail(fmt::format("{} không hợp lệ: {} (địa chỉ email dạng ten@congty.vn).", label, shown_typed(t)));
    return t;
}

Result<std::string> read_bank_bin_field(std::string_view text, std::string_view label) {
    const std::string t = plain_field_text(text);
    if (t.empty()) return std::string();
    bool digits = t.size() == 6;
    for (char c : t)
        if (c < '0' || c > '9') digits = false;
    if (!digits)
        return fail(fmt::format("{} không hợp lệ: {} (mã BIN ngân hàng gồm 6 chữ số, vd: 970436).", label,
                                shown_typed(t)));
    return t;
}

Result<std::string> read_text_field(TextFieldKind kind, std::string_view text, std::string_view label) {
    switch (kind) {
        case TextFieldKind::TaxCode: return read_tax_code_field(text, label);
        case TextFieldKind::Phone: return read_phone_field(text, label);
        case TextFieldKind::Email: return read_email_field(text, label);
        case TextFieldKind::BankBin: return read_bank_bin_field(text, label);
        case TextFieldKind::BankAccount: return read_bank_account_field(text, label);
    }
    return fail(fmt::format("{} không hợp lệ.", label));
}

Status check_changed_text_field(TextFieldKind kind, std::string_view text, std::string_view stored,
                                std::string_view label) {
    if (plain_field_text(text) == plain_field_text(stored)) return {};
    ZTRY(read_text_field(kind, text, label));
    return {};
}

namespace {

template <class T, class Read>
std::optional<double> value_of(Read read, std::string_view text) {
    const Result<T> r = read(text);
    if (!r) return std::nullopt;
    return static_cast<double>(*r);
}

std::int64_t whole_dong(double v) { return std::isfinite(v) ? std::llround(v) : 0; }

constexpr NumberFieldPair kNumberFieldPairs[] = {
    {"money, dotted", [](double v) { return format_thousands_dot(whole_dong(v)); },
     [](std::string_view t) { return value_of<std::int64_t>([](auto x) { return read_money_field(x, "Số tiền"); }, t); },
     static_cast<double>(kMoneyFieldMax)},
    {"money, plain digits", [](double v) { return fmt::format("{}", whole_dong(v)); },
     [](std::string_view t) { return value_of<std::int64_t>([](auto x) { return read_money_field(x, "Số tiền"); }, t); },
     static_cast<double>(kMoneyFieldMax)},
    {"money, with đ", [](double v) { return format_thousands_dot(whole_dong(v)) + " đ"; },
     [](std::string_view t) { return value_of<std::int64_t>([](auto x) { return read_money_field(x, "Số tiền"); }, t); },
     static_cast<double>(kMoneyFieldMax)},
    {"quantity box", [](double v) { return format_quantity_input(v); },
     [](std::string_view t) { return value_of<double>([](auto x) { return read_quantity_field(x, "Số lượng"); }, t); },
     kQuantityMax},
    {"quantity box, decimal comma", [](double v) { return format_quantity_box(v); },
     [](std::string_view t) { return value_of<double>([](auto x) { return read_quantity_field(x, "Số lượng"); }, t); },
     kQuantityMax},
    {"quantity shown", [](double v) { return format_quantity(v); },
     [](std::string_view t) { return value_of<double>([](auto x) { return read_quantity_field(x, "Số lượng"); }, t); },
     kQuantityMax},
    {"percent, two decimals", [](double v) { return format_percent(v, 2); },
     [](std::string_view t) { return value_of<double>([](auto x) { return read_percent_field(x, "Phần trăm"); }, t); },
     100.0},
    {"whole percent", [](double v) { return fmt::format("{}", whole_dong(v)); },
     [](std::string_view t) {
         return value_of<std::int32_t>([](auto x) { return read_whole_percent_field(x, "Thuế VAT"); }, t);
     },
     100.0},
};

}  // namespace

std::span<const NumberFieldPair> number_field_pairs() { return kNumberFieldPairs; }

bool unit_counts_whole(std::string_view unit) {
    static constexpr std::string_view kPieces[] = {
        "cai", "chiec", "bo",  "may",  "con", "hop", "thung", "cuon", "cay",  "tam",  "goi",
        "doi",   "chai", "lo",  "binh", "tui", "thanh", "ong", "vien", "pc",   "pcs",
        "ea",  "set",   "unit", "box", "roll", "pack", "pair", "quyen"};
    const std::string folded = fold_search_text(trim_field_text(unit));
    for (std::string_view u : kPieces)
        if (folded == u) return true;
    return false;
}

Status check_whole_unit_quantity(double value, std::string_view unit, std::string_view label) {
    // Within a rounding remainder of a whole number is whole (the 1e-6 the
    // quantity texts round to): 3 × (1/3) is 1.
    if (!std::isfinite(value) || std::fabs(value - std::round(value)) <= 1e-6 || !unit_counts_whole(unit)) return {};
    return fail(fmt::format("{} phải là số nguyên với đơn vị \"{}\" (vd: 5).", label, trim_field_text(unit)));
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
