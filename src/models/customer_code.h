#pragma once
// The customer code a user reads ("KH-…"). A file's own row id differs
// from one installation to the next, and again after a new sign-in pulls
// the customers afresh: the same customer read KH-2 on one machine and
// KH-8 on another. Once the customer is on the cloud, its cloud id is the
// number every installation shares; before that, this file's id is all
// there is.
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace zarem {

// The number behind the code, for the texts that print it bare (a bank
// transfer's content).
inline std::int64_t customer_shared_number(std::int64_t local_id, std::optional<std::int64_t> cloud_id) {
    return cloud_id && *cloud_id >= 1 ? *cloud_id : local_id;
}

inline std::string customer_display_code(std::int64_t local_id, std::optional<std::int64_t> cloud_id) {
    return fmt::format("KH-{}", customer_shared_number(local_id, cloud_id));
}

}  // namespace zarem
