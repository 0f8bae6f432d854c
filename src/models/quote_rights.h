#pragma once
// Who may change a quotation and when: plain rules over the quotation's
// stored status, its creator and the acting role. The builder asks them
// before it starts a save, and the save operation asks them again of the
// stored row inside its transaction, so both give the same answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/codes.h"
#include "models/quote_records.h"

namespace zarem {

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

// A Sales viewer looking at a quotation another user created (creator
// compared trimmed, ASCII case ignored; a quotation without creator is no
// one's).
bool quote_owned_by_other_sales(UserRole role, std::string_view created_by_id,
                                std::string_view user_id);
// A stored quotation waiting for price approval, seen by a role that cannot approve.
bool quote_locked_pending_approval(UserRole role, std::int64_t quote_id,
                                   std::optional<QuoteStatus> saved_status);
// The one rule: the role edits quotations, the quotation is not another Sales
// user's, a stored quotation is not sent, approved or superseded, and it is
// not locked waiting for approval. An unsaved quotation is never locked by
// its status.
bool can_edit_open_quote(UserRole role, std::int64_t quote_id,
                         std::optional<QuoteStatus> saved_status, std::string_view created_by_id,
                         std::string_view user_id);

// The statuses a role may pick by hand: none without the edit right; draft,
// sent, negotiating and rejected with it; approved only with the approval
// right; pending approval, expired and superseded never.
bool role_may_set_quote_status(UserRole role, QuoteStatus status);

// "Vai trò Kinh doanh không có quyền ..." with the role's label.
std::string no_edit_right_message(UserRole role);

// The first reason the role may not save this quotation: no edit right,
// another Sales user's, a stored quotation sent, approved or superseded, a
// stored quotation waiting for approval that the role cannot approve. None
// when `can_edit_open_quote` holds. The save asks it again of the stored row.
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

// How a status move is asked for: the row saved with a new status (the
// builder, a plain write of the cloud row), one of the approval
// procedure's actions, or an order naming the quotation.
enum class QuoteMovePath : std::uint8_t { Edit = 0, Submit = 1, Approve = 2, Reject = 3, ReturnDraft = 4, Convert = 5 };

// Whether `role` may move a stored quotation from `from` to `to` by `path`;
// `live_order`: a live (not cancelled) order names a version of its code.
// A converted quotation (approved, or superseded by the version that was)
// moves by no path while that order stands. The server applies the same
// table (tests/cases/quote_status_moves.json). A move to the same status is
// no move and always allowed.
bool quote_status_move_allowed(UserRole role, QuoteStatus from, QuoteStatus to, bool live_order, QuoteMovePath path);
inline constexpr const char* kConvertedQuoteLockedMessage =
    "Báo giá đã chốt thành Đơn hàng (SO) đang hiệu lực — không thể đổi trạng thái hay sửa chi tiết. Vui lòng "
    "hủy đơn hàng trước hoặc bấm \"Tạo phiên bản mới (.N)\".";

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

// What decides, as far as prices go, whether a role may turn a quotation
// into an order. Only the server holds the costs of an Online copy: a Sales
// user's Online file has none, so its own check would find every line
// without cost and refuse everything. There the quotation's status and its
// approval carry the server's verdict.
enum class ConversionPriceGate : std::uint8_t {
    None = 0,            // no gate: a role that approves prices, or prices a Manager approved Online
    LocalCheck = 1,      // this copy holds the costs: its own pricing check decides
    ServerReviewed = 2,  // sent (or converted) Online: the server's review let its prices through
    NeedsReview = 3,     // Online and never reviewed: it must be sent for the server's review first
};
ConversionPriceGate conversion_price_gate(UserRole role, QuoteStatus status, bool price_approved,
                                          bool copy_holds_costs);
inline constexpr const char* kSalesConversionNeedsReviewMessage =
    "Báo giá chưa được Cloud kiểm tra chính sách giá. Vui lòng bấm \"Lưu & Gửi khách\" (hoặc gửi Quản lý/Admin "
    "duyệt ngoại lệ giá) trước khi chốt Đơn hàng (SO).";

// The trimmed name, else the trimmed e-mail, else the role's label.
std::string current_user_display_name(std::string_view name, std::string_view email, UserRole role);

// A quotation without an owner takes the user (and his name when it has none).
void ensure_quote_sales_owner(Quote& quote, std::string_view user_id, std::string_view user_name);

}  // namespace zarem
