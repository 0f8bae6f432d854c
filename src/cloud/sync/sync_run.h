#pragma once
// One complete synchronisation of the Online database with the cloud: the
// preconditions (nothing is sent when one fails), the signed-in user's role
// checked against the cloud, the pull window, then every step in one fixed
// order, pushes first. The first failing step ends the run with its error;
// what earlier steps wrote stays, and the pull cursor moves only when every
// step succeeded. Callers hold `cloud_sync_lock` around the run (the run
// never takes it: the worker and the panel already do).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/pull/master_data.h"
#include "cloud/records_pull.h"
#include "cloud/session.h"
#include "cloud/sync/customer_push.h"
#include "cloud/sync/pull_cursor.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/cloud_documents.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

// What the steps hand each other within one run.
struct CloudSyncRunState {
    CloudSyncRunState(const db::SharedDatabase& database, CloudSession own_session, bool full)
        : db(database), session(std::move(own_session)), force_full_pull(full) {}

    const db::SharedDatabase& db;
    // The run's own copy: refreshed tokens and the verified profile reach
    // every later call through it.
    CloudSession session;
    bool force_full_pull = false;
    UserRole role = UserRole::Sales;
    CloudPullWindow window;
    // The company settings pulled for the merge; none when the cloud has
    // no row.
    std::optional<CompanySettings> settings;
    CustomerPushResult customers;
    std::vector<Customer> pulled_customers;  // what reaches the merge
    CloudSyncSummary summary;

    // Sourcing requests and the document pull. The quotation push fills
    // `quote_ids` and `cloud_quote_status_rows`, the catalog steps
    // `pulled_catalog_items` (`id` the cloud id) and `catalog_sku_map`; left
    // empty they only mean fewer links.
    db::IdMap quote_ids;  // local quotation id -> cloud id
    std::vector<CloudQuoteStatusRow> cloud_quote_status_rows;
    std::vector<CatalogItem> pulled_catalog_items;
    CloudCatalogSkuMap catalog_sku_map;
    std::set<std::int64_t> live_sourcing_request_ids;
    CloudDocumentTables pulled_documents;
};

// The first failing precondition's text, or none.
std::optional<std::string> cloud_sync_precondition_failure(const CloudSession& session,
                                                           const db::SharedDatabase& database);

// The signed-in user's profile on the cloud: a missing or locked profile
// ends the run (a locked one also signs out, wipes the Online copy and
// stops the Realtime listener); an active one updates and saves the run's
// session where role, name or phone changed.
Status verify_cloud_sync_profile(CloudSyncRunState& state);

// Pulled customers as the merge takes them: `id` and `cloud_id` the cloud
// id, blank contacts "[]"; filtered by `since` when the push fetched every
// row.
std::vector<Customer> customers_for_merge(const CustomerPushResult& pushed, const std::optional<std::string>& since);

// Steps 24 and 25: the documents pulled with the lookups the earlier steps
// left in the state, then merged (Sales gets no purchasing tables).
Status pull_cloud_documents_step(CloudSyncRunState& state);
Status merge_cloud_documents_step(CloudSyncRunState& state);

// A CloudSyncRun.
Result<CloudSyncSummary> run_cloud_sync_steps(const db::SharedDatabase& database, const CloudSession& session,
                                              bool force_full_pull);

// set_run_cloud_sync(run_cloud_sync_steps).
void install_cloud_sync_run();

}  // namespace zarem::cloud
