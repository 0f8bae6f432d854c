#include "ui/common/dialog_fit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QFontMetrics>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zarem::ui {
namespace {

constexpr const char* kKeeperProperty = "zarem-dialog-room-kept";
// Set by the content sizer when it has just sized the dialog: the keeper
// takes that size as the opened one instead of growing back to its last.
constexpr const char* kSizedToContentProperty = "zarem-dialog-sized-to-content";
// Set while the content sizer resizes the dialog: the keeper does not fit inside it.
constexpr const char* kFittingProperty = "zarem-dialog-fitting";
// Set on a body whose holder ends it at a whole row itself: shrinking the
// dialog for it as well would take a row's height twice.
constexpr const char* kHeldOnWholeRowsProperty = "zarem-body-held-on-whole-rows";
// Set by the keeper on the user's first click or key since the dialog showed.
constexpr const char* kInUseProperty = "zarem-dialog-in-use";

QMargins frame_margins(const QWidget& w) {
    const QRect outer = w.frameGeometry();
    const QRect inner = w.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool is_row(const QWidget& w, const QWidget& content) {
    const QWidget* parent = w.parentWidget();
    if (!parent || !w.isVisibleTo(&content) || w.height() <= 0) return false;
    auto* column = qobject_cast<QVBoxLayout*>(parent->layout());
    if (!column || column->indexOf(const_cast<QWidget*>(&w)) < 0) return false;
    return !qobject_cast<QVBoxLayout*>(w.layout());
}

// How far the body's view reaches into a row it cuts.
int fold_cut(const QScrollArea& body) {
    const QWidget* content = body.widget();
    if (!content || !body.isVisible() || body.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) return 0;
    // A body that already leaves a blank band under its last whole row is
    // judged on its whole height: the dialog may give that band up.
    const QScrollBar* sideways = body.horizontalScrollBar();
    const int band = body.contentsRect().height() - body.viewport()->height() -
                     (sideways && sideways->isVisible() ? sideways->height() : 0);
    const int fold = body.viewport()->height() + std::max(0, band);
    if (content->height() <= body.viewport()->height()) return 0;
    return fold - whole_row_fold(body, fold);
}

// Whether `w` lies inside another scrolling view below `top`.
bool nested_in_a_view(const QWidget& w, const QWidget& top) {
    for (const QWidget* p = w.parentWidget(); p && p != &top; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
    return false;
}

QWidget* outermost_window(const QWidget& dialog) {
    QWidget* top = nullptr;
    for (QWidget* w = dialog.parentWidget(); w; w = w->parentWidget()) top = w->window();
    return top;
}

// Tells when the user first clicks or types anywhere in a dialog, its
// children included (their events reach the dialog's own filter never).
class FirstInputWatcher : public QObject {
public:
    FirstInputWatcher(QWidget& dialog, std::function<void()> on_input, QObject* parent)
        : QObject(parent), dialog_(&dialog), on_input_(std::move(on_input)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::KeyPress) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && dialog_ && w->window() == dialog_ && on_input_) {
            auto fn = std::move(on_input_);
            on_input_ = nullptr;
            fn();
        }
        return false;
    }

private:
    QPointer<QWidget> dialog_;
    std::function<void()> on_input_;
};

class DialogRoomKeeper : public QObject {
public:
    explicit DialogRoomKeeper(QDialog& dialog) : QObject(&dialog), dialog_(&dialog) {
        dialog.setProperty(kKeeperProperty, true);
        dialog.installEventFilter(this);
        if (dialog.isVisible()) {
            start_placing();
            fit(true);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != dialog_) {
            // A body's content only ever widens the dialog: its height is the dialog's own business.
            if (dialog_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
                schedule_fit(true);
            return false;
        }
        switch (event->type()) {
            case QEvent::Show:
                // The layout has sized the dialog by now; clamp before the first frame.
                start_placing();
                fit(true);
                break;
            case QEvent::Hide:
                opened_size_ = QSize();
                stop_placing();
                untouched_ = false;
                break;
            case QEvent::LayoutRequest:
            case QEvent::Resize:
                schedule_fit();
                break;
            case QEvent::Move:
            case QEvent::Paint:
                // The window manager has framed and placed it: fit to the real frame.
                if (placing_) schedule_fit(true);
                // Placed again outside its room before the user has worked in
                // it (a manager that places a window it sees resized after
                // its map at the screen's corner, over the sidebar and with
                // its title bar off the screen): it goes back over its window.
                else if (untouched_ && event->type() == QEvent::Move) schedule_return_to_room();
                break;
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
                stop_placing();
                break;
            default:
                break;
        }
        return false;
    }

private:
    // While it opens the dialog is centred over its window, again once its
    // content has its polished size and once the window manager has framed
    // it; no event says when that is, so a few late looks stand in, the last
    // ones for a window manager whose frame arrives a second or two late (a
    // frame added after the last look hung below the screen). The first
    // click or key ends it: from then on it stays where the user has it.
    void start_placing() {
        placing_ = true;
        untouched_ = true;
        dialog_->setProperty(kInUseProperty, QVariant());
        // Its children's clicks and keys reach the dialog's filter only through the application's.
        if (!input_ && qApp)
            input_ = new FirstInputWatcher(
                *dialog_,
                [this] {
                    untouched_ = false;
                    if (dialog_) dialog_->setProperty(kInUseProperty, true);
                    stop_placing();
                    drop_input_watcher();
                },
                this);
        const int generation = ++placing_generation_;
        for (int ms : {60, 200, 600, 1200, 2000}) {
            QTimer::singleShot(ms, this, [this, generation, last = ms == 2000] {
                if (generation != placing_generation_ || !placing_) return;
                if (dialog_ && dialog_->isVisible()) fit(false, true);
                if (last) stop_placing();
            });
        }
    }

    // The first click or key ends the placing; the watcher stays until then
    // (a dialog left untouched is still put back over its window).
    void stop_placing() {
        placing_ = false;
        if (!untouched_) drop_input_watcher();
    }
    void drop_input_watcher() {
        // Deleted later: this may run inside its own filter.
        if (input_) input_->deleteLater();
        input_ = nullptr;
    }

    void schedule_return_to_room() {
        if (return_pending_ || !dialog_->isVisible()) return;
        return_pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                return_pending_ = false;
                if (!dialog_ || !dialog_->isVisible() || !untouched_) return;
                const QRect room = dialog_room(*dialog_);
                if (!room.isValid() || room.contains(dialog_->frameGeometry())) return;
                // Centred again, as it opened.
                recentre_ = true;
                fit(false, true);
                recentre_ = false;
            },
            Qt::QueuedConnection);
    }

    // After the dialog's own layout has answered the request.
    void schedule_fit(bool widen_only = false) {
        if (!dialog_->isVisible()) return;
        if (!widen_only) full_pending_ = true;
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                const bool widen = !full_pending_;
                full_pending_ = false;
                if (dialog_ && dialog_->isVisible()) fit(false, widen);
            },
            Qt::QueuedConnection);
    }

    void fit(bool opening, bool widen_only = false) {
        // A resize below sends its events at once; whatever they ask waits for a later turn.
        if (fitting_ || dialog_->property(kFittingProperty).toBool()) return;
        fitting_ = true;
        QDialog& d = *dialog_;
        d.setProperty(kFittingProperty, true);
        const QRect room = dialog_room(d);
        if (room.isValid()) {
            // Before the window manager has framed the dialog its frame reads as
            // none; it will get the frame its parent window has, title bar and
            // all, and the title bar must not land above the room.
            const QMargins known = frame_margins(d);
            QMargins frame = known;
            if (frame.isNull())
                if (const QWidget* top = outermost_window(d)) frame = frame_margins(*top);
            const QSize frame_extra(frame.left() + frame.right(), frame.top() + frame.bottom());
            const QSize most = (room.size() - frame_extra).expandedTo(QSize(1, 1));
            // Wider or taller than the room only by the dialog's own fixed sizes: lift them.
            if (d.minimumWidth() > most.width()) d.setMinimumWidth(most.width());
            if (d.minimumHeight() > most.height()) d.setMinimumHeight(most.height());
            QSize want = d.size();
            // Grow for what the content now asks, never shrink while open.
            if (!widen_only) {
                QSize asks = d.sizeHint();
                // A header that wraps at the dialog's width asks for its lines:
                // the size hint counts it on one.
                if (d.layout() && d.layout()->hasHeightForWidth())
                    asks.setHeight(std::max(asks.height(),
                                            d.layout()->totalHeightForWidth(std::max(want.width(), asks.width()))));
                asks = asks.boundedTo(d.maximumSize());
                // Once the user works in it, a part a press adds (a row, a
                // contact, a pasted block) scrolls inside the body instead:
                // growing would move the footer the next click aims at. What
                // the layout cannot squeeze still grows it through its minimum.
                if (!opening && !untouched_ && holds_growth_in_body(d)) asks.setHeight(d.height());
                want = want.expandedTo(asks);
            }
            // A body that never scrolls sideways makes the dialog as wide as its
            // content: the layout counts the body only at its scroll area's hint.
            want.setWidth(std::max(want.width(), std::min(d.width() + body_shortfall(d), d.maximumWidth())));
            if (d.property(kSizedToContentProperty).toBool()) {
                d.setProperty(kSizedToContentProperty, QVariant());
                opened_size_ = QSize();
            }
            if (!opening && opened_size_.isValid()) want = want.expandedTo(opened_size_);
            want = want.boundedTo(most).expandedTo(d.minimumSize());
            if (want != d.size()) d.resize(want);
            // While it opens its scrolling body ends between two rows: a line
            // cut in half at the fold reads as the last one. Once the user
            // has it, it never shrinks under the pointer.
            if (opening || placing_) snap_fold_to_row(d);
            opened_size_ = d.size();
            // Centred over its window while it opens, and inside the room: the
            // frame moved in from whichever edge it crosses.
            QRect f = d.geometry().marginsAdded(frame);
            // A dialog the user has not worked in yet that finds itself out
            // of its room was put there by no one that counts: centred again.
            if (placing_ || recentre_ || (untouched_ && !room.contains(f))) f.moveCenter(room.center());
            const FrameFit placed = fit_frame_into(f.marginsRemoved(frame), frame, room);
            const QPoint at = placed.frame_at;
            // move() places the frame as far as Qt knows it; the rest of the frame still to come.
            if (at != d.geometry().marginsAdded(frame).topLeft())
                d.move(at + QPoint(frame.left() - known.left(), frame.top() - known.top()));
        }
        // What still does not fit wraps or is cut, but the body never stays
        // scrolled sideways (an error or a focused field revealed at its edge).
        for (QScrollArea* area : sideways_fixed_bodies(d))
            if (area->horizontalScrollBar()->value() != 0) area->horizontalScrollBar()->setValue(0);
        watch_bodies();
        d.setProperty(kFittingProperty, QVariant());
        fitting_ = false;
    }

    // Only the dialog's own bodies: a list nested in a body ends on its rows
    // by its own height, and shrinking the dialog for it only squeezes it
    // further, a little more at every look while the dialog opens.
    static void snap_fold_to_row(QDialog& d) {
        for (QScrollArea* area : d.findChildren<QScrollArea*>()) {
            if (!area->isVisibleTo(&d) || area->verticalScrollBar()->value() != 0 || nested_in_a_view(*area, d) ||
                area->property(kHeldOnWholeRowsProperty).toBool())
                continue;
            const int cut = fold_cut(*area);
            if (cut > 0 && d.height() - cut >= d.minimumHeight()) d.resize(d.width(), d.height() - cut);
        }
    }

    // Whether a body of the dialog's own can take more content by scrolling.
    static bool holds_growth_in_body(const QDialog& d) {
        for (QScrollArea* area : d.findChildren<QScrollArea*>())
            if (area->widget() && area->isVisibleTo(&d) && !nested_in_a_view(*area, d) &&
                area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                return true;
        return false;
    }

    // The scrolling bodies whose content must fit their width.
    static QList<QScrollArea*> sideways_fixed_bodies(const QDialog& d) {
        QList<QScrollArea*> out;
        for (QScrollArea* area : d.findChildren<QScrollArea*>())
            if (area->widget() && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff && area->isVisibleTo(&d))
                out.push_back(area);
        return out;
    }

    // How much wider the widest such body's content is than its view.
    static int body_shortfall(const QDialog& d) {
        int most = 0;
        for (QScrollArea* area : sideways_fixed_bodies(d)) {
            QWidget* content = area->widget();
            const int needs = std::max(content->minimumSizeHint().width(), content->minimumWidth());
            most = std::max(most, needs - area->viewport()->width());
        }
        return most;
    }

    // A body's content that grows later (a paste, a form opened) asks the
    // dialog to fit again; its own layout requests stop at its scroll area.
    void watch_bodies() {
        for (QScrollArea* area : sideways_fixed_bodies(*dialog_)) {
            QWidget* content = area->widget();
            if (watched_.contains(content)) continue;
            watched_.push_back(content);
            content->installEventFilter(this);
        }
    }

    QPointer<QDialog> dialog_;
    QList<QPointer<QWidget>> watched_;
    QSize opened_size_;
    bool pending_ = false;
    bool full_pending_ = false;
    bool fitting_ = false;
    bool placing_ = false;
    bool untouched_ = false;
    bool return_pending_ = false;
    bool recentre_ = false;
    QPointer<QObject> input_;
    int placing_generation_ = 0;
};

// The main window while the window manager frames and places it.
class WindowFrameKeeper : public QObject {
public:
    explicit WindowFrameKeeper(QWidget& window) : QObject(&window), window_(&window) {
        window.installEventFilter(this);
        if (window.isVisible()) start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        switch (event->type()) {
            case QEvent::Show:
                start();
                break;
            case QEvent::WindowStateChange:
                // Back from maximised: the size it returns to may be the whole screen without the frame.
                if (!(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
                    start();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Paint:
            case QEvent::WindowActivate:
                if (active_) schedule();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void start() {
        active_ = true;
        const int generation = ++generation_;
        schedule();
        for (int ms : {100, 300, 800, 2000}) {
            QTimer::singleShot(ms, this, [this, generation, last = ms == 2000] {
                if (generation != generation_) return;
                fit();
                if (last) active_ = false;
            });
        }
    }
    void schedule() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                fit();
            },
            Qt::QueuedConnection);
    }
    void fit() {
        QWidget* w = window_;
        if (!w || fitting_ || !active_ || !w->isVisible()) return;
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
        const QMargins frame = frame_margins(*w);
        const QRect area = screen_area_of(*w);
        if (!area.isValid()) return;
        fitting_ = true;
        const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
        // On a screen smaller than the minimum with the frame, the minimum gives way.
        const QSize most = (area.size() - extra).expandedTo(QSize(1, 1));
        if (w->minimumWidth() > most.width() || w->minimumHeight() > most.height())
            w->setMinimumSize(w->minimumSize().boundedTo(most));
        const FrameFit placed = fit_frame_into(w->geometry(), frame, area);
        if (placed.client != w->size()) w->resize(placed.client);
        // Once framed, move() places the frame itself.
        if (placed.frame_at != w->frameGeometry().topLeft()) w->move(placed.frame_at);
        fitting_ = false;
        // Framed and inside: the manager is done with it.
        if (!frame.isNull() && area.contains(w->frameGeometry())) active_ = false;
    }

    QPointer<QWidget> window_;
    bool active_ = false;
    bool pending_ = false;
    bool fitting_ = false;
    int generation_ = 0;
};

class EveryDialogWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && !dialog->property(kKeeperProperty).toBool())
                keep_dialog_in_room(*dialog);
        }
        return false;
    }
};

// Scrolls `area` until the whole of `w` shows, `margin` px clear of its
// edges where the view is tall enough. Qt's own ensureWidgetVisible looks
// only at a line input's cursor and leaves an input whose cursor shows
// though its lower edge is cut.
void show_whole_in(QScrollArea& area, QWidget* w, int margin) {
    QWidget* content = area.widget();
    QRect at(w->mapTo(content, QPoint(0, 0)), w->size());
    const QRect visible(-content->pos(), area.viewport()->size());
    if (visible.contains(at)) return;
    at.adjust(0, -margin, 0, margin);
    QScrollBar* bar = area.verticalScrollBar();
    if (at.height() > visible.height()) bar->setValue(at.top() + margin);
    else if (at.bottom() > visible.bottom()) bar->setValue(at.bottom() - visible.height() + 1);
    else if (at.top() < visible.top()) bar->setValue(at.top());
    QScrollBar* side = area.horizontalScrollBar();
    if (at.width() > visible.width()) side->setValue(at.left());
    else if (at.right() > visible.right()) side->setValue(at.right() - visible.width() + 1);
    else if (at.left() < visible.left()) side->setValue(at.left());
}

// Every scrolling body around `w`, innermost first, scrolled to show it.
void scroll_into_view(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (!area || !area->widget()) continue;
        show_whole_in(*area, w, 8);
    }
}

QRect global_rect_of(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Whether all of `w` shows in the view of every scrolling body around it:
// a field half cut by a list nested in the form's body is as good as hidden
// to a user about to type into it.
bool shows_whole(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (!area || !area->widget()) continue;
        if (!global_rect_of(area->viewport()).contains(global_rect_of(w))) return false;
    }
    return true;
}

// Scrolls `field` into the view of each scrolling body around it, innermost
// first, unless that takes `message` out of the view.
void bring_in_beside(QWidget* field, QWidget* message) {
    for (QWidget* p = field->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (!area || !area->widget()) continue;
        QScrollBar* bar = area->verticalScrollBar();
        const int was = bar->value();
        const int view = area->viewport()->height();
        show_whole_in(*area, field, 8);
        if (global_rect_of(area->viewport()).contains(global_rect_of(message)) || !area->isAncestorOf(message))
            continue;
        // The margin may be what pushes the message out: the least scroll
        // from where the body was that shows both whole, where they fit in
        // its view together.
        const QRect f(field->mapTo(area->widget(), QPoint(0, 0)), field->size());
        const QRect m(message->mapTo(area->widget(), QPoint(0, 0)), message->size());
        const int top = std::min(f.top(), m.top());
        const int bottom = std::max(f.bottom(), m.bottom());
        bar->setValue(bottom - top < view ? std::clamp(was, bottom - view + 1, top) : was);
    }
}

void select_all_text(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->selectAll();
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
        spin->selectAll();
    } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (combo->lineEdit()) combo->lineEdit()->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        plain->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        rich->selectAll();
    }
}

void reveal_now(QPointer<QWidget> shown, QPointer<QWidget> at_fault, int turns_left = 3) {
    if (!shown) return;
    if (!shown->isVisible()) {
        // A box just put into a layout is shown by Qt on a later turn.
        if (turns_left > 0 && !shown->testAttribute(Qt::WA_WState_ExplicitShowHide))
            QMetaObject::invokeMethod(
                shown, [shown, at_fault, turns_left] { reveal_now(shown, at_fault, turns_left - 1); },
                Qt::QueuedConnection);
        return;
    }
    // The body's scroll range follows its content only once the pending relayouts have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (!shown || !shown->isVisible()) return;
    const bool field_usable = at_fault && at_fault->isVisible() && at_fault->isEnabled();
    scroll_into_view(shown);
    if (!field_usable) return;
    // A field not wholly in view beside the message is brought in too
    // where both fit in the view; where they do not, the message is what
    // must be read.
    if (!shows_whole(at_fault)) bring_in_beside(at_fault, shown);
    at_fault->setFocus(Qt::OtherFocusReason);
    // What is typed next replaces what was refused.
    select_all_text(at_fault);
}

// The error box of a dialog that redraws it: the latest box is revealed
// once per new error, after the redraws of one turn have settled.
class ErrorInView : public QObject {
public:
    using QObject::QObject;
    void update(QWidget* error, QWidget* field) {
        box_ = error;
        field_ = field;
        if (!error) {
            text_.clear();
            return;
        }
        auto* label = qobject_cast<QLabel*>(error);
        if (!label) label = error->findChild<QLabel*>();
        const QString text = label ? label->text() : QStringLiteral("?");
        if (text == text_) return;
        text_ = text;
        QMetaObject::invokeMethod(this, [this] { reveal_now(box_, field_); }, Qt::QueuedConnection);
    }

private:
    QString text_;
    QPointer<QWidget> box_;
    QPointer<QWidget> field_;
};

}  // namespace

QRect screen_area_of(const QWidget& widget) {
    if (QScreen* screen = widget.screen()) return screen->availableGeometry();
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary->availableGeometry();
    return {};
}

QRect dialog_room(const QWidget& dialog) {
    QWidget* top = outermost_window(dialog);
    const bool over_window = top && top->isVisible() && !top->isMinimized();
    const QRect area = screen_area_of(over_window ? *top : dialog);
    QRect room = area;
    if (over_window) {
        room = top->frameGeometry();
        // A window larger than its screen, or partly off it, leaves only what shows.
        if (area.isValid()) room = room.intersected(area);
        if (room.width() < 2 * kDialogRoomMargin + 1 || room.height() < 2 * kDialogRoomMargin + 1) room = area;
    }
    if (!room.isValid()) return {};
    return room.adjusted(kDialogRoomMargin, kDialogRoomMargin, -kDialogRoomMargin, -kDialogRoomMargin);
}

FrameFit fit_frame_into(const QRect& client, const QMargins& frame, const QRect& area) {
    const QPoint frame_at = client.topLeft() - QPoint(frame.left(), frame.top());
    if (!area.isValid()) return {client.size(), frame_at};
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize size = client.size().boundedTo(area.size() - extra).expandedTo(QSize(1, 1));
    const QRect f(frame_at, size + extra);
    QPoint at = f.topLeft();
    if (f.right() > area.right()) at.setX(area.right() - f.width() + 1);
    if (f.bottom() > area.bottom()) at.setY(area.bottom() - f.height() + 1);
    at.setX(std::max(at.x(), area.left()));
    at.setY(std::max(at.y(), area.top()));
    return {size, at};
}

int whole_row_fold(const QScrollArea& body, int fold) {
    const QWidget* content = body.widget();
    if (!content || fold <= 0 || !content->isVisible()) return fold;
    const QList<QWidget*> all = content->findChildren<QWidget*>();
    int at = fold;
    // A row above the one cut may reach below its top (rows side by side).
    for (bool moved = true; moved;) {
        moved = false;
        for (const QWidget* w : all) {
            // A list, a table or a block taller than a third of the view is
            // read by scrolling anyway: ending the view above it would hide
            // all of it (an order's 24 lines under their caption alone).
            // A row of a list nested in the body is the list's to end on
            // (hidden under its own fold, it is no row of the body's view).
            if (!is_row(*w, *content) || qobject_cast<const QAbstractScrollArea*>(w) || w->height() > fold / 3 ||
                nested_in_a_view(*w, *content))
                continue;
            const int top = w->mapTo(content, QPoint(0, 0)).y();
            if (top < at && top + w->height() > at + 1 && top >= fold / 2) {
                at = top;
                moved = true;
            }
        }
    }
    return at;
}

namespace {

class WholeRowCap : public QObject {
public:
    WholeRowCap(QScrollArea& list, int cap, bool fit_fewer)
        : QObject(&list), list_(&list), cap_(cap), fit_fewer_(fit_fewer) {
        list.setFixedHeight(fit_fewer && list.widget() ? std::min(cap, rows_need() + 2 * list.frameWidth()) : cap);
        list.installEventFilter(this);
        if (list.widget()) list.widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Resize:
            case QEvent::LayoutRequest:
                if (!queued_) {
                    queued_ = true;
                    // After the layout that moved the rows.
                    QTimer::singleShot(0, this, [this] {
                        queued_ = false;
                        apply();
                    });
                }
                break;
            default: break;
        }
        return false;
    }

private:
    void apply() {
        if (!list_ || !list_->isVisible()) return;
        const int frame = 2 * list_->frameWidth();
        const int h = fit_fewer_ && list_->widget() && rows_need() <= cap_ - frame
                          ? rows_need() + frame
                          : std::max(1, whole_row_fold(*list_, cap_ - frame)) + frame;
        if (list_->height() != h || list_->minimumHeight() != h) list_->setFixedHeight(h);
    }
    // The height the rows ask at the list's width.
    int rows_need() const {
        QWidget* rows = list_->widget();
        const int width = list_->viewport()->width();
        if (rows->hasHeightForWidth() && width > 0) return rows->heightForWidth(width);
        return rows->sizeHint().height();
    }
    QPointer<QScrollArea> list_;
    int cap_;
    bool fit_fewer_;
    bool queued_ = false;
};

// Asks its dialog for what its body asks and gives the body all of its
// width and the whole rows of its height.
class WholeRowBodyHolder : public QWidget {
public:
    WholeRowBodyHolder(QScrollArea& body, QWidget* parent) : QWidget(parent), body_(&body) {
        setObjectName(QStringLiteral("dialog-scroll-body-holder"));
        body.setParent(this);
        body.setProperty(kHeldOnWholeRowsProperty, true);
        setSizePolicy(body.sizePolicy());
        body.installEventFilter(this);
        watch_content();
    }
    QSize sizeHint() const override { return body_ ? body_->sizeHint() : QWidget::sizeHint(); }
    QSize minimumSizeHint() const override {
        return body_ ? body_->minimumSizeHint().expandedTo(body_->minimumSize()) : QWidget::minimumSizeHint();
    }

protected:
    bool event(QEvent* event) override {
        // The body's hint changed: the dialog's layout reads it through the holder.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            schedule();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool content = body_ && watched == body_->widget();
        if (content && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) schedule();
        if (watched == body_ && event->type() == QEvent::Show) schedule();
        return false;
    }

private:
    void watch_content() {
        if (!body_ || !body_->widget() || body_->widget() == content_) return;
        content_ = body_->widget();
        content_->installEventFilter(this);
    }
    // After the content's layout has moved its rows.
    void schedule() {
        if (queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                queued_ = false;
                place();
            },
            Qt::QueuedConnection);
    }
    void place() {
        if (!body_) return;
        watch_content();
        // The content is laid out at the body's width first.
        if (body_->width() != width()) body_->setGeometry(0, 0, width(), body_->height());
        int target = height();
        if (isVisible() && body_->widget()) {
            // Measured without growing the body first: a body scrolled to its
            // end would be pulled up by what it grew, at every relayout.
            const int full = height() - 2 * body_->frameWidth();
            const int content = body_->widget()->height();
            if (content > body_->viewport()->height() && content > full) {
                // A fold moved up to a row's top may now cut a smaller row above it.
                int fold = full;
                for (int i = 0; i < 4; ++i) {
                    const int next = whole_row_fold(*body_, fold);
                    if (next == fold) break;
                    fold = next;
                }
                target -= full - fold;
            }
        }
        if (body_->geometry() != QRect(0, 0, width(), target)) body_->setGeometry(0, 0, width(), target);
    }

    QPointer<QScrollArea> body_;
    QPointer<QWidget> content_;
    bool queued_ = false;
};

}  // namespace

void end_on_whole_rows(QScrollArea& list, int cap, bool fit_fewer) { new WholeRowCap(list, cap, fit_fewer); }

QWidget* hold_body_on_whole_rows(QScrollArea& body, QWidget* parent) { return new WholeRowBodyHolder(body, parent); }

bool dialog_in_use(const QWidget& dialog) { return dialog.property(kInUseProperty).toBool(); }

void keep_dialog_in_room(QDialog& dialog) {
    if (dialog.property(kKeeperProperty).toBool()) return;
    new DialogRoomKeeper(dialog);
}

namespace {
void fit_dialog_to_content_now(QDialog& dialog, QScrollArea& body, int min_width) {
    QWidget* content = body.widget();
    if (!dialog.layout() || !content || dialog.property(kFittingProperty).toBool()) return;
    // Style sheets set fonts and paddings: measured as they will be drawn.
    dialog.ensurePolished();
    dialog.layout()->invalidate();
    // A window manager draws the title beside its own buttons, in about the
    // dialog's font made bold (as most managers' themes draw it).
    constexpr int kTitleBarButtons = 140;
    QFont title_font = dialog.font();
    title_font.setBold(true);
    const int title = dialog.windowTitle().isEmpty()
                          ? 0
                          : QFontMetrics(title_font).horizontalAdvance(dialog.windowTitle()) + kTitleBarButtons;
    // The layout counts the body at a scroll area's own (capped) hint; the content is what it must show.
    const QSize whole = dialog.sizeHint();
    const QSize content_hint = content->sizeHint();
    const int frame = 2 * body.frameWidth();
    const QMargins margins = dialog.layout()->contentsMargins();
    const int sides = margins.left() + margins.right() + frame;
    // A header outside the body wraps taller as the dialog narrows: the rest
    // is measured at the width the dialog gets.
    const auto rest_height_at = [&](int width) {
        const int whole_height = dialog.layout()->hasHeightForWidth()
                                     ? std::max(whole.height(), dialog.layout()->totalHeightForWidth(width))
                                     : whole.height();
        return whole_height - body.sizeHint().height();
    };
    // Never narrower than the content's least width: the keeper would widen
    // the dialog to it, and a height taken at a narrower width is too tall.
    const int least = std::max(content->minimumSizeHint().width(), content->minimumWidth()) + sides;
    QSize want(std::max({min_width, title, whole.width(), content_hint.width() + sides, least}), 0);
    // Wrapped texts and chip rows grow taller as the width they get shrinks.
    const auto content_height = [&](int width) {
        return content->hasHeightForWidth() ? content->heightForWidth(width) : content_hint.height();
    };
    // A content laid out otherwise once the bar takes its width (chips that
    // move under a title, a line that wraps) leaves the body two ways to
    // settle, one of them with a bar it does not need: widened past it.
    const int bar = body.verticalScrollBar()->sizeHint().width();
    for (int extra = 0; extra <= 3 * bar; extra += 2) {
        const int inner = want.width() + extra - sides;
        if (content_height(inner - bar) == content_height(inner)) {
            want.setWidth(want.width() + extra);
            break;
        }
    }
    want.setHeight(rest_height_at(want.width()) + content_height(want.width() - sides) + frame);
    const QRect room = dialog_room(dialog);
    if (room.isValid()) {
        want.setWidth(std::min(want.width(), room.width()));
        want.setHeight(rest_height_at(want.width()) + content_height(want.width() - sides) + frame);
        if (want.height() > room.height()) {
            // The body scrolls: its bar takes width from the content.
            want.setWidth(std::min(want.width() + body.verticalScrollBar()->sizeHint().width(), room.width()));
            want.setHeight(room.height());
        }
    }
    dialog.setProperty(kSizedToContentProperty, true);
    dialog.setProperty(kFittingProperty, true);
    dialog.resize(want.expandedTo(dialog.minimumSizeHint()).boundedTo(dialog.maximumSize()));
    dialog.setProperty(kFittingProperty, QVariant());
}

// Sized again when it first shows: only then are its style sheets and
// fonts applied to every part, which a measure before it counts short.
class ContentSizer : public QObject {
public:
    ContentSizer(QDialog& dialog, QScrollArea& body, int min_width)
        : QObject(&dialog), dialog_(&dialog), body_(&body), min_width_(min_width) {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Show) {
            if (body_) fit_dialog_to_content_now(*dialog_, *body_, min_width_);
            dialog_->removeEventFilter(this);
            // Once more when the first layout has run: buttons and chips get
            // their polished widths only then, and a height taken at the
            // narrower width would leave an empty band.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (dialog_ && body_ && dialog_->isVisible()) fit_dialog_to_content_now(*dialog_, *body_, min_width_);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QDialog> dialog_;
    QPointer<QScrollArea> body_;
    int min_width_;
};
}  // namespace

void size_dialog_to_content(QDialog& dialog, QScrollArea& body, int min_width) {
    fit_dialog_to_content_now(dialog, body, min_width);
    if (!dialog.isVisible()) new ContentSizer(dialog, body, min_width);
}

void keep_window_frame_on_screen(QWidget& window) {
    constexpr const char* kKept = "zarem-window-frame-kept";
    if (window.property(kKept).toBool()) return;
    window.setProperty(kKept, true);
    new WindowFrameKeeper(window);
}

void keep_every_dialog_in_room(QApplication& app) {
    constexpr const char* kInstalled = "zarem-every-dialog-kept";
    if (app.property(kInstalled).toBool()) return;
    app.setProperty(kInstalled, true);
    app.installEventFilter(new EveryDialogWatcher(&app));
}

void reveal_dialog_error(QWidget* error, QWidget* field) {
    if (!error) return;
    QPointer<QWidget> shown(error);
    QPointer<QWidget> at_fault(field);
    // Queued: the error is shown and laid out first, whatever order the caller sets it in.
    QMetaObject::invokeMethod(
        error, [shown, at_fault] { reveal_now(shown, at_fault); }, Qt::QueuedConnection);
}

void keep_dialog_error_in_view(QWidget& dialog, QWidget* error, QWidget* field) {
    // Found by name: the keeper has no meta-object of its own for a typed lookup.
    constexpr const char* kKeeperName = "zarem-dialog-error-in-view";
    auto* keeper = static_cast<ErrorInView*>(
        dialog.findChild<QObject*>(QString::fromLatin1(kKeeperName), Qt::FindDirectChildrenOnly));
    if (!keeper) {
        keeper = new ErrorInView(&dialog);
        keeper->setObjectName(QString::fromLatin1(kKeeperName));
    }
    keeper->update(error, field);
}

}  // namespace zarem::ui
