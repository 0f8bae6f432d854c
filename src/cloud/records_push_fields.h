/*
 * Compile-time tables that pair each JSON key with a pointer to the push struct's member holding
 * its value. A Sent list is a tuple because its entries point at members of different types, and
 * the order of the entries is the order of the keys in the body. Beside many of them stand two
 * plain arrays: LeavesOut gives the record fields that are not sent, each with a reason, and
 * Derives gives the sent keys that are not taken from the record as it stands. Where several roles
 * write the same record, each role's Sent and LeavesOut lists divide the same set of fields
 * between them. A field added to such a record therefore needs a place in every one of its pairs,
 * not just in the full push.
 */
#pragma once
// What each push body sends, as data: its keys in the order the server's
// procedures and the compact writer expect them, and, for the records with a
// field list, which of the record's fields the body leaves out and why.
// records_push.cpp writes every body from these lists.
#include <array>
#include <string_view>
#include <tuple>

#include "cloud/records_push.h"
#include "models/record_fields.h"

namespace zarem::cloud {

// The widest of the four customer bodies. Its 13 keys and the 3 fields left out below make up the
// 16 customer fields that the two sales bodies and the accountant's patch divide differently.
// Moving an entry moves its key in the JSON, so a new key has to go where the server expects it,
// not simply at the end.
inline constexpr auto kCloudCustomerPushSent = std::tuple{
    sent("name", &CloudCustomerPush::name),
    sent("company_name", &CloudCustomerPush::company_name),
    sent("tax_code", &CloudCustomerPush::tax_code),
    sent("phone", &CloudCustomerPush::phone),
    sent("email", &CloudCustomerPush::email),
    sent("address", &CloudCustomerPush::address),
    sent("note", &CloudCustomerPush::note),
    sent("owner_sales_id", &CloudCustomerPush::owner_sales_id),
    sent("owner_sales_name", &CloudCustomerPush::owner_sales_name),
    sent("credit_limit", &CloudCustomerPush::credit_limit),
    sent("payment_terms_days", &CloudCustomerPush::payment_terms_days),
    sent("extra_contacts", &CloudCustomerPush::extra_contacts),
    sent("updated_at", &CloudCustomerPush::updated_at),
};
// Row ids are each side's own; the server stamps when a row was made.
inline constexpr std::array kCloudCustomerPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// The same order as the full customer push with the two credit terms taken out, which leaves 11
// keys. The owner pair stays because a new customer has to arrive with its salesperson, while the
// sales patch below no longer sends it.
inline constexpr auto kCloudCustomerSalesInsertSent = std::tuple{
    sent("name", &CloudCustomerSalesInsert::name),
    sent("company_name", &CloudCustomerSalesInsert::company_name),
    sent("tax_code", &CloudCustomerSalesInsert::tax_code),
    sent("phone", &CloudCustomerSalesInsert::phone),
    sent("email", &CloudCustomerSalesInsert::email),
    sent("address", &CloudCustomerSalesInsert::address),
    sent("note", &CloudCustomerSalesInsert::note),
    sent("owner_sales_id", &CloudCustomerSalesInsert::owner_sales_id),
    sent("owner_sales_name", &CloudCustomerSalesInsert::owner_sales_name),
    sent("extra_contacts", &CloudCustomerSalesInsert::extra_contacts),
    sent("updated_at", &CloudCustomerSalesInsert::updated_at),
};
// The first three entries match the full push. The credit terms carry a reason of their own,
// NeverForSales, which sets them apart from fields that are merely another role's to change:
// neither sales body has them, on creation or later. 11 sent and 5 left out again give 16.
inline constexpr std::array kCloudCustomerSalesInsertLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_at", NotSent::ServerOwned},
    LeftOut{"credit_limit", NotSent::NeverForSales},
    LeftOut{"payment_terms_days", NotSent::NeverForSales},
};

// An edit by Sales to an existing customer. Compared with the sales insert it drops owner_sales_id
// and owner_sales_name, so an edit carries no owner and cannot hand the customer to someone else
// through this body. Apart from updated_at it shares no key with the accountant's patch, so the
// two roles' edits do not carry each other's columns.
inline constexpr auto kCloudCustomerSalesPatchSent = std::tuple{
    sent("name", &CloudCustomerSalesPatch::name),
    sent("company_name", &CloudCustomerSalesPatch::company_name),
    sent("tax_code", &CloudCustomerSalesPatch::tax_code),
    sent("phone", &CloudCustomerSalesPatch::phone),
    sent("email", &CloudCustomerSalesPatch::email),
    sent("address", &CloudCustomerSalesPatch::address),
    sent("note", &CloudCustomerSalesPatch::note),
    sent("extra_contacts", &CloudCustomerSalesPatch::extra_contacts),
    sent("updated_at", &CloudCustomerSalesPatch::updated_at),
};
// The owner fields are marked OtherRoles here although the sales insert sends them: Sales names
// the owner once, at creation, and not in an edit. The credit terms keep the stricter
// NeverForSales. 9 sent and 7 left out account for the 16 customer fields.
inline constexpr std::array kCloudCustomerSalesPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_at", NotSent::ServerOwned},
    LeftOut{"owner_sales_id", NotSent::OtherRoles},
    LeftOut{"owner_sales_name", NotSent::OtherRoles},
    LeftOut{"credit_limit", NotSent::NeverForSales},
    LeftOut{"payment_terms_days", NotSent::NeverForSales},
};

// Only the credit terms and the time of the change. Because the body lacks the name, contact and
// owner keys altogether, an older local copy of those values is not sent along with a new credit
// limit.
inline constexpr auto kCloudCustomerAccountantPatchSent = std::tuple{
    sent("credit_limit", &CloudCustomerAccountantPatch::credit_limit),
    sent("payment_terms_days", &CloudCustomerAccountantPatch::payment_terms_days),
    sent("updated_at", &CloudCustomerAccountantPatch::updated_at),
};
// The contact and owner fields are listed one by one so that a customer field missing from both
// lists stands out: 3 sent and 13 left out make 16. A contact field added to the full push belongs
// here as OtherRoles, as well as in the two sales lists.
inline constexpr std::array kCloudCustomerAccountantPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_at", NotSent::ServerOwned},
    LeftOut{"name", NotSent::OtherRoles},
    LeftOut{"company_name", NotSent::OtherRoles},
    LeftOut{"tax_code", NotSent::OtherRoles},
    LeftOut{"phone", NotSent::OtherRoles},
    LeftOut{"email", NotSent::OtherRoles},
    LeftOut{"address", NotSent::OtherRoles},
    LeftOut{"note", NotSent::OtherRoles},
    LeftOut{"owner_sales_id", NotSent::OtherRoles},
    LeftOut{"owner_sales_name", NotSent::OtherRoles},
    LeftOut{"extra_contacts", NotSent::OtherRoles},
};

// Suppliers have one body for every write listed here, with no split by role, so the bank details
// and the default VAT rate travel with any change to the name or address. There is no key marked
// omit_when_absent either, so creation and edit use the same 14 keys.
inline constexpr auto kCloudSupplierPushSent = std::tuple{
    sent("name", &CloudSupplierPush::name),
    sent("company_name", &CloudSupplierPush::company_name),
    sent("tax_code", &CloudSupplierPush::tax_code),
    sent("phone", &CloudSupplierPush::phone),
    sent("email", &CloudSupplierPush::email),
    sent("address", &CloudSupplierPush::address),
    sent("payment_terms", &CloudSupplierPush::payment_terms),
    sent("brands_note", &CloudSupplierPush::brands_note),
    sent("note", &CloudSupplierPush::note),
    sent("bank_bin", &CloudSupplierPush::bank_bin),
    sent("bank_account_no", &CloudSupplierPush::bank_account_no),
    sent("bank_account_holder", &CloudSupplierPush::bank_account_holder),
    sent("default_vat_percent", &CloudSupplierPush::default_vat_percent),
    sent("updated_at", &CloudSupplierPush::updated_at),
};
// The same three fields as for a full customer push, for the same reasons. Leaving out cloud_id
// matters on an edit too: which cloud row is meant has to be told outside this body, because no
// key in it is a row id.
inline constexpr std::array kCloudSupplierPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// All 27 keys of a quotation header. The last one, creation_key, is marked omit_when_absent, so an
// ordinary edit produces a body of 26 keys without it rather than a blank key that would overwrite
// or be mistaken for a real one. The approval facts approved_by and approved_at are sent, while
// the review note is not.
inline constexpr auto kCloudQuotePushSent = std::tuple{
    sent("quote_code", &CloudQuotePush::quote_code),
    sent("version", &CloudQuotePush::version),
    sent("customer_id", &CloudQuotePush::customer_id),
    sent("customer_name", &CloudQuotePush::customer_name),
    sent("status", &CloudQuotePush::status),
    sent("issue_date", &CloudQuotePush::issue_date),
    sent("valid_until", &CloudQuotePush::valid_until),
    sent("discount_type", &CloudQuotePush::discount_type),
    sent("discount_value", &CloudQuotePush::discount_value),
    sent("vat_percent", &CloudQuotePush::vat_percent),
    sent("subtotal", &CloudQuotePush::subtotal),
    sent("total_amount", &CloudQuotePush::total_amount),
    sent("column_config", &CloudQuotePush::column_config),
    sent("image_mode", &CloudQuotePush::image_mode),
    sent("inventory_deducted", &CloudQuotePush::inventory_deducted),
    sent("notes", &CloudQuotePush::notes),
    sent("terms", &CloudQuotePush::terms),
    sent("created_by_name", &CloudQuotePush::created_by_name),
    sent("sender_name", &CloudQuotePush::sender_name),
    sent("sender_email", &CloudQuotePush::sender_email),
    sent("sender_phone", &CloudQuotePush::sender_phone),
    sent("response_deadline", &CloudQuotePush::response_deadline),
    sent("lost_reason", &CloudQuotePush::lost_reason),
    sent("approved_by", &CloudQuotePush::approved_by),
    sent("approved_at", &CloudQuotePush::approved_at),
    sent("updated_at", &CloudQuotePush::updated_at),
    sent("creation_key", &CloudQuotePush::creation_key).omit_when_absent(),
};
// The review note is written by the server's approval procedures only.
// The creation key is read apart from the quotation's record, from its own
// column, and only a creation (or its retry) carries it.
inline constexpr std::array kCloudQuotePushDerives = {std::string_view("creation_key")};
// created_by_id stays behind although created_by_name is sent: the name is a text copied along,
// the id is the server's to set. Of the 27 keys sent, creation_key is listed as derived, so 26
// come from the record, and with these 3 the lists account for 29 record fields. Unlike the order
// lists, neither this list nor the one above mentions cloud_id or created_at.
inline constexpr std::array kCloudQuotePushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"internal_review_note", NotSent::ServerOwned},
};

// quote_id ties the line to its quotation and sort_order gives its place. The line has no
// updated_at and no key that may be omitted, so each line is sent with the same 17 keys; its age
// can only be judged from the quotation it belongs to.
inline constexpr auto kCloudQuoteItemPushSent = std::tuple{
    sent("quote_id", &CloudQuoteItemPush::quote_id),
    sent("sort_order", &CloudQuoteItemPush::sort_order),
    sent("catalog_item_id", &CloudQuoteItemPush::catalog_item_id),
    sent("sku", &CloudQuoteItemPush::sku),
    sent("item_name", &CloudQuoteItemPush::item_name),
    sent("unit", &CloudQuoteItemPush::unit),
    sent("quantity", &CloudQuoteItemPush::quantity),
    sent("unit_price", &CloudQuoteItemPush::unit_price),
    sent("cost_price", &CloudQuoteItemPush::cost_price),
    sent("floor_price", &CloudQuoteItemPush::floor_price),
    sent("line_total", &CloudQuoteItemPush::line_total),
    sent("vat_percent", &CloudQuoteItemPush::vat_percent),
    sent("sourcing_status", &CloudQuoteItemPush::sourcing_status),
    sent("price_valid_until", &CloudQuoteItemPush::price_valid_until),
    sent("custom_fields", &CloudQuoteItemPush::custom_fields),
    sent("image_hash", &CloudQuoteItemPush::image_hash),
    sent("note", &CloudQuoteItemPush::note),
};
// Only the local row id stays behind, so a line cannot be recognised on the cloud by that number;
// quote_id and sort_order are what place it. There is no Derives list for this body because,
// unlike the order lines, sort_order counts here as one of the record's own fields.
inline constexpr std::array kCloudQuoteItemPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
};

// Two keys at the end are marked omit_when_absent, so the body has 23 keys when both are present
// and 21 when neither is. They are optional independently of each other: an order can carry a
// creation_key without a quote_version_at. Fields that change as money or stock moves, such as
// paid_amount and status, are all in this full body; the role patches further down exist to send
// fewer of them.
inline constexpr auto kCloudSalesOrderPushSent = std::tuple{
    sent("so_code", &CloudSalesOrderPush::so_code),
    sent("quote_id", &CloudSalesOrderPush::quote_id),
    sent("quote_code", &CloudSalesOrderPush::quote_code),
    sent("customer_id", &CloudSalesOrderPush::customer_id),
    sent("customer_name", &CloudSalesOrderPush::customer_name),
    sent("customer_po_no", &CloudSalesOrderPush::customer_po_no),
    sent("status", &CloudSalesOrderPush::status),
    sent("deposit_required", &CloudSalesOrderPush::deposit_required),
    sent("deposit_paid", &CloudSalesOrderPush::deposit_paid),
    sent("deposit_status", &CloudSalesOrderPush::deposit_status),
    sent("paid_amount", &CloudSalesOrderPush::paid_amount),
    sent("credit_override_by", &CloudSalesOrderPush::credit_override_by),
    sent("credit_override_reason", &CloudSalesOrderPush::credit_override_reason),
    sent("reservation_expires_at", &CloudSalesOrderPush::reservation_expires_at),
    sent("subtotal", &CloudSalesOrderPush::subtotal),
    sent("discount_amount", &CloudSalesOrderPush::discount_amount),
    sent("vat_amount", &CloudSalesOrderPush::vat_amount),
    sent("total_amount", &CloudSalesOrderPush::total_amount),
    sent("note", &CloudSalesOrderPush::note),
    sent("created_by_name", &CloudSalesOrderPush::created_by_name),
    sent("updated_at", &CloudSalesOrderPush::updated_at),
    sent("creation_key", &CloudSalesOrderPush::creation_key).omit_when_absent(),
    sent("quote_version_at", &CloudSalesOrderPush::quote_version_at).omit_when_absent(),
};
// The server's row id and the cloud id that mirrors it are each side's own;
// created_by is the signed-in user the server stamps; the line sums are
// recomputed from the lines wherever they land.
// As for quotations: read from its own column, sent with a creation only.
inline constexpr std::array kCloudSalesOrderPushDerives = {std::string_view("creation_key"),
                                                            std::string_view("quote_version_at")};
// The four tot_ fields are marked Computed because a pushed sum could disagree with the lines it
// was taken from. The count works out as 23 keys less 2 derived, which is 21 record fields, plus
// these 8, giving 29. Both order patches further down have to reach the same 29.
inline constexpr std::array kCloudSalesOrderPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_at", NotSent::ServerOwned},
    LeftOut{"tot_ord", NotSent::Computed},
    LeftOut{"tot_res", NotSent::Computed},
    LeftOut{"tot_del", NotSent::Computed},
    LeftOut{"tot_inv", NotSent::Computed},
};

// The purchasing facts and the payable facts (ap_paid_amount, ap_due_date) travel together here,
// while the two role patches below divide them. With creation_key absent the body shrinks from 13
// keys to 12, and those 12 are exactly the fields taken from the record.
inline constexpr auto kCloudPurchaseOrderPushSent = std::tuple{
    sent("po_code", &CloudPurchaseOrderPush::po_code),
    sent("supplier_id", &CloudPurchaseOrderPush::supplier_id),
    sent("supplier_name", &CloudPurchaseOrderPush::supplier_name),
    sent("status", &CloudPurchaseOrderPush::status),
    sent("order_date", &CloudPurchaseOrderPush::order_date),
    sent("expected_date", &CloudPurchaseOrderPush::expected_date),
    sent("vendor_invoice_no", &CloudPurchaseOrderPush::vendor_invoice_no),
    sent("total_amount", &CloudPurchaseOrderPush::total_amount),
    sent("ap_paid_amount", &CloudPurchaseOrderPush::ap_paid_amount),
    sent("ap_due_date", &CloudPurchaseOrderPush::ap_due_date),
    sent("note", &CloudPurchaseOrderPush::note),
    sent("updated_at", &CloudPurchaseOrderPush::updated_at),
    sent("creation_key", &CloudPurchaseOrderPush::creation_key).omit_when_absent(),
};
// As for sales orders: read from its own column, sent with a creation only.
inline constexpr std::array kCloudPurchaseOrderPushDerives = {std::string_view("creation_key")};
// No Computed entries here, unlike sales orders: total_amount is stored on the record and sent
// with it. 12 record fields sent and 4 left out give 16, the number each of the two purchase-order
// patches must also account for.
inline constexpr std::array kCloudPurchaseOrderPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// sales_order_item_id links the line to the sales-order line it was bought for, and it is the one
// key that may be missing: a line bought for stock, say, has no such link, and its body then has
// 12 keys instead of 13. The other keys are not marked that way, so received_qty and rejected_qty
// belong in the body of a new line as well.
inline constexpr auto kCloudPurchaseOrderItemPushSent = std::tuple{
    sent("po_id", &CloudPurchaseOrderItemPush::po_id),
    sent("sort_order", &CloudPurchaseOrderItemPush::sort_order),
    sent("catalog_item_id", &CloudPurchaseOrderItemPush::catalog_item_id),
    sent("sales_order_item_id", &CloudPurchaseOrderItemPush::sales_order_item_id).omit_when_absent(),
    sent("sku", &CloudPurchaseOrderItemPush::sku),
    sent("item_name", &CloudPurchaseOrderItemPush::item_name),
    sent("unit", &CloudPurchaseOrderItemPush::unit),
    sent("ordered_qty", &CloudPurchaseOrderItemPush::ordered_qty),
    sent("received_qty", &CloudPurchaseOrderItemPush::received_qty),
    sent("rejected_qty", &CloudPurchaseOrderItemPush::rejected_qty),
    sent("unit_cost", &CloudPurchaseOrderItemPush::unit_cost),
    sent("vat_percent", &CloudPurchaseOrderItemPush::vat_percent),
    sent("line_total", &CloudPurchaseOrderItemPush::line_total),
};
// The line's place is sent instead of its local row id.
inline constexpr std::array kCloudPurchaseOrderItemPushDerives = {std::string_view("sort_order")};
// Only the id is left out. Since sort_order is derived, 12 of the 13 keys come from the record,
// and with the id that makes 13 line fields, the same 13 that the quantity patch for these lines
// divides into 6 and 7.
inline constexpr std::array kCloudPurchaseOrderItemPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
};

// status and dispatch_state are both sent and describe one situation in two vocabularies, so they
// have to be filled from the same reading of the note; the dispatch state is not a second value
// that can be edited on its own. The e-invoice fields are part of the full body, though
// Purchasing's patch of a note has no member for them.
inline constexpr auto kCloudDeliveryNotePushSent = std::tuple{
    sent("dn_code", &CloudDeliveryNotePush::dn_code),
    sent("so_id", &CloudDeliveryNotePush::so_id),
    sent("so_code", &CloudDeliveryNotePush::so_code),
    sent("customer_id", &CloudDeliveryNotePush::customer_id),
    sent("customer_name", &CloudDeliveryNotePush::customer_name),
    sent("delivery_date", &CloudDeliveryNotePush::delivery_date),
    sent("receiver_name", &CloudDeliveryNotePush::receiver_name),
    sent("status", &CloudDeliveryNotePush::status),
    sent("dispatch_state", &CloudDeliveryNotePush::dispatch_state),
    sent("einvoice_no", &CloudDeliveryNotePush::einvoice_no),
    sent("einvoice_date", &CloudDeliveryNotePush::einvoice_date),
    sent("note", &CloudDeliveryNotePush::note),
    sent("updated_at", &CloudDeliveryNotePush::updated_at),
    sent("creation_key", &CloudDeliveryNotePush::creation_key).omit_when_absent(),
};
// The dispatch state is the warehouse's reading of the note's status; the
// key is read from its own column and sent with a creation only.
inline constexpr std::array kCloudDeliveryNotePushDerives = {std::string_view("dispatch_state"),
                                                             std::string_view("creation_key")};
// 14 keys less the 2 derived ones are 12 record fields, and these 4 bring the note to 16.
// dispatch_state must not be listed here: it is no record field that was withheld but a key made
// from one.
inline constexpr std::array kCloudDeliveryNotePushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// The counterpart of Purchasing's header patch for the same notes. Both send status,
// dispatch_state, note and updated_at; this one adds the two e-invoice fields where Purchasing's
// adds the delivery date and the receiver. The codes, the order link and the customer are in
// neither, so they are not changed by these patches. As in the full push, dispatch_state has to
// agree with the status sent beside it.
inline constexpr auto kCloudDeliveryNoteAccountantPatchSent = std::tuple{
    sent("status", &CloudDeliveryNoteAccountantPatch::status),
    sent("dispatch_state", &CloudDeliveryNoteAccountantPatch::dispatch_state),
    sent("einvoice_no", &CloudDeliveryNoteAccountantPatch::einvoice_no),
    sent("einvoice_date", &CloudDeliveryNoteAccountantPatch::einvoice_date),
    sent("note", &CloudDeliveryNoteAccountantPatch::note),
    sent("updated_at", &CloudDeliveryNoteAccountantPatch::updated_at),
};

// Two supplier ids are sent and must not be merged: supplier_id comes with supplier_name among the
// parties of the ticket, while vendor_supplier_id stands with the sent date and tracking note of
// the vendor step. Likewise serial_no and swap_serial_no are separate values. Every key except
// creation_key is unmarked, so a later edit sends 27 of the 28 keys, including those of steps the
// ticket has not reached.
inline constexpr auto kCloudRmaTicketPushSent = std::tuple{
    sent("rma_code", &CloudRmaTicketPush::rma_code),
    sent("ticket_type", &CloudRmaTicketPush::ticket_type),
    sent("so_id", &CloudRmaTicketPush::so_id),
    sent("so_code", &CloudRmaTicketPush::so_code),
    sent("dn_id", &CloudRmaTicketPush::dn_id),
    sent("dn_code", &CloudRmaTicketPush::dn_code),
    sent("customer_id", &CloudRmaTicketPush::customer_id),
    sent("customer_name", &CloudRmaTicketPush::customer_name),
    sent("supplier_id", &CloudRmaTicketPush::supplier_id),
    sent("supplier_name", &CloudRmaTicketPush::supplier_name),
    sent("catalog_item_id", &CloudRmaTicketPush::catalog_item_id),
    sent("sku", &CloudRmaTicketPush::sku),
    sent("item_name", &CloudRmaTicketPush::item_name),
    sent("serial_no", &CloudRmaTicketPush::serial_no),
    sent("qty", &CloudRmaTicketPush::qty),
    sent("swap_serial_no", &CloudRmaTicketPush::swap_serial_no),
    sent("status", &CloudRmaTicketPush::status),
    sent("workflow_status", &CloudRmaTicketPush::workflow_status),
    sent("credit_note_amount", &CloudRmaTicketPush::credit_note_amount),
    sent("vendor_ap_credit_amount", &CloudRmaTicketPush::vendor_ap_credit_amount),
    sent("note", &CloudRmaTicketPush::note),
    sent("hold_released", &CloudRmaTicketPush::hold_released),
    sent("closure_outcome", &CloudRmaTicketPush::closure_outcome),
    sent("vendor_supplier_id", &CloudRmaTicketPush::vendor_supplier_id),
    sent("vendor_sent_date", &CloudRmaTicketPush::vendor_sent_date),
    sent("vendor_tracking_note", &CloudRmaTicketPush::vendor_tracking_note),
    sent("updated_at", &CloudRmaTicketPush::updated_at),
    sent("creation_key", &CloudRmaTicketPush::creation_key).omit_when_absent(),
};
// The workflow status is the ticket's status in the server's steps; the
// key is read from its own column and sent with a creation only.
inline constexpr std::array kCloudRmaTicketPushDerives = {std::string_view("workflow_status"),
                                                          std::string_view("creation_key")};
// The same four fields as for orders and delivery notes. Of the 28 keys 2 are derived, which
// leaves 26 record fields; with these 4 the ticket has 30. status stays among the sent fields
// although workflow_status is made from it, because the body carries both.
inline constexpr std::array kCloudRmaTicketPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// ---- Company settings and tombstones ----

inline constexpr auto kCloudCompanySettingsPushSent = std::tuple{
    sent("id", &CloudCompanySettingsPush::id),
    sent("name", &CloudCompanySettingsPush::name),
    sent("tax_code", &CloudCompanySettingsPush::tax_code),
    sent("address", &CloudCompanySettingsPush::address),
    sent("phone", &CloudCompanySettingsPush::phone),
    sent("fax", &CloudCompanySettingsPush::fax),
    sent("email", &CloudCompanySettingsPush::email),
    sent("bank_account", &CloudCompanySettingsPush::bank_account),
    sent("bank_bin", &CloudCompanySettingsPush::bank_bin),
    sent("bank_account_no", &CloudCompanySettingsPush::bank_account_no),
    sent("bank_account_holder", &CloudCompanySettingsPush::bank_account_holder),
    sent("logo_path", &CloudCompanySettingsPush::logo_path),
    sent("quote_prefix", &CloudCompanySettingsPush::quote_prefix),
    sent("so_prefix", &CloudCompanySettingsPush::so_prefix),
    sent("po_prefix", &CloudCompanySettingsPush::po_prefix),
    sent("dn_prefix", &CloudCompanySettingsPush::dn_prefix),
    sent("rma_prefix", &CloudCompanySettingsPush::rma_prefix),
    sent("default_terms", &CloudCompanySettingsPush::default_terms),
    sent("default_custom_columns", &CloudCompanySettingsPush::default_custom_columns),
    sent("export_accent_color", &CloudCompanySettingsPush::export_accent_color),
    sent("export_font_family", &CloudCompanySettingsPush::export_font_family),
    sent("min_margin_pct", &CloudCompanySettingsPush::min_margin_pct),
    sent("sales_max_discount_pct", &CloudCompanySettingsPush::sales_max_discount_pct),
    sent("default_reservation_hours", &CloudCompanySettingsPush::default_reservation_hours),
    sent("credit_control_mode", &CloudCompanySettingsPush::credit_control_mode),
    sent("bank_fee_tolerance_vnd", &CloudCompanySettingsPush::bank_fee_tolerance_vnd),
    sent("quote_qr_include_amount", &CloudCompanySettingsPush::quote_qr_include_amount),
    sent("updated_at", &CloudCompanySettingsPush::updated_at),
};

// A narrower write of the company settings: 11 of the 28 keys of the full push, in the same
// relative order. It covers code prefixes, default terms and columns, export looks and the QR
// choice. The company's identity, bank details, logo, margin and discount limits, reservation
// hours, credit mode and fee tolerance are not in it, and neither is the row id. A setting added
// to the full push is therefore not sent by this body until it is also added here.
inline constexpr auto kCloudCompanySettingsOpsPatchSent = std::tuple{
    sent("quote_prefix", &CloudCompanySettingsOpsPatch::quote_prefix),
    sent("so_prefix", &CloudCompanySettingsOpsPatch::so_prefix),
    sent("po_prefix", &CloudCompanySettingsOpsPatch::po_prefix),
    sent("dn_prefix", &CloudCompanySettingsOpsPatch::dn_prefix),
    sent("rma_prefix", &CloudCompanySettingsOpsPatch::rma_prefix),
    sent("default_terms", &CloudCompanySettingsOpsPatch::default_terms),
    sent("default_custom_columns", &CloudCompanySettingsOpsPatch::default_custom_columns),
    sent("export_accent_color", &CloudCompanySettingsOpsPatch::export_accent_color),
    sent("export_font_family", &CloudCompanySettingsOpsPatch::export_font_family),
    sent("quote_qr_include_amount", &CloudCompanySettingsOpsPatch::quote_qr_include_amount),
    sent("updated_at", &CloudCompanySettingsOpsPatch::updated_at),
};

// A deletion as the synchronisation passes it on: what kind of record, which one, and when it was
// deleted. base_updated_at is the version the deletion was based on; when it is unknown the key is
// dropped, so the body has 3 keys instead of 4 and does not claim a version. entity_type and
// entity_key are needed together, since a key alone does not say which kind of record it belongs
// to.
inline constexpr auto kSyncTombstoneSent = std::tuple{
    sent("entity_type", &SyncTombstone::entity_type),
    sent("entity_key", &SyncTombstone::entity_key),
    sent("deleted_at", &SyncTombstone::deleted_at),
    sent("base_updated_at", &SyncTombstone::base_updated_at).omit_when_absent(),
};

// ---- end of company settings and tombstones ----

// ---- Catalog batches ----
inline constexpr auto kCloudCatalogPushSent = std::tuple{
    sent("sku", &CloudCatalogPush::sku),
    sent("name", &CloudCatalogPush::name),
    sent("category", &CloudCatalogPush::category),
    sent("unit", &CloudCatalogPush::unit),
    sent("cost_price", &CloudCatalogPush::cost_price).omit_when_absent(),
    sent("latest_sourcing_cost", &CloudCatalogPush::latest_sourcing_cost).omit_when_absent(),
    sent("sell_price", &CloudCatalogPush::sell_price),
    sent("floor_price", &CloudCatalogPush::floor_price),
    sent("cost_updated_at", &CloudCatalogPush::cost_updated_at).omit_when_absent(),
    sent("cost_base_updated_at", &CloudCatalogPush::cost_base_updated_at).omit_when_absent(),
    sent("stock_qty", &CloudCatalogPush::stock_qty),
    sent("min_stock_qty", &CloudCatalogPush::min_stock_qty),
    sent("serial_tracked", &CloudCatalogPush::serial_tracked),
    sent("preferred_supplier_id", &CloudCatalogPush::preferred_supplier_id),
    sent("bin_location", &CloudCatalogPush::bin_location),
    sent("custom_fields", &CloudCatalogPush::custom_fields),
    sent("description", &CloudCatalogPush::description),
    sent("image_hash", &CloudCatalogPush::image_hash),
    sent("updated_at", &CloudCatalogPush::updated_at),
    sent("base_updated_at", &CloudCatalogPush::base_updated_at).omit_when_absent(),
};
// The version an edit was made on, and the one a cost change was made on,
// come from the item's change mark, not from the item itself.
inline constexpr std::array kCloudCatalogPushDerives = {std::string_view("base_updated_at"),
                                                        std::string_view("cost_base_updated_at")};
// Reservations and warranty holds follow from the documents and movements
// every installation applies; the cloud keeps its own.
inline constexpr std::array kCloudCatalogPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"reserved_qty", NotSent::Computed},
    LeftOut{"warranty_hold_qty", NotSent::Computed},
};
// ---- end of catalog batches ----

// Sales-order and purchase-order writes of the synchronisation. A role's
// patch leaves every column it may not change to the others; a line patch
// sends only what the server lets a line change once it is up.
inline constexpr auto kCloudSalesOrderAccountantPatchSent = std::tuple{
    sent("deposit_paid", &CloudSalesOrderAccountantPatch::deposit_paid),
    sent("deposit_status", &CloudSalesOrderAccountantPatch::deposit_status),
    sent("paid_amount", &CloudSalesOrderAccountantPatch::paid_amount),
    sent("note", &CloudSalesOrderAccountantPatch::note),
    sent("updated_at", &CloudSalesOrderAccountantPatch::updated_at),
};
// status is left to others while deposit_status is sent, so recording a payment does not move the
// order through its own steps. Here created_by_name is OtherRoles although the full push sends it,
// and created_by_id stays ServerOwned in every sales-order body. 5 sent and 24 left out make the
// 29 order fields. The derived creation_key and quote_version_at are not record fields, so they do
// not appear in this list.
inline constexpr std::array kCloudSalesOrderAccountantPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"so_code", NotSent::OtherRoles},
    LeftOut{"quote_id", NotSent::OtherRoles},
    LeftOut{"quote_code", NotSent::OtherRoles},
    LeftOut{"customer_id", NotSent::OtherRoles},
    LeftOut{"customer_name", NotSent::OtherRoles},
    LeftOut{"customer_po_no", NotSent::OtherRoles},
    LeftOut{"status", NotSent::OtherRoles},
    LeftOut{"deposit_required", NotSent::OtherRoles},
    LeftOut{"credit_override_by", NotSent::OtherRoles},
    LeftOut{"credit_override_reason", NotSent::OtherRoles},
    LeftOut{"reservation_expires_at", NotSent::OtherRoles},
    LeftOut{"subtotal", NotSent::OtherRoles},
    LeftOut{"discount_amount", NotSent::OtherRoles},
    LeftOut{"vat_amount", NotSent::OtherRoles},
    LeftOut{"total_amount", NotSent::OtherRoles},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_by_name", NotSent::OtherRoles},
    LeftOut{"created_at", NotSent::ServerOwned},
    LeftOut{"tot_ord", NotSent::Computed},
    LeftOut{"tot_res", NotSent::Computed},
    LeftOut{"tot_del", NotSent::Computed},
    LeftOut{"tot_inv", NotSent::Computed},
};

// Purchasing moves the order along and may shift the end of its reservation. Its only keys in
// common with the accountant's patch are note and updated_at, so the note is the one piece of
// content that both roles can write; status and the money fields are kept apart.
inline constexpr auto kCloudSalesOrderPurchasingPatchSent = std::tuple{
    sent("status", &CloudSalesOrderPurchasingPatch::status),
    sent("reservation_expires_at", &CloudSalesOrderPurchasingPatch::reservation_expires_at),
    sent("note", &CloudSalesOrderPurchasingPatch::note),
    sent("updated_at", &CloudSalesOrderPurchasingPatch::updated_at),
};
// The mirror of the accountant's list: deposit_paid, deposit_status and paid_amount are left out
// here, while status and reservation_expires_at have moved to the sent side. 4 sent and 25 left
// out make 29. When a field changes hands between the roles, it has to change sides in both pairs
// of lists.
inline constexpr std::array kCloudSalesOrderPurchasingPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"so_code", NotSent::OtherRoles},
    LeftOut{"quote_id", NotSent::OtherRoles},
    LeftOut{"quote_code", NotSent::OtherRoles},
    LeftOut{"customer_id", NotSent::OtherRoles},
    LeftOut{"customer_name", NotSent::OtherRoles},
    LeftOut{"customer_po_no", NotSent::OtherRoles},
    LeftOut{"deposit_required", NotSent::OtherRoles},
    LeftOut{"deposit_paid", NotSent::OtherRoles},
    LeftOut{"deposit_status", NotSent::OtherRoles},
    LeftOut{"paid_amount", NotSent::OtherRoles},
    LeftOut{"credit_override_by", NotSent::OtherRoles},
    LeftOut{"credit_override_reason", NotSent::OtherRoles},
    LeftOut{"subtotal", NotSent::OtherRoles},
    LeftOut{"discount_amount", NotSent::OtherRoles},
    LeftOut{"vat_amount", NotSent::OtherRoles},
    LeftOut{"total_amount", NotSent::OtherRoles},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_by_name", NotSent::OtherRoles},
    LeftOut{"created_at", NotSent::ServerOwned},
    LeftOut{"tot_ord", NotSent::Computed},
    LeftOut{"tot_res", NotSent::Computed},
    LeftOut{"tot_del", NotSent::Computed},
    LeftOut{"tot_inv", NotSent::Computed},
};

// The full body of an order line, used where the line has yet to be placed on its order: it
// carries so_id and sort_order, which the quantity patch below does not. The three progress
// quantities are included, so a line that already has goods reserved or delivered arrives with
// those figures and not with a fresh start.
inline constexpr auto kCloudSalesOrderItemPushSent = std::tuple{
    sent("so_id", &CloudSalesOrderItemPush::so_id),
    sent("sort_order", &CloudSalesOrderItemPush::sort_order),
    sent("catalog_item_id", &CloudSalesOrderItemPush::catalog_item_id),
    sent("sku", &CloudSalesOrderItemPush::sku),
    sent("item_name", &CloudSalesOrderItemPush::item_name),
    sent("unit", &CloudSalesOrderItemPush::unit),
    sent("ordered_qty", &CloudSalesOrderItemPush::ordered_qty),
    sent("reserved_qty", &CloudSalesOrderItemPush::reserved_qty),
    sent("delivered_qty", &CloudSalesOrderItemPush::delivered_qty),
    sent("invoiced_qty", &CloudSalesOrderItemPush::invoiced_qty),
    sent("unit_price", &CloudSalesOrderItemPush::unit_price),
    sent("net_unit_price", &CloudSalesOrderItemPush::net_unit_price),
    sent("estimated_cost_price", &CloudSalesOrderItemPush::estimated_cost_price),
    sent("vat_percent", &CloudSalesOrderItemPush::vat_percent),
    sent("line_total", &CloudSalesOrderItemPush::line_total),
};
// The line's place is sent instead of its local row id; the quotation line
// it came from is this installation's own row.
inline constexpr std::array kCloudSalesOrderItemPushDerives = {std::string_view("sort_order")};
// quote_item_id is left out even though the order header does send quote_id: the link to the
// quotation is kept for the order as a whole, not line by line. 15 keys less the derived
// sort_order are 14 record fields, and these 2 make 16.
inline constexpr std::array kCloudSalesOrderItemPushLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"quote_item_id", NotSent::LocalOnly},
};

// Only how far the line has got. ordered_qty, the prices and line_total are absent, so a stock
// movement can be reported without resending the terms of the sale. No key here names the line or
// its order, so the line has to be identified outside the body. There is no updated_at either.
inline constexpr auto kCloudSoItemQtyPatchSent = std::tuple{
    sent("reserved_qty", &CloudSoItemQtyPatch::reserved_qty),
    sent("delivered_qty", &CloudSoItemQtyPatch::delivered_qty),
    sent("invoiced_qty", &CloudSoItemQtyPatch::invoiced_qty),
};
// so_id is LocalOnly here although the full line body has a key of that name: the patch goes to a
// line that already belongs to its order, and the record's own so_id is a local row number. 3 sent
// and 13 left out cover the same 16 line fields as the full body.
inline constexpr std::array kCloudSoItemQtyPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"so_id", NotSent::LocalOnly},
    LeftOut{"quote_item_id", NotSent::LocalOnly},
    LeftOut{"catalog_item_id", NotSent::OtherRoles},
    LeftOut{"sku", NotSent::OtherRoles},
    LeftOut{"item_name", NotSent::OtherRoles},
    LeftOut{"unit", NotSent::OtherRoles},
    LeftOut{"ordered_qty", NotSent::OtherRoles},
    LeftOut{"unit_price", NotSent::OtherRoles},
    LeftOut{"net_unit_price", NotSent::OtherRoles},
    LeftOut{"estimated_cost_price", NotSent::OtherRoles},
    LeftOut{"vat_percent", NotSent::OtherRoles},
    LeftOut{"line_total", NotSent::OtherRoles},
};

// An edit of an existing purchase order by Purchasing, with the full push's order of keys minus
// po_code, ap_paid_amount and creation_key. The supplier can still be changed, and then
// supplier_id and supplier_name go together so that the name does not lag behind the id.
// ap_paid_amount is missing on purpose of the split: a changed date or total does not carry a paid
// amount with it.
inline constexpr auto kCloudPurchaseOrderPurchasingPatchSent = std::tuple{
    sent("supplier_id", &CloudPurchaseOrderPurchasingPatch::supplier_id),
    sent("supplier_name", &CloudPurchaseOrderPurchasingPatch::supplier_name),
    sent("status", &CloudPurchaseOrderPurchasingPatch::status),
    sent("order_date", &CloudPurchaseOrderPurchasingPatch::order_date),
    sent("expected_date", &CloudPurchaseOrderPurchasingPatch::expected_date),
    sent("vendor_invoice_no", &CloudPurchaseOrderPurchasingPatch::vendor_invoice_no),
    sent("total_amount", &CloudPurchaseOrderPurchasingPatch::total_amount),
    sent("ap_due_date", &CloudPurchaseOrderPurchasingPatch::ap_due_date),
    sent("note", &CloudPurchaseOrderPurchasingPatch::note),
    sent("updated_at", &CloudPurchaseOrderPurchasingPatch::updated_at),
};
// po_code counts as OtherRoles, so the code given at creation is not altered by an edit from
// Purchasing; the accountant's list says the same. 10 sent and 6 left out make the 16
// purchase-order fields.
inline constexpr std::array kCloudPurchaseOrderPurchasingPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"po_code", NotSent::OtherRoles},
    LeftOut{"ap_paid_amount", NotSent::OtherRoles},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// Here the overlap with Purchasing is wider than for sales orders: vendor_invoice_no, ap_due_date,
// note and updated_at are in both patches. Only ap_paid_amount is the accountant's alone. A change
// to how one of the shared fields is merged therefore concerns both roles.
inline constexpr auto kCloudPurchaseOrderAccountantPatchSent = std::tuple{
    sent("vendor_invoice_no", &CloudPurchaseOrderAccountantPatch::vendor_invoice_no),
    sent("ap_paid_amount", &CloudPurchaseOrderAccountantPatch::ap_paid_amount),
    sent("ap_due_date", &CloudPurchaseOrderAccountantPatch::ap_due_date),
    sent("note", &CloudPurchaseOrderAccountantPatch::note),
    sent("updated_at", &CloudPurchaseOrderAccountantPatch::updated_at),
};
// total_amount is left to others while ap_paid_amount is sent, so the amount paid can change
// without restating what is owed. 5 sent and 11 left out again make 16.
inline constexpr std::array kCloudPurchaseOrderAccountantPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"cloud_id", NotSent::LocalOnly},
    LeftOut{"po_code", NotSent::OtherRoles},
    LeftOut{"supplier_id", NotSent::OtherRoles},
    LeftOut{"supplier_name", NotSent::OtherRoles},
    LeftOut{"status", NotSent::OtherRoles},
    LeftOut{"order_date", NotSent::OtherRoles},
    LeftOut{"expected_date", NotSent::OtherRoles},
    LeftOut{"total_amount", NotSent::OtherRoles},
    LeftOut{"created_by_id", NotSent::ServerOwned},
    LeftOut{"created_at", NotSent::ServerOwned},
};

// Wider than the patch of a sales-order line: ordered_qty, unit_cost, vat_percent and line_total
// can still change once the line is on the cloud, not just the received and rejected quantities.
// line_total is sent beside the figures it depends on, so it has to be up to date with them when
// the patch is filled. As an example, 10 ordered at 500 with a total still computed for 8 would
// send a line that contradicts itself.
inline constexpr auto kCloudPoItemQtyPatchSent = std::tuple{
    sent("ordered_qty", &CloudPoItemQtyPatch::ordered_qty),
    sent("received_qty", &CloudPoItemQtyPatch::received_qty),
    sent("rejected_qty", &CloudPoItemQtyPatch::rejected_qty),
    sent("unit_cost", &CloudPoItemQtyPatch::unit_cost),
    sent("vat_percent", &CloudPoItemQtyPatch::vat_percent),
    sent("line_total", &CloudPoItemQtyPatch::line_total),
};
// sales_order_item_id is LocalOnly here, yet the full line body can send a key of that name: the
// link is given when the line is created and is not repeated by a patch. po_id is withheld for the
// same reason as so_id in the sales-order patch. 6 sent and 7 left out make the 13 fields of a
// purchase-order line.
inline constexpr std::array kCloudPoItemQtyPatchLeavesOut = {
    LeftOut{"id", NotSent::LocalOnly},
    LeftOut{"po_id", NotSent::LocalOnly},
    LeftOut{"catalog_item_id", NotSent::OtherRoles},
    LeftOut{"sales_order_item_id", NotSent::LocalOnly},
    LeftOut{"sku", NotSent::OtherRoles},
    LeftOut{"item_name", NotSent::OtherRoles},
    LeftOut{"unit", NotSent::OtherRoles},
};

}  // namespace zarem::cloud
