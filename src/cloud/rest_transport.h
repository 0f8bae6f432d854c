#pragma once
// Every HTTP exchange with the Supabase project (PostgREST under /rest/v1/,
// its procedures under /rest/v1/rpc/, the auth service under /auth/v1/).
// libcurl runs in-process: one easy handle per exchange, nothing secret on
// a command line or on disk, no verbose output and no logging of requests,
// headers, tokens or bodies. Calls block their (background) thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/session.h"
#include "models/result.h"

namespace zarem::cloud {

// Body bytes (not necessarily JSON: Storage paths carry images) and status.
// Any status is a successful exchange here; callers judge it.
struct CloudHttpResponse {
    std::string body;
    std::uint16_t status = 0;
};

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

struct TransportSettings {
    std::chrono::milliseconds connect_timeout{15'000};
    std::chrono::milliseconds total_timeout{60'000};
    std::size_t max_reply_bytes = std::size_t{64} * 1024 * 1024;
};
// Process-wide; tests shorten them.
TransportSettings transport_settings();
void set_transport_settings(const TransportSettings& settings);

// One exchange, no authentication added.
Result<CloudHttpResponse> run_curl_request(std::string_view method, const std::string& url,
                                           const HttpHeaders& headers,
                                           const std::optional<std::string>& body);
// The same within limits of its own: a best-effort call the user must not
// wait a whole time-out for.
Result<CloudHttpResponse> run_curl_request_within(const TransportSettings& limits, std::string_view method,
                                                  const std::string& url, const HttpHeaders& headers,
                                                  const std::optional<std::string>& body);

// While it lives, every transfer the constructing thread makes ends at once
// (a connect error) as soon as `abandoned` answers true, even one waiting on
// a server that never answers. Other threads' transfers are not touched.
class TransferAbandonScope {
public:
    explicit TransferAbandonScope(std::function<bool()> abandoned);
    ~TransferAbandonScope();
    TransferAbandonScope(const TransferAbandonScope&) = delete;
    TransferAbandonScope& operator=(const TransferAbandonScope&) = delete;

private:
    std::function<bool()> test_;
    const std::function<bool()>* previous_;
};

// The authenticated exchange without the mode checks and without a repeat.
Result<CloudHttpResponse> send_cloud_rest_once(const CloudSession& session, std::string_view method,
                                               std::string_view path, const HttpHeaders& headers,
                                               const std::optional<std::string>& body);

// Online and signed-in checks, then one exchange; an expired access token
// is refreshed once and the request repeated once. `session` takes the new
// tokens.
Result<CloudHttpResponse> cloud_rest_request(CloudSession& session, std::string_view method,
                                             std::string_view path, const HttpHeaders& headers = {},
                                             const std::optional<std::string>& body = std::nullopt);

// Spends the stored single-use refresh token for a new pair, serialised
// across threads (cloud_token_refresh_lock) and running copies (a flock on
// "cloud_refresh.lock" beside the session file). Only the token and identity
// fields of the stored session are written.
Status refresh_cloud_session_token(CloudSession& session);
std::mutex& cloud_token_refresh_lock();
inline constexpr const char* kCloudRefreshLockFile = "cloud_refresh.lock";

// A failed transfer (libcurl's code; for a refused certificate, the chain
// check's result, 0 when the chain was trusted) in the user's words, naming
// the server; the library's own English never reaches the user.
std::string transfer_failure_text(int transfer_code, long verify_result, const std::string& host,
                                  std::chrono::milliseconds total_timeout);

// "{label} (HTTP {status}): {friendly text}".
Error describe_cloud_http_error(std::string_view label, std::uint16_t status, std::string_view body);
// What a refusal by deadlock (40P01) or serialization failure (40001) reads
// as: the server undid the call, nothing of it was kept, and sending it again
// (the next synchronisation run) may pass.
inline constexpr const char* kCloudLockConflictText =
    "Máy chủ Cloud đã hủy thao tác này vì một thao tác khác đang ghi cùng dữ liệu cùng lúc (xung đột khóa); "
    "chưa có gì được ghi, lần đồng bộ sau sẽ gửi lại.";

// The project URL, trimmed and without trailing "/", or why it is refused.
Result<std::string> validate_supabase_project_url(std::string_view text);
// Letters, digits and "-._~" kept; every other byte as %XX.
std::string percent_encode_url_component(std::string_view text);

// At quit: every running and later transfer ends at once.
void abort_cloud_transfers();
// Tests only: transfers allowed again.
void resume_cloud_transfers_for_tests();

}  // namespace zarem::cloud
