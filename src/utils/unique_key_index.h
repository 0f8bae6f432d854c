#pragma once
// Lookup by a key that several entries may share, as when matching imported
// lines to catalog items or requests by folded name or compact code: a key
// two entries share matches nothing, so that a guess never picks one of them.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace zarem {

class UniqueKeyIndex {
public:
    void reserve(std::size_t n) { map_.reserve(n); }
    // Records `key` for the entry at `position`; a key seen before becomes
    // ambiguous for good.
    void add(std::string key, std::size_t position) {
        auto [it, inserted] = map_.try_emplace(std::move(key), position);
        if (!inserted) it->second = kAmbiguous;
    }
    // The one entry of `key`; none for an unknown or a shared key.
    std::optional<std::size_t> find(const std::string& key) const {
        auto it = map_.find(key);
        if (it == map_.end() || it->second == kAmbiguous) return std::nullopt;
        return it->second;
    }

private:
    static constexpr std::size_t kAmbiguous = static_cast<std::size_t>(-1);
    std::unordered_map<std::string, std::size_t> map_;
};

}  // namespace zarem
