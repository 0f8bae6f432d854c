#pragma once
// The rules of the batch answer of a group: which lines start ticked, the
// margin chips and the group margin, and the answers built from the lines
// and the group's common supplier, validity and note.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/b2b_ops/sourcing_requests.h"
#include "models/business_records.h"
#include "models/result.h"
#include "utils/import_table.h"
#include "utils/sourcing_price_import.h"

namespace zarem::ui::procurement {

// Pending lines only, or every line when none is pending.
std::vector<bool> initial_batch_selection(const std::vector<SourcingRequest>& requests);

// A line chip: suggested price and floor (markup - 5 from 11 up, else 5),
// each from the truncated marked-up cost rounded half up to whole thousands.
std::pair<std::int64_t, std::int64_t> apply_batch_line_markup(std::int64_t cost, int percent);
// The cost marked up by `percent`, truncated, rounded half up to thousands.
std::int64_t thousand_rounded_markup(std::int64_t cost, int percent);

// "Tính đồng loạt": the suggested percent (blank 20) and the floor percent
// (blank 10, never above the suggested one), each a whole number from 0 to
// 500. Anything else is refused with its box's caption rather than guessed:
// a markup nobody typed must not reach every line's price.
inline constexpr int kGroupMarkupMaxPercent = 500;
inline constexpr const char* kGroupSuggestedMarkupLabel = "Đề xuất %";
inline constexpr const char* kGroupFloorMarkupLabel = "Sàn %";
Result<std::pair<int, int>> group_markup_percents(std::string_view suggested_text, std::string_view floor_text);
// A group chip: the chip's percent and its floor percent.
std::pair<int, int> group_chip_percents(int percent);

inline constexpr const char* kBatchValidityMessage = "Ngày hiệu lực giá phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.";
inline constexpr const char* kBatchNothingSelectedMessage = "Vui lòng chọn ít nhất 1 dòng để trả giá.";
inline constexpr const char* kBatchNoCostNotice = "Chưa có dòng nào được nhập Giá vốn > 0 để tính biên hàng loạt.";
std::string batch_markup_notice(int suggested_percent, int floor_percent, std::size_t lines);

// One line as the dialog holds it.
struct BatchLineInput {
    SourcingRequest request;
    bool selected = false;
    bool no_source = false;
    std::string sku, unit, cost, suggested, floor, lead_time;  // as typed
};
struct BatchCommonInput {
    std::optional<std::int64_t> supplier_id;
    std::string supplier_name;  // as typed
    std::string validity;       // as typed
    std::string public_note;    // as typed
    bool update_catalog = true;
};
// The answers of the ticked lines in order, or the first refusal.
Result<std::vector<b2b::BatchSourcingAnswer>> build_batch_sourcing_answers(const BatchCommonInput& common,
                                                                            const std::vector<BatchLineInput>& lines);

// The sheet of a supplier's reply with the most matched rows (the later one
// on a tie); none when no sheet matches any request.
std::optional<SourcingPriceImport> best_price_sheet(const std::vector<SourcingRequest>& requests,
                                                    const std::vector<ImportTable>& sheets);
inline constexpr const char* kPasteNoMatchMessage = "Không khớp được dòng nào từ dữ liệu dán.";
inline constexpr const char* kImportNoMatchMessage =
    "Không khớp được dòng nào từ tệp giá NCC (cần có cột Mã dòng SR#, Mã SKU hoặc Tên hàng kèm Đơn giá NCC).";

// The rows of a price sheet or paste whose price could not be read, each by
// row and cell; `filled` lines were filled from the rest.
std::string price_refusals_text(std::size_t filled, std::size_t total, std::span<const ImportRefusal> refused);


std::string batch_success_message(std::size_t stored, std::string_view title);

}  // namespace zarem::ui::procurement
