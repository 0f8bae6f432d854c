#pragma once
// Reading one form field of a given kind: money, quantity, percentage, tax
// code, bank account, phone. Each reader either gives the value or refuses
// with a Vietnamese message naming the field, so no form can store a text
// it could not read as 0 or as a number it guessed from part of the text.
// The number rules are those of utils/numbers.h:
//   - "1.500", "1,500", "1 500" are one thousand five hundred (a single
//     separator followed by exactly three digits groups thousands);
//   - "4,5" and "4.5" are four and a half; "0,500" is a half;
//   - a minus sign is refused as negative, words and shorthand ("5tr",
//     "mười triệu", "10 ngày") as unreadable.
// Blanks of every Unicode kind (zero-width ones included) around the text
// are ignored; inside a number the spaces among them group thousands, while
// a tab or a line break there (two pasted cells or lines) is refused.
// Zeros in front are ignored. Quantities and percentages take at most two
// decimals other than 0, the two their boxes and documents keep.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/result.h"

namespace zarem {

// No amount a user types is larger: far above any order, and small enough
// that totals and the VietQR amount (13 digits) stay representable.
inline constexpr std::int64_t kMoneyFieldMax = 1'000'000'000'000;

// What an empty box means to a field.
enum class BlankField : std::uint8_t { Zero, Refused };

// The text without Unicode white space or zero-width marks at its ends.
std::string trim_field_text(std::string_view text);

// Whole đồng from 0 to `max` (currency words đ/VNĐ/VND/₫ allowed); a
// fraction ("4,5") is refused, never rounded to an amount not typed.
Result<std::int64_t> read_money_field(std::string_view text, std::string_view label,
                                      BlankField blank = BlankField::Zero, std::int64_t max = kMoneyFieldMax);

// A quantity from 0 to kQuantityMax, decimal comma or point.
Result<double> read_quantity_field(std::string_view text, std::string_view label,
                                   BlankField blank = BlankField::Zero);

// A percentage from 0 to 100, with or without trailing "%".
Result<double> read_percent_field(std::string_view text, std::string_view label,
                                  BlankField blank = BlankField::Zero);

// A whole percentage from 0 to 100 (a VAT rate): "8,5" is refused, never
// rounded to a rate the user did not type; every refusal gives whole examples.
Result<std::int32_t> read_whole_percent_field(std::string_view text, std::string_view label,
                                              BlankField blank = BlankField::Zero);

// A whole count from 0 to `max` (days of credit, a markup percent): "4,5"
// is refused, never rounded; thousands groups read as in the money box.
Result<std::int64_t> read_whole_number_field(std::string_view text, std::string_view label, std::int64_t max,
                                             BlankField blank = BlankField::Zero);

// What a box holds while it is still typed, for a live total or a hint: the
// reader's value, or none where a save would refuse the text, so a preview
// never shows a figure the save will not take. A blank box is 0.
std::optional<double> quantity_field_value(std::string_view text);
std::optional<std::int64_t> money_field_value(std::string_view text);

// True when the text is written as a number not below zero, whatever its
// size or fraction: "1e9", "-5" and "abc" are not, "4,5" and 10^15 are. A
// form tells "not an amount" from "an amount out of bounds" with it.
bool field_text_is_number(std::string_view text);

// A quotation's or order's discount box: đồng when `is_amount`, else a
// whole percentage 0..100 (the stored value is a whole percent: "12,5" is
// refused rather than applied as 13).
Result<std::int64_t> read_discount_field(std::string_view text, bool is_amount, std::string_view label);

// A Vietnamese tax code: 10 digits, 12 digits (a person's identity number),
// or 13 digits for a branch, written 0101234567-001 or 0101234567001. The
// trimmed text as typed; "" for a blank box.
Result<std::string> read_tax_code_field(std::string_view text, std::string_view label);

// A bank account number: 6 to 19 digits with blanks (of any kind) or one "-"
// between groups, stored as digits only (what a transfer and a VietQR code
// need); "" for a blank box. A "-" in front or at the end is refused: "-5"
// is no account.
inline constexpr std::size_t kBankAccountMinDigits = 6;
inline constexpr std::size_t kBankAccountMaxDigits = 19;
Result<std::string> read_bank_account_field(std::string_view text, std::string_view label);
// The same account as a form reads it: letters get the short digits-only
// rule every form shows, anything else the reader's own reason.
Result<std::string> read_bank_account_form_field(std::string_view text, std::string_view label);

// A phone number: 8 to 15 digits, written with blanks, ".", "-", "()",
// or a leading "+"; the trimmed text as typed; "" for a blank box.
Result<std::string> read_phone_field(std::string_view text, std::string_view label);

// Each number kind with a writer that fills its box (or shows the value where
// a user copies it from) and the reader that reads the box back. A value the
// reader took must come back unchanged from its own written text: the
// round-trip test and the fuzzer walk this list, so a new writer is judged
// the day it is added here.
struct NumberFieldPair {
    const char* name;
    std::string (*write)(double value);
    std::optional<double> (*read)(std::string_view text);
    double max;  // the largest value the reader takes
};
std::span<const NumberFieldPair> number_field_pairs();

// A unit counted in whole pieces (cái, chiếc, bộ, máy, hộp, pcs ...): 4,5 of
// it is a typo, not a quantity. Metres, kilograms, litres and unknown words
// take fractions.
bool unit_counts_whole(std::string_view unit);

// The one rule every form, cell, import and operation taking a quantity
// asks: a counted unit takes whole pieces only, "4,5 Cái" is refused with
// "<label> phải là số nguyên với đơn vị "Cái" (vd: 5).". A unit that takes
// fractions (or none given) passes anything.
Status check_whole_unit_quantity(double value, std::string_view unit, std::string_view label);

// An e-mail address: one "@" with a name before it and a dotted domain after
// it, no blanks; the trimmed text; "" for a blank box.
Result<std::string> read_email_field(std::string_view text, std::string_view label);

// A bank's BIN as a VietQR code carries it: six digits; "" for a blank box.
Result<std::string> read_bank_bin_field(std::string_view text, std::string_view label);

// The text fields of a partner's record, each with its reader above.
enum class TextFieldKind : std::uint8_t { TaxCode, Phone, Email, BankBin, BankAccount };
inline constexpr TextFieldKind kTextFieldKinds[] = {TextFieldKind::TaxCode, TextFieldKind::Phone,
                                                    TextFieldKind::Email, TextFieldKind::BankBin,
                                                    TextFieldKind::BankAccount};
Result<std::string> read_text_field(TextFieldKind kind, std::string_view text, std::string_view label);

// A save's check of one such field: a text other than the one stored must
// read; the stored one passes as it is, so a row written before these rules
// still saves when the user changed something else.
Status check_changed_text_field(TextFieldKind kind, std::string_view text, std::string_view stored,
                                std::string_view label);

// An account holder as banks print it: Vietnamese accents removed (Đ → D),
// capital letters, blank runs collapsed to one, trimmed.
std::string bank_account_holder_text(std::string_view text);

}  // namespace zarem
