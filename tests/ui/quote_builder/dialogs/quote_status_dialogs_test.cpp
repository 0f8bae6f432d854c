#include "ui/quote_builder/dialogs/quote_status_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/b2b_ops/quote_status_changes.h"
#include "db/quotes.h"
#include "dialog_test_support.h"
#include "ui/app/app_shell.h"
#include "ui/app/main_window.h"
#include "ui/quote_builder/builder_requests.h"
#include "ui/quote_builder/dialogs/view_dialog.h"
#include "ui/quote_builder/list/quote_list_panel.h"
#include "ui/quote_builder/quote_rights.h"

namespace zarem::ui::quote_builder {
namespace {

using testing::find_dialog;
using testing::OrderDialogTest;
using testing::settle;
using testing::toast_texts;
using testing::wait_until;

cloud::CloudSession online_session() {
    cloud::CloudSession s;
    s.storage_mode = StorageMode::Online;
    s.project_url = "https://demo.supabase.co";
    s.publishable_key = "pk";
    s.access_token = "tok";
    s.refresh_token = "ref";
    s.user_id = "u-1";
    return s;
}

// What the fake cloud was asked, one text per call.
struct CloudLog {
    std::mutex m;
    std::vector<std::string> calls;
    void add(std::string s) {
        std::lock_guard lock(m);
        calls.push_back(std::move(s));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(m);
        return calls;
    }
};

QuoteCloudCalls fake_cloud(std::shared_ptr<CloudLog> log, bool online, bool failing) {
    QuoteCloudCalls c;
    c.load_session = [online] { return online ? online_session() : cloud::CloudSession{}; };
    c.change_quote_status = [log, failing](const db::SharedDatabase&, const cloud::CloudSession&, std::int64_t id,
                                        const std::string& action, const std::string& text)
        -> Result<std::optional<nlohmann::json>> {
        log->add(fmt::format("local:{}:{}:{}", id, action, text));
        if (failing) return fail("Mất kết nối");
        return std::optional<nlohmann::json>{};
    };
    c.submit_or_approve_quote = [log, failing](const cloud::CloudSession&, std::int64_t cloud_id,
                                            const std::string& action,
                                            const std::string& text) -> Result<std::optional<nlohmann::json>> {
        log->add(fmt::format("rpc:{}:{}:{}", cloud_id, action, text));
        if (failing) return fail("Mất kết nối");
        return std::optional<nlohmann::json>{};
    };
    return c;
}

class QuoteStatusDialogTest : public OrderDialogTest {
protected:
    void SetUp() override {
        OrderDialogTest::SetUp();
        set_quote_cloud_calls({});
        exec(
            "INSERT INTO quotes (id, quote_code, version, issue_date, status, created_by_id, approved_by, "
            "  approved_at, internal_review_note, updated_at) VALUES "
            "  (1, 'BG-001', 2, '2025-03-01', 'pending_approval', 'u-7', 'Cũ', '2025-03-02T00:00:00Z', 'cũ', "
            "   '2025-03-02T00:00:00Z'),"
            "  (2, 'BG-002', 1, '2025-03-01', 'draft', 'u-7', '', '', '', '2025-03-02T00:00:00Z');");
        view->loaders.quote_list = [this](const db::SharedDatabase&, UserRole, const std::string&) {
            ++list_loads;
            return Result<std::vector<Quote>>(std::vector<Quote>{});
        };
        set_quotes_view_current_user(*view, "u-7", "Kinh doanh", "kd@cty.vn", "");
    }
    void TearDown() override {
        set_quote_cloud_calls({});
        OrderDialogTest::TearDown();
    }
    void open_in_builder(std::int64_t id) {
        auto bundle = db::load_quote_with_customer_and_items(database, id);
        ASSERT_TRUE(bundle && *bundle);
        load_quote_into_builder(*view, std::move(**bundle), default_company_settings(), {});
        settle();
    }
    QWidget* wait_dialog(const char* id) {
        QWidget* d = nullptr;
        wait_until([&] { return (d = find_dialog(id)) != nullptr; });
        return d;
    }
    QString error_text(QWidget* d, const char* id) {
        auto* e = d->findChild<QLabel*>(QString::fromLatin1(id) + "-error");
        return e && !e->isHidden() ? e->text() : QString();
    }
    std::atomic<int> list_loads{0};
};

TEST_F(QuoteStatusDialogTest, ReturnToDraftStoresTheNoteAndReloadsTheBuilder) {
    set_quotes_view_role(*view, UserRole::Manager);
    open_in_builder(1);
    open_return_draft_dialog(*view, 1, "BG-001.2");
    QWidget* d = wait_dialog(kReturnDraftDialogId);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Trả báo giá về chỉnh sửa (Nháp)"));
    d->findChild<QPlainTextEdit*>("ret-draft-note")->setPlainText("  Giảm chiết khấu dòng 2 ");
    const int loads = list_loads;
    QTest::mouseClick(d->findChild<QPushButton*>("ret-draft-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kReturnDraftDialogId); }));
    settle();
    EXPECT_EQ(text("SELECT status || '|' || internal_review_note || '|' || approved_by || '|' || approved_at "
                   "FROM quotes WHERE id = 1"),
              "draft|Giảm chiết khấu dòng 2||");
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::Draft);
    EXPECT_EQ(view->builder().saved_status(), std::optional(QuoteStatus::Draft));
    EXPECT_GT(list_loads.load(), loads);
    EXPECT_EQ(toast_texts(view.get()), std::vector<std::string>{"Đã trả báo giá về trạng thái Nháp để chỉnh sửa."});
}

TEST_F(QuoteStatusDialogTest, ReturnToDraftRefusedWhenTheStatusChangedMeanwhile) {
    set_quotes_view_role(*view, UserRole::Admin);
    open_in_builder(1);
    open_return_draft_dialog(*view, 1, "BG-001.2");
    QWidget* d = wait_dialog(kReturnDraftDialogId);
    ASSERT_NE(d, nullptr);
    exec("UPDATE quotes SET status = 'sent' WHERE id = 1");
    QTest::mouseClick(d->findChild<QPushButton*>("ret-draft-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !error_text(d, kReturnDraftDialogId).isEmpty(); }));
    EXPECT_EQ(error_text(d, kReturnDraftDialogId).toStdString(),
              std::string("Không thể trả về nháp: ") + b2b::kReturnDraftOnlyPendingMessage);
    EXPECT_EQ(text("SELECT status FROM quotes WHERE id = 1"), "sent");
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

TEST_F(QuoteStatusDialogTest, OpeningRefusalsAreSilent) {
    open_in_builder(1);
    for (UserRole role : {UserRole::Sales, UserRole::Purchasing, UserRole::Accountant}) {
        set_quotes_view_role(*view, role);
        open_return_draft_dialog(*view, 1, "BG-001.2");
        settle();
        EXPECT_EQ(find_dialog(kReturnDraftDialogId), nullptr) << static_cast<int>(role);
    }
    set_quotes_view_role(*view, UserRole::Manager);
    open_in_builder(2);
    open_return_draft_dialog(*view, 2, "BG-002.1");
    settle();
    EXPECT_EQ(find_dialog(kReturnDraftDialogId), nullptr) << "a draft is not waiting for approval";

    // Another salesperson's quotation, and roles that do not edit quotations.
    set_quotes_view_current_user(*view, "u-9", "Khác", "khac@cty.vn", "");
    for (UserRole role : {UserRole::Sales, UserRole::Purchasing, UserRole::Accountant}) {
        set_quotes_view_role(*view, role);
        open_reject_reason_dialog(*view);
        settle();
        EXPECT_EQ(find_dialog(kRejectReasonDialogId), nullptr) << static_cast<int>(role);
    }
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

TEST_F(QuoteStatusDialogTest, RejectASavedQuotationStoresTheReasonAndKeepsTheBuilderSaveable) {
    set_quotes_view_role(*view, UserRole::Sales);
    open_in_builder(2);
    open_reject_reason_dialog(*view);
    QWidget* d = wait_dialog(kRejectReasonDialogId);
    ASSERT_NE(d, nullptr);
    auto* reason = d->findChild<QLineEdit*>("rej-reason-input");
    // Blanks are refused in the dialog; a preset replaces what was typed and clears the error.
    reason->setText("   ");
    QTest::mouseClick(d->findChild<QPushButton*>("rej-confirm"), Qt::LeftButton);
    settle();
    EXPECT_EQ(error_text(d, kRejectReasonDialogId), QString::fromUtf8("Bắt buộc nhập lý do từ chối báo giá."));
    EXPECT_EQ(static_cast<ViewDialog*>(d)->tasks_started(), 0u);
    QTest::mouseClick(d->findChild<QPushButton*>("lost-preset-1"), Qt::LeftButton);
    settle();
    EXPECT_EQ(reason->text(), QString::fromUtf8("Thời gian giao hàng chậm"));
    EXPECT_TRUE(error_text(d, kRejectReasonDialogId).isEmpty());
    reason->setText("  Giá cao hơn đối thủ  ");
    QTest::mouseClick(d->findChild<QPushButton*>("rej-confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRejectReasonDialogId); }));
    settle();
    EXPECT_EQ(text("SELECT status || '|' || lost_reason FROM quotes WHERE id = 2"), "rejected|Giá cao hơn đối thủ");
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::Rejected);
    EXPECT_EQ(view->builder().saved_status(), std::optional(QuoteStatus::Rejected));
    EXPECT_EQ(view->builder().quote().lost_reason, "Giá cao hơn đối thủ");
    EXPECT_EQ(view->builder().quote().updated_at, text("SELECT updated_at FROM quotes WHERE id = 2"))
        << "the builder carries the new stamp, so its next save is not refused as stale";
    EXPECT_EQ(toast_texts(view.get()), std::vector<std::string>{"Đã cập nhật trạng thái Từ chối kèm lý do."});
}

TEST_F(QuoteStatusDialogTest, RejectAnUnsavedQuotationChangesOnlyTheBuilder) {
    set_quotes_view_role(*view, UserRole::Sales);
    view->builder().set_quote(Quote{});
    view->builder().set_quote_code("BG-NEW");
    change_open_quote(view->builder(), [&](Quote& q) { q.version = 1; });
    view->builder().set_saved_status(std::nullopt);
    view->builder().set_dirty(false);
    const std::string before = text("SELECT group_concat(status || lost_reason) FROM quotes");
    open_reject_reason_dialog(*view);
    QWidget* d = wait_dialog(kRejectReasonDialogId);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Từ chối báo giá — Nhập lý do bắt buộc"));
    d->findChild<QLineEdit*>("rej-reason-input")->setText(" Khách hủy ");
    QTest::mouseClick(d->findChild<QPushButton*>("rej-confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRejectReasonDialogId); }));
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::Rejected);
    EXPECT_EQ(view->builder().quote().lost_reason, "Khách hủy");
    EXPECT_FALSE(view->builder().saved_status().has_value());
    EXPECT_TRUE(view->builder().dirty());
    EXPECT_EQ(text("SELECT group_concat(status || lost_reason) FROM quotes"), before);
    EXPECT_TRUE(toast_texts(view.get()).empty());
}

TEST_F(QuoteStatusDialogTest, BuilderOnAnotherQuotationOnlyReloadsTheList) {
    set_quotes_view_role(*view, UserRole::Manager);
    open_in_builder(2);
    open_reject_reason_dialog(*view);
    QWidget* d = wait_dialog(kRejectReasonDialogId);
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("rej-reason-input")->setText("Giá cao");
    open_in_builder(1);  // the user opened another quotation meanwhile
    const int loads = list_loads;
    QTest::mouseClick(d->findChild<QPushButton*>("rej-confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRejectReasonDialogId); }));
    settle();
    EXPECT_EQ(text("SELECT status FROM quotes WHERE id = 2"), "rejected");
    EXPECT_EQ(view->builder().quote().id, 1);
    EXPECT_EQ(view->builder().quote().status, QuoteStatus::PendingApproval);
    EXPECT_GT(list_loads.load(), loads);
}

TEST_F(QuoteStatusDialogTest, CloudStepByCloudIdOrLocalIdAndItsFailureIsAWarning) {
    struct Case {
        const char* name;
        bool online;
        bool has_cloud_id;
        bool fail;
        std::vector<std::string> calls;
        std::string toast;
    };
    const Case cases[] = {
        {"offline: no call", false, true, false, {}, "Đã cập nhật trạng thái Từ chối kèm lý do."},
        {"cloud id: the procedure", true, true, false, {"rpc:77:reject:Giá cao"},
         "Đã cập nhật trạng thái Từ chối kèm lý do."},
        {"no cloud id: by local id", true, false, false, {"local:2:reject:Giá cao"},
         "Đã cập nhật trạng thái Từ chối kèm lý do."},
        {"failure", true, true, true, {"rpc:77:reject:Giá cao"},
         "Đã cập nhật trạng thái Từ chối kèm lý do (Cloud RPC: Mất kết nối)."},
    };
    set_quotes_view_role(*view, UserRole::Manager);
    for (const auto& c : cases) {
        exec("UPDATE quotes SET status = 'draft', lost_reason = '', cloud_id = NULL WHERE id = 2");
        if (c.has_cloud_id) exec("UPDATE quotes SET cloud_id = 77 WHERE id = 2");
        auto log = std::make_shared<CloudLog>();
        set_quote_cloud_calls(fake_cloud(log, c.online, c.fail));
        for (ToastWidget* t : ToastHost::for_window(view.get())->toasts()) t->deleteLater();
        settle();
        open_in_builder(2);
        open_reject_reason_dialog(*view);
        QWidget* d = wait_dialog(kRejectReasonDialogId);
        ASSERT_NE(d, nullptr) << c.name;
        d->findChild<QLineEdit*>("rej-reason-input")->setText("Giá cao");
        QTest::mouseClick(d->findChild<QPushButton*>("rej-confirm"), Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return !find_dialog(kRejectReasonDialogId); })) << c.name;
        settle();
        EXPECT_EQ(text("SELECT status FROM quotes WHERE id = 2"), "rejected") << c.name << ": the local change stays";
        EXPECT_EQ(log->take(), c.calls) << c.name;
        const auto toasts = toast_texts(view.get());
        ASSERT_FALSE(toasts.empty()) << c.name;
        EXPECT_EQ(toasts.back(), c.toast) << c.name;
    }
}

TEST(QuoteStatusNotices, ReturnDraftOutcomeTexts) {
    struct Case {
        std::optional<std::string> cloud, reload;
        bool warning;
        std::string text;
    };
    const Case cases[] = {
        {{}, {}, false, "Đã trả báo giá về trạng thái Nháp để chỉnh sửa."},
        {"Mất kết nối", {}, true, "Đã trả báo giá về Nháp kèm phản hồi nội bộ (Cloud RPC: Mất kết nối)."},
        {{}, "khóa", true, "Đã trả báo giá về trạng thái Nháp để chỉnh sửa nhưng không tải lại được báo giá: khóa"},
    };
    for (const auto& c : cases) {
        const BuilderNotice n = return_draft_outcome_notice(c.cloud, c.reload);
        EXPECT_EQ(n.warning, c.warning) << c.text;
        EXPECT_EQ(n.text, c.text);
    }
}

// ---------------------------------------------------------------------------
// From the running shell, as a user reaches them.

class QuoteStatusDialogsInShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            auto db = db::lock_database(database);
            ASSERT_TRUE(db);
            ASSERT_TRUE((*db)->exec(
                "INSERT INTO quotes (id, quote_code, version, issue_date, status, created_by_id, updated_at) "
                "VALUES (1, 'BG-001', 1, '2025-03-01', 'pending_approval', '', '2025-03-02T00:00:00Z');"));
        }
        cloud::CloudSession s;
        s.storage_mode = StorageMode::Offline;
        ASSERT_TRUE(cloud::save_cloud_session(s));
        auto opened = app::open_main_window(database, StorageMode::Offline);
        ASSERT_TRUE(opened);
        window.reset(*opened);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_NE(app::install_app_shell(*window), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        click("nav-sales-quotes");
        quotes = window->findChild<QuotesView*>();
        ASSERT_NE(quotes, nullptr);
        ASSERT_TRUE(wait_until([&] { return button("open-q-0") != nullptr; }));
        click("open-q-0");
        ASSERT_TRUE(wait_until([&] { return quotes->builder().quote().id == 1; }));
        settle();
    }
    void TearDown() override {
        settle();
        window.reset();
    }
    QAbstractButton* button(const char* id) {
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(id));
        return b && b->isVisible() ? b : nullptr;
    }
    void click(const char* id) {
        QAbstractButton* b = button(id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    QWidget* dialog(const char* id) {
        QWidget* d = nullptr;
        wait_until([&] { return (d = find_dialog(id)) != nullptr; });
        return d;
    }
    void trigger_more_action(const QString& label) {
        auto* more = window->findChild<QToolButton*>("builder-more-actions");
        ASSERT_NE(more, nullptr);
        ASSERT_NE(more->menu(), nullptr);
        for (QAction* a : more->menu()->actions())
            if (a->text() == label) {
                a->trigger();
                settle();
                return;
            }
        FAIL() << label.toStdString();
    }
    std::string stored(const char* sql) {
        auto db = db::lock_database(database);
        EXPECT_TRUE(db);
        return (*db)->query_text(sql).value_or(std::nullopt).value_or("<none>");
    }

    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "rovuda.db", StorageMode::Offline);
    std::unique_ptr<app::MainWindow> window;
    QuotesView* quotes = nullptr;
};

TEST_F(QuoteStatusDialogsInShellTest, ReturnToDraftFromTheBuilderButtonThenLostReasonFromTheMenu) {
    click("return-draft-btn");
    QWidget* d = dialog(kReturnDraftDialogId);
    ASSERT_NE(d, nullptr);
    d->findChild<QPlainTextEdit*>("ret-draft-note")->setPlainText("Sửa giá dòng 1");
    QTest::mouseClick(d->findChild<QPushButton*>("ret-draft-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kReturnDraftDialogId); }));
    ASSERT_TRUE(wait_until([&] { return quotes->builder().quote().status == QuoteStatus::Draft; }));
    settle();
    EXPECT_EQ(stored("SELECT status || '|' || internal_review_note FROM quotes"), "draft|Sửa giá dòng 1");

    trigger_more_action(QString::fromUtf8("Từ chối báo giá"));
    d = dialog(kRejectReasonDialogId);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->findChild<QPushButton*>("lost-preset-0"), Qt::LeftButton);
    QTest::mouseClick(d->findChild<QPushButton*>("rej-confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !find_dialog(kRejectReasonDialogId); }));
    settle();
    EXPECT_EQ(stored("SELECT status || '|' || lost_reason FROM quotes"), "rejected|Giá cao hơn đối thủ");
}

TEST_F(QuoteStatusDialogsInShellTest, SavingAPickedRejectedStatusWithoutReasonAsksForIt) {
    click("return-draft-btn");
    QWidget* d = dialog(kReturnDraftDialogId);
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->findChild<QPushButton*>("ret-draft-ok"), Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return quotes->builder().quote().status == QuoteStatus::Draft; }));
    settle();
    pick_quote_status(*quotes, QuoteStatus::Rejected);
    settle();
    click("save-quote");
    EXPECT_NE(dialog(kRejectReasonDialogId), nullptr);
    EXPECT_EQ(stored("SELECT status FROM quotes"), "draft") << "nothing saved before the reason";
}

// Pictures of both dialogs over the running shell, for a reviewer: only
// when ZAREM_SCREENSHOT_DIR names a folder (run under Xvfb).
TEST_F(QuoteStatusDialogsInShellTest, Screenshots) {
    const QByteArray out = qgetenv("ZAREM_SCREENSHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "ZAREM_SCREENSHOT_DIR not set";
    window->resize(1440, 900);
    auto save = [&](const char* id, const QString& name) {
        QWidget* d = dialog(id);
        ASSERT_NE(d, nullptr) << id;
        settle();
        QTest::qWait(150);
        EXPECT_TRUE(d->grab().save(QString::fromUtf8(out) + "/" + name + ".png")) << name.toStdString();
        static_cast<QDialog*>(d)->reject();
        settle();
    };
    click("return-draft-btn");
    save(kReturnDraftDialogId, "quote-return-draft");
    trigger_more_action(QString::fromUtf8("Từ chối báo giá"));
    save(kRejectReasonDialogId, "quote-lost-reason");
}

}  // namespace
}  // namespace zarem::ui::quote_builder
