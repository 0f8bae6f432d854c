/*
 * Shows the stock card of one catalog item: its quantities, the orders holding stock, its movement
 * history and an Excel export. Opening it freezes the item and the role's rights in a snapshot,
 * shows the dialog at once and loads the history in the background. The loaded data and the
 * progress flags live in a shared state object that the callbacks hold as well, so they can finish
 * after the dialog is gone. `render` rebuilds the content from snapshot and state, and runs again
 * whenever a callback or the export changes that state.
 */
#include "ui/inventory/stock_card_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/theme.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/ledger_rules.h"
#include "ui/inventory/stock_workbook_export.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::inventory {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* label(const QString& text, QWidget* parent, bool muted = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (muted) l->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    return l;
}

// One history row: badge, date, reference and note, change, stock after and,
// with the unmasked flag, the unit cost.
QWidget* render_stock_card_movement_row(const db::InventoryMovement& shown, bool unmasked, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    // The row expects a movement that has already been through `describe_stock_movement`;
    // `unmasked` here decides only about the cost at the end.
    const MovementBadge badge = movement_kind_badge(shown);
    line->addWidget(tone_badge(q(badge.text), badge.tone, row));
    line->addWidget(label(q(format_inventory_date_display(shown.created_at)), row, true));
    std::string text;
    // Blank parts are skipped, so no separator is left dangling: "PN01" and "bù kho" give "PN01 ·
    // bù kho", and a lone note stands by itself. When both are blank the row shows a dash.
    for (const std::string* part : {&shown.reference_code, &shown.note}) {
        const std::string t = trim_text(*part);
        if (!t.empty()) text += (text.empty() ? "" : " · ") + t;
    }
    line->addWidget(label(text.empty() ? QStringLiteral("—") : q(text), row), 1);
    // Changes within `kQtyEpsilon` of zero count as neutral, so rounding noise is not coloured as
    // a gain or a loss. The plus sign below uses the same threshold.
    const BadgeTone tone = shown.qty_delta > kQtyEpsilon    ? BadgeTone::Success
                           : shown.qty_delta < -kQtyEpsilon ? BadgeTone::Danger
                                                            : BadgeTone::Neutral;
    auto* change = label(q((shown.qty_delta > kQtyEpsilon ? "+" : "") + format_quantity(shown.qty_delta)), row);
    if (tone != BadgeTone::Neutral)
        change->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(theme_tone_colors(tone).text.css()));
    line->addWidget(change);
    line->addWidget(label(q(fmt::format("Tồn: {}", format_quantity(shown.stock_after))), row, true));
    // A cost under 1 is left out even for an unmasked role, so a movement stored with cost 0 does
    // not show a price of 0 đ.
    if (unmasked && shown.unit_cost >= 1)
        line->addWidget(label(q(fmt::format("Giá vốn: {} đ", format_thousands_dot(shown.unit_cost))), row, true));
    return row;
}

}  // namespace

// Copies the item and works out the role's rights once, so the dialog keeps the figures and rights
// it was opened with even if the view reloads.
StockCardSnapshot stock_card_snapshot(const CatalogItem& item, UserRole role, const IncomingQtyMap& incoming) {
    StockCardSnapshot s;
    s.item = item;
    const std::string unit = trim_text(item.unit);
    s.unit = unit.empty() ? "Cái" : unit;
    const std::string sku = trim_text(item.sku);
    // The two identifiers differ when the SKU is blank. An item 42 without SKU gets its name as
    // `card_key`, used for loading and for the jumps, and "ITEM-42" as `code`, used in titles and
    // the file name.
    s.card_key = sku.empty() ? item.name : sku;
    s.code = sku.empty() ? fmt::format("ITEM-{}", item.id) : sku;
    if (auto it = incoming.find(item.id); it != incoming.end()) s.incoming = it->second;
    const auto perms = inventory_permissions_for_role(role);
    // Two separate rights: `with_costs` goes to the workbook export, while `unmasked` governs how
    // movements are described and whether a row shows its unit cost.
    s.with_costs = perms.can_view_ledger_costs;
    s.unmasked = perms.can_view_full_ledger;
    s.ledger_jump = role != UserRole::Sales;
    s.purchase_jump = role == UserRole::Admin || role == UserRole::Manager || role == UserRole::Purchasing;
    return s;
}

// The state is created here and shared through `shared_state()`. A callback that keeps the shared
// pointer can write to it after the dialog has been destroyed.
StockCardDialog::StockCardDialog(InventoryView& view, StockCardSnapshot snapshot, QWidget* parent)
    : QDialog(parent), view_(&view), snapshot_(std::move(snapshot)), state_(std::make_shared<StockCardDialogState>()) {
    setObjectName(QStringLiteral("stock-card-dialog"));
    setWindowTitle(q(fmt::format("Thẻ kho vật tư — {}", snapshot_.code)));
    setModal(true);
    setMinimumWidth(760);
    resize(760, 640);
    auto* root = new QVBoxLayout(this);
    auto* holder = new QWidget(this);
    // `render` puts its content widget into this layout. The button row is added to the outer
    // layout instead, so it stays in place outside the scroll area and survives each rebuild.
    body_ = new QVBoxLayout(holder);
    body_->setContentsMargins(0, 0, 0, 0);
    root->addWidget(dialog_scroll_body(parent ? parent : this, holder, this), 1);

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    auto jump = [this](app::ShellRoute route) {
        // The view pointer is copied before `close()`, because a dialog opened with
        // `WA_DeleteOnClose` is on its way out from then on. The route is requested last, after
        // the modal dialog has closed, and only if the view still exists.
        QPointer<InventoryView> view = view_;
        close();
        if (view) view->request_route(route);
    };
    // The jump buttons are not created at all for a role without the right, so there is no
    // disabled button to look after in `render`.
    if (snapshot_.ledger_jump) {
        auto* b = new QPushButton(QStringLiteral("Mở Sổ cái"), buttons);
        b->setObjectName(QStringLiteral("stock-card-jump-ledger"));
        set_button_style(b, "outline", "sm");
        connect(b, &QPushButton::clicked, this,
                [jump, key = snapshot_.card_key] { jump(app::ShellRoute::of(app::ShellRoute::Kind::StockLedger, key)); });
        row->addWidget(b);
    }
    if (snapshot_.purchase_jump) {
        auto* b = new QPushButton(QStringLiteral("Xem PO liên quan"), buttons);
        b->setObjectName(QStringLiteral("stock-card-jump-po"));
        set_button_style(b, "outline", "sm");
        connect(b, &QPushButton::clicked, this,
                [jump, key = snapshot_.card_key] { jump(app::ShellRoute::of(app::ShellRoute::Kind::PurchaseOrder, key)); });
        row->addWidget(b);
    }
    row->addStretch(1);
    export_ = new QPushButton(QStringLiteral("Xuất Thẻ kho (Excel)"), buttons);
    export_->setObjectName(QStringLiteral("stock-card-export-excel"));
    set_button_style(export_, "primary", "sm");
    // The export is put off to the next turn of the event loop, so the click handler returns
    // before the content is rebuilt and the export begins. With `this` as the timer's context, the
    // call is dropped if the dialog is destroyed first.
    connect(export_, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] { export_stock_card_xlsx(); });
    });
    auto* close_button = new QPushButton(QStringLiteral("Đóng"), buttons);
    close_button->setObjectName(QStringLiteral("stock-card-close"));
    set_button_style(close_button, "outline", "sm");
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(export_);
    row->addWidget(close_button);
    root->addWidget(buttons);
    // Must come after the buttons are built, since `render` sets the enabled state of `export_`
    // without a null check.
    render();
}

// Redraws everything below the title bar from `snapshot_` and `*state_`. It must run on the UI
// thread, and whoever changes the state has to call it, as nothing here watches for changes.
void StockCardDialog::render() {
    const StockCardDialogState& st = *state_;
    // The button lives outside the rebuilt content, so it is updated in place. It is enabled only
    // once movements are loaded and no export is running.
    export_->setEnabled(!st.loading && !st.exporting && !st.movements.empty());
    // `deleteLater` leaves the old widget alive until control is back in the event loop. Hiding it
    // first keeps old and new content from showing together.
    if (content_) {
        content_->hide();
        content_->deleteLater();  // never deleted while one of its own events runs
    }
    content_ = new QWidget(this);
    body_->addWidget(content_);
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    const CatalogItem& it = snapshot_.item;
    // Available stock is never negative: 5 on hand with 8 reserved gives 0, not -3.
    const double s = it.stock_qty, r = it.reserved_qty, a = std::max(s - r, 0.0), m = it.min_stock_qty;
    const std::string unit = snapshot_.unit;
    auto qty = [&unit](double v) { return q(format_quantity(v) + " " + unit); };
    const std::string category = trim_text(it.category);
    col->addWidget(dialog_title_header(
        QStringLiteral("THẺ KHO"), q(fmt::format("[{}] {}", snapshot_.code, it.name)),
        q(fmt::format("Nhóm: {} · Cách ly BH: {} {}", category.empty() ? "—" : category,
                      format_quantity(it.warranty_hold_qty), unit)),
        {{QStringLiteral("Tồn thực"), qty(s)}, {QStringLiteral("Đã giữ"), qty(r)}, {QStringLiteral("Khả dụng"), qty(a)},
         {QStringLiteral("Định mức"), qty(m)}},
        content_));

    auto* badges = new QHBoxLayout();
    // The order of the tests matters, because zero available would also pass the low-stock test.
    // With 10 on hand, 7 reserved and a minimum of 3, the 3 available equal the minimum and count
    // as low. Without a minimum an item is either out or sufficient.
    if (a <= kQtyEpsilon)
        badges->addWidget(tone_dot_badge_static("Hết", BadgeTone::Danger, content_));
    else if (m > kQtyEpsilon && a <= m + kQtyEpsilon)
        badges->addWidget(tone_dot_badge_static("Sắp hết", BadgeTone::Warning, content_));
    else
        badges->addWidget(tone_dot_badge_static("Đủ", BadgeTone::Success, content_));
    if (const std::string bin = trim_text(it.bin_location); !bin.empty())
        badges->addWidget(tone_badge(q(fmt::format("Vị trí kệ: {}", bin)), BadgeTone::Neutral, content_));
    if (snapshot_.incoming > kQtyEpsilon)
        badges->addWidget(tone_badge(q(fmt::format("PO đang về: +{} {}", format_quantity(snapshot_.incoming), unit)),
                                     BadgeTone::Info, content_));
    badges->addStretch(1);
    col->addLayout(badges);
    // The error box is added to the card and does not replace it, so the quantities from the
    // snapshot stay readable after a failed load.
    if (st.error_message) col->addWidget(danger_notice_box(q(*st.error_message), content_));

    // Either sign of a hold opens the section: the reserved quantity from the snapshot or the
    // orders from the load. The two are read at different moments and need not agree. Before the
    // load ends the heading counts 0 orders.
    if (r > kQtyEpsilon || !st.reservations.empty()) {
        col->addWidget(form_section_heading(
            q(fmt::format("Đơn hàng (SO) đang giữ chỗ ({} đơn)", format_count(st.reservations.size()))), content_));
        if (st.loading) {
            col->addWidget(label(QStringLiteral("Đang tải danh sách đơn hàng đang giữ chỗ..."), content_, true));
        } else if (st.reservations.empty()) {
            auto* note = label(QStringLiteral("Đang có giữ chỗ bởi đơn hàng ngoài phạm vi hiển thị."), content_, true);
            note->setObjectName(QStringLiteral("stock-card-res-out-of-scope"));
            col->addWidget(note);
        } else {
            // The list scrolls within 140 pixels, so many holding orders do not push the history
            // far down the card.
            auto* scroll = new QScrollArea(content_);
            scroll->setMaximumHeight(140);
            scroll->setWidgetResizable(true);
            auto* list = new QWidget(scroll);
            auto* rows = new QVBoxLayout(list);
            const QString warn = theme_tone_colors(BadgeTone::Warning).text.css();
            for (std::size_t i = 0; i < st.reservations.size(); ++i) {
                const StockCardReservation& res = st.reservations[i];
                auto* line = new QHBoxLayout();
                auto* left = new QVBoxLayout();
                auto* code = label(q(res.so_code), list);
                code->setStyleSheet(QStringLiteral("font-weight: 600;"));
                left->addWidget(code);
                left->addWidget(label(q(res.customer_name), list, true));
                std::string detail = fmt::format("Đặt: {} · Đã giao: {} {}", format_quantity(res.ordered_qty),
                                                 format_quantity(res.delivered_qty), unit);
                // The expiry is added only when the order has one, so the line never ends in an
                // empty label.
                if (!res.reservation_expires_at.empty())
                    detail += fmt::format(" · Hạn giữ: {}", format_inventory_date_display(res.reservation_expires_at));
                left->addWidget(label(q(detail), list, true));
                line->addLayout(left, 1);
                auto* held = label(q(fmt::format("Giữ: {} {}", format_quantity(res.reserved_qty), unit)), list);
                held->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(warn));
                line->addWidget(held);
                auto* open = new QPushButton(QStringLiteral("Mở SO"), list);
                // The index keeps object names distinct within the list: the first order's button
                // is "stock-card-res-so-0".
                open->setObjectName(QStringLiteral("stock-card-res-so-%1").arg(i));
                set_button_style(open, "outline", "xs");
                // The order's id and code are copied into the handler. A reference into
                // `st.reservations` would dangle once the load replaces that vector. As with the
                // other jumps, the view pointer is saved before closing.
                connect(open, &QPushButton::clicked, this, [this, id = res.so_id, so = res.so_code] {
                    QPointer<InventoryView> view = view_;
                    close();
                    if (view) view->request_route(app::ShellRoute::of(app::ShellRoute::Kind::SalesOrders, so, id));
                });
                line->addWidget(open);
                rows->addLayout(line);
            }
            scroll->setWidget(list);
            col->addWidget(scroll);
        }
    }

    col->addWidget(form_section_heading(
        q(fmt::format("Lịch sử nhập / xuất / kiểm kê ({} dòng)", format_count(st.movements.size()))), content_));
    // Loading is tested before emptiness, so a card still waiting for its data does not claim that
    // the item has no movements.
    if (st.loading) {
        col->addWidget(label(QStringLiteral("Đang tải toàn bộ giao dịch Thẻ kho..."), content_, true));
    } else if (st.movements.empty()) {
        col->addWidget(label(QStringLiteral("Vật tư này chưa phát sinh giao dịch kho nào."), content_, true));
    } else {
        auto* history = new QWidget(content_);
        history->setObjectName(QStringLiteral("stock-card-history"));
        auto* hist = new QVBoxLayout(history);
        hist->setContentsMargins(0, 0, 0, 0);
        // Each row costs several widgets, so drawing stops at `kStockCardHistoryRows`. The heading
        // above still counts all loaded movements.
        const std::size_t shown = std::min(st.movements.size(), kStockCardHistoryRows);
        // Rows are drawn from the front of the vector in the order the load delivered them, so the
        // cut drops whatever comes last.
        for (std::size_t i = 0; i < shown; ++i)
            hist->addWidget(render_stock_card_movement_row(describe_stock_movement(st.movements[i], snapshot_.unmasked),
                                                           snapshot_.unmasked, history));
        col->addWidget(history);
        // Shown only when rows were left out; a history of exactly `kStockCardHistoryRows` needs
        // no note.
        if (st.movements.size() > shown) {
            auto* note = label(q(fmt::format("Đang hiển thị {}/{} giao dịch gần nhất. Xem đầy đủ tại Sổ cái Xuất – Nhập – "
                                             "Tồn hoặc xuất Excel.",
                                             format_count(shown), format_count(st.movements.size()))),
                               content_, true);
            note->setObjectName(QStringLiteral("stock-card-history-note"));
            col->addWidget(note);
        }
    }
    // The stretch takes up spare height, so a short card stays packed at the top.
    col->addStretch(1);
}

void StockCardDialog::export_stock_card_xlsx() {
    StockCardDialogState& st = *state_;
    // The button state is checked again here because the call arrives one event-loop turn after
    // the click. A second click queued in that time finds `exporting` set and ends here. The view
    // is tested too, as its database and window are needed below.
    if (st.loading || st.exporting || st.movements.empty() || !view_) return;
    // Set before `render`, which reads the flag to disable the button for the length of the
    // export.
    st.exporting = true;
    render();
    StockWorkbookRequest req;
    req.rows.reserve(st.movements.size());
    // Every loaded movement, not only the rows drawn, each as the role may see it.
    for (const auto& m : st.movements) req.rows.push_back(describe_stock_movement(m, snapshot_.unmasked));
    // Cost columns follow their own right here and not the `unmasked` flag that shaped the rows
    // above.
    req.with_costs = snapshot_.with_costs;
    req.title = fmt::format("Thẻ kho [{}] {}", snapshot_.code, snapshot_.item.name);
    req.default_name = fmt::format("TheKho_{}.xlsx", safe_file_name_part(trim_text(snapshot_.code), "VT"));
    req.dialog_title = QStringLiteral("Xuất Thẻ kho vật tư ra Excel");
    req.success_text = QStringLiteral("Đã xuất Thẻ kho Excel: %1");
    req.failure_text = QStringLiteral("Lỗi xuất Thẻ kho Excel: %1");
    req.database = view_->database();
    // The callback owns a share of the state but only watches the dialog. If the card is closed
    // during the export, the flag is still reset and the redraw is skipped.
    std::shared_ptr<StockCardDialogState> state = state_;
    QPointer<StockCardDialog> self(this);
    // `req` is moved away here and must not be read afterwards. The task is given the view's
    // window, not this dialog, which may close before it ends.
    stock_workbook_export_task(view_->window(), std::move(req), [state, self] {
        state->exporting = false;
        if (self) self->render();
    });
}

StockCardDialog* open_stock_card_dialog(InventoryView& view, const CatalogItem& item) {
    auto* dialog = new StockCardDialog(view, stock_card_snapshot(item, view.role, view.incoming_qty_by_item), view.window());
    // The dialog deletes itself when closed, so the returned pointer is good only until then. A
    // caller that keeps it should hold it in a `QPointer`.
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    std::shared_ptr<StockCardDialogState> state = dialog->shared_state();
    // The request carries plain copies of the key, role and user scope, so the background job
    // touches neither the view nor the dialog.
    StockCardRequest request{item.id, dialog->snapshot().card_key, view.role, view.scope_user_id};
    QPointer<StockCardDialog> card(dialog);
    // Delivered to the window: a closed card still gets its state filled.
    run_in_background(view.window(), [db = view.database(), request] { return load_stock_card_task(db, request); },
                      [card, state](QWidget&, Result<StockCardData> result) {
                          StockCardDialogState& st = *state;
                          // Cleared for success and failure alike; otherwise a failed load would
                          // leave the card showing its loading text for good.
                          st.loading = false;
                          if (result) {
                              // The result belongs to this callback, so its vectors are moved into
                              // the state and a long history is not copied.
                              st.movements = std::move(result->movements);
                              st.reservations = std::move(result->reservations);
                              st.error_message.reset();
                          } else {
                              st.error_message = "Không thể tải Thẻ kho: " + result.error().message;
                          }
                          // Comes last, when the state is complete, so the redraw sees data, error
                          // and flag together.
                          if (card) card->render();
                      });
    // `show` returns at once, unlike `exec`. The dialog still blocks its window because it was
    // made modal, and the caller gets the pointer while the load is under way.
    dialog->show();
    return dialog;
}

}  // namespace zarem::ui::inventory
