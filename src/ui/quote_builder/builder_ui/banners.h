#pragma once
// The builder's column of banners: short callouts between the header and
// the customer card that say, before the user acts, why the open quotation
// cannot or should not go further as it stands (the manager's feedback, the
// customer's debt, supplier prices ending before the quotation, an overdue
// answer, lines that block the sales order, an expired quotation, the
// pricing-policy gate, someone else's or a locked quotation, the reason of a
// lost quotation, the record of an approved price exception).
//
// The banners are computed from the view on every frame by a plain function
// (`build_builder_banners`), so every rule is tested on records; the widget
// only draws the list and rebuilds when it changed.
//
// Also here: the read-only badge, the warning badge and the sourcing status
// badge that the header and the lists share, and the readiness predicates
// the header uses as well. Typed header dates are read as the quote list
// reads dates (`normalize_list_date`).
#include <QWidget>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/quote_records.h"
#include "ui/quote_builder/helpers.h"

class QVBoxLayout;

namespace zarem::ui::quote_builder {

class QuotesView;

// ---------------------------------------------------------------------------
// Shared badges

// "Chế độ chỉ xem (Kế toán & Công nợ)", "Chế độ chỉ xem (Mua hàng & Kho)",
// "Chế độ chỉ xem" for any other role.
std::string read_only_badge_text(UserRole role);
// The info badge with that text ("read-only-badge").
QWidget* render_read_only_badge(UserRole role, QWidget* parent = nullptr);
// A badge in the warning tone.
QWidget* warning_badge(const QString& text, QWidget* parent = nullptr);
// Ready neutral, waiting for purchasing warning, priced success, no source danger.
BadgeTone sourcing_status_tone(SourcingStatus status);
// The status label in a dot badge of that tone.
QWidget* render_sourcing_status_badge(SourcingStatus status, QWidget* parent = nullptr);

// ---------------------------------------------------------------------------
// Dates and readiness

// The quote list's date rules (list/quote_list.h), declared again here
// because that header and quotes_view.h both define the list presets and
// cannot be included together yet.
std::optional<std::string> normalize_list_date(std::string_view text);
bool quote_response_overdue(std::string_view response_deadline, QuoteStatus status, std::string_view today);

// The line's supplier price date when its first ten characters are a valid ISO date.
std::optional<std::string> line_supplier_validity(const QuoteItem& line);
// Quantity present, not waiting for purchasing nor without source, supplier
// price not before today.
bool line_ready_for_ordering(const QuoteItem& line, std::string_view today);

// When a price exception was approved, in the user's local time: an RFC
// 3339 stamp as "DD/MM/YYYY HH:MM"; another text of ten characters or more
// as its first ten characters DD/MM/YYYY and, when present, its HH:MM (the
// characters 12 to 16); a shorter text unchanged.
std::string format_approval_time(std::string_view approved_at);

// ---------------------------------------------------------------------------
// The banners

enum class BannerKind : std::uint8_t {
    InternalFeedback,
    CustomerDebt,
    SupplierValidity,
    ResponseOverdue,
    SoReadiness,
    Expired,
    PricingGate,
    OtherSales,
    Locked,
    LostReason,
    ApprovalRecord,
};

// The element id of a banner ("banner-internal-note", "banner-customer-debt", ...).
const char* banner_element_id(BannerKind kind);

struct BannerAction {
    std::string id;
    std::string label;
    bool disabled = false;
    bool operator==(const BannerAction&) const = default;
};

struct Banner {
    BannerKind kind = BannerKind::InternalFeedback;
    BadgeTone tone = BadgeTone::Info;
    bool icon = false;
    std::string title;               // weight 600, may be empty
    std::string text;                // may be empty
    std::vector<std::string> items;  // "• ..." lines
    std::optional<BannerAction> action;
    bool operator==(const Banner&) const = default;
};

// What the banners read, as of one frame. The spans and pointers refer to
// the view's own state and live as long as the call.
struct BannerInputs {
    UserRole role = UserRole::Admin;
    const Quote* quote = nullptr;
    std::optional<QuoteStatus> saved_status;
    std::string_view user_id;
    std::span<const QuoteItem> lines;
    // Lines whose typed quantity or price does not read: the price checks
    // skip them, as the totals do, rather than judge the value held before.
    const LineMarks* marks = nullptr;
    const OrderedQtyMap* ordered = nullptr;
    std::span<const std::string> price_notice;
    const std::optional<b2b::CustomerCreditSummary>* customer_credit = nullptr;
    const CompanySettings* settings = nullptr;
    std::string valid_until_text;        // as typed in the header
    std::string response_deadline_text;  // as typed in the header
    std::int64_t discount_value = 0;     // as parsed from the discount input this frame
    bool busy = false;
    std::string today;  // YYYY-MM-DD
};
BannerInputs banner_inputs_of(const QuotesView& view);

// The banners top to bottom; empty when none applies.
std::vector<Banner> build_builder_banners(const BannerInputs& in);

// The banners that what is typed into the page brings, changes or takes
// away (the dates, the prices, the quantities, the discount). While the
// quotation holds unsaved edits these keep what they were at its opening or
// last save, and what the typing changed reads on the page's notice line
// under it instead: a banner inserted above the customer card pushed the
// page under the next click.
bool banner_follows_typing(BannerKind kind);
// The banners to show: those that do not follow typing as `live` has them,
// those that do as `kept` has them, in the column's order.
std::vector<Banner> banners_with_kept_typing(const std::vector<Banner>& live, const std::vector<Banner>& kept);
// The page's notice line: each banner of `live` that follows
// typing and is not shown as it stands, "⚠ " and its title or text (and
// its items); empty when the column shows them all.
std::string typed_banner_notice(const std::vector<Banner>& live, const std::vector<Banner>& shown);

// What the customer owes and has on order against its limit: the balance
// plus the undelivered order backlog, less its advance credit, never below 0.
std::int64_t customer_current_exposure(const b2b::CustomerCreditSummary& summary);

// ---------------------------------------------------------------------------
// The widget

class BuilderBanners : public QWidget {
    Q_OBJECT
public:
    BuilderBanners(QuotesView& view, QWidget* parent = nullptr);
    // Redraws only when the list differs from the one shown.
    void apply(const std::vector<Banner>& banners);
    const std::vector<Banner>& banners() const { return shown_; }
    // Forgets what is shown, so the next apply rebuilds (theme switch).
    void invalidate() { valid_ = false; }

private:
    QuotesView& view_;
    QVBoxLayout* column_ = nullptr;
    std::vector<Banner> shown_;
    bool valid_ = false;
};

// The banner column of the builder ("builder-banners"), filled from the view.
BuilderBanners* render_builder_banners(QuotesView& view, QWidget* parent = nullptr);

}  // namespace zarem::ui::quote_builder
