#pragma once
// The most allocations one receipt or payment voucher holds. A voucher that
// settles more orders than this is no voucher a cashier writes, and the
// cloud takes no more in one call: a longer one recorded here would stop
// every synchronisation of this installation.
#include <cstddef>

namespace zarem {

inline constexpr std::size_t kVoucherAllocationsMax = 200;

}  // namespace zarem
