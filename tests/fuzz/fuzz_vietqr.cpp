// The VietQR payload and QR code builders on arbitrary bank fields and
// transfer texts: the input is cut at "\x01" into bin, account and text,
// with the first byte choosing the amount.
#include "fuzz_support.h"
#include "utils/bank_qr.h"
#include "utils/bank_qr_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    if (size == 0) return 0;
    const std::int64_t amount = static_cast<std::int64_t>(data[0]) * 1'000'003;
    std::string_view in = fuzz::bytes_of(data + 1, size - 1);
    std::string_view fields[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t cut = i < 2 ? in.find('\x01') : std::string_view::npos;
        fields[i] = in.substr(0, cut);
        in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    }
    const std::string purpose = vietqr_purpose_text(fields[2]);
    if (purpose.size() > 25) fuzz::contract_broken("purpose text", purpose);
    if (auto payload = build_vietqr_payload(fields[0], fields[1], (data[0] & 1) != 0, amount, fields[2])) {
        auto matrix = encode_qr_code_matrix(*payload);
        fuzz::check_result(matrix);
    }
    fuzz::check_result(encode_qr_code_matrix(fields[2]));
    return 0;
}
