/*
 * Decides whether the first-launch screen is due, holds the two mode cards as constant data, and
 * builds the screen from them. The constructor loops over the card table, so the texts, object
 * names, styling and emitted mode of a card come from one table row. The screen stores nothing and
 * changes no setting: a click leaves it only as a signal, mode_chosen or toggle_theme_requested,
 * for its owner to act on. Its one outside input after construction is the theme notifier, which
 * updates the label of the theme button.
 */
#include "ui/app/first_launch.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app/app_logo.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/common/wrapped_label.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"

namespace zarem::app {

namespace {
// Passes the size explicitly because a string_view need not end in a null character. The QString
// holds its own converted copy, so it may outlive the view.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// All three conditions must hold, so any single trace of earlier use hides the screen. For
// example, a session with no stored mode and nobody signed in, but already bound to the cloud,
// gives false.
bool should_show_first_launch(const cloud::CloudSession& session) {
    return !session.storage_mode && !cloud::has_cloud_sign_in(session) && !session.cloud_bound;
}

// Built once on the first call and kept until the program ends, so callers may hold the reference.
// The string_view fields point at string literals, which live just as long; a text built at run
// time would dangle here. The order of the rows is the left-to-right order on screen.
const std::array<FirstLaunchModeCard, 2>& first_launch_mode_cards() {
    static const std::array<FirstLaunchModeCard, 2> cards{{
        {"first-launch-mode-online",
         "Khuyên dùng · Nhiều nhân sự",
         "Chế độ Online — Supabase Cloud",
         "Dành cho đội ngũ dùng chung dữ liệu, phân quyền theo vai trò và đồng bộ thời gian thực.",
         {"Đồng bộ realtime giữa Admin, Quản lý, Kinh doanh, Mua hàng, Kho và Kế toán.",
          "Phân quyền chặt theo vai trò, cô lập dữ liệu Sales và lưu lịch sử chứng từ tập trung.",
          "Lưu bản đệm riêng tại cloud_online.db, tách biệt hoàn toàn với cơ sở dữ liệu Offline."},
         "Tiếp tục với Online Cloud",
         StorageMode::Online,
         true},
        {"first-launch-mode-offline",
         "Độc lập · 1 máy tính",
         "Chế độ Offline — Cục bộ (.db)",
         "Dành cho máy làm việc độc lập, không cần kết nối mạng hay máy chủ Cloud.",
         {"Lưu trữ 100% trên tệp rovuda.db cục bộ, tắt hoàn toàn kết nối và đồng bộ Cloud.",
          "Mở ngay toàn bộ nghiệp vụ với quyền Quản trị viên cục bộ, không cần đăng nhập.",
          "Hỗ trợ đầy đủ Sao lưu, Gộp và Khôi phục tệp .db trực tiếp trong Cài đặt."},
         "Bắt đầu với Offline (.db)",
         StorageMode::Offline,
         false},
    }};
    return cards;
}

FirstLaunchScreen::FirstLaunchScreen(QWidget* parent) : QWidget(parent) {
    // The style sheet below selects the background by this name, so the two must change together.
    setObjectName(QStringLiteral("first-launch-mode-screen"));
    // The sheet is set before the children exist, so each is polished once.
    ui::bind_theme_style(this, [] {
        // The theme is read inside the function instead of being captured, so each run uses the
        // colours in force at that moment.
        const ui::Theme& t = ui::current_theme();
        const ui::ToneColors info = ui::theme_tone_colors(BadgeTone::Info);
        // The placeholders are filled by position: %1 background, %2 foreground, %3 muted text, %4
        // card, %5 the Info border, %6 the plain border. Several rules share a number, so a colour
        // inserted in the middle renumbers the rules after it. The bracketed selectors match
        // dynamic properties set on the cards and labels further down.
        return QStringLiteral(
                   "QWidget#first-launch-mode-screen { background: %1; }"
                   "QLabel#first-launch-title { font-size: 26px; font-weight: 700; color: %2; }"
                   "QLabel#first-launch-lead, QLabel#first-launch-note { font-size: 13px; color: %3; }"
                   "QFrame[recommended=\"true\"] { background: %4; border: 2px solid %5; border-radius: 14px; }"
                   "QFrame[recommended=\"false\"] { background: %4; border: 1px solid %6; border-radius: 14px; }"
                   "QLabel[card_title=\"true\"] { font-size: 16px; font-weight: 700; color: %2; border: none; }"
                   "QLabel[card_text=\"true\"] { font-size: 13px; color: %3; border: none; }"
                   "QLabel[card_bullet=\"true\"] { font-size: 12px; color: %2; border: none; }")
            .arg(t.background.css(), t.foreground.css(), t.muted_foreground.css(), t.card.css(), info.border.css(),
                 t.border.css());
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 32, 32, 32);
    // This stretch and the equal one after the row keep the content vertically centred.
    outer->addStretch(1);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("first-launch-content"));
    content->setMaximumWidth(860);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* mark = new QLabel(content);
    mark->setPixmap(QPixmap::fromImage(app_logo_image_scaled(52)));
    mark->setFixedSize(52, 52);
    header->addWidget(mark);
    header->addWidget(ui::tone_badge_static(kFirstLaunchVersionBadge, BadgeTone::Neutral, content), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    // Created without a text; refresh_theme_label fills it at the end of the constructor.
    theme_button_ = new QPushButton(content);
    theme_button_->setObjectName(QStringLiteral("first-launch-toggle-theme"));
    ui::set_button_style(theme_button_, "outline", "sm");
    connect(theme_button_, &QPushButton::clicked, this, [this] { Q_EMIT toggle_theme_requested(); });
    header->addWidget(theme_button_);
    col->addLayout(header);

    auto* title = new QLabel(QStringLiteral("Chọn chế độ vận hành Zarem"), content);
    title->setObjectName(QStringLiteral("first-launch-title"));
    col->addWidget(title);
    // The wrapped texts are asked their height for each width the layout
    // tries while it settles, the same widths many times over.
    auto* lead = new ui::WrappedLabel(QStringLiteral("Chọn cách lưu trữ dữ liệu cho máy này ngay lần mở đầu tiên. Hai chế độ "
                                           "vận hành hoàn toàn độc lập để tránh xung đột dữ liệu."),
                            content);
    lead->setObjectName(QStringLiteral("first-launch-lead"));
    lead->setWordWrap(true);
    lead->setMaximumWidth(620);
    col->addWidget(lead);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(16);
    for (const FirstLaunchModeCard& c : first_launch_mode_cards()) {
        auto* card = new QFrame(content);
        card->setObjectName(qs(c.id));
        // The style sheet compares this property as text, so the bool matches "true" or "false"
        // and picks the border. It is set while the card is still being built, because Qt does not
        // restyle a widget by itself when a property changes later.
        card->setProperty("recommended", c.recommended);
        // Two cards of 340 and the gap of 16 need 696 at most, which fits the content's limit of
        // 860.
        card->setMaximumWidth(340);
        auto* l = new QVBoxLayout(card);
        l->setContentsMargins(20, 20, 20, 20);
        l->setSpacing(10);
        l->addWidget(ui::tone_badge(qs(c.badge), c.recommended ? BadgeTone::Info : BadgeTone::Neutral, card), 0,
                     Qt::AlignLeft);
        auto* t = new ui::WrappedLabel(qs(c.title), card);
        t->setProperty("card_title", true);
        t->setWordWrap(true);
        l->addWidget(t);
        auto* d = new ui::WrappedLabel(qs(c.description), card);
        d->setProperty("card_text", true);
        d->setWordWrap(true);
        l->addWidget(d);
        for (std::string_view bullet : c.bullets) {
            auto* b = new ui::WrappedLabel(QStringLiteral("✓  ") + qs(bullet), card);
            b->setProperty("card_bullet", true);
            b->setWordWrap(true);
            l->addWidget(b);
        }
        // Takes up the spare height, so the buttons of both cards line up at the bottom even when
        // their texts wrap to different heights.
        l->addStretch(1);
        // A push button reads "&" as a shortcut marker, so the card's text goes through
        // literal_mnemonic_text first.
        auto* button = new QPushButton(ui::literal_mnemonic_text(qs(c.button)), card);
        // Derived from the card's id, for example "first-launch-mode-online-button", so renaming
        // an id renames its button too.
        button->setObjectName(qs(c.id) + QStringLiteral("-button"));
        ui::set_button_style(button, c.recommended ? "primary" : "outline", "md");
        // Copied into the click handler, which runs long after this loop has ended and must still
        // carry the mode of its own card.
        const StorageMode mode = c.mode;
        connect(button, &QPushButton::clicked, this, [this, mode] { Q_EMIT mode_chosen(mode); });
        l->addWidget(button);
        cards->addWidget(card, 1);
    }
    col->addLayout(cards);

    auto* note = new ui::WrappedLabel(QStringLiteral("Thiết lập này chỉ hiển thị 1 lần. Bạn có thể chuyển đổi lại giữa Online và "
                                           "Offline bất kỳ lúc nào trong Cài đặt hoặc mục Zarem ở góc dưới bên trái."),
                            content);
    note->setObjectName(QStringLiteral("first-launch-note"));
    note->setWordWrap(true);
    col->addWidget(note);

    // The stretches 1, 4 and 1 give the content about four sixths of the width until it reaches
    // its limit of 860; what is left goes to the two sides. In a window 1200 wide, the margins
    // leave 1136, so the content gets roughly 757.
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(content, 4);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    // Sets the first label, since the notifier reports later changes only.
    refresh_theme_label();
    // With this screen as the context object, Qt drops the connection when the screen is
    // destroyed, so the shared notifier cannot call into a deleted widget.
    connect(&ui::ThemeNotifier::instance(), &ui::ThemeNotifier::theme_changed, this,
            [this](bool) { refresh_theme_label(); });
}

// The label names the theme a click asks for, not the one in use. It needs theme_button_, so the
// constructor calls it only after creating the button.
void FirstLaunchScreen::refresh_theme_label() {
    theme_button_->setText(ui::is_dark_theme_active() ? QStringLiteral("Giao diện Sáng")
                                                      : QStringLiteral("Giao diện Tối"));
}

}  // namespace zarem::app
