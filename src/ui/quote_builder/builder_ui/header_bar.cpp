/*
 * Works out what the header of the quotation editor shows and runs the actions behind its buttons
 * and menu. build_header_model turns the open quotation, the typed inputs, the user's role and
 * today's date into a plain HeaderModel, and BuilderHeaderBar::apply rebuilds the widgets when
 * that model differs from the one shown or the title room has changed. Clicks lead to free
 * functions that take the view and test its state at click time, because a button can outlast the
 * state it was drawn for. The price refusal is shared by the model and the convert action, so the
 * disabled button and the warning toast give the same reason.
 */
#include "ui/quote_builder/builder_ui/header_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include <fmt/format.h>

#include "db/b2b_ops/local_wipe.h"
#include "models/permissions.h"
#include "models/quote_rights.h"
#include "ui/common/flow_layout.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/builder_ui/banners.h"
#include "ui/quote_builder/builder_ui/builder_page.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/quote_export.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::quote_builder {

namespace {

// Drafts, sent, negotiating and approved quotations pass. The test names what is excluded, so a
// status added to the enum later would allow conversion until it is listed here.
bool status_allows_convert(QuoteStatus s) {
    return s != QuoteStatus::PendingApproval && s != QuoteStatus::Rejected && s != QuoteStatus::Expired &&
           s != QuoteStatus::Superseded;
}

// An input that does not exist reads as empty text, so the model can be built without it.
std::string input_text(const QLineEdit* input) { return input ? input->text().toStdString() : std::string(); }

// The first `count` characters (code points) of a UTF-8 text, and whether it was longer.
std::pair<std::string, bool> first_characters(std::string_view text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;  // continuation byte
        // The limit is tested on the first byte of the next character, before counting it, so the
        // cut does not split a character and a text of exactly `count` characters falls through as
        // not longer. With count 3, "Giá cao" is cut at byte 4, because "á" takes two bytes.
        if (chars == count) return {std::string(text.substr(0, i)), true};
        ++chars;
    }
    return {std::string(text), false};
}

}  // namespace

// ---------------------------------------------------------------------------
// Derived values

bool builder_quote_locked(std::int64_t quote_id, std::optional<QuoteStatus> saved_status) {
    // The lock follows the saved status passed in, not one merely picked in the editor: a draft
    // switched to Sent but not yet saved stays unlocked. A quotation without an id or a saved
    // status is not locked either.
    return quote_id >= 1 && saved_status &&
           (*saved_status == QuoteStatus::Sent || *saved_status == QuoteStatus::Approved ||
            *saved_status == QuoteStatus::Superseded);
}

bool quote_fully_ordered(std::span<const QuoteItem> lines, const OrderedQtyMap& ordered) {
    // Needed because none_of is true for an empty range, which would report a quotation without
    // lines as fully ordered.
    if (lines.empty()) return false;
    return std::none_of(lines.begin(), lines.end(), [&](const QuoteItem& line) {
        // A remainder at or below the epsilon counts as nothing left, so rounding residue does not
        // keep a line open. One line above it makes the whole quotation not fully ordered.
        return remaining_line_qty(line.id, line.quantity, ordered) > kQtyLeftEpsilon;
    });
}

bool builder_quote_expired(std::string_view valid_until_text, QuoteStatus status, bool fully_ordered,
                           std::string_view today) {
    // Rejected and superseded quotations are closed, and an approved one with everything ordered
    // has served its purpose, so a past date no longer matters for them. An approved quotation
    // with quantity left can still expire.
    if (status == QuoteStatus::Rejected || status == QuoteStatus::Superseded) return false;
    if (status == QuoteStatus::Approved && fully_ordered) return false;
    return date_text_is_before_day(valid_until_text, today);
}

bool quote_has_versions(const Quote& quote, std::span<const Quote> quote_rows) {
    if (quote.id < 1) return false;
    const std::string code = trim_text(quote.quote_code);
    if (code.empty()) return false;
    // The quotation's own row counts as well, so two rows with the same trimmed code mean there is
    // another version. The search stops at the second match. Blank codes were turned away above,
    // otherwise unrelated quotations without a code would count as versions of each other.
    std::size_t same = 0;
    for (const Quote& row : quote_rows)
        if (trim_text(row.quote_code) == code && ++same >= 2) return true;
    return false;
}

// Returns the older id first. With versions 1, 2 and 3 in the list, opening 3 gives (2, 3),
// opening 2 gives (1, 2), and opening 1 gives (1, 2) because nothing precedes it. A quotation that
// is not in the list gets the two newest, (2, 3). Fewer than two versions give no pair.
std::optional<std::pair<std::int64_t, std::int64_t>> version_compare_pair(const Quote& quote,
                                                                          std::span<const Quote> quote_rows) {
    const std::string code = trim_text(quote.quote_code);
    std::vector<const Quote*> versions;
    for (const Quote& row : quote_rows)
        if (!code.empty() && trim_text(row.quote_code) == code) versions.push_back(&row);
    if (versions.size() < 2) return std::nullopt;
    // Rows with the same version number keep their list order, so the chosen pair does not vary
    // between calls on the same list.
    std::stable_sort(versions.begin(), versions.end(),
                     [](const Quote* a, const Quote* b) { return a->version < b->version; });
    auto open =
        std::find_if(versions.begin(), versions.end(), [&](const Quote* q) { return q->id == quote.id; });
    // This and the next test must come before the last return, which steps one back from `open`
    // and would leave the range at its first element. The indexes are valid because at least two
    // versions are present.
    if (open == versions.end()) return std::pair{versions[versions.size() - 2]->id, versions.back()->id};
    if (open == versions.begin()) return std::pair{versions[0]->id, versions[1]->id};
    return std::pair{(*(open - 1))->id, (*open)->id};
}

// A reason of exactly 32 characters is shown whole; with 33 the first 32 are followed by "…".
// Trimming comes first, so surrounding blanks do not use up the limit.
std::string lost_reason_badge_text(std::string_view reason) {
    auto [head, longer] = first_characters(trim_text(reason), 32);
    return longer ? fmt::format("Lý do: {}…", head) : fmt::format("Lý do: {}", head);
}

// Offers three statuses in a fixed order, without the current one and those the role may not set.
// The result can be empty, and the menu then leaves out the separator too. Sending and rejecting
// have their own entry points in the header.
std::vector<QuoteStatus> status_menu_choices(UserRole role, QuoteStatus current) {
    std::vector<QuoteStatus> out;
    for (QuoteStatus s : {QuoteStatus::Draft, QuoteStatus::Negotiating, QuoteStatus::Approved})
        if (s != current && role_may_set_quote_status(role, s)) out.push_back(s);
    return out;
}

// Returns the message of the first check that fails, or nothing when the conversion may go ahead.
// The order decides what the user reads: a missing right comes before anything the user could put
// right, and unsaved changes come before the date and quantity checks.
std::optional<std::string> convert_refusal(UserRole role, const Quote& quote,
                                           std::span<const QuoteItem> lines, const OrderedQtyMap& ordered,
                                           bool dirty, std::string_view today, bool copy_holds_costs) {
    if (!quote_builder_permissions_for_role(role).can_create_sales_order)
        return "Vai trò hiện tại không có quyền chốt Đơn hàng (SO).";
    if (quote.id < 1 || lines.empty()) return "Vui lòng lưu báo giá có hạng mục trước khi chốt đơn.";
    if (dirty) return "Báo giá có thay đổi chưa lưu. Vui lòng bấm \"Lưu báo giá\" trước khi chốt đơn.";
    // Tests the date held by the quotation, not the text in the input, which is what the expired
    // badge uses.
    if (date_text_is_before_day(quote.valid_until, today))
        return "Báo giá đã hết hiệu lực. Vui lòng gia hạn hoặc tạo phiên bản mới trước khi chốt Đơn hàng.";
    if (quote_fully_ordered(lines, ordered))
        return "Báo giá này đã được chốt đủ 100% số lượng sang Đơn hàng (SO).";
    return conversion_price_refusal(role, quote, lines, copy_holds_costs);
}

std::optional<std::string> conversion_price_refusal(UserRole role, const Quote& quote,
                                                    std::span<const QuoteItem> lines, bool copy_holds_costs) {
    // The first two outcomes allow the conversion as far as prices go and the third refuses it
    // outright. Only LocalCheck goes on to look at the lines below.
    switch (conversion_price_gate(role, quote.status, !is_blank(quote.approved_by), copy_holds_costs)) {
        case ConversionPriceGate::None:
        case ConversionPriceGate::ServerReviewed: return std::nullopt;
        case ConversionPriceGate::NeedsReview: return std::string(kSalesConversionNeedsReviewMessage);
        case ConversionPriceGate::LocalCheck: break;
    }
    // The conversion refuses a seller a quotation whose prices nobody
    // approved as soon as one line has no cost to check its margin with:
    // the button would only lead to that refusal after the dialog.
    if (role != UserRole::Sales || !is_blank(quote.approved_by)) return std::nullopt;
    // Lines with practically no quantity are skipped, since they put nothing on the order. A line
    // with quantity 2 and cost 0 triggers the refusal; one with quantity 0 and cost 0 does not.
    const bool uncosted = std::any_of(lines.begin(), lines.end(), [](const QuoteItem& line) {
        return line.quantity > 1e-9 && line.cost_price < 1;
    });
    if (uncosted) return std::string(kSalesConversionNeedsApproval);
    return std::nullopt;
}

// Recognises a price refusal by its text, so conversion_price_refusal must keep returning exactly
// these two constants. Rewording a message at the place of return would break the match.
bool is_conversion_price_refusal(std::string_view refusal) {
    return refusal == kSalesConversionNeedsApproval || refusal == kSalesConversionNeedsReviewMessage;
}

// ---------------------------------------------------------------------------
// The model

HeaderModel build_header_model(const QuotesView& view) {
    HeaderModel m;
    const Quote& q = view.builder().quote();
    const QuoteBuilderPermissions perms = quote_builder_permissions_for_role(view.role);
    const std::string today = today_date_text();
    const bool saved = q.id >= 1;
    // The save buttons and the status items belong to whoever may edit; a
    // running save disables them (and says so) rather than hiding them.
    const bool may_edit = builder_quote_editable_by_rights(view);
    const bool locked = builder_quote_locked(q.id, view.builder().saved_status());
    const bool fully = quote_fully_ordered(view.builder().lines(), view.builder().ordered_qty_by_line());
    const std::string valid_until_text = input_text(view.builder().valid_until_input());
    const std::string deadline_text = input_text(view.builder().response_deadline_input());
    const bool other_sales = quote_owned_by_other_sales(view.role, q.created_by_id, view.user_id);
    // Besides showing the approve button, this takes the primary style away from convert and save,
    // so approval stands out.
    const bool pending_for_manager =
        saved && q.status == QuoteStatus::PendingApproval && perms.can_approve_price_exception;
    const bool may_convert = saved && perms.can_create_sales_order && status_allows_convert(q.status);
    // One line with quantity left that is ready for ordering is enough, so a partly ordered
    // quotation can be converted again for the rest.
    const bool some_line_ready =
        std::any_of(view.builder().lines().begin(), view.builder().lines().end(), [&](const QuoteItem& line) {
            return remaining_line_qty(line.id, line.quantity, view.builder().ordered_qty_by_line()) >
                       kQtyLeftEpsilon &&
                   line_ready_for_ordering(line, today);
        });
    const bool convert_ready = some_line_ready && !view.builder().dirty() && may_convert &&
                               !date_text_is_before_day(q.valid_until, today);
    const bool quick = !fully && quote_ready_for_immediate_order(
                                     view.role, q, view.builder().lines(), view.builder().builder_catalog(),
                                     view.builder().settings(), view.builder().dirty(), today);
    // Users who cannot edit see convert as the main action whenever the status allows it, even
    // while it is disabled. Editors see it highlighted only once it can be used: after an edit the
    // quotation is dirty, convert falls back to outline and save becomes primary.
    const bool convert_highlighted = (!may_edit || !perms.can_create_sales_order || pending_for_manager)
                                         ? may_convert && !pending_for_manager
                                         : convert_ready && !view.builder().dirty();

    // The typed code comes first, so the title follows the input before anything is saved. The
    // stored code and then a fixed text stand in when it is blank.
    std::string title = trim_text(input_text(view.builder().code_input()));
    if (title.empty()) title = trim_text(q.quote_code);
    m.title = title.empty() ? "Báo giá mới" : title;
    m.version_text = fmt::format(".{}", q.version);
    m.status = q.status;
    // Uses the typed date, so the badge comes and goes while the user edits. The deadline badge
    // below does the same.
    if (builder_quote_expired(valid_until_text, q.status, fully, today))
        m.expired_badge = fmt::format("Hết hiệu lực ({})", format_date_dmy(valid_until_text));
    if (quote_response_overdue(deadline_text, q.status, today))
        m.overdue_badge = fmt::format("Quá hạn PH ({})", format_date_dmy(deadline_text));
    if (!is_blank(q.approved_by)) m.approved_badge = fmt::format("Duyệt giá: {}", trim_text(q.approved_by));
    if (q.status == QuoteStatus::Rejected && !is_blank(q.lost_reason))
        m.lost_reason_badge = lost_reason_badge_text(q.lost_reason);
    m.inventory_deducted = q.status == QuoteStatus::Approved && q.inventory_deducted;
    // At most one of these notices is shown, the most general reason first: a role that can only
    // read, then another seller's quotation, then the lock by saved status, then the wait for
    // approval.
    if (perms.read_only)
        m.read_only_badge = read_only_badge_text(view.role);
    else if (other_sales)
        m.state_badge = "Báo giá của Sales khác (Chỉ xem)";
    else if (locked)
        m.state_badge = "Đã khóa sửa trực tiếp";
    else if (quote_locked_pending_approval(view.role, q.id, view.builder().saved_status()))
        m.state_badge = "Chờ Quản lý duyệt (Tạm khóa sửa)";
    m.show_unsaved = may_edit && view.builder().dirty();
    // Reloading needs a stored quotation to go back to, so a new one with edits shows only the
    // unsaved mark.
    m.show_reload = m.show_unsaved && saved;

    m.show_approve = pending_for_manager;
    m.show_convert = may_convert;
    m.convert_label = quick ? "Chốt Đơn hàng (SO) / Giao ngay" : "Chốt Đơn hàng (SO)";
    if (fully) m.convert_tooltip = "Báo giá đã được chốt đủ 100% sang Đơn hàng (SO)";
    m.convert_disabled = view.busy || !convert_ready;
    // Skipped when everything is ordered, so that the tooltip set above keeps giving the real
    // reason. Otherwise a price refusal disables the button even if the lines are ready, and its
    // message becomes the tooltip.
    if (may_convert && !fully) {
        if (auto refusal = conversion_price_refusal(view.role, q, view.builder().lines(),
                                                    !db::is_online_database_attached(view.database.path))) {
            m.convert_disabled = true;
            m.convert_tooltip = std::move(*refusal);
        }
    }
    m.convert_primary = convert_highlighted;
    m.show_save = may_edit;
    m.save_label = view.builder().saving() ? "Đang lưu..." : "Lưu báo giá";
    // Keeps at most one of approve, convert and save primary: a pending approval also makes
    // convert_highlighted false, and either of the two turns save into an outline button.
    m.save_primary = !pending_for_manager && !convert_highlighted;
    m.busy = view.busy;

    // Each entry passes through here, so the disabled flag it was built with is overwritten by the
    // view's busy state.
    auto add = [&](HeaderMenuEntry e) {
        e.disabled = view.busy;
        m.menu.push_back(std::move(e));
    };
    // Does nothing while the menu is empty, so it cannot open with a separator. The Draft status
    // here, and in the other entries that do not set a status, is a filler that
    // run_header_menu_entry does not read.
    auto separator = [&] {
        if (!m.menu.empty()) add({HeaderMenuItem::Separator, {}, QuoteStatus::Draft, false, false});
    };
    if (saved && perms.can_edit_quote) {
        // A locked quotation shows the number the new version is expected to get, ".3" for version
        // 2, since a new version is the way to go on editing it. Otherwise the label stays
        // general.
        add({HeaderMenuItem::NewVersion,
             locked ? fmt::format("Tạo phiên bản mới (.{})", q.version + 1) : "Nhân bản phiên bản (.N)",
             QuoteStatus::Draft, false, false});
        add({HeaderMenuItem::Copy, "Tạo bản sao BG mới", QuoteStatus::Draft, false, false});
    }
    // Comparing changes nothing, so it asks for no edit right.
    if (quote_has_versions(q, view.quote_list().rows()))
        add({HeaderMenuItem::Compare, "So sánh phiên bản", QuoteStatus::Draft, false, false});
    if (may_edit) {
        const std::vector<QuoteStatus> choices = status_menu_choices(view.role, q.status);
        if (!choices.empty()) separator();
        for (QuoteStatus s : choices)
            add({HeaderMenuItem::SetStatus, fmt::format("Đặt trạng thái: {}", quote_status_label(s)), s,
                 false, false});
    }
    const bool may_reject_status = q.status == QuoteStatus::Draft ||
                                   q.status == QuoteStatus::PendingApproval ||
                                   q.status == QuoteStatus::Sent || q.status == QuoteStatus::Negotiating ||
                                   q.status == QuoteStatus::Expired;
    // Tests the rights one by one instead of using may_edit: rejecting records the customer's
    // answer rather than editing the content, and Sent is allowed here although
    // builder_quote_locked counts it as locked.
    if (saved && !other_sales && perms.can_edit_quote &&
        role_may_set_quote_status(view.role, QuoteStatus::Rejected) && may_reject_status) {
        separator();
        add({HeaderMenuItem::Reject, "Từ chối báo giá", QuoteStatus::Draft, false, true});
    }
    return m;
}

// ---------------------------------------------------------------------------
// Actions

void save_and_send_quote(QuotesView& view) {
    // The buttons show the busy state of the last apply, so a click can still arrive after an
    // operation has started. The other actions begin with the same test.
    if (view.busy) return;
    request_quote_status_change(view, QuoteStatus::Sent, true);
}

void save_quote_keep_status(QuotesView& view) {
    if (view.busy) return;
    apply_selected_quote_status(view);
}

void open_quote_action(QuotesView& view) {
    if (view.busy || view.builder().quote().id <= 0) return;
    // The guard asks before unsaved edits are thrown away.
    request_quote_builder_open(view, builder_request::OpenQuote{view.builder().quote().id});
}

void approve_price_exception_from_header(QuotesView& view) {
    // The status is read again because it may have moved on since the button was drawn.
    if (view.busy || view.builder().quote().id < 1 ||
        view.builder().quote().status != QuoteStatus::PendingApproval)
        return;
    approve_open_quote_price_exception(view, view.builder().quote().id,
                                       quote_document_reference(view.builder().quote()), true);
}

void open_return_draft_from_header(QuotesView& view) {
    if (view.busy || view.builder().quote().id < 1 ||
        view.builder().quote().status != QuoteStatus::PendingApproval)
        return;
    if (!quote_builder_permissions_for_role(view.role).can_approve_price_exception) return;
    const BuilderOpeners& openers = builder_openers(view);
    // The opener is optional; while none is set, the click does nothing.
    if (openers.open_return_draft_dialog)
        openers.open_return_draft_dialog(view, view.builder().quote().id,
                                         quote_document_reference(view.builder().quote()));
}

void convert_quote_from_header(QuotesView& view) {
    if (view.busy) return;
    // Runs the full check on current data rather than relying on the button's disabled state. The
    // price part gets the same flag as in build_header_model, so both reach the same verdict.
    if (auto refusal = convert_refusal(view.role, view.builder().quote(), view.builder().lines(),
                                       view.builder().ordered_qty_by_line(), view.builder().dirty(),
                                       today_date_text(), !db::is_online_database_attached(view.database.path))) {
        push_warning_toast(&view, qstr(*refusal));
        return;
    }
    const BuilderOpeners& openers = builder_openers(view);
    if (openers.open_convert_so_dialog) openers.open_convert_so_dialog(view);
}

void compare_quote_versions(QuotesView& view) {
    auto pair = version_compare_pair(view.builder().quote(), view.quote_list().rows());
    // The list may have been reloaded since the menu was built, so the second version can be gone
    // by now.
    if (!pair) {
        push_warning_toast_static(&view, kNeedTwoVersionsMessage);
        return;
    }
    const BuilderOpeners& openers = builder_openers(view);
    if (openers.open_version_compare) openers.open_version_compare(view, pair->first, pair->second);
}

void run_header_menu_entry(QuotesView& view, const HeaderMenuEntry& entry) {
    if (view.busy) return;
    // Rights are looked up again at click time, as the entry holds only what was true when the
    // menu was built.
    const QuoteBuilderPermissions perms = quote_builder_permissions_for_role(view.role);
    switch (entry.item) {
        case HeaderMenuItem::NewVersion:
            if (view.builder().quote().id >= 1 && perms.can_edit_quote)
                request_new_version(view, view.builder().quote().id);
            break;
        case HeaderMenuItem::Copy:
            if (view.builder().quote().id >= 1 && perms.can_edit_quote)
                request_quote_copy(view, view.builder().quote().id);
            break;
        case HeaderMenuItem::Compare:
            compare_quote_versions(view);
            break;
        case HeaderMenuItem::SetStatus:
            // The only case that reads entry.status.
            pick_quote_status(view, entry.status);
            break;
        case HeaderMenuItem::Reject:
            if (view.builder().quote().id >= 1 && perms.can_edit_quote &&
                !quote_owned_by_other_sales(view.role, view.builder().quote().created_by_id, view.user_id) &&
                view.dialogs.open_reject_reason)
                view.dialogs.open_reject_reason(view);
            break;
        case HeaderMenuItem::Separator:
            break;
    }
}

// ---------------------------------------------------------------------------
// The widget

BuilderHeaderBar::BuilderHeaderBar(QuotesView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("builder-header-bar"));
    left_ = new QWidget(this);
    left_->setObjectName(QStringLiteral("header-left"));
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("header-actions"));
    left_row_ = new FlowLayout(left_, 8);
    right_row_ = new FlowLayout(right_, 8);
    for (QWidget* part : {left_, right_}) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The rows wrap, so their height depends on the width they get. The flag declares this for
        // both parts, and again for the bar itself below, so the surrounding layout can give the
        // header more height when it becomes narrow.
        policy.setHeightForWidth(true);
        part->setSizePolicy(policy);
    }
    new SideBySideLayout(this, left_, right_, 8);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {

// Returns the widget so that naming fits inside an addWidget call. The result is a plain QWidget,
// so callers that need the button type set the name another way.
QWidget* named(QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

void BuilderHeaderBar::apply(const HeaderModel& m) {
    // An equal model leaves the widgets alone, which makes apply cheap to call repeatedly and
    // keeps a button from being replaced under the pointer. valid_ is false when a rebuild is due
    // even though the model is the same.
    if (valid_ && m == shown_) return;
    valid_ = true;
    shown_ = m;
    for (FlowLayout* part : {left_row_, right_row_})
        while (QLayoutItem* item = part->takeAt(0)) {
            // takeAt hands over the layout item but not its widget, so the two are disposed of
            // separately, and the widget has to be read before the item is deleted. The export
            // dropdown is spared because it is added again below.
            if (item->widget() != export_dropdown_) retire_widget(item->widget());
            delete item;
        }
    // The pointer turns null when the view is destroyed, and a late click then does nothing. Using
    // the bar as the connection's context also drops the handlers together with the bar.
    QPointer<QuotesView> guard(&view_);
    auto on_click = [this, guard](QPushButton* b, void (*action)(QuotesView&)) {
        QObject::connect(b, &QPushButton::clicked, this, [guard, action] {
            if (guard) action(*guard);
        });
    };

    // Left side.
    // The code reads whole: the bar moves its badges and actions onto
    // more lines before it cuts it (only a bar narrower than the code elides it).
    QWidget* title = named(builder_elided_label(qstr(m.title), TextTone::Foreground, 15, 600, this), "header-title");
    // Applies the style before measuring; without it the metrics could come from the default font
    // and the width limit would be wrong.
    title->ensurePolished();
    // The limit is the wider of the reserved title and the text for a new quotation, plus 2 pixels
    // of slack. title_room_ comes from keep_title_room and is not part of the model.
    title->setMaximumWidth(std::max(title->fontMetrics().horizontalAdvance(qstr(title_room_)),
                                    title->fontMetrics().horizontalAdvance(QStringLiteral("Báo giá mới"))) +
                           2);
    left_row_->addWidget(title);
    left_row_->addWidget(
        named(builder_label(qstr(m.version_text), TextTone::Muted, 13, 500, this), "header-version"));
    left_row_->addWidget(
        named(tone_badge(qstr(quote_status_label(m.status)), quote_status_badge_tone(m.status), this),
              "header-status-badge"));
    if (m.expired_badge)
        left_row_->addWidget(
            named(tone_badge(qstr(*m.expired_badge), BadgeTone::Danger, this), "header-expired-badge"));
    if (m.overdue_badge)
        left_row_->addWidget(
            named(tone_badge(qstr(*m.overdue_badge), BadgeTone::Danger, this), "header-overdue-badge"));
    if (m.approved_badge)
        left_row_->addWidget(
            named(tone_badge(qstr(*m.approved_badge), BadgeTone::Success, this), "header-approved-badge"));
    if (m.lost_reason_badge) {
        QWidget* badge = named(tone_badge(qstr(*m.lost_reason_badge), BadgeTone::Danger, this),
                               "header-lost-reason-badge");
        // The badge holds at most 32 characters of the reason, so the tooltip carries the whole
        // text.
        badge->setToolTip(qstr(trim_text(view_.builder().quote().lost_reason)));
        left_row_->addWidget(badge);
    }
    if (m.inventory_deducted)
        left_row_->addWidget(named(tone_badge(QStringLiteral("✓ Đã trừ kho"), BadgeTone::Success, this),
                              "inventory-deducted-pill"));
    if (m.read_only_badge) left_row_->addWidget(render_read_only_badge(view_.role, this));
    if (m.state_badge)
        left_row_->addWidget(named(warning_badge(qstr(*m.state_badge), this), "header-state-badge"));
    // A quotation the user may edit keeps the room of "• Chưa lưu" and its
    // reload button from the first frame: they come with the first key, and
    // would send the actions onto another line under the pointer.
    const bool keep_edit_room = m.show_save;
    // Takes ownership of the widget: it is built only to read its size hint, then deleted, and an
    // empty widget of that fixed size takes its place in the row.
    const auto room_of = [this](QWidget* shown_later) {
        auto* room = new QWidget(this);
        room->setFixedSize(shown_later->sizeHint());
        delete shown_later;
        return room;
    };
    // A function rather than one widget, because the label is either shown or measured and thrown
    // away, and both must have the same text and font to be equally wide.
    const auto unsaved = [this] {
        return named(builder_label(QStringLiteral("• Chưa lưu"), TextTone::Warning, 12, 500, this), "header-unsaved");
    };
    if (m.show_unsaved) left_row_->addWidget(unsaved());
    else if (keep_edit_room) left_row_->addWidget(room_of(unsaved()));
    if (m.show_reload) {
        auto* reload = make_builder_button(QStringLiteral("reload-quote-from-db"),
                                           QStringLiteral("Tải lại từ DB"), "ghost", "xs", this);
        reload->setEnabled(!m.busy);
        on_click(reload, open_quote_action);
        left_row_->addWidget(reload);
    } else if (keep_edit_room) {
        // Must match the real button in text, variant and size, or the row would shift when the
        // button appears. A quotation not yet saved keeps this room as well.
        left_row_->addWidget(
            room_of(make_builder_button(QString(), QStringLiteral("Tải lại từ DB"), "ghost", "xs", this)));
    }


    // Right side.
    if (m.show_approve) {
        auto* approve = make_builder_button(QStringLiteral("approve-margin-btn"),
                                            QStringLiteral("Duyệt ngoại lệ giá"), "primary", "sm", this);
        approve->setEnabled(!m.busy);
        on_click(approve, approve_price_exception_from_header);
        right_row_->addWidget(approve);
        auto* back = make_builder_button(QStringLiteral("return-draft-btn"),
                                         QStringLiteral("Trả về chỉnh sửa"), "outline", "sm", this);
        back->setEnabled(!m.busy);
        on_click(back, open_return_draft_from_header);
        right_row_->addWidget(back);
    }
    if (m.show_convert) {
        auto* convert = make_builder_button(QStringLiteral("convert-to-so-btn"), qstr(m.convert_label),
                                            m.convert_primary ? "primary" : "outline", "sm", this);
        // Qt shows tooltips on disabled buttons too, which is how the user learns why the
        // conversion is refused.
        convert->setToolTip(qstr(m.convert_tooltip));
        convert->setEnabled(!m.convert_disabled);
        on_click(convert, convert_quote_from_header);
        right_row_->addWidget(convert);
    }
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("header-divider"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(1, 18);
    right_row_->addWidget(divider);
    // Created on the first apply and reused afterwards; the clearing loop above leaves it alive
    // for this reason.
    if (!export_dropdown_) export_dropdown_ = make_quote_export_dropdown(view_, this);
    right_row_->addWidget(export_dropdown_);
    if (m.show_save) {
        auto* send = make_builder_button(QStringLiteral("save-send-quote"),
                                         QStringLiteral("Lưu & Gửi khách"), "outline", "sm", this);
        send->setEnabled(!m.busy);
        on_click(send, save_and_send_quote);
        right_row_->addWidget(send);
        auto* save = make_builder_button(QStringLiteral("save-quote"), qstr(m.save_label),
                                         m.save_primary ? "primary" : "outline", "sm", this);
        save->setEnabled(!m.busy);
        on_click(save, save_quote_keep_status);
        right_row_->addWidget(save);
    }
    if (!m.menu.empty()) {
        std::vector<MenuEntry> entries;
        for (const HeaderMenuEntry& e : m.menu) {
            if (e.item == HeaderMenuItem::Separator) {
                entries.push_back(MenuEntry::separator());
                continue;
            }
            // The handler keeps its own copy of the entry, since the model it came from can be
            // replaced before the user clicks.
            MenuEntry entry = MenuEntry::action(
                qstr(e.label),
                [guard, e] {
                    if (guard) run_header_menu_entry(*guard, e);
                },
                {}, e.danger);
            entry.disabled = e.disabled;
            entries.push_back(std::move(entry));
        }
        // No button is added to the row when the helper returns null.
        if (QToolButton* more =
                more_actions_menu_button(QStringLiteral("builder-more-actions"), std::move(entries), this))
            right_row_->addWidget(more);
    }
}

// Sets the title text whose width the header reserves. It only stores the text and marks the shown
// state as stale; the new width takes effect at the next apply, even one with an equal model, so
// call it before apply to see both in the same frame.
void BuilderHeaderBar::keep_title_room(const std::string& title) {
    if (title == title_room_) return;
    title_room_ = title;
    valid_ = false;
}

BuilderHeaderBar* render_builder_header(QuotesView& view, QWidget* parent) {
    return new BuilderHeaderBar(view, parent);
}

}  // namespace zarem::ui::quote_builder
