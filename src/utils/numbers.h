#pragma once
// Reading what users type into number and money boxes, and showing
// quantities. Users write numbers the Vietnamese way (1.234.567,5), the
// English way (1,234,567.5) or with blanks between groups (1 234 567);
// these readers decide which separator groups thousands and which one is
// the decimal point. None of them fails loudly: a text that cannot be read
// gives no value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/text.h"

namespace zarem {

// A number read from text: its integer digits and, when written, its
// fraction digits. Neither holds a sign or a separator.
struct LocalizedNumber {
    std::string integer;
    std::optional<std::string> fraction;
    bool operator==(const LocalizedNumber&) const = default;
};

// Never accepts a minus sign; a leading "+" is allowed.
std::optional<LocalizedNumber> parse_localized_number(std::string_view text);

// The largest quantity a user may type, and a pulled row may carry: far
// beyond any stock or order, and small enough that a quantity times a price
// stays a sum the documents can show.
inline constexpr double kQuantityMax = 1e12;

// Within those bounds: 0 to kQuantityMax, or from -kQuantityMax for a change
// or a balance. Written so that NaN is never within.
constexpr bool quantity_within_bounds(double value, bool may_be_negative = false) {
    return value >= (may_be_negative ? -kQuantityMax : 0.0) && value <= kQuantityMax;
}

// A finite number from 0 to kQuantityMax, or none.
std::optional<double> parse_number_input(std::string_view text);

// Whole đồng, 0 to INT64_MAX, with the currency words VNĐ/VND/đ/₫ around it
// ignored; a fraction rounds half up on its first digit. A text longer than
// kMoneyInputMaxChars characters after trimming is none at once.
inline constexpr std::size_t kMoneyInputMaxChars = 64;
std::optional<std::int64_t> parse_money_input(std::string_view text);

// A money box read as a positive amount: `parse_money_input`, 0 when it
// does not read or is not above 0.
std::int64_t parse_positive_vnd_amount(std::string_view text);

// A quotation's discount box: đồng when `is_amount` (0 for anything not
// above 0), else a whole percent 0..100 ("12.5%" gives 13; unreadable 0).
std::int64_t parse_discount_input(std::string_view text, bool is_amount);

// A quantity as the documents and lists show it, the Vietnamese way as
// money is: "3", "1.500", "4,5", "1.234,25". An integer when within 1e-6 of
// one, else at most two decimals without trailing zeros; never "-0", "0" for
// NaN and infinities. A reader must never take "4.5" for four thousand five
// hundred beside an amount "1.738.490".
std::string format_quantity(double value);

// The same quantity in the form an input box is prefilled with and files,
// JSON and peers carry: "1500", "4.5" (no grouping, a decimal point).
std::string format_quantity_input(double value);

// The same quantity as an input box is prefilled with for the user: "1500",
// "4,5" (no grouping, so a digit typed after it never turns a group dot into
// a decimal; the decimal comma the labels beside the box write).
std::string format_quantity_box(double value);

// format_percent, the percentage as readers read it, is in utils/text.h.

// The program's own texts, never a box a user types in: ids, cursors and
// marks the program or its server wrote, a port in an address, a number a
// spreadsheet stores in its cell. The whole text must be the number, read
// without the process locale: ASCII digits with an optional "-" in front
// for the integer, C notation ("1.5", "2e-3") for the decimal one. Anything
// a user typed goes through utils/field_input.h instead.
std::optional<std::int64_t> read_stored_integer(std::string_view text);
std::optional<std::uint64_t> read_stored_unsigned(std::string_view text);
std::optional<double> read_stored_number(std::string_view text);
// A number in the same notation whose size no double holds ("1e309"); one
// too small to hold ("1e-400") is not: it reads as 0.
bool stored_number_too_large(std::string_view text);
// The line a refusal of ours names ("Số lượng dòng #3 …"): the digits after
// the first "dòng #", when they are above 0.
std::optional<std::size_t> read_line_number_in_message(std::string_view message);

}  // namespace zarem
