// Changes the server makes by itself when a row is deleted (links cleared on
// the rows that named it) against a whole synchronisation run: an edit not
// yet sent stays the newer one and reaches the cloud, and the cleared link
// reads the same on the cloud and here.
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/supplier_deletion.h"
#include "db/customers.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "sync_online_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

class ServerChangesOnline : public test_online::SyncStepOnline {
protected:
    Actor admin() {
        const CloudSession s = load_cloud_session();
        return Actor{s.role, s.user_id, s.full_name, s.user_email};
    }
    void sync(const char* when) {
        auto run = run_cloud_sync_steps(database, load_cloud_session(), false);
        ASSERT_TRUE(run) << when << ": " << run.error().full_text();
    }
};

TEST_F(ServerChangesOnline, DeletingACustomerKeepsAnUnsentEditOfItsQuotation) {
    sign_in_as(UserRole::Admin);
    exec(database, "INSERT INTO customers (name, updated_at) VALUES ('Công ty Hòa Bình', '2026-03-01T08:00:00Z')");
    exec(database,
         "INSERT INTO quotes (quote_code, version, status, issue_date, notes, customer_id, updated_at) "
         "VALUES ('BG-20260301-001', 1, 'draft', '2026-03-01', 'ghi chú cũ', "
         "(SELECT id FROM customers), '2026-03-01T08:00:00Z')");
    ASSERT_NO_FATAL_FAILURE(sync("first"));
    ASSERT_EQ(cloud_text("SELECT (customer_id IS NOT NULL)::text AS v FROM public.quotes"), "true");

    // The note is typed, then the customer deleted, before the next run.
    exec(database, "UPDATE quotes SET notes = 'ghi chú mới', updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
    ASSERT_TRUE(db::delete_customer(database, admin(), OnlineAccess{true, true},
                                    std::stoll(text_of(database, "SELECT CAST(id AS TEXT) FROM customers"))));
    ASSERT_NO_FATAL_FAILURE(sync("after the edit"));
    ASSERT_NO_FATAL_FAILURE(sync("quiet"));

    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.customers"), "0");
    EXPECT_EQ(cloud_text("SELECT notes AS v FROM public.quotes"), "ghi chú mới");
    EXPECT_EQ(cloud_text("SELECT coalesce(customer_id::text, 'none') AS v FROM public.quotes"), "none");
    EXPECT_EQ(text_of(database, "SELECT notes FROM quotes"), "ghi chú mới");
    EXPECT_EQ(text_of(database, "SELECT coalesce(CAST(customer_id AS TEXT), 'none') FROM quotes"), "none");
}

// Purchasing orders from a supplier the admin's copy holds no order of yet;
// the admin deletes the supplier, and purchasing then sends an edit of its
// order still naming it. The order ends without a supplier everywhere.
TEST_F(ServerChangesOnline, ADeletedSupplierLeavesNoPurchaseOrderNamingIt) {
    sign_in_as(UserRole::Admin);
    exec(database, "INSERT INTO suppliers (name, updated_at) VALUES ('NCC Minh Phát', '2026-03-01T08:00:00Z')");
    ASSERT_NO_FATAL_FAILURE(sync("first"));
    const std::string supplier = cloud_text("SELECT id::text AS v FROM public.suppliers");
    ASSERT_TRUE(project.sql("INSERT INTO public.purchase_orders (po_code, supplier_id, supplier_name, note) "
                            "VALUES ('PO-20260301-001', $1::bigint, 'NCC Minh Phát', 'ghi chú cũ')",
                            json::array({supplier})));

    ASSERT_TRUE(b2b::delete_supplier_in_database(database, admin(),
                                                 std::stoll(text_of(database, "SELECT CAST(id AS TEXT) FROM suppliers"))));
    ASSERT_NO_FATAL_FAILURE(sync("the deletion"));
    ASSERT_TRUE(project.sql("UPDATE public.purchase_orders SET supplier_id = $1::bigint, note = 'ghi chú mới'",
                            json::array({supplier})))
        << "purchasing's edit, sent with the supplier it still holds";
    ASSERT_NO_FATAL_FAILURE(sync("after the edit"));

    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.suppliers"), "0");
    EXPECT_EQ(cloud_text("SELECT coalesce(supplier_id::text, 'none') AS v FROM public.purchase_orders"), "none");
    EXPECT_EQ(cloud_text("SELECT note AS v FROM public.purchase_orders"), "ghi chú mới");
    EXPECT_EQ(text_of(database, "SELECT coalesce(CAST(supplier_id AS TEXT), 'none') FROM purchase_orders"), "none");
    EXPECT_EQ(text_of(database, "SELECT note FROM purchase_orders"), "ghi chú mới");
}

}  // namespace
}  // namespace zarem::cloud
