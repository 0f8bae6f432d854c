// Numbers, amounts, discounts and time stamps typed by users or read from
// cells; a stamp that is accepted writes back as one that reads the same, and
// so does a value each field reader took.
#include <cmath>

#include "fuzz_support.h"
#include "utils/field_input.h"
#include "utils/import_table.h"
#include "utils/numbers.h"
#include "utils/timestamps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const std::string_view text = fuzz::bytes_of(data, size);
    if (auto money = parse_money_input(text); money && *money < 0) fuzz::contract_broken("negative amount", text);
    if (auto n = parse_number_input(text); n && (!std::isfinite(*n) || *n < 0)) fuzz::contract_broken("number", text);
    (void)parse_localized_number(text);
    const std::int64_t pct = parse_discount_input(text, false);
    if (pct < 0 || pct > 100) fuzz::contract_broken("percent", text);
    if (parse_discount_input(text, true) < 0) fuzz::contract_broken("discount", text);
    const std::string cell = normalize_number_cell_text(text);
    (void)parse_number_input(cell);
    // Every field reader with its writer: what a box took comes back as
    // itself once the program writes it into the box again.
    for (const NumberFieldPair& pair : number_field_pairs()) {
        const std::optional<double> took = pair.read(text);
        if (!took) continue;
        if (!(*took >= 0 && *took <= pair.max)) fuzz::contract_broken(pair.name, text);
        // Within the quantities' own tolerance, and stable once written.
        const std::string written = pair.write(*took);
        const std::optional<double> again = pair.read(written);
        if (!again || std::fabs(*again - *took) > 1e-6 || pair.write(*again) != written)
            fuzz::contract_broken(pair.name, written);
    }
    // A whole count is whole and within its bound; a preview value is the
    // reader's own, so a live total never shows a figure the save refuses.
    if (auto whole = read_whole_number_field(text, "Số ngày", 3650); whole && (*whole < 0 || *whole > 3650))
        fuzz::contract_broken("whole number", text);
    if (quantity_field_value(text).has_value() != read_quantity_field(text, "Số lượng").has_value())
        fuzz::contract_broken("quantity preview", text);
    if (money_field_value(text).has_value() != read_money_field(text, "Số tiền").has_value())
        fuzz::contract_broken("money preview", text);
    if (read_money_field(text, "Số tiền") && !trim_field_text(text).empty() && !field_text_is_number(text))
        fuzz::contract_broken("an amount that is no number", text);
    // The stored-text readers take a whole number written the C way only.
    if (auto n = read_stored_number(text); n && !std::isfinite(*n)) fuzz::contract_broken("stored number", text);
    if (auto i = read_stored_integer(text); i && std::to_string(*i) != text && text != "-0" &&
                                            !(text.size() > 1 && (text[0] == '0' || text.starts_with("-0"))))
        fuzz::contract_broken("stored integer", text);
    (void)stored_number_too_large(text);
    (void)read_line_number_in_message(text);
    if (auto stamp = parse_timestamp_text(text)) {
        const std::string written = format_rfc3339_utc(*stamp);
        if (parse_timestamp_text(written) != stamp) fuzz::contract_broken("time stamp round trip", written);
    }
    return 0;
}
