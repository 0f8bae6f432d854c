#include "db/b2b_ops/database_tools.h"
#include "db/reader_pool.h"

#include <sqlite3.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "db/database_tool_guard.h"
#include "db/b2b_ops/merge/source_file.h"
#include "db/schema.h"
#include "db/stock_allocation.h"
#include "db/b2b_ops/sync_local/unsynced_rows.h"
#include "models/permissions.h"
#include "utils/app_paths.h"
#include "utils/byte_size.h"
#include "utils/clock.h"
#include "utils/media_pins.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem::db {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path canonical_or_through_folder(const fs::path& p) {
    std::error_code ec;
    fs::path absolute = fs::absolute(p, ec);
    if (ec) return p.lexically_normal();
    fs::path c = fs::canonical(absolute, ec);
    if (!ec) return c;
    fs::path folder = fs::canonical(absolute.parent_path(), ec);
    if (!ec) return folder / absolute.filename();
    return absolute.lexically_normal();
}

// Copies database "main" of `from` into "main" of `to` page by page.
Status copy_database(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) return std::unexpected(sqlite_error(to));
    const auto started = Clock::now();
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(backup, 100);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK) continue;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (Clock::now() - started > kBackupWaitLimit) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        break;
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return fail("Cơ sở dữ liệu đang bận quá lâu, chưa sao chép được. Vui lòng thử lại.", sqlite3_errstr(rc));
    if (rc != SQLITE_DONE) return fail("Lỗi sao chép cơ sở dữ liệu", sqlite3_errstr(rc));
    if (finished != SQLITE_OK) return std::unexpected(sqlite_error(to));
    return {};
}

// A complete copy of `from` at `target`, or the target left as it was.
Status copy_database_into_file(sqlite3* from, const fs::path& target) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(target, ec);
    if (ec) return fail("Đường dẫn tệp không hợp lệ", ec.message());
    if (absolute.has_parent_path()) ZTRY(create_dir_all(absolute.parent_path()));
    fs::path temp = absolute;
    temp += fmt::format(".tmp-{}", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    fs::remove(temp, ec);
    {
        auto out = ZTRY(Connection::open(temp.string()));
        if (auto copied = copy_database(from, out.raw()); !copied) {
            out.close();
            fs::remove(temp, ec);
            return copied;
        }
    }
    // Companions of an older file at the target would be read as part of the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path companion = absolute;
        companion += suffix;
        fs::remove(companion, ec);
    }
    fs::rename(temp, absolute, ec);
    if (ec) {
        fs::remove(temp, ec);
        return fail("Không thể ghi tệp sao lưu", ec.message());
    }
    return {};
}

Status ensure_attached(const SharedDatabase& shared, const std::optional<fs::path>& expected) {
    if (current_database_path(shared.path) != expected) return fail(kAttachedFileChangedMessage);
    return {};
}

// What a database of this program holds, read once from the schema step run
// on an empty database: its tables (the full-text tables' own ones among
// them), with the text of each virtual table, and its triggers and views.
struct KnownSchema {
    std::set<std::string> tables;
    std::map<std::string, std::string> virtual_tables;  // name → its CREATE text
    std::set<std::string> triggers_and_views;
};

bool is_virtual_table_sql(std::string_view sql) {
    std::string head(sql.substr(0, 64));
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return head.find("VIRTUAL") != std::string::npos;
}

const KnownSchema& known_schema() {
    static const KnownSchema schema = [] {
        KnownSchema out;
        auto c = Connection::open(":memory:");
        if (c && ensure_database_schema_on(*c)) {
            if (auto st = c->prepare("SELECT type, name, COALESCE(sql, '') FROM sqlite_master")) {
                while (st->step().value_or(false)) {
                    const std::string type = st->text_or(0), name = st->text_or(1), sql = st->text_or(2);
                    if (type == "table") {
                        out.tables.insert(name);
                        if (is_virtual_table_sql(sql)) out.virtual_tables.emplace(name, sql);
                    } else if (type == "trigger" || type == "view") {
                        out.triggers_and_views.insert(name);
                    }
                }
            }
        }
        return out;
    }();
    return schema;
}

// A name read from the file, fit to be shown.
std::string shown_name(std::string_view name) { return shown_excerpt(name, 64); }

// The integrity check reads every page and compares each index with its
// table (the quick check does not): a backup whose unique index misses a row
// would otherwise pass and leave the live file failing it. The reading is
// bounded by the source's time budget.
Status check_backup_integrity(merge::SourceDatabase& source) {
    auto run = [&]() -> Status {
        auto st = ZTRY(source.prepare("PRAGMA integrity_check(1)"));
        if (!ZTRY(st.step()) || st.text_or(0) != "ok") return fail("File sao lưu bị hỏng (kiểm tra toàn vẹn không đạt)");
        return {};
    };
    Status checked = run();
    if (!checked && sqlite3_errcode(source.raw()) == SQLITE_INTERRUPT)
        return fail("File sao lưu quá lớn hoặc quá phức tạp, không kiểm tra xong tính toàn vẹn trong thời gian cho phép");
    return checked;
}

// The checks a backup file passes before anything is overwritten.
Status check_restore_source(merge::SourceDatabase& source) {
    ZTRY(check_backup_integrity(source));
    for (const char* table : {"company_settings", "customers", "catalog_items", "quotes", "quote_items"})
        if (!ZTRY(source.table_exists(table))) return fail(fmt::format("File sao lưu không hợp lệ (thiếu bảng `{}`)", table));
    const KnownSchema& known = known_schema();
    {
        // Only the program's own tables: anything else would be carried into
        // the live file unread by any check of ours.
        auto tables = ZTRY(source.prepare("SELECT name, COALESCE(sql, '') FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        auto generated = ZTRY(source.prepare("SELECT COUNT(*) FROM pragma_table_xinfo(?1) WHERE hidden IN (2, 3)"));
        while (ZTRY(tables.step())) {
            const std::string name = tables.text_or(0);
            const std::string sql = tables.text_or(1);
            if (name.starts_with("sqlite_")) continue;  // SQLite's own: counters, statistics
            if (!known.tables.contains(name))
                return fail(fmt::format("File sao lưu không hợp lệ (chứa bảng lạ `{}`)", shown_name(name)));
            const auto ours = known.virtual_tables.find(name);
            const bool is_virtual = is_virtual_table_sql(sql);
            if (is_virtual != (ours != known.virtual_tables.end()) || (is_virtual && sql != ours->second))
                return fail(fmt::format("File sao lưu không hợp lệ (bảng `{}` khác với bảng của chương trình)", name));
            if (is_virtual) continue;
            // A generated column runs the file's own expression on every write.
            generated.reset();
            ZTRY(generated.bind(1, name));
            if (ZTRY(generated.step()) && ZTRY(generated.get_i64(0)) > 0)
                return fail(fmt::format(
                    "File sao lưu không hợp lệ (bảng `{}` có cột tính bằng biểu thức (generated column))", name));
        }
    }
    {
        auto st = ZTRY(source.prepare("SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view') ORDER BY name"));
        while (ZTRY(st.step())) {
            const std::string name = st.text_or(0);
            if (!known.triggers_and_views.contains(name))
                return fail(fmt::format("File sao lưu không hợp lệ (chứa đối tượng lạ `{}`)", shown_name(name)));
        }
    }
    {
        auto st = ZTRY(source.prepare("PRAGMA foreign_key_check"));
        if (ZTRY(st.step()))
            return fail(fmt::format("File sao lưu bị hỏng (dòng {} của bảng `{}` trỏ tới `{}` không tồn tại)",
                                    ZTRY(st.get_i64(1)), shown_name(st.text_or(0)), shown_name(st.text_or(2))));
    }
    return {};
}

// Whether the file of `c` passes the integrity and foreign key checks.
Status check_database_sound(Connection& c, std::string_view what) {
    {
        auto st = ZTRY(c.prepare("PRAGMA integrity_check(1)"));
        if (!ZTRY(st.step()) || st.text_or(0) != "ok")
            return fail(fmt::format("{} không đạt kiểm tra toàn vẹn", what), st.text_or(0));
    }
    auto st = ZTRY(c.prepare("PRAGMA foreign_key_check"));
    if (ZTRY(st.step())) return fail(fmt::format("{} có dòng trỏ tới dữ liệu không tồn tại", what), st.text_or(0));
    return {};
}

// The backup's data, made ready in a file of its own before the live file is
// touched: the page size of the live file (the online backup cannot change
// the page size of a file in WAL mode), none of the backup's triggers or
// views (their text is the file's, whatever their names; the schema step
// makes the program's own again), the program's current schema, and both
// integrity checks passed. A failure here leaves the live file as it was.
Status prepare_restore_copy(merge::SourceDatabase& source, Connection& staged, std::int64_t page_size) {
    ZTRY(copy_database(source.raw(), staged.raw()));
    ZTRY(staged.exec("PRAGMA journal_mode = DELETE;"));
    if (ZTRY(staged.query_i64("PRAGMA page_size")).value_or(0) != page_size) {
        ZTRY(staged.exec(fmt::format("PRAGMA page_size = {};", page_size)));
        ZTRY(staged.exec("VACUUM;"));
    }
    // Every trigger and view left is one of ours by name (the check refused
    // the others), so the names dropped are the program's own texts.
    for (const std::string& name : known_schema().triggers_and_views)
        ZTRY(staged.exec(fmt::format("DROP TRIGGER IF EXISTS \"{}\"; DROP VIEW IF EXISTS \"{}\";", name, name)));
    if (ZTRY(staged.query_i64("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('trigger', 'view')")).value_or(1) != 0)
        return fail("File sao lưu không hợp lệ (chứa trigger hoặc view không gỡ được)");
    if (auto schema = ensure_database_schema_on(staged); !schema)
        return fail("Không thể chuyển file sao lưu sang cấu trúc dữ liệu hiện tại", schema.error().full_text());
    // The pull window of the backup (its cursors and SKU map) does not
    // describe this file's data; a file without them is no worse for a
    // failed deletion.
    (void)staged.exec(fmt::format("DELETE FROM app_meta WHERE key IN ('{}')", fmt::join(kCloudPullCursorKeys, "', '")));
    if (auto sound = check_database_sound(staged, "Dữ liệu của file sao lưu"); !sound)
        return fail("File sao lưu bị hỏng (" + sound.error().message + ")", sound.error().cause);
    return {};
}

void remove_with_companions(const fs::path& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path p = path;
        p += suffix;
        fs::remove(p, ec);
    }
}

std::string stamp_now() {
    const LocalDateTime t = current_clock()->local_at(current_clock()->utc_now());
    return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

Result<fs::path> safety_copy_path() {
    const fs::path dir = ZTRY(app_data_dir()) / "backups";
    ZTRY(create_dir_all(dir));
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    fs::path path = dir / fmt::format("pre_restore_{}.db", stamp_now());
    for (int n = 2; fs::exists(path, ec); ++n) path = dir / fmt::format("pre_restore_{}_{}.db", stamp_now(), n);
    return path;
}

}  // namespace

std::vector<fs::path> database_files_to_protect(const std::optional<fs::path>& attached) {
    std::vector<fs::path> out;
    if (attached) out.push_back(*attached);
    for (StorageMode mode : {StorageMode::Offline, StorageMode::Online})
        if (auto p = database_path_for_mode(mode)) out.push_back(*p);
    return out;
}

Status ensure_not_open_database_file(const std::vector<fs::path>& protected_files, const fs::path& chosen,
                                     std::string_view label) {
    const fs::path wanted = canonical_or_through_folder(chosen);
    for (const fs::path& file : protected_files) {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            fs::path p = file;
            p += suffix;
            if (canonical_or_through_folder(p) == wanted)
                return fail(fmt::format("Không thể {} trực tiếp với tệp cơ sở dữ liệu đang mở ({}). Vui lòng chọn tệp khác.",
                                        label, chosen.string()));
        }
    }
    return {};
}

Result<fs::path> backup_database_to_file(const SharedDatabase& shared, const Actor& actor,
                                         const std::optional<fs::path>& path_at_confirm, const fs::path& target) {
    if (!settings_permissions_for_role(actor.role).can_maintain_database) return fail(kBackupNotAllowedMessage);
    DatabaseToolGuard guard;
    if (!guard.held()) return fail(kDatabaseToolBusyMessage);
    ZTRY(ensure_not_open_database_file(database_files_to_protect(path_at_confirm), target, "sao lưu ghi đè"));
    auto db = ZTRY(lock_database(shared));
    ZTRY(ensure_attached(shared, path_at_confirm));
    ZTRY(copy_database_into_file(db->raw(), target));
    return fs::absolute(target);
}

namespace {

// Every check the restore makes before it writes; only reads.
Result<merge::SourceDatabase> open_checked_restore_source(const Actor& actor,
                                                          const std::optional<fs::path>& path_at_confirm,
                                                          const fs::path& source_path, std::chrono::milliseconds budget) {
    if (!settings_permissions_for_role(actor.role).can_replace_database) return fail(kRestoreNotAllowedMessage);
    std::error_code ec;
    if (!fs::is_regular_file(source_path, ec)) return fail("File sao lưu không tồn tại");
    ZTRY(ensure_not_open_database_file(database_files_to_protect(path_at_confirm), source_path, "khôi phục"));
    if (!ZTRY(merge::has_sqlite_header(source_path))) return fail("File sao lưu không hợp lệ (không phải tệp SQLite)");
    if (auto log = merge::pending_log_beside(source_path))
        return fail(fmt::format("File sao lưu đang được sử dụng hoặc chưa đóng đúng cách ({})", log->string()));
    auto source = ZTRY(merge::SourceDatabase::open(source_path, budget));
    ZTRY(check_restore_source(source));
    return source;
}

Result<std::int64_t> count_in(merge::SourceDatabase& source, std::string_view sql) {
    auto st = ZTRY(source.prepare(sql));
    if (!ZTRY(st.step())) return std::int64_t{0};
    return st.get_i64(0);
}

}  // namespace

Result<RestoreFileContents> read_restore_file(const Actor& actor, const std::optional<fs::path>& path_at_confirm,
                                              const fs::path& source_path, std::chrono::milliseconds budget) {
    auto source = ZTRY(open_checked_restore_source(actor, path_at_confirm, source_path, budget));
    RestoreFileContents out;
    {
        auto st = ZTRY(source.prepare("SELECT COALESCE(name, '') FROM company_settings ORDER BY id LIMIT 1"));
        if (ZTRY(st.step())) out.company_name = trim_text(st.text_or(0));
    }
    out.customers = ZTRY(count_in(source, "SELECT COUNT(*) FROM customers"));
    out.quotes = ZTRY(count_in(source, "SELECT COUNT(DISTINCT quote_code) FROM quotes"));
    out.catalog_items = ZTRY(count_in(source, "SELECT COUNT(*) FROM catalog_items"));
    // An old backup may predate the order tables.
    if (ZTRY(source.table_exists("sales_orders")))
        out.sales_orders = ZTRY(count_in(source, "SELECT COUNT(*) FROM sales_orders"));
    return out;
}

std::string restore_file_contents_text(const RestoreFileContents& c) {
    const auto n = [](std::int64_t v) { return format_thousands_dot(v); };
    std::string out = c.company_name.empty() ? std::string("(chưa đặt tên công ty)") : c.company_name;
    out += fmt::format(" · {} khách hàng · {} báo giá · {} vật tư · {} đơn hàng (SO)", n(c.customers), n(c.quotes),
                       n(c.catalog_items), n(c.sales_orders));
    return out;
}

std::expected<RestoreOutcome, RestoreFailure> restore_database_from_file(
    const SharedDatabase& shared, const Actor& actor, const std::optional<fs::path>& path_at_confirm,
    const fs::path& source_path, std::chrono::milliseconds budget) {
    auto refuse = [](Error e) { return std::unexpected(RestoreFailure{std::move(e), false}); };
    // Everything before the copy in only reads: a failure leaves the live data as it was.
    auto checked = [&]() { return open_checked_restore_source(actor, path_at_confirm, source_path, budget); };
    DatabaseToolGuard guard;
    if (!guard.held()) return refuse(Error(kDatabaseToolBusyMessage));
    auto source = checked();
    if (!source) return refuse(source.error());
    auto safety_path = safety_copy_path();
    if (!safety_path) return refuse(safety_path.error());

    RestoreOutcome out;
    out.safety_copy = *safety_path;
    auto put_back = [&](Connection& live, const Error& why) {
        auto safety = Connection::open_read_only(out.safety_copy.string());
        Status back = safety ? copy_database(safety->raw(), live.raw()) : Status(std::unexpected(safety.error()));
        if (!back)
            return std::unexpected(RestoreFailure{
                Error(fmt::format("{} — không trả lại được dữ liệu cũ ({}); bản an toàn: {}", why.message,
                                  back.error().message, out.safety_copy.string()),
                      why.cause),
                true});
        return std::unexpected(RestoreFailure{
            Error(fmt::format("{} — đã trả lại dữ liệu như trước khi khôi phục (bản an toàn: {})", why.message,
                              out.safety_copy.string()),
                  why.cause),
            false});
    };
    auto live_page_size = [&]() -> Result<std::int64_t> {
        auto db = ZTRY(lock_database(shared));
        ZTRY(ensure_attached(shared, path_at_confirm));
        return ZTRY(db->query_i64("PRAGMA page_size")).value_or(4096);
    };
    const auto page_size = live_page_size();
    if (!page_size) return refuse(page_size.error());
    // The backup's copy is made ready without the lock: the checks of a
    // large file take a while, and the live data is not read for them.
    fs::path staged_path = out.safety_copy;
    staged_path += ".restore";
    remove_with_companions(staged_path);
    struct Cleanup {
        fs::path path;
        ~Cleanup() { remove_with_companions(path); }
    } cleanup{staged_path};
    auto staged = Connection::open(staged_path.string());
    if (!staged) return refuse(staged.error());
    if (auto ready = prepare_restore_copy(*source, *staged, *page_size); !ready) return refuse(ready.error());
    {
        // Readers wait for the restore: a load must not read half of the old
        // data and half of the new.
        ReadersPaused paused(shared.connection);
        auto db = lock_database(shared);
        if (!db) return refuse(db.error());
        if (auto attached = ensure_attached(shared, path_at_confirm); !attached) return refuse(attached.error());
        // Only a tool changes the page size, and no other tool runs meanwhile.
        if ((*db)->query_i64("PRAGMA page_size").value_or(std::nullopt) != *page_size)
            return refuse(Error(kAttachedFileChangedMessage));
        // Nothing is overwritten until the live data is safe elsewhere.
        if (auto safe = copy_database_into_file((*db)->raw(), out.safety_copy); !safe) return refuse(safe.error());
        if (auto copied = copy_database(staged->raw(), (*db)->raw()); !copied) return put_back(**db, copied.error());
        staged->close();
        if (auto schema = ensure_database_schema_on(**db); !schema) return put_back(**db, schema.error());
        // What the copy left is checked where it lies, not only where it came from.
        if (auto sound = check_database_sound(**db, "Dữ liệu sau khi khôi phục"); !sound)
            return put_back(**db, sound.error());
    }
    if (auto repaired = repair_open_order_stock_links(shared); !repaired) {
        auto db = lock_database(shared);
        if (!db) return std::unexpected(RestoreFailure{repaired.error(), true});
        return put_back(**db, repaired.error());
    }
    return out;
}

MergeRun merge_database_files(const SharedDatabase& shared, const Actor& actor,
                              const std::optional<fs::path>& path_at_confirm, const std::vector<fs::path>& files) {
    MergeRun run;
    DatabaseToolGuard guard;
    if (!guard.held()) {
        run.error = Error(kDatabaseToolBusyMessage);
        return run;
    }
    for (const fs::path& file : files) {
        if (current_database_path(shared.path) != path_at_confirm) {
            run.error = Error(kAttachedFileChangedMessage);
            break;
        }
        if (auto refused = ensure_not_open_database_file(database_files_to_protect(path_at_confirm), file, "gộp");
            !refused) {
            run.error = refused.error();
            break;
        }
        auto one = import_data_from_database_file(shared, actor, file, path_at_confirm);
        if (!one) {
            run.error = one.error();
            break;
        }
        run.summary += *one;
        run.merged.push_back(file);
    }
    return run;
}

// ---------------------------------------------------------------------------
// Optimise and media clean-up

namespace {

std::uint64_t measured_size(const SharedDatabase& shared, Connection& connection) {
    if (auto path = current_database_path(shared.path)) return database_files_size_bytes(*path);
    return database_page_bytes(connection);
}

bool is_image_extension(std::string_view ext) {
    for (std::string_view known : {"png", "jpg", "jpeg", "webp", "gif", "bmp", "svg", "avif"})
        if (ext == known) return true;
    return false;
}

// Whether the cache file named `name` belongs to a picture in `keep` (or is
// no picture of the store at all).
bool keep_cache_file(const fs::path& name, const std::set<std::string>& keep) {
    const std::string ext_raw = name.extension().string();
    if (ext_raw.size() < 2 || !is_valid_utf8(ext_raw)) return true;
    if (!is_image_extension(ascii_lower(std::string_view(ext_raw).substr(1)))) return true;
    const std::string stem_raw = name.stem().string();
    if (!is_valid_utf8(stem_raw)) return true;
    const std::string stem = trim_text(stem_raw);
    if (stem.empty()) return true;
    if (keep.contains(ascii_lower(stem))) return true;
    if (stem.starts_with("img_")) {
        const std::string rest = trim_text(std::string_view(stem).substr(4));
        if (!rest.empty() && keep.contains(ascii_lower(rest))) return true;
    }
    return false;
}

// The folder, unless it is a link or lies outside the data folder.
bool cache_folder_is_ours(const fs::path& data_dir, const fs::path& folder) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(folder, ec);
    if (ec || fs::is_symlink(st) || !fs::is_directory(st)) return false;
    const fs::path base = fs::canonical(data_dir, ec);
    if (ec) return false;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) return false;
    auto b = base.begin(), r = real.begin();
    for (; b != base.end(); ++b, ++r)
        if (r == real.end() || *b != *r) return false;
    return r != real.end();
}

Result<std::set<std::string>> referenced_media_hashes(Connection& db) {
    std::set<std::string> out;
    auto st = ZTRY(db.prepare(
        "SELECT trim(image_hash) FROM catalog_items WHERE image_hash IS NOT NULL AND trim(image_hash) <> '' "
        "UNION SELECT trim(image_hash) FROM quote_items WHERE image_hash IS NOT NULL AND trim(image_hash) <> ''"));
    while (ZTRY(st.step())) {
        std::string h = ascii_lower(trim_text(ZTRY(st.get_text(0))));
        if (!h.empty()) out.insert(std::move(h));
    }
    return out;
}

}  // namespace

std::string database_optimize_summary_text(const DatabaseOptimizeSummary& s) {
    return fmt::format("Đã tối ưu DB: xóa {} ảnh thừa, dọn {} file cache, dung lượng {} → {}.", s.media_assets_deleted,
                       s.cache_files_deleted, format_byte_size(s.size_before_bytes),
                       format_byte_size(s.size_after_bytes));
}

Result<std::uint64_t> clean_media_cache_folder(const fs::path& data_dir, const fs::path& folder,
                                               const std::set<std::string>& keep) {
    if (!cache_folder_is_ours(data_dir, folder)) return std::uint64_t{0};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(fmt::format("Không thể đọc thư mục cache ảnh: {}", ec.message()));
    std::uint64_t deleted = 0;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(fmt::format("Không thể đọc thư mục cache ảnh: {}", ec.message()));
        // lstat: a link is never followed, whatever it points at.
        const fs::file_status st = it->symlink_status(ec);
        if (ec) return fail(fmt::format("Không thể đọc thư mục cache ảnh: {}", ec.message()));
        if (!fs::is_regular_file(st)) continue;
        if (keep_cache_file(it->path().filename(), keep)) continue;
        std::error_code rm;
        if (fs::remove(it->path(), rm)) ++deleted;
    }
    if (ec) return fail(fmt::format("Không thể đọc thư mục cache ảnh: {}", ec.message()));
    return deleted;
}

Result<MediaCleanupCounts> clean_unreferenced_media(Connection& db) {
    MediaCleanupCounts out;
    // No editor can pin a new picture (and then write its cache file) until
    // the rows and files are sorted out.
    Status cleaned;
    with_media_pins_frozen([&](const std::set<std::string>& pinned) {
        cleaned = [&]() -> Status {
            const std::string pinned_json = nlohmann::json(pinned).dump();
            out.media_assets_deleted = static_cast<std::uint64_t>(ZTRY(db.execute(
                "WITH refs(h) AS ("
                "  SELECT trim(image_hash) FROM catalog_items WHERE image_hash IS NOT NULL AND trim(image_hash) <> ''"
                "  UNION SELECT trim(image_hash) FROM quote_items WHERE image_hash IS NOT NULL AND trim(image_hash) <> '')"
                " DELETE FROM media_assets WHERE coalesce(trim(hash), '') NOT IN (SELECT h FROM refs)"
                " AND lower(coalesce(trim(hash), '')) NOT IN (SELECT value FROM json_each(?1))",
                pinned_json)));
            std::set<std::string> keep = ZTRY(referenced_media_hashes(db));
            keep.insert(pinned.begin(), pinned.end());
            // No data folder, or no cache folder yet: nothing to clean.
            if (auto data_dir = app_data_dir()) {
                const fs::path folder = *data_dir / "cache" / "media";
                std::error_code ec;
                if (fs::exists(fs::symlink_status(folder, ec)))
                    out.cache_files_deleted = ZTRY(clean_media_cache_folder(*data_dir, folder, keep));
            }
            return {};
        }();
    });
    ZTRY(cleaned);
    return out;
}

Result<DatabaseOptimizeSummary> optimize_database_and_clean_media(const SharedDatabase& shared, const Actor& actor) {
    if (!settings_permissions_for_role(actor.role).can_maintain_database) return fail(kOptimizeNotAllowedMessage);
    DatabaseToolGuard guard;
    if (!guard.held()) return fail(kDatabaseToolBusyMessage);
    // The rebuilt file is folded back whole only with no reader on it.
    ReadersPaused paused(shared.connection);
    auto db = ZTRY(lock_database(shared));
    DatabaseOptimizeSummary out;
    out.size_before_bytes = measured_size(shared, db.connection());

    const MediaCleanupCounts media = ZTRY(clean_unreferenced_media(db.connection()));
    out.media_assets_deleted = media.media_assets_deleted;
    out.cache_files_deleted = media.cache_files_deleted;
    ZTRY(db->exec("PRAGMA wal_checkpoint(TRUNCATE); VACUUM; PRAGMA optimize; PRAGMA wal_checkpoint(TRUNCATE);"));
    out.size_after_bytes = measured_size(shared, db.connection());
    return out;
}

}  // namespace zarem::db
