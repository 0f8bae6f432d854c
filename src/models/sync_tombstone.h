#pragma once
// One deletion as it travels between installations through the cloud: the
// kind of record, its identity across installations, and when it was
// deleted (RFC 3339 UTC text). Whether this machine has pushed it stays in
// deleted_records.synced and never travels.
#include <string>

namespace zarem {

struct SyncTombstone {
    std::string entity_type;
    std::string entity_key;
    std::string deleted_at;
    bool operator==(const SyncTombstone&) const = default;
};

}  // namespace zarem
