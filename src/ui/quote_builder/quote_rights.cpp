// The builder's save with a target status: the checks in their order and
// what is handed to the save operation on the pool.
#include "ui/quote_builder/quote_rights.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "models/money.h"
#include "models/permissions.h"
#include "ui/common/toast.h"
#include "ui/quote_builder/helpers.h"
#include "ui/voucher_form/tones.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/common/dialog_fit.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::ui::quote_builder {
namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void warn(QuotesView& view, std::string_view text) { push_warning_toast(&view, qs(text)); }

// After the redraw the refusal asked for (its line is drawn afresh, on its
// page), the line's quantity or price takes the focus, scrolled into view
// with its text selected: what is typed next corrects it.
void focus_line_input(QuotesView& view, std::size_t index, bool price) {
    QPointer<QuotesView> guard(&view);
    QMetaObject::invokeMethod(
        &view,
        [guard, index, price] {
            if (!guard) return;
            const auto& rows = guard->builder().line_rows();
            const auto row = rows.find(index);
            if (row == rows.end()) return;
            QLineEdit* input = price ? row->second.price_input.data() : row->second.qty_input.data();
            if (input) reveal_dialog_error(input, input);
        },
        Qt::QueuedConnection);
}

// Step 7 and 8 of a save: the typed quantity and price of every visible line
// must read, and no line of another page may still be marked invalid. A bad
// line is marked, shown and named in the warning; false stops the save.
bool accept_typed_line_values(QuotesView& view) {
    for (const auto& [index, row] : view.builder().line_rows()) {
        const std::string qty_text = row.qty_input ? row.qty_input->text().toStdString() : std::string();
        const std::string price_text =
            row.price_input ? row.price_input->text().toStdString() : std::string();
        const std::string unit =
            index < view.builder().lines().size() ? view.builder().lines()[index].unit : std::string();
        auto qty = read_line_quantity(qty_text, unit);
        if (!qty) {
            view.builder().mark_qty(index, qty_text);
            // A quantity that reads but is not whole in its unit says so.
            warn(view, parse_positive_amount(qty_text)
                           ? fmt::format("Dòng #{}: {}", index + 1, qty.error().message)
                           : fmt::format(kInvalidQtyFormat, index + 1));
            view.request_redraw();
            focus_line_input(view, index, false);
            return false;
        }
        auto price = parse_line_unit_price(price_text);
        if (!price) {
            view.builder().mark_price(index, price_text);
            warn(view, fmt::format(kInvalidPriceFormat, index + 1));
            view.request_redraw();
            focus_line_input(view, index, true);
            return false;
        }
        view.builder().forget_marks(index);
        if (index < view.builder().lines().size()) {
            view.builder().set_line_quantity_and_price(index, *qty, *price);
        }
    }
    auto jump_to_marked = [&](const LinePositionSet& marked, const char* format, bool price) {
        if (marked.empty()) return false;
        const std::size_t index = *std::min_element(marked.begin(), marked.end());
        view.builder().show_line_page_of(index);
        view.builder().set_lines_changed(true);
        warn(view, fmt::format(fmt::runtime(format), index + 1));
        view.request_redraw();
        focus_line_input(view, index, price);
        return true;
    };
    if (jump_to_marked(view.builder().marks().invalid_qty_lines, kInvalidQtyFormat, false)) return false;
    if (jump_to_marked(view.builder().marks().invalid_price_lines, kInvalidPriceFormat, true)) return false;
    return true;
}

// The three header dates read like the issue date: blank, or a date in one
// of the typed forms. Anything else would be stored as typed and never be
// a deadline again, so the save stops at the first one, marked and focused.
bool accept_typed_header_dates(QuotesView& view) {
    const std::pair<QLineEdit*, const char*> fields[] = {
        {view.builder().issue_date_input(), "Ngày lập"},
        {view.builder().valid_until_input(), "Hiệu lực đến"},
        {view.builder().response_deadline_input(), "Hạn phản hồi khách"},
    };
    for (const auto& [input, caption] : fields) {
        if (!input) continue;
        auto parsed = parse_optional_date_input(input->text().toStdString());
        if (parsed) continue;
        const std::string refusal = fmt::format("{}: {}", caption, parsed.error().message);
        mark_header_date_input(input, refusal);
        input->setFocus(Qt::OtherFocusReason);
        reveal_dialog_error(input, input);
        warn(view, refusal);
        return false;
    }
    return true;
}

}  // namespace

void mark_header_date_input(QLineEdit* input, const std::string& refusal) {
    if (!input) return;
    const bool invalid = !refusal.empty();
    if (input->property("invalid").toBool() == invalid && !invalid) return;
    input->setProperty("invalid", invalid);
    if (invalid) {
        const ToneColors c = theme_tone_colors(BadgeTone::Danger);
        input->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; color: %3; }")
                                 .arg(c.background.css(), c.border.css(), c.text.css()));
        input->setToolTip(QString::fromStdString(refusal));
    } else {
        input->setStyleSheet(QString());
        input->setToolTip(QString());
    }
}

void recheck_header_date_mark(QLineEdit* input) {
    if (!input || !input->property("invalid").toBool()) return;
    if (parse_optional_date_input(input->text().toStdString())) mark_header_date_input(input, {});
}

std::string actor_name_or_local(std::string_view name, const cloud::CloudSession& session) {
    if (std::string n = trim_text(name); !n.empty()) return n;
    if (cloud_signed_in_online(session))
        if (std::string full = trim_text(session.full_name); !full.empty()) return full;
    return "local";
}


// ---------------------------------------------------------------------------
// The view's side

void ensure_quote_sales_owner(QuotesView& view, std::string_view user_id, std::string_view user_name) {
    view.builder().ensure_sales_owner(user_id, user_name);
}

void pick_quote_status(QuotesView& view, QuoteStatus status) {
    if (!can_edit_builder_quote(view) || !role_may_set_quote_status(view.role, status) ||
        view.builder().quote().status == status)
        return;
    view.builder().set_status(status);
    view.builder().set_dirty(true);
    view.request_redraw();
}

void sync_builder_inputs_read_only(QuotesView& view) {
    const bool locked = view.builder().saving();
    for (QLineEdit* input : {view.builder().code_input(), view.builder().issue_date_input(),
                             view.builder().valid_until_input(), view.builder().response_deadline_input(),
                             view.builder().discount_input(), view.builder().sender_name_input(),
                             view.builder().sender_phone_input(), view.builder().sender_email_input()})
        if (input && input->isReadOnly() != locked) input->setReadOnly(locked);
    for (QPlainTextEdit* input : {view.builder().notes_input(), view.builder().terms_input()})
        if (input && input->isReadOnly() != locked) input->setReadOnly(locked);
    for (const auto& [index, row] : view.builder().line_rows())
        for (QLineEdit* input : {row.qty_input.data(), row.price_input.data()})
            if (input && input->isReadOnly() != locked) input->setReadOnly(locked);
}

void change_quote_status(QuotesView& view, QuoteStatus target, bool send, bool direct_order) {
    const StatusChangeGate gate = check_quote_status_change(
        view.role, view.builder().quote(), view.builder().saved_status(), view.user_id, target);
    if (gate.kind == StatusChangeGate::Kind::Refused) {
        warn(view, gate.message);
        return;
    }
    if (gate.kind == StatusChangeGate::Kind::AskLostReason) {
        if (view.dialogs.open_reject_reason) view.dialogs.open_reject_reason(view);
        return;
    }
    if (view.busy) return;
    if (!accept_typed_line_values(view)) return;
    if (!accept_typed_header_dates(view)) return;
    if (const Result<std::int64_t> discount = read_builder_discount(view); !discount) {
        warn(view, discount.error().message);
        view.request_redraw();
        // After the redraw has marked it: the box scrolled into view, focused, its text selected.
        QPointer<QuotesView> guard(&view);
        QMetaObject::invokeMethod(
            &view,
            [guard] {
                if (guard && guard->builder().discount_input())
                    reveal_dialog_error(guard->builder().discount_input(), guard->builder().discount_input());
            },
            Qt::QueuedConnection);
        return;
    }
    // The sender's phone and e-mail print on the quotation the customer gets:
    // what was typed must read as its kind. The signed-in user's own profile
    // values, which the builder pre-fills, pass as they are (the profile card
    // judges them), so a quotation is never held up by a profile saved
    // before these rules.
    {
        QuoteBuilder& b = view.builder();
        struct Sender {
            QLineEdit* input;
            TextFieldKind kind;
            const std::string& held;
            const char* label;
        };
        const Sender sender[] = {{b.sender_phone_input(), TextFieldKind::Phone, view.user_phone, "SĐT người gửi"},
                                 {b.sender_email_input(), TextFieldKind::Email, view.user_email,
                                  "Email người gửi"}};
        for (const Sender& f : sender) {
            if (!f.input) continue;
            if (auto read = check_changed_text_field(f.kind, f.input->text().toStdString(), f.held, f.label); !read) {
                warn(view, read.error().message);
                reveal_dialog_error(f.input, f.input);
                return;
            }
        }
    }
    read_builder_inputs_into_quote(view);
    ensure_quote_sales_owner(view, view.user_id, view.user_name);
    if (is_blank(view.builder().quote().quote_code)) {
        warn(view, kMissingQuoteCodeMessage);
        return;
    }

    const QuoteSaveFlags flags = quote_save_flags(view.role, target, send, direct_order);
    SaveQuoteInput input;
    input.header = view.builder().quote();
    input.header.status = target;
    input.lines = view.builder().lines();
    input.target = target;
    input.pricing_check = flags.pricing_check;
    input.redact = flags.redact;
    input.cloud_submit = flags.cloud_submit;
    input.assign_code = flags.assign_code;
    input.cloud = quote_cloud_of(installed_quote_cloud_calls(), view.database);

    // A manager who saves an offending quotation into a price-sensitive
    // status approves it by saving: his name goes on it.
    if (quote_status_needs_price_review(target) &&
        quote_builder_permissions_for_role(view.role).can_approve_price_exception) {
        const bool offends = check_pricing_policy(input.lines, input.header.discount_is_amount,
                                                  input.header.discount_value, view.builder().settings())
                                 .has_value();
        if (offends && is_blank(input.header.approved_by)) {
            input.header.approved_by =
                current_user_display_name(view.user_name, view.user_email, view.role);
            input.header.approved_at = utc_now_rfc3339();
        }
    }

    view.busy = true;
    view.builder().set_saving(true);
    sync_builder_inputs_read_only(view);
    view.request_redraw();
    start_quote_save(view, std::move(input));
}

void request_quote_status_change(QuotesView& view, QuoteStatus target, bool send) {
    change_quote_status(view, target, send, false);
}

void apply_selected_quote_status(QuotesView& view) {
    request_quote_status_change(view, view.builder().quote().status, false);
}

}  // namespace zarem::ui::quote_builder
