#pragma once
// The hand-over task the hand-over dialog starts on the thread pool: the
// cloud step first (Online with a signed-in session), then the local
// hand-over in every mode, then a sync request. Free of widgets.
#include <string>

#include "db/b2b_ops/portfolio_handover.h"
#include "db/connection.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::cloud {
class PortfolioHandoverCloud;
}

namespace zarem::ui::customers {

struct ReassignPortfolioRequest {
    std::string from_id;
    std::string to_id;
    std::string to_name;
    std::string from_name;
    std::string receiver_label;  // the to name, else the to id
    bool include_open_docs = true;
    db::SharedDatabase database;
    // Who confirmed, as the view knew it when the confirm was made.
    Actor actor;
};

// The rows changed locally, also in Online mode. The Actor's hand-over right
// is checked before anything else in every mode. A cloud step that
// succeeded is not undone when the local step fails (the next pull brings
// the cloud's change).
Result<b2b::PortfolioScopeCounts> reassign_sales_portfolio_task(const ReassignPortfolioRequest& request,
                                                                cloud::PortfolioHandoverCloud& cloud);

// "Đã bàn giao cho {}: …" with the receiver and the five counts.
std::string reassign_success_text(const std::string& receiver_label, const b2b::PortfolioScopeCounts& counts);

}  // namespace zarem::ui::customers
