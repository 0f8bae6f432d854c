/*
 * Seals and opens secrets with AES-256-GCM under a key file kept in a folder the caller names.
 * Both directions go through load_key, which reads that file and, for sealing only, makes a new
 * one when it is missing or has the wrong size. Sealing fills one buffer with version, nonce,
 * ciphertext and tag; opening cuts the same layout apart and returns text only after the tag has
 * matched. The key lives in a holder that cleanses it on destruction.
 */
#include "cloud/secret_protect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace zarem::cloud {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::uint8_t kBlobVersion = 1;
// Associated data: ties a blob to the token store, so a blob sealed for some
// other purpose under the same key never opens here.
constexpr std::string_view kAssociatedData = "Zize.StoreBadge.k3tq9";

using Key = std::array<unsigned char, kKeyBytes>;

// Passed around by unique_ptr, so handing the key on moves a pointer and makes no second copy of
// the bytes. The destructor cleanses them on error returns too.
struct KeyHolder {
    Key bytes{};
    ~KeyHolder() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

std::string errno_text(int err) { return std::strerror(err); }

// Creating and replacing the key is serialised inside the process; between
// processes the link() below is the arbiter.
std::mutex& key_creation_mutex() {
    static std::mutex m;
    return m;
}

// Missing and Damaged are results, not errors: load_key may go on to make a key after either. A
// fail() from read_key_file, such as a wrong owner, stops load_key and leaves the file as it is.
enum class KeyRead { Ok, Missing, Damaged };

// Reads the key file without following a symbolic link. A file of the wrong
// size is "damaged"; a file owned by someone else is refused outright.
Result<KeyRead> read_key_file(const fs::path& file, Key& out) {
    // On a symbolic link O_NOFOLLOW makes open() fail with an error other than ENOENT, so a link
    // is reported and never mistaken for a missing key.
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return KeyRead::Missing;
        return fail("Không đọc được khóa bảo vệ phiên Cloud", errno_text(errno));
    }
    // The checks use the open descriptor, not the path, so the file examined is the file read
    // below.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return fail("Không đọc được khóa bảo vệ phiên Cloud", errno_text(err));
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return fail("Khóa bảo vệ phiên Cloud không thuộc người dùng hiện tại");
    }
    // Tighten a key file whose mode was loosened by hand.
    if ((st.st_mode & 077) != 0) (void)::fchmod(fd, 0600);
    if (st.st_size != static_cast<off_t>(kKeyBytes)) {
        ::close(fd);
        return KeyRead::Damaged;
    }
    std::size_t got = 0;
    // read() may deliver fewer bytes than asked, hence the loop. A return of 0 means the file
    // shrank after the size check; errno is not set then, so EIO stands in.
    while (got < kKeyBytes) {
        ssize_t n = ::read(fd, out.data() + got, kKeyBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            return fail("Không đọc được khóa bảo vệ phiên Cloud", errno_text(err));
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return KeyRead::Ok;
}

// Writes a fresh key to a private temporary file and publishes it under the
// key's name. With `replace` false the publication is link(), which fails
// when another process got there first; that key is then used instead.
Status publish_new_key(const fs::path& dir, const fs::path& file, bool replace) {
    Key fresh{};
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
        return fail("Không tạo được khóa bảo vệ phiên Cloud", "RAND_bytes");
    // The temporary file sits in the key's own folder because rename() and link() cannot cross
    // file systems.
    std::string tmpl = (dir / ".session.key.XXXXXX").string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return fail("Không tạo được khóa bảo vệ phiên Cloud", errno_text(errno));
    }
    (void)::fchmod(fd, 0600);
    std::size_t off = 0;
    int err = 0;
    while (off < fresh.size()) {
        ssize_t n = ::write(fd, fresh.data() + off, fresh.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    // Cleansed straight after the write loop, so the local copy is gone whether or not the write
    // worked.
    OPENSSL_cleanse(fresh.data(), fresh.size());
    // Flushed before it is published, so the key's final name is not given to bytes that a crash
    // could still lose. The first error is the one kept.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0) {
        int rc = replace ? ::rename(tmpl.c_str(), file.c_str()) : ::link(tmpl.c_str(), file.c_str());
        // EEXIST from link() counts as success: another process's key stands, and load_key reads
        // that one back.
        if (rc != 0 && !(errno == EEXIST && !replace)) err = errno;
    }
    ::unlink(tmpl.c_str());  // after link() the key keeps its own name; after rename() this is a no-op
    if (err != 0) return fail("Không tạo được khóa bảo vệ phiên Cloud", errno_text(err));
    return {};
}

// The first read takes no lock, so an existing key costs one file read. After publishing, the file
// is read once more instead of using the generated bytes, because link() may have left another
// process's key in place and blobs must be sealed under the key on disk.
Result<std::unique_ptr<KeyHolder>> load_key(const fs::path& dir, bool create) {
    fs::path file = dir / kSecretKeyFileName;
    auto key = std::make_unique<KeyHolder>();
    KeyRead state = ZTRY(read_key_file(file, key->bytes));
    if (state == KeyRead::Ok) return key;
    if (!create) return fail("Không có khóa bảo vệ phiên Cloud hợp lệ");

    std::lock_guard lock(key_creation_mutex());
    state = ZTRY(read_key_file(file, key->bytes));  // another thread may have made it
    if (state == KeyRead::Ok) return key;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail("Không tạo được khóa bảo vệ phiên Cloud", ec.message());
    // A damaged key can open nothing, so replacing it loses nothing.
    ZTRY(publish_new_key(dir, file, state == KeyRead::Damaged));
    state = ZTRY(read_key_file(file, key->bytes));
    if (state != KeyRead::Ok) return fail("Không tạo được khóa bảo vệ phiên Cloud");
    return key;
}

// EVP_CIPHER_CTX_new can return null, so users test ctx before the first call; EVP_CIPHER_CTX_free
// accepts null.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

// OPENSSL_cleanse is used because a plain memset just before release may be optimised away.
void wipe_secret(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}
void wipe_secret(std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

Result<std::vector<std::uint8_t>> protect_secret_bytes(const fs::path& key_dir,
                                                       std::string_view plain) {
    // OpenSSL takes lengths as int. The limit keeps the casts below in range and leaves room for
    // the 29 bytes of version, nonce and tag.
    if (plain.size() > static_cast<std::size_t>(INT32_MAX - 64))
        return fail("Dữ liệu cần bảo vệ quá lớn");
    auto key = ZTRY(load_key(key_dir, true));

    // A 100-byte secret gives 129 bytes: version at 0, nonce at 1 to 12, ciphertext at 13 to 112,
    // tag at 113 to 128.
    std::vector<std::uint8_t> blob(1 + kNonceBytes + plain.size() + kTagBytes);
    blob[0] = kBlobVersion;
    unsigned char* nonce = blob.data() + 1;
    // Each call draws a new nonce, since GCM breaks down when one repeats under the same key.
    if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1)
        return fail("Không tạo được số ngẫu nhiên", "RAND_bytes");

    CipherCtx c;
    int len = 0;
    unsigned char* out = blob.data() + 1 + kNonceBytes;
    // The order is fixed: cipher, nonce length, key and nonce, associated data (null output), then
    // text. The first failure skips the rest.
    bool ok = c.ctx &&
              EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key->bytes.data(), nonce) == 1 &&
              EVP_EncryptUpdate(c.ctx, nullptr, &len,
                                reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                                static_cast<int>(kAssociatedData.size())) == 1 &&
              EVP_EncryptUpdate(c.ctx, out, &len,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())) == 1;
    int tail = 0;
    // GCM adds no padding, so Final writes nothing here, but it must run before the tag can be
    // fetched.
    ok = ok && EVP_EncryptFinal_ex(c.ctx, out + len, &tail) == 1 &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes,
                             blob.data() + 1 + kNonceBytes + plain.size()) == 1;
    if (!ok) {
        wipe_secret(blob);
        return fail("Mã hóa AES-256-GCM thất bại");
    }
    return blob;
}

Result<std::string> unprotect_secret_bytes(const fs::path& key_dir,
                                           const std::vector<std::uint8_t>& blob) {
    // The shortest valid blob is 29 bytes, an empty secret. This check also keeps the unsigned
    // subtraction for text_len from wrapping.
    if (blob.size() < 1 + kNonceBytes + kTagBytes || blob[0] != kBlobVersion)
        return fail("Dữ liệu đã bảo vệ không đúng định dạng");
    auto key = ZTRY(load_key(key_dir, false));

    const std::size_t text_len = blob.size() - 1 - kNonceBytes - kTagBytes;
    const unsigned char* nonce = blob.data() + 1;
    const unsigned char* cipher = nonce + kNonceBytes;
    std::array<unsigned char, kTagBytes> tag{};
    std::memcpy(tag.data(), cipher + text_len, kTagBytes);

    std::string plain(text_len, '\0');
    CipherCtx c;
    int len = 0;
    bool ok = c.ctx &&
              EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key->bytes.data(), nonce) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &len,
                                reinterpret_cast<const unsigned char*>(kAssociatedData.data()),
                                static_cast<int>(kAssociatedData.size())) == 1 &&
              EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                                cipher, static_cast<int>(text_len)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1;
    int tail = 0;
    // The tag check happens in Final: a tampered blob or another key fails here.
    ok = ok && EVP_DecryptFinal_ex(
                   c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + len, &tail) == 1;
    // DecryptUpdate has already put unverified text into `plain`, so it is wiped and not returned
    // when the tag does not match.
    if (!ok) {
        wipe_secret(plain);
        return fail("Dữ liệu đã bảo vệ bị sửa đổi hoặc thuộc khóa khác");
    }
    return plain;
}

}  // namespace zarem::cloud
