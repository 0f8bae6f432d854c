#pragma once
// The e-invoice and gross-profit list: what each listed delivery note
// realised (revenue, VAT, actual cost, profit), the four key figures over the
// list, the state and actions of a row, the selection's eligible notes, and
// the groups handed to the e-invoice data workbook. Widget-free: the tab draws
// what these give.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "export/einvoice.h"
#include "models/codes.h"
#include "models/permissions.h"
#include "models/result.h"
#include "ui/finance/logic/finance_filters.h"
#include "ui/finance/logic/finance_loads.h"

namespace zarem::ui::finance {

// The two indexes over the loaded orders, built when the orders change: the
// orders whose discount swallows the whole subtotal (their lines are worth
// nothing), and every order line by its id.
struct EinvoiceOrderIndex {
    std::unordered_set<std::int64_t> fully_discounted;
    std::unordered_map<std::int64_t, const SalesOrderItem*> lines_by_id;
};
EinvoiceOrderIndex build_einvoice_order_index(std::span<const SalesOrderBundle> orders);

// One listed delivery note with its figures. `note` points into the list the
// rows were made from.
struct EinvoiceProfitRow {
    const DeliveryNoteWithItems* note = nullptr;
    std::int64_t revenue = 0;
    std::int64_t vat_amount = 0;
    std::int64_t gross_amount = 0;  // revenue + VAT
    std::int64_t cogs = 0;
    std::int64_t gross_profit = 0;
    double margin_percent = 0;  // of revenue; 0 without revenue
};

// The figures of one note. A line's order line is found by its id only; a
// line without one adds its cost and nothing else.
EinvoiceProfitRow einvoice_profit_row(const DeliveryNoteWithItems& note, const EinvoiceOrderIndex& index);
// The rows of the notes the filter keeps, in list order.
std::vector<EinvoiceProfitRow> einvoice_profit_rows(std::span<const DeliveryNoteWithItems> notes,
                                                    EinvoiceListFilter filter, std::string_view from,
                                                    std::string_view to, std::string_view search,
                                                    const EinvoiceOrderIndex& index);

struct EinvoiceProfitTotals {
    std::int64_t revenue = 0, vat_amount = 0, gross_amount = 0, cogs = 0, gross_profit = 0;
    std::size_t rows = 0;
    double margin_percent = 0;  // 0 when the revenue is below 1 đồng
};
EinvoiceProfitTotals einvoice_profit_totals(std::span<const EinvoiceProfitRow> rows);

// The listed rows and their totals for one set of list inputs over one
// loaded list (`data_version`): a redraw with the same inputs (a box ticked,
// a page turned) reuses them instead of working out every note again, and
// the load works out the rows of the inputs it started with on the pool.
struct EinvoiceRowsCache {
    std::uint64_t data_version = 0;
    EinvoiceListFilter filter{};
    std::string from, to, search;
    std::vector<EinvoiceProfitRow> rows;
    EinvoiceProfitTotals totals;
    bool matches(std::uint64_t version, EinvoiceListFilter f, std::string_view from_date, std::string_view to_date,
                 std::string_view search_text) const {
        return data_version == version && filter == f && from == from_date && to == to_date && search == search_text;
    }
};

// The texts of one key-figure card.
struct EinvoiceKpiCard {
    std::string label, value, hint;
    std::optional<BadgeTone> tone;
};
// Revenue, VAT (from the period report, with the listed rows' VAT and the
// payable), cost of goods, gross profit.
std::array<EinvoiceKpiCard, 4> einvoice_kpi_cards(const EinvoiceProfitTotals& totals, const ProfitReportData& report);

// The chips: 0 "Tất cả", 1 "Đã xuất HĐĐT", 2 "Chờ xuất HĐĐT".
struct EinvoiceFilterChip {
    EinvoiceListFilter code;
    const char* label;
};
inline constexpr std::array<EinvoiceFilterChip, 3> kEinvoiceFilterChips = {
    EinvoiceFilterChip{0, "Tất cả"}, EinvoiceFilterChip{1, "Đã xuất HĐĐT"}, EinvoiceFilterChip{2, "Chờ xuất HĐĐT"}};

// A chip other than "Tất cả", a search, or a report bound.
bool einvoice_filters_active(EinvoiceListFilter filter, std::string_view search, std::string_view from,
                             std::string_view to);

// The e-invoice cell of a row.
struct EinvoiceRowStatus {
    std::string badge;
    BadgeTone tone = BadgeTone::Neutral;
    bool invoiced = false;
    bool fully_returned = false;
    bool needs_adjustment = false;  // invoiced, with a live return: "Cần HĐ ĐC giảm"
    std::string date_line;          // invoiced notes only: "Ngày HĐ: …"
};
EinvoiceRowStatus einvoice_row_status(const DeliveryNoteWithItems& note, const std::set<std::int64_t>& adjust_ids);

// What a row offers, by the role's rights and the note's state.
struct EinvoiceRowActions {
    bool export_button = false;       // "Xuất HĐĐT"
    bool export_highlighted = false;  // for a note still waiting
    bool record = false;              // "Ghi HĐĐT"
    bool unlock = false;              // "Mở khóa HĐĐT"
};
EinvoiceRowActions einvoice_row_actions(const EinvoiceRowStatus& status, const FinancePermissions& permissions);

// The first selected id after `after` (all of them when none) whose note is
// loaded, not invoiced and not fully returned.
std::optional<std::int64_t> next_selected_pending_dn(const std::set<std::int64_t>& selection,
                                                     std::span<const DeliveryNoteWithItems> notes,
                                                     std::optional<std::int64_t> after = std::nullopt);
// Every such id, ascending.
std::vector<std::int64_t> eligible_selected_dn_ids(const std::set<std::int64_t>& selection,
                                                   std::span<const DeliveryNoteWithItems> notes);

inline constexpr const char* kEinvoiceNothingLoadedWarning =
    "Vui lòng chọn ít nhất 1 Phiếu xuất kho (DN) để xuất HĐĐT.";
inline constexpr const char* kEinvoiceNoOrderWarning =
    "Không tìm thấy Đơn bán hàng (SO) tương ứng để xuất Excel HĐĐT.";

// The chosen notes grouped by their order, orders in the order of their first
// note, notes in list order. A note whose order is not loaded is left out. An
// error carries the warning to show: nothing loaded among the ids, or no
// order found for any of them.
Result<std::vector<EinvoiceOrderSelection>> build_einvoice_export_groups(
    std::span<const std::int64_t> dn_ids, std::span<const DeliveryNoteWithItems> notes,
    std::span<const SalesOrderBundle> orders, const std::set<std::int64_t>& return_adjust_dn_ids);

// "HDDT_{order code}.xlsx" for one group, "BangKe_HDDT_{n}SO_{today}.xlsx" for
// several; `today` is "YYYY-MM-DD".
std::string einvoice_export_file_name(std::span<const EinvoiceOrderSelection> groups, std::string_view today);

}  // namespace zarem::ui::finance
