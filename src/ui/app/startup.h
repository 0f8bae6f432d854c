#pragma once
// Program start-up, in order: panic hook; cloud session -> storage mode ->
// database file -> open and migrate (on a worker thread, while the next steps
// run); UI preferences -> theme; the Qt application; the main window, shown
// once the database is ready. A database that cannot be opened ends the
// program with exit code 1 before any window is shown.
#include <QApplication>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "db/connection.h"
#include "models/result.h"
#include "models/storage_mode.h"

class QWidget;

namespace zarem::app {

inline constexpr const char* kStartupDatabaseErrorPrefix = "Không thể khởi tạo cơ sở dữ liệu SQLite: ";

// The application object: a fault escaping an event handler is logged as a
// PANIC at this boundary and the event counts as unhandled.
// The program's names for the system, set by the application object.
void name_the_program();

class ZaremApplication : public QApplication {
public:
    ZaremApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

struct StartupPlan {
    StorageMode mode = StorageMode::Offline;
    std::filesystem::path database_path;
    db::SharedDatabase database;
};

// Steps 2 to 4: the storage mode from a freshly loaded cloud session, that
// mode's database file, opened and migrated. The error is the database's.
Result<StartupPlan> open_startup_database();

// The same steps with the open and migration on a worker thread, so that the
// window is built meanwhile (creating a new file takes tens of milliseconds).
// The handles of `plan()` are valid at once and the path is set; the worker
// holds the connection's lock until the file is ready, so whatever reaches the
// database in the meantime waits for it. A failed open leaves the lock
// poisoned: nothing ever runs on a half-opened file.
class StartupDatabaseOpening {
public:
    // The mode and the file's path on the caller's thread (their errors come
    // back here), then the open on the worker.
    static Result<std::unique_ptr<StartupDatabaseOpening>> start();
    ~StartupDatabaseOpening();
    StartupDatabaseOpening(const StartupDatabaseOpening&) = delete;
    StartupDatabaseOpening& operator=(const StartupDatabaseOpening&) = delete;

    const StartupPlan& plan() const { return plan_; }
    // Waits for the open and migration; the error is the database's.
    Status wait();

private:
    StartupDatabaseOpening() = default;
    StartupPlan plan_;
    std::thread worker_;
    Status outcome_;  // written by the worker, read after it is joined
};

// Qt's own lines on standard error (warnings of the platform set-up) are held
// from `hold_qt_messages` until the database is known: a start that fails
// says why first, and only that. Fatal messages are never held.
void hold_qt_messages();
// Writes the held lines out and lets later ones through.
void release_qt_messages();
// Lets later lines through and forgets the held ones (the window they were
// about is never shown).
void drop_qt_messages();

// Step 5: dark when the preferences file says so; light when it cannot be
// found or read.
bool startup_theme_is_dark();

// "Không thể khởi tạo cơ sở dữ liệu SQLite: " followed by the error and its cause.
std::string startup_failure_message(const Error& error);
// Prints the message to standard error and logs it as STARTUP_ERROR.
void report_startup_failure(const Error& error);

// The cloud procedures behind the dialogs' hooks (payments, reservation
// releases, credit exceptions) and the quote builder's status change, in
// place of their failing defaults.
void install_cloud_procedures();

// Reads the font configuration (its files parsed, its caches mapped) on a
// worker, so the first font lookup does not wait for it on the UI thread.
// Joined before the first lookup; an empty thread where the platform has no
// such library loaded.
std::thread start_font_configuration();

// Calls `painted` once, when `window` gets its first paint event (the start
// of the pass that draws its first frame).
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(QWidget* window, std::function<void()> painted);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> painted_;
};

// The whole start: returns the process's exit code. With the environment
// variable ZAREM_EXIT_AFTER_SHOWN set, the program prints the line
// "ZAREM_SHOWN <ms> <width>x<height> <light|dark> <title>" once the window is
// shown and the event loop runs, then "ZAREM_PAINTED <ms>" once its first
// frame is painted, and quits (for start-up checks and timing); with
// ZAREM_SCREENSHOT naming a PNG file as well, it first saves a picture of
// the screen there.
int run_zarem(int argc, char** argv);

}  // namespace zarem::app
