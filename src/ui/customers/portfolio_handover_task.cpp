/*
 * Carries out one confirmed hand-over as a chain (permission check, cloud call, local database
 * change, sync request) and words its outcome for the user. A step that fails ends the chain with
 * its error, so the local rows stay untouched when the cloud refuses.
 */
#include "ui/customers/portfolio_handover_task.h"

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/portfolio_handover_rpc.h"
#include "utils/counts.h"

namespace zarem::ui::customers {

Result<b2b::PortfolioScopeCounts> reassign_sales_portfolio_task(const ReassignPortfolioRequest& request,
                                                                cloud::PortfolioHandoverCloud& cloud) {
    // The role as it was when the dialog confirmed: checked before the cloud
    // is asked, and again by the local hand-over itself.
    ZTRY(b2b::require_portfolio_handover_permission(request.actor));
    ZTRY(cloud::reassign_sales_portfolio_on_cloud(
        cloud, {request.from_id, request.to_id, request.to_name, request.include_open_docs}));
    auto counts = ZTRY(b2b::reassign_sales_portfolio_locally(
        request.database, request.actor,
        {request.from_id, request.from_name, request.to_id, request.to_name, request.include_open_docs}));
    // Reached only once the local change has succeeded, so a failed hand-over requests no sync.
    cloud::schedule_cloud_auto_sync();
    return counts;
}

std::string reassign_success_text(const std::string& receiver_label, const b2b::PortfolioScopeCounts& c) {
    // The placeholders are filled by position: receiver first, then the five counts in the order
    // the sentence names them.
    return fmt::format(
        "Đã bàn giao cho {}: {} khách hàng, {} báo giá mở, {} đơn hàng mở, {} hỏi giá tự do, {} phiếu chờ xuất kho.",
        receiver_label, format_count(c.customers), format_count(c.quotations), format_count(c.sales_orders), format_count(c.sourcing_requests), format_count(c.delivery_notes));
}

}  // namespace zarem::ui::customers
