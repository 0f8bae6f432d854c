/*
 * Runs one write of the return and warranty dialogs from guard to result. Each job passes through
 * start_job, which yields the session snapshot and the actor, then calls its b2b operation and
 * hands the outcome to finish_job. A refused guard returns its error before the operation is
 * reached, so nothing is written and no sync is asked for. RmaJobEnv supplies the session reader
 * and the sync request; an empty member selects the program's own.
 */
#include "ui/inventory/rma_jobs.h"

#include "cloud/actor_identity.h"
#include "cloud/auto_sync.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/imports/import_access.h"
#include "db/sqlite.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

namespace {

// The session and the actor derived from it travel together, so the guard, the operation and the
// sync decision of one job rest on a single reading.
struct JobStart {
    cloud::CloudSession session;
    Actor actor;
};

// The guard, then the acting user as the session tells it now.
Result<JobStart> start_job(const RmaJobEnv& env, const char* label) {
    JobStart s;
    s.session = env.session ? env.session() : cloud::load_cloud_session();
    ZTRY(imports::ensure_signed_in_for_import(cloud::online_access_of(s.session), label));
    s.actor = cloud::session_actor_identity(s.session, cloud::effective_cloud_role(s.session));
    return s;
}

// Passes the result through unchanged, errors included. The mode comes from the session read at
// the start, so a switch made during the write does not alter the decision.
template <class T>
Result<T> finish_job(const RmaJobEnv& env, const JobStart& start, Result<T> result) {
    if (result && cloud::is_cloud_online_mode(start.session)) {
        if (env.request_sync)
            env.request_sync();
        else
            cloud::schedule_cloud_auto_sync();
    }
    return result;
}

}  // namespace

RmaJobEnv default_rma_job_env() { return {}; }

// Takes the step by value, so the caller's copy keeps its texts as typed. Trimming comes before
// the empty test, so a date of spaces alone also becomes today.
RmaVendorStep normalized_vendor_step(RmaVendorStep step) {
    step.sent_date = trim_text(step.sent_date);
    if (step.sent_date.empty()) step.sent_date = today_date_text();
    step.tracking_note = trim_text(step.tracking_note);
    return step;
}

Result<RmaTicket> run_commercial_return_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                            const b2b::NewSalesReturn& request) {
    const JobStart start = ZTRY(start_job(env, imports::kCommercialReturnLabel));
    return finish_job(env, start, b2b::create_sales_return_ticket(shared, start.actor, request));
}

Result<RmaTicket> run_create_rma_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                     const b2b::NewRmaTicket& request) {
    const JobStart start = ZTRY(start_job(env, imports::kCreateRmaLabel));
    return finish_job(env, start, b2b::create_rma_ticket(shared, start.actor, request));
}

Result<RmaTicket> run_send_rma_to_vendor_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                             std::int64_t ticket_id, const RmaVendorStep& step) {
    const JobStart start = ZTRY(start_job(env, imports::kSendWarrantyToVendorLabel));
    const RmaVendorStep s = normalized_vendor_step(step);
    return finish_job(env, start,
                      b2b::send_rma_to_vendor(shared, start.actor, ticket_id, s.vendor_supplier_id, s.sent_date,
                                              s.tracking_note));
}

Result<RmaTicket> run_advance_rma_job(const db::SharedDatabase& shared, const RmaJobEnv& env,
                                      const b2b::RmaAdvanceRequest& request,
                                      const std::optional<RmaVendorStep>& vendor_step) {
    const JobStart start = ZTRY(start_job(env, imports::kAdvanceRmaLabel));
    if (!vendor_step) return finish_job(env, start, b2b::advance_rma_ticket(shared, start.actor, request));
    const RmaVendorStep s = normalized_vendor_step(*vendor_step);
    // The lambda's scope ends before finish_job runs: the transaction and then the database lock,
    // destroyed in reverse order, are gone by the time a sync is requested.
    auto both = [&]() -> Result<RmaTicket> {
        auto db = ZTRY(db::lock_database(shared));
        auto tx = ZTRY(db::Transaction::immediate(*db));
        ZTRY(b2b::send_rma_to_vendor_in_tx(*db, start.actor, request.rma_id, s.vendor_supplier_id, s.sent_date,
                                           s.tracking_note));
        RmaTicket stored = ZTRY(b2b::advance_rma_ticket_in_tx(*db, start.actor, request));
        ZTRY(tx.commit());
        return stored;
    };
    return finish_job(env, start, both());
}

}  // namespace zarem::ui::inventory
