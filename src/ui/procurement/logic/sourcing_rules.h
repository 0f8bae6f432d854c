#pragma once
// The rules of the sourcing inbox and of its answer dialogs, free of widgets:
// the status chips, the search over a request, the grouping by quotation,
// the overdue rule, the request-for-quotation code and file name, what the
// answer dialogs start with, the expected margin of an answer and the
// vendor-quote list as it is compared and stored.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/business_records.h"
#include "models/json_columns.h"
#include "models/records.h"
#include "utils/search.h"

namespace zarem::ui::procurement {

// The status chips of the inbox, in their order.
enum class SourcingFilter : std::uint8_t { Pending = 0, Priced = 1, NoSource = 2, All = 3 };
inline constexpr std::uint8_t kSourcingFilterCount = 4;

// Whether a request of `status` shows under the chip `filter` (a value past
// the last chip reads as "all").
bool sourcing_filter_accepts(std::uint8_t filter, SourcingStatus status);

struct SourcingCounts {
    std::size_t pending = 0;
    std::size_t priced = 0;  // ready or priced
    std::size_t no_source = 0;
    std::size_t all = 0;
    std::size_t of(std::uint8_t filter) const;
};
SourcingCounts count_sourcing_statuses(std::span<const SourcingRequest> requests);

// The eight searched fields of a request, folded once.
PreparedSearchRow prepare_sourcing_search_row(const SourcingRequest& request);

// The next request from `pos` on that passes the chip and the query (a
// copy), advancing `pos` past it; none at the end.
std::optional<SourcingRequest> next_matching_sourcing_request(std::span<const SourcingRequest> requests,
                                                              std::size_t& pos, std::uint8_t filter,
                                                              std::string_view query);

inline constexpr std::string_view kStandaloneGroupPrefix = "__standalone__";
inline constexpr const char* kStandaloneGroupTitle = "Hỏi giá sản phẩm mới (Độc lập)";

// "__standalone__{id}" for a request without quotation, else the trimmed
// quotation code, else "BG-#{quote id}".
std::string sourcing_group_key(const SourcingRequest& request);
bool is_standalone_request(const SourcingRequest& request);

// One card of the inbox.
struct SourcingRequestGroup {
    std::string title;
    std::vector<SourcingRequest> requests;
    std::string earliest_needed_by;
    std::string requester;
    std::int64_t quote_id = 0;
    std::size_t pending_count = 0;
    bool is_standalone = false;
};

// A group by the positions of its requests in the list, so a large inbox is
// grouped without copying its rows.
struct SourcingGroupRows {
    std::string key;
    std::vector<std::size_t> rows;
};
// Groups in the order their key first appears, rows in list order.
std::vector<SourcingGroupRows> group_sourcing_rows(std::span<const SourcingRequest> requests,
                                                   std::span<const std::size_t> rows);
SourcingRequestGroup make_sourcing_group(const SourcingGroupRows& group, std::span<const SourcingRequest> requests);
// Every request grouped (the rows in list order).
std::vector<SourcingRequestGroup> group_sourcing_requests(std::span<const SourcingRequest> requests);

// Pending, needed by a date strictly before `today` ("YYYY-MM-DD").
bool sourcing_request_overdue(const SourcingRequest& request, std::string_view today);

// What the inbox draws, rebuilt only when the list, the chip or the search
// text changed since the last draw.
struct SourcingTabCache {
    std::uint64_t data_version = ~std::uint64_t{0};
    std::uint8_t filter = 0xFF;
    std::string query;
    std::vector<PreparedSearchRow> haystacks;
    SourcingCounts counts;
    std::vector<SourcingGroupRows> groups;
};
// Brings the cache up to date; true when something was rebuilt.
bool refresh_sourcing_tab_cache(SourcingTabCache& cache, std::span<const SourcingRequest> requests,
                                std::uint64_t data_version, std::uint8_t filter, std::string_view query);

// A new list with its search rows folded by the load (ignored unless there
// is one per request): only the counts are taken here, the groups follow at
// the next refresh.
void adopt_sourcing_haystacks(SourcingTabCache& cache, std::span<const SourcingRequest> requests,
                              std::vector<PreparedSearchRow> haystacks, std::uint64_t data_version);

// The request-for-quotation code of a group: "RFQ-HANG-MOI" for new-product
// requests, else the group's title.
std::string sourcing_rfq_code(const SourcingRequestGroup& group);
// "RFQ-NCC-{code}.xlsx" with every character but an ASCII letter, digit or
// "_" turned into "-", and "-" trimmed from both ends.
std::string sourcing_rfq_file_name(std::string_view code);

// A money input's first text: the amount grouped from 1 up, else empty.
std::string money_input_text(std::int64_t amount);
// The unit input's first text: the trimmed unit, else "Cái".
std::string unit_input_text(std::string_view unit);
// What Sales wrote on a request nobody has answered yet.
std::optional<std::string> sales_spec_note_of(const SourcingRequest& request);
// The answer a dialog starts with: no source stays no source, anything else
// is priced.
SourcingStatus initial_response_status(SourcingStatus status);

inline constexpr const char* kStandaloneNotePlaceholder =
    "Để trống để giữ nguyên thông số Sales, hoặc nhập điều kiện giao hàng, CO/CQ (KHÔNG ghi tên NCC/giá vốn)...";
inline constexpr const char* kPublicNotePlaceholder =
    "Điều kiện giao hàng, CO/CQ, lưu ý gửi Sales (KHÔNG ghi tên NCC hay giá vốn)...";
struct PublicNotePrefill {
    std::string placeholder;
    std::string text;
};
PublicNotePrefill public_note_prefill(const SourcingRequest& request);

// Typing a supplier name other than the picked one's forgets the pick.
std::optional<std::int64_t> supplier_id_after_typing(std::optional<std::int64_t> supplier_id,
                                                     std::string_view chosen_name, std::string_view typed_trimmed);

// Profit and margin on the selling price, shown while cost and suggested
// price are both above 0; the warning when the floor is set below cost.
struct SourcingFigures {
    bool shown = false;
    std::int64_t profit = 0;
    double margin_percent = 0.0;
    bool floor_below_cost = false;
};
SourcingFigures sourcing_response_figures(std::int64_t cost, std::int64_t suggested, std::int64_t floor);

// The supplier a quote names: the first whose trimmed, lower-cased company
// name equals the lower-cased name, else the first whose name does.
std::optional<std::int64_t> match_supplier_by_name(std::span<const Supplier> suppliers, std::string_view name);

// The lowest positive unit cost among the quotes; none without one.
std::optional<std::int64_t> best_vendor_quote_cost(std::span<const VendorQuoteOption> quotes);
bool is_best_vendor_quote(const VendorQuoteOption& quote, std::optional<std::int64_t> best);

// The quotes as stored: a row with no name, no supplier, no positive cost
// and no reference is dropped; the others trimmed, costs not below 0.
std::vector<VendorQuoteOption> cleaned_vendor_quotes(std::span<const VendorQuoteOption> quotes);
std::string vendor_quotes_json_of(std::span<const VendorQuoteOption> quotes);

// A submit refusal of the two-layer answer, in the order they are checked;
// none when the answer may be saved.
inline constexpr const char* kValidityDateMessage =
    "Hạn hiệu lực giá NCC phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD (VD: 31/12/2026).";
inline constexpr const char* kNeedPriceMessage = "Vui lòng nhập Giá vốn hoặc Giá bán đề xuất lớn hơn 0.";
inline constexpr const char* kBelowFloorMessage = "Giá bán đề xuất không nên thấp hơn Giá sàn.";
inline constexpr const char* kNoSourceNoteMessage =
    "Vui lòng nhập ghi chú công khai nêu lý do không tìm được nguồn cung để Sales thông báo khách.";
inline constexpr const char* kAddQuoteMessage =
    "Vui lòng nhập Tên NCC và Đơn giá vốn (> 0) khi thêm dòng so sánh chào giá.";
struct TwoLayerCheck {
    SourcingStatus status = SourcingStatus::Priced;
    std::string validity_text;  // as typed
    std::int64_t cost = 0;
    std::int64_t suggested = 0;
    std::int64_t floor = 0;
    std::string public_note;  // trimmed
};
// The validity date as "YYYY-MM-DD" (empty when blank), or the refusal.
Result<std::string> check_two_layer_answer(const TwoLayerCheck& check);

// The completion text of a good save.
std::string two_layer_success_message(std::string_view item_name, bool standalone, bool catalog_sent,
                                      bool cloud_synced);

}  // namespace zarem::ui::procurement
