#pragma once
// The tests' handle on the loopback cloud double that CTest's fixture
// `cloud_double` starts. Each test takes a project of its own, seeds it and
// signs a user in by writing "cloud_session.json" into its TempDataDir. The
// hooks are called through a small libcurl client of its own, never through
// the program's transport, so a fault in the transport cannot hide here.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/codes.h"
#include "models/result.h"

namespace zarem::test {

struct DoubleReply {
    long status = 0;
    std::string body;
    nlohmann::json json() const;  // the body parsed; null when it is not JSON
};

struct SeedUser {
    std::string email;
    UserRole role = UserRole::Sales;
    bool active = true;
    std::string full_name{};
    std::string phone{};
    std::string password = "matkhau123";
    bool confirmed = true;
};

struct SeededUser {
    std::string id;
    std::string email;
    std::string access_token;
    std::string refresh_token;
};

struct Seeded {
    std::vector<SeededUser> users;
    std::map<std::string, std::vector<std::int64_t>> rows;  // table → ids in order
};

// Whether the double keeps a project's request log (GET /__test/requests).
enum class RequestLog { off, kept };

class CloudProject {
public:
    const std::string& url() const { return url_; }
    // The same project through the "localhost" TLS listener, and through the
    // listener whose certificate names another host.
    const std::string& https_url() const { return https_url_; }
    const std::string& https_other_url() const { return https_other_url_; }
    const std::string& publishable_key() const { return key_; }

    // POST /__test/seed; `rows` maps a table to an array of row objects.
    Result<Seeded> seed(const std::vector<SeedUser>& users,
                        const nlohmann::json& rows = nlohmann::json::object()) const;
    // A superuser statement for set-up and inspection; the rows it answers.
    Result<nlohmann::json> sql(const std::string& statement,
                               const nlohmann::json& params = nlohmann::json::array()) const;
    // Any hook under /p/<n>/__test/ ("fail", "drop", "clock", "config",
    // "ws/drop", "ws/join", "pulse", …).
    Result<DoubleReply> hook(const std::string& method, const std::string& name,
                             const std::optional<nlohmann::json>& body = std::nullopt) const;
    // The request log, oldest first (empty unless the project was made with
    // RequestLog::kept or the "log_requests" switch is on), and the Realtime
    // frames per socket.
    Result<nlohmann::json> requests() const;
    Result<nlohmann::json> ws_log() const;
    // Behaviour switches (access_ttl_s, server_timestamps, strict_bulk_keys,
    // email_confirm_required, pulses_enabled, pulse_skip_writer, log_requests).
    Status config(const nlohmann::json& switches) const;
    // One change signal to every joined socket.
    Status pulse(const std::string& table = "test") const;

    // Writes "cloud_session.json" (through save_cloud_session, so into the
    // current application data folder) signed in as `user`, Online.
    Status sign_in(const SeededUser& user, UserRole role, const std::string& full_name = {}) const;

private:
    friend class CloudDouble;
    std::string url_;
    std::string https_url_;
    std::string https_other_url_;
    std::string key_;
};

class CloudDouble {
public:
    // Reads the file named by ZAREM_CLOUD_DOUBLE_ENV. `available()` is false
    // when the variable is unset or the fixture could not start the double
    // on this machine; `reason()` says why.
    CloudDouble();
    bool available() const { return available_; }
    const std::string& reason() const { return reason_; }
    const std::string& base_url() const { return url_; }
    const std::string& https_url() const { return https_url_; }
    const std::string& https_other_url() const { return https_other_url_; }
    const std::string& ca_file() const { return ca_file_; }

    // A fresh project of its own for one test. The double keeps no request
    // log unless asked (a long run's bodies would fill its memory): a test
    // that reads `requests()` asks for it here.
    Result<CloudProject> new_project(RequestLog log = RequestLog::off) const;

private:
    bool available_ = false;
    std::string reason_;
    std::string url_, key_, https_url_, https_other_url_, ca_file_;
};

// A raw exchange with the double (or any loopback URL), for the hooks. With
// `ca_file`, an https URL is checked against that CA only.
Result<DoubleReply> double_http(const std::string& method, const std::string& url,
                                const std::vector<std::string>& headers,
                                const std::optional<std::string>& body,
                                const std::string& ca_file = {});

}  // namespace zarem::test

// Skips the test with the fixture's reason when the double is not there.
#define ZAREM_REQUIRE_CLOUD_DOUBLE(d)                       \
    do {                                                    \
        if (!(d).available()) GTEST_SKIP() << (d).reason(); \
    } while (0)
