#pragma once
// Freeing 100,000 loaded rows takes tens of milliseconds; a list replaced on
// the UI thread hands its old rows to the pool to be freed there.
#include <memory>
#include <utility>

#include "ui/common/background_task.h"

namespace zarem::ui::quote_builder {

template <class T>
void release_off_ui_thread(T&& value) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    background_pool().start([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace zarem::ui::quote_builder
