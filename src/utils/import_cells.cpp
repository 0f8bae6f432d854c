/*
 * Turns the text of one table cell into a typed value, or into an error whose message becomes the
 * reason of a refusal. The readers of optional values answer a blank cell with an empty optional,
 * so blank and invalid stay distinct for the caller. ImportRowCheck::take unwraps each result and
 * passes failures to refuse, which appends them to the caller's list. The text and counting
 * functions then work on that list, where one row may appear several times.
 */
#include "utils/import_cells.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem {
namespace {

// A cell quoted in a message: long texts are cut, so one pasted paragraph
// does not fill the preview.
std::string shown_cell(std::string_view value) {
    constexpr std::size_t kMaxShown = 40;
    std::string out;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < value.size();) {
        const std::size_t at = pos;
        // Moves pos past one whole character, so the limit counts characters and a cut never
        // splits a multi-byte Vietnamese letter. A text of exactly 40 characters stays whole; the
        // 41st brings the ellipsis.
        decode_utf8_at(value, pos);
        if (++count > kMaxShown) {
            out += "…";
            break;
        }
        out.append(value, at, pos - at);
    }
    return out;
}

}  // namespace

std::string import_refusal_text(const ImportRefusal& r) {
    // An empty column marks a refusal of the row as a whole, so no cell is quoted.
    if (r.column.empty()) return fmt::format("Dòng {}: {}", r.row_number, r.reason);
    return fmt::format("Dòng {} · {} \"{}\": {}", r.row_number, r.column, shown_cell(r.value), r.reason);
}

std::string import_refusal_lines(std::span<const ImportRefusal> refusals, std::size_t limit) {
    std::string out;
    const std::size_t shown = std::min(limit, refusals.size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) out += '\n';
        out += import_refusal_text(refusals[i]);
    }
    if (refusals.size() > shown) out += fmt::format("\n… và {} dòng khác.", refusals.size() - shown);
    return out;
}

std::size_t import_refused_row_count(std::span<const ImportRefusal> refusals) {
    std::vector<std::size_t> rows;
    rows.reserve(refusals.size());
    for (const ImportRefusal& r : refusals) rows.push_back(r.row_number);
    // std::unique drops only neighbouring duplicates, hence the sort: rows 7, 5, 7 become 5, 7, 7
    // and count as 2.
    std::sort(rows.begin(), rows.end());
    return static_cast<std::size_t>(std::unique(rows.begin(), rows.end()) - rows.begin());
}

Result<std::optional<std::int64_t>> read_money_cell(std::string_view cell, std::string_view label) {
    // Tested first because BlankField::Refused would make a blank cell an error instead of "no
    // value".
    if (trim_field_text(cell).empty()) return std::optional<std::int64_t>{};
    // The money reader refuses a fraction of a đồng itself ("4,5" is a slip, never 5 đ).
    return std::optional<std::int64_t>(ZTRY(read_money_field(cell, label, BlankField::Refused)));
}

std::string vietnamese_number_cell_text(std::string_view cell) {
    const std::string text = trim_field_text(cell);
    std::string_view s(text);
    // The sign is dropped only from the view being checked; text keeps it for the formatting at
    // the end.
    if (s.starts_with('-')) s.remove_prefix(1);
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // A dot needs digits on both sides, so "12." and ".5" come back as they were, untrimmed, like
    // "abc".
    if (!digits(whole) || (dot != std::string_view::npos && !digits(fraction))) return std::string(cell);
    // "1.500" is fifteen hundred the Vietnamese way; the table reader never
    // writes a stored number so (it gives "1.5000").
    if (fraction.size() == 3 && whole.front() != '0') return std::string(cell);
    // "12.5" and "0.125" get here; the latter has three decimals, but its leading 0 rules out a
    // thousands group.
    return group_digits_vietnamese(text);
}

Result<std::optional<double>> read_quantity_cell(std::string_view cell, std::string_view label,
                                                 std::string_view unit) {
    if (trim_field_text(cell).empty()) return std::optional<double>{};
    const double value = ZTRY(read_quantity_field(cell, label, BlankField::Refused));
    // Runs on the parsed number, since whether a fraction is allowed depends on the unit.
    ZTRY(check_whole_unit_quantity(value, unit, label));
    return std::optional<double>(value);
}

Result<std::optional<std::int32_t>> read_whole_percent_cell(std::string_view cell, std::string_view label) {
    if (trim_field_text(cell).empty()) return std::optional<std::int32_t>{};
    return std::optional<std::int32_t>(ZTRY(read_whole_percent_field(cell, label, BlankField::Refused)));
}

Result<std::string> read_phone_cell(std::string_view cell, std::string_view label) {
    std::string phone = ZTRY(read_phone_field(cell, label));
    const bool bare_digits =
        !phone.empty() && std::all_of(phone.begin(), phone.end(), [](char c) { return c >= '0' && c <= '9'; });
    // 84… of eleven digits or more is the country code written without "+".
    const bool country_code = phone.starts_with("84") && phone.size() >= 11;
    // 903111239 is refused and the message suggests 0903111239, while 84903111239 passes with its
    // eleven digits. A blank phone or one with "+" is not bare digits and passes too; that test
    // also guards front() against an empty string.
    if (bare_digits && phone.front() != '0' && !country_code)
        return fail(fmt::format("{} không hợp lệ: \"{}\" thiếu số 0 ở đầu (ô dạng số trong Excel bỏ mất số 0: "
                                "định dạng cột là Văn bản rồi nhập lại, vd: 0{}).",
                                label, phone, phone));
    return phone;
}

Result<std::optional<std::int64_t>> read_days_cell(std::string_view cell, std::string_view label,
                                                   std::int64_t max_days) {
    if (trim_field_text(cell).empty()) return std::optional<std::int64_t>{};
    const auto value = read_quantity_field(cell, label, BlankField::Refused);
    if (!value) return std::unexpected(value.error());
    // Both tests are made on the double, before the cast, so a fraction is refused rather than cut
    // off: 30.5 never becomes 30. max_days itself is allowed.
    if (*value != std::floor(*value) || *value > static_cast<double>(max_days))
        return fail(fmt::format("{} phải là số nguyên từ 0 đến {} ngày.", label, max_days));
    return std::optional<std::int64_t>(static_cast<std::int64_t>(*value));
}

Result<std::string> read_bank_bin_cell(std::string_view cell, std::string_view label) {
    const std::string t = trim_field_text(cell);
    // The code stays text, so leading zeros survive.
    const bool six_digits = t.size() == 6 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!t.empty() && !six_digits)
        return fail(fmt::format("{} không hợp lệ: \"{}\" (mã BIN ngân hàng gồm 6 chữ số, vd: 970436).", label,
                                shown_cell(t)));
    return t;
}

// Can be called several times for a row; each call adds an entry with the same row number, and
// refused_ is never reset. The list is borrowed and must outlive this object, while column and
// cell are copied into the entry.
void ImportRowCheck::refuse(std::string_view column, std::string_view cell, std::string reason) {
    refused_ = true;
    out_->push_back({row_, std::string(column), std::string(cell), std::move(reason)});
}

}  // namespace zarem
