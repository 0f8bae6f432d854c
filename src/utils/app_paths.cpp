/*
 * Finds and creates the per-user data folder from environment variables, and replaces files
 * through a temporary sibling and a rename. Failures come back as a failed Status or Result, with
 * the system's error text wherever a system call was the cause. The only state kept between calls
 * is a counter that tells temporary names apart.
 */
#include "utils/app_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace zarem {
namespace fs = std::filesystem;

namespace {
const char* non_empty_env(const char* name) {
    // A variable that is set but empty counts as unset; otherwise an empty APPDATA would give the
    // relative path "Zarem".
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}
}  // namespace

Status create_dir_all(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return fail(ec.message());
    return {};
}

Result<fs::path> app_data_dir() {
    fs::path base;
    if (const char* appdata = non_empty_env("APPDATA")) {
        base = appdata;
    } else if (const char* xdg = non_empty_env("XDG_DATA_HOME")) {
        base = xdg;
    } else if (const char* home = non_empty_env("HOME")) {
        base = fs::path(home) / ".local" / "share";
    } else {
        return fail(
            "Không xác định được thư mục dữ liệu ứng dụng (thiếu APPDATA/USERPROFILE trên "
            "Windows, HOME trên macOS, hoặc XDG_DATA_HOME/HOME trên Linux)");
    }
    fs::path dir = base / "Zarem";
    std::error_code ec;
    // Asked before creation, since afterwards the folder exists either way. The mode is set only
    // on a folder that was missing.
    bool existed = fs::is_directory(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) return fail("Không thể tạo thư mục dữ liệu ứng dụng: " + dir.string(), ec.message());
    if (!existed) ::chmod(dir.c_str(), 0700);
    return dir;
}

Status write_file_atomically(const fs::path& path, std::string_view bytes) {
    static std::atomic<unsigned> seq{0};
    fs::path tmp = path;
    // Process id plus counter: two processes, or two threads of one, writing the same path get
    // different files, such as "x.tmp-812-0" and "x.tmp-812-1".
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(seq++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::strerror(errno));
    size_t off = 0;
    while (off < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close and unlink may overwrite errno.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(std::strerror(err));
        }
        off += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(std::strerror(err));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(std::strerror(err));
    }
    return {};
}

}  // namespace zarem
