#pragma once
// The procurement view's background reads: the full load of everything its
// four tabs show, the supplier list for a search text, the payments of one
// purchase order and the records still naming a supplier. Each runs off the
// UI thread on a clone of the database handle; every storage read takes the
// connection lock itself.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/po_confirmation.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/records.h"
#include "models/result.h"
#include "utils/search.h"

namespace zarem::ui::procurement {

using SoCodeBySoItem = std::unordered_map<std::int64_t, std::string>;
using ReceiptsByPo = std::map<std::int64_t, std::vector<GoodsReceipt>>;
using ApBySupplier = std::unordered_map<std::int64_t, b2b::SupplierApSummary>;

struct PoListCache;
struct BackorderListCache;

struct ProcurementSnapshot {
    std::vector<SourcingRequest> sourcing_requests;
    // The requests' search rows, folded here so the UI thread never folds
    // a large inbox (same order as `sourcing_requests`).
    std::vector<PreparedSearchRow> sourcing_haystacks;
    std::vector<b2b::StockShortageLine> backorder_lines;  // the shortage of each suggestion, same order
    std::vector<b2b::ReorderSuggestionLine> reorder_suggestions;
    std::vector<b2b::PurchaseOrderBundle> purchase_orders;
    std::vector<CatalogItem> catalog_items;
    std::vector<Supplier> all_suppliers;
    std::vector<Supplier> suppliers;  // those matching the supplier search
    SoCodeBySoItem so_code_by_so_item;
    ReceiptsByPo receipts_by_po;
    ApBySupplier ap_by_supplier;
    std::optional<std::int64_t> bank_fee_tolerance_vnd;  // the setting when at least 1
    // What the informative reads that failed were of ("danh mục vật tư", ...),
    // in reading order: their values fell back to empty.
    std::vector<std::string> failed_reads;
    // The purchase-order list's figures and chip counts, worked out beside
    // the load so the UI thread only adopts them; none when the load did not
    // make them (the tab then works them out itself).
    std::shared_ptr<PoListCache> po_list;
    // The backorder lines' folded haystacks and gates, likewise.
    std::shared_ptr<BackorderListCache> backorder_list;
};

// The full load. The sourcing requests, the reorder suggestions, the
// purchase orders, all suppliers and the matching suppliers are required:
// the first to fail fails the load. The catalog, the sales-order codes, the
// goods receipts, the AP summaries and the bank-fee tolerance fall back to
// empty (absent) and are named in `failed_reads`.
Result<ProcurementSnapshot> load_procurement_data(const db::SharedDatabase& shared,
                                                  const std::string& supplier_search);

// The part of the full load one tab shows, read first so that the open tab
// paints while the rest still loads: the sourcing requests; the reorder
// suggestions with the bank-fee tolerance; the purchase orders with their
// goods receipts; the suppliers with their AP summaries. Fields of the other
// tabs stay empty. Informative reads that fail are named as in the full load.
enum class ProcurementPart : std::uint8_t { Sourcing = 0, Backorders = 1, PurchaseOrders = 2, Suppliers = 3 };
Result<ProcurementSnapshot> load_procurement_part(const db::SharedDatabase& shared, ProcurementPart part,
                                                  const std::string& supplier_search);

// All suppliers when the text gives no full-text term, else the search.
Result<std::vector<Supplier>> load_supplier_list(const db::SharedDatabase& shared,
                                                 const std::string& supplier_search);

// The vouchers of one purchase order, newest first.
Result<std::vector<PaymentRecord>> load_po_payments(const db::SharedDatabase& shared, std::int64_t po_id);

// The records naming the supplier, read in one transaction that is rolled
// back (it never writes), so the four counts are one snapshot.
Result<b2b::SupplierReferenceCounts> load_supplier_reference_counts(const db::SharedDatabase& shared,
                                                                    std::int64_t supplier_id);

// "Không tải được một phần dữ liệu Mua hàng: ..." naming the failed reads;
// none when every read succeeded.
std::optional<std::string> partial_load_warning(const std::vector<std::string>& failed_reads);

}  // namespace zarem::ui::procurement
