#pragma once
// Merging another data file of this program (an Offline "rovuda.db" or an
// Online working copy, of this or an older schema) into the attached
// database. Local rows are never overwritten: a source row the local
// database already holds, recognised by its table's natural key, is only
// linked to it; every other row is inserted with a new local id and its
// references translated from the source's ids to the local ones. One file is
// one transaction; the source file itself is never changed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "models/result.h"

namespace zarem::db {

inline constexpr const char* kMergeNotAllowedMessage = "Chỉ Admin mới có quyền gộp cơ sở dữ liệu.";
inline constexpr const char* kMergeSourceMissingMessage = "File dữ liệu nguồn không tồn tại";
inline constexpr const char* kMergeTargetChangedMessage = "Tệp cơ sở dữ liệu đang mở đã thay đổi. Vui lòng thử lại.";

struct DataFileImportSummary {
    // The thirteen counts the user is shown, in this order.
    std::uint64_t customers_added = 0;
    std::uint64_t customers_matched = 0;
    std::uint64_t catalog_items_added = 0;
    std::uint64_t catalog_items_skipped = 0;
    std::uint64_t quotes_added = 0;
    std::uint64_t quotes_skipped = 0;
    std::uint64_t suppliers_added = 0;
    std::uint64_t sourcing_requests_added = 0;
    std::uint64_t sales_orders_added = 0;
    std::uint64_t purchase_orders_added = 0;
    std::uint64_t delivery_notes_added = 0;
    std::uint64_t payment_records_added = 0;
    std::uint64_t rma_tickets_added = 0;

    // Pictures left out because their data does not hash to their key or is
    // not a picture of a kind the program shows.
    std::uint64_t media_assets_skipped = 0;
    // Documents whose code was taken here by another partner's document and
    // that were therefore added under a fresh local code (also counted among
    // the added documents above).
    std::uint64_t documents_renamed = 0;
    // Set when the data was merged but the stock reservations of the open
    // orders could not be brought up to date afterwards.
    std::string repair_warning;

    // Sums the counts; warnings are kept, one per line.
    DataFileImportSummary& operator+=(const DataFileImportSummary& other);
    bool operator==(const DataFileImportSummary&) const = default;
};

// Merges one file under the connection lock (Admin only). Refuses, before
// anything is written: a missing file, the attached database itself, a file
// that is not an SQLite database, a file whose log beside it still holds
// changes (it is in use or was not closed), and a file without the
// customers, catalog_items, quotes and quote_items tables. A failure of the
// merge itself rolls the whole file back. When only the stock repair after
// the commit fails, the merge stands and `repair_warning` says so. The source
// is outside input: a file whose read tables are views, virtual tables or
// have generated columns is refused before any step, its reading is bounded
// by `budget`, and every error text is valid UTF-8 of bounded length.
inline constexpr std::chrono::seconds kMergeSourceTimeBudget{600};
Result<DataFileImportSummary> import_data_from_database_file(
    const SharedDatabase& shared, const zarem::Actor& actor, const std::filesystem::path& path,
    std::chrono::milliseconds budget = kMergeSourceTimeBudget);

// The same, refused under the lock when the attached file is no longer
// `expected_attached` (the file the user confirmed the merge for).
Result<DataFileImportSummary> import_data_from_database_file(const SharedDatabase& shared,
                                                             const zarem::Actor& actor,
                                                             const std::filesystem::path& path,
                                                             const std::optional<std::filesystem::path>& expected_attached);

// "Đã gộp dữ liệu: +… khách hàng (khớp …), …" with the later counts that are
// not zero, ending with a full stop.
std::string data_file_import_summary_text(const DataFileImportSummary& summary);

// What the user should know beyond the counts: renamed documents, skipped
// pictures and the repair warning, one text each; empty when nothing.
std::vector<std::string> data_file_import_notes(const DataFileImportSummary& summary);

}  // namespace zarem::db
