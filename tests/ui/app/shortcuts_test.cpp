/*
 * Checks the shell's shortcuts in three layers: the decision from key, modifiers, section and
 * role; the effect of a decision on a running shell; and the Qt event filter that joins the two to
 * real key events. The first layer needs no shell and is a plain table. The others use ShellRig
 * and read the result from the fakes' records and the shell's state. The filter test also watches
 * a widget above the shell's root, because a key the shell does not use must go on to its
 * surroundings.
 */
#include "ui/app/shortcuts.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "ui/app/shell_fakes.h"

namespace zarem::app {
namespace {

using namespace test_fakes;
using S = ShellShortcut;

// The constants below fill these by position, in the order ctrl, alt, shift, meta: {true, false,
// true} is Ctrl+Shift. A new field in the middle would silently change what they mean.
struct Mods {
    bool ctrl = false, alt = false, shift = false, meta = false;
};
constexpr Mods kNone{};
constexpr Mods kCtrl{true};
constexpr Mods kCtrlShift{true, false, true};
constexpr Mods kCtrlAlt{true, true};
constexpr Mods kCtrlMeta{true, false, false, true};
constexpr Mods kShift{false, false, true};

// In each row a key is consumed exactly when an operation was found; None goes with false
// throughout, so unused combinations stay free for others.
TEST(ShellShortcuts, DecisionTable) {
    struct Case {
        const char* key;
        Mods mods;
        std::uint8_t section;
        UserRole role;
        S operation;
        std::uint8_t opens;  // OpenSection: the section opened
        bool consumed;
    };
    const UserRole A = UserRole::Admin, M = UserRole::Manager, Sa = UserRole::Sales, P = UserRole::Purchasing,
                   Ac = UserRole::Accountant;
    // A digit opens the entry at that place in the role's list, not the section of that number:
    // Ctrl+3 opens 5 for Sales but 2 for Admin, and Ctrl+6 finds nothing for Sales, whose list has
    // five entries. Ctrl+F focuses a search in sections 1 and 6 but opens the quick jump in 0, 7
    // and 8, and Ctrl+S acts in 1 and 8 alone. Extra modifiers turn a shortcut off, as with
    // Ctrl+Shift+N.
    const std::vector<Case> cases = {
        {"n", kCtrl, 0, A, S::NewQuote, 0, true},
        {"n", kCtrlShift, 0, A, S::None, 0, false},
        {"k", kCtrl, 5, Sa, S::QuickJump, 0, true},
        {"k", kCtrlAlt, 0, A, S::None, 0, false},
        {"f", kCtrl, 0, A, S::QuickJump, 0, true},
        {"f", kCtrl, 7, A, S::QuickJump, 0, true},
        {"f", kCtrl, 8, A, S::QuickJump, 0, true},
        {"f", kCtrl, 1, A, S::FocusSearch, 0, true},
        {"f", kCtrl, 6, A, S::FocusSearch, 0, true},
        {"f", kCtrlMeta, 1, A, S::None, 0, false},
        {"b", kCtrl, 3, A, S::ToggleSidebar, 0, true},
        {"r", kCtrl, 2, A, S::Reload, 0, true},
        {"f5", kNone, 4, A, S::Reload, 0, true},
        {"f5", kShift, 4, A, S::None, 0, false},
        {"f5", kCtrl, 4, A, S::None, 0, false},
        {"s", kCtrl, 1, A, S::SaveQuote, 0, true},
        {"s", kCtrl, 8, A, S::SaveSettings, 0, true},
        {"s", kCtrl, 0, A, S::None, 0, false},
        {"s", kCtrl, 5, A, S::None, 0, false},
        {"1", kCtrl, 3, Sa, S::OpenSection, 0, true},
        {"2", kCtrl, 0, Sa, S::OpenSection, 1, true},
        {"3", kCtrl, 0, Sa, S::OpenSection, 5, true},
        {"4", kCtrl, 0, Sa, S::OpenSection, 4, true},
        {"5", kCtrl, 0, Sa, S::OpenSection, 6, true},
        {"6", kCtrl, 0, Sa, S::None, 0, false},
        {"8", kCtrl, 0, Sa, S::None, 0, false},
        {"3", kCtrl, 0, A, S::OpenSection, 2, true},
        {"4", kCtrl, 0, M, S::OpenSection, 5, true},
        {"5", kCtrl, 0, Ac, S::OpenSection, 3, true},
        {"8", kCtrl, 0, Ac, S::OpenSection, 8, true},
        {"8", kCtrl, 0, A, S::OpenSection, 8, true},
        {"5", kCtrl, 0, P, S::OpenSection, 4, true},
        {"6", kCtrl, 0, P, S::OpenSection, 6, true},
        {"7", kCtrl, 0, P, S::None, 0, false},
        {"0", kCtrl, 0, A, S::None, 0, false},
        {"9", kCtrl, 0, A, S::None, 0, false},
        {"1", kCtrlShift, 0, A, S::None, 0, false},
        {"n", kNone, 0, A, S::None, 0, false},
        {"a", kCtrl, 0, A, S::None, 0, false},
        {"escape", kNone, 0, A, S::None, 0, false},
    };
    for (const Case& c : cases) {
        ShellKeyEvent e{c.key, c.mods.ctrl, c.mods.alt, c.mods.shift, c.mods.meta};
        const ShortcutDecision d = decide_shell_shortcut(e, c.section, c.role);
        const std::string what = fmt::format("{} ctrl={} alt={} shift={} meta={} section {} {}", c.key, c.mods.ctrl,
                                             c.mods.alt, c.mods.shift, c.mods.meta, c.section, user_role_code(c.role));
        EXPECT_EQ(d.operation, c.operation) << what;
        EXPECT_EQ(d.consumed, c.consumed) << what;
        // The section has a meaning for OpenSection alone, so the zero in the other rows is a
        // filler and is not compared.
        if (c.operation == S::OpenSection) {
            EXPECT_EQ(d.section, c.opens) << what;
        }
    }
    // The order matters as much as the content, since it decides the digits: in the Purchasing
    // list section 5 comes before 4, so Ctrl+4 opens 5 and Ctrl+5 opens 4.
    EXPECT_EQ(shortcut_sections_for_role(UserRole::Purchasing), (std::vector<std::uint8_t>{0, 1, 2, 5, 4, 6}));
    EXPECT_EQ(shortcut_sections_for_role(UserRole::Sales), (std::vector<std::uint8_t>{0, 1, 5, 4, 6}));
    EXPECT_EQ(shortcut_sections_for_role(UserRole::Manager), (std::vector<std::uint8_t>{0, 1, 2, 5, 3, 4, 6, 8}));
}

TEST(ShellShortcuts, RunningADecision) {
    ShellRig rig(offline_session());
    // Puts the shell into the inventory section, so that the focus below reaches the inventory
    // search; clearing then leaves that focus as the sole entry in the log.
    rig.shell.open_shell_tab(9);
    rig.clear();
    run_shell_shortcut(rig.shell, decide_shell_shortcut({"f", true}, 5, UserRole::Admin));
    EXPECT_EQ(rig.views.log, std::vector<std::string>{"inventory.focus_inventory_search"});
    // The decision rests on the section passed in, here 8, and not on where the shell stands. The
    // log is no longer empty, so only its last entry is compared.
    run_shell_shortcut(rig.shell, decide_shell_shortcut({"s", true}, 8, UserRole::Admin));
    EXPECT_EQ(rig.views.log.back(), "settings.save_settings_if_allowed");
    run_shell_shortcut(rig.shell, decide_shell_shortcut({"b", true}, 5, UserRole::Admin));
    EXPECT_TRUE(rig.shell.state().sidebar_collapsed);
    // For Admin the fourth place is section 5 and the fifth is section 3; the second step shows
    // that the shell really moves.
    run_shell_shortcut(rig.shell, decide_shell_shortcut({"4", true}, 5, UserRole::Admin));
    EXPECT_EQ(rig.shell.state().active_section, 5);
    run_shell_shortcut(rig.shell, decide_shell_shortcut({"5", true}, 5, UserRole::Admin));
    EXPECT_EQ(rig.shell.state().active_section, 3);
    run_shell_shortcut(rig.shell, decide_shell_shortcut({"f", true}, 0, UserRole::Admin));
    EXPECT_EQ(rig.ui.quick_jumps, 1);

    struct Arrow {
        const char* key;
        Mods mods;
        std::optional<int> step;
    };
    // Both spellings of the arrow keys are accepted and Shift does not matter, while Ctrl, alone
    // or with Meta, yields no step, nor does another key.
    for (const Arrow& a : std::vector<Arrow>{{"arrowdown", kNone, 1}, {"down", kShift, 1}, {"arrowup", kNone, -1},
                                            {"up", kNone, -1}, {"arrowdown", kCtrl, std::nullopt},
                                            {"arrowup", kCtrlMeta, std::nullopt}, {"enter", kNone, std::nullopt}})
        EXPECT_EQ(quick_jump_arrow_step({a.key, a.mods.ctrl, a.mods.alt, a.mods.shift, a.mods.meta}), a.step) << a.key;
    EXPECT_EQ(shell_key_name(Qt::Key_F5), "f5");
    EXPECT_EQ(shell_key_name(Qt::Key_7), "7");
    EXPECT_EQ(shell_key_name(Qt::Key_N), "n");
    EXPECT_EQ(shell_key_name(Qt::Key_Down), "arrowdown");
}

// Counts the key presses that reach a widget (the modifier keys pressed on
// their own do not count).
class KeyCounter : public QObject {
public:
    int presses = 0;
    // Returns false in every case, so counting a key does not stop it. QTest sends the press of
    // Control itself before the K of Ctrl+K, which without the exception would count as a second
    // press.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta) ++presses;
        return false;
    }
};

TEST(ShellShortcuts, FilterConsumesItsKeysAndLetsTheRestThrough) {
    ShellRig rig(online_as(UserRole::Sales));
    // A key sent to the button climbs from parent to parent while nobody accepts it: button, root
    // with the filter, then outer with the counter. A press is counted at the top only if the
    // filter let it pass.
    QWidget outer;
    auto* root = new QWidget(&outer);
    auto* button = new QPushButton(QStringLiteral("Nút"), root);
    auto* l = new QVBoxLayout(root);
    l->addWidget(button);
    ShellShortcutFilter filter(rig.shell, [] { return true; });
    root->installEventFilter(&filter);
    KeyCounter above;
    outer.installEventFilter(&above);
    outer.show();
    button->setFocus();

    QTest::keyClick(button, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(rig.ui.quick_jumps, 1);
    EXPECT_EQ(above.presses, 0);  // consumed at the shell's root
    QTest::keyClick(button, Qt::Key_6, Qt::ControlModifier);  // Sales has no sixth section
    EXPECT_EQ(above.presses, 1);
    QTest::keyClick(button, Qt::Key_S, Qt::ControlModifier);  // nothing to save on the dashboard
    EXPECT_EQ(above.presses, 2);
    QTest::keyClick(button, Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(above.presses, 3);
    // The count stays at 3 although the section changes, which shows that an opened section
    // consumes its key.
    QTest::keyClick(button, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(rig.shell.state().active_section, 5);
    EXPECT_EQ(above.presses, 3);

    // An inactive shell (first launch) lets every key through.
    ShellShortcutFilter inactive(rig.shell, [] { return false; });
    // The first filter has to go, because Qt asks every installed filter until one consumes the
    // event; left in place, it would still take Ctrl+K and raise quick_jumps to 2.
    root->removeEventFilter(&filter);
    root->installEventFilter(&inactive);
    QTest::keyClick(button, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(rig.ui.quick_jumps, 1);
    EXPECT_EQ(above.presses, 4);
}

}  // namespace
}  // namespace zarem::app
