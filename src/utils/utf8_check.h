#pragma once
// UTF-8 validation for bytes that arrive from files we do not control
// (preferences, workbook entries, CSV files).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarem {

// Offset of the first byte that does not start a valid UTF-8 sequence
// (overlong forms, surrogates and code points above U+10FFFF are invalid),
// or none when the whole text is valid.
std::optional<size_t> first_invalid_utf8_offset(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8_offset(bytes); }

// The text with every invalid sequence replaced by U+FFFD (one replacement per
// maximal invalid subpart, as the Unicode standard recommends).
std::string utf8_lossy(std::string_view bytes);

// Outside text put into a message: valid UTF-8 (as utf8_lossy) and at most
// `max_chars` characters, a cut text ending in "…".
std::string shown_excerpt(std::string_view bytes, std::size_t max_chars = 64);

}  // namespace zarem
