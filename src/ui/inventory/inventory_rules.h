#pragma once
// The rules of the warehouse lists, free of widgets: the tab and filter
// codes, stock health and the stock figures, the row predicates of the stock,
// delivery-note and sales-order lists, the Vietnamese folding the inventory
// searches share, and the searches of the pickers of the creation dialogs.
// Every function depends on its arguments only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "models/business_records.h"
#include "models/records.h"
#include "utils/search.h"

namespace zarem::ui::inventory {

enum class InventoryTab : std::uint8_t { Stock = 0, Ledger = 1, DeliveryNotes = 2, Rma = 3 };
enum class StockPillFilter : std::uint8_t { All = 0, Low = 1, InStock = 2, WarrantyHold = 3 };
enum class DnListFilter : std::uint8_t { All = 0, PendingDispatch = 1, Uninvoiced = 2, Invoiced = 3 };
enum class RmaTypeFilter : std::uint8_t { All = 0, GoodReturn = 1, DefectiveReturn = 2, Warranty = 3, Rtv = 4 };
enum class LedgerDatePreset : std::uint8_t { All = 0, Last7Days = 1, Last30Days = 2, ThisMonth = 3, Custom = 4 };

inline constexpr double kQtyEpsilon = 1e-9;

// Over all loaded catalog items.
struct StockKpis {
    std::size_t item_count = 0;
    std::size_t below_minimum_count = 0;
    std::size_t attention_count = 0;  // out of stock or low
    std::size_t healthy_count = 0;
    std::size_t warranty_item_count = 0;
    std::int64_t stock_value = 0;  // VND at cost, saturating
    double reserved_total = 0.0;
    double warranty_hold_total = 0.0;
    double incoming_total = 0.0;
    bool operator==(const StockKpis&) const = default;
};

using IncomingQtyMap = std::unordered_map<std::int64_t, double>;

// max(stock − reserved, 0): what can still be promised.
double available_qty(const CatalogItem& item);

enum class StockHealth : std::uint8_t { Out, Low, Ok };
StockHealth stock_health(const CatalogItem& item);
// Free stock above zero and not at or below a set minimum.
bool stock_item_is_healthy(const CatalogItem& item);

StockKpis compute_stock_kpis(std::span<const CatalogItem> items, const IncomingQtyMap& incoming);

bool stock_item_matches_pill_filter(const CatalogItem& item, StockPillFilter pill);
// The fields the stock search looks at: codes, names, place, description and
// the values (never the names) of the custom fields.
std::vector<std::string_view> stock_item_search_fields(const CatalogItem& item);
bool stock_item_matches_search(const CatalogItem& item, std::string_view query);

// Vietnamese folding of the inventory searches: lower case, the accented
// letters and đ to their base letter, combining marks dropped (text pasted in
// decomposed form folds like typed text); every other character kept as it is.
std::string fold_vietnamese_letters(std::string_view text);
// The folded words of a query (trimmed, cut at blanks); none for a blank one.
std::vector<std::string> folded_query_words(std::string_view query);
// Whether every word occurs in the already folded haystack.
bool folded_haystack_contains_words(std::string_view folded_haystack, std::span<const std::string> words);
bool folded_text_contains_all_words(std::string_view text, std::string_view query);

// Delivery notes.
bool delivery_note_is_invoiced(const DeliveryNote& note);
bool delivery_note_matches_filter(const DeliveryNote& note, DnListFilter filter);
std::string delivery_note_search_haystack(const b2b::DeliveryNoteBundle& bundle);
bool delivery_note_matches_search(const b2b::DeliveryNoteBundle& bundle, std::string_view query);

bool rma_ticket_matches_type_filter(std::string_view ticket_type, RmaTypeFilter filter);

double remaining_undelivered_qty(std::span<const SalesOrderItem> lines);
bool sales_order_awaits_dispatch(const b2b::SalesOrderBundle& order);

// Picker searches of the creation dialogs: the position of the next record
// at or after `from` that matches (a blank query passes everything).
std::optional<std::size_t> next_sales_order_matching_picker_search(std::span<const b2b::SalesOrderBundle> orders,
                                                                   std::size_t from, std::string_view query);
std::optional<std::size_t> next_delivery_note_matching_picker_search(
    std::span<const b2b::DeliveryNoteBundle> notes, std::size_t from, std::string_view query);
std::optional<std::size_t> next_supplier_matching_picker_search(std::span<const Supplier> suppliers,
                                                                std::size_t from, std::string_view query);
std::optional<std::size_t> next_rma_source_matching_picker_search(std::span<const std::string> labels,
                                                                  std::size_t from, std::string_view query);

}  // namespace zarem::ui::inventory
