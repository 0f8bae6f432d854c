#include "ui/quote_builder/list/quote_row_actions.h"

#include <QPointer>

#include "models/permissions.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/quote_builder/quote_rights.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {

namespace {

bool may_delete(UserRole role) { return role == UserRole::Admin || role == UserRole::Manager; }

}  // namespace

ConfirmDialog* dispatch_quote_list_action(QuotesView& view, const QuoteListAction& a) {
    switch (a.kind) {
        case QuoteListActionKind::Approve:
            approve_open_quote_price_exception(view, a.quote_id, a.label, false);
            return nullptr;
        case QuoteListActionKind::Open: open_quote_in_builder(view, a.quote_id); return nullptr;
        case QuoteListActionKind::NewVersion: request_new_version(view, a.quote_id); return nullptr;
        case QuoteListActionKind::CopyAsNew: request_quote_copy(view, a.quote_id); return nullptr;
        case QuoteListActionKind::Delete: {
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
