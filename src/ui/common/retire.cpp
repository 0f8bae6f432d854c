#include "ui/common/retire.h"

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

void run_after_current_event(QObject* context, std::function<void()> fn) {
    if (!context || !fn) return;
    QMetaObject::invokeMethod(context, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

}  // namespace zarem::ui
