#pragma once
// The longest list the cloud's procedures take in one call. Lists the
// program can split go in batches within it; a list that must travel whole
// (one quotation's lines, one voucher's allocations, one delivery request's
// lines) is refused here, before it is sent, with the text the cloud would
// answer.
#include <cstddef>
#include <string>

#include <fmt/format.h>

namespace zarem::cloud {

inline constexpr std::size_t kCloudListLimit = 5000;

inline std::string quote_lines_over_limit_message(std::size_t lines) {
    return fmt::format("Một báo giá chỉ gửi được tối đa {} hạng mục lên Cloud; báo giá này có {} hạng mục.",
                       kCloudListLimit, lines);
}

inline std::string allocations_over_limit_message(std::size_t allocations) {
    return fmt::format(
        "Một chứng từ thu/chi chỉ gửi được tối đa {} dòng phân bổ lên Cloud; chứng từ này có {} dòng.",
        kCloudListLimit, allocations);
}

inline std::string dispatch_lines_over_limit_message(std::size_t lines) {
    return fmt::format(
        "Một yêu cầu xuất kho chỉ gửi được tối đa {} dòng hàng lên Cloud; yêu cầu này có {} dòng.",
        kCloudListLimit, lines);
}

}  // namespace zarem::cloud
