/*
 * Sends the single company settings row to the cloud and reports which settings the run should go
 * on with. The cloud row is fetched first, then the local change mark, then the local row; these
 * decide whether anything goes up, and the role decides how much of it. An update is tied to the
 * version the local edit was based on, so the rows in the reply tell a stored edit from one that
 * lost to another save. The local change is acknowledged only after a reply with a success status.
 */
#include "cloud/sync/settings_push.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "db/change_marks.h"
#include "cloud/pull/master_data.h"
#include "cloud/pull/paged_fetch.h"
#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/sync/version_write.h"
#include "db/company_settings_store.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

namespace {

// NaN and both infinities give 0, so +inf does not become 100, while 150 becomes 100 and -5
// becomes 0. The finite test has to come first because clamp would let NaN through.
double percent(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0; }

// Zero and negative values mean unset and give 72 rather than the nearest bound of 1; large values
// are cut, so 1000 gives 720.
std::int64_t reservation_hours(std::int64_t v) {
    if (v < 1) return 72;
    return std::min<std::int64_t>(v, 720);
}

// Case and surrounding spaces are ignored, so " Strict " counts as strict; an empty or unknown
// word falls to soft.
std::string credit_mode(std::string_view v) { return ascii_lower(trim_text(v)) == "strict" ? "strict" : "soft"; }

}  // namespace

// Gives an empty string for a column without a label, which the caller replaces with the column
// name itself. A new settings column needs an entry here for its label to appear in the notice
// about unkept edits.
std::string settings_field_label(std::string_view column) {
    static const std::map<std::string_view, std::string_view> kLabels = {
        {"name", "Tên doanh nghiệp"},
        {"tax_code", "Mã số thuế"},
        {"address", "Địa chỉ"},
        {"phone", "Số điện thoại"},
        {"fax", "Fax"},
        {"email", "Email"},
        {"bank_account", "Tài khoản ngân hàng"},
        {"bank_bin", "Ngân hàng"},
        {"bank_account_no", "Số tài khoản"},
        {"bank_account_holder", "Chủ tài khoản"},
        {"logo_path", "Logo"},
        {"quote_prefix", "Tiền tố báo giá"},
        {"so_prefix", "Tiền tố đơn hàng"},
        {"po_prefix", "Tiền tố đơn mua hàng"},
        {"dn_prefix", "Tiền tố phiếu giao hàng"},
        {"rma_prefix", "Tiền tố phiếu bảo hành"},
        {"default_terms", "Điều khoản & ghi chú mặc định"},
        {"default_custom_columns", "Cột tùy chỉnh mặc định"},
        {"export_accent_color", "Màu chủ đạo bản in"},
        {"export_font_family", "Kiểu chữ bản in"},
        {"min_margin_pct", "Biên lợi nhuận tối thiểu"},
        {"sales_max_discount_pct", "Chiết khấu tối đa của Sales"},
        {"default_reservation_hours", "Thời gian giữ hàng mặc định"},
        {"credit_control_mode", "Kiểm soát công nợ"},
        {"bank_fee_tolerance_vnd", "Sai lệch phí ngân hàng cho phép"},
        {"quote_qr_include_amount", "Số tiền trên mã QR báo giá"},
    };
    const auto it = kLabels.find(column);
    return it == kLabels.end() ? std::string() : std::string(it->second);
}

namespace {

}  // namespace

// The full row, sent for an Admin. The id is fixed at 1, the same row the update path selects.
// Out-of-range numbers are corrected only in this record, not in the local settings, and `now`
// serves as the edit time only when the local one is blank.
CloudCompanySettingsPush company_settings_push_record(const CompanySettings& c, const std::string& now) {
    CloudCompanySettingsPush r;
    r.id = 1;
    r.name = c.name;
    r.tax_code = c.tax_code;
    r.address = c.address;
    r.phone = c.phone;
    r.fax = c.fax;
    r.email = c.email;
    r.bank_account = c.bank_account;
    r.bank_bin = c.bank_bin;
    r.bank_account_no = c.bank_account_no;
    r.bank_account_holder = c.bank_account_holder;
    r.logo_path = c.logo_path;
    r.quote_prefix = c.quote_prefix;
    r.so_prefix = c.so_prefix;
    r.po_prefix = c.po_prefix;
    r.dn_prefix = c.dn_prefix;
    r.rma_prefix = c.rma_prefix;
    r.default_terms = c.default_terms;
    r.default_custom_columns = c.default_custom_columns;
    r.export_accent_color = c.export_accent_color;
    r.export_font_family = c.export_font_family;
    r.min_margin_pct = percent(c.min_margin_pct);
    r.sales_max_discount_pct = percent(c.sales_max_discount_pct);
    r.default_reservation_hours = reservation_hours(c.default_reservation_hours);
    r.credit_control_mode = credit_mode(c.credit_control_mode);
    r.bank_fee_tolerance_vnd = std::max<std::int64_t>(c.bank_fee_tolerance_vnd, 0);
    r.quote_qr_include_amount = c.quote_qr_include_amount;
    r.updated_at = trimmed_or_default(c.updated_at, now);
    return r;
}

// The narrower body sent for a Manager. It has no fields for the company identity, bank details,
// margin and discount limits, reservation hours, credit mode or fee tolerance, so an update from
// it leaves those cloud columns alone. It has no id either, since the request path selects the
// row.
CloudCompanySettingsOpsPatch company_settings_ops_patch_record(const CompanySettings& c, const std::string& now) {
    CloudCompanySettingsOpsPatch r;
    r.quote_prefix = c.quote_prefix;
    r.so_prefix = c.so_prefix;
    r.po_prefix = c.po_prefix;
    r.dn_prefix = c.dn_prefix;
    r.rma_prefix = c.rma_prefix;
    r.default_terms = c.default_terms;
    r.default_custom_columns = c.default_custom_columns;
    r.export_accent_color = c.export_accent_color;
    r.export_font_family = c.export_font_family;
    r.quote_qr_include_amount = c.quote_qr_include_amount;
    r.updated_at = trimmed_or_default(c.updated_at, now);
    return r;
}

// For other roles the result comes back with no request made and `fetched` not set. An error on
// the way up to the reply returns before any acknowledgement, so the local change stays marked for
// a later run.
Result<SettingsPushResult> push_company_settings_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                          UserRole role) {
    SettingsPushResult out;
    if (role != UserRole::Admin && role != UserRole::Manager) return out;
    bool set_aside = false;
    out.settings = ZTRY(fetch_noting_set_aside(set_aside, [&] { return fetch_cloud_company_settings(session); }));
    out.fetched = true;
    // A cloud row that does not read has no time to weigh the local one
    // against: neither side is changed this run, and the row is named.
    if (set_aside) return out;
    // The mark before the row: a save between the two goes up again.
    const db::RowChanges marks = ZTRY(db::load_row_changes(shared, "company_settings"));
    const auto mark = marks.find(1);
    const bool marked = mark != marks.end() && mark->second.unacknowledged();
    // The revision is remembered as it stood before the row was read, and only this one is
    // acknowledged later. If it is 4 and a save during the request makes it 5, acknowledging 4
    // leaves the newer save still to be sent.
    const std::int64_t sent_rev = mark == marks.end() ? 0 : mark->second.local_rev;
    const CompanySettings local = ZTRY(load_company_settings(shared));
    // Only a change made here the cloud has not acknowledged goes up (a
    // company without a cloud row sends its own); no clock decides it.
    if (out.settings && !marked) return out;

    const std::string now = utc_now_rfc3339();
    // A row the cloud holds takes the edit only onto the version it was made
    // on: another user's save since stays, and this user is told.
    const bool onto_cloud_row = out.settings.has_value();
    const std::string base = mark == marks.end() ? std::string() : mark->second.base_at;
    // The reply must carry the changed rows: an update whose version filter matches nothing still
    // answers with a success status, and only the empty row list shows it.
    const HttpHeaders headers = {{"Content-Type", "application/json"},
                                 {"Accept", "application/json"},
                                 {"Prefer", "return=representation"}};
    // Inside the lambda a failed ZTRY leaves only the lambda, so serialization and transport
    // errors both arrive in `reply`.
    Result<CloudHttpResponse> reply = [&]() -> Result<CloudHttpResponse> {
        if (role == UserRole::Admin) {
            const std::string body = ZTRY(serialize_cloud_company_settings_push_json(company_settings_push_record(local, now)));
            if (onto_cloud_row)
                return cloud_rest_request(session, "PATCH", onto_version("/rest/v1/company_settings?id=eq.1", base),
                                          headers, body);
            // With merge-duplicates, a row 1 created since the fetch is updated instead of causing
            // a key conflict.
            return cloud_rest_request(session, "POST", "/rest/v1/company_settings?on_conflict=id",
                                      {{"Content-Type", "application/json"},
                                       {"Accept", "application/json"},
                                       {"Prefer", "resolution=merge-duplicates,return=representation"}},
                                      body);
        }
        const std::string body =
            ZTRY(serialize_cloud_company_settings_ops_patch_json(company_settings_ops_patch_record(local, now)));
        return cloud_rest_request(session, "PATCH", onto_version("/rest/v1/company_settings?id=eq.1", base), headers,
                                  body);
    }();
    if (!reply) return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail(describe_cloud_http_error(kSettingsPushLabel, reply->status, reply->body));
    // An answer that does not read changes nothing: the fetched row goes on.
    std::string kept_at;
    const Result<std::vector<CloudCompanySettingsRow>> rows = parse_cloud_company_settings_rows_json(reply->body);
    if (rows && rows->empty() && onto_cloud_row) {
        // Another user saved the settings first: his row stays, this copy
        // takes it in the pull, and the user is told what he changed.
        bool again_aside = false;
        // Fetched again because the copy from the start of the run predates the save that won.
        out.settings = ZTRY(fetch_noting_set_aside(again_aside, [&] { return fetch_cloud_company_settings(session); }));
        if (again_aside) out.fetched = false;  // the pull reads it again and names the row
        std::vector<std::string> fields;
        for (const std::string& col : ZTRY(db::columns_changed_here(shared, "company_settings", 1)))
            fields.push_back(trimmed_or_default(settings_field_label(col), col));
        out.unkept_edits.push_back(unkept_edit_text("Cài đặt doanh nghiệp", "Cài đặt", fields));
        // The refused edit is acknowledged too, otherwise each later run would send it again and
        // repeat the notice. The time is empty because the cloud kept nothing of this edit.
        ZTRY(db::acknowledge_row_change(shared, "company_settings", 1, sent_rev, ""));
        return out;
    }
    out.pushed = true;
    if (rows && !rows->empty()) {
        // The row as the cloud stored it replaces the one fetched earlier, and its edit time,
        // which may differ from the one sent, is recorded with the acknowledgement.
        out.settings = normalize_cloud_company_settings(std::optional<CloudCompanySettingsRow>{rows->front()});
        if (out.settings) kept_at = out.settings->updated_at;
    }
    ZTRY(db::acknowledge_row_change(shared, "company_settings", 1, sent_rev, kept_at));
    return out;
}

}  // namespace zarem::cloud
