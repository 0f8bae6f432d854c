/*
 * Draws the staff list of the cloud panel as a fresh widget tree from the panel's state, and keeps
 * no state of its own between builds. The card builder works out the viewer's display role, fills
 * the header, then picks one body; when profiles are loaded, that body walks the ones matching the
 * search and builds a row for each. What a viewer may change on a row comes from a single role
 * table, which decides both the role buttons and the lock button. Clicks change nothing here: they
 * pass a position in the unfiltered profile list to the caller's callbacks, so that position has
 * to refer to the same list when the callback runs.
 */
#include "ui/cloud_panel/staff_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/account/staff_rules.h"
#include "cloud/session.h"
#include "ui/common/list_frame.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::cloud_panel {

// `id` may be null for labels nobody looks up. A `weight` of 0 means no weight rule, and a label
// that is neither muted nor weighted gets no style binding at all. The colour is read inside the
// callback rather than captured, so each run uses the theme current at that moment.
QLabel* panel_label(const QString& text, const char* id, QWidget* parent, bool muted, int weight) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (id) label->setObjectName(QString::fromLatin1(id));
    if (muted || weight) {
        bind_theme_style(label, [muted, weight] {
            QString css;
            if (muted) css += QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css());
            if (weight) css += QStringLiteral("font-weight: %1;").arg(weight);
            return css;
        });
    }
    return label;
}

// The length is passed along because a string_view need not end in a null byte. The bytes are
// decoded as UTF-8, which the Vietnamese texts and names need.
QLabel* panel_label(std::string_view text, const char* id, QWidget* parent, bool muted, int weight) {
    return panel_label(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), id, parent, muted,
                       weight);
}

// The style selects the frame by its object name, so the border and background do not spread to
// frames nested inside the card. `id` therefore has to be a non-empty name that works as a style
// sheet selector.
QWidget* panel_card(const char* id, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QString::fromLatin1(id));
    bind_theme_style(card, [name = card->objectName()] {
        const Theme& t = current_theme();
        return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(name, t.card.css(), t.border.css());
    });
    return card;
}

// An empty result means the viewer may not manage the row at all; `staff_row` then shows a plain
// badge and disables the lock button too.
std::vector<StaffRoleOption> staff_role_options(UserRole viewer, UserRole row_role) {
    static const std::vector<StaffRoleOption> all{{UserRole::Admin, "Admin", "admin"},
                                                  {UserRole::Manager, "Quản lý", "mgr"},
                                                  {UserRole::Accountant, "Kế toán", "acct"},
                                                  {UserRole::Sales, "Kinh doanh", "sales"},
                                                  {UserRole::Purchasing, "Mua hàng & Kho", "purch"}};
    if (viewer == UserRole::Admin) return all;
    // A Manager may move an account only between Sales and Purchasing: a Sales row yields those
    // two options, an Accountant row yields none. The positions 3 and 4 depend on the order of the
    // table above, so inserting or reordering entries means changing them here.
    if (viewer == UserRole::Manager && (row_role == UserRole::Sales || row_role == UserRole::Purchasing))
        return {all[3], all[4]};
    return {};
}

// Counts with the same matching walk that `staff_rows` draws with, so the first number equals the
// rows on screen. With 12 profiles and 3 matches the text starts "3/12"; with a blank search it
// starts "12".
std::string staff_count_text(const CloudPanelState& state) {
    const auto& profiles = state.staff_profiles;
    if (is_blank(state.inputs.staff_search)) return fmt::format("{} tài khoản", format_count(profiles.size()));
    std::size_t matches = 0;
    // Each search resumes one past the last match, without which the loop would find the same
    // profile forever. Matches at 0 and 4 give the starts 0, 1 and 5.
    for (auto at = cloud::next_matching_staff_profile(profiles, 0, state.inputs.staff_search); at;
         at = cloud::next_matching_staff_profile(profiles, *at + 1, state.inputs.staff_search))
        ++matches;
    return fmt::format("{}/{} tài khoản", matches, format_count(profiles.size()));
}

namespace {

// The number is the position in the full profile list, not on screen: if a search leaves only
// profile 3, its row is still "staff-row-3".
QString indexed_id(const char* name, std::size_t index) {
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(name)).arg(index);
}

// Without a full name, the part of the e-mail before the first '@' stands in, or the whole text if
// it has no '@'.
std::string display_name(const cloud::StaffProfile& p) {
    if (!is_blank(p.full_name)) return p.full_name;
    const auto at = p.email.find('@');
    return at == std::string::npos ? p.email : p.email.substr(0, at);
}

// `index` has to be a valid position in `state.staff_profiles`. The click handlers capture it by
// value and never the profile, since the reference below is only good while the row is being
// built.
QWidget* staff_row(const CloudPanelState& state, std::size_t index, UserRole viewer, bool locked, bool first,
                   const StaffCardActions& actions, QWidget* parent) {
    const cloud::StaffProfile& p = state.staff_profiles[index];
    const bool own = cloud::is_own_staff_row(state.session, p.id);
    // Running updates are tracked by account id, so one account's update disables that row and
    // leaves the others usable.
    const bool updating = state.staff_updates_running.contains(p.id);
    const auto options = staff_role_options(viewer, p.role);

    auto* row = new QFrame(parent);
    row->setObjectName(indexed_id("staff-row", index));
    // The line sits on top of every row but the first drawn, so it separates rows without doubling
    // up under the column titles.
    if (!first)
        bind_theme_style(row, [name = row->objectName()] {
            return QStringLiteral("QFrame#%1 { border: none; border-top: 1px solid %2; }")
                .arg(name, current_theme().border.css());
        });
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 8, 0, 8);
    l->setSpacing(8);

    auto* name_cell = new QWidget(row);
    // The minimum widths 140, 96, 384 and 76 in this row repeat those of the titles in
    // `staff_rows`; change them in both places or the columns drift apart.
    name_cell->setMinimumWidth(140);
    auto* nl = new QVBoxLayout(name_cell);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(2);
    auto* name_line = new QHBoxLayout();
    name_line->setSpacing(6);
    name_line->addWidget(panel_label(display_name(p), nullptr, name_cell, false, 500));
    if (own) {
        QWidget* you = tone_badge_static("Bạn", BadgeTone::Accent, name_cell);
        you->setObjectName(indexed_id("staff-own-badge", index));
        name_line->addWidget(you);
    }
    name_line->addStretch(1);
    nl->addLayout(name_line);
    const std::string contact = is_blank(p.phone) ? p.email : fmt::format("{} · {}", p.email, p.phone);
    nl->addWidget(panel_label(contact, nullptr, name_cell, true));
    l->addWidget(name_cell, 1);

    auto* status_cell = new QWidget(row);
    status_cell->setMinimumWidth(96);
    status_cell->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* sl = new QHBoxLayout(status_cell);
    sl->setContentsMargins(0, 0, 0, 0);
    QWidget* status = p.active ? tone_dot_badge_static("Hoạt động", BadgeTone::Success, status_cell)
                               : tone_dot_badge_static("Đã khóa", BadgeTone::Danger, status_cell);
    status->setObjectName(indexed_id("staff-status", index));
    sl->addWidget(status);
    sl->addStretch(1);
    l->addWidget(status_cell);

    auto* role_cell = new QWidget(row);
    role_cell->setMinimumWidth(384);
    role_cell->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* rl = new QHBoxLayout(role_cell);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(4);
    // Reached for a Manager looking at an Admin, Manager or Accountant row, and on every row for a
    // viewer who is neither Admin nor Manager.
    if (options.empty()) {
        rl->addWidget(user_role_badge(p.role, role_cell));
        QLabel* note = panel_label(QStringLiteral("Do Admin quản lý"), nullptr, role_cell, true);
        note->setObjectName(indexed_id("staff-managed-by-admin", index));
        note->setWordWrap(false);
        rl->addWidget(note);
    } else {
        for (const StaffRoleOption& o : options) {
            // A button reads '&' as a shortcut marker, and the label "Mua hàng & Kho" contains
            // one, so the text is converted to show it literally.
            auto* b = new QPushButton(literal_mnemonic_text(QString::fromUtf8(o.label)), role_cell);
            b->setObjectName(QStringLiteral("role-%1-%2").arg(QString::fromLatin1(o.suffix)).arg(index));
            const bool selected = o.role == p.role;
            set_button_style(b, selected ? "primary" : "outline", "xs");
            b->setCheckable(true);
            b->setChecked(selected);
            // The current role is disabled, so a click can neither choose it again nor uncheck it.
            // Users cannot change their own role, and a list reload or an update of this account
            // blocks the whole group.
            b->setEnabled(!selected && !own && !locked && !updating);
            // The callback is copied into the handler because `actions` is only borrowed for the
            // build, while the button lives on. Calling an empty std::function would throw, hence
            // the test.
            QObject::connect(b, &QPushButton::clicked, b, [choose = actions.choose_role, index, role = o.role] {
                if (choose) choose(index, role);
            });
            rl->addWidget(b);
        }
    }
    rl->addStretch(1);
    l->addWidget(role_cell);

    auto* access = new QPushButton(updating ? QStringLiteral("...")
                                            : (p.active ? QStringLiteral("Khóa") : QStringLiteral("Mở khóa")),
                                   row);
    access->setObjectName(indexed_id("toggle-staff-active", index));
    set_button_style(access, p.active ? "outline" : "primary", "xs");
    access->setMinimumWidth(76);
    // The right to lock follows the right to assign roles: a Manager can lock a Sales account but
    // not an Accountant. One's own row stays disabled, so nobody locks themselves out from here.
    access->setEnabled(!own && !locked && !updating && !options.empty());
    QObject::connect(access, &QPushButton::clicked, access, [toggle = actions.toggle_active, index] {
        if (toggle) toggle(index);
    });
    l->addWidget(access, 0, Qt::AlignRight);
    return row;
}

// The column titles over one row per matching account, or the no-match line.
QWidget* staff_rows(const CloudPanelState& state, UserRole viewer, const StaffCardActions& actions,
                    QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto* head = new QHBoxLayout();
    auto* c1 = panel_label(QStringLiteral("Nhân sự & Email"), nullptr, page, true, 600);
    c1->setMinimumWidth(140);
    head->addWidget(c1, 1);
    auto* c2 = panel_label(QStringLiteral("Trạng thái"), nullptr, page, true, 600);
    c2->setMinimumWidth(96);
    head->addWidget(c2);
    auto* c3 = panel_label(QStringLiteral("Cấp quyền vai trò"), nullptr, page, true, 600);
    c3->setMinimumWidth(384);
    head->addWidget(c3);
    auto* c4 = panel_label(QStringLiteral("Truy cập"), nullptr, page, true, 600);
    c4->setMinimumWidth(76);
    c4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head->addWidget(c4);
    l->addLayout(head);
    // Only a reload of the list holds every row; an update holds its own.
    const bool locked = state.staff_loading;
    // Serves twice: it drops the separator on the first row drawn, and if it is still true after
    // the loop, nothing matched and the no-match line is added.
    bool first = true;
    for (auto at = cloud::next_matching_staff_profile(state.staff_profiles, 0, state.inputs.staff_search); at;
         at = cloud::next_matching_staff_profile(state.staff_profiles, *at + 1, state.inputs.staff_search)) {
        l->addWidget(staff_row(state, *at, viewer, locked, first, actions, page));
        first = false;
    }
    if (first)
        l->addWidget(panel_label(QStringLiteral("Không tìm thấy nhân sự phù hợp với từ khóa tìm kiếm."),
                                 "staff-no-match", page, true));
    return page;
}

}  // namespace

QWidget* build_staff_card(const CloudPanelState& state, QLineEdit* search_input, const StaffCardActions& actions,
                          QWidget* parent) {
    const UserRole viewer = cloud::display_cloud_role(state.session);
    QWidget* card = panel_card("cloud-staff-card", parent);
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(18, 16, 18, 16);
    l->setSpacing(10);

    ListFrame frame(card, l);
    QHBoxLayout* header = frame.add_card_header(QStringLiteral("Quản lý Nhân sự & Phân quyền (RBAC)"), 600);
    QLabel* count = panel_label(staff_count_text(state), "staff-profile-count", card, true);
    // `panel_label` turns wrapping on; the count has to stay on one line beside the title.
    count->setWordWrap(false);
    frame.title_line()->addWidget(count);
    frame.title_line()->addStretch(1);
    frame.subtitle()->setText(
        viewer == UserRole::Admin
            ? QStringLiteral("Admin có thể gán Admin / Quản lý / Kế toán / Kinh doanh / Mua hàng & Kho hoặc khóa "
                             "tạm thời quyền truy cập Cloud.")
            : QStringLiteral("Quản lý có thể chuyển đổi vai trò Kinh doanh / Mua hàng & Kho (tài khoản Admin, Quản "
                             "lý, Kế toán do Admin quản lý)."));
    frame.adopt_header_search(header, search_input, 160, 220);
    auto* reload = new QPushButton(state.staff_loading ? QStringLiteral("Đang tải...") : QStringLiteral("Tải lại"),
                                   card);
    reload->setObjectName(QStringLiteral("reload-staff-profiles"));
    set_button_style(reload, "outline", "sm");
    // Disabled during a load, so this button cannot request a second one on top of it.
    reload->setEnabled(!state.staff_loading);
    QObject::connect(reload, &QPushButton::clicked, reload, [r = actions.reload] {
        if (r) r();
    });
    header->addWidget(reload, 0, Qt::AlignTop);

    // The card is drawn again on every change, so the body holds only the
    // state it shows: the rows, the load failure, the load or the empty list.
    QWidget* shown = nullptr;
    // The order of these tests matters. Loaded rows come first, so a reload keeps the list on
    // screen instead of replacing it with the loading text. The error and loading texts appear
    // only while there are no profiles, and an error still set wins over a running load.
    if (!state.staff_profiles.empty()) {
        shown = staff_rows(state, viewer, actions, frame.body());
    } else if (state.staff_load_error) {
        auto* box = new QFrame(frame.body());
        box->setObjectName(QStringLiteral("staff-load-error"));
        auto* bl = new QVBoxLayout(box);
        bl->addWidget(
            panel_label(QStringLiteral("Không thể tải danh sách nhân sự từ Supabase"), nullptr, box, false, 500));
        bl->addWidget(panel_label(*state.staff_load_error, "staff-load-error-text", box, true));
        auto* retry = new QPushButton(QStringLiteral("Thử lại"), box);
        retry->setObjectName(QStringLiteral("retry-staff-profiles"));
        set_button_style(retry, "outline", "sm");
        QObject::connect(retry, &QPushButton::clicked, retry, [r = actions.reload] {
            if (r) r();
        });
        bl->addWidget(retry, 0, Qt::AlignLeft);
        shown = box;
    } else if (state.staff_loading) {
        shown = panel_label(QStringLiteral("Đang tải danh sách nhân sự từ máy chủ Cloud..."), "staff-loading",
                            frame.body(), true);
    } else {
        shown = panel_label(QStringLiteral("Chưa có hồ sơ nhân sự nào. Nhấn \"Tải lại\" để đồng bộ danh sách từ "
                                           "máy chủ."),
                            "staff-empty", frame.body(), true);
    }
    // Every branch above has set `shown`, so it is never null here. The widget is added to the
    // frame as a state before the frame is told to show it.
    frame.add_state(shown);
    frame.show(shown);
    return card;
}

}  // namespace zarem::ui::cloud_panel
