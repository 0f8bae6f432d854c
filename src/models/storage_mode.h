#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace zarem {

// Which database file the program works on. Stored in the cloud session file
// as "offline" / "online".
enum class StorageMode : std::uint8_t { Offline = 0, Online = 1 };

constexpr std::string_view storage_mode_text(StorageMode m) {
    return m == StorageMode::Online ? "online" : "offline";
}
// Exactly "offline" or "online"; anything else is not a storage mode.
constexpr std::optional<StorageMode> parse_storage_mode(std::string_view s) {
    if (s == "offline") return StorageMode::Offline;
    if (s == "online") return StorageMode::Online;
    return std::nullopt;
}

}  // namespace zarem
