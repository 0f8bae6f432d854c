#pragma once
// Requests for the automatic synchronisation worker. A local write asks for
// a run after 250 ms and returns at once; the worker debounces the requests
// and runs the sync. Until a worker is installed the requests are only
// counted, so writers can call this from any thread in every storage mode.
#include <chrono>
#include <cstdint>
#include <functional>

namespace zarem::cloud {

// The delay a local write asks for.
inline constexpr std::chrono::milliseconds kLocalWriteSyncDelay{250};

// Asks for a sync run after kLocalWriteSyncDelay. Never blocks, never fails.
void schedule_cloud_auto_sync();

// What carries a request out (the worker's own debounce); empty restores
// the default, which does nothing. Called on the requesting thread.
using AutoSyncScheduler = std::function<void(std::chrono::milliseconds delay)>;
void set_cloud_auto_sync_scheduler(AutoSyncScheduler scheduler);

// Requests made since the program started (tests read the difference).
std::uint64_t cloud_auto_sync_request_count();

}  // namespace zarem::cloud
