// The hand-over against a project of the cloud double: the real procedure,
// reached through the program's REST client, changes the cloud's rows as
// the local step changes the file; the procedure itself refuses what the
// client would have refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/portfolio_handover_rpc.h"
#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/customers/portfolio_handover_task.h"

namespace zarem::ui::customers {
namespace {

using nlohmann::json;

// Gives each test its own cloud project with five users, beside a local test file. Lan gives the
// portfolio away, Tú receives it, and the other three serve as the acting manager, a locked
// receiver and a Sales caller without the right.
class PortfolioHandoverOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project();
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        auto user = [](const char* email, UserRole role, const char* name, bool active = true) {
            test::SeedUser u;
            u.email = email;
            u.role = role;
            u.full_name = name;
            u.active = active;
            return u;
        };
        const std::vector<test::SeedUser> users{
            user("ql@zarem.test", UserRole::Manager, "Quản lý"), user("lan@zarem.test", UserRole::Sales, "Lan"),
            user("tu@zarem.test", UserRole::Sales, "Tú"), user("cu@zarem.test", UserRole::Sales, "Cũ", false),
            user("nv@zarem.test", UserRole::Sales, "Nhân viên")};
        // The users come back by position, so the indexes below must follow the order of the list
        // above: adding or moving a user there changes who manager, lan, tu, locked and sales are.
        auto seeded = project.seed(users);
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        manager = seeded->users[0];
        lan = seeded->users[1];
        tu = seeded->users[2];
        locked = seeded->users[3];
        sales = seeded->users[4];
    }
    // A failed statement marks the test as failed and yields an empty array, so the caller goes
    // on. That is why plain INSERT and UPDATE calls need no check of their own.
    json sql(const std::string& statement, const json& params = json::array()) {
        auto rows = project.sql(statement, params);
        EXPECT_TRUE(rows) << rows.error().full_text();
        return rows ? *rows : json::array();
    }
    // Lan's customers come in three forms: KH 1 with her id, KH 2 with the same id in upper case
    // and KH 3 with her name but no id. KH 4 is already Tú's, so it adds one to a later count of
    // Tú's customers.
    void seed_cloud_rows() {
        sql("INSERT INTO public.customers (name, owner_sales_id, owner_sales_name) VALUES "
            "('KH 1', $1, 'Lan'), ('KH 2', upper($1), 'Lan'), ('KH 3', '', 'Lan'), ('KH 4', $2, 'Tú')",
            json::array({lan.id, tu.id}));
        // All three quotes are Lan's: BG-1 is a draft she sends herself, BG-2 is approved, and
        // BG-3 is open but names another sender with other contact data.
        sql("INSERT INTO public.quotes (quote_code, status, created_by, created_by_name, sender_name, sender_email, "
            "sender_phone) VALUES ('BG-1', 'draft', $1::uuid, 'Lan', 'Lan', 'lan@x.vn', '0909'), "
            "('BG-2', 'approved', $1::uuid, 'Lan', 'Lan', 'lan@x.vn', '0909'), "
            "('BG-3', 'sent', $1::uuid, 'Lan', 'Kế toán Vy', 'vy@x.vn', '0808')",
            json::array({lan.id}));
        sql("INSERT INTO public.sales_orders (so_code, status, created_by, created_by_name) VALUES "
            "('SO-1', 'confirmed', $1::uuid, 'Lan'), ('SO-2', 'delivered', $1::uuid, 'Lan')",
            json::array({lan.id}));
    }
    // The lock ends with this helper, which lets the task take the database afterwards. An ASSERT
    // here leaves only the helper, not the test that called it.
    void exec_local(const std::string& statement) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(statement));
    }
    ReassignPortfolioRequest request(const std::string& to_id, const std::string& to_name) const {
        ReassignPortfolioRequest r;
        r.from_id = lan.id;
        r.from_name = "Lan";
        r.to_id = to_id;
        r.to_name = to_name;
        r.receiver_label = to_name;
        r.database = database;
        r.actor = {UserRole::Manager, manager.id, "Quản lý", "ql@zarem.test"};
        return r;
    }

    test::CloudDouble cloud;
    // Declared before the database, whose initializer uses it; members are destroyed in reverse,
    // so the database handle goes before the directory.
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir);
    test::CloudProject project;
    test::SeededUser manager, lan, tu, locked, sales;
};

TEST_F(PortfolioHandoverOnline, CloudAndLocalRowsMoveTogether) {
    seed_cloud_rows();
    // The file holds less than the cloud: one customer with Lan's id, one known by name and one
    // draft quote. The different sizes tell the two sets of counts apart.
    exec_local("INSERT INTO customers (name, owner_sales_id, owner_sales_name) VALUES ('KH 1', '" + lan.id +
               "', 'Lan'), ('KH 3', '', 'Lan');"
               "INSERT INTO quotes (quote_code, issue_date, status, created_by_id, created_by_name, sender_name) "
               "VALUES ('BG-1', '2025-03-01', 'draft', '" + lan.id + "', 'Lan', 'Lan');");
    ASSERT_TRUE(project.sign_in(manager, UserRole::Manager, "Quản lý"));
    auto rest = cloud::make_rest_portfolio_handover_cloud();
    // The cloud moves two customers, two quotes and one order, while the file moves one customer
    // and one quote. The expected {1, 1, 0, 0, 0} can therefore come only from the local step.
    auto counts = reassign_sales_portfolio_task(request(tu.id, "Tú"), *rest);
    ASSERT_TRUE(counts) << counts.error().full_text();
    // The local counts, whatever the cloud changed.
    EXPECT_EQ(*counts, (b2b::PortfolioScopeCounts{1, 1, 0, 0, 0}));

    const json customers = sql("SELECT name, owner_sales_id AS id, owner_sales_name AS owner FROM public.customers "
                               "ORDER BY name");
    ASSERT_EQ(customers.size(), 4u);
    // KH 2 was stored with the id in upper case, so its move shows that the procedure compares ids
    // without regard to case.
    for (int i : {0, 1}) {
        EXPECT_EQ(customers[i]["id"], tu.id) << customers[i].dump();
        EXPECT_EQ(customers[i]["owner"], "Tú") << customers[i].dump();
    }
    EXPECT_EQ(customers[2]["owner"], "Lan");  // known by name only: not the account's
    const json quotes = sql("SELECT quote_code AS code, created_by::text AS by, created_by_name AS name, sender_name AS "
                            "sender, sender_email || '/' || sender_phone AS contact FROM public.quotes ORDER BY quote_code");
    ASSERT_EQ(quotes.size(), 3u);
    // Lan was both creator and sender, so both names change and her e-mail and phone are blanked.
    // The bare slash also shows that they became empty strings: in SQL a NULL part would make the
    // whole contact NULL.
    EXPECT_EQ(quotes[0], (json{{"code", "BG-1"}, {"by", tu.id}, {"name", "Tú"}, {"sender", "Tú"}, {"contact", "/"}}));
    EXPECT_EQ(quotes[1]["by"], lan.id);  // approved stays
    // The creator changes, but the sender is someone other than Lan, so sender name, e-mail and
    // phone stay.
    EXPECT_EQ(quotes[2], (json{{"code", "BG-3"}, {"by", tu.id}, {"name", "Tú"}, {"sender", "Kế toán Vy"},
                               {"contact", "vy@x.vn/0808"}}));
    const json orders = sql("SELECT so_code AS code, created_by::text AS by FROM public.sales_orders ORDER BY so_code");
    EXPECT_EQ(orders, (json{{{"code", "SO-1"}, {"by", tu.id}}, {{"code", "SO-2"}, {"by", lan.id}}}));

    // And the local file the same way.
    auto db = db::lock_database(database);
    // A failed query and a missing value both end as nullopt, which never equals the expected
    // name, so neither can pass unnoticed.
    EXPECT_EQ((*db)->query_text("SELECT owner_sales_name FROM customers WHERE name = 'KH 1'").value_or(std::nullopt),
              std::optional<std::string>("Tú"));
    EXPECT_EQ((*db)->query_text("SELECT sender_name FROM quotes").value_or(std::nullopt),
              std::optional<std::string>("Tú"));
}

TEST_F(PortfolioHandoverOnline, TheProcedureRefusesOnItsOwn) {
    seed_cloud_rows();
    // The same payload the program's client builds, so only the caller differs in the two direct
    // calls.
    const std::string body = cloud::reassign_sales_portfolio_rpc_body({lan.id, tu.id, "Tú", true});
    // A Sales account calling the procedure directly.
    auto reply = test::double_http("POST", project.url() + "/rest/v1/rpc/reassign_sales_portfolio_rpc",
                                   {"apikey: " + project.publishable_key(), "Authorization: Bearer " + sales.access_token,
                                    "Content-Type: application/json"},
                                   body);
    ASSERT_TRUE(reply);
    // A caller without the role gets 403, whereas a receiver the procedure turns down gives the
    // 400 checked further below.
    EXPECT_EQ(reply->status, 403);
    EXPECT_EQ(reply->json()["message"], "Chỉ Admin hoặc Quản lý mới có quyền bàn giao danh mục phụ trách Sales.");

    // Without a sign-in the procedure is not even callable.
    auto anonymous = test::double_http("POST", project.url() + "/rest/v1/rpc/reassign_sales_portfolio_rpc",
                                       {"apikey: " + project.publishable_key(), "Content-Type: application/json"}, body);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401) << anonymous->body;

    // Through the program: a locked receiver and an id without an account.
    ASSERT_TRUE(project.sign_in(manager, UserRole::Manager, "Quản lý"));
    auto rest = cloud::make_rest_portfolio_handover_cloud();
    struct Case {
        std::string to_id;
        const char* detail;
    };
    // The second id is not a UUID at all and the third is a well-formed one without an account;
    // both must end in the same answer and not in a conversion error.
    const Case cases[] = {
        {locked.id, "Không thể bàn giao cho nhân viên đã bị khóa tài khoản (không còn hoạt động)."},
        {"u-khong-co", "Không tìm thấy tài khoản nhân viên tiếp nhận trên Cloud."},
        {"00000000-0000-4000-8000-000000000000", "Không tìm thấy tài khoản nhân viên tiếp nhận trên Cloud."},
    };
    for (const Case& c : cases) {
        auto done = cloud::reassign_sales_portfolio_on_cloud(*rest, {lan.id, c.to_id, "X", true});
        ASSERT_FALSE(done) << c.to_id;
        EXPECT_TRUE(done.error().message.starts_with("Bàn giao danh mục Sales trên Cloud thất bại (HTTP 400)"))
            << done.error().message;
        EXPECT_NE(done.error().message.find(c.detail), std::string::npos) << done.error().message;
    }
    // Nothing moved.
    EXPECT_EQ(sql("SELECT count(*)::int AS n FROM public.customers WHERE owner_sales_id = $1", json::array({lan.id}))[0]["n"],
              1);
    // All three quotes are still Lan's. The customer count above is 1 because it compares ids
    // exactly: KH 1 matches, while KH 2 holds the id in upper case.
    EXPECT_EQ(sql("SELECT count(*)::int AS n FROM public.quotes WHERE created_by = $1::uuid", json::array({lan.id}))[0]["n"],
              3);
}

TEST_F(PortfolioHandoverOnline, CreatorsStayFixedOutsideTheHandOver) {
    seed_cloud_rows();
    ASSERT_TRUE(project.sign_in(manager, UserRole::Manager, "Quản lý"));
    auto rest = cloud::make_rest_portfolio_handover_cloud();
    // Tú ends with three customers: KH 1 and KH 2 from Lan, and KH 4, which was Tú's before.
    ASSERT_TRUE(cloud::reassign_sales_portfolio_on_cloud(*rest, {lan.id, tu.id, "", false}));
    // Without open documents only customers move; the empty name is the
    // receiver's profile name.
    EXPECT_EQ(sql("SELECT count(*)::int AS n FROM public.customers WHERE owner_sales_id = $1 AND owner_sales_name = 'Tú'",
                  json::array({tu.id}))[0]["n"],
              3);
    EXPECT_EQ(sql("SELECT count(*)::int AS n FROM public.quotes WHERE created_by = $1::uuid", json::array({lan.id}))[0]["n"],
              3);
    // An ordinary update by the project owner still keeps the creator.
    sql("UPDATE public.quotes SET created_by = $1::uuid WHERE quote_code = 'BG-1'", json::array({tu.id}));
    // The UPDATE above passed the check in sql(), so the change of creator is dropped without an
    // error rather than refused.
    EXPECT_EQ(sql("SELECT created_by::text AS by FROM public.quotes WHERE quote_code = 'BG-1'")[0]["by"], lan.id);
}

}  // namespace
}  // namespace zarem::ui::customers
