#pragma once
// The sidebar of the working layout: brand row, the new-quotation and
// quick-jump buttons, the navigation (dashboard, five groups with their
// items and count badges, settings or the read-only company profile) and
// the footer with the account, theme and collapse buttons.
//
// What it shows is decided by `build_sidebar_model`, a plain function of
// the shell's state, the counts and the branding; the widget only draws a
// model. Its widgets are built once and carry their element ids as object
// names; a render changes texts, visibility and the selected marks.
#include <algorithm>
#include <QFrame>
#include <QImage>
#include <QPointer>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/shell_controller.h"
#include "ui/app/shell_loads.h"
#include "ui/app/sidebar_nav.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace zarem::app {

inline constexpr int kSidebarCollapsedWidth = 56;
inline constexpr int kSidebarExpandedWidth = 260;
inline constexpr int kSidebarAnimationMs = 180;

// The ten counts by position: quotations, sales orders, price requests,
// shortages, stock, delivery notes, RMA, receivables, payables, e-invoices.
using NavCounts = std::array<std::uint64_t, 10>;
NavCounts nav_counts_from_badges(const SidebarBadgeCounts& badges);

// A badge tone of the table (0 warning, 1 danger, 2 no badge) as the row
// drawing takes it.
std::optional<NavBadgeTone> nav_badge_tone_of(std::uint8_t tone);

struct SidebarItemModel {
    std::string id;
    std::string label;
    std::string icon;                  // short letters drawn in the collapsed sidebar
    ShellTab tab = 0;
    std::optional<ShellRoute> route;   // the read-only company profile opens a route
    std::uint64_t count = 0;
    std::uint8_t tone = 2;             // 2: no badge
    bool visible = true;
    bool selected = false;
    bool show_badge() const { return nav_row_badge_shown(NavRowKind::Child, nav_badge_tone_of(tone), count); }
};

struct SidebarGroupModel {
    std::string id;
    std::string label;
    std::string icon;
    std::uint8_t group = 0;
    bool visible = true;
    bool active = false;
    bool expanded = false;
    std::uint64_t total = 0;
    std::uint8_t tone = 2;  // 2: no badge
    std::vector<SidebarItemModel> items;
    bool show_badge() const {
        return nav_row_badge_shown(NavRowKind::GroupHeader, nav_badge_tone_of(tone), total);
    }
};

struct SidebarModel {
    bool collapsed = false;
    std::uint64_t sidebar_epoch = 0;
    std::string company_name;  // "Zarem" when the settings hold none
    std::string logo_path;     // empty: the program's own logo
    QImage logo;               // the company's, decoded off the UI thread; null: the program's own
    std::string mode_line;
    bool show_new_quote = false;
    SidebarItemModel dashboard;
    std::vector<SidebarGroupModel> groups;
    SidebarItemModel settings;
    SidebarItemModel company_profile;
    std::string avatar_initials;
    std::string user_name;
    std::string user_role;
    bool dark = false;
};

SidebarModel build_sidebar_model(const ShellState& state, const NavCounts& counts, const ShellBranding& branding,
                                 bool dark);

class ShellSidebar : public QFrame {
    Q_OBJECT
public:
    ShellSidebar(ShellController& shell, QWidget* parent = nullptr);

    void render(const SidebarModel& model);
    // The width the sidebar is heading to (the animation may still run).
    int target_width() const { return target_width_; }
    // The unfolded width: one width on every page, whatever rows, counts or
    // scroll bar it shows, so nothing to its right moves. A label too long
    // for its row beside its count goes on to a second line.
    int expanded_width() const { return kSidebarExpandedWidth; }
    const SidebarModel& model() const { return model_; }
    // Whether the rows of a group have been made (a closed group's rows are
    // made after the sidebar's first frame or when the group opens).
    bool group_rows_built(std::uint8_t group) const { return group_rows_built_[group]; }
    // A render between the sidebar's show and its first paint makes the
    // closed groups' rows at once, unless this is set: then they wait for
    // the paint whatever renders come first. The shell sets it, since its
    // branding and badge loads may land in that gap and the rows would then
    // be built, laid out and polished before the first frame, which does
    // not show them.
    void set_rows_wait_for_first_paint(bool wait) { rows_wait_for_paint_ = wait; }

protected:
    bool event(QEvent* event) override;

private:
    struct NavButton {
        QPushButton* button = nullptr;
        QLabel* icon = nullptr;
        QLabel* label = nullptr;
        QLabel* badge = nullptr;    // made on the row's first count
        QLabel* chevron = nullptr;  // group headers
        NavRowKind kind = NavRowKind::Flat;
    };
    NavButton make_nav_button(const QString& id, const QString& label, const QString& icon, NavRowKind kind,
                              QWidget* parent, bool active = false, bool open = false);
    void ensure_group_rows(const SidebarGroupModel& group);
    void ensure_all_rows();
    void render_item(NavButton& b, const SidebarItemModel& item, bool collapsed);
    void apply_width(bool animate);

    ShellController& shell_;
    SidebarModel model_;
    bool rendered_once_ = false;
    int target_width_ = kSidebarExpandedWidth;

    QScrollArea* nav_scroll_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* company_ = nullptr;
    QLabel* mode_line_ = nullptr;
    QWidget* brand_text_ = nullptr;
    QPushButton* new_quote_ = nullptr;
    QPushButton* quick_jump_ = nullptr;
    NavButton dashboard_;
    std::array<NavButton, kSidebarGroupCount> group_buttons_;
    std::array<QWidget*, kSidebarGroupCount> group_bodies_{};
    std::array<bool, kSidebarGroupCount> group_rows_built_{};
    bool rows_pending_ = true;
    bool rows_queued_ = false;
    bool painted_ = false;
    bool rows_wait_for_paint_ = false;
    std::map<std::string, NavButton> items_;
    NavButton settings_;
    NavButton company_profile_;
    QToolButton* user_button_ = nullptr;
    QPushButton* user_pill_ = nullptr;
    QPushButton* footer_cloud_ = nullptr;
    QToolButton* footer_cloud_collapsed_ = nullptr;
    QToolButton* theme_button_ = nullptr;
    QToolButton* collapse_button_ = nullptr;
    QBoxLayout* footer_tools_ = nullptr;
    QVariantAnimation* width_animation_ = nullptr;
};

}  // namespace zarem::app
