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
#include "cloud/sync/delivery_note_push.h"
#include "cloud/sync/goods_receipt_push.h"
#include "cloud/sync/payment_push.h"
#include "cloud/sync/pull_cursor.h"
#include "cloud/sync/supplier_push.h"
#include "cloud/sync/purchase_order_push.h"
#include "cloud/sync/quote_push.h"
#include "cloud/sync/rma_push.h"
#include "cloud/sync/sales_order_push.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/cloud_documents.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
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

    // ---- Catalog, stock movements and pictures ----
    // Local supplier id -> cloud id, from the supplier push; when that step
    // left it empty the catalog step reads the suppliers' stored cloud ids.
    db::IdMap supplier_ids;
    CloudCatalogSkuMap catalog_sku_map;  // key form of SKU -> cloud catalog id
    std::vector<CatalogItem> pulled_catalog_items;
    // ---- end of catalog, stock movements and pictures ----

    // Quotations (steps 8 and 20): the quotation id map (local id -> cloud
    // id), the cloud's status rows, one per code and version with this run's
    // pushes applied, and every cloud quotation id the push saw; then the
    // pulled quotations for the merge.
    db::IdMap quote_ids;
    std::vector<CloudQuoteStatusRow> cloud_quote_status_rows;
    std::optional<std::set<std::int64_t>> quote_live_ids;
    // The pulled quotations, for the merge and for the image download,
    // which also fetches their lines' pictures.
    std::vector<QuoteBundle> pulled_quotes;
    // Cloud quotations whose local edit the push gave up: pulled whatever
    // the window, so the local copies take them.
    std::set<std::int64_t> yielded_quote_ids;
    // Quotations converted here whose conversion mark waits for the sales
    // order step (step 11), after which the orders naming them are there.
    std::vector<PendingQuoteConversion> quote_conversions;
    CloudSyncSummary summary;

    // Tombstones, company settings and suppliers.
    // Step 3 fetched (or pushed and read back) the settings: the pull keeps
    // `settings` as it stands and fetches nothing.
    bool settings_fetched = false;
    SupplierPushResult suppliers;

    // Sourcing requests and the document pull, which also read the
    // quotation and catalog members above; left empty those only mean fewer
    // links.
    std::set<std::int64_t> live_sourcing_request_ids;
    CloudDocumentTables pulled_documents;

    // Sales orders and purchase orders, which read the quotation, supplier
    // and catalog maps above.
    SalesOrderPushResult sales_orders;
    PurchaseOrderPushResult purchase_orders;

    // Goods receipts, delivery notes, payments and RMA tickets (steps 13 to
    // 16), which read the order maps above; their live sets serve step 27.
    GoodsReceiptPushResult goods_receipts;
    DeliveryNotePushResult delivery_notes;
    PaymentPushResult payments;
    RmaPushResult rma_tickets;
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
