#include "ui/voucher_form/form_blocks.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizePolicy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

#include "ui/common/dialog_fit.h"
#include "ui/common/elided_label.h"
#include "ui/common/flow_layout.h"
#include "ui/common/wrapped_label.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

QLabel* make_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QVBoxLayout* vbox(QWidget* w, int spacing) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}
QHBoxLayout* hbox(QWidget* w, int spacing) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// A label cut with an ellipsis on one line, whatever its width: its text
// never asks its layout for room (subtitles, captions).
class IgnoredWidthLabel : public QLabel {
public:
    IgnoredWidthLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        QLabel::setText(text);
    }
    QString full_text() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// The closing button of a footer closes the dialog it sits in, else the
// topmost modal window.
QPushButton* closing_button(const QString& id, const QString& label, bool disabled, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(label), parent);
    b->setObjectName(id);
    set_button_style(b, "outline", "md");
    b->setEnabled(!disabled);
    QObject::connect(b, &QPushButton::clicked, b, [b] {
        for (QWidget* w = b; w; w = w->parentWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(w)) {
                dialog->reject();
                return;
            }
        }
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    return b;
}

QWidget* footer_row(QWidget* left_note, QList<QWidget*> right, QWidget* parent) {
    auto* row = new QWidget(parent);
    // The button row keeps its height so the buttons never move under the pointer.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* l = hbox(row, 8);
    if (left_note) {
        l->addWidget(left_note);
        l->addStretch(1);
        auto* right_box = new QWidget(row);
        auto* rl = hbox(right_box, 8);
        for (QWidget* w : right)
            if (w) rl->addWidget(w);
        l->addWidget(right_box);
    } else {
        l->addStretch(1);
        for (QWidget* w : right)
            if (w) l->addWidget(w);
    }
    return row;
}

// A dialog opens with its body at most the capped height it asks for, yet
// the body fills whatever room its dialog has: a maximum height instead
// would leave a blank band above and below it once the dialog grows.
//
// Whatever height it gets (its cap, or the room a dialog that keeps its
// size gives it once a panel appears), its view ends between two rows: the
// band under the last whole row is left blank rather than showing the top
// half of a VietQR box or a field's caption without its input.
class DialogScrollBody : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    void set_hint_cap(int cap) {
        if (cap == cap_) return;
        cap_ = cap;
        updateGeometry();
    }
    QSize sizeHint() const override {
        QSize hint = QScrollArea::sizeHint();
        hint.setHeight(std::min(hint.height(), cap_));
        return hint;
    }
    int hint_cap() const { return cap_; }
    void watch_content() {
        if (widget() && widget() != content_) {
            content_ = widget();
            content_->installEventFilter(this);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        schedule_fold();
    }
    void showEvent(QShowEvent* event) override {
        QScrollArea::showEvent(event);
        schedule_fold();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == content_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
            schedule_fold();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // After the layout that moved the rows.
    void schedule_fold() {
        if (fold_queued_) return;
        fold_queued_ = true;
        QTimer::singleShot(0, this, [this] {
            fold_queued_ = false;
            end_view_on_a_row();
        });
    }
    void end_view_on_a_row() {
        const int full = height() - 2 * frameWidth();
        int fold = full;
        if (isVisible() && widget() && full > 0 && verticalScrollBar()->value() == 0) {
            const int needs = std::max(widget()->minimumSizeHint().height(), widget()->minimumHeight());
            // A fold moved up to a row's top may now cut a smaller row above it.
            if (needs > full)
                for (int i = 0; i < 4; ++i) {
                    const int next = whole_row_fold(*this, fold);
                    if (next == fold) break;
                    fold = next;
                }
        } else if (verticalScrollBar()->value() != 0) {
            return;  // scrolled by the user: the view is theirs to read
        }
        const int cut = std::max(0, full - fold);
        if (viewportMargins().bottom() != cut) setViewportMargins(0, 0, 0, cut);
    }

    int cap_ = QWIDGETSIZE_MAX;
    QPointer<QWidget> content_;
    bool fold_queued_ = false;
};

// Rows that scroll inside a height of their own. While the rows fit, the
// bar's width is kept as a margin: the bar then takes that margin's place
// instead of narrowing every row under the user's next click.
class FixedRowsArea : public QScrollArea {
public:
    explicit FixedRowsArea(QWidget* parent) : QScrollArea(parent) {
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keep_bar_room(); });
    }

protected:
    void showEvent(QShowEvent* event) override {
        QScrollArea::showEvent(event);
        keep_bar_room();
    }

private:
    void keep_bar_room() {
        if (placing_) return;
        const QScrollBar* bar = verticalScrollBar();
        const int room = bar->maximum() > bar->minimum() ? 0 : bar->sizeHint().width();
        if (viewportMargins().right() == room) return;
        placing_ = true;
        setViewportMargins(0, 0, room, 0);
        placing_ = false;
    }
    bool placing_ = false;
};

class ScrollBodyHeight : public QObject {
public:
    ScrollBodyHeight(QWidget* window, DialogScrollBody* body) : QObject(body), window_(window), body_(body) {
        window_->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) apply();
        return false;
    }

private:
    void apply() {
        if (window_ && body_) body_->set_hint_cap(dialog_scroll_body_max_height(window_->height()));
    }
    QPointer<QWidget> window_;
    QPointer<DialogScrollBody> body_;
};

class ClickableFrame : public QFrame {
public:
    ClickableFrame(std::function<void()> on_click, QWidget* parent)
        : QFrame(parent), on_click_(std::move(on_click)) {
        if (on_click_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (on_click_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            on_click_();
            e->accept();
            return;
        }
        QFrame::mouseReleaseEvent(e);
    }

private:
    std::function<void()> on_click_;
};

class FocusInWatcher : public QObject {
public:
    FocusInWatcher(QWidget* input, std::function<void()> fn) : QObject(input), fn_(std::move(fn)) {
        input->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && fn_) fn_();
        return false;
    }

private:
    std::function<void()> fn_;
};

QLabel* dot_label(QWidget* parent) {
    auto* dot = new QLabel(parent);
    dot->setFixedSize(6, 6);
    dot->setProperty("dot", true);
    return dot;
}

QWidget* caption_field_column(QWidget* caption, QWidget* field, QWidget* parent) {
    auto* col = new QWidget(parent);
    col->setMinimumWidth(0);
    auto* l = vbox(col, 4);
    l->addWidget(caption);
    l->addWidget(field);
    return col;
}

}  // namespace

void bind_theme_style(QWidget* widget, std::function<QString()> make_css) {
    widget->setStyleSheet(make_css());
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, widget,
                     [widget, make_css = std::move(make_css)](bool) { widget->setStyleSheet(make_css()); });
}

void subscribe_list_input(QLineEdit* input, std::function<void()> on_edit, bool also_enter_and_focus) {
    if (!input || !on_edit) return;
    auto fn = std::make_shared<std::function<void()>>(std::move(on_edit));
    QObject::connect(input, &QLineEdit::textChanged, input, [fn](const QString&) { (*fn)(); });
    if (also_enter_and_focus) {
        QObject::connect(input, &QLineEdit::returnPressed, input, [fn] { (*fn)(); });
        new FocusInWatcher(input, [fn] { (*fn)(); });
    }
}

// ---------------------------------------------------------------------------
// Labelled fields

QWidget* labeled_input_block(const QString& caption, QLineEdit* input, QWidget* parent) {
    auto* label = make_label(caption, nullptr);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 500;"));
    return caption_field_column(label, input, parent);
}

QWidget* labeled_textarea_block(const QString& caption, QPlainTextEdit* input, QWidget* parent) {
    auto* label = make_label(caption, nullptr);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 500;"));
    return caption_field_column(label, input, parent);
}

QWidget* required_label_field(const QString& caption, bool required, QWidget* field, QWidget* parent) {
    auto [text, is_required] = split_required_caption(ss(caption), required);
    auto* row = new QWidget(nullptr);
    auto* l = hbox(row, 2);
    auto* label = make_label(qs(text), row);
    label->setObjectName(QStringLiteral("field-caption"));
    bind_theme_style(label, [] {
        return QStringLiteral("font-size: 12px; font-weight: 500; color: %1;")
            .arg(current_theme().foreground.css());
    });
    l->addWidget(label);
    if (is_required) {
        auto* star = make_label(QStringLiteral("*"), row);
        star->setObjectName(QStringLiteral("required-star"));
        bind_theme_style(star, [] {
            return QStringLiteral("font-size: 12px; font-weight: 500; color: %1;")
                .arg(theme_tone_colors(BadgeTone::Danger).text.css());
        });
        l->addWidget(star);
    }
    l->addStretch(1);
    return caption_field_column(row, field, parent);
}

QWidget* required_label_input_field(const QString& caption, bool required, QLineEdit* input,
                                    QWidget* parent) {
    return required_label_field(caption, required, input, parent);
}

QWidget* required_label_textarea_field(const QString& caption, bool required, QPlainTextEdit* input,
                                       QWidget* parent) {
    return required_label_field(caption, required, input, parent);
}

// ---------------------------------------------------------------------------
// Headers and body

QWidget* panel_title_header(const QString& title, const QString& subtitle, QWidget* trailing,
                            QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setMinimumWidth(0);
    auto* l = hbox(row, 12);
    auto* left = new QWidget(row);
    left->setMinimumWidth(0);
    auto* ll = vbox(left, 2);
    auto* t = new IgnoredWidthLabel(title.trimmed(), left);
    t->setObjectName(QStringLiteral("panel-title"));
    bind_theme_style(t, [] {
        return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;")
            .arg(current_theme().foreground.css());
    });
    ll->addWidget(t);
    if (!subtitle.trimmed().isEmpty()) {
        // Beside the screen's buttons it goes on to a second line, never "…hóa đơ…".
        auto* s = new WrappedLabel(subtitle.trimmed(), left);
        s->setTextFormat(Qt::PlainText);
        s->setMinimumWidth(0);
        s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        s->setObjectName(QStringLiteral("panel-subtitle"));
        bind_theme_style(s, [] {
            return QStringLiteral("font-size: 12px; color: %1;").arg(current_theme().muted_foreground.css());
        });
        ll->addWidget(s);
    }
    l->addWidget(left, 1);
    if (trailing) {
        auto* right = new QWidget(row);
        auto* rl = hbox(right, 8);
        rl->addWidget(trailing);
        l->addWidget(right, 0);
    }
    return row;
}

QScrollArea* dialog_scroll_body(QWidget* window, QWidget* content, QWidget* parent) {
    auto* area = new DialogScrollBody(parent);
    area->setObjectName(QString::fromLatin1(kDialogScrollBodyId));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* inner = new QWidget();
    auto* l = vbox(inner, 12);
    l->setContentsMargins(0, 0, 6, 0);
    if (content) l->addWidget(content);
    l->addStretch(1);
    area->setWidget(inner);
    area->watch_content();
    if (window) new ScrollBodyHeight(window, area);
    return area;
}

int dialog_scroll_body_height_cap(const QScrollArea& body) {
    if (auto* own = dynamic_cast<const DialogScrollBody*>(&body)) return std::min(own->hint_cap(), body.maximumHeight());
    return body.maximumHeight();
}

QScrollArea* fixed_rows_area(QWidget* rows, int height, QWidget* parent) {
    auto* area = new FixedRowsArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(rows);
    area->setFixedHeight(height);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return area;
}

void reveal_row_in_area(QScrollArea* area, QWidget* row) {
    // After the layout that gives the new row its place.
    QTimer::singleShot(0, area, [area = QPointer<QScrollArea>(area), row = QPointer<QWidget>(row)] {
        if (area && row && area->widget() && area->widget()->isAncestorOf(row)) area->ensureWidgetVisible(row, 0, 0);
    });
}

QWidget* titled_section_card(const QString& caption, QWidget* trailing, QWidget* parent) {
    auto* row = new QFrame(parent);
    row->setMinimumWidth(0);
    auto* l = hbox(row, 8);
    l->setContentsMargins(0, 0, 0, 4);
    if (trailing) {
        // Beside its buttons the caption reads whole: it asks for its width,
        // and the form is as wide as the caption and its buttons need.
        auto* label = new QLabel(caption.trimmed(), row);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("section-caption"));
        l->addWidget(label, 1);
        l->addWidget(trailing, 0);
    } else {
        auto* label = new IgnoredWidthLabel(caption.trimmed(), row);
        label->setObjectName(QStringLiteral("section-caption"));
        l->addWidget(label, 1);
    }
    bind_theme_style(row, [] {
        const Theme& t = current_theme();
        return QStringLiteral(".QFrame { border: none; border-bottom: 1px solid %1; }"
                              "QLabel#section-caption { font-size: 11px; font-weight: 600; color: %2; }")
            .arg(t.border.alpha_times(0.65f).css(), t.muted_foreground.css());
    });
    return row;
}

QWidget* titled_section_card_button_body(const QString& caption, QPushButton* button, QWidget* parent) {
    return titled_section_card(caption, button, parent);
}

QWidget* titled_section_card_static(const char* caption, QWidget* trailing, QWidget* parent) {
    return titled_section_card(QString::fromUtf8(caption), trailing, parent);
}

// ---------------------------------------------------------------------------
// Footers

QWidget* dialog_footer_with_close_button(const QString& button_id, QWidget* element, QWidget* parent) {
    auto* close = closing_button(button_id, QStringLiteral("Đóng"), false, nullptr);
    return footer_row(nullptr, {close, element}, parent);
}

QWidget* dialog_footer_close_only(const QString& button_id, QWidget* parent) {
    return footer_row(nullptr, {closing_button(button_id, QStringLiteral("Đóng"), false, nullptr)}, parent);
}

QWidget* dialog_footer_with_dismiss_button(const QString& button_id, const QString& label, bool disabled,
                                           QWidget* primary, QWidget* parent) {
    return footer_row(nullptr, {closing_button(button_id, label, disabled, nullptr), primary}, parent);
}

QWidget* dialog_footer_with_cancel_button(const QString& button_id, const QString& label, QWidget* primary,
                                          QWidget* parent) {
    return dialog_footer_with_dismiss_button(button_id, label, false, primary, parent);
}

QWidget* dialog_footer_with_note_and_buttons(QWidget* note, const QString& button_id, const QString& label,
                                             QWidget* primary, QWidget* parent) {
    return footer_row(note ? note : new QWidget(), {closing_button(button_id, label, false, nullptr), primary},
                      parent);
}

// ---------------------------------------------------------------------------
// Badges

QWidget* colored_badge(const QString& text, const ToneColors& colors, bool with_dot, QWidget* parent) {
    auto* badge = new QFrame(parent);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* l = hbox(badge, 6);
    l->setContentsMargins(8, 2, 8, 2);
    if (with_dot) l->addWidget(dot_label(badge), 0, Qt::AlignVCenter);
    auto* label = make_label(text, badge);
    label->setObjectName(QStringLiteral("badge-text"));
    label->setWordWrap(false);
    l->addWidget(label, 0, Qt::AlignVCenter);
    badge->setStyleSheet(
        QStringLiteral(".QFrame { background: %1; border: 1px solid %2; border-radius: 6px; }"
                       "QLabel#badge-text { color: %3; font-size: 12px; font-weight: 600; "
                       "background: transparent; border: none; }"
                       "QLabel[dot=\"true\"] { background: %4; border-radius: 3px; border: none; }")
            .arg(colors.background.css(), colors.border.css(), colors.text.css(), colors.dot.css()));
    return badge;
}

namespace {
QWidget* theme_badge(const QString& text, BadgeTone tone, bool dot, QWidget* parent) {
    QWidget* badge = colored_badge(text, theme_tone_colors(tone), dot, parent);
    badge->setProperty("tone", static_cast<int>(tone));
    // Recoloured in place on a theme switch.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, badge, [badge, tone](bool) {
        const ToneColors c = theme_tone_colors(tone);
        badge->setStyleSheet(
            QStringLiteral(".QFrame { background: %1; border: 1px solid %2; border-radius: 6px; }"
                           "QLabel#badge-text { color: %3; font-size: 12px; font-weight: 600; "
                           "background: transparent; border: none; }"
                           "QLabel[dot=\"true\"] { background: %4; border-radius: 3px; border: none; }")
                .arg(c.background.css(), c.border.css(), c.text.css(), c.dot.css()));
    });
    return badge;
}
}  // namespace

QWidget* tone_dot_badge(const QString& text, BadgeTone tone, QWidget* parent) {
    return theme_badge(text, tone, true, parent);
}
QWidget* tone_dot_badge_static(const char* text, BadgeTone tone, QWidget* parent) {
    return theme_badge(QString::fromUtf8(text), tone, true, parent);
}
QWidget* tone_badge(const QString& text, BadgeTone tone, QWidget* parent) {
    return theme_badge(text, tone, false, parent);
}
QWidget* tone_badge_static(const char* text, BadgeTone tone, QWidget* parent) {
    return theme_badge(QString::fromUtf8(text), tone, false, parent);
}
QWidget* danger_badge_static(const char* text, QWidget* parent) {
    return theme_badge(QString::fromUtf8(text), BadgeTone::Danger, false, parent);
}

// ---------------------------------------------------------------------------
// Row menu

QToolButton* more_actions_menu_button(const QString& button_id, std::vector<MenuEntry> entries,
                                      QWidget* parent) {
    bool any_action = false;
    for (const auto& e : entries) any_action = any_action || e.kind == MenuEntry::Kind::Action;
    if (!any_action) return nullptr;
    auto* button = new QToolButton(parent);
    button->setObjectName(button_id);
    button->setText(QStringLiteral("…"));
    button->setToolTip(QStringLiteral("Thêm thao tác"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setProperty("glyph", true);
    set_button_style(button, "outline", "xs");
    auto* menu = new QMenu(button);
    menu->setObjectName(button_id + QStringLiteral("-menu"));
    for (auto& e : entries) {
        if (e.kind == MenuEntry::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QString text = e.icon.isEmpty() ? e.label : e.icon + QStringLiteral("  ") + e.label;
        QAction* action = menu->addAction(literal_mnemonic_text(text));
        action->setEnabled(!e.disabled);
        action->setProperty("destructive", e.destructive);
        if (e.on_click) QObject::connect(action, &QAction::triggered, button, [fn = e.on_click] { fn(); });
    }
    button->setMenu(menu);
    return button;
}

// ---------------------------------------------------------------------------
// Form widgets

namespace {
// The title header's card: its meta chips beside the title while the title,
// the subtitle and the chips all fit whole on one line, on a line of their
// own under the title when they do not (a narrow dialog, a long title or
// customer name), so neither side is cut to make room for the other. A
// subtitle longer than the whole card wraps.
//
// Its height is a function of its width alone, decided by its own layout
// for whichever width a layout above asks about: a scrolling body decides
// on its bar from the height the card has at the width it would get. A box
// layout switched between the two arrangements on each resize answered for
// the arrangement of its last width, and a card whose chips moved under the
// title inside the width of the body's bar made the body resize its content
// without end.
class TitleHeaderLayout : public QLayout {
public:
    // `one_line` is the least width, margins included, that holds the texts
    // and the chips on one line.
    TitleHeaderLayout(QWidget* parent, std::function<int()> one_line) : QLayout(parent), one_line_(std::move(one_line)) {}
    ~TitleHeaderLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arranged(QRect(0, 0, width, 0)).height; }
    QSize sizeHint() const override {
        const int width = std::max(one_line_(), minimumSize().width());
        return {width, heightForWidth(width)};
    }
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        int parts = 0;
        for (QLayoutItem* item : items_) parts = std::max(parts, item->minimumSize().width());
        return {m.left() + parts + m.right(), heightForWidth(QWIDGETSIZE_MAX)};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const Arrangement at = arranged(rect);
        if (left()) left()->setGeometry(at.left);
        if (right()) right()->setGeometry(at.right);
    }
    // Whether the chips stand beside the title at `width`.
    bool beside_at(int width) const { return !right() || one_line_() <= width; }

private:
    struct Arrangement {
        QRect left, right;
        int height = 0;
    };
    QLayoutItem* left() const { return itemAt(0); }
    QLayoutItem* right() const { return itemAt(1); }
    static int height_of(const QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }
    // Both parts placed inside `rect` (its height only read when taller than they need).
    Arrangement arranged(const QRect& rect) const {
        Arrangement out;
        const QMargins m = contentsMargins();
        const QRect inner = rect.marginsRemoved(m);
        const int width = std::max(inner.width(), 1);
        QLayoutItem* l = left();
        QLayoutItem* r = right();
        int height = 0;
        if (l && r && beside_at(rect.width())) {
            const int chips = std::min(r->sizeHint().width(), width);
            const int texts = std::max(width - spacing() - chips, 1);
            const int chips_height = height_of(r, chips);
            const int texts_height = height_of(l, texts);
            height = std::max(texts_height, chips_height);
            const int rows = std::max(height, inner.height());
            out.left = QRect(inner.left(), inner.top() + (rows - texts_height) / 2, texts, texts_height);
            out.right = QRect(inner.left() + width - chips, inner.top() + (rows - chips_height) / 2, chips, chips_height);
        } else {
            const int texts_height = l ? height_of(l, width) : 0;
            if (l) out.left = QRect(inner.left(), inner.top(), width, texts_height);
            height = texts_height;
            if (r) {
                const int chips = std::min(r->sizeHint().width(), width);
                const int chips_height = height_of(r, chips);
                const int top = inner.top() + (l ? texts_height + spacing() : 0);
                out.right = QRect(inner.left(), top, chips, chips_height);
                height += (l ? spacing() : 0) + chips_height;
            }
        }
        out.height = height + m.top() + m.bottom();
        return out;
    }

    std::vector<QLayoutItem*> items_;
    std::function<int()> one_line_;
};

class TitleHeaderFrame : public QFrame {
public:
    using QFrame::QFrame;
    void set_parts(QWidget* pill, QLabel* title, QLabel* subtitle, QWidget* right) {
        pill_ = pill;
        title_ = title;
        subtitle_ = subtitle;
        right_ = right;
    }
    // The least width that holds the title, the subtitle and the chips on one line.
    int one_line_width(const QLayout& layout) const {
        int texts = title_ ? title_->sizeHint().width() : 0;
        if (subtitle_) texts = std::max(texts, subtitle_->fontMetrics().horizontalAdvance(subtitle_->text()) + 2);
        const int pill = pill_ ? pill_->sizeHint().width() + 10 : 0;
        const int chips = right_ ? layout.spacing() + right_->sizeHint().width() : 0;
        const QMargins m = layout.contentsMargins();
        return m.left() + pill + texts + chips + m.right();
    }
    // Laid out, the card's preferred height is the one of its width: a body
    // sized by its content's hint (not asking for each width) counts the
    // wrapped lines. Its least height and its height for a width never
    // depend on the width it has now, so no layout deciding a scroll bar
    // from them can flip.
    QSize sizeHint() const override {
        const QSize hint = QFrame::sizeHint();
        if (!layout() || !isVisible() || width() <= 0) return hint;
        return {hint.width(), heightForWidth(width())};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        // Asked again later, never now: a layout resizing the card is still at work.
        if (layout() && heightForWidth(width()) != height()) updateGeometry();
    }

private:
    QPointer<QWidget> pill_;
    QPointer<QLabel> title_;
    QPointer<QLabel> subtitle_;
    QPointer<QWidget> right_;
};
}  // namespace

QWidget* dialog_title_header(const QString& code_badge, const QString& title, const QString& subtitle,
                             const std::vector<HeaderMetaChip>& meta, QWidget* parent) {
    auto* box = new TitleHeaderFrame(parent);
    box->setObjectName(QStringLiteral("dialog-title-header"));
    // The card's style goes by this mark, not by the name: a dialog that
    // names its header for its own use keeps the card's frame and ground.
    box->setProperty("titleHeaderCard", true);
    // Its height is the one its width asks: a fixed vertical policy would cap
    // it at the height of one line, whatever the layout asks for its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    auto* l = new TitleHeaderLayout(box, [box] {
        const QLayout* layout = box->layout();
        return layout ? box->one_line_width(*layout) : 0;
    });
    l->setSpacing(12);
    l->setContentsMargins(12, 10, 12, 10);
    auto* left = new QWidget(box);
    left->setMinimumWidth(0);
    auto* ll = hbox(left, 10);
    QLabel* pill = nullptr;
    if (!code_badge.trimmed().isEmpty()) {
        pill = make_label(code_badge.trimmed(), left);
        pill->setObjectName(QStringLiteral("header-code-pill"));
        pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ll->addWidget(pill, 0, Qt::AlignVCenter);
    }
    auto* texts = new QWidget(left);
    texts->setMinimumWidth(0);
    auto* tl = vbox(texts, 2);
    // The title asks for its whole width (the dialog is made wide enough for
    // it within its room) and goes on to a second line where the room is
    // narrower: a question's title or a partner's long name is read whole.
    auto* t = new ElidedLabel(title, texts);
    t->setObjectName(QStringLiteral("header-title"));
    t->set_wraps(true);
    tl->addWidget(t);
    QLabel* sub = nullptr;
    if (!subtitle.trimmed().isEmpty()) {
        // Wrapped rather than cut: a customer's long name or a dialog's explanation is read whole.
        sub = make_label(subtitle.trimmed(), texts);
        sub->setObjectName(QStringLiteral("header-subtitle"));
        sub->setWordWrap(true);
        sub->setMinimumWidth(0);
        tl->addWidget(sub);
    }
    ll->addWidget(texts, 1);
    l->addWidget(left);
    QWidget* right = nullptr;
    if (!meta.empty()) {
        right = new QWidget(box);
        // The chips wrap among themselves where even a line of their own is too narrow.
        auto* rl = new FlowLayout(right, 6);
        rl->setContentsMargins(0, 0, 0, 0);
        for (const auto& chip : meta) {
            auto* c = new QFrame(right);
            c->setProperty("metaChip", true);
            auto* cl = hbox(c, 4);
            cl->setContentsMargins(8, 2, 8, 2);
            if (!chip.label.trimmed().isEmpty()) {
                auto* k = make_label(chip.label.trimmed() + QStringLiteral(":"), c);
                k->setObjectName(QStringLiteral("meta-label"));
                cl->addWidget(k);
            }
            const QString value = chip.value.trimmed().isEmpty() ? QStringLiteral("—") : chip.value.trimmed();
            auto* v = make_label(value, c);
            v->setObjectName(QStringLiteral("meta-value"));
            v->setFont(tabular_figures_font(12));
            cl->addWidget(v);
            rl->addWidget(c);
        }
        l->addWidget(right);
    }
    box->set_parts(pill, t, sub, right);
    bind_theme_style(box, [] {
        const Theme& t = current_theme();
        const bool dark = t.dark;
        return QStringLiteral(
                   "QFrame[titleHeaderCard=\"true\"] { border: 1px solid %1; border-radius: 8px; background: %2; }"
                   "QLabel#header-code-pill { padding: 4px 8px; border-radius: 6px; border: 1px solid %3; "
                   "background: %4; color: %5; font-size: 12px; font-weight: 700; }"
                   "QLabel#header-title { font-size: 14px; font-weight: 700; color: %6; }"
                   "QLabel#header-subtitle { font-size: 12px; color: %7; }"
                   "QFrame[metaChip=\"true\"] { border: 1px solid %8; border-radius: 6px; background: %9; }"
                   "QLabel#meta-label { font-size: 12px; color: %7; border: none; background: transparent; }"
                   "QLabel#meta-value { font-size: 12px; font-weight: 600; color: %6; border: none; "
                   "background: transparent; }")
            .arg(t.border.css(), t.secondary.alpha_times(dark ? 0.28f : 0.45f).css(),
                 t.primary.alpha_times(dark ? 0.45f : 0.30f).css(),
                 t.primary.alpha_times(dark ? 0.22f : 0.12f).css(), t.primary.css(), t.foreground.css(),
                 t.muted_foreground.css(), t.border.alpha_times(0.85f).css(),
                 t.background.alpha_times(dark ? 0.65f : 0.88f).css());
    });
    return box;
}

QWidget* form_section_heading(const QString& heading, QWidget* parent) {
    auto* label = make_label(heading, parent);
    label->setObjectName(QStringLiteral("form-section-heading"));
    bind_theme_style(label, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QLabel { border: none; border-bottom: 1px solid %1; padding-bottom: 4px; "
                              "font-size: 11px; font-weight: 600; color: %2; }")
            .arg(t.border.alpha_times(0.65f).css(), t.muted_foreground.css());
    });
    return label;
}

QWidget* danger_notice_box(const QString& message, QWidget* parent) {
    auto* label = make_label(message, parent);
    label->setObjectName(QStringLiteral("danger-notice"));
    label->setWordWrap(true);
    bind_theme_style(label, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Danger);
        return QStringLiteral("QLabel { padding: 6px 10px; border-radius: 6px; border: 1px solid %1; "
                              "background: %2; color: %3; font-size: 12px; font-weight: 500; }")
            .arg(c.border.css(), c.background.css(), c.text.css());
    });
    return label;
}

void keep_room_when_hidden(QWidget* widget) {
    if (!widget) return;
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

namespace {

// The room a label draws its text in.
QRect text_room(const QLabel& band) {
    const int m = band.margin();
    return band.contentsRect().adjusted(m, m, -m, -m);
}

// The lines of `band`'s text as the band draws it when it needs more room
// than the band has: the lines the band holds, broken between words or, for
// a word wider than the band (a code, a pasted name), inside it, the last
// one cut with "…". Empty while the text fits and the label draws it itself.
std::vector<QString> cut_lines(const QLabel& band) {
    const QString text = band.text();
    const bool rich =
        band.textFormat() == Qt::RichText || (band.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    const QRect room = text_room(band);
    const QFontMetrics fm(band.font());
    const QRect needs = fm.boundingRect(room, Qt::TextWordWrap | band.alignment(), text);
    if (rich || text.isEmpty() || room.width() <= 0 ||
        (needs.width() <= room.width() && needs.height() <= room.height()))
        return {};
    const int lines = std::max(1, room.height() / std::max(1, fm.lineSpacing()));
    QTextLayout layout(text, band.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> spans;  // start and length of each line drawn
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room.width());
        if (static_cast<int>(spans.size()) == lines) {
            // More than the band holds: the last line runs on to the end, cut.
            spans.back().second = static_cast<int>(text.size()) - spans.back().first;
            break;
        }
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    std::vector<QString> shown;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        QString part = text.mid(spans[i].first, spans[i].second);
        if (part.endsWith(u'\n')) part.chop(1);
        part.replace(u'\n', u' ');
        if (i + 1 == spans.size()) part = fm.elidedText(part.trimmed(), Qt::ElideRight, room.width());
        shown.push_back(std::move(part));
    }
    return shown;
}

// Draws a kept band's text cut (see cut_lines) when it needs more room than
// the band has, with the whole text in the tooltip and the accessible name;
// a text that fits is the label's own to draw.
// The label's text stays the one it was given: what reads it back (a copy,
// a test, the next redraw) gets it whole.
class BandFit : public QObject {
public:
    explicit BandFit(QLabel* band) : QObject(band), band_(band) { band->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != band_ || event->type() != QEvent::Paint) return false;
        const std::vector<QString> shown = cut_lines(*band_);
        if (shown.empty()) {
            set_whole(QString());
            return false;
        }
        set_whole(band_->text());
        QPainter painter(band_);
        QStyleOptionFrame frame;
        frame.initFrom(band_);
        frame.rect = band_->frameRect();
        frame.frameShape = band_->frameShape();
        frame.lineWidth = band_->lineWidth();
        frame.midLineWidth = band_->midLineWidth();
        if (band_->frameShadow() == QFrame::Sunken) frame.state |= QStyle::State_Sunken;
        else if (band_->frameShadow() == QFrame::Raised) frame.state |= QStyle::State_Raised;
        band_->style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, band_);
        painter.setFont(band_->font());
        painter.setPen(band_->palette().color(band_->foregroundRole()));
        const QRect room = text_room(*band_);
        painter.setClipRect(room);
        const int spacing = QFontMetrics(band_->font()).lineSpacing();
        const int block = static_cast<int>(shown.size()) * spacing;
        int y = room.top();
        if (band_->alignment() & Qt::AlignVCenter) y += std::max(0, (room.height() - block) / 2);
        else if (band_->alignment() & Qt::AlignBottom) y += std::max(0, room.height() - block);
        for (const QString& part : shown) {
            painter.drawText(QRect(room.left(), y, room.width(), spacing),
                             static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), part);
            y += spacing;
        }
        return true;
    }

private:
    // The whole text in the tooltip and the accessible name while it shows
    // cut: a hovering user and a screen reader both get what the band could
    // not hold. A tooltip or name the form gave the band itself is left alone.
    void set_whole(const QString& whole) {
        if (band_->toolTip() != whole && (band_->toolTip().isEmpty() || band_->toolTip() == whole_))
            band_->setToolTip(whole);
        if (band_->accessibleName() != whole && (band_->accessibleName().isEmpty() || band_->accessibleName() == whole_))
            band_->setAccessibleName(whole);
        whole_ = whole;
    }
    QLabel* band_;
    QString whole_;
};

}  // namespace

std::vector<QString> kept_band_shown_lines(const QLabel& band) { return cut_lines(band); }

void keep_room_for_two_lines(QLabel* notice) { keep_room_for_lines(notice, 2); }

void keep_room_for_lines(QLabel* notice, int lines) {
    if (!notice) return;
    const bool kept = notice->property(kKeptBandProperty).toBool();
    notice->setProperty(kKeptBandProperty, true);
    keep_room_when_hidden(notice);
    // Measured with the box's own padding and font, once its style applies.
    notice->ensurePolished();
    const QString text = notice->text();
    QStringList probe;
    for (int i = 0; i < std::max(1, lines); ++i) probe << QStringLiteral("X");
    notice->setText(probe.join(u'\n'));
    // The band is as tall as its lines from the first frame and stays so: a
    // refusal quoting a long name or code wraps or is cut inside it (see
    // BandFit) instead of growing the band and moving every field under it,
    // and the buttons, down under the pointer. Nor does it ask for width: a
    // word wider than the form would widen the dialog.
    notice->setMinimumHeight(notice->sizeHint().height());
    notice->setMaximumHeight(notice->minimumHeight());
    QSizePolicy policy = notice->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    notice->setSizePolicy(policy);
    notice->setText(text);
    if (!kept) new BandFit(notice);
}

namespace {

class HeightReserve : public QObject {
public:
    HeightReserve(QWidget* widget, std::function<int(int)> need)
        : QObject(widget), widget_(widget), need_(std::move(need)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Resize && widget_->width() != width_ && !measuring_) {
            width_ = widget_->width();
            measuring_ = true;
            const int h = need_(width_);
            measuring_ = false;
            if (h > 0 && h != widget_->minimumHeight()) widget_->setMinimumHeight(h);
        }
        return false;
    }

private:
    QWidget* widget_;
    std::function<int(int)> need_;
    int width_ = -1;
    bool measuring_ = false;
};

}  // namespace

void reserve_height_for_width(QWidget* widget, std::function<int(int)> need) {
    if (widget && need) new HeightReserve(widget, std::move(need));
}

void reserve_title_header_room(QWidget* header, const std::vector<QString>& widest) {
    if (!header) return;
    const QList<QLabel*> values = header->findChildren<QLabel*>(QStringLiteral("meta-value"));
    for (qsizetype i = 0; i < values.size() && i < static_cast<qsizetype>(widest.size()); ++i) {
        QLabel* value = values[i];
        value->ensurePolished();
        const int needs = value->fontMetrics().horizontalAdvance(widest[static_cast<std::size_t>(i)]) + 2;
        if (needs > value->minimumWidth()) value->setMinimumWidth(needs);
    }
}

QWidget* amount_preview_hint(QLineEdit* money_input, QWidget* parent) {
    auto* label = make_label(qs(amount_preview_text(money_input ? ss(money_input->text()) : std::string())),
                             parent);
    label->setObjectName(QStringLiteral("amount-preview"));
    keep_room_when_hidden(label);
    label->setFont(tabular_figures_font(12));
    bind_theme_style(label, [] {
        return QStringLiteral("QLabel { font-size: 12px; color: %1; }").arg(current_theme().muted_foreground.css());
    });
    if (money_input) {
        QObject::connect(money_input, &QLineEdit::textChanged, label, [label](const QString& text) {
            label->setText(qs(amount_preview_text(ss(text))));
        });
    }
    return label;
}

QWidget* list_truncation_note(std::size_t shown, std::size_t total, const QString& noun, QWidget* parent) {
    auto text = list_truncation_note_text(shown, total, ss(noun));
    if (!text) return nullptr;
    auto* label = make_label(qs(*text), parent);
    label->setObjectName(QStringLiteral("list-truncation-note"));
    label->setWordWrap(true);
    label->setFont(tabular_figures_font(12));
    bind_theme_style(label, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QLabel { padding: 6px 10px; border-radius: 6px; border: 1px solid %1; "
                              "background: %2; color: %3; font-size: 12px; }")
            .arg(t.border.alpha_times(0.8f).css(), t.secondary.alpha_times(t.dark ? 0.24f : 0.42f).css(),
                 t.muted_foreground.css());
    });
    return label;
}

namespace {
struct StepLook {
    ToneColors colors;
    QString marker;  // glyph before the label; empty draws the round dot
    float opacity = 1.f;
};
StepLook step_look(FlowStepState state) {
    const Theme& t = current_theme();
    switch (state) {
        case FlowStepState::Done: return {theme_tone_colors(BadgeTone::Success), QStringLiteral("✓")};
        case FlowStepState::Current: return {theme_tone_colors(BadgeTone::Info), QString()};
        case FlowStepState::Attention: return {theme_tone_colors(BadgeTone::Warning), QStringLiteral("⚠")};
        case FlowStepState::Skipped:
            return {{t.background.alpha_times(t.dark ? 0.30f : 0.55f), t.border.alpha_times(0.65f),
                     t.muted_foreground.alpha_times(0.75f), t.muted_foreground.alpha_times(0.75f)},
                    QStringLiteral("−"),
                    0.68f};
        case FlowStepState::Pending: break;
    }
    return {{t.background.alpha_times(t.dark ? 0.45f : 0.82f), t.border, t.muted_foreground,
             t.muted_foreground.alpha_times(0.55f)},
            QString()};
}
}  // namespace

QWidget* document_flow_stepper(const std::vector<FlowStep>& steps, QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("document-flow"));
    // Steps wrap in a narrow dialog rather than losing their ends.
    auto* l = new FlowLayout(bar, 6);
    l->setContentsMargins(10, 8, 10, 8);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FlowStep& step = steps[i];
        const StepLook look = step_look(step.state);
        auto* chip = new ClickableFrame(step.on_click, bar);
        chip->setObjectName(step.id);
        chip->setProperty("flowState", static_cast<int>(step.state));
        auto* cl = hbox(chip, 6);
        cl->setContentsMargins(8, 4, 8, 4);
        if (look.marker.isEmpty()) {
            cl->addWidget(dot_label(chip), 0, Qt::AlignVCenter);
        } else {
            auto* m = make_label(look.marker, chip);
            m->setObjectName(QStringLiteral("step-marker"));
            cl->addWidget(m);
        }
        auto* label = make_label(step.label, chip);
        label->setObjectName(QStringLiteral("step-label"));
        cl->addWidget(label);
        if (!step.hint.trimmed().isEmpty()) {
            auto* hint = make_label(step.hint.trimmed(), chip);
            hint->setObjectName(QStringLiteral("step-hint"));
            hint->setFont(tabular_figures_font(11));
            cl->addWidget(hint);
        }
        if (step.on_click) {
            auto* link = make_label(QStringLiteral("↗"), chip);
            link->setObjectName(QStringLiteral("step-link"));
            cl->addWidget(link);
        }
        const Theme& t = current_theme();
        const QColor text = look.colors.text.to_qcolor();
        QColor faded = text;
        faded.setAlphaF(text.alphaF() * look.opacity);
        chip->setStyleSheet(
            QStringLiteral(".QFrame { background: %1; border: 1px solid %2; border-radius: 6px; }"
                           ".QFrame:hover { background: %5; }"
                           "QLabel { background: transparent; border: none; color: %3; }"
                           "QLabel#step-label { font-size: 10.5px; font-weight: 700; }"
                           "QLabel#step-hint, QLabel#step-marker, QLabel#step-link { font-size: 11px; }"
                           "QLabel[dot=\"true\"] { background: %4; border-radius: 3px; }")
                .arg(look.colors.background.css(), look.colors.border.css(),
                     QStringLiteral("rgba(%1, %2, %3, %4)")
                         .arg(faded.red())
                         .arg(faded.green())
                         .arg(faded.blue())
                         .arg(QString::number(faded.alphaF(), 'f', 3)),
                     look.colors.dot.css(),
                     step.on_click ? t.secondary.alpha_times(t.dark ? 0.48f : 0.72f).css()
                                   : look.colors.background.css()));
        l->addWidget(chip);
        if (i + 1 < steps.size()) {
            auto* chevron = make_label(QStringLiteral("›"), bar);
            chevron->setObjectName(QStringLiteral("step-chevron"));
            l->addWidget(chevron);
        }
    }
    bind_theme_style(bar, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#document-flow { border: 1px solid %1; border-radius: 8px; background: %2; }"
                              "QLabel#step-chevron { color: %3; font-size: 12px; }")
            .arg(t.border.css(), t.secondary.alpha_times(t.dark ? 0.22f : 0.36f).css(),
                 t.muted_foreground.alpha_times(0.6f).css());
    });
    return bar;
}

std::vector<QWidget*> party_list_rows(const std::vector<CustomerContact>& contacts, const CardColors& colors,
                                      QWidget* parent) {
    std::vector<QWidget*> cards;
    for (const auto& c : contacts) {
        auto* card = new QFrame(parent);
        card->setProperty("contactCard", true);
        auto* l = vbox(card, 2);
        l->setContentsMargins(8, 6, 8, 6);
        auto* first = new QWidget(card);
        auto* fl = hbox(first, 6);
        auto* name = make_label(qs(contact_card_name(c.name)), first);
        name->setObjectName(QStringLiteral("contact-name"));
        fl->addWidget(name);
        fl->addStretch(1);
        if (!is_blank(c.role_title)) {
            auto* role = make_label(qs(trim_text(c.role_title)), first);
            role->setObjectName(QStringLiteral("contact-role"));
            fl->addWidget(role);
        }
        l->addWidget(first);
        const std::string detail = contact_card_detail_line(c.phone, c.email);
        if (!detail.empty()) {
            auto* d = make_label(qs(detail), card);
            d->setObjectName(QStringLiteral("contact-detail"));
            l->addWidget(d);
        }
        card->setStyleSheet(
            QStringLiteral(".QFrame { background: %1; border: 1px solid %2; border-radius: 6px; }"
                           "QLabel { background: transparent; border: none; font-size: 12px; }"
                           "QLabel#contact-name { font-weight: 600; color: %3; }"
                           "QLabel#contact-role, QLabel#contact-detail { color: %4; }")
                .arg(colors.background.css(), colors.border.css(), colors.text.css(), colors.muted.css()));
        cards.push_back(card);
    }
    return cards;
}

QPushButton* option_chip_button(const DateOption& option, const QString& id_prefix, const char* variant,
                                std::function<void(const QString&)> on_pick, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(option.label), parent);
    b->setObjectName(id_prefix + QStringLiteral("-date-") + option.key);
    set_button_style(b, variant, "xs");
    const QString value = option.value;
    QObject::connect(b, &QPushButton::clicked, b, [on_pick = std::move(on_pick), value] {
        if (on_pick) on_pick(value);
    });
    return b;
}

std::vector<QPushButton*> quick_date_chips(const QString& id_prefix, std::function<void(const QString&)> on_pick,
                                           QWidget* parent) {
    struct Chip {
        const char* label;
        const char* key;
        int days;
    };
    static constexpr Chip kChips[] = {{"Hôm nay", "0d", 0}, {"+7n", "7d", 7}, {"+15n", "15d", 15}, {"+30n", "30d", 30}};
    auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(on_pick));
    std::vector<QPushButton*> chips;
    for (const Chip& chip : kChips) {
        auto* b = new QPushButton(literal_mnemonic_text(QString::fromUtf8(chip.label)), parent);
        b->setObjectName(id_prefix + QStringLiteral("-date-") + QString::fromLatin1(chip.key));
        set_button_style(b, "outline", "xs");
        QObject::connect(b, &QPushButton::clicked, b, [shared, days = chip.days] {
            if (*shared)
                (*shared)(QString::fromStdString(format_date_dmy(add_days_to_date_text(today_date_text(), days))));
        });
        chips.push_back(b);
    }
    return chips;
}

QWidget* pager_bar(const QString& id_prefix, std::size_t current, std::size_t page_count,
                   std::function<void(std::size_t)> on_page, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(id_prefix + QStringLiteral("-pager"));
    auto* l = hbox(bar, 4);
    const std::size_t count = std::max<std::size_t>(page_count, 1);
    const std::size_t cur = std::min(current, count - 1);
    auto shared = std::make_shared<std::function<void(std::size_t)>>(std::move(on_page));
    auto add_button = [&](const QString& text, const QString& id, std::size_t target, bool enabled,
                          const char* variant) {
        auto* b = new QPushButton(literal_mnemonic_text(text), bar);
        b->setObjectName(id);
        set_button_style(b, variant, "xs");
        b->setEnabled(enabled);
        QObject::connect(b, &QPushButton::clicked, b, [shared, target] {
            if (*shared) (*shared)(target);
        });
        l->addWidget(b);
    };
    l->addStretch(1);
    add_button(QStringLiteral("‹"), id_prefix + QStringLiteral("-prev"), cur == 0 ? 0 : cur - 1, cur > 0,
               "outline");
    for (const PagerItem& item : pager_page_items(cur, count)) {
        if (item.kind == PagerItem::Kind::Gap) {
            l->addWidget(make_label(QStringLiteral("…"), bar));
            continue;
        }
        add_button(QString::number(item.page + 1), id_prefix + QStringLiteral("-page-%1").arg(item.page + 1),
                   item.page, true, item.page == cur ? "primary" : "ghost");
    }
    add_button(QStringLiteral("›"), id_prefix + QStringLiteral("-next"), std::min(cur + 1, count - 1),
               cur + 1 < count, "outline");
    return bar;
}

}  // namespace zarem::ui
