#pragma once
// One database tool (backup, restore, merge, optimise) at a time in the
// whole process, and no switch of the attached file while one runs: the
// sign-in and sign-up tasks switch files themselves, outside the settings
// screen's busy flag.
#include <atomic>

namespace zarem::db {

inline constexpr const char* kDatabaseToolRunningMessage =
    "Cài đặt đang xử lý tác vụ cơ sở dữ liệu — vui lòng đợi hoàn tất trước khi chuyển chế độ.";

namespace detail {
inline std::atomic<bool> g_database_tool_running{false};
}

inline bool database_tool_running() { return detail::g_database_tool_running.load(); }

class DatabaseToolGuard {
public:
    // Takes the guard when it is free; `held()` says whether it did.
    DatabaseToolGuard() {
        bool expected = false;
        held_ = detail::g_database_tool_running.compare_exchange_strong(expected, true);
    }
    ~DatabaseToolGuard() {
        if (held_) detail::g_database_tool_running.store(false);
    }
    DatabaseToolGuard(const DatabaseToolGuard&) = delete;
    DatabaseToolGuard& operator=(const DatabaseToolGuard&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

}  // namespace zarem::db
