/*
 * Checks what happens between launching the program and its first window: which database file is
 * opened, which theme is used, how a failed open is reported and what becomes of Qt's own messages
 * meanwhile. The tests that touch storage prepare a temporary data folder first, because the
 * start-up calls take their choices from files lying there. The same rules are tried by a
 * synchronous open, by an open on a worker behind a handle, and by running the real program as a
 * child process and reading its exit code, output and crash log.
 */
#include "ui/app/startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cloud/session.h"
#include "db/connection.h"
#include "support/test_support.h"
#include "ui/app/crash_log.h"
#include "utils/ui_prefs.h"

namespace zarem::app {
namespace {
namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, so exact comparisons with "\n" hold on every
// platform. A file that cannot be opened gives an empty string, so a missing log shows up as a
// failed comparison in the test.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void write_text(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // whole text is there for the next reader, a child process included.
    std::ofstream(p, std::ios::binary) << text;
}

TEST(Startup, EmptyDataFolderOpensTheOfflineFile) {
    test::TempDataDir dir;
    auto plan = open_startup_database();
    ASSERT_TRUE(plan) << plan.error().full_text();
    EXPECT_EQ(plan->mode, StorageMode::Offline);
    EXPECT_EQ(plan->database_path, dir.data_dir() / "rovuda.db");
    EXPECT_TRUE(fs::exists(dir.data_dir() / "rovuda.db"));
    // Falling back to offline must not save that choice: a start without a session stays different
    // from one where offline was picked.
    EXPECT_FALSE(fs::exists(dir.data_dir() / "cloud_session.json"));
}

TEST(Startup, OnlineSessionOpensTheOnlineFile) {
    test::TempDataDir dir;
    cloud::CloudSession s;
    // The mode alone decides the file, so the other session fields keep their defaults. The
    // session has to be on disk before the open, which takes no arguments.
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    auto plan = open_startup_database();
    ASSERT_TRUE(plan) << plan.error().full_text();
    EXPECT_EQ(plan->mode, StorageMode::Online);
    EXPECT_EQ(plan->database_path.filename(), "cloud_online.db");
}

TEST(Startup, ThemeComesFromThePreferencesOrIsLight) {
    test::TempDataDir dir;
    const fs::path prefs = dir.data_dir() / "ui_prefs.json";
    struct Case {
        const char* name;
        // No value means that no file is written at all, which is a different case from a file
        // with unusable text.
        std::optional<std::string> content;
        bool dark;
    };
    // " Dark " counts as dark, so spaces and letter case around the value are ignored. The corrupt
    // case lacks its closing brace: it gives light although the word dark is in it, so a file that
    // does not parse is not used in part.
    const Case cases[] = {
        {"missing file", std::nullopt, false},
        {"dark", R"({"theme_mode": " Dark "})", true},
        {"light", R"({"theme_mode": "light"})", false},
        {"corrupt", "{\"theme_mode\": \"dark\"", false},
        {"not json", "\x01\x02", false},
    };
    for (const auto& c : cases) {
        // Clears what the previous case wrote; for the first case there is nothing to remove,
        // which fs::remove accepts without throwing.
        fs::remove(prefs);
        if (c.content) write_text(prefs, *c.content);
        EXPECT_EQ(startup_theme_is_dark(), c.dark) << c.name;
    }
}

TEST(Startup, DatabaseFailureIsReportedAndLogged) {
    test::TempDataDir dir;
    // The expected log line below holds a literal time, so the time must come from this clock and
    // not from the system.
    test::TestClock clock;
    fs::create_directories(dir.data_dir() / "rovuda.db");  // a folder cannot be opened as a database
    auto plan = open_startup_database();
    ASSERT_FALSE(plan);
    const std::string message = startup_failure_message(plan.error());
    // rfind with position 0 can match only at the very start, so 0 means "begins with the prefix";
    // find would accept the prefix anywhere.
    EXPECT_EQ(message.rfind(kStartupDatabaseErrorPrefix, 0), 0u);
    // The prefix alone is not enough: a cause has to follow it.
    EXPECT_GT(message.size(), std::string(kStartupDatabaseErrorPrefix).size());
    report_startup_failure(plan.error());
    // Comparing the whole file shows that there is one entry, with the same text the user gets,
    // and nothing else.
    EXPECT_EQ(read_all(dir.data_dir() / "crash.log"), "[2025-03-07 10:00:00] STARTUP_ERROR: " + message + "\n");
}

// The open on the worker: the handles and the path at once, the file ready
// for whoever reaches it first, and a failed file never reachable.
TEST(StartupDatabaseOpening, HandlesComeAtOnceAndReadsWaitForTheMigratedFile) {
    test::TempDataDir dir;
    auto opening = StartupDatabaseOpening::start();
    ASSERT_TRUE(opening) << opening.error().full_text();
    // A reference into the object that opening owns, so it must not be used after opening is gone.
    const StartupPlan& plan = (*opening)->plan();
    EXPECT_EQ(plan.mode, StorageMode::Offline);
    EXPECT_EQ(plan.database_path, dir.data_dir() / "rovuda.db");
    EXPECT_EQ(db::current_database_path(plan.database.path), dir.data_dir() / "rovuda.db");
    // A read that comes before the open is done waits for it and finds the
    // migrated schema (it would fail on an empty or half-made file).
    auto read = db::get_app_meta_value(plan.database, "no-such-key");
    // An unknown key is a success without a value, while a missing table would be an error. That
    // is how this read tells a migrated file from an empty one.
    ASSERT_TRUE(read) << read.error().full_text();
    EXPECT_FALSE(read->has_value());
    ASSERT_TRUE((*opening)->wait());
    ASSERT_TRUE(db::set_app_meta_value(plan.database, "startup-check", "1"));
    EXPECT_EQ(db::get_app_meta_value(plan.database, "startup-check").value(), std::optional<std::string>("1"));
}

TEST(StartupDatabaseOpening, OnlineSessionOpensTheOnlineFile) {
    test::TempDataDir dir;
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    auto opening = StartupDatabaseOpening::start();
    ASSERT_TRUE(opening) << opening.error().full_text();
    EXPECT_EQ((*opening)->plan().mode, StorageMode::Online);
    EXPECT_EQ((*opening)->plan().database_path.filename(), "cloud_online.db");
    ASSERT_TRUE((*opening)->wait());
    // Checked after wait(): before that the worker may not have created the file yet.
    EXPECT_TRUE(fs::exists(dir.data_dir() / "cloud_online.db"));
}

TEST(StartupDatabaseOpening, AFailedOpenGivesTheDatabaseErrorAndLocksTheHandleForGood) {
    test::TempDataDir dir;
    fs::create_directories(dir.data_dir() / "rovuda.db");  // a folder cannot be opened as a database
    auto opening = StartupDatabaseOpening::start();
    // Starting succeeds even here. The failure happens on the worker and is first seen through
    // wait().
    ASSERT_TRUE(opening) << opening.error().full_text();
    const Status ready = (*opening)->wait();
    ASSERT_FALSE(ready);
    // The same error the synchronous open gives.
    auto plan = open_startup_database();
    ASSERT_FALSE(plan);
    EXPECT_EQ(startup_failure_message(ready.error()), startup_failure_message(plan.error()));
    // Nothing reaches the file that failed to open.
    auto read = db::get_app_meta_value((*opening)->plan().database, "k");
    ASSERT_FALSE(read);
    // After a failed open the handle answers with this fixed lock message instead of the database
    // error; the cause itself comes from wait().
    EXPECT_EQ(read.error().message, db::kLockPoisonedMessage);
    // Waiting again gives the same answer.
    EXPECT_FALSE((*opening)->wait());
}

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// locals.
std::vector<std::string> g_qt_lines;
void record_qt_line(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_qt_lines.push_back(text.toStdString());
}

TEST(Startup, QtLinesAreHeldUntilTheDatabaseIsKnown) {
    // The recorder has to be in place before holding starts: released lines are expected to arrive
    // at the handler that was installed then.
    const QtMessageHandler previous = qInstallMessageHandler(record_qt_line);
    g_qt_lines.clear();
    hold_qt_messages();
    qWarning("held one");
    qInfo("held two");
    EXPECT_TRUE(g_qt_lines.empty());
    release_qt_messages();  // the open succeeded: written out, in order
    EXPECT_EQ(g_qt_lines, (std::vector<std::string>{"held one", "held two"}));
    qWarning("after");
    EXPECT_EQ(g_qt_lines.back(), "after");

    // Dropping must do two things: forget the held line and let later ones through again. "later"
    // arriving alone shows both.
    g_qt_lines.clear();
    hold_qt_messages();
    qWarning("about a window never shown");
    drop_qt_messages();  // the open failed: only its error is said
    EXPECT_TRUE(g_qt_lines.empty());
    qWarning("later");
    EXPECT_EQ(g_qt_lines, (std::vector<std::string>{"later"}));
    // The handler is process-wide, so the earlier one is put back for the tests that follow.
    qInstallMessageHandler(previous);
}

// Read beside other start-up work and joined before the first font: twice
// in a row, and with a lookup racing it, the fonts come out the same.
TEST(Startup, FontConfigurationReadOnAWorkerLeavesTheFontsAsTheyWere) {
    const QStringList families = QFontDatabase::families();
    for (int round = 0; round < 2; ++round) {
        std::thread reading = start_font_configuration();
#if defined(__linux__)
        // On Linux a real thread is required. Elsewhere an empty std::thread is accepted, which is
        // why the join below asks first: joining an empty one throws.
        EXPECT_TRUE(reading.joinable());
#endif
        // Done before the join on purpose, so that this lookup runs against the worker.
        const QFontInfo info(QFont(families.value(0), 13));
        // Must happen in every round, since destroying a std::thread that is still joinable ends
        // the process.
        if (reading.joinable()) reading.join();
        EXPECT_EQ(QFontDatabase::families(), families);
        EXPECT_EQ(QFontInfo(QFont(families.value(0), 13)).family(), info.family());
    }
}

// The program itself, started the way the README's first command starts it.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken relative to the test binary, one folder up, so it does not depend on the working
        // directory.
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/../zarem");
        ZAREM_REQUIRE_TOOL(QFileInfo::exists(program), "the zarem program is not built next to the tests");
    }
    struct Outcome {
        int exit_code = -1;
        std::string out, err;
    };
    // Runs the program to its end and gathers what it left. APPDATA and HOME both point into dir,
    // so the child works on the folder the test prepared and not on the user's own data. Calling
    // it again with the same dir is a second start on the same files.
    Outcome run(const test::TempDataDir& dir) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), QString::fromStdString(dir.root().string()));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(dir.root().string()));
        // The test binary's offscreen platform, with its 1920 by 1080 screen.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")));
        // The tests count on the child ending by itself once its window is shown; one that stayed
        // open would run into the time limit below.
        env.insert(QStringLiteral("ZAREM_EXIT_AFTER_SHOWN"), QStringLiteral("1"));
        env.remove(QStringLiteral("SUPABASE_URL"));
        p.setProcessEnvironment(env);
        p.start(program, {});
        // False when 30 seconds pass and also when the program could not start. EXPECT is used
        // because ASSERT returns without a value, which this function cannot do.
        EXPECT_TRUE(p.waitForFinished(30'000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
    }
    QString program;
};

TEST_F(ProgramRun, StartsOfflineOnAnEmptyFolderAndShowsTheWindow) {
    test::TempDataDir dir;
    Outcome o = run(dir);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find("ZAREM_SHOWN "), std::string::npos) << o.out << o.err;
    // Size, theme and title in one piece: the leading space and the line end pin down the whole
    // tail of the line.
    EXPECT_NE(o.out.find(" 1280x820 light Zarem — Quản lý & Lập Báo giá\n"), std::string::npos) << o.out;
    // Then its first frame, painted.
    const auto painted = o.out.find("\nZAREM_PAINTED ");
    // This check is needed beside the next one: npos is the largest size_t, so a marker that is
    // missing would still compare as greater.
    EXPECT_NE(painted, std::string::npos) << o.out;
    EXPECT_GT(painted, o.out.find("ZAREM_SHOWN ")) << o.out;
    EXPECT_TRUE(fs::exists(dir.data_dir() / "rovuda.db"));
    EXPECT_FALSE(fs::exists(dir.data_dir() / "crash.log"));
}

TEST_F(ProgramRun, UnopenableDatabaseExitsWithCodeOneAndNoWindow) {
    test::TempDataDir dir;
    fs::create_directories(dir.data_dir() / "rovuda.db");
    Outcome o = run(dir);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out.find("ZAREM_SHOWN"), std::string::npos);
    // Position 0 means that nothing, not even a Qt warning, is written to the error stream before
    // the message.
    EXPECT_EQ(o.err.rfind(kStartupDatabaseErrorPrefix, 0), 0u) << o.err;
    const std::string log = read_all(dir.data_dir() / "crash.log");
    EXPECT_NE(log.find("] STARTUP_ERROR: Không thể khởi tạo cơ sở dữ liệu SQLite: "), std::string::npos) << log;
    // The log holds the message and its line end once. Equal counts mean that the error stream
    // carries no further lines, such as held Qt messages.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::count(o.err.begin(), o.err.end(), '\n'));
}

TEST_F(ProgramRun, UnopenableDatabaseWithOfflineChosenExitsWithCodeOneAndNoWindow) {
    // The working layout (not the chooser) would show: it is built while
    // the file opens, and never shown when the open fails.
    test::TempDataDir dir;
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    ASSERT_TRUE(cloud::save_cloud_session(s));
    fs::create_directories(dir.data_dir() / "rovuda.db");
    Outcome o = run(dir);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out.find("ZAREM_SHOWN"), std::string::npos);
    EXPECT_EQ(o.err.rfind(kStartupDatabaseErrorPrefix, 0), 0u) << o.err;
    const std::string log = read_all(dir.data_dir() / "crash.log");
    EXPECT_NE(log.find("] STARTUP_ERROR: Không thể khởi tạo cơ sở dữ liệu SQLite: "), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::count(o.err.begin(), o.err.end(), '\n'));
}

TEST_F(ProgramRun, StartsOnTheFileItMadeAndWithOfflineChosen) {
    test::TempDataDir dir;
    Outcome o = run(dir);  // first start: the file is made
    ASSERT_EQ(o.exit_code, 0) << o.err;
    o = run(dir);  // a normal start on it
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find(" 1280x820 light Zarem — Quản lý & Lập Báo giá\n"), std::string::npos) << o.out;
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    // Saved between two runs on the same folder, so the third start meets an existing database
    // together with a saved choice.
    ASSERT_TRUE(cloud::save_cloud_session(s));
    o = run(dir);  // the working layout
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find(" 1280x820 light Zarem — Quản lý & Lập Báo giá\n"), std::string::npos) << o.out;
    EXPECT_FALSE(fs::exists(dir.data_dir() / "crash.log"));
}

TEST_F(ProgramRun, CorruptPreferencesStartLight) {
    test::TempDataDir dir;
    write_text(dir.data_dir() / "ui_prefs.json", "{ not json");
    Outcome o = run(dir);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_NE(o.out.find(" 1280x820 light "), std::string::npos) << o.out;
    // Replaces the corrupt text in the same folder: after the light start, a valid file must be
    // honoured again.
    write_text(dir.data_dir() / "ui_prefs.json", R"({"theme_mode": "dark"})");
    o = run(dir);
    EXPECT_NE(o.out.find(" 1280x820 dark "), std::string::npos) << o.out;
}

}  // namespace
}  // namespace zarem::app
