// The procurement dialogs' cloud calls as the program installs them, against
// a project of the cloud double: the sourcing answer with its SKU/unit tidy
// and the supplier's finance fields reach their procedures with the
// procedures' bytes.
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/rpc_actions.h"
#include "cloud/rpc_hooks.h"
#include "cloud/sync/rpc_calls.h"
#include "cloud/sync/sourcing_push.h"
#include "db/change_marks.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/procurement/logic/sourcing_save.h"
#include "ui/procurement/supplier_finance_dialog.h"

namespace zarem::ui::procurement {
namespace {

using nlohmann::json;

// Gives each test its own cloud project with two seeded users and a fresh local database, plus
// helpers that look at both sides directly. A test drives the program's own action with context()
// and then compares three things: the requests the project logged, the row in the cloud and the
// row held locally.
class ProcurementCloudOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        // The request log has to be kept, because log(), rpc_log() and the counts built on them
        // read it back.
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        test::SeedUser accountant, purchasing;
        accountant.email = "kt@zarem.test";
        accountant.role = UserRole::Accountant;
        purchasing.email = "kho@zarem.test";
        purchasing.role = UserRole::Purchasing;
        // The seeding order fixes the indexes that context() takes: 0 is the accountant, 1 the
        // purchasing user.
        auto seeded = project.seed({accountant, purchasing});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        users = seeded->users;
        // save_two_layer_sourcing_response takes no calls as an argument, so they have to be
        // installed before a test body runs. It comes last, so a set-up that stops at an ASSERT
        // above installs nothing.
        cloud::install_cloud_sync_rpc_calls();
    }
    // The installed calls outlive the fixture, so they are emptied here to keep them from reaching
    // the next test in the same process. GoogleTest runs this after a failed or skipped SetUp too.
    void TearDown() override {
        cloud::set_cloud_rpc_calls({});
        cloud::set_quote_status_cloud_steps({});
    }
    // Builds the signed-in state an action expects, with the same person in the session and in the
    // actor. The index is not checked, and the role is passed apart from it, so the two must be
    // given as a matching pair: 0 with Accountant, 1 with Purchasing.
    ProcurementActionContext context(std::size_t i, UserRole role, const char* name) const {
        ProcurementActionContext ctx;
        cloud::CloudSession& s = ctx.session;
        s.project_url = project.url();
        s.publishable_key = project.publishable_key();
        s.access_token = users[i].access_token;
        s.refresh_token = users[i].refresh_token;
        s.user_id = users[i].id;
        s.user_email = users[i].email;
        s.role = role;
        s.cloud_bound = true;
        s.storage_mode = StorageMode::Online;
        ctx.actor = Actor{role, users[i].id, name, users[i].email};
        return ctx;
    }
    // Runs SQL straight on the project, past the program's own calls. A failing statement marks
    // the test as failed with its text but does not stop it, and the caller gets an empty array.
    json rows(const std::string& sql, const json& params = json::array()) const {
        auto r = project.sql(sql, params);
        EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error().full_text());
        return r ? *r : json::array();
    }
    // Appends the RETURNING clause itself, so the statement passed in must be a bare INSERT
    // without a closing semicolon. The result is 0 when no row came back.
    std::int64_t insert(const std::string& sql, const json& params = json::array()) const {
        const json r = rows(sql + " RETURNING id", params);
        return r.empty() ? 0 : r[0]["id"].get<std::int64_t>();
    }
    // A log that cannot be read comes back as an empty array, so the size checks in the tests then
    // fail instead of reading an entry.
    json log() const {
        auto entries = project.requests();
        return entries ? *entries : json::array();
    }
    // The procedure calls only, in order (reads of a row's version left out).
    json rpc_log() const {
        json out = json::array();
        for (const json& e : log())
            if (e["path"].get<std::string>().find("/rest/v1/rpc/") != std::string::npos) out.push_back(e);
        return out;
    }
    // Runs on the local database and gives the lock up on return, before the action under test
    // needs the same database. A failed ASSERT here leaves just this helper; the calling test is
    // marked failed but goes on.
    void exec(const std::string& sql) {
        auto g = db::lock_database(local);
        ASSERT_TRUE(g);
        auto done = (*g)->exec(sql);
        ASSERT_TRUE(done) << done.error().full_text();
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
    std::vector<test::SeededUser> users;
    // Opened inside dir, so it must stay declared after it. Members are destroyed in reverse
    // order, which lets this handle go before the directory does.
    db::SharedDatabase local = test::open_test_database(dir);
};

// The local supplier has an empty updated_at and the action is given no change time, the case in
// which a null could slip into the call. The same update carries padded texts and a VAT percent
// out of range, to follow both into the request and into the stored row.
TEST_F(ProcurementCloudOnline, SupplierFinanceSendsTheTrimmedFieldsAndAnEmptyChangeTimeNeverNull) {
    // The cloud row comes first, since the local row needs its id for cloud_id.
    const std::int64_t cloud_id = insert("INSERT INTO public.suppliers (name) VALUES ('NCC Ánh Dương')");
    exec(fmt::format("INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES (1, {}, 'NCC Ánh Dương', '')",
                     cloud_id));
    const ProcurementActionContext ctx = context(0, UserRole::Accountant, "Kế toán");
    // The blanks around the texts must be gone on arrival, and the 150 percent comes out as 100 in
    // both the body and the cloud row.
    b2b::SupplierFinanceUpdate update{1, " Công nợ 30 ngày ", " 970436 ", " 0071000123 ", " CONG TY ANH DUONG ", 150};
    auto done = update_supplier_finance_action(local, ctx, update, std::nullopt, cloud::installed_cloud_rpc_calls());
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_TRUE(done->cloud_synced) << done->cloud_error.value_or("");
    const json entries = log();
    // Counts the whole log, not just procedure calls, so one extra read by the action would fail
    // here too. The SQL run by insert() above is not among the entries.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0]["path"].get<std::string>().ends_with("/rest/v1/rpc/update_supplier_finance_fields_rpc"));
    const json sent = json::parse(entries[0]["body"].get<std::string>());
    EXPECT_TRUE(sent["p_updated_at"].is_string()) << "the change time is text, empty when there is none";
    EXPECT_EQ(sent["p_payment_terms"], "Công nợ 30 ngày");
    EXPECT_EQ(sent["p_default_vat_percent"], 100);
    // Read from the cloud table itself, which shows that the procedure stored the values and not
    // merely that they were sent.
    const json row = rows("SELECT payment_terms, bank_bin, default_vat_percent FROM public.suppliers WHERE id = $1",
                          json::array({cloud_id}))[0];
    EXPECT_EQ(row["payment_terms"], "Công nợ 30 ngày");
    EXPECT_EQ(row["bank_bin"], "970436");
    EXPECT_EQ(row["default_vat_percent"], 100);
}

// Local and cloud rows both start with SKU 'bt' and unit 'cai'. One save has to produce two
// procedure calls, the answer and the tidy of the line, and both must end up in the same cloud
// row.
TEST_F(ProcurementCloudOnline, ASourcingAnswerTidiesItsLineAndPricesTheRequest) {
    const std::int64_t cloud_request = insert(
        "INSERT INTO public.sourcing_requests (item_name, sku, unit) VALUES ('Biến tần 2.2kW', 'bt', 'cai')");
    exec(fmt::format("INSERT INTO sourcing_requests (id, cloud_id, item_name, sku, unit) VALUES "
                     "(1, {}, 'Biến tần 2.2kW', 'bt', 'cai')",
                     cloud_request));
    const ProcurementActionContext ctx = context(1, UserRole::Purchasing, "Kho");
    TwoLayerSaveRequest req;
    req.response.request_id = 1;
    req.response.supplier_name = " NCC Bình Minh ";
    req.response.cost_price = 4200000;
    req.response.lead_time = " 1 tuần ";
    // The new SKU and unit differ from the opening pair below, which repeats what the rows were
    // created with. That difference is what the standardize call carries to the cloud.
    req.sku = "BT-2.2";
    req.unit = "Bộ";
    req.cloud_id = cloud_request;
    req.opening_sku = "bt";
    req.opening_unit = "cai";
    auto saved = save_two_layer_sourcing_response(local, ctx, req);
    ASSERT_TRUE(saved) << saved.error().full_text();
    EXPECT_TRUE(saved->cloud_synced) << saved->cloud_warning.value_or("");
    // The answer first: the tidy restamps the request, which the answer's
    // version check would take for another user's save.
    const json entries = rpc_log();
    // Counted over procedure calls alone, since the save also reads the request's version and
    // log() would include that.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[1]["path"].get<std::string>().ends_with("/rest/v1/rpc/standardize_sourcing_item_meta"));
    // Compared as text, so key order, spacing and the unescaped "ộ" all count. The doubled braces
    // are fmt's way to write one: a request id of 7 gives
    // {"p_request_id":7,"p_sku":"BT-2.2","p_unit":"Bộ"}.
    EXPECT_EQ(entries[1]["body"], fmt::format(R"({{"p_request_id":{},"p_sku":"BT-2.2","p_unit":"Bộ"}})", cloud_request));
    EXPECT_TRUE(entries[0]["path"].get<std::string>().ends_with("/rest/v1/rpc/respond_sourcing_request"));
    const std::string body = entries[0]["body"].get<std::string>();
    // rfind with position 0 can match at the start only, so a result of 0 means the body begins
    // with this text. The fields after the cost price are left open. The supplier id is null
    // because the request set none, and the name has lost its blanks.
    EXPECT_EQ(body.rfind(fmt::format(R"({{"p_request_id":{},"p_supplier_id":null,"p_supplier_name":"NCC Bình Minh",)"
                                     R"("p_cost_price":4200000,)",
                                     cloud_request),
                         0),
              0u)
        << body;
    const json row = rows("SELECT sku, unit, status, cost_price, lead_time FROM public.sourcing_requests WHERE id = $1",
                          json::array({cloud_request}))[0];
    EXPECT_EQ(row["sku"], "BT-2.2");
    EXPECT_EQ(row["unit"], "Bộ");
    EXPECT_EQ(row["status"], "priced");
    EXPECT_EQ(row["cost_price"], 4200000);
    EXPECT_EQ(row["lead_time"], "1 tuần");
}

// A request this copy holds as the cloud left it, answered from the dialog:
// onto a version another user saved since, the answer is refused before
// anything is written and his save stays; onto the version it was read at,
// it is written and the next run neither sends it again nor names it.
class SourcingAnswerVersionOnline : public ProcurementCloudOnline {
protected:
    void SetUp() override {
        ProcurementCloudOnline::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this check the inserts below would run against a project that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        cloud_request = insert("INSERT INTO public.sourcing_requests (item_name, sku, unit, public_note) "
                               "VALUES ('Biến tần 2.2kW', 'BT-2.2', 'Bộ', 'gấp')");
        // The version as this copy took it, to the microsecond (the double's
        // own query answers a time in milliseconds).
        const json at = rows("SELECT to_char(updated_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') "
                             "AS at FROM public.sourcing_requests WHERE id = $1",
                             json::array({cloud_request}));
        ASSERT_EQ(at.size(), 1u);
        // Local and cloud start out equal, version included. A test can then create a conflict by
        // moving the cloud row alone.
        exec(fmt::format("INSERT INTO sourcing_requests (id, cloud_id, item_name, sku, unit, public_note, status, "
                         "updated_at) VALUES (1, {}, 'Biến tần 2.2kW', 'BT-2.2', 'Bộ', 'gấp', 'pending_sourcing', "
                         "'{}')",
                         cloud_request, at[0]["at"].get<std::string>()));
    }
    // An answer that leaves sku and unit unset and repeats the stored note 'gấp'. A different note
    // found in the cloud afterwards can therefore come only from the other user's save. request_id
    // is the local id, cloud_id the cloud's.
    TwoLayerSaveRequest answer() const {
        TwoLayerSaveRequest req;
        req.response.request_id = 1;
        req.response.supplier_name = "NCC Bình Minh";
        req.response.cost_price = 4200000;
        req.response.public_note = "gấp";
        req.cloud_id = cloud_request;
        req.opening_sku = "BT-2.2";
        req.opening_unit = "Bộ";
        return req;
    }
    std::string local_status() {
        auto g = db::lock_database(local);
        EXPECT_TRUE(g);
        if (!g) return {};
        auto st = (*g)->prepare("SELECT status FROM sourcing_requests WHERE id = 1");
        // The step inside this expectation also moves the statement onto its row, which text_or(0)
        // below reads. Dropping the check would drop the step with it.
        EXPECT_TRUE(st && *st->step());
        return st ? st->text_or(0) : std::string();
    }
    // Counts calls that reached the project whatever their outcome, so a refused answer counts as
    // sent.
    std::int64_t answers_sent() const {
        std::int64_t n = 0;
        for (const json& e : rpc_log())
            if (e["path"].get<std::string>().ends_with("/rest/v1/rpc/respond_sourcing_request")) ++n;
        return n;
    }

    std::int64_t cloud_request = 0;
};

TEST_F(SourcingAnswerVersionOnline, AnAnswerOntoAnotherUsersLaterSaveIsRefusedAndReplacesNothing) {
    // The two seconds are added explicitly so that the cloud version is sure to differ from the
    // one held locally.
    rows("UPDATE public.sourcing_requests SET public_note = 'Giá của Quản lý', updated_at = updated_at + "
         "interval '2 seconds' WHERE id = $1",
         json::array({cloud_request}));
    const ProcurementActionContext ctx = context(1, UserRole::Purchasing, "Kho");
    auto saved = save_two_layer_sourcing_response(local, ctx, answer());
    ASSERT_FALSE(saved) << "the answer onto a replaced version was taken";
    EXPECT_NE(saved.error().message.find("người khác lưu trên Cloud"), std::string::npos) << saved.error().message;
    // Zero calls shows that the refusal came from the dialog's own check and not from the server.
    EXPECT_EQ(answers_sent(), 0);
    const json row = rows("SELECT status, cost_price, public_note FROM public.sourcing_requests WHERE id = $1",
                          json::array({cloud_request}))[0];
    EXPECT_EQ(row["public_note"], "Giá của Quản lý");
    // The insert in SetUp named no cost price, so 0 is the untouched value; the answer would have
    // made it 4200000.
    EXPECT_EQ(row["cost_price"], 0);
    EXPECT_NE(row["status"], "priced");
    EXPECT_EQ(local_status(), "pending_sourcing") << "written here as answered";
}

TEST_F(SourcingAnswerVersionOnline, AnAcceptedAnswerIsNeitherSentAgainNorNamedByTheNextRun) {
    const ProcurementActionContext ctx = context(1, UserRole::Purchasing, "Kho");
    auto saved = save_two_layer_sourcing_response(local, ctx, answer());
    ASSERT_TRUE(saved) << saved.error().full_text();
    EXPECT_TRUE(saved->cloud_synced) << saved->cloud_warning.value_or("");
    ASSERT_EQ(answers_sent(), 1);
    EXPECT_TRUE(rpc_log()[0]["body"].get<std::string>().find("\"p_base_updated_at\"") != std::string::npos)
        << "the answer carried no version";
    // ctx is const, so the run gets a session of its own, still signed in as the same user.
    cloud::CloudSession session = ctx.session;
    auto run = cloud::push_sourcing_requests_to_cloud(session, local, UserRole::Purchasing, {}, {}, {});
    ASSERT_TRUE(run) << run.error().full_text();
    // The message is evaluated only when the expectation fails, which means the list has an entry,
    // so front() is valid there.
    EXPECT_TRUE(run->unkept_edits.empty()) << run->unkept_edits.front();
    // pushed and the count of calls are checked separately: the first is what the run reports, the
    // second what the project saw.
    EXPECT_EQ(run->pushed, 0u);
    EXPECT_EQ(answers_sent(), 1) << "the answer went up again";
    const json row = rows("SELECT status, cost_price FROM public.sourcing_requests WHERE id = $1",
                          json::array({cloud_request}))[0];
    EXPECT_EQ(row["status"], "priced");
    EXPECT_EQ(row["cost_price"], 4200000);
}

// Another user saves the request on the server after the dialog's own check
// and before its answer arrives: the server refuses the answer, and the
// dialog is told so with the text of its own check (it keeps what the user
// typed); nothing of the answer is written here.
TEST_F(SourcingAnswerVersionOnline, AnotherUsersSaveBetweenTheChecksAndTheAnswerIsToldAndWritesNothingHere) {
    // Holds the answer's call for 3000 ms. The dialog's own check has passed by then, so a save
    // put in during this time can be caught by the server alone.
    ASSERT_TRUE(project.hook(
        "POST", "fail",
        json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/rpc/respond_sourcing_request"}}},
             {"delay_ms", 3000}}));
    const ProcurementActionContext ctx = context(1, UserRole::Purchasing, "Kho");
    std::optional<Result<SourcingSaveOutcome>> saved;
    // The save blocks until its call is answered, so it needs a thread of its own while this one
    // plays the other user. saved belongs to that thread until join(). No ASSERT may stand between
    // here and the join: returning with the thread still joinable would end the process.
    std::thread dialog([&] { saved = save_two_layer_sourcing_response(local, ctx, answer()); });
    bool held = false;
    for (int i = 0; i < 1000 && !held; ++i) {
        // An entry with a null status is a call that has arrived but has no answer yet, which is
        // the moment to step in. The waits add up to at least 20 seconds (1000 times 20 ms) before
        // the loop gives up.
        for (const json& e : log())
            if (e["path"].get<std::string>().ends_with("/rest/v1/rpc/respond_sourcing_request") &&
                e["status"].is_null())
                held = true;
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (held)
        rows("UPDATE public.sourcing_requests SET public_note = 'Giá của Quản lý', updated_at = updated_at + "
             "interval '2 seconds' WHERE id = $1",
             json::array({cloud_request}));
    dialog.join();
    ASSERT_TRUE(held) << "the answer never went up";
    ASSERT_TRUE(saved.has_value());
    // The warning is read only if the expectation fails, that is, when *saved does hold an
    // outcome.
    ASSERT_FALSE(*saved) << "the answer was taken for stored: " << (*saved)->cloud_warning.value_or("");
    EXPECT_EQ(saved->error().message,
              "Yêu cầu hỏi giá này đã được người khác lưu trên Cloud sau khi máy này tải về. Câu trả lời của bạn "
              "chưa được lưu; hãy đồng bộ để nhận bản mới rồi trả lời lại.");
    const json row = rows("SELECT status, cost_price, public_note FROM public.sourcing_requests WHERE id = $1",
                          json::array({cloud_request}))[0];
    EXPECT_EQ(row["public_note"], "Giá của Quản lý");
    EXPECT_EQ(row["cost_price"], 0);
    EXPECT_EQ(local_status(), "pending_sourcing") << "written here as answered";
    // Beyond the unchanged status, the refused answer must leave no change waiting to be sent;
    // otherwise the next run would still have something of it to deal with.
    auto g = db::lock_database(local);
    ASSERT_TRUE(g);
    auto unsent = db::count_unacknowledged_changes(**g);
    ASSERT_TRUE(unsent);
    EXPECT_TRUE(unsent->empty()) << "a change is left to give way at the next run";
}

}  // namespace
}  // namespace zarem::ui::procurement
