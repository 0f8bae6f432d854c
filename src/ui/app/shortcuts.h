#pragma once
// Keyboard shortcuts of the main window. One decision table maps a key
// press (its lower-case key name and modifiers), the current section and the
// role to an operation and to whether the key is consumed; a key the table
// does not take goes on to the widgets around, as if the shell were not
// there. The event filter sits on the shell's root, so it only sees key
// presses that no focused control inside has used.
//
// "Ctrl" means the control key alone (no Alt, Shift or the platform key);
// F5 counts only without any modifier.
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/codes.h"

class QKeyEvent;

namespace zarem::app {

class ShellController;

struct ShellKeyEvent {
    std::string key;  // lower-case key name: "n", "5", "f5", "arrowdown", ...
    bool control = false;
    bool alt = false;
    bool shift = false;
    bool platform = false;
};

enum class ShellShortcut : std::uint8_t {
    None = 0,
    NewQuote,       // Ctrl+N
    QuickJump,      // Ctrl+K, and Ctrl+F where the screen has no search input
    FocusSearch,    // Ctrl+F in sections 1 to 6
    ToggleSidebar,  // Ctrl+B
    Reload,         // Ctrl+R, F5
    SaveQuote,      // Ctrl+S in section 1
    SaveSettings,   // Ctrl+S in section 8
    OpenSection,    // Ctrl+1 .. Ctrl+8
};

struct ShortcutDecision {
    ShellShortcut operation = ShellShortcut::None;
    std::uint8_t section = 0;  // OpenSection: the section to open
    bool consumed = false;
    bool operator==(const ShortcutDecision&) const = default;
};

// The sections Ctrl+1.. open for a role, in the order dashboard, sales,
// procurement, warehouse, finance, catalog, customers, settings, leaving
// out what the role may not see.
std::vector<std::uint8_t> shortcut_sections_for_role(UserRole role);

ShortcutDecision decide_shell_shortcut(const ShellKeyEvent& event, std::uint8_t section, UserRole role);

// Carries a decision out on the shell.
void run_shell_shortcut(ShellController& shell, const ShortcutDecision& decision);

// The quick-jump list: +1 for Down, -1 for Up (Shift allowed), none otherwise.
std::optional<int> quick_jump_arrow_step(const ShellKeyEvent& event);

// The key name and modifiers of a Qt key event.
ShellKeyEvent shell_key_event(const QKeyEvent& event);
std::string shell_key_name(int qt_key);

// Installed on the shell's root: decides every key press that reaches it
// and stops only the ones it consumed.
class ShellShortcutFilter : public QObject {
    Q_OBJECT
public:
    // `active` false: every key passes (the first-launch screen).
    ShellShortcutFilter(ShellController& shell, std::function<bool()> active, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ShellController& shell_;
    std::function<bool()> active_;
};

}  // namespace zarem::app
