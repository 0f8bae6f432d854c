/*
 * Turns the state of the open quotation into the column of warning banners above the builder, plus
 * a few badges. State is first gathered into one input record, a function that touches no widget
 * then derives an ordered list of banners from it, and the column widget draws that list and
 * rebuilds itself only when the list differs from the one it last drew. Two helpers serve callers
 * that hold back the banners affected by typing: one merges a fresh list with a kept one, the
 * other sums up in one string what is not on screen yet. A click on a banner's button goes back to
 * the view by the action's id, so ids given while building must match those tested in the click
 * handler.
 */
#include "ui/quote_builder/builder_ui/banners.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "models/money.h"
#include "models/permissions.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/timestamps.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

// ---------------------------------------------------------------------------
// Shared badges

std::string read_only_badge_text(UserRole role) {
    // The role's own label comes first; a role for which no label is returned still gets a general
    // text, so the badge is not blank.
    if (auto label = quote_read_only_badge(role)) return std::string(*label);
    return "Chế độ chỉ xem";
}

QWidget* render_read_only_badge(UserRole role, QWidget* parent) {
    QWidget* badge = tone_badge(qstr(read_only_badge_text(role)), BadgeTone::Info, parent);
    badge->setObjectName(QStringLiteral("read-only-badge"));
    return badge;
}

QWidget* warning_badge(const QString& text, QWidget* parent) {
    return tone_badge(text, BadgeTone::Warning, parent);
}

BadgeTone sourcing_status_tone(SourcingStatus status) {
    switch (status) {
        case SourcingStatus::Ready:
            return BadgeTone::Neutral;
        case SourcingStatus::PendingSourcing:
            return BadgeTone::Warning;
        case SourcingStatus::Priced:
            return BadgeTone::Success;
        case SourcingStatus::NoSource:
            return BadgeTone::Danger;
    }
    // Reached only by a value outside the listed enumerators, which gets the same neutral tone as
    // a ready line.
    return BadgeTone::Neutral;
}

QWidget* render_sourcing_status_badge(SourcingStatus status, QWidget* parent) {
    return tone_dot_badge(qstr(sourcing_status_label(status)), sourcing_status_tone(status), parent);
}

// ---------------------------------------------------------------------------
// Dates and readiness

std::optional<std::string> line_supplier_validity(const QuoteItem& line) {
    // Only the first ten characters count, so a date followed by a time gives just its date. A
    // shorter text, or one that does not start with an ISO date, gives no value, and the
    // supplier-validity banner then passes over that line.
    const std::string& text = line.price_valid_until;
    if (text.size() >= 10 && is_iso_date_text(std::string_view(text).substr(0, 10)))
        return text.substr(0, 10);
    return std::nullopt;
}

bool line_ready_for_ordering(const QuoteItem& line, std::string_view today) {
    // All four conditions must hold. The quantity tested is the line's full quantity, not what
    // orders have left of it, so a caller interested in open lines tests the remainder itself, as
    // the readiness banner does.
    return line.quantity > kQtyPresentEpsilon && line.sourcing_status != SourcingStatus::PendingSourcing &&
           line.sourcing_status != SourcingStatus::NoSource &&
           !date_text_is_before_day(line.price_valid_until, today);
}

std::string format_approval_time(std::string_view approved_at) {
    // Has two paths. A stamp that parses is converted to the clock's local time. One that does not
    // is cut by position without any shift of time zone: characters 0 to 9 are the date, and with
    // at least 16 characters those from 11 to 15 are added as hour and minute. A text under ten
    // characters comes back trimmed but otherwise as it is.
    const std::string text = trim_text(approved_at);
    // Stored stamps are UTC; people read the time of their own day.
    if (auto instant = parse_timestamp_text(text)) {
        const auto tp = std::chrono::system_clock::time_point(std::chrono::seconds(instant->seconds));
        const LocalDateTime local = current_clock()->local_at(tp);
        return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}", local.day, local.month, local.year, local.hour,
                           local.minute);
    }
    if (text.size() < 10) return text;
    std::string out = format_date_dmy(std::string_view(text).substr(0, 10));
    if (text.size() >= 16) out += " " + text.substr(11, 5);
    return out;
}

// ---------------------------------------------------------------------------
// The banners

const char* banner_element_id(BannerKind kind) {
    // The id is handed to the callout when the column is drawn. The return after the switch covers
    // values outside the enumerators.
    switch (kind) {
        case BannerKind::InternalFeedback:
            return "banner-internal-note";
        case BannerKind::CustomerDebt:
            return "banner-customer-debt";
        case BannerKind::SupplierValidity:
            return "banner-supplier-validity";
        case BannerKind::ResponseOverdue:
            return "banner-response-overdue";
        case BannerKind::SoReadiness:
            return "banner-so-readiness";
        case BannerKind::Expired:
            return "banner-expired";
        case BannerKind::PricingGate:
            return "banner-pricing-gate";
        case BannerKind::OtherSales:
            return "banner-other-sales";
        case BannerKind::Locked:
            return "banner-locked";
        case BannerKind::LostReason:
            return "banner-lost-reason";
        case BannerKind::ApprovalRecord:
            return "banner-approval";
    }
    return "banner";
}

// Receivables plus undelivered orders, less the customer's advances, and not below zero. With 50
// owed, 20 undelivered and 80 advanced the sum is -10, so the result is 0. The saturating helpers
// keep extreme amounts from wrapping round and turning a large debt into a negative one.
std::int64_t customer_current_exposure(const b2b::CustomerCreditSummary& summary) {
    const std::int64_t owed = add_money_saturating(summary.outstanding_ar, summary.undelivered_so_backlog);
    return std::max<std::int64_t>(0, sub_money_saturating(owed, summary.customer_advance_credit));
}

BannerInputs banner_inputs_of(const QuotesView& view) {
    // The record is a short-lived snapshot: quote, marks, ordered, customer credit and settings
    // are pointers into the builder, so use it while the view lives and before the builder's state
    // is replaced.
    BannerInputs in;
    in.role = view.role;
    in.quote = &view.builder().quote();
    in.saved_status = view.builder().saved_status();
    in.user_id = view.user_id;
    in.lines = view.builder().lines();
    in.marks = &view.builder().marks();
    in.ordered = &view.builder().ordered_qty_by_line();
    in.price_notice = view.builder().price_notice();
    in.customer_credit = &view.builder().customer_credit();
    in.settings = &view.builder().settings();
    // The date texts are read from the input fields, so what the user has typed counts before it
    // is saved. While a field does not exist, its text keeps the record's default.
    if (view.builder().valid_until_input())
        in.valid_until_text = view.builder().valid_until_input()->text().toStdString();
    if (view.builder().response_deadline_input())
        in.response_deadline_text = view.builder().response_deadline_input()->text().toStdString();
    in.discount_value = view.builder().quote().discount_value;
    in.busy = view.busy;
    in.today = today_date_text();
    return in;
}

namespace {

bool status_is_one_of(QuoteStatus s, std::initializer_list<QuoteStatus> set) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

std::string join_parts(const std::vector<std::string>& parts, std::string_view glue) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += glue;
        out += parts[i];
    }
    return out;
}

// Limit on the lines listed in the readiness banner. With nine warnings the first six are listed
// and a seventh entry says that three more remain.
constexpr std::size_t kReadinessShown = 6;

}  // namespace

std::vector<Banner> build_builder_banners(const BannerInputs& in) {
    // Works in two stages: the facts are computed first, because several banners share them, and
    // then the banners are appended in the order of their kinds. Keep to that order when adding
    // one, since the merge with kept banners sorts by kind and would otherwise show a different
    // sequence. Without a quotation the list is empty.
    std::vector<Banner> out;
    if (!in.quote) return out;
    const Quote& quote = *in.quote;
    // A named empty map lets the reference below bind without copying and stay valid when no order
    // data is given; each line then counts as having nothing ordered.
    static const OrderedQtyMap kNoOrders;
    const OrderedQtyMap& ordered = in.ordered ? *in.ordered : kNoOrders;
    const QuoteBuilderPermissions perms = quote_builder_permissions_for_role(in.role);
    const QuoteStatus status = quote.status;
    // A typed text that yields no date leaves the optional empty, and the banners that compare
    // that date stay away instead of judging a half-typed value.
    const std::optional<std::string> valid_until = normalize_list_date(in.valid_until_text);
    const std::optional<std::string> deadline = normalize_list_date(in.response_deadline_text);
    auto before_today = [&](const std::optional<std::string>& date) {
        return date && date_text_is_before_day(*date, in.today);
    };
    auto remaining = [&](const QuoteItem& line) {
        return remaining_line_qty(line.id, line.quantity, ordered);
    };
    // True once one line has more than the epsilon left to order. It decides whether an approved
    // quotation is still worth checking for readiness.
    bool something_left = false;
    for (const QuoteItem& line : in.lines)
        if (remaining(line) > kQtyLeftEpsilon) {
            something_left = true;
            break;
        }

    // 1. What keeps lines from the sales order, and whether the quotation expired.
    std::vector<std::string> unready;
    bool expired = false;
    // Skipping leaves both the unready list and the expired flag unset, so a rejected, superseded
    // or fully ordered quotation shows neither banner. The test for empty lines matters: an
    // approved quotation without lines also has nothing left, but it is not fully ordered and can
    // still be reported as expired.
    const bool skip_readiness = status == QuoteStatus::Rejected || status == QuoteStatus::Superseded ||
                                (status == QuoteStatus::Approved && !in.lines.empty() && !something_left);
    // Only waiting, sourceless or supplier-dated lines can be unready; most
    // quotations have none, and then the lines need not be copied.
    const bool any_candidate = std::any_of(in.lines.begin(), in.lines.end(), [](const QuoteItem& line) {
        return line.sourcing_status == SourcingStatus::PendingSourcing ||
               line.sourcing_status == SourcingStatus::NoSource || !line.price_valid_until.empty();
    });
    if (!skip_readiness) {
        if (!any_candidate) {
            // nothing to list
        } else if (status != QuoteStatus::Approved) {
            unready =
                list_unready_quote_lines(std::vector<QuoteItem>(in.lines.begin(), in.lines.end()), in.today);
        } else {
            // Only the lines with something left count; the others keep
            // their place (quantity 0 skips them) so the texts still name
            // each line by its own number.
            std::vector<QuoteItem> left(in.lines.begin(), in.lines.end());
            for (QuoteItem& line : left)
                if (!(remaining(line) > kQtyLeftEpsilon)) line.quantity = 0;
            unready = list_unready_quote_lines(left, in.today);
        }
        expired = before_today(valid_until);
    }

    // 2. to 5.
    const bool overdue = deadline && quote_response_overdue(*deadline, status, in.today);
    const bool other_sales = quote_owned_by_other_sales(in.role, quote.created_by_id, in.user_id);
    std::vector<std::string> pricing;
    if (in.settings) {
        // Lines marked with an invalid quantity or price are filtered through the totals' own rule
        // before the policy check, so half-typed numbers are judged as the totals treat them. The
        // filtered copy needs a name because the span passed to the check points into it.
        const bool marked =
            in.marks && (!in.marks->invalid_qty_lines.empty() || !in.marks->invalid_price_lines.empty());
        const std::vector<QuoteItem> counted =
            marked ? lines_feeding_totals(std::vector<QuoteItem>(in.lines.begin(), in.lines.end()), *in.marks)
                   : std::vector<QuoteItem>{};
        if (auto violations = check_pricing_policy(marked ? std::span<const QuoteItem>(counted) : in.lines,
                                                   quote.discount_is_amount, in.discount_value, *in.settings))
            pricing = std::move(*violations);
    }
    // The builder's notice is used only for a pending quotation on which the check here found
    // nothing; fresh violations take its place.
    if (pricing.empty() && status == QuoteStatus::PendingApproval)
        pricing.assign(in.price_notice.begin(), in.price_notice.end());
    // Masking comes after both sources of messages, so the builder's notice passes through the
    // role filter as well as the fresh violations do. Anything with cost details added to the list
    // later in the function would miss it.
    pricing = mask_cost_violations_for_role(in.role, std::move(pricing), PricedDocument::Quotation);
    // A pending quotation is always gated and gets a general message if no specific one is left.
    // In other statuses the gate needs a violation, a status that is not approved, rejected or
    // superseded, and no recorded approver. A draft with one violation is gated, and the same
    // draft with an approver's name is not.
    bool gate = false;
    if (status == QuoteStatus::PendingApproval) {
        gate = true;
        if (pricing.empty())
            pricing.push_back(
                "Báo giá đang chờ Quản lý / Admin duyệt ngoại lệ giá trước khi gửi khách hàng.");
    } else {
        gate = !pricing.empty() &&
               !status_is_one_of(status,
                                 {QuoteStatus::Approved, QuoteStatus::Rejected, QuoteStatus::Superseded}) &&
               is_blank(quote.approved_by);
    }

    // Banner 1: the manager's feedback.
    if (!is_blank(quote.internal_review_note)) {
        Banner b;
        b.kind = BannerKind::InternalFeedback;
        b.tone = BadgeTone::Warning;
        b.title = "Phản hồi nội bộ từ Quản lý — không in ra PDF/Excel";
        b.text = quote.internal_review_note;
        out.push_back(std::move(b));
    }

    // 2: the customer's debt.
    if (in.role != UserRole::Purchasing && in.customer_credit && in.customer_credit->has_value()) {
        const b2b::CustomerCreditSummary& credit = **in.customer_credit;
        const std::int64_t exposure = customer_current_exposure(credit);
        std::vector<std::string> parts;
        if (credit.overdue_ar >= 1)
            parts.push_back(fmt::format("nợ quá hạn {} đ", format_thousands_dot(credit.overdue_ar)));
        // A limit of 0 gives no limit warning, and exposure equal to the limit is still within it:
        // with a limit of 100, an exposure of 100 adds nothing and 120 adds the text. Overdue debt
        // is judged separately, so both parts can appear in one banner.
        if (credit.credit_limit >= 1 && credit.credit_limit < exposure)
            parts.push_back(fmt::format("công nợ {} đ vượt hạn mức {} đ", format_thousands_dot(exposure),
                                        format_thousands_dot(credit.credit_limit)));
        if (!parts.empty()) {
            Banner b;
            b.kind = BannerKind::CustomerDebt;
            b.tone = BadgeTone::Danger;
            b.icon = true;
            b.text = fmt::format(
                "Cảnh báo công nợ khách hàng: đang có {}. Vui lòng kiểm tra điều kiện thanh toán / đặt cọc "
                "trước khi chốt đơn.",
                join_parts(parts, " và "));
            b.action = BannerAction{"banner-view-cust-ar", "Xem công nợ KH", false};
            out.push_back(std::move(b));
        }
    }

    // 3: supplier prices ending before the quotation.
    std::optional<std::string> earliest;
    // ISO dates sort as text in calendar order, so plain string comparison finds the earliest.
    // With lines priced to the 10th and the 20th of a month the earliest is the 10th; a quotation
    // valid to the 15th then raises the banner, one valid to the 10th does not.
    for (const QuoteItem& line : in.lines)
        if (auto v = line_supplier_validity(line); v && (!earliest || *v < *earliest)) earliest = v;
    if (valid_until && earliest && *valid_until > *earliest) {
        Banner b;
        b.kind = BannerKind::SupplierValidity;
        b.tone = BadgeTone::Warning;
        b.icon = true;
        b.text = fmt::format(
            "Cảnh báo lệch hiệu lực giá: Ngày hiệu lực báo giá ({}) vượt quá hạn giá nhà cung cấp sớm nhất "
            "({}). "
            "Vui lòng rút ngắn ngày hiệu lực hoặc hỏi lại giá Mua hàng.",
            format_date_dmy(*valid_until), format_date_dmy(*earliest));
        out.push_back(std::move(b));
    }

    // 4: the customer's answer is overdue.
    if (overdue) {
        // The deadline can be dereferenced here because overdue is true only when it has a value.
        Banner b;
        b.kind = BannerKind::ResponseOverdue;
        b.tone = BadgeTone::Danger;
        b.icon = true;
        b.text = fmt::format(
            "Đã quá hạn phản hồi khách hàng ({}). Vui lòng liên hệ theo dõi hoặc cập nhật trạng thái báo "
            "giá.",
            format_date_dmy(*deadline));
        out.push_back(std::move(b));
    }

    // 5: lines that block the sales order.
    if (!unready.empty()) {
        // One line with something left that is also ready makes the banner a warning about a
        // partial order. If the only open line waits for sourcing, no line qualifies and the
        // banner becomes a block.
        const bool partial = std::any_of(in.lines.begin(), in.lines.end(), [&](const QuoteItem& line) {
            return remaining(line) > kQtyLeftEpsilon && line_ready_for_ordering(line, in.today);
        });
        Banner b;
        b.kind = BannerKind::SoReadiness;
        b.icon = true;
        b.tone = partial ? BadgeTone::Warning : BadgeTone::Danger;
        b.title = partial
                      ? "Lưu ý chốt đơn một phần (Partial SO) — Các hạng mục sau sẽ tạm bỏ qua khi chốt SO:"
                      : "Tạm chặn Chốt Đơn hàng (SO) — Có hạng mục chưa đủ điều kiện chốt đơn:";
        for (std::size_t i = 0; i < unready.size() && i < kReadinessShown; ++i)
            b.items.push_back("• " + unready[i]);
        if (unready.size() > kReadinessShown)
            b.items.push_back(fmt::format("• ... và còn {} cảnh báo khác", format_count(unready.size() - kReadinessShown)));
        out.push_back(std::move(b));
    }

    // 6: the quotation expired.
    if (expired) {
        // Expired is set only through a helper that returns false for an empty date, so the
        // validity date has a value here.
        Banner b;
        b.kind = BannerKind::Expired;
        b.tone = BadgeTone::Danger;
        b.icon = true;
        b.text = fmt::format(
            "Báo giá đã hết hiệu lực ({}). Chức năng Chốt Đơn hàng (SO) đang tạm khóa cho đến khi gia hạn "
            "hoặc "
            "tạo phiên bản mới.",
            format_date_dmy(*valid_until));
        out.push_back(std::move(b));
    }

    // 7: the pricing-policy gate.
    if (gate) {
        Banner b;
        b.kind = BannerKind::PricingGate;
        const bool pending = status == QuoteStatus::PendingApproval;
        b.tone = pending ? BadgeTone::Danger : BadgeTone::Warning;
        // Tone and choice of title follow the status now in the builder, while the lock wording
        // also depends on the saved status.
        if (pending)
            b.title =
                quote_locked_pending_approval(in.role, quote.id, in.saved_status)
                    ? "Cổng duyệt Chính sách giá: Đang Chờ duyệt giá — Sales tạm khóa sửa và xuất PDF/Excel "
                      "cho đến khi Quản lý duyệt hoặc trả về Nháp"
                    : "Cổng duyệt Chính sách giá: Báo giá đang ở trạng thái Chờ duyệt giá";
        else
            b.title =
                perms.can_approve_price_exception
                    ? "Lưu ý Cổng duyệt Chính sách giá: Báo giá dưới ngưỡng giá sàn / biên chuẩn (Admin / "
                      "Quản lý tự động thông qua khi gửi)"
                    : "Cảnh báo Cổng duyệt Chính sách giá: Có thể lưu Nháp WIP; khi gửi khách (Đã gửi / "
                      "Thương lượng), báo giá sẽ chuyển sang Chờ duyệt giá";
        for (const std::string& message : pricing) b.items.push_back("• " + message);
        out.push_back(std::move(b));
    }

    // 8: someone else's quotation, or one locked in its status.
    if (other_sales) {
        Banner b;
        b.kind = BannerKind::OtherSales;
        b.tone = BadgeTone::Info;
        b.text =
            "Báo giá này do nhân viên Kinh doanh khác lập — bạn chỉ có quyền xem hoặc Nhân bản sang phiên "
            "bản mới "
            "của mình.";
        out.push_back(std::move(b));
    } else if (quote.id >= 1 && in.saved_status &&
               status_is_one_of(*in.saved_status,
                                {QuoteStatus::Sent, QuoteStatus::Approved, QuoteStatus::Superseded}) &&
               perms.can_edit_quote) {
        Banner b;
        b.kind = BannerKind::Locked;
        b.tone = BadgeTone::Info;
        b.text = fmt::format(
            "Báo giá ở trạng thái \"{}\" đã khóa sửa trực tiếp để giữ toàn vẹn lịch sử phiên bản.",
            quote_status_label(status));
        // The number is only a label made from the open version, so version 2 offers .3. The busy
        // flag becomes the button's disabled state.
        b.action = BannerAction{"banner-new-ver", fmt::format("Tạo phiên bản mới (.{})", quote.version + 1),
                                in.busy};
        out.push_back(std::move(b));
    } else if (quote.id >= 1 && in.ordered && quote_lines_held_by_order(in.lines, *in.ordered) &&
               perms.can_edit_quote) {
        // Still open here, but an order holds its lines (the cloud refused
        // the conversion's closure, or it has not come back yet): a change
        // would leave the order's lines unaccounted for, and the cloud
        // refuses it.
        Banner b;
        b.kind = BannerKind::Locked;
        b.tone = BadgeTone::Info;
        b.text = kConvertedQuoteLockedMessage;
        b.action = BannerAction{"banner-new-ver", fmt::format("Tạo phiên bản mới (.{})", quote.version + 1),
                                in.busy};
        out.push_back(std::move(b));
    }

    // 9: outcome records.
    if (status == QuoteStatus::Rejected && !is_blank(quote.lost_reason)) {
        Banner b;
        b.kind = BannerKind::LostReason;
        b.tone = BadgeTone::Danger;
        b.text = fmt::format("Lý do từ chối: {}", trim_text(quote.lost_reason));
        out.push_back(std::move(b));
    }
    if (!is_blank(quote.approved_by)) {
        Banner b;
        b.kind = BannerKind::ApprovalRecord;
        b.tone = BadgeTone::Info;
        b.icon = true;
        // An empty result means there is no time to show, and the text then leaves out the
        // parentheses.
        const std::string when = format_approval_time(quote.approved_at);
        b.text = when.empty()
                     ? fmt::format("Ngoại lệ giá đã được phê duyệt bởi: {}", trim_text(quote.approved_by))
                     : fmt::format("Ngoại lệ giá đã được phê duyệt bởi: {} ({})",
                                   trim_text(quote.approved_by), when);
        out.push_back(std::move(b));
    }
    return out;
}

// Sorts the kinds into those that depend on fields and lines being edited and those that do not.
// Both helpers below rely on it, so a new kind has to be placed on one side here.
bool banner_follows_typing(BannerKind kind) {
    switch (kind) {
        case BannerKind::SupplierValidity:
        case BannerKind::ResponseOverdue:
        case BannerKind::SoReadiness:
        case BannerKind::Expired:
        case BannerKind::PricingGate:
            return true;
        case BannerKind::InternalFeedback:
        case BannerKind::CustomerDebt:
        case BannerKind::OtherSales:
        case BannerKind::Locked:
        case BannerKind::LostReason:
        case BannerKind::ApprovalRecord:
            return false;
    }
    return false;
}

// Takes the typing-dependent banners from the kept list and the rest from the live one. If live
// holds Expired and Locked while kept holds SupplierValidity and an older Locked, the result is
// SupplierValidity followed by the live Locked.
std::vector<Banner> banners_with_kept_typing(const std::vector<Banner>& live, const std::vector<Banner>& kept) {
    std::vector<Banner> out;
    for (const Banner& b : live)
        if (!banner_follows_typing(b.kind)) out.push_back(b);
    for (const Banner& b : kept)
        if (banner_follows_typing(b.kind)) out.push_back(b);
    // The kinds are numbered in the column's order.
    std::stable_sort(out.begin(), out.end(), [](const Banner& a, const Banner& b) {
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
    return out;
}

// Reports the live typing-dependent banners that have no equal among those shown. Whole banners
// are compared, so one whose text or items changed is reported again, while one that is shown but
// no longer applies is not mentioned. Two banners, A with items x and y and B with none, give "⚠ A
// — x; y  ·  B".
std::string typed_banner_notice(const std::vector<Banner>& live, const std::vector<Banner>& shown) {
    std::vector<std::string> parts;
    for (const Banner& b : live) {
        if (!banner_follows_typing(b.kind) || std::find(shown.begin(), shown.end(), b) != shown.end()) continue;
        std::string part = is_blank(b.title) ? b.text : b.title;
        if (!b.items.empty()) {
            std::vector<std::string> items;
            // The bullets belong to the column layout and are dropped in the one-line notice. The
            // prefix is measured in bytes, as the bullet takes more than one in UTF-8.
            for (const std::string& item : b.items)
                items.push_back(item.starts_with("• ") ? item.substr(std::string_view("• ").size()) : item);
            part += " — " + join_parts(items, "; ");
        }
        parts.push_back(std::move(part));
    }
    return parts.empty() ? std::string() : "⚠ " + join_parts(parts, "  ·  ");
}

// ---------------------------------------------------------------------------
// The widget

BuilderBanners::BuilderBanners(QuotesView& view, QWidget* parent) : QWidget(parent), view_(view) {
    // The column stays hidden until a non-empty list is applied. It keeps a reference to the view,
    // so the view has to outlive it.
    setObjectName(QStringLiteral("builder-banners"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    hide();
}

namespace {

// Checks the state again at the moment of the click, since the banner may have been drawn from an
// earlier one. An id that matches neither branch does nothing.
void run_banner_action(QuotesView& view, const std::string& id) {
    if (id == "banner-view-cust-ar") {
        if (!view.builder().customer_credit()) return;
        ShellRequest request;
        request.kind = ShellRequest::Kind::OpenCustomerReceivables;
        request.id = view.builder().customer_credit()->customer_id;
        request.flag_second = true;  // open the customer's receivables desk
        emit_shell_event(view, request);
    } else if (id == "banner-new-ver") {
        if (view.busy || view.builder().quote().id <= 0) return;
        if (!quote_builder_permissions_for_role(view.role).can_edit_quote) return;
        // Uses the guarded entry and not the immediate one, so unsaved changes are asked about
        // before the new version replaces them.
        request_quote_builder_open(view, builder_request::NewVersion{view.builder().quote().id});
    }
}

}  // namespace

// An unchanged list returns early and keeps the existing widgets, which makes repeated calls
// cheap. While valid_ is unset, the column is built even if the lists are equal.
void BuilderBanners::apply(const std::vector<Banner>& banners) {
    if (valid_ && banners == shown_) return;
    valid_ = true;
    shown_ = banners;
    // Taking an item out of a Qt layout hands over the item but does not remove its widget, so the
    // two are disposed of separately, the widget first because it is reached through the item.
    while (QLayoutItem* item = column_->takeAt(0)) {
        retire_widget(item->widget());
        delete item;
    }
    // The pointer turns null when the view is destroyed, and the click handler tests it before
    // using the view.
    QPointer<QuotesView> guard(&view_);
    for (const Banner& b : banners) {
        CalloutSpec spec;
        spec.tone = b.tone;
        spec.icon = b.icon;
        if (b.kind == BannerKind::ApprovalRecord) spec.icon_glyph = QStringLiteral("✔");
        spec.title = qstr(b.title);
        spec.text = qstr(b.text);
        for (const std::string& item : b.items) spec.items.push_back(qstr(item));
        QPushButton* button = nullptr;
        if (b.action) {
            button = make_builder_button(qstr(b.action->id), qstr(b.action->label), "outline", "xs");
            button->setEnabled(!b.action->disabled);
            // The handler keeps its own copy of the id, because the banner list belongs to the
            // caller and may be gone by the time of a click. The column as context object ends the
            // connection when it is destroyed.
            const std::string id = b.action->id;
            QObject::connect(button, &QPushButton::clicked, this, [guard, id] {
                if (guard) run_banner_action(*guard, id);
            });
        }
        column_->addWidget(make_callout(QString::fromLatin1(banner_element_id(b.kind)), spec, button, this));
    }
    // An empty list hides the whole column, so it takes no room in the layout around it.
    setVisible(!banners.empty());
}

// The Qt parent owns the returned widget. It shows nothing until a list is applied to it.
BuilderBanners* render_builder_banners(QuotesView& view, QWidget* parent) {
    return new BuilderBanners(view, parent);
}

}  // namespace zarem::ui::quote_builder
