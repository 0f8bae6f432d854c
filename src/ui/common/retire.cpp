#include "ui/common/retire.h"

#include <QLayout>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace zarem::ui {

void release_focus_within(QWidget* widget, QWidget* keeper) {
    if (!widget) return;
    QWidget* focused = widget->window() ? widget->window()->focusWidget() : nullptr;
    if (!focused || (focused != widget && !widget->isAncestorOf(focused))) return;
    // Hidden with the focus inside, it would hand the focus to the next
    // input in the tab chain, and a scrolling body around it would jump to
    // show that one: the focus waits on the part that stays instead.
    if (!keeper) keeper = widget->parentWidget();
    if (keeper && keeper != widget && !widget->isAncestorOf(keeper))
        keeper->setFocus(Qt::OtherFocusReason);
    else
        focused->clearFocus();
}

void retire_widget(QWidget* widget) {
    if (!widget) return;
    release_focus_within(widget);
    widget->hide();
    widget->setObjectName(QString());
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->deleteLater();
}

void clear_slot(QLayout* slot) {
    if (!slot) return;
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            release_focus_within(w, slot->parentWidget());
            w->hide();
            w->deleteLater();
        } else if (QLayout* nested = item->layout()) {
            clear_slot(nested);  // the nested layout itself goes with its item below
        }
        delete item;
    }
}

void show_in_slot(QLayout* slot, QWidget* widget) {
    if (!slot || !widget) return;
    slot->addWidget(widget);
    const QWidget* host = slot->parentWidget();
    if (host && host->isVisible() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) widget->show();
}

void keep_slot_tallest(QLayout* slot) {
    QWidget* host = slot ? slot->parentWidget() : nullptr;
    if (!host) return;
    const int width = host->width() > 0 ? host->width() : host->sizeHint().width();
    const int tall = slot->hasHeightForWidth() ? slot->totalHeightForWidth(width) : slot->totalSizeHint().height();
    if (tall > host->minimumHeight()) host->setMinimumHeight(tall);
}

void run_after_current_event(QObject* context, std::function<void()> fn) {
    if (!context || !fn) return;
    QMetaObject::invokeMethod(context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

}  // namespace zarem::ui
