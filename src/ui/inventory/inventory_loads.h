#pragma once
// The read-only loads of the warehouse view, run on the thread pool: the full
// load behind every reload (all four tabs at once), the stock list, the
// ledger, and one item's stock card. None of them writes, takes the Online
// guard or asks for a synchronisation. Each returns everything the UI thread
// needs already filtered, masked for the role and folded for the searches,
// so applying a result is cheap.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "db/connection.h"
#include "db/inventory_movements.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/inventory/ledger_rules.h"
#include "utils/search.h"

namespace zarem::ui::inventory {

inline constexpr std::size_t kLedgerRowLimit = 200;

struct StockListData {
    std::vector<CatalogItem> items;
    std::vector<PreparedSearchRow> search_rows;  // parallel to items
    std::vector<std::size_t> filtered;           // positions in items passing pill and search
    IncomingQtyMap incoming;
    StockKpis kpis;
};

struct LedgerData {
    std::vector<db::InventoryMovement> movements;  // as read, newest first
    PreparedLedger prepared;                       // masked for the role, folded
    std::vector<std::size_t> filtered;             // positions passing type and search
};

using RmaItemsByTicket = std::unordered_map<std::int64_t, std::vector<RmaTicketItem>>;

struct InventoryLoadRequest {
    std::string stock_search;
    StockPillFilter stock_filter = StockPillFilter::All;
    std::optional<std::size_t> ledger_limit;
    std::string ledger_date_from;
    std::string ledger_date_to;
    std::optional<std::string> ledger_kind;
    std::string ledger_search;
    LedgerTypeFilter ledger_type_filter = LedgerTypeFilter::All;
    UserRole role = UserRole::Sales;
    std::string user_id;
    bool load_suppliers = false;
    // Handed the open tab's list as soon as it is read, before the other
    // tabs' reads (the orders and notes are most of the load), on the
    // loading thread. Empty: the list comes with the rest.
    std::function<void(const StockListData&)> stock_ready;
    std::function<void(const LedgerData&)> ledger_ready;
};

struct InventoryViewData {
    StockListData stock;
    LedgerData ledger;
    std::vector<b2b::SalesOrderBundle> sales_orders;
    std::vector<b2b::DeliveryNoteBundle> delivery_notes;
    std::vector<std::string> delivery_note_haystacks;  // folded, parallel to delivery_notes
    std::vector<RmaTicket> rma_tickets;
    std::vector<std::string> rma_haystacks;  // folded, parallel to rma_tickets
    RmaItemsByTicket rma_items_by_ticket;
    std::vector<Supplier> suppliers;
    std::string credit_control_mode = "soft";
    std::int64_t bank_fee_tolerance_vnd = 50000;
    // The secondary reads that failed and were replaced by empty lists.
    std::vector<std::string> failed_reads;
};

// Only the catalog list or the movement query fail the load.
Result<InventoryViewData> load_inventory_view_data_task(const db::SharedDatabase& shared,
                                                        const InventoryLoadRequest& request);

Result<StockListData> load_stock_list(const db::SharedDatabase& shared, StockPillFilter pill,
                                      std::string_view search);

Result<LedgerData> load_stock_ledger(const db::SharedDatabase& shared, std::string_view date_from,
                                     std::string_view date_to, const std::optional<std::string>& kind,
                                     LedgerTypeFilter filter, UserRole role, std::string_view search,
                                     std::optional<std::size_t> limit = std::nullopt);

// Positions of the stock rows passing the pill and a search (over the
// prepared rows of the load).
std::vector<std::size_t> filter_stock_rows(const std::vector<CatalogItem>& items,
                                           const std::vector<PreparedSearchRow>& rows, StockPillFilter pill,
                                           std::string_view search);

struct StockCardRequest {
    std::int64_t catalog_item_id = 0;
    std::string sku;
    UserRole role = UserRole::Sales;
    std::string user_id;
};

struct StockCardReservation {
    std::string so_code;
    std::string customer_name;
    std::string reservation_expires_at;
    std::int64_t so_id = 0;
    double reserved_qty = 0.0;
    double ordered_qty = 0.0;
    double delivered_qty = 0.0;
    bool operator==(const StockCardReservation&) const = default;
};

struct StockCardData {
    std::vector<db::InventoryMovement> movements;  // newest first
    std::vector<StockCardReservation> reservations;
};

// Fails only when the movement query fails.
Result<StockCardData> load_stock_card_task(const db::SharedDatabase& shared, const StockCardRequest& request);

}  // namespace zarem::ui::inventory
