// The delivery-note group of the document merge: which pulled notes are
// taken, what a written note stores, and that its lines keep their ids so
// the RMA lines naming them still do.
#include <memory>
#include <string>

#include <optional>

#include <gtest/gtest.h>

#include "db/change_marks.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_context.h"
#include "db/b2b_ops/sync_local/merge_documents/merge_documents.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::db {
namespace {

using test_sync::exec;
using test_sync::text_of;

constexpr const char* kOld = "2026-01-01T00:00:00Z";
constexpr const char* kNew = "2026-03-01T10:00:00Z";

PulledDeliveryNote pulled_note(std::int64_t cloud_id, std::string code, std::int64_t cloud_so_id,
                               std::string updated_at = kNew) {
    PulledDeliveryNote p;
    p.note.id = cloud_id;
    p.note.cloud_id = cloud_id;
    p.note.dn_code = std::move(code);
    p.note.so_id = cloud_so_id;
    p.note.so_code = "SO-1";
    p.note.customer_name = "Công ty Hòa Bình";
    p.note.status = "delivered";
    p.note.created_by_id = "u-1";
    p.note.created_at = "2026-02-01T00:00:00Z";
    p.note.updated_at = std::move(updated_at);
    return p;
}

DeliveryNoteItem pulled_line(std::int64_t cloud_id, std::string sku, double delivered) {
    DeliveryNoteItem l;
    l.id = cloud_id;
    l.sku = std::move(sku);
    l.item_name = "Hàng " + l.sku;
    l.unit = "Bộ";
    l.ordered_qty = 5;
    l.delivered_qty = delivered;
    l.actual_unit_cost = 450000;
    l.serial_numbers = R"(["S1"])";
    return l;
}

class DeliveryNoteMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared = {};
        dir = std::make_unique<test::TempDataDir>();
        shared = test::open_test_database(*dir);
        // One local order on the cloud (40) with three lines; a customer.
        exec(shared,
             "INSERT INTO customers (id, cloud_id, name) VALUES (1, 60, 'Công ty Hòa Bình');"
             "INSERT INTO sales_orders (id, cloud_id, so_code, customer_id, customer_name) VALUES "
             "(1, 40, 'SO-1', 1, 'Công ty Hòa Bình');"
             "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty) VALUES "
             "(1, 1, 'VAN-01', 'Van', 5), (2, 1, 'ONG-02', 'Ống', 5), (3, 1, 'KEP-03', 'Kẹp', 5);"
             "INSERT INTO catalog_items (id, sku, name) VALUES (1, 'VAN-01', 'Van')");
    }

    // Groups 3 and 5 in one transaction, as the merge runs them; the tables
    // group 5 leaves for the groups after it.
    Result<DeliveryNoteMergeTables> merge(const CloudDocumentTables& pulled, bool restrict_to_sales = false) {
        // As the pull runs it: its writes are the sync's own.
        auto db = ZTRY(lock_database_for_sync(shared));
        auto tx = ZTRY(Transaction::immediate(*db));
        DocumentMergeContext ctx{*db, pulled, restrict_to_sales, true, ZTRY(build_document_match_tables(*db, pulled)),
                                 0, {}, {}};
        ZTRY(merge_pulled_sales_order_group(ctx));
        ZTRY(merge_pulled_delivery_note_group(ctx));
        ZTRY(tx.commit());
        processed = ctx.processed;
        return ctx.delivery_notes;
    }

    std::string notes() {
        return text_of(shared,
                       "SELECT COALESCE(group_concat(id || ':' || COALESCE(cloud_id, '-') || ':' || dn_code || ':' || "
                       "so_id || ':' || COALESCE(customer_id, '-') || ':' || status || ':' || created_at, '|'), '') "
                       "FROM (SELECT * FROM delivery_notes ORDER BY id)");
    }
    std::string lines() {
        return text_of(shared,
                       "SELECT COALESCE(group_concat(id || ':' || dn_id || ':' || so_item_id || ':' || sku || ':' || "
                       "delivered_qty || ':' || unit || ':' || actual_unit_cost || ':' || serial_numbers || ':' || "
                       "COALESCE(catalog_item_id, '-'), '|'), '') FROM (SELECT * FROM delivery_note_items ORDER BY id)");
    }

    std::unique_ptr<test::TempDataDir> dir;
    SharedDatabase shared;
    std::uint64_t processed = 0;
};

// A note of this installation not on the cloud yet meets a pulled note of
// its code, order and creator: it is that note only by its creation key
// (both made before keys: by its creator).
TEST_F(DeliveryNoteMergeTest, AnUnsentNoteIsTakenForAPulledRowOnlyByItsKey) {
    struct Case {
        const char* name;
        const char* local_key;  // SQL literal
        std::optional<std::string> pulled_key;
        bool taken;
    };
    const Case cases[] = {
        {"never sent, a row of the same creator made elsewhere with a key", "NULL", "khoa-may-khac-01", false},
        {"never sent, a row of the same creator made before keys", "NULL", std::nullopt, false},
        {"its own creation, whose reply was lost", "'khoa-may-nay-01'", "khoa-may-nay-01", true},
        {"sent with a key, a row of another key", "'khoa-may-nay-01'", "khoa-may-khac-01", false},
        {"made before keys, a row made before keys", "''", std::nullopt, true},
        {"made before keys, a row with a key", "''", "khoa-may-khac-01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        exec(shared, std::string("INSERT INTO delivery_notes (id, dn_code, so_id, so_code, note, created_by_id, "
                                 "created_at, updated_at, creation_key) VALUES (1, 'DN-1', 1, 'SO-1', 'của máy này', "
                                 "'u-1', '2025-12-31', '") +
                         kOld + "', " + c.local_key + ")");
        CloudDocumentTables pulled;
        PulledDeliveryNote p = pulled_note(90, "DN-1", 40);
        p.note.note = "trên Cloud";
        p.creation_key = c.pulled_key;
        pulled.delivery_notes = {p};
        auto tables = merge(pulled);
        ASSERT_TRUE(tables) << tables.error().full_text();
        EXPECT_EQ(text_of(shared, "SELECT COALESCE(CAST(cloud_id AS TEXT), '-') || ':' || note FROM delivery_notes"),
                  c.taken ? "90:trên Cloud" : "-:của máy này");
    }
}

TEST_F(DeliveryNoteMergeTest, WhichPulledNotesAreTaken) {
    exec(shared,
         // Both made before creation keys.
         "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, created_by_id, created_at, updated_at, "
         "creation_key) VALUES "
         "(1, 'DN-1', 1, 'SO-1', 'u-1', '2025-12-31', '" + std::string(kOld) + "', ''), "
         // Another user's note under the same code, not on the cloud yet.
         "(2, 'DN-4', 1, 'SO-1', 'u-2', '2025-12-31', '" + std::string(kOld) + "', '');"
         // Tied to another cloud row: the code decides, the pulled id replaces it.
         "INSERT INTO delivery_notes (id, cloud_id, dn_code, so_id, so_code, created_at, updated_at) VALUES "
         "(5, 80, 'DN-5', 1, 'SO-1', '2025-12-31', '" + std::string(kOld) + "')");
    CloudDocumentTables pulled;
    pulled.delivery_notes = {
        pulled_note(90, "DN-1", 40),  // found by its code: takes the cloud id
        pulled_note(91, "DN-2", 999),  // its order only by code
        pulled_note(92, "DN-3", 998),  // an order not held here
        pulled_note(93, "DN-4", 40),   // another creator's code here
        pulled_note(94, "  ", 40),     // no code
        pulled_note(95, "DN-5", 40),
    };
    pulled.delivery_notes[2].note.so_code = "SO-X";
    auto tables = merge(pulled);
    ASSERT_TRUE(tables) << tables.error().full_text();
    EXPECT_EQ(processed, 3u);
    EXPECT_EQ(notes(),
              "1:90:DN-1:1:1:delivered:2025-12-31|2:-:DN-4:1:-:delivered:2025-12-31|5:95:DN-5:1:1:delivered:"
              "2025-12-31|6:91:DN-2:1:1:delivered:2026-02-01T00:00:00Z")
        << "created_at of an existing note stays";
    EXPECT_EQ(tables->dn_by_cloud_id, (IdMap{{80, 5}, {90, 1}, {91, 6}, {95, 5}}));
    EXPECT_EQ(tables->dn_by_code.at("DN-1"), 1);
    EXPECT_EQ(tables->dn_by_code.at("DN-2"), 6);
    EXPECT_EQ(tables->dn_by_code.at("DN-4"), 2);
    EXPECT_FALSE(tables->dn_by_code.contains("DN-3"));
}

TEST_F(DeliveryNoteMergeTest, InsertDefaults) {
    struct Case {
        bool restrict_to_sales;
        std::int64_t pulled_cost;
        std::int64_t stored_cost;
    };
    const Case cases[] = {{false, 450000, 450000}, {false, -5, 0}, {true, 450000, 0}};
    for (const Case& c : cases) {
        SetUp();
        CloudDocumentTables pulled;
        PulledDeliveryNote p = pulled_note(90, "DN-1", 40);
        p.note.status = "  ";
        p.note.created_at = "";
        p.note.customer_id = 60;
        DeliveryNoteItem l = pulled_line(501, "VAN-01", 2);
        l.unit = " ";
        l.serial_numbers = "";
        l.delivered_qty = -1;
        l.actual_unit_cost = c.pulled_cost;
        DeliveryNoteItem unknown = pulled_line(502, "KHAC-9", 1);  // no such order line: dropped
        unknown.item_name = "Khác";
        p.items = {l, unknown};
        pulled.delivery_notes = {p};
        ASSERT_TRUE(merge(pulled, c.restrict_to_sales));
        EXPECT_EQ(notes(), "1:90:DN-1:1:1:delivered:" + std::string(kNew)) << c.pulled_cost;
        EXPECT_EQ(lines(), "1:1:1:VAN-01:0.0:Cái:" + std::to_string(c.stored_cost) + ":[]:1")
            << c.restrict_to_sales << " " << c.pulled_cost;
    }
}

TEST_F(DeliveryNoteMergeTest, AWrittenNoteKeepsItsLineIdsAndTheReturnsNamingThem) {
    exec(shared,
         "INSERT INTO delivery_notes (id, cloud_id, dn_code, so_id, so_code, updated_at) VALUES "
         "(1, 90, 'DN-1', 1, 'SO-1', '" + std::string(kOld) + "');"
         "INSERT INTO delivery_note_items (id, dn_id, so_item_id, sku, item_name, delivered_qty) VALUES "
         "(10, 1, 1, 'VAN-01', 'Van', 1), (11, 1, 2, 'ONG-02', 'Ống', 1), (12, 1, 3, 'KEP-03', 'Kẹp', 1);"
         "INSERT INTO rma_tickets (id, rma_code, ticket_type) VALUES (1, 'RMA-1', 'customer_return');"
         "INSERT INTO rma_ticket_items (id, rma_id, dn_item_id, sku) VALUES "
         "(1, 1, 11, 'ONG-02'), (2, 1, 12, 'KEP-03'), (3, 1, 10, 'VAN-01')");

    // Pulled in another order, the third line gone from the cloud.
    CloudDocumentTables pulled;
    PulledDeliveryNote p = pulled_note(90, "DN-1", 40);
    p.items = {pulled_line(502, "ONG-02", 4), pulled_line(501, "VAN-01", 3)};
    pulled.delivery_notes = {p};
    auto tables = merge(pulled);
    ASSERT_TRUE(tables) << tables.error().full_text();
    EXPECT_EQ(lines(), "10:1:1:VAN-01:3.0:Bộ:450000:[\"S1\"]:1|11:1:2:ONG-02:4.0:Bộ:450000:[\"S1\"]:-");
    EXPECT_EQ(tables->dn_item_by_cloud_id, (IdMap{{501, 10}, {502, 11}}));
    // The return of the removed line names none; the others still theirs.
    EXPECT_EQ(text_of(shared, "SELECT group_concat(id || ':' || COALESCE(dn_item_id, '-'), '|') FROM "
                              "(SELECT * FROM rma_ticket_items ORDER BY id)"),
              "1:11|2:-|3:10");

    // Pulled again with a new line: the kept lines keep their ids.
    p.note.updated_at = "2026-03-02T10:00:00Z";
    p.items.push_back(pulled_line(503, "KEP-03", 1));
    pulled.delivery_notes = {p};
    tables = merge(pulled);
    ASSERT_TRUE(tables) << tables.error().full_text();
    EXPECT_EQ(text_of(shared, "SELECT group_concat(id, ',') FROM (SELECT id FROM delivery_note_items ORDER BY id)"),
              "10,11,13");
    EXPECT_EQ(tables->dn_item_by_cloud_id, (IdMap{{501, 10}, {502, 11}, {503, 13}}));
    EXPECT_EQ(text_of(shared, "SELECT CAST(dn_item_id AS TEXT) FROM rma_ticket_items WHERE id = 1"), "11");

    // A pulled note with no lines leaves none.
    p.note.updated_at = "2026-03-03T10:00:00Z";
    p.items.clear();
    pulled.delivery_notes = {p};
    ASSERT_TRUE(merge(pulled));
    EXPECT_EQ(lines(), "");
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM rma_ticket_items WHERE dn_item_id IS NOT NULL"), "0");
}

TEST_F(DeliveryNoteMergeTest, ANewerLocalNoteOnlyTakesTheCloudId) {
    exec(shared,
         // Made before creation keys: found by its code.
         "INSERT INTO delivery_notes (id, dn_code, so_id, so_code, note, updated_at, creation_key) VALUES "
         "(1, 'DN-1', 1, 'SO-1', 'sửa ở đây', '2099-01-01T00:00:00Z', '');"
         "INSERT INTO delivery_note_items (id, dn_id, so_item_id, sku, item_name, delivered_qty) VALUES "
         "(10, 1, 1, 'VAN-01', 'Van', 1)");
    test_sync::mark_edited_here(shared, "delivery_notes", "id = 1");  // the newer copy holds an edit made here
    CloudDocumentTables pulled;
    PulledDeliveryNote p = pulled_note(90, "DN-1", 40);
    p.note.note = "trên Cloud";
    p.items = {pulled_line(501, "VAN-01", 5), pulled_line(502, "ONG-02", 5)};
    pulled.delivery_notes = {p};
    auto tables = merge(pulled);
    ASSERT_TRUE(tables) << tables.error().full_text();
    EXPECT_EQ(processed, 1u);
    EXPECT_EQ(text_of(shared, "SELECT cloud_id || ':' || note FROM delivery_notes"), "90:sửa ở đây");
    EXPECT_EQ(lines(), "10:1:1:VAN-01:1.0:Cái:0:[]:-");
    // The RMA group still finds the local line of the pulled one.
    EXPECT_EQ(tables->dn_item_by_cloud_id, (IdMap{{501, 10}}));
    EXPECT_EQ(tables->dn_by_cloud_id, (IdMap{{90, 1}}));
}

TEST_F(DeliveryNoteMergeTest, TheWholeMergeRunsTheGroup) {
    CloudDocumentTables pulled;
    PulledDeliveryNote p = pulled_note(90, "DN-1", 40);
    p.items = {pulled_line(501, "VAN-01", 2)};
    pulled.delivery_notes = {p};
    for (const bool purchasing : {true, false}) {
        SetUp();
        auto n = merge_cloud_documents_into_local(shared, pulled, !purchasing, purchasing);
        ASSERT_TRUE(n) << n.error().full_text();
        EXPECT_EQ(*n, 1u) << purchasing;
        EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM delivery_note_items"), "1") << purchasing;
    }
}

// A note whose cloud id another local note holds cannot be stored: it is set
// aside with its lines, the other notes land, and the local note stays.
TEST_F(DeliveryNoteMergeTest, ANoteThisFileCannotTakeIsSetAsideWithItsLines) {
    exec(shared, "INSERT INTO delivery_notes (id, cloud_id, dn_code, so_id, note, updated_at) VALUES "
                 "(7, 90, 'DN-X', 1, 'của máy này', '2026-01-01T00:00:00Z')");
    const std::string before = text_of(shared, "SELECT dn_code || ':' || cloud_id || ':' || note FROM delivery_notes");
    CloudDocumentTables pulled;
    PulledDeliveryNote clash = pulled_note(90, "DN-1", 40);
    clash.items = {pulled_line(501, "VAN-01", 2)};
    PulledDeliveryNote fine = pulled_note(91, "DN-2", 40);
    fine.items = {pulled_line(502, "VAN-01", 1)};
    pulled.delivery_notes = {clash, fine};
    SetAsideRows set_aside;
    auto n = merge_cloud_documents_into_local(shared, pulled, false, true, &set_aside);
    ASSERT_TRUE(n) << n.error().full_text();
    EXPECT_EQ(*n, 1u);
    EXPECT_EQ(text_of(shared, "SELECT dn_code || ':' || cloud_id || ':' || note FROM delivery_notes WHERE id = 7"),
              before);
    EXPECT_EQ(text_of(shared, "SELECT group_concat(dn_code) FROM delivery_notes WHERE id != 7"), "DN-2");
    EXPECT_EQ(text_of(shared, "SELECT CAST(count(*) AS TEXT) FROM delivery_note_items"), "1");
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(set_aside[0], (SetAsideRow{"Phiếu giao hàng", "DN-1",
                                         "mã Cloud của bảng Phiếu giao hàng đã thuộc về một dòng khác trên máy này"}));
}

}  // namespace
}  // namespace zarem::db
