#pragma once
// The sourcing-request step of the synchronisation run (every role but the
// accountant): each local request tied to its cloud row, also when it never
// stored its cloud id (by its quotation line, or without a quotation by its
// content); the requests the cloud does not hold created through the remote
// procedure "create_sourcing_request"; and, for Admin, Manager and
// Purchasing, the local answers that are newer than the cloud's sent.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

#include "cloud/pull/master_data.h"
#include "cloud/pull/sourcing_rows.h"
#include "cloud/records_push.h"
#include "cloud/session.h"
#include "cloud/sync/rpc_calls.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct SourcingPushResult {
    std::set<std::int64_t> live_ids;  // every cloud request fetched or created
    std::uint64_t pushed = 0;         // creations and answers sent
    std::vector<std::string> unkept_edits;  // answers another user's save came before
};

// The request's edit time on the cloud as it stands; empty when unread.
Result<std::string> sourcing_edit_time_on_cloud(CloudSession& session, std::int64_t cloud_id);
// The `updated_at` the answer of one of the request's writes (its creation,
// answer or SKU/unit tidy) names; empty when it names none.
std::string answered_updated_at(const nlohmann::json& answer);

// The label a user knows a sourcing request's column by; empty for one he
// never types.
std::string sourcing_field_label(std::string_view column);

// The cloud rows by what a local request is matched on: the row by cloud
// id, (cloud quotation id, line key) for rows of a quotation and the
// request key for rows without; the first row in cloud order wins a key.
struct CloudSourcingIndex {
    std::unordered_map<std::int64_t, CloudSourcingRequestRow> rows;
    std::unordered_map<std::string, std::int64_t> by_quote_line;
    std::unordered_map<std::string, std::int64_t> by_request_key;

    // Later requests of this run with the same keys find `cloud_id`.
    void record(std::optional<std::int64_t> cloud_quote_id, const SourcingRequest& request, std::int64_t cloud_id);
    std::optional<std::int64_t> find(const SourcingRequest& request, std::optional<std::int64_t> cloud_quote_id) const;
};

CloudSourcingIndex index_cloud_sourcing_rows(const std::vector<CloudSourcingRequestRow>& rows);

// The creation body: texts trimmed, "—" for a blank name, "Cái" for a blank
// unit, a quantity that is not a finite number above 0 sent as 1, the
// quotation line always null.
CreateSourcingRequestRpcPayload create_sourcing_request_payload(const SourcingRequest& request,
                                                                std::optional<std::int64_t> cloud_quote_id,
                                                                const CloudCatalogSkuMap& catalog_sku_map);
// The answer of a priced or unsourced request.
RespondSourcingRequestRpcPayload sourcing_answer_payload(const SourcingRequest& request, std::int64_t cloud_id,
                                                         const db::IdMap& supplier_ids);

Result<SourcingPushResult> push_sourcing_requests_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                           UserRole role, const db::IdMap& quote_ids,
                                                           const db::IdMap& supplier_ids,
                                                           const CloudCatalogSkuMap& catalog_sku_map);

}  // namespace zarem::cloud
