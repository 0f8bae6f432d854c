/*
 * Saves sourcing answers into a temporary database while two lambdas take the place of the Cloud
 * procedures, and checks what was called, returned and stored. SetUp seeds linked and unlinked
 * rows and then installs the lambdas through a global setter; TearDown takes them out, because
 * they point into the fixture. A test builds a context and a request, saves, and reads the
 * recorded calls next to the outcome. The last test goes through run_procurement_action instead,
 * which brings in the role check and the sync request.
 */
#include "ui/procurement/logic/sourcing_save.h"

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "cloud/rpc_hooks.h"
#include "support/test_support.h"

namespace zarem::ui::procurement {
namespace {

// Records the procedures in the order they are called; the answer fails
// when told to.
struct CloudFake {
    // Both procedures push to calls and bodies together, so bodies[i] is what calls[i] was sent.
    std::vector<std::string> calls;
    std::vector<nlohmann::ordered_json> bodies;
    // Read when the procedure is called, not when it is installed, so a test can set it after
    // SetUp.
    bool refuse_answer = false;

    // Both lambdas capture this. The fake must stay at its address for as long as the hooks are
    // installed, which is why it is a fixture member and not a local of SetUp.
    void install() {
        cloud::CloudRpcCalls c;
        c.standardize_sourcing_item_meta = [this](const cloud::CloudSession&, const nlohmann::ordered_json& body) {
            calls.push_back("standardize");
            bodies.push_back(body);
            return cloud::CloudRpcResult(nlohmann::json(nullptr));
        };
        // The two returns below have different types, so the result type has to be spelled out for
        // both to convert to it.
        c.respond_sourcing_request = [this](const cloud::CloudSession&,
                                            const nlohmann::ordered_json& body) -> cloud::CloudRpcResult {
            // Recorded before the refusal, so a refused answer still shows up as a call.
            calls.push_back("respond");
            bodies.push_back(body);
            if (refuse_answer) return fail("Trả giá yêu cầu hỏi hàng trên Cloud thất bại");
            return nlohmann::json(nullptr);
        };
        cloud::set_cloud_rpc_calls(std::move(c));
    }
};

class SourcingSaveTest : public ::testing::Test {
protected:
    // Request 1 is linked to the Cloud as 501 and request 2 is not; supplier 3 is linked as 77 and
    // supplier 4 is not. Tests pick the case they need by these ids. A failed ASSERT here makes
    // GoogleTest skip the test body.
    void SetUp() override {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(db->connection().exec(
            "INSERT INTO suppliers (id, cloud_id, name, company_name) VALUES (3, 77, 'Anh Ba', 'Ánh Dương');"
            "INSERT INTO suppliers (id, name) VALUES (4, 'Chưa lên Cloud');"
            "INSERT INTO sourcing_requests (id, cloud_id, sku, item_name, unit, status, public_note) "
            "VALUES (1, 501, 'SKU-1', 'Biến tần 3 pha', 'Cái', 'pending_sourcing', 'Loại 7.5kW');"
            "INSERT INTO sourcing_requests (id, sku, item_name, unit, status) "
            "VALUES (2, 'SKU-2', 'Van điện từ', 'Cái', 'pending_sourcing');"));
        fake.install();
    }
    // An empty set replaces the lambdas before the fake they point to is destroyed.
    void TearDown() override { cloud::set_cloud_rpc_calls({}); }

    // The token and user id are filled in for the online case alone. The actor's name matters as
    // well: it is what the saved request reports as responded_by.
    ProcurementActionContext context(bool online) {
        ProcurementActionContext ctx;
        ctx.session.storage_mode = online ? StorageMode::Online : StorageMode::Offline;
        if (online) {
            ctx.session.access_token = "token";
            ctx.session.user_id = "u-1";
        }
        ctx.actor.role = UserRole::Purchasing;
        ctx.actor.name = "Mua hàng Hà";
        return ctx;
    }
    // The opening SKU and unit equal the current ones, so nothing counts as changed until a test
    // alters r.unit or r.sku after this. An id other than 1, the absent 99 included, gets SKU-2.
    TwoLayerSaveRequest answer(std::int64_t id, std::optional<std::int64_t> cloud_id) {
        TwoLayerSaveRequest r;
        r.response.request_id = id;
        r.response.status = SourcingStatus::Priced;
        r.response.cost_price = 1000000;
        r.response.suggested_sell_price = 1250000;
        r.response.supplier_id = 3;
        r.response.supplier_name = "Ánh Dương";
        r.response.vendor_quotes_json = "[]";
        r.sku = id == 1 ? "SKU-1" : "SKU-2";
        r.unit = "Cái";
        r.cloud_id = cloud_id;
        r.opening_sku = r.sku;
        r.opening_unit = "Cái";
        return r;
    }

    // Declared before database, which opens inside it. Members are destroyed in reverse order, so
    // the database goes before its directory.
    test::TempDataDir dir;
    db::SharedDatabase database = test::open_test_database(dir, "mua.db", StorageMode::Offline);
    CloudFake fake;
};

// Neither case passes a cloud id in the request. The offline one uses row 1, whose stored row does
// carry 501, and still nothing may be called.
TEST_F(SourcingSaveTest, OfflineAndUnlinkedRequestsMakeNoCall) {
    struct Case {
        const char* name;
        bool online;
        std::int64_t id;
    };
    const Case cases[] = {{"offline", false, 1}, {"online without cloud id", true, 2}};
    for (const Case& k : cases) {
        fake.calls.clear();
        auto out = save_two_layer_sourcing_response(database, context(k.online), answer(k.id, std::nullopt));
        // The streamed message is evaluated only on failure, so error() is not read from a
        // successful result.
        ASSERT_TRUE(out) << k.name << ": " << out.error().message;
        EXPECT_TRUE(fake.calls.empty()) << k.name;
        EXPECT_FALSE(out->cloud_synced) << k.name;
        EXPECT_FALSE(out->cloud_warning) << k.name;
        EXPECT_EQ(out->request.status, SourcingStatus::Priced) << k.name;
        EXPECT_EQ(out->request.responded_by, "Mua hàng Hà") << k.name;
    }
}

// After the answer: the tidy restamps the request, which the answer's own
// version check would take for another user's save.
TEST_F(SourcingSaveTest, AUnitChangeIsStandardisedAfterTheAnswer) {
    TwoLayerSaveRequest r = answer(1, 501);
    r.unit = "Bộ";
    auto out = save_two_layer_sourcing_response(database, context(true), r);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"respond", "standardize"}));
    // ordered_json keeps insertion order, so comparing the dump fixes the order of the keys as
    // well as their values.
    EXPECT_EQ(fake.bodies[1].dump(), R"({"p_request_id":501,"p_sku":"SKU-1","p_unit":"Bộ"})");
    const nlohmann::ordered_json& body = fake.bodies[0];
    EXPECT_EQ(body["p_request_id"], 501);
    EXPECT_EQ(body["p_supplier_id"], 77);  // the supplier's cloud id, not the local one
    EXPECT_EQ(body["p_status"], "priced");
    EXPECT_EQ(body["p_public_note"], "Loại 7.5kW");  // the note kept by the database step
    EXPECT_EQ(body["p_vendor_quotes_json"], "[]");
    EXPECT_TRUE(out->cloud_synced);
    EXPECT_EQ(out->request.unit, "Bộ");
}

// Supplier 4 has no cloud id in its row. The answer is still sent, with a null in place of the
// local id 4, which would mean nothing to the Cloud.
TEST_F(SourcingSaveTest, UnchangedSkuSkipsTheStandardisationAndALocalSupplierGoesWithoutId) {
    TwoLayerSaveRequest r = answer(1, 501);
    r.response.supplier_id = 4;
    auto out = save_two_layer_sourcing_response(database, context(true), r);
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"respond"}));
    EXPECT_TRUE(fake.bodies[0]["p_supplier_id"].is_null());
}

TEST_F(SourcingSaveTest, ARefusedAnswerWarnsAndKeepsTheLocalAnswer) {
    fake.refuse_answer = true;
    auto out = save_two_layer_sourcing_response(database, context(true), answer(1, 501));
    // A Cloud refusal does not fail the save: the outcome holds a value, and the refusal's text
    // travels in cloud_warning.
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_FALSE(out->cloud_synced);
    ASSERT_TRUE(out->cloud_warning);
    EXPECT_EQ(*out->cloud_warning, "Trả giá yêu cầu hỏi hàng trên Cloud thất bại");
    // Reads the row back, since the outcome alone would not prove that the answer stayed in the
    // database.
    auto db = db::lock_database(database);
    ASSERT_TRUE(db.has_value());
    auto st = db->connection().prepare("SELECT status, cost_price FROM sourcing_requests WHERE id = 1");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->step().value_or(false));
    EXPECT_EQ(st->text_or(0), "priced");
    EXPECT_EQ(st->i64_or(1, 0), 1000000);
}

TEST_F(SourcingSaveTest, TheFrameRequestsASyncAfterAGoodSaveOfflineToo) {
    // The counter is shared by the whole process, so the test compares with its value at the start
    // and not with a fixed number.
    const std::uint64_t before = cloud::cloud_auto_sync_request_count();
    const TwoLayerSaveRequest r = answer(2, std::nullopt);
    auto out = run_procurement_action<SourcingSaveOutcome>(
        ProcurementAction::SourcingResponse, UserRole::Purchasing,
        [&](const ProcurementActionContext& ctx) { return save_two_layer_sourcing_response(database, ctx, r); });
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before + 1);

    // No row has id 99, so the save fails and the counter must stay at before + 1.
    TwoLayerSaveRequest missing = answer(99, std::nullopt);
    auto failed = run_procurement_action<SourcingSaveOutcome>(
        ProcurementAction::SourcingResponse, UserRole::Purchasing,
        [&](const ProcurementActionContext& ctx) { return save_two_layer_sourcing_response(database, ctx, missing); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Không tìm thấy yêu cầu hỏi giá #99");
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before + 1);

    // The same request went through above for Purchasing, so the role is what refuses it here.
    auto refused = run_procurement_action<SourcingSaveOutcome>(
        ProcurementAction::SourcingResponse, UserRole::Accountant,
        [&](const ProcurementActionContext& ctx) { return save_two_layer_sourcing_response(database, ctx, r); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kProcurementActionNotAllowedMessage);
}

}  // namespace
}  // namespace zarem::ui::procurement
