#pragma once
// Pure CPU work over a long list, split into a few runs on threads of their
// own. The threads are not the pool's: the loads that call this already run on
// the pool, and a pool task waiting for queued pool tasks could wait forever.
#include <algorithm>
#include <cstddef>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace zarem {

// How many runs `for_each_chunk` makes of `count` items: one per `min_chunk`
// items, at most four, and never more than the machine has cores.
inline std::size_t chunk_count_for(std::size_t count, std::size_t min_chunk) {
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    const std::size_t by_size = min_chunk == 0 ? count : count / min_chunk;
    return std::max<std::size_t>(std::min<std::size_t>({by_size, cores, 4}), 1);
}

// Calls `work(begin, end)` once per run of [0, count), in order of position:
// the first run on the calling thread, the others beside it; where no thread
// can be had a run goes on the calling thread. Returns when every run is
// done; the runs must write to disjoint places.
template <class Work>
void for_each_chunk(std::size_t count, std::size_t min_chunk, Work&& work) {
    if (count == 0) return;
    const std::size_t chunks = chunk_count_for(count, min_chunk);
    if (chunks == 1) {
        work(std::size_t{0}, count);
        return;
    }
    const auto bound = [count, chunks](std::size_t k) { return count / chunks * k + std::min(k, count % chunks); };
    std::vector<std::future<void>> others;
    others.reserve(chunks - 1);
    for (std::size_t k = 1; k < chunks; ++k) {
        auto run = [&work, begin = bound(k), end = bound(k + 1)] { work(begin, end); };
        try {
            others.push_back(std::async(std::launch::async, run));
        } catch (const std::system_error&) {
            others.push_back(std::async(std::launch::deferred, run));
        }
    }
    work(std::size_t{0}, bound(1));
    for (auto& f : others) f.get();
}

}  // namespace zarem
