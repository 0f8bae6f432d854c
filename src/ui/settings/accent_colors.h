#pragma once
// Colours of the document format card: the eight accent swatches, sRGB
// luminance, the text colour readable on an accent, the title colour used on
// white paper and the light band of table headers. Pure.
#include <array>
#include <cstdint>
#include <string_view>

namespace zarem::ui::settings {

struct AccentSwatch {
    std::string_view hex;
    std::string_view name;
};

inline constexpr std::array<AccentSwatch, 8> kAccentSwatches{{
    {"#0f172a", "Đen xanh"},
    {"#1e3a8a", "Xanh dương đậm"},
    {"#0369a1", "Xanh dương"},
    {"#0f766e", "Xanh ngọc"},
    {"#166534", "Xanh lá đậm"},
    {"#991b1b", "Đỏ đô"},
    {"#9a3412", "Cam đất"},
    {"#374151", "Xám than"},
}};
inline constexpr std::string_view kCustomAccentName = "Màu tùy chỉnh";

// One 8-bit channel, linearised.
double srgb_channel_to_linear(std::uint8_t channel);
// 0xRRGGBB to its relative luminance (0..1).
double relative_luminance(std::uint32_t rgb);
// Slate 0x0F172A on light accents, white on dark ones.
std::uint32_t accent_contrast_text_color(std::uint32_t rgb);
// Titles on white paper: light accents give way to slate 0x1E293B.
std::uint32_t accent_title_color(std::uint32_t rgb);
// round(c + f × (255 − c)), kept within 0..255.
std::uint8_t tint_channel_toward_white(double factor, std::uint8_t channel);
// Each channel tinted by `factor` (the header band uses 0.88).
std::uint32_t tint_toward_white(std::uint32_t rgb, double factor);

// The name of the swatch equal to the normalised colour, else "Màu tùy chỉnh".
std::string_view accent_color_name(std::string_view normalized_hex);

}  // namespace zarem::ui::settings
