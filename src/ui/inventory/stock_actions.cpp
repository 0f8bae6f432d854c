/*
 * Carries out the manual stock writes and builds the stocktake template. Both writes get an actor
 * first, then lock the database, work in one immediate transaction and commit; `ZTRY` leaves at
 * the first error, so a failed step never reaches the commit. A movement is pushed to the cloud
 * once the lock is gone, while a stocktake signals its commit only if something was adjusted. The
 * template functions feed one another, from the stock text through the rows to the workbook, and
 * need no database.
 */
#include "ui/inventory/stock_actions.h"

#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "cloud/session.h"
#include "export/excel/excel_table_export.h"
#include "ui/common/database_action.h"

namespace zarem::ui::inventory {

Result<RecordedStockMovement> record_stock_movement(const StockMovementRequest& r) {
    const Actor actor = ZTRY(begin_database_action(r.role, kActionManualStockMovementLabel));
    // NaN and infinity are turned away before the lock is taken or a transaction is opened.
    if (!std::isfinite(r.quantity)) return fail(b2b::kNonFiniteMovementQtyMessage);
    b2b::StockMovementInput in;
    in.catalog_item_id = r.item_id;
    in.kind = r.kind;
    in.qty = r.quantity;
    // A cost that was not entered travels as 0 together with `has_cost_input` false, which keeps
    // it distinct from a typed 0.
    in.unit_cost = r.cost_entered ? r.unit_cost : 0;
    in.cost_price_shown = r.shown_cost;
    in.has_cost_input = r.cost_entered;
    in.reference_code = r.reference;
    in.note = r.note;
    in.sku = r.sku;
    b2b::StockMovementOutcome recorded;
    {
        // The guard is declared before the transaction and so destroyed after it: on an early
        // return the transaction ends while the lock is still held.
        auto guard = ZTRY(db::lock_database(r.database));
        auto tx = ZTRY(db::Transaction::immediate(*guard));
        recorded = ZTRY(b2b::record_stock_movement_in_tx(*guard, actor, in));
        ZTRY(tx.commit());
    }
    // The lock is released: the push may take a while on a slow network.
    const cloud::CloudSession session = action_session();
    const bool online = cloud::is_cloud_online_mode(session);
    // Stays null when offline or when no `movement_cloud` hook is installed. The push function is
    // called in either case and gets the null pointer.
    std::unique_ptr<b2b::MovementCloud> side;
    if (online) {
        const cloud::CloudRpcCalls calls = cloud::installed_cloud_rpc_calls();
        if (calls.movement_cloud) side = calls.movement_cloud(session);
    }
    // The push outcome is stored and handed back, not passed through `ZTRY`: the movement is
    // already committed, so the caller gets its new stock figure along with whatever the push
    // reported.
    recorded.cloud_push = b2b::push_stock_movement_to_cloud(r.database, online, side.get(), in, recorded);
    if (online) cloud::schedule_cloud_auto_sync();
    return RecordedStockMovement{recorded.stock_after, recorded.cloud_push};
}

Result<b2b::StocktakeApplyOutcome> apply_stocktake_adjustments(const db::SharedDatabase& shared, UserRole role,
                                                               const std::vector<imports::StocktakeEntry>& rows,
                                                               std::string_view file_name) {
    const Actor actor = ZTRY(begin_database_action(role, kActionApplyStocktakeLabel));
    // This follows the action check, so a refused action is reported as an error even for an empty
    // list.
    if (rows.empty()) return b2b::StocktakeApplyOutcome{};
    b2b::StocktakeApplyOutcome out;
    {
        auto guard = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*guard));
        out = ZTRY(b2b::apply_stocktake_in_tx(*guard, actor, rows, file_name));
        ZTRY(tx.commit());
    }
    if (out.adjusted > 0) after_database_action_commit();
    return out;
}

std::string stocktake_book_stock_text(double stock) {
    // Tiny remainders of arithmetic read as zero: 0.0000000001 gives "0", as do NaN and infinity.
    if (!std::isfinite(stock) || std::fabs(stock) <= 1e-9) return "0";
    const double whole = std::round(stock);
    // 12.0000000001 lies within 1e-9 of 12 and prints "12", while 2.5 falls through to the decimal
    // form. The 9.0e15 bound keeps the cast within `int64_t` and within the range where a double
    // holds whole numbers exactly.
    if (std::fabs(stock - whole) <= 1e-9 && std::fabs(whole) < 9.0e15)
        return fmt::format("{}", static_cast<std::int64_t>(whole));
    return fmt::format("{}", stock);  // the shortest text that reads back as the same number
}

std::vector<std::vector<std::string>> stocktake_template_rows(const std::vector<CatalogItem>& items) {
    std::vector<std::vector<std::string>> rows;
    if (items.empty()) {
        // A fresh catalog still gets a template that shows how it is filled in.
        rows.push_back({"PLC-CPU-1214", "Bộ lập trình PLC CPU 14 vào / 10 ra 24VDC", "Kệ A1-01", "Bộ", "10", "", ""});
        rows.push_back({"MCB-3P-40A", "Aptomat MCB 3 cực 40A dòng cắt 6kA", "Kệ B2-04", "Cái", "25", "", ""});
        rows.push_back({"PSU-24V-350W", "Bộ nguồn tổ ong 24VDC 14.6A 350W", "Kệ C1-02", "Cái", "15", "", ""});
        return rows;
    }
    rows.reserve(items.size());
    // The last two cells, counted stock and note, stay blank for the person who counts.
    for (const CatalogItem& it : items)
        rows.push_back({it.sku, it.name, it.bin_location, it.unit, stocktake_book_stock_text(it.stock_qty), "", ""});
    return rows;
}

Result<std::size_t> write_stocktake_template(const std::filesystem::path& path, const std::vector<CatalogItem>& items) {
    using K = excel::ExportColumnKind;
    // Headers, kinds and the cells of each row match by position, so a column added or moved has
    // to change in all three, sample rows included.
    static const std::vector<std::string> kHeaders{"Mã SKU", "Tên vật tư / Dịch vụ", "Vị trí / Kệ", "ĐVT",
                                                   "Tồn sổ sách", "Tồn thực tế kiểm kê", "Ghi chú kiểm kê"};
    static const std::vector<K> kKinds{K::Text, K::Text, K::Text, K::Text, K::Quantity, K::Quantity, K::Text};
    const auto rows = stocktake_template_rows(items);
    ZTRY(excel::export_table_xlsx(path, "MauKiemKeKho", kHeaders, rows, kKinds));
    // Sample rows count too: an empty catalog returns 3.
    return rows.size();
}

}  // namespace zarem::ui::inventory
