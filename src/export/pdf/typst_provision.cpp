/*
 * Finds a typst program that works, or installs one from a downloaded archive, and returns the
 * name or path to run. ensure_typst_cli asks each candidate for its version, then looks for an
 * installed copy with the expected digest, and only then downloads, checks the archive, unpacks
 * the program in memory, checks it and renames it into place. Two process-wide sets, each behind
 * its own mutex, remember probed programs and verified copies so that later calls skip the costly
 * work. A third mutex admits one installing thread at a time.
 */
#include "export/pdf/typst_provision.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "export/pdf/process_runner.h"
#include "export/pdf/typst_release.h"
#include "utils/app_paths.h"
#include "utils/text.h"

namespace zarem::pdf {
namespace fs = std::filesystem;

namespace {

// Serves both as the entry name looked for in the archive and as the file name of the installed
// copy.
constexpr const char* kToolName = "typst";
constexpr const char* kArchiveName = "typst.tar.xz";

// Serialises installation among the threads of this process only. Other processes are dealt with
// by staging names that carry the pid and by the final rename.
std::mutex& install_mutex() {
    static std::mutex m;
    return m;
}

// Installed copies whose digest was checked in this process, keyed by path,
// size, modification time and the expected digest.
std::mutex& verified_mutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& verified_copies() {
    static std::set<std::string> s;
    return s;
}

// Identifies one state of the installed file, so a changed size, time or expected digest leads to
// a fresh hash. lstat does not follow links: a symbolic link at this path counts as no copy, as
// does a missing file.
std::optional<std::string> installed_copy_key(const fs::path& path, const std::string& digest) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return fmt::format("{}|{}|{}.{}|{}", path.string(), static_cast<long long>(st.st_size),
                       static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, digest);
}

// SHA-256 has 32 bytes, hence 64 hex digits in either case. A build without usable digests fails
// this test, which rules out both reusing an installed copy and downloading one.
bool is_hex_digest(std::string_view d) {
    if (d.size() != 64) return false;
    for (char c : d)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// True when `path` is our regular-file copy and hashes to `expected`.
bool is_verified_installed_copy(const fs::path& path, const std::string& expected) {
    if (!is_hex_digest(expected)) return false;
    const std::string digest = ascii_lower(expected);
    // The key is taken before the file is read, so if the file is rewritten during hashing, the
    // result is stored under the old size and time and not under the new ones.
    const auto key = installed_copy_key(path, digest);
    if (!key) return false;
    {
        std::lock_guard lock(verified_mutex());
        if (verified_copies().count(*key)) return true;
    }
    // Hashing runs without the lock, so a slow read does not hold up other threads. Two threads
    // may hash the same file; inserting the key twice does no harm.
    const auto actual = sha256_hex_of_file(path);
    if (!actual || *actual != digest) return false;
    std::lock_guard lock(verified_mutex());
    verified_copies().insert(*key);
    return true;
}

// Records the installed file without reading it again. Call it only once the content is known to
// match `expected`, because nothing here checks that.
void remember_verified(const fs::path& path, const std::string& expected) {
    if (const auto key = installed_copy_key(path, ascii_lower(expected))) {
        std::lock_guard lock(verified_mutex());
        verified_copies().insert(*key);
    }
}

// The file a program name runs: a name with "/" as it is, a bare name
// through PATH (as posix_spawnp looks it up).
std::optional<fs::path> resolve_program(const std::string& program) {
    std::error_code ec;
    if (program.find('/') != std::string::npos) {
        if (fs::is_regular_file(program, ec)) return fs::path(program);
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // An empty PATH entry, as in "/bin::/usr/bin", means the current directory.
        const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / program;
        // A directory or a file without execute permission does not end the search; the next PATH
        // entry is tried.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// Programs that answered "--version" with a supported release in this
// process, keyed by the file they resolve to (identity, size, time), so an
// export does not pay for a second process start every time.
std::mutex& probed_mutex() {
    static std::mutex m;
    return m;
}
// Only successes are stored, so a program that failed is asked again on the next call and can be
// repaired while this process runs.
std::set<std::string>& probed_programs() {
    static std::set<std::string> s;
    return s;
}

// Why a program that is there would not serve: the file it resolves to and
// what it said when asked its version.
struct ProbeFailure {
    std::string file;
    std::string reason;
};

// The last non-blank line of a program's error output, cut to a readable
// length: node and the compiler print a stack above the line that matters.
std::string last_error_line(std::string_view text) {
    std::string best;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = trim_text(text.substr(start, end - start));
        // Stack frames ("at ...") are skipped. The first line that mentions an error ends the
        // search; without one, the last remaining line is kept.
        if (!line.empty() && line.rfind("at ", 0) != 0) {
            best = line;
            if (line.find("Error") != std::string::npos || line.find("error") != std::string::npos) break;
        }
        start = end + 1;
    }
    if (best.size() > 300) {
        // Steps back from byte 300 while it is a UTF-8 continuation byte. For a three-byte
        // character at 299 to 301, the cut moves to 299 and the character is dropped whole.
        std::size_t cut = 300;
        while (cut > 0 && (static_cast<unsigned char>(best[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        best = best.substr(0, cut) + "…";
    }
    return best;
}

// Returns `program` as it was given, not the resolved path, when it reports a supported version. A
// name that resolves to no file gives nullopt without touching `failure`; a file that is there but
// does not serve also records why.
std::optional<std::string> probe_program(const std::string& program,
                                         std::optional<ProbeFailure>* failure = nullptr) {
    const auto file = resolve_program(program);
    if (!file) return std::nullopt;
    auto failed = [&](std::string reason) -> std::optional<std::string> {
        // Keeps the first failure only. The caller passes the same slot for each candidate, so the
        // report concerns the earliest one in the list.
        if (failure && !*failure) *failure = ProbeFailure{file->string(), std::move(reason)};
        return std::nullopt;
    };
    // stat follows links, so the key describes the file that would run: replacing the target
    // behind a link changes the key and forces a new probe.
    struct stat st {};
    if (::stat(file->c_str(), &st) != 0) return failed(std::strerror(errno));
    const std::string key = fmt::format("{}|{}|{}|{}|{}.{}", program, file->string(), static_cast<unsigned long long>(st.st_ino),
                                        static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                                        st.st_mtim.tv_nsec);
    {
        std::lock_guard lock(probed_mutex());
        if (probed_programs().count(key)) return program;
    }
    ProcessRequest req;
    req.program = program;
    req.args = {"--version"};
    req.timeout = std::chrono::seconds(15);
    req.max_output_bytes = 4096;
    auto out = run_process(req);
    if (!out) return failed(out.error().full_text());
    if (out->timed_out) return failed("không trả lời trong 15 giây");
    // Standard error is preferred as the reason, then standard output, and the bare exit code when
    // both are blank.
    if (out->exit_code != 0) {
        std::string why = last_error_line(out->std_err);
        if (why.empty()) why = last_error_line(out->std_out);
        return failed(why.empty() ? fmt::format("thoát với mã {}", out->exit_code) : why);
    }
    if (!is_supported_typst_version(out->std_out))
        return failed(fmt::format("phiên bản không được hỗ trợ ({}), cần Typst 0.14 hoặc 0.15",
                                  last_error_line(out->std_out)));
    std::lock_guard lock(probed_mutex());
    probed_programs().insert(key);
    return program;
}

// Used to make file and folder names distinct, not to measure time. A clock set before 1970 gives
// 0, which keeps a minus sign out of the names.
std::int64_t now_millis() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ms < 0 ? 0 : ms;
}

// A private (0700) folder, removed with its content when the guard ends.
class PrivateFolder {
public:
    static Result<PrivateFolder> create(const fs::path& parent, const std::string& prefix) {
        // mkdtemp replaces the six X characters in place, which is why the pattern is copied into
        // a writable, null-terminated buffer.
        std::string pattern = (parent / (prefix + "XXXXXX")).string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            return fail(fmt::format("Không tạo được thư mục tạm {}", pattern), std::strerror(errno));
        return PrivateFolder(fs::path(buf.data()));
    }
    // Clearing the source leaves a single owner; otherwise the moved-from guard would delete the
    // folder while the new one still uses it.
    PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    PrivateFolder(const PrivateFolder&) = delete;
    ~PrivateFolder() {
        if (path_.empty()) return;
        // The error_code overload keeps remove_all from throwing for file system errors inside a
        // destructor; a folder that cannot be removed is left behind silently.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    explicit PrivateFolder(fs::path p) : path_(std::move(p)) {}
    fs::path path_;
};

// Creates `path` and fails if it exists, so the caller must pick an unused name. A failed write or
// finishing step unlinks the file, so no half-written program stays under that name.
Status write_executable(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0) return fail(std::strerror(errno));
    size_t off = 0;
    while (off < bytes.size()) {
        // write may take fewer bytes than asked; `off` moves by what was accepted and the loop
        // sends the rest.
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            // close and unlink may overwrite errno, so the cause is saved first.
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return fail(std::strerror(err));
        }
        off += static_cast<size_t>(n);
    }
    // The file starts as 0700 and is opened to other users only when complete; fchmod is not
    // subject to the umask. fsync pushes the bytes to disk before the caller renames the file over
    // the installed name.
    if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return fail(std::strerror(err));
    }
    return {};
}

// Tests whole path components, with both kinds of slash as separators: "a/../b" and "a\\..\\b" are
// refused, while "a..b" passes. Empty names, a leading slash and a colon in second place are
// refused as well.
bool has_unsafe_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;  // "C:..." from a Windows archive
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::string base_name(std::string_view name) {
    while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
    // Trailing slashes are already gone here, so "dir/typst/" gives "typst" just as "dir/typst"
    // does.
    const auto slash = name.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Produces lower-case digits (0xAF becomes "af"), so an expected digest has to be lower-cased
// before the two are compared.
std::string hex_of(const unsigned char* md, unsigned len) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

// Counts separators: "typst" is 0 and "pkg/typst" is 1. The archive scan uses this to prefer the
// entry nearest the root.
size_t depth_of(std::string_view name) {
    size_t d = 0;
    for (char c : name)
        if (c == '/' || c == '\\') ++d;
    return d;
}

}  // namespace

// Reads the first two numbers after "typst " and ignores what follows, so "typst 0.14.2 (abc)"
// gives {0, 14}. Text without that prefix, or without a digit on either side of the first dot,
// gives nullopt.
std::optional<std::pair<int, int>> parse_typst_version(std::string_view text) {
    const std::string t = trim_text(text);
    std::string_view s = t;
    if (s.rfind("typst ", 0) != 0) return std::nullopt;
    s.remove_prefix(6);
    // Consumes at most six digits from the front of `s`, so the value stays below 1000000 and
    // cannot overflow an int. It returns false when there is no digit.
    auto read_number = [&](int& out) {
        size_t i = 0;
        out = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 6) out = out * 10 + (s[i++] - '0');
        s.remove_prefix(i);
        return i > 0;
    };
    int major = 0, minor = 0;
    if (!read_number(major) || s.empty() || s.front() != '.') return std::nullopt;
    s.remove_prefix(1);
    if (!read_number(minor)) return std::nullopt;
    return std::pair{major, minor};
}

bool is_supported_typst_version(std::string_view version_output) {
    const auto v = parse_typst_version(version_output);
    // Compares numbers and not text, so 0.140 (minor 140) is not mistaken for 0.14.
    return v && v->first == 0 && (v->second == 14 || v->second == 15);
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    return hex_of(md, len);
}

Result<std::string> sha256_hex_of_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(fmt::format("Không thể đọc {} để kiểm tra SHA-256", path.string()), std::strerror(errno));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last, short read sets the stream's fail state yet still delivers bytes. Going by
        // gcount() keeps that tail in the digest.
        if (in.gcount() > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(in.gcount()));
    }
    // Reaching the end also sets failbit, so only bad() marks a real read error. It is acted on
    // after the context has been freed.
    const bool failed = in.bad();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    if (failed) return fail(fmt::format("Không thể đọc {} để kiểm tra SHA-256", path.string()));
    return hex_of(md, len);
}

// The cases are libcurl's result codes, as carried in FetchOutcome::code. Code 0 can arrive too,
// when a fetcher reports success but left no regular file, and gets the default text.
std::string download_failure_reason(int code) {
    switch (code) {
        case 6: return "không phân giải được tên miền (kiểm tra kết nối mạng/DNS)";
        case 7: return "không kết nối được máy chủ (kiểm tra mạng, tường lửa hoặc proxy)";
        case 22: return "máy chủ trả về lỗi HTTP (gói Typst không tồn tại hoặc bị chặn)";
        case 28: return "hết thời gian chờ kết nối";
        case 35: case 60: return "lỗi bảo mật SSL/TLS khi kết nối GitHub";
        default: return "lỗi tải tệp";
    }
}

namespace {

// libarchive is loaded only when a downloaded Typst package is unpacked,
// which happens once on a machine: kept off the program's start-up, it and
// the compression libraries it brings are not mapped at every start.
struct ArchiveLibrary {
    archive* (*read_new)() = nullptr;
    int (*read_free)(archive*) = nullptr;
    int (*read_support_filter_all)(archive*) = nullptr;
    int (*read_support_format_tar)(archive*) = nullptr;
    int (*read_support_format_gnutar)(archive*) = nullptr;
    int (*read_support_format_zip)(archive*) = nullptr;
    const char* (*error_string)(archive*) = nullptr;
    int (*read_open_filename)(archive*, const char*, size_t) = nullptr;
    int (*read_next_header)(archive*, archive_entry**) = nullptr;
    int (*read_data_skip)(archive*) = nullptr;
    la_ssize_t (*read_data)(archive*, void*, size_t) = nullptr;
    const char* (*entry_pathname_utf8)(archive_entry*) = nullptr;
    const char* (*entry_pathname)(archive_entry*) = nullptr;
    __LA_MODE_T (*entry_filetype)(archive_entry*) = nullptr;
    const char* (*entry_hardlink)(archive_entry*) = nullptr;
    const char* (*entry_symlink)(archive_entry*) = nullptr;
    int (*entry_size_is_set)(archive_entry*) = nullptr;
    la_int64_t (*entry_size)(archive_entry*) = nullptr;
};

// F is deduced from the field passed in, so the cast takes its signature from ArchiveLibrary. A
// field declared with the wrong type would still compile and then be called wrongly.
template <class F>
bool bind_archive_symbol(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

const ArchiveLibrary* load_archive_library() {
    void* h = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!h) h = dlopen("libarchive.so", RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    // The table is usable only as a whole: one missing symbol stops the chain and yields null. The
    // handle stays open because the stored pointers lead into the loaded library.
    static ArchiveLibrary lib;
    const bool bound = bind_archive_symbol(h, "archive_read_new", lib.read_new) &&
                       bind_archive_symbol(h, "archive_read_free", lib.read_free) &&
                       bind_archive_symbol(h, "archive_read_support_filter_all", lib.read_support_filter_all) &&
                       bind_archive_symbol(h, "archive_read_support_format_tar", lib.read_support_format_tar) &&
                       bind_archive_symbol(h, "archive_read_support_format_gnutar", lib.read_support_format_gnutar) &&
                       bind_archive_symbol(h, "archive_read_support_format_zip", lib.read_support_format_zip) &&
                       bind_archive_symbol(h, "archive_error_string", lib.error_string) &&
                       bind_archive_symbol(h, "archive_read_open_filename", lib.read_open_filename) &&
                       bind_archive_symbol(h, "archive_read_next_header", lib.read_next_header) &&
                       bind_archive_symbol(h, "archive_read_data_skip", lib.read_data_skip) &&
                       bind_archive_symbol(h, "archive_read_data", lib.read_data) &&
                       bind_archive_symbol(h, "archive_entry_pathname_utf8", lib.entry_pathname_utf8) &&
                       bind_archive_symbol(h, "archive_entry_pathname", lib.entry_pathname) &&
                       bind_archive_symbol(h, "archive_entry_filetype", lib.entry_filetype) &&
                       bind_archive_symbol(h, "archive_entry_hardlink", lib.entry_hardlink) &&
                       bind_archive_symbol(h, "archive_entry_symlink", lib.entry_symlink) &&
                       bind_archive_symbol(h, "archive_entry_size_is_set", lib.entry_size_is_set) &&
                       bind_archive_symbol(h, "archive_entry_size", lib.entry_size);
    return bound ? &lib : nullptr;
}

const ArchiveLibrary* archive_library() {
    // The load is tried once per process, and the language makes this initialisation thread-safe.
    // A failure is remembered too, so a library installed later is seen only after a restart.
    static const ArchiveLibrary* lib = load_archive_library();
    return lib;
}

}  // namespace

// Returns the content of the typst entry without writing anything to disk. The whole archive is
// walked even after a match, so a refused entry further on still makes the call fail.
Result<std::string> read_typst_from_archive(const fs::path& archive_path, std::uint64_t max_bytes) {
    const ArchiveLibrary* lib = archive_library();
    if (!lib) return fail("Giải nén gói Typst CLI thất bại: máy thiếu thư viện libarchive");
    struct ArchiveReader {
        const ArchiveLibrary& lib;
        // Initialised from `lib`, so it must stay declared after it. The destructor frees the
        // reader on each early return below.
        archive* a = lib.read_new();
        ~ArchiveReader() {
            if (a) lib.read_free(a);
        }
    } reader{*lib};
    archive* a = reader.a;
    if (!a) return fail("Giải nén gói Typst CLI thất bại: không khởi tạo được libarchive");
    lib->read_support_filter_all(a);
    lib->read_support_format_tar(a);
    lib->read_support_format_gnutar(a);
    lib->read_support_format_zip(a);
    auto unpack_error = [&] {
        // The message belongs to the reader, which is still alive here because `reader` is
        // destroyed only when the function returns.
        const char* why = lib->error_string(a);
        return fail(fmt::format("Giải nén gói Typst CLI thất bại: {}", why ? why : "tệp nén hỏng"));
    };
    if (lib->read_open_filename(a, archive_path.c_str(), 1 << 16) != ARCHIVE_OK) return unpack_error();

    std::optional<std::string> best;
    size_t best_depth = 0;
    archive_entry* entry = nullptr;
    int rc;
    unsigned entries = 0;
    while ((rc = lib->read_next_header(a, &entry)) == ARCHIVE_OK) {
        // Bounds the scan by entry count, since the size limit applies only to the entry being
        // extracted.
        if (++entries > 100000) return fail("Giải nén gói Typst CLI thất bại: quá nhiều mục trong tệp nén");
        const char* raw = lib->entry_pathname_utf8(entry);
        if (!raw) raw = lib->entry_pathname(entry);
        const std::string name = raw ? raw : "";
        const auto type = lib->entry_filetype(entry);
        // Applies to every entry, not just the wanted one. A single link or refused name rejects
        // the whole package.
        if (has_unsafe_name(name) || type == AE_IFLNK || lib->entry_hardlink(entry) != nullptr ||
            lib->entry_symlink(entry) != nullptr)
            return fail(fmt::format("Gói Typst CLI tải về có mục không an toàn ({}), đã từ chối cài đặt", name));
        // A later match wins only if it is strictly nearer the root: after "a/b/typst" (2),
        // "a/typst" (1) replaces it, while a following "c/typst" (1) does not.
        const bool wanted = type == AE_IFREG && equals_ignore_ascii_case(base_name(name), kToolName) &&
                            (!best || depth_of(name) < best_depth);
        if (!wanted) {
            lib->read_data_skip(a);
            continue;
        }
        // Refuses early by the declared size. That size may be absent, so the loop below also
        // counts the bytes actually read; a negative one turns into a huge unsigned value and is
        // refused here.
        if (lib->entry_size_is_set(entry) &&
            static_cast<std::uint64_t>(lib->entry_size(entry)) > max_bytes)
            return fail("Giải nén gói Typst CLI thất bại: tệp typst vượt giới hạn kích thước");
        std::string bytes;
        char buf[1 << 16];
        for (;;) {
            const la_ssize_t n = lib->read_data(a, buf, sizeof buf);
            if (n < 0) return unpack_error();
            if (n == 0) break;
            if (bytes.size() + static_cast<size_t>(n) > max_bytes)
                return fail("Giải nén gói Typst CLI thất bại: tệp typst vượt giới hạn kích thước");
            bytes.append(buf, static_cast<size_t>(n));
        }
        best = std::move(bytes);
        best_depth = depth_of(name);
    }
    // Any status other than OK ends the loop, warnings included. Only a proper end of archive is
    // accepted, so a truncated package fails even if typst was already found.
    if (rc != ARCHIVE_EOF) return unpack_error();
    if (!best) return fail(fmt::format("Không tìm thấy {} trong file nén tải về", kToolName));
    return *best;
}

TypstProvisionConfig default_typst_provision_config(std::string_view configured_program) {
    TypstProvisionConfig config;
    // Drops whatever the struct starts with, so that a configured program is tried before the
    // plain name on PATH.
    config.candidates.clear();
    if (!is_blank(configured_program)) config.candidates.push_back(trim_text(configured_program));
    config.candidates.push_back("typst");
    config.download_url = ZAREM_TYPST_URL;
    config.archive_sha256 = ZAREM_TYPST_ARCHIVE_SHA256;
    config.binary_sha256 = ZAREM_TYPST_BINARY_SHA256;
    return config;
}

Result<std::string> ensure_typst_cli() { return ensure_typst_cli(default_typst_provision_config()); }

Result<std::string> ensure_typst_cli(const TypstProvisionConfig& config) {
    // Holds the first candidate that exists but does not work. It is reported only if a download
    // turns out to be impossible; a later success makes it irrelevant.
    std::optional<ProbeFailure> broken;
    for (const auto& candidate : config.candidates) {
        if (is_blank(candidate)) continue;
        if (auto found = probe_program(candidate, &broken)) return *found;
    }

    fs::path tool_dir = config.tool_dir;
    if (tool_dir.empty()) tool_dir = ZTRY(app_data_dir()) / "bin";
    if (auto made = create_dir_all(tool_dir); !made)
        return fail(fmt::format("Không tạo được thư mục {}", tool_dir.string()), made.error().message);
    const fs::path installed = tool_dir / kToolName;
    // Quick path without the install lock. An installed copy is accepted by its digest alone and
    // is not asked for its version.
    if (is_verified_installed_copy(installed, config.binary_sha256)) return installed.string();

    std::lock_guard install_lock(install_mutex());
    // Checked again because another thread may have finished installing while this one waited for
    // the lock; otherwise it would download a second time.
    if (is_verified_installed_copy(installed, config.binary_sha256)) return installed.string();

    const fs::path bin_dir = installed.parent_path();
    if (bin_dir.empty()) return fail("Đường dẫn thư mục bin không hợp lệ");

    // Tested before any network traffic: without both digests nothing downloaded could be
    // accepted.
    if (!is_hex_digest(config.archive_sha256) || !is_hex_digest(config.binary_sha256) ||
        trim_text(config.download_url).empty()) {
        // A typesetter that is there but will not start (the bundled wrapper
        // without its compiler package, typically) is the fault to report:
        // the user can mend it, while a download this build cannot make is
        // beside the point.
        if (broken)
            // The reason stands in the message itself: the export shows the
            // message as it is.
            return fail(fmt::format("Không khởi động được trình dàn trang PDF (Typst) tại {}: {}. Hãy cài đặt nó "
                                    "bằng ./scripts/run.sh hoặc ./scripts/install-deps.sh rồi thử lại.",
                                    broken->file, broken->reason));
        return fail(
            "Bản cài đặt này không có mã kiểm tra SHA-256 của Typst CLI nên không thể tự tải về. "
            "Hãy cài Typst (bản 0.14 hoặc 0.15) và thêm vào PATH.");
    }
    const std::string url = trim_text(config.download_url);
    if (!is_allowed_download_url(url, config.limits.allow_loopback_http))
        return fail(fmt::format(
            "Địa chỉ tải Typst CLI không hợp lệ (chỉ chấp nhận https): {}. Hãy cài Typst thủ công và thêm vào PATH.",
            url));

    if (auto made = create_dir_all(bin_dir); !made)
        return fail(fmt::format("Không tạo được thư mục {}", bin_dir.string()), made.error().message);

    const std::int64_t millis = now_millis();
    const long pid = static_cast<long>(::getpid());
    std::error_code ec;
    // With an error_code, temp_directory_path returns an empty path on failure, which the next
    // line replaces.
    fs::path temp_root = config.temp_dir.empty() ? fs::temp_directory_path(ec) : config.temp_dir;
    if (temp_root.empty()) temp_root = "/tmp";
    // The guard lives until the function returns, so the archive is removed on success and on each
    // failure alike. The new, empty folder also meets the fetcher's need for a file that does not
    // exist yet.
    const auto download = ZTRY(PrivateFolder::create(temp_root, fmt::format("zarem_typst_dl_{}_{}_", pid, millis)));
    const fs::path archive = download.path() / kArchiveName;

    const auto fetcher = config.fetcher ? config.fetcher : make_curl_archive_fetcher();
    FetchOutcome got = fetcher->fetch(url, archive, config.limits);
    // A fetcher may be supplied through the config, so its success code is not enough: the file
    // must really be there.
    if (got.code != 0 || !fs::is_regular_file(archive, ec))
        return fail(fmt::format("Không tải được Typst CLI từ GitHub: {} (curl mã lỗi {}). {}",
                                download_failure_reason(got.code), got.code, trim_text(got.error_text)));

    // Comes before unpacking, so libarchive only parses a file whose digest matched.
    const std::string archive_digest = ZTRY(sha256_hex_of_file(archive));
    if (archive_digest != ascii_lower(config.archive_sha256))
        return fail(fmt::format("Kiểm tra SHA-256 của {} thất bại! Kỳ vọng {}, thực tế {}", kArchiveName,
                                config.archive_sha256, archive_digest));

    const std::string program = ZTRY(read_typst_from_archive(archive, config.max_binary_bytes));
    // The digest is taken from the same in-memory bytes that are written below, so nothing is read
    // back from the temporary folder in between.
    const std::string program_digest = sha256_hex(program);
    if (program_digest != ascii_lower(config.binary_sha256))
        return fail(fmt::format("Kiểm tra SHA-256 của {} thất bại! Kỳ vọng {}, thực tế {}", kToolName,
                                config.binary_sha256, program_digest));

    // Staged in the target's own folder because rename cannot cross file systems. Within one it is
    // atomic, so others see either the old file or the complete new one.
    const fs::path staging = bin_dir / fmt::format(".{}.tmp.{}_{}", kToolName, pid, millis);
    if (auto written = write_executable(staging, program); !written)
        return fail(fmt::format("Không chép được {} vào {}", kToolName, staging.string()),
                    written.error().message);
    if (::rename(staging.c_str(), installed.c_str()) != 0) {
        const int err = errno;
        ::unlink(staging.c_str());
        // A failed rename is still a success if the target already holds the expected program, for
        // instance put there by another process.
        if (!is_verified_installed_copy(installed, config.binary_sha256))
            return fail(fmt::format("Không thể hoàn tất cài đặt {} vào {}", kToolName, installed.string()),
                        std::strerror(err));
    }
    // Done after the rename so that the key describes the file at its final path; the next call
    // then finds it without hashing.
    remember_verified(installed, config.binary_sha256);
    return installed.string();
}

}  // namespace zarem::pdf
