#pragma once
// Small text helpers shared by every layer. Records hold UTF-8 std::string;
// anything that needs Unicode knowledge goes through QString here.
#include <string>
#include <string_view>

namespace zarem {

// Trims Unicode white space from both ends.
std::string trim_text(std::string_view text);
// The trimmed text, or `fallback` when nothing is left.
std::string trimmed_or_default(std::string_view text, std::string_view fallback);
// True when the text is empty after trimming.
bool is_blank(std::string_view text);
// ASCII-only lower case (what SQLite's LOWER does).
std::string ascii_lower(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// The Vietnamese base letter of `c` (a, e, i, o, u, y, d), or 0 when `c` is
// not an accented Vietnamese letter or Đ/đ.
char vietnamese_base_letter(char32_t c);

// Search form of a text: lower case, Vietnamese accents removed, white space
// runs collapsed to one blank, no blank at either end.
std::string fold_search_text(std::string_view text);

}  // namespace zarem
