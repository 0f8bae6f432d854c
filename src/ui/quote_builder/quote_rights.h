#pragma once
// Who may change the open quotation and when, decided in one place, and the
// one save operation of the builder: `change_quote_status` checks the rights,
// the locks, the target status and the typed line values, then hands copies
// to the background save (quote_tasks.h) and applies what comes back.
//
// The rules are plain functions over records; the view operations at the end
// are the thin glue that reads the view, shows the refusal and starts the job.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/session.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "ui/quote_builder/quote_tasks.h"

namespace zarem::ui::quote_builder {

class QuotesView;

// Refusals of a save, in the order they are checked.
inline constexpr const char* kNoEditRightFormat = "Vai trò {} không có quyền chỉnh sửa hoặc lưu báo giá.";
inline constexpr const char* kOtherSalesQuoteMessage =
    "Bạn không thể sửa báo giá do Sales khác lập. Vui lòng bấm \"Nhân bản\" để tạo phiên bản riêng.";
inline constexpr const char* kLockedStatusMessage =
    "Báo giá ở trạng thái Đã gửi / Đã duyệt / Đã thay thế đã khóa sửa trực tiếp. Vui lòng bấm \"Tạo "
    "phiên bản mới (.N)\".";
inline constexpr const char* kPendingApprovalLockMessage =
    "Báo giá đang ở trạng thái Chờ duyệt giá — tạm khóa chỉnh sửa cho đến khi Quản lý duyệt hoặc trả "
    "về Nháp.";
inline constexpr const char* kSalesCannotApproveMessage =
    "Kinh doanh không thể chuyển trực tiếp báo giá sang Đã duyệt. Vui lòng dùng \"Chốt Đơn hàng "
    "(SO)\" hoặc để Quản lý/Admin duyệt.";
inline constexpr const char* kInvalidQtyFormat = "Dòng #{} có số lượng không hợp lệ";
inline constexpr const char* kInvalidPriceFormat = "Dòng #{} có đơn giá không hợp lệ";
inline constexpr const char* kMissingQuoteCodeMessage = "Vui lòng nhập Mã báo giá trước khi lưu.";

// ---------------------------------------------------------------------------
// Rules

// The statuses a role may pick by hand: none without the edit right; draft,
// sent, negotiating and rejected with it; approved only with the approval
// right; pending approval, expired and superseded never.
bool role_may_set_quote_status(UserRole role, QuoteStatus status);

// "Vai trò Kinh doanh không có quyền ..." with the role's label.
std::string no_edit_right_message(UserRole role);

// The first reason the role may not save this quotation: no edit right,
// another Sales user's, a stored quotation sent, approved or superseded, a
// stored quotation waiting for approval that the role cannot approve. None
// when `can_edit_open_quote` holds. The save job asks it again of the stored row.
std::optional<std::string> quote_edit_refusal(UserRole role, std::int64_t quote_id,
                                              std::optional<QuoteStatus> saved_status,
                                              std::string_view created_by_id,
                                              std::string_view user_id);

// The checks of a save before the typed values: the edit refusals, then the
// target approved for a role that may not set it, then a rejection without
// a reason, which asks for the reason instead of saving.
struct StatusChangeGate {
    enum class Kind : std::uint8_t { Proceed = 0, Refused = 1, AskLostReason = 2 };
    Kind kind = Kind::Proceed;
    std::string message;  // Refused only
    bool operator==(const StatusChangeGate&) const = default;
};
StatusChangeGate check_quote_status_change(UserRole role, const Quote& quote,
                                           std::optional<QuoteStatus> saved_status,
                                           std::string_view user_id, QuoteStatus target);

// Sent, negotiating and approved put prices in front of the customer.
bool quote_status_needs_price_review(QuoteStatus target);

struct QuoteSaveFlags {
    bool pricing_check = false;  // a price-sensitive target for a role that cannot approve
    bool redact = false;         // the role may not see costs
    bool cloud_submit = false;   // the send action
    bool assign_code = false;    // the direct sales order's fresh quotation
    bool operator==(const QuoteSaveFlags&) const = default;
};
QuoteSaveFlags quote_save_flags(UserRole role, QuoteStatus target, bool send, bool direct_order);

// The trimmed name, else the trimmed e-mail, else the role's label.
std::string current_user_display_name(std::string_view name, std::string_view email, UserRole role);
// Online mode with a signed-in user.
bool cloud_signed_in_online(const cloud::CloudSession& session);
// The trimmed name; else the session's full name when signed in online; else "local".
std::string actor_name_or_local(std::string_view name, const cloud::CloudSession& session);
// A quotation without an owner takes the user (and his name when it has none).
void ensure_quote_sales_owner(Quote& quote, std::string_view user_id, std::string_view user_name);

// ---------------------------------------------------------------------------
// The view's side

void ensure_quote_sales_owner(QuotesView& view, std::string_view user_id, std::string_view user_name);

// The status picker: stores the picked status in the open quotation (and
// marks it changed) when the quotation may be edited, the role may set that
// status and it is a different one. Nothing is saved.
void pick_quote_status(QuotesView& view, QuoteStatus status);

// The builder's save with a target status: the checks in order, each
// refusal one warning; then the background save (`busy` and `saving` set,
// the inputs read-only until it returns).
void change_quote_status(QuotesView& view, QuoteStatus target, bool send, bool direct_order);
void request_quote_status_change(QuotesView& view, QuoteStatus target, bool send);
// The plain save: the status the picker holds, no send.
void apply_selected_quote_status(QuotesView& view);

// Starts the background save of a prepared input and applies its result
// (save_quote_task.cpp).
void start_quote_save(QuotesView& view, SaveQuoteInput input);

// Approves the price exception of a quotation (the open one from the
// builder's banner, any from the list's row action).
void approve_open_quote_price_exception(QuotesView& view, std::int64_t quote_id,
                                        std::string label, bool shown_in_builder);

// The header and line inputs are read-only exactly while a save runs, so
// nothing typed meanwhile is lost when the stored quotation comes back.
void sync_builder_inputs_read_only(QuotesView& view);

}  // namespace zarem::ui::quote_builder
