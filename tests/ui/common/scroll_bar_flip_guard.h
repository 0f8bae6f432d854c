#pragma once
// Catches a scrolling body that lays itself out without end (a content whose
// height flips with the width the body's bar leaves it): every resize of a
// scroll area's content and every show or hide of its bars is counted, and
// past a limit the bar is pinned on and the resizes are swallowed before
// the scroll area sees them, which ends the loop, so the test fails instead
// of the stack overflowing. Installed on the application for its lifetime:
// its filter runs before the scroll area's own.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace zarem::ui::testing {

class ScrollBarFlipGuard : public QObject {
public:
    explicit ScrollBarFlipGuard(int limit = 200) : limit_(limit) { qApp->installEventFilter(this); }
    ~ScrollBarFlipGuard() override { qApp->removeEventFilter(this); }
    ScrollBarFlipGuard(const ScrollBarFlipGuard&) = delete;
    ScrollBarFlipGuard& operator=(const ScrollBarFlipGuard&) = delete;

    // Shows and hides counted since the last reset, and whether the limit was hit.
    int flips() const { return flips_; }
    bool looped() const { return looped_; }
    void reset() {
        flips_ = 0;
        looped_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* w = qobject_cast<QWidget*>(watched);
            QWidget* viewport = w ? w->parentWidget() : nullptr;
            auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
            if (!area || area->widget() != w) return false;
            if (++flips_ > limit_) {
                if (!looped_) area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                looped_ = true;
                return true;
            }
            return false;
        }
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                break;
            default:
                return false;
        }
        auto* bar = qobject_cast<QScrollBar*>(watched);
        if (!bar) return false;
        // The bar sits in the scroll area's own container widget.
        QAbstractScrollArea* area = nullptr;
        for (QObject* o = bar->parent(); o && !area; o = o->parent()) area = qobject_cast<QAbstractScrollArea*>(o);
        if (!area) return false;
        if (++flips_ > limit_ && !looped_) {
            looped_ = true;
            const bool vertical = bar->orientation() == Qt::Vertical;
            if (vertical)
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            else
                area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        return false;
    }

private:
    int limit_;
    int flips_ = 0;
    bool looped_ = false;
};

}  // namespace zarem::ui::testing
