// The company settings step against the loopback double: the Admin's upsert
// with its clamps, the Manager's update of the operational fields, nothing
// from the other roles, and the row handed to the pull.
#include "cloud/sync/settings_push.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/rest_transport.h"
#include "cloud/sync/sync_online_fixture.h"
#include "cloud/sync/sync_run.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"
#include "utils/timestamps.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// Checks what the settings step sends for a role by comparing the logged requests, the cloud's row
// and the local row. A test signs in, sets or deletes the cloud's row, writes local row 1 and
// calls push_company_settings_to_cloud. For an Admin the row goes up when it carries the mark of a
// local edit or the cloud has none; a Manager's update is narrower, and the remaining roles tested
// make no request. The last test goes through a whole run, to see the answered row merged without
// being fetched again.
class SettingsPushOnline : public test_online::SyncStepOnline {
protected:
    // The local row; `edited_here`: it holds an edit made here the cloud
    // has not taken.
    void local_settings(const std::string& values, bool edited_here = true) {
        // `values` is SQL text with eight values in the order of the columns after id. OR REPLACE
        // deletes the old row first, so columns not listed fall back to their defaults instead of
        // keeping what an earlier call wrote.
        exec(database, "INSERT OR REPLACE INTO company_settings (id, name, so_prefix, min_margin_pct, "
                       "sales_max_discount_pct, default_reservation_hours, bank_fee_tolerance_vnd, "
                       "credit_control_mode, updated_at) VALUES (1, " + values + ")");
        // Comes after the insert because the mark is put on the row with id 1, which has to exist.
        if (edited_here) db::test_sync::mark_edited_here(database, "company_settings", "id = 1");
    }
    void cloud_updated_at(const std::string& at) {
        // The setting holds for this transaction alone. `FROM k` is what makes it take effect:
        // Postgres does not run a SELECT in a WITH clause that nothing reads.
        ASSERT_TRUE(project.sql("WITH k AS (SELECT set_config('app.keep_client_timestamps', 'on', true)) "
                                "UPDATE public.company_settings SET updated_at = $1::timestamptz FROM k WHERE id = 1",
                                json::array({at})));
    }
    std::string cloud_figures() {
        // One NULL among the columns would turn the whole text into NULL. An untouched cloud row
        // reads "|SO-|0|0|72|50000|soft", its name being empty.
        return cloud_text("SELECT name || '|' || so_prefix || '|' || min_margin_pct || '|' || sales_max_discount_pct "
                          "|| '|' || default_reservation_hours || '|' || bank_fee_tolerance_vnd || '|' || "
                          "credit_control_mode AS v FROM public.company_settings WHERE id = 1");
    }
};

TEST_F(SettingsPushOnline, AnAdminUpsertsTheWholeRowWhenItIsDue) {
    struct Case {
        const char* name;
        const char* cloud_at;  // nullptr: the cloud has no row
        const char* local;     // name, so_prefix, margin, discount, hours, tolerance, mode, updated_at
        bool edited_here;      // the local row holds an edit the cloud has not taken
        bool pushed;
        const char* on_cloud;
    };
    // In the first case margin 150 becomes 100, discount -5 and tolerance -1 become 0, and '
    // Strict ' is trimmed and lowered. Hours of 0 become 72 rather than the nearest bound, and the
    // unknown mode 'chặt' in the second case becomes soft. The first row goes up unmarked because
    // the cloud has none.
    const Case cases[] = {
        {"no cloud row: clamped", nullptr, "'Zarem', 'DH-', 150, -5, 0, -1, ' Strict ', '2026-03-01T00:00:00Z'", false, true,
         "Zarem|DH-|100|0|72|0|strict"},
        {"edited here", "2026-01-01T00:00:00Z", "'Zarem', 'DH-', 12.5, 10, 720, 20000, 'chặt', '2026-03-01T00:00:00Z'",
         true, true, "Zarem|DH-|12.5|10|720|20000|soft"},
        // Whether it goes up is the edit's mark, never the two clocks' times.
        {"edited here, its clock behind the cloud's", "2026-04-01T00:00:00Z",
         "'Zarem', 'DH-', 12.5, 10, 720, 20000, 'soft', '2026-03-01T00:00:00Z'", true, true,
         "Zarem|DH-|12.5|10|720|20000|soft"},
        {"not edited, equal times in two zones", "2026-03-01T07:00:00+07:00",
         "'Zarem', 'DH-', 12.5, 10, 48, 20000, 'soft', '2026-03-01T00:00:00Z'", false, false, "|SO-|0|0|72|50000|soft"},
        {"not edited, the local time later", "2026-01-01T00:00:00Z",
         "'Zarem', 'DH-', 1, 1, 48, 1, 'soft', '2026-03-01T00:00:00Z'", false, false, "|SO-|0|0|72|50000|soft"},
        {"local time blank, cloud row present", "2026-01-01T00:00:00Z", "'Zarem', 'DH-', 1, 1, 48, 1, 'soft', ''",
         false, false, "|SO-|0|0|72|50000|soft"},
    };
    for (const Case& c : cases) {
        // Called again for each case because requests() is compared with the complete list, so an
        // earlier case's entries would fail it. The sign-in has to follow it.
        SetUp();
        sign_in_as(UserRole::Admin);
        if (c.cloud_at) cloud_updated_at(c.cloud_at);
        else ASSERT_TRUE(project.sql("DELETE FROM public.company_settings"));
        local_settings(c.local, c.edited_here);
        // Taken before the push to show that the clamps touch only what is sent: in the first case
        // the local row keeps 150 while the cloud gets 100.
        const std::string local_before = text_of(database, "SELECT min_margin_pct || '|' || credit_control_mode FROM "
                                                           "company_settings");
        auto pushed = push_company_settings_to_cloud(session, database, UserRole::Admin);
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(pushed->pushed, c.pushed) << c.name;
        // True even when nothing is pushed: an Admin's step reads the cloud's row in every case
        // here.
        EXPECT_TRUE(pushed->fetched) << c.name;
        // A row the cloud holds is written onto its version; one it lacks is
        // created.
        const std::vector<std::string> expected =
            !c.pushed  ? std::vector<std::string>{"GET /rest/v1/company_settings"}
            : c.cloud_at ? std::vector<std::string>{"GET /rest/v1/company_settings", "PATCH /rest/v1/company_settings"}
                         : std::vector<std::string>{"GET /rest/v1/company_settings", "POST /rest/v1/company_settings"};
        EXPECT_EQ(requests(), expected) << c.name;
        EXPECT_EQ(cloud_figures(), c.on_cloud) << c.name;
        if (c.pushed) {
            ASSERT_TRUE(pushed->settings) << c.name;
            EXPECT_EQ(pushed->settings->name, "Zarem") << c.name << ": the row answered is handed on";
        }
        EXPECT_EQ(text_of(database, "SELECT min_margin_pct || '|' || credit_control_mode FROM company_settings"),
                  local_before)
            << c.name << ": the local row keeps its values";
    }
}

TEST_F(SettingsPushOnline, ABlankLocalTimeGoesAsNowWhenTheCloudHasNoRow) {
    // Holds the time still, so the stamp written during the push and the utc_now_rfc3339() read
    // afterwards can be equal to the letter.
    test::TestClock clock("2026-05-06 14:00:00");
    sign_in_as(UserRole::Admin);
    ASSERT_TRUE(project.sql("DELETE FROM public.company_settings"));
    local_settings("'Zarem', 'SO-', 0, 0, 72, 50000, 'soft', ''");
    ASSERT_TRUE(push_company_settings_to_cloud(session, database, UserRole::Admin));
    const json entries = log();
    // The first entry is the read and the second the write, whose body and query are checked
    // below.
    ASSERT_EQ(entries.size(), 2u);
    const json body = json::parse(std::string(entries[1]["body"]));
    EXPECT_EQ(body["updated_at"], utc_now_rfc3339());
    // The full row as an Admin sends it; a member added to or taken from the upsert changes this
    // count.
    EXPECT_EQ(body.size(), 28u);
    // Names id as the key on which the insert meets an existing row.
    EXPECT_EQ(entries[1]["raw_query"], "on_conflict=id");
}

TEST_F(SettingsPushOnline, AManagerUpdatesTheElevenOperationalMembers) {
    sign_in_as(UserRole::Manager);
    cloud_updated_at("2026-01-01T00:00:00Z");
    // Every figure differs from the cloud's, so a field sent beyond a Manager's share would show
    // in cloud_figures: 20 in place of 0 for the margin, for example.
    local_settings("'Tên khác', 'DH-', 20, 5, 48, 1000, 'strict', '2026-03-01T00:00:00Z'");
    auto pushed = push_company_settings_to_cloud(session, database, UserRole::Manager);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_TRUE(pushed->pushed);
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /rest/v1/company_settings", "PATCH /rest/v1/company_settings"}));
    const json entries = log();
    std::vector<std::string> keys;
    // ordered_json keeps the members in the order they were sent, while plain json sorts them by
    // name; the list below checks order as well as content. It holds ten settings and updated_at.
    const nlohmann::ordered_json sent = nlohmann::ordered_json::parse(std::string(entries[1]["body"]));
    for (const auto& [k, v] : sent.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"quote_prefix", "so_prefix", "po_prefix", "dn_prefix", "rma_prefix",
                                              "default_terms", "default_custom_columns", "export_accent_color",
                                              "export_font_family", "quote_qr_include_amount", "updated_at"}));
    EXPECT_EQ(cloud_figures(), "|DH-|0|0|72|50000|soft") << "only the operational members changed";
    ASSERT_TRUE(pushed->settings);
    EXPECT_EQ(pushed->settings->so_prefix, "DH-");

    // The project refuses a twelfth column from a manager, whatever the program sends.
    auto reply = cloud_rest_request(session, "PATCH", "/rest/v1/company_settings?id=eq.1",
                                    {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}},
                                    R"({"so_prefix":"X-","bank_fee_tolerance_vnd":0})");
    // A refusal is still a reply: the Result holds a value, and the 403 is found in its status.
    ASSERT_TRUE(reply) << reply.error().full_text();
    EXPECT_EQ(reply->status, 403) << reply->body;
    // so_prefix is a member a Manager may change, yet it stays "DH-" and not "X-": one forbidden
    // column refuses the whole request.
    EXPECT_EQ(cloud_figures(), "|DH-|0|0|72|50000|soft");
}

// An update that meets no row is not an error, and a Manager's step does not create the row.
// `pushed` is true all the same while `settings` is empty, so a caller has to test `settings`
// before reading it.
TEST_F(SettingsPushOnline, AManagerFindsNoCloudRowToUpdate) {
    sign_in_as(UserRole::Manager);
    ASSERT_TRUE(project.sql("DELETE FROM public.company_settings"));
    local_settings("'Zarem', 'DH-', 0, 0, 72, 50000, 'soft', '2026-03-01T00:00:00Z'");
    auto pushed = push_company_settings_to_cloud(session, database, UserRole::Manager);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_TRUE(pushed->pushed);
    EXPECT_FALSE(pushed->settings);
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.company_settings"), "0");
}

TEST_F(SettingsPushOnline, TheOtherRolesSendAndFetchNothing) {
    for (const UserRole role : {UserRole::Sales, UserRole::Purchasing, UserRole::Accountant}) {
        SetUp();
        sign_in_as(role);
        // The row is marked as edited, which would send it for an Admin; here the role alone holds
        // it back, before even a GET.
        local_settings("'Zarem', 'DH-', 0, 0, 72, 50000, 'soft', '2030-01-01T00:00:00Z'");
        auto pushed = push_company_settings_to_cloud(session, database, role);
        ASSERT_TRUE(pushed) << user_role_code(role);
        EXPECT_FALSE(pushed->fetched) << user_role_code(role);
        EXPECT_EQ(requests(), std::vector<std::string>{}) << user_role_code(role);
    }
}

TEST_F(SettingsPushOnline, ThePushedRowReachesTheMergeWithoutASecondFetch) {
    sign_in_as(UserRole::Admin);
    cloud_updated_at("2026-01-01T00:00:00Z");
    local_settings("'Zarem', 'DH-', 12, 3, 48, 1000, 'soft', '2026-03-01T00:00:00Z'");
    auto summary = run_cloud_sync_steps(database, session, false);
    ASSERT_TRUE(summary) << summary.error().full_text();
    // requests() lists the whole run, other tables included, so only the settings calls are
    // counted; each comparison adds 0 or 1.
    int gets = 0, writes = 0;
    for (const std::string& r : requests()) {
        gets += r == "GET /rest/v1/company_settings";
        writes += r == "PATCH /rest/v1/company_settings";
    }
    // The one GET is the push step's own. A second would mean the pull fetched the row again
    // instead of using the one handed to it.
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(writes, 1);
    // The merge wrote the row the write answered with: the server's stamp.
    EXPECT_EQ(text_of(database, "SELECT name || '|' || so_prefix FROM company_settings"), "Zarem|DH-");
    const std::string cloud_at =
        cloud_text("SELECT public.app_utc_text(updated_at) AS v FROM public.company_settings WHERE id = 1");
    // Not newer in both directions means the same moment, even where the two sides write the time
    // differently. The local row went in with 2026-03-01, so a match shows the merge replaced that
    // time.
    EXPECT_TRUE(is_timestamp_not_newer(cloud_at, text_of(database, "SELECT updated_at FROM company_settings")) &&
                is_timestamp_not_newer(text_of(database, "SELECT updated_at FROM company_settings"), cloud_at))
        << cloud_at << " vs " << text_of(database, "SELECT updated_at FROM company_settings");
}

}  // namespace
}  // namespace zarem::cloud
