#pragma once
// The purchase-order list without widgets: the status chips and their
// counts, the filter, the figures of one order as the table shows them, the
// labels and the actions a role gets on a row. Each order's figures are
// computed once per data change and kept beside the list.
#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/po_figures.h"
#include "db/b2b_ops/purchase_orders.h"
#include "models/business_records.h"
#include "models/permissions.h"
#include "ui/procurement/logic/procurement_loads.h"
#include "utils/search.h"

namespace zarem::ui::procurement {

enum class PoStatusFilter : std::uint8_t {
    All = 0,
    Draft = 1,
    Open = 2,
    Received = 3,
    ApUnpaid = 4,
    ApOverdue = 5,
    Cancelled = 6,
};
inline constexpr std::size_t kPoStatusFilterCount = 7;

// What the list needs of one order, computed once per load.
struct PoFigures {
    b2b::PoApFigures ap;
    double ordered = 0.0;
    double received = 0.0;
    double rejected = 0.0;
    std::size_t receipt_count = 0;
    PreparedSearchRow haystack;  // code, supplier, invoice number, note, then each line's SKU and name
};
PoFigures compute_po_figures(const b2b::PurchaseOrderBundle& po, const std::vector<GoodsReceipt>* receipts);

// What an order still owes, as the supplier's one ledger has it: his
// payments and vendor credits are set against all his receipts, so an
// order covered by his credit owes nothing. Without the supplier's ledger
// (not loaded, or failed) the order's own figure stands.
void apply_supplier_ledger(b2b::PoApFigures& ap, const PurchaseOrder& po, const ApBySupplier* ledger);

// The status rule of a chip alone (the AP chips read the figures).
bool po_passes_status_filter(PoStatusFilter filter, const PurchaseOrder& po, const b2b::PoApFigures& ap,
                             std::string_view today);
// The status rule, then every word of the query in the order's haystack.
bool purchase_order_matches_filter(const b2b::PurchaseOrderBundle& po, const std::vector<GoodsReceipt>* receipts,
                                   PoStatusFilter filter, std::string_view query, std::string_view today);

// Per chip, how many of all orders it holds (the search left aside).
using PoChipCounts = std::array<std::size_t, kPoStatusFilterCount>;
PoChipCounts count_po_chips(const std::vector<b2b::PurchaseOrderBundle>& orders,
                            const std::vector<PoFigures>& figures, std::string_view today);

std::string_view po_status_filter_chip_id(PoStatusFilter filter);
// "Tất cả ({})" … with the count.
std::string po_status_filter_chip_label(PoStatusFilter filter, std::size_t count);

std::string_view po_status_label(std::string_view status);
bool po_lines_have_receipts(const std::vector<PurchaseOrderItem>& items);
// Still expected and its trimmed expected date lies before today.
bool po_is_late(const PurchaseOrder& po, std::string_view today);
// Something is owed, the order is not cancelled and its due date has passed.
bool po_ap_overdue(const PurchaseOrder& po, const b2b::PoApFigures& ap, std::string_view today);

// The cell text by column key; empty for the keys without text.
std::string po_cell_text(const b2b::PurchaseOrderBundle& po, const PoFigures& figures, std::string_view key);
// "5/10" or "5/10 (2 đợt)" with two receipts or more.
std::string po_grn_progress_text(const PoFigures& figures);

// What a role may do with a row.
struct PoRowRights {
    bool is_draft = false;
    bool lines_editable = false;
    bool cancellable = false;
    bool closable_short = false;
    bool receivable = false;
};
PoRowRights po_row_rights(const PurchaseOrder& po, const PoFigures& figures, const ProcurementPermissions& perms);

enum class PoMainAction : std::uint8_t { Confirm, Receive, View };
PoMainAction po_main_action(const PoRowRights& rights, const ProcurementPermissions& perms);

enum class PoMenuItem : std::uint8_t {
    EditLines,
    Detail,
    EditHeader,
    ApInvoicePayment,
    Separator,
    ExportPdf,
    ExportXlsx,
    GoodsReceiptPdf,
    GoodsReceiptXlsx,
    CloseShort,
    Cancel,
};
// The entries of a row's menu in order (draft line editing first, an
// ordered order's fourth), before any is dropped for a missing opener.
std::vector<PoMenuItem> po_row_menu(const b2b::PurchaseOrderBundle& po, const PoRowRights& rights,
                                    const ProcurementPermissions& perms);
std::string_view po_menu_item_label(PoMenuItem item);

// Every order's figures in list order, the chip counts, and the indices of
// the orders the current filter and search let through.
struct PoListCache {
    std::uint64_t data_version = ~std::uint64_t{0};
    std::string today;
    std::vector<PoFigures> figures;
    PoChipCounts counts{};
    std::vector<std::size_t> matching;
};
// Recomputes the figures and counts when the data or the day changed, then
// the matching indices.
void refresh_po_list_cache(PoListCache& cache, std::uint64_t data_version,
                           const std::vector<b2b::PurchaseOrderBundle>& orders, const ReceiptsByPo& receipts,
                           PoStatusFilter filter, std::string_view query, std::string_view today,
                           const ApBySupplier* ledger = nullptr);

// The figures and chip counts of a freshly loaded list, made off the UI
// thread; no data version yet and nothing matched.
std::shared_ptr<PoListCache> prepare_po_list_cache(const std::vector<b2b::PurchaseOrderBundle>& orders,
                                                   const ReceiptsByPo& receipts, std::string_view today,
                                                   const ApBySupplier* ledger = nullptr);
// Takes a prepared list over as the figures of `data_version` when it was
// made for `order_count` orders; otherwise the cache is left for the next
// refresh to rebuild. Gives whether it was taken.
bool adopt_po_list_cache(PoListCache& cache, std::shared_ptr<PoListCache> prepared, std::uint64_t data_version,
                         std::size_t order_count);

}  // namespace zarem::ui::procurement
