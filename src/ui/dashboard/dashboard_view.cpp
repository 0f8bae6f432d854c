/*
 * Draws the dashboard from a small shared state: role, user, period, figures, recent documents,
 * loading flag and error. Setters and load results change that state and call request_render,
 * which queues one render() on the event loop. render() rebuilds the header, period line and cards
 * when the role, own-data flag or theme has changed and otherwise refills them, while the to-do
 * and recent boxes are built anew each time. Loads are numbered by load_generation_, and a result
 * with an older number is dropped. Navigation clicks leave through send() as one signal, and
 * button icons wait until the first frame is painted.
 */
#include "ui/dashboard/dashboard_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include <fmt/format.h>

#include "ui/app/quick_jump.h"
#include "ui/common/elided_label.h"
#include "ui/common/fitted_figure.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::dashboard {
namespace {

// The length is passed on because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* label(const QString& text, const char* id, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(id));
    return l;
}

// The selector fills both %1 places, so the second rule reaches only labels inside the matched
// box. Those labels lose their own background and border, which would otherwise be drawn on top of
// the box.
QString tone_box_css(const char* selector, BadgeTone tone) {
    const ToneColors c = theme_tone_colors(tone);
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 10px; }"
                          "%1 QLabel { color: %4; background: transparent; border: none; }")
        .arg(QString::fromLatin1(selector), c.background.css(), c.border.css(), c.text.css());
}

// The column widths of the two document cards; 0 takes the remaining width.
constexpr int kQuoteColumns[] = {132, 84, 0, 112, 122, 130};
// Both arrays follow the order of the header texts in render_recent, so index 2, the party name,
// is the stretching column in either list. Index 0 is only the starting width of the code column,
// which render_recent may widen.
constexpr int kPoColumns[] = {116, 84, 0, 84, 122, 126};

// Header and rows are separate layouts, so their columns line up only because both pass the same
// width here for the same index. The stretching cell keeps at least 80 px when the view gets
// narrow.
void add_cell(QHBoxLayout* row, QWidget* cell, int width) {
    if (width > 0) {
        cell->setFixedWidth(width);
        row->addWidget(cell);
    } else {
        cell->setMinimumWidth(80);
        row->addWidget(cell, 1);
    }
}

// The key-figure cards and the empty to-do box, one sheet on the view's
// content: a card, its accent bar and its value take their rules by property
// (the tone) instead of a sheet of their own each.
QString content_style_sheet() {
    const Theme& t = current_theme();
    QString sheet = QStringLiteral(
                        "QFrame[kpi_card=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"
                        "QLabel#kpi-title { font-size: 11px; font-weight: 600; color: %3; }"
                        "QLabel#kpi-sub { font-size: 12px; color: %3; }"
                        "QLabel#kpi-value { font-weight: 700; color: %4; }")
                        .arg(t.card.css(), t.border.css(), t.muted_foreground.css(), t.foreground.css());
    // Writes one pair of rules for each tone number. It relies on the BadgeTone values running
    // from 0 to Accent without a gap; a tone placed after Accent would get no rule.
    for (int tone = 0; tone <= static_cast<int>(BadgeTone::Accent); ++tone) {
        const ToneColors c = theme_tone_colors(static_cast<BadgeTone>(tone));
        sheet += QStringLiteral(
                     "QFrame#kpi-accent[tone=\"%1\"] { background: %2; border: none; border-top-left-radius: 12px;"
                     " border-top-right-radius: 12px; }"
                     "QLabel#kpi-value[tone=\"%1\"] { color: %3; }")
                     .arg(tone)
                     .arg(c.dot.css(), c.text.css());
    }
    return sheet + tone_box_css("QFrame#dash-todo-empty", BadgeTone::Success);
}

// A tone the content's sheet reads; the widget is polished again only when
// it changed (what a sheet of its own would do).
void set_tone(QWidget* widget, int tone) {
    // An unset property reads as invalid, so the first call always stores the tone, even when it
    // is 0.
    const QVariant now = widget->property("tone");
    if (now.isValid() && now.value<int>() == tone) return;
    widget->setProperty("tone", tone);
    // A widget that has not been polished yet picks up the property at its first polish, so the
    // work below would be done twice.
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    // Property selectors are not evaluated again when a property changes, so without this the old
    // colours would stay.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(widget, &changed);
}

// A cell cuts what its column cannot hold with "…" and keeps the whole
// text as its tooltip: two long names cut bare read alike.
ElidedLabel* cell_label(const QString& text, const QString& id, QWidget* parent) {
    auto* l = new ElidedLabel(text, parent);
    l->setObjectName(id);
    // The labels offer no text selection or links, so that a click on a cell can count as a click
    // on its row.
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

}  // namespace

DashboardClickFrame::DashboardClickFrame(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

// Works like a button: releasing the left button outside the frame cancels the click. With a frame
// 200 px wide, a release at x = 250 emits nothing.
void DashboardClickFrame::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT clicked();
}

DashboardView::DashboardView(db::SharedDatabase database, QWidget* parent, DashboardLoadSteps steps)
    : QWidget(parent), database_(std::move(database)), steps_(std::move(steps)) {
    setObjectName(QStringLiteral("dashboard-view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboard-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Viewport and content are both watched because either may be the one that gets the first
    // paint event; see eventFilter.
    scroll->viewport()->installEventFilter(this);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("dashboard-content"));
    // The sheet is passed as a function, so its colours are those of the theme current at the time
    // it runs.
    bind_theme_style(content, [] { return content_style_sheet(); });
    scroll->setWidget(content);
    content->installEventFilter(this);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 24);
    col->setSpacing(16);

    // The boxes are added once, in their order on screen, and stay for the life of the view.
    // Rendering only exchanges what is inside them, so a section can be redrawn without moving the
    // others.
    header_box_ = new QVBoxLayout();
    col->addLayout(header_box_);
    period_box_ = new QVBoxLayout();
    col->addLayout(period_box_);

    error_panel_ = new QFrame(content);
    error_panel_->setObjectName(QStringLiteral("dash-error-panel"));
    auto* el = new QHBoxLayout(error_panel_);
    el->setContentsMargins(14, 10, 14, 10);
    error_text_ = label({}, "dash-error-text", error_panel_);
    error_text_->setWordWrap(true);
    error_text_->setMaximumWidth(500);
    el->addWidget(error_text_, 1);
    auto* retry = new QPushButton(QStringLiteral("Thử lại"), error_panel_);
    retry->setObjectName(QStringLiteral("dash-retry"));
    set_button_style(retry, "outline", "sm");
    connect(retry, &QPushButton::clicked, this, [this] { reload_dashboard_data(); });
    el->addWidget(retry, 0, Qt::AlignVCenter);
    bind_theme_style(error_panel_, [] { return tone_box_css("QFrame#dash-error-panel", BadgeTone::Danger); });
    // Starts hidden; render() shows it whenever load_error_ holds a text.
    error_panel_->hide();
    col->addWidget(error_panel_);

    cards_row_ = new QHBoxLayout();
    cards_row_->setSpacing(12);
    col->addLayout(cards_row_);
    todo_box_ = new QVBoxLayout();
    todo_box_->setSpacing(8);
    col->addLayout(todo_box_);
    recent_box_ = new QVBoxLayout();
    col->addLayout(recent_box_);
    col->addStretch(1);

    // Clearing the key makes render() rebuild the fixed parts although role and user are the same;
    // a plain render would only refill texts and tones.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this, [this](bool) {
        built_for_.reset();  // the role badge and card bars take the new colours
        request_render();
    });
    // Must be set before the reload below, which then only records the request and takes a number.
    // If the role and the user are set before the event loop runs, the number goes from 1 to 3 and
    // a single load starts, with number 3 and the last request.
    first_load_pending_ = true;
    reload_dashboard_data();
    // The generation is read when this runs, not when it is queued, so it matches the latest
    // request recorded by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            first_load_pending_ = false;
            start_load(load_generation_);
        },
        Qt::QueuedConnection);
    // Drawn from the event loop, before the first frame: the shell hands
    // over the signed-in role and user right after building the view, and
    // drawing for the default role first would build every card twice.
    request_render();
}

// ---------------------------------------------------------------------------
// State

void DashboardView::reload_dashboard_data() {
    // Starts a new load and makes older ones stale by raising the generation. It leaves the
    // figures on screen alone and asks for no render, so callers that changed something visible
    // call request_render themselves.
    is_loading_ = true;
    load_error_.reset();
    const std::uint64_t generation = ++load_generation_;
    // Today's date is read for each load, so a view left open past midnight asks for the new day's
    // period at its next load.
    last_request_ = b2b::make_dashboard_load_request(database_, role_, user_id_, period_, b2b::dashboard_today());
    if (first_load_pending_) return;
    start_load(generation);
}

// Expects last_request_ to be the request recorded for this generation. It is handed over by
// value, so a later reload can overwrite the member while this load is running.
void DashboardView::start_load(std::uint64_t generation) {
    // Both callbacks check this pointer, which turns null when the view is destroyed.
    QPointer<DashboardView> self(this);
    run_dashboard_load(
        this, last_request_, generation,
        [self](std::uint64_t g, Result<b2b::DashboardData> outcome) {
            if (self) self->apply_dashboard_load_result(g, std::move(outcome));
        },
        [self](std::uint64_t g) { return self && self->load_generation_ == g; }, steps_);
}

// Unlike reload_dashboard_data, this empties everything first, so the next render shows no old
// figure or document. The state must be cleared before the load starts, because its first result
// is written into the same members.
void DashboardView::refresh_dashboard() {
    // Figures of another user or mode must never show under the new one,
    // not even while its load runs or after it failed.
    stats_ = {};
    low_stock_count_ = 0;
    recent_quotes_.clear();
    recent_purchase_orders_.clear();
    load_error_.reset();
    // With nothing pending, the emptied figures are shown as plain values until the first step
    // reports which ones are still to come.
    later_pending_ = false;
    reload_dashboard_data();
    request_render();
}

// The id is compared after trimming, so " 7 " after "7" starts no second load. A render is
// requested either way, and it joins one that is already queued.
void DashboardView::set_dashboard_user_id(const std::string& user_id) {
    std::string trimmed = trim_text(user_id);
    if (trimmed != user_id_) {
        user_id_ = std::move(trimmed);
        reload_dashboard_data();
    }
    request_render();
}

// The role decides which figures are loaded and also which cards and buttons exist. The reload
// serves the first, and the changed key in render() serves the second.
void DashboardView::set_dashboard_user_role(UserRole role) {
    if (role != role_) {
        role_ = role;
        reload_dashboard_data();
    }
    request_render();
}

void DashboardView::select_dashboard_period(DashboardPeriod period) {
    // Clicking the period already selected neither loads nor draws again.
    if (period == period_) return;
    period_ = period;
    reload_dashboard_data();
    request_render();
}

// Runs up to twice for one load. The first step arrives with later_figures_pending set, so the
// view stays in loading state; the second arrives with it cleared and ends the load. If number 4
// arrives while load_generation_ is 5, it is ignored, even when it is an error.
void DashboardView::apply_dashboard_load_result(std::uint64_t generation, Result<b2b::DashboardData> result) {
    if (generation != load_generation_) return;
    if (!result) {
        // Figures still awaited keep showing as awaited: after a failed
        // second step their 0 would read as "nothing owed".
        is_loading_ = false;
        // Figures and lists from an earlier delivery are kept, so a failed second step does not
        // wipe out what the first one brought.
        load_error_ = fmt::format("Không thể tải dữ liệu tổng quan: {}", result.error().message);
    } else {
        // The first step leaves the load running for its six later figures.
        is_loading_ = result->later_figures_pending;
        later_pending_ = result->later_figures_pending;
        stats_ = result->stats;
        low_stock_count_ = result->low_stock_count;
        // The result belongs to this call, so the lists are moved instead of copied.
        recent_quotes_ = std::move(result->recent_quotes);
        recent_purchase_orders_ = std::move(result->recent_purchase_orders);
        load_error_.reset();
    }
    request_render();
}

void DashboardView::send(const app::DashboardEvent& event) { Q_EMIT dashboard_event(event); }

// ---------------------------------------------------------------------------
// Icons

// Watches the scroll area's viewport and the content: whichever is not
// covered by an opaque child gets the paint event of the view's first frame
// (the view itself is covered by them and may never get one).
bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
    // painted_ is set at once, so the many later paint events do not queue the icon work again.
    // The event is passed on to the base class and the painting goes ahead.
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        // Queued: the frame being painted is finished and shown first.
        QMetaObject::invokeMethod(this, [this] { apply_pending_icons(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// A button made before the first paint is noted and gets its icon later. The same holds between
// the first paint and apply_pending_icons: while entries are waiting, new ones join them. After
// that the icon is set directly.
void DashboardView::set_icon_after_first_paint(QPushButton* button, QStyle::StandardPixmap icon) {
    if (painted_ && pending_icons_.empty()) {
        button->setIcon(style()->standardIcon(icon));
        return;
    }
    pending_icons_.push_back({button, icon});
}

void DashboardView::apply_pending_icons() {
    // The list is taken out before the loop and then cleared, because a moved-from vector has no
    // promised content and set_icon_after_first_paint tests whether the list is empty.
    std::vector<PendingIcon> pending = std::move(pending_icons_);
    pending_icons_.clear();
    for (const PendingIcon& p : pending)
        if (p.button) p.button->setIcon(style()->standardIcon(p.icon));
}

// ---------------------------------------------------------------------------
// Render

void DashboardView::request_render() {
    // Several requests in one pass of the event loop give one render. Setting role, user and
    // period one after another draws once, with all three values in place.
    if (render_queued_) return;
    render_queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before drawing, so a request made during render() queues another pass
            // instead of being lost.
            render_queued_ = false;
            render();
        },
        Qt::QueuedConnection);
}

// The widgets are deleted only when control is back in the event loop, so until then they are
// hidden and nameless. Items without a widget are simply deleted: a nested layout would leave its
// widgets behind on the content, so these boxes must be filled with widgets, not layouts.
void DashboardView::clear_layout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());  // a retired widget must not be found by its id
            w->deleteLater();
        }
        delete item;
    }
}

// Order matters here: the period line and the cards write into widgets that rebuild_fixed_parts
// creates, so the rebuild has to come first.
void DashboardView::render() {
    ++renders_;
    // The key holds only what changes the set of fixed widgets. Going from Sales user "7" to Sales
    // user "8" leaves it equal, so the widgets stay and only their values are filled again. An
    // empty built_for_ differs from any key and forces the rebuild.
    const std::pair<UserRole, bool> key{role_, is_own_data_sales(role_, user_id_)};
    if (built_for_ != key) {
        rebuild_fixed_parts();
        built_for_ = key;
    }
    render_period_line();
    error_panel_->setVisible(load_error_.has_value());
    error_text_->setText(load_error_ ? qs(*load_error_) : QString());
    render_cards();
    render_todo();
    render_recent();
}

void DashboardView::rebuild_fixed_parts() {
    // The error panel is created as a child of the content and is never replaced, so its parent
    // leads back to the content widget.
    QWidget* content = error_panel_->parentWidget();
    // Header.
    clear_layout(header_box_);
    auto* actions = new QWidget(content);
    auto* al = new QHBoxLayout(actions);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(8);
    auto* refresh = new QPushButton(QStringLiteral("Làm mới"), actions);
    set_icon_after_first_paint(refresh, QStyle::SP_BrowserReload);
    refresh->setObjectName(QStringLiteral("dash-refresh"));
    set_button_style(refresh, "outline", "sm");
    // User and role are unchanged here, so the figures may stay visible while the new ones load;
    // refresh_dashboard is the variant that clears them.
    connect(refresh, &QPushButton::clicked, this, [this] { reload_dashboard_data(); });
    al->addWidget(refresh);
    if (is_quote_maker_role(role_)) {
        auto* add = new QPushButton(QStringLiteral("Tạo báo giá mới"), actions);
        set_icon_after_first_paint(add, QStyle::SP_FileIcon);
        add->setObjectName(QStringLiteral("dash-new-quote"));
        set_button_style(add, "primary", "sm");
        connect(add, &QPushButton::clicked, this, [this] { send(new_quote_request()); });
        al->addWidget(add);
    }
    QWidget* header = panel_title_header(QStringLiteral("Tổng quan"), qs(dashboard_subtitle(role_, user_id_)), actions,
                                         content);
    header->setObjectName(QStringLiteral("dash-header"));
    header_box_->addWidget(header);

    // Period line.
    clear_layout(period_box_);
    // These pointers belong to the line just retired. Kept, they would be used by
    // render_period_line after the buttons are deleted.
    period_buttons_.clear();
    auto* line = new QWidget(content);
    line->setObjectName(QStringLiteral("dash-period-line"));
    auto* ll = new QHBoxLayout(line);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(8);
    ll->addWidget(user_role_badge(role_, line));
    if (is_own_data_sales(role_, user_id_)) {
        QWidget* own = tone_badge(QStringLiteral("Dữ liệu của bạn"), BadgeTone::Info, line);
        own->setObjectName(QStringLiteral("dash-own-data-badge"));
        ll->addWidget(own);
    }
    period_text_ = label({}, "dash-period-text", line);
    ll->addWidget(period_text_);
    ll->addStretch(1);
    // Purchasing has a fixed period text and gets no buttons. The list then stays empty and the
    // loop in render_period_line does nothing.
    if (role_ != UserRole::Purchasing) {
        // A button's place in the list equals its DashboardPeriod value, and render_period_line
        // relies on that to find the selected one.
        for (std::size_t i = 0; i < b2b::kDashboardPeriodCount; ++i) {
            const auto period = static_cast<DashboardPeriod>(i);
            const PeriodButtonInfo& info = dashboard_period_button(period);
            auto* b = new QPushButton(literal_mnemonic_text(qs(info.label)), line);
            b->setObjectName(QString::fromLatin1(info.id));
            connect(b, &QPushButton::clicked, this, [this, period] { select_dashboard_period(period); });
            ll->addWidget(b);
            period_buttons_.push_back(b);
        }
    }
    period_box_->addWidget(line);

    // Cards: the set of the role, values filled by render_cards.
    while (QLayoutItem* item = cards_row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    cards_.clear();
    const DashboardFigures figures{stats_, low_stock_count_, later_pending_};
    // Only the id and title of each model are used here. Value, sub line and tones are left to
    // render_cards, which matches models to widgets by position.
    for (const KpiCardModel& m : dashboard_kpi_cards(figures, role_, user_id_)) {
        CardWidgets c;
        c.frame = new DashboardClickFrame(content);
        c.frame->setObjectName(qs(m.id));
        // The card's object name is its own id, so the shared sheet finds cards by this property
        // instead.
        c.frame->setProperty("kpi_card", true);
        c.frame->setMinimumWidth(200);
        auto* cl = new QVBoxLayout(c.frame);
        cl->setContentsMargins(0, 0, 0, 12);
        cl->setSpacing(4);
        c.accent = new QFrame(c.frame);
        c.accent->setObjectName(QStringLiteral("kpi-accent"));
        c.accent->setFixedHeight(3);
        cl->addWidget(c.accent);
        auto* inner = new QVBoxLayout();
        inner->setContentsMargins(14, 8, 14, 0);
        inner->setSpacing(4);
        auto* title = label(qs(m.title), "kpi-title", c.frame);
        // 10^12 đ beside four other cards at 1280 px: drawn smaller, never cut.
        c.value = new FittedFigureLabel(20, 13, c.frame);
        c.value->setObjectName(QStringLiteral("kpi-value"));
        c.value->setFont(tabular_figures_font(20));
        c.sub = label({}, "kpi-sub", c.frame);
        c.sub->setWordWrap(true);
        inner->addWidget(title);
        inner->addWidget(c.value);
        inner->addWidget(c.sub);
        cl->addLayout(inner);
        // The click is looked up again by position, not stored, because the card outlives many
        // loads and its request may depend on the figures. The check against the new list's size
        // covers a list that has become shorter.
        const int index = static_cast<int>(cards_.size());
        connect(c.frame, &DashboardClickFrame::clicked, this, [this, index] {
            const DashboardFigures now{stats_, low_stock_count_, later_pending_};
            const auto models = dashboard_kpi_cards(now, role_, user_id_);
            if (index < static_cast<int>(models.size())) send(models[static_cast<std::size_t>(index)].click);
        });
        // Equal stretch factors share the width evenly between the cards of the role.
        cards_row_->addWidget(c.frame, 1);
        cards_.push_back(c);
    }
}

void DashboardView::render_period_line() {
    // The text is worked out at each render from the current date and period, so it changes as
    // soon as a period is chosen, before the figures arrive.
    period_text_->setText(qs(dashboard_period_text(role_, period_, b2b::dashboard_today())));
    for (std::size_t i = 0; i < period_buttons_.size(); ++i) {
        // At most one button is drawn as primary. If period_ has the value 1, the second button is
        // primary and the rest are outline.
        const bool selected = static_cast<DashboardPeriod>(i) == period_;
        period_buttons_[i]->setProperty("selected", selected);
        set_button_style(period_buttons_[i], selected ? "primary" : "outline", "sm");
    }
}

void DashboardView::render_cards() {
    const DashboardFigures figures{stats_, low_stock_count_, later_pending_};
    const auto models = dashboard_kpi_cards(figures, role_, user_id_);
    // Stops at the shorter of the two lists, so a model without a widget, or a widget without a
    // model, is left alone.
    for (std::size_t i = 0; i < models.size() && i < cards_.size(); ++i) {
        const KpiCardModel& m = models[i];
        CardWidgets& c = cards_[i];
        c.value->set_figure(qs(m.value));
        c.sub->setText(qs(m.sub));
        c.accent->setVisible(m.accent.has_value());
        // The sheet has rules for tones from 0 up, so -1 matches none of them. The value label
        // then falls back to the normal foreground colour, and a tone from the previous render
        // does not linger.
        set_tone(c.accent, m.accent ? static_cast<int>(*m.accent) : -1);
        set_tone(c.value, m.value_tone ? static_cast<int>(*m.value_tone) : -1);
    }
}

// Built from scratch each time, because the number of rows changes with the counts and not only
// with the role.
void DashboardView::render_todo() {
    clear_layout(todo_box_);
    QWidget* content = error_panel_->parentWidget();
    const auto items = dashboard_todo_items({stats_, low_stock_count_, later_pending_}, role_);
    if (items.empty()) {
        auto* box = new QFrame(content);
        // This name is what the content's sheet matches for the success colours, so the box needs
        // no sheet of its own.
        box->setObjectName(QStringLiteral("dash-todo-empty"));
        auto* bl = new QHBoxLayout(box);
        bl->setContentsMargins(14, 10, 14, 10);
        bl->addWidget(label(QStringLiteral("Không có công việc tồn đọng cần xử lý ngay."), "dash-todo-empty-text", box));
        todo_box_->addWidget(box);
        return;
    }
    auto* head = new QWidget(content);
    head->setObjectName(QStringLiteral("dash-todo-header"));
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    auto* title = label(QStringLiteral("VIỆC CẦN XỬ LÝ"), "dash-todo-title", head);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    hl->addWidget(title);
    // Counts the rows, not the work behind them: two items with counts 3 and 5 give "2 mục cần chú
    // ý".
    QWidget* count = tone_badge(qs(fmt::format("{} mục cần chú ý", format_count(items.size()))), BadgeTone::Warning, head);
    count->setObjectName(QStringLiteral("dash-todo-count"));
    hl->addWidget(count);
    hl->addStretch(1);
    todo_box_->addWidget(head);
    for (const TodoItemModel& item : items) {
        auto* row = new DashboardClickFrame(content);
        row->setObjectName(qs(item.id));
        row->setProperty("tone", static_cast<int>(item.tone));
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(14, 8, 14, 8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* t = label(qs(item.title), "todo-title", row);
        t->setStyleSheet(QStringLiteral("font-weight: 600;"));
        texts->addWidget(t);
        texts->addWidget(label(qs(item.description), "todo-description", row));
        rl->addLayout(texts, 1);
        QWidget* pill = tone_badge(qs(item.count), item.tone, row);
        pill->setObjectName(QStringLiteral("todo-count"));
        rl->addWidget(pill, 0, Qt::AlignVCenter);
        // The rule names this row's id because QLabel is itself a QFrame: a bare QFrame selector
        // would also put a box around each label in the row.
        const QString selector = QStringLiteral("QFrame#") + qs(item.id);
        row->setStyleSheet(tone_box_css(selector.toUtf8().constData(), item.tone));
        // Copied for the handler, since the item list is gone by the time anyone clicks.
        const app::DashboardEvent click = item.click;
        connect(row, &DashboardClickFrame::clicked, this, [this, click] { send(click); });
        todo_box_->addWidget(row);
    }
}

void DashboardView::render_recent() {
    clear_layout(recent_box_);
    QWidget* content = error_panel_->parentWidget();
    // Purchasing sees purchase orders and the other roles see quotes. This one flag picks the
    // rows, widths, headings, ids and click requests below, so they always belong to the same
    // list.
    const bool purchasing = role_ == UserRole::Purchasing;
    const std::size_t rows = purchasing ? recent_purchase_orders_.size() : recent_quotes_.size();

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("dash-recent-card"));
    bind_theme_style(card, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#dash-recent-card { background: %1; border: 1px solid %2; border-radius: 12px; }"
                              "QLabel#dash-recent-count, QLabel#dash-recent-empty, QLabel#dash-recent-loading,"
                              " QLabel#dash-recent-error, QLabel[muted=\"true\"] { color: %3; }"
                              "QFrame[striped=\"true\"] { background: %4; }"
                              "QFrame[divider=\"true\"] { border-bottom: 1px solid %2; }")
            .arg(t.card.css(), t.border.css(), t.muted_foreground.css(), t.muted.css());
    });
    auto* cl = new QVBoxLayout(card);
    cl->setContentsMargins(16, 14, 16, 14);
    cl->setSpacing(0);

    auto* title_line = new QHBoxLayout();
    title_line->setSpacing(10);
    auto* title = label(purchasing ? QStringLiteral("Đơn mua hàng gần đây (PO)") : QStringLiteral("Báo giá gần đây"),
                        "dash-recent-title", card);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700;"));
    title_line->addWidget(title);
    // The number is that of the rows held here, not of all documents in the database, and the
    // label is left out when there are none.
    if (rows > 0) {
        title_line->addWidget(label(qs(purchasing ? fmt::format("{} đơn mua mới nhất", format_count(rows)) : fmt::format("{} chứng từ mới nhất", format_count(rows))),
                                    "dash-recent-count", card));
    }
    title_line->addStretch(1);
    auto* view_all = new QPushButton(literal_mnemonic_text(purchasing ? QStringLiteral("Xem tất cả đơn mua →")
                                                : QStringLiteral("Xem tất cả báo giá →")),
                                     card);
    view_all->setObjectName(purchasing ? QStringLiteral("dash-view-all-pos") : QStringLiteral("dash-view-all-quotes"));
    set_button_style(view_all, "ghost", "sm");
    connect(view_all, &QPushButton::clicked, this,
            [this, purchasing] { send(purchasing ? purchase_orders_request() : quote_list_request()); });
    title_line->addWidget(view_all);
    cl->addLayout(title_line);
    cl->addSpacing(10);

    // The order of these cases matters. An error comes before rows kept from an earlier load, rows
    // come before the loading text so that a reload keeps the list on screen, and the empty
    // message appears only when no load is running.
    if (load_error_) {
        cl->addWidget(label(QStringLiteral("Không thể hiển thị danh sách do lỗi tải dữ liệu ở trên."),
                            "dash-recent-error", card));
    } else if (rows > 0) {
        // Widths and headings both have six entries and are read with the same index.
        const int* widths = purchasing ? kPoColumns : kQuoteColumns;
        const std::array<const char*, 6> heads =
            purchasing ? std::array<const char*, 6>{"Mã PO", "Ngày đặt", "Nhà cung cấp", "Dự kiến về", "Trạng thái",
                                                    "Tổng tiền"}
                       : std::array<const char*, 6>{"Mã BG", "Ngày lập", "Khách hàng", "Người báo giá", "Trạng thái",
                                                    "Tổng tiền"};
        auto* head = new QFrame(card);
        head->setObjectName(QStringLiteral("dash-recent-head"));
        auto* hl = new QHBoxLayout(head);
        hl->setContentsMargins(8, 4, 8, 6);
        for (std::size_t i = 0; i < heads.size(); ++i) {
            auto* h = cell_label(qs(heads[i]), QStringLiteral("dash-recent-head-%1").arg(i), head);
            h->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 600;"));
            // Index 5 is the amount, aligned to the right like the totals under it.
            if (i == 5) h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            add_cell(hl, h, widths[i]);
        }
        cl->addWidget(head);
        // The code column is as wide as its widest code: codes of one day share
        // their first characters ("BG/2027/20270103-"), and the name column
        // beside it gives the room.
        std::vector<ElidedLabel*> code_cells{head->findChild<ElidedLabel*>(QStringLiteral("dash-recent-head-0"))};
        for (std::size_t i = 0; i < rows; ++i) {
            // Cell ids are built from this prefix, for example "recent-po0-code" for the first
            // purchase order and "recent-q1-date" for the second quote.
            const QString prefix = QStringLiteral("%1%2").arg(purchasing ? "recent-po" : "recent-q").arg(i);
            auto* row = new DashboardClickFrame(card);
            row->setObjectName(prefix);
            // Shading starts with the second row. The divider is left off the last one: with 5
            // rows, i = 4 gives 5 < 5, which is false.
            row->setProperty("striped", i % 2 == 1);
            row->setProperty("divider", i + 1 < rows);
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(8, 7, 8, 7);
            app::DashboardEvent click;
            if (purchasing) {
                const PurchaseOrder& po = recent_purchase_orders_[i];
                // The code cells are collected so that their common width can be set after the
                // loop, once every code is known.
                code_cells.push_back(cell_label(qs(po.po_code), prefix + "-code", row));
                add_cell(rl, code_cells.back(), widths[0]);
                add_cell(rl, cell_label(qs(app::format_date_vn_or_dash(po.order_date)), prefix + "-date", row), widths[1]);
                add_cell(rl,
                         cell_label(qs(is_blank(po.supplier_name) ? std::string("Chưa chọn NCC") : trim_text(po.supplier_name)),
                                    prefix + "-party", row),
                         widths[2]);
                add_cell(rl, cell_label(qs(app::format_date_vn_or_dash(po.expected_date)), prefix + "-expected", row),
                         widths[3]);
                // The label function normalises the status itself, while the tone is looked up
                // with text trimmed and lower-cased here.
                QWidget* badge = tone_dot_badge(qs(po_status_label(po.status)), po_status_tone(ascii_lower(trim_text(po.status))), row);
                badge->setObjectName(prefix + "-status");
                // The holder takes the column's fixed width, and the stretch behind the badge
                // keeps the badge at its natural size on the left.
                auto* holder = new QWidget(row);
                auto* bl = new QHBoxLayout(holder);
                bl->setContentsMargins(0, 0, 0, 0);
                bl->addWidget(badge);
                bl->addStretch(1);
                add_cell(rl, holder, widths[4]);
                auto* total = cell_label(qs(money_text(po.total_amount)), prefix + "-total", row);
                total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                total->setFont(tabular_figures_font(13));
                add_cell(rl, total, widths[5]);
                click = open_purchase_order_request(po.id, po.po_code);
            } else {
                const Quote& q = recent_quotes_[i];
                code_cells.push_back(cell_label(qs(q.quote_code), prefix + "-code", row));
                add_cell(rl, code_cells.back(), widths[0]);
                add_cell(rl, cell_label(qs(app::format_date_vn_or_dash(q.issue_date)), prefix + "-date", row), widths[1]);
                // A blank name is shown as "Khách lẻ", and a stored "Chưa chọn khách hàng" is
                // shown as it is. Both count as placeholders and are drawn muted through the
                // card's sheet.
                const bool placeholder = is_blank(q.customer_name) || q.customer_name == "Chưa chọn khách hàng";
                auto* customer = cell_label(is_blank(q.customer_name) ? QStringLiteral("Khách lẻ") : qs(q.customer_name),
                                            prefix + "-party", row);
                customer->setProperty("muted", placeholder);
                // A real name gets the foreground colour at 92 % of its alpha. The colour is fixed
                // in the string, but a theme change requests a render, which creates these cells
                // again.
                if (!placeholder) {
                    const Theme& t = current_theme();
                    customer->setStyleSheet(QStringLiteral("color: %1;").arg(t.foreground.alpha_times(0.92f).css()));
                }
                add_cell(rl, customer, widths[2]);
                // Takes the first name that is not blank: the sender, then the creator, then a
                // dash.
                const std::string sender = !is_blank(q.sender_name)       ? trim_text(q.sender_name)
                                           : !is_blank(q.created_by_name) ? trim_text(q.created_by_name)
                                                                          : std::string("—");
                add_cell(rl, cell_label(qs(sender), prefix + "-sender", row), widths[3]);
                QWidget* badge = tone_badge(qs(quote_status_label(q.status)), quote_status_badge_tone(q.status), row);
                badge->setObjectName(prefix + "-status");
                auto* holder = new QWidget(row);
                auto* bl = new QHBoxLayout(holder);
                bl->setContentsMargins(0, 0, 0, 0);
                bl->addWidget(badge);
                bl->addStretch(1);
                add_cell(rl, holder, widths[4]);
                auto* total = cell_label(qs(money_text(q.total_amount)), prefix + "-total", row);
                total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                total->setFont(tabular_figures_font(13));
                add_cell(rl, total, widths[5]);
                click = open_quote_request(q.id);
            }
            // Both branches above have filled click with the document's id, so the row opens that
            // document even if the lists change before the click.
            connect(row, &DashboardClickFrame::clicked, this, [this, click] { send(click); });
            cl->addWidget(row);
        }
        // The fixed width is the lower limit. Starting from 132, a longest code of 150 px gives
        // 158 with the 8 px of spare room, while one of 100 px leaves 132.
        int code_width = widths[0];
        for (ElidedLabel* cell : code_cells) {
            if (!cell) continue;
            // Until a label is polished its font may not yet be the one from the style sheet, and
            // the measured width would be wrong. The full text is measured because the shown text
            // may already be cut.
            cell->ensurePolished();
            code_width = std::max(code_width, cell->fontMetrics().horizontalAdvance(cell->full_text()) + 8);
        }
        // A code longer than a quarter of the list is cut with "…" at its end
        // and read whole in its tooltip (the cell cuts itself).
        code_width = std::min(code_width, std::max(widths[0], 300));
        for (ElidedLabel* cell : code_cells)
            if (cell) cell->setFixedWidth(code_width);
    } else if (is_loading_) {
        cl->addWidget(label(QStringLiteral("Đang tải dữ liệu..."), "dash-recent-loading", card));
    } else {
        QString message;
        if (purchasing)
            message = QStringLiteral("Chưa có đơn mua hàng (PO) nào. Mở phân hệ Mua hàng để lập PO hoặc xử lý backorder.");
        else if (role_ == UserRole::Accountant)
            message = QStringLiteral(
                "Chưa có báo giá nào trong hệ thống. Mở Kho Vật tư để cập nhật danh mục và tồn kho.");
        else
            message = QStringLiteral(
                "Chưa có báo giá nào. Tạo báo giá đầu tiên hoặc chuẩn bị kho vật tư để bắt đầu.");
        auto* empty = label(message, "dash-recent-empty", card);
        empty->setWordWrap(true);
        cl->addWidget(empty);
        cl->addSpacing(8);
        auto* buttons = new QHBoxLayout();
        // The icon flag also selects the primary style, so it marks the main action. The helper
        // captures by reference and is used only within this call; the click handler lives on and
        // keeps its own copy of the request.
        const auto add_button = [&](const char* id, const QString& text, const app::DashboardEvent& e, bool icon) {
            auto* b = new QPushButton(literal_mnemonic_text(text), card);
            if (icon) set_icon_after_first_paint(b, QStyle::SP_FileIcon);
            b->setObjectName(QString::fromLatin1(id));
            set_button_style(b, icon ? "primary" : "outline", "sm");
            connect(b, &QPushButton::clicked, this, [this, e] { send(e); });
            buttons->addWidget(b);
        };
        if (purchasing) {
            add_button("dash-empty-open-pos", QStringLiteral("Mở Đơn mua hàng (PO)"), purchase_orders_request(), false);
            add_button("dash-empty-purch-catalog", QStringLiteral("Quản lý Vật tư"), catalog_request(), false);
        } else {
            // An Accountant does not make quotes and so gets only the catalogue button, which
            // matches the message chosen above.
            if (is_quote_maker_role(role_))
                add_button("dash-empty-new-quote", QStringLiteral("Tạo báo giá đầu tiên"), new_quote_request(), true);
            add_button("dash-empty-catalog", QStringLiteral("Quản lý Vật tư"), catalog_request(), false);
        }
        buttons->addStretch(1);
        cl->addLayout(buttons);
    }
    // The box was emptied at the start, so it holds just this one card after each render.
    recent_box_->addWidget(card);
}

}  // namespace zarem::ui::dashboard
