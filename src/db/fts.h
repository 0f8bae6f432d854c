#pragma once
// The full-text search expression shared by the customer, supplier and
// catalog searches. Every word becomes a quoted FTS5 prefix term, so no
// operator the user types (AND, NEAR, column filters) ever reaches FTS5.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarem::db {

// The most rows a customer, supplier or catalog search returns.
inline constexpr std::size_t kSearchResultLimit = 200;

// Steps through the white-space separated words of `text` starting at byte
// offset `cursor` (0 to begin) and returns the next usable term, advancing
// the cursor past its word. Double quotes, apostrophes, parentheses,
// asterisks, colons and carets are removed from the word; a word left empty
// is skipped; the rest comes back as "rest"* . Returns nothing at the end.
std::optional<std::string> next_fts_prefix_term(std::string_view text, std::size_t& cursor);

// The terms of `text` joined by single blanks (FTS5's implicit AND); empty
// when the text holds no usable word.
std::string build_fts_match_expression(std::string_view text);

}  // namespace zarem::db
