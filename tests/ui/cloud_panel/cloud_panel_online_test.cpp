// The real cloud panel against the double: the owner of a new project types
// the server settings and signs up, is offered the first-Admin claim, takes
// it and works as the Admin; a wrong-name certificate and a closed port read
// as Vietnamese in the panel's toast; a Manager's staff list shows a lock
// made elsewhere after the next run.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "cloud/session.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "ui/cloud_panel/cloud_panel_view.h"
#include "ui/common/background_task.h"

namespace zarem::ui::cloud_panel {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied into a std::string, because a later setenv may change the storage
    // that getenv points into. old_ stays empty when the variable was not set at all, which is not
    // the same as set to an empty string.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back what the constructor found. A variable that did not exist before is removed rather
    // than left behind as an empty string.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of its own life, so copying is
    // ruled out.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// Waits by running this thread's event loop, since the results of background work are delivered
// through it and a plain sleep would hold them back. Returns whether the condition holds in the
// end.
template <class Pred>
bool wait_until(Pred done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending, so this short sleep keeps the
        // wait from spinning.
        QThread::msleep(2);
    }
    // Asked once more after the loop, so a condition that came true in the last turn counts even
    // when the time is up.
    return done();
}

// Each test gets its own project, data folder and panel. The tests act as a user does, through
// named widgets, and read the controller's state to learn when a request has ended.
class CloudPanelOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project();
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        // The stored session and the one handed to the panel are the same: Offline, signed out and
        // without a server.
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
        view = std::make_unique<CloudPanelView>(database, s, nullptr, CloudPanelStatusProvider{}, UiPrefs{});
        view->resize(1200, 900);
        view->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // topLevelWidgets returns its own list, so closing dialogs inside the loop does not
        // disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w)) w->close();
        // The panel goes first, then the pool is drained, so that no task is still running when
        // the database and the folder are destroyed with the fixture.
        view.reset();
        background_pool().waitForDone();
        // deleteLater takes effect only in an event loop, and none runs after the test, so the
        // pending deletions are carried out here for all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <class T = QWidget>
    T* find(const char* id) {
        return view->findChild<T*>(QString::fromLatin1(id));
    }
    bool shown(const char* id) {
        QWidget* w = find(id);
        return w && w->isVisible();
    }
    // A failed ASSERT leaves only this helper, not the test. Visibility and enabled state are
    // checked first because a click on a hidden or disabled button would do nothing and the test
    // would fail later, far from the cause.
    void click(const char* id) {
        auto* b = find<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void type(const char* id, const QString& text) {
        auto* e = find<QLineEdit>(id);
        ASSERT_NE(e, nullptr) << id;
        e->setText(text);
    }
    // Looked up through view on each call, so it follows a rebuilt panel. A reference kept across
    // view.reset() would dangle.
    const CloudPanelState& state() { return view->controller().state(); }
    // The texts of the toasts on the panel's window.
    QStringList toasts() {
        QStringList out;
        for (QLabel* l : view->window()->findChildren<QLabel*>())
            if (l->objectName() == QLatin1String("toast-message")) out << l->text();
        return out;
    }

    test::CloudDouble cloud;
    test::CloudProject project;
    test::TempDataDir dir;
    db::SharedDatabase database;
    std::unique_ptr<CloudPanelView> view;
};

TEST_F(CloudPanelOnline, TheOwnerSignsUpClaimsAdminAndWorksAsIt) {
    // The button toggles, so it is clicked only when the block is closed; a click on an open block
    // would hide the fields typed into next.
    if (!state().server_config_expanded) click("toggle-supabase-server-cfg");
    type("cloud-project-url-input", QString::fromStdString(project.url()));
    type("cloud-publishable-key-input", QString::fromStdString(project.publishable_key()));
    click("cloud-toggle-signup-mode");
    ASSERT_TRUE(wait_until([&] { return shown("cloud-sign-up-btn"); }));
    type("cloud-email-input", QStringLiteral("chu@zarem.test"));
    type("cloud-password-input", QStringLiteral("matkhau123"));
    type("cloud-signup-full-name-input", QStringLiteral("Chủ Doanh Nghiệp"));
    EXPECT_FALSE(shown("cloud-claim-first-admin-btn"));
    click("cloud-sign-up-btn");
    // Both the end of the request and the visible button are awaited, so the check does not depend
    // on the widgets being redrawn in the same turn as the state.
    ASSERT_TRUE(wait_until([&] { return !state().auth_busy && shown("cloud-claim-first-admin-btn"); }));
    EXPECT_TRUE(state().first_admin_offer);

    click("cloud-claim-first-admin-btn");
    ASSERT_TRUE(wait_until([&] { return !state().auth_busy && shown("cloud-account-card"); }));
    EXPECT_EQ(state().session.role, UserRole::Admin);
    EXPECT_TRUE(cloud::has_cloud_sign_in(state().session));
    EXPECT_EQ(find<QLineEdit>("cloud-profile-full-name-input")->text(), QStringLiteral("Chủ Doanh Nghiệp"));
    // The Admin's staff list holds the owner itself.
    ASSERT_TRUE(wait_until([&] { return !state().staff_loading && !state().staff_profiles.empty(); }));
    // Read from the project's own table, so a claim that changed nothing but the panel's state
    // would fail here.
    auto rows = project.sql("SELECT role, active FROM public.user_profiles WHERE email = 'chu@zarem.test'");
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0]["role"], "admin");
    EXPECT_EQ((*rows)[0]["active"], true);

    if (const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR"); !out.isEmpty()) {
        QTest::qWait(200);
        EXPECT_TRUE(view->grab().save(QString::fromUtf8(out) + "/cloud-panel-first-admin-claimed.png"));
    }
}

TEST_F(CloudPanelOnline, TransferFailuresReadAsVietnameseNamingTheServer) {
    struct Case {
        const char* name;
        std::string url;
        const char* part;
    };
    std::string other = project.https_other_url();
    std::string other_host = other.substr(std::string("https://").size());
    other_host = other_host.substr(0, other_host.find('/'));
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:1",
         "máy chủ 127.0.0.1:1 không nhận kết nối (máy chủ chưa chạy, sai cổng hoặc bị tường lửa chặn)."},
        {"certificate for another name", other,
         "không cấp cho tên máy chủ này; kết nối đã bị hủy để bảo vệ dữ liệu."},
    };
    // The double's authority has to be accepted for this test; otherwise the handshake could fail
    // over an unknown issuer before the wrong name matters.
    ScopedEnv ca("SSL_CERT_FILE", cloud.ca_file());
    if (!state().server_config_expanded) click("toggle-supabase-server-cfg");
    type("cloud-publishable-key-input", QString::fromStdString(project.publishable_key()));
    type("cloud-email-input", QStringLiteral("ai@zarem.test"));
    for (const Case& c : cases) {
        // A refused sign-in empties the password: it is typed again.
        type("cloud-password-input", QStringLiteral("matkhau123"));
        type("cloud-project-url-input", QString::fromStdString(c.url));
        click("cloud-sign-in-btn");
        ASSERT_TRUE(wait_until([&] { return !state().auth_busy; })) << c.name;
        QCoreApplication::processEvents();
        bool found = false;
        for (const QString& t : toasts()) {
            const std::string text = t.toStdString();
            // Toasts of the previous case may still be on the window, so those without this case's
            // text are passed over.
            if (text.find(c.part) == std::string::npos) continue;
            found = true;
            EXPECT_TRUE(text.starts_with("Đăng nhập thất bại: Không thể kết nối tới máy chủ Supabase Cloud")) << text;
            // The toast must carry the Vietnamese explanation alone, without the transfer
            // library's English wording.
            EXPECT_EQ(text.find("Failed"), std::string::npos) << text;
            EXPECT_EQ(text.find("SSL"), std::string::npos) << text;
        }
        // Without this flag the loop would pass when no toast appeared at all.
        EXPECT_TRUE(found) << c.name << ": " << toasts().join(" | ").toStdString();
    }
}

// A Manager's open staff list shows a lock made on another machine after
// the next synchronisation run, without a reload.
TEST_F(CloudPanelOnline, AManagersStaffListShowsALockMadeElsewhereAfterTheNextRun) {
    test::SeedUser manager{"ql@zarem.test", UserRole::Manager, true, "Quản Lý"};
    test::SeedUser sales{"nv@zarem.test", UserRole::Sales, true, "Nhân Viên"};
    auto seeded = project.seed({manager, sales});
    ASSERT_TRUE(seeded) << seeded.error().full_text();
    ASSERT_TRUE(project.sign_in(seeded->users[0], UserRole::Manager, "Quản Lý"));
    // The panel from SetUp works on the Offline file. It is taken down and its tasks are drained
    // before the database under it is replaced.
    view.reset();
    background_pool().waitForDone();
    database = test::open_test_database(dir, "cloud_online.db", StorageMode::Online);
    view = std::make_unique<CloudPanelView>(database, cloud::load_cloud_session(), nullptr, CloudPanelStatusProvider{},
                                            UiPrefs{});
    view->resize(1200, 900);
    view->show();
    ASSERT_TRUE(wait_until([&] { return !state().staff_loading && state().staff_profiles.size() == 2; }));
    // The order of the list is not assumed: the row is found by id. When the id is missing, row
    // ends equal to the size and the next check fails.
    std::size_t row = 0;
    while (row < state().staff_profiles.size() && state().staff_profiles[row].id != seeded->users[1].id) ++row;
    ASSERT_LT(row, state().staff_profiles.size());
    EXPECT_TRUE(state().staff_profiles[row].active);

    // Changed directly on the server, past the panel, which can learn of it only by asking again.
    ASSERT_TRUE(project.sql("UPDATE public.user_profiles SET active = false WHERE id = $1",
                            nlohmann::json::array({seeded->users[1].id})));
    // What the shell does when a run has finished.
    view->refresh_cloud_sync_status();
    ASSERT_TRUE(wait_until([&] { return !state().staff_loading && !state().staff_profiles[row].active; }));
    view->render_now();
    auto* status = view->findChild<QWidget*>(QStringLiteral("staff-status-%1").arg(row));
    ASSERT_NE(status, nullptr);
    auto* text = status->findChild<QLabel*>(QStringLiteral("badge-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Đã khóa"));
    EXPECT_TRUE(toasts().isEmpty()) << toasts().join(" | ").toStdString();
}

}  // namespace
}  // namespace zarem::ui::cloud_panel
