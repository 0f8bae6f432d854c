#include "cloud/records_push.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "cloud/records_push_fields.h"
#include "utils/utf8_check.h"

namespace zarem::cloud {
namespace {

using nlohmann::ordered_json;

// Appends JSON straight into the body: a quotation of ten thousand lines
// goes out in one payload, and building a document of it first costs more
// than the request. The bytes are those of dump_compact: where a text needs
// escaping or holds invalid UTF-8, that one value goes through it.
void append_text(std::string& out, std::string_view v) {
    bool plain = true;
    bool ascii = true;
    for (const unsigned char c : v) {
        if (c < 0x20 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
        if (c >= 0x80) ascii = false;
    }
    if (plain && (ascii || is_valid_utf8(v))) {
        out += '"';
        out += v;
        out += '"';
        return;
    }
    out += dump_compact(ordered_json(std::string(v)));
}

void append_integer(std::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    out += dump_compact(ordered_json(v));
}

class Obj {
public:
    explicit Obj(std::string& out) : out_(out) { out_ += '{'; }
    Obj& text(std::string_view k, std::string_view v) {
        key(k);
        append_text(out_, v);
        return *this;
    }
    Obj& integer(std::string_view k, std::int64_t v) {
        key(k);
        append_integer(out_, v);
        return *this;
    }
    Obj& number(std::string_view k, double v) {
        key(k);
        append_number(out_, v);
        return *this;
    }
    Obj& boolean(std::string_view k, bool v) {
        key(k);
        out_ += v ? "true" : "false";
        return *this;
    }
    Obj& id(std::string_view k, const std::optional<std::int64_t>& v) {
        key(k);
        if (v) append_integer(out_, *v);
        else out_ += "null";
        return *this;
    }
    // Opens the value of `k`; the caller writes it.
    std::string& value(std::string_view k) {
        key(k);
        return out_;
    }
    void end() { out_ += '}'; }

private:
    // Keys are the constant field names of the records.
    void key(std::string_view k) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += k;
        out_ += "\":";
    }
    std::string& out_;
    bool first_ = true;
};

// The custom-field values as one JSON object; std::map iterates in
// ascending byte order already.
void append_text_map(std::string& f, const std::map<std::string, std::string>& values) {
    f += '{';
    bool first = true;
    for (const auto& [k, v] : values) {
        if (!first) f += ',';
        first = false;
        append_text(f, k);
        f += ':';
        append_text(f, v);
    }
    f += '}';
}

template <class M>
inline constexpr bool kAlwaysFalse = false;

// One member of a body, written by its type.
template <class P, class M>
void write_sent(Obj& o, const P& r, const Sent<P, M>& s) {
    const M& v = r.*s.member;
    if constexpr (std::is_same_v<M, std::string>) {
        o.text(s.key, v);
    } else if constexpr (std::is_same_v<M, std::int64_t> || std::is_same_v<M, std::int32_t>) {
        o.integer(s.key, v);
    } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
        if (!s.omitted_when_absent) o.id(s.key, v);
        else if (v) o.integer(s.key, *v);
    } else if constexpr (std::is_same_v<M, double>) {
        o.number(s.key, v);
    } else if constexpr (std::is_same_v<M, bool>) {
        o.boolean(s.key, v);
    } else if constexpr (std::is_same_v<M, std::vector<ColumnDef>>) {
        o.value(s.key) += dump_compact(column_defs_to_json(v));
    } else if constexpr (std::is_same_v<M, std::map<std::string, std::string>>) {
        append_text_map(o.value(s.key), v);
    } else {
        static_assert(kAlwaysFalse<M>, "no JSON form for this member type");
    }
}

// The whole object of `r`, its members in the list's order.
template <const auto& List, class P>
void append_body(std::string& out, const P& r) {
    Obj o(out);
    for_each_entry(List, [&](const auto& s) { write_sent(o, r, s); });
    o.end();
}

template <const auto& List, class P>
std::string body_of(const P& r) {
    std::string out;
    append_body<List>(out, r);
    return out;
}

}  // namespace

Result<std::string> serialize_cloud_customer_push_json(const CloudCustomerPush& r) {
    return body_of<kCloudCustomerPushSent>(r);
}

Result<std::string> serialize_cloud_customer_sales_insert_json(const CloudCustomerSalesInsert& r) {
    return body_of<kCloudCustomerSalesInsertSent>(r);
}

Result<std::string> serialize_cloud_customer_sales_patch_json(const CloudCustomerSalesPatch& r) {
    return body_of<kCloudCustomerSalesPatchSent>(r);
}

Result<std::string> serialize_cloud_customer_accountant_patch_json(const CloudCustomerAccountantPatch& r) {
    return body_of<kCloudCustomerAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_supplier_push_json(const CloudSupplierPush& r) {
    return body_of<kCloudSupplierPushSent>(r);
}

Result<std::string> serialize_cloud_quote_push_json(const CloudQuotePush& r) {
    return body_of<kCloudQuotePushSent>(r);
}

Result<std::string> serialize_replace_quote_items_rpc_payload_json(const ReplaceQuoteItemsRpcPayload& r) {
    std::string out;
    // About 400 bytes a line.
    out.reserve(64 + r.p_items.size() * 400);
    Obj o(out);
    o.integer("p_quote_id", r.p_quote_id);
    std::string& items = o.value("p_items");
    items += '[';
    for (std::size_t i = 0; i < r.p_items.size(); ++i) {
        if (i) items += ',';
        append_body<kCloudQuoteItemPushSent>(items, r.p_items[i]);
    }
    items += ']';
    o.end();
    return out;
}

Result<std::string> serialize_cloud_sales_order_push_json(const CloudSalesOrderPush& r) {
    return body_of<kCloudSalesOrderPushSent>(r);
}

Result<std::string> serialize_cloud_purchase_order_push_json(const CloudPurchaseOrderPush& r) {
    return body_of<kCloudPurchaseOrderPushSent>(r);
}

Result<std::string> serialize_cloud_po_item_pushes_json(const std::vector<CloudPurchaseOrderItemPush>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        append_body<kCloudPurchaseOrderItemPushSent>(out, lines[i]);
    }
    out += ']';
    return out;
}

Result<std::string> serialize_cloud_delivery_note_push_json(const CloudDeliveryNotePush& r) {
    return body_of<kCloudDeliveryNotePushSent>(r);
}

Result<std::string> serialize_cloud_delivery_note_accountant_patch_json(
    const CloudDeliveryNoteAccountantPatch& r) {
    return body_of<kCloudDeliveryNoteAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_rma_ticket_push_json(const CloudRmaTicketPush& r) {
    return body_of<kCloudRmaTicketPushSent>(r);
}

// ---- Company settings and tombstones ----

Result<std::string> serialize_cloud_company_settings_push_json(const CloudCompanySettingsPush& r) {
    return body_of<kCloudCompanySettingsPushSent>(r);
}

Result<std::string> serialize_cloud_company_settings_ops_patch_json(const CloudCompanySettingsOpsPatch& r) {
    return body_of<kCloudCompanySettingsOpsPatchSent>(r);
}

Result<std::string> serialize_apply_sync_tombstones_rpc_payload_json(const ApplySyncTombstonesRpcPayload& r) {
    std::string out;
    out.reserve(32 + r.p_tombstones.size() * 80);
    Obj o(out);
    std::string& list = o.value("p_tombstones");
    list += '[';
    for (std::size_t i = 0; i < r.p_tombstones.size(); ++i) {
        if (i) list += ',';
        append_body<kSyncTombstoneSent>(list, r.p_tombstones[i]);
    }
    list += ']';
    o.end();
    return out;
}

// ---- end of company settings and tombstones ----

// ---- Catalog batches ----
Result<std::string> serialize_upsert_catalog_items_metadata_rpc_payload_json(
    const UpsertCatalogItemsMetadataRpcPayload& r) {
    std::string out;
    out.reserve(16 + r.p_items.size() * 400);
    Obj o(out);
    std::string& items = o.value("p_items");
    items += '[';
    for (std::size_t i = 0; i < r.p_items.size(); ++i) {
        if (i) items += ',';
        append_body<kCloudCatalogPushSent>(items, r.p_items[i]);
    }
    items += ']';
    o.end();
    return out;
}
// ---- end of catalog batches ----

// ---------------------------------------------------------------------------
// Sourcing requests.

Result<std::string> serialize_create_sourcing_request_rpc_payload_json(const CreateSourcingRequestRpcPayload& r) {
    std::string out;
    Obj o(out);
    o.id("p_quote_id", r.p_quote_id)
        .id("p_quote_item_id", r.p_quote_item_id)
        .id("p_catalog_item_id", r.p_catalog_item_id)
        .text("p_sku", r.p_sku)
        .text("p_item_name", r.p_item_name)
        .text("p_unit", r.p_unit)
        .number("p_requested_qty", r.p_requested_qty)
        .text("p_needed_by", r.p_needed_by)
        .text("p_public_note", r.p_public_note);
    o.end();
    return out;
}

// Sales-order and purchase-order writes of the synchronisation.
Result<std::string> serialize_cloud_sales_order_accountant_patch_json(const CloudSalesOrderAccountantPatch& r) {
    return body_of<kCloudSalesOrderAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_sales_order_purchasing_patch_json(const CloudSalesOrderPurchasingPatch& r) {
    return body_of<kCloudSalesOrderPurchasingPatchSent>(r);
}

Result<std::string> serialize_cloud_so_item_pushes_json(const std::vector<CloudSalesOrderItemPush>& lines) {
    std::string out = "[";
    out.reserve(2 + lines.size() * 320);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        append_body<kCloudSalesOrderItemPushSent>(out, lines[i]);
    }
    out += ']';
    return out;
}

Result<std::string> serialize_cloud_so_item_qty_patch_json(const CloudSoItemQtyPatch& r) {
    return body_of<kCloudSoItemQtyPatchSent>(r);
}

Result<std::string> serialize_cloud_purchase_order_purchasing_patch_json(
    const CloudPurchaseOrderPurchasingPatch& r) {
    return body_of<kCloudPurchaseOrderPurchasingPatchSent>(r);
}

Result<std::string> serialize_cloud_purchase_order_accountant_patch_json(
    const CloudPurchaseOrderAccountantPatch& r) {
    return body_of<kCloudPurchaseOrderAccountantPatchSent>(r);
}

Result<std::string> serialize_cloud_po_item_qty_patch_json(const CloudPoItemQtyPatch& r) {
    return body_of<kCloudPoItemQtyPatchSent>(r);
}

// --- Account bodies
std::string serialize_sign_in_payload_json(const SignInPayload& r) {
    std::string out;
    Obj(out).text("email", r.email).text("password", r.password).end();
    return out;
}

std::string serialize_sign_up_payload_json(const SignUpPayload& r) {
    std::string out;
    Obj o(out);
    o.text("email", r.email).text("password", r.password);
    Obj(o.value("data")).text("full_name", r.data.full_name).end();
    o.end();
    return out;
}

std::string serialize_password_recovery_payload_json(const PasswordRecoveryPayload& r) {
    std::string out;
    Obj(out).text("email", r.email).end();
    return out;
}

std::string serialize_update_role_payload_json(const UpdateRolePayload& r) {
    std::string out;
    Obj(out).text("role", r.role).boolean("active", r.active).end();
    return out;
}

std::string serialize_update_own_profile_payload_json(const UpdateOwnProfilePayload& r) {
    std::string out;
    Obj(out).text("full_name", r.full_name).text("phone", r.phone).end();
    return out;
}

void append_compact_json_text(std::string& out, std::string_view v) { append_text(out, v); }
void append_compact_json_number(std::string& out, double v) { append_number(out, v); }

}  // namespace zarem::cloud
