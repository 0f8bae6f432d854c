/*
 * Draws the quotation list: header, search box, filter chips, a table with action buttons, a
 * pager, and a message in the table's place when there is nothing to show. A filter click, a page
 * change or typing builds a new state and passes it to request_state, which gives it to the owner
 * or, without one, to apply_state. Data arrives through set_rows, set_index or apply_state. These
 * entry points end in refilter, which filters the index, hands one page to the model and then
 * redraws the texts and the row buttons.
 */
#include "ui/quote_builder/list/quote_list_panel.h"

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
#include "ui/common/column_sets.h"
#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/list_pager.h"
#include "ui/common/list_states.h"
#include "ui/common/row_cells.h"
#include "ui/common/retire.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/helpers.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/search.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

// The view names two presets itself; both sides must agree.
static_assert(kListPresetAll == kQuotePresetAll && kListPresetExpiring == kQuotePresetExpiring);

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QuoteListPanel::QuoteListPanel(QuoteListPanelCallbacks callbacks, QuoteListPanelOwner owner, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), owner_(std::move(owner)) {
    setObjectName(QStringLiteral("quote-list-panel"));
    auto* col = new QVBoxLayout(this);

    ListFrame frame(this, col);
    QHBoxLayout* header =
        frame.add_header({}, QStringLiteral("Danh sách Báo giá"), "quote-list-subtitle", ListHeaderLook::Panel);
    subtitle_ = frame.subtitle();
    auto* reload = new QPushButton(QStringLiteral("Làm mới"), this);
    reload->setObjectName(QStringLiteral("quotes-reload-btn"));
    // Callbacks are optional: an unset one leaves the click without effect.
    connect(reload, &QPushButton::clicked, this, [this] {
        if (callbacks_.on_reload) callbacks_.on_reload();
    });
    header->addWidget(reload);
    new_quote_ = new QPushButton(QStringLiteral("Tạo báo giá mới"), this);
    new_quote_->setObjectName(QStringLiteral("new-quote-btn"));
    new_quote_->setProperty("variant", QStringLiteral("primary"));
    connect(new_quote_, &QPushButton::clicked, this, [this] {
        if (callbacks_.on_new_quote) callbacks_.on_new_quote();
    });
    header->addWidget(new_quote_);
    read_only_ = new QLabel(this);
    read_only_->setObjectName(QStringLiteral("quote-list-read-only"));
    header->addWidget(read_only_);

    // The search box and the chips wrap onto a second line in a narrow window.
    search_ = frame.adopt_search(owner_.search_input, QStringLiteral("quote-search"),
                                 QStringLiteral("Tìm mã BG, khách hàng, người báo giá, SĐT, email..."), 180, 250);
    // The input may belong to the owner and outlive the panel; with the panel as context object,
    // Qt drops the connection when the panel goes. A new search returns to the first page, since
    // the old page number may lie past the end of a shorter result. The text itself is read from
    // the input by refilter.
    connect(search_, &QLineEdit::textChanged, this, [this] { request_state(owner_.first_page(state())); });
    // The click handler copies `preset`, as the parameter is gone by the time of a click. The pair
    // kept in chips_ lets render_chrome match the button to its count and selection.
    auto chip = [&](const char* id, std::uint8_t preset) {
        QPushButton* b = frame.add_variant_chip(QString::fromUtf8(id), [this, preset] { set_preset(preset); });
        chips_.push_back({preset, b});
    };
    chip("f-all", kListPresetAll);
    // Kept out of chips_ because it switches on and off alongside a preset instead of replacing
    // it.
    mine_ = frame.add_variant_chip(QStringLiteral("f-mine"), [this] {
        QuoteListState s = base_state();
        s.mine_only = !s.mine_only;
        s.page = 0;
        request_state(s);
    });
    chip("f-draft", kListPresetDraft);
    chip("f-pending", kListPresetPending);
    chip("f-active", kListPresetActive);
    chip("f-app", kListPresetApproved);
    chip("f-closed", kListPresetClosed);
    chip("f-followup", kListPresetFollowUp);
    chip("f-expiring", kListPresetExpiring);
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("quote-filter-badge"));
    frame.bar()->addWidget(badge_);
    clear_ = frame.add_plain_clear(QStringLiteral("clear-list-filters"), [this] { reset_filters(); });

    model_ = new QuotesListModel(this);
    table_ = frame.add_column_table(QStringLiteral("quote-table"), model_);
    // setItemDelegate does not take ownership, so the table is made the delegate's parent and
    // deletes it.
    table_->setItemDelegate(new ListCellDelegate(table_));
    // The list's model keeps the same columns, in the same order, as the set.
    apply_column_set(table_, zarem::ui::quote_list_columns());
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The no-match, empty and error states take the list's own room, their
    // text at its top: left to the column, the height the hidden list frees
    // went to the header's labels and pushed the search and the chips down
    // under the user's next click.
    state_ = new QWidget(this);
    state_->setObjectName(QStringLiteral("quote-list-state"));
    state_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* state_col = new QVBoxLayout(state_);
    state_col->setContentsMargins(0, 0, 0, 0);
    ListFrame state_frame(state_, state_col);
    message_ = state_frame.add_message(QStringLiteral("quote-list-message"));
    empty_reset_ = new QPushButton(QStringLiteral("Xóa lọc"), state_);
    empty_reset_->setObjectName(QStringLiteral("empty-reset-filters"));
    connect(empty_reset_, &QPushButton::clicked, this, [this] { reset_filters(); });
    state_frame.add_column_button(empty_reset_);
    state_col->addStretch(1);
    col->addWidget(state_);
    // A page change goes the same way as a filter change; it keeps the preset and the mine switch
    // of the state it starts from.
    pager_ = frame.add_pager(
        QStringLiteral("sales-quotes"),
        [this](std::size_t page, std::size_t size) { request_state(owner_.paged(state(), page, size)); },
        false);
    // Has to stay last: it runs refilter, which touches the search box, the model, the chips, the
    // message and the pager, so they must exist by now.
    set_user(UserRole::Admin, {});
}

void QuoteListPanel::set_user(UserRole role, std::string user_id) {
    role_ = role;
    user_id_ = std::move(user_id);
    // Neither Sales nor a signed-out user is shown the mine chip, so a switch left on could not be
    // turned off by hand.
    if (role_ == UserRole::Sales || is_blank(user_id_)) mine_only_ = false;
    refilter();
}

// Folds and counts the rows on the calling thread. The mine count is made for user_id_, so
// set_user has to come first.
void QuoteListPanel::set_rows(std::vector<Quote> rows, std::string today) {
    index_.load(std::move(rows), user_id_, today);
    error_.reset();
    refilter();
}

// Takes an index already loaded elsewhere, which leaves only the filtering to do here; its day and
// its mine count are those its own load was given.
void QuoteListPanel::set_index(QuoteListIndex index) {
    index_ = std::move(index);
    error_.reset();
    refilter();
}

// The loaded rows stay in the index behind the error, so passing none brings the list back without
// another load.
void QuoteListPanel::set_error(std::optional<std::string> error) {
    error_ = std::move(error);
    refilter();
}

void QuoteListPanel::set_preset(std::uint8_t preset) {
    QuoteListState s = base_state();
    s.preset = preset;
    s.page = 0;
    request_state(s);
}

void QuoteListPanel::reset_filters() {
    {
        // Without the block, clear would send textChanged and request a state that still has the
        // old preset, before the real request below. The input is emptied first because that
        // request may filter at once and reads its text. The page size is kept.
        QSignalBlocker block(search_);
        search_->clear();
    }
    QuoteListState s = base_state();
    s.preset = kListPresetAll;
    s.mine_only = false;
    s.page = 0;
    request_state(s);
}

// With an owner, the panel's own fields stay as they are until the owner calls apply_state;
// without one, the new state is applied before this returns.
void QuoteListPanel::request_state(const QuoteListState& s) {
    owner_.request(s, [this](const QuoteListState& own) { apply_state(own); });
}

// Takes the state and, if given, a fresh index together, so both show in a single redraw.
void QuoteListPanel::apply_state(const QuoteListState& s, std::optional<QuoteListIndex> index) {
    preset_ = s.preset;
    mine_only_ = s.mine_only;
    page_ = s.page;
    // A page size of 0 becomes 20, so paging does not have to deal with pages of no rows.
    page_size_ = s.page_size == 0 ? 20 : s.page_size;
    if (index) {
        // std::exchange puts the new index in place and returns the old one, whose many rows and
        // texts are then released without holding up the window. An error goes away only with new
        // data here; a mere filter change leaves it standing.
        release_off_ui_thread(std::exchange(index_, std::move(*index)));
        error_.reset();
    }
    refilter();
}

// The order matters: filtered_ holds positions in index_.rows(), so it is rebuilt before a page is
// cut from them, and the model gets its rows before render_actions puts buttons on them.
void QuoteListPanel::refilter() {
    // The values are matched by position, so they must follow the field order of QuoteListFilter.
    QuoteListFilter f{preset_, mine_only_, role_, user_id_, search_->text().toStdString()};
    filtered_ = index_.filter(f);
    // The day of the load, not the current one, so the model works with the same day as the
    // presets.
    model_->set_today(index_.today());
    model_->set_rows(filtered_page_rows(index_.rows(), filtered_, page_, page_size_));
    render_chrome();
    render_actions();
}

void QuoteListPanel::render_chrome() {
    // The counts cover the whole load, so the numbers on the chips stay the same while the user
    // types or changes the preset.
    const auto& c = index_.counts();
    const std::size_t loaded = index_.rows().size();
    subtitle_->setText(q(fmt::format(
        fmt::runtime(role_ == UserRole::Sales ? "{} báo giá của tôi" : "{} báo giá trong hệ thống"), format_count(loaded))));
    const bool can_create = quote_builder_permissions_for_role(role_).can_edit_quote;
    new_quote_->setVisible(can_create);
    read_only_->setVisible(!can_create);
    read_only_->setText(role_ == UserRole::Purchasing   ? QStringLiteral("Chế độ chỉ xem (Mua hàng & Kho)")
                        : role_ == UserRole::Accountant ? QStringLiteral("Chế độ chỉ xem (Kế toán & Công nợ)")
                                                        : QStringLiteral("Chế độ chỉ xem"));
    for (auto& [preset, b] : chips_) {
        std::size_t n = 0;
        const char* label = "";
        switch (preset) {
            case kListPresetAll: n = c.all; label = "Tất cả ({})"; break;
            case kListPresetDraft: n = c.draft; label = "Nháp ({})"; break;
            case kListPresetPending: n = c.pending; label = "Chờ duyệt ({})"; break;
            case kListPresetActive: n = c.active; label = "Đang theo dõi ({})"; break;
            case kListPresetApproved: n = c.approved; label = "Đã duyệt ({})"; break;
            case kListPresetClosed: n = c.closed; label = "Đã đóng ({})"; break;
            case kListPresetFollowUp: n = c.follow_up; label = "Cần follow-up (>3 ngày) ({})"; break;
            case kListPresetExpiring: n = c.expiring; label = "Sắp hết hạn ({})"; break;
            default: break;
        }
        // fmt::runtime is needed because the label is picked at run time, beyond fmt's
        // compile-time check. A label needs one placeholder for the count; a preset without a case
        // above would give a blank chip.
        b->setText(q(fmt::format(fmt::runtime(label), format_count(n))));
        mark_variant_chip_selected(b, preset_ == preset);
    }
    const bool mine_shown = quote_mine_chip_shown(role_, user_id_);
    mine_->setVisible(mine_shown);
    mine_->setText(q(fmt::format("Của tôi ({})", format_count(c.mine))));
    mark_variant_chip_selected(mine_, mine_only_);
    auto badge = quote_list_filter_badge(preset_);
    badge_->setVisible(badge.has_value());
    badge_->setText(q(badge.value_or("")));
    // The mine switch counts here only while its chip is visible, and a search of blanks alone
    // does not count as a filter.
    clear_->setVisible(preset_ != kListPresetAll || (mine_only_ && mine_shown) ||
                       !is_blank(search_->text().toStdString()));

    // The table and state_ are never visible together. With 40 rows loaded and a search that
    // matches none, the message speaks of the filter and the reset button appears; with nothing
    // loaded there is nothing a reset could bring back. An error goes before both, even with rows
    // still in the index.
    const bool has_rows = !filtered_.empty();
    table_->setVisible(!error_ && has_rows);
    state_->setVisible(error_ || !has_rows);
    pager_->setVisible(!error_ && has_rows);
    empty_reset_->setVisible(!error_ && !has_rows && loaded > 0);
    if (error_)
        set_panel_message(message_, q("Không thể tải danh sách báo giá\n" + *error_));
    else if (has_rows)
        set_panel_message(message_, {});
    else if (loaded > 0)
        set_panel_message(message_, QStringLiteral("Không tìm thấy báo giá nào khớp với bộ lọc hiện tại."));
    else
        set_panel_message(message_, QStringLiteral("Chưa có báo giá nào trong hệ thống."));
    // Gets the number of rows that passed the filter, not the number on the page: 45 matches at 20
    // a page make three pages.
    pager_->render(page_, page_size_, filtered_.size());
}

// Builds buttons only for the rows now in the model, so the cost follows the page size and not the
// length of the list.
void QuoteListPanel::render_actions() {
    // Asked once per redraw, so a change of the busy state reaches the buttons at the next one.
    // Without the callback the list counts as not busy.
    const bool busy = callbacks_.is_busy && callbacks_.is_busy();
    const int action_col = kQuoteListColumnCount - 1;
    // The old page's buttons lose their ids now and go at the next event
    // loop turn: one of them may be the button being clicked.
    action_hosts_.retire_all();
    for (int r = 0; r < model_->rowCount(); ++r) {
        const Quote& quote = model_->rows()[static_cast<std::size_t>(r)];
        // Which actions this role and user get is settled here; the rest of the loop only draws
        // the answer.
        const QuoteActionCell cell = quote_action_cell(role_, user_id_, quote, busy);
        QWidget* host = nullptr;
        QHBoxLayout* row = action_hosts_.make(table_, host);
        // Queued: an action may open a dialog or redraw this list, which
        // must not happen under the button's or the menu's own handler.
        QPointer<QuoteListPanel> self(this);
        // The action is copied into the queued call, and the QPointer turns null if the panel is
        // destroyed before that call runs.
        auto send = [self](QuoteListAction a) {
            run_after_current_event(self, [self, a] {
                if (self && self->callbacks_.on_action) self->callbacks_.on_action(a);
            });
        };
        if (cell.approve_button) {
            auto* approve = new QPushButton(QStringLiteral("Duyệt giá"), host);
            approve->setObjectName(QStringLiteral("quick-approve-q-%1").arg(r));
            approve->setProperty("variant", QStringLiteral("primary"));
            approve->setEnabled(cell.approve_enabled);
            // Copies the id and the reference now, because `quote` refers into the model's rows,
            // which a later redraw replaces.
            QuoteListAction a{QuoteListActionKind::Approve, quote.id, quote_document_reference(quote)};
            connect(approve, &QPushButton::clicked, host, [send, a] { send(a); });
            row->addWidget(approve);
        }
        // Qt reads "&" in button and menu texts as a mnemonic mark, so labels built from data go
        // through literal_mnemonic_text.
        auto* open = new QPushButton(literal_mnemonic_text(q(cell.open_label)), host);
        open->setObjectName(QStringLiteral("open-q-%1").arg(r));
        if (cell.open_emphasised) open->setProperty("variant", QStringLiteral("primary"));
        QuoteListAction open_action{QuoteListActionKind::Open, quote.id, {}};
        connect(open, &QPushButton::clicked, host, [send, open_action] { send(open_action); });
        row->addWidget(open);
        if (!cell.menu.empty()) {
            auto* more = new QToolButton(host);
            more->setObjectName(QStringLiteral("q-more-%1").arg(r));
            more->setText(QStringLiteral("…"));
            more->setPopupMode(QToolButton::InstantPopup);
            // setMenu does not take ownership; as a child of the button, the menu is deleted with
            // it.
            auto* menu = new QMenu(more);
            for (const auto& entry : cell.menu) {
                // An entry without an action stands for a separator, so it must be handled before
                // the action is read below.
                if (!entry.action) {
                    menu->addSeparator();
                    continue;
                }
                QAction* act = menu->addAction(literal_mnemonic_text(q(entry.label)));
                QuoteListAction a = *entry.action;
                // `host` is the context object, so the connection ends when the retired row's
                // widgets are deleted.
                connect(act, &QAction::triggered, host, [send, a] { send(a); });
            }
            more->setMenu(menu);
            row->addWidget(more);
        }
        row->addStretch(1);
        // The widget goes in by model index, into the last column, once its buttons are complete.
        action_hosts_.place(table_, model_->index(r, action_col), host);
    }
}

}  // namespace zarem::ui::quote_builder
