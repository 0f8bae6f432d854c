#include "utils/byte_size.h"

#include <fmt/format.h>

namespace zarem {

std::string format_byte_size(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (bytes < kKiB) return fmt::format("{} B", bytes);
    if (bytes < kMiB) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / static_cast<double>(kKiB));
    if (bytes < kGiB) return fmt::format("{:.1f} MB", static_cast<double>(bytes) / static_cast<double>(kMiB));
    return fmt::format("{:.2f} GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
}

}  // namespace zarem
