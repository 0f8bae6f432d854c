#include "cloud/records_pull.h"

#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "cloud/records_pull_fields.h"
#include "models/json_strict.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

// Reads the fields of one object; the first problem is kept and every later
// read is skipped.
class Fields {
public:
    Fields(std::string_view text, const json& obj, JsonPath path, std::optional<Error>& error)
        : text_(text), obj_(obj), path_(std::move(path)), error_(error) {}

    void text(const char* key, std::string& out, bool required = false) {
        if (const json* v = find(key, required)) {
            if (!v->is_string()) return type_error(key, *v, kJsonExpectText);
            out = v->get<std::string>();
        }
    }
    void nullable_text(const char* key, std::optional<std::string>& out) {
        if (const json* v = find(key, false)) {
            if (v->is_null()) out.reset();
            else if (!v->is_string()) type_error(key, *v, kJsonExpectTextOrNull);
            else out = v->get<std::string>();
        }
    }
    template <class Int>
    void integer(const char* key, Int& out, bool required = false) {
        const json* v = find(key, required);
        if (!v) return;
        const char* expected = sizeof(Int) == 8 ? kJsonExpectInt64 : kJsonExpectInt32;
        if (v->is_number_unsigned()) {
            const auto u = v->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
                return range_error(key, *v, expected);
            out = static_cast<Int>(u);
        } else if (v->is_number_integer()) {
            const auto i = v->get<std::int64_t>();
            if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max())
                return range_error(key, *v, expected);
            out = static_cast<Int>(i);
        } else {
            type_error(key, *v, expected);
        }
    }
    void number(const char* key, double& out) {
        if (const json* v = find(key, false)) {
            if (!v->is_number()) return type_error(key, *v, kJsonExpectNumber);
            out = v->get<double>();
        }
    }
    void boolean(const char* key, bool& out) {
        if (const json* v = find(key, false)) {
            if (!v->is_boolean()) return type_error(key, *v, kJsonExpectBoolean);
            out = v->get<bool>();
        }
    }
    void any(const char* key, json& out) {
        if (const json* v = find(key, false)) out = *v;
    }
    // A nested object or null; `read` fills the record from its fields.
    template <class T, class Read>
    void object(const char* key, std::optional<T>& out, Read read) {
        const json* v = find(key, false);
        if (!v || v->is_null()) return;
        if (!v->is_object()) return type_error(key, *v, kJsonExpectObject);
        T record;
        Fields inner(text_, *v, child(key), error_);
        read(inner, record);
        if (!error_) out = std::move(record);
    }
    template <class T, class Read>
    void object_list(const char* key, std::optional<std::vector<T>>& out, Read read) {
        const json* v = find(key, false);
        if (!v || v->is_null()) return;
        if (!v->is_array()) return type_error(key, *v, kJsonExpectArray);
        std::vector<T> list;
        for (std::size_t i = 0; i < v->size() && !error_; ++i) {
            JsonPath at = child(key);
            at.emplace_back(i);
            const json& element = (*v)[i];
            if (!element.is_object()) {
                error_ = json_element_error(i, element, kJsonExpectObject, json_position_of(text_, at));
                return;
            }
            T record;
            Fields inner(text_, element, at, error_);
            read(inner, record);
            list.push_back(std::move(record));
        }
        if (!error_) out = std::move(list);
    }

private:
    const json* find(const char* key, bool required) {
        if (error_) return nullptr;
        const auto it = obj_.find(key);
        if (it == obj_.end()) {
            if (required) error_ = json_missing_field_error(key, json_position_of(text_, path_));
            return nullptr;
        }
        return &*it;
    }
    JsonPath child(const char* key) const {
        JsonPath p = path_;
        p.emplace_back(JsonKeyStep{key, 0});
        return p;
    }
    void type_error(const char* key, const json& v, std::string_view expected) {
        error_ = json_type_error(key, v, expected, json_position_of(text_, child(key)));
    }
    void range_error(const char* key, const json& v, std::string_view expected) {
        error_ = json_range_error(key, v, expected, json_position_of(text_, child(key)));
    }

    std::string_view text_;
    const json& obj_;
    JsonPath path_;
    std::optional<Error>& error_;
};

Result<StrictJsonDocument> read_document(std::string_view body) {
    auto doc = parse_strict_json(body);
    if (!doc) return doc;
    if (doc->first_duplicate) {
        const auto& last = std::get<JsonKeyStep>(doc->first_duplicate->back());
        const auto pos = json_position_of(body, *doc->first_duplicate);
        return fail(json_duplicate_field_error(last.key, pos));
    }
    return doc;
}

Error top_level_error(std::string_view body, const json& root, std::string_view expected) {
    return json_top_level_error(root, expected, json_position_of(body, {}));
}

template <class T, class Read>
Result<std::vector<T>> read_rows(std::string_view body, Read read) {
    auto doc = read_document(body);
    if (!doc) return fail(doc.error());
    const json& root = doc->root;
    if (!root.is_array()) return fail(top_level_error(body, root, kJsonExpectArray));
    std::vector<T> rows;
    rows.reserve(root.size());
    std::optional<Error> error;
    for (std::size_t i = 0; i < root.size(); ++i) {
        const json& element = root[i];
        if (!element.is_object()) {
            return fail(json_element_error(i, element, kJsonExpectObject, json_position_of(body, {i})));
        }
        T row;
        Fields f(body, element, JsonPath{i}, error);
        read(f, row);
        if (error) return fail(*error);
        rows.push_back(std::move(row));
    }
    return rows;
}

template <class M>
inline constexpr bool kAlwaysFalse = false;

// One key of a pulled row into its member, by the member's type.
template <class P, class M>
void read_pulled(Fields& f, P& row, const Pulled<P, M>& p) {
    M& out = row.*p.member;
    if constexpr (std::is_same_v<M, std::string>) f.text(p.key, out, p.required);
    else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, std::int32_t>)
        f.integer(p.key, out, p.required);
    else if constexpr (std::is_same_v<M, double>) f.number(p.key, out);
    else if constexpr (std::is_same_v<M, bool>) f.boolean(p.key, out);
    else if constexpr (std::is_same_v<M, std::optional<std::string>>) f.nullable_text(p.key, out);
    else static_assert(kAlwaysFalse<M>, "no pulled read for this member type");
}

// A whole row, its keys in the list's order (the first problem is the one
// reported, as the hand-written readers did).
template <const auto& List, class P>
void read_pulled_row(Fields& f, P& row) {
    for_each_entry(List, [&](const auto& p) { read_pulled(f, row, p); });
}

}  // namespace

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
        f.nullable_text("created_by", r.created_by);
        f.text("updated_at", r.updated_at);
    });
}

Result<std::vector<CloudCompanySettingsRow>> parse_cloud_company_settings_rows_json(
    std::string_view body) {
    return read_rows<CloudCompanySettingsRow>(body, [](Fields& f, CloudCompanySettingsRow& r) {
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
    });
}

Result<AuthTokenResponse> parse_auth_token_response_json(std::string_view body) {
    auto doc = read_document(body);
    if (!doc) return fail(doc.error());
    if (!doc->root.is_object()) return fail(top_level_error(body, doc->root, kJsonExpectObject));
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
    f.object("session", out.session, [](Fields& s, AuthSessionObject& session) {
        s.text("access_token", session.access_token);
        s.text("refresh_token", session.refresh_token);
    });
    if (error) return fail(*error);
    return out;
}

}  // namespace zarem::cloud
