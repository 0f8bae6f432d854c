/*
 * Checks the shell's background loads, the functions they call and its status poller. ShellLoads
 * is given its loaders as callables, so tests hold one back with a latch and prove which answer is
 * applied and how many runs are made. Answers reach the test through the event loop, so
 * wait_until() has to turn it, and idle() turns it for a set time to show that nothing more
 * arrives. The later tests call the loaders directly on a temporary database and on picture files.
 */
#include "ui/app/shell_loads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/company_settings.h"
#include "support/test_support.h"

namespace zarem::app {
namespace {

// Turns the event loop on the test's own thread, since blocking it would keep queued answers from
// being delivered. The condition is asked once more at the end, so one that comes true right at
// the limit still counts.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Gives way for a moment, so the loop does not keep a core busy while workers need it.
        QThread::msleep(1);
    }
    return done();
}
// The condition is never met, so this runs for the full time; it is used to prove that something
// does not happen.
void idle(int ms) { wait_until([] { return false; }, ms); }

// Counts the emissions of one signal.
struct SignalCount {
    int n = 0;
    template <class Sender, class Signal>
    SignalCount(Sender* sender, Signal signal) {
        // The connection holds the counter's address, so a counter must stay in place, neither
        // moved nor copied, while its sender can emit.
        QObject::connect(sender, signal, [this] { ++n; });
    }
    int count() const { return n; }
};

TEST(ShellLoads, OnlyTheNewestBrandingLoadApplies) {
    std::latch release_first(1);
    std::atomic<int> calls{0};
    ShellLoads loads(
        [&] {
            // fetch_add returns the old value, so exactly one load, the first, sees 0 and is held;
            // later ones answer at once.
            if (calls.fetch_add(1) == 0) {
                release_first.wait();
                return ShellBranding{"Cũ", "", false};
            }
            return ShellBranding{"Mới", "", false};
        },
        {});
    SignalCount changed(&loads, &ShellLoads::branding_changed);
    loads.reload_shell_branding();
    while (calls.load() == 0) QThread::msleep(1);  // the first load is running
    // Asked while the first load is held: the second must run beside it, or the wait below would
    // time out.
    loads.reload_shell_branding();
    ASSERT_TRUE(wait_until([&] { return changed.count() == 1; }));
    release_first.count_down();
    // The held load now ends last with "Cũ". Its answer must neither emit a signal nor replace
    // "Mới".
    idle(80);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(loads.branding().company_name, "Mới");

    loads.reload_shell_branding();  // the same result again: no signal
    idle(80);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ShellLoads, BadgesClampNegativesAndStopWhenSignInIsRequired) {
    std::atomic<int> loads_run{0};
    ShellLoads loads({}, [&](UserRole, const std::string&) {
        ++loads_run;
        SidebarBadgeCounts c;
        c.quotes_badge = 4;
        c.rma_badge = -3;
        return c;
    });
    SignalCount changed(&loads, &ShellLoads::badges_changed);
    // The loader's 4 passes unchanged, while its -3 is shown as 0.
    loads.reload_sidebar_badges(UserRole::Sales, "u1", false);
    ASSERT_TRUE(wait_until([&] { return changed.count() == 1; }));
    EXPECT_EQ(loads.badges().quotes_badge, 4);
    EXPECT_EQ(loads.badges().rma_badge, 0);

    // With sign-in required the badges go to zero inside the call: the signal is counted before
    // the event loop turns.
    loads.reload_sidebar_badges(UserRole::Sales, "__online_signed_out__", true);
    EXPECT_EQ(changed.count(), 2);  // at once, without a load
    EXPECT_EQ(loads.badges(), SidebarBadgeCounts{});
    loads.reload_sidebar_badges(UserRole::Sales, "__online_signed_out__", true);
    EXPECT_EQ(changed.count(), 2);  // already zero: no signal
    idle(50);
    // Still the one run from the start: neither signed-out request reached the loader.
    EXPECT_EQ(loads_run.load(), 1);
}

TEST(ShellLoads, BadgeRequestsDuringARunMakeExactlyOneMoreRun) {
    std::latch release_first(1);
    std::atomic<int> running{0}, most_at_once{0}, calls{0};
    std::mutex keys_mutex;
    std::vector<std::string> keys;
    ShellLoads loads({}, [&](UserRole, const std::string& key) {
        const int now = ++running;
        // Raises the highest number seen so far. A failed exchange puts the current value into
        // seen, so the loop tries again only while now is still larger.
        for (int seen = most_at_once.load(); now > seen && !most_at_once.compare_exchange_weak(seen, now);) {}
        {
            std::lock_guard lock(keys_mutex);
            keys.push_back(key);
        }
        // Counted after the key is stored: when the test sees one call, "a" is already in the
        // list.
        if (calls.fetch_add(1) == 0) release_first.wait();
        --running;
        SidebarBadgeCounts c;
        // The key's length becomes the count, so the badge tells which request was served: "eeeee"
        // gives 5, a skipped "bb" would give 2.
        c.quotes_badge = static_cast<std::int64_t>(key.size());
        return c;
    });
    loads.reload_sidebar_badges(UserRole::Admin, "a", false);
    while (calls.load() == 0) QThread::msleep(1);  // the first run is under way
    // Four requests during one run: each replaces the one waiting before it, so only the last is
    // left when the run ends.
    for (const char* key : {"bb", "ccc", "dddd", "eeeee"}) loads.reload_sidebar_badges(UserRole::Admin, key, false);
    idle(50);
    EXPECT_EQ(calls.load(), 1) << "a request during a run started a run beside it";
    release_first.count_down();
    ASSERT_TRUE(wait_until([&] { return loads.badges().quotes_badge == 5; }));
    idle(80);
    EXPECT_EQ(loads.badge_runs_started(), 2);
    EXPECT_EQ(most_at_once.load(), 1);
    std::lock_guard lock(keys_mutex);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "eeeee"}));  // the one more run takes the newest request

    // A sign-out during a run: the run's counts are dropped, nothing runs after it.
    std::latch release_second(1);
    ShellLoads held({}, [&](UserRole, const std::string&) {
        release_second.wait();
        SidebarBadgeCounts c;
        c.rma_badge = 7;
        return c;
    });
    held.reload_sidebar_badges(UserRole::Admin, "a", false);
    // "b" is waiting behind the held run when the sign-out comes, so the sign-out must drop both
    // the counts of "a" and the request for "b".
    held.reload_sidebar_badges(UserRole::Admin, "b", false);
    held.reload_sidebar_badges(UserRole::Sales, "__online_signed_out__", true);
    release_second.count_down();
    idle(100);
    EXPECT_EQ(held.badges(), SidebarBadgeCounts{});
    EXPECT_EQ(held.badge_runs_started(), 1);
}

TEST(ShellLoads, BadgeCountsComeFromTheDashboardFigures) {
    test::TempDataDir dir;
    auto db = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    {
        // The inner block gives the lock back before the loader is handed the same database.
        auto g = db::lock_database(db);
        ASSERT_TRUE(g);
        // The rows are chosen so that each badge comes to 1. The order has two delivery notes, yet
        // the badge counts one, so a note's status matters.
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO quotes (quote_code, status, issue_date) VALUES ('BG-1', 'pending_approval', '2025-03-01');"
            "INSERT INTO sales_orders (id, so_code, status, deposit_required, deposit_status) "
            "  VALUES (1, 'SO-1', 'confirmed', 1000000, 'unpaid');"
            "INSERT INTO sales_order_items (id, so_id, sku, item_name, ordered_qty, line_total) "
            "  VALUES (1, 1, 'A', 'x', 5, 500);"
            "INSERT INTO delivery_notes (id, dn_code, so_id, status) VALUES (1, 'DN-1', 1, 'pending_dispatch');"
            "INSERT INTO delivery_notes (id, dn_code, so_id, status) VALUES (2, 'DN-2', 1, 'delivered');"
            "INSERT INTO delivery_note_items (dn_id, so_item_id, item_name, delivered_qty) VALUES (2, 1, 'x', 1);"
            "INSERT INTO sourcing_requests (item_name) VALUES ('x');"
            "INSERT INTO rma_tickets (rma_code, ticket_type) VALUES ('R-1', 'warranty');"
            "INSERT INTO catalog_items (sku, name, stock_qty, min_stock_qty) VALUES ('LOW', 'x', 1, 2);"));
    }
    SidebarBadgeCounts want;
    want.quotes_badge = 1;
    want.sales_orders_badge = 1;
    want.sourcing_badge = 1;
    want.backorders_badge = 1;  // the order line has no stock at all
    want.low_stock_badge = 1;
    want.delivery_notes_badge = 1;
    want.rma_badge = 1;
    want.einvoices_badge = 1;
    EXPECT_EQ(load_sidebar_badge_counts(db, UserRole::Admin, ""), want);
    // Sales never sees the backorders; a Sales key that owns nothing sees nothing of the documents.
    SidebarBadgeCounts low_only;
    low_only.low_stock_badge = 1;
    EXPECT_EQ(load_sidebar_badge_counts(db, UserRole::Sales, "__online_signed_out__"), low_only);
    EXPECT_EQ(load_sidebar_badge_counts(db, UserRole::Sales, ""), low_only);

    // A failing low-stock count gives 0 there only; failing figures give zeros.
    {
        auto g = db::lock_database(db);
        // Renaming the column makes the low-stock query fail while the tables behind the other
        // figures stay whole.
        ASSERT_TRUE((*g)->exec("ALTER TABLE catalog_items RENAME COLUMN min_stock_qty TO gone;"));
    }
    SidebarBadgeCounts no_low = want;
    no_low.low_stock_badge = 0;
    EXPECT_EQ(load_sidebar_badge_counts(db, UserRole::Admin, ""), no_low);
    {
        auto g = db::lock_database(db);
        // The column is put back first, so the low-stock query could count again. That all badges
        // are zero shows that failing figures take this one down too.
        ASSERT_TRUE((*g)->exec("ALTER TABLE catalog_items RENAME COLUMN gone TO min_stock_qty;"
                               "ALTER TABLE quotes RENAME TO quotes_gone;"));
    }
    EXPECT_EQ(load_sidebar_badge_counts(db, UserRole::Admin, ""), SidebarBadgeCounts{});
}

TEST(ShellLoads, BrandingReadsTheCompanySettings) {
    test::TempDataDir dir;
    auto db = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    ShellBranding b = load_shell_branding(db);
    // A new database holds the default company name; comparing with the defaults avoids repeating
    // the text here.
    EXPECT_EQ(b.company_name, default_company_settings().name);
    EXPECT_FALSE(b.logo_exists);
}

// The logo's path comes from the company settings, which the cloud shares:
// only a regular PNG, JPEG or SVG file of bounded size is decoded, at the
// sidebar's size, and a pipe is never opened (it would wait for ever).
TEST(ShellLoads, TheLogoIsReadOnlyFromABoundedPictureFile) {
    test::TempDataDir dir;
    const std::filesystem::path root = dir.root();
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(QString::fromStdString((root / "logo.png").string())));
    ASSERT_TRUE(wide.save(QString::fromStdString((root / "logo.jpg").string()), "JPEG"));
    ASSERT_TRUE(wide.save(QString::fromStdString((root / "logo.bmp").string()), "BMP"));
    // A valid bitmap under an accepted name: it is still refused, so the content decides and not
    // the extension.
    std::filesystem::copy_file(root / "logo.bmp", root / "bmp-named.png");
    std::ofstream(root / "junk.png") << "not a picture";
    std::filesystem::create_directory(root / "folder.png");
    ASSERT_EQ(::mkfifo((root / "pipe.png").c_str(), 0600), 0);
    // One byte above 10 MiB: 10485761 bytes.
    std::ofstream(root / "big.png", std::ios::binary) << std::string(10u * 1024u * 1024u + 1, '\0');
    struct Case {
        const char* name;
        bool read;
    };
    for (const Case& c : {Case{"logo.png", true}, Case{"logo.jpg", true}, Case{"logo.bmp", false},
                          Case{"bmp-named.png", false}, Case{"junk.png", false}, Case{"folder.png", false},
                          Case{"pipe.png", false}, Case{"big.png", false}, Case{"missing.png", false}}) {
        SCOPED_TRACE(c.name);
        const QImage logo = read_shell_logo((root / c.name).string(), 64);
        EXPECT_EQ(!logo.isNull(), c.read);
        if (logo.isNull()) continue;
        EXPECT_EQ(logo.width(), 64);  // the longer side, the shape kept
        // 300 by 100 scaled to 64 wide gives a height of 64 * 100 / 300 = 21.3, so 21 or 22 after
        // rounding.
        EXPECT_LE(logo.height(), 22);
    }
}

TEST(ShellStatusPoller, TicksUntilTheWindowIsGone) {
    // On the heap, because the test deletes the window while the poller is still alive.
    auto* window = new QObject();
    QObject shell;
    int refreshes = 0;
    // The callback raises the tick itself, through the reference, so tick() must equal the number
    // of refreshes.
    ShellStatusPoller poller(window, &shell, [&](std::uint32_t& tick) {
        ++refreshes;
        ++tick;
    });
    ASSERT_TRUE(wait_until([&] { return refreshes >= 2; }, 2000));
    EXPECT_EQ(poller.tick(), static_cast<std::uint32_t>(refreshes));
    delete window;
    const int before = refreshes;
    // Keeps the event loop turning after the window is gone; a refresh in that time would push the
    // count past before.
    idle(600);
    EXPECT_LE(refreshes, before + 0);
    EXPECT_FALSE(poller.running());
}

}  // namespace
}  // namespace zarem::app
