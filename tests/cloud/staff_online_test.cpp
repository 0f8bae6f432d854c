// The signed-in staff profile and the staff list against a project of the
// cloud double.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "cloud/staff_list.h"
#include "cloud/staff_profile.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

class StaffOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
    }
    test::SeededUser seed_one(const std::string& email, UserRole role, bool active = true,
                              const std::string& full_name = "", const std::string& phone = "") {
        test::SeedUser u;
        u.email = email;
        u.role = role;
        u.active = active;
        u.full_name = full_name;
        u.phone = phone;
        auto seeded = project.seed({u});
        EXPECT_TRUE(seeded) << (seeded ? "" : seeded.error().full_text());
        return seeded ? seeded->users[0] : test::SeededUser{};
    }
    ordered_json log() const {
        auto reply = project.hook("GET", "requests");
        EXPECT_TRUE(reply);
        return reply ? ordered_json::parse(reply->body) : ordered_json::array();
    }
    SignedInStaffInput input_for(const test::SeededUser& u, bool sign_up = false) const {
        SignedInStaffInput in;
        in.project_url = project.url();
        in.publishable_key = " " + project.publishable_key() + " ";
        in.access_token = u.access_token;
        in.refresh_token = u.refresh_token;
        in.user.id = " " + u.id + " ";
        in.typed_email = "go@zarem.test";
        in.after_sign_up = sign_up;
        return in;
    }
    std::filesystem::file_time_type session_mtime() const {
        return std::filesystem::last_write_time(dir.data_dir() / "cloud_session.json");
    }

    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
};

TEST(StaffRoles, ParseCloudRole) {
    struct Case {
        const char* text;
        UserRole role;
    };
    const Case cases[] = {{"admin", UserRole::Admin},           {" Manager ", UserRole::Manager},
                          {"ACCOUNTANT", UserRole::Accountant}, {"purchasing", UserRole::Purchasing},
                          {"sales", UserRole::Sales},           {"", UserRole::Sales},
                          {"  ", UserRole::Sales},              {"owner", UserRole::Sales},
                          {"admin2", UserRole::Sales}};
    for (const auto& c : cases) EXPECT_EQ(parse_cloud_role(c.text), c.role) << c.text;
}

TEST_F(StaffOnline, AnActiveProfileBecomesTheSavedSession) {
    const auto u = seed_one("ql@zarem.test", UserRole::Manager, true, "Minh", "0909");
    auto in = input_for(u);
    in.user.email = "auth@zarem.test";
    auto session = fetch_signed_in_staff_profile(in);
    ASSERT_TRUE(session) << session.error().full_text();
    EXPECT_EQ(session->role, UserRole::Manager);
    EXPECT_EQ(session->user_id, u.id);
    EXPECT_EQ(session->user_email, "ql@zarem.test");
    EXPECT_EQ(session->full_name, "Minh");
    EXPECT_EQ(session->phone, "0909");
    EXPECT_EQ(session->publishable_key, project.publishable_key());
    EXPECT_TRUE(session->cloud_bound);
    EXPECT_EQ(session->storage_mode, StorageMode::Online);
    EXPECT_EQ(load_cloud_session(), *session);

    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["method"], "GET");
    EXPECT_TRUE(entries[0]["path"].get<std::string>().ends_with("/rest/v1/user_profiles"));
    EXPECT_EQ(entries[0]["raw_query"],
              "id=eq." + percent_encode_url_component(u.id) + "&select=id,email,full_name,phone,role,active&limit=1");
    std::vector<std::string> order;
    for (const auto& [k, v] : entries[0]["headers"].items()) order.push_back(k);
    EXPECT_EQ(order, (std::vector<std::string>{"apikey", "authorization", "accept"}));
    EXPECT_EQ(entries[0]["headers"]["accept"], "application/json");
}

TEST_F(StaffOnline, EMailAndNameFallBackInOrder) {
    const auto u = seed_one("nv@zarem.test", UserRole::Sales);
    ASSERT_TRUE(project.sql("UPDATE public.user_profiles SET email = '', full_name = '' WHERE id = $1",
                            json::array({u.id})));
    struct Case {
        const char* auth_email;
        const char* typed_name;
        const char* meta_name;
        const char* email;
        const char* name;
    };
    const Case cases[] = {
        {"auth@x", " Gõ ", " Meta ", "auth@x", "Gõ"},
        {"", "", " Meta ", "go@zarem.test", "Meta"},
        {"", "", nullptr, "go@zarem.test", ""},
    };
    for (const auto& c : cases) {
        auto in = input_for(u);
        in.user.email = c.auth_email;
        in.typed_full_name = c.typed_name;
        if (c.meta_name) in.user.user_metadata = AuthUserMeta{c.meta_name};
        auto session = fetch_signed_in_staff_profile(in);
        ASSERT_TRUE(session) << session.error().full_text();
        EXPECT_EQ(session->user_email, c.email);
        EXPECT_EQ(session->full_name, c.name);
    }
}

TEST_F(StaffOnline, NoOrAnInactiveProfileSignsOutAndSaysWhy) {
    const auto missing = seed_one("mat@zarem.test", UserRole::Sales);
    ASSERT_TRUE(project.sql("DELETE FROM public.user_profiles WHERE id = $1", json::array({missing.id})));
    // Each case signs its tokens out, so each has a user of its own.
    const auto signed_up = seed_one("moi@zarem.test", UserRole::Sales, false);
    const auto locked = seed_one("khoa@zarem.test", UserRole::Sales, false);
    const auto blank = seed_one("trong@zarem.test", UserRole::Sales, false);
    ASSERT_TRUE(project.sql("UPDATE public.user_profiles SET email = '' WHERE id = $1", json::array({blank.id})));
    const std::string sign_up_text =
        " thành công! Tài khoản đang chờ phê duyệt — vui lòng báo Quản lý mở khóa trong bảng Nhân sự "
        "trước khi đăng nhập.";
    const std::string sign_in_text =
        " đang chờ phê duyệt hoặc tạm khóa bởi Quản trị viên hoặc Quản lý. Vui lòng liên hệ quản trị "
        "viên để mở khóa.";
    struct Case {
        test::SeededUser user;
        bool sign_up;
        std::string message;
    };
    const Case cases[] = {
        {missing, false,
         "Không tìm thấy hồ sơ phân quyền nhân sự cho tài khoản này. Vui lòng liên hệ Quản trị viên."},
        {signed_up, true, "Đăng ký tài khoản moi@zarem.test" + sign_up_text},
        {locked, false, "Tài khoản khoa@zarem.test" + sign_in_text},
        {blank, false, "Tài khoản go@zarem.test" + sign_in_text},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(project.hook("DELETE", "requests"));
        auto session = fetch_signed_in_staff_profile(input_for(c.user, c.sign_up));
        ASSERT_FALSE(session);
        EXPECT_EQ(session.error().message, c.message);
        const auto entries = log();
        ASSERT_EQ(entries.size(), 2u) << c.message;
        EXPECT_EQ(entries[1]["method"], "POST");
        EXPECT_TRUE(entries[1]["path"].get<std::string>().ends_with("/auth/v1/logout"));
        EXPECT_NE(entries[1]["headers"]["authorization"], "absent");
        EXPECT_FALSE(std::filesystem::exists(dir.data_dir() / "cloud_session.json"));
    }
    EXPECT_FALSE(fetch_signed_in_staff_profile([&] {
                     auto in = input_for(locked);
                     in.user.id = "  ";
                     return in;
                 }())
                     .has_value());
}

TEST_F(StaffOnline, AProfileQueryAnswered401IsNotRefreshed) {
    const auto u = seed_one("nv@zarem.test", UserRole::Sales);
    auto in = input_for(u);
    in.access_token = "not-a-token";
    auto session = fetch_signed_in_staff_profile(in);
    ASSERT_FALSE(session);
    EXPECT_TRUE(session.error().message.starts_with("Không thể tải hồ sơ phân quyền nhân sự (HTTP 401): "))
        << session.error().message;
    EXPECT_EQ(log().size(), 1u);
}

TEST_F(StaffOnline, StaffListRefusesOfflineAndSignedOutBeforeSending) {
    CloudSession offline;
    offline.storage_mode = StorageMode::Offline;
    auto a = fetch_cloud_staff_profiles(offline);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().message,
              "Ứng dụng đang ở Chế độ Offline (Cục bộ). Hãy chuyển sang Chế độ Online để xem danh sách nhân "
              "sự Cloud.");
    CloudSession signed_out;
    signed_out.storage_mode = StorageMode::Online;
    signed_out.project_url = project.url();
    signed_out.publishable_key = project.publishable_key();
    auto b = fetch_cloud_staff_profiles(signed_out);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().message, "Vui lòng đăng nhập Cloud trước khi xem danh sách nhân sự.");
    EXPECT_EQ(log().size(), 0u);
}

TEST_F(StaffOnline, StaffListInTheCloudsOrderTakesTheSignedInUsersChanges) {
    const auto admin = seed_one("qt@zarem.test", UserRole::Admin, true, "Quản trị");
    const auto me = seed_one("nv@zarem.test", UserRole::Manager, true, "", "0911");
    const auto locked = seed_one("khoa@zarem.test", UserRole::Accountant, false);
    ASSERT_TRUE(project.sign_in(me, UserRole::Sales, "Tên cũ"));
    CloudSession session = load_cloud_session();
    auto list = fetch_cloud_staff_profiles(session);
    ASSERT_TRUE(list) << list.error().full_text();
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].id, admin.id);
    EXPECT_EQ((*list)[0].role, UserRole::Admin);
    EXPECT_EQ((*list)[1].id, me.id);
    EXPECT_EQ((*list)[2].id, locked.id);
    EXPECT_FALSE((*list)[2].active);
    EXPECT_EQ((*list)[2].role, UserRole::Accountant);

    // Role and phone taken; the cloud's empty name keeps the session's.
    EXPECT_EQ(session.role, UserRole::Manager);
    EXPECT_EQ(session.phone, "0911");
    EXPECT_EQ(session.full_name, "Tên cũ");
    const CloudSession stored = load_cloud_session();
    EXPECT_EQ(stored, session);

    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["raw_query"], "select=id,email,full_name,phone,role,active&order=created_at.asc");
    EXPECT_EQ(entries[0]["headers"]["accept"], "application/json");

    // Nothing differs now: no save.
    const auto before = session_mtime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fetch_cloud_staff_profiles(session));
    EXPECT_EQ(session_mtime(), before);
}

TEST_F(StaffOnline, StaffListErrorsAndForeignLists) {
    const auto me = seed_one("nv@zarem.test", UserRole::Manager);
    ASSERT_TRUE(project.sign_in(me, UserRole::Sales, "Lan"));
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"status", 500},
                                  {"body", {{"message", "boom"}}}}));
    CloudSession session = load_cloud_session();
    auto refused = fetch_cloud_staff_profiles(session);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Không thể tải danh sách nhân sự (HTTP 500): Máy chủ Cloud đang gặp sự cố. Vui lòng thử lại sau.");

    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"status", 200},
                                  {"body", json::array({{{"id", "someone-else"}, {"role", "admin"}}})}}));
    const CloudSession before = load_cloud_session();
    auto foreign = fetch_cloud_staff_profiles(session);
    ASSERT_TRUE(foreign) << foreign.error().full_text();
    EXPECT_EQ(foreign->size(), 1u);
    EXPECT_EQ(session, before);
    EXPECT_EQ(load_cloud_session(), before);
}

TEST_F(StaffOnline, ARefreshSavedDuringTheListRequestSurvives) {
    const auto me = seed_one("nv@zarem.test", UserRole::Manager, true, "Lan", "0912");
    ASSERT_TRUE(project.sign_in(me, UserRole::Sales, "Lan"));
    ASSERT_TRUE(project.hook("POST", "fail", json{{"match", {{"path_prefix", "/rest/v1/"}}}, {"delay_ms", 600}}));
    CloudSession session = load_cloud_session();
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(update_cloud_session([](CloudSession& s) {
            s.access_token = "newer-access";
            s.refresh_token = "newer-refresh";
        }));
    });
    auto list = fetch_cloud_staff_profiles(session);
    other.join();
    ASSERT_TRUE(list) << list.error().full_text();
    const CloudSession stored = load_cloud_session();
    EXPECT_EQ(stored.access_token, "newer-access");
    EXPECT_EQ(stored.refresh_token, "newer-refresh");
    EXPECT_EQ(stored.role, UserRole::Manager);
    EXPECT_EQ(stored.phone, "0912");
}

}  // namespace
}  // namespace zarem::cloud
