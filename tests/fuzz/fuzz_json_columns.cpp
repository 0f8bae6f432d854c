// The JSON lists kept in text columns; what is read writes back as text
// that reads the same.
#include "fuzz_support.h"
#include "models/json_columns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const std::string_view text = fuzz::bytes_of(data, size);
    auto columns = parse_column_defs_json(text);
    fuzz::check_result(columns);
    if (columns) {
        auto again = parse_column_defs_json(serialize_column_defs_json(*columns));
        if (!again || *again != *columns) fuzz::contract_broken("column layout round trip", text);
    }
    auto lines = parse_goods_receipt_lines_json(text);
    fuzz::check_result(lines);
    if (lines) {
        auto again = parse_goods_receipt_lines_json(serialize_goods_receipt_lines_json(*lines));
        if (!again) fuzz::contract_broken("receipt lines round trip", text);
    }
    // The tolerant readers drop blank records and trim fields: the written
    // form is reached after one pass and then stays.
    const std::string contacts = serialize_customer_contacts_json(parse_customer_contacts_json(text));
    if (serialize_customer_contacts_json(parse_customer_contacts_json(contacts)) != contacts)
        fuzz::contract_broken("contacts round trip", text);
    const std::string quotes = serialize_vendor_quote_options_json(parse_vendor_quote_options_json(text));
    if (serialize_vendor_quote_options_json(parse_vendor_quote_options_json(quotes)) != quotes)
        fuzz::contract_broken("vendor quotes round trip", text);
    return 0;
}
