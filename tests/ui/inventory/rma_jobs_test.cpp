// The return and warranty jobs: the guard, the acting user read from the
// session when the job runs, the sync request, and the progress with a
// vendor step written as one change.
#include "ui/inventory/rma_jobs.h"

#include <gtest/gtest.h>

#include "db/b2b_ops/procure_fixture.h"
#include "db/b2b_ops/rma_progress.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/sqlite.h"

namespace zarem::ui::inventory {
namespace {

using b2b::test_support::LineRow;
using b2b::test_support::OrderRow;
using b2b::test_support::ProcureTest;

// Sets the storage mode and nothing else: no token, user id or email. A job run with this session
// has to succeed without any cloud identity.
cloud::CloudSession offline_session() {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    return s;
}
// Both variants are bound to the cloud, so what separates them is the sign-in. Without it the
// token, user id, email, name and role keep their defaults, and the guard is expected to refuse.
cloud::CloudSession online_session(bool signed_in, UserRole role = UserRole::Purchasing) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.cloud_bound = true;
    if (signed_in) {
        s.access_token = "tok-secret";
        s.user_id = " u-kho ";
        s.user_email = " kho@rovuda.vn ";
        s.full_name = "Thủ kho";
        s.role = role;
    }
    return s;
}

// Declared ahead because the function type in JobCase takes the fixture by reference before the
// class is defined.
class RmaJobsTest;
// What each job does and how its result is told apart.
struct JobCase {
    const char* name;
    const char* label;  // the guard names it
    // Takes the fixture as an argument, so the lambdas need no capture and read the row ids at the
    // time they run, after SetUp has filled them.
    std::function<Result<RmaTicket>(RmaJobsTest&, const RmaJobEnv&)> run;
    bool creates;  // the ticket records its creator
};

// Fixture with one customer, one order of two valves and its delivered note. The base class is
// constructed before the members, which is why the initializer of vendor can already insert a row,
// while the other ids stay 0 until SetUp.
class RmaJobsTest : public ProcureTest {
protected:
    std::vector<JobCase> job_cases();

protected:
    std::int64_t vendor = insert("INSERT INTO suppliers (name, company_name) VALUES ('Hãng A', 'Công ty Hãng A')");
    std::int64_t customer = 0, so = 0, dn = 0, so_line = 0, dn_line = 0, valve = 0;
    int syncs = 0;
    cloud::CloudSession session = offline_session();

    // Rows are added from the parent down, since later inserts need earlier ids: customer, then
    // order, order line, note and note line.
    void SetUp() override {
        customer = add_customer("Nguyễn Văn A", 0, "Công ty An Phát");
        valve = add_catalog_item("VAN-1", "Van điện từ", 10, 0, 300000);
        // Starts the hold at 2, one more than the quantity of a single claim, so releasing one
        // claim leaves 1 and a second release would show.
        insert("UPDATE catalog_items SET warranty_hold_qty = 2 WHERE id = ?1", valve);
        OrderRow o;
        o.so_code = "SO-100";
        o.customer_id = customer;
        o.customer_name = "Công ty An Phát";
        o.subtotal = 1000000;
        so = add_order(o);
        LineRow l;
        l.catalog_item_id = valve;
        l.sku = "VAN-1";
        l.item_name = "Van điện từ";
        // The figures agree with each other: 2 units at 500000 make the line total of 1000000,
        // which is also the order's subtotal.
        l.ordered_qty = 2;
        l.delivered_qty = 2;
        l.unit_price = 500000;
        l.net_unit_price = 500000;
        l.line_total = 1000000;
        so_line = add_line(so, l);
        dn = insert(
            "INSERT INTO delivery_notes (dn_code, so_id, so_code, customer_id, customer_name, status) "
            "VALUES ('DN-100', ?1, 'SO-100', ?2, 'Công ty An Phát', 'delivered')",
            so, customer);
        dn_line = insert(
            "INSERT INTO delivery_note_items (dn_id, so_item_id, catalog_item_id, sku, item_name, delivered_qty) "
            "VALUES (?1, ?2, ?3, 'VAN-1', 'Van điện từ', 2)",
            dn, so_line, valve);
    }
    // Both callbacks work on the fixture through this. The session is copied when the job asks for
    // it, not when env() is called, so a test that assigns session changes what the next job sees.
    // The environment must not outlive the fixture.
    RmaJobEnv env() {
        return {[this] { return session; }, [this] { ++syncs; }};
    }
    // Writes the ticket row directly instead of through the create job, so it works under any
    // session, asks for no sync and sets no hold itself. Every call gives a new ticket of quantity
    // 1 for the valve.
    std::int64_t claim(const std::string& type = "warranty_repair", const std::string& status = "received") {
        return insert(
            "INSERT INTO rma_tickets (rma_code, ticket_type, status, catalog_item_id, sku, item_name, qty) "
            "VALUES (?1, ?2, ?3, ?4, 'VAN-1', 'Van điện từ', 1)",
            fresh_code("RMA-J-"), type, status, valve);
    }
    std::string fresh_code(const std::string& prefix) {
        // Static, so the count runs on across calls and across tests in the process: RMA-J-1,
        // RMA-J-2 and so on. Several claims in one database therefore never share a code.
        static int n = 0;
        return prefix + std::to_string(++n);
    }
    // Lists the actors of the movements in id order for a failure message. A statement that can't
    // be prepared, or a step that fails, ends the list early instead of failing the test.
    std::string movement_actors() {
        std::string out;
        auto db = db::lock_database(shared);
        auto st = (*db)->prepare("SELECT actor_email FROM inventory_movements ORDER BY id");
        while (st && st->step().value_or(false)) out += st->text_or(0) + ";";
        return out;
    }
};

// A member function because its lambdas then share its access to the fixture's protected ids and
// helpers.
std::vector<JobCase> RmaJobsTest::job_cases() {
    return {
        {"commercial return", "tạo phiếu trả hàng thương mại",
         [](RmaJobsTest& t, const RmaJobEnv& env) {
             b2b::NewSalesReturn r;
             // The mode test expects this job to succeed twice, offline and signed in, against the
             // same delivered line, so both returns draw on the 2 units delivered.
             r.dn_id = t.dn;
             r.lines.push_back({t.dn_line, t.valve, "VAN-1", "Van điện từ", "Cái", "good", "", 1, 0});
             return run_commercial_return_job(t.shared, env, r);
         },
         true},
        {"create rma", "tạo phiếu RMA",
         [](RmaJobsTest& t, const RmaJobEnv& env) {
             b2b::NewRmaTicket r;
             r.ticket_type = "warranty_repair";
             r.catalog_item_id = t.valve;
             r.sku = "VAN-1";
             r.item_name = "Van điện từ";
             r.qty = 1;
             return run_create_rma_job(t.shared, env, r);
         },
         true},
        {"send to vendor", "gửi phiếu bảo hành cho hãng",
         [](RmaJobsTest& t, const RmaJobEnv& env) {
             // The claim is inserted while the arguments are built, before the guard is asked.
             // Even a refused run leaves that new ticket behind, which is why creates is false
             // here and in the advance case.
             return run_send_rma_to_vendor_job(t.shared, env, t.claim(), {t.vendor, "", " VD-1 "});
         },
         false},
        {"advance", "cập nhật tiến độ RMA",
         [](RmaJobsTest& t, const RmaJobEnv& env) {
             b2b::RmaAdvanceRequest r;
             r.rma_id = t.claim();
             r.next_status = "inspecting";
             // No vendor step is passed, so the ticket advances on its own.
             return run_advance_rma_job(t.shared, env, r, std::nullopt);
         },
         false},
    };
}

// Takes each job through three sessions in a fixed order. The sync counter is reset once per job,
// so it must read 0 after the offline run, still 0 after the refusal and 1 after the signed-in
// run.
TEST_F(RmaJobsTest, EachJobByStorageMode) {
    for (const JobCase& c : job_cases()) {
        SCOPED_TRACE(c.name);
        // Offline: the job runs as the local user and asks for no sync.
        session = offline_session();
        syncs = 0;
        auto offline = c.run(*this, env());
        ASSERT_TRUE(offline) << offline.error().message;
        EXPECT_EQ(syncs, 0);

        // Online without a sign-in: the guard names the action, nothing is written.
        session = online_session(false);
        // Taken after the offline run, so the rows that run wrote are on both sides of the
        // comparison.
        const std::string before = full_snapshot();
        auto refused = c.run(*this, env());
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().message.find(c.label), std::string::npos) << refused.error().message;
        EXPECT_EQ(refused.error().message.find("tok-secret"), std::string::npos);
        EXPECT_EQ(syncs, 0);
        // The send and advance cases insert their ticket before the job: compare
        // only what the job itself may write.
        if (c.creates) { EXPECT_EQ(full_snapshot(), before); }

        // Online and signed in: the session's user acts, one sync follows.
        session = online_session(true);
        // Clears the movements of the offline run, which were written under another actor and
        // would otherwise be counted below.
        exec("DELETE FROM inventory_movements");
        auto signed_in = c.run(*this, env());
        ASSERT_TRUE(signed_in) << signed_in.error().message;
        EXPECT_EQ(syncs, 1);
        if (c.creates) { EXPECT_EQ(signed_in->created_by_id, "u-kho"); }
        EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE actor_email <> 'kho@rovuda.vn'"), 0)
            << movement_actors();
    }
}

TEST_F(RmaJobsTest, TheRoleIsTheSessionsWhenTheJobRuns) {
    // The dialog was opened by the warehouse; the session became Sales since.
    session = online_session(true, UserRole::Sales);
    const std::int64_t id = claim();
    // The claim is already in this snapshot, so at the end one comparison covers all three refused
    // jobs.
    const std::string before = full_snapshot();
    b2b::NewRmaTicket create;
    create.ticket_type = "warranty_repair";
    create.sku = "VAN-1";
    create.item_name = "Van điện từ";
    create.qty = 1;
    auto c = run_create_rma_job(shared, env(), create);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message, b2b::kCreateRmaNotAllowedMessage);
    auto s = run_send_rma_to_vendor_job(shared, env(), id, {vendor, "", ""});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message, b2b::kSendRmaToVendorNotAllowedMessage);
    b2b::RmaAdvanceRequest adv{id, "inspecting", "", std::nullopt, std::nullopt};
    auto a = run_advance_rma_job(shared, env(), adv, RmaVendorStep{vendor, "", ""});
    ASSERT_FALSE(a);
    // The pair is refused with the vendor step's message, not with one about advancing: the right
    // to send is what stops it.
    EXPECT_EQ(a.error().message, b2b::kSendRmaToVendorNotAllowedMessage);
    EXPECT_EQ(full_snapshot(), before);
    EXPECT_EQ(syncs, 0);
}

TEST_F(RmaJobsTest, TheVendorStepRecordsTodayAndTheTrimmedNote) {
    // Fixes the clock so that the date part, 2025-04-02, can be expected exactly.
    clock.set_local("2025-04-02 08:30:00");
    const std::int64_t id = claim();
    // A date of blanks counts as not given and becomes today. The note loses its outer spaces but
    // keeps those around the slash.
    auto r = run_send_rma_to_vendor_job(shared, env(), id, {vendor, "  ", "  VD-77 / TTBH Q1  "});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->vendor_sent_date, "2025-04-02");
    EXPECT_EQ(r->vendor_tracking_note, "VD-77 / TTBH Q1");
    EXPECT_EQ(r->status, "sent_vendor");
    // A date that was given wins over the clock: it is trimmed and kept as 2025-04-05.
    const RmaVendorStep step = normalized_vendor_step({vendor, " 2025-04-05 ", " x "});
    EXPECT_EQ(step.sent_date, "2025-04-05");
    EXPECT_EQ(step.tracking_note, "x");
}

TEST_F(RmaJobsTest, AFailedAdvanceUndoesItsVendorStep) {
    // A warranty claim handed to the vendor may not be cancelled: the pair fails
    // at its second step and nothing of the first stays.
    const std::int64_t id = claim();
    const std::string before = full_snapshot();
    b2b::RmaAdvanceRequest cancel{id, "cancelled", "", std::nullopt, std::nullopt};
    // The message checked below is the refusal to cancel, so the vendor step had passed by then
    // and had to be rolled back.
    auto r = run_advance_rma_job(shared, env(), cancel, RmaVendorStep{vendor, "", "VD-1"});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("không thể hủy trực tiếp"), std::string::npos) << r.error().message;
    EXPECT_EQ(full_snapshot(), before);
    EXPECT_EQ(syncs, 0);

    // A valid pair commits both and releases the hold once.
    const double hold_before = query_real("SELECT warranty_hold_qty FROM catalog_items WHERE id = " + std::to_string(valve));
    // Uses the same claim again. This works because the rollback left it as it was before, with no
    // vendor recorded.
    b2b::RmaAdvanceRequest close{id, "closed", "xong", std::nullopt, std::string(b2b::kRmaScrapWriteoff)};
    auto ok = run_advance_rma_job(shared, env(), close, RmaVendorStep{vendor, "", "VD-2"});
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_EQ(ok->status, "closed");
    EXPECT_EQ(ok->vendor_supplier_id, vendor);
    EXPECT_EQ(ok->vendor_tracking_note, "VD-2");
    // The claim has quantity 1, so 1 is released and the hold goes from 2 to 1.
    EXPECT_EQ(ok->hold_released, 1);
    EXPECT_DOUBLE_EQ(query_real("SELECT warranty_hold_qty FROM catalog_items WHERE id = " + std::to_string(valve)),
                     hold_before - 1);
    // One movement for the whole pair: the vendor step and the closing must not each write one.
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = 'return_defective'"), 1);
}

TEST_F(RmaJobsTest, TheInTransactionFormsRefuseToRunAlone) {
    const std::int64_t id = claim();
    const std::string before = full_snapshot();
    {
        // Holds the database lock but opens no transaction, which isn't enough for these forms:
        // they expect the caller to have begun a write. The inner scope ends the transaction and
        // then the lock before the snapshot below is taken.
        auto db = db::lock_database(shared);
        ASSERT_TRUE(db);
        auto s = b2b::send_rma_to_vendor_in_tx(**db, b2b::test_support::kPurchasing, id, vendor, "", "");
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().message.find("giao dịch ghi"), std::string::npos);
        b2b::RmaAdvanceRequest adv{id, "inspecting", "", std::nullopt, std::nullopt};
        auto a = b2b::advance_rma_ticket_in_tx(**db, b2b::test_support::kPurchasing, adv);
        ASSERT_FALSE(a);
        EXPECT_NE(a.error().message.find("giao dịch ghi"), std::string::npos);
        // The role comes first, as in the locked forms.
        auto tx = db::Transaction::immediate(**db);
        ASSERT_TRUE(tx);
        // The transaction is open now, so the refusal can't be about a missing one and has to come
        // from the role.
        auto sales = b2b::send_rma_to_vendor_in_tx(**db, b2b::test_support::kSales, id, vendor, "", "");
        ASSERT_FALSE(sales);
        EXPECT_EQ(sales.error().message, b2b::kSendRmaToVendorNotAllowedMessage);
    }
    EXPECT_EQ(full_snapshot(), before);
}

}  // namespace
}  // namespace zarem::ui::inventory
