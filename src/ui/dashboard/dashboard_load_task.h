#pragma once
// The dashboard's background load: both steps run on the thread pool, and
// each hands its outcome back on the UI thread with the generation the load
// was started with. The first hand-back carries the period figures and the
// lists (the summaries' six figures marked pending), the second the
// completed data. Nothing is handed back once the owner is gone, and the
// second step is not even started when `still_wanted` says a newer load
// has replaced this one.
#include <QObject>

#include <cstdint>
#include <functional>

#include "db/b2b_ops/dashboard_load.h"

namespace zarem::ui::dashboard {

using DashboardDeliver = std::function<void(std::uint64_t generation, Result<b2b::DashboardData> outcome)>;

struct DashboardLoadSteps {
    std::function<Result<b2b::DashboardFirstStep>(const b2b::DashboardLoadRequest&)> first;
    std::function<Result<b2b::DashboardData>(const b2b::DashboardLoadRequest&, b2b::DashboardFirstStep)> second;
};
// The steps over the request's database.
DashboardLoadSteps default_dashboard_load_steps();

void run_dashboard_load(QObject* owner, b2b::DashboardLoadRequest request, std::uint64_t generation,
                        DashboardDeliver deliver, std::function<bool(std::uint64_t)> still_wanted = {},
                        DashboardLoadSteps steps = default_dashboard_load_steps());

}  // namespace zarem::ui::dashboard
