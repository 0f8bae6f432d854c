/*
 * Connects the quotations view to its dialogs by storing free functions in the view's, the builder
 * page's and the sales-order list's opener slots. The view then opens a dialog by calling the
 * stored function and passes itself in. Two of those functions are written here: one asks before
 * unsaved edits are given up and then replays the waiting request, the other sends a sales-order
 * row action to the dialog that serves it. Installation has to come before the first click that
 * needs an opener.
 */
#include "ui/quote_builder/dialogs/quote_view_dialogs.h"

#include <QMetaObject>
#include <QPointer>

#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/builder_ui/builder_page.h"
#include "ui/quote_builder/dialogs/convert_so_dialog.h"
#include "ui/quote_builder/dialogs/credit_override_dialog.h"
#include "ui/quote_builder/dialogs/deposit_qr_dialog.h"
#include "ui/quote_builder/dialogs/columns_dialog.h"
#include "ui/quote_builder/dialogs/edit_row_dialog.h"
#include "ui/quote_builder/dialogs/paste_bom_dialog.h"
#include "ui/quote_builder/dialogs/quote_sourcing_dialog.h"
#include "ui/quote_builder/dialogs/quote_status_dialogs.h"
#include "ui/quote_builder/dialogs/version_compare_dialog.h"
#include "ui/quote_builder/dialogs/dispatch_request_dialog.h"
#include "ui/quote_builder/dialogs/edit_so_header_dialog.h"
#include "ui/quote_builder/dialogs/so_detail_dialog.h"
#include "ui/quote_builder/dialogs/so_release_dialogs.h"
#include "ui/quote_builder/dialogs/standalone_sourcing_dialog.h"
#include "ui/quote_builder/dialogs/standalone_so_dialog.h"
#include "ui/quote_builder/list/so_row_actions.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {
namespace {

// "Thay đổi chưa được lưu": confirming gives the open quotation's edits up
// for the request that asked; cancelling keeps them and does nothing else.
void confirm_unsaved_changes(QuotesView& view, const std::string&, const QuoteBuilderRequest& request) {
    // The dialog's callback and the queued call can both run after the view is gone, so each tests
    // this guard. The request is copied into the callback because the caller's reference need not
    // last until the user answers.
    QPointer<QuotesView> guard(&view);
    ConfirmDialog* dialog = build_unsaved_quote_dialog(
        &view, view.builder().quote().quote_code, view.builder().quote().version, [guard, pending = request] {
            if (!guard) return;
            // After the dialog has closed, so what the request opens is not
            // built under the dialog's own click.
            QMetaObject::invokeMethod(
                guard.data(), [guard, pending] {
                    if (guard) apply_quote_builder_request(*guard, pending);
                },
                Qt::QueuedConnection);
        });
    dialog->open();
}

// The order dialogs a sales-order row opens. Each opener checks the role and
// the order's state itself; a kind not built yet opens nothing.
void open_sales_order_dialog(QuotesView& view, const SoTableAction& action) {
    // Two passes over the kind: these three actions need just the ids carried by the action, so
    // they work even when no order came with it. Every other kind falls through to the check
    // below.
    switch (action.kind) {
        case SoTableActionKind::CreditOverride:
            open_credit_override_dialog(view, action.order_id, action.so_code, action.cloud_id);
            return;
        case SoTableActionKind::CancelOrder:
            open_cancel_so_dialog(view, action.order_id, action.so_code, action.cloud_id);
            return;
        case SoTableActionKind::ReleaseReservation:
            open_release_reservation_dialog(view, action.order_id, action.so_code, action.cloud_id);
            return;
        default: break;
    }
    // The whole order, read for the action when it was taken.
    if (!action.order) return;
    // From here action.order holds a value, so dereferencing it is valid. A new kind that reads
    // the order belongs in this switch; placed in the first one it would run before the check.
    switch (action.kind) {
        case SoTableActionKind::RequestDispatch: open_request_dispatch_dialog(view, *action.order); return;
        case SoTableActionKind::EditHeader: open_edit_so_meta_dialog(view, *action.order); return;
        case SoTableActionKind::DepositQr: open_deposit_qr_dialog(view, *action.order); return;
        case SoTableActionKind::Reorder:
            open_standalone_so_dialog(view, reorder_standalone_so_preset(*action.order));
            return;
        default: return;
    }
}

}  // namespace

// Assigns plain functions, so calling it again only stores the same openers once more.
// builder_page_of may give null, and then the page's openers stay as they were while those of the
// view are still set.
void install_quote_view_dialogs(QuotesView& view) {
    view.dialogs.confirm_unsaved_changes = confirm_unsaved_changes;
    view.dialogs.open_reject_reason = open_reject_reason_dialog;
    view.dialogs.open_standalone_sourcing = open_standalone_sourcing_dialog;
    view.dialogs.open_blank_standalone_so = open_blank_standalone_so_dialog;
    if (BuilderPage* page = builder_page_of(view)) {
        page->openers.open_return_draft_dialog = open_return_draft_dialog;
        page->openers.open_version_compare = open_version_compare_dialog;
        page->openers.open_columns_dialog = open_columns_dialog;
        page->openers.open_edit_row_dialog = open_edit_row_dialog;
        page->openers.open_quote_sourcing_dialog = open_quote_sourcing_dialog;
        page->openers.open_paste_bom_dialog = open_paste_bom_dialog;
    }
    view.hooks.open_so_detail_dialog = open_so_detail_dialog;
    if (BuilderPage* page = builder_page_of(view)) page->openers.open_convert_so_dialog = open_convert_so_dialog;
    // This opener is registered without a view, unlike the slots above; open_sales_order_dialog
    // receives the view to work on as an argument with each action.
    set_sales_order_dialog_opener(open_sales_order_dialog);
}

}  // namespace zarem::ui::quote_builder
