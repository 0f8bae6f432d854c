#pragma once
// One deletion as it travels between installations through the cloud: the
// kind of record, its identity across installations, and when it was
// deleted (RFC 3339 UTC text). Whether this machine has pushed it stays in
// deleted_records.synced and never travels.
#include <optional>
#include <string>

namespace zarem {

struct SyncTombstone {
    std::string entity_type;
    std::string entity_key;
    std::string deleted_at;
    // The cloud version the deleted row stood on here; the cloud removes the
    // row only while it still stands on it. None for a deletion of a row
    // whose version this machine never knew (the cloud then weighs the
    // deletion time) and for tombstones read from the cloud.
    std::optional<std::string> base_updated_at{};
    bool operator==(const SyncTombstone&) const = default;
};

}  // namespace zarem
