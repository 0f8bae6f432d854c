/*
 * Draws the sales-order list with its search box, chips, pager, messages and row buttons. A change
 * of chip, search text or page is not applied directly: it goes as a wanted state to the owner,
 * along with a callback that leads to apply_state(). From there, and from the setters for rows,
 * role and error, refilter() picks the matching rows, gives the current page to the model and
 * redraws the header and the actions. Row actions leave through a callback, after the current
 * event.
 */
#include "ui/quote_builder/list/so_list_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/column_sets.h"
#include "ui/common/list_frame.h"
#include "ui/common/list_pager.h"
#include "ui/common/list_states.h"
#include "ui/common/row_cells.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "utils/clock.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Asked both when the create buttons are shown and when one is clicked, so the two follow the same
// permission.
bool may_create_orders(UserRole role) { return quote_builder_permissions_for_role(role).can_create_sales_order; }

}  // namespace

// Builds the widgets from top to bottom. The refilter() at the end touches nearly all of them, so
// it must stay after the last one is made.
SoListPanel::SoListPanel(SoListPanelCallbacks callbacks, SoListPanelOwner owner, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), owner_(std::move(owner)) {
    setObjectName(QStringLiteral("so-list-panel"));
    auto* col = new QVBoxLayout(this);

    ListFrame frame(this, col);
    QHBoxLayout* header =
        frame.add_header({}, QStringLiteral("Đơn hàng bán (SO)"), "so-list-subtitle", ListHeaderLook::Panel);
    subtitle_ = frame.subtitle();
    read_only_ = new QLabel(this);
    read_only_->setObjectName(QStringLiteral("so-list-read-only"));
    header->addWidget(read_only_);
    auto* reload = new QPushButton(QStringLiteral("Làm mới"), this);
    reload->setObjectName(QStringLiteral("so-reload-btn"));
    connect(reload, &QPushButton::clicked, this, [this] {
        if (callbacks_.on_reload) callbacks_.on_reload();
    });
    header->addWidget(reload);
    auto create_button = [&](const char* id) {
        auto* b = new QPushButton(QStringLiteral("+ Tạo Đơn hàng trực tiếp (SO)"), this);
        b->setObjectName(QString::fromUtf8(id));
        b->setProperty("variant", QStringLiteral("primary"));
        connect(b, &QPushButton::clicked, this, [this] {
            // role_ is read at the click, so a role set after construction counts.
            if (callbacks_.on_create_standalone && may_create_orders(role_)) callbacks_.on_create_standalone();
        });
        return b;
    };
    create_ = create_button("so-create-standalone-btn");
    header->addWidget(create_);

    // The search box and the chips wrap onto a second line in a narrow window.
    search_ = frame.adopt_search(owner_.search_input, QStringLiteral("so-search"),
                                 QStringLiteral("Tìm mã SO, mã BG, khách hàng, số PO khách..."), 190, 260);
    // Typing goes back to the first page, as the current page number belongs to the earlier
    // matches.
    connect(search_, &QLineEdit::textChanged, this, [this] { request_state(owner_.first_page(state())); });
    auto chip = [&](const char* id, std::optional<std::string> value) {
        QPushButton* b = frame.add_variant_chip(QString::fromUtf8(id), [this, value] { set_status_filter(value); });
        chips_.push_back({value, b});
    };
    // The order of these calls fixes the positions in chips_, which render_chrome() pairs with its
    // counts and labels.
    chip("so-f-all", std::nullopt);
    chip("so-f-conf", "confirmed");
    chip("so-f-part", "partially_delivered");
    chip("so-f-deliv", "delivered");
    chip("so-f-dep", "awaiting_deposit");
    chip("so-f-canc", "cancelled");
    clear_ = frame.add_plain_clear(QStringLiteral("clear-so-filters"), [this] { reset_filters(); });

    model_ = new SoTableModel(this);
    table_ = frame.add_column_table(QStringLiteral("so-table"), model_);
    // setItemDelegate() does not take ownership; the table as parent frees the delegate.
    table_->setItemDelegate(new ListCellDelegate(table_));
    apply_column_set(table_, sales_order_list_columns());
    message_ = frame.add_message(QStringLiteral("so-list-message"));
    empty_create_ = frame.add_column_button(create_button("empty-create-standalone-so"));
    empty_reset_ = new QPushButton(QStringLiteral("Xóa lọc"), this);
    empty_reset_->setObjectName(QStringLiteral("empty-reset-so-filters"));
    connect(empty_reset_, &QPushButton::clicked, this, [this] { reset_filters(); });
    frame.add_column_button(empty_reset_);
    pager_ = frame.add_pager(
        QStringLiteral("sales-orders"),
        [this](std::size_t page, std::size_t size) { request_state(owner_.paged(state(), page, size)); },
        false);
    refilter();
}

// The role decides the subtitle, the read-only note, the create buttons and the row actions, so
// everything is drawn again.
void SoListPanel::set_role(UserRole role) {
    role_ = role;
    refilter();
}

// Indexes the rows on the calling thread. The side data goes in before refilter(), because
// render_actions() reads the receivables from the model.
void SoListPanel::set_rows(std::vector<b2b::SalesOrderListRow> rows, SoListExtras extras) {
    index_.load(std::move(rows));
    model_->set_extras(std::move(extras));
    error_.reset();
    refilter();
}

// Takes an index that is already built, so no texts are folded here.
void SoListPanel::set_index(SoListIndex index, SoListExtras extras) {
    index_ = std::move(index);
    model_->set_extras(std::move(extras));
    error_.reset();
    refilter();
}

// Without a map the model keeps the one it has. The row buttons are not rebuilt here; they follow
// the new map and flag at the next refilter().
void SoListPanel::set_credit(std::optional<CreditMap> credit, bool pending) {
    if (credit) model_->set_credit(std::move(*credit));
    credit_pending_ = pending;
}

// An error hides the table, the pager and both empty-list buttons. The loaded rows stay in the
// index and show again once the error is cleared.
void SoListPanel::set_error(std::optional<std::string> error) {
    error_ = std::move(error);
    refilter();
}

void SoListPanel::set_status_filter(std::optional<std::string> filter) {
    SoListState s = base_state();
    s.status_filter = std::move(filter);
    s.page = 0;
    request_state(s);
}

void SoListPanel::reset_filters() {
    {
        // Without the blocker, clear() would emit textChanged and send a request of its own that
        // still carries the old chip. The block ends before the single request below.
        QSignalBlocker block(search_);
        search_->clear();
    }
    SoListState s = base_state();
    s.status_filter.reset();
    s.page = 0;
    request_state(s);
}

// Nothing changes in the panel until the callback runs, and it applies the state it is given,
// which may differ from `s`.
void SoListPanel::request_state(const SoListState& s) {
    owner_.request(s, [this](const SoListState& own) { apply_state(own); });
}

// Takes over the state and, when present, new data. Without an index this is only a change of
// filter or page: the loaded rows stay, and so does an error on display.
void SoListPanel::apply_state(const SoListState& s, std::optional<SoListIndex> index,
                              std::optional<SoListExtras> extras) {
    status_filter_ = s.status_filter;
    page_ = s.page;
    // A page size of 0 means none was chosen, and 20 is used.
    page_size_ = s.page_size == 0 ? 20 : s.page_size;
    if (extras) model_->set_extras(std::move(*extras));
    if (index) {
        // The old index may hold many rows and folded texts, so it is handed off instead of being
        // destroyed here.
        release_off_ui_thread(std::exchange(index_, std::move(*index)));
        error_.reset();
    }
    refilter();
}

// The common end of each change. The model gets its page of rows before render_actions() runs,
// since the buttons are built from the model's rows.
void SoListPanel::refilter() {
    filtered_ = index_.filter(status_filter_, search_->text().toStdString());
    model_->set_rows(filtered_page_rows(index_.rows(), filtered_, page_, page_size_));
    render_chrome();
    render_actions();
}

void SoListPanel::render_chrome() {
    // The counts cover the whole load, so the chip numbers do not move when a filter or search
    // narrows the table.
    const auto& c = index_.counts();
    const std::size_t loaded = index_.rows().size();
    subtitle_->setText(q(fmt::format(
        fmt::runtime(role_ == UserRole::Sales ? "{} đơn hàng bán của tôi" : "{} đơn hàng bán trong hệ thống"),
        format_count(loaded))));
    const bool read_only = role_ == UserRole::Purchasing || role_ == UserRole::Accountant;
    read_only_->setVisible(read_only);
    read_only_->setText(role_ == UserRole::Purchasing ? QStringLiteral("Chế độ chỉ xem (Mua hàng & Kho)")
                                                      : QStringLiteral("Chế độ chỉ xem (Kế toán & Công nợ)"));
    const bool can_create = may_create_orders(role_);
    create_->setVisible(can_create);
    // Both arrays run parallel to chips_. A new chip needs an entry at the same position in each,
    // or the loop below reads past their end.
    const std::size_t counts[] = {c.all, c.confirmed, c.partial, c.delivered, c.awaiting_deposit, c.cancelled};
    const char* labels[] = {"Tất cả ({})", "Đã chốt ({})", "Giao 1 phần ({})", "Đã giao đủ ({})", "Chờ cọc ({})",
                            "Đã hủy ({})"};
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        chips_[i].second->setText(q(fmt::format(fmt::runtime(labels[i]), format_count(counts[i]))));
        mark_variant_chip_selected(chips_[i].second, chips_[i].first == status_filter_);
    }
    // A search of blanks alone does not bring up the clear button.
    clear_->setVisible(status_filter_.has_value() || !is_blank(search_->text().toStdString()));
    const bool has_rows = !filtered_.empty();
    table_->setVisible(!error_ && has_rows);
    pager_->setVisible(!error_ && has_rows);
    // The two empty cases exclude each other. With 0 rows loaded, the create button shows if the
    // role allows it; with 120 loaded and none matching, the reset button shows instead.
    empty_create_->setVisible(!error_ && loaded == 0 && can_create);
    empty_reset_->setVisible(!error_ && !has_rows && loaded > 0);
    // The error comes first, as rows from an earlier load may still be there.
    if (error_)
        set_panel_message(message_, q("Không thể tải danh sách Đơn hàng bán (SO)\n" + *error_));
    else if (has_rows)
        set_panel_message(message_, {});
    else if (loaded == 0)
        set_panel_message(message_, QStringLiteral("Chưa có Đơn hàng (SO) nào. Chốt từ báo giá hoặc tạo Đơn hàng "
                                                   "trực tiếp."));
    else
        set_panel_message(message_, QStringLiteral("Không tìm thấy Đơn hàng (SO) nào khớp với bộ lọc hiện tại."));
    pager_->render(page_, page_size_, filtered_.size());
}

// Builds a new set of buttons for each row of the current page. A change in the busy state or the
// receivables reaches the buttons only when this runs again.
void SoListPanel::render_actions() {
    action_hosts_.retire_all();
    // Asked once, so all rows of one drawing agree.
    const bool busy = callbacks_.is_busy && callbacks_.is_busy();
    const int action_col = kSoListColumnCount - 1;
    for (int r = 0; r < model_->rowCount(); ++r) {
        const b2b::SalesOrderListRow& row = model_->rows()[static_cast<std::size_t>(r)];
        const auto summary = so_credit_summary(row.order, model_->extras().credit_by_customer);
        SoActionCell cell = so_action_cell(role_, row.order, summary, busy);
        // Until the receivables are in, an action that depends on them could be offered on
        // incomplete data, so it is disabled.
        if (credit_pending_ && so_actions_wait_for_credit(row)) disable_credit_dependent_actions(cell);
        QWidget* host = nullptr;
        QHBoxLayout* line = action_hosts_.make(table_, host);
        line->setSpacing(4);
        // The queued call may run after the panel is gone; the QPointer is then null and the
        // action is dropped.
        QPointer<SoListPanel> self(this);
        auto send = [self, row](SoTableActionKind kind, SoShellRequestKind shell) {
            // The value is built from the row as drawn, so a later reload cannot retarget it.
            // Queued: an action may open a dialog or redraw this list, which
            // must not happen under the button's or the menu's own handler.
            run_after_current_event(self, [self, a = so_table_action_for(row, kind, shell)] {
                if (self && self->callbacks_.on_action) self->callbacks_.on_action(a);
            });
        };
        auto* main = new QPushButton(literal_mnemonic_text(q(cell.main.label)), host);
        // `r` counts within the page, so the same object name stands for another order after
        // paging.
        main->setObjectName(q(cell.main.id) + QStringLiteral("-%1").arg(r));
        // Row buttons are the small size: three of them share the actions column.
        set_button_style(main, cell.main.primary ? "primary" : "outline", "xs");
        main->setEnabled(!cell.main.disabled);
        // `host` is the context object, so the connection ends with the row's widgets. `send` is
        // copied into the handler together with its own copy of the row.
        connect(main, &QPushButton::clicked, host, [send, k = cell.main.kind, s = cell.main.shell] { send(k, s); });
        line->addWidget(main);
        if (cell.view_button) {
            auto* view = new QPushButton(QStringLiteral("Xem"), host);
            view->setObjectName(QStringLiteral("so-tbl-view-%1").arg(r));
            set_button_style(view, "outline", "xs");
            connect(view, &QPushButton::clicked, host,
                    [send] { send(SoTableActionKind::OpenDetail, SoShellRequestKind::None); });
            line->addWidget(view);
        }
        auto* more = new QToolButton(host);
        more->setObjectName(QStringLiteral("so-more-%1").arg(r));
        more->setText(QStringLiteral("…"));
        more->setPopupMode(QToolButton::InstantPopup);
        more->setProperty("glyph", true);
        set_button_style(more, "outline", "xs");
        // QToolButton::setMenu() does not take ownership, so the menu gets the button as parent
        // and goes with it.
        auto* menu = new QMenu(more);
        menu->setObjectName(QStringLiteral("so-more-menu-%1").arg(r));
        for (const auto& entry : cell.menu) {
            if (entry.separator_before) menu->addSeparator();
            QAction* act = menu->addAction(literal_mnemonic_text(q(entry.label)));
            act->setEnabled(!entry.disabled);
            connect(act, &QAction::triggered, host, [send, k = entry.kind, s = entry.shell] { send(k, s); });
        }
        more->setMenu(menu);
        line->addWidget(more);
        line->addStretch(1);
        // The last column holds the actions. The host is placed once its buttons are complete.
        action_hosts_.place(table_, model_->index(r, action_col), host);
    }
}

}  // namespace zarem::ui::quote_builder
