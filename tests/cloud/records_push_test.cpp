// Golden bytes of every body the cloud client sends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "cloud/records_push.h"
#include "models/json_columns.h"

namespace zarem::cloud {
namespace {

// Turns a failed result into a reported failure and "", so the test carries on to its other bodies
// without reading a missing value.
std::string bytes(const Result<std::string>& r) {
    EXPECT_TRUE(r);
    return r ? *r : std::string();
}

TEST(RecordsPush, Customers) {
    CloudCustomerPush c;
    c.name = "Nguyễn Văn A";
    c.company_name = "Công ty \"Hòa Bình\"";
    c.tax_code = "0101";
    c.note = "dòng 1\ndòng 2\x01";
    c.owner_sales_id = "u1";
    c.credit_limit = 50000000;
    c.payment_terms_days = 30;
    // The contacts are JSON text inside a string member, so their quotes are escaped in the body.
    // Unset, the member is "[]", as in the insert below.
    c.extra_contacts = R"([{"name":"B","role_title":"","phone":"","email":""}])";
    c.updated_at = "2025-03-07T10:00:00Z";
    EXPECT_EQ(bytes(serialize_cloud_customer_push_json(c)),
              R"({"name":"Nguyễn Văn A","company_name":"Công ty \"Hòa Bình\"","tax_code":"0101","phone":"",)"
              R"("email":"","address":"","note":"dòng 1\ndòng 2\u0001","owner_sales_id":"u1",)"
              R"("owner_sales_name":"","credit_limit":50000000,"payment_terms_days":30,)"
              R"("extra_contacts":"[{\"name\":\"B\",\"role_title\":\"\",\"phone\":\"\",\"email\":\"\"}]",)"
              R"("updated_at":"2025-03-07T10:00:00Z"})");

    CloudCustomerSalesInsert s;
    s.name = "A";
    const std::string insert = bytes(serialize_cloud_customer_sales_insert_json(s));
    EXPECT_EQ(insert,
              R"({"name":"A","company_name":"","tax_code":"","phone":"","email":"","address":"","note":"",)"
              R"("owner_sales_id":"","owner_sales_name":"","extra_contacts":"[]","updated_at":""})");
    // The two credit terms must be absent, not 0 or null: a key that is present would carry a
    // value for the column.
    EXPECT_EQ(insert.find("credit_limit"), std::string::npos);
    EXPECT_EQ(insert.find("payment_terms_days"), std::string::npos);
}

// The two patches share no key but updated_at. The sales one leaves out the credit terms and also
// the owner, which the sales insert does send; the accountant one has nothing but the credit
// terms.
TEST(RecordsPush, CustomerPatchesPerRole) {
    CloudCustomerSalesPatch s;
    s.name = "Chị Lan";
    s.company_name = "Công ty Hòa Bình";
    s.phone = "0901 234 567";
    // The serializer does not trim: the leading space stays and the trailing tab is escaped.
    s.note = " ghi chú\t";
    s.updated_at = "2026-03-01T10:00:00Z";
    const std::string sales = bytes(serialize_cloud_customer_sales_patch_json(s));
    EXPECT_EQ(sales,
              R"({"name":"Chị Lan","company_name":"Công ty Hòa Bình","tax_code":"","phone":"0901 234 567",)"
              R"("email":"","address":"","note":" ghi chú\t","extra_contacts":"[]",)"
              R"("updated_at":"2026-03-01T10:00:00Z"})");

    CloudCustomerAccountantPatch a;
    // This is 2^53 + 1, the first positive integer a double cannot hold. Passed through a double
    // it would come out as 9007199254740992, so the check proves that amounts stay 64-bit
    // integers.
    a.credit_limit = 9007199254740993;
    a.payment_terms_days = 45;
    a.updated_at = "2026-03-01T10:00:00Z";
    EXPECT_EQ(bytes(serialize_cloud_customer_accountant_patch_json(a)),
              R"({"credit_limit":9007199254740993,"payment_terms_days":45,"updated_at":"2026-03-01T10:00:00Z"})");
}

TEST(RecordsPush, Suppliers) {
    CloudSupplierPush s;
    s.name = "NCC";
    // The percentage is an integer member and is written 8, not 8.0.
    s.default_vat_percent = 8;
    EXPECT_EQ(bytes(serialize_cloud_supplier_push_json(s)),
              R"({"name":"NCC","company_name":"","tax_code":"","phone":"","email":"","address":"",)"
              R"("payment_terms":"","brands_note":"","note":"","bank_bin":"","bank_account_no":"",)"
              R"("bank_account_holder":"","default_vat_percent":8,"updated_at":""})");
}

// The first comparison pins the whole body with its defaults: the unset customer is null, the
// column list is an empty array and the flag is false.
TEST(RecordsPush, QuoteHeader) {
    CloudQuotePush q;
    q.quote_code = "BG-0001";
    q.version = 2;
    q.customer_name = "Khách";
    q.discount_value = 5;
    q.vat_percent = 10;
    q.subtotal = 1000;
    q.total_amount = 1100;
    EXPECT_EQ(bytes(serialize_cloud_quote_push_json(q)),
              R"({"quote_code":"BG-0001","version":2,"customer_id":null,"customer_name":"Khách","status":"",)"
              R"("issue_date":"","valid_until":"","discount_type":"","discount_value":5,"vat_percent":10,)"
              R"("subtotal":1000,"total_amount":1100,"column_config":[],"image_mode":"",)"
              R"("inventory_deducted":false,"notes":"","terms":"","created_by_name":"","sender_name":"",)"
              R"("sender_email":"","sender_phone":"","response_deadline":"","lost_reason":"",)"
              R"("approved_by":"","approved_at":"","updated_at":""})");
    q.customer_id = 42;
    // A column hidden from export is still sent, with its flag false. The list goes out as a real
    // JSON array, unlike the customer's extra_contacts string.
    q.column_config = {{"bh", "Bảo hành", true}, {"xx", "Ẩn", false}};
    q.inventory_deducted = true;
    const std::string with = bytes(serialize_cloud_quote_push_json(q));
    // The full layout is already pinned above, so these searches look at the changed members
    // alone. The comma after 42 keeps a longer number from matching.
    EXPECT_NE(with.find(R"("customer_id":42,)"), std::string::npos);
    EXPECT_NE(with.find(R"("column_config":[{"key":"bh","label":"Bảo hành","visible_in_export":true},)"
                        R"({"key":"xx","label":"Ẩn","visible_in_export":false}],)"),
              std::string::npos);
    EXPECT_NE(with.find(R"("inventory_deducted":true,)"), std::string::npos);
}

TEST(RecordsPush, QuoteLines) {
    CloudQuoteItemPush line;
    line.quote_id = 7;
    line.sort_order = 1;
    line.sku = "SKU-1";
    line.item_name = "Máy đo";
    line.unit = "cái";
    line.quantity = 2;
    line.unit_price = 100;
    line.line_total = 200;
    // Given out of order on purpose. The keys are written in byte order, B, a, b, because capitals
    // sort before small letters, so the same fields give the same bytes however they were entered.
    line.custom_fields = {{"b", "2"}, {"a", "1"}, {"B", "3"}};
    CloudQuoteItemPush second = line;
    second.sort_order = 2;
    second.catalog_item_id = 9;
    second.quantity = std::numeric_limits<double>::quiet_NaN();
    // With no fields left the member is an empty object, {}, not null or [].
    second.custom_fields.clear();
    // A fraction is written in its shortest form, 0.1, not with the digits of the nearest double.
    second.quantity = 0.1;
    CloudQuoteItemPush third = second;
    third.sort_order = 3;
    // The line stays in the payload with a null quantity; a NaN does not fail the body or drop the
    // line.
    third.quantity = std::nan("");
    // The quote id is sent twice, once as p_quote_id and again in each line from the line's own
    // quote_id. The test sets both to 7.
    ReplaceQuoteItemsRpcPayload payload{7, {line, second, third}};
    // The members the three lines share. In the expected text, adjacent literals join before + is
    // applied, so each piece must close its own line with the right comma.
    const std::string common = R"("sku":"SKU-1","item_name":"Máy đo","unit":"cái",)";
    EXPECT_EQ(bytes(serialize_replace_quote_items_rpc_payload_json(payload)),
              R"({"p_quote_id":7,"p_items":[)"
              R"({"quote_id":7,"sort_order":1,"catalog_item_id":null,)" + common +
                  R"("quantity":2.0,"unit_price":100,"cost_price":0,"floor_price":0,"line_total":200,)"
                  R"("vat_percent":0,"sourcing_status":"","price_valid_until":"",)"
                  R"("custom_fields":{"B":"3","a":"1","b":"2"},"image_hash":"","note":""},)"
              R"({"quote_id":7,"sort_order":2,"catalog_item_id":9,)" + common +
                  R"("quantity":0.1,"unit_price":100,"cost_price":0,"floor_price":0,"line_total":200,)"
                  R"("vat_percent":0,"sourcing_status":"","price_valid_until":"",)"
                  R"("custom_fields":{},"image_hash":"","note":""},)"
              R"({"quote_id":7,"sort_order":3,"catalog_item_id":9,)" + common +
                  R"("quantity":null,"unit_price":100,"cost_price":0,"floor_price":0,"line_total":200,)"
                  R"("vat_percent":0,"sourcing_status":"","price_valid_until":"",)"
                  R"("custom_fields":{},"image_hash":"","note":""}]})");
    // An empty list is still a valid body and sends p_items as [].
    EXPECT_EQ(bytes(serialize_replace_quote_items_rpc_payload_json({5, {}})), R"({"p_quote_id":5,"p_items":[]})");
}

TEST(RecordsPush, SalesAndPurchaseOrders) {
    CloudSalesOrderPush so;
    so.so_code = "DH-1";
    // Set here while customer_id is left unset, so one body shows an optional id both as a number
    // and as null.
    so.quote_id = 3;
    so.total_amount = 9;
    EXPECT_EQ(bytes(serialize_cloud_sales_order_push_json(so)),
              R"({"so_code":"DH-1","quote_id":3,"quote_code":"","customer_id":null,"customer_name":"",)"
              R"("customer_po_no":"","status":"","deposit_required":0,"deposit_paid":0,"deposit_status":"",)"
              R"("paid_amount":0,"credit_override_by":"","credit_override_reason":"",)"
              R"("reservation_expires_at":"","subtotal":0,"discount_amount":0,"vat_amount":0,)"
              R"("total_amount":9,"note":"","created_by_name":"","updated_at":""})");

    CloudPurchaseOrderPush po;
    po.po_code = "PO-1";
    EXPECT_EQ(bytes(serialize_cloud_purchase_order_push_json(po)),
              R"({"po_code":"PO-1","supplier_id":null,"supplier_name":"","status":"","order_date":"",)"
              R"("expected_date":"","vendor_invoice_no":"","total_amount":0,"ap_paid_amount":0,)"
              R"("ap_due_date":"","note":"","updated_at":""})");

    // Starts as a purchase line tied to a sales order line; the copy below drops that link and its
    // catalog item.
    CloudPurchaseOrderItemPush linked;
    linked.po_id = 4;
    linked.sort_order = 1;
    linked.catalog_item_id = 8;
    linked.sales_order_item_id = 12;
    linked.ordered_qty = 3;
    CloudPurchaseOrderItemPush free_line = linked;
    free_line.sort_order = 2;
    free_line.catalog_item_id.reset();
    // The two unset ids are treated differently: catalog_item_id is written as null, while
    // sales_order_item_id loses its key altogether.
    free_line.sales_order_item_id.reset();
    // Both lines end alike from sku onwards, so the expected text differs just in the ids before
    // it.
    const std::string tail =
        R"("sku":"","item_name":"","unit":"","ordered_qty":3.0,"received_qty":0.0,"rejected_qty":0.0,)"
        R"("unit_cost":0,"vat_percent":0,"line_total":0})";
    const std::string lines = bytes(serialize_cloud_po_item_pushes_json({linked, free_line}));
    EXPECT_EQ(lines, R"([{"po_id":4,"sort_order":1,"catalog_item_id":8,"sales_order_item_id":12,)" + tail +
                         R"(,{"po_id":4,"sort_order":2,"catalog_item_id":null,)" + tail + "]");
    const auto parsed = nlohmann::json::parse(lines);
    // Counts the keys apart from the golden text: 13 with the sales order link and 12 without it.
    // A null link would give 13 twice.
    EXPECT_EQ(parsed[0].size(), 13u);
    EXPECT_EQ(parsed[1].size(), 12u);
    EXPECT_EQ(bytes(serialize_cloud_po_item_pushes_json({})), "[]");
}

TEST(RecordsPush, DeliveryNotesAndRmaTickets) {
    // so_id is a plain integer here and goes out as 0 when unset, whereas the ticket's so_id
    // further down is optional and goes out as null.
    CloudDeliveryNotePush dn;
    dn.dn_code = "PX-1";
    EXPECT_EQ(bytes(serialize_cloud_delivery_note_push_json(dn)),
              R"({"dn_code":"PX-1","so_id":0,"so_code":"","customer_id":null,"customer_name":"",)"
              R"("delivery_date":"","receiver_name":"","status":"","dispatch_state":"","einvoice_no":"",)"
              R"("einvoice_date":"","note":"","updated_at":""})");
    // The patch carries six members and none that identify the note, such as dn_code or so_id; the
    // caller has to pick the row by other means.
    CloudDeliveryNoteAccountantPatch patch;
    patch.einvoice_no = "HD-9";
    EXPECT_EQ(bytes(serialize_cloud_delivery_note_accountant_patch_json(patch)),
              R"({"status":"","dispatch_state":"","einvoice_no":"HD-9","einvoice_date":"","note":"","updated_at":""})");

    CloudRmaTicketPush rma;
    rma.rma_code = "RMA-1";
    rma.so_code = "DH-1";
    rma.supplier_name = "NCC";
    // Assigned as an integer but stored as a double, so the body has 1.0.
    rma.qty = 1;
    EXPECT_EQ(bytes(serialize_cloud_rma_ticket_push_json(rma)),
              R"({"rma_code":"RMA-1","ticket_type":"","so_id":null,"so_code":"DH-1","dn_id":null,"dn_code":"",)"
              R"("customer_id":null,"customer_name":"","supplier_id":null,"supplier_name":"NCC",)"
              R"("catalog_item_id":null,"sku":"","item_name":"","serial_no":"","qty":1.0,"swap_serial_no":"",)"
              R"("status":"","workflow_status":"","credit_note_amount":0,"vendor_ap_credit_amount":0,"note":"",)"
              R"("hold_released":false,"closure_outcome":"","vendor_supplier_id":null,"vendor_sent_date":"",)"
              R"("vendor_tracking_note":"","updated_at":""})");
}

// The synchronisation's order writes: each role's patch, a sales order's
// lines and the line quantity patches, byte for byte.
TEST(RecordsPush, OrderPatchesAndLines) {
    // Takes the payment members and the note but no status, whereas the purchasing patch below has
    // status and the reservation time but no amounts.
    CloudSalesOrderAccountantPatch accountant;
    accountant.deposit_paid = 500000;
    accountant.deposit_status = "partial";
    accountant.paid_amount = 700000;
    accountant.note = "Đã thu";
    EXPECT_EQ(bytes(serialize_cloud_sales_order_accountant_patch_json(accountant)),
              R"({"deposit_paid":500000,"deposit_status":"partial","paid_amount":700000,"note":"Đã thu",)"
              R"("updated_at":""})");
    CloudSalesOrderPurchasingPatch purchasing;
    purchasing.status = "delivering";
    purchasing.updated_at = "2027-01-01T08:00:00Z";
    EXPECT_EQ(bytes(serialize_cloud_sales_order_purchasing_patch_json(purchasing)),
              R"({"status":"delivering","reservation_expires_at":"","note":"","updated_at":"2027-01-01T08:00:00Z"})");

    CloudSalesOrderItemPush line;
    line.so_id = 41;
    line.sort_order = 1;
    line.catalog_item_id = 7;
    line.sku = "MAY-01";
    line.item_name = "Máy nén khí";
    line.unit = "Cái";
    // ordered_qty and reserved_qty differ, 2.0 and 1.5, so swapped members would show.
    line.ordered_qty = 2;
    line.reserved_qty = 1.5;
    line.unit_price = 1000000;
    line.net_unit_price = 950000;
    line.estimated_cost_price = 700000;
    line.vat_percent = 10;
    line.line_total = 1900000;
    CloudSalesOrderItemPush second = line;
    second.sort_order = 2;
    // A sales line writes an unset catalog item as null, and it has no key that disappears, so
    // both lines have the same set of keys.
    second.catalog_item_id.reset();
    const std::string tail =
        R"("sku":"MAY-01","item_name":"Máy nén khí","unit":"Cái","ordered_qty":2.0,"reserved_qty":1.5,)"
        R"("delivered_qty":0.0,"invoiced_qty":0.0,"unit_price":1000000,"net_unit_price":950000,)"
        R"("estimated_cost_price":700000,"vat_percent":10,"line_total":1900000})";
    EXPECT_EQ(bytes(serialize_cloud_so_item_pushes_json({line, second})),
              R"([{"so_id":41,"sort_order":1,"catalog_item_id":7,)" + tail +
                  R"(,{"so_id":41,"sort_order":2,"catalog_item_id":null,)" + tail + "]");
    EXPECT_EQ(bytes(serialize_cloud_so_item_pushes_json({})), "[]");
    // The values fill the struct by position: reserved, delivered, invoiced. Three different
    // numbers make a changed member order visible.
    EXPECT_EQ(bytes(serialize_cloud_so_item_qty_patch_json({1, 0.5, 0})),
              R"({"reserved_qty":1.0,"delivered_qty":0.5,"invoiced_qty":0.0})");

    // The two purchase order patches overlap in the invoice number, due date, note and time. Here
    // total_amount is sent and ap_paid_amount is not; in the accountant's it is the other way
    // round.
    CloudPurchaseOrderPurchasingPatch po_purchasing;
    po_purchasing.supplier_id = 5;
    po_purchasing.status = "ordered";
    po_purchasing.total_amount = 3000000;
    EXPECT_EQ(bytes(serialize_cloud_purchase_order_purchasing_patch_json(po_purchasing)),
              R"({"supplier_id":5,"supplier_name":"","status":"ordered","order_date":"","expected_date":"",)"
              R"("vendor_invoice_no":"","total_amount":3000000,"ap_due_date":"","note":"","updated_at":""})");
    CloudPurchaseOrderAccountantPatch po_accountant;
    po_accountant.vendor_invoice_no = "HD-12";
    po_accountant.ap_paid_amount = 1000000;
    EXPECT_EQ(bytes(serialize_cloud_purchase_order_accountant_patch_json(po_accountant)),
              R"({"vendor_invoice_no":"HD-12","ap_paid_amount":1000000,"ap_due_date":"","note":"","updated_at":""})");
    // Also filled by position: ordered, received, rejected, unit cost, VAT, line total. The total
    // is 3 x 450000 = 1350000, with the 8 percent not added.
    EXPECT_EQ(bytes(serialize_cloud_po_item_qty_patch_json({3, 2, 0.25, 450000, 8, 1350000})),
              R"({"ordered_qty":3.0,"received_qty":2.0,"rejected_qty":0.25,"unit_cost":450000,"vat_percent":8,)"
              R"("line_total":1350000})");
}

}  // namespace
}  // namespace zarem::cloud

namespace zarem::cloud {
namespace {

// The bodies are written straight into a string; they must be exactly the
// bytes of the shared compact writer, escapes and invalid UTF-8 included.
TEST(RecordsPush, BytesEqualTheSharedCompactWriter) {
    // The body is parsed and written again by dump_compact, and both texts must match. This
    // catches differences in escapes and number forms without spelling out the expected bytes.
    CloudQuoteItemPush line;
    // The space after \x1f matters in the source: a hex escape runs on through following hex
    // digits, and the e of "end" is one.
    line.sku = "tab\there \"q\" back\\slash \x1f end";
    // C3 opens a two-byte sequence but a space follows, and FF cannot occur in UTF-8 at all.
    line.item_name = "bad \xC3 utf8 \xFF";
    line.unit = "Bảo hành";
    // Very large and very small numbers are where writers differ in the use of exponents; the
    // second line covers the small, negative side with -0.000123.
    line.quantity = 1e21;
    // Keys need escaping as much as values do, so one key holds a quote.
    line.custom_fields = {{"k\"ey", "v\n"}, {"ê", "\x7f"}};
    CloudQuoteItemPush second = line;
    second.quantity = -0.000123;
    second.catalog_item_id = -5;
    // The lowest 64-bit integer has no positive counterpart, so code that negates the number
    // before writing its digits would overflow here.
    const std::string body = *serialize_replace_quote_items_rpc_payload_json({INT64_MIN, {line, second}});
    // ordered_json keeps members as read. The plain json type sorts its keys, and the rewritten
    // text would then differ in order.
    const auto parsed = nlohmann::ordered_json::parse(body);
    EXPECT_EQ(body, dump_compact(parsed));
    // Matching texts alone would not show that these cases were reached, so the tab, the control
    // byte and the replacement character EF BF BD are looked for by themselves.
    EXPECT_NE(body.find("\\t"), std::string::npos);
    EXPECT_NE(body.find("\\u001f"), std::string::npos);
    EXPECT_NE(body.find("\xEF\xBF\xBD"), std::string::npos);  // replaced, not thrown
}

// ---- Company settings and tombstones ----

TEST(RecordsPush, CompanySettingsWholeAndOperational) {
    // The struct is given no id, yet the body opens with "id":1. credit_control_mode is likewise
    // "soft" without being set.
    CloudCompanySettingsPush a;
    a.name = "Công ty \"Zarem\"";
    a.quote_prefix = "BG-";
    a.default_custom_columns = {{"brand", "Hãng", true}};
    a.min_margin_pct = 12.5;
    // Set to a whole number but held as a double, so it is written 10.0; the hours and the VND
    // tolerance are integers and stay 48 and 20000.
    a.sales_max_discount_pct = 10;
    a.default_reservation_hours = 48;
    a.bank_fee_tolerance_vnd = 20000;
    a.quote_qr_include_amount = true;
    a.updated_at = "2026-03-01T10:00:00Z";
    EXPECT_EQ(bytes(serialize_cloud_company_settings_push_json(a)),
              R"({"id":1,"name":"Công ty \"Zarem\"","tax_code":"","address":"","phone":"","fax":"","email":"",)"
              R"("bank_account":"","bank_bin":"","bank_account_no":"","bank_account_holder":"","logo_path":"",)"
              R"("quote_prefix":"BG-","so_prefix":"","po_prefix":"","dn_prefix":"","rma_prefix":"",)"
              R"("default_terms":"","default_custom_columns":[{"key":"brand","label":"Hãng","visible_in_export":true}],)"
              R"("export_accent_color":"","export_font_family":"","min_margin_pct":12.5,)"
              R"("sales_max_discount_pct":10.0,"default_reservation_hours":48,"credit_control_mode":"soft",)"
              R"("bank_fee_tolerance_vnd":20000,"quote_qr_include_amount":true,"updated_at":"2026-03-01T10:00:00Z"})");

    // The operational patch has the prefixes, terms, columns, export look and QR flag. It leaves
    // out the id, company and bank details, margin and discount limits and credit mode, so sending
    // it cannot overwrite those.
    CloudCompanySettingsOpsPatch m;
    m.so_prefix = "DH-";
    m.updated_at = "2026-03-01T10:00:00Z";
    const std::string ops = bytes(serialize_cloud_company_settings_ops_patch_json(m));
    EXPECT_EQ(ops,
              R"({"quote_prefix":"","so_prefix":"DH-","po_prefix":"","dn_prefix":"","rma_prefix":"",)"
              R"("default_terms":"","default_custom_columns":[],"export_accent_color":"","export_font_family":"",)"
              R"("quote_qr_include_amount":false,"updated_at":"2026-03-01T10:00:00Z"})");
    // The counts guard the split between the two bodies: a member added to either one changes its
    // number, 11 or 28, and has to be decided on here.
    EXPECT_EQ(nlohmann::json::parse(ops).size(), 11u);
    EXPECT_EQ(nlohmann::json::parse(bytes(serialize_cloud_company_settings_push_json(a))).size(), 28u);
}

TEST(RecordsPush, TombstonesGoExactlyAsStored) {
    ApplySyncTombstonesRpcPayload p;
    EXPECT_EQ(bytes(serialize_apply_sync_tombstones_rpc_payload_json(p)), R"({"p_tombstones":[]})");
    // The stray spaces and capital S must survive, since a key trimmed or lowercased here would no
    // longer equal the stored one. An empty deletion time is sent as "" too.
    p.p_tombstones = {{" Supplier", "cloud:42 ", "2026-02-01T00:00:00Z"}, {"quote", "BG:\"1\":2", ""}};
    const std::string body = bytes(serialize_apply_sync_tombstones_rpc_payload_json(p));
    EXPECT_EQ(body,
              R"({"p_tombstones":[{"entity_type":" Supplier","entity_key":"cloud:42 ","deleted_at":"2026-02-01T00:00:00Z"},)"
              R"({"entity_type":"quote","entity_key":"BG:\"1\":2","deleted_at":""}]})");
    // Checks the escaped quotes in the key against the shared writer as well as against the
    // literal above.
    EXPECT_EQ(body, dump_compact(nlohmann::ordered_json::parse(body)));
}

// A tombstone that kept the cloud version its row stood on sends it; one of
// an earlier build goes as before.
TEST(RecordsPush, ATombstoneSendsTheVersionItWasMadeOn) {
    ApplySyncTombstonesRpcPayload p;
    // The version is passed on as text, with its half second and +00:00 offset untouched;
    // reformatting it could break a comparison with the stored time. Without a version the key is
    // left out, not sent as null.
    p.p_tombstones = {{"customer", "cloud:7", "2026-02-01T00:00:00Z", "2026-01-10T00:00:00.5+00:00"},
                      {"catalog", "vt-1", "2026-02-01T00:00:00Z", std::nullopt}};
    EXPECT_EQ(bytes(serialize_apply_sync_tombstones_rpc_payload_json(p)),
              R"({"p_tombstones":[{"entity_type":"customer","entity_key":"cloud:7","deleted_at":"2026-02-01T00:00:00Z",)"
              R"("base_updated_at":"2026-01-10T00:00:00.5+00:00"},)"
              R"({"entity_type":"catalog","entity_key":"vt-1","deleted_at":"2026-02-01T00:00:00Z"}]})");
}

// ---- end of company settings and tombstones ----

}  // namespace
}  // namespace zarem::cloud

// ---------------------------------------------------------------------------
// Sourcing requests.

namespace zarem::cloud {
namespace {

TEST(RecordsPush, CreateSourcingRequestBody) {
    // p_quote_item_id is left unset while its neighbours have values, so a null must appear
    // between two numbers without shifting them.
    CreateSourcingRequestRpcPayload p;
    p.p_quote_id = 12;
    p.p_catalog_item_id = 7;
    p.p_sku = "VAN-1";
    p.p_item_name = "Van \"bi\"";
    p.p_unit = "Cái";
    p.p_requested_qty = 2.0;
    p.p_needed_by = "2026-05-01";
    p.p_public_note = "Gấp";
    EXPECT_EQ(bytes(serialize_create_sourcing_request_rpc_payload_json(p)),
              R"({"p_quote_id":12,"p_quote_item_id":null,"p_catalog_item_id":7,"p_sku":"VAN-1",)"
              R"("p_item_name":"Van \"bi\"","p_unit":"Cái","p_requested_qty":2.0,"p_needed_by":"2026-05-01",)"
              R"("p_public_note":"Gấp"})");
    // A default request asks for 1.0, not 0. Its ids are null and its texts blank, and no key is
    // dropped.
    EXPECT_EQ(bytes(serialize_create_sourcing_request_rpc_payload_json({})),
              R"({"p_quote_id":null,"p_quote_item_id":null,"p_catalog_item_id":null,"p_sku":"","p_item_name":"",)"
              R"("p_unit":"","p_requested_qty":1.0,"p_needed_by":"","p_public_note":""})");
}

}  // namespace
}  // namespace zarem::cloud

// --- Account bodies
namespace zarem::cloud {
namespace {

TEST(RecordsPush, AccountBodiesKeepTheirMemberOrderAndThePasswordAsTyped) {
    // name is printed with a failure, so a wrong body can be traced to its row in the table.
    struct Case {
        const char* name;
        std::string got;
        std::string want;
    };
    // These serializers return plain strings, so no unwrapping is needed. The sign-in password has
    // a space at both ends and inner quotes: the spaces must stay, since a trimmed password would
    // be a different one, and the quotes are merely escaped.
    const Case cases[] = {
        {"sign-in", serialize_sign_in_payload_json({"a@x.vn", " mật \"khẩu\" "}),
         R"({"email":"a@x.vn","password":" mật \"khẩu\" "})"},
        {"sign-up", serialize_sign_up_payload_json({"a@x.vn", "123456", {"Nguyễn Văn A"}}),
         R"({"email":"a@x.vn","password":"123456","data":{"full_name":"Nguyễn Văn A"}})"},
        {"sign-up, no name", serialize_sign_up_payload_json({"a@x.vn", "123456", {""}}),
         R"({"email":"a@x.vn","password":"123456","data":{"full_name":""}})"},
        {"recovery", serialize_password_recovery_payload_json({"a@x.vn"}), R"({"email":"a@x.vn"})"},
        {"role", serialize_update_role_payload_json({"purchasing", false}), R"({"role":"purchasing","active":false})"},
        {"own profile", serialize_update_own_profile_payload_json({"Lan", ""}), R"({"full_name":"Lan","phone":""})"},
    };
    // The first check fixes the members and their order; the second holds the same text to the
    // shared writer's spacing and escapes.
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
        EXPECT_EQ(c.got, dump_compact(nlohmann::ordered_json::parse(c.got))) << c.name;
    }
}

}  // namespace
}  // namespace zarem::cloud
