/*
 * Builds the company profile card once, in the constructor, and from then on only refreshes it
 * from the view's model. render() is registered as a hook of the view and decides which of two
 * faces shows, the editable one or the read-only one, by the permission to edit the company
 * identity. The button handlers do not touch the widgets: they change the model, mark the settings
 * dirty and ask the view to render, which brings the change back here. The text inputs come from
 * the view and are merely placed on the card. Nothing is stored by these handlers; their
 * notifications tell the user to save.
 */
#include "ui/settings/sections_company.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <system_error>

#include "ui/common/file_chooser.h"
#include "ui/common/qr_code_view.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_inputs.h"
#include "ui/settings/settings_picker.h"
#include "ui/settings/settings_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/bank_qr.h"
#include "utils/field_input.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::settings {
namespace {

namespace fs = std::filesystem;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QLabel* label(const QString& text, QWidget* parent, int px = 12, bool muted = true) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // The lambda captures the size and the muted choice but asks for the theme each time it runs,
    // so the colour is not frozen at the moment the label is made.
    bind_theme_style(l, [px, muted] {
        const Theme& t = current_theme();
        return QStringLiteral("font-size: %1px; color: %2;").arg(px).arg((muted ? t.muted_foreground : t.foreground).css());
    });
    return l;
}

QPushButton* small_button(const QString& id, const QString& text, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(text), parent);
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    return b;
}

// "/home/x/logo.png" becomes "logo.png". A path that ends in a separator has no file name, and
// then the whole path is shown rather than an empty text.
QString display_name(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    return name.empty() ? qs(path) : qs(name);
}

}  // namespace

// An empty result means there is no picture to draw, and render() then falls back to a text in the
// preview box.
std::optional<QImage> load_logo_preview(const std::string& path) { return read_company_logo(path); }

QString logo_label_text(const std::string& path) {
    if (path.empty()) return QStringLiteral("Chưa chọn tệp (PNG, JPG, SVG)");
    return display_name(path);
}

QString bank_label_text(const std::string& bank_bin) {
    // A bank found in the table is shown by its short name and BIN. A BIN the table does not have
    // is still shown, trimmed, so " 123 " would read "BIN 123" instead of looking as if no bank
    // were chosen. Only a blank value gives the prompt.
    if (auto bank = find_vietqr_bank_by_bin(bank_bin)) return qs(fmt::format("{} · BIN {}", bank->short_name, bank->bin));
    if (const std::string bin = trim_text(bank_bin); !bin.empty()) return qs("BIN " + bin);
    return QStringLiteral("Chưa chọn ngân hàng VietQR (tùy chọn)");
}

QString bank_qr_caption(const std::string& bank_bin, const std::string& account_no, bool include_amount) {
    // Without both a bank and an account number there is no code to describe, so the amount option
    // is ignored. Spaces alone count as blank.
    if (trim_text(bank_bin).empty() || trim_text(account_no).empty()) return QStringLiteral("Xem trước mã QR");
    return include_amount ? QStringLiteral("VietQR (nhúng tiền)") : QStringLiteral("Mã VietQR (tĩnh)");
}

CompanyProfileSection::CompanyProfileSection(SettingsView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("settings-company-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = settings_card(QStringLiteral("settings-company-card"), this);
    outer->addWidget(card);
    // The cast is unchecked: it relies on settings_card() giving the card a QVBoxLayout. If that
    // helper changes its layout type, this line has to change with it.
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(settings_section_header(
        QStringLiteral("Hồ sơ doanh nghiệp"),
        QStringLiteral("Thông tin pháp nhân, tài khoản thụ hưởng và điều khoản mặc định tự điền vào báo giá mới."), card));

    warning_ = new QFrame(card);
    // The style sheet below selects the frame by this object name. Renaming one without the other
    // would lose the background, the border and the text colour.
    warning_->setObjectName(QStringLiteral("settings-identity-admin-only"));
    bind_theme_style(warning_, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Warning);
        return QStringLiteral("QFrame#settings-identity-admin-only { background: %1; border: 1px solid %2; "
                              "border-radius: 8px; } QFrame#settings-identity-admin-only QLabel { color: %3; }")
            .arg(c.background.css(), c.border.css(), c.text.css());
    });
    auto* wl = new QVBoxLayout(warning_);
    wl->setContentsMargins(12, 8, 12, 8);
    auto* w1 = new QLabel(QStringLiteral("Thông tin pháp lý & tài khoản thụ hưởng chỉ Admin được chỉnh sửa"), warning_);
    w1->setStyleSheet(QStringLiteral("font-weight: 600;"));
    wl->addWidget(w1);
    auto* w2 = new QLabel(QStringLiteral("Bạn vẫn có thể sửa Tiền tố mã chứng từ, Điều khoản, Cột động & Mẫu in (Pháp lý, "
                                         "Ngân hàng & Chính sách Biên/Công nợ chỉ Admin chỉnh sửa)"),
                          warning_);
    w2->setWordWrap(true);
    wl->addWidget(w2);
    l->addWidget(warning_);

    // Editable face.
    edit_face_ = new QWidget(card);
    edit_face_->setObjectName(QStringLiteral("company-identity-edit"));
    auto* el = new QVBoxLayout(edit_face_);
    el->setContentsMargins(0, 0, 0, 0);
    el->setSpacing(12);
    auto* grid_host = new QWidget(edit_face_);
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The pointer to member names the text in SettingsInputs that a row edits, and the view uses
    // it to find the matching input. A span of 2 lets a field take both columns of the grid.
    struct Field {
        const char* caption;
        std::string SettingsInputs::*field;
        int row, col, span;
    };
    for (const Field& f : {Field{"Tên công ty *", &SettingsInputs::company_name, 0, 0, 2},
                           Field{"Mã số thuế", &SettingsInputs::tax_code, 1, 0, 1},
                           Field{"Số điện thoại", &SettingsInputs::phone, 1, 1, 1},
                           Field{"Số FAX", &SettingsInputs::fax, 2, 0, 1},
                           Field{"Email", &SettingsInputs::email, 2, 1, 1},
                           Field{"Địa chỉ trụ sở", &SettingsInputs::address, 3, 0, 2}}) {
        // The widget comes from the view, keyed by the member pointer. render() looks it up with
        // the same key to enable or disable it, so no pointer to it is kept here.
        QLineEdit* input = view_.line_input(f.field);
        input->show();
        input->setMinimumWidth(170);
        const QString caption = qs(f.caption);
        // The trailing " *" in a caption is the mark for a required field. "Tên công ty *" gives
        // required = true and, with two characters chopped off, the caption "Tên công ty"; "Email"
        // passes unchanged.
        const bool required = caption.endsWith(QStringLiteral(" *"));
        grid->addWidget(required_label_input_field(required ? caption.chopped(2) : caption, required, input, grid_host),
                        f.row, f.col, 1, f.span);
    }
    el->addWidget(grid_host);

    // Logo block.
    auto* logo = new QWidget(edit_face_);
    auto* ll = new QHBoxLayout(logo);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(12);
    logo_preview_ = new QLabel(logo);
    logo_preview_->setObjectName(QStringLiteral("settings-logo-preview"));
    logo_preview_->setFixedSize(96, 96);
    logo_preview_->setAlignment(Qt::AlignCenter);
    logo_preview_->setWordWrap(true);
    ll->addWidget(logo_preview_);
    auto* logo_side = new QWidget(logo);
    auto* lsl = new QVBoxLayout(logo_side);
    lsl->setContentsMargins(0, 0, 0, 0);
    lsl->setSpacing(6);
    lsl->addWidget(label(QStringLiteral("Logo thương hiệu"), logo_side, 12, false));
    // Created empty; render() fills in the text. The same goes for the bank label and the caption
    // under the QR code.
    logo_label_ = label(QString(), logo_side);
    logo_label_->setObjectName(QStringLiteral("settings-logo-label"));
    lsl->addWidget(logo_label_);
    auto* logo_buttons = new QWidget(logo_side);
    auto* lbl = new QHBoxLayout(logo_buttons);
    lbl->setContentsMargins(0, 0, 0, 0);
    pick_logo_ = small_button(QStringLiteral("pick-logo"), QStringLiteral("Chọn logo..."), "outline", logo_buttons);
    clear_logo_ = small_button(QStringLiteral("clear-logo"), QStringLiteral("Gỡ"), "ghost", logo_buttons);
    lbl->addWidget(pick_logo_);
    lbl->addWidget(clear_logo_);
    lbl->addStretch(1);
    lsl->addWidget(logo_buttons);
    svg_note_ = label(QStringLiteral("Lưu ý: Logo SVG chỉ xuất trên PDF/xem trước, không chèn vào file Excel (hãy dùng "
                                     "PNG/JPG nếu cần logo trên Excel)."),
                      logo_side);
    svg_note_->setObjectName(QStringLiteral("settings-logo-svg-note"));
    // label() has already bound the muted colour. This later binding gives the note the warning
    // colour, at the same size of 12 px.
    bind_theme_style(svg_note_, [] {
        return QStringLiteral("font-size: 12px; color: %1;").arg(theme_tone_colors(BadgeTone::Warning).text.css());
    });
    lsl->addWidget(svg_note_);
    ll->addWidget(logo_side, 1);
    el->addWidget(logo);
    connect(pick_logo_, &QPushButton::clicked, this, [this] { on_pick_logo(); });
    connect(clear_logo_, &QPushButton::clicked, this, [this] { on_clear_logo(); });

    // Bank block.
    auto* bank = new QWidget(edit_face_);
    auto* bl = new QHBoxLayout(bank);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(16);
    auto* bank_left = new QWidget(bank);
    auto* bll = new QVBoxLayout(bank_left);
    bll->setContentsMargins(0, 0, 0, 0);
    bll->setSpacing(8);
    bll->addWidget(settings_section_header(QStringLiteral("Tài khoản ngân hàng thụ hưởng & Mã QR thanh toán"),
                                           QStringLiteral("Tự động tạo mã VietQR chuẩn NAPAS 247 in trên PDF & Excel"),
                                           bank_left));
    bll->addWidget(label(QStringLiteral("Ngân hàng thụ hưởng (VietQR)"), bank_left, 12, false));
    auto* bank_row = new QWidget(bank_left);
    auto* brl = new QHBoxLayout(bank_row);
    brl->setContentsMargins(0, 0, 0, 0);
    bank_label_ = label(QString(), bank_row, 13, false);
    bank_label_->setObjectName(QStringLiteral("settings-bank-label"));
    brl->addWidget(bank_label_, 1);
    pick_bank_ = small_button(QStringLiteral("pick-vietqr-bank"), QStringLiteral("Chọn ngân hàng..."), "outline", bank_row);
    clear_bank_ = small_button(QStringLiteral("clear-vietqr-bank"), QStringLiteral("Xóa"), "ghost", bank_row);
    brl->addWidget(pick_bank_);
    brl->addWidget(clear_bank_);
    bll->addWidget(bank_row);
    for (auto [caption, field] : {std::pair{"Số tài khoản", &SettingsInputs::bank_account_no},
                                  std::pair{"Chủ tài khoản", &SettingsInputs::bank_account_holder},
                                  std::pair{"Chi nhánh / Ghi chú thêm", &SettingsInputs::bank_account}}) {
        QLineEdit* input = view_.line_input(field);
        input->show();
        bll->addWidget(required_label_input_field(qs(caption), false, input, bank_left));
    }
    bl->addWidget(bank_left, 1);
    auto* qr = new QWidget(bank);
    // The column is wider than the 132 px box, which leaves 16 px on each side and gives the
    // caption below more room before it wraps.
    qr->setFixedWidth(164);
    auto* ql = new QVBoxLayout(qr);
    ql->setContentsMargins(0, 0, 0, 0);
    qr_box_ = new QLabel(qr);
    qr_box_->setObjectName(QStringLiteral("settings-qr-preview"));
    qr_box_->setFixedSize(132, 132);
    qr_box_->setAlignment(Qt::AlignCenter);
    qr_box_->setWordWrap(true);
    ql->addWidget(qr_box_, 0, Qt::AlignHCenter);
    qr_caption_ = label(QString(), qr, 11);
    qr_caption_->setObjectName(QStringLiteral("settings-qr-caption"));
    qr_caption_->setAlignment(Qt::AlignHCenter);
    ql->addWidget(qr_caption_);
    ql->addStretch(1);
    bl->addWidget(qr, 0);
    el->addWidget(bank);
    connect(pick_bank_, &QPushButton::clicked, this, [this] { open_bank_picker(); });
    connect(clear_bank_, &QPushButton::clicked, this, [this] { on_clear_vietqr_bank(); });
    l->addWidget(edit_face_);

    // Read-only face.
    read_face_ = new QWidget(card);
    read_face_->setObjectName(QStringLiteral("company-identity-readonly"));
    auto* rl = new QVBoxLayout(read_face_);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    // Each call passes the address of a member pointer, which the helper points at the value label
    // it creates. render() writes through those members later, so a row dropped here must be
    // dropped there too.
    auto row = [&](const char* caption, const char* id, QLabel** value) {
        rl->addWidget(settings_summary_row_wide(qs(caption), QString::fromLatin1(id), value, read_face_));
    };
    row("Tên công ty", "company-ro-name", &ro_name_);
    row("Mã số thuế", "company-ro-tax-code", &ro_tax_);
    row("Điện thoại · Email", "company-ro-contact", &ro_contact_);
    row("Địa chỉ trụ sở", "company-ro-address", &ro_address_);
    row("Logo thương hiệu", "company-ro-logo", &ro_logo_);
    row("Ngân hàng VietQR", "company-ro-bank", &ro_bank_);
    row("Số tài khoản", "company-ro-account-no", &ro_account_no_);
    row("Chủ tài khoản", "company-ro-holder", &ro_holder_);
    l->addWidget(read_face_);

    // Both faces: prefixes, the quotation QR option and the terms.
    l->addWidget(label(QStringLiteral("Tiền tố đánh mã chứng từ (BG · SO · PO · DN · RMA)"), card, 12, false));
    // The prefixes, the QR option and the terms are children of the card and not of a face. They
    // stay visible to users who may not edit the identity and have their own permission in
    // render().
    auto* prefixes = new QWidget(card);
    auto* pl = new QHBoxLayout(prefixes);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(8);
    for (auto [caption, field] : {std::pair{"Tiền tố BG", &SettingsInputs::quote_prefix},
                                  std::pair{"Tiền tố SO", &SettingsInputs::so_prefix},
                                  std::pair{"Tiền tố PO", &SettingsInputs::po_prefix},
                                  std::pair{"Tiền tố DN", &SettingsInputs::dn_prefix},
                                  std::pair{"Tiền tố RMA", &SettingsInputs::rma_prefix}}) {
        QLineEdit* input = view_.line_input(field);
        input->show();
        input->setFixedWidth(110);
        pl->addWidget(labeled_input_block(qs(caption), input, prefixes));
    }
    pl->addStretch(1);
    l->addWidget(prefixes);
    qr_amount_ = new QCheckBox(QStringLiteral("Nhúng sẵn tổng tiền báo giá vào mã VietQR (mặc định tắt = QR tĩnh)"), card);
    qr_amount_->setObjectName(QStringLiteral("quote-qr-include-amount"));
    // Only the user's clicks: the screen's own redraws set the box quietly.
    connect(qr_amount_, &QCheckBox::clicked, this, [this](bool on) { on_toggle_quote_qr_include_amount(on); });
    l->addWidget(qr_amount_);
    // Like the line inputs, the terms editor belongs to the view and is only placed here.
    QPlainTextEdit* terms = view_.default_terms_input();
    terms->show();
    terms->setMinimumHeight(90);
    l->addWidget(label(QStringLiteral("Điều khoản & ghi chú mặc định"), card, 12, false));
    l->addWidget(label(QStringLiteral("Áp dụng cho mọi báo giá tạo mới"), card, 11));
    l->addWidget(terms);

    // The constructor does not render by itself: texts, visibility and enabled states are set when
    // the view next runs its hooks. The hook captures a bare this, so the section has to live as
    // long as the view can call it.
    view_.add_render_hook([this] { render(); });
}

// The common test at the start of the logo and bank handlers. Code that runs after a dialog has to
// ask again, because the answer may have changed while it was open.
bool CompanyProfileSection::may_edit_identity() const {
    return !view_.model().busy && view_.model().permissions().edit_company_identity;
}

// Runs on each redraw of the view, so it must give the same result when repeated and must not mark
// the settings dirty.
void CompanyProfileSection::render() {
    const SettingsModel& m = view_.model();
    const SettingsPermissions perms = m.permissions();
    const bool identity = perms.edit_company_identity;
    const bool busy = m.busy;
    warning_->setVisible(!identity);
    edit_face_->setVisible(identity);
    read_face_->setVisible(!identity);

    // These fields follow the identity permission and are locked while work is running. The state
    // is set even when the editable face is hidden, so it is right as soon as that face returns.
    for (auto field : {&SettingsInputs::company_name, &SettingsInputs::tax_code, &SettingsInputs::phone,
                       &SettingsInputs::fax, &SettingsInputs::email, &SettingsInputs::address,
                       &SettingsInputs::bank_account_no, &SettingsInputs::bank_account_holder,
                       &SettingsInputs::bank_account})
        view_.line_input(field)->setEnabled(identity && !busy);
    // A separate permission from the identity one: a user who sees the read-only face can still
    // edit the prefixes, the terms and the QR option if this one is granted.
    const bool format = perms.edit_document_format && !busy;
    for (auto field : {&SettingsInputs::quote_prefix, &SettingsInputs::so_prefix, &SettingsInputs::po_prefix,
                       &SettingsInputs::dn_prefix, &SettingsInputs::rma_prefix})
        view_.line_input(field)->setEnabled(format);
    view_.default_terms_input()->setEnabled(format);
    qr_amount_->setEnabled(format);
    // setChecked() emits toggled but not clicked, and the handler is connected to clicked. A
    // redraw therefore cannot come back as a change by the user.
    qr_amount_->setChecked(m.quote_qr_include_amount);

    // Logo.
    if (m.logo_path != preview_path_ || m.logo_file_found != preview_found_) {
        preview_path_ = m.logo_path;
        preview_found_ = m.logo_file_found;
        preview_ = m.logo_file_found ? load_logo_preview(m.logo_path) : std::nullopt;
    }
    if (preview_) {
        // Scaling to 92 inside the 96 px box leaves 2 px on each side, so the 1 px border stays
        // visible. The proportions are kept: a 460 x 230 picture becomes 92 x 46.
        logo_preview_->setPixmap(QPixmap::fromImage(preview_->scaled(92, 92, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        logo_preview_->setPixmap(QPixmap());
        const bool none = m.logo_path.empty();
        const bool missing = !none && !m.logo_file_found;
        // Three cases without a picture: no path asks for a logo, a path without a file says it is
        // missing, and a file that is there but gave no picture leaves the box without text.
        logo_preview_->setText(none      ? QStringLiteral("Chưa có logo\nPNG · JPG · SVG")
                               : missing ? QStringLiteral("Không tìm thấy tệp logo\nChọn lại tệp trên máy này")
                                         : QString());
    }
    // This style is not bound to the theme. It is composed anew in each render, which is how the
    // box picks up the current colours.
    logo_preview_->setStyleSheet(QStringLiteral("background: %1; border: 1px dashed %2; border-radius: 8px; font-size: "
                                                "11px; color: %3;")
                                     .arg(current_theme().muted.css(), current_theme().border.css(),
                                          current_theme().muted_foreground.css()));
    // Kept in a variable because the read-only face shows the same text further down; bank_text is
    // kept for the same reason.
    const QString logo_text = logo_label_text(m.logo_path);
    logo_label_->setText(logo_text);
    pick_logo_->setEnabled(!busy);
    clear_logo_->setVisible(!m.logo_path.empty());
    clear_logo_->setEnabled(!busy);
    // The note about Excel appears as long as the chosen path is an SVG, not just right after the
    // choice.
    svg_note_->setVisible(is_svg_path(m.logo_path));

    // Bank.
    const QString bank_text = bank_label_text(m.bank_bin);
    bank_label_->setText(bank_text);
    pick_bank_->setEnabled(!busy);
    clear_bank_->setVisible(!trim_text(m.bank_bin).empty());
    clear_bank_->setEnabled(!busy);
    // The code is not generated here. The view holds it, and refresh_settings_bank_qr_preview()
    // has to run before a render for a new bank to show.
    const auto& image = view_.bank_qr_image();
    qr_box_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px; color: %3; "
                                          "font-size: 11px;")
                               .arg(qr_box_background(image.has_value(), current_theme().muted.to_qcolor()).name(),
                                    current_theme().border.css(), current_theme().muted_foreground.css()));
    if (image) {
        show_qr_code(qr_box_, *image, 132);
        // A long payload asks for a larger code to stay readable; the preview
        // shows it in its own box, which keeps the bank block as it stands.
        if (qr_box_->width() > 132) {
            // The pixmap is copied before the box is resized and given a new one. Scaled to 120 in
            // a box of 132, the code keeps a margin of 6 px on each side.
            const QPixmap code = qr_box_->pixmap();
            qr_box_->setFixedSize(132, 132);
            qr_box_->setPixmap(code.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    } else {
        // Puts the box back to its normal size and removes the previous code, so that no old QR
        // code stays on screen after the data behind it is gone.
        qr_box_->setFixedSize(132, 132);
        qr_box_->setPixmap(QPixmap());
        // Without a code the text depends on whether the account field can be read: if so, the
        // user is asked for a number, otherwise told that only digits are allowed.
        qr_box_->setText(read_bank_account_field(m.inputs.bank_account_no, "Số tài khoản")
                             ? QStringLiteral("Nhập STK để xem mã QR")
                             : QString::fromUtf8(kBankAccountDigitsOnlyMessage));
    }
    qr_caption_->setText(bank_qr_caption(m.bank_bin, m.inputs.bank_account_no, m.quote_qr_include_amount));

    // The read-only labels are filled only while that face is visible. When the permission is
    // withdrawn, the render that reveals the face also fills it, so no old values show.
    if (!identity) {
        ro_name_->setText(text_or_dash(qs(m.inputs.company_name)));
        ro_tax_->setText(text_or_dash(qs(m.inputs.tax_code)));
        // Each half gets its own dash, so a company with an email but no phone still shows two
        // parts around the dot.
        ro_contact_->setText(QStringLiteral("%1 · %2").arg(text_or_dash(qs(m.inputs.phone)),
                                                          text_or_dash(qs(m.inputs.email))));
        ro_address_->setText(text_or_dash(qs(m.inputs.address)));
        ro_logo_->setText(logo_text);
        ro_bank_->setText(bank_text);
        ro_account_no_->setText(text_or_dash(qs(m.inputs.bank_account_no)));
        ro_holder_->setText(text_or_dash(qs(m.inputs.bank_account_holder)));
    }
}

void CompanyProfileSection::on_pick_logo() {
    if (!may_edit_identity()) return;
    // Remembered so that a change of storage mode while the dialog is open can be noticed
    // afterwards.
    const std::uint8_t mode = view_.model().storage_mode;
    // The local shared_ptr keeps the chooser alive for the whole nested event loop, even if
    // another one is installed in the meantime.
    std::shared_ptr<FileChooser> chooser = file_chooser();
    const auto path = chooser->choose_open_path(
        view_.window(), FileDialogRequest{QStringLiteral("Chọn logo công ty"), QString(),
                                          QStringLiteral("Hình ảnh (*.png *.jpg *.jpeg *.svg)")});
    if (!path) return;
    // The dialog kept the event loop running: anything may have changed.
    SettingsModel& m = view_.model();
    // If work has begun, the mode has changed or the permission is gone, the choice is dropped
    // silently and the model stays as it was.
    if (m.busy || m.storage_mode != mode || !m.permissions().edit_company_identity) return;
    std::error_code ec;
    m.logo_path = path->string();
    // The overload with an error code does not throw, and an error counts as not found. render()
    // then shows the missing-file text instead of trying to load the picture.
    m.logo_file_found = fs::exists(*path, ec) && !ec;
    // Marked dirty before the redraw, so that the redraw already sees the unsaved change.
    view_.mark_settings_dirty();
    view_.render();
    const QString name = display_name(m.logo_path);
    // An SVG is accepted like any other logo. Only the notification differs, as it has to mention
    // the limit for Excel.
    if (is_svg_path(m.logo_path))
        push_warning_toast(view_.window(),
                           QStringLiteral("Đã chọn logo SVG \"%1\". Lưu ý: SVG hiển thị tốt trên PDF nhưng không chèn "
                                          "được vào Excel (dùng PNG/JPG nếu cần trên Excel).")
                               .arg(name));
    else
        push_info_toast(view_.window(),
                        QStringLiteral("Đã chọn logo \"%1\". Nhấn \"Lưu cài đặt\" để áp dụng.").arg(name));
}

void CompanyProfileSection::on_clear_logo() {
    SettingsModel& m = view_.model();
    // With no logo set there is nothing to remove, and returning here keeps the settings from
    // being marked dirty without a change.
    if (!may_edit_identity() || m.logo_path.empty()) return;
    m.logo_path.clear();
    // Path and flag are changed together, because render() compares both with its remembered
    // values to decide that the old preview must go.
    m.logo_file_found = false;
    view_.mark_settings_dirty();
    view_.render();
    push_info_toast_static(view_.window(), "Đã gỡ logo. Nhấn \"Lưu cài đặt\" để áp dụng.");
}

void CompanyProfileSection::on_clear_vietqr_bank() {
    SettingsModel& m = view_.model();
    if (!may_edit_identity() || m.bank_bin.empty()) return;
    m.bank_bin.clear();
    // Must come after the BIN is cleared and before render(): it brings the view's QR image into
    // line with the model, and render() only draws the image it finds there.
    view_.refresh_settings_bank_qr_preview();
    view_.mark_settings_dirty();
    view_.render();
    push_info_toast_static(view_.window(), "Đã bỏ chọn ngân hàng VietQR. Nhấn \"Lưu cài đặt\" để áp dụng.");
}

void CompanyProfileSection::on_toggle_quote_qr_include_amount(bool checked) {
    SettingsModel& m = view_.model();
    // The click has already flipped the box on screen. Rendering without a change to the model
    // sets it back to the stored value, so the refusal is visible.
    if (m.busy || !m.permissions().edit_document_format) {
        view_.render();
        return;
    }
    m.quote_qr_include_amount = checked;
    view_.mark_settings_dirty();
    view_.render();
}

void CompanyProfileSection::open_bank_picker() {
    if (!may_edit_identity()) return;
    // The list is captured by value in the three callbacks below. They all use the same copy, so
    // an index means the same bank in each of them.
    const auto banks = vietqr_banks();
    // The callbacks may run after this function has returned. They hold a guarded pointer to the
    // view instead of this, and test it before use.
    QPointer<SettingsView> view(&view_);
    PickerOptions options;
    options.dialog_id = QStringLiteral("bank-picker-dialog");
    options.title = QStringLiteral("Chọn ngân hàng VietQR (%1 ngân hàng)").arg(QString::fromStdString(format_count(banks.size())));
    options.placeholder = QStringLiteral("Tìm ngân hàng (vd: VCB, Techcombank, MB, ACB, 970436...)");
    options.count_format = QStringLiteral("%1 ngân hàng phù hợp.");
    options.empty_text = QStringLiteral("Không tìm thấy ngân hàng phù hợp.");
    options.noun = QStringLiteral("ngân hàng");
    options.note = QStringLiteral("Mã BIN NAPAS 247 dùng để tạo mã QR VietQR chuẩn trên báo giá PDF & Excel.");
    options.close_id = QStringLiteral("bank-picker-close");
    options.row_prefix = QStringLiteral("vietqr-bank");
    options.matches = [banks](const std::string& query) {
        std::vector<std::size_t> out;
        // Each search starts one past the last hit. With matches at 2 and 5 it is called with 0, 3
        // and 6, and the third call finds nothing and ends the loop with {2, 5}.
        for (auto i = next_bank_matching_query(banks, query, 0); i; i = next_bank_matching_query(banks, query, *i + 1))
            out.push_back(*i);
        return out;
    };
    // The index refers to the full bank list and not to a position among the matches, so no
    // translation is needed after filtering.
    options.row = [banks, view](std::size_t i) {
        const VietQrBank& b = banks[i];
        PickerRow row;
        row.main = qs(b.short_name);
        row.sub = qs(b.full_name);
        row.trailing = qs(fmt::format("BIN {}", b.bin));
        // Compared with the model when the row is built, so the mark follows the bank chosen at
        // that moment. If the view is gone, no row is marked.
        row.current = view && view->model().bank_bin == b.bin;
        return row;
    };
    options.on_pick = [banks, view](std::size_t i) {
        if (!view) return;
        SettingsModel& m = view->model();
        // The test at the top of open_bank_picker() was made before the dialog opened. The state
        // may have changed since, and then the pick has no effect.
        if (m.busy || !m.permissions().edit_company_identity) return;
        const VietQrBank& b = banks[i];
        // Picking the bank that is already set changes nothing and does not mark the settings
        // dirty, but the notification still confirms the choice. For a new bank the QR image is
        // refreshed before the redraw that shows it.
        if (m.bank_bin != b.bin) {
            m.bank_bin = std::string(b.bin);
            view->refresh_settings_bank_qr_preview();
            view->mark_settings_dirty();
            view->render();
        }
        push_info_toast(view->window(),
                        QStringLiteral("Đã chọn ngân hàng %1. Nhấn \"Lưu cài đặt\" để áp dụng.").arg(qs(b.short_name)));
    };
    // The options are moved away and must not be used after this call.
    open_picker_dialog(view_.window(), std::move(options));
}

}  // namespace zarem::ui::settings
