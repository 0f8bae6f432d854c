#pragma once
// Shared pieces of the import tests: a data folder with its database, files
// written from text, actors of each role, and the stored cloud session that
// puts the program Online without a signed-in user.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "models/actor.h"
#include "db/connection.h"
#include "support/test_support.h"

namespace zarem::test {

inline zarem::Actor actor_with_role(UserRole role) {
    zarem::Actor actor;
    actor.role = role;
    actor.user_id = "u-1";
    actor.name = "Người nhập";
    actor.email = "nhap@example.vn";
    return actor;
}

// CSV lines joined with CR LF, as spreadsheet programs save them.
inline std::string csv_text(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

class ImportFixture : public ::testing::Test {
protected:
    TempDataDir dir;
    TestClock clock;
    db::SharedDatabase db = open_test_database(dir, "import.db", StorageMode::Offline);

    std::filesystem::path write_file(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir.root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path write_csv(const std::string& name, std::initializer_list<std::string_view> lines) {
        return write_file(name, csv_text(lines));
    }

    void exec(std::string_view sql) {
        auto guard = db::lock_database(db);
        ASSERT_TRUE(guard);
        auto done = (*guard)->exec(sql);
        ASSERT_TRUE(done) << done.error().message;
    }
    std::int64_t count(std::string_view sql) {
        auto guard = db::lock_database(db);
        EXPECT_TRUE(guard);
        auto value = (*guard)->query_i64(sql);
        EXPECT_TRUE(value) << value.error().message;
        return value && *value ? **value : -1;
    }
    std::string text(std::string_view sql) {
        auto guard = db::lock_database(db);
        EXPECT_TRUE(guard);
        auto value = (*guard)->query_text(sql);
        EXPECT_TRUE(value) << value.error().message;
        return value && *value ? **value : std::string("<none>");
    }

    // Online storage mode with nobody signed in.
    // Offline unless a test goes Online.
    OnlineAccess access;

    void go_online_signed_out() { access = OnlineAccess{.online = true, .signed_in = false}; }

    static constexpr const char* kOnlineGuardPrefix =
        "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển "
        "sang Chế độ Offline trước khi ";
};

}  // namespace zarem::test
