#pragma once
#include <chrono>
// Small text helpers shared by every layer. Records hold UTF-8 std::string;
// anything that needs Unicode knowledge goes through Qt's character tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

namespace zarem {

// Dots between groups of three digits, "-" in front of negative amounts; no
// currency sign. Works for the most negative amount too.
std::string format_thousands_dot(std::int64_t amount);

// A machine number ("-1234.5": a sign, digits, at most one ".") the way
// Vietnamese readers read money: "-1.234,5".
std::string group_digits_vietnamese(std::string_view machine);

// A percentage shown to a reader with `decimals` digits after a decimal
// comma and the thousands grouped with dots, as money is: "20,8%", "0,0%",
// "-12,5%", "1.000%". Never "-0,0%"; "0%"/"0,0%" for NaN and infinities.
// At most two decimals (more are written as two), so the text reads back as
// the same percentage.
// Here rather than with the number readers so that the records' own texts
// (the price-policy messages) may use it too.
std::string format_percent(double value, int decimals = 1);

// Trims the blanks of `is_edge_blank` from both ends; the inner text is kept
// byte for byte, so a second trim changes nothing. The server trims document
// codes by the same set (tests/cases/code_trim.json holds both sides' cases).
std::string trim_text(std::string_view text);
// Unicode white space and the invisible zero-width characters (U+180E,
// U+200B..U+200D, U+2060, U+FEFF).
bool is_edge_blank(char32_t c);
// The trimmed text, or `fallback` when nothing is left.
std::string trimmed_or_default(std::string_view text, std::string_view fallback);
// True when the text is empty after trimming.
bool is_blank(std::string_view text);
// ASCII-only lower and upper case (what SQLite's LOWER and UPPER do).
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);
bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix);

// The Vietnamese base letter of `c` (a, e, i, o, u, y, d), or 0 when `c` is
// not an accented Vietnamese letter or Đ/đ. Capital and small letters give
// the same small base letter.
char vietnamese_base_letter(char32_t c);

// Search form of a text: lower case, Vietnamese accents removed (precomposed
// or as combining marks), white space runs collapsed to one blank, no blank
// at either end.
std::string fold_search_text(std::string_view text);

// UTF-8 walking without building a QString. `decode_utf8_at` reads the code
// point at `pos` and advances it; a malformed sequence yields U+FFFD and
// advances one byte, so a walk always terminates.
char32_t decode_utf8_at(std::string_view text, size_t& pos);
void append_utf8(std::string& out, char32_t cp);

// Unicode white space (ASCII tab..carriage return, blank, no-break spaces,
// the typographic spaces, line and paragraph separators).
bool is_unicode_space(char32_t c);
// Unicode letter or number.
bool is_letter_or_digit(char32_t c);
// Appends the full lower-case mapping of `c` as UTF-8.
void append_lowercase(std::string& out, char32_t c);

// A stored date ("2024-05-03", "2024-5-3 08:00", "2024-05-03T10:00:00Z") as
// "03/05/2024"; any other text comes back trimmed. No calendar check.
std::string format_date_dmy(std::string_view text);

// A stored date or date-time of an inventory table ("2025-03-07T14:05:09+07:00",
// "2025-03-07T07:05:09Z": a zoned stamp is shown in the clock's local time;
// "2025-3-7") as "07/03/2025 14:05" or "07/03/2025"; blank gives "—"; any
// other text comes back trimmed.
std::string format_inventory_date_display(std::string_view text);

// "YYYY-MM-DD".
std::string format_calendar_date(std::chrono::year_month_day date);

// `text` made fit for the middle of a file name: trimmed, the characters
// Windows and shells refuse (/ \ : * ? " < > |) replaced by "-", control
// characters dropped; the fallback when nothing is left.
std::string safe_file_name_part(std::string_view text, std::string_view fallback);

// Display code of a payment voucher by its direction: PC- (ap), CP-
// (expense), HT- (ar_refund), PT- for receipts and anything else.
std::string payment_voucher_code(std::string_view direction, std::int64_t record_id);
// The voucher's code as its paper prints it: a number the cloud has not
// given yet says so ("PT-7 (số tạm)"), since the cloud may give another.
std::string printed_voucher_code(std::string_view direction, std::int64_t record_id,
                                 std::optional<std::int64_t> cloud_id, bool provisional_number);
std::string payment_voucher_code(std::string_view direction, std::int64_t record_id,
                                 std::optional<std::int64_t> cloud_id);

// Text colour readable on a 0xRRGGBB fill: dark slate 0x0F172A on light
// fills, white on dark ones (relative luminance above 0.183 counts as light).
std::uint32_t contrast_text_color(std::uint32_t fill_rgb);

// "#rrggbb" in lower case when the text holds six hex digits after any
// number of "#", else the default accent "#0f172a".
std::string normalize_hex_color(std::string_view text);

// Key of a user-defined quotation column from its label: "Đơn giá (VNĐ)"
// gives "don_gia_vnd"; nothing usable gives "custom_col".
std::string custom_column_key_from_label(std::string_view label);

// The words of a text split at Unicode white space and at "-", "." and "_",
// as views into it, in order; empty pieces are skipped. Allocates nothing.
class WordSplit {
public:
    class iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        std::string_view operator*() const { return text_.substr(begin_, end_ - begin_); }
        iterator& operator++();
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return begin_ == other.begin_; }

    private:
        friend class WordSplit;
        iterator(std::string_view text, std::size_t from) : text_(text), end_(from) { ++*this; }
        std::string_view text_;
        std::size_t begin_ = std::string_view::npos;  // npos: past the last word
        std::size_t end_ = 0;
    };
    explicit WordSplit(std::string_view text) : text_(text) {}
    iterator begin() const { return iterator(text_, 0); }
    iterator end() const { return iterator(); }

private:
    std::string_view text_;
};
inline WordSplit split_on_space_dash_dot_underscore(std::string_view text) { return WordSplit(text); }

}  // namespace zarem
