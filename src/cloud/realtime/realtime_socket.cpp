// The Realtime socket over Boost.Beast: resolution, TCP, TLS for wss and
// the WebSocket upgrade, then reads and writes with deadlines. Everything
// runs on the connection's own io_context in short slices, so the quit flag
// ends any wait within a tenth of a second.
#include "cloud/realtime/realtime_socket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <fmt/format.h>

#include "cloud/realtime/realtime_channel.h"
#include "cloud/realtime/realtime_client.h"
#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::cloud {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Upper bound of one run_one_for call in run_until and drain. run_until looks at the quit flag
// between those calls, so raising this delays shutdown by the same amount.
constexpr auto kSlice = 100ms;

// Runs the context until `done`, the deadline or the quit; false unless done.
bool run_until(asio::io_context& ioc, const bool& done, Clock::time_point deadline) {
    // `done` refers to a flag that a completion handler sets from inside run_one_for, on this same
    // thread. It is tested first, so an operation that has finished counts as done even when the
    // deadline has passed too.
    while (!done) {
        if (realtime_quit_requested()) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        // A context that ran out of work stays stopped and would return at once, even with a new
        // operation started since.
        if (ioc.stopped()) ioc.restart();
        // With 30 ms left the slice is 30 ms; with 5 s left it is 100 ms.
        const auto slice = std::min<Clock::duration>(deadline - now, kSlice);
        // Zero handlers alone just means that the slice ran out, and the loop goes on. Zero with a
        // stopped context means no operation is left that could set `done`.
        if (ioc.run_one_for(slice) == 0 && ioc.stopped() && !done) return false;  // nothing left to wait for
    }
    return true;
}

// After a cancellation: lets the aborted handlers run while their state lives.
void drain(asio::io_context& ioc, const bool& done) {
    // The quit flag is not consulted here: the aborted handlers write to their caller's locals or
    // members, so they get up to two seconds to run even during shutdown.
    const auto limit = Clock::now() + 2s;
    while (!done && Clock::now() < limit) {
        if (ioc.stopped()) ioc.restart();
        if (ioc.run_one_for(kSlice) == 0 && ioc.stopped()) break;
    }
}

// Adapts a plain or a TLS WebSocket stream to RealtimeSocket. One read stays pending across
// read_frame calls, and its handler may also run while send_text or close drives the context. The
// context, the stream and the settings are held by reference and must outlive the socket.
template <class Ws>
class BeastSocket final : public RealtimeSocket {
public:
    BeastSocket(asio::io_context& ioc, Ws& ws, const RealtimeSettings& settings)
        : ioc_(ioc), ws_(ws), settings_(settings) {
        // Runs inside the pending read; it wakes the read's wait.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            // There is one slot, so two control frames arriving between read_frame calls are
            // reported as one, the later kind.
            if (kind == websocket::frame_type::ping) control_ = RealtimeFrame::Kind::Ping;
            else if (kind == websocket::frame_type::pong) control_ = RealtimeFrame::Kind::Pong;
            else return;  // a close frame ends the read itself
            wake_ = true;
        });
    }
    ~BeastSocket() override {
        // The order matters: first the callback that captures `this` goes, then closing the socket
        // makes a pending read finish with an error, then drain runs that handler while the
        // members it writes still exist. With no read pending, read_idle_ is already true and
        // drain returns at once.
        ws_.control_callback();
        cut();
        drain(ioc_, read_idle_);
    }

    Status send_text(const std::string& text) override {
        if (broken_) return fail("closed");
        bool done = false;
        beast::error_code result;
        ws_.text(true);
        // The buffer points into `text` without copying it, and the handler writes to locals, so
        // the call has to wait for the handler. A message that arrives meanwhile stays in the read
        // members for the next read_frame.
        ws_.async_write(asio::buffer(text), [&](beast::error_code ec, std::size_t) {
            result = ec;
            done = true;
        });
        // The deadline and the quit flag both end up here and both report "timeout". The frame may
        // be half written by then, so the connection is cut and not used again.
        if (!run_until(ioc_, done, Clock::now() + settings_.io_timeout)) {
            cut();
            drain(ioc_, done);
            return fail("timeout");
        }
        if (result) {
            broken_ = true;
            return fail(result.message());
        }
        return {};
    }

    // Hands out one event per call: a finished read first, then a control frame, then the reason
    // the wait ended. When the wait runs out the read stays pending, and a later call picks it up
    // where it was.
    RealtimeFrame read_frame(std::chrono::milliseconds wait) override {
        // Something that arrived during send_text is handed out without waiting.
        if (!read_done_ && !control_) {
            // On a broken connection a read that is still pending is waited for, but no new one is
            // started.
            if (broken_ && read_idle_) return {RealtimeFrame::Kind::Failed, {}};
            if (read_idle_) start_read();
            // A value left over from an earlier wake-up would end the wait at once.
            wake_ = false;
            (void)run_until(ioc_, wake_, Clock::now() + wait);
        }
        if (read_done_) {
            read_done_ = false;
            if (read_error_) {
                broken_ = true;
                // The peer's closing handshake is told apart from other read errors, which come
                // out as Failed.
                if (read_error_ == websocket::error::closed) return {RealtimeFrame::Kind::Closed, {}};
                return {RealtimeFrame::Kind::Failed, {}};
            }
            RealtimeFrame frame;
            frame.kind = read_text_ ? RealtimeFrame::Kind::Text : RealtimeFrame::Kind::Binary;
            // The message is copied out before the buffer is emptied. Without the consume, the
            // next read would append its message to this one.
            frame.text = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            return frame;
        }
        if (control_) {
            const RealtimeFrame::Kind kind = *control_;
            control_.reset();
            // The read that saw a ping sends the pong itself: give it its turn.
            ioc_.poll();
            return {kind, {}};
        }
        if (realtime_quit_requested()) return {RealtimeFrame::Kind::Failed, {}};
        return {RealtimeFrame::Kind::TimedOut, {}};
    }

    // Does nothing on a connection already broken or closed. If quit has been requested, run_until
    // returns false before running a handler, so the connection is cut instead of waiting for the
    // peer's answer.
    void close() override {
        if (broken_) return;
        broken_ = true;
        bool done = false;
        ws_.async_close(websocket::close_reason{}, [&](beast::error_code) { done = true; });
        if (!run_until(ioc_, done, Clock::now() + settings_.close_wait)) {
            cut();
            drain(ioc_, done);
        }
    }

private:
    // The stream allows one read at a time, so callers must check read_idle_ first.
    void start_read() {
        read_idle_ = false;
        ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
            read_idle_ = true;
            read_done_ = true;
            read_error_ = ec;
            // got_text describes the latest message, so it is sampled here, before another read
            // can start.
            read_text_ = ws_.got_text();
            wake_ = true;
        });
    }

    // Closes the TCP socket directly, without a closing handshake, so that outstanding operations
    // complete with an error. Callers then drain to let those handlers run.
    void cut() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        broken_ = true;
    }

    asio::io_context& ioc_;
    Ws& ws_;
    const RealtimeSettings& settings_;
    beast::flat_buffer buffer_;
    // read_idle_ means that no read is outstanding, read_done_ that a result has not been handed
    // out yet. Both are true between the handler and the next read_frame.
    bool read_idle_ = true;
    bool read_done_ = false;
    bool read_text_ = true;
    beast::error_code read_error_;
    // Once set it stays set: sends then fail with "closed" and close does nothing.
    bool broken_ = false;
    bool wake_ = false;
    std::optional<RealtimeFrame::Kind> control_;
};

bool is_ip_literal(const std::string& host) {
    beast::error_code ec;
    (void)asio::ip::make_address(host, ec);
    return !ec;
}

// Resolution and TCP, each address in turn with its own connect limit.
Result<beast::tcp_stream> open_tcp(asio::io_context& ioc, const RealtimeUrlParts& parts,
                                   const RealtimeSettings& settings) {
    const std::string port_text = std::to_string(parts.port);
    std::vector<tcp::endpoint> endpoints;
    beast::error_code address_error;
    const auto address = asio::ip::make_address(parts.host, address_error);
    // An IP literal needs no name lookup and gives a single endpoint.
    if (!address_error) {
        endpoints.emplace_back(address, parts.port);
    } else {
        tcp::resolver resolver(ioc);
        bool done = false;
        beast::error_code resolve_error;
        resolver.async_resolve(parts.host, port_text,
                               [&](beast::error_code ec, const tcp::resolver::results_type& results) {
                                   resolve_error = ec;
                                   for (const auto& entry : results) endpoints.push_back(entry.endpoint());
                                   done = true;
                               });
        if (!run_until(ioc, done, Clock::now() + settings.connect_timeout)) {
            resolver.cancel();
            drain(ioc, done);
            // A lookup that succeeds only during the drain still counts as timed out.
            if (!resolve_error) resolve_error = asio::error::timed_out;
        }
        if (resolve_error)
            return fail(fmt::format("Không phân giải được địa chỉ máy chủ Realtime {}:{}", parts.host, parts.port),
                        resolve_error.message());
        if (endpoints.empty())
            return fail(fmt::format("Không tìm thấy địa chỉ IP nào cho máy chủ Realtime {}:{}", parts.host, parts.port));
    }

    std::string last_error;
    for (const auto& endpoint : endpoints) {
        if (realtime_quit_requested()) break;
        // Each address gets a fresh stream, so a failed attempt leaves no state for the next.
        beast::tcp_stream stream(ioc);
        bool done = false;
        beast::error_code ec;
        stream.expires_after(settings.connect_timeout);
        stream.async_connect(endpoint, [&](beast::error_code e) {
            ec = e;
            done = true;
        });
        // The stream's own timer should fire first, and this wait is the fallback. With a limit of
        // 10 s the stream expires at 10 s and the wait at 11 s.
        if (!run_until(ioc, done, Clock::now() + settings.connect_timeout + 1s)) {
            stream.cancel();
            drain(ioc, done);
            if (!ec) ec = beast::error::timeout;
        }
        if (!ec) {
            beast::error_code ignored;
            // Sends small frames at once instead of holding them back to be merged. A failure to
            // set the option does not matter to the connection.
            stream.socket().set_option(tcp::no_delay(true), ignored);
            return stream;
        }
        last_error = ec == beast::error::timeout ? std::string("timeout") : ec.message();
    }
    // Still empty when quit was requested before the first attempt.
    if (last_error.empty()) last_error = "timeout";
    return fail(fmt::format("Không thể mở kết nối TCP tới {}:{}: {}", parts.host, parts.port, last_error));
}

constexpr const char* kHandshakeFailed = "Bắt tay WebSocket Realtime thất bại: {}";

// The upgrade, bounded by the write limit; then no stream deadline: the
// socket's own waits take over.
template <class Ws>
Status websocket_handshake(asio::io_context& ioc, Ws& ws, const RealtimeUrlParts& parts,
                           const RealtimeSettings& settings) {
    bool done = false;
    beast::error_code ec;
    beast::get_lowest_layer(ws).expires_after(settings.io_timeout);
    ws.async_handshake(realtime_host_header(parts), parts.target, [&](beast::error_code e) {
        ec = e;
        done = true;
    });
    if (!run_until(ioc, done, Clock::now() + settings.io_timeout + 1s)) {
        beast::get_lowest_layer(ws).cancel();
        drain(ioc, done);
        if (!ec) ec = beast::error::timeout;
    }
    // The deadline set above would otherwise also end the read that BeastSocket keeps pending
    // between messages.
    beast::get_lowest_layer(ws).expires_never();
    if (ec) return fail(fmt::format(kHandshakeFailed, ec.message()));
    return {};
}

template <class Ws>
Result<RealtimeConnectionEnd> run_on(asio::io_context& ioc, Ws& ws, const RealtimeConnectionRequest& request,
                                     bool& joined, bool& was_connected, const RealtimeSettings& settings) {
    // Destroyed on return, while the stream and the context of the caller still exist, as its
    // destructor needs both.
    BeastSocket<Ws> socket(ioc, ws, settings);
    const RealtimeChannelIdentity identity{request.project_url, request.user_id, request.database,
                                           request.generation};
    return run_realtime_channel(socket, request.access_token, identity, joined, was_connected, settings);
}

}  // namespace

// Splits the URL by hand. After the scheme, h:8443/s?v=1#f gives host h, port 8443 and target
// /s?v=1.
Result<RealtimeUrlParts> parse_realtime_url(std::string_view url) {
    // Only what a URL without its query is safe to name in a message: the
    // query carries the key.
    const std::string shown(url.substr(0, std::min(url.find('?'), url.size())));
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        return fail(fmt::format("Địa chỉ WebSocket Realtime không hợp lệ: {}", shown), "thiếu giao thức");
    const std::string scheme = ascii_lower(url.substr(0, scheme_end));
    RealtimeUrlParts parts;
    if (scheme == "wss")
        parts.secure = true;
    else if (scheme != "ws")
        return fail(fmt::format("Giao thức WebSocket không được hỗ trợ: {}", scheme));

    std::string_view rest = url.substr(scheme_end + 3);
    const auto authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    if (authority_end != std::string_view::npos) {
        std::string_view tail = rest.substr(authority_end);
        tail = tail.substr(0, tail.find('#'));
        // The fragment is never sent. A bare query gets a leading slash, so ?v=1 becomes /?v=1,
        // and a lone #f becomes /.
        parts.target = tail.starts_with('/') ? std::string(tail) : "/" + std::string(tail);
    }
    // User information before the last @ is dropped and not used.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);

    std::string_view port_text;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return fail(fmt::format("Địa chỉ WebSocket Realtime không hợp lệ: {}", shown), "thiếu dấu ]");
        // For [::1]:8080 the bracket closes at index 4, so three characters from index 1 give ::1,
        // and 8080 is left as the port.
        parts.host = std::string(authority.substr(1, close - 1));
        parts.ipv6_literal = true;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':'))
                return fail(fmt::format("Địa chỉ WebSocket Realtime không hợp lệ: {}", shown), "sau ] phải là :cổng");
            port_text = after.substr(1);
            parts.explicit_port = true;
        }
    } else {
        const auto colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            parts.host = std::string(authority.substr(0, colon));
            port_text = authority.substr(colon + 1);
            parts.explicit_port = true;
        } else {
            parts.host = std::string(authority);
        }
    }
    if (parts.explicit_port) {
        const std::optional<std::uint64_t> value = read_stored_unsigned(port_text);
        // Checked at 64 bits before narrowing: 65536 would turn into 0 in the 16-bit field.
        if (!value || *value == 0 || *value > 65535)
            return fail(fmt::format("Địa chỉ WebSocket Realtime không hợp lệ: {}", shown), "cổng không hợp lệ");
        parts.port = static_cast<std::uint16_t>(*value);
    } else {
        parts.port = parts.secure ? 443 : 80;
    }
    if (parts.host.empty()) return fail("Thiếu tên máy chủ trong địa chỉ Realtime WebSocket");
    return parts;
}

std::string realtime_host_header(const RealtimeUrlParts& parts) {
    // The brackets removed by the parser come back here, as in [::1]:8080. A port written in the
    // URL is kept even when it is the scheme's default.
    std::string host = parts.ipv6_literal ? "[" + parts.host + "]" : parts.host;
    if (parts.explicit_port) host += ":" + std::to_string(parts.port);
    return host;
}

// Underscores are accepted too. The limits are 253 characters for the name and 63 for each label.
bool is_valid_realtime_tls_host(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    if (is_ip_literal(std::string(host))) return true;
    std::size_t label = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (c == '.') {
            // Catches a leading dot and two dots in a row.
            if (label == 0) return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        // The count grows only for an allowed character, and the 64th of a label is refused.
        if (!ok || ++label > 63) return false;
    }
    // `label` is zero here after a final dot, which is accepted: "a.b." passes, while "a..b" has
    // already failed.
    return label > 0 || host.back() == '.';
}

// Takes one connection from URL to the end of its channel, each stage starting after the one
// before succeeded. `joined` and `was_connected` are only passed on to the channel, so a failure
// before it leaves them unchanged.
Result<RealtimeConnectionEnd> run_realtime_connection(const RealtimeConnectionRequest& request, bool& joined,
                                                      bool& was_connected) {
    const RealtimeSettings settings = realtime_settings();
    const RealtimeUrlParts parts = ZTRY(parse_realtime_url(request.url));
    // Declared before the streams so that it is destroyed after them.
    asio::io_context ioc;

    if (!parts.secure) {
        beast::tcp_stream stream = ZTRY(open_tcp(ioc, parts, settings));
        // The `false` leaves out support for per-message compression.
        websocket::stream<beast::tcp_stream, false> ws(std::move(stream));
        ZTRY(websocket_handshake(ioc, ws, parts, settings));
        return run_on(ioc, ws, request, joined, was_connected, settings);
    }

    beast::tcp_stream stream = ZTRY(open_tcp(ioc, parts, settings));
    const std::shared_ptr<asio::ssl::context> tls = ZTRY(build_realtime_tls_config());
    if (!is_valid_realtime_tls_host(parts.host))
        return fail(fmt::format("Tên miền TLS Realtime không hợp lệ: {}", parts.host));
    // Optional so that the construction, which can throw, sits alone in the try block while the
    // stream outlives it.
    std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>, false>> ws;
    try {
        ws.emplace(std::move(stream), *tls);
    } catch (const boost::system::system_error& e) {
        return fail("Không thể khởi tạo phiên TLS cho Realtime WebSocket", e.code().message());
    }
    SSL* ssl = ws->next_layer().native_handle();
    const bool ip = is_ip_literal(parts.host);
    // The peer is verified against our anchors and the host name: there is
    // no switch to turn either off.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    if (ip) {
        // A literal is matched against the certificate's IP addresses, and no server name is sent
        // for it.
        if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), parts.host.c_str()) != 1)
            return fail(fmt::format("Tên miền TLS Realtime không hợp lệ: {}", parts.host));
    } else {
        // The first call tells the server which certificate to present, the second makes
        // verification compare the name. Without the second, a certificate issued for another host
        // would pass.
        if (SSL_set_tlsext_host_name(ssl, parts.host.c_str()) != 1 || SSL_set1_host(ssl, parts.host.c_str()) != 1)
            return fail(fmt::format("Tên miền TLS Realtime không hợp lệ: {}", parts.host));
    }

    bool done = false;
    beast::error_code ec;
    beast::get_lowest_layer(*ws).expires_after(settings.io_timeout);
    ws->next_layer().async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) {
        ec = e;
        done = true;
    });
    if (!run_until(ioc, done, Clock::now() + settings.io_timeout + 1s)) {
        beast::get_lowest_layer(*ws).cancel();
        drain(ioc, done);
        if (!ec) ec = beast::error::timeout;
    }
    // A certificate that fails verification also ends here, through the handshake's error.
    if (ec) return fail(fmt::format(kHandshakeFailed, ec.message()));
    ZTRY(websocket_handshake(ioc, *ws, parts, settings));
    return run_on(ioc, *ws, request, joined, was_connected, settings);
}

}  // namespace zarem::cloud
