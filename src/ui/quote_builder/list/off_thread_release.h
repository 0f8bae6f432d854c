#pragma once
// The list panels' name for ui::release_off_ui_thread (ui/common/background_task.h).
#include "ui/common/background_task.h"

namespace zarem::ui::quote_builder {

using ui::release_off_ui_thread;

}  // namespace zarem::ui::quote_builder
