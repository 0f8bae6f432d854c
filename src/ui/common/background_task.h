#pragma once
// Background work for the views. `run_in_background` runs a closure on the
// program's thread pool and hands its result back on the UI thread to the
// owner, through a QPointer: an owner destroyed meanwhile simply receives
// nothing. `LoadGeneration` makes loads last-writer-wins: every request takes
// a new number, and a result is applied only while its number is still the
// newest, whatever order the tasks finish in.
//
// A fault that escapes the closure (an exception) is logged as a PANIC at
// this boundary; a closure returning Result<T> then delivers an error instead,
// any other closure delivers nothing.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "db/reader_pool.h"
#include "models/result.h"
#include "ui/app/crash_log.h"

namespace zarem::ui {

inline constexpr const char* kBackgroundFaultMessage = "Lỗi không mong đợi khi xử lý nền";

// The pool every background task runs on. Stopped and drained when the
// application quits (see `shutdown_background_pool`).
QThreadPool& background_pool();
// Drops queued tasks and waits up to `wait_ms` for running ones.
void shutdown_background_pool(int wait_ms = 5000);

// A newer request also stops the older one's work: readers lent to work
// wrapped by `cancellable` (db/reader_pool.h) stop at their next step once a
// newer number is taken, so a superseded load neither runs on nor holds a
// reader that the newest one needs.
class LoadGeneration {
public:
    LoadGeneration() = default;
    LoadGeneration(const LoadGeneration&) = delete;
    LoadGeneration& operator=(const LoadGeneration&) = delete;
    // Starts a request: the returned number is the newest from now on.
    std::uint64_t begin() {
        if (cancellation_) cancellation_->cancel();
        cancellation_ = std::make_shared<db::LoadCancellation>();
        return ++value_;
    }
    bool is_current(std::uint64_t generation) const { return generation == value_; }
    std::uint64_t value() const { return value_; }

    // `work` made to stop when a request newer than the current one begins.
    template <class Work>
    auto cancellable(Work work) const {
        return [cancellation = cancellation_, work = std::move(work)]() mutable {
            db::LoadCancellationScope scope(cancellation);
            return work();
        };
    }

private:
    std::uint64_t value_ = 0;  // read and written on the UI thread only
    db::LoadCancellationHandle cancellation_;
};

namespace detail {
template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// Runs `fn` on the UI thread (the application object's thread).
void post_to_ui_thread(std::function<void()> fn);

template <class Work>
auto run_guarded(Work& work, bool& faulted) {
    using R = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<R>) {
        try {
            work();
        } catch (...) {
            faulted = true;
            app::log_panic(std::current_exception());
        }
        return 0;
    } else if constexpr (is_expected<R>::value) {
        try {
            return R(work());
        } catch (...) {
            app::log_panic(std::current_exception());
            return R(std::unexpected(Error(kBackgroundFaultMessage)));
        }
    } else {
        try {
            return std::optional<R>(work());
        } catch (...) {
            faulted = true;
            app::log_panic(std::current_exception());
            return std::optional<R>();
        }
    }
}
}  // namespace detail

// Freeing 100,000 loaded rows takes tens of milliseconds: a value replaced
// or dropped on the UI thread is handed to the pool to be freed there.
template <class T>
void release_off_ui_thread(T&& value) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    background_pool().start([held = std::move(held)]() mutable { held.reset(); });
}

// Runs `work()` on the pool; then, on the UI thread and only while `owner`
// lives, `apply(*owner, result)` (or `apply(*owner)` for void work).
template <class Owner, class Work, class Apply>
void run_in_background(Owner* owner, Work work, Apply apply) {
    static_assert(std::is_base_of_v<QObject, Owner>, "the owner must be a QObject");
    using R = std::invoke_result_t<Work&>;
    struct Task {
        Work work;
        Apply apply;
    };
    // Shared so that move-only closures and results survive std::function's
    // copy requirement.
    auto task = std::make_shared<Task>(Task{std::move(work), std::move(apply)});
    QPointer<Owner> guard(owner);
    background_pool().start([guard, task]() {
        bool faulted = false;
        auto outcome = std::make_shared<decltype(detail::run_guarded(task->work, faulted))>(
            detail::run_guarded(task->work, faulted));
        if (faulted) return;
        detail::post_to_ui_thread([guard, task, outcome]() mutable {
            Owner* target = guard.data();
            if (target) {
                if constexpr (std::is_void_v<R>) {
                    task->apply(*target);
                } else if constexpr (detail::is_expected<R>::value) {
                    task->apply(*target, std::move(*outcome));
                } else {
                    task->apply(*target, std::move(**outcome));
                }
            }
            // What the apply left (all of a result it dropped as stale, or
            // as addressed to an owner that is gone) is freed on the pool.
            release_off_ui_thread(std::move(outcome));
        });
    });
}

// As run_in_background, for a load of `owner` whose generation counter is the
// member `generation`: the request takes a new number, the older request's
// reads stop, and `apply` runs only while that number is still the newest.
// Returns the number taken.
template <class Owner, class Work, class Apply>
std::uint64_t run_latest_load(Owner* owner, LoadGeneration Owner::*generation, Work work,
                              Apply apply) {
    const std::uint64_t mine = (owner->*generation).begin();
    run_in_background(owner, (owner->*generation).cancellable(std::move(work)),
                      [generation, mine, apply = std::move(apply)](Owner& target, auto&&... result) mutable {
                          if (!(target.*generation).is_current(mine)) return;
                          apply(target, std::forward<decltype(result)>(result)...);
                      });
    return mine;
}

}  // namespace zarem::ui
