// The delivery-note bodies the synchronisation builds: their bytes, and the
// values the role rules put in them.
#include "cloud/records_push_delivery.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "cloud/sync/delivery_note_push.h"

namespace zarem::cloud {
namespace {

// The expected strings fix the order of the keys and the form of the numbers: quantities are
// doubles and keep their point (3.0), costs are integers without one. Quotes are escaped, while
// Vietnamese letters go out as plain UTF-8.
TEST(RecordsPushDelivery, Bytes) {
    CloudDeliveryNotePurchasingPatch p{"draft", "pending_dispatch", "2026-03-01", "Anh \"Nam\"", "Giao sáng",
                                       "2026-03-01T08:00:00Z"};
    EXPECT_EQ(*serialize_cloud_delivery_note_purchasing_patch_json(p),
              R"({"status":"draft","dispatch_state":"pending_dispatch","delivery_date":"2026-03-01",)"
              R"("receiver_name":"Anh \"Nam\"","note":"Giao sáng","updated_at":"2026-03-01T08:00:00Z"})");

    // The serial numbers are a JSON list stored as text, so they are sent as a string with inner
    // quotes escaped, not as an array.
    EXPECT_EQ(*serialize_cloud_dn_item_qty_patch_json({1.5, "[\"S1\"]", 250000}),
              R"({"returned_qty":1.5,"serial_numbers":"[\"S1\"]","actual_unit_cost":250000})");
    // A cost without a value drops its key from the patch altogether; it is not sent as null or 0.
    EXPECT_EQ(*serialize_cloud_dn_item_qty_patch_json({0.0, "[]", std::nullopt}),
              R"({"returned_qty":0.0,"serial_numbers":"[]"})");

    // In a new line, by contrast, an empty optional is sent as null, so each object in the list
    // carries the same keys.
    CloudDeliveryNoteItemPush a{7, 41, std::nullopt, 1, "MAY-01", "Máy nén khí", "Cái", 3.0, 2.0, 0.0, 650000, "[]"};
    CloudDeliveryNoteItemPush b{7, std::nullopt, 9, 2, "", "—", "Bộ", 1.0, 1.0, 0.5, 0, "[\"X\"]"};
    EXPECT_EQ(*serialize_cloud_dn_item_pushes_json({a, b}),
              R"([{"dn_id":7,"so_item_id":41,"catalog_item_id":null,"sort_order":1,"sku":"MAY-01",)"
              R"("item_name":"Máy nén khí","unit":"Cái","ordered_qty":3.0,"delivered_qty":2.0,"returned_qty":0.0,)"
              R"("actual_unit_cost":650000,"serial_numbers":"[]"},)"
              R"({"dn_id":7,"so_item_id":null,"catalog_item_id":9,"sort_order":2,"sku":"","item_name":"—",)"
              R"("unit":"Bộ","ordered_qty":1.0,"delivered_qty":1.0,"returned_qty":0.5,"actual_unit_cost":0,)"
              R"("serial_numbers":"[\"X\"]"}])");
    EXPECT_EQ(*serialize_cloud_dn_item_pushes_json({}), "[]");
}

// The local line is cleaned before it is sent. Blanks around the serials are trimmed, and blank
// serials become "[]". A negative quantity becomes 0.0, and so does NaN, which JSON cannot
// express. A cost of 0 or less counts as unknown and leaves its key out.
TEST(DeliveryNotePushRecords, LineQuantities) {
    struct Case {
        double returned;
        std::string serials;
        std::int64_t cost;
        std::string expected;
    };
    const Case cases[] = {
        {2.0, " [\"A\"] ", 900, R"({"returned_qty":2.0,"serial_numbers":"[\"A\"]","actual_unit_cost":900})"},
        {-1.0, "  ", 0, R"({"returned_qty":0.0,"serial_numbers":"[]"})"},
        {std::nan(""), "[]", -5, R"({"returned_qty":0.0,"serial_numbers":"[]"})"},
    };
    for (const Case& c : cases) {
        DeliveryNoteItem line;
        line.returned_qty = c.returned;
        line.serial_numbers = c.serials;
        line.actual_unit_cost = c.cost;
        EXPECT_EQ(*serialize_cloud_dn_item_qty_patch_json(dn_item_qty_patch_record(line)), c.expected) << c.serials;
    }
}

// Purchasing creates without e-invoice data and never as invoiced; the
// other writers send the note as it is here.
TEST(DeliveryNotePushRecords, CreationByRole) {
    struct Case {
        UserRole role;
        const char* status;
        const char* sent_status;
        const char* sent_dispatch;
        const char* einvoice;
    };
    // Status is trimmed and compared without regard to case, so " Invoiced " from Purchasing is
    // recognised and lowered to delivered. A blank status is sent as delivered. A note waiting for
    // dispatch is split in two: status says draft and only dispatch_state says pending_dispatch.
    const Case cases[] = {
        {UserRole::Admin, "invoiced", "invoiced", "invoiced", "HD-1"},
        {UserRole::Manager, "  ", "delivered", "delivered", "HD-1"},
        {UserRole::Purchasing, " Invoiced ", "delivered", "delivered", ""},
        {UserRole::Purchasing, "cancelled", "cancelled", "cancelled", ""},
        {UserRole::Admin, "pending_dispatch", "draft", "pending_dispatch", "HD-1"},
    };
    // The maps lead from local ids to cloud ids, so order 1 is sent as 70. An id that is not in
    // its map has no cloud counterpart yet.
    db::IdMap so_ids{{1, 70}};
    db::IdMap customer_ids{{5, 80}};
    for (const Case& c : cases) {
        DeliveryNote n;
        n.dn_code = " DN-1 ";
        n.so_id = 1;
        n.customer_id = 6;  // not on the cloud: null
        n.status = c.status;
        n.einvoice_no = " HD-1 ";
        n.einvoice_date = "2026-03-02";
        DeliveryNotePushInput in;
        in.role = c.role;
        in.so_ids = &so_ids;
        in.customer_ids = &customer_ids;
        const CloudDeliveryNotePush r = delivery_note_push_record(n, in, "T");
        EXPECT_EQ(r.dn_code, "DN-1");
        EXPECT_EQ(r.so_id, 70);
        EXPECT_FALSE(r.customer_id);
        EXPECT_EQ(r.status, c.sent_status) << c.status;
        EXPECT_EQ(r.dispatch_state, c.sent_dispatch) << c.status;
        EXPECT_EQ(r.einvoice_no, c.einvoice) << c.status;
        // The date goes with the number: without an invoice number it is emptied, even though the
        // local note has one.
        EXPECT_EQ(r.einvoice_date, std::string(c.einvoice).empty() ? "" : "2026-03-02") << c.status;
    }
}

TEST(DeliveryNotePushRecords, PurchasingStatus) {
    struct Case {
        const char* local;
        const char* cloud_status;
        const char* cloud_dispatch;
        const char* expected;
    };
    // The rows follow an order of precedence. An invoiced cloud note stays invoiced, even against
    // a local cancellation. Otherwise a local cancelled or delivered goes through. Any other local
    // status yields to the cloud's, so a local invoiced leaves pending_dispatch in place, and a
    // local pending_dispatch does not pull a delivered note back.
    const Case cases[] = {
        {"delivered", "draft", "", "delivered"},
        {" DELIVERED ", "delivered", " Pending_Dispatch ", "delivered"},
        {"draft", "draft", "pending_dispatch", "pending_dispatch"},
        {"invoiced", "draft", "pending_dispatch", "pending_dispatch"},
        {"cancelled", "draft", "pending_dispatch", "cancelled"},
        {"cancelled", "delivered", "delivered", "cancelled"},
        {"cancelled", "Invoiced", "invoiced", "invoiced"},
        {"delivered", "invoiced", "invoiced", "invoiced"},
        {"pending_dispatch", "delivered", "delivered", "delivered"},
        {"delivered", "", "", "delivered"},
    };
    for (const Case& c : cases) {
        CloudDeliveryNoteRow row;
        row.status = c.cloud_status;
        row.dispatch_state = c.cloud_dispatch;
        EXPECT_EQ(delivery_note_purchasing_status(c.local, row), c.expected)
            << c.local << " / " << c.cloud_status << " / " << c.cloud_dispatch;
    }
}

TEST(DeliveryNotePushRecords, AccountantEInvoice) {
    struct Case {
        const char* local;
        const char* cloud;
        const char* cloud_status;
        const char* sent_status;  // "" when nothing is sent
        const char* sent_number;
    };
    // Something is sent in two situations only. A local number is sent when the cloud has none,
    // and the note becomes invoiced. An empty local number withdraws the cloud's when the note is
    // invoiced there, and it returns to delivered. A different number already on the cloud is not
    // overwritten.
    const Case cases[] = {
        {" HD-1 ", "", "delivered", "invoiced", "HD-1"},
        {"HD-1", "HD-2", "invoiced", "", ""},
        {"", "HD-2", "invoiced", "delivered", ""},
        {"", "HD-2", "delivered", "", ""},
        {"", "", "invoiced", "", ""},
    };
    for (const Case& c : cases) {
        DeliveryNote n;
        n.einvoice_no = c.local;
        n.einvoice_date = "2026-03-02";
        n.note = " ghi chú ";
        CloudDeliveryNoteRow row;
        row.einvoice_no = c.cloud;
        row.status = c.cloud_status;
        const auto p = delivery_note_accountant_patch_record(n, row, "T");
        const std::string name = std::string(c.local) + "/" + c.cloud + "/" + c.cloud_status;
        // An empty expected status means no patch at all, and the loop must move on before p is
        // dereferenced.
        if (std::string(c.sent_status).empty()) {
            EXPECT_FALSE(p) << name;
            continue;
        }
        ASSERT_TRUE(p) << name;
        EXPECT_EQ(p->status, c.sent_status) << name;
        EXPECT_EQ(p->dispatch_state, c.sent_status) << name;
        EXPECT_EQ(p->einvoice_no, c.sent_number) << name;
        // Withdrawing the number clears the date as well, although the local note still holds one.
        EXPECT_EQ(p->einvoice_date, std::string(c.sent_number).empty() ? "" : "2026-03-02") << name;
        EXPECT_EQ(p->note, "ghi chú") << name;
    }
}

}  // namespace
}  // namespace zarem::cloud
