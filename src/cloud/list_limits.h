#pragma once
// The longest lists the cloud's procedures take in one call. Lists the
// program can split go in batches within kCloudListLimit; a list that must
// travel whole (one quotation's lines, one voucher's allocations, one
// delivery request's lines) has a limit of its own and is refused here,
// before it is sent, with the text the cloud would answer.
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "models/voucher_limits.h"

namespace zarem::cloud {

inline constexpr std::size_t kCloudListLimit = 1000;
inline constexpr std::size_t kQuoteLinesLimit = 1000;
inline constexpr std::size_t kAllocationsLimit = kVoucherAllocationsMax;
inline constexpr std::size_t kDispatchLinesLimit = 1000;

inline std::string quote_lines_over_limit_message(std::size_t lines) {
    return fmt::format("Một báo giá chỉ gửi được tối đa {} hạng mục lên Cloud; báo giá này có {} hạng mục.",
                       kQuoteLinesLimit, lines);
}

inline std::string allocations_over_limit_message(std::size_t allocations) {
    return fmt::format(
        "Một chứng từ thu/chi chỉ gửi được tối đa {} dòng phân bổ lên Cloud; chứng từ này có {} dòng.",
        kAllocationsLimit, allocations);
}

inline std::string dispatch_lines_over_limit_message(std::size_t lines) {
    return fmt::format(
        "Một yêu cầu xuất kho chỉ gửi được tối đa {} dòng hàng lên Cloud; yêu cầu này có {} dòng.",
        kDispatchLinesLimit, lines);
}

}  // namespace zarem::cloud
