#pragma once
// The customer step of the synchronisation run: every local customer tied to
// the cloud row that stands for it, and the cloud brought up to date with
// what the signed-in role may change. Admin and Manager send every column,
// Sales the contact data (and inserts the customers entered here), the
// Accountant the credit terms when they differ, Purchasing nothing; every
// role writes the cloud ids back. A local edit goes up onto the version of
// the row it was made on: when another user saved that version first, his
// save stays, the local copy takes it, and the user is told what he typed.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cloud/records_pull.h"
#include "cloud/records_push.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "db/id_map.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::cloud {

struct CustomerPushResult {
    db::IdMap customer_ids;              // local id -> cloud id
    std::vector<CloudCustomerRow> rows;  // as fetched, with what this step sent applied
    bool rows_complete = false;          // every cloud customer, not only those changed since `since`
    std::uint64_t pushed = 0;            // inserts and updates that succeeded
    // Every cloud customer id (fetched and inserted); only when complete.
    std::optional<std::set<std::int64_t>> live_ids;
    // What the user is told of each local edit another user's save of the
    // same version kept off the cloud (unkept_customer_edit_text).
    std::vector<std::string> unkept_edits;
};

// The notice for a local edit `mine` that was not kept because another
// user's save `kept` of the same version reached the cloud first: the
// customer by name and code, and each field the role sends where the user
// typed something else, with what was kept. None when the two agree.
std::optional<std::string> unkept_customer_edit_text(const Customer& mine, const CloudCustomerRow& kept,
                                                     UserRole role);
// The same, knowing the version `base` the edit was made on: only the fields
// the user changed on it are named.
std::optional<std::string> unkept_customer_edit_text(const Customer& mine, const CloudCustomerRow& kept,
                                                     UserRole role, const Customer* base);

// The records a role sends for a customer whose local copy is newer; none
// when the role sends nothing (Purchasing; the Accountant when the credit
// terms already agree). `updated_at` is the effective change time.
CloudCustomerPush customer_push_record(const Customer& c, const std::string& updated_at);
CloudCustomerSalesInsert customer_sales_insert_record(const Customer& c, const CloudSession& session,
                                                      const std::string& updated_at);
CloudCustomerSalesPatch customer_sales_patch_record(const Customer& c, const std::string& updated_at);
std::optional<CloudCustomerAccountantPatch> customer_accountant_patch_record(const Customer& c,
                                                                             const CloudCustomerRow& row,
                                                                             const std::string& updated_at);

// With `since`, and every local customer linked and unchanged since then,
// only the changed cloud rows are fetched and nothing is sent.
Result<CustomerPushResult> push_customers_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                   UserRole role, const std::optional<std::string>& since);

}  // namespace zarem::cloud
