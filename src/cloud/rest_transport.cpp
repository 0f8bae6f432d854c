/*
 * Sends HTTP requests to the Supabase project through libcurl and turns failures into Vietnamese
 * messages. A signed-in call enters at cloud_rest_request, gets its address, key and bearer token
 * in send_cloud_rest_once and is transferred by run_curl_request_within. A reply that shows an
 * expired token leads to one token refresh and one repeat of the call. The refresh runs under a
 * thread lock and then a file lock, and trusts the stored session over the caller's copy.
 * Transport settings and the abort flag are shared by the whole process, while the abandon test
 * belongs to a single thread.
 */
#include "cloud/rest_transport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cloud/records_pull.h"
#include "models/json_strict.h"
#include "utils/curl_global.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::cloud {
namespace {

constexpr const char* kOfflineRequest =
    "Ứng dụng đang ở Chế độ Offline (Cục bộ), không gửi yêu cầu tới máy chủ Supabase Cloud.";
constexpr const char* kNotSignedIn = "Bạn chưa đăng nhập tài khoản Supabase Cloud.";
constexpr const char* kOfflineRefresh =
    "Ứng dụng đang ở Chế độ Offline (Cục bộ), không làm mới phiên đăng nhập Cloud.";
constexpr const char* kRefreshLabel = "Không thể làm mới phiên đăng nhập Cloud";
constexpr const char* kControlCharacter =
    "Cấu hình kết nối Cloud chứa ký tự điều khiển không hợp lệ.";
constexpr const char* kReplyUnreadable = "Không thể đọc dữ liệu phản hồi từ máy chủ Cloud";

// Guards g_settings. Readers take a copy under it, so a transfer keeps the settings it began with
// even when they are replaced meanwhile.
std::mutex g_settings_mutex;
TransportSettings g_settings;
// Read by the progress callback of running transfers and before a new one starts. Once set it
// stays set, so later requests are refused too, until the resume function clears it.
std::atomic<bool> g_aborted{false};
// The abandon test of the transfers the current thread makes, if any.
thread_local const std::function<bool()>* t_abandoned = nullptr;

// The pointer is null outside a TransferAbandonScope, and the function it points to may itself be
// empty; calling an empty std::function would throw.
bool abandoned_here() { return t_abandoned && *t_abandoned && (*t_abandoned)(); }
constexpr const char* kAbandonedTransfer = "đã dừng để nhường cho thao tác của người dùng";

bool has_control_character(std::string_view text) {
    // The length 3 is needed: without it the view would end before the NUL, which would then not
    // be searched for. A NUL matters because libcurl gets these texts as C strings and would stop
    // reading there.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// After "http://localhost" or "http://127.0.0.1" only an optional port and
// then the end or a path may follow. Anything else ("…:1@host") would let
// libcurl read the loopback name as a user name and send the bearer token in
// clear to another host.
bool is_admitted_loopback_http(std::string_view lower_url) {
    for (std::string_view prefix : {std::string_view("http://localhost"),
                                    std::string_view("http://127.0.0.1")}) {
        // The prefixes are lower case, so the caller must pass the address already lowered.
        if (!lower_url.starts_with(prefix)) continue;
        std::string_view rest = lower_url.substr(prefix.size());
        if (rest.starts_with(':')) {
            rest.remove_prefix(1);
            std::size_t digits = 0;
            while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
            if (digits == 0 || digits > 5) return false;
            rest.remove_prefix(digits);
        }
        return rest.empty() || rest.starts_with('/');
    }
    return false;
}

std::string strip_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    return equals_ignore_ascii_case(trim_text(a), trim_text(b));
}

bool same_sign_in(const CloudSession& caller, const CloudSession& stored) {
    return !is_blank(caller.user_id) && same_text_ignoring_case(caller.user_id, stored.user_id) &&
           equals_ignore_ascii_case(strip_trailing_slashes(trim_text(caller.project_url)),
                                    strip_trailing_slashes(trim_text(stored.project_url)));
}

// Where write_reply puts the reply. The string belongs to run_curl_request_within and must outlive
// the transfer; over_cap lets that function tell its own size limit from a real write error.
struct ReplySink {
    std::string* body;
    std::size_t cap;
    bool over_cap = false;
};

size_t write_reply(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body stays within the cap. With a cap of 10 and 8 bytes
    // held, 2 more are taken, while 3 more end the transfer.
    if (sink->body->size() + n > sink->cap) {
        sink->over_cap = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    sink->body->append(data, n);
    return n;
}

// A non-zero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. It is called on the thread
// that performs the transfer, which is why the thread's own abandon test can be used here.
int on_progress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return g_aborted.load(std::memory_order_relaxed) || abandoned_here() ? 1 : 0;
}

// Owns one libcurl handle and its header list, so every early return of a request frees both.
// Copying is forbidden because two owners would free them twice. The member lib must stay declared
// before curl, whose initializer uses it.
struct EasyHandle {
    explicit EasyHandle(const CurlLibrary& library) : lib(library) {}
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    const CurlLibrary& lib;
    CURL* curl = lib.easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle() {
        lib.slist_free_all(headers);
        if (curl) lib.easy_cleanup(curl);
    }
    bool add_header(const std::string& line) {
        // On failure slist_append returns null and leaves the old list as it was. Keeping the old
        // pointer until the result is known lets the destructor still free that list.
        curl_slist* next = lib.slist_append(headers, line.c_str());
        if (!next) return false;
        headers = next;
        return true;
    }
};

// Folders in SSL_CERT_DIR are separated by ":" or ";"; OpenSSL takes ":".
std::string ca_folders_from_env() {
    const char* dir = std::getenv("SSL_CERT_DIR");
    if (!dir || !*dir) return {};
    std::string out;
    std::string_view rest(dir);
    // Folders are trimmed and empty ones dropped: "/a;;/b: " becomes "/a:/b".
    while (!rest.empty()) {
        const auto cut = rest.find_first_of(":;");
        std::string folder = trim_text(rest.substr(0, cut));
        if (!folder.empty()) {
            if (!out.empty()) out += ':';
            out += folder;
        }
        // Must come before the next line: npos + 1 wraps to 0, nothing would be removed and the
        // loop would not end.
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return out;
}

Error connect_error(std::string_view detail) {
    return Error(fmt::format(
        "Không thể kết nối tới máy chủ Supabase Cloud (vui lòng kiểm tra mạng hoặc Project URL): {}",
        detail));
}

// "host" or "host:port" of an address already checked to start with a
// scheme; what the user typed as the server, never a path or a query.
std::string host_of_url(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos) return url;
    std::string host = url.substr(start + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    // Drops a user name and password, which must not reach a message.
    if (const auto at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    return host;
}

}  // namespace

// Gives the part of the message that follows the common opening of connect_error, which is why the
// texts begin in lower case. verify_result is read for a failed certificate check and ignored for
// the other codes.
std::string transfer_failure_text(int transfer_code, long verify_result, const std::string& host,
                                  std::chrono::milliseconds total_timeout) {
    switch (static_cast<CURLcode>(transfer_code)) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return fmt::format("không tìm thấy máy chủ {} (tên máy chủ không tồn tại hoặc mạng chưa truy cập được "
                               "Internet).",
                               host);
        case CURLE_COULDNT_CONNECT:
            return fmt::format("máy chủ {} không nhận kết nối (máy chủ chưa chạy, sai cổng hoặc bị tường lửa chặn).",
                               host);
        case CURLE_PEER_FAILED_VERIFICATION:
            // A certificate made out to another name: the chain check's own
            // name mismatch (62 for a host name, 64 for an address), or a
            // trusted chain (0, or 1 "unspecified") the transfer library
            // refused by name itself. Every other result is the chain's.
            if (verify_result == 0 || verify_result == 1 || verify_result == 62 || verify_result == 64)
                return fmt::format("chứng chỉ bảo mật của máy chủ {} không cấp cho tên máy chủ này; kết nối đã bị "
                                   "hủy để bảo vệ dữ liệu.",
                                   host);
            return fmt::format("chứng chỉ bảo mật của máy chủ {} không được tin cậy (hết hạn hoặc không do tổ chức "
                               "cấp chứng chỉ đáng tin cậy cấp); kết nối đã bị hủy để bảo vệ dữ liệu.",
                               host);
        case CURLE_SSL_CONNECT_ERROR:
            return fmt::format("không thiết lập được kết nối bảo mật (TLS) với máy chủ {}.", host);
        case CURLE_OPERATION_TIMEDOUT:
            // Milliseconds are rounded up to whole seconds, with 1 as the least: 1500 reads as 2,
            // and 0 as 1.
            return fmt::format("máy chủ {} không phản hồi trong {} giây.", host,
                               std::max<long long>(1, (total_timeout.count() + 999) / 1000));
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return fmt::format("kết nối tới máy chủ {} bị ngắt giữa chừng, máy chủ không trả lời đầy đủ.", host);
        // Stands for a closing program. A transfer stopped by the thread's abandon test is sorted
        // out by the caller before it gets here.
        case CURLE_ABORTED_BY_CALLBACK: return "chương trình đang đóng";
        default:
            return fmt::format("lỗi truyền dữ liệu với máy chủ {} (mã lỗi {}).", host, transfer_code);
    }
}

namespace {

// The running copies of the program share one refresh token; the second to
// come waits here and then finds the token the first one obtained.
class RefreshFileLock {
public:
    // Waits until no other copy holds the lock. Without a session path or an openable file the
    // object is still built, but holds nothing.
    RefreshFileLock() {
        auto session_path = cloud_session_file_path();
        if (!session_path) return;
        const auto path = session_path->parent_path() / kCloudRefreshLockFile;
        // The lock is tied to the open file, not to its content, so the file can stay empty and is
        // not deleted. O_CLOEXEC keeps a started child program from inheriting the descriptor and
        // with it the lock.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;  // the thread lock still holds inside this copy
        // A signal can interrupt the wait with EINTR; the wait is then taken up again.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~RefreshFileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    RefreshFileLock(const RefreshFileLock&) = delete;
    RefreshFileLock& operator=(const RefreshFileLock&) = delete;

private:
    // A negative value means no file is open, and the destructor then has nothing to release.
    int fd_ = -1;
};

// Searches the plain text of the body, so it also works on a reply that is not JSON. utf8_lossy
// comes first because the bytes may be anything.
bool body_names_expired_jwt(std::string_view body) {
    const std::string lower = ascii_lower(utf8_lossy(body));
    return lower.find("jwt expired") != std::string::npos ||
           lower.find("pgrst301") != std::string::npos ||
           lower.find("exp claim timestamp check failed") != std::string::npos;
}

// Declared ahead because shown_detail uses it before its definition below.
std::string cut_to_characters(const std::string& text, std::size_t limit);

// The server's own words, as long as it likes: valid UTF-8, cut like the raw body.
std::string shown_detail(const std::string& detail) { return cut_to_characters(utf8_lossy(detail), 240); }

// The server's own refusals (its procedures' texts) are written in
// Vietnamese; what the database, PostgREST, the auth service or a proxy say
// is English, at most quoting a Vietnamese value ("…" or (…)). So a detail
// is shown only when a letter with a diacritic stands outside its quotes.
bool reads_as_vietnamese(const std::string& detail) {
    const std::string text = utf8_lossy(detail);
    bool quoted = false;
    int parens = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decode_utf8_at(text, pos);
        // A quote mark toggles the state and parentheses are counted, so nested ones work and a
        // stray ")" cannot take the count below zero.
        if (c == U'"') quoted = !quoted;
        else if (c == U'(') ++parens;
        else if (c == U')' && parens > 0) --parens;
        else if (!quoted && parens == 0) {
            // Accented Latin letters from À up to U+024F, without the signs × and ÷, and the block
            // that holds letters such as ế. "Không đủ hàng" is accepted at ô; in "Key (name)=(Đá)
            // already exists." the Đ and á stand inside parentheses, so the answer is false.
            const bool latin_letter = (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
                                      (c >= 0x1E00 && c <= 0x1EFF);
            if (latin_letter) return true;
        }
    }
    return false;
}

// What a refusal the user cannot read means, by its status.
std::string status_text(std::uint16_t status, std::string_view lower_detail) {
    // Tested first because the database's wording is more exact than the status: a 400 whose
    // detail has "duplicate key" is reported as a duplicate and not as invalid data. The detail
    // must already be in lower case.
    if (lower_detail.find("duplicate key") != std::string_view::npos || status == 409)
        return "Dữ liệu trùng với một bản ghi đã có trên Cloud.";
    if (status == 401) return "Phiên đăng nhập không hợp lệ. Vui lòng đăng nhập lại.";
    if (status == 400 || status == 422) return "Cloud từ chối dữ liệu gửi lên vì không hợp lệ.";
    if (status == 404) return "Không tìm thấy dữ liệu hoặc chức năng cần dùng trên Cloud.";
    if (status == 413) return "Dữ liệu gửi lên Cloud quá lớn.";
    if (status >= 500) return "Máy chủ Cloud đang gặp sự cố. Vui lòng thử lại sau.";
    return "Máy chủ Cloud từ chối yêu cầu.";
}

// Counts characters, not bytes, so a multi-byte letter is not cut in half. The ellipsis is added
// when something was left out: with a limit of 3, "Đá bào" becomes "Đá …", while "Đá" comes back
// unchanged.
std::string cut_to_characters(const std::string& text, std::size_t limit) {
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < limit) {
        decode_utf8_at(text, pos);
        ++count;
    }
    if (pos >= text.size()) return text;
    return text.substr(0, pos) + "…";
}

}  // namespace

TransportSettings transport_settings() {
    std::lock_guard lock(g_settings_mutex);
    return g_settings;
}

void set_transport_settings(const TransportSettings& settings) {
    std::lock_guard lock(g_settings_mutex);
    g_settings = settings;
}

void abort_cloud_transfers() { g_aborted.store(true); }
void resume_cloud_transfers_for_tests() { g_aborted.store(false); }

// The one mutex for token refreshes in this process, built at the first call. It is not recursive:
// code that holds it must not call refresh_cloud_session_token, which locks it again.
std::mutex& cloud_token_refresh_lock() {
    static std::mutex m;
    return m;
}

// Puts a test in force for the transfers of the current thread and remembers the one before, so
// scopes can be nested. t_abandoned points into this object, which must therefore stay in place
// and be destroyed on the same thread, the inner scope first.
TransferAbandonScope::TransferAbandonScope(std::function<bool()> abandoned)
    : test_(std::move(abandoned)), previous_(t_abandoned) {
    t_abandoned = &test_;
}

TransferAbandonScope::~TransferAbandonScope() { t_abandoned = previous_; }

Result<CloudHttpResponse> run_curl_request(std::string_view method, const std::string& url,
                                           const HttpHeaders& headers,
                                           const std::optional<std::string>& body) {
    return run_curl_request_within(transport_settings(), method, url, headers, body);
}

// Makes one transfer and waits for it. A complete reply is a success whatever its status, so 401
// and 500 come back as responses and the caller must look at the status. An error means that the
// request was refused here or that no complete reply arrived.
Result<CloudHttpResponse> run_curl_request_within(const TransportSettings& settings, std::string_view method,
                                                  const std::string& url, const HttpHeaders& headers,
                                                  const std::optional<std::string>& body) {
    // Refused before anything is sent: a line break would start a header of
    // its own.
    if (has_control_character(method) || has_control_character(url)) return fail(kControlCharacter);
    for (const auto& h : headers)
        if (has_control_character(h.name) || has_control_character(h.value))
            return fail(kControlCharacter);

    const std::string lower_url = ascii_lower(url);
    const bool plain_http = lower_url.starts_with("http://");
    // Tested for every request and not just when settings are entered, because the headers may
    // carry the bearer token.
    if (plain_http && !is_admitted_loopback_http(lower_url))
        return fail(connect_error("chỉ chấp nhận địa chỉ https"));
    if (!plain_http && !lower_url.starts_with("https://"))
        return fail(connect_error("chỉ chấp nhận địa chỉ https"));
    // Stops a request that is already pointless before a handle exists; on_progress catches a stop
    // that comes later.
    if (g_aborted.load()) return fail(connect_error("chương trình đang đóng"));
    if (abandoned_here()) return fail(connect_error(kAbandonedTransfer));

    const CurlLibrary* lib = curl_library();
    if (!lib) return fail("Không thể khởi chạy trình kết nối hệ thống (libcurl)");
    EasyHandle easy(*lib);
    if (!easy.curl) return fail("Không thể khởi chạy trình kết nối hệ thống (libcurl)");
    CURL* curl = easy.curl;

    // A line ending in a bare colon would instead remove the header, which is what the additions
    // after this loop use on purpose.
    for (const auto& h : headers) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        if (!easy.add_header(line)) return fail("Không thể khởi chạy trình kết nối hệ thống (libcurl)");
    }
    // Records which headers the caller chose, whatever their letter case, so that the removals
    // below leave those alone.
    bool caller_content_type = false;
    bool caller_accept = false;
    for (const auto& h : headers) {
        if (equals_ignore_ascii_case(trim_text(h.name), "content-type")) caller_content_type = true;
        if (equals_ignore_ascii_case(trim_text(h.name), "accept")) caller_accept = true;
    }
    // Nor is libcurl's "Accept: */*": a request that names no type (a
    // picture upload or download) sends none.
    if (!caller_accept && !easy.add_header("Accept:"))
        return fail("Không thể khởi chạy trình kết nối hệ thống (libcurl)");
    // libcurl would add its form Content-Type and "Expect: 100-continue";
    // neither is ours to send.
    if (!caller_content_type && !easy.add_header("Content-Type:"))
        return fail("Không thể khởi chạy trình kết nối hệ thống (libcurl)");
    if (!easy.add_header("Expect:")) return fail("Không thể khởi chạy trình kết nối hệ thống (libcurl)");

    std::string reply;
    ReplySink sink{&reply, settings.max_reply_bytes};
    // A string_view need not end in a NUL, while libcurl expects a C string.
    const std::string method_text(method);

    lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which does not go together with transfers
    // on several threads.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Holds libcurl to the scheme that was just checked.
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, plain_http ? "http" : "https");
    // A redirect comes back as an ordinary 3xx reply. Following it would contact an address that
    // has not passed the checks above.
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    // Covers the whole transfer, connecting included. To libcurl a 0 here means no limit.
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host; it works together with the chain
    // check above.
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Lets the environment name the certificate bundle, as it does for OpenSSL itself. An unset or
    // empty variable leaves libcurl's default in place.
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
        lib->easy_setopt(curl, CURLOPT_CAINFO, file);
    const std::string ca_dirs = ca_folders_from_env();
    if (!ca_dirs.empty()) lib->easy_setopt(curl, CURLOPT_CAPATH, ca_dirs.c_str());
    lib->easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_reply);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // libcurl calls the progress function only when this is 0, so without it no running transfer
    // could be stopped.
    lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);

    if (body) {
        // The size is given because a body may contain NUL bytes, at which libcurl would otherwise
        // end it. The data itself is not copied by libcurl, so body must live until easy_perform
        // returns.
        lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        lib->easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        // POSTFIELDS alone would make this a POST; the caller's method, such as PATCH, replaces
        // the word. A body that is present but empty also takes this branch.
        lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    } else if (method_text == "GET") {
        lib->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method_text == "HEAD") {
        // HEAD needs its own option: sent as a custom method word, libcurl would still wait for a
        // body.
        lib->easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    }

    const CURLcode code = lib->easy_perform(curl);
    // Asked before the code is looked at, because the refused write shows up there as a mere write
    // error.
    if (sink.over_cap) return fail(kReplyUnreadable);
    // Two causes share this code. A closing program takes precedence and gets its words from
    // transfer_failure_text.
    if (code == CURLE_ABORTED_BY_CALLBACK && !g_aborted.load() && abandoned_here())
        return fail(connect_error(kAbandonedTransfer));
    if (code != CURLE_OK) {
        long verify_result = 0;
        if (code == CURLE_PEER_FAILED_VERIFICATION) lib->easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result);
        return fail(connect_error(transfer_failure_text(code, verify_result, host_of_url(url), settings.total_timeout)));
    }
    long status = 0;
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    CloudHttpResponse out;
    // A number that does not fit the field becomes 0 and is not cut to some other status.
    out.status = static_cast<std::uint16_t>(status < 0 || status > 65535 ? 0 : status);
    out.body = std::move(reply);
    return out;
}

// Sends the request a single time, with no look at online mode or sign-in; cloud_rest_request does
// that first.
Result<CloudHttpResponse> send_cloud_rest_once(const CloudSession& session, std::string_view method,
                                               std::string_view path, const HttpHeaders& headers,
                                               const std::optional<std::string>& body) {
    auto base = validate_supabase_project_url(session.project_url);
    if (!base) return fail(base.error());
    const std::string key = trim_text(session.publishable_key);
    if (key.empty()) return fail("Thiếu Supabase Publishable Key.");
    std::string url = *base;
    // The checked base has no trailing slash, so "rest/v1/x" and "/rest/v1/x" lead to the same
    // address.
    if (!path.starts_with('/')) url += '/';
    url += path;

    HttpHeaders all;
    all.reserve(headers.size() + 2);
    all.push_back({"apikey", key});
    all.push_back({"Authorization", "Bearer " + trim_text(session.access_token)});
    all.insert(all.end(), headers.begin(), headers.end());
    return run_curl_request(method, url, all, body);
}

// Sends a request for the signed-in user and repeats it once after a token refresh. The session is
// changed in place by that refresh, so the caller's later requests use the new token.
Result<CloudHttpResponse> cloud_rest_request(CloudSession& session, std::string_view method,
                                             std::string_view path, const HttpHeaders& headers,
                                             const std::optional<std::string>& body) {
    if (!is_cloud_online_mode(session)) return fail(kOfflineRequest);
    if (!has_cloud_sign_in(session)) return fail(kNotSignedIn);
    auto first = send_cloud_rest_once(session, method, path, headers, body);
    if (!first) return first;
    const std::uint16_t status = first->status;
    // 401 is enough by itself, but 400 and 403 have other meanings and need the body as proof. A
    // 403 for missing rights is therefore returned at once, without spending the refresh token.
    const bool expired =
        status == 401 || ((status == 400 || status == 403) && body_names_expired_jwt(first->body));
    if (!expired) return first;
    // With nothing to refresh with, the caller gets the server's own reply.
    if (is_blank(session.refresh_token)) return first;
    if (auto refreshed = refresh_cloud_session_token(session); !refreshed)
        return fail(refreshed.error());
    // Returned whatever its status, so a second 401 cannot start a loop.
    return send_cloud_rest_once(session, method, path, headers, body);
}

// Brings the caller's session a valid access token, either one already stored by someone else or a
// new one from the server. On failure the caller's session is left as it was.
Status refresh_cloud_session_token(CloudSession& session) {
    if (!is_cloud_online_mode(session)) return fail(kOfflineRefresh);
    // Taken before the file lock, and both are held until the new tokens are saved. Letting go
    // earlier would allow a second refresh to send the same refresh token.
    std::lock_guard thread_lock(cloud_token_refresh_lock());
    RefreshFileLock process_lock;

    // The stored session decides: a sign-out, a switch to Offline or a new
    // sign-in made while this request ran must not be undone, and a refresh
    // token is spent by whoever sends it first.
    const CloudSession stored = load_cloud_session();
    if (!is_cloud_online_mode(stored)) return fail(kOfflineRefresh);
    if (!has_cloud_sign_in(stored) || !same_sign_in(session, stored)) return fail(kNotSignedIn);
    // Someone else has refreshed already. Two requests fail with token A; the first stores B; the
    // second, let in afterwards, sees that B differs from its A and takes B without asking the
    // server.
    if (stored.access_token != session.access_token) {
        session.access_token = stored.access_token;
        if (!is_blank(stored.refresh_token)) session.refresh_token = stored.refresh_token;
        return {};
    }

    auto base = validate_supabase_project_url(stored.project_url);
    if (!base) return fail(base.error());
    const std::string key = trim_text(stored.publishable_key);
    if (key.empty()) return fail("Thiếu Supabase Publishable Key để làm mới phiên đăng nhập.");
    const std::string refresh_token = trim_text(stored.refresh_token);
    if (refresh_token.empty())
        return fail("Phiên đăng nhập đã hết hạn và không có refresh token. Vui lòng đăng nhập lại.");

    const std::string payload = nlohmann::json{{"refresh_token", refresh_token}}.dump();
    // Goes to run_curl_request directly: cloud_rest_request would answer a 401 by calling this
    // function again, which would wait for the lock it holds.
    auto reply = run_curl_request("POST", *base + "/auth/v1/token?grant_type=refresh_token",
                                  {{"apikey", key}, {"Content-Type", "application/json"}}, payload);
    if (!reply) return fail(reply.error());
    if (reply->status < 200 || reply->status > 299)
        return fail(describe_cloud_http_error(kRefreshLabel, reply->status, reply->body));
    auto answer = parse_auth_token_response_json(reply->body);
    if (!answer) return fail(answer.error());
    // Checked before saving, so that a blank token cannot overwrite the stored one.
    if (is_blank(answer->access_token))
        return fail("Máy chủ không cấp lại access token hợp lệ. Vui lòng đăng nhập lại.");

    // Carries what the update callback found out to the code after it. A callback that returns
    // early has left the stored session unchanged.
    enum class Outcome { written, signed_out, offline, replaced };
    Outcome outcome = Outcome::written;
    CloudSession replaced;
    // The session is examined again here because the network call took time, and the user may have
    // signed out, gone offline or signed in anew meanwhile.
    auto saved = update_cloud_session([&](CloudSession& now) {
        if (!is_cloud_online_mode(now)) {
            outcome = Outcome::offline;
            return;
        }
        if (!has_cloud_sign_in(now) || !same_sign_in(session, now)) {
            outcome = Outcome::signed_out;
            return;
        }
        if (now.access_token != stored.access_token || now.refresh_token != stored.refresh_token) {
            // Another writer stored a newer pair meanwhile; it stays.
            outcome = Outcome::replaced;
            replaced = now;
            return;
        }
        now.access_token = answer->access_token;
        // A reply without a refresh token keeps the one in use; blanking it would make the next
        // refresh impossible.
        if (!is_blank(answer->refresh_token)) now.refresh_token = answer->refresh_token;
        if (answer->user) {
            if (!is_blank(answer->user->id)) now.user_id = answer->user->id;
            if (!is_blank(answer->user->email)) now.user_email = answer->user->email;
        }
    });
    if (!saved) return fail(saved.error());
    switch (outcome) {
        case Outcome::offline: return fail(kOfflineRefresh);
        case Outcome::signed_out: return fail(kNotSignedIn);
        case Outcome::replaced:
            session.access_token = replaced.access_token;
            if (!is_blank(replaced.refresh_token)) session.refresh_token = replaced.refresh_token;
            return {};
        case Outcome::written: break;
    }
    // Taken from the saved session and not from the reply, so the caller holds the same values as
    // the store, including those the reply left out.
    session.access_token = saved->access_token;
    session.refresh_token = saved->refresh_token;
    session.user_id = saved->user_id;
    session.user_email = saved->user_email;
    return {};
}

// Turns an error reply into one readable message: it picks the detail from the body, looks for
// known phrases in it, and falls back on the status. The label and the HTTP number stand in front
// in every case.
Error describe_cloud_http_error(std::string_view label, std::uint16_t status, std::string_view body) {
    std::string detail;
    const auto parsed = parse_json_within_depth(body);
    if (!parsed.is_discarded() && parsed.is_object()) {
        // PostgreSQL's SQLSTATE as the REST layer forwards it: a call that
        // lost a lock conflict to another one is undone whole, and its
        // English ("deadlock detected") tells the user nothing.
        if (const auto code = parsed.find("code"); code != parsed.end() && code->is_string()) {
            // Lowered first, hence "40p01" below. A code that is a number and not a string is
            // passed over.
            const std::string sqlstate = ascii_lower(trim_text(code->get<std::string>()));
            if (sqlstate == "40p01" || sqlstate == "40001")
                return Error(fmt::format("{} (HTTP {}): {}", label, status, kCloudLockConflictText));
        }
        // The first key with a non-blank string wins, so the order matters: with "error" as
        // "invalid_grant" and "error_description" as "Invalid login credentials", the description
        // is used.
        for (const char* key : {"msg", "error_description", "message", "error", "details"}) {
            const auto it = parsed.find(key);
            if (it == parsed.end() || !it->is_string()) continue;
            std::string text = trim_text(it->get<std::string>());
            if (!text.empty()) {
                detail = std::move(text);
                break;
            }
        }
    }
    if (detail.empty()) {
        // Reached for a body that is no JSON object, such as a proxy's HTML page, or has none of
        // the keys. utf8_lossy makes the bytes valid text before they are cut.
        detail = cut_to_characters(trim_text(utf8_lossy(body)), 240);
        if (detail.empty()) detail = "Máy chủ không trả về chi tiết lỗi.";
    }

    const std::string lower = ascii_lower(detail);
    // Known phrases are tried before the status, so a 403 that says "jwt expired" asks for a new
    // sign-in and does not speak of missing rights. The needles must be in lower case.
    auto has = [&](std::string_view needle) { return lower.find(needle) != std::string::npos; };
    std::string friendly;
    if (has("invalid login credentials")) {
        friendly = "Email hoặc mật khẩu không chính xác.";
    } else if (has("email not confirmed")) {
        friendly =
            "Tài khoản chưa xác nhận email. Vui lòng kiểm tra hộp thư đến để kích hoạt tài khoản.";
    } else if (has("user already registered") || has("already been registered")) {
        friendly = "Địa chỉ email này đã được đăng ký tài khoản.";
    } else if (has("password should be at least")) {
        friendly = "Mật khẩu phải có tối thiểu 6 ký tự.";
    } else if (has("invalid api key") || has("no api key found")) {
        friendly = "Publishable Key không hợp lệ. Vui lòng kiểm tra lại cấu hình máy chủ Supabase.";
    } else if (has("jwt expired") || has("pgrst301") || has("exp claim timestamp check failed") ||
               has("invalid refresh token") || has("refresh_token_not_found")) {
        friendly = "Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.";
    } else if (status == 429 || has("rate limit")) {
        friendly = "Máy chủ Cloud tạm giới hạn tần suất yêu cầu. Vui lòng thử lại sau ít phút.";
    } else if (status == 403 || has("row-level security policy")) {
        friendly = "Tài khoản không đủ quyền thực hiện thao tác này.";
        // A refusal in Vietnamese is added in parentheses, since it can say which right or rule
        // was concerned.
        if (reads_as_vietnamese(detail))
            friendly = fmt::format("Tài khoản không đủ quyền thực hiện thao tác này ({}).", shown_detail(detail));
    } else if (reads_as_vietnamese(detail)) {
        friendly = shown_detail(detail);
    } else {
        // The English stays out of the message: every message may reach a
        // toast, a notice or the panel.
        friendly = status_text(status, lower);
    }
    return Error(fmt::format("{} (HTTP {}): {}", label, status, friendly));
}

Result<std::string> validate_supabase_project_url(std::string_view text) {
    // Every later text built from the address (the Realtime address, its
    // errors) must be text at all.
    if (!is_valid_utf8(text)) return fail("Địa chỉ Project URL chứa byte không hợp lệ (không phải văn bản UTF-8).");
    std::string url = strip_trailing_slashes(trim_text(text));
    if (url.empty()) return fail("Vui lòng nhập địa chỉ Supabase Project URL.");
    std::size_t pos = 0;
    while (pos < url.size()) {
        const char32_t c = decode_utf8_at(url, pos);
        // Covers the control characters on both sides of ASCII and Unicode spaces, such as a
        // no-break space pasted along with the address.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_unicode_space(c))
            return fail(
                "Địa chỉ Project URL chứa ký tự khoảng trắng hoặc ký tự điều khiển không hợp lệ.");
    }
    // Paths are appended to this text, so after a "?" or "#" they would become part of the query
    // or the anchor.
    if (url.find_first_of("?#") != std::string::npos)
        return fail("Địa chỉ Project URL không được chứa tham số truy vấn (?) hoặc neo (#).");
    const std::string lower = ascii_lower(url);
    if (!(lower.starts_with("https://") || is_admitted_loopback_http(lower)))
        return fail("Project URL phải bắt đầu bằng https:// (ví dụ: https://abcdefghijkl.supabase.co).");
    // The host (and port) a name server can resolve: ASCII letters, digits,
    // dots and hyphens; no user name before an "@".
    const std::size_t host_at = lower.find("://") + 3;
    const std::string_view host = std::string_view(url).substr(host_at, url.find('/', host_at) - host_at);
    const bool host_ok = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        // Colon and brackets are let through for a port and an IPv6 address.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
    });
    if (!host_ok)
        return fail("Tên máy chủ trong Project URL chứa ký tự không hợp lệ (chỉ dùng chữ cái không dấu, chữ số, "
                    "dấu chấm và dấu gạch ngang).");
    return url;
}

// Encodes one component and not a whole path, because "/" is changed too, to "%2F". It works byte
// by byte: a space becomes "%20", and Đ, two bytes in UTF-8, becomes "%C4%90".
std::string percent_encode_url_component(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Read as unsigned, because a byte above 0x7F in a signed char would give a negative index
    // into kHex.
    for (const unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: 0xC4 gives index 12, "C", and then index 4, "4".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace zarem::cloud
