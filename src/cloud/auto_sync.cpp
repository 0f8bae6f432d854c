#include "cloud/auto_sync.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace zarem::cloud {
namespace {

std::atomic<std::uint64_t> g_requests{0};
std::mutex g_scheduler_mutex;
// Shared so that a request in flight keeps its scheduler alive while a new
// one is installed.
std::shared_ptr<const AutoSyncScheduler> g_scheduler;

}  // namespace

void schedule_cloud_auto_sync() {
    g_requests.fetch_add(1, std::memory_order_relaxed);
    std::shared_ptr<const AutoSyncScheduler> scheduler;
    {
        std::lock_guard lock(g_scheduler_mutex);
        scheduler = g_scheduler;
    }
    if (scheduler && *scheduler) (*scheduler)(kLocalWriteSyncDelay);
}

void set_cloud_auto_sync_scheduler(AutoSyncScheduler scheduler) {
    std::lock_guard lock(g_scheduler_mutex);
    if (scheduler)
        g_scheduler = std::make_shared<const AutoSyncScheduler>(std::move(scheduler));
    else
        g_scheduler.reset();
}

std::uint64_t cloud_auto_sync_request_count() { return g_requests.load(std::memory_order_relaxed); }

}  // namespace zarem::cloud
