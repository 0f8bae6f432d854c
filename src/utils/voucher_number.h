#pragma once
// The number a payment voucher is known by. Once the voucher is on the
// cloud it is the cloud's id: the same on every installation, whatever
// order each pulled its vouchers in, and the number the server's void line
// names ("PT-id"). Before that, this installation's own id.
#include <cstdint>
#include <optional>

namespace zarem {

inline std::int64_t payment_voucher_number(std::int64_t record_id, std::optional<std::int64_t> cloud_id) {
    return cloud_id && *cloud_id >= 1 ? *cloud_id : record_id;
}

}  // namespace zarem
