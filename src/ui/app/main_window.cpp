/*
 * Sizes and builds the program's main window, fills it with a placeholder page or the caller's own
 * content, and reports a failure to open it. open_main_window is the way in: it constructs the
 * window, runs the optional hook while the window is still hidden, falls back to the placeholder
 * if nothing was put in, and then shows it. The content sits in one slot that set_shell_content
 * swaps. The placeholder reads the mode, database and branding from the window, so those must be
 * ready before it is built.
 */
#include "ui/app/main_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "models/storage_mode.h"
#include "ui/app/app_logo.h"
#include "ui/app/crash_log.h"
#include "ui/app/shell_loads.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/theme.h"
#include "ui/voucher_form/form_blocks.h"

namespace zarem::app {

// An empty area, as when no screen is known, gives the full default size at the origin. Otherwise
// each side is cut to the area separately: an area wide enough but too low shortens only the
// height. The size is set before the centring, because setSize keeps the top-left corner and would
// shift the centre again.
QRect main_window_bounds_in(const QRect& available) {
    QRect r(0, 0, kMainWindowWidth, kMainWindowHeight);
    if (available.isEmpty()) return r;
    r.setSize(QSize(std::min(kMainWindowWidth, available.width()), std::min(kMainWindowHeight, available.height())));
    r.moveCenter(available.center());
    return r;
}

// Without a screen the empty rectangle selects the default bounds. The available geometry leaves
// out space the desktop reserves, such as panels.
QRect main_window_bounds(const QScreen* screen) {
    return main_window_bounds_in(screen ? screen->availableGeometry() : QRect());
}

// The minimum is cut to the area as well. Qt enforces a minimum size over resize, so an uncut one
// would push the window past the edges of a small screen.
QSize main_window_minimum_in(const QRect& available) {
    if (available.isEmpty()) return {kMainWindowMinWidth, kMainWindowMinHeight};
    return {std::min(kMainWindowMinWidth, available.width()), std::min(kMainWindowMinHeight, available.height())};
}

MainWindow::MainWindow(db::SharedDatabase database, StorageMode mode, QWidget* parent, StartContent start)
    : QMainWindow(parent), database_(std::move(database)), mode_(mode) {
    setObjectName(QStringLiteral("main-window"));
    setWindowTitle(QString::fromUtf8(kMainWindowTitle));
    setWindowIcon(app_icon());
    const QScreen* screen = QGuiApplication::primaryScreen();
    setMinimumSize(main_window_minimum_in(screen ? screen->availableGeometry() : QRect()));
    // Placed by its frame, not its client area: the window manager puts the
    // frame's corner there, where a client placed at the screen's corner
    // would have its title bar above the screen. The size is trimmed by the
    // frame once the manager has drawn one.
    const QRect bounds = main_window_bounds(screen);
    resize(bounds.size());
    move(bounds.topLeft());
    ui::keep_window_frame_on_screen(*this);
    // Every dialog opened over the program stays inside its window.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) ui::keep_every_dialog_in_room(*app);

    // The single central widget that holds whatever content is current. The zero margins and
    // spacing let that content reach the window's edges.
    root_ = new QWidget(this);
    root_->setObjectName(QStringLiteral("app-root"));
    root_layout_ = new QVBoxLayout(root_);
    root_layout_->setContentsMargins(0, 0, 0, 0);
    root_layout_->setSpacing(0);
    setCentralWidget(root_);

    // A separate copy of the handle for the loader function, which therefore captures no pointer
    // to the window. The constructor's own parameter has already been moved from, so the member is
    // the source.
    db::SharedDatabase shared = database_;
    loads_ = ShellLoads::for_database(
        database_,
        [shared](UserRole role, const std::string& key) { return load_sidebar_badge_counts(shared, role, key); },
        this);
    // Comes after loads_ is set, because the placeholder connects its company label to it, and
    // before the reload, so the label is already listening when new branding arrives. With
    // StartContent::Empty the slot stays empty for the caller to fill.
    if (start == StartContent::Placeholder) set_shell_content(make_shell_placeholder(this));
    loads_->reload_shell_branding();
}

// Swaps the page in the content slot; a null content just empties it. The previous page is
// detached, not deleted: it comes back without a parent, and the caller must delete it or put it
// back. The result is null when the slot was empty.
QWidget* MainWindow::set_shell_content(QWidget* content) {
    QWidget* previous = content_.data();
    if (previous) {
        root_layout_->removeWidget(previous);
        previous->setParent(nullptr);
    }
    content_ = content;
    // Adding the widget to the layout also makes root_ its parent, so from here the window owns
    // it.
    if (content) root_layout_->addWidget(content, 1);
    return previous;
}

// Qt sends a show event each time the window is shown again after being hidden, but first_shown
// must come once. The flag is set before the signal, so a slot that causes another show event
// cannot trigger a second one.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_once_) {
        shown_once_ = true;
        Q_EMIT first_shown();
    }
}

// Returns a page without a parent; it gets one when it is handed to set_shell_content. The window
// must not be null, as its mode, database and branding are read here.
QWidget* make_shell_placeholder(MainWindow* window) {
    using namespace zarem::ui;
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("shell-placeholder"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(32, 32, 32, 32);
    outer->addStretch(1);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("shell-placeholder-card"));
    card->setMaximumWidth(560);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(28, 28, 28, 28);
    l->setSpacing(14);

    auto* logo = new QLabel(card);
    logo->setPixmap(QPixmap::fromImage(
        app_logo_image().scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    l->addWidget(logo, 0, Qt::AlignLeft);

    const bool online = window->storage_mode() == StorageMode::Online;
    std::string file;
    // Only the file name is shown, not its folder. If the path cannot be determined, the name
    // stays empty and the subtitle ends after the mode.
    if (auto p = db::current_database_path(window->database().path)) file = p->filename().string();
    const QString subtitle = QStringLiteral("Quản lý & Lập Báo giá — %1 · %2")
                                 .arg(online ? QStringLiteral("Chế độ Online") : QStringLiteral("Chế độ Offline"),
                                      QString::fromStdString(file));
    auto* company = new QLabel(card);
    company->setObjectName(QStringLiteral("shell-company-name"));
    // The company name is data, and a label left on automatic detection could show a name
    // containing tags as rich text.
    company->setTextFormat(Qt::PlainText);
    l->addWidget(panel_title_header(QStringLiteral("Zarem"), subtitle, nullptr, card));
    l->addWidget(company);
    l->addWidget(tone_dot_badge(online ? QStringLiteral("Online") : QStringLiteral("Offline (Cục bộ)"),
                                online ? BadgeTone::Info : BadgeTone::Success, card),
                 0, Qt::AlignLeft);
    auto* note = new QLabel(QStringLiteral("Cơ sở dữ liệu đã sẵn sàng. Các phân hệ sẽ hiển thị tại đây."), card);
    note->setObjectName(QStringLiteral("shell-placeholder-note"));
    note->setWordWrap(true);
    l->addWidget(note);

    bind_theme_style(card, [] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#shell-placeholder-card { background: %1; border: 1px solid %2; "
                              "border-radius: 12px; }"
                              "QLabel#shell-company-name { font-size: 14px; font-weight: 600; color: %3; }"
                              "QLabel#shell-placeholder-note { font-size: 13px; color: %4; }")
            .arg(t.card.css(), t.border.css(), t.foreground.css(), t.muted_foreground.css());
    });

    // Runs once directly, for branding that is already there, and again on each change signal. The
    // label is the connection's context object, so the updates stop when the placeholder is
    // deleted.
    auto update_company = [company, window] {
        company->setText(QString::fromStdString(window->shell_loads()->branding().company_name));
    };
    if (window->shell_loads()) {
        QObject::connect(window->shell_loads(), &ShellLoads::branding_changed, company, update_company);
        update_company();
    }

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(card, 1);
    row->addStretch(1);
    outer->addLayout(row);
    // Twice the stretch above the card, so it sits higher than the middle: of 300 spare pixels,
    // 100 go above and 200 below.
    outer->addStretch(2);
    return page;
}

// On success the window is already shown and deletes itself when closed, so the returned pointer
// must not be deleted and is valid only until then. An error from the hook or a caught
// std::exception comes back as a failed result.
Result<MainWindow*> open_main_window(db::SharedDatabase database, StorageMode mode,
                                     const std::function<Status(MainWindow&)>& before_show) {
    // Widgets need a live application object, so this is checked before anything is constructed.
    if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return fail("app is quitting");
    try {
        auto* window = new MainWindow(std::move(database), mode, nullptr,
                                      before_show ? MainWindow::StartContent::Empty
                                                  : MainWindow::StartContent::Placeholder);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (before_show) {
            // The hook runs before show, so a failure here removes the window without the user
            // having seen it. Plain delete is used because the window was never shown or closed.
            if (Status ready = before_show(*window); !ready) {
                delete window;
                return std::unexpected(ready.error());
            }
        }
        // A hook that put nothing in leaves the window its placeholder.
        if (!window->shell_content()) window->set_shell_content(make_shell_placeholder(window));
        window->show();
        return window;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// Sends one text to three places: standard error, the crash log under the window tag, and the
// caller. The log write is best effort and does not throw, so the message is returned even when no
// log file accepts it.
std::string report_window_open_failure(const Error& error) {
    const std::string message = "Không thể khởi tạo cửa sổ ứng dụng: " + error.full_text();
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    write_crash_log(kCrashTagWindow, message);
    return message;
}

}  // namespace zarem::app
