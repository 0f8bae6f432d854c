#pragma once
// Whether the cloud row found under a local document's code is that
// document's own creation (a reply lost on the way back) or another
// document of the same code, judged by the creation key both carry: two
// documents that merely share a code, a customer and a creator are two.
#include <optional>
#include <string>

#include "db/creation_keys.h"
#include "utils/text.h"

namespace zarem::cloud {

enum class CreationVerdict {
    ThisDocument,     // the row carries this document's key
    AnotherDocument,  // another document: this one takes a new code
    JudgeTheOldWay,   // both made before keys: by creator and partner
};

inline CreationVerdict judge_creation(const db::CreationKey& local, const std::optional<std::string>& row_key) {
    const std::string row = row_key ? trim_text(*row_key) : std::string();
    switch (local.state) {
        case db::CreationKey::State::Given:
            return !row.empty() && row == local.key ? CreationVerdict::ThisDocument : CreationVerdict::AnotherDocument;
        case db::CreationKey::State::MadeBefore:
            return row.empty() ? CreationVerdict::JudgeTheOldWay : CreationVerdict::AnotherDocument;
        case db::CreationKey::State::NeverSent: break;
    }
    // Nothing of it ever left this installation: the row is someone else's.
    return CreationVerdict::AnotherDocument;
}

}  // namespace zarem::cloud
