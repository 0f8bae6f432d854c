#pragma once
// What the dialogs' tasks do around their database handler: the Online guard
// with the session read when the task runs (never the one the dialog saw at
// opening), and the labels the guard names the action by.
#include <string_view>

#include "cloud/session.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

inline constexpr const char* kDispatchRequestActionLabel = "gửi yêu cầu xuất kho";
inline constexpr const char* kEditSoHeaderActionLabel = "cập nhật thông tin đơn hàng";

// The stored session, once the guard let the write through: Offline always,
// Online only with a signed-in user.
Result<cloud::CloudSession> session_for_local_write(std::string_view action_label);

}  // namespace zarem::ui::quote_builder
