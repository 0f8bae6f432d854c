/*
 * Runs Qt's event loop by hand, so that work done on the background pool reaches the widgets
 * before a test checks them. wait_until polls for a condition and settle uses it to drain both
 * events and pool; the fixture settles after showing the view and after a reload. Its type and
 * click helpers do not, so a test calls settle itself before checking results that arrive later.
 */
#pragma once
// Shared pieces of the settings screen tests: a view over a temp database
// inside a window of its own, waiting for background results, toasts.
#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/common/background_task.h"
#include "ui/common/toast.h"
#include "ui/settings/settings_view.h"

namespace zarem::ui::settings::testing {

// Calls done repeatedly, so it should be cheap and change nothing. It is asked once more after the
// loop, so a condition met in the last round still counts even if the time has run out.
template <class Pred>
bool wait_until(Pred done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// The order matters. The first wait runs events for the full ms, so that queued work can start;
// waitForDone then blocks for up to 3 seconds without running events; the last wait delivers what
// the workers posted back.
inline void settle(int ms = 20) {
    wait_until([] { return false; }, ms);
    background_pool().waitForDone(3000);
    wait_until([] { return false; }, 20);
}

inline std::vector<std::string> toast_texts(QWidget* w) {
    std::vector<std::string> out;
    for (ToastWidget* t : ToastHost::for_window(w)->toasts()) out.push_back(t->message().toStdString());
    return out;
}

inline void clear_toasts(QWidget* w) {
    for (ToastWidget* t : ToastHost::for_window(w)->toasts()) t->close_toast();
    settle();
}

class SettingsViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1280, 900);
        auto* l = new QVBoxLayout(window.get());
        // The window is the parent and deletes the view, so view must not be used after the window
        // is reset.
        view = new SettingsView(database, window.get());
        l->addWidget(view);
        // Connected before the window is shown, so events sent during the first load are recorded
        // as well.
        QObject::connect(view, &SettingsView::settings_event,
                         [this](app::SettingsEvent e) { events.push_back(e); });
        window->show();
        settle();
    }
    void TearDown() override {
        settle();
        window.reset();
    }
    // Role and session are set before the reload, so the data is loaded under the new state.
    void as(UserRole role, std::uint8_t mode = 0, bool signed_in = false, const std::string& account = {}) {
        view->set_settings_user_role(role);
        view->set_settings_session_state(mode, signed_in ? 1 : 0, account);
        view->reload_settings_data();
        settle();
    }
    template <class T = QWidget>
    T* find(const char* id) const {
        return view->findChild<T*>(QString::fromLatin1(id));
    }
    QLineEdit* input(const char* id) const { return find<QLineEdit>(id); }
    void type(const char* id, const QString& text) {
        QLineEdit* in = input(id);
        ASSERT_NE(in, nullptr) << id;
        // As typing does it (QTest's key clicks know ASCII only).
        in->selectAll();
        if (text.isEmpty())
            in->del();
        else
            in->insert(text);
    }
    void click(const char* id) {
        auto* b = find<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible()) << id;
        // A check box takes clicks on its box and text, not on the rest of its row.
        if (qobject_cast<QCheckBox*>(b))
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        else
            QTest::mouseClick(b, Qt::LeftButton);
    }
    QString label_text(const char* id) const {
        auto* l = find<QLabel>(id);
        // A missing label gives a text that fails the comparison readably, where a null pointer
        // would crash.
        return l ? l->text() : QStringLiteral("<missing>");
    }
    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        auto st = (*db)->exec(sql);
        ASSERT_TRUE(st.has_value()) << sql << ": " << st.error().full_text();
    }
    CompanySettings stored() {
        auto s = load_company_settings(database);
        EXPECT_TRUE(s.has_value());
        // EXPECT does not stop the test, and ASSERT cannot be used in a function that returns a
        // value. After a failed load the defaults are returned, since there is nothing to read
        // from s.
        if (!s) return default_company_settings();
        return *s;
    }
    void screenshot(const std::string& name) {
        const char* dir = std::getenv("ZAREM_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromUtf8(dir));
        settle();
        window->grab().save(QDir(QString::fromUtf8(dir)).filePath(QString::fromStdString(name + ".png")));
    }

    test::TempDataDir dir;
    // Opened inside dir, which therefore has to be declared above it.
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<QWidget> window;
    SettingsView* view = nullptr;
    std::vector<app::SettingsEvent> events;
};

}  // namespace zarem::ui::settings::testing
