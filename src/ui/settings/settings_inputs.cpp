#include "ui/settings/settings_inputs.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "utils/text.h"

namespace zarem::ui::settings {
namespace {

std::string without_chars(std::string_view text, std::initializer_list<std::string_view> drop) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool dropped = false;
        for (std::string_view d : drop) {
            if (text.substr(i).starts_with(d)) {
                i += d.size();
                dropped = true;
                break;
            }
        }
        if (!dropped) out.push_back(text[i++]);
    }
    return out;
}

template <class T>
std::optional<T> parse_whole(std::string_view text) {
    if (text.empty()) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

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
    std::string cleaned = without_chars(t, {" ", "%", "_"});
    for (char& c : cleaned)
        if (c == ',') c = '.';
    double value = 0;
    auto [end, ec] = std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value);
    if (cleaned.empty() || ec != std::errc() || end != cleaned.data() + cleaned.size() || !std::isfinite(value) ||
        value < 0 || value > 100)
        return fail(fmt::format("{} không hợp lệ (vui lòng nhập số từ 0 đến 100%).", label));
    return value;
}

Result<std::int64_t> parse_reservation_hours_input(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return std::int64_t{72};
    auto v = parse_whole<std::int64_t>(t);
    if (!v || *v < 1 || *v > 720)
        return fail("Thời gian giữ hàng mặc định phải là số nguyên từ 1 đến 720 giờ (vd: 48 hoặc 72).");
    return *v;
}

Result<std::int64_t> parse_bank_fee_tolerance_input(std::string_view text) {
    std::string t = trim_text(text);
    if (t.empty()) return std::int64_t{0};
    std::string_view v = t;
    for (std::string_view suffix : {"VND", "vnd", "VNĐ", "vnđ"}) {
        if (v.ends_with(suffix)) {
            v.remove_suffix(suffix.size());
            break;
        }
    }
    std::string cleaned = without_chars(v, {" ", ",", ".", "_", "Đ", "đ", "₫"});
    auto n = parse_whole<std::int64_t>(cleaned);
    if (!n || *n < 0 || *n > 5'000'000)
        return fail("Dung sai phí chuyển khoản phải là số nguyên từ 0 đến 5.000.000 đ (mặc định 50.000 đ).");
    return *n;
}

std::string credit_control_mode_from_text(std::string_view text) {
    return equals_ignore_ascii_case(trim_text(text), "strict") ? "strict" : "soft";
}

std::string format_number_for_input(double value) {
    if (!std::isfinite(value) || value <= 0) return "0";
    const double rounded = std::round(value);
    if (std::fabs(value - rounded) < 0.000001) return fmt::format("{}", static_cast<std::int64_t>(rounded));
    std::string s = fmt::format("{:.2f}", value);
    while (s.ends_with('0')) s.pop_back();
    if (s.ends_with('.')) s.pop_back();
    return s;
}

std::string prefix_input_or_default(std::string_view text, std::string_view default_prefix) {
    return trimmed_or_default(text, default_prefix);
}

bool is_svg_path(std::string_view path) {
    std::string ext = std::filesystem::path(trim_text(path)).extension().string();
    return equals_ignore_ascii_case(ext, ".svg");
}

}  // namespace zarem::ui::settings
