/*
 * Keeps one process-wide callback behind a mutex; the notifier copies it under the lock and calls
 * the copy after unlocking, so a listener may replace itself without deadlock.
 */
#include "db/write_listener.h"

#include <mutex>

namespace zarem::db {

namespace {
std::mutex& listener_mutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& listener() {
    static std::function<void()> l;
    return l;
}
}  // namespace

void set_write_commit_listener(std::function<void()> l) {
    std::lock_guard lock(listener_mutex());
    listener() = std::move(l);
}

void notify_write_committed() {
    std::function<void()> l;
    {
        std::lock_guard lock(listener_mutex());
        l = listener();
    }
    if (l) l();
}

}  // namespace zarem::db
