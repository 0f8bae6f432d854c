/*
 * Computes colours derived from one 0xRRGGBB accent by splitting it into 8-bit channels: luminance
 * decides whether a title keeps the accent, and tinting moves each channel towards white.
 */
#include "ui/settings/accent_colors.h"

#include <algorithm>
#include <cmath>

#include "utils/text.h"

namespace zarem::ui::settings {

double srgb_channel_to_linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relative_luminance(std::uint32_t rgb) {
    const auto ch = [rgb](int shift) { return srgb_channel_to_linear(static_cast<std::uint8_t>((rgb >> shift) & 0xFF)); };
    return 0.2126 * ch(16) + 0.7152 * ch(8) + 0.0722 * ch(0);
}

// The program's one rule for text on a coloured fill.
std::uint32_t accent_contrast_text_color(std::uint32_t rgb) { return contrast_text_color(rgb); }

// White has luminance 1 and becomes slate, while black has 0 and stays black.
std::uint32_t accent_title_color(std::uint32_t rgb) { return relative_luminance(rgb) > 0.183 ? 0x1E293B : rgb; }

std::uint8_t tint_channel_toward_white(double factor, std::uint8_t channel) {
    // With factor 0.88, channel 15 becomes 15 + 0.88 × 240 = 226.2, rounded to 226. The clamp
    // matters for factors outside 0..1.
    const double v = std::round(channel + factor * (255.0 - channel));
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

std::uint32_t tint_toward_white(std::uint32_t rgb, double factor) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= std::uint32_t{tint_channel_toward_white(factor, static_cast<std::uint8_t>((rgb >> shift) & 0xFF))}
               << shift;
    return out;
}

// Ignores letter case, but the text must include the leading "#" as the swatches do.
std::string_view accent_color_name(std::string_view normalized_hex) {
    for (const AccentSwatch& s : kAccentSwatches)
        if (equals_ignore_ascii_case(s.hex, normalized_hex)) return s.name;
    return kCustomAccentName;
}

}  // namespace zarem::ui::settings
