#include "cloud/sync/supplier_push.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "cloud/pull/master_data.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/partner_match.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/version_write.h"
#include "db/change_marks.h"
#include "db/record_cloud_ids.h"
#include "db/suppliers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

std::int32_t vat_percent(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 100); }

// Onto the version the edit was made on (`base`, when known): a save another
// user made since leaves no row to change, and the answer is then empty.
Result<std::vector<CloudSupplierRow>> patch_supplier(CloudSession& session, std::int64_t cloud_id,
                                                     const std::string& body, const std::string& base) {
    const std::string path = onto_version(fmt::format("/rest/v1/suppliers?id=eq.{}", cloud_id), base);
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(
        session, "PATCH", path,
        {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"Prefer", "return=representation"}},
        body));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error(kSupplierPatchLabel, reply.status, reply.body));
    return parse_cloud_supplier_rows_json(reply.body);
}

std::string unkept_supplier_edit_text(const Supplier& mine) {
    return unkept_edit_text(
        fmt::format("Nhà cung cấp \"{}\"", trimmed_or_default(mine.name, trim_text(mine.company_name))),
        "nhà cung cấp");
}

Result<std::vector<CloudSupplierRow>> insert_supplier(CloudSession& session, const std::string& body) {
    const CloudHttpResponse reply = ZTRY(cloud_rest_request(
        session, "POST", "/rest/v1/suppliers",
        {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"Prefer", "return=representation"}},
        body));
    if (reply.status < 200 || reply.status > 299)
        return fail(describe_cloud_http_error(kSupplierInsertLabel, reply.status, reply.body));
    return parse_cloud_supplier_rows_json(reply.body);
}

}  // namespace

CloudSupplierPush supplier_push_record(const Supplier& s, const std::string& updated_at) {
    CloudSupplierPush r;
    r.name = trim_text(s.name);
    r.company_name = trim_text(s.company_name);
    r.tax_code = trim_text(s.tax_code);
    r.phone = trim_text(s.phone);
    r.email = trim_text(s.email);
    r.address = trim_text(s.address);
    r.payment_terms = trim_text(s.payment_terms);
    r.brands_note = trim_text(s.brands_note);
    r.note = trim_text(s.note);
    r.bank_bin = trim_text(s.bank_bin);
    r.bank_account_no = trim_text(s.bank_account_no);
    r.bank_account_holder = trim_text(s.bank_account_holder);
    r.default_vat_percent = vat_percent(s.default_vat_percent);
    r.updated_at = updated_at;
    return r;
}

Result<SupplierPushResult> push_suppliers_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                   UserRole role) {
    SupplierPushResult out;
    if (role == UserRole::Sales) return out;
    bool some_set_aside = false;
    // The marks before the rows: a save between the two goes up again.
    const db::RowChanges marks = ZTRY(db::load_row_changes(shared, "suppliers"));
    std::vector<CloudSupplierRow> rows =
        ZTRY(fetch_noting_set_aside(some_set_aside, [&] { return fetch_cloud_suppliers(session, std::nullopt); }));
    const std::vector<Supplier> locals = ZTRY(db::list_suppliers(shared));
    const std::string now = utc_now_rfc3339();

    std::vector<PartnerKeys> keys;
    keys.reserve(rows.size());
    for (const CloudSupplierRow& r : rows) keys.push_back(partner_keys(r));
    CloudPartnerIndex index(std::move(keys));
    // A row a local supplier already holds by its cloud id is not free for
    // another one sharing its tax code, phone or e-mail: linking both would
    // break the unique cloud id here and stop every run.
    for (const Supplier& s : locals)
        if (s.cloud_id) index.claim(*s.cloud_id, s.id);

    const bool writes = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
    // As for customers: with a cloud row set aside no supplier is added (it
    // may be that row) and none is taken for gone.
    const bool inserts = writes && !some_set_aside;
    for (const Supplier& s : locals) {
        if (is_blank(s.name) && is_blank(s.company_name)) continue;
        const std::string updated_at = trimmed_or_default(s.updated_at, now);
        if (const std::optional<std::size_t> at = index.find(partner_keys(s))) {
            const std::int64_t cloud_id = rows[*at].id;
            if (s.cloud_id != cloud_id) {
                ZTRY(db::set_supplier_cloud_id(shared, s.id, cloud_id));
                index.claim(cloud_id, s.id);
            }
            out.supplier_ids[s.id] = cloud_id;
            // Only a change the cloud has not acknowledged goes up.
            const auto mark = marks.find(s.id);
            if (mark == marks.end() || !mark->second.unacknowledged()) continue;
            const std::int64_t sent_rev = mark->second.local_rev;
            const std::string& base = mark->second.base_at;
            if (writes) {
                const std::vector<CloudSupplierRow> kept = ZTRY(patch_supplier(
                    session, cloud_id, ZTRY(serialize_cloud_supplier_push_json(supplier_push_record(s, updated_at))),
                    s.cloud_id == cloud_id ? base : std::string()));
                if (kept.empty()) {
                    // Another user saved this version first: his save stays,
                    // the next pull brings it here, and the user is told.
                    ZTRY(db::acknowledge_row_change(shared, "suppliers", s.id, sent_rev, ""));
                    out.unkept_edits.push_back(unkept_supplier_edit_text(s));
                    continue;
                }
                ZTRY(db::acknowledge_row_change(shared, "suppliers", s.id, sent_rev, kept.front().updated_at));
                ++out.pushed;
            } else if (role == UserRole::Accountant) {
                UpdateSupplierFinanceFieldsRpcPayload finance;
                finance.supplier_id = cloud_id;
                finance.payment_terms = trim_text(s.payment_terms);
                finance.bank_bin = trim_text(s.bank_bin);
                finance.bank_account_no = trim_text(s.bank_account_no);
                finance.bank_account_holder = trim_text(s.bank_account_holder);
                finance.updated_at = updated_at;
                finance.default_vat_percent = vat_percent(s.default_vat_percent);
                ZTRY(call_update_supplier_finance_fields_rpc(session, finance));
                ZTRY(db::acknowledge_row_change(shared, "suppliers", s.id, sent_rev, ""));
                ++out.pushed;
            }
            continue;
        }
        if (s.cloud_id || !inserts) continue;  // gone from the cloud, or not this role's to add (yet)
        const std::vector<CloudSupplierRow> made =
            ZTRY(insert_supplier(session, ZTRY(serialize_cloud_supplier_push_json(supplier_push_record(s, updated_at)))));
        if (made.empty()) continue;
        ZTRY(db::set_supplier_cloud_id(shared, s.id, made.front().id));
        if (const auto mark = marks.find(s.id); mark != marks.end())
            ZTRY(db::acknowledge_row_change(shared, "suppliers", s.id, mark->second.local_rev, made.front().updated_at));
        else
            ZTRY(db::acknowledge_row_change(shared, "suppliers", s.id, 0, made.front().updated_at));
        out.supplier_ids[s.id] = made.front().id;
        rows.push_back(made.front());
        index.add(partner_keys(made.front()));
        index.claim(made.front().id, s.id);
        ++out.pushed;
    }
    if (some_set_aside) return out;
    std::set<std::int64_t> live;
    for (const CloudSupplierRow& r : rows) live.insert(r.id);
    out.live_ids = std::move(live);
    return out;
}

}  // namespace zarem::cloud
