/*
 * Turns the text of settings boxes into checked values, and numbers back into box text. The parse
 * functions trim first and give blank text a value of its own, so the shared field readers see
 * only non-blank input. When a reader refuses, its error is replaced by a Vietnamese message
 * stating the allowed range. No state is kept between calls.
 */
#include "ui/settings/settings_inputs.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "utils/field_input.h"
#include "utils/text.h"

namespace zarem::ui::settings {

// Any number of leading # signs is dropped and six hex digits must remain: "1a2b3c" and "##1a2b3c"
// pass, "#fff" fails.
bool is_valid_hex_color(std::string_view text) {
    std::string t = trim_text(text);
    std::string_view v = t;
    while (v.starts_with('#')) v.remove_prefix(1);
    if (v.size() != 6) return false;
    for (char c : v)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

Result<double> parse_percent_input(std::string_view text, std::string_view label) {
    std::string t = trim_text(text);
    if (t.empty()) return 0.0;
    const Result<double> value = read_percent_field(t, label, BlankField::Refused);
    if (!value) return fail(fmt::format("{} không hợp lệ (vui lòng nhập số từ 0 đến 100%).", label));
    return *value;
}

Result<std::int64_t> parse_reservation_hours_input(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return std::int64_t{72};
    const Result<std::int64_t> v = read_whole_number_field(t, "Thời gian giữ hàng mặc định", 720);
    // The reader is given only the upper limit, so zero is refused here; *v is read only after v
    // is known to hold a value.
    if (!v || *v < 1)
        return fail("Thời gian giữ hàng mặc định phải là số nguyên từ 1 đến 720 giờ (vd: 48 hoặc 72).");
    return *v;
}

Result<std::int64_t> parse_bank_fee_tolerance_input(std::string_view text) {
    const std::string v = trim_text(text);
    if (v.empty()) return std::int64_t{0};
    // A fraction or a word is refused by the money reader, never stripped
    // down to digits ("4,5" is no tolerance of 45 đ).
    const Result<std::int64_t> n =
        read_money_field(v, "Dung sai phí chuyển khoản", BlankField::Refused, 5'000'000);
    if (!n)
        return fail("Dung sai phí chuyển khoản phải là số nguyên từ 0 đến 5.000.000 đ (mặc định 50.000 đ).");
    return *n;
}

// Anything but "strict" falls back to "soft", blank text included.
std::string credit_control_mode_from_text(std::string_view text) {
    return equals_ignore_ascii_case(trim_text(text), "strict") ? "strict" : "soft";
}

std::string format_number_for_input(double value) {
    if (!std::isfinite(value) || value <= 0) return "0";
    const double rounded = std::round(value);
    // Near-whole values lose their decimals: 12.0000001 becomes "12".
    if (std::fabs(value - rounded) < 0.000001) return fmt::format("{}", static_cast<std::int64_t>(rounded));
    std::string s = fmt::format("{:.2f}", value);
    while (s.ends_with('0')) s.pop_back();
    // The dot stops the zero stripping, so 10.001 goes "10.00", "10.", "10" and keeps its integer
    // zero.
    if (s.ends_with('.')) s.pop_back();
    return s;
}

std::string prefix_input_or_default(std::string_view text, std::string_view default_prefix) {
    return trimmed_or_default(text, default_prefix);
}

// Checks the name only; the file is not opened.
bool is_svg_path(std::string_view path) {
    std::string ext = std::filesystem::path(trim_text(path)).extension().string();
    return equals_ignore_ascii_case(ext, ".svg");
}

}  // namespace zarem::ui::settings
