#pragma once
// Display texts that every document writer needs: money with "." between
// thousands, quantities, the amount in Vietnamese words, colours and voucher
// codes. The documents carry only preformatted texts, so these decide what a
// customer reads on paper.
//
// They live in their own namespace because the shared utilities module is to
// offer the same operations under the same names; when it does, the export
// code switches to it and this file goes away.
#include <cstdint>
#include <string>
#include <string_view>

namespace zarem::export_text {

// 1234567 -> "1.234.567", -45000 -> "-45.000"; the most negative value works.
std::string format_thousands_dot(std::int64_t amount);

// "0" for NaN/inf; an integer when within 1e-6 of one; else two decimals with
// trailing zeros and point removed; never "-0".
std::string format_quantity(double value);

// "Một triệu năm trăm nghìn đồng chẵn.", "Âm một nghìn năm trăm đồng.",
// "Không đồng chẵn.". Amounts of a thousand billion and more are spelt as
// "<words of the billions> tỷ <rest>", which is how Vietnamese reads them.
std::string amount_in_vietnamese_words(std::int64_t amount);

// "#rrggbb" (lower case) when the text holds six hex digits after optional
// "#"s, else "#0f172a".
std::string normalize_hex_color(std::string_view text);

// "PC-{id}" for "ap", "CP-{id}" for "expense", "HT-{id}" for "ar_refund",
// "PT-{id}" for every other direction (trimmed, ASCII case ignored).
std::string payment_voucher_code(std::string_view direction, std::int64_t id);

// amount × min(percent, 100) / 100, rounded half away from zero with exact
// integer arithmetic; 0 when the amount is 0 or the percent is below 1.
std::int64_t percent_of_amount_rounded(std::int64_t amount, std::int32_t percent);

// True when the trimmed status equals "voided", ASCII case ignored.
bool is_voided_status(std::string_view status);

// Saturating arithmetic for money sums.
std::int64_t saturating_add(std::int64_t a, std::int64_t b);
std::int64_t saturating_sub(std::int64_t a, std::int64_t b);
// Rounds half away from zero; NaN gives 0, values beyond the range saturate.
std::int64_t round_to_i64(double value);

}  // namespace zarem::export_text
