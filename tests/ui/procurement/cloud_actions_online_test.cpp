// The procurement dialogs' cloud calls as the program installs them, against
// a project of the cloud double: the sourcing answer with its SKU/unit tidy
// and the supplier's finance fields reach their procedures with the
// procedures' bytes.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/rpc_actions.h"
#include "cloud/rpc_hooks.h"
#include "cloud/sync/rpc_calls.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/procurement/logic/sourcing_save.h"
#include "ui/procurement/supplier_finance_dialog.h"

namespace zarem::ui::procurement {
namespace {

using nlohmann::json;

class ProcurementCloudOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        test::SeedUser accountant, purchasing;
        accountant.email = "kt@zarem.test";
        accountant.role = UserRole::Accountant;
        purchasing.email = "kho@zarem.test";
        purchasing.role = UserRole::Purchasing;
        auto seeded = project.seed({accountant, purchasing});
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        users = seeded->users;
        cloud::install_cloud_sync_rpc_calls();
    }
    void TearDown() override {
        cloud::set_cloud_rpc_calls({});
        cloud::set_quote_status_cloud_steps({});
    }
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
    json rows(const std::string& sql, const json& params = json::array()) const {
        auto r = project.sql(sql, params);
        EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error().full_text());
        return r ? *r : json::array();
    }
    std::int64_t insert(const std::string& sql, const json& params = json::array()) const {
        const json r = rows(sql + " RETURNING id", params);
        return r.empty() ? 0 : r[0]["id"].get<std::int64_t>();
    }
    json log() const {
        auto entries = project.requests();
        return entries ? *entries : json::array();
    }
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
    db::SharedDatabase local = test::open_test_database(dir);
};

TEST_F(ProcurementCloudOnline, SupplierFinanceSendsTheTrimmedFieldsAndAnEmptyChangeTimeNeverNull) {
    const std::int64_t cloud_id = insert("INSERT INTO public.suppliers (name) VALUES ('NCC Ánh Dương')");
    exec(fmt::format("INSERT INTO suppliers (id, cloud_id, name, updated_at) VALUES (1, {}, 'NCC Ánh Dương', '')",
                     cloud_id));
    const ProcurementActionContext ctx = context(0, UserRole::Accountant, "Kế toán");
    b2b::SupplierFinanceUpdate update{1, " Công nợ 30 ngày ", " 970436 ", " 0071000123 ", " CONG TY ANH DUONG ", 150};
    auto done = update_supplier_finance_action(local, ctx, update, std::nullopt, cloud::installed_cloud_rpc_calls());
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_TRUE(done->cloud_synced) << done->cloud_error.value_or("");
    const json entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0]["path"].get<std::string>().ends_with("/rest/v1/rpc/update_supplier_finance_fields_rpc"));
    const json sent = json::parse(entries[0]["body"].get<std::string>());
    EXPECT_TRUE(sent["p_updated_at"].is_string()) << "the change time is text, empty when there is none";
    EXPECT_EQ(sent["p_payment_terms"], "Công nợ 30 ngày");
    EXPECT_EQ(sent["p_default_vat_percent"], 100);
    const json row = rows("SELECT payment_terms, bank_bin, default_vat_percent FROM public.suppliers WHERE id = $1",
                          json::array({cloud_id}))[0];
    EXPECT_EQ(row["payment_terms"], "Công nợ 30 ngày");
    EXPECT_EQ(row["bank_bin"], "970436");
    EXPECT_EQ(row["default_vat_percent"], 100);
}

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
    req.sku = "BT-2.2";
    req.unit = "Bộ";
    req.cloud_id = cloud_request;
    req.opening_sku = "bt";
    req.opening_unit = "cai";
    auto saved = save_two_layer_sourcing_response(local, ctx, req);
    ASSERT_TRUE(saved) << saved.error().full_text();
    EXPECT_TRUE(saved->cloud_synced) << saved->cloud_warning.value_or("");
    const json entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0]["path"].get<std::string>().ends_with("/rest/v1/rpc/standardize_sourcing_item_meta"));
    EXPECT_EQ(entries[0]["body"], fmt::format(R"({{"p_request_id":{},"p_sku":"BT-2.2","p_unit":"Bộ"}})", cloud_request));
    EXPECT_TRUE(entries[1]["path"].get<std::string>().ends_with("/rest/v1/rpc/respond_sourcing_request"));
    const std::string body = entries[1]["body"].get<std::string>();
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

}  // namespace
}  // namespace zarem::ui::procurement
