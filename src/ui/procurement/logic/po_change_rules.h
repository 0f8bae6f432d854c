#pragma once
// The purchase-order change dialogs without widgets: the editable line and
// its live amounts, the catalog folded once per opening and searched per key
// stroke, the stock figures of a catalog item, the adds and the removal, and
// what a submit hands to the database or the message that stops it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/purchase_orders.h"
#include "models/records.h"
#include "models/result.h"
#include "utils/search.h"

namespace zarem::ui::procurement {

inline constexpr std::size_t kPoDialogListLimit = 30;

// One editable line of the line editor and of the stock-replenishment dialog.
struct PoDialogLine {
    std::optional<std::int64_t> sales_order_item_id;
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string item_name;
    std::string unit;
    std::string qty_text;
    std::string unit_cost_text;
    std::uint64_t key = 0;  // 1, 2, 3 ... in creation order, never reused
    double available_qty = 0.0;
    double min_stock_qty = 0.0;
    std::int32_t vat_percent = 10;
};

struct PoLineAmounts {
    std::int64_t net = 0;
    std::int64_t vat = 0;
    std::int64_t gross = 0;
};
// Quantity 0 when it does not read; cost by the positive-amount rule.
PoLineAmounts po_dialog_line_amounts(const PoDialogLine& line);
struct PoDialogTotals {
    std::int64_t goods = 0;
    std::int64_t total = 0;
    // Lines whose quantity or cost does not read: the sums above leave them
    // out, so a total shown beside one would count "abc" as 0 đ.
    std::size_t unread_lines = 0;
};
PoDialogTotals po_dialog_totals(const std::vector<PoDialogLine>& lines);

// The catalog as a dialog searches it: SKU, name and category folded once.
struct PoCatalogIndex {
    std::vector<PreparedSearchRow> rows;
};
PoCatalogIndex build_po_catalog_index(const std::vector<CatalogItem>& items);
// The first `limit` matching positions in catalog order and how many match.
struct PoCatalogMatches {
    std::vector<std::size_t> shown;
    std::size_t matched = 0;
};
PoCatalogMatches match_po_catalog(const PoCatalogIndex& index, std::string_view query,
                                  std::size_t limit = kPoDialogListLimit);
// Suppliers by name, company, tax code, phone and brands, the same way.
struct PoSupplierMatches {
    std::vector<Supplier> shown;
    std::size_t matched = 0;
};
PoSupplierMatches match_po_suppliers(const std::vector<Supplier>& suppliers, std::string_view query,
                                     std::size_t limit = kPoDialogListLimit);

// max(stock - reserved, 0).
double catalog_available_qty(const CatalogItem& item);
// Minimum above zero and reached or passed by what is available.
bool catalog_item_below_minimum(const CatalogItem& item);
// What is missing to the minimum, at least 1; 1 when not below it.
double suggested_replenish_qty(const CatalogItem& item);

// The "Đơn giá vốn" of an added item: grouped when at least 1, else empty.
std::string unit_cost_input_text(std::int64_t cost);

// Line editor: quantity 1, cost price else latest sourcing cost; the same
// item may be added twice. Returns the added line's key.
std::uint64_t add_catalog_item_to_draft_po(std::vector<PoDialogLine>& lines, std::uint64_t& next_key,
                                           const CatalogItem& item, std::int32_t vat_percent);
// Replenishment: the suggested quantity and the cost price; an item already
// listed is not added again and the notice says so.
struct StandaloneAddResult {
    bool added = false;
    std::string notice;  // empty when added
};
StandaloneAddResult add_catalog_item_to_standalone_po(std::vector<PoDialogLine>& lines, std::uint64_t& next_key,
                                                      const CatalogItem& item, std::int32_t vat_percent);
// Every item below its minimum that is not yet a line; the notice to show.
std::pair<std::size_t, std::string> add_below_minimum_items_to_standalone_po(
    std::vector<PoDialogLine>& lines, std::uint64_t& next_key, const std::vector<CatalogItem>& items,
    std::int32_t vat_percent);
void remove_po_dialog_line(std::vector<PoDialogLine>& lines, std::uint64_t key);

// The line editor's lines from an order's lines (keys 1, 2, 3 ...).
std::vector<PoDialogLine> po_dialog_lines_of(const b2b::PurchaseOrderBundle& po);
// The supplier's default VAT clamped, 10 without supplier.
std::int32_t po_default_vat(const std::optional<Supplier>& supplier);
// The supplier may no longer change: not a draft, paid, or received.
bool po_supplier_locked(const b2b::PurchaseOrderBundle& po, const std::vector<GoodsReceipt>* receipts);

// A typed date: blank gives "", a readable one YYYY-MM-DD, else none.
std::optional<std::string> optional_user_date(std::string_view text);

// A line's unit cost as every PO form reads it: a blank is refused (a
// cleared prefill is no free line; a gift is typed as 0), anything else
// must read as whole đồng, with the reader's own reason.
Result<std::int64_t> read_po_line_cost(std::string_view text, std::string_view item_name);

// Where a submit stopped: the line's key and which of its two inputs.
struct PoLineRefusal {
    std::uint64_t key = 0;
    bool qty = false;
};

// The lines as handed to the database, or the first message that stops the
// submit (and, given `where`, the input it names). `stock` words the
// quantity messages of the replenishment dialog.
Result<std::vector<b2b::NewPurchaseOrderLine>> po_dialog_submit_lines(const std::vector<PoDialogLine>& lines,
                                                                      bool stock, PoLineRefusal* where = nullptr);

}  // namespace zarem::ui::procurement
