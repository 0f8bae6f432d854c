#pragma once
// The stock ledger as each role may see it. `describe_stock_movement` is the
// one place a movement is masked for Sales: the table, the search, the stock
// card and every export go through it, so a purchase reference or a vendor
// note never reaches a Sales user by another road.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/inventory_movements.h"
#include "models/codes.h"
#include "ui/inventory/inventory_rules.h"

namespace zarem::ui::inventory {

// The copy of `m` shown to the role: unchanged with the unmasked flag;
// otherwise without its unit cost, and purchase references and vendor notes
// replaced by neutral wording.
db::InventoryMovement describe_stock_movement(const db::InventoryMovement& m, bool unmasked);

// The folded texts the ledger search looks at (on the masked copy).
std::string ledger_search_haystack(const db::InventoryMovement& m);
bool movement_matches_ledger_search(const db::InventoryMovement& m, std::string_view query);

// The type filter with All passing everything.
bool movement_passes_type_filter(LedgerTypeFilter filter, MovementKind kind);
// The movement type the query filters on: only the stocktake filter asks the
// database ("adjust"); the other filters run over the loaded rows.
std::optional<std::string> ledger_query_movement_type(LedgerTypeFilter filter);

// Loaded movements masked once per load, with their folded haystacks, so that
// a key stroke of the ledger search costs substring tests only.
struct PreparedLedger {
    std::vector<db::InventoryMovement> masked;  // parallel to the loaded rows
    std::vector<std::string> haystacks;         // folded
};
PreparedLedger prepare_ledger(std::span<const db::InventoryMovement> loaded, bool unmasked);
// Positions in `prepared` of the rows passing the type filter and the search.
std::vector<std::size_t> filter_prepared_ledger(const PreparedLedger& prepared, LedgerTypeFilter filter,
                                                std::string_view query);
// The masked movements that pass, in order.
std::vector<db::InventoryMovement> filter_and_mask_ledger(std::span<const db::InventoryMovement> loaded,
                                                          LedgerTypeFilter filter, bool unmasked,
                                                          std::string_view query);

// A preset's two bounds as "YYYY-MM-DD" (both empty for All and Custom).
struct LedgerDateRange {
    std::string from;
    std::string to;
    bool operator==(const LedgerDateRange&) const = default;
};
LedgerDateRange ledger_date_preset_range(LedgerDatePreset preset, std::string_view today);
std::string_view ledger_date_preset_label(LedgerDatePreset preset);

// The kind badge of the type column and the stock card.
struct MovementBadge {
    std::string text;
    BadgeTone tone = BadgeTone::Neutral;
    bool operator==(const MovementBadge&) const = default;
};
MovementBadge movement_kind_badge(const db::InventoryMovement& m);

}  // namespace zarem::ui::inventory
