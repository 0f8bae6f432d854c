/*
 * Builds the main window's sidebar in two stages: build_sidebar_model() turns session,
 * permissions, counts and branding into a plain model, and ShellSidebar draws such a model onto
 * its widgets. The constructor makes the fixed widgets and takes the rows' starting look from the
 * same model function; render() then applies each new model. Rows of closed groups are made later,
 * by ensure_group_rows(), from the model at hand. Clicks only call the controller, so the look
 * changes through the next model and not in the click handlers.
 */
#include "ui/app/sidebar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include <fmt/format.h>

#include "cloud/session.h"
#include "ui/app/app_logo.h"
#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"

namespace zarem::app {

namespace {

// Takes the length from the view, so the text needs no terminating zero.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The tone is read by nav_badge_tone_of(): 0 is warning, 1 is danger, and the 2 used for rows
// without a count stands for no tone.
SidebarItemModel item(const char* id, const char* label, const char* icon, ShellTab tab, std::uint64_t count,
                      std::uint8_t tone, bool visible) {
    SidebarItemModel m;
    m.id = id;
    m.label = label;
    m.icon = icon;
    m.tab = tab;
    m.count = count;
    m.tone = tone;
    m.visible = visible;
    return m;
}

}  // namespace

NavCounts nav_counts_from_badges(const SidebarBadgeCounts& b) {
    // Guards the cast: −1 turned straight into an unsigned 64-bit number would show as
    // 18446744073709551615.
    auto u = [](std::int64_t v) { return v > 0 ? static_cast<std::uint64_t>(v) : std::uint64_t{0}; };
    // The order is a contract with build_sidebar_model(), which reads the counts by index: 0
    // quotes, 1 sales orders, 2 sourcing, 3 backorders, 4 low stock, 5 delivery notes, 6 returns,
    // 7 receivables, 8 payables, 9 e-invoices. Swapping two here puts numbers on the wrong rows
    // without any compile error.
    return {u(b.quotes_badge),         u(b.sales_orders_badge), u(b.sourcing_badge),    u(b.backorders_badge),
            u(b.low_stock_badge),      u(b.delivery_notes_badge), u(b.rma_badge),        u(b.receivables_badge),
            u(b.payables_badge),       u(b.einvoices_badge)};
}

std::optional<NavBadgeTone> nav_badge_tone_of(std::uint8_t tone) {
    if (tone == 0) return NavBadgeTone::Warning;
    if (tone == 1) return NavBadgeTone::Danger;
    return std::nullopt;
}

namespace {

// The theme switch as a picture the program draws itself: the sun and moon
// characters are missing from the fonts of some desktops and showed as an
// empty box. A sun offers the light theme, a crescent the dark one.
QIcon theme_mode_icon(bool dark, const QColor& colour) {
    constexpr int kSize = 32;
    QPixmap pixmap(kSize, kSize);
    // A new pixmap holds undefined pixels, so it is cleared before the painter starts.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    if (dark) {
        p.drawEllipse(centre, 6.5, 6.5);
        // The disc was filled without an outline; the rays are lines and need a pen of their own.
        QPen ray(colour, 2.2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(ray);
        // Eight rays, 45 degrees apart. For i = 2 the direction is (0, 1), downwards in Qt's
        // coordinates, so the ray runs from (16, 26) to (16, 29.5); with half the pen's width it
        // ends at 30.6, inside the 32 px picture.
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265358979 / 4.0;
            p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * 10.0,
                       centre + QPointF(std::cos(a), std::sin(a)) * 13.5);
        }
    } else {
        QPainterPath disc;
        disc.addEllipse(centre, 11.0, 11.0);
        QPainterPath bite;
        // The second circle is centred at (22.5, 11), up and to the right of the disc's centre
        // (16, 16), so cutting it away leaves a crescent open towards the upper right.
        bite.addEllipse(centre + QPointF(6.5, -5.0), 9.5, 9.5);
        p.drawPath(disc.subtracted(bite));
    }
    return QIcon(pixmap);
}

}  // namespace

SidebarModel build_sidebar_model(const ShellState& state, const NavCounts& c, const ShellBranding& branding,
                                 bool dark) {
    const cloud::CloudSession& session = state.session;
    // The effective role, not a field read from the session, decides what is visible below, so
    // rows and permissions follow the same rule.
    const UserRole role = cloud::effective_cloud_role(session);
    const ShellPermissions p = shell_permissions_for_role(role);
    const bool online = cloud::is_cloud_online_mode(session);
    const bool signed_in = cloud::has_cloud_sign_in(session);

    SidebarModel m;
    m.collapsed = state.sidebar_collapsed;
    m.sidebar_epoch = state.sidebar_epoch;
    m.dark = dark;
    m.company_name = is_blank(branding.company_name) ? std::string("Zarem") : trim_text(branding.company_name);
    // The logo may still be null here when its file did not decode; render() then draws the
    // program's own logo.
    if (branding.logo_exists) {
        m.logo_path = branding.logo_path;
        m.logo = branding.logo;
    }
    // Offline is tested first: without the online mode the sign-in state does not matter to this
    // line.
    if (!online)
        m.mode_line = "Offline • Cục bộ (.db)";
    else if (signed_in)
        m.mode_line = fmt::format("Online • {}", cloud::cloud_role_label(role));
    else
        m.mode_line = "Online • Chưa đăng nhập";
    // Hidden only for lack of the right or when Online without a sign-in; offline no sign-in is
    // needed.
    m.show_new_quote = p.can_quick_new_quote && !(online && !signed_in);

    m.dashboard = item("nav-dashboard", "Tổng quan", "TQ", 0, 0, 2, true);
    // The dashboard, the settings rows and the group headers go by section; the rows inside groups
    // go by tab further down.
    m.dashboard.selected = state.active_section == 0;

    // The index picks the table entry, the expanded flag and later the widget arrays of
    // ShellSidebar, so it must be the group's own number. The caller still has to set active and
    // items.
    auto group = [&](std::uint8_t index, const char* icon, bool visible, std::uint64_t total, std::uint8_t tone) {
        SidebarGroupModel g;
        const auto& info = sidebar_group_info(index);
        g.id = std::string(info.nav_id);
        g.label = std::string(info.label);
        g.icon = icon;
        g.group = index;
        g.visible = visible;
        g.total = total;
        g.tone = tone;
        g.expanded = state.group_expanded[index];
        return g;
    };

    const bool sales = role == UserRole::Sales;
    // Sourcing requests count in this header for the Sales role only. With 3 quotes, 2 orders and
    // 4 requests, Sales sees 9 and another role sees 5, even if that role is shown the sourcing
    // row.
    SidebarGroupModel g0 = group(0, "KD", true, c[0] + c[1] + (sales ? c[2] : 0), 0);
    g0.active = state.active_section == 1;
    g0.items = {item("nav-sales-quotes", "Danh sách Báo giá", "BG", 1, c[0], 0, true),
                item("nav-sales-orders", "Đơn hàng bán (SO)", "SO", 3, c[1], 0, true),
                item("nav-sales-sourcing", "Hỏi giá sản phẩm", "HG", 4, c[2], 0, p.can_request_sourcing)};

    const bool proc_badge = p.can_process_sourcing || p.can_view_backorders;
    // The header turns to danger as soon as one backorder exists and is a warning otherwise. A
    // role that may neither process sourcing nor see backorders gets tone 2, which has no badge
    // colour.
    SidebarGroupModel g1 = group(1, "MH", p.can_view_procurement, c[2] + c[3],
                                 proc_badge ? static_cast<std::uint8_t>(c[3] != 0 ? 1 : 0) : 2);
    g1.active = state.active_section == 2;
    g1.items = {item("nav-proc-sourcing", "Xử lý Hỏi giá", "HG", 5, c[2], 0, p.can_process_sourcing),
                item("nav-proc-backorders", "Hàng thiếu cần mua", "HT", 6, c[3], 1, p.can_view_backorders),
                item("nav-proc-po", "Đơn mua hàng (PO)", "PO", 7, 0, 2, true),
                item("nav-proc-suppliers", "Nhà cung cấp", "NC", 8, 0, 2, true)};

    // Low stock, c[4], is left out of the total and shows on the stock row alone: 7 low items, 2
    // delivery notes and 1 return give a header total of 3.
    SidebarGroupModel g2 = group(2, "KV", p.can_view_inventory, c[5] + c[6], 0);
    g2.active = state.active_section == 5;
    g2.items = {item("nav-inv-stock", "Tồn kho vật tư", "TK", 9, c[4], 0, true),
                item("nav-inv-ledger", "Sổ cái Xuất – Nhập – Tồn", "SC", 10, 0, 2, p.can_view_stock_ledger),
                item("nav-inv-dn", "Phiếu xuất & Bàn giao (DN)", "DN", 11, c[5], 0, true),
                item("nav-inv-rma", "Bảo hành & Đổi trả (RMA)", "BH", 12, c[6], 0, true)};

    // Overdue receivables or payables make the header danger; deliveries without an invoice alone
    // leave it a warning. The total covers all three, so 0 + 1 + 4 shows 5 in the danger tone.
    SidebarGroupModel g3 = group(3, "TC", p.can_view_finance, c[7] + c[8] + c[9],
                                 static_cast<std::uint8_t>(c[7] + c[8] != 0 ? 1 : 0));
    g3.active = state.active_section == 3;
    g3.items = {item("nav-fin-cashbook", "Sổ quỹ Thu – Chi", "SQ", 13, 0, 2, true),
                item("nav-fin-ar", "Công nợ Phải thu (AR)", "AR", 14, c[7], 1, true),
                item("nav-fin-ap", "Công nợ Phải trả (AP)", "AP", 15, c[8], 1, true),
                item("nav-fin-einvoice", "Bảng kê HĐĐT & Lãi gộp", "HĐ", 16, c[9], 0, true)};

    // One group for two sections, 4 and 6, so it shows if either may be seen and is active in
    // both. Each row still checks its own right.
    SidebarGroupModel g4 = group(4, "DM", p.can_view_catalog || p.can_view_customers, 0, 2);
    g4.active = state.active_section == 4 || state.active_section == 6;
    g4.items = {item("nav-catalog", "Vật tư & Hàng hóa", "VT", 17, 0, 2, p.can_view_catalog),
                item("nav-customers", "Khách hàng", "KH", 18, 0, 2, p.can_view_customers)};

    m.groups = {std::move(g0), std::move(g1), std::move(g2), std::move(g3), std::move(g4)};
    // The quote builder has no row of its own, so the quote list's row stays lit while a quote is
    // being edited.
    const ShellTab shown_tab = state.active_tab == kBuilderShellTab ? kQuoteListShellTab : state.active_tab;
    for (auto& g : m.groups)
        for (auto& i : g.items) i.selected = i.tab == shown_tab;

    m.settings = item("nav-settings", "Cài đặt", "CĐ", kSettingsTab, 0, 2, p.can_manage_settings);
    m.settings.selected = state.active_section == kSettingsSection;
    // Shown only to those who may see the profile but not manage settings, so this row and the
    // settings row never appear together. That is why both can take the same tab and the same
    // selected test.
    m.company_profile = item("nav-company-profile-ro", "Hồ sơ Công ty", "HS", kSettingsTab, 0, 2,
                             p.can_view_company_profile && !p.can_manage_settings);
    m.company_profile.route = ShellRoute::of(ShellRoute::Kind::CompanyProfile);
    m.company_profile.selected = state.active_section == kSettingsSection;

    // The first text that is not blank wins: full name, then e-mail, then a placeholder that
    // depends on the mode.
    if (!is_blank(session.full_name))
        m.user_name = trim_text(session.full_name);
    else if (!is_blank(session.user_email))
        m.user_name = trim_text(session.user_email);
    else
        m.user_name = online ? "Chưa đăng nhập" : "Người dùng cục bộ";
    // Signed out Online, nobody holds a role: the stand-in Sales rights that
    // keep the copy closed are not a person's.
    if (!(online && !signed_in)) m.user_role = std::string(user_role_label(role));
    m.avatar_initials = cloud::user_avatar_initials(session.full_name, session.user_email);
    // With neither name nor e-mail giving initials, the name just chosen, here the placeholder,
    // supplies them, so m.user_name has to be set first.
    if (is_blank(m.avatar_initials)) m.avatar_initials = cloud::user_avatar_initials(m.user_name, {});
    return m;
}

// ---------------------------------------------------------------------------
// The widget

ShellSidebar::ShellSidebar(ShellController& shell, QWidget* parent) : QFrame(parent), shell_(shell) {
    // The style sheet below selects widgets by object name, and the navigation rows and their
    // labels by dynamic properties. Renaming one without its selector loses the look silently.
    setObjectName(QStringLiteral("sidebar-shell"));
    // The sheet is set before the children exist, so each is polished once.
    ui::bind_theme_style(this, [] {
        // The theme is read inside the function, so each run of it takes the colours current at
        // that moment. The single call to arg() fills every place of a number: %2, the border
        // colour, appears in several rules.
        const ui::Theme& t = ui::current_theme();
        return QStringLiteral(
                   "QFrame#sidebar-shell { background: %1; border-right: 1px solid %2; }"
                   "QWidget#main-sidebar, QScrollArea#sidebar-scroll { background: transparent; }"
                   "QLabel#sidebar-company-name { font-size: 14px; font-weight: 700; color: %3; }"
                   "QLabel#sidebar-mode-line { font-size: 11px; color: %4; }"
                   "QWidget[nav_group_body=\"true\"] { margin-left: 14px; border-left: 1px solid %2; }"
                   "QLabel[nav_icon=\"true\"] { font-size: 10px; font-weight: 700;"
                   "  border: 1px solid %2; border-radius: 6px; }"
                   "QToolButton#sidebar-cloud-user-btn { border-radius: 18px; border: 1px solid %2;"
                   "  background: %5; color: %6; font-weight: 700; font-size: 12px; padding: 0px; }"
                   "QPushButton#sidebar-cloud-user-pill { text-align: left; border: 1px solid %2;"
                   "  border-radius: 10px; padding: 4px 10px; color: %3; background: transparent; }"
                   "QToolButton#toggle-theme, QToolButton#toggle-sidebar, QToolButton#footer-zarem-cloud-collapsed"
                   "  { border: 1px solid %2; border-radius: 8px; color: %3; background: transparent; padding: 0px; }")
                   .arg(t.sidebar.css(), t.border.css(), t.foreground.css(), t.muted_foreground.css(), t.primary.css(),
                        t.primary_foreground.css()) +
               // Every navigation row's look, by the row's "nav_row" state.
               nav_rows_style_sheet(sidebar_nav_palette(t));
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 12, 8, 10);
    outer->setSpacing(6);

    // Brand row.
    auto* brand = new QWidget(this);
    brand->setObjectName(QStringLiteral("sidebar-brand"));
    auto* brand_row = new QHBoxLayout(brand);
    brand_row->setContentsMargins(4, 0, 4, 4);
    brand_row->setSpacing(10);
    logo_ = new QLabel(brand);
    logo_->setObjectName(QStringLiteral("sidebar-logo"));
    brand_row->addWidget(logo_, 0, Qt::AlignVCenter);
    brand_text_ = new QWidget(brand);
    auto* texts = new QVBoxLayout(brand_text_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    company_ = new QLabel(brand_text_);
    company_->setObjectName(QStringLiteral("sidebar-company-name"));
    // Plain text, because the name is typed by people: a "<b>" in it has to appear as written and
    // not be taken for markup.
    company_->setTextFormat(Qt::PlainText);
    mode_line_ = new QLabel(brand_text_);
    mode_line_->setObjectName(QStringLiteral("sidebar-mode-line"));
    mode_line_->setTextFormat(Qt::PlainText);
    texts->addWidget(company_);
    // Name and mode line share one parent, so collapsing hides both by hiding brand_text_.
    texts->addWidget(mode_line_);
    brand_row->addWidget(brand_text_, 1);
    outer->addWidget(brand);

    new_quote_ = new QPushButton(QStringLiteral("Báo giá mới"), this);
    new_quote_->setObjectName(QStringLiteral("sidebar-new-quote"));
    ui::set_button_style(new_quote_, "primary", "sm");
    connect(new_quote_, &QPushButton::clicked, this, [this] { shell_.start_new_quote_from_shell(); });
    outer->addWidget(new_quote_);
    quick_jump_ = new QPushButton(QStringLiteral("Chuyển nhanh (Ctrl+K)"), this);
    quick_jump_->setObjectName(QStringLiteral("sidebar-quick-jump"));
    ui::set_button_style(quick_jump_, "outline", "sm");
    connect(quick_jump_, &QPushButton::clicked, this, [this] { shell_.open_quick_jump(); });
    outer->addWidget(quick_jump_);

    // Navigation.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebar-scroll"));
    // Lets the list take the width of the view. With the horizontal bar switched off, rows have to
    // fit that width, which is why long labels wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    nav_scroll_ = scroll;
    auto* nav = new QWidget(scroll);
    nav->setObjectName(QStringLiteral("main-sidebar"));
    auto* nav_col = new QVBoxLayout(nav);
    nav_col->setContentsMargins(0, 4, 0, 4);
    nav_col->setSpacing(2);

    // The rows start in the state the first render gives them (selection,
    // open group), so that render re-polishes none of them.
    const SidebarModel initial = build_sidebar_model(shell_.state(), NavCounts{}, ShellBranding{}, false);
    dashboard_ = make_nav_button(QStringLiteral("nav-dashboard"), QStringLiteral("Tổng quan"), QStringLiteral("TQ"),
                                 NavRowKind::Flat, nav, initial.dashboard.selected);
    connect(dashboard_.button, &QPushButton::clicked, this, [this] { shell_.open_shell_tab(0); });
    nav_col->addWidget(dashboard_.button);

    // Groups and their items, in the table's order. A closed group's rows
    // are made once the sidebar has painted its first frame, or when the
    // group opens, whichever comes first: the first frame does not show them.
    for (const SidebarGroupModel& g : initial.groups) {
        // The same condition under which render() shows the body, so the first render finds
        // nothing to change. Hidden and closed groups get no rows yet.
        const bool open = g.visible && g.expanded && !initial.collapsed;
        // The header's open look leaves visibility out, as render() does; a different state here
        // would cost a repolish at the first render.
        NavButton header = make_nav_button(qs(g.id), qs(g.label), qs(g.icon), NavRowKind::GroupHeader, nav,
                                           g.active, g.expanded && !initial.collapsed);
        const std::uint8_t index = g.group;
        // The index is captured by value because g belongs to a model that is gone once the
        // constructor returns. In the collapsed bar no rows are in view, so a click there asks for
        // the group to be opened and not for the usual header click.
        connect(header.button, &QPushButton::clicked, this, [this, index] {
            if (shell_.state().sidebar_collapsed)
                shell_.open_sidebar_group(index);
            else
                shell_.click_sidebar_group(index);
        });
        nav_col->addWidget(header.button);
        auto* body = new QFrame(nav);
        body->setObjectName(qs(g.id) + QStringLiteral("-items"));
        body->setProperty("nav_group_body", true);
        auto* body_col = new QVBoxLayout(body);
        // A small indent under the group's line: the longest entry
        // ("Phiếu xuất & Bàn giao (DN)") reads whole beside its count.
        body_col->setContentsMargins(4, 2, 0, 2);
        body_col->setSpacing(2);
        // Hidden from the start, as the first render would leave it.
        if (!open) body->hide();
        nav_col->addWidget(body);
        // Both arrays are filled before the call below: ensure_group_rows() takes the parent of
        // the rows from one and the start of the tab order from the other.
        group_buttons_[index] = header;
        group_bodies_[index] = body;
        if (open) ensure_group_rows(g);
    }

    settings_ = make_nav_button(QStringLiteral("nav-settings"), QStringLiteral("Cài đặt"), QStringLiteral("CĐ"),
                                NavRowKind::Flat, nav, initial.settings.selected);
    connect(settings_.button, &QPushButton::clicked, this, [this] { shell_.open_shell_tab(kSettingsTab); });
    nav_col->addWidget(settings_.button);
    company_profile_ = make_nav_button(QStringLiteral("nav-company-profile-ro"), QStringLiteral("Hồ sơ Công ty"),
                                       QStringLiteral("HS"), NavRowKind::Flat, nav, initial.company_profile.selected);
    // Opened by route and not by tab, since this row shares its tab number with the settings row.
    connect(company_profile_.button, &QPushButton::clicked, this,
            [this] { shell_.open_route_guarded(ShellRoute::of(ShellRoute::Kind::CompanyProfile)); });
    nav_col->addWidget(company_profile_.button);
    nav_col->addStretch(1);
    scroll->setWidget(nav);
    outer->addWidget(scroll, 1);

    // Footer.
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("sidebar-footer"));
    auto* foot = new QVBoxLayout(footer);
    foot->setContentsMargins(0, 6, 0, 0);
    foot->setSpacing(6);
    auto* account_row = new QHBoxLayout();
    account_row->setSpacing(8);
    user_button_ = new QToolButton(footer);
    user_button_->setObjectName(QStringLiteral("sidebar-cloud-user-btn"));
    user_button_->setToolTip(QStringLiteral("Tài khoản Cloud"));
    user_button_->setFixedSize(36, 36);
    connect(user_button_, &QToolButton::clicked, this, [this] { shell_.open_shell_section(kCloudPanelSection); });
    account_row->addWidget(user_button_);
    // The round button stays in the collapsed bar; this wider pill, which leads to the same
    // section, is for the expanded one.
    user_pill_ = new QPushButton(footer);
    user_pill_->setObjectName(QStringLiteral("sidebar-cloud-user-pill"));
    connect(user_pill_, &QPushButton::clicked, this, [this] { shell_.open_shell_section(kCloudPanelSection); });
    account_row->addWidget(user_pill_, 1);
    foot->addLayout(account_row);

    // A plain QBoxLayout and not a QHBoxLayout, as render() switches its direction between a row
    // and a column.
    auto* tools = new QBoxLayout(QBoxLayout::LeftToRight);
    tools->setSpacing(4);
    footer_tools_ = tools;
    footer_cloud_ = new QPushButton(QStringLiteral("Zarem · Tài khoản"), footer);
    footer_cloud_->setObjectName(QStringLiteral("footer-zarem-cloud"));
    ui::set_button_style(footer_cloud_, "ghost", "sm");
    connect(footer_cloud_, &QPushButton::clicked, this, [this] { shell_.open_shell_section(kCloudPanelSection); });
    tools->addWidget(footer_cloud_, 1);
    // Twin of the button above: render() shows exactly one of the two, depending on whether the
    // bar is collapsed.
    footer_cloud_collapsed_ = new QToolButton(footer);
    footer_cloud_collapsed_->setObjectName(QStringLiteral("footer-zarem-cloud-collapsed"));
    footer_cloud_collapsed_->setText(QStringLiteral("Z"));
    footer_cloud_collapsed_->setToolTip(QStringLiteral("Zarem · Tài khoản"));
    footer_cloud_collapsed_->setFixedSize(32, 28);
    connect(footer_cloud_collapsed_, &QToolButton::clicked, this,
            [this] { shell_.open_shell_section(kCloudPanelSection); });
    tools->addWidget(footer_cloud_collapsed_);
    footer_cloud_->setMinimumWidth(0);
    footer_cloud_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    theme_button_ = new QToolButton(footer);
    theme_button_->setObjectName(QStringLiteral("toggle-theme"));
    theme_button_->setFixedSize(32, 28);
    theme_button_->setIconSize(QSize(18, 18));
    connect(theme_button_, &QToolButton::clicked, this, [this] { shell_.toggle_theme(); });
    tools->addWidget(theme_button_);
    collapse_button_ = new QToolButton(footer);
    collapse_button_->setObjectName(QStringLiteral("toggle-sidebar"));
    collapse_button_->setFixedSize(32, 28);
    connect(collapse_button_, &QToolButton::clicked, this, [this] { shell_.toggle_sidebar(); });
    tools->addWidget(collapse_button_);
    foot->addLayout(tools);
    outer->addWidget(footer);

    // Each step sets a fixed width, so the layout around the sidebar moves along with it. Start
    // and end values are ints, which is what the handler reads back.
    width_animation_ = new QVariantAnimation(this);
    width_animation_->setObjectName(QStringLiteral("sidebar-width"));
    width_animation_->setDuration(kSidebarAnimationMs);
    // 1 − (1 − t)^5: quick start, soft landing.
    width_animation_->setEasingCurve(QEasingCurve::OutQuint);
    connect(width_animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setFixedWidth(v.value<int>()); });
    // The scroll bar may have come or gone while the width moved.
    connect(width_animation_, &QVariantAnimation::finished, this, [this] { apply_width(false); });

    // Holds until the first render, which goes to its own width without animation, even for a
    // collapsed sidebar.
    setFixedWidth(kSidebarExpandedWidth);
}

// Makes the rows of one group, once; later calls return at once. The rows get their text and
// selected look here, but not their visibility or badges, so a caller past the first render must
// follow up with render_item().
void ShellSidebar::ensure_group_rows(const SidebarGroupModel& g) {
    if (group_rows_built_[g.group]) return;
    group_rows_built_[g.group] = true;
    QWidget* body = group_bodies_[g.group];
    auto* body_col = static_cast<QVBoxLayout*>(body->layout());
    // Tab goes from the group's header through its rows, as if they had
    // been made with it.
    QWidget* before = group_buttons_[g.group].button;
    for (const SidebarItemModel& i : g.items) {
        NavButton b = make_nav_button(qs(i.id), qs(i.label), qs(i.icon), NavRowKind::Child, body, i.selected);
        const ShellTab tab = i.tab;
        // The tab is copied out of the item, since the model it came from may be gone when the
        // click arrives.
        connect(b.button, &QPushButton::clicked, this, [this, tab] { shell_.open_shell_tab(tab); });
        body_col->addWidget(b.button);
        // Each row is chained behind the one before, starting at the header: header, row 1, row 2
        // and so on. Without this, rows made late would come at the end of the tab order.
        QWidget::setTabOrder(before, b.button);
        before = b.button;
        // render() and ensure_all_rows() find the row again by this id, so ids have to be unique
        // across groups and the same in each model.
        items_.emplace(i.id, b);
    }
}

void ShellSidebar::ensure_all_rows() {
    // Cleared on both paths, so that later renders do not go through the groups again for missing
    // rows.
    rows_pending_ = false;
    if (!rendered_once_) {
        // Shown before its first render: the render draws the rows.
        for (const SidebarGroupModel& g : build_sidebar_model(shell_.state(), {}, {}, false).groups)
            ensure_group_rows(g);
        // No render_item() here: the first render visits every group whose rows exist.
        return;
    }
    for (const SidebarGroupModel& g : model_.groups) {
        // Rows that exist were already drawn by the last render; only the new ones need the pass
        // below.
        if (group_rows_built_[g.group]) continue;
        ensure_group_rows(g);
        // Applies visibility and counts from the kept model. Without it a row the role may not see
        // would stay visible until the next render.
        for (const SidebarItemModel& i : g.items) render_item(items_.at(i.id), i, model_.collapsed);
    }
}

bool ShellSidebar::event(QEvent* event) {
    if (event->type() == QEvent::Paint) painted_ = true;
    if (event->type() == QEvent::Paint && rows_pending_ && !rows_queued_) {
        // Never reset, so the delayed call is queued once in the sidebar's life, however many
        // paints come before it runs.
        rows_queued_ = true;
        // Queued: the frame being painted is finished and shown first.
        QMetaObject::invokeMethod(this, [this] { ensure_all_rows(); }, Qt::QueuedConnection);
    }
    return QFrame::event(event);
}

namespace {

// A row is as tall as its label's lines at the row's width: the list lays
// the rows out before the style sheet's font reaches the labels and again
// when its scroll bar narrows them, and a height measured at the first
// width kept a second line ("… Lãi gộp") half hidden under the next row.
class RowFollowsItsLabel : public QObject {
public:
    // Both parent and watched object are the row, so the watcher is destroyed with it and needs no
    // other owner.
    explicit RowFollowsItsLabel(QWidget& row) : QObject(&row), row_(&row) { row.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == row_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
                                event->type() == QEvent::StyleChange))
            schedule();
        // Only listens; the row still handles its own events.
        return false;
    }

private:
    void schedule() {
        // A burst of events leads to a single pass: a resize, a layout request and a style change
        // in one turn of the event loop measure the row once.
        if (queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before measuring, so an event caused by the new height can queue another
                // pass instead of being lost.
                queued_ = false;
                follow();
            },
            Qt::QueuedConnection);
    }
    void follow() {
        // Without a width there is nothing to measure against, and a layout whose height does not
        // depend on width needs no correction.
        if (!row_ || !row_->layout() || !row_->layout()->hasHeightForWidth() || row_->width() <= 0) return;
        // Measured at the present width on each pass, so the row can shrink as well as grow. With
        // a size hint of 32, two lines needing 40 set the least height to 40, and one line needing
        // 20 brings it back to 32.
        const int lines = row_->layout()->totalHeightForWidth(row_->width());
        // The sheet's own least height stands for a one-line row.
        const int least = std::max(row_->sizeHint().height(), lines);
        // Setting the height causes new layout events and so a new pass; leaving an equal value
        // alone is what brings this to an end.
        if (row_->minimumHeight() != least) row_->setMinimumHeight(least);
    }
    QPointer<QWidget> row_;
    bool queued_ = false;
};

}  // namespace

ShellSidebar::NavButton ShellSidebar::make_nav_button(const QString& id, const QString& label,
                                                      const QString& icon, NavRowKind kind, QWidget* parent,
                                                      bool active, bool open) {
    // Builds a row as a push button without text of its own: icon, label and chevron are child
    // labels in a layout on the button, so each can be styled and hidden separately. Nothing is
    // connected here; the caller adds the click handler.
    NavButton b;
    b.kind = kind;
    b.button = new QPushButton(parent);
    b.button->setObjectName(id);
    b.button->setCursor(Qt::PointingHandCursor);
    b.button->setToolTip(label);
    // The look of the row's first render from the start: the rows are
    // polished as soon as the scroll area measures them, and a redraw then
    // re-polishes only the rows whose state it changes.
    b.button->setProperty("nav_row", nav_row_state_key(kind, active, open));
    // The order in this layout matters: ensure_badge() inserts at position 2 and counts on icon
    // and label being 0 and 1.
    auto* row = new QHBoxLayout(b.button);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(kind == NavRowKind::Child ? 6 : 8);
    b.icon = new QLabel(icon, b.button);
    // The names of the parts derive from the row's id: "nav-settings" gives "nav-settings-icon",
    // "nav-settings-label" and, with its first count, "nav-settings-badge".
    b.icon->setObjectName(id + QStringLiteral("-icon"));
    b.icon->setProperty("nav_icon", true);
    b.icon->setAlignment(Qt::AlignCenter);
    b.icon->setFixedSize(24, 20);
    // A label too long for the row beside its count goes on to a second
    // line: the sidebar keeps one width and every label reads whole.
    auto* text = new ui::ElidedLabel(label, b.button);
    // Makes the row's height depend on its width, which RowFollowsItsLabel then keeps up with.
    text->set_wraps(true);
    b.label = text;
    b.label->setObjectName(id + QStringLiteral("-label"));
    b.label->setProperty("nav_label", true);
    // The count badge is made when a count first shows (most rows never have one).
    for (QLabel* l : {b.icon, b.label}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(b.icon);
    row->addWidget(b.label, 1);
    // render() uses the chevron of a group header without a null check, so headers must be made
    // with this kind.
    if (kind == NavRowKind::GroupHeader) {
        b.chevron = new QLabel(b.button);
        b.chevron->setObjectName(id + QStringLiteral("-chevron"));
        // Lets clicks through to the button, as for the icon and the label; otherwise a press on
        // the arrow would have to find its own way to the row.
        b.chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        b.chevron->setFixedWidth(14);
        row->addWidget(b.chevron);
    }
    // Not a leak: the watcher makes itself a child of the button.
    new RowFollowsItsLabel(*b.button);
    return b;
}

namespace {

// A property the sidebar's sheet reads; the widget (and, for a row, its
// labels, whose rules depend on the row) is re-polished only when it changed,
// so a redraw without news re-polishes nothing. Before the first show nothing
// is polished yet and the first polish reads the value.
void set_style_key(QWidget* widget, const char* name, const QString& value, bool with_children) {
    // A property that was never set reads as an empty string, so a first empty value counts as
    // unchanged.
    if (widget->property(name).toString() == value) return;
    widget->setProperty(name, value);
    if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
    // What a sheet of its own would do: polish again, then tell the widget
    // its style changed, so a frame takes the new padding and border and its
    // size hint follows.
    auto repolish = [](QWidget* w) {
        // Qt does not look at style sheet selectors again when a dynamic property changes; taking
        // the style off and putting it on makes it match the rules anew.
        QStyle* style = w->style();
        style->unpolish(w);
        style->polish(w);
        QEvent changed(QEvent::StyleChange);
        // Delivered at once, so the event can live on the stack. For a navigation row it also
        // reaches RowFollowsItsLabel, which measures the row again under the new style.
        QCoreApplication::sendEvent(w, &changed);
    };
    repolish(widget);
    if (with_children)
        for (QLabel* label : widget->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) repolish(label);
}

// The row's badge, made on its first count: after the label, before a chevron.
QLabel* ensure_badge(QLabel*& badge, QPushButton* button) {
    // The pointer comes in by reference and is filled on the first call, so the row keeps the
    // badge and later calls reuse it.
    if (badge) return badge;
    badge = new QLabel(button);
    badge->setObjectName(button->objectName() + QStringLiteral("-badge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(ui::tabular_figures_font(10));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts hidden; show_badge() decides about visibility after text and colour are set, so no
    // empty badge flashes up.
    badge->hide();
    // Position 2 is right after icon and label. In a group header the chevron moves on to 3; in
    // other rows the badge becomes the last part.
    static_cast<QBoxLayout*>(button->layout())->insertWidget(2, badge);
    return badge;
}

void style_badge(QLabel* badge, std::uint64_t count, std::uint8_t tone) {
    const auto nav_tone = nav_badge_tone_of(tone);
    if (!nav_tone) return;
    badge->setText(QString::fromStdString(nav_row_badge_text(count)));
    set_style_key(badge, "nav_badge",
                  *nav_tone == NavBadgeTone::Danger ? QStringLiteral("danger") : QStringLiteral("warning"), false);
}

void style_row(QPushButton* button, NavRowKind kind, bool active, bool open) {
    // The labels are repolished too, because their rules depend on the row's state.
    set_style_key(button, "nav_row", nav_row_state_key(kind, active, open), true);
}

void show_badge(QLabel*& badge, QPushButton* button, bool shown, std::uint64_t count, std::uint8_t tone) {
    // A badge is made only when there is something to show. Once made it is kept and hidden, so a
    // count going from 3 to 0 and back reuses the same label.
    if (shown) style_badge(ensure_badge(badge, button), count, tone);
    if (badge) badge->setVisible(shown);
}

}  // namespace

// The row comes in by reference because its badge pointer may be filled here. Passing a copy would
// lose that pointer and make a second badge at the next count.
void ShellSidebar::render_item(NavButton& b, const SidebarItemModel& item, bool collapsed) {
    b.button->setVisible(item.visible);
    style_row(b.button, b.kind, item.selected, false);
    // A collapsed bar leaves just the icon; label and badge both go, and the full name stays in
    // the tooltip.
    b.label->setVisible(!collapsed);
    show_badge(b.badge, b.button, item.show_badge() && !collapsed, item.count, item.tone);
}

void ShellSidebar::render(const SidebarModel& m) {
    // Compared before the kept model is overwritten in the next line. Only a render with a new
    // epoch animates: going from epoch 4 to 5 slides, a render that brings just new counts does
    // not, and neither does the first one.
    const bool epoch_changed = rendered_once_ && m.sidebar_epoch != model_.sidebar_epoch;
    model_ = m;
    const bool collapsed = m.collapsed;

    const int logo_px = collapsed ? 30 : 32;
    // Decoded with the branding, on the pool: a render never reads a file.
    QPixmap logo;
    // The aspect ratio is kept, so a 64 × 16 picture becomes 32 × 8 inside the square label. A
    // null picture, from a missing or unreadable file, falls through to the program's own logo.
    if (!m.logo.isNull())
        logo = QPixmap::fromImage(m.logo.scaled(logo_px, logo_px, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        logo = QPixmap::fromImage(app_logo_image_scaled(logo_px));
    logo_->setPixmap(logo);
    logo_->setFixedSize(logo_px, logo_px);
    // A long legal name is cut with an ellipsis; the whole name is in the tooltip.
    const QString name = qs(m.company_name);
    // Measured against the expanded width and not the current one, so the cut stays the same while
    // the bar is sliding.
    company_->setText(company_->fontMetrics().elidedText(name, Qt::ElideRight, kSidebarExpandedWidth - 90));
    company_->setToolTip(name);
    mode_line_->setText(qs(m.mode_line));
    brand_text_->setVisible(!collapsed);

    new_quote_->setVisible(m.show_new_quote);
    new_quote_->setText(collapsed ? QStringLiteral("+") : QStringLiteral("Báo giá mới"));
    new_quote_->setToolTip(QStringLiteral("Tạo báo giá mới"));
    quick_jump_->setText(collapsed ? QStringLiteral("K") : QStringLiteral("Chuyển nhanh (Ctrl+K)"));
    quick_jump_->setToolTip(QStringLiteral("Chuyển nhanh (Ctrl+K)"));

    render_item(dashboard_, m.dashboard, collapsed);
    // Once the sidebar is on screen every group has its rows (a render
    // before the first frame leaves the closed groups' rows for later).
    if (rows_pending_ && (rows_wait_for_paint_ ? painted_ : isVisible())) {
        // Comes before the loop below, so rows made here are drawn in the same pass and not left
        // without visibility and counts.
        for (const SidebarGroupModel& g : m.groups) ensure_group_rows(g);
        rows_pending_ = false;
    }
    for (const SidebarGroupModel& g : m.groups) {
        NavButton& header = group_buttons_[g.group];
        header.button->setVisible(g.visible);
        const bool open = g.expanded && !collapsed;
        // The open state is part of the style key, so folding a group restyles its header even
        // when nothing else changed.
        style_row(header.button, NavRowKind::GroupHeader, g.active, open);
        header.label->setVisible(!collapsed);
        header.chevron->setVisible(!collapsed);
        header.chevron->setText(open ? QStringLiteral("▾") : QStringLiteral("▸"));
        show_badge(header.badge, header.button, g.show_badge() && !collapsed, g.total, g.tone);
        // Rows have to exist before their body is shown; a group opened before the delayed pass
        // gets them here.
        if (g.visible && open) ensure_group_rows(g);
        group_bodies_[g.group]->setVisible(g.visible && open);
        // A closed group may not have its rows yet, and then items_ holds no entry to look up. Its
        // header is still drawn above.
        if (!group_rows_built_[g.group]) continue;
        for (const SidebarItemModel& i : g.items) render_item(items_.at(i.id), i, collapsed);
    }
    render_item(settings_, m.settings, collapsed);
    render_item(company_profile_, m.company_profile, collapsed);

    user_button_->setText(qs(m.avatar_initials));
    // A role label carries "&" ("Kế toán & Công nợ").
    ui::set_literal_text(user_pill_, m.user_role.empty() ? qs(m.user_name)
                                                         : qs(m.user_name) + QStringLiteral("\n") + qs(m.user_role));
    // Two lines of text do not fit the collapsed bar; the round button with the initials stands in
    // there.
    user_pill_->setVisible(!collapsed);
    footer_cloud_->setVisible(!collapsed);
    footer_cloud_collapsed_->setVisible(collapsed);
    // 56 px hold one small button a row.
    footer_tools_->setDirection(collapsed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    theme_button_->setText(QString());
    // The colour is painted into the picture, so a theme change reaches this icon only through a
    // render.
    theme_button_->setIcon(theme_mode_icon(m.dark, ui::current_theme().foreground.to_qcolor()));
    theme_button_->setToolTip(m.dark ? QStringLiteral("Chuyển giao diện Sáng") : QStringLiteral("Chuyển giao diện Tối"));
    collapse_button_->setText(collapsed ? QStringLiteral("»") : QStringLiteral("«"));
    collapse_button_->setToolTip(collapsed ? QStringLiteral("Mở rộng thanh bên") : QStringLiteral("Thu gọn thanh bên"));

    // Works from the kept model, which was replaced at the top, and comes after the contents have
    // taken their new shape.
    apply_width(epoch_changed);
    // Set last, since a first render has to see it as false to skip the animation. From here on
    // ensure_all_rows() draws the rows it adds from the kept model.
    rendered_once_ = true;
}

void ShellSidebar::apply_width(bool animate) {
    // Computed anew on each call, because the expanded width is a function and not a constant.
    const int target = model_.collapsed ? kSidebarCollapsedWidth : expanded_width();
    // Nothing to do only if the goal is unchanged, no slide is under way and the real width
    // agrees. During a slide this does not return, so a render without a new epoch ends the slide
    // at its target.
    if (target == target_width_ && width_animation_->state() != QAbstractAnimation::Running && width() == target)
        return;
    target_width_ = target;
    // Stopped before any width is set, otherwise the next step of the old slide would overwrite
    // it.
    width_animation_->stop();
    // A slide nobody can see is skipped, and the width is right when the sidebar appears.
    if (!animate || !isVisible()) {
        setFixedWidth(target);
        return;
    }
    // Starts from the width of this moment and not from the old target, so a toggle in mid-slide
    // turns round without a jump.
    width_animation_->setStartValue(width());
    width_animation_->setEndValue(target);
    width_animation_->start();
}

}  // namespace zarem::app
