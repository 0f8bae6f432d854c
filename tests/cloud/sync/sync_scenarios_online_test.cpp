// The sync's scenarios, one table of them (sync_scenarios.h): every
// synchronised table × the clock of an installation off the server's × an
// edit of the row on one, two and three installations × another user's
// write of it before the first editor's run, between its read and its write,
// during its pull and after it.
// Every table goes through one scenario at once, on one project, so the
// product stays cheap; a clock and a count of editors is one ctest test.
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/cloud_double.h"
#include "support/test_support.h"
#include "sync_driver_client.h"
#include "sync_scenarios.h"
#include "synced_tables.h"

namespace zarem {
namespace {

using nlohmann::json;
using test::OtherWriteAt;
using test::Scenario;
using test::Table;

class SyncScenariosOnline : public ::testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(SyncScenariosOnline, EachEndsEqualEverywhereWithEveryEditSentOrTold) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    const std::vector<Table> tables = test::synced_tables();
    const auto [clock_at, editors] = GetParam();
    const test::ClockOff clock = test::scenario_clocks()[clock_at];
    const std::vector<Scenario> all = test::sync_scenarios(tables);

    // This ctest test's part of the table: every table's scenario of this
    // clock and this count of editors, at each moment.
    for (const test::ScenarioGroup& g : test::scenario_groups(all)) {
        if (g.clock.seconds != clock.seconds || g.installations != editors) continue;
        ASSERT_EQ(g.scenarios.size(), tables.size());
        const OtherWriteAt at = g.other_write_at;
        SCOPED_TRACE(g.name());

        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        test::ScenarioWorld world(*project, tables);
        ASSERT_TRUE(world.set_up(clock));

        // Every editor edits the version all hold, before any of them runs.
        for (int i = 0; i < editors; ++i) ASSERT_TRUE(world.edit(i));
        switch (at) {
            case OtherWriteAt::before_the_run:
                ASSERT_TRUE(world.other_write_now());
                ASSERT_TRUE(world.run(0));
                break;
            case OtherWriteAt::during_its_push:
            case OtherWriteAt::during_its_pull:
                ASSERT_TRUE(world.other_write_before_request(at == OtherWriteAt::during_its_push ? test::kMidPush
                                                                                                 : test::kMidPull));
                ASSERT_TRUE(world.run(0));
                ASSERT_TRUE(world.other_write_landed()) << "the run made no request the write waits for";
                break;
            case OtherWriteAt::after_its_pull:
                ASSERT_TRUE(world.run(0));
                ASSERT_TRUE(world.other_write_now());
                break;
        }
        for (int i = 1; i < test::ScenarioWorld::kInstallations; ++i) ASSERT_TRUE(world.run(i));
        ASSERT_TRUE(world.quiet());

        std::vector<json> dumps;
        for (int i = 0; i < test::ScenarioWorld::kInstallations; ++i) dumps.push_back(test::driver_dump(world.folder(i)));
        for (const Scenario& s : g.scenarios) {
            const Table& t = *s.table;
            world.expect_sound_end(s, dumps);
            if (!t.yields) continue;
            // Every editor edited the first version, and the other user's
            // write came after the first editor's (or before all of them):
            // it stays, the first editor's edit went up unless the write was
            // there before it, and each later editor is told. Between the
            // first run's read and its write, which of the two comes first
            // depends on the table's place in the run: the end says enough.
            EXPECT_EQ(world.cloud_value(t), test::other_value(t)) << s.name() << ": the other user's write lost";
            if (at == OtherWriteAt::during_its_pull || at == OtherWriteAt::after_its_pull) {
                EXPECT_TRUE(world.seen_on_cloud(t).contains(test::edit_value(t, 0)))
                    << s.name() << ": the first editor's edit never went up";
            }
            if (at == OtherWriteAt::before_the_run) {
                EXPECT_TRUE(world.was_told(t, 0)) << s.name() << ": the first editor not told: " << world.told(0);
            }
            for (int i = 1; i < editors; ++i)
                EXPECT_TRUE(world.was_told(t, i))
                    << s.name() << ": " << test::kEditorLetters[i] << " not told: " << world.told(i);
        }
    }
}

std::string scenario_param_name(const ::testing::TestParamInfo<std::tuple<std::size_t, int>>& info) {
    const auto [clock_at, editors] = info.param;
    static const char* clocks[] = {"Behind2h", "Behind10s", "OnTime", "Ahead120s"};
    return std::string(clocks[clock_at]) + "_" + std::to_string(editors) + "Editors";
}

INSTANTIATE_TEST_SUITE_P(ClocksAndEditors, SyncScenariosOnline,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 4), ::testing::Range(1, 4)),
                         scenario_param_name);

TEST(SyncScenariosOnline, TheTableCoversEverySynchronisedTableClockEditorCountAndMoment) {
    const std::vector<Table> tables = test::synced_tables();
    const std::vector<Scenario> all = test::sync_scenarios(tables);
    EXPECT_EQ(all.size(), tables.size() * test::scenario_clocks().size() * 3 * std::size(test::kOtherWriteMoments));
    EXPECT_EQ(test::scenario_clocks().size(), 4u) << "the parameters above name four clocks";
    const auto groups = test::scenario_groups(all);
    EXPECT_EQ(groups.size(), test::scenario_clocks().size() * 3 * std::size(test::kOtherWriteMoments));
    for (const test::ScenarioGroup& g : groups) EXPECT_EQ(g.scenarios.size(), tables.size()) << g.name();
}

}  // namespace
}  // namespace zarem
