#pragma once
// Inside the Realtime client: the socket URL's parts, the TLS trust of the
// secure connection, and the quit flag the socket's waits watch.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace boost::asio::ssl {
class context;
}

namespace zarem::cloud {

struct RealtimeUrlParts {
    bool secure = false;       // wss
    std::string host;          // without the brackets of an IPv6 literal
    bool ipv6_literal = false;
    std::uint16_t port = 0;    // the URL's, else 443 for wss and 80 for ws
    bool explicit_port = false;
    std::string target = "/";  // path and query
};
Result<RealtimeUrlParts> parse_realtime_url(std::string_view url);

// The value of the Host header: the host (bracketed when IPv6), with the
// port when the URL named one.
std::string realtime_host_header(const RealtimeUrlParts& parts);

// Whether `host` can stand as a TLS server name: an IP literal or a DNS name
// of letters, digits and hyphens in non-empty labels.
bool is_valid_realtime_tls_host(std::string_view host);

// The folders of SSL_CERT_DIR: split on ";" and ":", empty parts dropped.
std::vector<std::string> split_realtime_cert_dirs(std::string_view value);

// The TLS client configuration (peer verification on, trust anchors from
// SSL_CERT_FILE / SSL_CERT_DIR when either is set, else the system's store),
// built on the first call and cached with its outcome for the process.
Result<std::shared_ptr<boost::asio::ssl::context>> build_realtime_tls_config();

// Set by the shutdown: every wait of the socket ends at once.
bool realtime_quit_requested();

}  // namespace zarem::cloud
