#pragma once
// The customer list load behind every reload of the customers view: every
// customer and the receivable figures the role may see, read once, the chip
// counts and owners over all of them, then search and chip filter in memory.
// No widget here: it runs on the thread pool and benchmarks compile it in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/records.h"
#include "models/result.h"
#include "utils/search.h"

namespace zarem::ui::customers {

enum class CustomerListFilter : std::uint8_t { All = 0, HasAr = 1, Overdue = 2, OverLimit = 3, Mine = 4 };

// Who is signed in, as the mine rule sees it. `id` is a cloud user id only:
// the shell's signed-out scope key is kept out of it (`signed_out`), so it is
// never compared with an owner id.
struct CustomerSessionUser {
    std::string id;
    std::string name;
    std::string email;
    bool signed_out = false;
    bool operator==(const CustomerSessionUser&) const = default;
};

// The mine rule: both ids present → the ids alone decide; else a blank owner
// name is nobody's; else the owner name equals the user's name or e-mail.
// Texts trimmed, ASCII case ignored. Signed out, nothing is mine.
bool customer_is_mine(const Customer& customer, const CustomerSessionUser& user);

using CreditSummaryMap = std::unordered_map<std::int64_t, b2b::CustomerCreditSummary>;

bool customer_matches_filter(const Customer& customer, const b2b::CustomerCreditSummary* summary,
                             CustomerListFilter filter, bool may_see_receivables, const CustomerSessionUser& user);

// The texts a search looks at: name, company, tax code, phone, e-mail,
// address, owner, note, then each extra contact's name, role title, phone and
// e-mail (the parsed contacts, never the stored JSON text with its keys).
std::vector<std::string> customer_search_fields(const Customer& customer);

struct SalesOwnerPair {
    std::string id;
    std::string name;
    bool operator==(const SalesOwnerPair&) const = default;
};

// Folded search texts kept by the view from one load to the next, keyed by
// customer id and a hash of the searched fields, so that a key stroke folds
// only the customers that changed. Loads run one at a time, so the load in
// progress is its only user.
struct CustomerSearchCache {
    std::unordered_map<std::int64_t, std::pair<std::size_t, PreparedSearchRow>> rows;
};

struct CustomerListRequest {
    std::string search;  // untrimmed
    std::shared_ptr<CustomerSearchCache> search_cache;  // optional
    CustomerListFilter filter = CustomerListFilter::All;
    UserRole role = UserRole::Sales;
    CustomerSessionUser user;
};

struct CustomerListResult {
    std::vector<Customer> rows;  // newest first
    std::shared_ptr<const CreditSummaryMap> summaries;
    std::vector<SalesOwnerPair> owner_options;
    std::size_t total_count = 0;
    std::size_t count_has_ar = 0;
    std::size_t count_overdue = 0;
    std::size_t count_over_limit = 0;
    std::size_t count_mine = 0;
};

// The in-memory part, over customers already read.
CustomerListResult filter_customer_list(std::vector<Customer> customers, std::shared_ptr<const CreditSummaryMap> summaries,
                                        const CustomerListRequest& request);

// The whole load. Only the customer read can fail it; a failed summary read
// counts as no figures.
Result<CustomerListResult> run_customer_list_load(const db::SharedDatabase& shared, CustomerListRequest request);

}  // namespace zarem::ui::customers
