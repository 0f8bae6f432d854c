/*
 * Reads what the procurement tabs show from the database into a ProcurementSnapshot. The full load
 * and the one-tab load share the read_ helpers, which fill the snapshot in place. Helpers that
 * take `failed` serve required reads and put their error there, so the caller must check it before
 * giving the snapshot out; the others add a name to `failed_reads` and let the load go on. The
 * supplier list, one order's payments and a supplier's reference counts are separate reads that
 * bypass the snapshot.
 */
#include "ui/procurement/logic/procurement_loads.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/b2b_ops/document_payments.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/b2b_ops/price_history.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/catalog.h"
#include "db/company_settings_store.h"
#include "db/fts.h"
#include "db/suppliers.h"
#include "ui/procurement/logic/sourcing_rules.h"

namespace zarem::ui::procurement {
namespace {

Result<std::vector<Supplier>> matching_suppliers(const db::SharedDatabase& shared, const std::string& search,
                                                 const std::vector<Supplier>* all) {
    // An empty expression means the text holds nothing to search for, so the whole list stands. It
    // is copied from `all` when the caller has already read it, which saves a second query; a null
    // `all` means it has not.
    if (db::build_fts_match_expression(search).empty()) {
        if (all) return *all;
        return db::list_suppliers(shared);
    }
    return db::search_suppliers(shared, search);
}

}  // namespace

namespace {

// `failed` comes in as success and is written only on error, in which case the snapshot's fields
// stay empty.
void read_sourcing(const db::SharedDatabase& shared, ProcurementSnapshot& r, Result<void>& failed) {
    auto requests = b2b::list_sourcing_requests(shared);
    if (!requests) {
        failed = std::unexpected(requests.error());
        return;
    }
    r.sourcing_requests = std::move(*requests);
    r.sourcing_haystacks.reserve(r.sourcing_requests.size());
    // Index i here belongs to request i, so sorting or trimming one of the two lists alone would
    // pair requests with the wrong search text.
    for (const SourcingRequest& req : r.sourcing_requests)
        r.sourcing_haystacks.push_back(prepare_sourcing_search_row(req));
}

void read_backorders(const db::SharedDatabase& shared, ProcurementSnapshot& r, Result<void>& failed) {
    auto suggestions = b2b::suggest_reorders_by_preferred_supplier(shared);
    if (!suggestions) {
        failed = std::unexpected(suggestions.error());
        return;
    }
    r.reorder_suggestions = std::move(*suggestions);
    r.backorder_lines.reserve(r.reorder_suggestions.size());
    // The shortage is copied, not moved, because the suggestion beside it keeps its own.
    for (const auto& s : r.reorder_suggestions) r.backorder_lines.push_back(s.shortage);
}

void read_bank_fee(const db::SharedDatabase& shared, ProcurementSnapshot& r) {
    if (auto settings = load_company_settings(shared)) {
        // A stored tolerance below 1 leaves the field absent without counting as a failed read;
        // only settings that could not be loaded are named.
        if (settings->bank_fee_tolerance_vnd >= 1) r.bank_fee_tolerance_vnd = settings->bank_fee_tolerance_vnd;
    } else {
        r.failed_reads.emplace_back("cài đặt công ty");
    }
}

void read_receipts(const db::SharedDatabase& shared, ProcurementSnapshot& r) {
    if (auto receipts = b2b::load_goods_receipts_by_po(shared))
        r.receipts_by_po = std::move(*receipts);
    else
        r.failed_reads.emplace_back("phiếu nhập kho");
}

void read_ap(const db::SharedDatabase& shared, ProcurementSnapshot& r) {
    if (auto summaries = b2b::compute_supplier_ap_summaries(shared)) {
        r.ap_by_supplier.reserve(summaries->size());
        for (auto& s : *summaries) {
            const std::int64_t id = s.supplier_id;
            // Should two summaries name the same supplier, the later one replaces the earlier.
            r.ap_by_supplier.insert_or_assign(id, std::move(s));
        }
    } else {
        r.failed_reads.emplace_back("công nợ nhà cung cấp");
    }
}

}  // namespace

Result<ProcurementSnapshot> load_procurement_data(const db::SharedDatabase& shared,
                                                  const std::string& supplier_search) {
    ProcurementSnapshot r;
    Result<void> failed;
    // Required reads come first and are checked one by one, so an early failure returns its own
    // error and spares the remaining queries.
    read_sourcing(shared, r, failed);
    ZTRY(failed);
    read_backorders(shared, r, failed);
    ZTRY(failed);
    r.purchase_orders = ZTRY(b2b::list_purchase_orders_with_items(shared));
    r.all_suppliers = ZTRY(db::list_suppliers(shared));
    // Runs after the line above because it takes the list just read as its answer to a blank
    // search.
    r.suppliers = ZTRY(matching_suppliers(shared, supplier_search, &r.all_suppliers));

    // The rest only informs. A failure is named, so that an AP figure of 0
    // after a failed computation is never read as nothing owed.
    if (auto items = db::list_catalog_items(shared))
        r.catalog_items = std::move(*items);
    else
        r.failed_reads.emplace_back("danh mục vật tư");
    // Only the codes of the order lines the purchase orders link to.
    std::vector<std::int64_t> linked;
    // Lines without a link to a sales order are passed over.
    for (const auto& po : r.purchase_orders)
        for (const auto& line : po.items)
            if (line.sales_order_item_id) linked.push_back(*line.sales_order_item_id);
    // unique drops only neighbouring repeats, hence the sort: 7, 3, 7 becomes 3, 7, 7 and then 3,
    // 7, and no id is asked for twice.
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    if (auto codes = b2b::load_so_codes_of_items(shared, linked)) {
        r.so_code_by_so_item.reserve(codes->size());
        for (auto& [id, code] : *codes) r.so_code_by_so_item.emplace(id, std::move(code));
    } else {
        r.failed_reads.emplace_back("đơn hàng bán");
    }
    read_receipts(shared, r);
    read_ap(shared, r);
    read_bank_fee(shared, r);
    return r;
}

Result<ProcurementSnapshot> load_procurement_part(const db::SharedDatabase& shared, ProcurementPart part,
                                                  const std::string& supplier_search) {
    ProcurementSnapshot r;
    Result<void> failed;
    switch (part) {
        case ProcurementPart::Sourcing: read_sourcing(shared, r, failed); break;
        case ProcurementPart::Backorders:
            read_backorders(shared, r, failed);
            read_bank_fee(shared, r);
            break;
        case ProcurementPart::PurchaseOrders:
            r.purchase_orders = ZTRY(b2b::list_purchase_orders_with_items(shared));
            read_receipts(shared, r);
            break;
        case ProcurementPart::Suppliers:
            r.all_suppliers = ZTRY(db::list_suppliers(shared));
            r.suppliers = ZTRY(matching_suppliers(shared, supplier_search, &r.all_suppliers));
            read_ap(shared, r);
            break;
    }
    // Matters for the sourcing and backorder parts, whose helper reports through `failed`; the
    // other two have already returned from inside the switch on a required failure. Without it a
    // failed read would pass for an empty list.
    ZTRY(failed);
    return r;
}

Result<std::vector<Supplier>> load_supplier_list(const db::SharedDatabase& shared,
                                                 const std::string& supplier_search) {
    return matching_suppliers(shared, supplier_search, nullptr);
}

Result<std::vector<PaymentRecord>> load_po_payments(const db::SharedDatabase& shared, std::int64_t po_id) {
    return b2b::list_payments_for_document(shared, "po", po_id);
}

Result<b2b::SupplierReferenceCounts> load_supplier_reference_counts(const db::SharedDatabase& shared,
                                                                    std::int64_t supplier_id) {
    // The handle is declared before the transaction and so destroyed after it: the rollback still
    // runs under the connection lock.
    auto db = ZTRY(db::lock_database(shared));
    auto tx = ZTRY(db::Transaction::deferred(db.connection()));
    // Dropped without a commit: the read writes nothing.
    return b2b::count_supplier_references(tx.connection(), supplier_id);
}

std::optional<std::string> partial_load_warning(const std::vector<std::string>& failed_reads) {
    if (failed_reads.empty()) return std::nullopt;
    return fmt::format("Không tải được một phần dữ liệu Mua hàng: {}", fmt::join(failed_reads, ", "));
}

}  // namespace zarem::ui::procurement
