/*
 * Chains two background jobs for one load: the completion handler of the first queues the second
 * and moves the first step's result into it. Both jobs share one read-only request, and each works
 * on a copy whose database is swapped for the reader it was given. The steps are plain replaceable
 * functions, so the chain itself holds no query.
 */
#include "ui/dashboard/dashboard_load_task.h"

#include <memory>
#include <utility>

#include "db/reader_pool.h"
#include "ui/common/background_task.h"

namespace zarem::ui::dashboard {

DashboardLoadSteps default_dashboard_load_steps() {
    DashboardLoadSteps s;
    s.first = [](const b2b::DashboardLoadRequest& r) { return b2b::load_dashboard_first_step(r); };
    s.second = [](const b2b::DashboardLoadRequest& r, b2b::DashboardFirstStep first) {
        return b2b::load_dashboard_second_step(r, std::move(first));
    };
    return s;
}

void run_dashboard_load(QObject* owner, b2b::DashboardLoadRequest request, std::uint64_t generation,
                        DashboardDeliver deliver, std::function<bool(std::uint64_t)> still_wanted,
                        DashboardLoadSteps steps) {
    // The jobs and the handler between them run after this call has returned, so they share
    // ownership of the request.
    auto shared_request = std::make_shared<const b2b::DashboardLoadRequest>(std::move(request));
    auto first = steps.first;
    run_in_background(
        owner,
        [shared_request, first] {
            // Each step reads on a reader of its own: the figures of a large
            // file take seconds, during which no write or other view waits.
            return db::read_on_reader(shared_request->database, [&](const db::SharedDatabase& reader) {
                b2b::DashboardLoadRequest on_reader = *shared_request;
                on_reader.database = reader;
                return first(on_reader);
            });
        },
        [shared_request, generation, deliver = std::move(deliver), still_wanted = std::move(still_wanted),
         second = steps.second](QObject& target, Result<b2b::DashboardFirstStep> outcome) mutable {
            // A failed first step ends the load with this single delivery, since the second step
            // needs its result.
            if (!outcome) {
                deliver(generation, std::unexpected(std::move(outcome).error()));
                return;
            }
            // Copied, not moved: the whole first-step result, data included, goes into the second
            // job below.
            deliver(generation, outcome->data);
            // An empty still_wanted lets the second step run in any case.
            if (still_wanted && !still_wanted(generation)) return;
            run_in_background(
                &target,
                [shared_request, second, step = std::move(*outcome)]() mutable {
                    return db::read_on_reader(shared_request->database, [&](const db::SharedDatabase& reader) {
                        b2b::DashboardLoadRequest on_reader = *shared_request;
                        on_reader.database = reader;
                        return second(on_reader, std::move(step));
                    });
                },
                [generation, deliver](QObject&, Result<b2b::DashboardData> done) {
                    deliver(generation, std::move(done));
                });
        });
}

}  // namespace zarem::ui::dashboard
