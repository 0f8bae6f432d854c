/*
 * Turns pulled cloud rows into local records field by field, changing a value only where it needs
 * a default, a bound, a folded code or a mask. The converters keep no shared state and return no
 * error, so rows can be converted in any order; only set_sales_order_line_totals builds on earlier
 * results, as it sums lines that are already converted. Functions that take a UserRole are where
 * Sales differs: they blank cost and supplier data, or tell the caller to leave the row out. Two
 * small functions instead fill defaults into a row in place.
 */
#include "cloud/pull/document_records.h"

#include <algorithm>

#include "cloud/pull/documents.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

constexpr const char* kDefaultUnit = "Cái";

// A unit of nothing but blanks counts as missing too; any other text is returned untouched,
// without trimming.
std::string unit_or_default(const std::string& unit) { return is_blank(unit) ? std::string(kDefaultUnit) : unit; }
// Gives later readers of the text a JSON list even when the cloud column was blank. Only blankness
// is tested: text that is not a list passes through as it is.
std::string json_list_or_empty_list(const std::string& text) { return is_blank(text) ? std::string("[]") : text; }
// Out-of-range rates are pulled to the nearest bound instead of failing the row: -5 becomes 0, 130
// becomes 100, 8 stays 8.
std::int32_t clamp_percent(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 100); }

}  // namespace

// Takes no role, so nothing is masked here; a caller serving a Sales user has to decide beforehand
// whether suppliers are converted at all.
Supplier supplier_from_cloud_row(const CloudSupplierRow& row) {
    Supplier s;
    s.id = row.id;
    s.cloud_id = row.id;
    s.name = row.name;
    s.company_name = row.company_name;
    s.tax_code = row.tax_code;
    s.phone = row.phone;
    s.email = row.email;
    s.address = row.address;
    s.payment_terms = row.payment_terms;
    s.brands_note = row.brands_note;
    s.note = row.note;
    s.created_at = row.created_at;
    s.updated_at = row.updated_at;
    s.bank_bin = row.bank_bin;
    s.bank_account_no = row.bank_account_no;
    s.bank_account_holder = row.bank_account_holder;
    s.default_vat_percent = clamp_percent(row.default_vat_percent);
    return s;
}

// Copies the whole row first and strips it for Sales at the end, so a newly added supplier or cost
// field must also be added to the Sales block below.
SourcingRequest sourcing_request_from_cloud_row(const CloudSourcingRequestRow& row, UserRole role) {
    SourcingRequest r;
    r.id = row.id;
    r.cloud_id = row.id;
    // A missing quote link becomes 0 in the local record, so after this step null and 0 can no
    // longer be told apart.
    r.quote_id = row.quote_id.value_or(0);
    r.quote_item_id = row.quote_item_id.value_or(0);
    r.quote_code = row.quote_code;
    r.catalog_item_id = row.catalog_item_id;
    r.sku = row.sku;
    r.item_name = row.item_name;
    r.unit = unit_or_default(row.unit);
    r.requested_qty = row.requested_qty;
    r.needed_by = row.needed_by;
    r.status = parse_sourcing_status(row.status);
    r.supplier_id = row.supplier_id;
    r.supplier_name = row.supplier_name;
    r.cost_price = row.cost_price;
    r.vendor_quote_ref = row.vendor_quote_ref;
    r.vendor_quotes_json = json_list_or_empty_list(row.vendor_quotes_json);
    r.suggested_sell_price = row.suggested_sell_price;
    r.floor_price = row.floor_price;
    r.lead_time = row.lead_time;
    r.price_valid_until = row.price_valid_until;
    r.public_note = row.public_note;
    r.requested_by = row.requested_by;
    r.responded_by = row.responded_by;
    r.created_at = row.created_at;
    r.updated_at = row.updated_at;
    if (role == UserRole::Sales) {
        // The selling prices stay: Sales quotes from them.
        r.supplier_id.reset();
        // The name, the vendor's reference and the list of vendor quotes each identify the
        // supplier as well, so clearing the id alone would not hide who it is.
        r.supplier_name.clear();
        r.vendor_quote_ref.clear();
        r.vendor_quotes_json = "[]";
        // 0 stands for "not shown" here; for a Sales user it cannot be told from a cost that
        // really is 0.
        r.cost_price = 0;
    }
    return r;
}

// Leaves the four tot_ sums alone, since they come from the lines: call
// set_sales_order_line_totals once those are converted.
SalesOrder sales_order_from_cloud_row(const CloudSalesOrderRow& row) {
    SalesOrder o;
    o.id = row.id;
    o.cloud_id = row.id;
    o.so_code = row.so_code;
    o.quote_id = row.quote_id;
    o.quote_code = row.quote_code;
    o.customer_id = row.customer_id;
    o.customer_name = row.customer_name;
    o.customer_po_no = row.customer_po_no;
    o.status = row.status;
    o.deposit_required = row.deposit_required;
    o.deposit_paid = row.deposit_paid;
    o.deposit_status = row.deposit_status;
    o.paid_amount = row.paid_amount;
    o.credit_override_by = row.credit_override_by;
    o.credit_override_reason = row.credit_override_reason;
    o.reservation_expires_at = row.reservation_expires_at;
    o.subtotal = row.subtotal;
    o.discount_amount = row.discount_amount;
    o.vat_amount = row.vat_amount;
    o.total_amount = row.total_amount;
    o.note = row.note;
    // The local field is a plain string, so a row without a creator gets an empty one.
    o.created_by_id = row.created_by.value_or(std::string());
    o.created_by_name = row.created_by_name;
    o.created_at = row.created_at;
    o.updated_at = row.updated_at;
    return o;
}

SalesOrderItem sales_order_item_from_cloud_row(const CloudSalesOrderItemRow& row, UserRole role) {
    SalesOrderItem i;
    i.id = row.id;
    i.so_id = row.so_id;
    i.quote_item_id = row.quote_item_id;
    i.catalog_item_id = row.catalog_item_id;
    i.sku = row.sku;
    i.item_name = row.item_name;
    i.unit = unit_or_default(row.unit);
    i.ordered_qty = row.ordered_qty;
    i.reserved_qty = row.reserved_qty;
    i.delivered_qty = row.delivered_qty;
    i.invoiced_qty = row.invoiced_qty;
    i.unit_price = row.unit_price;
    i.net_unit_price = row.net_unit_price;
    // The estimated cost would reveal the margin next to unit_price, so Sales gets 0 while the
    // selling prices stay.
    i.estimated_cost_price = role == UserRole::Sales ? 0 : row.estimated_cost_price;
    i.vat_percent = row.vat_percent;
    i.line_total = row.line_total;
    return i;
}

void set_sales_order_line_totals(SalesOrder& order, const std::vector<SalesOrderItem>& items) {
    // Starting from 0 makes a second call replace the sums instead of adding to them.
    order.tot_ord = order.tot_res = order.tot_del = order.tot_inv = 0.0;
    for (const auto& i : items) {
        order.tot_ord += i.ordered_qty;
        order.tot_res += i.reserved_qty;
        order.tot_del += i.delivered_qty;
        order.tot_inv += i.invoiced_qty;
    }
}

PurchaseOrder purchase_order_from_cloud_row(const CloudPurchaseOrderRow& row) {
    PurchaseOrder o;
    o.id = row.id;
    o.cloud_id = row.id;
    o.po_code = row.po_code;
    o.supplier_id = row.supplier_id;
    o.supplier_name = row.supplier_name;
    o.status = row.status;
    o.order_date = row.order_date;
    o.expected_date = row.expected_date;
    o.vendor_invoice_no = row.vendor_invoice_no;
    o.total_amount = row.total_amount;
    o.ap_paid_amount = row.ap_paid_amount;
    o.ap_due_date = row.ap_due_date;
    o.note = row.note;
    o.created_by_id = row.created_by.value_or(std::string());
    o.created_at = row.created_at;
    o.updated_at = row.updated_at;
    return o;
}

// Takes no role and keeps unit_cost, so purchase lines are not masked here for any user.
PurchaseOrderItem purchase_order_item_from_cloud_row(const CloudPurchaseOrderItemRow& row) {
    PurchaseOrderItem i;
    i.id = row.id;
    i.po_id = row.po_id;
    i.catalog_item_id = row.catalog_item_id;
    i.sales_order_item_id = row.sales_order_item_id;
    i.sku = row.sku;
    i.item_name = row.item_name;
    i.unit = unit_or_default(row.unit);
    i.ordered_qty = row.ordered_qty;
    i.received_qty = row.received_qty;
    i.rejected_qty = row.rejected_qty;
    i.unit_cost = row.unit_cost;
    i.line_total = row.line_total;
    i.vat_percent = clamp_percent(row.vat_percent);
    return i;
}

DeliveryNote delivery_note_from_cloud_row(const CloudDeliveryNoteRow& row) {
    DeliveryNote n;
    n.id = row.id;
    n.cloud_id = row.id;
    n.dn_code = row.dn_code;
    n.so_id = row.so_id;
    n.so_code = row.so_code;
    n.customer_id = row.customer_id;
    n.customer_name = row.customer_name;
    n.delivery_date = row.delivery_date;
    n.receiver_name = row.receiver_name;
    // The cloud spreads the state of a note over two columns, and both are needed for the one
    // local status; copying row.status alone would lose dispatch_state.
    n.status = delivery_note_status_from_cloud(row.status, row.dispatch_state);
    n.einvoice_no = row.einvoice_no;
    n.einvoice_date = row.einvoice_date;
    n.note = row.note;
    n.created_by_id = row.created_by.value_or(std::string());
    n.created_at = row.created_at;
    n.updated_at = row.updated_at;
    return n;
}

DeliveryNoteItem delivery_note_item_from_cloud_row(const CloudDeliveryNoteItemRow& row, UserRole role) {
    DeliveryNoteItem i;
    i.id = row.id;
    i.dn_id = row.dn_id;
    // A delivered line without a sales order line is stored with link 0, unlike catalog_item_id,
    // which is passed on unchanged.
    i.so_item_id = row.so_item_id.value_or(0);
    i.catalog_item_id = row.catalog_item_id;
    i.sku = row.sku;
    i.item_name = row.item_name;
    i.unit = unit_or_default(row.unit);
    i.ordered_qty = row.ordered_qty;
    i.delivered_qty = row.delivered_qty;
    i.returned_qty = row.returned_qty;
    i.actual_unit_cost = role == UserRole::Sales ? 0 : row.actual_unit_cost;
    i.serial_numbers = json_list_or_empty_list(row.serial_numbers);
    return i;
}

// Returns nullopt for a payment that Sales may not hold; callers must skip it and not treat it as
// an error.
std::optional<PaymentRecord> payment_record_from_cloud_row(const CloudPaymentRecordRow& row, UserRole role) {
    PaymentRecord p;
    p.id = row.id;
    p.cloud_id = row.id;
    // Folded before the role test on purpose: the test compares exact lower-case codes, so it has
    // to see the local code and not the raw cloud texts.
    p.direction = fold_cloud_payment_direction(row.ledger_direction, row.direction);
    // Lists what Sales may keep, not what is refused, so an unknown or empty direction is dropped
    // for Sales while other roles still receive it.
    if (role == UserRole::Sales && p.direction != "ar" && p.direction != "ar_refund") return std::nullopt;
    p.ref_type = fold_cloud_payment_ref_type(row.ledger_ref_type, row.ref_type);
    p.ref_id = row.ref_id;
    p.ref_code = row.ref_code;
    p.partner_id = row.partner_id;
    p.partner_name = row.partner_name;
    p.amount = row.amount;
    p.payment_date = row.payment_date;
    p.method = row.method;
    p.bank_ref = row.bank_ref;
    p.note = row.note;
    p.confirmed_by = row.confirmed_by;
    p.event_id = row.event_id.value_or(std::string());
    p.created_at = row.created_at;
    p.updated_at = row.updated_at;
    p.status = fold_cloud_payment_status(row.status);
    p.void_reason = row.void_reason;
    p.voided_by = row.voided_by;
    p.voided_at = row.voided_at;
    p.expense_category = row.expense_category;
    return p;
}

// The counterpart of the payment filter for allocations, but it tests the raw text, so it trims
// and ignores ASCII case itself: " SO " is kept for Sales, "po" is not. Other roles keep every
// allocation.
bool keeps_payment_allocation(const CloudPaymentAllocationRow& row, UserRole role) {
    return role != UserRole::Sales || equals_ignore_ascii_case(trim_text(row.ref_type), "so");
}

// Like the sourcing request, filled completely first and then stripped for Sales; a return to
// vendor ends as nullopt, whatever was filled in.
std::optional<RmaTicket> rma_ticket_from_cloud_row(const CloudRmaTicketRow& row, UserRole role) {
    RmaTicket t;
    t.id = row.id;
    t.cloud_id = row.id;
    t.rma_code = row.rma_code;
    t.ticket_type = row.ticket_type;
    t.so_id = row.so_id;
    t.so_code = row.so_code;
    t.dn_id = row.dn_id;
    t.dn_code = row.dn_code;
    t.customer_id = row.customer_id;
    t.customer_name = row.customer_name;
    t.supplier_id = row.supplier_id;
    t.supplier_name = row.supplier_name;
    t.catalog_item_id = row.catalog_item_id;
    t.sku = row.sku;
    t.item_name = row.item_name;
    t.serial_no = row.serial_no;
    t.qty = row.qty;
    t.swap_serial_no = row.swap_serial_no;
    // Both arguments are strings, so swapping them would still compile; workflow_status goes
    // first.
    t.status = fold_cloud_rma_status(row.workflow_status, row.status);
    t.credit_note_amount = row.credit_note_amount;
    t.note = row.note;
    t.created_by_id = row.created_by.value_or(std::string());
    t.created_at = row.created_at;
    t.updated_at = row.updated_at;
    t.hold_released = row.hold_released ? 1 : 0;
    t.closure_outcome = row.closure_outcome;
    t.vendor_supplier_id = row.vendor_supplier_id;
    t.vendor_sent_date = row.vendor_sent_date;
    t.vendor_tracking_note = row.vendor_tracking_note;
    t.vendor_ap_credit_amount = row.vendor_ap_credit_amount;
    if (role == UserRole::Sales) {
        t.supplier_id.reset();
        t.vendor_supplier_id.reset();
        t.supplier_name.clear();
        t.vendor_sent_date.clear();
        t.vendor_tracking_note.clear();
        t.vendor_ap_credit_amount = 0;
        // This outcome alone would tell Sales that the vendor gave a credit, even with the amount
        // at 0. Other outcomes stay, and credit_note_amount is kept too.
        if (equals_ignore_ascii_case(trim_text(t.closure_outcome), "vendor_ap_credit")) t.closure_outcome.clear();
        // The type is compared as stored: a padded "rtv" is not taken for one.
        if (equals_ignore_ascii_case(t.ticket_type, "rtv")) return std::nullopt;
    }
    return t;
}

// Changes the row itself instead of building a record. Only a blank condition is filled, so
// calling it twice gives the same result.
void apply_rma_ticket_item_defaults(CloudRmaTicketItemRow& row) {
    if (is_blank(row.condition)) row.condition = "good";
}

void apply_goods_receipt_defaults(CloudGoodsReceiptRow& row) { row.lines_json = json_list_or_empty_list(row.lines_json); }

}  // namespace zarem::cloud
