// The JSON lists kept in text columns; what is read writes back as text
// that reads the same, and a refusal is the strict reader's own short text,
// never a library's English.
#include "fuzz_support.h"
#include "models/json_columns.h"
#include "models/json_strict.h"

namespace {

template <class T>
void check_refusal(const zarem::Result<T>& r, std::string_view text) {
    zarem::fuzz::check_result(r);
    if (r) return;
    const std::string& m = r.error().message;
    std::size_t chars = 0;
    for (char c : m) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars > zarem::kJsonErrorMaxChars) zarem::fuzz::contract_broken("message longer than its bound", text);
    if (!m.starts_with("Dữ liệu JSON không hợp lệ: ")) zarem::fuzz::contract_broken("message of another reader", text);
    // A text value read is quoted (its head only); the words around it are ours.
    std::string own = m;
    if (const auto open = own.find('"'), close = own.rfind('"'); open != std::string::npos && close > open)
        own.erase(open, close - open + 1);
    for (const char* english : {"invalid", "expected", "struct ", "json.exception", "sequence"})
        if (own.find(english) != std::string::npos) zarem::fuzz::contract_broken("English in the message", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const std::string_view text = fuzz::bytes_of(data, size);
    auto columns = parse_column_defs_json(text);
    check_refusal(columns, text);
    if (columns) {
        auto again = parse_column_defs_json(serialize_column_defs_json(*columns));
        if (!again || *again != *columns) fuzz::contract_broken("column layout round trip", text);
    }
    auto lines = parse_goods_receipt_lines_json(text);
    check_refusal(lines, text);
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
