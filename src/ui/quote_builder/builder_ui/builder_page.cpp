#include "ui/quote_builder/builder_ui/builder_page.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/quote_builder/builder_ui/banners.h"
#include "ui/quote_builder/builder_ui/customer_card.h"
#include "ui/quote_builder/builder_ui/document_panel.h"
#include "ui/quote_builder/builder_ui/header_bar.h"
#include "ui/quote_builder/builder_ui/line_table.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/pickers/picker_openers.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"

namespace zarem::ui::quote_builder {

void back_to_quote_list(QuotesView& view) {
    switch_quotes_view_tab(view, kQuoteListTab);
    reload_quotes_view_data(view);
}

BuilderPage::BuilderPage(QuotesView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QString::fromLatin1(kBuilderPageId));
    // The pickers exist; the other dialogs plug in their openers as they come.
    openers.open_customer_picker = [](QuotesView& v) { open_customer_picker(v); };
    openers.open_catalog_picker = [](QuotesView& v) { open_catalog_picker(v); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("builder-scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll_);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("builder-content"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(12);

    auto* head = new QWidget(content);
    auto* head_row = new QHBoxLayout(head);
    head_row->setContentsMargins(0, 0, 0, 0);
    head_row->setSpacing(12);
    auto* back = make_builder_button(QStringLiteral("back-to-quote-list"),
                                     QStringLiteral("Quay lại Danh sách Báo giá"), "ghost", "sm", head);
    QPointer<QuotesView> guard(&view);
    connect(back, &QPushButton::clicked, this, [guard] {
        if (guard) back_to_quote_list(*guard);
    });
    head_row->addWidget(back, 0, Qt::AlignTop);
    auto* titles = new QWidget(head);
    auto* title_col = new QVBoxLayout(titles);
    title_col->setContentsMargins(0, 0, 0, 0);
    title_col->setSpacing(2);
    QLabel* heading = builder_label(QStringLiteral("Lập Báo giá"), TextTone::Foreground, 20, 700, titles);
    heading->setObjectName(QStringLiteral("builder-heading"));
    title_col->addWidget(heading);
    // The subtitle echoes the code as it is typed: cut to the page's width,
    // never widening it.
    subtitle_ = static_cast<ElidedLabel*>(builder_elided_label(QString(), TextTone::Muted, 12, 400, titles));
    subtitle_->setObjectName(QStringLiteral("builder-subtitle"));
    title_col->addWidget(subtitle_);
    head_row->addWidget(titles, 1);
    col->addWidget(head);

    header_bar_ = render_builder_header(view, content);
    col->addWidget(header_bar_);
    banners_ = render_builder_banners(view, content);
    col->addWidget(banners_);
    customer_card_ = render_builder_customer_card(view, content);
    col->addWidget(customer_card_);
    line_table_ = render_builder_items_table(view, content);
    col->addWidget(line_table_);
    document_panel_ = render_builder_document_panel(view, content);
    col->addWidget(document_panel_);
    col->addStretch(1);
    scroll_->setWidget(content);
    // Under the page, outside what scrolls, one line kept from the first
    // frame: a warning that comes with what is typed (a past date, a price
    // under the floor, a discount over the cap) reads here wherever the user
    // is in the page, and moves nothing.
    typed_notice_ = static_cast<ElidedLabel*>(builder_elided_label(QString(), TextTone::Danger, 12, 600, this));
    typed_notice_->setObjectName(QStringLiteral("builder-typed-notice"));
    typed_notice_->setContentsMargins(16, 2, 16, 4);
    typed_notice_->ensurePolished();
    typed_notice_->setFixedHeight(typed_notice_->fontMetrics().height() + 8);
    outer->addWidget(typed_notice_);
}

void BuilderPage::refresh() {
    ++refreshes_;
    QuotesView& v = view_;
    // What lies above the lines (the banners above all: the pricing gate
    // comes with a price typed under the floor) may grow or shrink with this
    // refresh. Within one quotation the lines stay where they are on the
    // screen, so the click that follows lands on the field the user aimed
    // at; another quotation opens at its own top.
    const std::pair<std::int64_t, int> shown{v.builder().quote().id, v.builder().quote().version};
    // A new quotation's first save gives it its id: still the same page.
    const bool same_quotation = shown_quote_ == shown || (shown_quote_.first == 0 && shown.first > 0);
    shown_quote_ = shown;
    const int lines_at = line_table_->y();
    const QString subtitle = qstr(builder_header_subtitle(
        v.builder().quote(),
        v.builder().code_input() ? v.builder().code_input()->text().toStdString() : std::string(),
        v.builder().dirty()));
    subtitle_->set_full_text(subtitle);
    HeaderModel header = build_header_model(v);
    const std::vector<Banner> live = build_builder_banners(banner_inputs_of(v));
    // The banners and the date badges that typing brings keep their state
    // while edits are unsaved; the notice line under the page says what changed.
    if (!same_quotation || !v.builder().dirty()) {
        kept_typed_banners_.clear();
        for (const Banner& b : live)
            if (banner_follows_typing(b.kind)) kept_typed_banners_.push_back(b);
        kept_date_badges_ = {header.expired_badge, header.overdue_badge};
        header_bar_->keep_title_room(header.title);
    } else {
        header.expired_badge = kept_date_badges_.first;
        header.overdue_badge = kept_date_badges_.second;
    }
    header_bar_->apply(header);
    banners_->apply(banners_with_kept_typing(live, kept_typed_banners_));
    typed_notice_->set_full_text(qstr(typed_banner_notice(live, banners_->banners())));
    customer_card_->refresh();
    // The totals are the frame's own: computed once by the view's frame, not here.
    line_table_->refresh(v.builder().totals().discount_amount);
    document_panel_->refresh(v.builder().totals());
    // A quotation just opened is read from its top: its banners and badges
    // settling (a warning wrapping onto lines of its own a turn later) do
    // not push its title, status, actions and warnings up out of view.
    // Once the user works in it, or its lines change, the lines stay put.
    const Opened now{v.builder().lines().size(), v.builder().totals()};
    if (!same_quotation) {
        if (!untouched_since_open_) qApp->installEventFilter(this);
        untouched_since_open_ = now;
        show_from_the_top();
    } else if (untouched_since_open_ && *untouched_since_open_ != now) {
        untouched_since_open_.reset();
        qApp->removeEventFilter(this);
    }
    if (same_quotation && isVisible()) {
        if (untouched_since_open_) hold_the_top(3);
        else keep_lines_in_place(lines_at, 3);
    }
}

bool BuilderPage::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            if (auto* w = qobject_cast<QWidget*>(watched); w && (w == this || isAncestorOf(w))) {
                untouched_since_open_.reset();
                qApp->removeEventFilter(this);
            }
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void BuilderPage::hold_the_top(int turns_left) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!untouched_since_open_) return;
    scroll_->verticalScrollBar()->setValue(0);
    scroll_->horizontalScrollBar()->setValue(0);
    if (turns_left <= 0) return;
    QPointer<BuilderPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, turns_left] {
            if (self && self->isVisible()) self->hold_the_top(turns_left - 1);
        },
        Qt::QueuedConnection);
}

void BuilderPage::show_from_the_top() {
    // The title, the status and its buttons and the warnings first: the
    // page kept the offset the previous quotation was scrolled to.
    scroll_->verticalScrollBar()->setValue(0);
    scroll_->horizontalScrollBar()->setValue(0);
    // Once more after the turn that lays the new quotation out.
    QPointer<BuilderPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            self->scroll_->verticalScrollBar()->setValue(0);
            self->scroll_->horizontalScrollBar()->setValue(0);
        },
        Qt::QueuedConnection);
}

void BuilderPage::keep_lines_in_place(int lines_were_at, int turns_left) {
    // Laid out now, not on a later turn: the lines would show moved for one
    // paint, and the scroll range must already hold the change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int now_at = line_table_->y();
    if (const int moved = now_at - lines_were_at; moved != 0) {
        QScrollBar* bar = scroll_->verticalScrollBar();
        bar->setValue(bar->value() + moved);
    }
    // Wrapped banner texts take their height only once their width is
    // known, a turn or two later: followed until the page is still.
    if (turns_left <= 0) return;
    QPointer<BuilderPage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, now_at, turns_left] {
            if (self && self->isVisible()) self->keep_lines_in_place(now_at, turns_left - 1);
        },
        Qt::QueuedConnection);
}

void BuilderPage::invalidate() {
    header_bar_->invalidate();
    banners_->invalidate();
    customer_card_->invalidate();
    line_table_->invalidate();
    document_panel_->invalidate();
}

BuilderPage* builder_page_of(const QuotesView& view) {
    if (!view.tab_stack) return nullptr;
    QWidget* tab = view.tab_stack->widget(kBuilderTab);
    if (!tab) return nullptr;
    return tab->findChild<BuilderPage*>(QString::fromLatin1(kBuilderPageId), Qt::FindDirectChildrenOnly);
}

const BuilderOpeners& builder_openers(const QuotesView& view) {
    static const BuilderOpeners kNone;
    BuilderPage* page = builder_page_of(view);
    return page ? page->openers : kNone;
}

BuilderPage* install_builder_page(QuotesView& view) {
    if (BuilderPage* page = builder_page_of(view)) return page;
    if (!view.tab_stack) return nullptr;
    QWidget* tab = view.tab_stack->widget(kBuilderTab);
    if (!tab) return nullptr;
    auto* layout = tab->layout();
    if (!layout) {
        layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    auto* page = new BuilderPage(view, tab);
    layout->addWidget(page);
    QPointer<BuilderPage> guard(page);
    QuotesView* target = &view;
    QObject::connect(&view, &QuotesView::frame_rendered, page, [guard, target] {
        if (guard && target->tab == kBuilderTab) guard->refresh();
    });
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, page, [guard, target](bool) {
        if (!guard) return;
        guard->invalidate();
        target->request_redraw();
    });
    return page;
}

}  // namespace zarem::ui::quote_builder
