/*
 * Turns key presses that reach the shell into shell operations. The event filter translates the Qt
 * event into a plain key name and modifiers, asks decide_shell_shortcut() what it means for the
 * current section and role, and hands a consumed key to run_shell_shortcut(). Deciding and doing
 * are kept apart: the decision is a plain value, and only the second step makes the controller
 * act.
 */
#include "ui/app/shortcuts.h"

#include <QEvent>
#include <QKeyEvent>

#include "models/permissions.h"
#include "ui/app/shell_controller.h"

namespace zarem::app {

std::vector<std::uint8_t> shortcut_sections_for_role(UserRole role) {
    const ShellPermissions p = shell_permissions_for_role(role);
    // The digit shortcuts go by position in this list, not by section number. With every right the
    // list is 0, 1, 2, 5, 3, 4, 6, 8, so Ctrl+4 opens section 5.
    std::vector<std::uint8_t> out{0, 1};
    if (p.can_view_procurement) out.push_back(2);
    if (p.can_view_inventory) out.push_back(5);
    if (p.can_view_finance) out.push_back(3);
    if (p.can_view_catalog) out.push_back(4);
    if (p.can_view_customers) out.push_back(6);
    if (p.can_manage_settings || p.can_view_company_profile) out.push_back(8);
    return out;
}

ShortcutDecision decide_shell_shortcut(const ShellKeyEvent& e, std::uint8_t section, UserRole role) {
    using S = ShellShortcut;
    const bool no_modifier = !e.control && !e.alt && !e.shift && !e.platform;
    // Tested before the Ctrl check below, which would turn away a plain F5. F5 with a modifier is
    // left unconsumed.
    if (e.key == "f5") return no_modifier ? ShortcutDecision{S::Reload, 0, true} : ShortcutDecision{};
    const bool ctrl_only = e.control && !e.alt && !e.shift && !e.platform;
    if (!ctrl_only) return {};
    if (e.key == "n") return {S::NewQuote, 0, true};
    if (e.key == "k") return {S::QuickJump, 0, true};
    if (e.key == "f") return section >= 1 && section <= 6 ? ShortcutDecision{S::FocusSearch, 0, true}
                                                          : ShortcutDecision{S::QuickJump, 0, true};
    if (e.key == "b") return {S::ToggleSidebar, 0, true};
    if (e.key == "r") return {S::Reload, 0, true};
    // Outside sections 1 and 8 Ctrl+S is not consumed, so it goes on to other widgets.
    if (e.key == "s") {
        if (section == 1) return {S::SaveQuote, 0, true};
        if (section == 8) return {S::SaveSettings, 0, true};
        return {};
    }
    // The size check comes first because an unnamed key has an empty name.
    if (e.key.size() == 1 && e.key[0] >= '1' && e.key[0] <= '8') {
        const auto list = shortcut_sections_for_role(role);
        const std::size_t n = static_cast<std::size_t>(e.key[0] - '0');
        // A role with fewer sections leaves the last digits unused. Without procurement the list
        // has seven entries: Ctrl+3 opens section 5 and Ctrl+8 is not consumed.
        if (n > list.size()) return {};
        return {S::OpenSection, list[n - 1], true};
    }
    return {};
}

void run_shell_shortcut(ShellController& shell, const ShortcutDecision& d) {
    const ModuleViews& views = shell.views();
    switch (d.operation) {
        case ShellShortcut::None: break;
        case ShellShortcut::NewQuote: shell.start_new_quote_from_shell(); break;
        case ShellShortcut::QuickJump: shell.open_quick_jump(); break;
        case ShellShortcut::FocusSearch:
            // The decision knows only the section number; whether a search input really took the
            // focus shows here, and quick jump is the fallback.
            if (!run_focus_search_step(views, shell.state().active_section)) shell.open_quick_jump();
            break;
        case ShellShortcut::ToggleSidebar: shell.toggle_sidebar(); break;
        case ShellShortcut::Reload: shell.reload_active_section(); break;
        case ShellShortcut::SaveQuote: (void)run_save_step(views, 1); break;
        case ShellShortcut::SaveSettings: (void)run_save_step(views, kSettingsSection); break;
        case ShellShortcut::OpenSection: shell.open_shell_section(d.section); break;
    }
}

// Both spellings count; shell_key_name() gives the "arrow" form.
std::optional<int> quick_jump_arrow_step(const ShellKeyEvent& e) {
    if (e.control || e.alt || e.platform) return std::nullopt;
    if (e.key == "down" || e.key == "arrowdown") return 1;
    if (e.key == "up" || e.key == "arrowup") return -1;
    return std::nullopt;
}

std::string shell_key_name(int key) {
    // Qt gives a letter key the same code with or without Shift, so the name is lower case and
    // Shift is reported apart. The offset arithmetic relies on Qt's codes being consecutive: Key_C
    // is 2 after Key_A and gives "c".
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "f" + std::to_string(key - Qt::Key_F1 + 1);
    switch (key) {
        case Qt::Key_Up: return "arrowup";
        case Qt::Key_Down: return "arrowdown";
        case Qt::Key_Left: return "arrowleft";
        case Qt::Key_Right: return "arrowright";
        case Qt::Key_Return:
        case Qt::Key_Enter: return "enter";
        case Qt::Key_Escape: return "escape";
        case Qt::Key_Tab: return "tab";
        case Qt::Key_Space: return "space";
        // An empty name matches no shortcut, so such a key passes on.
        default: return {};
    }
}

ShellKeyEvent shell_key_event(const QKeyEvent& event) {
    const Qt::KeyboardModifiers m = event.modifiers();
    ShellKeyEvent e;
    e.key = shell_key_name(event.key());
    e.control = m.testFlag(Qt::ControlModifier);
    e.alt = m.testFlag(Qt::AltModifier);
    e.shift = m.testFlag(Qt::ShiftModifier);
    e.platform = m.testFlag(Qt::MetaModifier);
    return e;
}

ShellShortcutFilter::ShellShortcutFilter(ShellController& shell, std::function<bool()> active, QObject* parent)
    : QObject(parent), shell_(shell), active_(std::move(active)) {}

bool ShellShortcutFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    // Asked anew for each key press; an empty function counts as active.
    if (active_ && !active_()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const ShortcutDecision d =
        decide_shell_shortcut(shell_key_event(*key), shell_.state().active_section, shell_.role());
    if (!d.consumed) return false;
    // Returning true keeps the event from the watched object; a key that is not consumed is left
    // untouched above.
    event->accept();
    run_shell_shortcut(shell_, d);
    return true;
}

}  // namespace zarem::app
