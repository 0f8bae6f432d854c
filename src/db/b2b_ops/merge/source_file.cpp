/*
 * Opens another SQLite database for reading only, by registering a VFS that wraps the default one
 * and passing each file call on to it, except where the main database or a log would be changed.
 * Control runs from `SourceDatabase::open` through the one-time registration into SQLite, which
 * then calls back into `vfs_open` and the `file_*` functions. The wrappers share `g_vfs`, whose
 * `pAppData` leads to the default VFS, so registration must come first. The header and log checks
 * use plain file access and need no connection. Statements come from `prepare`, and all of them
 * run under one deadline set at opening.
 */
#include "db/b2b_ops/merge/source_file.h"

#include <array>
#include <cstddef>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include <cctype>

#include <fmt/format.h>

namespace zarem::db::merge {
namespace fs = std::filesystem;
namespace {

// A file layer over the default one that opens the main database read-only
// and reports it immutable. SQLite then reads it like a temporary file: no
// locks, no shared-memory index, no log opened or created beside it. The
// logs themselves are refused outright, and nothing may be deleted, so even
// a fault in the reader cannot touch the folder of the source.
constexpr const char* kVfsName = "zarem-merge-source";

// SQLite passes only a `sqlite3_file*`, which the helpers below cast back to this type, so `base`
// must stay the first member. SQLite allocates and frees the memory; `real` points into the same
// block.
struct SourceFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool main_db;
};

// The real file lives right after our header, kept 8-byte aligned.
constexpr int kHeaderSize = static_cast<int>((sizeof(SourceFile) + 7) & ~std::size_t{7});

// Static because SQLite keeps the pointer after registration. `pAppData` holds the default VFS,
// and every forwarding function reaches it through there.
sqlite3_vfs g_vfs{};

sqlite3_vfs* real_vfs() { return static_cast<sqlite3_vfs*>(g_vfs.pAppData); }
sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<SourceFile*>(f)->real; }
bool is_main(sqlite3_file* f) { return reinterpret_cast<SourceFile*>(f)->main_db; }

int file_close(sqlite3_file* f) {
    sqlite3_file* r = real_of(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int file_read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    sqlite3_file* r = real_of(f);
    return r->pMethods->xRead(r, buf, amount, offset);
}
// Temporary files of a large sort are written; the source never is.
int file_write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    if (is_main(f)) return SQLITE_READONLY;
    sqlite3_file* r = real_of(f);
    return r->pMethods->xWrite(r, buf, amount, offset);
}
int file_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (is_main(f)) return SQLITE_READONLY;
    sqlite3_file* r = real_of(f);
    return r->pMethods->xTruncate(r, size);
}
int file_sync(sqlite3_file* f, int flags) {
    // Writes to the main database are refused, so there is nothing to flush.
    if (is_main(f)) return SQLITE_OK;
    sqlite3_file* r = real_of(f);
    return r->pMethods->xSync(r, flags);
}
int file_size(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* r = real_of(f);
    return r->pMethods->xFileSize(r, size);
}
// Forwarded for the main database too: it is the immutable bit from `file_device_characteristics`,
// not a refusal here, that keeps SQLite from asking for locks.
int file_lock(sqlite3_file* f, int level) {
    sqlite3_file* r = real_of(f);
    return r->pMethods->xLock(r, level);
}
int file_unlock(sqlite3_file* f, int level) {
    sqlite3_file* r = real_of(f);
    return r->pMethods->xUnlock(r, level);
}
int file_check_reserved(sqlite3_file* f, int* out) {
    sqlite3_file* r = real_of(f);
    return r->pMethods->xCheckReservedLock(r, out);
}
int file_control(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* r = real_of(f);
    return r->pMethods->xFileControl(r, op, arg);
}
int file_sector_size(sqlite3_file* f) {
    sqlite3_file* r = real_of(f);
    return r->pMethods->xSectorSize(r);
}
int file_device_characteristics(sqlite3_file* f) {
    sqlite3_file* r = real_of(f);
    int dc = r->pMethods->xDeviceCharacteristics(r);
    // The bit is added to what the real file reports, so its other properties stay visible to
    // SQLite. Temporary files do change and must not carry it.
    return is_main(f) ? (dc | SQLITE_IOCAP_IMMUTABLE) : dc;
}
int file_shm_map(sqlite3_file* f, int page, int page_size, int extend, void volatile** out) {
    if (is_main(f)) return SQLITE_READONLY;
    sqlite3_file* r = real_of(f);
    // The shared-memory methods exist only from version 2 of the method table. The version must be
    // tested first, since an older table has no such field to read.
    if (r->pMethods->iVersion < 2 || !r->pMethods->xShmMap) return SQLITE_IOERR_SHMMAP;
    return r->pMethods->xShmMap(r, page, page_size, extend, out);
}
int file_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* r = real_of(f);
    if (is_main(f) || r->pMethods->iVersion < 2 || !r->pMethods->xShmLock) return SQLITE_IOERR_SHMLOCK;
    return r->pMethods->xShmLock(r, offset, n, flags);
}
void file_shm_barrier(sqlite3_file* f) {
    sqlite3_file* r = real_of(f);
    if (r->pMethods->iVersion >= 2 && r->pMethods->xShmBarrier) r->pMethods->xShmBarrier(r);
}
int file_shm_unmap(sqlite3_file* f, int delete_flag) {
    sqlite3_file* r = real_of(f);
    // `file_shm_map` never maps anything for the main database, so unmapping has nothing to undo
    // and reports success.
    if (is_main(f) || r->pMethods->iVersion < 2 || !r->pMethods->xShmUnmap) return SQLITE_OK;
    return r->pMethods->xShmUnmap(r, delete_flag);
}
int file_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    sqlite3_file* r = real_of(f);
    // Memory-mapped reads came with version 3. A null pointer with SQLITE_OK means "no mapping
    // here", and SQLite then falls back to `xRead`.
    if (r->pMethods->iVersion < 3 || !r->pMethods->xFetch) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return r->pMethods->xFetch(r, offset, amount, out);
}
int file_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    sqlite3_file* r = real_of(f);
    if (r->pMethods->iVersion < 3 || !r->pMethods->xUnfetch) return SQLITE_OK;
    return r->pMethods->xUnfetch(r, offset, p);
}

// Version 3 announces the shared-memory and fetch entries whatever the real file supports, which
// is why those functions test the real table's version themselves.
const sqlite3_io_methods kFileMethods = {
    3,
    file_close,
    file_read,
    file_write,
    file_truncate,
    file_sync,
    file_size,
    file_lock,
    file_unlock,
    file_check_reserved,
    file_control,
    file_sector_size,
    file_device_characteristics,
    file_shm_map,
    file_shm_lock,
    file_shm_barrier,
    file_shm_unmap,
    file_fetch,
    file_unfetch,
};

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* sf = reinterpret_cast<SourceFile*>(file);
    // SQLite calls `xClose` after an open, even a failed one, whenever `pMethods` is set. Both
    // pointers are cleared before the first return, so a refused log is never closed through
    // leftover memory.
    sf->base.pMethods = nullptr;
    sf->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kHeaderSize);
    sf->real->pMethods = nullptr;
    // A log beside the source would be a new file in its folder.
    if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL))
        return SQLITE_CANTOPEN;
    sf->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    if (sf->main_db) {
        // READWRITE and CREATE must go when READONLY is set, as the three contradict each other.
        // With CREATE gone, a missing source is an error and not a new empty file.
        flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        flags |= SQLITE_OPEN_READONLY;
    }
    int rc = real_vfs()->xOpen(real_vfs(), name, sf->real, flags, out_flags);
    // Depends on the real file's methods and not on `rc`: a failed open that still set them needs
    // its close, and SQLite reaches that only through our table.
    if (sf->real->pMethods) sf->base.pMethods = &kFileMethods;
    return rc;
}
// Temporary files are not left behind by this refusal: SQLite opens them with delete-on-close,
// which the real VFS carries out itself.
int vfs_delete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return real_vfs()->xAccess(real_vfs(), name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return real_vfs()->xFullPathname(real_vfs(), name, n, out);
}
void* vfs_dl_open(sqlite3_vfs*, const char*) { return nullptr; }  // no extensions from here
void vfs_dl_error(sqlite3_vfs*, int n, char* out) {
    if (n > 0) out[0] = '\0';
}
void (*vfs_dl_sym(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void vfs_dl_close(sqlite3_vfs*, void*) {}
int vfs_randomness(sqlite3_vfs*, int n, char* out) {
    return real_vfs()->xRandomness(real_vfs(), n, out);
}
int vfs_sleep(sqlite3_vfs*, int micros) { return real_vfs()->xSleep(real_vfs(), micros); }
int vfs_current_time(sqlite3_vfs*, double* out) {
    return real_vfs()->xCurrentTime(real_vfs(), out);
}
int vfs_last_error(sqlite3_vfs*, int n, char* out) {
    return real_vfs()->xGetLastError ? real_vfs()->xGetLastError(real_vfs(), n, out) : 0;
}
// The fallback turns a Julian day into milliseconds: day 2440587.5, the Unix epoch, times 86400000
// gives 210866760000000.
int vfs_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
    if (real_vfs()->iVersion >= 2 && real_vfs()->xCurrentTimeInt64)
        return real_vfs()->xCurrentTimeInt64(real_vfs(), out);
    double day = 0;
    int rc = real_vfs()->xCurrentTime(real_vfs(), &day);
    *out = static_cast<sqlite3_int64>(day * 86400000.0);
    return rc;
}

// Runs once per process even when several threads open sources together. `rc` is static so that
// later callers get the first outcome; a failure is not tried again.
Status register_source_vfs() {
    static std::once_flag once;
    static int rc = SQLITE_OK;
    std::call_once(once, [] {
        sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
        if (!base) {
            rc = SQLITE_ERROR;
            return;
        }
        g_vfs.iVersion = 2;
        // SQLite allocates this many bytes for each file, so it must cover our header and the real
        // file behind it. With 8-byte pointers the header is 24 bytes: two pointers and a bool,
        // padded.
        g_vfs.szOsFile = kHeaderSize + base->szOsFile;
        g_vfs.mxPathname = base->mxPathname;
        g_vfs.pNext = nullptr;
        g_vfs.zName = kVfsName;
        g_vfs.pAppData = base;
        g_vfs.xOpen = vfs_open;
        g_vfs.xDelete = vfs_delete;
        g_vfs.xAccess = vfs_access;
        g_vfs.xFullPathname = vfs_full_pathname;
        g_vfs.xDlOpen = vfs_dl_open;
        g_vfs.xDlError = vfs_dl_error;
        g_vfs.xDlSym = vfs_dl_sym;
        g_vfs.xDlClose = vfs_dl_close;
        g_vfs.xRandomness = vfs_randomness;
        g_vfs.xSleep = vfs_sleep;
        g_vfs.xCurrentTime = vfs_current_time;
        g_vfs.xGetLastError = vfs_last_error;
        g_vfs.xCurrentTimeInt64 = vfs_current_time_int64;
        // The 0 keeps this from becoming the default VFS; only connections that ask for it by name
        // go through it.
        rc = sqlite3_vfs_register(&g_vfs, 0);
    });
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error_code(rc));
    return {};
}

// A missing file, a directory and a failed size query all give 0, so the caller sees them as no
// log.
std::uintmax_t file_size_or_zero(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return 0;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

}  // namespace

Result<bool> has_sqlite_header(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("Không thể đọc file dữ liệu nguồn", path.string());
    std::array<char, 16> head{};
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file under 16 bytes, an empty one included, is answered with false and not with an error.
    if (in.gcount() != static_cast<std::streamsize>(head.size())) return false;
    return std::string_view(head.data(), head.size()) == kSqliteHeader;
}

// The suffix is appended to the file name itself, so "shop.db" gives "shop.db-wal". An empty log
// is passed over, since it holds no changes.
std::optional<fs::path> pending_log_beside(const fs::path& path) {
    for (const char* suffix : {"-wal", "-journal"}) {
        fs::path log = path;
        log += suffix;
        if (file_size_or_zero(log) > 0) return log;
    }
    return std::nullopt;
}

namespace {

// A nonzero return makes SQLite interrupt the running statement. The steady clock keeps the budget
// unaffected by changes to the system time.
int past_deadline(void* arg) {
    const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(arg);
    return std::chrono::steady_clock::now() > *deadline ? 1 : 0;
}

}  // namespace

Result<SourceDatabase> SourceDatabase::open(const fs::path& path, std::chrono::milliseconds budget) {
    ZTRY(register_source_vfs());
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) return fail("Không thể đọc file dữ liệu nguồn", ec.message());
    const std::string name = absolute.string();

    sqlite3* db = nullptr;
    // No SQLITE_OPEN_URI, and an absolute name besides: never a URI.
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, kVfsName);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle. It holds the error message, so it is read
        // first and closed afterwards.
        Error e = db ? sqlite_error(db) : sqlite_error_code(rc);
        sqlite3_close_v2(db);
        return std::unexpected(e);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // From here `source` owns the handle, and every later return closes it.
    SourceDatabase source(db);
    // Caps any single string, blob or row at 67,108,864 bytes.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kSourceMaxValueBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024);
    // Counted from the opening, not per statement: with a budget of 30,000 ms, a query begun after
    // 29,000 ms has 1,000 left. The handler keeps the raw pointer, which stays valid when `source`
    // is moved because only the owner moves.
    source.deadline_ = std::make_unique<std::chrono::steady_clock::time_point>(
        std::chrono::steady_clock::now() + budget);
    sqlite3_progress_handler(db, 10'000, past_deadline, source.deadline_.get());
    char* err = nullptr;
    rc = sqlite3_exec(db, "PRAGMA query_only = ON;", nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        Error e = sqlite_error_text(sqlite3_extended_errcode(db), err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        return std::unexpected(e);
    }
    return source;
}

// Clearing `db_` makes a second call harmless, and a moved-from object closes nothing.
void SourceDatabase::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Only the first statement in `sql` is compiled. The length is passed because a string_view need
// not end in a zero byte. The result depends on this connection and its deadline, so it must not
// outlive this object.
Result<Statement> SourceDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db_));
    Statement st(db_, stmt);
    st.limit_text_reads(kSourceMaxTextBytes);
    return st;
}

Status SourceDatabase::check_plain_tables(std::span<const std::string_view> tables) {
    auto kind = ZTRY(prepare("SELECT type, COALESCE(sql, '') FROM sqlite_master WHERE name = ?1 COLLATE NOCASE"));
    // `table_xinfo` is needed because `table_info` leaves generated columns out. It marks virtual
    // ones with `hidden` 2 and stored ones with 3.
    auto generated = ZTRY(prepare("SELECT COUNT(*) FROM pragma_table_xinfo(?1) WHERE hidden IN (2, 3)"));
    for (std::string_view table : tables) {
        // A statement that has been stepped must be reset before SQLite accepts new bindings.
        kind.reset();
        ZTRY(kind.bind(1, table));
        bool is_table = false;
        // Reads every row, because a trigger may share its name with a table. NOCASE follows
        // SQLite's own name lookup: a view "Orders" is found for "orders".
        while (ZTRY(kind.step())) {
            const std::string type = kind.text_or(0);
            const std::string sql = kind.text_or(1);
            if (type == "view")
                return fail(fmt::format("Tệp dữ liệu nguồn không hợp lệ: `{}` là một khung nhìn (view), không phải bảng dữ liệu.", table));
            if (type == "table") {
                is_table = true;
                std::string head = sql.substr(0, 64);
                // The cast matters for names outside ASCII: a negative char passed to `toupper` is
                // undefined.
                for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (head.find("VIRTUAL") != std::string::npos)
                    return fail(fmt::format("Tệp dữ liệu nguồn không hợp lệ: bảng `{}` là bảng ảo (virtual table).", table));
            }
        }
        // A table that is absent passes; `table_exists` is there to ask about that.
        if (!is_table) continue;
        generated.reset();
        ZTRY(generated.bind(1, table));
        if (ZTRY(generated.step()) && ZTRY(generated.get_i64(0)) > 0)
            return fail(fmt::format(
                "Tệp dữ liệu nguồn không hợp lệ: bảng `{}` có cột tính bằng biểu thức (generated column), không thể gộp an toàn.",
                table));
    }
    return {};
}

// Matches the exact case, unlike `check_plain_tables`, and does not count views.
Result<bool> SourceDatabase::table_exists(std::string_view table) {
    auto st = ZTRY(prepare("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1"));
    ZTRY(st.bind(1, table));
    if (!ZTRY(st.step())) return false;
    return ZTRY(st.get_i64(0)) > 0;
}

// An absent table yields no rows, so the answer is false and not an error.
Result<bool> SourceDatabase::table_has_column(std::string_view table, std::string_view column) {
    // The table-valued form of table_info takes the name as a bound value;
    // the name comparison is byte for byte, as the schema helper's.
    auto st = ZTRY(prepare("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2"));
    ZTRY(st.bind_all(table, column));
    if (!ZTRY(st.step())) return false;
    return ZTRY(st.get_i64(0)) > 0;
}

}  // namespace zarem::db::merge
