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

// The window's first rectangle within a screen's available area (without
// panels and docks): 1280 by 820 clamped to the area, centred in it. Since
// the clamp only bites below 1280 by 820, the size never drops below the
// minimum unless the area itself is smaller. An empty area gives the full
// size at the origin. The rectangle is the frame's: a window manager's frame
// is taken from it once drawn (keep_window_frame_on_screen).
QRect main_window_bounds_in(const QRect& available);
// The same on `screen`'s available geometry (nullptr: at the origin).
QRect main_window_bounds(const QScreen* screen);
// The minimum size, lowered to the area on a screen smaller than it.
QSize main_window_minimum_in(const QRect& available);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `Empty`: the caller puts the content in before the window is shown
    // (the placeholder would only be built to be thrown away).
    enum class StartContent { Placeholder, Empty };
    explicit MainWindow(db::SharedDatabase database, StorageMode mode, QWidget* parent = nullptr,
                        StartContent start = StartContent::Placeholder);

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
// styled once, in the first paint; when it fails, the window is deleted
// without ever being shown and its error is returned.
Result<MainWindow*> open_main_window(db::SharedDatabase database, StorageMode mode,
                                     const std::function<Status(MainWindow&)>& before_show = {});

// Reports a window that failed to open: "Không thể khởi tạo cửa sổ ứng dụng: "
// and the error chain to standard error and the crash log (WINDOW_ERROR).
// Returns the message written.
std::string report_window_open_failure(const Error& error);

}  // namespace zarem::app
