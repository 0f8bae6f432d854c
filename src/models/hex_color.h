#pragma once
// Accent colour normalisation shared by the settings loader and the colour
// parser of the money module: the text trimmed, every leading '#' removed;
// exactly six ASCII hex digits give "#" and the digits in lower case,
// anything else "#0f172a".
#include <string>
#include <string_view>

namespace zarem::models_detail {

std::string normalized_hex_color_text(std::string_view text);

}  // namespace zarem::models_detail
