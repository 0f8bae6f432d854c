// The drawn cells of the return-ticket table: the type, accounting and
// status badges and the row's actions. Every action works on the copy of
// the ticket taken when the rows were built.
#include "ui/inventory/inventory_view.h"
#include "ui/common/widget_text.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "ui/common/row_cells.h"
#include "ui/common/theme.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/inventory/rma_codes.h"
#include "ui/inventory/rma_table.h"
#include "ui/inventory/rma_voucher_export.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

namespace {

// The size is passed along because a string_view need not end in a null character.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

app::ShellRoute rma_sales_order_route(const RmaTicket& t) {
    return app::ShellRoute::of(app::ShellRoute::Kind::SalesOrders, trim_text(t.so_code), t.so_id);
}

// The note is the main target and the order id rides along as secondary_id. The code is trimmed
// just as in the menu's blank test, so a listed entry carries a non-empty code.
app::ShellRoute rma_delivery_note_route(const RmaTicket& t) {
    app::ShellRoute r = app::ShellRoute::of(app::ShellRoute::Kind::DeliveryNote, trim_text(t.dn_code), t.dn_id);
    r.secondary_id = t.so_id;
    return r;
}

// The entry arrives as the integer value of an RmaRowEntry, as place_rma_cells casts it. In the
// export calls the first flag chooses PDF over Excel and the second the vendor's copy over the
// customer's. Without dialogs_ the detail entry does nothing.
void InventoryView::run_rma_row_entry(const RmaTicket& t, int entry) {
    switch (static_cast<RmaRowEntry>(entry)) {
        case RmaRowEntry::Detail:
            if (dialogs_) dialogs_->open_rma_detail_dialog(*this, t);
            break;
        case RmaRowEntry::CustomerPdf: export_rma_voucher(*this, t, true, false); break;
        case RmaRowEntry::CustomerExcel: export_rma_voucher(*this, t, false, false); break;
        case RmaRowEntry::VendorPdf: export_rma_voucher(*this, t, true, true); break;
        case RmaRowEntry::VendorExcel: export_rma_voucher(*this, t, false, true); break;
        case RmaRowEntry::OpenOrder: emit_route(rma_sales_order_route(t)); break;
        case RmaRowEntry::OpenNote: emit_route(rma_delivery_note_route(t)); break;
    }
}

// Builds one host widget per row, holding the menu button and at most one main button, and places
// it in the actions column. Two things must agree before an action appears: the view offers it,
// and the ticket with its rights allows it.
void InventoryView::place_rma_cells() {
    const int col_actions = rma_table->column_of("actions");
    const bool detail = has(InventoryAction::RmaDetail);
    const bool progress = has(InventoryAction::RmaProgress);
    for (int r = 0; r < rma_table->rowCount(); ++r) {
        const RmaTicket t = rma_table->rows()[static_cast<std::size_t>(r)];
        const RmaRowRights rights = rma_row_rights(role, t.ticket_type);
        auto* host = new QWidget(rma_view_);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(4);
        std::vector<MenuEntry> entries;
        for (const RmaRowMenuItem& item : rma_row_menu(t, rights)) {
            if (item.entry == RmaRowEntry::Detail && !detail) continue;
            // Exports are recognised by exclusion, so a new RmaRowEntry counts as an export, and
            // is disabled while busy, until it is named here.
            const bool export_entry = item.entry != RmaRowEntry::Detail && item.entry != RmaRowEntry::OpenOrder &&
                                      item.entry != RmaRowEntry::OpenNote;
            const int entry = static_cast<int>(item.entry);
            MenuEntry e = MenuEntry::action(q(item.label), [this, t, entry] {
                defer([this, t, entry] { run_rma_row_entry(t, entry); });
            });
            e.disabled = export_entry && busy;
            entries.push_back(std::move(e));
        }
        if (QToolButton* more = more_actions_menu_button(QStringLiteral("rma-row-more-%1").arg(r), std::move(entries), host))
            row->addWidget(more);
        const bool process = rma_row_may_process(t, rights);
        // The ticket picks which button fits, then the view decides whether it appears. A row that
        // may be processed in a view without RmaProgress gets no main button, not a view button;
        // its detail stays reachable through the menu when RmaDetail is offered.
        if (process ? progress : detail) {
            auto* main = row_button(process ? QStringLiteral("Xử lý") : QStringLiteral("Xem"),
                                    process ? QStringLiteral("rma-row-adv-%1").arg(r)
                                            : QStringLiteral("rma-row-view-%1").arg(r),
                                    process ? "primary" : "outline", host);
            // Only the processing button follows busy; viewing a ticket stays possible while a job
            // runs.
            if (process) main->setEnabled(!busy);
            connect(main, &QPushButton::clicked, this, [this, t, process] {
                defer([this, t, process] {
                    // Tested inside the deferred call, so it sees dialogs_ as it is when that call
                    // runs, not as it was at the click.
                    if (!dialogs_) return;
                    if (process)
                        dialogs_->open_rma_progress_dialog(*this, t);
                    else
                        dialogs_->open_rma_detail_dialog(*this, t);
                });
            });
            row->addWidget(main);
        }
        row->addStretch(1);
        place_row_widget(rma_view_, rma_table->index(r, col_actions), host);
    }
}

}  // namespace zarem::ui::inventory
