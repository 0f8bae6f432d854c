/*
 * Builds the result behind the customers list from the stored customers and their receivable
 * summaries. run_customer_list_load reads both and passes them to filter_customer_list, which
 * takes the customers one by one: counts and owner options first, then the search, then the chip
 * filter, and what remains is moved into the result. The count of own customers and the Mine
 * filter share one ownership rule, customer_is_mine. An optional cache carries folded search texts
 * between loads; it is changed without a lock, so two loads must not use it at once.
 */
#include "ui/customers/customers_load.h"

#include "models/json_columns.h"
#include "models/permissions.h"
#include "db/customers.h"
#include "utils/search.h"
#include "utils/text.h"

namespace zarem::ui::customers {

bool customer_is_mine(const Customer& customer, const CustomerSessionUser& user) {
    if (user.signed_out) return false;
    const std::string my_id = trim_text(user.id);
    const std::string owner_id = trim_text(customer.owner_sales_id);
    // With both ids present a mismatch is final: owner id "u1" and user id "u2" give false even
    // when the names are equal.
    if (!my_id.empty() && !owner_id.empty()) return equals_ignore_ascii_case(my_id, owner_id);
    const std::string owner = trim_text(customer.owner_sales_name);
    if (owner.empty()) return false;
    const std::string name = trim_text(user.name);
    const std::string email = trim_text(user.email);
    return (!name.empty() && equals_ignore_ascii_case(owner, name)) ||
           (!email.empty() && equals_ignore_ascii_case(owner, email));
}

// A null summary means no figures, so the three money filters reject the customer, as they do for
// a role without the receivables right. All and Mine need no figures.
bool customer_matches_filter(const Customer& c, const b2b::CustomerCreditSummary* s, CustomerListFilter filter,
                             bool may_see_receivables, const CustomerSessionUser& user) {
    switch (filter) {
        case CustomerListFilter::All: return true;
        case CustomerListFilter::HasAr: return may_see_receivables && s && s->outstanding_ar > 0;
        case CustomerListFilter::Overdue: return may_see_receivables && s && s->overdue_ar > 0;
        case CustomerListFilter::OverLimit:
            // A limit of 0 means no ceiling, and reaching the limit is not exceeding it: with a
            // limit of 100, a debt of 100 fails and 101 passes.
            return may_see_receivables && s && c.credit_limit > 0 && s->outstanding_ar > c.credit_limit;
        case CustomerListFilter::Mine: return customer_is_mine(c, user);
    }
    // Reached only by a value outside the enum, which then matches nothing.
    return false;
}

std::vector<std::string> customer_search_fields(const Customer& c) {
    std::vector<std::string> f = {c.name, c.company_name, c.tax_code, c.phone, c.email, c.address,
                                  c.owner_sales_name, c.note};
    const std::string contacts = trim_text(c.extra_contacts);
    if (!contacts.empty() && contacts != "[]") {
        for (CustomerContact& x : parse_customer_contacts_json(contacts)) {
            f.push_back(std::move(x.name));
            f.push_back(std::move(x.role_title));
            f.push_back(std::move(x.phone));
            f.push_back(std::move(x.email));
        }
    }
    return f;
}

namespace {

// A quick scan that spares most empty lists the JSON parser: "", "[]" and "[ ]" give false. Any
// other character gives true, which only means that the text is worth parsing.
bool has_extra_contacts(std::string_view stored) {
    for (char ch : stored)
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r' && ch != '[' && ch != ']') return true;
    return false;
}

// The same fields as customer_search_fields, folded without copying them
// (the common customer has no extra contacts).
PreparedSearchRow fold_customer_for_search(const Customer& c) {
    if (!has_extra_contacts(c.extra_contacts)) {
        const std::string_view f[] = {c.name, c.company_name, c.tax_code, c.phone,
                                      c.email, c.address, c.owner_sales_name, c.note};
        return prepare_search_row(std::span<const std::string_view>(f));
    }
    return prepare_search_row(customer_search_fields(c));
}

// Tells whether a cached row is still current. The contacts go in as stored text, so a change
// there counts without parsing. Multiplying after each field makes the order matter, so a text
// moved from phone to e-mail normally changes the hash too.
std::size_t search_fields_hash(const Customer& c) {
    std::size_t h = 0;
    for (std::string_view f : {std::string_view(c.name), std::string_view(c.company_name), std::string_view(c.tax_code),
                               std::string_view(c.phone), std::string_view(c.email), std::string_view(c.address),
                               std::string_view(c.owner_sales_name), std::string_view(c.note),
                               std::string_view(c.extra_contacts)})
        h = (h ^ std::hash<std::string_view>{}(f)) * 1099511628211ull + f.size();
    return h;
}

}  // namespace

CustomerListResult filter_customer_list(std::vector<Customer> customers, std::shared_ptr<const CreditSummaryMap> summaries,
                                        const CustomerListRequest& request) {
    CustomerListResult r;
    // A null map becomes an empty one, so the lookups below need no check of their own.
    if (!summaries) summaries = std::make_shared<const CreditSummaryMap>();
    const bool ar = customer_permissions_for_role(request.role).can_view_receivables;
    const bool searching = !is_blank(request.search);
    const PreparedSearchQuery query = prepare_search_query(request.search);
    r.total_count = customers.size();
    std::vector<std::string> seen_owners;  // lower-cased
    r.rows.reserve(searching || request.filter != CustomerListFilter::All ? 0 : customers.size());
    for (Customer& c : customers) {
        const b2b::CustomerCreditSummary* s = nullptr;
        // Without the receivables right s stays null, which keeps the three money counts at 0 and
        // makes the money filters match nothing.
        if (ar) {
            if (auto it = summaries->find(c.id); it != summaries->end()) s = &it->second;
        }
        // Counts and owners must come before the two continue statements below, or the chips would
        // shrink with each search. One customer can raise all three counts.
        if (s) {
            if (s->outstanding_ar > 0) ++r.count_has_ar;
            if (s->overdue_ar > 0) ++r.count_overdue;
            if (c.credit_limit > 0 && s->outstanding_ar > c.credit_limit) ++r.count_over_limit;
        }
        if (customer_is_mine(c, request.user)) ++r.count_mine;
        std::string owner = trim_text(c.owner_sales_name);
        if (!owner.empty()) {
            // Owners are told apart by name in lower case, not by id. For "An" and then "AN" one
            // option remains, with the spelling and the id of the first customer met.
            std::string key = ascii_lower(owner);
            bool known = false;
            for (const std::string& k : seen_owners)
                if (k == key) {
                    known = true;
                    break;
                }
            if (!known) {
                seen_owners.push_back(std::move(key));
                r.owner_options.push_back({trim_text(c.owner_sales_id), std::move(owner)});
            }
        }
        if (searching) {
            bool match = false;
            if (request.search_cache) {
                const std::size_t h = search_fields_hash(c);
                auto& slot = request.search_cache->rows[c.id];
                // A customer not seen before gets a fresh slot from operator[], recognised by its
                // empty joined text even if the hash happened to match. Otherwise a row is folded
                // again only when its fields changed.
                if (slot.first != h || slot.second.joined.empty()) slot = {h, fold_customer_for_search(c)};
                match = prepared_row_matches(slot.second, query);
            } else {
                match = prepared_row_matches(fold_customer_for_search(c), query);
            }
            if (!match) continue;
        }
        if (!customer_matches_filter(c, s, request.filter, ar, request.user)) continue;
        // The move empties c, so it has to be the last use of the customer. The pointer s is not
        // affected, as it points into the summaries.
        r.rows.push_back(std::move(c));
    }
    // Customers deleted meanwhile leave entries behind; a cache grown well
    // past the list starts again.
    if (request.search_cache && request.search_cache->rows.size() > 2 * r.total_count + 1024)
        request.search_cache->rows.clear();
    // Moved only after the loop, which still looks summaries up in it. A role without the right
    // gets an empty map, not null, even if the caller passed figures.
    r.summaries = ar ? std::move(summaries) : std::make_shared<const CreditSummaryMap>();
    return r;
}

Result<CustomerListResult> run_customer_list_load(const db::SharedDatabase& shared, CustomerListRequest request) {
    auto customers = ZTRY(db::list_customers(shared));
    auto map = std::make_shared<CreditSummaryMap>();
    if (customer_permissions_for_role(request.role).can_view_receivables) {
        // A Sales session that is signed out must not see every receivable:
        // it asks with a blank id, which yields nothing.
        const std::string id = request.user.signed_out ? std::string() : trim_text(request.user.id);
        if (auto list = b2b::load_customer_credit_summaries_for_role(shared, request.role, id)) {
            map->reserve(list->size());
            // Should a customer id come twice, emplace keeps the first summary.
            for (auto& s : *list) map->emplace(s.customer_id, std::move(s));
        }
    }
    return filter_customer_list(std::move(customers), std::move(map), request);
}

}  // namespace zarem::ui::customers
