/*
 * Matches list rows against a typed query and computes page positions. Query and fields are folded
 * the same way; a word is looked for first in the joined folded text, then, if it is long enough,
 * in the letters-and-digits form. There are two routes to the same answer: match_fields folds the
 * fields on every call, while a prepared row and a prepared query do that work once and leave only
 * substring tests. A change to the rules of one route has to be made in the other too. The paging
 * functions at the end share one geometry calculation and hold no state.
 */
#include "utils/search.h"

#include <algorithm>
#include <limits>

#include "utils/text.h"
#include "utils/text_fold.h"

namespace zarem {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// The loop ends only because decode_utf8_at moves `pos` forward on each call.
size_t utf8_length(std::string_view s) {
    size_t chars = 0;
    for (size_t pos = 0; pos < s.size(); ++chars) decode_utf8_at(s, pos);
    return chars;
}

// Second chance for the words the joined text does not hold: compare their
// letters-and-digits form with the same form of each field on its own, so a
// word never spans two fields here. `compact_of(i)` yields field i's compact
// text; it is asked for only once a word needs it.
template <class CompactFields>
bool second_pass(std::string_view joined, std::span<const std::string> words,
                 CompactFields&& compact_fields) {
    // One word without a match fails the whole row. "abc123" is missing from "abc-123", but its
    // compact form is found in the field's compact form "abc123". "a-1" shrinks to "a1", two
    // characters, and gets no second chance.
    for (const std::string& word : words) {
        if (contains(joined, word)) continue;
        const std::string compact_word = compact_search_text(word);
        // Counted in characters, not bytes.
        if (utf8_length(compact_word) < 3) return false;
        const std::vector<std::string>& fields = compact_fields();
        const bool found = std::any_of(fields.begin(), fields.end(), [&](const std::string& f) {
            return contains(f, compact_word);
        });
        if (!found) return false;
    }
    return true;
}

bool all_words_in(std::string_view joined, std::span<const std::string> words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return contains(joined, w); });
}

template <class Field>
bool match_fields(std::span<const Field> fields, std::span<const std::string> words) {
    // This comes before the fields are looked at, so an empty query matches a row without fields
    // as well.
    if (words.empty()) return true;
    std::vector<std::string> folded;
    folded.reserve(fields.size());
    std::string joined;
    for (const auto& field : fields) {
        folded.push_back(fold_search_text(field));
        if (folded.back().empty()) continue;
        // Query words hold no blank, so the blank between fields prevents a match that begins in
        // one field and ends in the next.
        if (!joined.empty()) joined += ' ';
        joined += folded.back();
    }
    if (all_words_in(joined, words)) return true;
    std::vector<std::string> compact;
    bool built = false;
    return second_pass(joined, words, [&]() -> const std::vector<std::string>& {
        // The compact fields are built once, at the first word that needs them, and reused for the
        // later words of the same row.
        if (!built) {
            compact.reserve(folded.size());
            for (const auto& f : folded) compact.push_back(compact_search_text(f));
            built = true;
        }
        return compact;
    });
}

// Appends the letters and digits of `folded` (see compact_search_text).
void append_compact(std::string& out, std::string_view folded) {
    size_t pos = 0;
    while (pos < folded.size()) {
        const unsigned char b = static_cast<unsigned char>(folded[pos]);
        if (b < 0x80) {
            ++pos;
            // Setting bit 0x20 maps "A" to "Z" onto "a" to "z" for the test alone; the byte is
            // appended with its case unchanged.
            if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) out += static_cast<char>(b);
            continue;
        }
        const size_t start = pos;
        const char32_t c = decode_utf8_at(folded, pos);
        // The original bytes are copied, so the character does not have to be encoded again.
        if (is_letter_or_digit(c)) out.append(folded.substr(start, pos - start));
    }
}

template <class Field>
PreparedSearchRow prepare_fields(std::span<const Field> fields) {
    PreparedSearchRow row;
    // Lists fold tens of thousands of rows in one go: one buffer serves
    // every field, and the two texts are sized once.
    thread_local std::string folded;
    // This is a size estimate for the reservation: each field's unfolded length plus one for the
    // blank. A wrong guess costs at most a reallocation.
    size_t total = 0;
    for (const auto& field : fields) total += std::string_view(field).size() + 1;
    row.joined.reserve(total);
    row.compact_joined.reserve(total);
    for (size_t i = 0; i < fields.size(); ++i) {
        fold_search_text_into(fields[i], folded);
        // A blank between the compact fields keeps the second pass inside
        // one field: compact words never hold a blank.
        if (i > 0) row.compact_joined += ' ';
        append_compact(row.compact_joined, folded);
        // An empty field adds nothing to `joined`, though its blank is already in
        // `compact_joined`. Fields "AB-12", "" and "x" give "ab-12 x" and "ab12", two blanks, "x".
        // The extra blank changes no result.
        if (folded.empty()) continue;
        if (!row.joined.empty()) row.joined += ' ';
        row.joined += folded;
    }
    return row;
}

}  // namespace

std::string compact_search_text(std::string_view folded) {
    std::string out;
    out.reserve(folded.size());
    append_compact(out, folded);
    return out;
}

void compact_search_text_into(std::string_view folded, std::string& out) {
    out.clear();
    append_compact(out, folded);
}

std::vector<std::string> search_query_words(std::string_view query) {
    const std::string folded = fold_search_text(query);
    std::vector<std::string> words;
    size_t start = 0;
    while (start < folded.size()) {
        size_t end = folded.find(' ', start);
        if (end == std::string::npos) end = folded.size();
        if (end > start) words.emplace_back(folded.substr(start, end - start));
        // After the last word this lies one past the end of the text, which the loop condition
        // handles. Two blanks in a row make `end` equal `start`, so no empty word is stored.
        start = end + 1;
    }
    return words;
}

bool search_tokens_match_fields(std::span<const std::string_view> fields,
                                std::span<const std::string> words) {
    return match_fields(fields, words);
}

bool search_tokens_match_fields(std::span<const std::string> fields,
                                std::span<const std::string> words) {
    return match_fields(fields, words);
}

bool search_tokens_match_fields(std::initializer_list<std::string_view> fields,
                                std::span<const std::string> words) {
    // The span points into the caller's initializer list, which lives until the call is over.
    return match_fields(std::span<const std::string_view>(fields.begin(), fields.size()), words);
}

bool search_text_matches(std::span<const std::string_view> fields, std::string_view query) {
    const auto words = search_query_words(query);
    return search_tokens_match_fields(fields, words);
}

bool search_text_matches(std::span<const std::string> fields, std::string_view query) {
    const auto words = search_query_words(query);
    return search_tokens_match_fields(fields, words);
}

bool search_text_matches(std::initializer_list<std::string_view> fields, std::string_view query) {
    const auto words = search_query_words(query);
    return search_tokens_match_fields(fields, words);
}

PreparedSearchRow prepare_search_row(std::span<const std::string_view> fields) {
    return prepare_fields(fields);
}

PreparedSearchRow prepare_search_row(std::span<const std::string> fields) {
    return prepare_fields(fields);
}

PreparedSearchRow prepare_search_row(std::initializer_list<std::string_view> fields) {
    return prepare_fields(std::span<const std::string_view>(fields.begin(), fields.size()));
}

PreparedSearchQuery prepare_search_words(std::vector<std::string> words) {
    PreparedSearchQuery query;
    query.compact_words.reserve(words.size());
    // Each word gets an entry, even a short one, because prepared_texts_match reads both vectors
    // with the same index. The loop has to run before `words` is moved into the query.
    for (const auto& word : words) {
        std::string compact = compact_search_text(word);
        if (utf8_length(compact) < 3) compact.clear();
        query.compact_words.push_back(std::move(compact));
    }
    query.words = std::move(words);
    return query;
}

PreparedSearchQuery prepare_search_query(std::string_view query) {
    return prepare_search_words(search_query_words(query));
}

bool prepared_row_matches(const PreparedSearchRow& row, const PreparedSearchQuery& query) {
    return prepared_texts_match(row.joined, row.compact_joined, query);
}

bool prepared_texts_match(std::string_view joined, std::string_view compact_joined,
                          const PreparedSearchQuery& query) {
    for (size_t i = 0; i < query.words.size(); ++i) {
        if (contains(joined, query.words[i])) continue;
        const std::string& compact = query.compact_words[i];
        // The empty test has to come first: an empty string is found in every text, so without it
        // a word too short for the second chance would match any row.
        if (compact.empty() || !contains(compact_joined, compact)) return false;
    }
    return true;
}

namespace {

// `last` is 0 both for a single page and for no rows at all; `pages` tells the two apart.
struct PageGeometry {
    size_t size;
    size_t pages;
    size_t last;
};

PageGeometry page_geometry(size_t page_size, size_t row_count) {
    const size_t size = page_size == 0 ? 1 : page_size;
    // Rounds up without adding to `row_count` first, which could wrap for huge counts. 45 rows at
    // 20 per page give 2 + 1 = 3 pages, with last index 2.
    const size_t pages = row_count / size + (row_count % size != 0 ? 1 : 0);
    return {size, pages, pages == 0 ? 0 : pages - 1};
}

}  // namespace

void clamp_page_index(size_t& page, size_t page_size, size_t row_count) {
    // The index is only ever lowered. With 45 rows at 20 per page, index 7 becomes 2 and index 1
    // stays.
    page = std::min(page, page_geometry(page_size, row_count).last);
}

void clamp_page_index(Pager& pager, size_t row_count) {
    clamp_page_index(pager.page, pager.page_size, row_count);
}

std::pair<size_t, size_t> page_number_and_count(size_t page_index, size_t page_size,
                                                size_t row_count) {
    const auto g = page_geometry(page_size, row_count);
    const size_t count = std::max<size_t>(g.pages, 1);
    // The index is clamped before 1 is added, so even the largest index cannot wrap to 0. Index 7
    // of 45 rows at 20 per page shows as page 3 of 3.
    const size_t current = std::min(std::min(page_index, g.last) + 1, count);
    return {current, count};
}

std::pair<size_t, size_t> page_row_range(size_t page_index, size_t page_size, size_t row_count) {
    if (row_count == 0) return {0, 0};
    const auto g = page_geometry(page_size, row_count);
    const size_t page = std::min(page_index, g.last);
    const size_t start = page * g.size;  // page <= last, so this stays below row_count
    // With a huge page size `start + g.size` could wrap and put the end before the start, so it is
    // capped at the largest value, and the next line cuts it to the row count. For 45 rows, page 2
    // at 20 per page runs from 40 to 45.
    const size_t end = g.size > std::numeric_limits<size_t>::max() - start ? std::numeric_limits<size_t>::max()
                                                                           : start + g.size;
    return {start, std::min(end, row_count)};
}

}  // namespace zarem
