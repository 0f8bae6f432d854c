#include "ui/quote_builder/list/so_row_actions.h"

#include "ui/quote_builder/quotes_view.h"
#include "ui/quote_builder/so_documents.h"

namespace zarem::ui::quote_builder {

namespace {

SoDialogOpener& dialog_opener() {
    static SoDialogOpener opener;
    return opener;
}

}  // namespace

void set_sales_order_dialog_opener(SoDialogOpener opener) { dialog_opener() = std::move(opener); }
const SoDialogOpener& sales_order_dialog_opener() { return dialog_opener(); }

ShellRequest so_shell_request(const SoTableAction& a) {
    ShellRequest r;
    switch (a.shell) {
        case SoShellRequestKind::CreateDeliveryNote:
            r.kind = ShellRequest::Kind::CreateDeliveryNoteForOrder;
            r.id = a.order_id;
            r.code = a.so_code;
            break;
        case SoShellRequestKind::OpenQuote:
            r.kind = ShellRequest::Kind::OpenQuote;
            r.id = a.target_id;
            break;
        case SoShellRequestKind::CustomerReceivables:
            // The order's customer on the customers view, with its own
            // receivables desk opened where the role may see receivables.
            r.kind = ShellRequest::Kind::OpenCustomerReceivables;
            r.id = a.target_id;
            r.flag_second = true;
            break;
        case SoShellRequestKind::None: break;
    }
    return r;
}

void handle_sales_order_row_action(QuotesView& view, const SoTableAction& a) {
    // Each receiver checks rights and the busy flag itself; a row drawn
    // before a role change can ask, but cannot get past those checks.
    if (so_action_needs_whole_order(a.kind) && !a.order) {
        // The row holds no lines and no customer: the order is read whole
        // first, and the action goes on with it when it arrives.
        if (a.order_id < 1) return;
        if (a.kind == SoTableActionKind::OpenDetail ? !view.hooks.open_so_detail_dialog : !dialog_opener()) return;
        read_whole_sales_order_then(view, a.order_id, a.so_code,
                                    [action = a](QuotesView& v, const b2b::SalesOrderBundle& order) {
                                        SoTableAction with_order = action;
                                        with_order.order = order;
                                        handle_sales_order_row_action(v, with_order);
                                    });
        return;
    }
    switch (a.kind) {
        case SoTableActionKind::ShellRequest:
            if (a.shell != SoShellRequestKind::None) emit_shell_event(view, so_shell_request(a));
            return;
        case SoTableActionKind::OpenDetail:
            if (a.order && view.hooks.open_so_detail_dialog) view.hooks.open_so_detail_dialog(view, *a.order);
            return;
        case SoTableActionKind::ExportPdf: export_sales_order_pdf(view, a.order_id, a.so_code); return;
        case SoTableActionKind::ExportXlsx: export_sales_order_xlsx(view, a.order_id, a.so_code); return;
        case SoTableActionKind::ExtendReservation: start_reservation_extension(view, a.order_id); return;
        default:
            if (dialog_opener()) dialog_opener()(view, a);
            return;
    }
}

}  // namespace zarem::ui::quote_builder
