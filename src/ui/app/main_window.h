#pragma once
// The one main window: 1280 by 820 pixels centred on the primary display
// (minimum 1080 by 680), titled "Zarem — Quản lý & Lập Báo giá". Its root
// ("app-root") holds the shell's content, and its toast host draws the
// notifications over it at the bottom right. Until the application shell
// plugs in its root view, a placeholder stands in its place.
#include <QMainWindow>

#include <functional>
#include <QPointer>
#include <QRect>

#include "db/connection.h"
#include "models/result.h"

class QScreen;
class QVBoxLayout;

namespace zarem::app {

class ShellLoads;

inline constexpr const char* kMainWindowTitle = "Zarem — Quản lý & Lập Báo giá";
inline constexpr int kMainWindowWidth = 1280;
inline constexpr int kMainWindowHeight = 820;
inline constexpr int kMainWindowMinWidth = 1080;
inline constexpr int kMainWindowMinHeight = 680;

// The window's rectangle on `screen` (nullptr: at the origin): centred, and
// kept with its top-left corner on the screen when the screen is smaller.
QRect main_window_bounds(const QScreen* screen);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(db::SharedDatabase database, StorageMode mode, QWidget* parent = nullptr);

    const db::SharedDatabase& database() const { return database_; }
    StorageMode storage_mode() const { return mode_; }
    // The root container ("app-root").
    QWidget* root() const { return root_; }
    // Replaces the content of the root (the placeholder at first); the
    // window takes ownership. Returns the previous content, now unparented.
    QWidget* set_shell_content(QWidget* content);
    QWidget* shell_content() const { return content_; }
    // Branding and badge loads of the shell.
    ShellLoads* shell_loads() const { return loads_; }

Q_SIGNALS:
    // Emitted once, when the window is first shown on screen.
    void first_shown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    db::SharedDatabase database_;
    StorageMode mode_;
    QWidget* root_ = nullptr;
    QVBoxLayout* root_layout_ = nullptr;
    QPointer<QWidget> content_;
    ShellLoads* loads_ = nullptr;
    bool shown_once_ = false;
};

// The stand-in for the shell's root view ("shell-placeholder").
QWidget* make_shell_placeholder(MainWindow* window);

// Opens the main window (the window-opening step of start-up): fails with
// "app is quitting" when the application is already closing. `before_show`
// fills the window before it is first shown, so its content is laid out and
// styled once, in the first paint.
Result<MainWindow*> open_main_window(db::SharedDatabase database, StorageMode mode,
                                     const std::function<void(MainWindow&)>& before_show = {});

// Reports a window that failed to open: "Không thể khởi tạo cửa sổ ứng dụng: "
// and the error chain to standard error and the crash log (WINDOW_ERROR).
// Returns the message written.
std::string report_window_open_failure(const Error& error);

}  // namespace zarem::app
