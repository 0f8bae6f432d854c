#include "ui/common/stepped_apply.h"

#include <QTimer>

#include <algorithm>

namespace zarem::ui {

SteppedApply::SteppedApply(QObject* context, std::chrono::milliseconds budget) : context_(context), budget_(budget) {}

SteppedApply::~SteppedApply() { cancel(); }

void SteppedApply::finish(State& state) {
    state.next = state.steps.size();
    // The steps' captures may hold parts of the result too.
    release_off_ui_thread(std::pair(std::move(state.steps), std::move(state.retired)));
    state.steps.clear();
    state.retired.clear();
}

void SteppedApply::cancel() {
    if (!state_) return;
    // A step that starts a newer apply is still running: its slice frees it.
    if (state_->in_step)
        state_->cancelled = true;
    else
        finish(*state_);
    state_.reset();
}

void SteppedApply::start(std::vector<Step> steps) {
    cancel();
    state_ = std::make_shared<State>();
    state_->steps = std::move(steps);
    run_slice(context_, state_, budget_);
}

void SteppedApply::run_slice(QPointer<QObject> context, std::shared_ptr<State> state,
                             std::chrono::milliseconds budget) {
    // Dropped by a newer start, or its owner is gone.
    if (!context || state->cancelled || state->next >= state->steps.size()) return;
    ++state->turns;
    const QDeadlineTimer deadline(budget);
    while (state->next < state->steps.size()) {
        state->in_step = true;
        const bool more = state->steps[state->next](deadline);
        state->in_step = false;
        if (state->cancelled) {
            finish(*state);
            return;
        }
        if (!more) {
            // A finished step's captures go now, not with the last one.
            release_off_ui_thread(std::exchange(state->steps[state->next], Step{}));
            ++state->next;
        }
        if (deadline.hasExpired()) break;
    }
    if (state->next >= state->steps.size()) {
        finish(*state);
        return;
    }
    // The rest on a later turn, after the paints and input already queued.
    QTimer::singleShot(0, context.data(), [context, state, budget] { run_slice(context, state, budget); });
}

SteppedApply::Step batched_step(std::size_t count, std::size_t batch,
                                std::function<void(std::size_t, std::size_t)> apply) {
    batch = std::max<std::size_t>(batch, 1);
    return [count, batch, apply = std::move(apply), at = std::size_t{0}](const QDeadlineTimer& deadline) mutable {
        do {
            const std::size_t end = std::min(count, at + batch);
            if (at < end) apply(at, end);
            at = end;
        } while (at < count && !deadline.hasExpired());
        return at < count;
    };
}

SteppedApply::Step single_step(std::function<void()> fn) {
    return [fn = std::move(fn)](const QDeadlineTimer&) {
        fn();
        return false;
    };
}

}  // namespace zarem::ui
