/*
 * Turns JSON answers into typed rows. Table answers go through read_rows, which takes a callback
 * that binds keys to the members of one row. The auth answer is a single object, so its parser
 * opens the document itself, walks the nested objects with callbacks of the same shape and checks
 * for an error at the end.
 */
#include "cloud/records_pull.h"

#include "cloud/records_pull_fields.h"
#include "cloud/row_reader.h"

namespace zarem::cloud {

using nlohmann::json;

Result<std::vector<UserProfileRow>> parse_user_profile_rows_json(std::string_view body) {
    return read_rows<UserProfileRow>(body, [](Fields& f, UserProfileRow& r) {
        f.text("id", r.id, true);
        f.text("email", r.email);
        f.text("full_name", r.full_name);
        f.text("phone", r.phone);
        f.text("role", r.role);
        f.boolean("active", r.active);
    });
}

Result<std::vector<CloudIdRow>> parse_cloud_id_rows_json(std::string_view body) {
    return read_rows<CloudIdRow>(body, [](Fields& f, CloudIdRow& r) { f.integer("id", r.id, true); });
}

Result<std::vector<CloudCustomerRow>> parse_cloud_customer_rows_json(std::string_view body) {
    // The keys are not spelled out here: the callback is read_pulled_row instantiated with
    // kCloudCustomerRowPulled. Suppliers work the same way with their own constant.
    return read_rows<CloudCustomerRow>(body, read_pulled_row<kCloudCustomerRowPulled, CloudCustomerRow>);
}

Result<std::vector<CloudSupplierRow>> parse_cloud_supplier_rows_json(std::string_view body) {
    return read_rows<CloudSupplierRow>(body, read_pulled_row<kCloudSupplierRowPulled, CloudSupplierRow>);
}

Result<std::vector<CloudQuoteStatusRow>> parse_cloud_quote_status_rows_json(std::string_view body) {
    return read_rows<CloudQuoteStatusRow>(body, [](Fields& f, CloudQuoteStatusRow& r) {
        f.integer("id", r.id, true);
        f.text("quote_code", r.quote_code, true);
        f.integer("version", r.version);
        f.text("status", r.status);
        f.boolean("inventory_deducted", r.inventory_deducted);
        // This field, customer_id and creation_key go to std::optional members, so a missing value
        // stays distinct from an empty text or a zero.
        f.nullable_text("created_by", r.created_by);
        f.text("updated_at", r.updated_at);
        f.optional_integer("customer_id", r.customer_id);
        f.nullable_text("creation_key", r.creation_key);
    });
}

Result<std::vector<CloudCompanySettingsRow>> parse_cloud_company_settings_rows_json(
    std::string_view body) {
    // The reader is a named function declared in the header, so a single settings row can be read
    // outside this list too.
    return read_rows<CloudCompanySettingsRow>(body, read_cloud_company_settings_row);
}

void read_cloud_company_settings_row(Fields& f, CloudCompanySettingsRow& r) {
    // Starts as null, so a value the row held before cannot pass for the answer's own. The key is
    // read below with `any` rather than with a typed call.
    r.default_custom_columns = nullptr;
    f.integer("id", r.id);
    f.text("name", r.name);
    f.text("tax_code", r.tax_code);
    f.text("address", r.address);
    f.text("phone", r.phone);
    f.text("fax", r.fax);
    f.text("email", r.email);
    f.text("bank_account", r.bank_account);
    f.text("bank_bin", r.bank_bin);
    f.text("bank_account_no", r.bank_account_no);
    f.text("bank_account_holder", r.bank_account_holder);
    f.text("logo_path", r.logo_path);
    f.text("quote_prefix", r.quote_prefix);
    f.text("so_prefix", r.so_prefix);
    f.text("po_prefix", r.po_prefix);
    f.text("dn_prefix", r.dn_prefix);
    f.text("rma_prefix", r.rma_prefix);
    f.text("default_terms", r.default_terms);
    f.any("default_custom_columns", r.default_custom_columns);
    f.text("export_accent_color", r.export_accent_color);
    f.text("export_font_family", r.export_font_family);
    f.number("min_margin_pct", r.min_margin_pct);
    f.number("sales_max_discount_pct", r.sales_max_discount_pct);
    f.integer("default_reservation_hours", r.default_reservation_hours);
    f.text("credit_control_mode", r.credit_control_mode);
    f.integer("bank_fee_tolerance_vnd", r.bank_fee_tolerance_vnd);
    f.boolean("quote_qr_include_amount", r.quote_qr_include_amount);
    f.text("updated_at", r.updated_at);
}

Result<AuthTokenResponse> parse_auth_token_response_json(std::string_view body) {
    auto doc = read_document(body);
    if (!doc) return fail(doc.error());
    // Refuses a list or a bare value before the field reader is built on the root.
    if (!doc->root.is_object()) return fail(top_level_error(body, doc->root, kJsonExpectObject));
    // The field calls return nothing to test. A problem lands in this slot, which `f` is built
    // with, so it has to be checked after the last call.
    std::optional<Error> error;
    AuthTokenResponse out;
    Fields f(body, doc->root, {}, error);
    f.text("access_token", out.access_token);
    f.text("refresh_token", out.refresh_token);
    f.object("user", out.user, [](Fields& u, AuthUserObject& user) {
        u.text("id", user.id, true);
        u.text("email", user.email);
        u.object("user_metadata", user.user_metadata,
                 [](Fields& m, AuthUserMeta& meta) { m.text("full_name", meta.full_name); });
        u.object_list("identities", user.identities,
                      [](Fields& i, AuthIdentityStub& stub) { i.text("id", stub.id); });
    });
    // Tokens can stand at the top level, under `session`, or both. Each place is read into its own
    // members and nothing is merged, so the caller chooses which to use.
    f.object("session", out.session, [](Fields& s, AuthSessionObject& session) {
        s.text("access_token", session.access_token);
        s.text("refresh_token", session.refresh_token);
    });
    // On an error the partly filled `out` is dropped and the error is returned alone.
    if (error) return fail(*error);
    return out;
}

}  // namespace zarem::cloud
