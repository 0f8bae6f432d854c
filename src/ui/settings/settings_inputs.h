#pragma once
// Reading and writing the settings screen's number, colour and prefix boxes.
// Pure: the screen's save and its read-only page both go through these.
#include <cstdint>
#include <string>
#include <string_view>

#include "models/result.h"

namespace zarem::ui::settings {

// Six ASCII hex digits after trimming and dropping every leading "#".
bool is_valid_hex_color(std::string_view text);

// Blank gives 0; blanks, "%" and "_" are ignored and "," reads as the decimal
// point; 0 to 100 inclusive, else the error naming `label`.
Result<double> parse_percent_input(std::string_view text, std::string_view label);

// Blank gives 72; a whole number of hours from 1 to 720.
Result<std::int64_t> parse_reservation_hours_input(std::string_view text);

// Blank gives 0; one trailing currency word and every group separator or
// đồng sign are ignored; a whole number of đồng from 0 to 5,000,000.
Result<std::int64_t> parse_bank_fee_tolerance_input(std::string_view text);

// "strict" for the word in any ASCII case (blanks around it ignored), else "soft".
std::string credit_control_mode_from_text(std::string_view text);

// A stored percentage as the box shows it: "0" for nothing positive, "15",
// "12.5", "0.1".
std::string format_number_for_input(double value);

// The trimmed text, or the default prefix when nothing is left.
std::string prefix_input_or_default(std::string_view text, std::string_view default_prefix);

// The path names an SVG file (by its extension, any ASCII case).
bool is_svg_path(std::string_view path);

}  // namespace zarem::ui::settings
