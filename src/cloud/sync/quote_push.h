#pragma once
// The quotation step of the synchronisation run, and the push of a single
// quotation before its status changes on the cloud. A quotation is the
// same on both sides by its code and version, never by local id.
//
// Codes are numbered per installation, so the cloud may already hold a
// quotation of this code that is another document: one made on another
// machine, or by a Sales user this one cannot see. A local quotation not
// yet linked is the cloud row of its code only when that row's creator is
// the signed-in user (or nobody) and its customer is this quotation's;
// otherwise, and when the cloud refuses the upsert as another user's row
// (403, 409), the local quotation is given the next free number of its own
// base and created under it in the same run.
//
// The local cloud id is written only once the lines are on the cloud: a
// header whose lines never followed is sent again by the next run.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/pull/master_data.h"
#include "cloud/records_pull.h"
#include "cloud/records_push.h"
#include "cloud/session.h"
#include "cloud/sync/customer_push.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/result.h"

namespace zarem::cloud {

// A Sales user's quotation converted here to an order, to be closed on the
// cloud by the server's conversion mark once the order is there: the mark
// closes only a quotation that an order on the cloud names, so it waits for
// the sales order step.
struct PendingQuoteConversion {
    std::int64_t local_id = 0;
    std::int64_t cloud_id = 0;
    std::string label;  // the code, with "(vN)" for a later version
    // What the local copy gives way to when the cloud refuses the mark (the
    // pull then brings the cloud's row back): the cloud row's edit time;
    // none when the local copy is not newer than the cloud's and need not
    // give way.
    std::optional<std::string> yield_to;
    // The header went up in this run and counts as pushed already; a mark
    // alone counts once the server closes the quotation.
    bool header_sent = false;
};

struct QuotePushResult {
    db::IdMap quote_ids;  // local quotation id -> cloud quotation id
    // One row per (trimmed code, version of at least 1), status trimmed and
    // lower-cased, with what this step sent applied.
    std::vector<CloudQuoteStatusRow> status_rows;
    std::uint64_t pushed = 0;
    std::vector<RenumberedDocumentCode> renumbered;
    std::set<std::int64_t> live_ids;  // every cloud quotation id seen or made
    // Local edits this role may not send because the cloud row moved on (a
    // manager approved or converted it meanwhile): the codes, and the cloud
    // ids whose rows the pull must bring so the local copies take them.
    std::vector<std::string> unsent_edits;
    std::set<std::int64_t> yielded_ids;
    std::vector<std::string> unkept_edits;  // quotations another user saved first

    std::vector<PendingQuoteConversion> conversions;  // for close_converted_quotes_on_cloud
};

// The label a user knows a quotation column by; empty for one he never types.
std::string quote_field_label(std::string_view column);

// The header as the run sends it; `now` is the step's time for a blank
// `updated_at`, `today` the local date for a blank issue date.
CloudQuotePush quote_push_record(const QuoteBundle& bundle, std::string_view code,
                                 std::optional<std::int64_t> customer_id, std::string status,
                                 bool inventory_deducted, UserRole role, const std::string& now,
                                 const std::string& today);
// The lines, in stored order, for the cloud quotation `cloud_quote_id`.
ReplaceQuoteItemsRpcPayload quote_items_payload(const QuoteBundle& bundle, std::int64_t cloud_quote_id,
                                                const CloudCatalogSkuMap& sku_map, UserRole role);

// Run step 8. `customers` is the customer step's result (id map and the
// cloud rows it fetched), `sku_map` the catalog SKU map of the run.
Result<QuotePushResult> push_quotes_to_cloud(CloudSession& session, const db::SharedDatabase& shared, UserRole role,
                                             const CustomerPushResult& customers,
                                             const CloudCatalogSkuMap& sku_map);

// The conversion marks the quotation step left, sent after the sales
// orders. A mark the server refuses (its pricing policy, a status that
// moved on there, no order naming the quotation) makes the local copy give
// way like any edit the cloud will not take: its label joins
// `unsent_edits` and its cloud id `yielded_ids`. Each closed quotation's
// status row reads "approved"; `pushed` counts the marks that went up
// without their header.
Status close_converted_quotes_on_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                       const std::vector<PendingQuoteConversion>& conversions,
                                       std::vector<CloudQuoteStatusRow>& status_rows, std::uint64_t& pushed,
                                       std::vector<std::string>& unsent_edits, std::set<std::int64_t>& yielded_ids);

// One quotation as the local database holds it, before a status change:
// its customer linked, matched or created as the role may, the header
// upserted with `status` and `inventory_deducted` as given, the lines
// replaced. Answers the cloud quotation id.
Result<std::int64_t> push_quote_with_customer_to_cloud(const db::SharedDatabase& shared, CloudSession& session,
                                                       UserRole role, const QuoteBundle& bundle,
                                                       const std::string& status, bool inventory_deducted);

// Installs the push above as the status change's push step, leaving the
// other step as installed.
void install_quote_status_push();

}  // namespace zarem::cloud
