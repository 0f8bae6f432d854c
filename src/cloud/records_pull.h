#pragma once
// The rows the cloud answers REST reads with, and the auth service's token
// answer, read strictly: keys matched exactly, unknown keys skipped, a key
// given twice fails, integers only as JSON integers within range, null only
// where a field may be absent. A read is all or nothing; its error names the
// problem with its line and column.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::cloud {

class Fields;

struct UserProfileRow {
    std::string id;
    std::string email;
    std::string full_name;
    std::string phone;
    std::string role;
    bool active = true;
    bool operator==(const UserProfileRow&) const = default;
};

struct CloudIdRow {
    std::int64_t id = 0;
    bool operator==(const CloudIdRow&) const = default;
};

struct CloudCustomerRow {
    std::int64_t id = 0;
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string note;
    std::string owner_sales_id;
    std::string owner_sales_name;
    std::int64_t credit_limit = 0;
    std::int32_t payment_terms_days = 0;
    std::string extra_contacts = "[]";
    std::string created_at;
    std::string updated_at;
    bool operator==(const CloudCustomerRow&) const = default;
};

struct CloudSupplierRow {
    std::int64_t id = 0;
    std::string name;
    std::string company_name;
    std::string tax_code;
    std::string phone;
    std::string email;
    std::string address;
    std::string payment_terms;
    std::string brands_note;
    std::string note;
    std::string bank_bin;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::int32_t default_vat_percent = 10;
    std::string created_at;
    std::string updated_at;
    bool operator==(const CloudSupplierRow&) const = default;
};

struct CloudQuoteStatusRow {
    std::int64_t id = 0;
    std::string quote_code;
    std::int32_t version = 1;
    std::string status;
    bool inventory_deducted = false;
    std::optional<std::string> created_by;
    std::string updated_at;
    // Only the synchronisation's status list asks for it (to tell whether a
    // local quotation is the cloud row of its code); absent or null: none.
    std::optional<std::int64_t> customer_id;
    std::optional<std::string> creation_key;  // none for a row made before keys, or not asked for
    bool operator==(const CloudQuoteStatusRow&) const = default;
};

struct AuthUserMeta {
    std::string full_name;
    bool operator==(const AuthUserMeta&) const = default;
};

struct AuthIdentityStub {
    std::string id;
    bool operator==(const AuthIdentityStub&) const = default;
};

struct AuthUserObject {
    std::string id;
    std::string email;
    std::optional<AuthUserMeta> user_metadata;
    std::optional<std::vector<AuthIdentityStub>> identities;
    bool operator==(const AuthUserObject&) const = default;
};

struct AuthSessionObject {
    std::string access_token;
    std::string refresh_token;
    bool operator==(const AuthSessionObject&) const = default;
};

struct AuthTokenResponse {
    std::string access_token;
    std::string refresh_token;
    std::optional<AuthUserObject> user;
    std::optional<AuthSessionObject> session;
    bool operator==(const AuthTokenResponse&) const = default;
};

Result<std::vector<UserProfileRow>> parse_user_profile_rows_json(std::string_view body);
Result<std::vector<CloudIdRow>> parse_cloud_id_rows_json(std::string_view body);
Result<std::vector<CloudCustomerRow>> parse_cloud_customer_rows_json(std::string_view body);
Result<std::vector<CloudSupplierRow>> parse_cloud_supplier_rows_json(std::string_view body);
Result<std::vector<CloudQuoteStatusRow>> parse_cloud_quote_status_rows_json(std::string_view body);
Result<std::vector<CloudCompanySettingsRow>> parse_cloud_company_settings_rows_json(std::string_view body);
// One settings row read by its fields (the reader of the function above).
void read_cloud_company_settings_row(Fields& f, CloudCompanySettingsRow& r);
Result<AuthTokenResponse> parse_auth_token_response_json(std::string_view body);

}  // namespace zarem::cloud
