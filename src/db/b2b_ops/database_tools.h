#pragma once
// The settings screen's file tools for the attached database: a backup into
// a file the user chose, a restore from a backup file (with a safety copy of
// the live data taken first), and the merge of other data files. Each takes
// the path of the attached file as the user saw it when confirming and
// refuses when another file is attached by the time it holds the lock.
#include <chrono>
#include <expected>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/b2b_ops/merge/merge.h"
#include "models/actor.h"
#include "models/result.h"

namespace zarem::db {

inline constexpr const char* kBackupNotAllowedMessage = "Tài khoản hiện tại không có quyền sao lưu cơ sở dữ liệu.";
inline constexpr const char* kRestoreNotAllowedMessage = "Chỉ Admin mới có quyền khôi phục cơ sở dữ liệu.";
inline constexpr const char* kAttachedFileChangedMessage = "Tệp cơ sở dữ liệu đang mở đã thay đổi. Vui lòng thử lại.";
inline constexpr const char* kOptimizeNotAllowedMessage = "Tài khoản hiện tại không có quyền tối ưu cơ sở dữ liệu.";
inline constexpr const char* kDatabaseToolBusyMessage = "Đang có một tác vụ cơ sở dữ liệu khác chạy. Vui lòng đợi.";

// How long a copy waits for writers of the source to let go, in total.
inline constexpr std::chrono::milliseconds kBackupWaitLimit{30'000};

// Refuses `chosen` when it names one of `protected_files` or a "-wal",
// "-shm" or "-journal" companion of one: "Không thể {label} trực tiếp với
// tệp cơ sở dữ liệu đang mở ({chosen}). Vui lòng chọn tệp khác.". Paths
// compare canonically and case-sensitively; a file not yet there is
// compared through its canonical folder.
Status ensure_not_open_database_file(const std::vector<std::filesystem::path>& protected_files,
                                     const std::filesystem::path& chosen, std::string_view label);

// The attached file and both modes' files, none of which a tool may
// overwrite or read as a foreign file.
std::vector<std::filesystem::path> database_files_to_protect(const std::optional<std::filesystem::path>& attached);

// Copies the whole attached database into `target` with SQLite's online
// backup (100 pages a step, pausing 10 ms while writers hold the source,
// giving up after kBackupWaitLimit), through a temporary file beside the
// target and a rename, so the target is either the old file or a complete
// copy. Admin and Manager.
Result<std::filesystem::path> backup_database_to_file(const SharedDatabase& shared, const Actor& actor,
                                                      const std::optional<std::filesystem::path>& path_at_confirm,
                                                      const std::filesystem::path& target);

struct RestoreOutcome {
    std::filesystem::path safety_copy;
};

// Why a restore failed, and whether the live data ended changed all the
// same (the safety copy could not be put back).
struct RestoreFailure {
    Error error;
    bool content_changed = false;
};

// Replaces the content of the attached database with the backup file's.
// The file is read through a read-only, immutable connection and must pass
// the integrity and foreign key checks (within `budget`), hold the five core
// tables and only tables, triggers and views this program knows, with no
// generated column. Its data is then made ready in a file of its own (the
// live file's page size, none of the file's triggers or views but the
// program's own, the current schema, both checks again), so a refusal up to
// here leaves the live file as it was. The live data is then copied into
// "backups/pre_restore_<yyyyMMdd_HHmmss>.db" of the data folder; when the
// copy in, the schema step, the checks of the live file or the stock repair
// fail, that copy is put back. Admin only.
std::expected<RestoreOutcome, RestoreFailure> restore_database_from_file(
    const SharedDatabase& shared, const Actor& actor, const std::optional<std::filesystem::path>& path_at_confirm,
    const std::filesystem::path& source, std::chrono::milliseconds budget = kMergeSourceTimeBudget);

// What a backup file holds, read with every check the restore makes
// before it writes: the confirmation asks with this, so a file that would
// be refused is refused before anyone is asked to agree to it.
struct RestoreFileContents {
    std::string company_name;
    std::int64_t customers = 0;
    std::int64_t quotes = 0;  // quotation codes, not versions
    std::int64_t catalog_items = 0;
    std::int64_t sales_orders = 0;
};
Result<RestoreFileContents> read_restore_file(const Actor& actor,
                                              const std::optional<std::filesystem::path>& path_at_confirm,
                                              const std::filesystem::path& source,
                                              std::chrono::milliseconds budget = kMergeSourceTimeBudget);

// "Công ty … · 1.234 khách hàng · 56 báo giá · 7.890 vật tư · 12 đơn hàng (SO)"
std::string restore_file_contents_text(const RestoreFileContents& contents);

struct MergeRun {
    DataFileImportSummary summary;
    std::vector<std::filesystem::path> merged;  // files merged, in order
    std::optional<Error> error;                 // the failure that stopped the run
};

// Merges the files one after another (each in its own transaction); the
// first failure stops the run, the files before it stay merged.
MergeRun merge_database_files(const SharedDatabase& shared, const Actor& actor,
                              const std::optional<std::filesystem::path>& path_at_confirm,
                              const std::vector<std::filesystem::path>& files);

struct DatabaseOptimizeSummary {
    std::uint64_t media_assets_deleted = 0;
    std::uint64_t cache_files_deleted = 0;
    std::uint64_t size_before_bytes = 0;
    std::uint64_t size_after_bytes = 0;
};

struct MediaCleanupCounts {
    std::uint64_t media_assets_deleted = 0;
    std::uint64_t cache_files_deleted = 0;
};

// The media part of the optimise: the rows nothing refers to, then the cache
// files of the data folder's "cache/media" no reference or pin keeps. The
// caller holds the connection lock.
Result<MediaCleanupCounts> clean_unreferenced_media(Connection& db);

// "Đã tối ưu DB: xóa {} ảnh thừa, dọn {} file cache, dung lượng {} → {}."
std::string database_optimize_summary_text(const DatabaseOptimizeSummary& summary);

// Removes the media rows nothing refers to (catalog items, quotation lines,
// or a picture an open editor has pinned), the cache files of pictures no
// row refers to, then checkpoints, compacts and re-analyses the database.
// All of it under the connection lock, so no new picture can appear in
// between. What a failed later step leaves is what the earlier steps did.
// Admin and Manager.
Result<DatabaseOptimizeSummary> optimize_database_and_clean_media(const SharedDatabase& shared, const Actor& actor);

// The media cache folder's image files whose hash (the file stem, or the
// stem after "img_") is not in `keep` (trimmed, ASCII lower case) are
// deleted; sub-folders, links and other files stay. Returns how many went.
// Fails with "Không thể đọc thư mục cache ảnh: {}" when the folder cannot be
// listed. A folder that is a link, or that does not lie inside `data_dir`,
// is left alone (0).
Result<std::uint64_t> clean_media_cache_folder(const std::filesystem::path& data_dir,
                                               const std::filesystem::path& folder,
                                               const std::set<std::string>& keep);

}  // namespace zarem::db
