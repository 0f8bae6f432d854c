#pragma once
// Sizes of files as the settings screen shows them: "1023 B", "1.5 KB",
// "5.0 MB", "3.00 GB" (binary units, "." as decimal separator).
#include <cstdint>
#include <string>

namespace zarem {

std::string format_byte_size(std::uint64_t bytes);

}  // namespace zarem
