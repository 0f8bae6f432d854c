// The statement after the push steps: reservation movements of documents on
// the cloud are marked synced, those of documents still waiting are not,
// and releases of sales orders are told by the company's own order prefix.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "cloud/sync/rpc_calls.h"
#include "db/b2b_ops/sync_local/push_snapshots.h"
#include "db/b2b_ops/sync_local/reservation_marks.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;

TEST(ReservationStep, MarksTheMovementsOfDocumentsOnTheCloud) {
    test::TempDataDir dir;
    auto shared = test::open_test_database(dir);
    exec(shared, "INSERT INTO quotes (id, quote_code, version, issue_date, cloud_id) VALUES "
                 "(1, 'BG-1', 1, '2027-01-01', NULL), (2, 'BG-2', 0, '2027-01-01', NULL)");
    exec(shared, "INSERT INTO sales_orders (so_code, cloud_id, updated_at) VALUES "
                 "('DH-1', 41, ''), ('DH-2', NULL, ''), ('SO-9', 42, '')");
    struct Case {
        const char* type;
        const char* reference;
        const char* note;
        const char* synced_after;
    };
    const Case cases[] = {
        {"quote_reserve", "BG-1.1", "", "0"},   // its quotation is not on the cloud yet
        {"quote_reserve", " BG-2.0 ", "", "1"},  // the waiting quotation is BG-2.1: version 0 reads as 1
        {"quote_reserve", "DH-2", "", "0"},     // its order is not on the cloud yet
        {"quote_reserve", "DH-1", "", "1"},
        // Releases: an order reference under the company's own prefix.
        {"quote_release", "DH-1", "", "1"},
        {"quote_release", " dh-7 ", "", "1"},  // the prefix, not a known order
        {"quote_release", "DH-2", "", "0"},    // its order still waits
        {"quote_release", "SO-9", "", "1"},
        {"quote_release", "", "Giải phóng giữ chỗ theo đơn", "1"},
        {"quote_release", "BG-1.1", "Hết hạn báo giá", "0"},  // a quotation's: posted as a movement
        {"in", "DH-1", "", "0"},
    };
    for (const Case& c : cases) {
        exec(shared, std::string("INSERT INTO inventory_movements (item_name, movement_type, qty_delta, stock_after, "
                                 "reference_code, note, created_at, synced) VALUES ('Máy', '") +
                         c.type + "', 1, 1, '" + c.reference + "', '" + c.note + "', '2027-01-01', 0)");
    }
    const auto codes = db::load_local_so_codes(shared);
    ASSERT_TRUE(codes);
    auto marked = db::mark_reservation_movements_of_cloud_documents(shared, [&](const db::InventoryMovement& m) {
        return is_sales_order_reservation_movement(m, *codes, "dh-");
    });
    ASSERT_TRUE(marked) << marked.error().full_text();
    int expected = 0;
    int id = 0;
    for (const Case& c : cases) {
        ++id;
        expected += std::string(c.synced_after) == "1";
        EXPECT_EQ(text_of(shared, "SELECT CAST(synced AS TEXT) FROM inventory_movements WHERE id = " + std::to_string(id)),
                  c.synced_after)
            << c.type << " " << c.reference << " " << c.note;
    }
    EXPECT_EQ(*marked, expected);
}

}  // namespace
}  // namespace zarem::cloud
