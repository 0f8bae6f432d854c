#pragma once
// The stock ledger: one inventory_movements row per change of an item's
// stock or reservation, written by the operation that makes the change.
// Here live the record, the stock card the views show, the list of
// movements the cloud still lacks with the marks that clear it, and the
// import of a movement from the cloud or another data file that never
// writes the same movement twice.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection.h"
#include "models/actor.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::db {

struct InventoryMovement {
    // The local row id; in a movement handed to the import, the id of the
    // row in the cloud (0 when there is none).
    std::int64_t id = 0;
    std::optional<std::int64_t> catalog_item_id;  // none: the item is not (or no longer) stocked
    std::string sku;
    std::string item_name;
    MovementKind movement_type = MovementKind::In;
    double qty_delta = 0.0;    // signed change of the stock
    double stock_after = 0.0;  // the item's stock after the movement
    // Code of the document that caused it; quote reservations carry the
    // quote code and version joined by a full stop ("BG-01.3").
    std::string reference_code;
    std::string note;
    std::string actor_email;
    std::string created_at;
    std::string event_id;  // idempotency key towards the cloud
    std::int64_t unit_cost = 0;
    bool operator==(const InventoryMovement&) const = default;
};

// The 13 columns of every movement reader, in `map_inventory_movement_row` order.
inline constexpr std::string_view kInventoryMovementColumns =
    "id, catalog_item_id, sku, item_name, movement_type, qty_delta, stock_after, "
    "reference_code, note, actor_email, created_at, event_id, unit_cost";

// Strict columns but unit_cost (lenient 0); an unknown movement code reads as In.
Result<InventoryMovement> map_inventory_movement_row(const Statement& row);
Result<std::vector<InventoryMovement>> collect_inventory_movement_rows(Statement& st);

struct StockCardQuery {
    std::optional<std::int64_t> catalog_item_id;  // only this item's movements
    std::optional<std::size_t> limit;             // at most this many
    std::string search;       // words every returned movement must contain (folded)
    std::string date_from;    // first day YYYY-MM-DD (or any text starting with it); blank: none
    std::string date_to;      // last day, as date_from; both bounds included
    std::optional<std::string> movement_type;  // a stored code, any ASCII case; blank: all
};

// Highest id first. The search looks at sku, item name, reference, note and
// actor; a limit counts matching movements only.
Result<std::vector<InventoryMovement>> query_stock_card_movements(const SharedDatabase& shared,
                                                                  const StockCardQuery& query);

// Every movement with synced = 0, in id order.
Result<std::vector<InventoryMovement>> list_unsynced_inventory_movements(
    const SharedDatabase& shared);

// The unsynced movements that name, by its code, a sales order, purchase
// order, delivery note or RMA ticket not on the cloud yet: the movements a
// renumbering of that document rewrites. Sent before the document, they
// would go up under a code the cloud may give to another installation's
// document.
Result<std::set<std::int64_t>> list_movements_waiting_for_their_documents(const SharedDatabase& shared);

// Inserts a movement from the cloud or from another data file (synced = 1)
// unless it is already here: same cloud id, else same event id (which then
// gets the cloud id when it had none), else the same content. True when
// inserted. Runs on the caller's connection inside the caller's transaction
// (the caller holds the lock and commits or rolls back the whole batch).
// Never touches catalog_items.
// Each call compares the movement's content with the whole ledger, which
// costs a full read of inventory_movements: fine for a handful of movements,
// quadratic for a batch. A batch uses the overload below.
Result<bool> import_inventory_movement_deduplicated(Connection& conn, const InventoryMovement& m);

// The content keys of the ledger for a batch of imports in one transaction:
// the texts the same-content test compares, read once, so that each import
// looks up the few rows that could be the same movement and confirms only
// those with the very same test. It answers exactly as the full comparison
// would as long as, while it lives, every row added to inventory_movements
// on that connection is added through the overload below with this index.
// The ledger is read on the first movement that needs the content test, so
// a batch that is recognised by cloud or event ids never reads it. The index
// keeps prepared statements of that connection: it must not outlive it.
class MovementContentIndex {
public:
    MovementContentIndex() = default;

private:
    friend Result<bool> import_inventory_movement_deduplicated(Connection& conn,
                                                               const InventoryMovement& m,
                                                               MovementContentIndex& index);
    Status load(Connection& conn);
    Result<bool> holds_same_content(Connection& conn, const InventoryMovement& m);
    Status add_row(Connection& conn, std::int64_t row_id);

    // The connection whose ledger was read; none before the first read.
    const sqlite3* loaded_for_ = nullptr;
    // Hash of a row's compared texts -> its id. Hashes that collide only add
    // candidates; the confirmation in SQL decides.
    std::unordered_multimap<std::uint64_t, std::int64_t> rows_by_key_;
    Statement keys_of_values_;
    Statement same_in_row_;
    Statement keys_of_row_;
};

// The same import as above, with the content test answered through `index`.
Result<bool> import_inventory_movement_deduplicated(Connection& conn, const InventoryMovement& m,
                                                    MovementContentIndex& index);

// Marks after the cloud took the movements. A blank event id, an id below 1
// or a blank quote code does nothing and succeeds without locking.
Status mark_movement_synced_by_event_id(const SharedDatabase& shared, std::string_view event_id);
Status mark_movement_synced_by_id(const SharedDatabase& shared, std::int64_t movement_id);
// Only the quote_reserve rows of "<code>.<version>"; the releases stay.
// Not `mark_quote_reservation_movements_synced` (db/sync_local), which marks
// the reserves and releases filed under a sales-order code.
Status mark_quote_reserve_movements_synced(const SharedDatabase& shared,
                                           std::string_view quote_code, std::int32_t version);

// A movement written here, for the synchronisation to push later (synced 0).
struct LocalMovementInput {
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string movement_type;  // stored code, e.g. "delivery_out"
    double qty_delta = 0.0;
    double stock_after = 0.0;
    std::int64_t unit_cost = 0;
    std::string reference_code;
    std::string note;
    std::string actor_email;
    std::string created_at;  // local "%Y-%m-%d %H:%M:%S"
    std::string event_id;
};
Status insert_local_movement(Connection& conn, const LocalMovementInput& m);

// Who made a movement, as its actor column keeps it: the signed-in user's
// e-mail, else the actor's display name (Offline, the role's label), so the
// ledger's "Người thao tác" never stands blank.
std::string movement_actor_text(const Actor& actor);

}  // namespace zarem::db
