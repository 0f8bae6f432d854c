/*
 * Splits ranges of positions into chunks and checks the half-open runs [begin, end) that the
 * callback receives. The runs are collected, sorted and compared with their neighbours, which
 * shows any gap or overlap, and their number is held against `chunk_count_for` for the same input.
 */
#include "utils/parallel_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace zarem {
namespace {

// Every position is handed to exactly one run, the runs are contiguous and
// there are as many as `chunk_count_for` says.
TEST(ParallelChunks, RunsCoverEveryPositionOnce) {
    struct Case {
        std::size_t count, min_chunk;
    };
    for (const Case c : {Case{0, 10}, Case{1, 10}, Case{9, 10}, Case{10, 1}, Case{100000, 8192}, Case{7, 0},
                         Case{5, 1}, Case{4099, 1024}}) {
        std::mutex m;
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        std::vector<int> seen(c.count, 0);
        for_each_chunk(c.count, c.min_chunk, [&](std::size_t begin, std::size_t end) {
            // `seen` needs no lock, since runs that do not overlap touch different elements.
            // `runs` grows as a whole, so appending to it is guarded.
            for (std::size_t i = begin; i < end; ++i) ++seen[i];
            const std::lock_guard lock(m);
            runs.emplace_back(begin, end);
        });
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; })) << c.count;
        if (c.count == 0) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        EXPECT_EQ(runs.size(), chunk_count_for(c.count, c.min_chunk)) << c.count << "/" << c.min_chunk;
        // Runs may be recorded in any order; sorting by their begin puts neighbours side by side
        // for the checks below.
        std::sort(runs.begin(), runs.end());
        EXPECT_EQ(runs.front().first, 0u);
        EXPECT_EQ(runs.back().second, c.count);
        for (std::size_t k = 1; k < runs.size(); ++k) EXPECT_EQ(runs[k].first, runs[k - 1].second);
        for (const auto& [begin, end] : runs) EXPECT_LT(begin, end);
    }
    EXPECT_EQ(chunk_count_for(100, 1000), 1u);
    EXPECT_LE(chunk_count_for(1000000, 1), 4u);
}

}  // namespace
}  // namespace zarem
