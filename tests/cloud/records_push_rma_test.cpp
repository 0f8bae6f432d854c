// Golden bytes of the RMA step's own bodies: the Accountant's patch and the
// line array.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cloud/records_push_rma.h"
#include "cloud/sync/rma_push.h"

namespace zarem::cloud {
namespace {

// Unwraps a serializer result. A failed one is reported and becomes "", so the comparison that
// follows fails too instead of reading a value that is not there.
std::string bytes(const Result<std::string>& r) {
    EXPECT_TRUE(r);
    return r ? *r : std::string();
}

TEST(RecordsPushRma, AccountantPatch) {
    CloudRmaTicketAccountantPatch p;
    p.status = "resolved";
    p.workflow_status = "swapped";
    p.credit_note_amount = 1500000;
    // A zero amount is written like any other; the patch does not drop members that hold zero or
    // blank.
    p.vendor_ap_credit_amount = 0;
    p.note = "đã \"bù\" tiền";
    p.hold_released = true;
    p.closure_outcome = "credit_note";
    p.updated_at = "2026-05-01T08:00:00Z";
    EXPECT_EQ(bytes(serialize_cloud_rma_ticket_accountant_patch_json(p)),
              R"({"status":"resolved","workflow_status":"swapped","credit_note_amount":1500000,)"
              R"("vendor_ap_credit_amount":0,"note":"đã \"bù\" tiền","hold_released":true,)"
              R"("closure_outcome":"credit_note","updated_at":"2026-05-01T08:00:00Z"})");
}

TEST(RecordsPushRma, LineArray) {
    CloudRmaTicketItemPush a;
    a.rma_id = 7;
    a.dn_item_id = 31;
    a.catalog_item_id = 4;
    a.sku = "MAY-IN";
    a.item_name = "Máy in\tlaser";
    a.unit = "Cái";
    a.qty = 2.5;
    a.condition = "defective";
    a.unit_refund_price = 990000;
    a.serial_text = "SN1, SN2";
    // Leaves both optional ids and the texts unset. The ids become null and the texts "", so this
    // object has the same ten keys as the first.
    CloudRmaTicketItemPush b;
    b.rma_id = 7;
    b.qty = 1.0;
    b.condition = "good";
    EXPECT_EQ(bytes(serialize_cloud_rma_ticket_item_pushes_json({a, b})),
              R"([{"rma_id":7,"dn_item_id":31,"catalog_item_id":4,"sku":"MAY-IN","item_name":"Máy in\tlaser",)"
              R"("unit":"Cái","qty":2.5,"condition":"defective","unit_refund_price":990000,"serial_text":"SN1, SN2"},)"
              R"({"rma_id":7,"dn_item_id":null,"catalog_item_id":null,"sku":"","item_name":"","unit":"","qty":1.0,)"
              R"("condition":"good","unit_refund_price":0,"serial_text":""}])");
    EXPECT_EQ(bytes(serialize_cloud_rma_ticket_item_pushes_json({})), "[]");
}

// What the records take from a local ticket and line: the supplier only
// on a return to vendor, ids through the maps, quantities positive or 1.
TEST(RecordsPushRma, RecordsFromLocalRows) {
    // Local and cloud ids are kept far apart (1 to 101, 2 to 202, 3 to 303), so an id sent without
    // mapping, or through the wrong map, shows up in the checks.
    const db::IdMap so_ids = {{1, 101}};
    const db::IdMap customer_ids = {{2, 202}};
    const db::IdMap supplier_ids = {{3, 303}};
    // The key is in lower case. The ticket's " MÁY-IN " finds 404 only once it is trimmed and
    // lowercased, the accented Á included.
    const CloudCatalogSkuMap skus = {{"máy-in", 404}};
    RmaPushInput in;
    in.role = UserRole::Admin;
    // The input holds pointers to these maps, so they must outlive both conversions below.
    in.so_ids = &so_ids;
    in.customer_ids = &customer_ids;
    in.supplier_ids = &supplier_ids;
    in.catalog_sku_ids = &skus;

    RmaTicket t;
    t.rma_code = " RMA-1 ";
    t.ticket_type = " RTV ";
    t.so_id = 1;
    // The local delivery note id does not reach the record: 909, passed by the caller as the cloud
    // id, is what comes out.
    t.dn_id = 9;
    t.customer_id = 2;
    t.supplier_id = 3;
    t.supplier_name = " NCC ";
    t.vendor_supplier_id = 3;
    t.sku = " MÁY-IN ";
    // NaN is not a positive quantity, so the record gets 1.0.
    t.qty = std::numeric_limits<double>::quiet_NaN();
    // One local status feeds two members: status becomes "resolved" and workflow_status keeps
    // "swapped".
    t.status = "swapped";
    t.credit_note_amount = 5000;
    // A negative amount is raised to 0, while the 5000 above passes unchanged.
    t.vendor_ap_credit_amount = -1;
    t.hold_released = 1;
    CloudRmaTicketPush r = rma_ticket_push_record(t, in, 909, "2026-01-01T00:00:00Z");
    EXPECT_EQ(r.rma_code, "RMA-1");
    EXPECT_EQ(r.ticket_type, "rtv");
    EXPECT_EQ(r.so_id, 101);
    EXPECT_EQ(r.dn_id, 909);
    EXPECT_EQ(r.customer_id, 202);
    EXPECT_EQ(r.supplier_id, 303);
    EXPECT_EQ(r.supplier_name, "NCC");
    EXPECT_EQ(r.vendor_supplier_id, 303);
    EXPECT_EQ(r.catalog_item_id, 404);
    EXPECT_EQ(r.qty, 1.0);
    EXPECT_EQ(r.status, "resolved");
    EXPECT_EQ(r.workflow_status, "swapped");
    EXPECT_EQ(r.credit_note_amount, 5000);
    EXPECT_EQ(r.vendor_ap_credit_amount, 0);
    EXPECT_TRUE(r.hold_released);

    // The ticket is reused with its supplier and 5000 credit note still set, so the empty supplier
    // and zero amount below come from the conversion, not from blank input.
    t.ticket_type = "warranty_repair";
    t.so_id = 8;  // not in the map
    r = rma_ticket_push_record(t, in, std::nullopt, "x");
    EXPECT_EQ(r.supplier_id, std::nullopt);
    EXPECT_EQ(r.supplier_name, "");
    EXPECT_EQ(r.vendor_supplier_id, 303) << "the vendor a repair went to is kept";
    // Local id 8 has no cloud id, so the link is dropped rather than sent as 8, which could name
    // another order in the cloud.
    EXPECT_EQ(r.so_id, std::nullopt);
    EXPECT_EQ(r.dn_id, std::nullopt);
    EXPECT_EQ(r.credit_note_amount, 0);

    // The patch is built from the finished push record, not from the local ticket, so it takes
    // over values already mapped and limited.
    const CloudRmaTicketAccountantPatch p = rma_ticket_accountant_patch_record(r);
    EXPECT_EQ(p.status, r.status);
    EXPECT_EQ(p.workflow_status, r.workflow_status);
    EXPECT_EQ(p.updated_at, "x");

    RmaTicketItem line;
    line.sku = " máy-in ";
    line.item_name = " Máy in ";
    line.unit = " Cái ";
    // Negative infinity also falls back to 1.0, like NaN on the ticket.
    line.qty = -std::numeric_limits<double>::infinity();
    // A condition of spaces counts as blank and becomes "good".
    line.condition = "  ";
    line.unit_refund_price = -10;
    const CloudRmaTicketItemPush item = rma_ticket_item_push_record(line, 77, std::nullopt, &skus);
    EXPECT_EQ(item.rma_id, 77);
    EXPECT_EQ(item.catalog_item_id, 404);
    EXPECT_EQ(item.sku, "máy-in");
    EXPECT_EQ(item.unit, "Cái");
    EXPECT_EQ(item.qty, 1.0);
    EXPECT_EQ(item.condition, "good");
    EXPECT_EQ(item.unit_refund_price, 0);
}

}  // namespace
}  // namespace zarem::cloud
