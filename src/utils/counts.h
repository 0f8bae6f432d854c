#pragma once
// A count as readers read one, grouped like money: "100.000 báo giá",
// "Tất cả (100.000)". Every label formed from a count goes through it.
#include <cstdint>
#include <string>
#include <type_traits>

#include "utils/text.h"

namespace zarem {

template <class N>
    requires std::is_integral_v<N>
std::string format_count(N n) {
    return format_thousands_dot(static_cast<std::int64_t>(n));
}

}  // namespace zarem
