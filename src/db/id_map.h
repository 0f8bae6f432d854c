#pragma once
// Maps from the ids of another copy of the data (a merged file, the cloud)
// to the ids that stand for the same rows here, or the other way round.
// The file merge and the synchronisation run share them.
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace zarem::db {

using IdMap = std::unordered_map<std::int64_t, std::int64_t>;

// The mapped id of a reference; none when the reference is NULL or the map
// has no entry.
inline std::optional<std::int64_t> translate(const IdMap& map, std::optional<std::int64_t> id) {
    if (!id) return std::nullopt;
    const auto it = map.find(*id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace zarem::db
