#pragma once
// The writes behind the return and warranty dialogs, as they run on the
// thread pool: the Online guard naming the action, the acting user read
// from the session when the job runs (so a role changed after the dialog
// opened is the one the operation checks), the operation with its own
// transaction, and one sync request after a success while Online.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cloud/session.h"
#include "db/b2b_ops/rma_progress.h"
#include "db/b2b_ops/rma_tickets.h"
#include "db/b2b_ops/sales_returns.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::ui::inventory {

// Where a job reads the session and asks for a sync; tests replace both.
struct RmaJobEnv {
    std::function<cloud::CloudSession()> session;
    std::function<void()> request_sync;
};
RmaJobEnv default_rma_job_env();

// The hand-over to the vendor that a progress update may start with.
struct RmaVendorStep {
    std::int64_t vendor_supplier_id = 0;
    std::string sent_date;      // trimmed; today when blank
    std::string tracking_note;  // trimmed
};

Result<RmaTicket> run_commercial_return_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                            const b2b::NewSalesReturn& request);
Result<RmaTicket> run_create_rma_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                     const b2b::NewRmaTicket& request);
Result<RmaTicket> run_send_rma_to_vendor_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                             std::int64_t ticket_id, const RmaVendorStep& step);
// With a vendor step both run in one transaction: a refused move undoes the
// hand-over too, and the error is the failing step's.
Result<RmaTicket> run_advance_rma_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                      const b2b::RmaAdvanceRequest& request,
                                      const std::optional<RmaVendorStep>& vendor_step);

// The vendor step as it is recorded: trimmed texts, a blank date today.
RmaVendorStep normalized_vendor_step(RmaVendorStep step);

}  // namespace zarem::ui::inventory
