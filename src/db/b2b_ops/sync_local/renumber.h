#pragma once
// A local document that has not reached the cloud yet, given a new code
// because the code it carries is already another document's on the cloud.
// Codes are numbered per installation, so two machines (or two Sales users,
// who never see each other's quotations) give out the same code on the same
// day; pushing the second under that code would merge two documents into
// one.
#include <cstdint>
#include <string>
#include <unordered_set>

#include "db/connection.h"
#include "db/document_codes.h"
#include "models/result.h"

namespace zarem::db {

struct DocumentRenumbering {
    std::string old_code;
    std::string new_code;
    std::string updated_at;  // the change time written
    bool operator==(const DocumentRenumbering&) const = default;
};

// One BEGIN IMMEDIATE transaction: the next number of the document's own
// base (prefix, its date, "-") above every number used locally (quotation
// tombstones counted) and in `cloud_codes` (trimmed codes, case kept) is
// written wherever local rows carry the old code (for a quotation every
// version, its sales orders, sourcing requests and unsynced reservation
// movements; for an order its delivery notes, RMA tickets, payments and
// goods receipts, their own receipt codes included, that are not on the
// cloud yet, and its unsynced movements), and `updated_at` moves, so an
// editor still holding the old row is refused its next save as stale.
// Refused for a document of which any row (any quotation version) is
// already linked to the cloud.
Result<DocumentRenumbering> renumber_local_document(const SharedDatabase& shared, CodedDocumentKind kind,
                                                    std::int64_t local_id,
                                                    const std::unordered_set<std::string>& cloud_codes);

}  // namespace zarem::db
