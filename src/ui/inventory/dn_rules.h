#pragma once
// The rules behind the delivery-note dialogs that need no widget: which
// order line takes which stock, the finance-gate labels of an order, the
// soft-mode setting, the gate refusals and the order picker's search.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::ui::inventory {

struct DnCreateLineRow {
    bool has_catalog_item = false;
    double available_qty = 0.0;  // meaningful only with a catalog item
    std::string sku;
    std::string item_name;
    std::optional<std::string> bin_location;
    std::string unit;
    double default_qty = 0.0;  // what the quantity input opens with
    std::int64_t so_item_id = 0;
    double ordered_qty = 0.0, delivered_qty = 0.0, reserved_qty = 0.0;
    double remaining_qty = 0.0;
};

const CatalogItem* find_catalog_item_for_order_line(const SalesOrderItem& line, const std::vector<CatalogItem>& items);
// One row per line with something left; two lines of one item never both
// take the same stock (the first in the order's line order is served first).
std::vector<DnCreateLineRow> build_delivery_note_line_rows(const std::vector<SalesOrderItem>& lines,
                                                           const std::vector<CatalogItem>& items);
// What "Điền sẵn có" puts into a row.
double fill_available_qty(const DnCreateLineRow& row);
// The availability part and the whole detail line of a row; `danger` when
// a catalog item has nothing left.
std::string dn_line_detail_text(const DnCreateLineRow& row, bool* danger = nullptr);

bool is_soft_credit_mode(std::string_view credit_control_mode);
bool order_awaits_deposit(const SalesOrder& order, std::int64_t tolerance);
std::string dn_gate_label(const SalesOrder& order, std::int64_t tolerance);
std::string dn_gate_suffix(const SalesOrder& order, std::int64_t tolerance);
bool is_dispatch_gate_block_message(std::string_view text);

// The picker: folded haystacks built once per opening, then matched per keystroke.
std::vector<std::string> dn_picker_haystacks(const std::vector<b2b::SalesOrderBundle>& orders);
std::vector<std::size_t> dn_picker_matches(const std::vector<std::string>& haystacks, std::string_view query);
inline constexpr std::size_t kDnPickerMaxRows = 30;
std::string dn_picker_row_label(const b2b::SalesOrderBundle& order, std::int64_t tolerance);
// Contact names (with the phone in brackets), blanks and duplicates dropped, at most 6.
std::vector<std::string> dn_quick_receivers(const std::optional<Customer>& customer);

// A typed quantity: the shared number reader, with a leading minus read as
// a negative number so that it is refused as negative, not as unreadable.
std::optional<double> parse_typed_quantity(std::string_view text);

// The creation dialog's confirm: the deposit gate, each quantity, at least
// one line, the date (blank: `today`), in that order; the first refusal wins.
struct CreateDnChecked {
    std::string delivery_date;  // YYYY-MM-DD
    std::vector<std::pair<std::int64_t, double>> lines;  // order line id, quantity
};
using CreateDnCheck = Result<CreateDnChecked>;
CreateDnCheck check_create_delivery_note(const SalesOrder& order, const std::vector<DnCreateLineRow>& rows,
                                         const std::vector<std::string>& qty_texts, std::string_view date_text,
                                         bool soft_mode, bool soft_confirmed, std::int64_t tolerance,
                                         const std::string& today);
std::string create_dn_confirm_label(bool busy, bool soft_mode, bool soft_confirmed);

}  // namespace zarem::ui::inventory
