/*
 * Checks when a supplier may be deleted and what the deletion leaves behind, from the refusal
 * texts up to the dialog and the database call. A dialog test opens a view on a temporary offline
 * database, waits for its load, opens the dialog and waits for its reference check before it looks
 * at the state. Results of background work arrive through the event loop, so the tests pump it
 * while they wait, and notices are collected through the view's hooks. References are counted for
 * the dialog and again at the deletion, and the tests change the data in between.
 */
#include "ui/procurement/supplier_delete_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/b2b_ops/supplier_deletion.h"
#include "db/suppliers.h"
#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/procurement/procurement_view.h"

namespace zarem::ui::procurement {
namespace {

// Pumps the Qt event loop on the test's own thread, so that results posted by background work are
// delivered during the wait. The condition is called many times and should have no side effects.
// The last call gives the result, so a condition met just at the time limit still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 4000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

Actor actor_of(UserRole role) {
    Actor a;
    a.role = role;
    return a;
}
Actor admin() { return actor_of(UserRole::Admin); }
Actor purchasing() { return actor_of(UserRole::Purchasing); }

TEST(SupplierDeleteTexts, BothRefusalsNameEachCountInOrder) {
    struct Case {
        // Filled by position: purchase orders, payments, RMA tickets, quote requests. {2, 0, 0, 1}
        // is two orders and one request, so reordering the members would put the numbers under the
        // wrong labels.
        b2b::SupplierReferenceCounts counts;
        std::optional<std::string> dialog;
        std::optional<std::string> action;
    };
    // Counts of 0 are left out of the text, and all zeros give nullopt, which means that nothing
    // blocks. The dialog and the action word the same counts differently, so each has its own
    // expected text.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt},
        {{2, 0, 0, 1},
         "Không thể xóa nhà cung cấp vì còn chứng từ tham chiếu: 2 Đơn mua hàng (PO) · 1 Yêu cầu hỏi giá (Sourcing).",
         "Không thể xóa nhà cung cấp vì đang có dữ liệu liên kết: 2 đơn mua hàng (PO), 1 yêu cầu hỏi giá. Vui lòng giữ "
         "nguyên để bảo toàn lịch sử đối chiếu công nợ."},
        {{0, 3, 1, 0},
         "Không thể xóa nhà cung cấp vì còn chứng từ tham chiếu: 3 Chứng từ chi trả (AP) · 1 Phiếu trả hãng / bảo hành "
         "(RMA/RTV).",
         "Không thể xóa nhà cung cấp vì đang có dữ liệu liên kết: 3 chứng từ thanh toán AP, 1 phiếu RMA / RTV. Vui lòng "
         "giữ nguyên để bảo toàn lịch sử đối chiếu công nợ."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(supplier_reference_block_text(c.counts), c.dialog);
        EXPECT_EQ(b2b::supplier_delete_block_message(c.counts), c.action);
    }
}

class SupplierDeleteTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        // Each supplier has its part: 1 has no references, 2 is the one with a cloud id, 3 is tied
        // by the ticket's vendor_supplier_id and 4 by the partner_id of a voided payment.
        ASSERT_TRUE(exec("INSERT INTO suppliers (id, cloud_id, name, company_name) VALUES "
                         "(1, NULL, 'A', 'Công ty Một'), (2, 77, 'B', 'Công ty Hai'), (3, NULL, 'C', 'Công ty Ba'),"
                         "(4, NULL, 'D', 'Công ty Bốn');"
                         "INSERT INTO rma_tickets (id, rma_code, ticket_type, vendor_supplier_id) VALUES (1, 'RMA-1', 'rtv', 3);"
                         "INSERT INTO payment_records (id, direction, ref_type, ref_id, partner_id, amount, status) "
                         "VALUES (1, 'ap', 'purchase_order', 9, 4, 100, 'void');"));
    }
    // Runs before the members are destroyed, so no pool task is still at work when the database
    // and its directory go.
    void TearDown() override { background_pool().waitForDone(); }
    bool exec(const char* sql) {
        auto db = db::lock_database(database);
        return db && db->connection().exec(sql).has_value();
    }
    // Gives -1 for a failed lock, a failed query or a missing value, so an error cannot pass for a
    // count of 0.
    std::int64_t count(const char* sql) {
        auto db = db::lock_database(database);
        if (!db) return -1;
        auto n = db->connection().query_i64(sql);
        return n && *n ? **n : -1;
    }
    // The hooks capture the fixture, so the view must not outlive it, and they are set before
    // show() so that no notice is missed. EXPECT is used because ASSERT does not compile in a
    // function that returns a value.
    std::unique_ptr<ProcurementView> make(UserRole role) {
        auto v = std::make_unique<ProcurementView>(database, role, nullptr);
        v->hooks.notify_success = [this](const QString& t) { successes.push_back(t); };
        v->hooks.notify_error = [this](const QString& t) { errors.push_back(t); };
        v->set_procurement_tab(3);
        v->show();
        EXPECT_TRUE(wait_until([&] { return v->loaded; }));
        return v;
    }
    // Until checking turns false the reference counts are not settled, so blocked() is worth
    // reading only after this wait. The result can be null, and callers test it first.
    SupplierDeleteDialog* opened(ProcurementView& v, const char* name, std::int64_t id) {
        auto* d = open_supplier_delete_dialog(v, name, id);
        EXPECT_NE(d, nullptr);
        if (d) { EXPECT_TRUE(wait_until([&] { return !d->state().checking; })); }
        return d;
    }

    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "xoa.db", StorageMode::Offline);
    std::vector<QString> successes, errors;
};

TEST_F(SupplierDeleteTest, AnRtvVendorAndVoidedPaymentsBlockTheDialog) {
    auto v = make(UserRole::Manager);
    struct Case {
        std::int64_t id;
        const char* text;
    };
    // Each text names a single count of 1, which shows that a payment with status 'void' is still
    // counted and that being the vendor on a ticket is enough.
    for (const Case c : {Case{3, "Không thể xóa nhà cung cấp vì còn chứng từ tham chiếu: 1 Phiếu trả hãng / bảo hành "
                                 "(RMA/RTV)."},
                         Case{4, "Không thể xóa nhà cung cấp vì còn chứng từ tham chiếu: 1 Chứng từ chi trả (AP)."}}) {
        // A QPointer turns null when its dialog is deleted, so the check after
        // confirm_supplier_delete() can tell whether the dialog is still there without touching
        // freed memory.
        QPointer<SupplierDeleteDialog> d = opened(*v, "X", c.id);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->blocked());
        auto* ok = d->findChild<QAbstractButton*>("sup-del-ok");
        ASSERT_NE(ok, nullptr);
        EXPECT_FALSE(ok->isEnabled());
        ASSERT_TRUE(d->state().reference_counts.has_value());
        EXPECT_EQ(supplier_reference_block_text(*d->state().reference_counts), std::optional<std::string>(c.text));
        EXPECT_TRUE(wait_until([&] { return d->findChild<QWidget*>("sup-del-blocked") != nullptr; })) << c.id;
        d->confirm_supplier_delete();  // blocked: nothing happens
        EXPECT_TRUE(d);
        d->close();
    }
    // A deletion started in spite of the block would still be running in the pool. Waiting for it
    // keeps the count from being read too early and showing 4 by luck.
    background_pool().waitForDone();
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers"), 4);
}

TEST_F(SupplierDeleteTest, DeletingWritesOneTombstoneOnlyWithACloudIdAndAReferenceAddedAfterTheCheckStillBlocks) {
    auto v = make(UserRole::Admin);
    // A cloud row: the tombstone once, refreshed, synced 0.
    ASSERT_TRUE(exec("INSERT INTO deleted_records (entity_type, entity_key, deleted_at, synced) "
                     "VALUES ('supplier', 'cloud:77', '2020-01-01T00:00:00Z', 1);"));
    // Supplier 2 has cloud_id 77, which gives the key 'cloud:77' of the tombstone put in above as
    // already synced.
    QPointer<SupplierDeleteDialog> d = opened(*v, "Công ty Hai", 2);
    ASSERT_TRUE(d);
    ASSERT_FALSE(d->blocked());
    auto* text = d->findChild<QLabel*>("sup-del-confirm-text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Nhà cung cấp \"Công ty Hai\" không còn chứng từ tham chiếu. Bạn có chắc "
                                           "chắn muốn xóa khỏi cơ sở dữ liệu cục bộ?"));
    QTest::mouseClick(d->findChild<QAbstractButton*>("sup-del-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !successes.empty(); }));
    EXPECT_EQ(successes.back(), QStringLiteral("Đã xóa nhà cung cấp \"Công ty Hai\"."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE id = 2"), 0);
    // The old tombstone must come back to synced 0 with a new time. The count over the whole table
    // that follows shows that it was renewed and no second one added.
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records WHERE entity_type = 'supplier' AND entity_key = 'cloud:77' "
                    "AND synced = 0 AND deleted_at <> '2020-01-01T00:00:00Z'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 1);
    // No cloud id: no tombstone.
    d = opened(*v, "Công ty Một", 1);
    // The check has to be over, with nothing found, before the order is inserted; otherwise the
    // dialog itself could see the order and block.
    ASSERT_TRUE(d && !d->blocked());
    // A purchase order added after the check: the deletion counts again and refuses.
    ASSERT_TRUE(exec("INSERT INTO purchase_orders (id, po_code, supplier_id, status) VALUES (5, 'PO-5', 1, 'draft');"));
    d->confirm_supplier_delete();
    ASSERT_TRUE(wait_until([&] { return !errors.empty(); }));
    // The dialog's own prefix comes first, then the action's refusal for a count of one order. The
    // repeated words are part of the expected text.
    EXPECT_EQ(errors.back(),
              QStringLiteral("Không thể xóa nhà cung cấp: Không thể xóa nhà cung cấp vì đang có dữ liệu liên kết: 1 "
                             "đơn mua hàng (PO). Vui lòng giữ nguyên để bảo toàn lịch sử đối chiếu công nợ."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE id = 1"), 1);
    // Frees supplier 1 again, so that the direct call below can delete it.
    ASSERT_TRUE(exec("DELETE FROM purchase_orders;"));
    // Without a cloud id the row goes and nothing is added to the tombstones.
    ASSERT_TRUE(b2b::delete_supplier_in_database(database, admin(), 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE id = 1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM deleted_records"), 1);
    // Already gone: no error. A role without the right: refused, nothing written.
    EXPECT_TRUE(b2b::delete_supplier_in_database(database, admin(), 1));
    // Supplier 3 also has an RTV ticket, yet the refusal is the one about rights: the role is
    // judged before the references.
    auto refused = b2b::delete_supplier_in_database(database, purchasing(), 3);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, b2b::kSupplierDeleteNotAllowedMessage);
    // The same role does not get the dialog either. The temporary view lives to the end of this
    // statement, so it is still there during the call.
    EXPECT_EQ(open_supplier_delete_dialog(*make(UserRole::Purchasing), "C", 3), nullptr);
}

}  // namespace
}  // namespace zarem::ui::procurement
