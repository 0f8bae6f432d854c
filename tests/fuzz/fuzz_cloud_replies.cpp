// A reply body of the REST or auth server, read by each of the readers that
// take one (the first byte picks the reader, and the status of an error
// reply): every error is valid UTF-8, Vietnamese and short, whatever came.
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "fuzz_support.h"

namespace {

using namespace zarem;

// The readers' texts are cut to a few hundred characters.
constexpr std::size_t kMaxMessageBytes = 1200;

template <class T>
void check_reply_error(const Result<T>& r) {
    if (r) return;
    fuzz::check_error_text(r.error());
    if (r.error().message.size() > kMaxMessageBytes) fuzz::contract_broken("message too long", r.error().message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body = fuzz::bytes_of(data + 1, size - 1);
    switch (data[0] % 8) {
        case 0: check_reply_error(cloud::parse_user_profile_rows_json(body)); break;
        case 1: check_reply_error(cloud::parse_cloud_id_rows_json(body)); break;
        case 2: check_reply_error(cloud::parse_cloud_customer_rows_json(body)); break;
        case 3: check_reply_error(cloud::parse_cloud_supplier_rows_json(body)); break;
        case 4: check_reply_error(cloud::parse_cloud_quote_status_rows_json(body)); break;
        case 5: check_reply_error(cloud::parse_cloud_company_settings_rows_json(body)); break;
        case 6: check_reply_error(cloud::parse_auth_token_response_json(body)); break;
        default: {
            const std::uint16_t status = static_cast<std::uint16_t>(400 + data[0] % 200);
            const Error e = cloud::describe_cloud_http_error("Không thể tải dữ liệu Cloud", status, body);
            check_reply_error(Result<void>(std::unexpected(e)));
        }
    }
    return 0;
}
