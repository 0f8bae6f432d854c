#pragma once
// Downloads the typesetter's release archive. Behind an interface so that the
// installer can be exercised against a local server or a fake.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zarem::pdf {

struct FetchLimits {
    std::chrono::seconds connect_timeout{20};
    std::chrono::seconds total_timeout{600};
    // A transfer that moves less than one byte per second for this long is
    // abandoned as stalled.
    std::chrono::seconds stall_timeout{60};
    std::uint64_t max_bytes = 256ull << 20;
    // Plain http to 127.0.0.1 / localhost / [::1] only; for tests.
    bool allow_loopback_http = false;
};

struct FetchOutcome {
    // 0 on success; otherwise the transfer error code (libcurl's codes, which
    // are curl's exit codes).
    int code = 0;
    std::string error_text;
};

class ArchiveFetcher {
public:
    virtual ~ArchiveFetcher() = default;
    // Writes the body of `url` to `destination` (created, never appended).
    virtual FetchOutcome fetch(const std::string& url, const std::filesystem::path& destination,
                               const FetchLimits& limits) = 0;
};

// In-process libcurl: https only (redirects to https only), the system trust
// store, a size cap, HTTP errors as failures.
std::shared_ptr<ArchiveFetcher> make_curl_archive_fetcher();

// True for "https://..." and, when allowed, "http://" to a loopback host.
bool is_allowed_download_url(const std::string& url, bool allow_loopback_http);

}  // namespace zarem::pdf
