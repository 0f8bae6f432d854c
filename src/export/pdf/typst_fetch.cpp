/*
 * Downloads one address into a new file with libcurl, and decides which addresses may be fetched
 * at all. fetch checks the address, creates the destination, then runs a blocking transfer whose
 * body passes through write_body; a Sink on the stack carries the file, the byte count and the cap
 * between the two. The outcome is a libcurl code plus Vietnamese text for the user. A failed
 * transfer can leave a partial file, whose removal is up to the caller.
 */
#include "export/pdf/typst_fetch.h"

#include <cstdio>
#include <mutex>

#include <curl/curl.h>

#include "utils/curl_global.h"
#include "utils/text.h"

namespace zarem::pdf {
namespace {

struct Sink {
    std::FILE* file = nullptr;
    std::uint64_t written = 0;
    std::uint64_t cap = 0;
    bool over_cap = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    // The check comes before the write, so a block is refused whole: with a cap of 100 and 90
    // written, 20 more bytes add nothing. over_cap lets fetch tell this from a disk error, since
    // libcurl reports both as a write error.
    if (sink->written + n > sink->cap) {
        sink->over_cap = true;
        return 0;  // makes libcurl stop with a write error
    }
    if (std::fwrite(data, 1, n, sink->file) != n) return 0;
    sink->written += n;
    return n;
}

// The host of a download address: the user's text names it beside the
// reason its code gives, never libcurl's own English.
std::string host_of(const std::string& url) {
    const auto start = url.find("://");
    const std::size_t from = start == std::string::npos ? 0 : start + 3;
    // A port, path, query or fragment ends the host. fetch passes the address it was asked for, so
    // after a redirect the text still names the first server.
    const auto end = url.find_first_of("/:?#", from);
    return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

class CurlArchiveFetcher final : public ArchiveFetcher {
public:
    FetchOutcome fetch(const std::string& url, const std::filesystem::path& destination,
                       const FetchLimits& limits) override {
        if (!is_allowed_download_url(url, limits.allow_loopback_http))
            return {CURLE_UNSUPPORTED_PROTOCOL, "chỉ chấp nhận địa chỉ https"};
        const CurlLibrary* lib = curl_library();
        if (!lib) return {CURLE_FAILED_INIT, "không khởi tạo được libcurl"};
        // The "x" makes fopen fail when the file already exists, so the destination must be a
        // fresh path.
        std::FILE* file = std::fopen(destination.c_str(), "wbx");
        if (!file) return {CURLE_WRITE_ERROR, "không ghi được tệp tải về"};
        Sink sink{file, 0, limits.max_bytes, false};

        CURL* curl = lib->easy_init();
        if (!curl) {
            std::fclose(file);
            return {CURLE_FAILED_INIT, "không khởi tạo được libcurl"};
        }
        lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
        lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, limits.allow_loopback_http ? "http,https" : "https");
        // Redirects stay on https even when the first request may use loopback http.
        lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        lib->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        // Without this, the error page of a 404 would be stored as the archive and reported as a
        // success.
        lib->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
        lib->easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(limits.total_timeout.count()));
        lib->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        lib->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
        // This acts on the size a server announces; write_body enforces the cap when none is
        // announced.
        lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
        lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
        lib->easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        lib->easy_setopt(curl, CURLOPT_USERAGENT, "zarem-typst-installer");
        const CURLcode rc = lib->easy_perform(curl);
        long http_status = 0;
        lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_status);
        lib->easy_cleanup(curl);
        // fclose flushes buffered bytes, so a full disk may show only here; a transfer that went
        // well still fails if this does.
        const bool closed = std::fclose(file) == 0;

        FetchOutcome outcome;
        if (rc != CURLE_OK) {
            outcome.code = static_cast<int>(rc);
            outcome.error_text = sink.over_cap ? std::string("tệp tải về vượt giới hạn kích thước")
                                 : rc == CURLE_HTTP_RETURNED_ERROR && http_status > 0
                                     ? "Máy chủ " + host_of(url) + " trả về HTTP " + std::to_string(http_status) + "."
                                     : "Máy chủ: " + host_of(url) + ".";
        } else if (!closed) {
            outcome = {CURLE_WRITE_ERROR, "không ghi được tệp tải về"};
        }
        return outcome;
    }
};

// `rest` is the lower-cased address after the scheme. The host must be followed by the end, a port
// or a path, so "localhost:8080/a" matches and "localhostx" does not.
bool is_loopback_http(std::string_view rest) {
    for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
        if (rest.substr(0, host.size()) == host) {
            const auto after = rest.substr(host.size());
            if (after.empty() || after[0] == ':' || after[0] == '/') return true;
        }
    }
    return false;
}

}  // namespace

bool is_allowed_download_url(const std::string& url, bool allow_loopback_http) {
    const std::string lower = ascii_lower(url);
    if (lower.rfind("https://", 0) == 0) return lower.size() > 8;
    if (allow_loopback_http && lower.rfind("http://", 0) == 0)
        return is_loopback_http(std::string_view(lower).substr(7));
    return false;
}

std::shared_ptr<ArchiveFetcher> make_curl_archive_fetcher() {
    return std::make_shared<CurlArchiveFetcher>();
}

}  // namespace zarem::pdf
