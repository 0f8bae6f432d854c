#pragma once
// The sync's scenarios as one table: every synchronised table × a clock of
// the installation off the server's × edits of one row on one, two or three
// installations × another user's write of that row placed before the first
// editor's run, between its read and its write, during its pull or after
// it. Each ends equal everywhere, with every edit either having reached the
// cloud or been named to its user.
//
// A scenario is checked by what the cloud held: a sampler the double runs
// before every request keeps each table's value then, so an edit that went
// up and was later overwritten by a newer save still counts as sent, while
// one that never went up and was not told is a silent loss.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "sync_driver_client.h"
#include "synced_tables.h"

namespace zarem::test {

struct ClockOff {
    const char* name;
    long long seconds;
};

inline const std::vector<ClockOff>& scenario_clocks() {
    static const std::vector<ClockOff> clocks = {
        {"clock 2 h behind", -7200}, {"clock 10 s behind", -10}, {"clock on time", 0}, {"clock 120 s ahead", 120}};
    return clocks;
}

// Where another user's write of the row lands, against the first editor's
// run: on the server before the run starts; during its pushes, between
// their read of the cloud's rows and their writes; between the run's pull
// requests (the tables pulled first have been read, those pulled later have
// not); after the run has pulled and ended.
enum class OtherWriteAt { before_the_run, during_its_push, during_its_pull, after_its_pull };
constexpr OtherWriteAt kOtherWriteMoments[] = {OtherWriteAt::before_the_run, OtherWriteAt::during_its_push,
                                               OtherWriteAt::during_its_pull, OtherWriteAt::after_its_pull};

inline const char* moment_name(OtherWriteAt at) {
    switch (at) {
        case OtherWriteAt::before_the_run: return "another user's write before the run";
        case OtherWriteAt::during_its_push: return "another user's write between the run's read and its write";
        case OtherWriteAt::during_its_pull: return "another user's write during the run's pull";
        case OtherWriteAt::after_its_pull: return "another user's write after the run's pull";
    }
    return "?";
}

// A request in the middle of the run's pull: its pushes are done (they read
// the customers and the settings they merge), the catalog and the
// quotations have been read; the suppliers and every document have not.
struct RequestPoint {
    const char* method;
    const char* path;
    const char* query;
};
constexpr RequestPoint kMidPull = {"GET", "/rest/v1/suppliers", "pull_mark="};
// The customers' write: the settings have been written, the customers read
// and not yet written, the other tables not yet read.
constexpr RequestPoint kMidPush = {"PATCH", "/rest/v1/customers", nullptr};

struct Scenario {
    const Table* table;
    ClockOff clock;
    int installations;  // how many of the three edit the row
    OtherWriteAt other_write_at;

    std::string name() const {
        return fmt::format("{}, {}, edits on {} installation{}, {}", table->name, clock.name, installations,
                           installations == 1 ? "" : "s", moment_name(other_write_at));
    }
};

// The whole product, from the program's own list of synchronised tables, so
// a table added there is covered here too.
inline std::vector<Scenario> sync_scenarios(const std::vector<Table>& tables) {
    std::vector<Scenario> out;
    for (const Table& t : tables)
        for (const ClockOff& c : scenario_clocks())
            for (int n = 1; n <= 3; ++n)
                for (OtherWriteAt at : kOtherWriteMoments) out.push_back({&t, c, n, at});
    return out;
}

// The scenarios one run of the world checks at once: every table's of one
// clock, one count of editors and one moment.
struct ScenarioGroup {
    ClockOff clock;
    int installations;
    OtherWriteAt other_write_at;
    std::vector<Scenario> scenarios;

    std::string name() const {
        return fmt::format("{}, edits on {} installation{}, {}", clock.name, installations,
                           installations == 1 ? "" : "s", moment_name(other_write_at));
    }
};

inline std::vector<ScenarioGroup> scenario_groups(const std::vector<Scenario>& all) {
    std::vector<ScenarioGroup> out;
    for (const Scenario& s : all) {
        auto same = [&](const ScenarioGroup& g) {
            return g.clock.seconds == s.clock.seconds && g.installations == s.installations &&
                   g.other_write_at == s.other_write_at;
        };
        auto g = std::find_if(out.begin(), out.end(), same);
        if (g == out.end()) {
            out.push_back({s.clock, s.installations, s.other_write_at, {}});
            g = out.end() - 1;
        }
        g->scenarios.push_back(s);
    }
    return out;
}

// The three installations of a scenario: two Admins and a Manager, each a
// user of his own, so that what one is told is his alone.
constexpr const char* kEditorNames[] = {"An", "Minh", "Bảo"};
constexpr const char* kEditorLetters[] = {"A", "M", "B"};

inline std::string edit_value(const Table& t, int who) {
    return value_for(t, fmt::format("{} sửa", kEditorLetters[who]).c_str(), std::to_string(250000 + 10000 * who).c_str());
}
inline std::string other_value(const Table& t) { return value_for(t, "người khác sửa", "290000"); }

// One project of the double with three installations signed in, every
// table's row made on the first and taken by the others, and the sampler
// of what the cloud holds before each request.
class ScenarioWorld {
public:
    static constexpr int kInstallations = 3;

    ScenarioWorld(const CloudProject& project, const std::vector<Table>& tables) : project_(project), tables_(tables) {}

    // Sets up; false (with a failure) when any step failed. The clock off
    // is that of the first and the third installation; the second keeps the
    // server's time, so that every pair of editors has one of each.
    bool set_up(const ClockOff& clock) {
        auto inst = Installations::signed_in(project_,
                                             {seed_user("admin@zarem.test", UserRole::Admin, kEditorNames[0]),
                                              seed_user("manager@zarem.test", UserRole::Manager, kEditorNames[1]),
                                              seed_user("admin2@zarem.test", UserRole::Admin, kEditorNames[2])},
                                             {kEditorNames[0], kEditorNames[1], kEditorNames[2]});
        if (!inst) {
            ADD_FAILURE() << inst.error().full_text();
            return false;
        }
        inst_ = std::make_unique<Installations>(std::move(*inst));
        for (int i : {0, 2}) std::ofstream((*inst_)[i] / "clock_offset_seconds") << clock.seconds;
        for (const Table& t : tables_) {
            driver_seed((*inst_)[0], t.seed);
            if (::testing::Test::HasFatalFailure()) return false;
        }
        for (int i = 0; i < kInstallations; ++i)
            if (!run(i)) return false;
        auto made = project_.sql("CREATE SCHEMA IF NOT EXISTS audit; CREATE TABLE audit.seen (t text, v text)");
        if (!made) {
            ADD_FAILURE() << made.error().full_text();
            return false;
        }
        for (const Table& t : tables_) {
            auto hooked = project_.hook(
                "POST", "when",
                json{{"sql", fmt::format("INSERT INTO audit.seen (t, v) SELECT $1, q.v::text FROM ({}) q", t.cloud_sql)},
                     {"params", json::array({t.name})},
                     {"times", 1000000}});
            if (!hooked || hooked->status != 200) {
                ADD_FAILURE() << "the sampler of " << t.name << " was refused";
                return false;
            }
        }
        told_.assign(kInstallations, std::string());
        return true;
    }

    const std::filesystem::path& folder(int who) const { return (*inst_)[who]; }

    // One run of installation `who`; what it told its user is kept.
    bool run(int who) {
        const DriverRun r = run_sync_driver(folder(who), "sync");
        if (r.status != 0) {
            ADD_FAILURE() << kEditorLetters[who] << " sync failed: " << r.out;
            return false;
        }
        if (!told_.empty()) {
            const json out = json::parse(r.out, nullptr, false);
            if (out.is_object())
                for (const char* key : {"unkept_edits", "unkept_customer_edits"})
                    if (out.contains(key)) told_[who] += out[key].dump();
        }
        return true;
    }

    // Every table's edit by `who`, in one save where their keys differ.
    bool edit(int who) {
        json all = json::object();
        for (const Table& t : tables_) {
            const json one = t.edit(edit_value(t, who));
            for (const auto& part : one.items()) {
                if (all.contains(part.key())) {
                    ADD_FAILURE() << t.name << ": two tables' edits under " << part.key();
                    return false;
                }
                all[part.key()] = part.value();
            }
        }
        driver_seed(folder(who), all);
        return !::testing::Test::HasFatalFailure();
    }

    // Another user's write of every table's row, on the server now.
    bool other_write_now() {
        for (const Table& t : tables_) {
            auto done = project_.sql(t.cloud_write_sql, json::array({other_value(t)}));
            if (!done) {
                ADD_FAILURE() << t.name << ": " << done.error().full_text();
                return false;
            }
        }
        return true;
    }

    // Another user's write of every table's row just before the `nth`
    // request of `point` (any request where a part of it is null), and a
    // mark that it landed.
    bool other_write_before_request(const RequestPoint& point, int nth = 1) {
        json match = json::object();
        if (point.method) match["method"] = point.method;
        if (point.path) match["path_prefix"] = point.path;
        if (point.query) match["query_contains"] = point.query;
        if (nth > 1) match["nth"] = nth;
        for (const Table& t : tables_) {
            auto hooked = project_.hook(
                "POST", "when", json{{"match", match}, {"sql", t.cloud_write_sql}, {"params", json::array({other_value(t)})}});
            if (!hooked || hooked->status != 200) {
                ADD_FAILURE() << "the write of " << t.name << " was refused";
                return false;
            }
        }
        auto marked = project_.hook("POST", "when",
                                    json{{"match", match}, {"sql", "INSERT INTO audit.seen (t, v) VALUES ('(written)', '')"}});
        return marked && marked->status == 200;
    }

    bool other_write_landed() const {
        auto rows = project_.sql("SELECT count(*)::int AS n FROM audit.seen WHERE t = '(written)'");
        return rows && !rows->empty() && (*rows)[0]["n"].get<int>() > 0;
    }

    // Two rounds of every installation with nothing new.
    bool quiet() {
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < kInstallations; ++i)
                if (!run(i)) return false;
        return true;
    }

    std::string cloud_value(const Table& t) const {
        auto rows = project_.sql(t.cloud_sql);
        if (!rows || rows->empty()) return "(no row)";
        return text_of((*rows)[0]["v"]);
    }
    std::set<std::string> seen_on_cloud(const Table& t) const {
        std::set<std::string> out;
        auto rows = project_.sql("SELECT DISTINCT v FROM audit.seen WHERE t = $1", json::array({t.name}));
        if (rows)
            for (const auto& r : *rows) out.insert(text_of(r["v"]));
        out.insert(cloud_value(t));
        return out;
    }
    const std::string& told(int who) const { return told_[who]; }

    // The end every scenario must reach, for `s` (its table, its editors):
    // the cloud and every installation hold one value, and each editor's
    // value either reached the cloud or was named to its user (by the
    // record's name, and by the field where the table's notice lists them).
    void expect_sound_end(const Scenario& s, const std::vector<json>& dumps) const {
        const Table& t = *s.table;
        const std::string v = cloud_value(t);
        for (int i = 0; i < kInstallations; ++i)
            EXPECT_EQ(t.local(dumps[i]), v) << s.name() << ": " << kEditorLetters[i] << " differs from the cloud";
        const std::set<std::string> seen = seen_on_cloud(t);
        for (int i = 0; i < s.installations; ++i) {
            const std::string mine = edit_value(t, i);
            if (seen.contains(mine)) continue;
            EXPECT_TRUE(was_told(t, i)) << s.name() << ": " << kEditorLetters[i] << "'s edit " << mine
                                        << " never reached the cloud and its user was not told: " << told(i);
        }
    }

    bool was_told(const Table& t, int who) const {
        const std::string& notices = told(who);
        if (notices.find(t.told) == std::string::npos) return false;
        return !t.told_field || notices.find(t.told_field) != std::string::npos;
    }

private:
    const CloudProject& project_;
    const std::vector<Table>& tables_;
    std::unique_ptr<Installations> inst_;
    std::vector<std::string> told_;
};

}  // namespace zarem::test
