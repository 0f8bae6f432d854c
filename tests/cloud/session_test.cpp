/*
 * Exercises the cloud session from its file on disk to the decisions and texts derived from it. A
 * save seals the tokens with a key file kept beside the session file and replaces the file as a
 * whole; a load opens the tokens again and falls back to a default or signed-out session when it
 * cannot. The file tests share one temporary data folder per test, with the two Supabase variables
 * cleared. Threads and a forked process then check that overlapping saves and updates keep the
 * file readable. The last tests work on in-memory values alone.
 */
#include "cloud/session.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/secret_protect.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {
namespace fs = std::filesystem;

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied because the pointer from getenv may stop being valid once the
    // variable changes. A null value clears the variable. The name is kept as a pointer, so it has
    // to outlive the object, as string literals do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty means the variable was not set, which differs from being set to an empty text; the
    // destructor then unsets it.
    std::optional<std::string> old_;
};

// Binary mode returns the exact bytes, which the comparisons of file contents before and after a
// load depend on.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so a load that follows sees the
    // full text.
    std::ofstream(p, std::ios::binary) << text;
}

class CloudSessionTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    // A variable set on the developer's machine would fill the blank project settings and break
    // the comparisons with a default session.
    ScopedEnv no_url{"SUPABASE_URL", nullptr};
    ScopedEnv no_key{"SUPABASE_PUBLISHABLE_KEY", nullptr};
    fs::path file() const { return dir.data_dir() / "cloud_session.json"; }

    // cloud_bound stays false here, so tests can see that saving sets it. Both tokens contain
    // "secret-token", a marker to search for in files and error texts.
    static CloudSession signed_in() {
        CloudSession s;
        s.project_url = "https://abc.supabase.co";
        s.publishable_key = "sb_publishable_xyz";
        s.access_token = "eyJhbGciOiJIUzI1NiJ9.access-secret-token";
        s.refresh_token = "refresh-secret-token-42";
        s.user_id = "9b1d2c3e-user";
        s.user_email = "an@congty.vn";
        s.full_name = "Nguyễn Văn An";
        s.phone = "0901234567";
        s.role = UserRole::Manager;
        s.storage_mode = StorageMode::Online;
        return s;
    }
};

TEST_F(CloudSessionTest, NoFileGivesTheOfflineAdminDefault) {
    CloudSession s = load_cloud_session();
    // With neither a file nor environment values, the result equals a default-built session.
    EXPECT_EQ(s, CloudSession{});
    EXPECT_FALSE(is_cloud_online_mode(s));
    // An unbound session with no mode counts as offline, and offline work runs as admin whatever
    // role is stored.
    EXPECT_EQ(effective_cloud_role(s), UserRole::Admin);
    EXPECT_FALSE(fs::exists(file()));  // loading writes nothing
}

TEST_F(CloudSessionTest, SavedSessionReadsBackWithTokensSealedOnDisk) {
    CloudSession s = signed_in();
    ASSERT_TRUE(save_cloud_session(s));

    const std::string disk = read_file(file());
    EXPECT_EQ(disk.find("access-secret-token"), std::string::npos);
    EXPECT_EQ(disk.find("refresh-secret-token"), std::string::npos);
    // The prefix marks a sealed value. The two searches above check that the clear text is gone,
    // these two that a sealed one took its place.
    EXPECT_NE(disk.find("\"access_token\": \"dpapi:"), std::string::npos);
    EXPECT_NE(disk.find("\"refresh_token\": \"dpapi:"), std::string::npos);

    CloudSession back = load_cloud_session();
    CloudSession expected = s;
    expected.cloud_bound = true;  // set by any signed-in save
    EXPECT_EQ(back, expected);

    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions; 0600 lets only the owner read
    // and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir.data_dir() / kSecretKeyFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the session, its key and its lock file is left behind.
    for (const auto& e : fs::directory_iterator(dir.data_dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Pins the exact text, including the order of the keys. An unset mode is written as null, not left
// out, and empty tokens stay empty instead of being sealed.
TEST_F(CloudSessionTest, FileLayoutIsPrettyInFieldOrderWithoutTrailingNewline) {
    CloudSession s;
    s.role = UserRole::Purchasing;
    auto text = serialize_cloud_session_json(s);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"project_url\": \"\",\n"
              "  \"publishable_key\": \"\",\n"
              "  \"access_token\": \"\",\n"
              "  \"refresh_token\": \"\",\n"
              "  \"user_id\": \"\",\n"
              "  \"user_email\": \"\",\n"
              "  \"full_name\": \"\",\n"
              "  \"phone\": \"\",\n"
              "  \"cloud_bound\": false,\n"
              "  \"role\": \"purchasing\",\n"
              "  \"storage_mode\": null\n"
              "}");
}

// Reading is all or nothing: one bad field makes the load return the default session, not one with
// the remaining good fields.
TEST_F(CloudSessionTest, ReadingRulesDecideWhetherTheWholeFileCounts) {
    struct Case {
        const char* name;
        std::string json;
        bool readable;
        UserRole role = UserRole::Sales;
        std::optional<StorageMode> mode = std::nullopt;
    };
    // A role is accepted in lower case, in capitals or with a leading capital, but not as
    // "mAnager". The mode is stricter, since "Online" is refused. Several refused rows carry a
    // user id that would show up in the result if the file were partly used.
    const std::vector<Case> cases = {
        {"empty object", "{}", true},
        {"unknown key ignored", R"({"role":"admin","x":1})", true, UserRole::Admin},
        {"role in capitals", R"({"role":"MANAGER"})", true, UserRole::Manager},
        {"role capitalised", R"({"role":"Accountant"})", true, UserRole::Accountant},
        {"mode online", R"({"storage_mode":"online"})", true, UserRole::Sales, StorageMode::Online},
        {"mode null", R"({"storage_mode":null})", true},
        {"unknown role", R"({"role":"owner","user_id":"u"})", false},
        {"mixed-case role", R"({"role":"mAnager","user_id":"u"})", false},
        {"unknown mode", R"({"storage_mode":"Online","user_id":"u"})", false},
        {"duplicate key", R"({"user_id":"a","user_id":"b"})", false},
        {"text as number", R"({"user_id":5})", false},
        {"text as null", R"({"user_id":null,"role":"admin"})", false},
        {"bool as text", R"({"cloud_bound":"true","user_id":"u"})", false},
        {"trailing text", R"({"user_id":"u"} x)", false},
        {"not an object", R"(["user_id"])", false},
        {"not json", "user_id=u", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file(), c.json);
        // The parser reports the failure, while the load below hides it behind a default session;
        // both must agree on which texts are readable.
        auto parsed = parse_cloud_session_json(c.json);
        EXPECT_EQ(parsed.has_value(), c.readable);
        CloudSession s = load_cloud_session();
        if (c.readable) {
            EXPECT_EQ(s.role, c.role);
            EXPECT_EQ(s.storage_mode, c.mode);
        } else {
            EXPECT_EQ(s, CloudSession{});
        }
    }
}

TEST_F(CloudSessionTest, EnvironmentFillsOnlyBlankProjectSettings) {
    ScopedEnv url("SUPABASE_URL", "  https://env.supabase.co  ");
    ScopedEnv key("SUPABASE_PUBLISHABLE_KEY", "env-key");
    // Three spaces count as blank, so the URL comes from the environment and is trimmed. The key
    // in the file wins over "env-key".
    write_file(file(), R"({"project_url":"   ","publishable_key":"file-key"})");
    CloudSession s = load_cloud_session();
    EXPECT_EQ(s.project_url, "https://env.supabase.co");
    EXPECT_EQ(s.publishable_key, "file-key");

    fs::remove(file());
    s = load_cloud_session();  // the default session takes both from the environment
    EXPECT_EQ(s.project_url, "https://env.supabase.co");
    EXPECT_EQ(s.publishable_key, "env-key");
}

// Loading has a side effect here: tokens found in clear are returned as they are, and the file is
// rewritten with them sealed.
TEST_F(CloudSessionTest, TokensInClearAreSealedAtOnce) {
    write_file(file(), R"({"access_token":"plain-access","refresh_token":"plain-refresh",)"
                       R"("user_id":"u1","role":"sales"})");
    CloudSession s = load_cloud_session();
    EXPECT_EQ(s.access_token, "plain-access");
    EXPECT_EQ(s.refresh_token, "plain-refresh");
    // The file has no cloud_bound field; the sign-in it holds is what makes the session bound.
    EXPECT_TRUE(s.cloud_bound);
    const std::string disk = read_file(file());
    // Both tokens start with "plain-", so one search covers them.
    EXPECT_EQ(disk.find("plain-"), std::string::npos);
    EXPECT_NE(disk.find("\"access_token\": \"dpapi:"), std::string::npos);
    // This second load goes through the sealed form and must give the same session.
    EXPECT_EQ(load_cloud_session(), s);
}

TEST_F(CloudSessionTest, UnreadableTokensSignTheCopyOutAndLeaveTheFile) {
    ASSERT_TRUE(save_cloud_session(signed_in()));
    const std::string good = read_file(file());
    // Points at the first hex digit of the sealed token: the searched text from the opening quote
    // through "dpapi:" is 23 characters long.
    const auto at = good.find("\"access_token\": \"dpapi:") + 23;

    // Takes the text by value, so the good copy stays intact. Choosing '1' for '0' and '0' for
    // anything else guarantees that the digit changes.
    auto flip_hex_digit = [&](std::string text) {
        text[at + 10] = text[at + 10] == '0' ? '1' : '0';
        return text;
    };
    // Stops at the closing quote of the access token, so the prefix and the rest of the file keep
    // their case.
    auto upper_hex = [&](std::string text) {
        for (std::size_t i = at; text[i] != '"'; ++i) text[i] = static_cast<char>(std::toupper(text[i]));
        return text;
    };
    struct Case {
        const char* name;
        std::string content;
        bool signed_in;
    };
    // The first three rows damage the access token only, yet the refresh token must be dropped
    // with it. The last row shows that the case of the hex digits does not matter.
    const std::vector<Case> cases = {
        {"tampered ciphertext", flip_hex_digit(good), false},
        {"odd hex length", std::string(good).insert(at, "a"), false},
        {"non-hex digit", std::string(good).replace(at + 4, 1, "z"), false},
        {"upper-case hex is fine", upper_hex(good), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file(), c.content);
        CloudSession s = load_cloud_session();
        EXPECT_EQ(has_cloud_sign_in(s), c.signed_in);
        // Project, mode and binding survive an unreadable token, so the user stays online and only
        // has to sign in again.
        EXPECT_EQ(s.project_url, "https://abc.supabase.co");
        EXPECT_EQ(s.storage_mode, StorageMode::Online);
        EXPECT_TRUE(s.cloud_bound);
        if (!c.signed_in) {
            // The stored role was Manager. It falls to Sales along with the personal fields, and
            // as the mode is still Online the effective role is Sales, not the admin role of
            // offline work.
            EXPECT_EQ(s.role, UserRole::Sales);
            EXPECT_TRUE(s.access_token.empty() && s.refresh_token.empty() && s.user_id.empty() &&
                        s.user_email.empty() && s.full_name.empty() && s.phone.empty());
            EXPECT_EQ(effective_cloud_role(s), UserRole::Sales);
        }
        EXPECT_EQ(read_file(file()), c.content);  // never rewritten by a load
    }

    // Tokens sealed under another user's key (a copied file) open nowhere else.
    write_file(file(), good);
    // The session file is intact, but without its key the tokens cannot be opened, which must end
    // the same way as damaged tokens.
    fs::remove(dir.data_dir() / kSecretKeyFileName);
    CloudSession s = load_cloud_session();
    EXPECT_FALSE(has_cloud_sign_in(s));
    EXPECT_TRUE(s.cloud_bound);
    EXPECT_FALSE(fs::exists(dir.data_dir() / kSecretKeyFileName));  // a load never makes a key
    // Signing in again works: the next save makes a fresh key.
    ASSERT_TRUE(save_cloud_session(signed_in()));
    EXPECT_TRUE(has_cloud_sign_in(load_cloud_session()));
}

TEST_F(CloudSessionTest, ProtectedTokensAreNotSealedTwice) {
    auto sealed = protect_cloud_token("tok");
    ASSERT_TRUE(sealed);
    EXPECT_TRUE(sealed->starts_with("dpapi:"));
    // Protecting a sealed value returns it unchanged. Otherwise each save of an already sealed
    // token would add a layer, and one load would not get back to the text.
    EXPECT_EQ(protect_cloud_token(*sealed).value(), *sealed);
    // An empty token stays empty, so being signed out can be read from the file without a key.
    EXPECT_EQ(protect_cloud_token("").value(), "");
    auto plain = unprotect_cloud_token(*sealed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->text, "tok");
    EXPECT_FALSE(plain->stored_in_clear);
    // Text without the prefix is passed through and flagged; it is accepted instead of being an
    // error.
    EXPECT_TRUE(unprotect_cloud_token("tok").value().stored_in_clear);

    CloudSession s = signed_in();
    // One token is already sealed and the other is in clear. The save writes the sealed one byte
    // for byte, and one load opens it to "tok".
    s.refresh_token = *sealed;
    ASSERT_TRUE(save_cloud_session(s));
    EXPECT_NE(read_file(file()).find(*sealed), std::string::npos);
    EXPECT_EQ(load_cloud_session().refresh_token, "tok");
}

TEST_F(CloudSessionTest, FailedSaveNamesNoTokenAndKeepsTheOldFile) {
    ASSERT_TRUE(save_cloud_session(signed_in()));
    const std::string before = read_file(file());
    // A folder where the file should be: the rename cannot replace it.
    const fs::path blocked = dir.root() / "blocked" / "cloud_session.json";
    // Creates a folder at the file's own path, since a rename cannot put a regular file over a
    // folder.
    fs::create_directories(blocked);
    auto result = write_cloud_session_file(signed_in(), blocked);
    ASSERT_FALSE(result);
    // rfind with position 0 looks only at the start, so this is a prefix check that leaves the
    // rest of the message free.
    EXPECT_EQ(result.error().message.rfind("Không thể thay thế nguyên tử file", 0), 0u)
        << result.error().message;
    // The full text can hold more detail than the message, so it is the one searched for the
    // marker found in both tokens.
    EXPECT_EQ(result.error().full_text().find("secret-token"), std::string::npos);
    // The temporary file is looked for next to the target, and it must be gone after the failed
    // rename too.
    for (const auto& e : fs::directory_iterator(blocked.parent_path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
    EXPECT_EQ(read_file(file()), before);
}

TEST_F(CloudSessionTest, ConcurrentSavesNeverLeaveAnUnreadableFile) {
    // The file has to exist before the reader starts; a missing file would load as signed out and
    // count as a bad read.
    ASSERT_TRUE(save_cloud_session(signed_in()));
    std::atomic<bool> stop{false};
    std::atomic<int> bad_reads{0};
    std::thread reader([&] {
        while (!stop) {
            // A half-written file would load as the default session, so a lost sign-in is the sign
            // of a broken read.
            if (!has_cloud_sign_in(load_cloud_session())) ++bad_reads;
        }
    });
    std::vector<std::thread> writers;
    // Eight writers with 25 saves each make 200 overlapping saves. Each uses its own full name,
    // while the tokens stay the same.
    for (int t = 0; t < 8; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                CloudSession s = signed_in();
                s.full_name = "writer " + std::to_string(t) + " #" + std::to_string(i);
                // Inside a lambda ASSERT returns from the lambda only: the failure is recorded,
                // this writer ends, and the joins below still run.
                ASSERT_TRUE(save_cloud_session(s));
            }
        });
    }
    // Writers are joined before the flag is set, so the reader keeps loading until the last save
    // is done. Both joins are needed, as destroying a joinable std::thread ends the program.
    for (auto& w : writers) w.join();
    stop = true;
    reader.join();
    EXPECT_EQ(bad_reads.load(), 0);
    CloudSession last = load_cloud_session();
    EXPECT_TRUE(has_cloud_sign_in(last));
    // Which writer comes last is not fixed, so only the common start of the name is checked.
    EXPECT_EQ(last.full_name.rfind("writer ", 0), 0u);
    for (const auto& e : fs::directory_iterator(dir.data_dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Uses two processes because a mutex held in memory would order threads but not two running copies
// of the program.
TEST_F(CloudSessionTest, TwoRunningCopiesSaveWithoutBreakingTheFile) {
    ASSERT_TRUE(save_cloud_session(signed_in()));  // the key exists before both start
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code, since assertion failures recorded in its copy of
    // memory would not reach the parent. It leaves with _exit, which runs no destructors, so its
    // copy of the fixture does not clean up the folder the parent is still using.
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < 40; ++i) {
            CloudSession s = signed_in();
            s.full_name = "child " + std::to_string(i);
            // The short circuit stops further saves and loads after the first failure and keeps ok
            // false to the end.
            ok = ok && save_cloud_session(s).has_value() && has_cloud_sign_in(load_cloud_session());
        }
        ::_exit(ok ? 0 : 1);
    }
    int unreadable = 0;
    for (int i = 0; i < 40; ++i) {
        CloudSession s = signed_in();
        s.full_name = "parent " + std::to_string(i);
        ASSERT_TRUE(save_cloud_session(s));
        // The load may return the child's session instead of the one just saved. Both are signed
        // in, so either is fine and only an unreadable file counts.
        if (!has_cloud_sign_in(load_cloud_session())) ++unreadable;
    }
    int status = 0;
    // Waiting collects the exit status and makes sure the child has finished before the fixture is
    // torn down.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(unreadable, 0);
    EXPECT_TRUE(has_cloud_sign_in(load_cloud_session()));
}

// Two threads change different fields through update_cloud_session(). The load, the change and the
// save have to act as one step: if b saved a copy loaded before a's last write, access_token would
// fall back from "access-19" to an older value.
TEST_F(CloudSessionTest, UpdatesMergeIntoTheFreshlyLoadedSession) {
    ASSERT_TRUE(save_cloud_session(signed_in()));
    std::thread a([] {
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(update_cloud_session([i](CloudSession& s) {
                s.access_token = "access-" + std::to_string(i);
            }));
    });
    std::thread b([] {
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(update_cloud_session([i](CloudSession& s) {
                s.phone = "phone-" + std::to_string(i);
            }));
    });
    a.join();
    b.join();
    CloudSession s = load_cloud_session();
    EXPECT_EQ(s.access_token, "access-19");
    EXPECT_EQ(s.phone, "phone-19");
    // Neither thread touches the user id, so it shows that an update keeps the fields it does not
    // change.
    EXPECT_EQ(s.user_id, "9b1d2c3e-user");
}

// Signing out removes the person but not the installation's link to the project. The mode stays
// Online, so the program does not slip into offline work, where the effective role would be admin.
TEST_F(CloudSessionTest, SignOutKeepsProjectBindingAndMode) {
    CloudSession s = signed_in();
    ASSERT_TRUE(save_cloud_session(s));
    ASSERT_TRUE(clear_cloud_sign_in_and_save(s));
    CloudSession back = load_cloud_session();
    EXPECT_FALSE(has_cloud_sign_in(back));
    EXPECT_EQ(back.role, UserRole::Sales);
    EXPECT_TRUE(back.cloud_bound);
    EXPECT_EQ(back.storage_mode, StorageMode::Online);
    EXPECT_EQ(back.project_url, "https://abc.supabase.co");
    EXPECT_TRUE(is_cloud_online_mode(back));
}

TEST(CloudSessionDecisions, ModeAndRoleFollowTheSessionState) {
    struct Case {
        const char* name;
        std::optional<StorageMode> mode;
        bool bound;
        bool signed_in;
        UserRole role;
        bool online;
        UserRole effective;
        bool admin_or_manager;
    };
    // An unset mode counts as online once the session is bound or signed in. Offline gives an
    // effective role of admin, yet is_cloud_admin_or_manager() stays false there. Online without a
    // sign-in gives Sales even when the stored role is Admin.
    const Case cases[] = {
        {"fresh install", std::nullopt, false, false, UserRole::Sales, false, UserRole::Admin, false},
        {"bound, mode unset", std::nullopt, true, false, UserRole::Sales, true, UserRole::Sales, false},
        {"signed in, mode unset", std::nullopt, false, true, UserRole::Manager, true, UserRole::Manager, true},
        {"offline beats sign-in", StorageMode::Offline, true, true, UserRole::Sales, false, UserRole::Admin, false},
        {"online signed out", StorageMode::Online, false, false, UserRole::Admin, true, UserRole::Sales, false},
        {"online accountant", StorageMode::Online, true, true, UserRole::Accountant, true, UserRole::Accountant, false},
        {"online admin", StorageMode::Online, true, true, UserRole::Admin, true, UserRole::Admin, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudSession s;
        s.storage_mode = c.mode;
        s.cloud_bound = c.bound;
        s.role = c.role;
        if (c.signed_in) {
            s.access_token = "t";
            s.user_id = "u";
        }
        EXPECT_EQ(is_cloud_online_mode(s), c.online);
        EXPECT_EQ(effective_cloud_role(s), c.effective);
        EXPECT_EQ(is_cloud_admin_or_manager(s), c.admin_or_manager);
        // A signed-in user sees the stored role even offline: the "offline beats sign-in" row
        // displays Sales while its effective role is Admin.
        EXPECT_EQ(display_cloud_role(s), c.signed_in ? c.role : c.effective);
    }
    // A user id made of spaces is treated as missing, so the token alone does not make a sign-in.
    CloudSession blank_user;
    blank_user.access_token = "t";
    blank_user.user_id = "   ";
    EXPECT_FALSE(has_cloud_sign_in(blank_user));

    CloudSession online;
    online.storage_mode = StorageMode::Online;
    auto refused = ensure_cloud_signed_in_if_online_settings_hint(online, "đồng bộ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc "
              "chuyển sang Chế độ Offline trong Cài đặt trước khi đồng bộ.");
    // Two outcomes must be told apart: online without a sign-in is an error, while offline is a
    // success holding false.
    EXPECT_FALSE(ensure_cloud_signed_in_if_online_settings_hint(CloudSession{}, "x").value());
}

TEST(CloudSessionDisplay, InitialsHostLabelsAndSummary) {
    struct Initials {
        const char* name;
        const char* email;
        const char* expected;
    };
    // Initials come from the first and last word, or from the first two letters of a single word.
    // A blank name falls back to the email before the @. Dots, hyphens and underscores split
    // words, so "kho.mien-bac" gives K and B. Upper-casing has to handle Vietnamese letters, and
    // "ND" is used when nothing is given.
    for (const auto& c : {Initials{"alpha beta gamma", "", "AG"}, Initials{"ánh", "", "ÁN"},
                          Initials{"", "kho.mien-bac@congty.vn", "KB"}, Initials{"", "", "ND"},
                          Initials{"  ", "solo", "SO"}, Initials{"đức_anh", "", "ĐA"}}) {
        EXPECT_EQ(user_avatar_initials(c.name, c.email), c.expected) << c.name << "|" << c.email;
    }
    struct Host {
        const char* url;
        const char* expected;
    };
    for (const auto& c : {Host{"https://abc.supabase.co/rest/v1", "abc.supabase.co"},
                          Host{"http://10.0.0.2:54321/", "10.0.0.2:54321"},
                          Host{"  https://x.y  ", "x.y"}, Host{"", "Chưa cấu hình Project URL"},
                          Host{"https://", "Chưa cấu hình Project URL"}}) {
        EXPECT_EQ(project_host_label(c.url), c.expected) << c.url;
    }
    // The counts are set by position, so reordering the fields of CloudSyncSummary changes what
    // this line means. The final 7 and 8 do not appear in the expected text.
    CloudSyncSummary s{1, 2, 3, 0, 0, 4, 5, 6, 0, 7, 8};
    EXPECT_EQ(format_cloud_sync_result_summary(s), "Đẩy lên 1 KH, 2 VT, 3 BG • Tải về 4 KH, 5 VT, 6 BG");
    // Images and documents are named only when their count is not zero, which is why the first
    // text leaves them out.
    s.uploaded_images = 2;
    s.pushed_documents = 9;
    s.pulled_documents = 1;
    EXPECT_EQ(format_cloud_sync_result_summary(s),
              "Đẩy lên 1 KH, 2 VT, 3 BG, 2 ảnh, 9 chứng từ B2B • Tải về 4 KH, 5 VT, 6 BG, 1 chứng từ B2B");
    // Quote edits that were not applied add a third section, with the codes joined by commas.
    s.unsent_quote_edits = {"BG-1", "BG-2 (v2)"};
    EXPECT_EQ(format_cloud_sync_result_summary(s),
              "Đẩy lên 1 KH, 2 VT, 3 BG, 2 ảnh, 9 chứng từ B2B • Tải về 4 KH, 5 VT, 6 BG, 1 chứng từ B2B • "
              "Chỉnh sửa trên máy của báo giá BG-1, BG-2 (v2) không được áp dụng vì báo giá đã được xử lý trên "
              "Cloud (duyệt, chuyển đơn hoặc đóng); bản trên máy đã được cập nhật theo Cloud.");
    EXPECT_EQ(cloud_role_label(UserRole::Accountant), "Kế toán");
}

// Each pulled row the run set aside is named with its table, code and why;
// a long list names the first ones and counts the rest.
TEST(CloudSessionDisplay, SetAsideRowsOfARunAreNamed) {
    CloudSyncSummary s;
    // No rows gives nullopt, not an empty text, so a caller can tell that there is nothing to
    // show.
    EXPECT_EQ(format_cloud_sync_set_aside_rows(s), std::nullopt);
    s.set_aside_rows = {{"Đơn bán hàng", "SO-1", "mã Cloud #5 đã thuộc về một chứng từ khác trên máy này"},
                        {"Báo giá", "BG-2 (v1)", "mã và phiên bản đã thuộc về báo giá Cloud #4 trên máy này"}};
    EXPECT_EQ(format_cloud_sync_set_aside_rows(s),
              "Chưa nhận 2 dòng từ Cloud (sẽ thử lại ở lần đồng bộ sau): Đơn bán hàng SO-1: mã Cloud #5 đã thuộc về "
              "một chứng từ khác trên máy này; Báo giá BG-2 (v1): mã và phiên bản đã thuộc về báo giá Cloud #4 trên "
              "máy này");
    // Three rows more than the display limit, written relative to the constant so that the
    // expected "3" in the ending holds if the limit changes.
    s.set_aside_rows.assign(kShownSetAsideRows + 3, SetAsideRow{"Phiếu thu/chi", "#9", "x"});
    const auto many = format_cloud_sync_set_aside_rows(s);
    ASSERT_TRUE(many);
    EXPECT_TRUE(many->ends_with("Phiếu thu/chi #9: x; và 3 dòng khác")) << *many;
}

}  // namespace
}  // namespace zarem::cloud
