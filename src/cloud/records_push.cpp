#include "cloud/records_push.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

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

void append_quote_item(std::string& out, const CloudQuoteItemPush& r) {
    Obj o(out);
    o.integer("quote_id", r.quote_id)
        .integer("sort_order", r.sort_order)
        .id("catalog_item_id", r.catalog_item_id)
        .text("sku", r.sku)
        .text("item_name", r.item_name)
        .text("unit", r.unit)
        .number("quantity", r.quantity)
        .integer("unit_price", r.unit_price)
        .integer("cost_price", r.cost_price)
        .integer("floor_price", r.floor_price)
        .integer("line_total", r.line_total)
        .integer("vat_percent", r.vat_percent)
        .text("sourcing_status", r.sourcing_status)
        .text("price_valid_until", r.price_valid_until);
    std::string& f = o.value("custom_fields");
    // std::map iterates in ascending byte order already.
    f += '{';
    bool first = true;
    for (const auto& [k, v] : r.custom_fields) {
        if (!first) f += ',';
        first = false;
        append_text(f, k);
        f += ':';
        append_text(f, v);
    }
    f += '}';
    o.text("image_hash", r.image_hash).text("note", r.note);
    o.end();
}

void append_po_item(std::string& out, const CloudPurchaseOrderItemPush& r) {
    Obj o(out);
    o.integer("po_id", r.po_id).integer("sort_order", r.sort_order).id("catalog_item_id", r.catalog_item_id);
    if (r.sales_order_item_id) o.integer("sales_order_item_id", *r.sales_order_item_id);
    o.text("sku", r.sku)
        .text("item_name", r.item_name)
        .text("unit", r.unit)
        .number("ordered_qty", r.ordered_qty)
        .number("received_qty", r.received_qty)
        .number("rejected_qty", r.rejected_qty)
        .integer("unit_cost", r.unit_cost)
        .integer("vat_percent", r.vat_percent)
        .integer("line_total", r.line_total);
    o.end();
}

}  // namespace

Result<std::string> serialize_cloud_customer_push_json(const CloudCustomerPush& r) {
    std::string out;
    Obj o(out);
    o.text("name", r.name);
    o.text("company_name", r.company_name);
    o.text("tax_code", r.tax_code);
    o.text("phone", r.phone);
    o.text("email", r.email);
    o.text("address", r.address);
    o.text("note", r.note);
    o.text("owner_sales_id", r.owner_sales_id);
    o.text("owner_sales_name", r.owner_sales_name);
    o.integer("credit_limit", r.credit_limit);
    o.integer("payment_terms_days", r.payment_terms_days);
    o.text("extra_contacts", r.extra_contacts);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_customer_sales_insert_json(const CloudCustomerSalesInsert& r) {
    std::string out;
    Obj o(out);
    o.text("name", r.name);
    o.text("company_name", r.company_name);
    o.text("tax_code", r.tax_code);
    o.text("phone", r.phone);
    o.text("email", r.email);
    o.text("address", r.address);
    o.text("note", r.note);
    o.text("owner_sales_id", r.owner_sales_id);
    o.text("owner_sales_name", r.owner_sales_name);
    o.text("extra_contacts", r.extra_contacts);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_supplier_push_json(const CloudSupplierPush& r) {
    std::string out;
    Obj o(out);
    o.text("name", r.name);
    o.text("company_name", r.company_name);
    o.text("tax_code", r.tax_code);
    o.text("phone", r.phone);
    o.text("email", r.email);
    o.text("address", r.address);
    o.text("payment_terms", r.payment_terms);
    o.text("brands_note", r.brands_note);
    o.text("note", r.note);
    o.text("bank_bin", r.bank_bin);
    o.text("bank_account_no", r.bank_account_no);
    o.text("bank_account_holder", r.bank_account_holder);
    o.integer("default_vat_percent", r.default_vat_percent);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_quote_push_json(const CloudQuotePush& r) {
    std::string out;
    Obj o(out);
    o.text("quote_code", r.quote_code);
    o.integer("version", r.version);
    o.id("customer_id", r.customer_id);
    o.text("customer_name", r.customer_name);
    o.text("status", r.status);
    o.text("issue_date", r.issue_date);
    o.text("valid_until", r.valid_until);
    o.text("discount_type", r.discount_type);
    o.integer("discount_value", r.discount_value);
    o.integer("vat_percent", r.vat_percent);
    o.integer("subtotal", r.subtotal);
    o.integer("total_amount", r.total_amount);
    o.value("column_config") += dump_compact(column_defs_to_json(r.column_config));
    o.text("image_mode", r.image_mode);
    o.boolean("inventory_deducted", r.inventory_deducted);
    o.text("notes", r.notes);
    o.text("terms", r.terms);
    o.text("created_by_name", r.created_by_name);
    o.text("sender_name", r.sender_name);
    o.text("sender_email", r.sender_email);
    o.text("sender_phone", r.sender_phone);
    o.text("response_deadline", r.response_deadline);
    o.text("lost_reason", r.lost_reason);
    o.text("approved_by", r.approved_by);
    o.text("approved_at", r.approved_at);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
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
        append_quote_item(items, r.p_items[i]);
    }
    items += ']';
    o.end();
    return out;
}

Result<std::string> serialize_cloud_sales_order_push_json(const CloudSalesOrderPush& r) {
    std::string out;
    Obj o(out);
    o.text("so_code", r.so_code);
    o.id("quote_id", r.quote_id);
    o.text("quote_code", r.quote_code);
    o.id("customer_id", r.customer_id);
    o.text("customer_name", r.customer_name);
    o.text("customer_po_no", r.customer_po_no);
    o.text("status", r.status);
    o.integer("deposit_required", r.deposit_required);
    o.integer("deposit_paid", r.deposit_paid);
    o.text("deposit_status", r.deposit_status);
    o.integer("paid_amount", r.paid_amount);
    o.text("credit_override_by", r.credit_override_by);
    o.text("credit_override_reason", r.credit_override_reason);
    o.text("reservation_expires_at", r.reservation_expires_at);
    o.integer("subtotal", r.subtotal);
    o.integer("discount_amount", r.discount_amount);
    o.integer("vat_amount", r.vat_amount);
    o.integer("total_amount", r.total_amount);
    o.text("note", r.note);
    o.text("created_by_name", r.created_by_name);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_purchase_order_push_json(const CloudPurchaseOrderPush& r) {
    std::string out;
    Obj o(out);
    o.text("po_code", r.po_code);
    o.id("supplier_id", r.supplier_id);
    o.text("supplier_name", r.supplier_name);
    o.text("status", r.status);
    o.text("order_date", r.order_date);
    o.text("expected_date", r.expected_date);
    o.text("vendor_invoice_no", r.vendor_invoice_no);
    o.integer("total_amount", r.total_amount);
    o.integer("ap_paid_amount", r.ap_paid_amount);
    o.text("ap_due_date", r.ap_due_date);
    o.text("note", r.note);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_po_item_pushes_json(const std::vector<CloudPurchaseOrderItemPush>& lines) {
    std::string out = "[";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ',';
        append_po_item(out, lines[i]);
    }
    out += ']';
    return out;
}

Result<std::string> serialize_cloud_delivery_note_push_json(const CloudDeliveryNotePush& r) {
    std::string out;
    Obj o(out);
    o.text("dn_code", r.dn_code);
    o.integer("so_id", r.so_id);
    o.text("so_code", r.so_code);
    o.id("customer_id", r.customer_id);
    o.text("customer_name", r.customer_name);
    o.text("delivery_date", r.delivery_date);
    o.text("receiver_name", r.receiver_name);
    o.text("status", r.status);
    o.text("dispatch_state", r.dispatch_state);
    o.text("einvoice_no", r.einvoice_no);
    o.text("einvoice_date", r.einvoice_date);
    o.text("note", r.note);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_delivery_note_accountant_patch_json(
    const CloudDeliveryNoteAccountantPatch& r) {
    std::string out;
    Obj o(out);
    o.text("status", r.status)
        .text("dispatch_state", r.dispatch_state)
        .text("einvoice_no", r.einvoice_no)
        .text("einvoice_date", r.einvoice_date)
        .text("note", r.note)
        .text("updated_at", r.updated_at);
    o.end();
    return out;
}

Result<std::string> serialize_cloud_rma_ticket_push_json(const CloudRmaTicketPush& r) {
    std::string out;
    Obj o(out);
    o.text("rma_code", r.rma_code);
    o.text("ticket_type", r.ticket_type);
    o.id("so_id", r.so_id);
    o.text("so_code", r.so_code);
    o.id("dn_id", r.dn_id);
    o.text("dn_code", r.dn_code);
    o.id("customer_id", r.customer_id);
    o.text("customer_name", r.customer_name);
    o.id("supplier_id", r.supplier_id);
    o.text("supplier_name", r.supplier_name);
    o.id("catalog_item_id", r.catalog_item_id);
    o.text("sku", r.sku);
    o.text("item_name", r.item_name);
    o.text("serial_no", r.serial_no);
    o.number("qty", r.qty);
    o.text("swap_serial_no", r.swap_serial_no);
    o.text("status", r.status);
    o.text("workflow_status", r.workflow_status);
    o.integer("credit_note_amount", r.credit_note_amount);
    o.integer("vendor_ap_credit_amount", r.vendor_ap_credit_amount);
    o.text("note", r.note);
    o.boolean("hold_released", r.hold_released);
    o.text("closure_outcome", r.closure_outcome);
    o.id("vendor_supplier_id", r.vendor_supplier_id);
    o.text("vendor_sent_date", r.vendor_sent_date);
    o.text("vendor_tracking_note", r.vendor_tracking_note);
    o.text("updated_at", r.updated_at);
    o.end();
    return out;
}

}  // namespace zarem::cloud
