/*
 * Draws the sourcing-request tab from state held elsewhere: filter, page, search and ticks live in
 * the view's SourcingRequestsTab, the rows in the index handed over through take_index. The
 * constructor builds the fixed widgets once and wires their handlers, which change the tab and
 * then ask the view for a redraw. refresh turns that state into pixels: it filters, clamps the
 * page, collects the mergeable requests, rebuilds the cards if their inputs changed, and finally
 * updates the chrome. Actions that open a quotation or a dialog go through `later`, and check the
 * role or the busy flag again when they run.
 */
#include "ui/quote_builder/list/sourcing_list_panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/list_frame.h"
#include "ui/common/list_pager.h"
#include "ui/common/list_states.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/builder_ui/banners.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Reads the role at the moment of the call, so a queued action that asks again sees a role changed
// since the click.
bool can_edit(const QuotesView& view) { return quote_builder_permissions_for_role(view.role).can_edit_quote; }

// A tinted box for the card's note, in the colours of its tone.
QLabel* tone_box(const QString& text, BadgeTone tone, QWidget* parent) {
    auto* box = new QLabel(text, parent);
    box->setTextFormat(Qt::PlainText);  // notes are typed by people, never interpreted
    box->setWordWrap(true);
    box->setProperty("tone", static_cast<int>(tone));
    const ToneColors c = theme_tone_colors(tone);
    // The three-argument arg() fills all places in one pass, so a colour text is never searched
    // for further place markers.
    box->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; color: %3; "
                                      "border-radius: 6px; padding: 6px 8px; }")
                           .arg(c.background.css(), c.border.css(), c.text.css()));
    return box;
}

// Plain text here too, because SKUs, footers and load errors pass through it and could contain
// markup characters.
QLabel* muted(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("muted", true);
    label->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return label;
}

}  // namespace

// Emptying a non-empty search box already triggers a redraw through textChanged, but an empty box
// emits nothing. The explicit request covers the case where only the chip or the page changed.
void reset_sourcing_list_filters(QuotesView& view) {
    view.sourcing_requests().reset_filters();
    view.request_redraw();
}

// Chip labels, the subtitle and the visibility of most widgets are left unset while building; the
// refresh at the end fills them in. It must therefore stay after the last widget is created, since
// render_chrome uses the member pointers without null checks.
SourcingListPanel::SourcingListPanel(QuotesView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("sourcing-list-panel"));
    auto* col = new QVBoxLayout(this);

    ListFrame frame(this, col);
    QHBoxLayout* header =
        frame.add_header({}, QStringLiteral("Hỏi giá sản phẩm"), "sourcing-list-subtitle", ListHeaderLook::Panel);
    subtitle_ = frame.subtitle();

    merge_ = new QPushButton(this);
    merge_->setObjectName(QStringLiteral("sr-merge-to-quote-btn"));
    merge_->setProperty("variant", QStringLiteral("primary"));
    connect(merge_, &QPushButton::clicked, this, [this] {
        // Copied at the click: refresh clears and refills merge_requests_, and may do so before
        // the queued call runs. The user gets the requests the button counted when it was pressed.
        std::vector<SourcingRequest> requests = merge_requests_;
        later(view_, [requests = std::move(requests)](QuotesView& v) mutable {
            if (!can_edit(v) || requests.empty()) return;
            request_quote_builder_open(v, builder_request::FromSourcingRequests{std::move(requests)});
        });
    });
    header->addWidget(merge_);
    clear_selection_ = new QPushButton(QStringLiteral("Bỏ chọn"), this);
    clear_selection_->setObjectName(QStringLiteral("sr-clear-merge-sel"));
    connect(clear_selection_, &QPushButton::clicked, this, [this] {
        view_.sourcing_requests().clear_selection();
        view_.request_redraw();
    });
    header->addWidget(clear_selection_);
    auto* reload = new QPushButton(QStringLiteral("Làm mới"), this);
    reload->setObjectName(QStringLiteral("sr-reload-btn"));
    connect(reload, &QPushButton::clicked, this, [this] { reload_sourcing_request_list(view_); });
    header->addWidget(reload);
    // Shared by the header button and the one in the empty state. The dialog hook is a callable
    // that may be unset, in which case the click does nothing.
    auto open_standalone = [this] {
        later(view_, [](QuotesView& v) {
            if (can_edit(v) && v.dialogs.open_standalone_sourcing) v.dialogs.open_standalone_sourcing(v);
        });
    };
    new_standalone_ = new QPushButton(QStringLiteral("Hỏi giá sản phẩm mới"), this);
    new_standalone_->setObjectName(QStringLiteral("sr-new-standalone-btn"));
    new_standalone_->setProperty("variant", QStringLiteral("primary"));
    connect(new_standalone_, &QPushButton::clicked, this, open_standalone);
    header->addWidget(new_standalone_);

    auto* bar = new QHBoxLayout();
    // The box is the tab's and may be null; the tab then reports an empty search text. It becomes
    // a child of this panel when `bar` is added to `col`, since Qt reparents the widgets of a
    // nested layout.
    if (QLineEdit* search = view_.sourcing_requests().search_input()) {
        search->setFixedWidth(260);
        // setFixedWidth sets both limits to 260; lowering the minimum afterwards lets the box
        // shrink to 190 in a narrow window. In the opposite order the minimum would end up at 260.
        search->setMinimumWidth(190);
        bar->addWidget(search);
        search->show();
        // textChanged also fires for changes made in code, so a text put in by show_search or
        // removed by a reset takes this path as well.
        connect(search, &QLineEdit::textChanged, this, [this] {
            view_.sourcing_requests().first_page();
            view_.request_redraw();
        });
    }
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(1, 20);
    bar->addWidget(divider);
    // Capturing by reference is fine for this helper because it runs only inside the constructor.
    // The click handler outlives it and so takes `value` by copy. The value is also stored beside
    // the button, and render_chrome uses it to pick the label and the selected look.
    auto chip = [&](const char* id, std::uint8_t value) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(id));
        connect(b, &QPushButton::clicked, this, [this, value] { set_status_filter(value); });
        chips_.push_back({value, b});
        bar->addWidget(b);
    };
    chip("sr-f-all", kSourcingFilterAll);
    chip("sr-f-pending", static_cast<std::uint8_t>(SourcingStatus::PendingSourcing));
    chip("sr-f-priced", static_cast<std::uint8_t>(SourcingStatus::Priced));
    chip("sr-f-nosource", static_cast<std::uint8_t>(SourcingStatus::NoSource));
    clear_filters_ = new QPushButton(QStringLiteral("Xóa lọc"), this);
    clear_filters_->setObjectName(QStringLiteral("clear-sr-filters"));
    connect(clear_filters_, &QPushButton::clicked, this, [this] { reset_sourcing_list_filters(view_); });
    bar->addWidget(clear_filters_);
    bar->addStretch(1);
    col->addLayout(bar);

    error_box_ = new QWidget(this);
    error_box_->setObjectName(QStringLiteral("sourcing-list-error"));
    auto* error_col = new QVBoxLayout(error_box_);
    auto* error_title = new QLabel(QStringLiteral("Không thể tải danh sách Hỏi giá sản phẩm"), error_box_);
    error_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    error_col->addWidget(error_title);
    error_text_ = muted({}, error_box_);
    error_text_->setObjectName(QStringLiteral("sourcing-list-error-text"));
    error_text_->setWordWrap(true);
    error_col->addWidget(error_text_);
    auto* retry = new QPushButton(QStringLiteral("Thử lại"), error_box_);
    retry->setObjectName(QStringLiteral("retry-load-sourcing"));
    connect(retry, &QPushButton::clicked, this, [this] { reload_sourcing_request_list(view_); });
    error_col->addWidget(retry, 0, Qt::AlignLeft);
    col->addWidget(error_box_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sourcing-cards-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    cards_host_ = new QWidget(scroll);
    cards_host_->setObjectName(QStringLiteral("sourcing-cards"));
    cards_layout_ = new QVBoxLayout(cards_host_);
    cards_layout_->setContentsMargins(0, 0, 0, 0);
    cards_layout_->setSpacing(8);
    // This stretch stays the last item of the layout and pushes a short list to the top.
    // rebuild_cards relies on it when it inserts at count() - 1.
    cards_layout_->addStretch(1);
    scroll->setWidget(cards_host_);
    scroll_ = scroll;
    col->addWidget(scroll, 1);

    message_ = frame.add_message(QStringLiteral("sourcing-list-message"));
    empty_new_ = new QPushButton(QStringLiteral("Hỏi giá sản phẩm mới"), this);
    empty_new_->setObjectName(QStringLiteral("empty-new-standalone-sourcing"));
    empty_new_->setProperty("variant", QStringLiteral("primary"));
    connect(empty_new_, &QPushButton::clicked, this, open_standalone);
    frame.add_column_button(empty_new_);
    empty_reset_ = new QPushButton(QStringLiteral("Xóa lọc"), this);
    empty_reset_->setObjectName(QStringLiteral("empty-reset-sr-filters"));
    connect(empty_reset_, &QPushButton::clicked, this, [this] { reset_sourcing_list_filters(view_); });
    frame.add_column_button(empty_reset_);
    col->addStretch(0);

    pager_ = frame.add_pager(
        QStringLiteral("sales-sourcing"),
        [this](std::size_t page, std::size_t size) {
            view_.sourcing_requests().set_page(page, size);
            view_.request_redraw();
        },
        false);

    // Card colours are written into style sheets when a card is built, and Drawn holds no theme.
    // Dropping the snapshot forces refresh to rebuild the cards even though the data is the same.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this, [this](bool) {
        drawn_.reset();
        refresh();
    });
    refresh();
}

// Does not redraw. Until the next refresh, filtered_ still holds positions in the replaced rows,
// so it must not be used to look up the new ones. The serial makes the next snapshot differ even
// if the new load has the same filter, page and selection.
void SourcingListPanel::take_index(SourcingListIndex index) {
    release_off_ui_thread(std::exchange(index_, std::move(index)));
    ++index_serial_;
}

void SourcingListPanel::set_status_filter(std::uint8_t filter) {
    view_.sourcing_requests().set_status_filter(filter);
    view_.request_redraw();
}

// The order matters: the page can only be clamped once the filtered count is known, and the
// snapshot must hold the clamped page. Otherwise a stale page number would count as a change or
// select the wrong rows.
void SourcingListPanel::refresh() {
    SourcingRequestsTab& tab = view_.sourcing_requests();
    const std::string search = tab.search_text();
    // The result holds positions in index_.rows(), not request ids. The chip value goes in
    // unconverted, so kSourcingFilterAll and kSourcingChipAll have to stay the same number, 255.
    filtered_ = index_.filter(tab.status_filter(), search);
    // A narrower filter can leave the page past the end: on page 2 with 20 per page, a search that
    // leaves 5 rows brings it back to page 0.
    const Pager& pager = tab.clamp_pager(filtered_.size());
    merge_requests_.clear();
    // Rebuilt on each refresh, so a ticked request that no longer qualifies drops out of the merge
    // while its tick stays in the tab. The entries are copies and survive a later change of index.
    for (std::int64_t id : mergeable_sourcing_ids(index_.rows(), tab.selected_ids()))
        for (const auto& r : index_.rows())
            if (r.id == id) {
                merge_requests_.push_back(r);
                break;
            }
    const std::string today = today_date_text();
    // Holds what the cards depend on, in the declaration order of Drawn, because the values are
    // matched by position. A new input to build_card has to be added here too, or cards will keep
    // showing its old value. The date is included so that cards are redrawn after midnight.
    Drawn now{index_serial_,
              tab.status_filter(),
              search,
              pager.page,
              pager.page_size,
              tab.selected_ids(),
              view_.busy,
              static_cast<std::uint8_t>(view_.role),
              tab.load_error().has_value(),
              today};
    // drawn_ is empty before the first refresh and after a theme change, and both cases must
    // build.
    if (!drawn_ || !(*drawn_ == now)) {
        rebuild_cards(today);
        drawn_ = std::move(now);
    }
    // Runs even when the cards are kept: the text of a load error, for instance, is not in the
    // snapshot, which records only whether there is one.
    render_chrome();
}

// Uses filtered_ and merge_requests_ as refresh left them, so it must run after they are computed.
void SourcingListPanel::render_chrome() {
    const bool edit = can_edit(view_);
    const SourcingRequestsTab& tab = view_.sourcing_requests();
    const std::size_t loaded = index_.rows().size();
    // The format text is chosen by role at run time, so fmt cannot check it at compile time and
    // needs fmt::runtime. Both texts must keep exactly one placeholder.
    subtitle_->setText(q(fmt::format(
        fmt::runtime(view_.role == UserRole::Sales
                         ? "{} yêu cầu hỏi giá của tôi — hỗ trợ hỏi giá sản phẩm mới trước khi lập báo giá"
                         : "{} yêu cầu hỏi giá gửi sang bộ phận Mua hàng"),
        format_count(loaded))));
    const bool merging = edit && !merge_requests_.empty();
    merge_->setVisible(merging);
    merge_->setText(q(fmt::format("Gộp vào 1 Báo giá ({})", format_count(merge_requests_.size()))));
    merge_->setEnabled(!view_.busy);
    clear_selection_->setVisible(merging);
    new_standalone_->setVisible(edit);

    const SourcingChipCounts& c = index_.counts();
    for (auto& [value, b] : chips_) {
        // The "all" chip matches none of the status branches and keeps these defaults. The counts
        // come from the whole index, not from filtered_, so typing in the search box does not
        // change them.
        std::size_t n = c.all;
        const char* label = "Tất cả ({})";
        if (value == static_cast<std::uint8_t>(SourcingStatus::PendingSourcing)) {
            n = c.pending;
            label = "Chờ giá ({})";
        } else if (value == static_cast<std::uint8_t>(SourcingStatus::Priced)) {
            n = c.priced;
            label = "Đã có giá ({})";
        } else if (value == static_cast<std::uint8_t>(SourcingStatus::NoSource)) {
            n = c.no_source;
            label = "Không nguồn ({})";
        }
        b->setText(q(fmt::format(fmt::runtime(label), format_count(n))));
        mark_variant_chip_selected(b, tab.status_filter() == value);
    }
    clear_filters_->setVisible(tab.status_filter() != kSourcingFilterAll || !is_blank(tab.search_text()));

    // An error hides cards, empty-state buttons and pager alike, even if rows from an earlier load
    // remain. Without one, 12 loaded and 0 matching show the reset button and the "no match" text,
    // while 0 loaded show the "none yet" text, plus the new-request button for a role that can
    // edit.
    const bool error = tab.load_error().has_value();
    const bool has_rows = !filtered_.empty();
    error_box_->setVisible(error);
    error_text_->setText(q(tab.load_error().value_or("")));
    scroll_->setVisible(!error && has_rows);
    empty_new_->setVisible(!error && !has_rows && loaded == 0 && edit);
    empty_reset_->setVisible(!error && !has_rows && loaded > 0);
    if (error || has_rows)
        set_panel_message(message_, {});
    else if (loaded == 0)
        set_panel_message(message_, QStringLiteral("Chưa có yêu cầu hỏi giá nào. Bấm \"Hỏi giá sản phẩm mới\" hoặc "
                                                   "gửi từ chi tiết báo giá."));
    else
        set_panel_message(message_, QStringLiteral("Không tìm thấy yêu cầu hỏi giá nào khớp với bộ lọc hiện tại."));
    pager_->setVisible(!error && has_rows);
    pager_->render(tab.pager().page, tab.pager().page_size, filtered_.size());
}

void SourcingListPanel::rebuild_cards(const std::string& today) {
    // A QPointer turns null when its widget is destroyed, so a card already gone is skipped. The
    // others are retired rather than deleted here.
    for (const QPointer<QWidget>& old : cards_)
        if (old) retire_widget(old.data());
    cards_.clear();
    // Counts rebuilds, not cards, and includes one that stops at the load error below.
    ++card_builds_;
    const SourcingRequestsTab& tab = view_.sourcing_requests();
    if (tab.load_error()) return;
    // The range is half-open over filtered_: with first 20 and end 40, positions 20 to 39 are
    // drawn. Each position then leads through filtered_ to a row of the index.
    auto [first, end] = page_row_range(tab.pager().page, tab.pager().page_size, filtered_.size());
    for (std::size_t i = first; i < end; ++i) {
        QWidget* card = build_card(i, index_.rows()[filtered_[i]], today);
        // Before the closing stretch.
        cards_layout_->insertWidget(cards_layout_->count() - 1, card);
        cards_.push_back(card);
    }
}

// `r` refers into index_ and may be gone after the next take_index, so the handlers below copy
// what they need. `i` is the place in the filtered list, not on the page; it makes the object
// names, which therefore do not restart at 0 on later pages.
QWidget* SourcingListPanel::build_card(std::size_t i, const SourcingRequest& r, const std::string& today) {
    const bool edit = can_edit(view_);
    const SourcingCard content = sourcing_card_content(r, view_.role, edit, view_.sourcing_requests().selected_ids().contains(r.id),
                                                       view_.busy, today);
    auto* card = new QFrame(cards_host_);
    card->setObjectName(QStringLiteral("my-sr-row-%1").arg(i));
    card->setProperty("danger", content.danger_border);
    const ToneColors border = theme_tone_colors(BadgeTone::Danger);
    // The selector names this one frame because QLabel derives from QFrame; a bare QFrame rule
    // would draw the border around the labels inside the card too.
    card->setStyleSheet(content.danger_border
                            ? QStringLiteral("QFrame#my-sr-row-%1 { border: 1px solid %2; border-radius: 8px; }")
                                  .arg(i)
                                  .arg(border.border.css())
                            : QStringLiteral("QFrame#my-sr-row-%1 { border: 1px solid palette(mid); border-radius: 8px; }")
                                  .arg(i));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    auto* left = new QVBoxLayout();
    row->addLayout(left, 1);

    auto* first = new QHBoxLayout();
    if (content.merge_box) {
        auto* check = new QCheckBox(card);
        check->setObjectName(QStringLiteral("sr-merge-chk-%1").arg(i));
        // Set before the signal is connected, so drawing an already ticked box is not reported as
        // a user's change.
        check->setChecked(content.merge_ticked);
        const std::int64_t id = r.id;
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
            view_.sourcing_requests().set_selected(id, on);
            // The selection is part of the snapshot, so the redraw replaces the cards, this check
            // box included.
            view_.request_redraw();
        });
        first->addWidget(check);
    }
    first->addWidget(render_sourcing_status_badge(r.status, card));
    if (content.origin) first->addWidget(tone_badge(q(content.origin->text), content.origin->tone, card));
    if (!content.sku.empty()) first->addWidget(muted(q(content.sku), card));
    first->addStretch(1);
    left->addLayout(first);

    auto* name = new QLabel(q(r.item_name), card);
    name->setObjectName(QStringLiteral("sr-name-%1").arg(i));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    left->addWidget(name);
    left->addWidget(muted(q(content.quantity), card));

    if (!content.badges.empty()) {
        auto* badges = new QWidget(card);
        badges->setObjectName(QStringLiteral("sr-badges-%1").arg(i));
        auto* line = new QHBoxLayout(badges);
        line->setContentsMargins(0, 0, 0, 0);
        for (const SourcingCardBadge& b : content.badges) line->addWidget(tone_badge(q(b.text), b.tone, badges));
        line->addStretch(1);
        left->addWidget(badges);
    }
    if (content.note) {
        const QString text = content.note->tone == BadgeTone::Danger ? QStringLiteral("⚠ ") + q(content.note->text)
                                                                     : q(content.note->text);
        QLabel* note = tone_box(text, content.note->tone, card);
        note->setObjectName(QStringLiteral("sr-note-%1").arg(i));
        left->addWidget(note);
    }
    if (!content.footer.empty()) {
        std::string footer;
        // Parts are joined by three spaces, with none before the first: "A" and "B" become "A
        // B".
        for (const std::string& part : content.footer) footer += (footer.empty() ? "" : "   ") + part;
        QLabel* label = muted(q(footer), card);
        label->setObjectName(QStringLiteral("sr-footer-%1").arg(i));
        left->addWidget(label);
    }

    if (content.action == SourcingCardAction::OpenQuote) {
        auto* open = new QPushButton(literal_mnemonic_text(q(content.action_text)), card);
        open->setObjectName(QStringLiteral("sr-open-quote-%1").arg(i));
        open->setProperty("variant", QStringLiteral("primary"));
        open->setEnabled(content.action_enabled);
        const std::int64_t quote_id = r.quote_id.value_or(0);
        connect(open, &QPushButton::clicked, this, [this, quote_id] {
            // The button was enabled according to the busy flag at drawing time; the view may have
            // become busy since, so the flag is read again.
            later(view_, [quote_id](QuotesView& v) {
                if (!v.busy) open_quote_in_builder(v, quote_id);
            });
        });
        row->addWidget(open, 0, Qt::AlignTop);
    } else if (content.action == SourcingCardAction::CreateQuote) {
        auto* create = new QPushButton(literal_mnemonic_text(q(content.action_text)), card);
        create->setObjectName(QStringLiteral("sr-create-quote-%1").arg(i));
        create->setProperty("variant", QStringLiteral("primary"));
        create->setEnabled(content.action_enabled);
        // Carries a copy of the whole request, so a reload between click and queued call cannot
        // change or remove what is opened.
        connect(create, &QPushButton::clicked, this, [this, request = r] {
            later(view_, [request](QuotesView& v) {
                if (v.busy) return;
                // Unlike the merge action, which returns silently, a role without the edit right
                // gets a warning here.
                if (!can_edit(v)) {
                    push_warning_toast(&v, q(fmt::format("Vai trò {}, chỉ có quyền xem và xuất báo giá.",
                                                         user_role_label(v.role))));
                    return;
                }
                request_quote_builder_open(v, builder_request::FromSourcingRequest{request});
            });
        });
        row->addWidget(create, 0, Qt::AlignTop);
    } else {
        QLabel* text = muted(q(content.action_text), card);
        text->setObjectName(QStringLiteral("sr-muted-%1").arg(i));
        row->addWidget(text, 0, Qt::AlignTop);
    }
    return card;
}

}  // namespace zarem::ui::quote_builder
