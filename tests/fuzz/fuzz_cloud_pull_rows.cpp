// A reply body of the pull, read by each row format of the synchronisation
// (the first byte picks the format): whatever the server sends, a reader
// answers rows or a short Vietnamese error in valid UTF-8, and a custom-field
// value of any shape reads as text.
#include <nlohmann/json.hpp>

#include "cloud/pull/document_rows_fields.h"
#include "cloud/pull/documents.h"
#include "cloud/pull/line_keys.h"
#include "cloud/pull/master_data.h"
#include "cloud/pull/quotes.h"
#include "cloud/pull/sourcing_rows_fields.h"
#include "cloud/row_reader.h"
#include "fuzz_support.h"

namespace {

using namespace zarem;
using namespace zarem::cloud;

// Counted in bytes, not characters: an accented Vietnamese letter takes two or three bytes in
// UTF-8. A message of exactly this size still passes.
constexpr std::size_t kMaxMessageBytes = 1200;

// Rows that were read successfully are not inspected; the checks apply to the error alone.
template <class T>
void check_reply(const Result<T>& r) {
    if (r) return;
    fuzz::check_error_text(r.error());
    if (r.error().message.size() > kMaxMessageBytes) fuzz::contract_broken("message too long", r.error().message);
}

void check_custom_fields(std::string_view body) {
    // The last argument turns exceptions off, so malformed JSON comes back as a discarded value
    // and the input ends there instead of stopping the fuzzer with a throw.
    const auto value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded()) return;
    for (const auto& [key, text] : parse_custom_fields_value(value)) {
        if (!is_valid_utf8(key) || !is_valid_utf8(text)) fuzz::contract_broken("custom field not UTF-8", key + text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Must come before data[0] is read and before size - 1, which would wrap around at 0. A single
    // byte is enough to go on: its reader then gets an empty body.
    if (size == 0) return 0;
    const std::string_view body = fuzz::bytes_of(data + 1, size - 1);
    // Remainders 16 and 17 both fall to the custom-field check: byte 20 picks case 2, byte 35
    // gives 17 and lands in default. Changing the modulus or the order of the cases sends saved
    // corpus inputs to other readers.
    switch (data[0] % 18) {
        case 0: check_reply(read_pulled_rows<kCloudSalesOrderRowPulled>(body)); break;
        case 1: check_reply(read_pulled_rows<kCloudSalesOrderItemRowPulled>(body)); break;
        case 2: check_reply(read_pulled_rows<kCloudPurchaseOrderRowPulled>(body)); break;
        case 3: check_reply(read_pulled_rows<kCloudPurchaseOrderItemRowPulled>(body)); break;
        case 4: check_reply(read_pulled_rows<kCloudDeliveryNoteRowPulled>(body)); break;
        case 5: check_reply(read_pulled_rows<kCloudDeliveryNoteItemRowPulled>(body)); break;
        case 6: check_reply(read_pulled_rows<kCloudPaymentRecordRowPulled>(body)); break;
        case 7: check_reply(read_pulled_rows<kCloudRmaTicketRowPulled>(body)); break;
        case 8: check_reply(read_pulled_rows<kCloudSourcingRequestRowPulled>(body)); break;
        case 9: check_reply(read_pulled_rows<kCloudItemLookupRowPulled>(body)); break;
        case 10: check_reply(read_pulled_rows<kCloudCatalogIdSkuRowPulled>(body)); break;
        case 11: check_reply(parse_cloud_quote_rows_json(body)); break;
        case 12: check_reply(parse_cloud_quote_item_rows_json(body)); break;
        case 13: check_reply(parse_cloud_goods_receipt_rows_json(body)); break;
        case 14: check_reply(parse_cloud_payment_allocation_rows_json(body)); break;
        case 15: check_reply(parse_cloud_rma_ticket_item_rows_json(body)); break;
        default: check_custom_fields(body);
    }
    // A broken contract is reported through fuzz::contract_broken, not through this value; 0 tells
    // libFuzzer the input was run normally.
    return 0;
}
