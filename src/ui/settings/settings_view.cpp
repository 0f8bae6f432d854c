/*
 * Shows the company settings in one of three pages, chosen by the user's role: the editable form,
 * a read-only summary or a refusal. The edited values live in the model; a keystroke goes from the
 * box into the model, and render draws the page from the model again. Loads and saves run in the
 * background; the model turns down a load result that is out of date and tells whether a finished
 * save still belongs to the current mode. While the program itself writes the boxes,
 * suppress_dirty has to be up, or those writes would count as user edits.
 */
#include "ui/settings/settings_view.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "ui/common/background_task.h"
#include "ui/common/qr_code_view.h"
#include "ui/common/stepped_apply.h"
#include "ui/common/theme.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/settings/custom_columns_card.h"
#include "ui/settings/db_tools.h"
#include "ui/settings/sections_company.h"
#include "ui/settings/sections_format.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_inputs.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/bank_qr.h"
#include "utils/bank_qr_image.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::settings {
namespace {

// A string_view need not end in a zero byte, so the length is passed along; the bytes are read as
// UTF-8, which the Vietnamese texts need. `ss` goes the other way and also gives UTF-8.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ss(const QString& s) { return s.toStdString(); }

QLabel* plain_label(const QString& text, QWidget* parent, int px = 13, bool muted = false, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    bind_theme_style(l, [px, muted, bold] {
        const Theme& t = current_theme();
        return QStringLiteral("font-size: %1px; color: %2; %3")
            .arg(px)
            .arg((muted ? t.muted_foreground : t.foreground).css(),
                 bold ? QStringLiteral("font-weight: 600;") : QString());
    });
    return l;
}

QPushButton* button(const QString& id, const QString& label, const char* variant, QWidget* parent) {
    // Qt takes a single & in a button text as the mark of a shortcut letter, and captions such as
    // "Tối ưu & Dọn ảnh thừa" contain one, so each caption passes through the helper first.
    auto* b = new QPushButton(literal_mnemonic_text(label), parent);
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    return b;
}

// One entry describes one box: the model field it edits and what a change sets off. Only the three
// bank boxes refresh the QR image; the bank BIN, the remaining part of the image's key, is not a
// text box. The new column's label does not mark the form dirty, because a save does not read that
// field.
struct InputDef {
    std::string SettingsInputs::*field;
    const char* id;
    const char* placeholder;
    bool refresh_qr;
    bool marks_dirty;
};

// The boxes in the order the screen creates them.
constexpr InputDef kLineInputs[] = {
    {&SettingsInputs::company_name, "company_name_input", "Tên pháp lý doanh nghiệp", false, true},
    {&SettingsInputs::tax_code, "tax_code_input", "Mã số thuế", false, true},
    {&SettingsInputs::address, "address_input", "Địa chỉ trụ sở chính", false, true},
    {&SettingsInputs::phone, "phone_input", "Số điện thoại", false, true},
    {&SettingsInputs::fax, "fax_input", "Số fax (nếu có)", false, true},
    {&SettingsInputs::email, "email_input", "Email liên hệ", false, true},
    {&SettingsInputs::bank_account_no, "bank_account_no_input", "Số tài khoản ngân hàng", true, true},
    {&SettingsInputs::bank_account_holder, "bank_account_holder_input", "CHỦ TÀI KHOẢN (VIẾT HOA KHÔNG DẤU)", true,
     true},
    {&SettingsInputs::bank_account, "bank_account_input", "Chi nhánh / Ghi chú thêm (tùy chọn)", true, true},
    {&SettingsInputs::quote_prefix, "quote_prefix_input", "BG-", false, true},
    {&SettingsInputs::so_prefix, "so_prefix_input", "SO-", false, true},
    {&SettingsInputs::po_prefix, "po_prefix_input", "PO-", false, true},
    {&SettingsInputs::dn_prefix, "dn_prefix_input", "DN-", false, true},
    {&SettingsInputs::rma_prefix, "rma_prefix_input", "RMA-", false, true},
    {&SettingsInputs::min_margin_pct, "min_margin_pct_input", "VD: 15 (0 = không áp ngưỡng)", false, true},
    {&SettingsInputs::sales_max_discount_pct, "sales_max_discount_pct_input", "VD: 5 (0 = không áp trần)", false,
     true},
    {&SettingsInputs::default_reservation_hours, "default_reservation_hours_input", "72", false, true},
    {&SettingsInputs::bank_fee_tolerance, "bank_fee_tolerance_input", "50000", false, true},
    {&SettingsInputs::new_column_label, "new_column_label_input",
     "Nhập tên cột mới rồi nhấn Enter (vd: Chứng chỉ CO/CQ)", false, false},
    {&SettingsInputs::accent_color, "accent_color_input", "#0f172a", false, true},
};

// A storage-mode card: a button whose face is its layout of labels, so it
// takes the height its wrapped texts need.
class ModeCard : public QAbstractButton {
public:
    explicit ModeCard(QWidget* parent) : QAbstractButton(parent) { setAttribute(Qt::WA_StyledBackground); }

protected:
    // QAbstractButton has no look of its own, so the style's plain widget drawing is used; it
    // paints the background and border that render_full_page sets by style sheet. Texts and badges
    // are child widgets and draw themselves on top.
    void paintEvent(QPaintEvent*) override {
        QStyleOption opt;
        opt.initFrom(this);
        QPainter p(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    }
};

QVBoxLayout* column_layout(QWidget* w, int spacing = 12, int margin = 0) {
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(spacing);
    return l;
}

}  // namespace

SettingsView::SettingsView(db::SharedDatabase database, QWidget* parent)
    : QWidget(parent), database_(std::move(database)) {
    // The order of the steps counts. The boxes come first, as line_input and the load result look
    // them up; the full page comes next, as it makes the slots that build_sections fills and the
    // widgets that render writes to. The load starts last, and until its result arrives the page
    // shows the model's initial values.
    setObjectName(QStringLiteral("settings-view"));
    build_inputs();
    auto* root = column_layout(this, 0);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("settings-pages"));
    // The position in the stack has to equal the numeric value of the matching Page, because
    // render turns the enum into an index.
    pages_->addWidget(build_full_page());
    // The read-only and the refusal pages are made when a role first needs
    // them: most sessions never show either, and building them cost the
    // click that opens the settings a good part of its time.
    pages_->addWidget(new QWidget(pages_));
    pages_->addWidget(new QWidget(pages_));
    root->addWidget(pages_);
    build_sections();
    // Colours set while drawing follow a theme switch.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::theme_changed, this, [this](bool) { render(); });
    refresh_database_file_info();
    render();
    reload_settings_data();
}

SettingsView::~SettingsView() {
    // The children go after the members: nothing they do on the way out may
    // reach the hooks or the model through the boxes' subscriptions.
    render_hooks_.clear();
    // Disconnecting by receiver also removes the lambda handlers, because this view was given as
    // their context object.
    for (const LineBinding& b : bindings_) b.input->disconnect(this);
    if (terms_input_) terms_input_->disconnect(this);
}

void SettingsView::build_inputs() {
    for (const InputDef& def : kLineInputs) {
        auto* input = new QLineEdit(this);
        input->setObjectName(QString::fromLatin1(def.id));
        input->setPlaceholderText(qs(def.placeholder));
        // Each box starts hidden as a direct child of the view. It therefore exists before the
        // sections do, and a load result that arrives while sections are still being built finds
        // every box to write into.
        input->hide();
        bindings_.push_back({input, def.field, def.refresh_qr, def.marks_dirty});
        // The handler captures a copy, so it does not depend on where `bindings_` keeps its
        // elements while the list grows.
        const LineBinding binding = bindings_.back();
        connect(input, &QLineEdit::textChanged, this, [this, binding](const QString& text) {
            // The model gets the text before anything else, because the preview key and the
            // drawing are both made from model_.inputs. During a program write the dirty mark does
            // nothing and the render is skipped, while the model and the preview still follow.
            model_.inputs.*(binding.field) = ss(text);
            if (binding.refresh_qr) refresh_settings_bank_qr_preview();
            if (binding.marks_dirty) mark_settings_dirty();
            // The previews and the policy summary follow every keystroke; the
            // program's own rewrites redraw once when they are done.
            if (!model_.suppress_dirty) render();
        });
    }
    terms_input_ = new QPlainTextEdit(this);
    terms_input_->setObjectName(QStringLiteral("default_terms_input"));
    terms_input_->setPlaceholderText(
        QStringLiteral("Điều khoản thanh toán, giao hàng & hiệu lực mặc định trên báo giá..."));
    terms_input_->hide();
    connect(terms_input_, &QPlainTextEdit::textChanged, this, [this] {
        model_.inputs.default_terms = ss(terms_input_->toPlainText());
        mark_settings_dirty();
    });
}

QLineEdit* SettingsView::line_input(std::string SettingsInputs::*field) const {
    for (const LineBinding& b : bindings_)
        if (b.field == field) return b.input;
    return nullptr;
}

// Finds the box by looking for a known phrase in the refusal text, so a changed wording in the
// checks needs the same change here. "Vui lòng nhập Tên công ty trước khi lưu." contains "Tên công
// ty" and leads to the company name box. The empty text of a silent refusal contains no phrase and
// gives null.
QLineEdit* SettingsView::refused_input(const std::string& refusal) const {
    // Each refusal of the save names its field's caption or is that field's own text.
    struct Named {
        const char* words;
        std::string SettingsInputs::*field;
    };
    static const Named named[] = {
        {"Tên công ty", &SettingsInputs::company_name},
        {"Mã số thuế", &SettingsInputs::tax_code},
        {"Số điện thoại không hợp lệ", &SettingsInputs::phone},
        {"Số FAX không hợp lệ", &SettingsInputs::fax},
        {"Email không hợp lệ", &SettingsInputs::email},
        {kMinMarginLabel, &SettingsInputs::min_margin_pct},
        {kMaxDiscountLabel, &SettingsInputs::sales_max_discount_pct},
        {"Thời gian giữ hàng", &SettingsInputs::default_reservation_hours},
        {"Dung sai phí chuyển khoản", &SettingsInputs::bank_fee_tolerance},
        {kBankAccountDigitsOnlyMessage, &SettingsInputs::bank_account_no},
        {"Số tài khoản ngân hàng", &SettingsInputs::bank_account_no},
        {"Mã màu hex", &SettingsInputs::accent_color},
    };
    // The first phrase found decides. A box that is hidden or disabled cannot take the focus, so
    // the caller then gets null and leaves the page where it is.
    for (const Named& n : named)
        if (refusal.find(n.words) != std::string::npos) {
            QLineEdit* input = line_input(n.field);
            return input && input->isVisible() && input->isEnabled() ? input : nullptr;
        }
    return nullptr;
}

QWidget* SettingsView::build_full_page() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settings-full-page"));
    auto* col = column_layout(page, 12, 20);

    auto* trailing = new QWidget(page);
    auto* tl = new QHBoxLayout(trailing);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    online_badge_ = tone_badge_static("Online (Cloud)", BadgeTone::Info, trailing);
    online_badge_->setObjectName(QStringLiteral("settings-mode-badge-online"));
    offline_badge_ = tone_badge_static("Offline (.db)", BadgeTone::Success, trailing);
    offline_badge_->setObjectName(QStringLiteral("settings-mode-badge-offline"));
    dirty_badge_ = tone_dot_badge_static("Chưa lưu", BadgeTone::Warning, trailing);
    dirty_badge_->setObjectName(QStringLiteral("settings-unsaved-badge"));
    discard_button_ = button(QStringLiteral("discard-unsaved-settings"), QStringLiteral("Hoàn tác"), "outline", trailing);
    save_button_ = button(QStringLiteral("save-settings"), QStringLiteral("Lưu cài đặt"), "primary", trailing);
    for (QWidget* w : {online_badge_, offline_badge_, dirty_badge_, static_cast<QWidget*>(discard_button_),
                       static_cast<QWidget*>(save_button_)})
        tl->addWidget(w);
    connect(discard_button_, &QPushButton::clicked, this, [this] { discard_unsaved_settings(); });
    connect(save_button_, &QPushButton::clicked, this, [this] { save_settings_form(); });
    col->addWidget(panel_title_header(
        QStringLiteral("Cài đặt"),
        QStringLiteral("Hồ sơ pháp lý doanh nghiệp, định dạng chứng từ báo giá và bảo trì cơ sở dữ liệu nội bộ."),
        trailing, page));

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("settings-scroll-body"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bl = column_layout(body, 16);
    bl->addWidget(build_storage_section(body));
    // An empty host is set down for each section now, so the order on the page is fixed before
    // build_sections fills the hosts on later turns. The database block below can be added without
    // waiting for them.
    auto slot = [&](const char* id) {
        auto* host = new QWidget(body);
        host->setObjectName(QString::fromLatin1(id));
        auto* l = column_layout(host, 12);
        bl->addWidget(host);
        return l;
    };
    company_slot_ = slot("settings-company-slot");
    policy_slot_ = slot("settings-policy-slot");
    format_slot_ = slot("settings-format-slot");
    columns_slot_ = slot("settings-columns-slot");
    bl->addWidget(build_database_block(body));
    bl->addStretch(1);
    body->setMaximumWidth(1100);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
    return page;
}

QWidget* SettingsView::build_storage_section(QWidget* parent) {
    auto* card = settings_card(QStringLiteral("settings-storage-section"), parent);
    // The cast is unchecked and relies on settings_card giving its card a QVBoxLayout. The
    // database block and the read-only page depend on the same thing.
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    auto* head = new QWidget(card);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(settings_section_header(
                      QStringLiteral("Chế độ Cơ sở dữ liệu (Độc lập Online / Offline)"),
                      QStringLiteral("Chỉ chọn 1 trong 2 chế độ hoạt động tại một thời điểm — dữ liệu Offline "
                                     "(rovuda.db) và Online (Supabase Cloud) tách biệt hoàn toàn, không kết hợp hay "
                                     "trộn chéo."),
                      head),
                  1);
    open_cloud_button_ = button(QStringLiteral("settings-open-cloud-panel"),
                                QStringLiteral("Tài khoản & Phân quyền Cloud"), "outline", head);
    connect(open_cloud_button_, &QPushButton::clicked, this, [this] {
        if (model_.busy) return;
        Q_EMIT settings_event(app::SettingsEvent::OpenCloudPanel);
    });
    hl->addWidget(open_cloud_button_, 0, Qt::AlignTop);
    l->addWidget(head);

    auto* cards = new QWidget(card);
    auto* cl = new QHBoxLayout(cards);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(12);
    auto make_card = [&](bool online) {
        auto* c = new ModeCard(cards);
        c->setObjectName(online ? QStringLiteral("storage-mode-online") : QStringLiteral("storage-mode-offline"));
        c->setMinimumWidth(320);
        c->setCursor(Qt::PointingHandCursor);
        auto* v = column_layout(c, 6, 12);
        v->addWidget(plain_label(online ? QStringLiteral("Chế độ Online — Cơ sở dữ liệu Trực tuyến (Cloud)")
                                        : QStringLiteral("Chế độ Offline — Cơ sở dữ liệu Cục bộ (.db)"),
                                 c, 14, false, true));
        v->addWidget(plain_label(
            online ? QStringLiteral("Làm việc trực tiếp với máy chủ Supabase Cloud theo phân quyền nhân sự (bộ đệm "
                                    "cloud_online.db tách biệt hoàn toàn khỏi rovuda.db).")
                   : QStringLiteral("Lưu trữ 100% trên tệp rovuda.db cục bộ. Ngắt hoàn toàn kết nối & đồng bộ Cloud; "
                                    "mở đầy đủ Sao lưu, Gộp và Khôi phục .db."),
            c, 12, true));
        auto* foot = new QWidget(c);
        auto* fl = new QHBoxLayout(foot);
        fl->setContentsMargins(0, 0, 0, 0);
        QLabel* line = plain_label(online ? QString() : QStringLiteral("Tệp cục bộ độc lập: rovuda.db"), foot, 12, true);
        fl->addWidget(line, 1);
        QWidget* active = tone_dot_badge_static("Đang hoạt động", online ? BadgeTone::Info : BadgeTone::Success, foot);
        QWidget* pick = tone_badge_static("Nhấn để chọn", BadgeTone::Neutral, foot);
        active->setObjectName(online ? QStringLiteral("storage-mode-online-active")
                                     : QStringLiteral("storage-mode-offline-active"));
        pick->setObjectName(online ? QStringLiteral("storage-mode-online-pick")
                                   : QStringLiteral("storage-mode-offline-pick"));
        fl->addWidget(active);
        fl->addWidget(pick);
        v->addWidget(foot);
        // Every child lets the mouse through, so a click on a label or badge counts as a click on
        // the card. This has to come after the last child is added; one added later would catch
        // the click itself.
        for (QWidget* child : c->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* dim = new QGraphicsOpacityEffect(c);
        dim->setOpacity(1.0);
        c->setGraphicsEffect(dim);
        connect(c, &QPushButton::clicked, this, [this, online] { on_mode_card(online); });
        if (online) {
            online_card_ = c;
            online_active_badge_ = active;
            online_pick_badge_ = pick;
            cloud_account_line_ = line;
            cloud_account_line_->setObjectName(QStringLiteral("storage-mode-cloud-account"));
            online_dim_ = dim;
        } else {
            offline_card_ = c;
            offline_active_badge_ = active;
            offline_pick_badge_ = pick;
            offline_dim_ = dim;
        }
        cl->addWidget(c, 1);
    };
    make_card(false);
    make_card(true);
    l->addWidget(cards);
    return card;
}

// Lays out the database card. The three information lines start empty, and render_full_page fills
// them and decides whether the merge button, the online notice and the replace zone are shown. The
// buttons run what set_database_actions has installed; with nothing installed a click does
// nothing.
QWidget* SettingsView::build_database_block(QWidget* parent) {
    auto* card = settings_card(QStringLiteral("settings-database-block"), parent);
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(settings_section_header(
        QStringLiteral("Cơ sở dữ liệu & Bảo trì lưu trữ (.db)"),
        QStringLiteral("Sao lưu định kỳ, gộp dữ liệu từ máy khác, thu gọn dung lượng ảnh thừa hoặc khôi phục từ bản "
                       "sao lưu."),
        card));
    auto* info = settings_card(QStringLiteral("settings-db-info"), card);
    info->setMinimumWidth(260);
    auto* il = static_cast<QVBoxLayout*>(info->layout());
    il->setSpacing(4);
    db_kind_line_ = plain_label(QString(), info, 13, false, true);
    db_kind_line_->setObjectName(QStringLiteral("settings-db-kind"));
    db_path_line_ = plain_label(QString(), info, 12, true);
    db_path_line_->setObjectName(QStringLiteral("settings-db-path"));
    db_path_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    db_size_line_ = plain_label(QString(), info, 12, true);
    db_size_line_->setObjectName(QStringLiteral("settings-db-size"));
    il->addWidget(db_kind_line_);
    il->addWidget(db_path_line_);
    il->addWidget(db_size_line_);
    l->addWidget(info);

    l->addWidget(plain_label(QStringLiteral("Thao tác bảo trì & đồng bộ an toàn (bảo toàn dữ liệu đang làm việc)"), card,
                             12, true));
    auto* row = new QWidget(card);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(8);
    backup_button_ = button(QStringLiteral("backup-db"), QStringLiteral("Sao lưu dữ liệu (.db)"), "outline", row);
    merge_button_ = button(QStringLiteral("merge-db"), QStringLiteral("Gộp dữ liệu (.db)"), "outline", row);
    optimize_button_ = button(QStringLiteral("optimize-db"), QStringLiteral("Tối ưu & Dọn ảnh thừa"), "outline", row);
    open_dir_button_ = button(QStringLiteral("open-db-dir"), QStringLiteral("Mở thư mục dữ liệu"), "ghost", row);
    for (QPushButton* b : {backup_button_, merge_button_, optimize_button_, open_dir_button_}) rl->addWidget(b);
    rl->addStretch(1);
    l->addWidget(row);
    // Each click goes through the action installed when it runs: the tools
    // re-check busy, mode and role themselves.
    connect(backup_button_, &QPushButton::clicked, this, [this] {
        if (db_actions_.backup && !model_.busy) db_actions_.backup();
    });
    connect(merge_button_, &QPushButton::clicked, this, [this] {
        if (db_actions_.merge && !model_.busy) db_actions_.merge();
    });
    connect(optimize_button_, &QPushButton::clicked, this, [this] {
        if (db_actions_.optimize && !model_.busy) db_actions_.optimize();
    });
    connect(open_dir_button_, &QPushButton::clicked, this, [this] {
        // This one is not held back by the busy flag, unlike the other four actions;
        // render_full_page keeps its button enabled during a task too.
        if (db_actions_.open_folder) db_actions_.open_folder();
    });

    online_notice_ = settings_card(QStringLiteral("settings-online-db-notice"), card);
    static_cast<QVBoxLayout*>(online_notice_->layout())
        ->addWidget(plain_label(
            QStringLiteral("Chế độ Online đang bật: thao tác Gộp (.db) và Khôi phục (.db) cục bộ được khóa để tránh trộn "
                           "dữ liệu Offline vào Supabase Cloud. Hãy chuyển sang Chế độ Offline ở mục trên nếu cần thao "
                           "tác tệp .db."),
            online_notice_, 12, true));
    l->addWidget(online_notice_);

    replace_zone_ = new QFrame(card);
    replace_zone_->setObjectName(QStringLiteral("settings-replace-zone"));
    // The id selector limits the background and border to the zone's frame, and the second rule
    // gives its labels the danger text colour. The callback reads the current tone each time it is
    // called, so no colour is fixed at build time.
    bind_theme_style(replace_zone_, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Danger);
        return QStringLiteral("QFrame#settings-replace-zone { background: %1; border: 1px solid %2; border-radius: "
                              "10px; } QFrame#settings-replace-zone QLabel { color: %3; }")
            .arg(c.background.css(), c.border.css(), c.text.css());
    });
    auto* zl = column_layout(replace_zone_, 6, 12);
    auto* heading = new QLabel(QStringLiteral("Vùng thao tác thay thế dữ liệu"), replace_zone_);
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zl->addWidget(heading);
    auto* warn = new QLabel(QStringLiteral("Khôi phục sẽ ghi đè toàn bộ báo giá, khách hàng và danh mục vật tư hiện tại "
                                           "bằng tệp .db đã chọn."),
                            replace_zone_);
    warn->setWordWrap(true);
    zl->addWidget(warn);
    restore_button_ =
        button(QStringLiteral("restore-db"), QStringLiteral("Khôi phục từ file (.db)..."), "danger", replace_zone_);
    connect(restore_button_, &QPushButton::clicked, this, [this] {
        if (db_actions_.restore && !model_.busy) db_actions_.restore();
    });
    zl->addWidget(restore_button_, 0, Qt::AlignLeft);
    l->addWidget(replace_zone_);
    return card;
}

void SettingsView::build_sections() {
    new DatabaseTools(*this);
    // Building, laying out and painting the whole page at once held the UI
    // thread for 50-80 ms on the click that opens it. With a budget of one
    // millisecond each section takes a turn of its own: the top one comes
    // with the page, the rest follow on the next turns, then one render
    // brings every section to the current state.
    section_build_ = std::make_unique<SteppedApply>(this, std::chrono::milliseconds{1});
    // A load result or a role change can come in between two steps. It reaches the model and, for
    // a load, the boxes without needing the sections, and the closing render then brings every
    // section to that state, whether it was built before or after.
    section_build_->start({
        single_step([this] { company_slot_->addWidget(new CompanyProfileSection(*this)); }),
        single_step([this] { policy_slot_->addWidget(new SalesPolicySection(*this)); }),
        single_step([this] { format_slot_->addWidget(new DocumentFormatSection(*this)); }),
        single_step([this] { columns_slot_->addWidget(new CustomColumnsCard(*this)); }),
        single_step([this] { render(); }),
    });
}

QWidget* SettingsView::build_read_only_page() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settings-read-only-page"));
    auto* col = column_layout(page, 12, 20);
    auto* trailing = new QWidget(page);
    auto* tl = new QHBoxLayout(trailing);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(8);
    tl->addWidget(user_role_badge(UserRole::Accountant, trailing));
    tl->addWidget(tone_badge_static("Chỉ đọc", BadgeTone::Neutral, trailing));
    auto* refresh = button(QStringLiteral("settings-ro-refresh"), QStringLiteral("Làm mới"), "outline", trailing);
    connect(refresh, &QPushButton::clicked, this, [this] { reload_settings_data(); });
    tl->addWidget(refresh);
    col->addWidget(panel_title_header(
        QStringLiteral("Hồ sơ Pháp lý & Ngân hàng Công ty"),
        QStringLiteral("Thông tin pháp nhân, mã số thuế và tài khoản thụ hưởng dùng cho hóa đơn điện tử & đối chiếu thu "
                       "tiền (chỉ Admin được chỉnh sửa)."),
        trailing, page));

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("settings-accountant-ro-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* bl = column_layout(body, 16);
    // Adds one caption and value line. With a field given, the value label is entered in
    // `ro_rows_` and filled straight from the model; without one, the caller keeps the returned
    // label, because its text has to be worked out, as with the bank's name or the credit mode.
    auto row = [this](QVBoxLayout* into, QWidget* card, const char* label, const char* id,
                      std::string SettingsInputs::*field) {
        QLabel* value = nullptr;
        into->addWidget(settings_summary_row_wide(qs(label), QString::fromLatin1(id), &value, card));
        if (field) ro_rows_.push_back({value, field});
        return value;
    };

    auto* legal = settings_card(QStringLiteral("settings-ro-legal"), body);
    auto* ll = static_cast<QVBoxLayout*>(legal->layout());
    ll->addWidget(settings_section_header(QStringLiteral("Thông tin Pháp nhân & Mã số thuế"), QString(), legal));
    row(ll, legal, "Tên pháp lý doanh nghiệp", "settings-ro-name", &SettingsInputs::company_name);
    row(ll, legal, "Mã số thuế (MST)", "settings-ro-tax-code", &SettingsInputs::tax_code);
    row(ll, legal, "Địa chỉ trụ sở chính", "settings-ro-address", &SettingsInputs::address);
    row(ll, legal, "Điện thoại", "settings-ro-phone", &SettingsInputs::phone);
    row(ll, legal, "Fax", "settings-ro-fax", &SettingsInputs::fax);
    row(ll, legal, "Email", "settings-ro-email", &SettingsInputs::email);
    bl->addWidget(legal);

    auto* bank = settings_card(QStringLiteral("settings-ro-bank"), body);
    auto* bkl = static_cast<QVBoxLayout*>(bank->layout());
    bkl->addWidget(settings_section_header(QStringLiteral("Tài khoản Ngân hàng thụ hưởng & VietQR"), QString(), bank));
    auto* two = new QWidget(bank);
    auto* twl = new QHBoxLayout(two);
    twl->setContentsMargins(0, 0, 0, 0);
    auto* left = new QWidget(two);
    left->setMinimumWidth(300);
    auto* lfl = column_layout(left, 0);
    ro_bank_ = row(lfl, left, "Ngân hàng (NAPAS 247)", "settings-ro-bank-name", nullptr);
    row(lfl, left, "Số tài khoản", "settings-ro-account-no", &SettingsInputs::bank_account_no);
    row(lfl, left, "Chủ tài khoản", "settings-ro-account-holder", &SettingsInputs::bank_account_holder);
    row(lfl, left, "Chi nhánh / Ghi chú", "settings-ro-bank-note", &SettingsInputs::bank_account);
    ro_qr_mode_ = row(lfl, left, "Chế độ VietQR Báo giá", "settings-ro-qr-mode", nullptr);
    twl->addWidget(left, 1);
    auto* right = new QWidget(two);
    right->setFixedWidth(164);
    auto* rtl = column_layout(right, 6);
    ro_qr_box_ = new QLabel(right);
    ro_qr_box_->setObjectName(QStringLiteral("settings-ro-qr"));
    ro_qr_box_->setFixedSize(132, 132);
    ro_qr_box_->setAlignment(Qt::AlignCenter);
    rtl->addWidget(ro_qr_box_, 0, Qt::AlignHCenter);
    auto* caption = plain_label(QStringLiteral("Mã VietQR công ty"), right, 11, true);
    caption->setAlignment(Qt::AlignHCenter);
    rtl->addWidget(caption);
    rtl->addStretch(1);
    twl->addWidget(right, 0);
    bkl->addWidget(two);
    bl->addWidget(bank);

    auto* credit = settings_card(QStringLiteral("settings-ro-credit"), body);
    auto* crl = static_cast<QVBoxLayout*>(credit->layout());
    crl->addWidget(
        settings_section_header(QStringLiteral("Chính sách Kiểm soát Công nợ & Thanh toán"), QString(), credit));
    ro_credit_mode_ = row(crl, credit, "Chế độ kiểm soát công nợ", "settings-ro-credit-mode", nullptr);
    ro_tolerance_ = row(crl, credit, "Dung sai phí chuyển khoản", "settings-ro-tolerance", nullptr);
    bl->addWidget(credit);
    bl->addStretch(1);
    body->setMaximumWidth(1000);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
    return page;
}

QWidget* SettingsView::build_gate_page() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("settings-access-gate"));
    auto* col = column_layout(page, 8, 40);
    col->addStretch(1);
    auto* title = plain_label(QStringLiteral("Không có quyền truy cập Cài đặt hệ thống"), page, 18, false, true);
    title->setAlignment(Qt::AlignHCenter);
    col->addWidget(title);
    auto* text = plain_label(
        QStringLiteral("Chỉ tài khoản Quản trị viên (Admin) hoặc Quản lý mới được phép cấu hình hệ thống."), page, 13,
        true);
    text->setAlignment(Qt::AlignHCenter);
    col->addWidget(text);
    col->addStretch(2);
    return page;
}

void SettingsView::set_database_actions(DatabaseBlockActions actions) {
    db_actions_ = std::move(actions);
    // The database buttons stay disabled while their action is missing, so a redraw is needed to
    // enable them after installation.
    render();
}

SettingsView::Page SettingsView::page() const {
    // The stronger right is tested first: a role that may manage gets the full page even if it may
    // also see the summary. A role with neither right lands on the refusal page.
    const SettingsPermissions p = model_.permissions();
    if (p.manage_settings) return Page::Full;
    if (p.view_settings_summary) return Page::ReadOnly;
    return Page::Gate;
}

// ---------------------------------------------------------------------------
// State

void SettingsView::reload_settings_data() {
    // The number is taken here, before the work starts, and comes back with the result. If two
    // reloads get numbers 3 and 4, the result of 3 is dropped even when it arrives last. The
    // worker captures copies of the load function and the database handle, so it does not read the
    // view's members while it runs.
    const std::uint64_t generation = model_.begin_load();
    auto load = tasks_.load;
    db::SharedDatabase database = database_;
    run_in_background(
        this, [load, database] { return load(database); },
        [generation](SettingsView& view, Result<SettingsSnapshot> result) {
            // A failed load keeps what the screen shows.
            if (result) view.apply_loaded(*result, generation);
        });
}

void SettingsView::apply_loaded(const SettingsSnapshot& snapshot, std::uint64_t generation) {
    // An outdated result stops here, before any box is written, so what the user has typed stays.
    if (!model_.apply_loaded_settings(snapshot, generation)) return;
    // The model raised suppress_dirty when it took the snapshot, and it comes down only after the
    // boxes are written; lowered earlier, the first setText would mark the freshly loaded form as
    // unsaved.
    write_inputs_from_model();
    model_.suppress_dirty = false;
    // The boxes' own refreshes ran while they were written; start afresh.
    bank_qr_image_.reset();
    // With the key empty the call below tries the image again in any case, also when no box signal
    // ran because the bank texts were the same as before.
    model_.bank_qr_preview_key.clear();
    refresh_settings_bank_qr_preview();
    model_.dirty = false;
    render();
}

void SettingsView::write_inputs_from_model() {
    // The earlier value is put back at the end instead of plain false. After a load it is true and
    // stays up until apply_loaded lowers it; when a save has just begun it is normally false.
    const bool before = model_.suppress_dirty;
    model_.suppress_dirty = true;
    // Copies: writing one box updates the model through its change signal.
    const SettingsInputs wanted = model_.inputs;
    for (const LineBinding& b : bindings_) {
        const QString text = qs(wanted.*(b.field));
        // Equal text is left alone, because setText moves the cursor to the end and drops the
        // selection and undo history. When a save starts, just the boxes whose value was tidied
        // are rewritten, such as a colour or a blank prefix.
        if (b.input->text() != text) b.input->setText(text);
    }
    const QString terms = qs(wanted.default_terms);
    if (terms_input_->toPlainText() != terms) terms_input_->setPlainText(terms);
    model_.suppress_dirty = before;
}

void SettingsView::set_settings_session_state(std::uint8_t mode, std::uint8_t signed_in, const std::string& email) {
    // The image goes together with the key the model clears on a mode change, so no code of the
    // other database stays up. The redraw follows in every case, since the sign-in state or the
    // account may differ while the mode does not. This method itself starts no load.
    if (model_.set_settings_session_state(mode, signed_in != 0, email)) bank_qr_image_.reset();
    render();
}

void SettingsView::set_settings_user_role(UserRole role) {
    if (model_.set_settings_user_role(role)) render();
}

void SettingsView::refresh_database_file_info() {
    auto path = db::current_database_path(database_.path);
    model_.database_file_info = path ? database_file_info_text(*path) : std::nullopt;
}

void SettingsView::mark_settings_dirty() {
    if (model_.mark_settings_dirty()) render();
}

void SettingsView::set_busy(bool busy) {
    model_.busy = busy;
    // Disabling the button just pressed hands the focus on, and the page's
    // scroll area scrolls to whatever takes it: the page stays where the
    // user was while a file dialog or a task runs.
    std::vector<std::pair<QPointer<QScrollBar>, int>> kept;
    // The positions are noted before render, which is what disables the buttons and so moves the
    // focus. The QPointer covers a bar that is gone by the time the values are put back, as render
    // can also replace a page.
    for (QScrollArea* area : findChildren<QScrollArea*>())
        kept.emplace_back(area->verticalScrollBar(), area->verticalScrollBar()->value());
    render();
    for (const auto& [bar, value] : kept)
        if (bar) bar->setValue(value);
}

void SettingsView::refresh_settings_bank_qr_preview() {
    // The model stores the new key as it compares, so one set of bank values is tried once,
    // whether or not an image results. An account that cannot be read is not tried again until one
    // of the four values changes or the key is cleared.
    if (!model_.take_bank_qr_preview_key()) return;
    ++bank_qr_builds_;
    // The old image goes before the checks, so a failure in any of them leaves no code on screen
    // instead of the previous account's code.
    bank_qr_image_.reset();
    // An account that does not read would be drawn as text no bank app can use.
    if (!read_bank_account_field(model_.inputs.bank_account_no, "Số tài khoản")) return;
    if (auto png = build_bank_transfer_qr(model_.bank_qr_preview_settings(), false, 0, "", 4)) {
        QImage image;
        if (image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG")) bank_qr_image_ = image;
    }
}

// The quiet way to start a save: without the right or while busy it does nothing, whereas
// save_settings_form itself answers a missing right with an error message.
void SettingsView::save_settings_if_allowed() {
    if (model_.permissions().save_settings && !model_.busy) save_settings_form();
}

void SettingsView::save_settings_form() {
    // The account text pushed in with the session is the e-mail address, and the request carries
    // it as the actor's. The attempt is either a refusal, which ends the call, or a start, which
    // has already raised busy in the model.
    SaveAttempt attempt = model_.save_settings_form(database_, model_.cloud_account_text);
    if (auto* refusal = std::get_if<SaveRefusal>(&attempt)) {
        if (refusal->tone == SaveRefusal::Tone::Error) push_error_toast(window(), qs(refusal->text));
        if (refusal->tone == SaveRefusal::Tone::Warning) push_warning_toast(window(), qs(refusal->text));
        // The input the refusal is about is scrolled to and takes the focus,
        // its text selected: what is typed next corrects it.
        if (QLineEdit* input = refused_input(refusal->text)) reveal_dialog_error(input, input);
        return;
    }
    SaveStart start = std::get<SaveStart>(std::move(attempt));
    // The model may have tidied the colour, prefixes, account and holder; the boxes now take over
    // those values without being marked as edited. The render after it shows the busy state.
    write_inputs_from_model();
    render();
    auto save = tasks_.save;
    const std::uint8_t mode = start.mode;
    run_in_background(
        this,
        [save, request = std::move(start.request)]() mutable -> Result<CompanySettingsSaveOutcome> {
            // Whether anyone is signed in is read as the save runs, not when
            // the screen last heard of it.
            if (request.access.online)
                request.access.signed_in = cloud::online_access_of(cloud::load_cloud_session()).signed_in;
            // This part runs in the background on its own copy of the request. The automatic sync
            // is asked for only after a successful save whose outcome requests it.
            auto out = save(request);
            if (out && out->sync_requested) cloud::schedule_cloud_auto_sync();
            return out;
        },
        [mode](SettingsView& view, Result<CompanySettingsSaveOutcome> result) {
            // This comes first, as it lowers busy and the render below has to see that. `announce`
            // is false after a failure or when the mode has changed meanwhile; the branding event
            // is then not sent, although a save that succeeded still gets its success message.
            const bool announce = view.model_.finish_save(result.has_value(), mode);
            view.refresh_database_file_info();
            if (announce) Q_EMIT view.settings_event(app::SettingsEvent::BrandingChanged);
            view.render();
            if (result)
                push_success_toast_static(view.window(), "Đã lưu cài đặt hệ thống.");
            else
                push_error_toast(view.window(), qs(fmt::format("Lỗi lưu cài đặt: {}", result.error().message)));
        });
}

void SettingsView::discard_unsaved_settings() {
    // Discarding is a fresh load: the boxes keep the edits until the result arrives, and
    // apply_loaded then overwrites them and lowers the dirty flag. It does nothing while busy.
    if (model_.busy) return;
    reload_settings_data();
    push_info_toast_static(window(), "Đã khôi phục các trường về bản lưu gần nhất.");
}

// A click on the card already in use does nothing. The view does not change the mode itself; it
// sends an event, and a new mode comes in through set_settings_session_state.
void SettingsView::on_mode_card(bool online) {
    const bool current_online = model_.online();
    if (online == current_online || model_.busy) return;
    Q_EMIT settings_event(online ? app::SettingsEvent::SwitchToOnline : app::SettingsEvent::SwitchToOffline);
}

// ---------------------------------------------------------------------------
// Drawing

void SettingsView::ensure_page(Page p) {
    const int index = static_cast<int>(p);
    if (p == Page::Full || (p == Page::ReadOnly ? read_only_built_ : gate_built_)) return;
    // insertWidget pushes the empty widget one place back, and taking it out restores the order.
    // With index 1, the new page takes 1, the empty widget moves to 2 and the last page to 3;
    // after the removal the last page is at 2 again, where its Page value expects it. removeWidget
    // does not delete, so that is a separate step.
    QWidget* stand_in = pages_->widget(index);
    pages_->insertWidget(index, p == Page::ReadOnly ? build_read_only_page() : build_gate_page());
    pages_->removeWidget(stand_in);
    // Never shown and without children: nothing of it is being handled.
    stand_in->deleteLater();
    (p == Page::ReadOnly ? read_only_built_ : gate_built_) = true;
}

// Redraws everything from the model. The page must be built before it is made current. The hooks
// run last and whichever page is up, the refusal page included, so a hook cannot count on the full
// page being in front.
void SettingsView::render() {
    const Page p = page();
    ensure_page(p);
    pages_->setCurrentIndex(static_cast<int>(p));
    if (p == Page::Full) render_full_page();
    if (p == Page::ReadOnly) render_read_only_page();
    for (const auto& hook : render_hooks_) hook();
}

void SettingsView::render_full_page() {
    const SettingsPermissions perms = model_.permissions();
    const bool online = model_.online();
    const bool busy = model_.busy;
    online_badge_->setVisible(online);
    offline_badge_->setVisible(!online);
    dirty_badge_->setVisible(model_.dirty);
    discard_button_->setVisible(model_.dirty);
    discard_button_->setEnabled(!busy && perms.save_settings);
    save_button_->setText(busy ? QStringLiteral("Đang xử lý...") : QStringLiteral("Lưu cài đặt"));
    save_button_->setEnabled(!busy && perms.save_settings);

    open_cloud_button_->setEnabled(!busy);
    // The selected card gets the tone's background and a 2 px border, the other a neutral one that
    // takes the tone's border on hover. The rules use the object name, so the labels inside are
    // not touched. During a task only the unselected card fades, since it is the one that cannot
    // be chosen now.
    auto style_card = [busy](QAbstractButton* card, QGraphicsOpacityEffect* dim, bool current, BadgeTone tone) {
        const ToneColors c = theme_tone_colors(tone);
        const Theme& t = current_theme();
        const QString id = card->objectName();
        card->setStyleSheet(current ? QStringLiteral("#%1 { background: %2; border: 2px solid %3; "
                                                     "border-radius: 10px; }")
                                          .arg(id, c.background.css(), c.border.css())
                                    : QStringLiteral("#%1 { background: %2; border: 1px solid %3; "
                                                     "border-radius: 10px; } #%1:hover { border-color: %4; }")
                                          .arg(id, t.card.css(), t.border.css(), c.border.css()));
        card->setCursor(current || busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        dim->setOpacity(!current && busy ? 0.6 : 1.0);
    };
    style_card(offline_card_, offline_dim_, !online, BadgeTone::Success);
    style_card(online_card_, online_dim_, online, BadgeTone::Info);
    offline_active_badge_->setVisible(!online);
    offline_pick_badge_->setVisible(online);
    online_active_badge_->setVisible(online);
    online_pick_badge_->setVisible(!online);
    QString account;
    if (model_.cloud_signed_in) {
        const std::string text = trim_text(model_.cloud_account_text);
        account = text.empty() ? QStringLiteral("Tài khoản Cloud: Đã đăng nhập Supabase")
                               : QStringLiteral("Tài khoản Cloud: %1").arg(qs(text));
    } else {
        account = QStringLiteral("Chưa đăng nhập Cloud — bấm để đăng nhập");
    }
    cloud_account_line_->setText(account);
    cloud_account_line_->setStyleSheet(
        !online ? QStringLiteral("color: %1;").arg(theme_tone_colors(BadgeTone::Info).text.css()) : QString());

    // The size text is worked out here when nobody gave it yet.
    const auto path = db::current_database_path(database_.path);
    // A session push clears the size text, and the next draw fills it again here. Once set it is
    // reused, so the file is not looked at again on every keystroke.
    if (!model_.database_file_info && path) model_.database_file_info = database_file_info_text(*path);
    db_kind_line_->setText(online ? QStringLiteral("Bộ đệm phiên trực tuyến (Chế độ Online — cloud_online.db, tách "
                                                   "biệt khỏi rovuda.db)")
                                  : QStringLiteral("Tệp SQLite Cục bộ (Chế độ Offline — rovuda.db)"));
    db_path_line_->setText(path ? qs(path->string()) : QStringLiteral("In-Memory (Bộ nhớ tạm)"));
    db_size_line_->setVisible(model_.database_file_info.has_value());
    if (model_.database_file_info)
        db_size_line_->setText(QStringLiteral("Dung lượng: %1").arg(qs(*model_.database_file_info)));
    // These buttons need three things: no task running, the matching right and an installed
    // action. Backup and optimise go by the maintenance right, merge and restore by the
    // replacement right. Merge and the replace zone are also hidden online, while backup and
    // optimise stay.
    backup_button_->setEnabled(!busy && perms.can_maintain_database && bool(db_actions_.backup));
    merge_button_->setVisible(!online);
    merge_button_->setEnabled(!busy && perms.can_replace_database && bool(db_actions_.merge));
    optimize_button_->setEnabled(!busy && perms.can_maintain_database && bool(db_actions_.optimize));
    // Needs a path with a directory part: a bare file name such as rovuda.db has none, and a
    // database in memory has no path.
    open_dir_button_->setEnabled(path && path->has_parent_path() && bool(db_actions_.open_folder));
    online_notice_->setVisible(online);
    replace_zone_->setVisible(!online);
    restore_button_->setEnabled(!busy && perms.can_replace_database && bool(db_actions_.restore));
}

void SettingsView::render_read_only_page() {
    for (const ReadOnlyRow& r : ro_rows_) r.value->setText(text_or_dash(qs(model_.inputs.*(r.field))));
    // Three cases: a BIN found in the bank list shows the bank's names, an unlisted one is shown
    // as it is stored, and a blank one says that no bank is set up. A stored value is thus visible
    // even when the list does not know it.
    if (auto bank = find_vietqr_bank_by_bin(model_.bank_bin))
        ro_bank_->setText(qs(fmt::format("{} ({}) · BIN {}", bank->short_name, bank->full_name, bank->bin)));
    else if (const std::string bin = trim_text(model_.bank_bin); !bin.empty())
        ro_bank_->setText(qs("BIN " + bin));
    else
        ro_bank_->setText(QStringLiteral("Chưa cấu hình ngân hàng VietQR"));
    ro_qr_mode_->setText(model_.quote_qr_include_amount
                             ? QStringLiteral("Nhúng sẵn tổng tiền báo giá trên VietQR")
                             : QStringLiteral("VietQR tĩnh mặc định (khách tự nhập số tiền cọc / thanh toán)"));
    const QColor fill = qr_box_background(bank_qr_image_.has_value(), current_theme().muted.to_qcolor());
    ro_qr_box_->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(fill.name()));
    if (bank_qr_image_) {
        show_qr_code(ro_qr_box_, *bank_qr_image_, 132);
    } else {
        ro_qr_box_->setFixedSize(132, 132);
        ro_qr_box_->setPixmap(QPixmap());
        // The text is set after the empty pixmap, because a QLabel holds one kind of content and
        // setPixmap would clear the text again.
        ro_qr_box_->setText(QStringLiteral("Chưa có mã QR"));
    }
    // Anything other than the word strict is shown as the soft mode, the same reading a save uses.
    ro_credit_mode_->setText(credit_control_mode_from_text(model_.credit_control_mode) == "strict"
                                 ? QStringLiteral("Chặt (Chặn cứng xuất kho khi vượt hạn mức hoặc thiếu cọc)")
                                 : QStringLiteral("Mềm (Cảnh báo DN — PO vẫn kiểm tra đặt cọc chặt)"));
    // The box text goes through the same parser as in a save, so both read it alike. Blank text
    // gives 0; the 50000 is used only when the text cannot be read.
    const std::int64_t tolerance = parse_bank_fee_tolerance_input(model_.inputs.bank_fee_tolerance).value_or(50000);
    ro_tolerance_->setText(qs(format_thousands_dot(tolerance) + " đ"));
}

}  // namespace zarem::ui::settings
