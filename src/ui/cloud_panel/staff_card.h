#pragma once
// The staff management card of the cloud panel, a list on the list frame:
// the header with the count and the search box, the body in the state it
// shows (the rows, the load error, the load, the empty list) and one row per
// matching account with its role buttons and its lock button. The card is
// drawn from the panel's state on every render; clicks go back through the
// callbacks.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "models/codes.h"
#include "ui/cloud_panel/cloud_panel_model.h"

class QLabel;
class QLineEdit;
class QString;
class QWidget;

namespace zarem::ui::cloud_panel {

// A plain-text label (names, e-mails and server messages are never markup);
// `muted` draws it in the muted colour, `weight` is the CSS font weight.
QLabel* panel_label(const QString& text, const char* id, QWidget* parent, bool muted = false, int weight = 0);
QLabel* panel_label(std::string_view text, const char* id, QWidget* parent, bool muted = false, int weight = 0);
// A bordered card frame in the theme's card colours.
QWidget* panel_card(const char* id, QWidget* parent);

struct StaffRoleOption {
    UserRole role;
    const char* label;
    const char* suffix;  // of the button's id: "role-<suffix>-<position>"
    bool operator==(const StaffRoleOption&) const = default;
};
// The options a viewer (its display role) has on a row of `row_role`.
std::vector<StaffRoleOption> staff_role_options(UserRole viewer, UserRole row_role);

// "{} tài khoản", or "{}/{} tài khoản" while the trimmed search is not empty.
std::string staff_count_text(const CloudPanelState& state);

struct StaffCardActions {
    std::function<void(std::size_t index, UserRole role)> choose_role;
    std::function<void(std::size_t index)> toggle_active;
    std::function<void()> reload;
};

// `search_input` is the panel's own box, placed into the card.
QWidget* build_staff_card(const CloudPanelState& state, QLineEdit* search_input, const StaffCardActions& actions,
                          QWidget* parent = nullptr);

}  // namespace zarem::ui::cloud_panel
