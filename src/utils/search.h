#pragma once
// In-memory list search and paging. A row matches when every word of the
// folded query occurs in its folded texts; a word written with other
// punctuation (ABC123 for ABC-123) gets a second chance against the
// letters-and-digits form of each field.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarem {

// The folded query cut at blanks, empty pieces skipped.
std::vector<std::string> search_query_words(std::string_view query);

// Fields are the row's texts in the list's own order; words are already
// folded (from `search_query_words`). No words matches every row.
bool search_tokens_match_fields(std::span<const std::string_view> fields,
                                std::span<const std::string> words);
bool search_tokens_match_fields(std::span<const std::string> fields,
                                std::span<const std::string> words);
bool search_tokens_match_fields(std::initializer_list<std::string_view> fields,
                                std::span<const std::string> words);

// Folds and splits the query, then `search_tokens_match_fields`. An empty or
// blank query matches every row, even one without fields.
bool search_text_matches(std::span<const std::string_view> fields, std::string_view query);
bool search_text_matches(std::span<const std::string> fields, std::string_view query);
bool search_text_matches(std::initializer_list<std::string_view> fields, std::string_view query);

// A row folded once when its list loads, and a query prepared once per key
// stroke, so that filtering costs only the substring tests. Gives the same
// answers as `search_tokens_match_fields` over the same fields and words.
struct PreparedSearchRow {
    std::string joined;          // non-empty folded fields joined by one blank
    std::string compact_joined;  // each field's letters and digits, joined by one blank
};
struct PreparedSearchQuery {
    std::vector<std::string> words;
    // Letters-and-digits form of each word, empty when it has fewer than 3
    // characters (such a word gets no second chance).
    std::vector<std::string> compact_words;
};
PreparedSearchRow prepare_search_row(std::span<const std::string_view> fields);
PreparedSearchRow prepare_search_row(std::span<const std::string> fields);
PreparedSearchRow prepare_search_row(std::initializer_list<std::string_view> fields);
PreparedSearchQuery prepare_search_query(std::string_view query);
PreparedSearchQuery prepare_search_words(std::vector<std::string> words);
bool prepared_row_matches(const PreparedSearchRow& row, const PreparedSearchQuery& query);
// The same test over the two texts of a prepared row kept elsewhere.
bool prepared_texts_match(std::string_view joined, std::string_view compact_joined,
                          const PreparedSearchQuery& query);

// Letters and digits only (Unicode), used by the second matching pass.
std::string compact_search_text(std::string_view folded);

// A list's pager: zero-based page index and rows per page (0 counts as 1).
// Every paged list starts on the first page with 20 rows.
struct Pager {
    size_t page = 0;
    size_t page_size = 20;
    bool operator==(const Pager&) const = default;
};

// Lowers the page index to the last page when it lies beyond it (0 when
// there are no rows). The second form serves views with a pager of their own.
void clamp_page_index(Pager& pager, size_t row_count);
void clamp_page_index(size_t& page, size_t page_size, size_t row_count);
// (current page one-based, page count); no rows shows page 1 of 1.
std::pair<size_t, size_t> page_number_and_count(size_t page_index, size_t page_size,
                                                size_t row_count);
// (first row, end row exclusive) of the clamped page; no rows gives (0, 0).
std::pair<size_t, size_t> page_row_range(size_t page_index, size_t page_size, size_t row_count);

}  // namespace zarem
