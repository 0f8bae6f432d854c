#include "cloud/sync/customer_push.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "cloud/pull/master_data.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/partner_match.h"
#include <nlohmann/json.hpp>

#include "db/change_marks.h"
#include "db/record_cloud_ids.h"
#include "db/b2b_ops/sync_local/merge_master.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "models/customer_code.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

std::int64_t clamped(std::int64_t v) { return std::max<std::int64_t>(v, 0); }
std::int32_t clamped(std::int32_t v) { return std::max<std::int32_t>(v, 0); }

std::string effective_contacts(const Customer& c) { return trimmed_or_default(c.extra_contacts, "[]"); }

// The save goes up only onto the version it was made on (`base`, the
// cloud's edit time the local copy held) when that is known: a save
// another user made since leaves no row to change, and the answer is then
// empty. Answers with the rows the server kept.
Result<std::vector<CloudCustomerRow>> patch_customer(CloudSession& session, std::int64_t cloud_id,
                                                     const std::string& body, const std::string& base) {
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"Accept", "application/json"},
                                 {"Prefer", "return=representation"}};
    std::string path = fmt::format("/rest/v1/customers?id=eq.{}", cloud_id);
    if (!base.empty()) path += "&updated_at=eq." + percent_encode_url_component(base);
    auto reply = ZTRY(cloud_rest_request(session, "PATCH", path, headers, body));
    if (reply.status < 200 || reply.status > 299)
        return std::unexpected(describe_cloud_http_error("Không thể cập nhật khách hàng lên Cloud", reply.status,
                                                         reply.body));
    return parse_cloud_customer_rows_json(reply.body);
}

// Both texts read as one instant (a text that does not read is no instant).
bool same_instant(std::string_view a, std::string_view b) {
    const auto pa = parse_timestamp_text(a);
    const auto pb = parse_timestamp_text(b);
    return pa && pb && *pa == *pb;
}

Customer customer_of_row(const CloudCustomerRow& r) {
    Customer c;
    c.id = r.id;
    c.cloud_id = r.id;
    c.name = r.name;
    c.company_name = r.company_name;
    c.tax_code = r.tax_code;
    c.phone = r.phone;
    c.email = r.email;
    c.address = r.address;
    c.note = r.note;
    c.owner_sales_id = r.owner_sales_id;
    c.owner_sales_name = r.owner_sales_name;
    c.credit_limit = r.credit_limit;
    c.payment_terms_days = r.payment_terms_days;
    c.extra_contacts = trimmed_or_default(r.extra_contacts, "[]");
    c.created_at = r.created_at;
    c.updated_at = r.updated_at;
    return c;
}

// The row as the version a local change was made on held it, from the
// values its change mark kept; none when the mark kept none.
std::optional<Customer> customer_of_base(const db::RowChange& mark) {
    const nlohmann::json j = nlohmann::json::parse(mark.base_values, nullptr, false);
    if (!j.is_object() || !j.contains("name")) return std::nullopt;
    const auto text = [&](const char* key) {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto number = [&](const char* key) -> std::int64_t {
        const auto it = j.find(key);
        return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    };
    Customer c;
    c.name = text("name");
    c.company_name = text("company_name");
    c.tax_code = text("tax_code");
    c.phone = text("phone");
    c.email = text("email");
    c.address = text("address");
    c.note = text("note");
    c.owner_sales_id = text("owner_sales_id");
    c.owner_sales_name = text("owner_sales_name");
    c.credit_limit = number("credit_limit");
    c.payment_terms_days = static_cast<std::int32_t>(number("payment_terms_days"));
    c.extra_contacts = trimmed_or_default(text("extra_contacts"), "[]");
    return c;
}

// Of two saves of one version, the fields only the local one changed join
// the cloud's row; a field both changed keeps the cloud's value. Answers the
// row to send (the cloud's with the local changes) and whether any local
// change was taken in.
std::pair<Customer, bool> join_local_changes(const Customer& mine, const Customer& base, const CloudCustomerRow& row) {
    Customer out = customer_of_row(row);
    out.id = mine.id;
    bool taken = false;
    const auto join = [&](auto Customer::*field, auto mine_value, auto base_value, auto row_value) {
        if (mine_value == base_value || row_value != base_value) return;
        out.*field = mine.*field;
        taken = true;
    };
    join(&Customer::name, trim_text(mine.name), trim_text(base.name), trim_text(row.name));
    join(&Customer::company_name, trim_text(mine.company_name), trim_text(base.company_name),
         trim_text(row.company_name));
    join(&Customer::tax_code, trim_text(mine.tax_code), trim_text(base.tax_code), trim_text(row.tax_code));
    join(&Customer::phone, trim_text(mine.phone), trim_text(base.phone), trim_text(row.phone));
    join(&Customer::email, trim_text(mine.email), trim_text(base.email), trim_text(row.email));
    join(&Customer::address, trim_text(mine.address), trim_text(base.address), trim_text(row.address));
    join(&Customer::note, trim_text(mine.note), trim_text(base.note), trim_text(row.note));
    join(&Customer::owner_sales_id, trim_text(mine.owner_sales_id), trim_text(base.owner_sales_id),
         trim_text(row.owner_sales_id));
    join(&Customer::owner_sales_name, trim_text(mine.owner_sales_name), trim_text(base.owner_sales_name),
         trim_text(row.owner_sales_name));
    join(&Customer::credit_limit, clamped(mine.credit_limit), clamped(base.credit_limit), clamped(row.credit_limit));
    join(&Customer::payment_terms_days, clamped(mine.payment_terms_days), clamped(base.payment_terms_days),
         clamped(row.payment_terms_days));
    join(&Customer::extra_contacts, effective_contacts(mine), effective_contacts(base),
         trimmed_or_default(row.extra_contacts, "[]"));
    return {out, taken};
}

// The cloud row with the values of `c` in the columns a push sends.
CloudCustomerRow row_holding(CloudCustomerRow row, const Customer& c) {
    row.name = c.name;
    row.company_name = c.company_name;
    row.tax_code = c.tax_code;
    row.phone = c.phone;
    row.email = c.email;
    row.address = c.address;
    row.note = c.note;
    row.owner_sales_id = c.owner_sales_id;
    row.owner_sales_name = c.owner_sales_name;
    row.credit_limit = c.credit_limit;
    row.payment_terms_days = c.payment_terms_days;
    row.extra_contacts = c.extra_contacts;
    return row;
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

}  // namespace

std::optional<std::string> unkept_customer_edit_text(const Customer& mine, const CloudCustomerRow& kept,
                                                     UserRole role) {
    return unkept_customer_edit_text(mine, kept, role, nullptr);
}

std::optional<std::string> unkept_customer_edit_text(const Customer& mine, const CloudCustomerRow& kept,
                                                     UserRole role, const Customer* base) {
    struct Field {
        const char* label;
        std::string mine, kept;
    };
    const auto money = [](std::int64_t v) { return format_thousands_dot(std::max<std::int64_t>(v, 0)) + " đ"; };
    const auto days = [](std::int32_t v) { return std::to_string(std::max<std::int32_t>(v, 0)); };
    // With the version the edit was made on, only what the user changed on
    // it counts: a field he left as it was is no edit of his.
    std::vector<Field> fields;
    const auto add = [&](const char* label, std::string m, std::string k, const std::string& b) {
        if (base != nullptr && m == b) return;
        fields.push_back({label, std::move(m), std::move(k)});
    };
    const Customer none;
    const Customer& b = base ? *base : none;
    if (role != UserRole::Accountant) {
        add("Họ tên người liên hệ", trim_text(mine.name), trim_text(kept.name), trim_text(b.name));
        add("Tên công ty / Đơn vị", trim_text(mine.company_name), trim_text(kept.company_name),
            trim_text(b.company_name));
        add("Mã số thuế", trim_text(mine.tax_code), trim_text(kept.tax_code), trim_text(b.tax_code));
        add("Số điện thoại", trim_text(mine.phone), trim_text(kept.phone), trim_text(b.phone));
        add("Email liên hệ", trim_text(mine.email), trim_text(kept.email), trim_text(b.email));
        add("Địa chỉ giao dịch / giao hàng", trim_text(mine.address), trim_text(kept.address), trim_text(b.address));
        add("Ghi chú nội bộ", trim_text(mine.note), trim_text(kept.note), trim_text(b.note));
    }
    if (role == UserRole::Admin || role == UserRole::Manager)
        add("Sales phụ trách", trim_text(mine.owner_sales_name), trim_text(kept.owner_sales_name),
            trim_text(b.owner_sales_name));
    if (role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Accountant) {
        add("Hạn mức nợ", money(mine.credit_limit), money(kept.credit_limit), money(b.credit_limit));
        add("Số ngày công nợ", days(mine.payment_terms_days), days(kept.payment_terms_days),
            days(b.payment_terms_days));
    }
    std::string typed;
    for (const Field& f : fields) {
        if (f.mine == f.kept) continue;
        if (!typed.empty()) typed += "; ";
        typed += fmt::format("{}: \"{}\" (bản được giữ: \"{}\")", f.label, f.mine, f.kept);
    }
    const bool contacts_differ =
        role != UserRole::Accountant &&
        trimmed_or_default(mine.extra_contacts, "[]") != trimmed_or_default(kept.extra_contacts, "[]") &&
        (base == nullptr || trimmed_or_default(mine.extra_contacts, "[]") != trimmed_or_default(b.extra_contacts, "[]"));
    if (contacts_differ) typed += std::string(typed.empty() ? "" : "; ") + "danh sách người liên hệ phụ đã sửa";
    if (typed.empty()) return std::nullopt;
    const std::string name = trimmed_or_default(kept.name, trim_text(kept.company_name));
    return fmt::format("Khách hàng \"{}\" ({}) đã được người khác lưu trên Cloud trước khi thay đổi của bạn được "
                       "gửi lên: bản trên Cloud được giữ, thay đổi của bạn chưa được lưu. Bạn đã nhập: {}. Vui lòng "
                       "mở khách hàng và nhập lại nếu vẫn cần.",
                       name, customer_display_code(mine.id, kept.id), typed);
}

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
    // The marks are read before the rows: a save between the two is sent
    // again, never acknowledged unsent.
    db::RowChanges marks = ZTRY(db::load_row_changes(shared, "customers"));
    std::vector<Customer> locals = ZTRY(db::load_customers_for_cloud_push(shared));
    const auto marked = [&](std::int64_t id) {
        const auto it = marks.find(id);
        return it != marks.end() && it->second.unacknowledged();
    };
    const auto rev_of = [&](std::int64_t id) -> std::int64_t {
        const auto it = marks.find(id);
        return it == marks.end() ? 0 : it->second.local_rev;
    };

    // A copy without its version (linked by an earlier build) takes it from
    // the whole list below, once.
    const std::unordered_map<std::int64_t, std::string> bases = ZTRY(db::load_customer_cloud_bases(shared));
    if (since) {
        const bool nothing_to_send = std::all_of(locals.begin(), locals.end(), [&](const Customer& c) {
            return c.cloud_id && !marked(c.id) && bases.contains(c.id);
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
    marks = ZTRY(db::load_row_changes(shared, "customers"));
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
            // The version the local copy holds, when it holds one of this row.
            std::string base;
            if (const auto b = bases.find(c.id); b != bases.end() && c.cloud_id == cloud_id) base = b->second;
            if (c.cloud_id != cloud_id) {
                ZTRY(db::set_customer_cloud_id(shared, c.id, cloud_id));
                index.claim(cloud_id, c.id);
            }
            out.customer_ids[c.id] = cloud_id;
            if (role == UserRole::Purchasing) continue;  // Purchasing sends no customer
            // Only a change of this copy the cloud has not acknowledged goes
            // up; no clock decides it.
            if (!marked(c.id)) {
                if (base.empty() && c.cloud_id == cloud_id && same_instant(c.updated_at, row.updated_at))
                    ZTRY(db::take_customer_cloud_edit_time(shared, c.id, c.updated_at, row.updated_at));
                continue;
            }
            const std::int64_t sent_rev = rev_of(c.id);
            // A copy that kept no version (an earlier build's) knows the one
            // its edit was made on from the edit's mark.
            if (base.empty() && c.cloud_id == cloud_id) base = marks.at(c.id).base_at;
            Customer sent = c;
            std::optional<Customer> edited_on;
            if (!base.empty() && !same_instant(row.updated_at, base)) {
                // Edited here and saved by another user on the same version:
                // the fields he changed stay as he saved them, those only
                // this user changed still go up, and the user is told of
                // what he typed that was not kept.
                edited_on = customer_of_base(marks.at(c.id));
                bool taken = false;
                if (edited_on) std::tie(sent, taken) = join_local_changes(c, *edited_on, row);
                // Told of what he changed that the joined row does not hold.
                std::optional<std::string> text =
                    unkept_customer_edit_text(c, row_holding(row, sent), role, edited_on ? &*edited_on : nullptr);
                if (!taken) {
                    if (ZTRY(db::yield_customer_edit_to_cloud(shared, c.id, c.updated_at, customer_of_row(row))))
                        if (text) out.unkept_edits.push_back(std::move(*text));
                    continue;
                }
                if (text) out.unkept_edits.push_back(std::move(*text));
                base = row.updated_at;
            }
            std::optional<std::string> body;
            switch (role) {
                case UserRole::Admin:
                case UserRole::Manager:
                    body = ZTRY(serialize_cloud_customer_push_json(customer_push_record(sent, updated_at)));
                    break;
                case UserRole::Sales:
                    body = ZTRY(serialize_cloud_customer_sales_patch_json(customer_sales_patch_record(sent, updated_at)));
                    break;
                case UserRole::Accountant:
                    if (const auto r = customer_accountant_patch_record(sent, row, updated_at))
                        body = ZTRY(serialize_cloud_customer_accountant_patch_json(*r));
                    break;
                default: break;
            }
            if (!body) {
                // Nothing of it this role sends: the copy takes the cloud's.
                ZTRY(db::acknowledge_row_change(shared, "customers", c.id, sent_rev, ""));
                continue;
            }
            const std::vector<CloudCustomerRow> kept = ZTRY(patch_customer(session, cloud_id, *body, base));
            // None: another save came in since the list was read. The edit
            // stays here as it is, and the next run compares it again.
            if (kept.empty()) continue;
            if (edited_on) {
                // The joined row is the cloud's now: the copy takes it whole.
                Customer joined = customer_of_row(kept.front());
                ZTRY(db::yield_customer_edit_to_cloud(shared, c.id, c.updated_at, joined));
            }
            ZTRY(db::take_customer_cloud_edit_time(shared, c.id, c.updated_at, kept.front().updated_at));
            ZTRY(db::acknowledge_row_change(shared, "customers", c.id, sent_rev, kept.front().updated_at));
            row = kept.front();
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
        ZTRY(db::take_customer_cloud_edit_time(shared, c.id, c.updated_at, made.front().updated_at));
        ZTRY(db::acknowledge_row_change(shared, "customers", c.id, rev_of(c.id), made.front().updated_at));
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
