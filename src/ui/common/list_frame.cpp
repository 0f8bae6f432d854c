/*
 * Puts together a list screen from top to bottom: header, a wrapping bar of search and filters, a
 * stack of body states, and a pager. Parts are appended to one column, so the order of the calls
 * is the order on screen. The bar and the stack are made on first use and take their place in the
 * column at that moment. The free make functions only build parts; the ListFrame methods place
 * them, connect their clicks and remember those needed later. Table, error and empty state are
 * pages of the stack, and show switches between them.
 */
#include "ui/common/list_frame.h"

#include <QAbstractItemView>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <string_view>

#include "ui/common/cell_text.h"
#include "ui/common/elided_label.h"
#include "ui/common/flow_layout.h"
#include "ui/common/form_labels.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"

namespace zarem::ui {

QLineEdit* make_search_input(const QString& id, const QString& placeholder, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setPlaceholderText(placeholder);
    e->setClearButtonEnabled(true);
    return e;
}

QPushButton* make_chip(const QString& id, const QString& label, QWidget* parent, bool pointing_hand) {
    // A button reads "&" in its text as the mark of a shortcut key, so the label passes through
    // literal_mnemonic_text first.
    auto* b = new QPushButton(literal_mnemonic_text(label), parent);
    b->setObjectName(id);
    if (pointing_hand) b->setCursor(Qt::PointingHandCursor);
    set_button_style(b, "outline", "sm");
    return b;
}

QTableView* make_list_table(const QString& id, QAbstractItemModel* model, ListTableLook look, QWidget* parent) {
    auto* t = new QTableView(parent);
    t->setObjectName(id);
    t->setModel(model);
    // The compact look is left wholly to set_up_list_table. The other look is set here: whole rows
    // selected, no editing, rows 40 px high by default and cell text that wraps.
    if (look == ListTableLook::Compact) {
        set_up_list_table(t);
    } else {
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->verticalHeader()->setVisible(false);
        t->verticalHeader()->setDefaultSectionSize(40);
        t->setWordWrap(true);
        // A view does not take ownership of its delegate, so the table is made its parent and
        // deletes it.
        t->setItemDelegate(new WrappedCellDelegate(t));
    }
    return t;
}

ErrorPanel make_error_panel(QWidget* parent, const QString& title, const QString& retry_id) {
    ErrorPanel p;
    p.box = new QWidget(parent);
    auto* col = new QVBoxLayout(p.box);
    const ToneColors tone = theme_tone_colors(BadgeTone::Danger);
    // A style sheet set on the box reaches its children too, so this one rule colours both the
    // title and the message.
    p.box->setStyleSheet(QStringLiteral("QWidget { background: %1; border-radius: 8px; } QLabel { color: %2; }")
                             .arg(tone.background.css(), tone.text.css()));
    auto* t = new QLabel(title, p.box);
    QFont f = t->font();
    f.setWeight(QFont::DemiBold);
    t->setFont(f);
    col->addWidget(t);
    p.text = new QLabel(p.box);
    p.text->setWordWrap(true);
    col->addWidget(p.text);
    p.retry = new QPushButton(QStringLiteral("Thử lại"), p.box);
    p.retry->setObjectName(retry_id);
    set_button_style(p.retry, "outline", "sm");
    col->addWidget(p.retry, 0, Qt::AlignLeft);
    col->addStretch(1);
    return p;
}

// The stretches above and below keep the texts and the button in the middle of the page. Without
// with_line no second label is made, and s.line keeps the value the struct starts with.
EmptyState make_empty_state(QWidget* parent, const QString& clear_id, bool with_line) {
    EmptyState s;
    s.box = new QWidget(parent);
    auto* col = new QVBoxLayout(s.box);
    col->addStretch(1);
    s.title = new QLabel(s.box);
    s.title->setAlignment(Qt::AlignCenter);
    col->addWidget(s.title);
    if (with_line) {
        s.line = new QLabel(s.box);
        s.line->setAlignment(Qt::AlignCenter);
        s.line->setWordWrap(true);
        col->addWidget(s.line);
    }
    s.clear = new QPushButton(QStringLiteral("Xóa lọc"), s.box);
    s.clear->setObjectName(clear_id);
    set_button_style(s.clear, "outline", "sm");
    // Shown once a filter finds nothing: the buttons beside it keep their place.
    keep_room_when_hidden(s.clear);
    col->addWidget(s.clear, 0, Qt::AlignCenter);
    col->addStretch(1);
    return s;
}

ListFrame::ListFrame(QWidget* host, QVBoxLayout* column) : host_(host), column_(column) {}

// The titles take the stretch, so whatever the caller adds to the returned row ends up at its
// right edge. The subtitle starts empty and is kept in subtitle_. The Screen look follows the
// theme; the other has a fixed style without a colour.
QHBoxLayout* ListFrame::add_header(const QString& title_id, const QString& title, const char* subtitle_id,
                                   ListHeaderLook look) {
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    auto* t = new QLabel(title, host_);
    if (!title_id.isEmpty()) t->setObjectName(title_id);
    if (look == ListHeaderLook::Screen) {
        titles->setSpacing(2);
        bind_theme_style(t, [] {
            return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(current_theme().foreground.css());
        });
        subtitle_ = muted_label({}, host_, subtitle_id);
    } else {
        t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
        subtitle_ = new QLabel(host_);
        subtitle_->setObjectName(QString::fromLatin1(subtitle_id));
    }
    titles->addWidget(t);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    column_->addLayout(header);
    return header;
}

// A layout made with a widget as parent becomes that widget's own layout, so this one is made
// without a parent and handed to the column by addLayout.
FlowLayout* ListFrame::bar() {
    if (!bar_) {
        bar_ = new FlowLayout(nullptr, 6);
        column_->addLayout(bar_);
    }
    return bar_;
}

QLineEdit* ListFrame::add_search(const QString& id, const QString& placeholder, int min_width) {
    search_ = make_search_input(id, placeholder, host_);
    search_->setMinimumWidth(min_width);
    bar()->addWidget(search_);
    return search_;
}

// The position in chips_ is the index select_chip works with: the third chip added is number 2,
// whichever of the chip methods made it.
QPushButton* ListFrame::add_chip(const QString& id, const QString& label, std::function<void()> on_click,
                                 bool pointing_hand) {
    QPushButton* b = make_chip(id, label, host_, pointing_hand);
    // Marks it as one of the list's filters for whoever walks the lists' states.
    b->setProperty("filter_chip", true);
    // An empty on_click is allowed and makes the click do nothing. With host_ as the context, the
    // connection ends when the host is destroyed.
    QObject::connect(b, &QPushButton::clicked, host_, [on_click = std::move(on_click)] {
        if (on_click) on_click();
    });
    bar()->addWidget(b);
    chips_.push_back(b);
    return b;
}

// The variant must not be null, as it is read as a string straight away. make_chip has already
// applied "outline", so only another variant needs restyling. The button is not put in chips_, so
// it takes no index from the filters.
QPushButton* ListFrame::add_clear(const QString& id, const char* variant, std::function<void()> on_click) {
    const bool outline = std::string_view(variant) == "outline";
    QPushButton* b = make_chip(id, QStringLiteral("Xóa lọc"), host_, outline);
    if (!outline) set_button_style(b, variant, "sm");
    QObject::connect(b, &QPushButton::clicked, host_, [on_click = std::move(on_click)] {
        if (on_click) on_click();
    });
    // It comes with the first key typed into the search: its room is kept,
    // so the box and the chips beside it stay under the pointer.
    keep_room_when_hidden(b);
    bar()->addWidget(b);
    return b;
}

// An index past the end leaves every chip unselected: with three chips, passing 3 marks none of
// them.
void ListFrame::select_chip(std::size_t selected) const {
    for (std::size_t i = 0; i < chips_.size(); ++i) mark_chip_selected(chips_[i], i == selected);
}

// The id counts only on the call that creates the stack. To give the stack a name, call this
// before any method that adds a page, because those create it too. The stretch gives the stack the
// height the other parts leave.
QStackedWidget* ListFrame::body(const QString& id) {
    if (!body_) {
        body_ = new QStackedWidget(host_);
        if (!id.isEmpty()) body_->setObjectName(id);
        column_->addWidget(body_, 1);
    }
    return body_;
}

// Calling body() for the parent makes sure the stack exists before body_ is used on the next line.
// The first page added to a stack is the one it shows, until show picks another.
QTableView* ListFrame::add_table(const QString& id, QAbstractItemModel* model, ListTableLook look) {
    table_ = make_list_table(id, model, look, body());
    body_->addWidget(table_);
    return table_;
}

LoadErrorCallout ListFrame::add_error_callout(const QString& id, const QString& title, const QString& retry_id,
                                              std::function<void()> retry) {
    LoadErrorCallout error = make_load_error_callout(body(), id, title, retry_id, std::move(retry));
    body_->addWidget(error.box);
    return error;
}

// Returns the message label for its text to be filled in, not the page. The page that show can
// switch to is the label's parent widget.
QLabel* ListFrame::add_error_panel(const QString& title, const QString& retry_id, std::function<void()> retry) {
    const ErrorPanel panel = make_error_panel(body(), title, retry_id);
    QObject::connect(panel.retry, &QPushButton::clicked, host_, [retry = std::move(retry)] {
        if (retry) retry();
    });
    body_->addWidget(panel.box);
    return panel.text;
}

EmptyState ListFrame::add_empty_state(const QString& clear_id, bool with_line, std::function<void()> on_clear) {
    EmptyState s = make_empty_state(body(), clear_id, with_line);
    QObject::connect(s.clear, &QPushButton::clicked, host_, [on_clear = std::move(on_clear)] {
        if (on_clear) on_clear();
    });
    body_->addWidget(s.box);
    return s;
}

void ListFrame::add_state(QWidget* state) { body()->addWidget(state); }

// Does nothing for a null state or before the stack exists. The widget must be one of the stack's
// own pages; a part placed straight in the column cannot be shown this way.
void ListFrame::show(QWidget* state) const {
    if (body_ && state) body_->setCurrentWidget(state);
}

ListPagerBar* ListFrame::add_pager(const QString& prefix,
                                   std::function<void(std::size_t page, std::size_t size)> on_change,
                                   bool page_buttons) {
    pager_ = new ListPagerBar(prefix, std::move(on_change), host_, page_buttons);
    column_->addWidget(pager_);
    return pager_;
}

// Search row.
QHBoxLayout* ListFrame::add_search_row(const QString& id, const QString& placeholder, int min_width) {
    // This row goes directly into the column and leaves the wrapping bar unmade. It is returned so
    // that the caller can put more beside the search input.
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    search_ = make_search_input(id, placeholder, host_);
    search_->setMinimumWidth(min_width);
    row->addWidget(search_);
    column_->addLayout(row);
    return row;
}

// Lists built once whose parts come and go with their state.
ListPagerBar* ListFrame::add_pager(const QString& prefix,
                                   std::function<void(std::size_t page, std::size_t size)> on_change,
                                   ListPagerLook look) {
    pager_ = new ListPagerBar(prefix, std::move(on_change), host_, look);
    column_->addWidget(pager_);
    return pager_;
}

// The name is cleared along with hiding, so a lookup by id finds the part only while it is
// present. A null part is ignored, which lets callers pass parts they never built.
void ListFrame::set_present(QWidget* part, const QString& id, bool present) {
    if (!part) return;
    part->setObjectName(present ? id : QString());
    part->setVisible(present);
}

// Panel parts.

QLineEdit* ListFrame::adopt_search(QLineEdit* input, const QString& id, const QString& placeholder, int min_width,
                                   int max_width) {
    // The input may be null, and a new one is made then. The id and placeholder go only to a new
    // input; an adopted one keeps its own.
    search_ = input;
    if (!search_) {
        search_ = new QLineEdit(host_);
        search_->setObjectName(id);
        search_->setPlaceholderText(placeholder);
    }
    // The order matters: setFixedWidth sets both the least and the greatest width, and the next
    // line lowers the least again. With 180 and 320 the input may range from 180 to 320; the other
    // way round it would be stuck at 320.
    search_->setFixedWidth(max_width);
    search_->setMinimumWidth(min_width);
    bar()->addWidget(search_);
    // Qt hides a widget when its parent changes, which can happen to an adopted input as it joins
    // the bar.
    search_->show();
    return search_;
}

// Made without text or style, both left to the caller. It joins chips_ and so shares one run of
// indexes with the chips from add_chip.
QPushButton* ListFrame::add_variant_chip(const QString& id, std::function<void()> on_click) {
    auto* b = new QPushButton(host_);
    b->setObjectName(id);
    QObject::connect(b, &QPushButton::clicked, host_, [on_click = std::move(on_click)] {
        if (on_click) on_click();
    });
    bar()->addWidget(b);
    chips_.push_back(b);
    return b;
}

// Unlike add_clear, this sets no style and keeps no room for the button while it is hidden.
QPushButton* ListFrame::add_plain_clear(const QString& id, std::function<void()> on_click) {
    auto* b = new QPushButton(QStringLiteral("Xóa lọc"), host_);
    b->setObjectName(id);
    QObject::connect(b, &QPushButton::clicked, host_, [on_click = std::move(on_click)] {
        if (on_click) on_click();
    });
    bar()->addWidget(b);
    return b;
}

// The table goes straight into the column, not the stack, so show cannot switch it; its states are
// handled by showing and hiding parts around it.
QTableView* ListFrame::add_column_table(const QString& id, QAbstractItemModel* model) {
    table_ = new QTableView(host_);
    table_->setObjectName(id);
    table_->setModel(model);
    table_->verticalHeader()->hide();
    column_->addWidget(table_, 1);
    return table_;
}

// Plain text keeps any "<" in a message as it is. The label is not hidden here; set_panel_message
// hides it when given an empty text.
QLabel* ListFrame::add_message(const QString& id) {
    auto* message = new QLabel(host_);
    message->setObjectName(id);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    column_->addWidget(message);
    return message;
}

// The left alignment keeps the button at its own width, where the column would otherwise stretch
// it across.
QPushButton* ListFrame::add_column_button(QPushButton* button) {
    column_->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

void set_panel_message(QLabel* message, const QString& text) {
    message->setText(text);
    message->setVisible(!text.isEmpty());
}

// The title sits in a row of its own, kept in title_line_, so a widget added there stands beside
// the title and above the subtitle.
QHBoxLayout* ListFrame::add_card_header(const QString& title, int title_weight) {
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    title_line_ = new QHBoxLayout();
    QLabel* t = plain_label(title, host_);
    bind_theme_style(t, [title_weight] { return QStringLiteral("font-weight: %1;").arg(title_weight); });
    title_line_->addWidget(t);
    titles->addLayout(title_line_);
    subtitle_ = muted_label({}, host_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);
    column_->addLayout(header);
    return header;
}

// Here the input must not be null, unlike in adopt_search. Changing the parent hides it, hence the
// show() after the widths are set.
QLineEdit* ListFrame::adopt_header_search(QHBoxLayout* header, QLineEdit* input, int min_width, int max_width) {
    search_ = input;
    search_->setParent(host_);
    search_->setMinimumWidth(min_width);
    search_->setMaximumWidth(max_width);
    search_->show();
    header->addWidget(search_, 0, Qt::AlignTop);
    return search_;
}

// A header whose texts follow the open tab (procurement's addition).
ListFrame::TabHeader ListFrame::add_tab_header(const QString& title_id, const QString& subtitle_id) {
    // The row is split in two: the texts on the left take all the stretch, and the trailing part
    // on the right keeps the width of what the caller puts in it.
    TabHeader h;
    h.row = new QWidget(host_);
    h.row->setMinimumWidth(0);
    auto* row = new QHBoxLayout(h.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* left = new QWidget(h.row);
    left->setMinimumWidth(0);
    auto* titles = new QVBoxLayout(left);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    // Captures by reference, which holds because it is called only inside this function.
    auto label = [&](const QString& id, std::function<QString()> css) {
        auto* l = new ElidedLabel(QString(), left);
        l->setObjectName(id);
        l->setMinimumWidth(0);
        // With Ignored the label's own text width no longer counts in the layout, so a long title
        // gives way instead of pushing the window wider.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bind_theme_style(l, std::move(css));
        titles->addWidget(l);
        return l;
    };
    h.title = label(title_id, [] {
        return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(current_theme().foreground.css());
    });
    h.subtitle = label(subtitle_id, [] {
        return QStringLiteral("font-size: 12px; color: %1;").arg(current_theme().muted_foreground.css());
    });
    // Beside the tab's cards and buttons the subtitle goes on to a second line, never "(GR…".
    h.subtitle->set_wraps(true);
    row->addWidget(left, 1);
    auto* right = new QWidget(h.row);
    h.trailing = new QHBoxLayout(right);
    h.trailing->setContentsMargins(0, 0, 0, 0);
    h.trailing->setSpacing(8);
    row->addWidget(right, 0);
    column_->addWidget(h.row);
    return h;
}

// Each text is set only when it differs from the one shown, so repeated calls with the same texts
// leave the labels untouched. A header whose labels are null is skipped.
void ListFrame::set_tab_header_texts(const TabHeader& header, const QString& title, const QString& subtitle) {
    if (header.title && header.title->full_text() != title) header.title->set_full_text(title);
    if (header.subtitle && header.subtitle->full_text() != subtitle) header.subtitle->set_full_text(subtitle);
}

}  // namespace zarem::ui
