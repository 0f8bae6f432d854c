#pragma once
// The header bar of the quotation editor: on the left the open quotation's
// name, version, status and state badges; on the right every action on the
// quotation as a whole (approve or return a quotation waiting for price
// approval, convert it into a sales order, export, save, save and send) and
// a menu of further actions (new version, copy, compare versions, set
// status, reject).
//
// Which actions are offered, enabled and highlighted is decided by
// `build_header_model`, a plain function of the view, so every rule is
// tested without a window; the actions themselves run elsewhere (saving,
// approval, versions and copies in the builder's operations, exports in the
// export module, the dialogs behind the builder's openers).
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/codes.h"
#include "models/quote_records.h"
#include "ui/quote_builder/helpers.h"

class QToolButton;

namespace zarem::ui {
class FlowLayout;
}

namespace zarem::ui::quote_builder {

class QuotesView;

// ---------------------------------------------------------------------------
// Derived values

// Saved, and stored as sent, approved or superseded.
bool builder_quote_locked(std::int64_t quote_id, std::optional<QuoteStatus> saved_status);
// The quotation has lines and none has anything left to order.
bool quote_fully_ordered(std::span<const QuoteItem> lines, const OrderedQtyMap& ordered);
// The typed validity lies before today; never for rejected or superseded,
// nor for an approved quotation that is fully ordered.
bool builder_quote_expired(std::string_view valid_until_text, QuoteStatus status, bool fully_ordered,
                           std::string_view today);
// Saved, with a code, and at least two loaded rows carry the same trimmed code.
bool quote_has_versions(const Quote& quote, std::span<const Quote> quote_rows);
// The two versions to compare (left, right): the one before the open one and
// the open one; the first two when the open one is the first; the last two
// when it is not among them. None with fewer than two versions.
std::optional<std::pair<std::int64_t, std::int64_t>> version_compare_pair(const Quote& quote,
                                                                          std::span<const Quote> quote_rows);
inline constexpr const char* kNeedTwoVersionsMessage = "Cần ít nhất 2 phiên bản cùng mã báo giá để so sánh.";

// "Lý do: <reason>", cut to its first 32 characters and "…" when longer.
std::string lost_reason_badge_text(std::string_view reason);

// The statuses the picker offers: draft, negotiating, approved in that
// order, without the current one and those the role may not set.
std::vector<QuoteStatus> status_menu_choices(UserRole role, QuoteStatus current);

// A seller's quotation whose prices nobody approved, with a line that has
// no cost to check its margin with, on a copy that holds the costs: the
// conversion would refuse it.
inline constexpr const char* kSalesConversionNeedsApproval =
    "Báo giá chưa được Quản lý/Admin duyệt giá bán. Vui lòng gửi Quản lý/Admin duyệt ngoại lệ giá trước khi chốt "
    "Đơn hàng (SO).";
// The price refusal of a conversion for the role, judged as the conversion
// judges it (`conversion_price_gate`): on a copy without costs (a Sales
// user's Online file) by the quotation's status and approval, which carry
// the server's review; else by the lines' costs. None when prices stop
// nothing.
std::optional<std::string> conversion_price_refusal(UserRole role, const Quote& quote,
                                                    std::span<const QuoteItem> lines, bool copy_holds_costs);
// Whether a refusal is one of the price refusals above (said after the others).
bool is_conversion_price_refusal(std::string_view refusal);

// The refusal of the convert action, checked before the dialog opens:
// the role, a saved quotation with lines, no unsaved edits, a validity not
// passed, something left to order, a seller's prices approved or reviewed.
// None when the dialog may open.
std::optional<std::string> convert_refusal(UserRole role, const Quote& quote,
                                           std::span<const QuoteItem> lines, const OrderedQtyMap& ordered,
                                           bool dirty, std::string_view today, bool copy_holds_costs = true);

// ---------------------------------------------------------------------------
// The header's model

enum class HeaderMenuItem : std::uint8_t { NewVersion, Copy, Compare, Separator, SetStatus, Reject };

struct HeaderMenuEntry {
    HeaderMenuItem item = HeaderMenuItem::Separator;
    std::string label;
    QuoteStatus status = QuoteStatus::Draft;  // SetStatus only
    bool disabled = false;
    bool danger = false;
    bool operator==(const HeaderMenuEntry&) const = default;
};

struct HeaderModel {
    // Left side.
    std::string title;         // weight 600
    std::string version_text;  // ".2"
    QuoteStatus status = QuoteStatus::Draft;
    std::optional<std::string> expired_badge;   // "Hết hiệu lực (31/01/2026)"
    std::optional<std::string> overdue_badge;   // "Quá hạn PH (31/01/2026)"
    std::optional<std::string> approved_badge;  // "Duyệt giá: Tên"
    std::optional<std::string> lost_reason_badge;
    bool inventory_deducted = false;             // "Đã trừ kho"
    std::optional<std::string> read_only_badge;  // info tone
    std::optional<std::string> state_badge;      // warning tone
    bool show_unsaved = false;                   // "• Chưa lưu"
    bool show_reload = false;                    // "reload-quote-from-db"
    // Right side.
    bool show_approve = false;  // "approve-margin-btn" and "return-draft-btn"
    bool show_convert = false;
    std::string convert_label;
    std::string convert_tooltip;
    bool convert_disabled = false;
    bool convert_primary = false;
    bool show_save = false;  // "save-send-quote" and "save-quote"
    std::string save_label;
    bool save_primary = false;
    bool busy = false;                  // every action disabled
    std::vector<HeaderMenuEntry> menu;  // empty: no "builder-more-actions"
    bool operator==(const HeaderModel&) const = default;
};

HeaderModel build_header_model(const QuotesView& view);

// ---------------------------------------------------------------------------
// Actions

void save_and_send_quote(QuotesView& view);
void save_quote_keep_status(QuotesView& view);
void open_quote_action(QuotesView& view);
void approve_price_exception_from_header(QuotesView& view);
void open_return_draft_from_header(QuotesView& view);
void convert_quote_from_header(QuotesView& view);
void compare_quote_versions(QuotesView& view);
void run_header_menu_entry(QuotesView& view, const HeaderMenuEntry& entry);

// ---------------------------------------------------------------------------
// The widget

class BuilderHeaderBar : public QWidget {
    Q_OBJECT
public:
    BuilderHeaderBar(QuotesView& view, QWidget* parent = nullptr);
    void apply(const HeaderModel& model);
    const HeaderModel& model() const { return shown_; }
    void invalidate() { valid_ = false; }
    // The code as the quotation opened or was last saved: the title is never
    // wider than it (or "Báo giá mới"), so a code typed longer is cut with
    // "…" instead of sending the badges and actions onto another line.
    void keep_title_room(const std::string& title);

private:
    QuotesView& view_;
    std::string title_room_;
    // The code and its badges on the left, the actions on the right; the
    // actions go under them when the bar is narrower than both.
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    FlowLayout* left_row_ = nullptr;
    FlowLayout* right_row_ = nullptr;
    // Made once and moved between refreshes: its menu may be the one whose
    // item started the export that caused the refresh.
    QToolButton* export_dropdown_ = nullptr;
    HeaderModel shown_;
    bool valid_ = false;
};

BuilderHeaderBar* render_builder_header(QuotesView& view, QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
