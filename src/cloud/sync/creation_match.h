#pragma once
// The push's judgement of a cloud row found under a local document's code,
// by the creation keys both carry (db/creation_keys.h).
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/creation_keys.h"

namespace zarem::cloud {

using db::CreationVerdict;
using db::judge_creation;

// The keys of one kind of document for one run of its push: read with the
// local documents, judged against the rows of their codes, and given to a
// document right before its creation request leaves.
class RunCreationKeys {
public:
    explicit RunCreationKeys(db::KeyedDocument kind) : kind_(kind) {}

    Status load(const db::SharedDatabase& shared) {
        keys_ = ZTRY(db::unlinked_creation_keys(shared, kind_));
        return {};
    }

    CreationVerdict judge(std::int64_t local_id, const std::optional<std::string>& row_key) const {
        const auto it = keys_.find(local_id);
        return judge_creation(it == keys_.end() ? db::CreationKey{} : it->second, row_key);
    }

    // The document's key, made and stored first when it has none. A row made
    // before keys is still judged as such for the rest of the run: a refused
    // creation of it may meet its own earlier row, sent without a key.
    Result<std::string> give(const db::SharedDatabase& shared, std::int64_t local_id) {
        std::string key = ZTRY(db::ensure_creation_key(shared, kind_, local_id));
        db::CreationKey& known = keys_[local_id];
        if (known.state != db::CreationKey::State::MadeBefore) known = {db::CreationKey::State::Given, key};
        return key;
    }

private:
    db::KeyedDocument kind_;
    std::unordered_map<std::int64_t, db::CreationKey> keys_;
};

}  // namespace zarem::cloud
