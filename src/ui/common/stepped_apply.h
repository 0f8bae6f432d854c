#pragma once
// A finished load's result applied to a view in slices: every turn of the
// event loop spends at most the budget (16 ms, one frame) on it, so the
// window keeps painting and answering clicks while a large result goes in.
// The steps run in order; a step is called again, on a later turn, while it
// says more remains. A new `start` drops the steps still pending (their
// result is superseded). Whatever the apply replaced is handed to `retire`
// and freed on the pool once the apply ends or is dropped: destroying a
// hundred thousand loaded rows on the UI thread was itself a long stall.
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/common/background_task.h"

namespace zarem::ui {

inline constexpr std::chrono::milliseconds kApplyBudget{16};

class SteppedApply {
public:
    // Does part of its work, checking `deadline` between small units, and
    // returns true while more remains.
    using Step = std::function<bool(const QDeadlineTimer& deadline)>;

    // Steps run on `context`'s thread and only while it lives.
    explicit SteppedApply(QObject* context, std::chrono::milliseconds budget = kApplyBudget);
    SteppedApply(const SteppedApply&) = delete;
    SteppedApply& operator=(const SteppedApply&) = delete;
    ~SteppedApply();

    // Drops what is pending and begins `steps`: the first slice runs now.
    void start(std::vector<Step> steps);
    // Drops what is pending; what was retired goes to the pool.
    void cancel();
    bool running() const { return state_ && !state_->cancelled && state_->next < state_->steps.size(); }
    // Turns of the event loop the last apply has taken so far (for tests).
    int turns() const { return state_ ? state_->turns : 0; }

    // Keeps `value` until the running apply ends, then frees it on the pool
    // (at once when no apply runs).
    template <class T>
    void retire(T&& value) {
        auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
        if (!running()) {
            release_off_ui_thread(std::move(held));
            return;
        }
        state_->retired.push_back(std::move(held));
    }

private:
    struct State {
        std::vector<Step> steps;
        std::size_t next = 0;
        int turns = 0;
        bool in_step = false;    // a step runs: what it holds is freed after it returns
        bool cancelled = false;  // dropped while a step ran
        std::vector<std::shared_ptr<void>> retired;
    };
    static void run_slice(QPointer<QObject> context, std::shared_ptr<State> state, std::chrono::milliseconds budget);
    static void finish(State& state);

    QPointer<QObject> context_;
    std::chrono::milliseconds budget_;
    std::shared_ptr<State> state_;
};

// A step running `apply(begin, end)` over [0, count) in batches of `batch`,
// as many batches as the turn's budget allows (at least one per turn).
SteppedApply::Step batched_step(std::size_t count, std::size_t batch,
                                std::function<void(std::size_t begin, std::size_t end)> apply);
// A step that runs `fn` once.
SteppedApply::Step single_step(std::function<void()> fn);

}  // namespace zarem::ui
