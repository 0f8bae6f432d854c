/*
 * Drives a fake cloud server over HTTP so that tests can create projects, fill them and inspect
 * them. A CloudDouble learns the server's addresses from an environment file, and new_project
 * returns a CloudProject with its own base URL and key. The project's hooks go through
 * double_http, and json_of turns a bad status or a non-JSON body into a failed Result. Call seed
 * before sign_in, which needs the ids and tokens that seed returns.
 */
#include "support/cloud_double.h"

#include <cstdlib>
#include <fstream>

#include <curl/curl.h>
#include <fmt/format.h>

#include "cloud/session.h"

namespace zarem::test {

namespace {

// libcurl aborts the transfer unless the full byte count is returned. A body may arrive in several
// calls, so the data is appended.
size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// Splits each line at its first '=', so CA_FILE=/tmp/a=b.pem gives the value /tmp/a=b.pem. Lines
// without '=' or with an empty name are skipped. A file that cannot be opened gives an empty map,
// which the CloudDouble constructor reports as unreadable.
std::map<std::string, std::string> read_env_file(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && eq > 0) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Accepts only 200 to 299, and the body must parse even then: a 204 with an empty body fails as
// not JSON. `what` tells which hook answered.
Result<nlohmann::json> json_of(const Result<DoubleReply>& reply, const char* what) {
    if (!reply) return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail(fmt::format("{}: HTTP {} {}", what, reply->status, reply->body));
    auto j = reply->json();
    if (j.is_discarded()) return fail(fmt::format("{}: not JSON: {}", what, reply->body));
    return j;
}

}  // namespace

// With exceptions off, a parse failure gives a discarded value, for which is_null() is false; test
// it with is_discarded(), as json_of does.
nlohmann::json DoubleReply::json() const { return nlohmann::json::parse(body, nullptr, false); }

// Fails only when curl cannot start or the transfer breaks; a 404 or 500 comes back as an ordinary
// reply with its status.
Result<DoubleReply> double_http(const std::string& method, const std::string& url,
                                const std::vector<std::string>& headers,
                                const std::optional<std::string>& body,
                                const std::string& ca_file) {
    CURL* curl = curl_easy_init();
    if (!curl) return fail("curl_easy_init failed");
    DoubleReply reply;
    curl_slist* list = nullptr;
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    if (body) list = curl_slist_append(list, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    if (!ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
        // Clears the default CA directory too, so certificates installed on the machine cannot
        // vouch for the server.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (body) {
        // curl keeps this pointer without copying, so `body` must live until curl_easy_perform
        // returns. The option also selects POST, but CUSTOMREQUEST still decides the verb sent.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return fail(fmt::format("{} {}: {}", method, url, curl_easy_strerror(rc)));
    return reply;
}

CloudDouble::CloudDouble() {
    const char* env = std::getenv("ZAREM_CLOUD_DOUBLE_ENV");
    if (!env || !*env) {
        reason_ = "ZAREM_CLOUD_DOUBLE_ENV chưa đặt: chạy qua ctest (fixture cloud_double)";
        return;
    }
    auto values = read_env_file(env);
    // Checked before URL and KEY so that the fixture's own explanation wins over the generic
    // message.
    if (values.contains("UNAVAILABLE")) {
        reason_ = "Không có bản giả lập Cloud: " + values["UNAVAILABLE"];
        return;
    }
    if (!values.contains("URL") || !values.contains("KEY")) {
        reason_ = std::string("Tệp môi trường của bản giả lập Cloud không đọc được: ") + env;
        return;
    }
    url_ = values["URL"];
    key_ = values["KEY"];
    https_url_ = values["HTTPS_URL"];
    https_other_url_ = values["HTTPS_OTHER_URL"];
    ca_file_ = values["CA_FILE"];
    available_ = true;
}

Result<CloudProject> CloudDouble::new_project(RequestLog log) const {
    if (!available_) return fail(reason_);
    auto j = ZTRY(
        json_of(double_http("POST", url_ + "/__test/projects", {}, std::nullopt), "new project"));
    CloudProject p;
    p.url_ = j.value("url", "");
    // value() would throw on a null here, so the TLS addresses are taken only when they are
    // strings.
    if (j.contains("https_url") && j["https_url"].is_string()) p.https_url_ = j["https_url"];
    if (j.contains("https_other_url") && j["https_other_url"].is_string())
        p.https_other_url_ = j["https_other_url"];
    p.key_ = j.value("publishable_key", key_);
    // Needs p.url_ already set, since config posts to this project's own address.
    if (log == RequestLog::kept) ZTRY(p.config({{"log_requests", true}}));
    return p;
}

// Hands back the raw reply, error statuses included, so a test can examine a refusal; the other
// methods add json_of on top.
Result<DoubleReply> CloudProject::hook(const std::string& method, const std::string& name,
                                       const std::optional<nlohmann::json>& body) const {
    std::optional<std::string> text;
    if (body) text = body->dump();
    return double_http(method, url_ + "/__test/" + name, {}, text);
}

Result<Seeded> CloudProject::seed(const std::vector<SeedUser>& users,
                                  const nlohmann::json& rows) const {
    nlohmann::json body{{"users", nlohmann::json::array()}, {"rows", rows}};
    for (const auto& u : users) {
        body["users"].push_back({{"email", u.email},
                                 {"password", u.password},
                                 {"role", std::string(user_role_code(u.role))},
                                 {"active", u.active},
                                 {"full_name", u.full_name},
                                 {"phone", u.phone},
                                 {"confirmed", u.confirmed}});
    }
    auto j = ZTRY(json_of(hook("POST", "seed", body), "seed"));
    Seeded out;
    for (const auto& u : j.at("users")) {
        out.users.push_back({u.value("id", ""), u.value("email", ""), u.value("access_token", ""),
                             u.value("refresh_token", "")});
    }
    for (const auto& [table, ids] : j.at("rows").items()) {
        auto& list = out.rows[table];
        // An id that is not an integer becomes 0 instead of being dropped, so positions in the
        // list still match the ids answered.
        for (const auto& id : ids)
            list.push_back(id.is_number_integer() ? id.get<std::int64_t>() : 0);
    }
    return out;
}

Result<nlohmann::json> CloudProject::sql(const std::string& statement,
                                         const nlohmann::json& params) const {
    auto j = ZTRY(json_of(
        hook("POST", "sql", nlohmann::json{{"sql", statement}, {"params", params}}), "sql"));
    return j.at("rows");
}

Result<nlohmann::json> CloudProject::requests() const {
    return json_of(hook("GET", "requests"), "requests");
}

Result<nlohmann::json> CloudProject::ws_log() const {
    return json_of(hook("GET", "ws/log"), "ws/log");
}

Status CloudProject::config(const nlohmann::json& switches) const {
    ZTRY(json_of(hook("POST", "config", switches), "config"));
    return {};
}

Status CloudProject::pulse(const std::string& table) const {
    ZTRY(json_of(hook("POST", "pulse", nlohmann::json{{"table", table}}), "pulse"));
    return {};
}

// Sends no request: it only saves a session built from the seeded tokens. The role is a parameter
// because SeededUser carries none.
Status CloudProject::sign_in(const SeededUser& user, UserRole role,
                             const std::string& full_name) const {
    cloud::CloudSession s;
    s.project_url = url_;
    s.publishable_key = key_;
    s.access_token = user.access_token;
    s.refresh_token = user.refresh_token;
    s.user_id = user.id;
    s.user_email = user.email;
    s.full_name = full_name;
    s.role = role;
    s.cloud_bound = true;
    s.storage_mode = StorageMode::Online;
    return cloud::save_cloud_session(s);
}

}  // namespace zarem::test
