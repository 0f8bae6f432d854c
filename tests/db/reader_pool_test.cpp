// The readers beside the writer: a long read holds up no write, a cancelled
// or paused reader stops mid-statement, a data-file switch leaves no reader
// on the old file, and a reader never writes.
#include "db/reader_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <latch>
#include <vector>
#include <optional>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace zarem::db {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A statement that runs for seconds unless it is stopped: it counts a few
// hundred million rows of a recursive table.
constexpr const char* kLongRead =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400000000) SELECT COUNT(*) FROM n";

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The long read on a lent reader, on a thread of its own; `started` is set
// once the reader is out.
struct LongRead {
    std::atomic<bool> started{false};
    std::future<Result<std::optional<std::int64_t>>> result;
    Clock::time_point began;

    LongRead(const SharedDatabase& shared, LoadCancellationHandle cancellation = nullptr) {
        began = Clock::now();
        result = std::async(std::launch::async, [this, shared, cancellation]() {
            LoadCancellationScope scope(cancellation);
            return read_on_reader(shared, [&](const SharedDatabase& reader) -> Result<std::optional<std::int64_t>> {
                EXPECT_NE(reader.connection, shared.connection) << "the read did not get a reader";
                auto db = ZTRY(lock_database(reader));
                started = true;
                return db->query_i64(kLongRead);
            });
        });
        while (!started) std::this_thread::sleep_for(1ms);
    }
    // Fails the test (and leaves) when the read does not end within `limit`.
    Result<std::optional<std::int64_t>> wait(std::chrono::milliseconds limit) {
        if (result.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "the read did not stop";
            std::quick_exit(1);  // the thread still runs the statement
        }
        return result.get();
    }
};

class ReaderPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_database_at_path(offline_database_path().value(), StorageMode::Offline);
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        shared_ = *opened;
    }
    test::TempDataDir dir_;
    SharedDatabase shared_;
};

TEST_F(ReaderPoolTest, ALongReadDelaysNoWriteAndStopsWhenCancelled) {
    auto cancellation = std::make_shared<LoadCancellation>();
    LongRead read(shared_, cancellation);
    // The write takes the writer's lock and commits while the read runs.
    const auto write_began = Clock::now();
    ASSERT_TRUE(set_app_meta_value(shared_, "k", "v").has_value());
    EXPECT_LT(since(write_began), 250ms) << "the write waited for the read";
    EXPECT_EQ(get_app_meta_value(shared_, "k").value(), std::optional<std::string>("v"));
    EXPECT_EQ(reader_pool_counts(shared_).lent, 1u);

    const auto cancelled_at = Clock::now();
    cancellation->cancel();
    auto outcome = read.wait(3000ms);
    EXPECT_LT(since(cancelled_at), 250ms);
    ASSERT_FALSE(outcome.has_value()) << "the read ran to its end";
    // The reader came back and is kept for the next load.
    EXPECT_EQ(reader_pool_counts(shared_).lent, 0u);
    EXPECT_EQ(reader_pool_counts(shared_).idle, 1u);
}

TEST_F(ReaderPoolTest, AReaderSeesEveryCommittedWriteAndNeverWrites) {
    ASSERT_TRUE(set_app_meta_value(shared_, "seen", "1").has_value());
    read_on_reader(shared_, [&](const SharedDatabase& reader) {
        EXPECT_NE(reader.connection, shared_.connection);
        EXPECT_EQ(get_app_meta_value(reader, "seen").value(), std::optional<std::string>("1"));
        EXPECT_FALSE(set_app_meta_value(reader, "written", "by a reader").has_value());
        // A load that calls another load reads on the reader it holds.
        read_on_reader(shared_, [&](const SharedDatabase& inner) { EXPECT_EQ(inner.connection, reader.connection); });
        return 0;
    });
    ASSERT_TRUE(set_app_meta_value(shared_, "seen", "2").has_value());
    read_on_reader(shared_, [&](const SharedDatabase& reader) {
        EXPECT_EQ(get_app_meta_value(reader, "seen").value(), std::optional<std::string>("2"));
        return 0;
    });
    EXPECT_EQ(get_app_meta_value(shared_, "written").value(), std::nullopt);
}

TEST_F(ReaderPoolTest, EveryReaderOutFallsBackToTheWriter) {
    // Each holder on a thread of its own: one thread holds one reader.
    std::latch all_out(static_cast<std::ptrdiff_t>(kDefaultReaderCount)), release(1);
    std::vector<std::future<bool>> holders;
    for (std::size_t i = 0; i < kDefaultReaderCount; ++i)
        holders.push_back(std::async(std::launch::async, [&] {
            auto lease = lease_reader(shared_);
            all_out.count_down();
            release.wait();
            return lease.has_value();
        }));
    all_out.wait();
    EXPECT_EQ(reader_pool_counts(shared_).lent, kDefaultReaderCount);
    EXPECT_FALSE(lease_reader(shared_).has_value());
    read_on_reader(shared_, [&](const SharedDatabase& d) {
        EXPECT_EQ(d.connection, shared_.connection);
        return 0;
    });
    release.count_down();
    for (auto& h : holders) EXPECT_TRUE(h.get());
    EXPECT_EQ(reader_pool_counts(shared_).idle, kDefaultReaderCount);
    {
        auto lease = lease_reader(shared_);
        EXPECT_TRUE(lease.has_value());
        EXPECT_FALSE(lease_reader(shared_).has_value()) << "a second reader for the same thread";
    }
    EXPECT_TRUE(lease_reader(shared_).has_value());
}

TEST_F(ReaderPoolTest, AfterADataFileSwitchReadersReadTheNewFile) {
    ASSERT_TRUE(set_app_meta_value(shared_, "where", "offline").has_value());
    // A reader kept idle from a read on the old file.
    read_on_reader(shared_, [&](const SharedDatabase& reader) {
        EXPECT_EQ(get_app_meta_value(reader, "where").value(), std::optional<std::string>("offline"));
        return 0;
    });
    // A read still running on the old file is stopped; the switch waits for it.
    LongRead read(shared_);
    const auto switch_began = Clock::now();
    auto online = switch_database_for_mode(shared_, StorageMode::Online);
    ASSERT_TRUE(online.has_value()) << online.error().message;
    EXPECT_FALSE(read.wait(3000ms).has_value());
    EXPECT_LT(since(switch_began), 2000ms);
    ASSERT_TRUE(set_app_meta_value(shared_, "where", "online").has_value());
    for (int i = 0; i < 3; ++i)
        read_on_reader(shared_, [&](const SharedDatabase& reader) {
            EXPECT_NE(reader.connection, shared_.connection);
            EXPECT_EQ(get_app_meta_value(reader, "where").value(), std::optional<std::string>("online")) << i;
            auto db = lock_database(reader);
            auto file = (*db)->query_text("SELECT file FROM pragma_database_list WHERE name = 'main'");
            EXPECT_EQ(file.value().value_or(""), online->string());
            return 0;
        });
}

TEST_F(ReaderPoolTest, NoReaderIsLentWhileReadersArePaused) {
    {
        ReadersPaused paused(shared_.connection);
        EXPECT_FALSE(lease_reader(shared_).has_value());
        EXPECT_EQ(reader_pool_counts(shared_).idle, 0u);
    }
    EXPECT_TRUE(lease_reader(shared_).has_value());
}

}  // namespace
}  // namespace zarem::db
