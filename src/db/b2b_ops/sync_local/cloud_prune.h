#pragma once
// The local half of the reconcile: which linked rows the cloud no longer
// returns, and their removal in one transaction once the cloud confirmed
// each one gone. Table names come only from the closed list below, never
// from a caller's text. The prune writes no tombstone: what it removes is
// already gone on the cloud.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

enum class CloudPrunedTable : std::uint8_t {
    PaymentRecords,
    RmaTickets,
    DeliveryNotes,
    GoodsReceipts,
    PurchaseOrders,
    SourcingRequests,
    SalesOrders,
    Quotes,
    CatalogItems,
    Suppliers,
    Customers,
};

// Documents go before the partners and items they point at, so no delete
// sees a row that a later one of the same prune would remove.
inline constexpr std::array<CloudPrunedTable, 8> kCloudDocumentPruneOrder = {
    CloudPrunedTable::PaymentRecords,   CloudPrunedTable::RmaTickets,     CloudPrunedTable::DeliveryNotes,
    CloudPrunedTable::GoodsReceipts,    CloudPrunedTable::PurchaseOrders, CloudPrunedTable::SourcingRequests,
    CloudPrunedTable::SalesOrders,      CloudPrunedTable::Quotes,
};
inline constexpr std::array<CloudPrunedTable, 3> kCloudMasterPruneOrder = {
    CloudPrunedTable::CatalogItems, CloudPrunedTable::Suppliers, CloudPrunedTable::Customers};

std::string_view cloud_pruned_table_name(CloudPrunedTable table);

// The cloud ids of the table's local rows that `live` lacks, ascending and
// each once. Only real cloud ids count: a placeholder (0 or below) names no
// cloud row, so nothing can confirm it gone. The lock is held for the read
// only.
Result<std::vector<std::int64_t>> local_cloud_ids_missing_from(const SharedDatabase& shared,
                                                                CloudPrunedTable table,
                                                                const std::unordered_set<std::int64_t>& live);

// Synced movements the cloud's lists lack: cloud ids missing from `live_ids`,
// and, of the movements without cloud id, the event ids (trimmed, as
// stored, each once) whose folded form is missing from `live_events`.
struct MovementPruneCandidates {
    std::vector<std::int64_t> cloud_ids;
    std::vector<std::string> event_ids;
};
Result<MovementPruneCandidates> movement_keys_missing_from(const SharedDatabase& shared,
                                                           const std::unordered_set<std::int64_t>& live_ids,
                                                           const std::unordered_set<std::string>& live_events);

// An event id as the movement sets compare it: trimmed, ASCII lower case.
std::string movement_event_key(std::string_view event_id);

// Deletes the table's rows whose cloud id is in `gone`, one statement per
// row after the read is finished; the number of rows deleted. Runs inside
// the caller's transaction; the first error is returned at once.
Result<std::uint64_t> prune_local_rows_missing_on_cloud(Connection& db, CloudPrunedTable table,
                                                        const std::unordered_set<std::int64_t>& gone);

// What the step found gone, per table that had a live set.
struct CloudPrunePlan {
    std::map<CloudPrunedTable, std::unordered_set<std::int64_t>> gone;
    struct Movements {
        // The cloud holds no movement at all: every synced one goes.
        bool cloud_has_none = false;
        std::unordered_set<std::int64_t> gone_ids;
        std::unordered_set<std::string> gone_events;  // as movement_event_key
    };
    std::optional<Movements> movements;
};

// Refused on the Offline file; otherwise one BEGIN IMMEDIATE transaction:
// the documents, the movements, then catalog items, suppliers and
// customers. Any failure rolls the whole prune back. The number of rows
// deleted.
Result<std::uint64_t> prune_rows_gone_from_cloud(const SharedDatabase& shared, const CloudPrunePlan& plan);

}  // namespace zarem::db
