/*
 * Keeps the cloud session in a JSON file with its two tokens sealed, and derives from it whether
 * this copy is online, signed in and in which role. Loading reads, parses and unseals; saving
 * seals, serialises and replaces the file by rename. Writers are ordered by a mutex plus a file
 * lock, while plain reads take neither. write_unlocked expects its caller to hold SessionWriteLock
 * already. The remaining functions make decisions from session fields or build texts for display.
 */
#include "cloud/session.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/secret_protect.h"
#include "models/json_strict.h"
#include "utils/app_paths.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::cloud {
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Locking: one process-wide mutex, and a flock on a lock file beside the
// session against another running copy of the program. The lock file is a
// separate file because the session file itself is replaced by rename.

std::mutex& session_mutex() {
    static std::mutex m;
    return m;
}

// The mutex is taken first, in the initialiser, so at most one thread of this process waits on the
// file lock. On destruction the file lock goes first and the mutex last, as members are destroyed
// after the destructor body. The mutex is not recursive: a thread holding this lock must not
// construct another.
class SessionWriteLock {
public:
    explicit SessionWriteLock(const fs::path& dir) : lock_(session_mutex()) {
        fd_ = ::open((dir / kCloudSessionLockFile).c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Without a lock file (read-only folder) the save fails later anyway;
        // the in-process mutex still orders our own writers.
        if (fd_ >= 0) {
            // Blocks until another running copy lets go; a signal only restarts the wait.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~SessionWriteLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    SessionWriteLock(const SessionWriteLock&) = delete;
    SessionWriteLock& operator=(const SessionWriteLock&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    int fd_ = -1;
};

// A bare file name has an empty parent path; "." gives the lock file, the key file and the folder
// sync a usable folder in that case.
fs::path folder_of(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// ---------------------------------------------------------------------------
// Hex

std::string to_lower_hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // High half first: byte 167 (0xa7) gives digits[10] and digits[7], "a7".
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

// Upper case is accepted as well, although to_lower_hex writes lower case only. -1 marks a
// character that is no hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---------------------------------------------------------------------------
// Token protection against a key folder

Result<std::string> protect_token_in(const fs::path& key_dir, std::string_view text) {
    // Empty text stays empty, so a signed-out session stores no blob and needs no key. Text that
    // already carries the prefix passes through unchanged, so sealing twice does not nest.
    if (text.empty()) return std::string();
    if (text.starts_with(kProtectedTokenPrefix)) return std::string(text);
    if (text.size() > 0xFFFFFFFFull) return fail("Token vượt quá giới hạn DPAPI");
    auto blob = protect_secret_bytes(key_dir, text);
    if (!blob)
        return fail("Không thể mã hóa token bằng Windows DPAPI: " + blob.error().full_text());
    std::string stored = std::string(kProtectedTokenPrefix) + to_lower_hex(*blob);
    wipe_secret(*blob);
    return stored;
}

Result<UnprotectedToken> unprotect_token_in(const fs::path& key_dir, std::string_view stored) {
    // Text without the prefix is taken as a token stored in clear and returned unchanged with the
    // flag set; load_unlocked turns that flag into a rewrite of the file. Prefixed text has to
    // pass the hex checks before the key folder is touched.
    if (stored.empty()) return UnprotectedToken{};
    if (!stored.starts_with(kProtectedTokenPrefix))
        return UnprotectedToken{std::string(stored), true};
    const std::string hex = trim_text(stored.substr(std::string_view(kProtectedTokenPrefix).size()));
    // An odd length would leave the last digit without a partner in the loop below.
    if (hex.size() % 2 != 0) return fail("Độ dài chuỗi hex DPAPI không hợp lệ.");
    std::vector<std::uint8_t> blob;
    blob.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0) return fail("Ký tự hex DPAPI không hợp lệ.");
        // The reverse of to_lower_hex: "a7" gives 10 * 16 + 7 = 167.
        blob.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    if (blob.size() > 0xFFFFFFFFull) return fail("Ciphertext DPAPI quá lớn");
    auto plain = unprotect_secret_bytes(key_dir, blob);
    wipe_secret(blob);
    if (!plain) return fail("Không thể giải mã token Windows DPAPI: " + plain.error().full_text());
    if (!is_valid_utf8(*plain)) {
        wipe_secret(*plain);
        return fail("Dữ liệu token sau giải mã DPAPI không phải UTF-8 hợp lệ.");
    }
    return UnprotectedToken{std::move(*plain), false};
}

// ---------------------------------------------------------------------------
// Environment fallbacks

std::string env_fallback(const char* name) {
    // An unset variable and one that is not valid UTF-8 both come back empty, so callers have one
    // "not configured" value to handle.
    const char* v = std::getenv(name);
    if (!v || !is_valid_utf8(v)) return {};
    return trim_text(v);
}

CloudSession default_session(const std::string& url, const std::string& key) {
    CloudSession s;
    s.project_url = url;
    s.publishable_key = key;
    return s;
}

// nullopt means the file could not be opened or read. An empty file gives an empty string, which
// then fails to parse as JSON.
std::optional<std::string> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(buf).str();
}

// `raw` is filled only when both tokens could be opened. load_cloud_session_from compares it with
// the file's later content before it writes anything back.
struct LoadOutcome {
    CloudSession session;
    bool write_back = false;       // tokens were found in clear
    std::optional<std::string> raw;  // the bytes the session was read from
};

// Reports no errors: a missing, unreadable or unparsable file gives a default session with just
// the environment's project settings. It takes no lock itself, so it serves both the plain load
// and update_cloud_session, which already holds the lock.
LoadOutcome load_unlocked(const fs::path& path) {
    const std::string url = env_fallback("SUPABASE_URL");
    const std::string key = env_fallback("SUPABASE_PUBLISHABLE_KEY");
    LoadOutcome out;
    out.session = default_session(url, key);
    auto raw = read_whole_file(path);
    if (!raw) return out;
    auto parsed = parse_cloud_session_json(*raw);
    if (!parsed) return out;
    CloudSession s = std::move(*parsed);
    // Values in the file win; the environment fills in only those that are blank.
    if (is_blank(s.project_url)) s.project_url = url;
    if (is_blank(s.publishable_key)) s.publishable_key = key;

    const bool had_access_token = !is_blank(s.access_token);
    const fs::path key_dir = folder_of(path);
    // The refresh token is tried only once the access token has opened. Otherwise an empty success
    // takes its place, and the test below fails on `access` alone.
    auto access = unprotect_token_in(key_dir, s.access_token);
    auto refresh = access ? unprotect_token_in(key_dir, s.refresh_token)
                          : Result<UnprotectedToken>(UnprotectedToken{});
    if (!access || !refresh) {
        // Tokens sealed for another user or machine, or damaged: the copy is
        // signed out, and the file keeps its tokens until the next save.
        if (had_access_token) s.cloud_bound = true;
        // The identity goes together with the tokens, so no half signed-in state is left. Project
        // settings and storage mode stay. write_back remains false on this path, so the load does
        // not overwrite the sealed tokens in the file.
        s.access_token.clear();
        s.refresh_token.clear();
        s.user_id.clear();
        s.user_email.clear();
        s.full_name.clear();
        s.phone.clear();
        s.role = UserRole::Sales;
        out.session = std::move(s);
        return out;
    }
    s.access_token = std::move(access->text);
    s.refresh_token = std::move(refresh->text);
    // Sets the flag even when the file lacks it, so that after a later sign-out
    // is_cloud_online_mode still knows this copy belongs to the cloud.
    if (has_cloud_sign_in(s)) s.cloud_bound = true;
    // One token in clear is enough, as a save seals both.
    out.write_back = access->stored_in_clear || refresh->stored_in_clear;
    out.session = std::move(s);
    out.raw = std::move(raw);
    return out;
}

// A rename changes the folder, not the file, so the new entry needs a sync of the folder itself.
Status fsync_folder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    int rc = ::fsync(fd);
    // Kept before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (rc != 0) return fail(std::strerror(err));
    return {};
}

// Creates the folder, seals both tokens, then writes a temporary file and renames it over the old
// one. A failure before the rename leaves the existing session file untouched.
Status write_unlocked(const CloudSession& session, const fs::path& path) {
    const fs::path dir = folder_of(path);
    if (!path.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            return fail("Không thể tạo thư mục lưu phiên Cloud: " + path.parent_path().string(),
                        ec.message());
    }
    // Sealing is done on a copy, so the caller's session keeps its clear tokens and stays usable.
    // The copy's clear tokens are wiped as soon as each has been sealed, and on failure too.
    CloudSession copy = session;
    if (has_cloud_sign_in(copy)) copy.cloud_bound = true;
    auto access = protect_token_in(dir, copy.access_token);
    if (!access) {
        wipe_secret(copy.access_token);
        wipe_secret(copy.refresh_token);
        return std::unexpected(access.error());
    }
    wipe_secret(copy.access_token);
    copy.access_token = std::move(*access);
    auto refresh = protect_token_in(dir, copy.refresh_token);
    wipe_secret(copy.refresh_token);
    if (!refresh) return std::unexpected(refresh.error());
    copy.refresh_token = std::move(*refresh);

    const std::string text = ZTRY(serialize_cloud_session_json(copy));

    // A temporary file of this save's own: two saves never share one.
    std::string tmpl = path.string() + ".tmp.XXXXXX";
    // The temporary name extends the target's path, so both lie in one folder and the rename
    // replaces the file in a single step.
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail("Không thể ghi file tạm phiên Cloud: " + tmpl, std::strerror(errno));
    (void)::fchmod(fd, 0600);
    std::size_t off = 0;
    int err = 0;
    // write() may take only part of the text; `off` marks where the next attempt goes on.
    while (off < text.size()) {
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            break;
        }
        off += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so a crash should leave the old session or the
    // complete new one, not a truncated file under the real name. The first error is the one
    // reported.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmpl.c_str());
        return fail("Không thể ghi file tạm phiên Cloud: " + tmpl, std::strerror(err));
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(tmpl.c_str());
        return fail(fmt::format("Không thể thay thế nguyên tử file {}: {}", path.string(),
                                std::strerror(err)));
    }
    (void)fsync_folder(dir);  // the rename is in place; durability of the entry is best effort
    return {};
}

// ---------------------------------------------------------------------------
// JSON

struct DuplicateKey {};

// A missing key reads as empty, so a file without it still loads. A value of another type, null
// included, is an error that names the key but not its value.
Result<std::string> get_text(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) return std::string();
    if (!it->is_string()) return fail("Sai kiểu dữ liệu trong phiên Cloud", key);
    return it->get<std::string>();
}

}  // namespace

Result<std::string> serialize_cloud_session_json(const CloudSession& s) {
    try {
        // ordered_json writes keys in the order they are assigned, which keeps the file's layout
        // the same from save to save.
        nlohmann::ordered_json j;
        j["project_url"] = s.project_url;
        j["publishable_key"] = s.publishable_key;
        j["access_token"] = s.access_token;
        j["refresh_token"] = s.refresh_token;
        j["user_id"] = s.user_id;
        j["user_email"] = s.user_email;
        j["full_name"] = s.full_name;
        j["phone"] = s.phone;
        j["cloud_bound"] = s.cloud_bound;
        j["role"] = std::string(user_role_code(s.role));
        // null records that no mode was chosen. The parser reads it back as an empty optional, and
        // is_cloud_online_mode then decides from the binding.
        if (s.storage_mode)
            j["storage_mode"] = std::string(storage_mode_text(*s.storage_mode));
        else
            j["storage_mode"] = nullptr;
        return j.dump(2);
    } catch (const std::exception& e) {
        // Invalid UTF-8 in a field; the message never quotes field contents.
        return fail("Không thể mã hóa JSON phiên Cloud", e.what());
    }
}

// Strict about types, lenient about absence: missing keys keep their defaults and unknown ones are
// ignored, while a wrong type, a repeated key or a top level that is no object fails the whole
// parse. load_unlocked then treats the file as if there were none.
Result<CloudSession> parse_cloud_session_json(std::string_view text) {
    if (json_too_deep_at(text)) return fail("Tệp phiên Cloud không phải JSON hợp lệ");
    nlohmann::json j;
    try {
        // One list of seen keys per open object, used as a stack. {"a":1,"b":{"a":2}} passes
        // because the inner object has its own list; {"a":1,"a":2} throws. Without this check the
        // parser would silently settle on one of the two values.
        std::vector<std::vector<std::string>> keys_per_object;
        auto check_keys = [&keys_per_object](int, nlohmann::json::parse_event_t event,
                                             nlohmann::json& parsed) {
            using E = nlohmann::json::parse_event_t;
            if (event == E::object_start) {
                keys_per_object.emplace_back();
            } else if (event == E::object_end) {
                if (!keys_per_object.empty()) keys_per_object.pop_back();
            } else if (event == E::key && !keys_per_object.empty()) {
                auto& seen = keys_per_object.back();
                const auto& key = parsed.get_ref<const std::string&>();
                for (const auto& k : seen)
                    if (k == key) throw DuplicateKey{};
                seen.push_back(key);
            }
            return true;
        };
        j = nlohmann::json::parse(text.begin(), text.end(), check_keys);
    } catch (const DuplicateKey&) {
        return fail("Tệp phiên Cloud có khóa trùng lặp");
    } catch (const std::exception&) {
        return fail("Tệp phiên Cloud không phải JSON hợp lệ");
    }
    if (!j.is_object()) return fail("Tệp phiên Cloud không phải đối tượng JSON");

    CloudSession s;
    s.project_url = ZTRY(get_text(j, "project_url"));
    s.publishable_key = ZTRY(get_text(j, "publishable_key"));
    s.access_token = ZTRY(get_text(j, "access_token"));
    s.refresh_token = ZTRY(get_text(j, "refresh_token"));
    s.user_id = ZTRY(get_text(j, "user_id"));
    s.user_email = ZTRY(get_text(j, "user_email"));
    s.full_name = ZTRY(get_text(j, "full_name"));
    s.phone = ZTRY(get_text(j, "phone"));
    if (auto it = j.find("cloud_bound"); it != j.end()) {
        if (!it->is_boolean()) return fail("Sai kiểu dữ liệu trong phiên Cloud", "cloud_bound");
        s.cloud_bound = it->get<bool>();
    }
    if (auto it = j.find("role"); it != j.end()) {
        if (!it->is_string()) return fail("Sai kiểu dữ liệu trong phiên Cloud", "role");
        s.role = ZTRY(parse_user_role(it->get_ref<const std::string&>()));
    }
    // Unlike the other fields, null is allowed here, since the serialiser writes it when no mode
    // was chosen.
    if (auto it = j.find("storage_mode"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return fail("Sai kiểu dữ liệu trong phiên Cloud", "storage_mode");
        auto mode = parse_storage_mode(it->get_ref<const std::string&>());
        if (!mode) return fail("Chế độ lưu trữ không hợp lệ trong phiên Cloud");
        s.storage_mode = *mode;
    }
    return s;
}

Result<fs::path> cloud_session_file_path() {
    auto dir = ZTRY(app_data_dir());
    return dir / kCloudSessionFile;
}

// The first read needs no lock, because saves replace the file by rename and a reader gets either
// the old or the new one whole. The lock is taken only for the rewrite, so this must not be called
// by a thread that already holds SessionWriteLock.
CloudSession load_cloud_session_from(const fs::path& path) {
    LoadOutcome out = load_unlocked(path);
    if (out.write_back) {
        // Tokens found in clear are sealed at once. Under the write lock the
        // file is read again: when another writer replaced it meanwhile, its
        // content wins and nothing is written here.
        SessionWriteLock lock(folder_of(path));
        auto now = read_whole_file(path);
        // A failed rewrite is ignored: the caller still gets working tokens, and the next load
        // finds them in clear and tries again.
        if (now && out.raw && *now == *out.raw) (void)write_unlocked(out.session, path);
    }
    return std::move(out.session);
}

CloudSession load_cloud_session() {
    auto path = cloud_session_file_path();
    // Without a data folder there is no file to read, so the session holds the environment's
    // project settings and is signed out.
    if (!path) {
        return default_session(env_fallback("SUPABASE_URL"),
                               env_fallback("SUPABASE_PUBLISHABLE_KEY"));
    }
    return load_cloud_session_from(*path);
}

Status write_cloud_session_file(const CloudSession& session, const fs::path& path) {
    std::error_code ec;
    if (!path.parent_path().empty() && !fs::is_directory(path.parent_path(), ec)) {
        // The lock file needs the folder; creating it here reports the same
        // error text as the save would.
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            return fail("Không thể tạo thư mục lưu phiên Cloud: " + path.parent_path().string(),
                        ec.message());
    }
    // Taken only now that the folder exists, as the lock file is created inside it.
    SessionWriteLock lock(folder_of(path));
    return write_unlocked(session, path);
}

Status save_cloud_session(const CloudSession& session) {
    auto path = ZTRY(cloud_session_file_path());
    return write_cloud_session_file(session, path);
}

// The lock is held across read, change and write, so an update by another writer cannot slip in
// between and be lost. `change` therefore runs under the lock and must not call save_cloud_session
// or another function that takes it. It sees clear tokens, and the returned session holds them
// too.
Result<CloudSession> update_cloud_session(const std::function<void(CloudSession&)>& change) {
    auto path = ZTRY(cloud_session_file_path());
    SessionWriteLock lock(folder_of(path));
    CloudSession session = load_unlocked(path).session;
    change(session);
    ZTRY(write_unlocked(session, path));
    return session;
}

// Alters the caller's object before saving, so that copy is signed out even when the save fails.
// cloud_bound has to be set first, because has_cloud_sign_in looks at the token and user id that
// are cleared next. Project settings and storage mode are kept.
Status clear_cloud_sign_in_and_save(CloudSession& session) {
    // A session that was signed in has been bound to the cloud, even when this
    // copy never went through a load or save that would have marked it.
    if (has_cloud_sign_in(session)) session.cloud_bound = true;
    wipe_secret(session.access_token);
    wipe_secret(session.refresh_token);
    session.user_id.clear();
    session.user_email.clear();
    session.full_name.clear();
    session.phone.clear();
    session.role = UserRole::Sales;
    return save_cloud_session(session);
}

Result<std::string> protect_cloud_token(std::string_view text) {
    // Text that needs no sealing is answered before the data folder is looked up, so it succeeds
    // even when that folder is unavailable.
    if (text.empty() || text.starts_with(kProtectedTokenPrefix)) return std::string(text);
    auto dir = app_data_dir();
    if (!dir) return fail("Không thể mã hóa token bằng Windows DPAPI: " + dir.error().full_text());
    return protect_token_in(*dir, text);
}

Result<UnprotectedToken> unprotect_cloud_token(std::string_view stored) {
    // For these inputs unprotect_token_in returns before it uses the key folder, so "." is a mere
    // filler.
    if (stored.empty() || !stored.starts_with(kProtectedTokenPrefix))
        return unprotect_token_in(fs::path("."), stored);
    auto dir = app_data_dir();
    if (!dir) return fail("Không thể giải mã token Windows DPAPI: " + dir.error().full_text());
    return unprotect_token_in(*dir, stored);
}

// ---------------------------------------------------------------------------
// Decisions

bool has_cloud_sign_in(const CloudSession& s) {
    // Both are required: a token without a user id, or either one blank, counts as signed out.
    return !is_blank(s.access_token) && !is_blank(s.user_id);
}

OnlineAccess online_access_of(const CloudSession& session) {
    return OnlineAccess{.online = is_cloud_online_mode(session), .signed_in = has_cloud_sign_in(session)};
}

bool is_cloud_online_mode(const CloudSession& s) {
    // An explicit choice wins over everything else. Without one, a copy that was ever bound stays
    // online after sign-out: cloud_bound true with no token gives true.
    if (s.storage_mode) return *s.storage_mode == StorageMode::Online;
    return s.cloud_bound || has_cloud_sign_in(s);
}

// The order of the tests decides. Offline gives Admin even when an account with a lesser role is
// signed in. Otherwise the account's role applies; a bound or Online copy with nobody signed in
// falls to Sales, and a copy never tied to the cloud gets Admin. An empty storage_mode equals
// neither mode, so it falls through both comparisons.
UserRole effective_cloud_role(const CloudSession& s) {
    if (s.storage_mode == StorageMode::Offline) return UserRole::Admin;
    if (has_cloud_sign_in(s)) return s.role;
    if (s.cloud_bound || s.storage_mode == StorageMode::Online) return UserRole::Sales;
    return UserRole::Admin;
}

UserRole display_cloud_role(const CloudSession& s) {
    // Differs from effective_cloud_role in one case: signed in while Offline, where this shows the
    // account's own role instead of Admin.
    return has_cloud_sign_in(s) ? s.role : effective_cloud_role(s);
}

bool is_cloud_admin_or_manager(const CloudSession& s) {
    // Needs a real online sign-in, so an Offline copy gets false although its effective role is
    // Admin.
    return is_cloud_online_mode(s) && has_cloud_sign_in(s) &&
           (s.role == UserRole::Admin || s.role == UserRole::Manager);
}

std::pair<std::string, std::string> trimmed_cloud_project_config(const CloudSession& s) {
    return {trim_text(s.project_url), trim_text(s.publishable_key)};
}

Result<bool> ensure_cloud_signed_in_if_online_settings_hint(const CloudSession& s,
                                                            std::string_view operation_label) {
    // Three outcomes: false means Offline, so the caller has no cloud step to take; true means
    // online and signed in; an error carries the text to show, with the operation's label put into
    // the sentence.
    if (!is_cloud_online_mode(s)) return false;
    if (has_cloud_sign_in(s)) return true;
    return fail(fmt::format(
        "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển "
        "sang Chế độ Offline trong Cài đặt trước khi {}.",
        operation_label));
}

// ---------------------------------------------------------------------------
// Display helpers

std::string project_host_label(std::string_view url) {
    // `rest` is only a view into `text`, so `text` must stay unchanged while it is in use. The
    // scheme is cut first, as its own slashes would otherwise end the host too early. A port stays
    // in the label.
    std::string text = trim_text(url);
    std::string_view rest = text;
    if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    if (auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
    std::string host = trim_text(rest);
    return host.empty() ? std::string("Chưa cấu hình Project URL") : host;
}

std::string_view cloud_role_label(UserRole role) {
    switch (role) {
        case UserRole::Admin: return "Admin";
        case UserRole::Manager: return "Quản lý";
        case UserRole::Sales: return "Kinh doanh";
        case UserRole::Purchasing: return "Mua hàng & Kho";
        case UserRole::Accountant: return "Kế toán";
    }
    // Reached only for a value outside the enum, which is then labelled like Sales.
    return "Kinh doanh";
}

// One word gives its first two letters, several give the first letter of the first and of the
// last: "ab" becomes "AB", "ab cd ef" becomes "AE". Without a name, the part of the email before
// "@" is used, and "ND" when nothing is left.
std::string user_avatar_initials(std::string_view full_name, std::string_view email) {
    std::string source = trim_text(full_name);
    if (source.empty()) {
        std::string mail = trim_text(email);
        auto at = mail.find('@');
        source = at == std::string::npos ? mail : mail.substr(0, at);
    }
    // Letters counted as code points so that a Vietnamese letter with its
    // marks stays whole.
    std::vector<std::u32string> words;
    for (std::string_view word : split_on_space_dash_dot_underscore(source)) {
        const QList<uint> points = QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size())).toUcs4();
        words.emplace_back(points.begin(), points.end());
    }
    std::u32string picked;
    if (words.size() == 1) {
        picked = words[0].substr(0, 2);
    } else if (words.size() >= 2) {
        picked += words.front()[0];
        picked += words.back()[0];
    }
    QString result = QString::fromUcs4(picked.data(), static_cast<qsizetype>(picked.size())).toUpper();
    if (result.isEmpty()) return "ND";
    return result.toStdString();
}

std::string format_renumbered_codes_notice(const std::vector<RenumberedDocumentCode>& codes) {
    std::string duplicated, numbered;
    for (const auto& code : codes) {
        // The reference picks which list this code joins, so one pass fills both and keeps the
        // input order within each.
        std::string& pairs = code.provisional ? numbered : duplicated;
        if (!pairs.empty()) pairs += "; ";
        pairs += code.old_code + " → " + code.new_code;
    }
    std::string out;
    if (!duplicated.empty()) out = "Đã đổi mã chứng từ trùng trên Cloud: " + duplicated;
    if (!numbered.empty()) {
        if (!out.empty()) out += ". ";
        out += "Cloud đã cấp số chính thức cho chứng từ số tạm: " + numbered;
    }
    return out;
}

std::string unsent_quote_edits_text(const std::vector<std::string>& codes) {
    std::string list;
    for (const std::string& code : codes) list += (list.empty() ? "" : ", ") + code;
    return fmt::format("Chỉnh sửa trên máy của báo giá {} không được áp dụng vì báo giá đã được xử lý trên Cloud "
                       "(duyệt, chuyển đơn hoặc đóng); bản trên máy đã được cập nhật theo Cloud.",
                       list);
}

std::string format_cloud_sync_result_summary(const CloudSyncSummary& s) {
    // The image and document parts vanish when their count is zero, while customers, items and
    // quotes are shown even at 0. Images are counted on the upload side only.
    std::string images = s.uploaded_images ? fmt::format(", {} ảnh", s.uploaded_images) : "";
    std::string pushed_docs =
        s.pushed_documents ? fmt::format(", {} chứng từ B2B", s.pushed_documents) : "";
    std::string pulled_docs =
        s.pulled_documents ? fmt::format(", {} chứng từ B2B", s.pulled_documents) : "";
    std::string text = fmt::format("Đẩy lên {} KH, {} VT, {} BG{}{} • Tải về {} KH, {} VT, {} BG{}",
                                   s.pushed_customers, s.pushed_catalog_items, s.pushed_quotes, images,
                                   pushed_docs, s.pulled_customers, s.pulled_catalog_items, s.pulled_quotes,
                                   pulled_docs);
    if (!s.unsent_quote_edits.empty())
        text += fmt::format(" • {}", unsent_quote_edits_text(s.unsent_quote_edits));
    return text;
}

// nullopt lets the caller show nothing when no row was set aside. The total covers all rows while
// the list stops at kShownSetAsideRows: if that were 5, 8 rows would give a total of 8, five
// entries and a remainder of 3.
std::optional<std::string> format_cloud_sync_set_aside_rows(const CloudSyncSummary& s) {
    if (s.set_aside_rows.empty()) return std::nullopt;
    std::string rows;
    for (std::size_t i = 0; i < s.set_aside_rows.size() && i < kShownSetAsideRows; ++i) {
        const SetAsideRow& r = s.set_aside_rows[i];
        if (!rows.empty()) rows += "; ";
        rows += fmt::format("{} {}: {}", r.table, r.code, r.why);
    }
    if (s.set_aside_rows.size() > kShownSetAsideRows)
        rows += fmt::format("; và {} dòng khác", s.set_aside_rows.size() - kShownSetAsideRows);
    return fmt::format("Chưa nhận {} dòng từ Cloud (sẽ thử lại ở lần đồng bộ sau): {}", s.set_aside_rows.size(),
                       rows);
}

}  // namespace zarem::cloud
