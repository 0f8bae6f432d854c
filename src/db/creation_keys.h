#pragma once
// The creation key of a document made here: made once, before its first
// creation request, stored with the row and sent with every retry of that
// creation, so that the cloud row of a lost reply is known by it and a row
// of the same code another installation made (however alike: the same
// creator, the same customer) is never taken for this one.
//
// A row the file held before keys existed carries an empty key: only for
// such a row may the push still judge an interrupted creation by its
// creator and partner. A row with no key at all (NULL) never went up from
// this installation.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

enum class KeyedDocument : std::uint8_t { SalesOrder, Quote, PurchaseOrder, DeliveryNote, RmaTicket, GoodsReceipt };

struct CreationKey {
    enum class State : std::uint8_t {
        NeverSent,  // no creation request ever left with a key
        MadeBefore, // made before keys existed: judged the old way
        Given,      // `key` went with its creation
    };
    State state = State::NeverSent;
    std::string key;
    bool operator==(const CreationKey&) const = default;
};

// Whether the cloud row found under a local document's code is that
// document's own creation (a reply lost on the way back) or another document
// of the same code, by the creation keys both carry: two documents that
// merely share a code, a customer and a creator are two.
enum class CreationVerdict {
    ThisDocument,     // the row carries this document's key
    AnotherDocument,  // another document of the code
    JudgeTheOldWay,   // both made before keys: by creator and partner
};
CreationVerdict judge_creation(const CreationKey& local, const std::optional<std::string>& row_key);

// A local document not on the cloud yet, meeting a pulled row of its code:
// whether the row is another document, never merged into it. Only the row
// of its own creation (its key) is taken for it; both made before keys,
// `differs_the_old_way` (another creator, order or partner) decides.
bool pulled_row_is_another(const CreationKey& local, const std::optional<std::string>& row_key,
                           bool differs_the_old_way);

// The key a local row holds in the statement's `column`.
CreationKey creation_key_in(const Statement& st, int column);

// The keys of the documents of `kind` that carry no cloud id, by local id.
Result<std::unordered_map<std::int64_t, CreationKey>> unlinked_creation_keys(const SharedDatabase& shared,
                                                                             KeyedDocument kind);
Result<std::unordered_map<std::int64_t, CreationKey>> unlinked_creation_keys_on(Connection& conn,
                                                                                KeyedDocument kind);
// The key of one document (NeverSent for an unknown row).
Result<CreationKey> creation_key_of(const SharedDatabase& shared, KeyedDocument kind, std::int64_t local_id);
// The document's key, made and stored first when it has none (or the empty
// key of a row made before keys). Refused for an unknown row.
Result<std::string> ensure_creation_key(const SharedDatabase& shared, KeyedDocument kind, std::int64_t local_id);

}  // namespace zarem::db
