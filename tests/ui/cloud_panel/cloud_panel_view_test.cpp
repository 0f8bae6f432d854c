// The cloud panel's widgets, found by their object names, over states set
// directly on the panel and a status snapshot the test chooses.
#include <gtest/gtest.h>

#include "db/change_marks.h"
#include "../app/program_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cloud/session.h"
#include "db/connection.h"
#include "support/test_support.h"
#include "ui/cloud_panel/cloud_panel_view.h"
#include "ui/common/background_task.h"
#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "cloud/cloud_notices.h"

namespace zarem::ui::cloud_panel {
namespace {

// Runs the event loop until the condition holds. The condition is tested before the clock, so a
// slow turn that fulfils it still counts as success; false means it was still unmet after the time
// limit.
template <class Pred>
bool wait_until(Pred done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A closed port: every request fails at once, none leaves the machine.
cloud::CloudSession signed_in(UserRole role, StorageMode mode) {
    cloud::CloudSession s;
    s.project_url = "http://127.0.0.1:9";
    s.publishable_key = "key";
    s.access_token = "tok";
    // staff() lists the same account as "U-ME", so the own row is recognised only by a comparison
    // that ignores letter case.
    s.user_id = "u-me";
    s.user_email = "toi@example.com";
    s.full_name = "Trần Thị Bình";
    s.role = role;
    s.cloud_bound = true;
    s.storage_mode = mode;
    return s;
}

// A missing badge or a badge without its label gives an empty string, so a comparison with the
// expected text fails instead of crashing the test.
QString badge_text(QWidget* badge) {
    if (!badge) return {};
    auto* label = badge->findChild<QLabel*>("badge-text");
    return label ? label->text() : QString();
}

// Most tests follow one pattern: build() makes a settled panel, the test writes into the
// controller's live state or into snapshot, render() draws it, and the widgets are read back by
// object name. Requests that do start from a signed_in() session end quickly in a failure, which
// is enough to watch busy flags rise and fall.
class CloudPanelViewTest : public ::testing::Test {
protected:
    // Dialogs are closed while their panel still exists, then the panel goes, then the pool is
    // drained so that no task outlives the database and the folder. The last line carries out the
    // deletions posted with deleteLater, as no event loop runs after the test.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w)) w->close();
        view.reset();
        background_pool().waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds the panel, lets its first count and staff load end, then
    // makes any later count result stale so the test's state holds.
    void build(const cloud::CloudSession& session, StorageMode file = StorageMode::Online) {
        // The file name follows the storage mode: cloud_online.db for Online, rovuda.db for
        // Offline.
        database = test::open_test_database(dir, file == StorageMode::Online ? "cloud_online.db" : "rovuda.db", file);
        // The provider returns the fixture's snapshot as it is at the moment of the call. A test
        // therefore changes the member and renders again; nothing has to be handed to the panel.
        view = std::make_unique<CloudPanelView>(database, session, nullptr, [this] { return snapshot; }, UiPrefs{});
        view->resize(1200, 900);
        view->show();
        ASSERT_TRUE(wait_until([&] { return !state().staff_loading; }));
        // The pool is drained first and the event loop turned after it, because finished tasks
        // deliver their results through the loop. Moving the generation before that would leave
        // this order to chance.
        background_pool().waitForDone();
        QCoreApplication::processEvents();
        state().status_generation += 100;
        // The staff load of a signed-in session fails against the closed port; its error is
        // removed so that a test starts without one.
        state().staff_load_error.reset();
    }
    // A mutable reference into the running controller. Writing to it draws nothing by itself, so a
    // render() has to follow, and it is no longer valid once view is reset.
    CloudPanelState& state() { return view->controller().state_for_tests(); }
    // The event turn after the drawing lets posted layout and show events take effect before sizes
    // and visibility are read.
    void render() {
        view->render_now();
        QCoreApplication::processEvents();
    }
    // Searches all descendants and gives null when the name is missing or the widget is not a T. A
    // null result is itself used as proof that a button was never made.
    template <class T = QWidget>
    T* find(const QString& id) {
        return view->findChild<T*>(id);
    }
    // isVisible also needs every parent to be shown, so a widget inside a folded block or a hidden
    // card counts as not shown. So does a missing one.
    bool shown(const QString& id) {
        QWidget* w = find(id);
        return w && w->isVisible();
    }
    // The ASSERTs leave this helper only; the calling test goes on. The event turn at the end may
    // already deliver a quick failure, so tests that check a flag raised by the click itself use
    // QTest::mouseClick directly.
    void click(const QString& id) {
        auto* b = find<QAbstractButton>(id);
        ASSERT_NE(b, nullptr) << id.toStdString();
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // A closed dialog can stay among the top-level widgets until it is deleted. The visibility
    // test passes over it, so null means that no such dialog is open.
    QDialog* dialog(const char* id) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(id) && w->isVisible()) return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    // Takes a null dialog and hands the null on, so a lookup can be nested without a check in
    // between.
    QAbstractButton* dialog_button(QDialog* d, const char* id) {
        return d ? d->findChild<QAbstractButton*>(QString::fromLatin1(id)) : nullptr;
    }

    // Declared first and so destroyed last, after the database whose file lies in it.
    test::TempDataDir dir;
    db::SharedDatabase database;
    // What the shell would report about synchronisation and Realtime; read through the provider
    // given in build().
    CloudPanelStatusSnapshot snapshot;
    std::unique_ptr<CloudPanelView> view;
};

// One panel serves all the cases. Every input of a case is written anew before its render, so
// nothing of the case before it can leak into the expected texts.
TEST_F(CloudPanelViewTest, StatusRowAndHeaderBadges) {
    struct Case {
        const char* name;
        bool sync_busy;
        std::uint64_t pending;
        bool worker_running;
        std::optional<std::string> error;
        bool manual;
        bool full_pull;
        bool realtime;
        const char* last_message;
        // expected
        const char* status_badge;
        // The separate Realtime badge appears only when the connection is joined and the status
        // badge is taken by something else. Joined and idle, the status badge itself reads
        // "Realtime" and this one stays away; joined with a failed run, the status reads "Tạm gián
        // đoạn" and this one is shown beside it.
        bool realtime_badge;
        const char* row_text;  // nullptr: no status row (and no sync button)
        const char* row_badge;
        const char* sync_button;
        bool sync_enabled;
        // Expected for both the sign-out button and the identity menu. It is true in every case,
        // also while a run is under way.
        bool sign_out_enabled;
    };
    const Case cases[] = {
        {"idle", false, 0, false, {}, false, false, false, nullptr, "Trực tuyến", false, nullptr, nullptr, nullptr,
         false, true},
        {"realtime joined", false, 0, false, {}, false, false, true, nullptr, "Realtime", false, nullptr, nullptr,
         nullptr, false, true},
        {"failed automatic run, 3 pending", false, 3, false, std::string(" mạng lỗi "), false, false, true, nullptr,
         "Tạm gián đoạn", true, "Tự động đồng bộ tạm gián đoạn: mạng lỗi (máy chủ 127.0.0.1:9)", "3 chờ đẩy",
         "Thử lại ngay", true, true},
        {"failed manual run", false, 0, false, std::string("hết hạn"), true, false, false, nullptr, "Tạm gián đoạn",
         false, "Đồng bộ Cloud tạm gián đoạn: hết hạn (máy chủ 127.0.0.1:9)", "Tạm gián đoạn", "Thử lại ngay", true,
         true},
        {"failed full pull", false, 0, false, std::string("x"), true, true, false, nullptr, "Tạm gián đoạn", false,
         "Đồng bộ đầy đủ (Full Pull) tạm gián đoạn: x (máy chủ 127.0.0.1:9)", "Tạm gián đoạn", "Thử lại ngay", true,
         true},
        // The worker in the background holds nothing of the panel's: a
        // sign-out or the menu abandons its run rather than wait for it.
        {"worker active, nothing pending", false, 0, true, {}, false, false, false, nullptr, "Trực tuyến", false,
         nullptr, nullptr, nullptr, false, true},
        // Retrying a server that does not answer: the failure, its server
        // and the retry stay on screen for the whole time-out.
        {"worker active again after a failure", false, 0, true, std::string("lỗi cũ"), false, false, false, nullptr,
         "Tạm gián đoạn", false, "Tự động đồng bộ tạm gián đoạn: lỗi cũ (máy chủ 127.0.0.1:9)", "Đang thử lại...",
         "Thử lại ngay", true, true},
        {"retrying a silent server", false, 1, true,
         std::string("Không thể kết nối tới máy chủ Supabase Cloud (vui lòng kiểm tra mạng hoặc Project URL): máy "
                     "chủ 127.0.0.1:9 không phản hồi trong 60 giây."),
         false, false, false, nullptr, "Tạm gián đoạn", false,
         "Tự động đồng bộ tạm gián đoạn: Không thể kết nối tới máy chủ Supabase Cloud (vui lòng kiểm tra mạng hoặc "
         "Project URL): máy chủ 127.0.0.1:9 không phản hồi trong 60 giây.",
         "Đang thử lại...", "Thử lại ngay", true, true},
        {"worker pushing 2", false, 2, true, {}, false, false, false, nullptr, "2 chờ đẩy", false,
         "Đang tự động đẩy dữ liệu lên Zarem Cloud...", "2 chờ đẩy", "Đang xử lý...", false, true},
        // A run the user started does not hold the sign-out or the menu
        // either: they claim the run, which gives way (a silent server
        // would otherwise grey them for a whole time-out).
        {"manual sync running", true, 0, false, {}, false, false, true, nullptr, "Đang làm mới...", true,
         "Đang làm mới dữ liệu từ Zarem Cloud...", "Đang xử lý...", "Đang xử lý...", false, true},
        {"pending after a manual result", false, 2, false, {}, false, false, false, "Đã đồng bộ lúc 10:00:00",
         "2 chờ đẩy", false, "Đã đồng bộ lúc 10:00:00 • Còn 2 thay đổi cục bộ đang chờ đẩy lên Cloud.", "2 chờ đẩy",
         "Thử lại ngay", true, true},
        {"pending, no message", false, 1, false, {}, false, false, false, nullptr, "1 chờ đẩy", false,
         "Còn 1 thay đổi cục bộ đang chờ kết nối mạng để tự động đẩy lên Cloud.", "1 chờ đẩy", "Thử lại ngay", true,
         true},
    };
    build(signed_in(UserRole::Sales, StorageMode::Online));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty snapshot, so a field that a case does not set holds its default and
        // not an earlier value.
        snapshot = {};
        snapshot.sync.worker_running = c.worker_running;
        snapshot.sync.last_error = c.error;
        snapshot.sync.last_run_manual = c.manual;
        snapshot.sync.last_run_full_pull = c.full_pull;
        snapshot.realtime_joined = c.realtime;
        state().sync_busy = c.sync_busy;
        state().unsynced_count = c.pending;
        // A std::string must not be built from a null pointer, so a case without a message is
        // turned into an empty optional.
        state().last_sync_message = c.last_message ? std::optional<std::string>(c.last_message) : std::nullopt;
        render();
        EXPECT_EQ(badge_text(find("cloud-header-status-badge")), QString::fromUtf8(c.status_badge));
        EXPECT_EQ(shown("cloud-header-realtime-badge"), c.realtime_badge);
        EXPECT_EQ(badge_text(find("cloud-header-role-badge")), QStringLiteral("Kinh doanh"));
        // The row and its button come and go together; an idle panel has neither.
        EXPECT_EQ(shown("cloud-sync-status-row"), c.row_text != nullptr);
        EXPECT_EQ(shown("cloud-sync-now-btn"), c.row_text != nullptr);
        // Cases without a row have null expected texts, so these comparisons are made only when a
        // row is due.
        if (c.row_text) {
            EXPECT_EQ(find<QLabel>("cloud-sync-status-text")->text(), QString::fromUtf8(c.row_text));
            EXPECT_EQ(badge_text(find("cloud-sync-status-badge")), QString::fromUtf8(c.row_badge));
            auto* sync = find<QAbstractButton>("cloud-sync-now-btn");
            EXPECT_EQ(sync->text(), QString::fromUtf8(c.sync_button));
            EXPECT_EQ(sync->isEnabled(), c.sync_enabled);
        }
        EXPECT_EQ(find("cloud-sign-out-btn")->isEnabled(), c.sign_out_enabled);
        EXPECT_EQ(find("cloud-identity-more-btn")->isEnabled(), c.sign_out_enabled);
    }
    state().sync_busy = false;
}

// First the rule for who sees the toggle, checked on the plain function and on the drawn panel;
// then what disables it; last, what a click sends to the shell.
TEST_F(CloudPanelViewTest, StorageModeToggleVisibilityAndItsDisabledStates) {
    cloud::CloudSession never_bound;
    never_bound.storage_mode = StorageMode::Offline;
    // Signed out like never_bound, but on an installation that has been tied to a cloud. That flag
    // alone takes the toggle away.
    cloud::CloudSession bound_offline = never_bound;
    bound_offline.cloud_bound = true;
    cloud::CloudSession online_unsigned;
    online_unsigned.storage_mode = StorageMode::Online;
    struct Case {
        const char* name;
        cloud::CloudSession session;
        bool shown;
        const char* label;
    };
    // The toggle belongs to an installation never bound, while Offline, and to a signed-in Admin
    // in either mode. A bound Manager sees it in neither. Its label names the mode it leads to,
    // not the present one: an Online Admin reads "Chuyển sang Chế độ Offline (Cục bộ)".
    const Case cases[] = {
        {"never bound, Offline", never_bound, true, "Chuyển sang Chế độ Online (Cloud)"},
        {"bound, Offline, signed out", bound_offline, false, nullptr},
        {"Online, signed out", online_unsigned, false, nullptr},
        {"bound Manager, Online", signed_in(UserRole::Manager, StorageMode::Online), false, nullptr},
        {"bound Manager, Offline", signed_in(UserRole::Manager, StorageMode::Offline), false, nullptr},
        {"signed-in Admin, Online", signed_in(UserRole::Admin, StorageMode::Online), true,
         "Chuyển sang Chế độ Offline (Cục bộ)"},
        {"signed-in Admin, Offline", signed_in(UserRole::Admin, StorageMode::Offline), true,
         "Chuyển sang Chế độ Online (Cloud)"},
    };
    build(never_bound, StorageMode::Offline);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule and the widget are held against the same expected value, so the panel cannot
        // drift away from the function.
        EXPECT_EQ(storage_mode_toggle_shown(c.session), c.shown);
        state().session = c.session;
        render();
        EXPECT_EQ(shown("cloud-panel-toggle-storage-mode"), c.shown);
        if (c.shown) {
            EXPECT_EQ(find<QAbstractButton>("cloud-panel-toggle-storage-mode")->text(), QString::fromUtf8(c.label));
        }
        // A picture, not a symbol character the installed fonts may lack.
        const auto* icon = find<QLabel>("cloud-storage-mode-icon");
        EXPECT_TRUE(icon->text().isEmpty());
        EXPECT_FALSE(icon->pixmap().isNull());
    }
    // Back to a session that shows the toggle, since its enabled state is of interest only while
    // it is on screen.
    state().session = never_bound;
    struct Busy {
        const char* name;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*set)(CloudPanelState&);
    };
    const Busy busy[] = {
        {"auth", [](CloudPanelState& s) { s.auth_busy = true; }},
        {"profile", [](CloudPanelState& s) { s.profile_saving = true; }},
        {"staff update", [](CloudPanelState& s) { s.staff_updates_running = {"u-2"}; }},
    };
    for (const Busy& b : busy) {
        SCOPED_TRACE(b.name);
        b.set(state());
        render();
        EXPECT_FALSE(find("cloud-panel-toggle-storage-mode")->isEnabled());
        // All flags are cleared after each case, so each is shown to disable the toggle on its
        // own.
        state().auth_busy = state().sync_busy = state().profile_saving = false;
        state().staff_updates_running.clear();
    }
    // A run the user started gives way to the switch as the automatic one does.
    state().sync_busy = true;
    render();
    EXPECT_TRUE(find("cloud-panel-toggle-storage-mode")->isEnabled());
    state().sync_busy = false;
    render();
    EXPECT_TRUE(find("cloud-panel-toggle-storage-mode")->isEnabled());
    // The toggle asks the shell for the opposite mode.
    std::optional<app::CloudPanelEvent> sent;
    QObject::connect(view.get(), &CloudPanelView::cloud_panel_event, [&](const app::CloudPanelEvent& e) { sent = e; });
    click("cloud-panel-toggle-storage-mode");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->kind, app::CloudPanelEvent::Kind::SwitchStorageMode);
    // The session in the state is Offline, so the opposite mode is Online.
    EXPECT_EQ(sent->mode, StorageMode::Online);
}

// Follows one signed-out panel through its forms: the folded server block, the sign-in form, the
// sign-up form, and the sign-up form while a request runs.
TEST_F(CloudPanelViewTest, SignInCardServerBlockAndModes) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    s.project_url = "https://abc.supabase.co";
    s.publishable_key = "key";
    build(s, StorageMode::Offline);
    // Complete settings: the block starts closed, and its clear button with it.
    EXPECT_FALSE(state().server_config_expanded);
    EXPECT_FALSE(shown("clear-supabase-endpoint"));
    EXPECT_FALSE(shown("cloud-project-url-input"));
    EXPECT_EQ(find<QLabel>("cloud-server-host")->text(), QStringLiteral("abc.supabase.co"));
    EXPECT_TRUE(shown("cloud-local-sender-card"));
    click("toggle-supabase-server-cfg");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("clear-supabase-endpoint"));
    auto* key = find<QLineEdit>("cloud-publishable-key-input");
    ASSERT_TRUE(key && key->isVisible());
    // The key is masked like the password, so opening the block does not put it on screen.
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QLineEdit>("cloud-password-input")->echoMode(), QLineEdit::Password);

    // Typing reaches the panel and survives a render.
    auto* email = find<QLineEdit>("cloud-email-input");
    // keyClicks sends one key event per character, the way a user's typing arrives, where setText
    // would replace the text in one step.
    QTest::keyClicks(email, "a@b.vn");
    EXPECT_EQ(state().inputs.email, "a@b.vn");
    // A render brings the fields in line with the state, so text that had not reached inputs.email
    // would be lost here.
    render();
    EXPECT_EQ(find<QLineEdit>("cloud-email-input")->text(), QStringLiteral("a@b.vn"));

    EXPECT_TRUE(shown("cloud-sign-in-btn"));
    EXPECT_FALSE(shown("cloud-signup-full-name-input"));
    click("cloud-toggle-signup-mode");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("cloud-sign-up-btn"));
    EXPECT_TRUE(shown("cloud-signup-full-name-input"));
    EXPECT_FALSE(shown("cloud-sign-in-btn"));
    // The flag is set by hand, without a request, so the busy look can be checked without racing a
    // result.
    state().auth_busy = true;
    render();
    EXPECT_EQ(find<QAbstractButton>("cloud-sign-up-btn")->text(), QStringLiteral("Đang đăng ký..."));
    EXPECT_FALSE(find("cloud-sign-up-btn")->isEnabled());
    EXPECT_FALSE(find("clear-supabase-endpoint")->isEnabled());
    // Nothing is running that would clear the flag, so the test lowers it itself.
    state().auth_busy = false;
}

// A signed-in Manager who works Offline has full local rights. The cards that need the cloud give
// way to the local sender card and to a hint where the staff list would be.
TEST_F(CloudPanelViewTest, OfflineAndSignedInShowsTheLocalSenderCard) {
    build(signed_in(UserRole::Manager, StorageMode::Offline), StorageMode::Offline);
    EXPECT_EQ(badge_text(find("cloud-header-mode-badge")), QStringLiteral("Chế độ Offline (Cục bộ .db)"));
    // The header shows the effective role, the account card the session's own.
    EXPECT_EQ(badge_text(find("cloud-header-role-badge")), QStringLiteral("Quản trị viên (Admin)"));
    EXPECT_EQ(badge_text(find("cloud-account-role-badge")), QStringLiteral("Quản lý"));
    ASSERT_TRUE(shown("cloud-offline-admin-note"));
    EXPECT_EQ(find<QLabel>("cloud-offline-admin-note")->text(), QStringLiteral("Offline: Toàn quyền Admin cục bộ"));
    EXPECT_TRUE(shown("cloud-local-sender-card"));
    EXPECT_FALSE(shown("cloud-own-profile-card"));
    EXPECT_FALSE(shown("cloud-staff-card"));
    EXPECT_TRUE(shown("cloud-offline-staff-hint"));
    EXPECT_FALSE(shown("cloud-sync-status-row"));
    EXPECT_TRUE(shown("cloud-rbac-matrix-card"));
    // The rights table starts folded, so its rows do not count as shown until the card's button is
    // clicked.
    EXPECT_FALSE(shown("rbac-row-0"));
    click("toggle-rbac-matrix-card");
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown("rbac-row-4"));
    // Names are shown as text, never as markup.
    state().session.full_name = "<b>Bình</b>";
    render();
    // text() returns the raw string under any format, so it is the format check that proves the
    // tags are not interpreted: with automatic detection "<b>Bình</b>" would be drawn in bold.
    EXPECT_EQ(find<QLabel>("cloud-account-name")->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>("cloud-account-name")->text(), QStringLiteral("<b>Bình</b>"));
}

// The sender fields share their card's width: a long name or address
// reads whole while the card has room for it, in the program's look, at the
// panel's width (they were a fixed 170-190 px each). Run under Xvfb by
// tests/ui/layout_xvfb.sh as well, where text is as wide as a user sees it.
TEST_F(CloudPanelViewTest, SenderFieldsShowLongValuesWholeWhileTheCardHasRoom) {
    // Set up before any panel is built, because font and style decide both the width of the text
    // and the room for it.
    test::ProgramTheme theme;
    // Puts a value into a field and compares the width of its text with the room the style leaves
    // inside the frame. It measures instead of reading text(), which would return the whole value
    // even when part of it is out of view.
    const auto whole = [&](const char* id, const QString& value) {
        SCOPED_TRACE(id);
        auto* input = find<QLineEdit>(QString::fromLatin1(id));
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(input->isVisible());
        input->setText(value);
        QCoreApplication::processEvents();
        QStyleOptionFrame opt;
        opt.initFrom(input);
        opt.rect = input->rect();
        opt.lineWidth = input->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, input);
        // The style gives the rectangle inside the frame, and 2 px on each side are taken off for
        // the margin the line edit keeps around its text. A contents width of 300 leaves 296 for
        // the value.
        const int room = input->style()->subElementRect(QStyle::SE_LineEditContents, &opt, input).width() - 2 * 2;
        EXPECT_LE(input->fontMetrics().horizontalAdvance(value), room)
            << "\"" << value.toStdString() << "\" in a " << input->width() << " px field";
    };
    build(signed_in(UserRole::Manager, StorageMode::Offline), StorageMode::Offline);
    whole("cloud-sender-name-input", QStringLiteral("Nguyễn Thị Minh Khai Phương"));
    whole("cloud-sender-email-input", QStringLiteral("nguyen.thi.minh.khai@congtyminhphat.com.vn"));
    whole("cloud-sender-phone-input", QStringLiteral("+84 (028) 3822 1111 máy lẻ 205"));

    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.project_url = "http://127.0.0.1:9";
    s.publishable_key = "key";
    // build() replaces the database before it replaces the panel, so the old panel is taken down
    // first.
    view.reset();
    build(s);
    cloud::CloudSignInOutcome ok;
    ok.session = signed_in(UserRole::Sales, StorageMode::Online);
    // The result is applied as if a request were under way, the only time a sign-in result would
    // arrive.
    state().auth_busy = true;
    (void)apply_cloud_sign_in_result(state(), ok);
    render();
    whole("cloud-profile-full-name-input", QStringLiteral("Nguyễn Thị Minh Khai Phương"));
    whole("cloud-profile-phone-input", QStringLiteral("+84 (028) 3822 1111 máy lẻ 205"));
}

// One account for each role. The position matters, since widget names end in the row's index: row
// 0 is the signed-in user, row 2 an active Sales account, and row 3 a locked account without a
// name.
std::vector<cloud::StaffProfile> staff() {
    return {
        {"U-ME", "toi@example.com", "Trần Thị Bình", "", true, UserRole::Manager},
        {"u-admin", "admin@example.com", "Lê Admin", "0901", true, UserRole::Admin},
        {"u-sales", "sales@example.com", "Phạm Bán", "", true, UserRole::Sales},
        {"u-purch", "kho@example.com", "", "", false, UserRole::Purchasing},
        {"u-acct", "ketoan@example.com", "Võ Kế", "", true, UserRole::Accountant},
    };
}

// A Manager sees every account but may change only Sales and Purchasing. The test goes on through
// the search, a running update and the three faces of an empty list, all on one panel.
TEST_F(CloudPanelViewTest, AManagersStaffCard) {
    build(signed_in(UserRole::Manager, StorageMode::Online));
    state().staff_profiles = staff();
    render();
    ASSERT_TRUE(shown("cloud-staff-card"));
    EXPECT_EQ(find<QLabel>("staff-profile-count")->text(), QStringLiteral("5 tài khoản"));
    // The own row (its id in other letter case): "Bạn", its buttons off.
    EXPECT_TRUE(shown("staff-own-badge-0"));
    EXPECT_FALSE(shown("staff-own-badge-2"));
    // Buttons only on the sales and purchasing rows; the rest "Do Admin quản lý".
    for (int row : {0, 1, 4}) {
        SCOPED_TRACE(row);
        // The role buttons are not made at all on these rows, so the lookup gives null. The lock
        // button does exist there, but disabled.
        EXPECT_EQ(find(QStringLiteral("role-sales-%1").arg(row)), nullptr);
        EXPECT_TRUE(shown(QStringLiteral("staff-managed-by-admin-%1").arg(row)));
        EXPECT_FALSE(find(QStringLiteral("toggle-staff-active-%1").arg(row))->isEnabled());
    }
    for (int row : {2, 3}) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(shown(QStringLiteral("role-sales-%1").arg(row)));
        EXPECT_TRUE(shown(QStringLiteral("role-purch-%1").arg(row)));
        // Even on a row the Manager may change, the Admin role is not on offer.
        EXPECT_EQ(find(QStringLiteral("role-admin-%1").arg(row)), nullptr);
        EXPECT_TRUE(find(QStringLiteral("toggle-staff-active-%1").arg(row))->isEnabled());
    }
    // The current role is selected and not clickable.
    EXPECT_FALSE(find("role-sales-2")->isEnabled());
    EXPECT_TRUE(find("role-purch-2")->isEnabled());
    EXPECT_EQ(find<QAbstractButton>("toggle-staff-active-2")->text(), QStringLiteral("Khóa"));
    // Row 3 is inactive, so its button offers the way back instead of a lock.
    EXPECT_EQ(find<QAbstractButton>("toggle-staff-active-3")->text(), QStringLiteral("Mở khóa"));
    EXPECT_EQ(badge_text(find("staff-status-3")), QStringLiteral("Đã khóa"));

    // The search narrows the rows; the count reads matches over total; the
    // box keeps the focus through the render. Focus is judged in an active
    // window, the one the user types in: on a real display a window just
    // shown is not active yet, and no widget of it has the focus.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* search = find<QLineEdit>("staff-search-input");
    search->setFocus();
    search->setText(QStringLiteral("Kế toán"));
    // Only row 4 matches, so the count reads 1 of 5. The narrowing is awaited, not expected within
    // the setText call.
    ASSERT_TRUE(wait_until([&] { return find<QLabel>("staff-profile-count")->text() == QStringLiteral("1/5 tài khoản"); }));
    EXPECT_TRUE(shown("staff-row-4"));
    EXPECT_FALSE(shown("staff-row-2"));
    // Looked up again by name: had the render replaced the box, the new one would not have the
    // focus and typing would break off.
    EXPECT_TRUE(find("staff-search-input")->hasFocus());
    search->setText("không ai");
    ASSERT_TRUE(wait_until([&] { return shown("staff-no-match"); }));
    // The full list has to be back before the rows below are looked up.
    search->clear();
    QCoreApplication::processEvents();

    // While one account updates: "..." on it and its buttons off; the other
    // rows' clicks still reach them.
    state().staff_updates_running = {"u-sales"};
    render();
    EXPECT_EQ(find<QAbstractButton>("toggle-staff-active-2")->text(), QStringLiteral("..."));
    EXPECT_FALSE(find("toggle-staff-active-2")->isEnabled());
    EXPECT_TRUE(find("toggle-staff-active-3")->isEnabled());
    EXPECT_TRUE(find("role-sales-3")->isEnabled());
    // The whole row of the updating account is off: the role it could change to as well as its
    // lock button.
    EXPECT_FALSE(find("role-purch-2")->isEnabled());
    state().staff_updates_running.clear();

    // Body states of an empty list.
    state().staff_profiles.clear();
    // With no rows to show, the card says why. An error brings the retry button, a running load
    // its own text, and with neither of them the list is called empty.
    state().staff_load_error = "máy chủ từ chối";
    render();
    EXPECT_TRUE(shown("retry-staff-profiles"));
    EXPECT_EQ(find<QLabel>("staff-load-error-text")->text(), QStringLiteral("máy chủ từ chối"));
    // The error is removed before the load is marked as running, so that each state is seen alone.
    state().staff_load_error.reset();
    state().staff_loading = true;
    render();
    EXPECT_TRUE(shown("staff-loading"));
    EXPECT_EQ(find<QAbstractButton>("reload-staff-profiles")->text(), QStringLiteral("Đang tải..."));
    EXPECT_FALSE(find("reload-staff-profiles")->isEnabled());
    state().staff_loading = false;
    render();
    EXPECT_TRUE(shown("staff-empty"));
}

// The list is scrolled near its end, one row changes, and the panel is drawn again. Both the
// scroll value and the row's place in the panel must be the same afterwards.
TEST_F(CloudPanelViewTest, ARoleOrLockChangeKeepsTheStaffListWhereItWas) {
    build(signed_in(UserRole::Admin, StorageMode::Online));
    std::vector<cloud::StaffProfile> many;
    // Forty rows in a panel 600 px high give a list long enough to scroll.
    for (int i = 0; i < 40; ++i)
        many.push_back({fmt::format("u-{}", i), fmt::format("nv{}@x.vn", i), fmt::format("Nhân viên {}", i), "", true,
                        UserRole::Sales});
    state().staff_profiles = many;
    view->resize(1200, 600);
    render();
    auto* bar = find<QScrollArea>("cloud-panel-scroll")->verticalScrollBar();
    // Without a long scroll range the position could not move and the checks below would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 1000);
    // A little short of the end, so that a jump to the top or to the very bottom would both show.
    bar->setValue(bar->maximum() - 200);
    const int before = bar->value();
    // Measured against the panel and not the list, so it catches a shift of the layout that leaves
    // the scroll value alone.
    const QPoint row_at = find("staff-row-30")->mapTo(view.get(), QPoint(0, 0));
    // A staff update result redraws the panel with the row changed.
    state().staff_profiles[30].role = UserRole::Purchasing;
    state().staff_profiles[30].active = false;
    render();
    QCoreApplication::processEvents();
    // The scroll area is looked up again, so the check does not rest on a pointer taken before the
    // render.
    EXPECT_EQ(find<QScrollArea>("cloud-panel-scroll")->verticalScrollBar()->value(), before);
    EXPECT_EQ(find("staff-row-30")->mapTo(view.get(), QPoint(0, 0)), row_at);
}

// The panel starts signed out, so its profile fields have nothing to show until the result is
// applied. That result is handed in directly, without a server.
TEST_F(CloudPanelViewTest, ASignInFillsTheSenderProfileFieldsFromTheProfile) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.project_url = "http://127.0.0.1:9";
    s.publishable_key = "key";
    build(s);
    cloud::CloudSignInOutcome ok;
    ok.session = signed_in(UserRole::Sales, StorageMode::Online);
    // signed_in() leaves the phone empty, so it is set here to have a value that can be seen
    // arriving.
    ok.session.phone = "0901 234 567";
    state().auth_busy = true;
    (void)apply_cloud_sign_in_result(state(), ok);
    render();
    EXPECT_EQ(find<QLineEdit>("cloud-profile-full-name-input")->text(), QStringLiteral("Trần Thị Bình"));
    EXPECT_EQ(find<QLineEdit>("cloud-profile-phone-input")->text(), QStringLiteral("0901 234 567"));
    // The password has done its work once the sign-in succeeds and does not stay in the field.
    EXPECT_TRUE(find<QLineEdit>("cloud-password-input")->text().isEmpty());
}

// A refused save of either sender card is said in that card, beside its
// fields, not in a toast that is gone in seconds: the field at fault takes
// the focus with its text selected, so what is typed next replaces it, and
// the card keeps the message's room so nothing under the pointer moves.
TEST_F(CloudPanelViewTest, ASenderCardRefusalShowsInTheCardAndFocusesTheFieldAtFault) {
    struct Case {
        const char* name;
        StorageMode mode;
        // Pairs of field name and text. These same fields are later measured, so each case also
        // says which places must not move.
        std::vector<std::pair<const char*, const char*>> typed;
        const char* save;
        const char* card;
        const char* error;
        const char* at_fault;
        // Only the start of the message is compared, so the advice that may follow it is free to
        // change.
        const char* message_starts;
    };
    // Each case breaks one field and leaves the other acceptable, so the focus has a single right
    // place. A name made of blanks counts as missing, "abc" is no phone number, and "lan@" lacks
    // its domain.
    const Case cases[] = {
        {"cloud profile without a name", StorageMode::Online,
         {{"cloud-profile-full-name-input", "  "}, {"cloud-profile-phone-input", "0901234567"}},
         "save-own-sender-profile", "cloud-own-profile-card", "cloud-own-profile-error",
         "cloud-profile-full-name-input", "Vui lòng nhập Họ và tên người gửi báo giá."},
        {"cloud profile with letters for a phone", StorageMode::Online,
         {{"cloud-profile-full-name-input", "Trần Thị Bình"}, {"cloud-profile-phone-input", "abc"}},
         "save-own-sender-profile", "cloud-own-profile-card", "cloud-own-profile-error", "cloud-profile-phone-input",
         "Số điện thoại người gửi không hợp lệ"},
        {"local sender with letters for a phone", StorageMode::Offline,
         {{"cloud-sender-name-input", "Lan"}, {"cloud-sender-phone-input", "abc"}}, "save-local-sender-defaults",
         "cloud-local-sender-card", "cloud-local-sender-error", "cloud-sender-phone-input",
         "Số điện thoại người gửi không hợp lệ"},
        {"local sender with an e-mail without a domain", StorageMode::Offline,
         {{"cloud-sender-name-input", "Lan"}, {"cloud-sender-email-input", "lan@"}}, "save-local-sender-defaults",
         "cloud-local-sender-card", "cloud-local-sender-error", "cloud-sender-email-input",
         "Email người gửi mặc định chưa đúng định dạng"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases differ in storage mode and so in database file. The old panel is taken down
        // before build() replaces the database under it.
        view.reset();
        build(signed_in(UserRole::Sales, c.mode), c.mode);
        view->activateWindow();
        for (const auto& [id, text] : c.typed) {
            auto* line = find<QLineEdit>(QString::fromLatin1(id));
            ASSERT_NE(line, nullptr) << id;
            line->setText(QString::fromUtf8(text));
        }
        // Drawn before anything is measured, so the typed text has settled and only the refusal
        // can still cause a move.
        render();
        QWidget* card = find(QString::fromLatin1(c.card));
        ASSERT_NE(card, nullptr);
        const int card_height = card->height();
        // A widget's rectangle in panel coordinates. A missing widget gives an empty rectangle, so
        // one that vanishes after the refusal shows up as moved.
        const auto place = [&](const char* id) {
            QWidget* w = find(QString::fromLatin1(id));
            return w ? QRect(w->mapTo(view.get(), QPoint(0, 0)), w->size()) : QRect();
        };
        std::vector<std::pair<std::string, QRect>> before;
        for (const auto& [id, text] : c.typed) before.emplace_back(id, place(id));
        // The save button sits under the pointer at the moment of the refusal, so it must hold its
        // place as well.
        before.emplace_back(c.save, place(c.save));
        click(QString::fromLatin1(c.save));
        ASSERT_TRUE(wait_until([&] {
            auto* e = find<QLabel>(QString::fromLatin1(c.error));
            return e && e->isVisible() && !e->text().isEmpty();
        })) << "the refusal is not shown in the card";
        // A layout change may follow the message a few turns later; the short wait lets it happen
        // before the places are compared.
        QTest::qWait(20);
        QCoreApplication::processEvents();
        EXPECT_TRUE(find<QLabel>(QString::fromLatin1(c.error))->text().startsWith(QString::fromUtf8(c.message_starts)))
            << find<QLabel>(QString::fromLatin1(c.error))->text().toStdString();
        // focusWidget gives the child that last took the focus within this window, and does so
        // even when the window is not the active one. The check therefore works without a window
        // manager.
        QWidget* focused = view->focusWidget();
        EXPECT_EQ(focused ? focused->objectName().toStdString() : std::string("(none)"), c.at_fault);
        // An empty field has nothing to select, so the selection is checked only when there is
        // text.
        if (auto* line = qobject_cast<QLineEdit*>(focused); line && !line->text().isEmpty())
            EXPECT_EQ(line->selectedText(), line->text()) << "what is typed next must replace the refused text";
        card = find(QString::fromLatin1(c.card));
        ASSERT_NE(card, nullptr);
        // The height taken before the click already included the message's room, so an error that
        // appears adds nothing to it.
        EXPECT_EQ(card->height(), card_height) << "the card grew when the message appeared";
        for (const auto& [id, was] : before)
            EXPECT_EQ(place(id.c_str()), was) << id << " moved when the message appeared";
    }
}

// Nobody may change their own role or lock themselves out, not even an Admin, whose rights cover
// every other row.
TEST_F(CloudPanelViewTest, AnAdminsOwnRowHasEveryButtonOff) {
    build(signed_in(UserRole::Admin, StorageMode::Online));
    state().staff_profiles = staff();
    // Row 0 is a Manager in staff(); it is made an Admin to agree with the session that owns it.
    state().staff_profiles[0].role = UserRole::Admin;
    render();
    for (const char* suffix : {"admin", "mgr", "acct", "sales", "purch"}) {
        EXPECT_TRUE(shown(QStringLiteral("role-%1-0").arg(QLatin1String(suffix)))) << suffix;
        EXPECT_FALSE(find(QStringLiteral("role-%1-0").arg(QLatin1String(suffix)))->isEnabled()) << suffix;
        // The Accountant's row is the contrast: out of a Manager's reach, but with all five role
        // buttons for an Admin.
        EXPECT_TRUE(shown(QStringLiteral("role-%1-4").arg(QLatin1String(suffix)))) << suffix;
    }
    EXPECT_FALSE(find("toggle-staff-active-0")->isEnabled());
    EXPECT_TRUE(shown("staff-own-badge-0"));
}

// Locking goes through a question and starts only with the confirming click; unlocking starts at
// once. staff_updates_running holds the ids under way and so tells whether a request was begun.
TEST_F(CloudPanelViewTest, TheLockConfirmationAsksAndUnlockingDoesNot) {
    build(signed_in(UserRole::Admin, StorageMode::Online));
    state().staff_profiles = staff();
    render();
    click("toggle-staff-active-2");
    QDialog* d = dialog("lock-staff-dialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width(), 460);
    // An open question has not started anything yet.
    EXPECT_TRUE(state().staff_updates_running.empty());
    QTest::mouseClick(dialog_button(d, "lock-staff-dialog-cancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog("lock-staff-dialog"), nullptr);
    EXPECT_TRUE(state().staff_updates_running.empty());

    render();
    click("toggle-staff-active-2");
    d = dialog("lock-staff-dialog");
    ASSERT_NE(d, nullptr);
    auto* confirm = dialog_button(d, "lock-staff-dialog-confirm");
    // Clicked without the helper, whose event turn could already deliver the refused request and
    // empty the set before it is checked.
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(state().staff_updates_running, (std::set<std::string>{"u-sales"}));
    // The closed port ends the request with a failure, and the id must leave the set then too;
    // otherwise the row would stay disabled.
    ASSERT_TRUE(wait_until([&] { return state().staff_updates_running.empty(); }));

    // A locked row unlocks at once.
    render();
    // No event loop turn before the check: the refused request may come back at once.
    auto* unlock = find<QAbstractButton>("toggle-staff-active-3");
    ASSERT_TRUE(unlock && unlock->isEnabled());
    QTest::mouseClick(unlock, Qt::LeftButton);
    EXPECT_EQ(state().staff_updates_running, (std::set<std::string>{"u-purch"}));
    EXPECT_EQ(dialog("lock-staff-dialog"), nullptr);
    ASSERT_TRUE(wait_until([&] { return state().staff_updates_running.empty(); }));
}

// Rows the cloud holds, edited here after the last sync: the sign-out asks
// and names how many of which kind the wipe would take.
TEST_F(CloudPanelViewTest, TheSignOutAsksForEditsOfRowsTheCloudHolds) {
    build(signed_in(UserRole::Manager, StorageMode::Online));
    {
        // As the last pull left them: on the cloud, nothing waiting.
        auto conn = db::lock_database_for_sync(database);
        // This connection writes as a synchronisation run does, so the two rows do not count as
        // local changes. The block ends the lock before the next one is taken.
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec("INSERT INTO customers (id, cloud_id, name) VALUES (1, 11, 'A');"
                                  "INSERT INTO quotes (id, cloud_id, quote_code, issue_date) "
                                  "VALUES (1, 12, 'BG-1', '2026-03-01');"));
    }
    {
        auto conn = db::lock_database(database);
        ASSERT_TRUE(conn);
        // Made over the ordinary connection, these edits count as waiting although both rows
        // already have a cloud id.
        ASSERT_TRUE((*conn)->exec("UPDATE customers SET note = 'sửa' WHERE id = 1;"
                                  "UPDATE quotes SET notes = 'sửa' WHERE id = 1;"));
    }
    render();
    click("cloud-sign-out-btn");
    // The changes are counted before the question can be asked, so the dialog is awaited and not
    // expected right after the click.
    ASSERT_TRUE(wait_until([&] { return dialog("cloud-sign-out-unsynced-dialog") != nullptr; }));
    QDialog* d = dialog("cloud-sign-out-unsynced-dialog");
    QCoreApplication::processEvents();
    auto* title = d->findChild<QLabel*>(QStringLiteral("cloud-sign-out-unsynced-title"));
    ASSERT_NE(title, nullptr);
    // One edited customer and one edited quote make two changes; the line below the title splits
    // the same total by kind.
    EXPECT_EQ(title->text(), QStringLiteral("2 thay đổi cục bộ chưa đẩy lên Cloud"));
    auto* kinds = d->findChild<QLabel*>(QStringLiteral("cloud-sign-out-unsynced-kinds"));
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->text(), QStringLiteral("Chưa đẩy lên Cloud: 1 khách hàng, 1 báo giá."));
    EXPECT_TRUE(kinds->wordWrap());
    QTest::mouseClick(dialog_button(d, "cloud-sign-out-unsynced-cancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
    // Cancelling leaves the session as it was.
    EXPECT_TRUE(cloud::has_cloud_sign_in(state().session));
}

// The question is answered twice: cancelled, which changes nothing, and then confirmed, which
// starts the sign-out and must also bring it to an end.
TEST_F(CloudPanelViewTest, TheUnsyncedSignOutConfirmation) {
    build(signed_in(UserRole::Sales, StorageMode::Online));
    {
        auto conn = db::lock_database(database);
        ASSERT_TRUE(conn);
        // Two new rows the cloud has never seen, so the title must speak of 2 changes.
        ASSERT_TRUE((*conn)->exec("INSERT INTO customers(name) VALUES ('A'), ('B');"));
    }
    render();
    click("cloud-sign-out-btn");
    ASSERT_TRUE(wait_until([&] { return dialog("cloud-sign-out-unsynced-dialog") != nullptr; }));
    QDialog* d = dialog("cloud-sign-out-unsynced-dialog");
    EXPECT_EQ(d->width(), 460);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Còn dữ liệu chưa đồng bộ lên Cloud"));
    // Read whole: the texts wrap inside the fixed width, nothing is cut.
    EXPECT_EQ(d->findChild<ElidedLabel*>(), nullptr);
    struct Line {
        const char* id;
        QString text;
    };
    const Line lines[] = {
        {"cloud-sign-out-unsynced-title", QStringLiteral("2 thay đổi cục bộ chưa đẩy lên Cloud")},
        {"cloud-sign-out-unsynced-subtitle",
         QStringLiteral("Đăng xuất ở Chế độ Online sẽ làm sạch bộ đệm cloud_online.db cục bộ để bảo mật.")},
    };
    QCoreApplication::processEvents();
    for (const Line& line : lines) {
        auto* label = d->findChild<QLabel*>(QString::fromLatin1(line.id));
        ASSERT_NE(label, nullptr) << line.id;
        EXPECT_EQ(label->text(), line.text) << line.id;
        EXPECT_TRUE(label->wordWrap()) << line.id;
        // heightForWidth is the height the wrapped text needs at the label's real width. A label
        // lower than that would cut off its last line.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << line.id;
        EXPECT_LE(label->width(), d->width()) << line.id;
    }
    QTest::mouseClick(dialog_button(d, "cloud-sign-out-unsynced-cancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog("cloud-sign-out-unsynced-dialog"), nullptr);
    EXPECT_FALSE(state().auth_busy);
    EXPECT_TRUE(cloud::has_cloud_sign_in(state().session));

    render();
    click("cloud-sign-out-btn");
    ASSERT_TRUE(wait_until([&] { return dialog("cloud-sign-out-unsynced-dialog") != nullptr; }));
    d = dialog("cloud-sign-out-unsynced-dialog");
    auto* confirm = dialog_button(d, "cloud-sign-out-unsynced-confirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Checked straight after the click, before any event is processed, so a quick end of the
    // sign-out cannot hide that it was started.
    EXPECT_TRUE(state().auth_busy);
    ASSERT_TRUE(wait_until([&] { return !state().auth_busy; }, 15000));
}

// Cancelling keeps the configuration. Confirming empties the stored session, the panel's state and
// the fields on screen, each of which is checked.
TEST_F(CloudPanelViewTest, TheClearConfigurationConfirmation) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    s.project_url = "https://abc.supabase.co/";
    build(s, StorageMode::Offline);
    ASSERT_TRUE(state().server_config_expanded);  // the key is missing
    click("clear-supabase-endpoint");
    // The question opens within the click, so no wait is needed here, unlike the sign-out, which
    // first counts changes.
    QDialog* d = dialog("remove-cloud-config-dialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width(), 460);
    QTest::mouseClick(dialog_button(d, "remove-cloud-config-dialog-cancel"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(state().auth_busy);
    EXPECT_EQ(dialog("remove-cloud-config-dialog"), nullptr);

    render();
    click("clear-supabase-endpoint");
    d = dialog("remove-cloud-config-dialog");
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(dialog_button(d, "remove-cloud-config-dialog-confirm"), Qt::LeftButton);
    EXPECT_TRUE(state().auth_busy);
    ASSERT_TRUE(wait_until([&] { return !state().auth_busy; }, 15000));
    // Read from the stored session, so a configuration cleared only in the panel, which would
    // return at the next start, fails here.
    EXPECT_TRUE(cloud::load_cloud_session().project_url.empty());
    // The fields show what the panel now holds: nothing.
    QCoreApplication::processEvents();
    render();
    for (const char* id : {"cloud-project-url-input", "cloud-publishable-key-input", "cloud-password-input"}) {
        auto* input = find<QLineEdit>(QString::fromLatin1(id));
        ASSERT_NE(input, nullptr) << id;
        EXPECT_TRUE(input->text().isEmpty()) << id << ": " << input->text().toStdString();
    }
    // With no URL left the label falls back to the text for an unconfigured server, taken here
    // from the function itself.
    EXPECT_EQ(find<QLabel>("cloud-server-host")->text(), QString::fromStdString(cloud::project_host_label("")));
}

// The state is what counts: after a result the fields must follow it, also where the user has just
// typed something else.
TEST_F(CloudPanelViewTest, AfterATaskResultEveryInputShowsWhatThePanelHolds) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    s.project_url = "https://abc.supabase.co";
    s.publishable_key = "key";
    build(s, StorageMode::Offline);
    click("cloud-toggle-signup-mode");
    QCoreApplication::processEvents();
    QTest::keyClicks(find<QLineEdit>("cloud-email-input"), "moi@zarem.vn");
    QTest::keyClicks(find<QLineEdit>("cloud-password-input"), "matkhau123");
    find<QLineEdit>("cloud-signup-full-name-input")->setText(QStringLiteral("Chủ Mới"));
    // Makes sure the password had reached the state; otherwise finding the field empty later would
    // prove nothing.
    ASSERT_EQ(state().inputs.password, "matkhau123");

    // A sign-up that awaits approval empties the password, and the panel
    // goes to the sign-in form the account needs once approved.
    state().auth_busy = true;
    (void)apply_cloud_sign_up_result(
        state(), std::unexpected(Error("Đăng ký tài khoản moi@zarem.vn thành công! Tài khoản đang chờ phê duyệt — vui "
                                       "lòng báo Quản lý mở khóa trong bảng Nhân sự trước khi đăng nhập.")));
    render();
    EXPECT_TRUE(shown("cloud-sign-in-btn"));
    EXPECT_FALSE(shown("cloud-sign-up-btn"));
    EXPECT_TRUE(find<QLineEdit>("cloud-password-input")->text().isEmpty());
    // The e-mail stays, as the user needs it again to sign in after the approval.
    EXPECT_EQ(find<QLineEdit>("cloud-email-input")->text(), QStringLiteral("moi@zarem.vn"));

    // Whatever a result writes into the state, every field shows it.
    state().inputs.project_url = "https://khac.supabase.co";
    state().inputs.publishable_key = "";
    state().inputs.email = "khac@zarem.vn";
    // The server fields are on screen only while the block is open.
    state().server_config_expanded = true;
    render();
    EXPECT_EQ(find<QLineEdit>("cloud-project-url-input")->text(), QStringLiteral("https://khac.supabase.co"));
    EXPECT_TRUE(find<QLineEdit>("cloud-publishable-key-input")->text().isEmpty());
    EXPECT_EQ(find<QLineEdit>("cloud-email-input")->text(), QStringLiteral("khac@zarem.vn"));
}

// The offer follows one flag in the state. It is off at first, on when set, disabled during a
// request, and gone after a sign-in result that does not carry it.
TEST_F(CloudPanelViewTest, TheFirstAdminClaimIsOfferedOnlyWhenTheProjectHasNone) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Offline;
    s.project_url = "https://abc.supabase.co";
    s.publishable_key = "key";
    build(s, StorageMode::Offline);
    EXPECT_FALSE(shown("cloud-claim-first-admin-btn"));
    state().first_admin_offer = true;
    render();
    EXPECT_TRUE(shown("cloud-claim-first-admin-btn"));
    EXPECT_TRUE(shown("cloud-first-admin-offer-text"));
    state().auth_busy = true;
    render();
    // The button stays in place during a request but is disabled, so a claim cannot be sent twice.
    EXPECT_FALSE(find("cloud-claim-first-admin-btn")->isEnabled());
    state().auth_busy = false;
    // A sign-in of the next account that finds an Admin takes the offer away.
    (void)apply_cloud_sign_in_result(state(), std::unexpected(Error("Tài khoản x đang chờ phê duyệt")), false);
    render();
    EXPECT_FALSE(shown("cloud-claim-first-admin-btn"));
}

// A notice a toast would lose (changed codes, an account lock) waits in the
// panel's list, also for a panel built after a restart, until dismissed.
TEST_F(CloudPanelViewTest, KeptNoticesAreListedUntilDismissed) {
    // Fixes the time the notices are stamped with. It is expected back as "05/01/2027 08:30": day
    // first and without seconds.
    test::TestClock clock("2027-01-05 08:30:00");
    // Both notices are stored before the panel exists, so the panel can have them only from the
    // store, as after a restart.
    ASSERT_TRUE(cloud::keep_cloud_notice("Đã đổi mã chứng từ trùng trên Cloud: BG-1 → BG-2", false));
    ASSERT_TRUE(cloud::keep_cloud_notice("Tài khoản nv@x.vn đã bị khóa bởi Quản lý. 3 thay đổi cục bộ chưa đẩy lên "
                                         "Cloud đã bị hủy.",
                                         true));
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.cloud_bound = true;
    build(s);
    ASSERT_TRUE(shown("cloud-notices-card"));
    const auto path = cloud::cloud_notices_path();
    ASSERT_TRUE(path);
    // The ids are read back from the file, because the names of the notice widgets end in them.
    const auto kept = cloud::load_cloud_notices(*path);
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& n : kept) {
        const QString id = QString::number(n.id);
        ASSERT_TRUE(shown(QStringLiteral("cloud-notice-text-") + id)) << n.text;
        EXPECT_EQ(find<QLabel>(QStringLiteral("cloud-notice-text-") + id)->text(), QString::fromStdString(n.text));
    }
    // When it came, as the user reads a time.
    bool dated = false;
    for (QLabel* label : find(QStringLiteral("cloud-notice-%1").arg(kept[0].id))->findChildren<QLabel*>())
        dated = dated || label->text() == QStringLiteral("05/01/2027 08:30");
    EXPECT_TRUE(dated);
    click(QStringLiteral("cloud-notice-dismiss-%1").arg(kept[0].id));
    ASSERT_TRUE(wait_until([&] { return !shown(QStringLiteral("cloud-notice-%1").arg(kept[0].id)); }));
    EXPECT_TRUE(shown(QStringLiteral("cloud-notice-%1").arg(kept[1].id)));
    // The dismissed notice must be gone from the file too, or it would return with the next panel.
    EXPECT_EQ(cloud::load_cloud_notices(*path).size(), 1u);
    click(QStringLiteral("cloud-notice-dismiss-%1").arg(kept[1].id));
    // With the last notice the whole card goes, not just its row.
    ASSERT_TRUE(wait_until([&] { return !shown("cloud-notices-card"); }));
    EXPECT_TRUE(cloud::load_cloud_notices(*path).empty());
}

// A notice belongs to the user it was raised for: another user signing in
// on the same installation, or the window signed out, does not read it; a
// notice about the installation (no user's own) is read by anyone.
TEST_F(CloudPanelViewTest, KeptNoticesAreReadOnlyByTheirOwnUser) {
    test::TestClock clock("2027-01-05 08:30:00");
    // One notice for the user who signs in, one for somebody else, and one without a user id,
    // which concerns the installation.
    ASSERT_TRUE(cloud::keep_cloud_notice("Đã đổi mã chứng từ trùng trên Cloud: BG-1 → BG-2", false, "u-me"));
    ASSERT_TRUE(cloud::keep_cloud_notice("Đồng bộ Cloud thất bại: hết thời gian chờ", true, "u-other"));
    ASSERT_TRUE(cloud::keep_cloud_notice("Tài khoản nv@x.vn đã bị khóa bởi Quản lý.", true));
    const auto path = cloud::cloud_notices_path();
    ASSERT_TRUE(path);
    const auto kept = cloud::load_cloud_notices(*path);
    ASSERT_EQ(kept.size(), 3u);
    // The owners of the notices now on screen, in stored order, with "-" for a notice without an
    // owner. A whole expected list is compared at once, so one notice too many fails as surely as
    // one too few.
    auto listed = [&] {
        std::vector<std::string> out;
        for (const auto& n : kept)
            if (shown(QStringLiteral("cloud-notice-%1").arg(n.id))) out.push_back(n.user_id.empty() ? "-" : n.user_id);
        return out;
    };
    struct Case {
        const char* name;
        std::string user_id;  // empty: signed out
        std::vector<std::string> listed;
    };
    // The notice without an owner appears in every case, while the one for "u-other" appears in
    // none.
    const Case cases[] = {
        {"the user it was raised for", "u-me", {"u-me", "-"}},
        {"the same user in other letter case", "U-ME", {"u-me", "-"}},
        {"the next user on this installation", "u-next", {"-"}},
        {"signed out", "", {"-"}},
    };
    cloud::CloudSession me = signed_in(UserRole::Sales, StorageMode::Online);
    build(me);
    for (const Case& c : cases) {
        cloud::CloudSession s = me;
        s.user_id = c.user_id;
        // A session without a user id must not keep a token either, or it would be half signed in.
        if (c.user_id.empty()) s.access_token.clear();
        // The session changes under a panel that stays open, so the notices of the user before
        // must also leave the screen.
        view->apply_session_to_cloud_panel(s);
        ASSERT_TRUE(wait_until([&] { return listed() == c.listed; })) << c.name;
    }
}

// A failed sync now is named once: by the status row of the panel the user
// is looking at, or by a toast when the panel is not shown.
TEST_F(CloudPanelViewTest, AFailedSyncNowIsSaidOnce) {
    // Stored, so the failed run hands back the same signed-in session.
    ASSERT_TRUE(cloud::save_cloud_session(signed_in(UserRole::Manager, StorageMode::Online)));
    build(signed_in(UserRole::Manager, StorageMode::Online));
    // Counts the toasts on the panel's window that report a failed run. A window without a toast
    // host counts as none.
    auto failure_toasts = [&] {
        int n = 0;
        if (ToastHost* host = ToastHost::for_window(view.get()))
            for (ToastWidget* t : host->toasts())
                if (t->message().startsWith(QStringLiteral("Đồng bộ Cloud thất bại"))) ++n;
        return n;
    };
    // The order matters: the shown pass expects no toast, so it has to come before the hidden
    // pass, which leaves one behind.
    for (const bool panel_shown : {true, false}) {
        SCOPED_TRACE(panel_shown ? "panel shown" : "panel hidden");
        view->show();
        // The sync button exists only while there is something to report, and one pending change
        // is enough for that.
        state().unsynced_count = 1;
        render();
        // The click starts the run; its failure comes back through the event
        // loop, so the panel is hidden before any event is processed (a quick
        // failure would otherwise land while the panel still shows).
        auto* sync_now = find<QAbstractButton>("cloud-sync-now-btn");
        ASSERT_NE(sync_now, nullptr);
        ASSERT_TRUE(sync_now->isVisible() && sync_now->isEnabled());
        QTest::mouseClick(sync_now, Qt::LeftButton);
        // Proves that the run was started; without it the wait below would end at once and the
        // count would say nothing.
        ASSERT_TRUE(state().sync_busy);
        if (!panel_shown) view->hide();
        ASSERT_TRUE(wait_until([&] { return !state().sync_busy; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(failure_toasts(), panel_shown ? 0 : 1);
    }
}

// The host label follows the URL field key by key, without a render in between, and returns to the
// unconfigured text when the field is emptied.
TEST_F(CloudPanelViewTest, TheServerIsNamedAsTypedAndNoRoleIsNamedForNobody) {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.cloud_bound = true;  // signed out on a machine that was signed in before
    build(s);
    ASSERT_TRUE(state().server_config_expanded);
    EXPECT_EQ(find<QLabel>("cloud-server-host")->text(), QStringLiteral("Chưa cấu hình Project URL"));
    QTest::keyClicks(find<QLineEdit>("cloud-project-url-input"), "https://xyz.supabase.co");
    EXPECT_EQ(find<QLabel>("cloud-server-host")->text(), QStringLiteral("xyz.supabase.co"));
    find<QLineEdit>("cloud-project-url-input")->clear();
    EXPECT_EQ(find<QLabel>("cloud-server-host")->text(), QStringLiteral("Chưa cấu hình Project URL"));

    // Signed out, the Sales rights that keep the copy closed are nobody's.
    EXPECT_FALSE(badge_text(find("cloud-header-mode-badge")).contains(QStringLiteral("Kinh doanh")));
    EXPECT_FALSE(shown("cloud-header-role-badge"));
}

// Pictures of the signed-out, signed-in Admin and Sales pages in both
// themes: only when ZAREM_SCREENSHOT_DIR names a folder (run under Xvfb).
TEST_F(CloudPanelViewTest, ScreenshotsInBothThemes) {
    // The pictures are for the eye: apart from being saved, nothing in them is checked.
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR not set";
    cloud::CloudSession signed_out;
    signed_out.storage_mode = StorageMode::Offline;
    build(signed_out, StorageMode::Offline);
    // Tall enough to bring much more of the page into the picture than the usual 900 px.
    view->resize(1280, 1400);
    struct Page {
        const char* name;
        cloud::CloudSession session;
    };
    cloud::CloudSession first_admin = signed_out;
    first_admin.storage_mode = StorageMode::Online;
    // The first two pages have nobody signed in and differ in storage mode and in the offer of the
    // first Admin claim.
    const Page pages[] = {{"signed-out", signed_out},
                          {"first-admin", first_admin},
                          {"admin", signed_in(UserRole::Admin, StorageMode::Online)},
                          {"sales", signed_in(UserRole::Sales, StorageMode::Online)}};
    for (bool dark : {false, true}) {
        apply_theme(*qApp, dark);
        for (const Page& p : pages) {
            state().session = p.session;
            // Set for every page, so the offer does not stay on for the pages after it. The
            // string_view compares the characters and not the pointers.
            state().first_admin_offer = std::string_view(p.name) == "first-admin";
            // Only the Admin page gets staff rows; the others get an empty list, which also clears
            // the rows left by an earlier page.
            state().staff_profiles = p.session.role == UserRole::Admin ? staff() : std::vector<cloud::StaffProfile>{};
            state().rbac_matrix_expanded = true;
            state().unsynced_count = p.session.role == UserRole::Sales ? 2 : 0;
            render();
            QTest::qWait(100);
            const QString name = QStringLiteral("cloud-panel-%1-%2").arg(QLatin1String(p.name),
                                                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(view->grab().save(QString::fromUtf8(out) + "/" + name + ".png")) << name.toStdString();
        }
    }
    // The theme belongs to the whole application, so the light one is put back for what runs after
    // this.
    apply_theme(*qApp, false);

    // Retrying a server that does not answer, with a notice waiting to be read.
    ASSERT_TRUE(cloud::keep_cloud_notice("Đã đổi mã chứng từ trùng trên Cloud: BG-20270105-0001 → BG-20270105-0002",
                                         false));
    state().session = signed_in(UserRole::Sales, StorageMode::Online);
    state().unsynced_count = 2;
    snapshot.sync.worker_running = true;
    snapshot.sync.last_error = "Không thể kết nối tới máy chủ Supabase Cloud (vui lòng kiểm tra mạng hoặc Project "
                               "URL): máy chủ 127.0.0.1:9 không phản hồi trong 60 giây.";
    render();
    QTest::qWait(100);
    EXPECT_TRUE(view->grab().save(QString::fromUtf8(out) + "/cloud-panel-retrying.png"));
    // Clears the failure from the provider's answer, so the picture of the sign-out question does
    // not show it as well.
    snapshot = {};

    // The sign-out question with unsynced changes, read whole.
    state().first_admin_offer = false;
    state().session = signed_in(UserRole::Sales, StorageMode::Online);
    {
        // The inner block gives the database back before the sign-out, which has to count the
        // pending rows.
        auto conn = db::lock_database(database);
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec("INSERT INTO customers(name) VALUES ('A');"));
    }
    render();
    click("cloud-sign-out-btn");
    ASSERT_TRUE(wait_until([&] { return dialog("cloud-sign-out-unsynced-dialog") != nullptr; }));
    QTest::qWait(100);
    EXPECT_TRUE(dialog("cloud-sign-out-unsynced-dialog")->grab().save(QString::fromUtf8(out) +
                                                                       "/cloud-sign-out-unsynced.png"));
}

}  // namespace
}  // namespace zarem::ui::cloud_panel
