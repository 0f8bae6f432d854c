#include "ui/common/background_task.h"

#include <QThread>

namespace zarem::ui {

QThreadPool& background_pool() {
    // Created on first use and never destroyed: a pool destroyed by a static
    // destructor after QCoreApplication is gone would join threads too late.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        p->setObjectName(QStringLiteral("zarem-background"));
        return p;
    }();
    return *pool;
}

void shutdown_background_pool(int wait_ms) {
    background_pool().clear();
    background_pool().waitForDone(wait_ms);
}

namespace detail {
void post_to_ui_thread(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // the application is gone: nobody is left to receive it
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
}  // namespace detail

}  // namespace zarem::ui
