/*
 * Builds two settings cards, one for the look of exported documents with a sample page and one for
 * the sales limits, and redraws both from the model that SettingsView holds. Each constructor lays
 * out its widgets once, places text boxes borrowed from the view, and registers render() as a
 * hook. Click handlers check busy state and permission again, change a box or a model field, mark
 * the settings dirty and ask the view to render. The free functions turn typed text into display
 * text, and still give a usable line when the text is blank or refused. The font source is
 * process-wide state behind a mutex, and the format card reads it once, when it is built.
 */
#include "ui/settings/sections_format.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <mutex>

#include "models/money.h"
#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/settings/accent_colors.h"
#include "ui/settings/sections_company.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_inputs.h"
#include "ui/settings/settings_picker.h"
#include "ui/settings/settings_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/numbers.h"
#include "utils/counts.h"

namespace zarem::ui::settings {
namespace {

// The size is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// fromRgb() ignores the top byte and gives an opaque colour, so 0x475569 needs no alpha and comes
// out as "#475569".
QString rgb_css(std::uint32_t rgb) { return QColor::fromRgb(rgb).name(); }

// The style is a function, not a finished string: it reads current_theme() when it runs, so
// colours are not frozen at the moment the label is built.
QLabel* text(const QString& t, QWidget* parent, int px = 12, bool muted = true) {
    auto* l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    bind_theme_style(l, [px, muted] {
        const Theme& th = current_theme();
        return QStringLiteral("font-size: %1px; color: %2;").arg(px).arg((muted ? th.muted_foreground : th.foreground).css());
    });
    return l;
}

QPushButton* small_button(const QString& id, const QString& label, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(label), parent);
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    return b;
}

// A paper label: fixed colours, whatever the theme.
QLabel* paper(const QString& t, QWidget* parent, std::uint32_t rgb, int px, bool bold = false,
             bool echoes_typing = false) {
    // A line that echoes what is typed is cut with "…" at the page's width
    // (the whole text in its tooltip): it never widens the page past the window.
    QLabel* l = echoes_typing ? new ElidedLabel(t, parent) : new QLabel(t, parent);
    // Company names and prefixes are typed by the user; as plain text a "<b>" shows as typed
    // instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; %3 background: transparent;")
                         .arg(rgb_css(rgb))
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight: 700;") : QString()));
    return l;
}

// Guards g_font_source, which set_font_source() writes and installed_font_names() copies.
std::mutex g_font_mutex;
// While this is empty, the font list comes from QFontDatabase.
FontSource g_font_source;

// A threshold as the reader sees it: "12,5", at most two decimals.
std::string percent_figure(double v) { return format_quantity(v > 0 ? v : 0.0); }

}  // namespace

// Has to run before a DocumentFormatSection is built to affect it, since that section copies the
// list in its constructor. An empty source switches back to the fonts of the system.
void set_font_source(FontSource source) {
    std::lock_guard lock(g_font_mutex);
    g_font_source = std::move(source);
}

// Gives the family names sorted and without exact duplicates, from the installed source if there
// is one, else from Qt.
std::vector<std::string> installed_font_names() {
    FontSource source;
    {
        // The source is copied under the lock and called after it is released, so a slow source
        // holds nobody up and one that calls set_font_source() does not deadlock.
        std::lock_guard lock(g_font_mutex);
        source = g_font_source;
    }
    std::vector<std::string> names;
    if (source) {
        names = source();
    } else {
        for (const QString& f : QFontDatabase::families()) names.push_back(f.toStdString());
    }
    // unique() only drops neighbours that are equal, so the sort must come first: {"B", "A", "B"}
    // becomes {"A", "B", "B"} and then {"A", "B"}. The comparison is by bytes, so names that
    // differ only in case both stay.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Gives an index into names, or nothing when no further name matches. Callers continue with the
// last hit plus one, so start may equal names.size() after a hit on the last name.
std::optional<std::size_t> next_font_matching_query(const std::vector<std::string>& names,
                                                    std::string_view lower_query, std::size_t start) {
    return next_text_matching_query(names, lower_query, start);
}

// Takes the first two exported columns in their stored order: with A hidden and B, C, D visible it
// gives {B, C}. The limit of two matches the pairs of spare cells that the preview table builds.
std::vector<std::string> preview_custom_column_labels(const std::vector<ColumnDef>& columns) {
    std::vector<std::string> out;
    for (const ColumnDef& c : columns) {
        if (!c.visible_in_export) continue;
        out.push_back(c.label);
        if (out.size() == 2) break;
    }
    return out;
}

// Joins the filled-in fields in a fixed order and leaves out those that are blank after trimming:
// tax code "123" and fax "45" alone give "MST: 123  ·  Fax: 45". With nothing filled in, a sample
// text takes the place of the line.
std::string preview_contact_line(std::string_view tax_code, std::string_view phone, std::string_view fax,
                                 std::string_view email) {
    std::vector<std::string> parts;
    auto add = [&](const char* label, std::string_view v) {
        if (std::string t = trim_text(v); !t.empty()) parts.push_back(fmt::format("{}: {}", label, t));
    };
    add("MST", tax_code);
    add("ĐT", phone);
    add("Fax", fax);
    add("Email", email);
    if (parts.empty()) return "MST / Điện thoại / Email doanh nghiệp";
    return fmt::format("{}", fmt::join(parts, "  ·  "));
}

// Works on the raw text of the boxes and gives a full line even when some of it does not parse. A
// refused margin or discount counts as 0 and reads as no limit, refused hours read as 72 and a
// refused tolerance as 50000, while first_error carries the reason.
PolicySummary sales_policy_summary(std::string_view margin, std::string_view discount, std::string_view hours,
                                   std::string_view credit_mode, std::string_view tolerance) {
    PolicySummary out;
    auto m = parse_percent_input(margin, kMinMarginLabel);
    auto d = parse_percent_input(discount, kMaxDiscountLabel);
    auto h = parse_reservation_hours_input(hours);
    auto t = parse_bank_fee_tolerance_input(tolerance);
    const double mv = m.value_or(0), dv = d.value_or(0);
    // The mode is compared after credit_control_mode_from_text(), as SalesPolicySection::render()
    // does, so this line and the two mode buttons agree.
    const bool strict = credit_control_mode_from_text(credit_mode) == "strict";
    out.line = fmt::format(
        "Ngưỡng áp dụng: Biên LN tối thiểu {}  ·  Trần CK Sales {}  ·  Giữ kho {}h  ·  Công nợ/Cọc: {}  ·  Dung sai phí "
        "NH: {} đ",
        mv > 0 ? fmt::format("≥ {}%", percent_figure(mv)) : std::string("Không ép"),
        dv > 0 ? fmt::format("≤ {}%", percent_figure(dv)) : std::string("Không giới hạn"), h.value_or(72),
        strict ? "Chặt (Chặn cứng)" : "Mềm (Áp dụng Xuất kho DN — PO vẫn kiểm tra đặt cọc chặt)",
        format_thousands_dot(t.value_or(50000)));
    // One message at a time, in the order margin, discount, hours, tolerance. Once the first is
    // corrected, the next one shows.
    if (!m) out.first_error = m.error().message;
    else if (!d) out.first_error = d.error().message;
    else if (!h) out.first_error = h.error().message;
    else if (!t) out.first_error = t.error().message;
    return out;
}

// ---------------------------------------------------------------------------
// Document format

DocumentFormatSection::DocumentFormatSection(SettingsView& view, QWidget* parent)
    : QWidget(parent), view_(view), fonts_(installed_font_names()) {
    // fonts_ was filled in the initialiser list. The count in the caption and the picker both use
    // that copy, so a font installed later appears only when the section is built again.
    setObjectName(QStringLiteral("settings-format-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = settings_card(QStringLiteral("settings-format-card"), this);
    outer->addWidget(card);
    // The cast relies on settings_card() giving its card a QVBoxLayout. If that layout type
    // changes, this line and its twin in SalesPolicySection must change too.
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(settings_section_header(
        QStringLiteral("Định dạng chứng từ xuất (PDF & Excel)"),
        QStringLiteral("Màu nhận diện thương hiệu và kiểu chữ áp dụng đồng bộ cho bản in PDF A4, bảng tính Excel và tệp "
                       "HĐĐT."),
        card));

    l->addWidget(text(QStringLiteral("Màu chủ đạo tiêu đề & bảng biểu"), card, 12, false));
    // Labels created with an empty text get their content in render().
    accent_name_ = text(QString(), card);
    accent_name_->setObjectName(QStringLiteral("settings-accent-name"));
    l->addWidget(accent_name_);
    auto* sw = new QWidget(card);
    auto* swl = new QHBoxLayout(sw);
    swl->setContentsMargins(0, 0, 0, 0);
    swl->setSpacing(6);
    // The index i ties together the palette entry, the object name, the click argument and the
    // place in swatches_. render() uses the same index for kAccentSwatches and swatches_, so both
    // must keep the same order and length.
    for (std::size_t i = 0; i < kAccentSwatches.size(); ++i) {
        auto* b = new QPushButton(sw);
        b->setObjectName(QStringLiteral("accent-swatch-%1").arg(i));
        b->setFixedSize(30, 30);
        b->setToolTip(qs(kAccentSwatches[i].name));
        // The swatches get a style sheet with fixed colours and no disabled look, so render()
        // fades them through this effect instead. The button owns the effect, and render() casts
        // graphicsEffect() back to this exact type, so it must not be swapped for another kind.
        b->setGraphicsEffect(new QGraphicsOpacityEffect(b));
        connect(b, &QPushButton::clicked, this, [this, i] { on_pick_accent_swatch(i); });
        swatches_.push_back(b);
        swl->addWidget(b);
    }
    swl->addStretch(1);
    l->addWidget(sw);
    auto* in_row = new QWidget(card);
    auto* irl = new QHBoxLayout(in_row);
    irl->setContentsMargins(0, 0, 0, 0);
    chip_ = new QLabel(QStringLiteral("#"), in_row);
    chip_->setObjectName(QStringLiteral("settings-accent-chip"));
    chip_->setFixedSize(30, 30);
    chip_->setAlignment(Qt::AlignCenter);
    irl->addWidget(chip_);
    // The box comes from the view, addressed by the model field it edits; adding it to the layout
    // moves it into this row. render() and the colour handlers reach it again through the same
    // member pointer, so no copy is kept here.
    QLineEdit* accent = view_.line_input(&SettingsInputs::accent_color);
    accent->show();
    accent->setMaximumWidth(160);
    irl->addWidget(accent);
    reset_color_ = small_button(QStringLiteral("reset-accent-color"), QStringLiteral("Màu mặc định"), "ghost", in_row);
    connect(reset_color_, &QPushButton::clicked, this, [this] { on_reset_accent_color(); });
    irl->addWidget(reset_color_);
    irl->addStretch(1);
    l->addWidget(in_row);
    invalid_ = new QLabel(QStringLiteral("Mã màu hex không hợp lệ (cần dạng #RRGGBB, vd: #0f172a) — xem trước đang tạm "
                                         "dùng màu mặc định."),
                          card);
    invalid_->setObjectName(QStringLiteral("settings-accent-invalid"));
    invalid_->setWordWrap(true);
    bind_theme_style(invalid_, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Danger);
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: "
                              "4px 8px; font-size: 12px; }")
            .arg(c.text.css(), c.background.css(), c.border.css());
    });
    l->addWidget(invalid_);
    // Shown from the first key of a code that is not one yet: its room is kept.
    keep_room_for_two_lines(invalid_);

    font_caption_ = text(QString(), card, 12, false);
    font_caption_->setObjectName(QStringLiteral("settings-font-caption"));
    l->addWidget(font_caption_);
    auto* font_row = new QWidget(card);
    auto* frl = new QHBoxLayout(font_row);
    frl->setContentsMargins(0, 0, 0, 0);
    font_current_ = text(QString(), font_row, 14, false);
    font_current_->setObjectName(QStringLiteral("settings-font-current"));
    frl->addWidget(font_current_, 1);
    pick_font_ = small_button(QStringLiteral("pick-sys-font"), QStringLiteral("Chọn font hệ thống..."), "outline", font_row);
    reset_font_ = small_button(QStringLiteral("reset-sys-font"), QStringLiteral("Mặc định"), "ghost", font_row);
    connect(pick_font_, &QPushButton::clicked, this, [this] { open_font_picker(); });
    connect(reset_font_, &QPushButton::clicked, this, [this] { on_reset_export_font(); });
    frl->addWidget(pick_font_);
    frl->addWidget(reset_font_);
    l->addWidget(font_row);

    l->addWidget(text(QStringLiteral("Xem trước đầu trang báo giá (giấy trắng A4)"), card, 12, false));
    preview_caption_ = text(QString(), card);
    preview_caption_->setObjectName(QStringLiteral("settings-preview-caption"));
    l->addWidget(preview_caption_);
    page_ = new QFrame(card);
    page_->setObjectName(QStringLiteral("settings-a4-preview"));
    // The selector by object name keeps the white background and the border on the page itself; a
    // bare rule would be passed on to every widget inside it.
    page_->setStyleSheet(QStringLiteral("QFrame#settings-a4-preview { background: #ffffff; border: 1px solid #e2e8f0; "
                                        "border-radius: 6px; }"));
    auto* pl = new QVBoxLayout(page_);
    pl->setContentsMargins(18, 14, 18, 14);
    pl->setSpacing(6);
    auto* head = new QWidget(page_);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    logo_ = new QLabel(head);
    logo_->setObjectName(QStringLiteral("preview-logo"));
    logo_->setFixedSize(34, 34);
    // Stays hidden until render() has loaded a picture, so a profile without a logo leaves no gap
    // beside the company name.
    logo_->hide();
    hl->addWidget(logo_);
    auto* names = new QWidget(head);
    auto* nl = new QVBoxLayout(names);
    nl->setContentsMargins(0, 0, 0, 0);
    nl->setSpacing(2);
    // render() casts company_, contact_ and number_ to ElidedLabel without a check. This one is
    // created as such directly, the other two through the last argument of paper(), which must
    // stay true for them.
    company_ = new ElidedLabel(QString(), names);
    company_->setObjectName(QStringLiteral("preview-company-name"));
    contact_ = paper(QString(), names, 0x475569, 11, false, true);
    contact_->setObjectName(QStringLiteral("preview-contact-line"));
    nl->addWidget(company_);
    nl->addWidget(contact_);
    hl->addWidget(names, 1);
    pl->addWidget(head);
    rule_ = new QFrame(page_);
    rule_->setFixedHeight(2);
    pl->addWidget(rule_);
    title_ = new QLabel(QStringLiteral("BẢNG BÁO GIÁ"), page_);
    title_->setObjectName(QStringLiteral("preview-title"));
    pl->addWidget(title_);
    number_ = paper(QString(), page_, 0x64748B, 11, false, true);
    number_->setObjectName(QStringLiteral("preview-number-line"));
    pl->addWidget(number_);
    header_row_ = new QWidget(page_);
    header_row_->setObjectName(QStringLiteral("preview-header-row"));
    auto* hrl = new QHBoxLayout(header_row_);
    hrl->setContentsMargins(6, 4, 6, 4);
    body_row_ = new QWidget(page_);
    body_row_->setObjectName(QStringLiteral("preview-body-row"));
    body_row_->setStyleSheet(QStringLiteral("QWidget#preview-body-row { background: #f8fafc; }"));
    auto* brl = new QHBoxLayout(body_row_);
    brl->setContentsMargins(6, 4, 6, 4);
    // A width above 0 fixes the cell and gives it no stretch; 0 lets it take whatever is left.
    // Header and body cells of one column must get the same width, or the two rows no longer line
    // up. Only the item name column uses 0; the others add up to 26 + 62 + 2 × 72 + 36 + 80 = 348
    // pixels when both custom columns show.
    auto cell = [&](QHBoxLayout* row, QWidget* parent, const QString& t, int width, std::uint32_t rgb, bool header) {
        QLabel* c = paper(t, parent, rgb, 11, header);
        if (width > 0) c->setFixedWidth(width);
        row->addWidget(c, width > 0 ? 0 : 1);
        return c;
    };
    header_cells_.push_back(cell(hrl, header_row_, QStringLiteral("STT"), 26, 0x0F172A, true));
    header_cells_.push_back(cell(hrl, header_row_, QStringLiteral("Mã SKU"), 62, 0x0F172A, true));
    header_cells_.push_back(cell(hrl, header_row_, QStringLiteral("Tên hàng hóa / Dịch vụ"), 0, 0x0F172A, true));
    body_cells_.push_back(cell(brl, body_row_, QStringLiteral("1"), 26, 0x1E293B, false));
    body_cells_.push_back(cell(brl, body_row_, QStringLiteral("SKU-001"), 62, 0x64748B, false));
    body_cells_.push_back(cell(brl, body_row_, QStringLiteral("Hạng mục mẫu trên bản in"), 0, 0x1E293B, false));
    // The position of this loop sets the column order: the custom columns sit after the item name
    // and before the quantity. Header and body cells are pushed in pairs, so one index addresses
    // both, and the count has to match the limit in preview_custom_column_labels().
    for (int i = 0; i < 2; ++i) {
        QLabel* h = cell(hrl, header_row_, QString(), 72, 0x0F172A, true);
        h->setObjectName(QStringLiteral("preview-custom-header-%1").arg(i));
        custom_header_.push_back(h);
        custom_body_.push_back(cell(brl, body_row_, QStringLiteral("—"), 72, 0x64748B, false));
    }
    header_cells_.push_back(cell(hrl, header_row_, QStringLiteral("SL"), 36, 0x0F172A, true));
    header_cells_.push_back(cell(hrl, header_row_, QStringLiteral("Thành tiền"), 80, 0x0F172A, true));
    body_cells_.push_back(cell(brl, body_row_, QStringLiteral("01"), 36, 0x1E293B, false));
    body_cells_.push_back(cell(brl, body_row_, QStringLiteral("—"), 80, 0x1E293B, false));
    pl->addWidget(header_row_);
    pl->addWidget(body_row_);
    l->addWidget(page_);
    // The hook keeps a plain pointer to this section, so the section has to live for as long as
    // the view may run its hooks.
    view_.add_render_hook([this] { render(); });
}

// True while the model is busy, even for a user with the permission. render() uses it to disable
// the controls, and the handlers ask again because the state may have changed since the last
// render.
bool DocumentFormatSection::read_only() const {
    return view_.model().busy || !view_.model().permissions().edit_document_format;
}

// Redraws the card and the sample page from the model alone. It does not write to the accent box,
// so it can run while the user is typing there without moving the cursor or changing the text.
void DocumentFormatSection::render() {
    const SettingsModel& m = view_.model();
    const bool ro = read_only();
    const std::string& typed = m.inputs.accent_color;
    const bool valid = is_valid_hex_color(typed);
    // For an invalid code both this and rgb hold the default colour, so the rest of the method
    // draws without a special case; only the warning and the reset button look at valid.
    const std::string normalized = normalize_hex_color(typed);
    const std::uint32_t rgb = parse_hex_color_rgb(typed);
    accent_name_->setText(qs(fmt::format("{} ({})", accent_color_name(normalized), normalized)));
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        const AccentSwatch& s = kAccentSwatches[i];
        const std::uint32_t srgb = parse_hex_color_rgb(s.hex);
        // Hex digits may be typed in either case, so "#0F172A" also ticks the swatch stored as
        // "#0f172a".
        const bool current = equals_ignore_ascii_case(s.hex, normalized);
        swatches_[i]->setText(current ? QStringLiteral("✓") : QString());
        swatches_[i]->setProperty("current", current);
        swatches_[i]->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 6px; font-weight: 700; padding: 0; min-width: 0; }")
                .arg(rgb_css(srgb), rgb_css(accent_contrast_text_color(srgb)),
                     current ? QStringLiteral("2px solid %1").arg(current_theme().foreground.css())
                             : QStringLiteral("1px solid %1").arg(current_theme().border.css())));
        swatches_[i]->setEnabled(!ro);
        static_cast<QGraphicsOpacityEffect*>(swatches_[i]->graphicsEffect())->setOpacity(ro ? 0.55 : 1.0);
    }
    chip_->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 6px; font-weight: 700;")
                             .arg(rgb_css(rgb), rgb_css(accent_contrast_text_color(rgb))));
    view_.line_input(&SettingsInputs::accent_color)->setEnabled(!ro);
    // The refusal of an invalid code points to this button: it shows then,
    // though the invalid text reads as the default colour.
    reset_color_->setVisible(!valid || !equals_ignore_ascii_case(normalized, kDefaultExportAccentColor));
    reset_color_->setEnabled(!ro);
    invalid_->setVisible(!valid);

    // A blank family is shown as the default one; the model itself keeps the blank value.
    const std::string font = trimmed_or_default(m.export_font_family, kDefaultExportFontFamily);
    font_caption_->setText(QStringLiteral("Kiểu chữ chứng từ (%1 font trên máy)").arg(QString::fromStdString(format_count(fonts_.size()))));
    font_current_->setText(qs(font));
    // Shows the family name in its own typeface, so the choice can be judged without opening the
    // picker.
    QFont f = font_current_->font();
    f.setFamily(qs(font));
    font_current_->setFont(f);
    pick_font_->setEnabled(!ro);
    reset_font_->setVisible(!equals_ignore_ascii_case(font, kDefaultExportFontFamily));
    reset_font_->setEnabled(!ro);

    // Preview: an invalid colour previews the default.
    preview_caption_->setText(qs(fmt::format("{} · {}", font, normalized)));
    // The company name and the title use this derived colour, while the rule and the border under
    // the table header use the accent itself.
    const std::uint32_t title = accent_title_color(rgb);
    QFont page_font(qs(font));
    // Set on the page so that the labels inherit it: their style sheets fix size, weight and
    // colour but name no family.
    page_->setFont(page_font);
    // Loading means reading and decoding a file, so it happens only when the path or the found
    // flag differs from the last render, not on each redraw.
    if (m.logo_path != logo_path_ || m.logo_file_found != logo_found_) {
        logo_path_ = m.logo_path;
        logo_found_ = m.logo_file_found;
        // Two cases end without a picture: the file is not there, or load_logo_preview() refuses
        // it. Both clear the pixmap and hide the label, so the previous logo does not linger.
        const auto image = logo_found_ ? load_logo_preview(logo_path_) : std::nullopt;
        // The longer side becomes 34 and the shape is kept: a 340 × 170 logo is drawn at 34 × 17.
        logo_->setPixmap(image ? QPixmap::fromImage(image->scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation))
                               : QPixmap());
        logo_->setVisible(image.has_value());
    }
    const std::string name = trim_text(m.inputs.company_name);
    // Line breaks typed or pasted into a box read as spaces on the one line.
    const auto one_line = [](QString text) {
        // Each character is replaced by one space, so a "\r\n" pair becomes two spaces.
        for (const QChar c : {QChar(0x2028), QChar(0x2029), QChar(0x0085), QChar(u'\n'), QChar(u'\r'), QChar(u'\t')})
            text.replace(c, QLatin1Char(' '));
        return text;
    };
    static_cast<ElidedLabel*>(company_)->set_full_text(name.empty() ? QStringLiteral("TÊN DOANH NGHIỆP (MẪU)")
                                                                    : one_line(qs(name)));
    company_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;")
                                .arg(rgb_css(title)));
    static_cast<ElidedLabel*>(contact_)->set_full_text(
        one_line(qs(preview_contact_line(m.inputs.tax_code, m.inputs.phone, m.inputs.fax, m.inputs.email))));
    rule_->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(rgb_css(rgb)));
    title_->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 800; background: transparent;")
                              .arg(rgb_css(title)));
    // A blank prefix falls back to "BG-", which makes the sample number "BG-001.1".
    static_cast<ElidedLabel*>(number_)->set_full_text(one_line(qs(fmt::format(
        "Số: {}001.1  |  Bản xem trước bố cục in", trimmed_or_default(m.inputs.quote_prefix, "BG-")))));
    header_row_->setStyleSheet(
        QStringLiteral("QWidget#preview-header-row { background: %1; border-bottom: 2px solid %2; }")
            .arg(rgb_css(tint_toward_white(rgb, 0.88)), rgb_css(rgb)));
    const auto labels = preview_custom_column_labels(m.default_custom_columns);
    // With one label the second header and body cell are hidden together. A hidden cell takes no
    // room in its layout, so the item name column grows into the space.
    for (std::size_t i = 0; i < custom_header_.size(); ++i) {
        const bool shown = i < labels.size();
        custom_header_[i]->setVisible(shown);
        custom_body_[i]->setVisible(shown);
        if (shown) custom_header_[i]->setText(qs(labels[i]));
    }
}

void DocumentFormatSection::on_pick_accent_swatch(std::size_t index) {
    // The bound check comes before the index is used on kAccentSwatches, whoever the caller is.
    if (read_only() || index >= kAccentSwatches.size()) return;
    const AccentSwatch& s = kAccentSwatches[index];
    // Clicking the colour already in use must not mark the settings as changed.
    if (equals_ignore_ascii_case(normalize_hex_color(view_.model().inputs.accent_color), s.hex)) return;
    // Writing the box marks the screen dirty through its change signal.
    view_.line_input(&SettingsInputs::accent_color)->setText(qs(s.hex));
    view_.mark_settings_dirty();
    view_.render();
}

void DocumentFormatSection::on_reset_accent_color() {
    if (read_only()) return;
    // There is no check for an unchanged colour here: an invalid text normalises to the default
    // colour too, yet it still has to be replaced in the box.
    view_.line_input(&SettingsInputs::accent_color)->setText(qs(kDefaultExportAccentColor));
    view_.mark_settings_dirty();
    view_.render();
}

void DocumentFormatSection::on_reset_export_font() {
    if (read_only()) return;
    // The font has no text box of its own, so it is written straight to the model, and the dirty
    // mark has to be set by hand.
    view_.model().export_font_family = kDefaultExportFontFamily;
    view_.mark_settings_dirty();
    view_.render();
}

void DocumentFormatSection::open_font_picker() {
    if (read_only()) return;
    // The dialog belongs to the window, not to this section, so its callbacks may run after the
    // view is gone. The pointer then reads as null and they can tell.
    QPointer<SettingsView> view(&view_);
    // The callbacks hold copies of this list and do not capture this. Every index they exchange
    // refers to this list, so it must not be re-sorted or filtered in between.
    const std::vector<std::string> names = fonts_;
    PickerOptions options;
    options.dialog_id = QStringLiteral("font-picker-dialog");
    options.title = QStringLiteral("Chọn font hệ thống (%1 font trên máy)").arg(QString::fromStdString(format_count(names.size())));
    options.placeholder = QStringLiteral("Tìm font có sẵn trên máy (vd: Segoe, Arial, Times, Roboto...)");
    options.count_format = QStringLiteral("%1 font phù hợp.");
    options.empty_text = QStringLiteral("Không tìm thấy font phù hợp trên máy.");
    options.noun = QStringLiteral("font");
    options.note = QStringLiteral("Lưu ý: Chỉ liệt kê các font đang cài đặt trên máy tính hiện tại.");
    options.close_id = QStringLiteral("font-picker-close");
    options.row_prefix = QStringLiteral("sys-font");
    options.matches = [names](const std::string& query) {
        std::vector<std::size_t> out;
        // Each search resumes one past the last hit, without which it would find the same name
        // forever. Hits at 0 and 2 resume at 1 and 3 and give {0, 2}.
        for (auto i = next_font_matching_query(names, query, 0); i; i = next_font_matching_query(names, query, *i + 1))
            out.push_back(*i);
        return out;
    };
    options.row = [names, view](std::size_t i) {
        PickerRow row;
        row.main = qs(names[i]);
        row.sub = QStringLiteral("Báo giá 123");
        QFont f;
        // Each row draws its sample text in the font it offers.
        f.setFamily(qs(names[i]));
        row.font = f;
        row.current = view && equals_ignore_ascii_case(names[i], view->model().export_font_family);
        return row;
    };
    options.on_pick = [names, view](std::size_t i) {
        if (!view) return;
        SettingsModel& m = view->model();
        // Checked again because a save may have started, or the permission changed, while the
        // dialog was open. It repeats the test of read_only(), which cannot be called without
        // capturing the section.
        if (m.busy || !m.permissions().edit_document_format) return;
        // Picking the font already in use leaves the settings unmarked, but the toast below still
        // confirms the pick.
        if (!equals_ignore_ascii_case(names[i], m.export_font_family)) {
            m.export_font_family = names[i];
            view->mark_settings_dirty();
            view->render();
        }
        push_info_toast(view->window(),
                        QStringLiteral("Đã chọn font \"%1\". Nhấn \"Lưu cài đặt\" để áp dụng.").arg(qs(names[i])));
    };
    open_picker_dialog(view_.window(), std::move(options));
}

// ---------------------------------------------------------------------------
// Sales policy

SalesPolicySection::SalesPolicySection(SettingsView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("settings-policy-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget* card = settings_card(QStringLiteral("settings-policy-card"), this);
    outer->addWidget(card);
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    auto* head = new QWidget(card);
    auto* hl = new QHBoxLayout(head);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(settings_section_header(
                      QStringLiteral("Chính sách Biên lợi nhuận & Giữ hàng"),
                      QStringLiteral("Cấu hình Cổng duyệt biên lợi nhuận (Margin Gate) khi Sales gửi báo giá và thời hạn "
                                     "giữ chỗ tồn kho mặc định cho Đơn hàng (SO)."),
                      head),
                  1);
    // Both badges are built here, and render() shows exactly one of them, according to the
    // permission.
    admin_badge_ = tone_badge_static("Chỉ Admin", BadgeTone::Success, head);
    admin_badge_->setObjectName(QStringLiteral("policy-badge-admin"));
    read_only_badge_ = tone_badge_static("Chỉ đọc · Chỉ Admin cấu hình", BadgeTone::Warning, head);
    read_only_badge_->setObjectName(QStringLiteral("policy-badge-read-only"));
    hl->addWidget(admin_badge_, 0, Qt::AlignTop);
    hl->addWidget(read_only_badge_, 0, Qt::AlignTop);
    l->addWidget(head);
    // One row per box. The member pointer names the model field and at the same time selects the
    // view's input for it, so caption, box and hint cannot be paired wrongly by position.
    struct Box {
        const char* caption;
        std::string SettingsInputs::*field;
        const char* hint;
    };
    // The two percent captions are the same constants that sales_policy_summary() hands to the
    // parser, which ties a refusal to the box as the user sees it named. The tolerance box is
    // added further down because it follows the mode buttons and has an amount preview.
    for (const Box& b :
         {Box{kMinMarginLabel, &SettingsInputs::min_margin_pct,
              "Báo giá có biên gộp thấp hơn ngưỡng này sẽ chuyển sang Chờ duyệt giá (0 = tắt)."},
          Box{kMaxDiscountLabel, &SettingsInputs::sales_max_discount_pct,
              "Chiết khấu tổng đơn vượt trần sẽ yêu cầu Quản lý/Admin phê duyệt ngoại lệ (0 = tắt)."},
          Box{"Thời gian giữ hàng mặc định (giờ)", &SettingsInputs::default_reservation_hours,
              "Thời hạn giữ chỗ tồn kho tự động khi chốt Đơn bán hàng (SO) (mặc định 72 giờ, từ 1–720 giờ)."}}) {
        QLineEdit* input = view_.line_input(b.field);
        input->show();
        input->setMinimumWidth(170);
        l->addWidget(required_label_input_field(qs(b.caption), false, input, card));
        l->addWidget(text(qs(b.hint), card, 11));
    }
    l->addWidget(text(QStringLiteral("Chế độ kiểm soát Công nợ & Đặt cọc"), card, 12, false));
    auto* modes = new QWidget(card);
    auto* ml = new QHBoxLayout(modes);
    ml->setContentsMargins(0, 0, 0, 0);
    soft_ = small_button(QStringLiteral("policy-credit-soft"), QStringLiteral("Mềm (Cảnh báo DN)"), "outline", modes);
    strict_ = small_button(QStringLiteral("policy-credit-strict"), QStringLiteral("Chặt (Chặn cứng)"), "outline", modes);
    // The two literals are what ends up in the model, and "strict" is also the value that the
    // summary and render() compare with.
    connect(soft_, &QPushButton::clicked, this, [this] { set_credit_control_mode("soft"); });
    connect(strict_, &QPushButton::clicked, this, [this] { set_credit_control_mode("strict"); });
    ml->addWidget(soft_);
    ml->addWidget(strict_);
    ml->addStretch(1);
    l->addWidget(modes);
    l->addWidget(text(QStringLiteral("Mềm (Áp dụng Xuất kho DN — PO vẫn kiểm tra đặt cọc chặt): cảnh báo và cho phép xác "
                                     "nhận xuất kho khi cần. Chặt: chặn cứng xuất kho nếu vượt hạn mức hoặc thiếu cọc trừ "
                                     "khi Quản lý duyệt ngoại lệ / Kế toán xác nhận UNC."),
                      card, 11));
    QLineEdit* tolerance = view_.line_input(&SettingsInputs::bank_fee_tolerance);
    tolerance->show();
    l->addWidget(required_label_input_field(QStringLiteral("Dung sai phí chuyển khoản (VNĐ)"), false, tolerance, card));
    l->addWidget(amount_preview_hint(tolerance, card));
    l->addWidget(text(QStringLiteral("Chênh lệch thiếu do phí chuyển khoản trong ngưỡng này (mặc định 50.000 đ) vẫn đạt "
                                     "cổng đặt cọc / xuất kho."),
                      card, 11));
    summary_ = text(QString(), card, 12, false);
    summary_->setObjectName(QStringLiteral("policy-summary"));
    l->addWidget(summary_);
    error_ = new QLabel(card);
    error_->setObjectName(QStringLiteral("policy-error"));
    error_->setWordWrap(true);
    bind_theme_style(error_, [] {
        const ToneColors c = theme_tone_colors(BadgeTone::Danger);
        return QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: "
                              "6px 10px; font-size: 12px; }")
            .arg(c.text.css(), c.background.css(), c.border.css());
    });
    l->addWidget(error_);
    // The summary and the refusal change with every key of the four boxes
    // above: their room is kept, so the cards below never move.
    keep_room_for_two_lines(error_);
    const QString widest = qs(sales_policy_summary("12,25", "12,25", "720", "soft", "999999999999999").line);
    // Measures how tall the longest line gets when wrapped at the given width. The height of
    // 100000 is only a bound large enough not to limit the result, and max() keeps the rectangle
    // valid before the label has a width.
    reserve_height_for_width(summary_, [label = summary_, widest](int width) {
        const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap,
                                                          widest);
        // fontMetrics() measures the text alone, so the label's own margins are added.
        return r.height() + label->contentsMargins().top() + label->contentsMargins().bottom();
    });
    view_.add_render_hook([this] { render(); });
}

void SalesPolicySection::render() {
    const SettingsModel& m = view_.model();
    // Being busy disables the controls but does not touch the badges, which follow the permission
    // alone; otherwise an admin would see "read only" flash up during a save.
    const bool editable = m.permissions().edit_sales_policy && !m.busy;
    admin_badge_->setVisible(m.permissions().edit_sales_policy);
    read_only_badge_->setVisible(!m.permissions().edit_sales_policy);
    for (auto field : {&SettingsInputs::min_margin_pct, &SettingsInputs::sales_max_discount_pct,
                       &SettingsInputs::default_reservation_hours, &SettingsInputs::bank_fee_tolerance})
        view_.line_input(field)->setEnabled(editable);
    // The stored text is interpreted first, so exactly one of the two buttons is highlighted
    // whatever the model holds.
    const bool strict = credit_control_mode_from_text(m.credit_control_mode) == "strict";
    set_button_style(soft_, strict ? "outline" : "primary", "sm");
    set_button_style(strict_, strict ? "primary" : "outline", "sm");
    soft_->setProperty("selected", !strict);
    strict_->setProperty("selected", strict);
    soft_->setEnabled(editable);
    strict_->setEnabled(editable);
    // Computed from the text in the boxes, not from saved values, so the line and the refusal
    // follow what is being typed.
    const PolicySummary s = sales_policy_summary(m.inputs.min_margin_pct, m.inputs.sales_max_discount_pct,
                                                 m.inputs.default_reservation_hours, m.credit_control_mode,
                                                 m.inputs.bank_fee_tolerance);
    summary_->setText(qs(s.line));
    // Without an error the label is only hidden and keeps its old text, which is replaced before
    // it is next needed.
    error_->setVisible(s.first_error.has_value());
    if (s.first_error) error_->setText(qs(*s.first_error));
}

void SalesPolicySection::set_credit_control_mode(const char* mode) {
    SettingsModel& m = view_.model();
    // The raw stored text is compared here, so clicking the current mode changes nothing, while a
    // value that is merely read as soft is still replaced by "soft" on a click.
    if (m.busy || !m.permissions().edit_sales_policy || m.credit_control_mode == mode) return;
    m.credit_control_mode = mode;
    view_.mark_settings_dirty();
    // The buttons do not switch by themselves: the highlight and the summary line change only when
    // render() reads the new mode.
    view_.render();
}

}  // namespace zarem::ui::settings
