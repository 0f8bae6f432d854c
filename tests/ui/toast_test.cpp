/*
 * Drives the notices shown in a window's corner: their kinds and buttons, how long they stay,
 * which window they land in, and what happens when one is deleted while its follow-up still runs.
 * The fixture shows a real window and replaces the file actions with recorders, so a click leaves
 * a path in a list. Expiry and deletion need the event loop, so the tests settle or poll before
 * looking at results. The last tests scan the program's sources for calls that give a notice a
 * button and put every label found through four ways of losing its notice.
 */
#include "ui/common/toast.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "zarem_source_dir.h"

namespace zarem::ui {
namespace {
namespace fs = std::filesystem;

// Runs the event loop by hand until the condition holds or the time is up. The condition is called
// many times, and once more at the end to give the result, so it should only look and change
// nothing.
template <class Pred>
bool wait_until(Pred done, int ms = 2000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning while a timer runs down.
        QThread::msleep(1);
    }
    return done();
}

// Gives null when nothing matches and also when several buttons do, so a result proves that the
// match is the only one below root. The pattern is applied to object names, which end in a running
// number.
QPushButton* button_matching(QObject* root, const char* pattern) {
    auto found = root->findChildren<QPushButton*>(QRegularExpression(QString::fromLatin1(pattern)));
    return found.size() == 1 ? found.front() : nullptr;
}

// Gives each test a shown window of its own and sets the process-wide notice settings, which
// TearDown puts back.
class ToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Positions in the tests are worked out from this size.
        window.resize(1000, 700);
        window.show();
        // A minute, so that no notice expires by itself in a test that is not about expiry. Tests
        // that need a short life set their own delay before pushing.
        ToastHost::set_auto_hide_delay_ms(60'000);
        // The first action opens the file, the second shows it in its folder. Both note the path
        // before answering, so a failing open is recorded too; the name gone.xlsx is what makes it
        // fail.
        set_toast_file_actions({[this](const fs::path& p) -> Status {
                                    opened.push_back(p);
                                    if (p.filename() == "gone.xlsx") return fail("Không tìm thấy tệp: " + p.string());
                                    return {};
                                },
                                [this](const fs::path& p) -> Status {
                                    revealed.push_back(p);
                                    return {};
                                }});
    }
    void TearDown() override {
        // The recorders hold a pointer to this fixture, so they must be taken out before it is
        // destroyed.
        set_toast_file_actions({});
        ToastHost::set_auto_hide_delay_ms(5000);
    }
    // Oldest first. The list is returned by value, so a loop over it may close notices as it goes.
    QList<ToastWidget*> toasts() { return ToastHost::for_window(&window)->toasts(); }
    // processEvents alone can leave deleteLater() requests pending when no event loop is running,
    // so these are sent explicitly. Without it a closed notice could still be counted.
    static void settle() { QCoreApplication::processEvents(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget window;
    std::vector<fs::path> opened, revealed;
};

TEST_F(ToastTest, EachPushAddsOneEntryOfItsKind) {
    struct Case {
        ToastWidget* (*push)(QWidget*, const char*);
        ToastKind kind;
    };
    const Case cases[] = {{push_info_toast_static, ToastKind::Info},
                          {push_success_toast_static, ToastKind::Success},
                          {push_warning_toast_static, ToastKind::Warning},
                          {push_error_toast_static, ToastKind::Error}};
    for (const auto& c : cases) {
        ToastWidget* t = c.push(&window, "Đã lưu");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind(), c.kind);
        EXPECT_TRUE(t->auto_hide());
    }
    // The fifth notice, after the four from the table. Index 1 below is the success notice from
    // the table, with the same words given as a const char*.
    ToastWidget* owned = push_success_toast(&window, QStringLiteral("Đã lưu"));
    EXPECT_EQ(owned->message(), toasts()[1]->message());  // static and owned texts look alike
    EXPECT_EQ(toasts().size(), ToastHost::kMaxVisible);   // five pushes: all shown
    EXPECT_NE(toasts()[1]->objectName(), owned->objectName());
    // The host sits in the window's bottom-right corner.
    ToastHost* host = ToastHost::for_window(&window);
    EXPECT_EQ(host->objectName(), QStringLiteral("toast-host"));
    // QRect::right() is left + width - 1, so a gap of 16 pixels in a window 1000 wide ends at 983,
    // which is width - 17. The bottom works the same way: 700 - 17 = 683.
    EXPECT_NEAR(host->geometry().right(), window.width() - 17, 1);
    EXPECT_NEAR(host->geometry().bottom(), window.height() - 17, 1);
    // A sixth push lets the oldest go.
    push_info_toast_static(&window, "Thêm một");
    settle();
    EXPECT_EQ(toasts().size(), ToastHost::kMaxVisible);
    // The info notice pushed first has gone, so the success notice pushed second is now the
    // oldest.
    EXPECT_EQ(toasts().front()->kind(), ToastKind::Success);
}

// Every character of a button is one its own font draws: an emoji (a folder)
// drew an empty box on a desktop without an emoji font.
TEST_F(ToastTest, ButtonTextsUseOnlyCharactersTheirFontDraws) {
    ToastWidget* saved = push_file_saved_toast_static(&window, "Đã xuất file", "/tmp/a.xlsx");
    // The follow-up is an empty function, which would throw if called; nothing is clicked in this
    // test.
    ToastWidget* next = push_next_step_toast(&window, QStringLiteral("Đã lưu"), QStringLiteral("Lập Phiếu xuất"),
                                             std::make_shared<const std::function<void(QWidget*)>>());
    for (ToastWidget* toast : {saved, next}) {
        ASSERT_NE(toast, nullptr);
        for (QPushButton* b : toast->findChildren<QPushButton*>()) {
            const QFontMetrics metrics(b->font());
            // Goes by whole code points, not QChar: the folder emoji U+1F4C1 is stored as two
            // UTF-16 units, and neither half could be looked up on its own.
            for (const uint c : b->text().toUcs4())
                EXPECT_TRUE(metrics.inFontUcs4(c))
                    << b->objectName().toStdString() << ": U+" << std::hex << static_cast<unsigned>(c);
        }
    }
    // The pictures come from the style instead.
    EXPECT_FALSE(button_matching(saved, "^toast-open-folder-\\d+$")->icon().isNull());
    EXPECT_FALSE(button_matching(saved, "^toast-open-file-\\d+$")->icon().isNull());
}

TEST_F(ToastTest, FileSavedButtonsAreNumberedPerNotification) {
    ToastWidget* first = push_file_saved_toast_static(&window, "Đã xuất file", "/tmp/a.xlsx");
    ToastWidget* second = push_file_saved_toast(&window, QStringLiteral("Đã xuất file"), "/tmp/b.xlsx");
    auto* open1 = button_matching(first, "^toast-open-file-\\d+$");
    auto* open2 = button_matching(second, "^toast-open-file-\\d+$");
    auto* folder2 = button_matching(second, "^toast-open-folder-\\d+$");
    ASSERT_TRUE(open1 && open2 && folder2);
    // Takes what follows the last dash, so "toast-open-file-7" gives 7. Earlier tests may have
    // moved the counter, so the second number is expected relative to the first and not as a fixed
    // value.
    const auto n1 = open1->objectName().section('-', -1).toULongLong();
    EXPECT_EQ(open2->objectName(), QStringLiteral("toast-open-file-%1").arg(n1 + 1));
    EXPECT_EQ(folder2->objectName(), QStringLiteral("toast-open-folder-%1").arg(n1 + 1));
    EXPECT_EQ(open1->text().endsWith(QStringLiteral("Mở file")), true);
    EXPECT_EQ(folder2->text().endsWith(QStringLiteral("Mở thư mục")), true);
    EXPECT_EQ(first->kind(), ToastKind::Success);

    folder2->click();
    settle();
    // The folder action receives the path of the file itself, not that of its folder.
    EXPECT_EQ(revealed, std::vector<fs::path>{"/tmp/b.xlsx"});
    EXPECT_EQ(toasts().size(), 1);  // the used notification is gone
    open1->click();
    settle();
    EXPECT_EQ(opened, std::vector<fs::path>{"/tmp/a.xlsx"});
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(ToastTest, FailedOpenReportsAndStillCloses) {
    ToastWidget* saved = push_file_saved_toast_static(&window, "Đã xuất file", "/tmp/gone.xlsx");
    button_matching(saved, "^toast-open-file-")->click();
    settle();
    // One notice is left in total: the clicked one closed although opening failed, and the error
    // took its place.
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts()[0]->kind(), ToastKind::Error);
    EXPECT_EQ(toasts()[0]->message(), QStringLiteral("Không thể mở tệp đã xuất: Không tìm thấy tệp: /tmp/gone.xlsx"));
}

TEST_F(ToastTest, PlainToastsHideFirstAndTheNextStepStaysLonger) {
    ToastHost::set_auto_hide_delay_ms(100);
    int follow_ups = 0;
    QWidget* seen_window = nullptr;
    push_info_toast_static(&window, "Đang đồng bộ");
    push_file_saved_toast_static(&window, "Đã xuất file", "/tmp/a.pdf");
    ToastWidget* next = push_next_step_toast(
        &window, QStringLiteral("Đã chốt đơn"), QStringLiteral("Lập Phiếu xuất (DN)"),
        std::make_shared<const std::function<void(QWidget*)>>([&](QWidget* w) {
            ++follow_ups;
            seen_window = w;
        }));
    EXPECT_TRUE(next->has_action());
    // There must be a moment when the offer is alone: the plain notice and the saved-file notice,
    // buttons or not, leave at the short delay, while the offer lasts longer.
    ASSERT_TRUE(wait_until([&] { return toasts().size() == 1; }));
    EXPECT_EQ(toasts()[0], next);

    auto* button = button_matching(next, "^toast-next-step-\\d+$");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().startsWith(QStringLiteral("Lập Phiếu xuất (DN)")));
    // The second click uses the same pointer, which relies on the closed notice being deleted
    // later, in settle(), and not during the first click.
    button->click();
    button->click();  // a second click on the closing toast runs nothing
    settle();
    EXPECT_EQ(follow_ups, 1);
    // The follow-up is given the window, not the notice, so it has a parent that remains after the
    // notice is gone.
    EXPECT_EQ(seen_window, &window);
    EXPECT_TRUE(toasts().isEmpty());
}

// Offers about earlier work neither pile up nor stay for good.
TEST_F(ToastTest, ANewFollowUpReplacesTheOldOneAndEveryOneExpires) {
    ToastHost::set_auto_hide_delay_ms(40);
    auto nothing = std::make_shared<const std::function<void(QWidget*)>>([](QWidget*) {});
    // QPointer turns null when its widget is deleted, so a notice that may be gone can be asked
    // about without touching freed memory.
    QPointer<ToastWidget> first =
        push_next_step_toast(&window, QStringLiteral("Đã chốt đơn SO-1"), QStringLiteral("Lập Phiếu xuất (DN)"), nothing);
    push_info_toast_static(&window, "Đang đồng bộ");
    QPointer<ToastWidget> second =
        push_next_step_toast(&window, QStringLiteral("Đã chốt đơn SO-2"), QStringLiteral("Lập Phiếu xuất (DN)"), nothing);
    settle();
    EXPECT_TRUE(first.isNull());
    // The info notice and the second offer remain: only the older offer was replaced, not the
    // notice pushed between the two.
    ASSERT_EQ(toasts().size(), 2);
    EXPECT_EQ(toasts()[1], second.data());
    // Offers last longer than plain notices but still end: three times 40 ms is 120 ms, far below
    // the limit of two seconds.
    ASSERT_TRUE(wait_until([&] { return toasts().isEmpty(); }, 2000));
}

TEST_F(ToastTest, ErrorsShowMessageAndCause) {
    ToastWidget* t = push_error_toast(&window, Error("Không thể lưu phiếu", "disk I/O error"));
    EXPECT_EQ(t->kind(), ToastKind::Error);
    EXPECT_EQ(t->message(), QStringLiteral("Không thể lưu phiếu: disk I/O error"));
    EXPECT_EQ(t->findChild<QLabel*>(QStringLiteral("toast-message"))->text(), t->message());
}

// A notice raised from a dialog, or from a dialog over a dialog, lands in the
// window that opened them, never in the dialog's own corner over its buttons.
TEST_F(ToastTest, ADialogsNoticeGoesToTheWindowThatOpenedIt) {
    auto* dialog = new QDialog(&window);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    dialog->resize(500, 300);
    buttons->setGeometry(280, 250, 200, 40);
    dialog->show();
    // Its parent is the first dialog, so the fixture's window is two steps up from here.
    auto* inner = new QDialog(dialog);
    inner->show();
    settle();
    struct Case {
        const char* name;
        QWidget* from;
    };
    for (const Case& c : {Case{"dialog", dialog}, Case{"a button of it", buttons}, Case{"a dialog over it", inner}}) {
        SCOPED_TRACE(c.name);
        // window() of a dialog is the dialog itself even when it has a parent, so the push is
        // handed a dialog in all three cases. Finding the fixture's window means following the
        // parents further up.
        ToastWidget* t = push_error_toast(c.from->window(), QStringLiteral("Không thể lập Phiếu xuất kho"));
        EXPECT_EQ(ToastHost::for_window(c.from), ToastHost::for_window(&window));
        EXPECT_EQ(t->window(), &window);
    }
    // It is not enough that the notices went elsewhere: no host may have been created inside the
    // dialog.
    EXPECT_EQ(dialog->findChild<ToastHost*>(), nullptr);
    EXPECT_EQ(toasts().size(), 3);
    // A dialog nobody opened keeps its own column.
    QDialog alone;
    alone.show();
    push_info_toast(&alone, QStringLiteral("Đã lưu"));
    // Without a parent there is no window to climb to, so the host belongs to the dialog.
    EXPECT_EQ(ToastHost::for_window(&alone)->parentWidget(), &alone);
}

// A dialog lying over its window's corner (a desk as tall as the window)
// would hide the notices there: they show over the dialog, along its top
// edge and clear of its buttons, and still count as the window's.
TEST_F(ToastTest, ADialogOverTheWindowsCornerShowsItsNoticesAlongItsTop) {
    struct Case {
        const char* name;
        QSize size;
        bool in_dialog;
    };
    // Both dialogs are centred in the 1000 by 700 window. The desk starts at (120, 5) and reaches
    // about x 880 and y 695, into the area where corner notices are drawn. The small one starts at
    // (250, 200) and ends near (750, 500), which leaves the corner free.
    for (const Case& c : {Case{"a desk as tall as the window", {760, 690}, true},
                          Case{"a small dialog in the middle", {500, 300}, false}}) {
        SCOPED_TRACE(c.name);
        auto* dialog = new QDialog(&window);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        dialog->resize(c.size);
        buttons->setGeometry(c.size.width() - 220, c.size.height() - 50, 200, 40);
        dialog->move(window.mapToGlobal(QPoint((window.width() - c.size.width()) / 2,
                                               (window.height() - c.size.height()) / 2)));
        dialog->show();
        settle();
        ToastWidget* t = push_error_toast(dialog, QStringLiteral("Số tiền thu không hợp lệ: \"abc\" không phải số"));
        settle();
        EXPECT_EQ(t->window(), c.in_dialog ? static_cast<QWidget*>(dialog) : &window);
        // Screen coordinates, because the notice and the dialog can belong to different top-level
        // windows, whose own coordinates cannot be compared.
        const QRect at(t->mapToGlobal(QPoint(0, 0)), t->size());
        if (!c.in_dialog) EXPECT_FALSE(at.intersects(dialog->frameGeometry())) << "drawn under the dialog";
        EXPECT_FALSE(at.intersects(QRect(buttons->mapToGlobal(QPoint(0, 0)), buttons->size()))) << "over its buttons";
        // The window's list includes the notice even when it is drawn over the dialog, and the
        // next line wants it at the end as the newest.
        EXPECT_TRUE(toasts().contains(t));
        EXPECT_EQ(toasts().back(), t);
        // Closed before the dialog is deleted, since in the first case the notice lives inside it.
        // The settle() afterwards leaves an empty column for the next case.
        t->close_toast();
        delete dialog;
        settle();
    }
}

// ---------------------------------------------------------------------------
// Every action a notice can carry, read from the sources: the call sites that
// give a toast a button. A next-step offer is counted by its label, an own
// button (undo) by its file.
struct ToastActionSites {
    std::map<std::string, std::set<std::string>> next_step_labels;  // label -> files
    std::map<std::string, int> own_buttons;                         // file -> set_action / set_content calls
};

// Searches the .cpp files below src/ui as plain text, without parsing C++: it finds a call by
// name, cuts out its arguments by counting parentheses, skips definitions, and then files the call
// under its label or its source file.
ToastActionSites toast_action_sites() {
    ToastActionSites out;
    const fs::path root = fs::path(ZAREM_SOURCE_DIR) / "src" / "ui";
    // The word boundary keeps longer names that merely end in one of these from matching, and the
    // parenthesis does the same for names that go on, such as push_next_step_toast_static.
    const std::regex call(R"(\b(push_next_step_toast|next_step_toast_action|set_action|set_content)\s*\()");
    // Needs its own raw-string delimiter, because the pattern contains a parenthesis followed by a
    // quote, which would end a plain raw string early.
    const std::regex literal(R"re(QStringLiteral\("([^"]*)"\))re");
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Forward slashes on every platform, so the paths match the keys of kOwnToastButtons.
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1];
            // The call's arguments: up to the parenthesis that closes it.
            std::size_t at = static_cast<std::size_t>(it->position(0) + it->length(0));
            const std::size_t begin = at;
            // Starts behind the opening parenthesis at depth 1. For "a, g(b))" the depth goes 1,
            // 2, 1, 0, and the loop stops one past the last parenthesis. Those inside string
            // literals count as well, which works out when they come in pairs, as in "Lập Phiếu
            // xuất (DN)".
            for (int depth = 1; at < text.size() && depth > 0; ++at) depth += text[at] == '(' ? 1 : text[at] == ')' ? -1 : 0;
            const std::string args = text.substr(begin, at - begin);
            // A definition ("QPushButton* next_step_toast_action(", "void ToastWidget::set_action("), not a call.
            const std::size_t line_start = text.rfind('\n', static_cast<std::size_t>(it->position(0))) + 1;
            // On the first line of a file rfind finds nothing, and npos + 1 wraps round to 0, the
            // start of the text.
            const std::string before = text.substr(line_start, static_cast<std::size_t>(it->position(0)) - line_start);
            // Looks at the whole line left of the name, so a call is counted only if neither mark
            // stands before it there.
            if (before.find("::") != std::string::npos || before.find('*') != std::string::npos) continue;
            if (name == "push_next_step_toast") {
                bool labelled = false;
                for (auto l = std::sregex_iterator(args.begin(), args.end(), literal); l != std::sregex_iterator(); ++l) {
                    out.next_step_labels[(*l)[1]].insert(rel);
                    labelled = true;
                }
                // Keeps a call without any literal visible: the next test fails on this entry
                // instead of the offer silently going untested.
                if (!labelled) out.next_step_labels["<unread label>"].insert(rel);
            } else if (rel != "common/toast.cpp") {
                // An entry appears with the first call in a file, so files without such a call are
                // absent and the map can be compared as a whole.
                ++out.own_buttons[rel];
            }
        }
    }
    return out;
}

// What each own button does, judged when it was written: an undo puts back
// what was removed and opens nothing; none runs a dialog from the notice.
const std::map<std::string, int> kOwnToastButtons = {
    {"quote_builder/builder_ui/line_row.cpp", 1},   // "Hoàn tác" of a deleted line
    {"settings/custom_columns_card.cpp", 1},        // "Hoàn tác" of a removed default column
};

TEST_F(ToastTest, EveryActionANoticeCarriesIsKnown) {
    const ToastActionSites sites = toast_action_sites();
    EXPECT_FALSE(sites.next_step_labels.contains("<unread label>"))
        << "a next-step offer whose label is not a literal cannot be driven below";
    // A floor, not an exact count: new offers need no change here, but a pattern that no longer
    // matches the sources is noticed.
    EXPECT_GE(sites.next_step_labels.size(), 8u) << "the scan found too few offers to be reading the sources";
    // Compared exactly, so a button that is added, moved to another file or removed makes this
    // fail until the list is brought up to date.
    EXPECT_EQ(sites.own_buttons, kOwnToastButtons)
        << "a toast button of its own: drive it with its notice deleted, and list it here";
}

// A follow-up that opens a modal dialog (the save dialog of "In Phiếu
// Thu/Chi (PDF)", a form) runs an event loop in which the notice's timer
// fires or a newer notice pushes it out: the toast and its button are gone
// when the dialog returns. Every offer of the program, each way its notice
// leaves, under the sanitizer too.
TEST_F(ToastTest, EveryOfferSurvivesItsNoticeDeletedWhileItsDialogIsOpen) {
    const ToastActionSites sites = toast_action_sites();
    ASSERT_FALSE(sites.next_step_labels.empty());
    enum class Leaves { TimerExpires, ANewerOffer, TheColumnFills, ClosedByHand };
    const std::pair<Leaves, const char*> ways[] = {{Leaves::TimerExpires, "timer expires"},
                                                   {Leaves::ANewerOffer, "a newer offer"},
                                                   {Leaves::TheColumnFills, "the column fills"},
                                                   {Leaves::ClosedByHand, "closed by hand"}};
    for (const auto& [label, files] : sites.next_step_labels) {
        for (const auto& [way, way_name] : ways) {
            SCOPED_TRACE(label + " / " + way_name + " (" + *files.begin() + ")");
            // The short delay applies only to the way that tests expiry. For the others a minute
            // rules out the timer, so the notice can go only by the way being tried.
            ToastHost::set_auto_hide_delay_ms(way == Leaves::TimerExpires ? 30 : 60'000);
            int runs = 0;
            bool gone_in_dialog = false;
            // Declared before the follow-up, which captures it by reference, and filled after it:
            // the notice cannot exist before the function it carries.
            QPointer<ToastWidget> toast;
            auto follow_up = std::make_shared<const std::function<void(QWidget*)>>([&](QWidget* w) {
                ++runs;
                ASSERT_EQ(w, &window);
                QDialog dialog(w);
                dialog.setObjectName(QStringLiteral("follow-up-dialog"));
                // Fires once the dialog's own event loop runs, so the notice is taken away while
                // exec() is still on the stack. For expiry there is nothing to do, as the notice's
                // own timer fires in that loop.
                QTimer::singleShot(0, &dialog, [&] {
                    switch (way) {
                        case Leaves::TimerExpires: break;
                        case Leaves::ANewerOffer:
                            push_next_step_toast(&window, QStringLiteral("Đã ghi nhận PT-2"), QString::fromStdString(label),
                                                 std::make_shared<const std::function<void(QWidget*)>>());
                            break;
                        case Leaves::TheColumnFills:
                            // As many new notices as the column holds, so the offer, being older
                            // than all of them, is pushed out.
                            for (int i = 0; i < ToastHost::kMaxVisible; ++i) push_info_toast_static(&window, "Đã lưu");
                            break;
                        case Leaves::ClosedByHand:
                            if (toast) toast->close_toast();
                            break;
                    }
                });
                // Watches for the actual deletion, not just the closing, and ends the dialog from
                // inside its loop. That is what makes gone_in_dialog proof that the code after
                // exec() runs without its notice.
                auto* poll = new QTimer(&dialog);
                QObject::connect(poll, &QTimer::timeout, &dialog, [&] {
                    if (!toast) {
                        gone_in_dialog = true;
                        dialog.accept();  // "Lưu"
                    }
                });
                poll->start(5);
                // Upper limit: if the notice stays, the dialog is rejected after three seconds,
                // gone_in_dialog remains false, and the test fails instead of hanging.
                QTimer::singleShot(3000, &dialog, &QDialog::reject);
                dialog.exec();
            });
            toast = push_next_step_toast(&window, QStringLiteral("Đã ghi nhận PT-1"), QString::fromStdString(label),
                                         follow_up);
            ASSERT_NE(toast, nullptr);
            if (way == Leaves::TimerExpires) {
                // The offer stays three times as long; the click comes first.
                ToastHost::set_auto_hide_delay_ms(60'000);
            }
            auto* button = button_matching(toast, "^toast-next-step-\\d+$");
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            // Holds whether the follow-up ran inside the click or later from the event loop. The
            // four seconds exceed the dialog's own three, so that limit is reached first.
            ASSERT_TRUE(wait_until([&] { return runs == 1 && toast.isNull(); }, 4000));
            settle();
            // Asked again after settling, to catch a second run caused by events that were still
            // pending.
            EXPECT_EQ(runs, 1);
            EXPECT_TRUE(gone_in_dialog);
            // The newer offer or the column of info notices is still there; removing them lets the
            // next way start from an empty column.
            for (ToastWidget* t : toasts()) t->close_toast();
            settle();
        }
    }
}

}  // namespace
}  // namespace zarem::ui
