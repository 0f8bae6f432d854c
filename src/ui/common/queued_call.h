#pragma once
// One call run after the current event, however often it is asked for
// meanwhile: a view's redraw after each change of its state, so a click
// handler never sees its own widgets change under it and a burst of changes
// draws once. A call asked for while the owner goes is never made.
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace zarem::ui {

class QueuedCall {
public:
    // Kept by `owner` (a member of it), so it never outlives the owner.
    QueuedCall(QObject* owner, std::function<void()> call) : owner_(owner), call_(std::move(call)) {}
    QueuedCall(const QueuedCall&) = delete;
    QueuedCall& operator=(const QueuedCall&) = delete;

    void request() {
        if (pending_ || !owner_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_.data(),
            [this] {
                pending_ = false;
                if (call_) call_();
            },
            Qt::QueuedConnection);
    }
    bool pending() const { return pending_; }

private:
    QPointer<QObject> owner_;
    std::function<void()> call_;
    bool pending_ = false;
};

}  // namespace zarem::ui
