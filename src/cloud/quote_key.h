#pragma once
// One version of a quotation, as the merge of pulled rows keys its maps:
// the code byte for byte (case counts, nothing trimmed) and the version.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zarem::cloud {

struct QuoteCodeVersionKey {
    std::string quote_code;
    std::int32_t version = 1;
};

inline bool quote_code_version_key_eq(const QuoteCodeVersionKey& a, const QuoteCodeVersionKey& b) {
    return a.version == b.version && a.quote_code == b.quote_code;
}

// Over exactly the two fields the equality compares.
struct QuoteCodeVersionKeyHash {
    std::size_t operator()(const QuoteCodeVersionKey& key) const noexcept {
        const std::size_t code = std::hash<std::string_view>{}(key.quote_code);
        const std::size_t version = std::hash<std::int32_t>{}(key.version);
        return code ^ (version + 0x9e3779b97f4a7c15ULL + (code << 6) + (code >> 2));
    }
};

struct QuoteCodeVersionKeyEq {
    bool operator()(const QuoteCodeVersionKey& a, const QuoteCodeVersionKey& b) const {
        return quote_code_version_key_eq(a, b);
    }
};

}  // namespace zarem::cloud
