#include "cloud/sync/customer_push.h"

#include <algorithm>

#include <fmt/format.h>

#include "cloud/pull/master_data.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/partner_match.h"
#include "db/record_cloud_ids.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

std::int64_t clamped(std::int64_t v) { return std::max<std::int64_t>(v, 0); }
std::int32_t clamped(std::int32_t v) { return std::max<std::int32_t>(v, 0); }

std::string effective_contacts(const Customer& c) { return trimmed_or_default(c.extra_contacts, "[]"); }

Status patch_customer(CloudSession& session, std::int64_t cloud_id, const std::string& body) {
    const HttpHeaders headers = {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}};
    auto reply = ZTRY(cloud_rest_request(session, "PATCH", fmt::format("/rest/v1/customers?id=eq.{}", cloud_id),
                                         headers, body));
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(describe_cloud_http_error("Không thể cập nhật khách hàng lên Cloud", reply.status,
                                                         reply.body));
    return {};
}

Result<std::vector<CloudCustomerRow>> insert_customer(CloudSession& session, const std::string& body) {
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"Accept", "application/json"},
                                 {"Prefer", "return=representation"}};
    auto reply = ZTRY(cloud_rest_request(session, "POST", "/rest/v1/customers", headers, body));
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(describe_cloud_http_error("Không thể thêm khách hàng mới lên Cloud", reply.status,
                                                         reply.body));
    return parse_cloud_customer_rows_json(reply.body);
}

void take_contact(CloudCustomerRow& row, const CloudCustomerSalesPatch& p) {
    row.name = p.name;
    row.company_name = p.company_name;
    row.tax_code = p.tax_code;
    row.phone = p.phone;
    row.email = p.email;
    row.address = p.address;
    row.note = p.note;
    row.extra_contacts = p.extra_contacts;
    row.updated_at = p.updated_at;
}

}  // namespace

CloudCustomerPush customer_push_record(const Customer& c, const std::string& updated_at) {
    CloudCustomerPush r;
    r.name = trim_text(c.name);
    r.company_name = trim_text(c.company_name);
    r.tax_code = trim_text(c.tax_code);
    r.phone = trim_text(c.phone);
    r.email = trim_text(c.email);
    r.address = trim_text(c.address);
    r.note = c.note;
    r.owner_sales_id = trim_text(c.owner_sales_id);
    r.owner_sales_name = trim_text(c.owner_sales_name);
    r.credit_limit = clamped(c.credit_limit);
    r.payment_terms_days = clamped(c.payment_terms_days);
    r.extra_contacts = effective_contacts(c);
    r.updated_at = updated_at;
    return r;
}

CloudCustomerSalesInsert customer_sales_insert_record(const Customer& c, const CloudSession& session,
                                                      const std::string& updated_at) {
    CloudCustomerSalesInsert r;
    r.name = trim_text(c.name);
    r.company_name = trim_text(c.company_name);
    r.tax_code = trim_text(c.tax_code);
    r.phone = trim_text(c.phone);
    r.email = trim_text(c.email);
    r.address = trim_text(c.address);
    r.note = c.note;
    // A customer a Sales user enters without an owner is his own.
    r.owner_sales_id = trimmed_or_default(c.owner_sales_id, trim_text(session.user_id));
    r.owner_sales_name = trimmed_or_default(c.owner_sales_name, trim_text(session.full_name));
    r.extra_contacts = effective_contacts(c);
    r.updated_at = updated_at;
    return r;
}

CloudCustomerSalesPatch customer_sales_patch_record(const Customer& c, const std::string& updated_at) {
    CloudCustomerSalesPatch r;
    r.name = trim_text(c.name);
    r.company_name = trim_text(c.company_name);
    r.tax_code = trim_text(c.tax_code);
    r.phone = trim_text(c.phone);
    r.email = trim_text(c.email);
    r.address = trim_text(c.address);
    r.note = c.note;
    r.extra_contacts = effective_contacts(c);
    r.updated_at = updated_at;
    return r;
}

std::optional<CloudCustomerAccountantPatch> customer_accountant_patch_record(const Customer& c,
                                                                             const CloudCustomerRow& row,
                                                                             const std::string& updated_at) {
    CloudCustomerAccountantPatch r;
    r.credit_limit = clamped(c.credit_limit);
    r.payment_terms_days = clamped(c.payment_terms_days);
    r.updated_at = updated_at;
    if (row.credit_limit == r.credit_limit && row.payment_terms_days == r.payment_terms_days) return std::nullopt;
    return r;
}

Result<CustomerPushResult> push_customers_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                   UserRole role, const std::optional<std::string>& since) {
    CustomerPushResult out;
    std::vector<Customer> locals = ZTRY(db::load_customers_for_cloud_push(shared));

    if (since) {
        const bool nothing_to_send = std::all_of(locals.begin(), locals.end(), [&](const Customer& c) {
            return c.cloud_id && !is_timestamp_newer(c.updated_at, *since);
        });
        if (nothing_to_send) {
            out.rows = ZTRY(fetch_cloud_customers(session, since));
            for (const Customer& c : locals) out.customer_ids[c.id] = *c.cloud_id;
            return out;
        }
    }

    bool some_set_aside = false;
    out.rows = ZTRY(fetch_noting_set_aside(some_set_aside, [&] { return fetch_all_cloud_customers(session); }));
    out.rows_complete = true;
    locals = ZTRY(db::load_customers_for_cloud_push(shared));
    const std::string now = utc_now_rfc3339();

    std::vector<PartnerKeys> keys;
    keys.reserve(out.rows.size());
    for (const CloudCustomerRow& r : out.rows) keys.push_back(partner_keys(r));
    CloudPartnerIndex index(std::move(keys));
    for (const Customer& c : locals)
        if (c.cloud_id) index.claim(*c.cloud_id, c.id);

    // A cloud row set aside is still the cloud's: a local customer not yet
    // linked may be that very row, so none is added this run (it would be
    // sent again as a second customer), and no local customer is taken
    // for gone from the cloud.
    const bool inserts =
        !some_set_aside && (role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Sales);
    for (const Customer& c : locals) {
        if (is_blank(c.name) && is_blank(c.company_name)) continue;
        const std::string updated_at = trimmed_or_default(c.updated_at, now);
        const std::optional<std::size_t> at = index.find(partner_keys(c));
        if (at) {
            CloudCustomerRow& row = out.rows[*at];
            const std::int64_t cloud_id = row.id;
            if (c.cloud_id != cloud_id) {
                ZTRY(db::set_customer_cloud_id(shared, c.id, cloud_id));
                index.claim(cloud_id, c.id);
            }
            out.customer_ids[c.id] = cloud_id;
            if (!is_timestamp_newer(c.updated_at, row.updated_at)) continue;
            switch (role) {
                case UserRole::Admin:
                case UserRole::Manager: {
                    const CloudCustomerPush r = customer_push_record(c, updated_at);
                    ZTRY(patch_customer(session, cloud_id, ZTRY(serialize_cloud_customer_push_json(r))));
                    take_contact(row, CloudCustomerSalesPatch{r.name, r.company_name, r.tax_code, r.phone, r.email,
                                                              r.address, r.note, r.extra_contacts, r.updated_at});
                    row.owner_sales_id = r.owner_sales_id;
                    row.owner_sales_name = r.owner_sales_name;
                    row.credit_limit = r.credit_limit;
                    row.payment_terms_days = r.payment_terms_days;
                    break;
                }
                case UserRole::Sales: {
                    const CloudCustomerSalesPatch r = customer_sales_patch_record(c, updated_at);
                    ZTRY(patch_customer(session, cloud_id, ZTRY(serialize_cloud_customer_sales_patch_json(r))));
                    take_contact(row, r);
                    break;
                }
                case UserRole::Accountant: {
                    const auto r = customer_accountant_patch_record(c, row, updated_at);
                    if (!r) continue;
                    ZTRY(patch_customer(session, cloud_id, ZTRY(serialize_cloud_customer_accountant_patch_json(*r))));
                    row.credit_limit = r->credit_limit;
                    row.payment_terms_days = r->payment_terms_days;
                    row.updated_at = r->updated_at;
                    break;
                }
                default:
                    continue;  // Purchasing sends no customer
            }
            ++out.pushed;
            continue;
        }
        if (c.cloud_id || !inserts) continue;  // gone from the cloud or out of sight; or not this role's to add
        const std::string body =
            role == UserRole::Sales
                ? ZTRY(serialize_cloud_customer_sales_insert_json(customer_sales_insert_record(c, session, updated_at)))
                : ZTRY(serialize_cloud_customer_push_json(customer_push_record(c, updated_at)));
        const std::vector<CloudCustomerRow> made = ZTRY(insert_customer(session, body));
        if (made.empty()) continue;
        ZTRY(db::set_customer_cloud_id(shared, c.id, made.front().id));
        out.customer_ids[c.id] = made.front().id;
        out.rows.push_back(made.front());
        index.add(partner_keys(made.front()));
        index.claim(made.front().id, c.id);
        ++out.pushed;
    }
    if (some_set_aside) return out;
    std::set<std::int64_t> live;
    for (const CloudCustomerRow& r : out.rows) live.insert(r.id);
    out.live_ids = std::move(live);
    return out;
}

}  // namespace zarem::cloud
