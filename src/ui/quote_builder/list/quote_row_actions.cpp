/*
 * Turns a row action into a builder request or a confirmation dialog. Approval runs in two steps:
 * a background read of the quotation, then a dialog whose confirm callback sends the request.
 * Because the view, its role or its epoch can change between steps, each step tests them again
 * instead of relying on the click. Deletion needs no read, so its dialog opens at once and is
 * handed back to the caller.
 */
#include "ui/quote_builder/list/quote_row_actions.h"

#include <QPointer>

#include <fmt/format.h>

#include "db/quotes.h"
#include "models/money.h"
#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "utils/text.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {

namespace {

bool may_delete(UserRole role) { return role == UserRole::Admin || role == UserRole::Manager; }

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool may_approve(UserRole role) { return quote_builder_permissions_for_role(role).can_approve_price_exception; }

// The list's "Duyệt giá" first reads the quotation and shows what the
// approval lets through: its margin (the approver holds the costs) and the
// review note the server wrote when it sent the quotation for approval.
void ask_before_quick_approval(QuotesView& view, std::int64_t quote_id, std::string label) {
    if (!may_approve(view.role)) {
        // The receiver says why.
        approve_open_quote_price_exception(view, quote_id, std::move(label), false);
        return;
    }
    // A busy view or an id of zero or less ends here, with no read and no toast.
    if (quote_id <= 0 || view.busy) return;
    // Taken before the read starts and compared when it lands. A changed epoch, or a role that
    // lost the approval right meanwhile, drops the result without a message.
    const std::uint64_t epoch = view.view_epoch;
    // The work captures the database handle and the id by value, so it touches nothing of the view
    // from the background.
    run_in_background(
        &view, [shared = view.database, quote_id] { return db::load_quote_with_customer_and_items(shared, quote_id); },
        [epoch, quote_id, label = std::move(label)](QuotesView& v, Result<std::optional<QuoteBundle>> loaded) {
            if (v.view_epoch != epoch || !may_approve(v.role)) return;
            if (!loaded) {
                push_error_toast(&v, qs(fmt::format("Không thể đọc báo giá {}: {}", label, loaded.error().message)));
                return;
            }
            // Two layers to unwrap: the read may fail, or succeed and find no quotation. Only past
            // both tests is **loaded valid to use.
            if (!*loaded) {
                push_error_toast(&v, qs(fmt::format("Không tìm thấy báo giá (ID #{})", quote_id)));
                return;
            }
            // Read from the role at landing, so the dialog follows the current rights to see
            // costs.
            const bool costs = quote_builder_permissions_for_role(v.role).can_view_internal_cost;
            ConfirmTexts texts = quick_approval_dialog_texts(label, **loaded, costs);
            // The pointer turns null once the view is destroyed, so the callback tests it before
            // use.
            QPointer<QuotesView> guard(&v);
            auto* dialog = new ConfirmDialog(QStringLiteral("quick-approve-dialog"), texts,
                                             [guard, quote_id, label] {
                                                 if (guard) approve_open_quote_price_exception(*guard, quote_id, label, false);
                                             },
                                             &v);
            dialog->open();
        });
}

}  // namespace

// The margin is computed here from the item lines and the quotation's discount, not read from a
// stored figure. Without cost rights a fixed sentence takes its place, so no profit or net amount
// enters the text. The note is trimmed first, so one made only of spaces shows as "(không có)".
ConfirmTexts quick_approval_dialog_texts(std::string_view reference, const QuoteBundle& bundle, bool costs_known) {
    const Quote& q = bundle.quote;
    const QuoteTotals totals =
        compute_quote_totals(pricing_lines_of(bundle.items), q.discount_is_amount, q.discount_value);
    std::string margin;
    if (costs_known)
        margin = fmt::format("Biên lợi nhuận gộp: {} (lợi nhuận gộp {} đ trên {} đ trước VAT).",
                             format_percent(totals.margin_pct, 1), format_thousands_dot(totals.gross_profit),
                             format_thousands_dot(totals.net_amount));
    else
        margin = "Biên lợi nhuận gộp: không hiển thị với vai trò này.";
    const std::string note = trim_text(q.internal_review_note);
    ConfirmTexts t;
    t.title = fmt::format("Duyệt giá báo giá {}", reference);
    t.body = fmt::format("{}\nGhi chú cần duyệt: {}\n\nDuyệt ngoại lệ giá sẽ chuyển báo giá sang Đã gửi để chốt đơn.",
                         margin, note.empty() ? "(không có)" : note);
    t.confirm = "Duyệt giá";
    t.cancel = "Quay lại";
    return t;
}

// Only Delete can return a dialog. Approve returns null even when it will ask, since its dialog
// opens after the read, when this call has long returned.
ConfirmDialog* dispatch_quote_list_action(QuotesView& view, const QuoteListAction& a) {
    switch (a.kind) {
        case QuoteListActionKind::Approve:
            ask_before_quick_approval(view, a.quote_id, a.label);
            return nullptr;
        case QuoteListActionKind::Open: open_quote_in_builder(view, a.quote_id); return nullptr;
        case QuoteListActionKind::NewVersion: request_new_version(view, a.quote_id); return nullptr;
        case QuoteListActionKind::CopyAsNew: request_quote_copy(view, a.quote_id); return nullptr;
        case QuoteListActionKind::Delete: {
            // A role without the right gets no dialog and no message.
            if (!may_delete(view.role)) return nullptr;
            QPointer<QuotesView> guard(&view);
            auto* dialog = build_delete_quote_dialog(&view, a.label, [guard, id = a.quote_id, label = a.label] {
                // The dialog may have stayed open across a sign-in change: ask again.
                if (guard && may_delete(guard->role)) start_quote_deletion(*guard, id, label);
            });
            dialog->open();
            return dialog;
        }
    }
    return nullptr;
}

}  // namespace zarem::ui::quote_builder
