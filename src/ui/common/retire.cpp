#include "ui/common/retire.h"

#include <QLayout>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace zarem::ui {

void retire_widget(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    widget->setObjectName(QString());
    for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
    widget->deleteLater();
}

void clear_slot(QLayout* slot) {
    if (!slot) return;
    while (QLayoutItem* item = slot->takeAt(0)) {
        if (QWidget* w = item->widget()) {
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

void run_after_current_event(QObject* context, std::function<void()> fn) {
    if (!context || !fn) return;
    QMetaObject::invokeMethod(context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

}  // namespace zarem::ui
