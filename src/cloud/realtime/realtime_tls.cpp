// The trust of the secure Realtime connection: the anchors named by
// SSL_CERT_FILE / SSL_CERT_DIR when either is set, else the system's store,
// loaded once per process. A failure is cached too: until the program
// restarts, every secure attempt fails with the same text.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ssl/context.hpp>
#include <fmt/format.h>

#include "cloud/realtime/realtime_socket.h"

namespace zarem::cloud {

namespace {

namespace ssl = boost::asio::ssl;
namespace fs = std::filesystem;

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;

struct Anchors {
    std::vector<CertPtr> certs;
    std::size_t errors = 0;
};

// Every PEM certificate of one file; a file that cannot be opened or holds
// none counts as one error.
void load_file(const fs::path& path, Anchors& out) {
    BIO* bio = BIO_new_file(path.c_str(), "r");
    if (!bio) {
        ++out.errors;
        ERR_clear_error();
        return;
    }
    std::size_t found = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        out.certs.emplace_back(cert);
        ++found;
    }
    BIO_free(bio);
    ERR_clear_error();
    if (found == 0) ++out.errors;
}

void load_folder(const fs::path& folder, Anchors& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        ++out.errors;
        return;
    }
    for (const auto& entry : it) {
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec)) continue;
        load_file(entry.path(), out);
    }
}

Anchors load_anchors() {
    Anchors out;
    const char* file = std::getenv("SSL_CERT_FILE");
    const char* dirs = std::getenv("SSL_CERT_DIR");
    if (file || dirs) {
        if (file) load_file(file, out);
        if (dirs)
            for (const std::string& folder : split_realtime_cert_dirs(dirs)) load_folder(folder, out);
        return out;
    }
    // The system's store: the bundle, else the folder of single certificates.
    load_file(X509_get_default_cert_file(), out);
    if (out.certs.empty()) {
        Anchors folder;
        load_folder(X509_get_default_cert_dir(), folder);
        out.errors += folder.errors;
        for (auto& cert : folder.certs) out.certs.push_back(std::move(cert));
    }
    return out;
}

Result<std::shared_ptr<ssl::context>> make_config() {
    Anchors anchors = load_anchors();
    if (anchors.certs.empty())
        return fail(fmt::format("Không nạp được chứng chỉ gốc hệ thống cho kết nối Realtime TLS ({} lỗi)",
                                anchors.errors));
    std::shared_ptr<ssl::context> context;
    try {
        context = std::make_shared<ssl::context>(ssl::context::tls_client);
    } catch (const boost::system::system_error& e) {
        return fail(fmt::format("Không thể khởi tạo cấu hình TLS Realtime: {}", e.code().message()));
    }
    X509_STORE* store = SSL_CTX_get_cert_store(context->native_handle());
    for (const auto& cert : anchors.certs) (void)X509_STORE_add_cert(store, cert.get());  // duplicates are fine
    ERR_clear_error();
    SSL_CTX_set_verify(context->native_handle(), SSL_VERIFY_PEER, nullptr);
    return context;
}

}  // namespace

std::vector<std::string> split_realtime_cert_dirs(std::string_view value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = value.find_first_of(";:", start);
        const std::string_view part = value.substr(start, end == std::string_view::npos ? value.size() - start
                                                                                         : end - start);
        if (!part.empty()) out.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

Result<std::shared_ptr<ssl::context>> build_realtime_tls_config() {
    static std::once_flag once;
    static std::optional<Result<std::shared_ptr<ssl::context>>>* cached =
        new std::optional<Result<std::shared_ptr<ssl::context>>>();
    std::call_once(once, [] { *cached = make_config(); });
    return **cached;
}

}  // namespace zarem::cloud
