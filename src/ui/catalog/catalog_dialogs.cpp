/*
 * Builds and runs three catalog dialogs: a form that adds, clones or edits an item, a read-only
 * detail with its purchase price history, and a delete confirmation. Each is filled on the UI
 * thread from a CatalogView and hands slow work to run_in_background with copied values; the
 * result handler then changes the dialog's fields and redraws them through refresh, render_history
 * or render. In the form, build_item turns the input boxes into a CatalogItem and submit saves it.
 * A successful save, cost confirmation or delete schedules a cloud sync and reloads the view's
 * items.
 */
#include "ui/catalog/catalog_dialogs.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include <fmt/format.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "db/b2b_ops/common.h"
#include "db/catalog.h"
#include "ui/catalog/catalog_table.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/elided_label.h"
#include "ui/common/file_chooser.h"
#include "ui/common/retire.h"
#include "ui/common/form_labels.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/image_media.h"
#include "utils/numbers.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::catalog {

namespace {

// Passes the length along, so a view into part of a longer string converts correctly without a
// closing zero byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string str(const QString& s) { return s.toStdString(); }
std::string money(std::int64_t v) { return format_thousands_dot(v) + " đ"; }

// Looks only at the first ten characters, so a stamp such as "2024-03-05 10:20:00" is judged and
// shown by "2024-03-05". Anything shorter, or not a calendar date, gives the "not yet updated"
// text instead of a broken date.
std::string cost_date_text(std::string_view stamp) {
    const std::string t = trim_text(stamp);
    if (t.size() >= 10 && b2b::is_calendar_date_text(std::string_view(t).substr(0, 10)))
        return format_date_dmy(t.substr(0, 10));
    return "Chưa cập nhật";
}

// The trimmed company name wins, and a blank one falls back to the trimmed contact name. The
// result is still empty when both are blank.
std::string supplier_display_name(const Supplier& s) {
    std::string company = trim_text(s.company_name);
    return company.empty() ? trim_text(s.name) : company;
}

// Fills in only the role; the other fields of Actor keep their defaults. It reads the view, so
// callers build it on the UI thread and give the copy to the background job.
Actor actor_of(const CatalogView& view) {
    Actor a;
    a.role = view.role();
    return a;
}

// Loads the session again at each call, so a save, confirmation or delete goes by the session at
// that moment and not by the one in force when the dialog opened.
OnlineAccess current_access() { return cloud::online_access_of(cloud::load_cloud_session()); }

// The tone counts only when toned is true; otherwise the value takes the theme's normal
// foreground, whatever tone was passed. Both styles are given as functions that read the current
// theme when they run, not as fixed strings, so no colour is frozen at construction.
QWidget* tile(const QString& caption, const QString& value, QWidget* parent, BadgeTone tone = BadgeTone::Neutral,
              bool toned = false) {
    auto* w = new QFrame(parent);
    w->setObjectName(QStringLiteral("catalog-tile"));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(8, 6, 8, 6);
    l->setSpacing(2);
    l->addWidget(muted_label(caption, w));
    auto* v = plain_label(value, w);
    v->setObjectName(QStringLiteral("catalog-tile-value"));
    bind_theme_style(v, [tone, toned] {
        const QString color = toned ? theme_tone_colors(tone).text.css() : current_theme().foreground.css();
        return QStringLiteral("font-weight: 600; color: %1;").arg(color);
    });
    l->addWidget(v);
    bind_theme_style(w, [] {
        // The object name in the selector keeps the border on the tile itself. QLabel is a QFrame
        // too, so a bare QFrame rule would also draw a box around the caption and the value.
        return QStringLiteral("QFrame#catalog-tile { border: 1px solid %1; border-radius: 6px; }")
            .arg(current_theme().border.css());
    });
    return w;
}

// Decodes with half the box side: 48 for the form's box of 96, 58 for the detail's box of 116. No
// path and a file that cannot be decoded end the same way, with the placeholder text, so callers
// need not tell the two apart.
void set_image(QLabel* box, const std::optional<std::filesystem::path>& path, int side) {
    QPixmap pix;
    if (path) pix = decode_catalog_thumbnail(*path, side / 2);
    if (pix.isNull()) {
        box->setPixmap(QPixmap());
        box->setText(QStringLiteral("Chưa có ảnh"));
    } else {
        box->setText(QString());
        box->setPixmap(pix);
    }
}

}  // namespace

std::string catalog_form_title(CatalogFormMode mode) {
    switch (mode) {
        case CatalogFormMode::Add: return "Thêm vật tư mới";
        case CatalogFormMode::Clone: return "Nhân bản vật tư";
        case CatalogFormMode::Edit: return "Cập nhật vật tư";
    }
    // Reached only by a value outside the three modes. The switch has no default, so a compiler
    // with that warning on can point out a mode added later.
    return {};
}

std::string catalog_save_success_text(CatalogFormMode mode, const std::string& name) {
    switch (mode) {
        case CatalogFormMode::Add: return fmt::format("Đã thêm vật tư \"{}\".", name);
        case CatalogFormMode::Clone: return fmt::format("Đã nhân bản vật tư \"{}\".", name);
        case CatalogFormMode::Edit: return fmt::format("Đã cập nhật vật tư \"{}\".", name);
    }
    return {};
}

// Gives nothing when the reader refuses the text. An accepted value smaller in size than
// 0.000000001, a negative zero included, becomes plain 0.0. build_item rounds its quantities by
// the same rule, so a change here belongs there too.
std::optional<double> parse_non_negative_quantity(std::string_view text) {
    const Result<double> v = read_quantity_field(text, "Số lượng");
    if (!v) return std::nullopt;
    return std::abs(*v) < 0.000000001 ? 0.0 : *v;
}

// Drops the reader's reason and keeps only whether the text is an amount. That is enough for the
// live figures in refresh and for finding the refused box; build_item calls the reader itself
// because it must show the reason.
std::optional<std::int64_t> parse_catalog_price_input(std::string_view text) {
    const Result<std::int64_t> v = read_money_field(text, "Giá");
    if (!v) return std::nullopt;
    return *v;
}

// ---------------------------------------------------------------------------
// Item form

CatalogItemForm::CatalogItemForm(CatalogView& view, CatalogFormMode mode, CatalogItem item, QWidget* parent)
    : QDialog(parent), view_(&view), mode_(mode), loaded_(std::move(item)), perms_(view.permissions()),
      labels_(view.labels()) {
    setObjectName(QStringLiteral("catalog-item-form"));
    setWindowTitle(qs(catalog_form_title(mode_)));
    // A closed form holds no picture, even while it waits to be deleted.
    connect(this, &QDialog::finished, this, [this] { image_pin_.release(); });
    // Reservations and warranty holds belong to the source item: a clone of one with 5 reserved
    // starts with 0. The stock quantity is not reset here and goes into the initial stock box,
    // where the user can change it.
    if (mode_ != CatalogFormMode::Edit) loaded_.reserved_qty = loaded_.warranty_hold_qty = 0;
    if (mode_ == CatalogFormMode::Add && loaded_.unit.empty()) loaded_.unit = "Cái";
    // For a Sales user the list stays empty, so render_suppliers draws nothing and refresh finds
    // no chosen name to show. The preferred supplier's id is still carried below and saved
    // unchanged.
    if (view.role() != UserRole::Sales) suppliers_ = view.suppliers();
    // These members are the working copies that the buttons change and build_item saves. loaded_
    // keeps the values the form opened with, for the fields it does not let the user edit.
    preferred_supplier_id_ = loaded_.preferred_supplier_id;
    image_hash_ = loaded_.image_hash;
    cost_updated_at_ = loaded_.cost_updated_at;
    // May give no path although the item has a picture; the end of the constructor then fetches
    // the file in the background.
    if (!image_hash_.empty()) image_preview_ = view.model().image_path(image_hash_);

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(8);

    const char* subtitle = mode_ == CatalogFormMode::Add
                               ? "Khai báo mã SKU, đơn vị tính, định giá và định mức tồn kho ban đầu."
                           : mode_ == CatalogFormMode::Clone
                               ? "Tạo bản sao vật tư mới — kiểm tra lại Mã SKU và quy cách biến thể trước khi lưu."
                               : "Cập nhật thông tin nhận diện, giá sàn, định mức tồn kho và thuộc tính kỹ thuật.";
    col->addWidget(dialog_title_header(QStringLiteral("VT"), qs(catalog_form_title(mode_)), QString::fromUtf8(subtitle),
                                       {}, content));
    // One line, cut with "…" (whole as its tooltip): it echoes what is typed,
    // and a pasted SKU once widened the form to the screen and pushed it down.
    chips_ = new ElidedLabel(QString(), content);
    chips_->setObjectName(QStringLiteral("cat-form-chips"));
    bind_theme_style(chips_, [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    col->addWidget(chips_);

    // Identity and picture.
    col->addWidget(form_section_heading(QStringLiteral("Thông tin nhận diện & Hình ảnh"), content));
    auto* image_row = new QHBoxLayout();
    image_box_ = new QLabel(content);
    image_box_->setObjectName(QStringLiteral("cat-form-image"));
    image_box_->setFixedSize(96, 96);
    image_box_->setAlignment(Qt::AlignCenter);
    image_row->addWidget(image_box_);
    auto* image_side = new QVBoxLayout();
    image_side->addWidget(plain_label(QStringLiteral("Hình ảnh minh họa"), content));
    image_side->addWidget(muted_label(QStringLiteral("Tự động tối ưu tối đa 900px, giữ nguyên tỷ lệ gốc (chỉ lưu vào CSDL khi "
                                               "bấm Lưu vật tư)."),
                                content));
    auto* image_buttons = new QHBoxLayout();
    pick_image_ = new QPushButton(QStringLiteral("Chọn ảnh..."), content);
    pick_image_->setObjectName(QStringLiteral("cat-pick-img"));
    set_button_style(pick_image_, "outline", "sm");
    // Queued, so the chooser, which blocks until it is answered, opens after the button's click
    // has been fully handled and not inside it.
    connect(pick_image_, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, [this] { pick_image(); }); });
    image_buttons->addWidget(pick_image_);
    clear_image_ = new QPushButton(QStringLiteral("Gỡ ảnh"), content);
    clear_image_->setObjectName(QStringLiteral("cat-clear-img"));
    set_button_style(clear_image_, "ghost", "sm");
    connect(clear_image_, &QPushButton::clicked, this, [this] { clear_image(); });
    image_buttons->addWidget(clear_image_);
    image_buttons->addStretch(1);
    image_side->addLayout(image_buttons);
    image_row->addLayout(image_side, 1);
    col->addLayout(image_row);
    image_error_label_ = tone_notice(BadgeTone::Danger, content, "cat-image-error");
    // This notice, the SKU's and the prices' each keep two lines from the
    // first frame: a refused file, a SKU already used or a price under cost,
    // told while the user types, moves none of the fields under it.
    keep_room_for_two_lines(image_error_label_);
    col->addWidget(image_error_label_);

    sku_ = text_input(content, "cat-form-sku", QStringLiteral("VD: VK-1214C"), loaded_.sku);
    col->addWidget(required_label_input_field(QStringLiteral("Mã SKU"), false, sku_, content));
    sku_warning_label_ = tone_notice(BadgeTone::Warning, content, "cat-sku-warning");
    keep_room_for_two_lines(sku_warning_label_);
    col->addWidget(sku_warning_label_);
    name_ = text_input(content, "cat-form-name", QStringLiteral("Tên hàng hóa / dịch vụ *"), loaded_.name);
    col->addWidget(required_label_input_field(QStringLiteral("Tên hàng hóa / dịch vụ"), true, name_, content));
    category_ = text_input(content, "cat-form-category", QStringLiteral("VD: PLC, Biến tần, Dịch vụ"), loaded_.category);
    col->addWidget(required_label_input_field(QStringLiteral("Nhóm hàng"), false, category_, content));
    unit_ = text_input(content, "cat-form-unit", QStringLiteral("Cái, Bộ..."), loaded_.unit);
    col->addWidget(required_label_input_field(QStringLiteral("ĐVT"), false, unit_, content));

    // Prices.
    col->addWidget(form_section_heading(perms_.show_cost ? QStringLiteral("Định giá, Giá sàn & Biên lợi nhuận")
                                                         : QStringLiteral("Giá sàn & Giá bán"),
                                        content));
    // The box is made for every role and merely hidden without the cost right, because refresh
    // reads it and the signal loop below connects it. A null pointer here would break both. What
    // it holds is saved only when the role may both see and edit costs.
    cost_ = text_input(content, "cat-form-cost", QStringLiteral("0"), format_thousands_dot(loaded_.cost_price));
    cost_->setEnabled(perms_.edit_cost);
    if (perms_.show_cost) col->addWidget(required_label_input_field(QStringLiteral("Giá vốn (VNĐ)"), false, cost_, content));
    else cost_->hide();
    floor_ = text_input(content, "cat-form-floor", QStringLiteral("0 (không áp sàn)"), format_thousands_dot(loaded_.floor_price));
    col->addWidget(required_label_input_field(QStringLiteral("Giá sàn (VNĐ)"), false, floor_, content));
    sell_ = text_input(content, "cat-form-sell", QStringLiteral("0"), format_thousands_dot(loaded_.sell_price));
    col->addWidget(required_label_input_field(QStringLiteral("Giá bán (VNĐ)"), false, sell_, content));
    margin_ = muted_label({}, content, "cat-form-margin");
    col->addWidget(margin_);
    cost_line_ = muted_label({}, content, "cat-cost-line");
    col->addWidget(cost_line_);
    confirm_cost_ = new QPushButton(QStringLiteral("Xác nhận giá vốn còn hiệu lực"), content);
    confirm_cost_->setObjectName(QStringLiteral("cat-confirm-cost-fresh"));
    set_button_style(confirm_cost_, "outline", "sm");
    connect(confirm_cost_, &QPushButton::clicked, this, [this] { confirm_cost(); });
    col->addWidget(confirm_cost_, 0, Qt::AlignLeft);
    warnings_ = tone_notice(BadgeTone::Warning, content, "cat-form-warnings");
    keep_room_for_two_lines(warnings_);
    col->addWidget(warnings_);

    // Stock, location, supplier.
    col->addWidget(form_section_heading(QStringLiteral("Tồn kho, Vị trí & NCC ưu tiên"), content));
    // Made in every mode like the cost box, but hidden in Edit, where build_item ignores its text
    // and keeps the loaded stock. Only a new or cloned item takes its stock from here.
    stock_ = text_input(content, "cat-form-stock", QStringLiteral("0"), format_quantity_box(loaded_.stock_qty));
    min_stock_ = text_input(content, "cat-form-min-stock", QStringLiteral("0"), format_quantity_box(loaded_.min_stock_qty));
    bin_ = text_input(content, "cat-form-bin", QStringLiteral("VD: Kệ A2-03, Kho 1"), loaded_.bin_location);
    if (mode_ == CatalogFormMode::Edit) {
        stock_->hide();
        auto* tiles = new QHBoxLayout();
        // These four figures are those of the item as it was handed to the form, and refresh does
        // not update them. A stock movement made elsewhere meanwhile shows only when the form is
        // opened again with a reloaded item.
        tiles->addWidget(tile(QStringLiteral("Tồn kho"), qs(format_quantity(loaded_.stock_qty)), content));
        tiles->addWidget(tile(QStringLiteral("Giữ chỗ (SO)"), qs(format_quantity(loaded_.reserved_qty)), content));
        tiles->addWidget(tile(QStringLiteral("Khả dụng"), qs(format_quantity(catalog_available_qty(loaded_))), content));
        tiles->addWidget(tile(QStringLiteral("Cách ly BH"), qs(format_quantity(loaded_.warranty_hold_qty)), content));
        col->addLayout(tiles);
        col->addWidget(muted_label(QStringLiteral("Tồn kho của vật tư đã tạo chỉ điều chỉnh qua sổ cái Kho hàng (Nhập / Xuất / "
                                            "Kiểm kê) để không sai lệch giữ chỗ SO."),
                             content));
    } else {
        col->addWidget(required_label_input_field(QStringLiteral("Tồn kho ban đầu"), false, stock_, content));
    }
    col->addWidget(required_label_input_field(QStringLiteral("Định mức tối thiểu"), false, min_stock_, content));
    col->addWidget(required_label_input_field(QStringLiteral("Vị trí / Kệ lưu kho"), false, bin_, content));
    supplier_search_ = text_input(content, "cat-form-supplier-search",
                                  QStringLiteral("Tìm nhà cung cấp ưu tiên (tên, công ty, MST)..."), {});
    col->addWidget(required_label_input_field(QStringLiteral("Nhà cung cấp ưu tiên (tách PO tự động theo NCC)"), false,
                                              supplier_search_, content));
    auto* chosen_row = new QHBoxLayout();
    // The chosen supplier's line keeps its one line of room while nothing is
    // chosen, and a long name is cut (whole in its tooltip) rather than
    // wrapped: picking or clearing a supplier moves nothing under it.
    supplier_chosen_ = muted_label({}, content, "cat-pref-sup-chosen");
    supplier_chosen_->setWordWrap(false);
    supplier_chosen_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    keep_room_when_hidden(supplier_chosen_);
    chosen_row->addWidget(supplier_chosen_, 1);
    supplier_clear_ = new QPushButton(QStringLiteral("Bỏ chọn NCC"), content);
    supplier_clear_->setObjectName(QStringLiteral("cat-pref-sup-clear"));
    set_button_style(supplier_clear_, "ghost", "xs");
    keep_room_when_hidden(supplier_clear_);
    connect(supplier_clear_, &QPushButton::clicked, this, [this] {
        // Only the form's choice is dropped; the stored item keeps its supplier until the form is
        // saved.
        preferred_supplier_id_.reset();
        // refresh hides this very button, so it waits until the click has been handled.
        QTimer::singleShot(0, this, [this] { refresh(); });
    });
    chosen_row->addWidget(supplier_clear_);
    col->addLayout(chosen_row);
    supplier_list_ = new QWidget(content);
    supplier_list_->setObjectName(QStringLiteral("cat-pref-sup-list"));
    supplier_rows_ = new QVBoxLayout(supplier_list_);
    supplier_rows_->setContentsMargins(0, 0, 0, 0);
    supplier_rows_->setSpacing(2);
    col->addWidget(supplier_list_);
    supplier_list_->setVisible(view.role() != UserRole::Sales);
    col->addWidget(muted_label(QStringLiteral("Tự động đánh dấu cảnh báo khi tồn khả dụng nhỏ hơn hoặc bằng định mức tối thiểu "
                                        "(> 0)."),
                         content));

    // Description and attributes.
    col->addWidget(form_section_heading(QStringLiteral("Mô tả & Thuộc tính kỹ thuật"), content));
    description_ = new QPlainTextEdit(content);
    description_->setObjectName(QStringLiteral("cat-form-description"));
    description_->setPlaceholderText(QStringLiteral("Thông số kỹ thuật, xuất xứ, quy cách đóng gói..."));
    description_->setPlainText(qs(loaded_.description));
    description_->setFixedHeight(70);
    col->addWidget(required_label_textarea_field(QStringLiteral("Mô tả chi tiết"), false, description_, content));
    auto* grid = new QGridLayout();
    // Adds one caption and box, and keeps attribute_inputs_ and attribute_defs_ equal in length
    // and order, since build_item pairs them by index. The index is the count before the push: the
    // third attribute gets index 2, grid row 2 and the name "cat-attr-2".
    auto add_attribute = [&](const std::string& key, const std::string& label) {
        const int i = static_cast<int>(attribute_inputs_.size());
        auto* caption = plain_label(qs(label), content);
        caption->setFixedWidth(130);
        auto value = loaded_.custom_fields.find(key);
        auto* input = text_input(content, "", qs(label),
                                 value == loaded_.custom_fields.end() ? std::string() : value->second);
        input->setObjectName(QStringLiteral("cat-attr-%1").arg(i));
        grid->addWidget(caption, i, 0);
        grid->addWidget(input, i, 1);
        attribute_inputs_.push_back(input);
        attribute_defs_.push_back({key, label, {}});
    };
    // Defined columns come first, in the view's order, each with a blank box when the item has no
    // value for it.
    for (const ColumnDef& d : view.attribute_definitions()) add_attribute(d.key, d.label);
    // Then come the item's own fields that no column defines. They need boxes as well: build_item
    // replaces custom_fields with what the boxes and the quick line hold, so a field without a box
    // would be lost on the next save.
    for (const auto& [key, value] : loaded_.custom_fields) {
        const bool defined = std::any_of(view.attribute_definitions().begin(), view.attribute_definitions().end(),
                                         [&](const ColumnDef& d) { return d.key == key; });
        if (!defined) add_attribute(key, catalog_attribute_label(key, labels_));
    }
    col->addLayout(grid);
    quick_attrs_ = text_input(content, "cat-form-quick-attrs", QStringLiteral("VD: Hãng: Velkor, Bảo hành: 12 tháng"), {});
    col->addWidget(required_label_input_field(
        QStringLiteral("Thuộc tính bổ sung nhanh (Tên: Giá trị, phân cách bằng dấu phẩy)"), false, quick_attrs_, content));

    if (mode_ == CatalogFormMode::Clone) {
        auto* notice = tone_notice(BadgeTone::Info, content, "cat-clone-notice");
        notice->setText(QStringLiteral("Đang tạo bản sao vật tư mới — vui lòng kiểm tra lại Mã SKU và tên/quy cách biến thể "
                                       "trước khi lưu."));
        notice->show();
        col->addWidget(notice);
    }
    col->addStretch(1);
    // No height cap on the body: the form is sized to it below.
    // The error is a band above the scrolling body that keeps its room for
    // two lines: a refusal shows beside the fields in view instead of at the
    // foot of a long form, and neither the fields nor the buttons move when
    // it shows or goes.
    error_label_ = tone_notice(BadgeTone::Danger, this, "cat-form-error");
    keep_room_for_two_lines(error_label_);
    outer->addWidget(error_label_);
    QScrollArea* body = dialog_scroll_body(nullptr, content, this);
    outer->addWidget(body, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Hủy"), this);
    cancel_->setObjectName(QStringLiteral("cat-dlg-cancel"));
    set_button_style(cancel_, "outline", "md");
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });
    footer->addWidget(cancel_);
    ok_ = new QPushButton(QStringLiteral("Lưu vật tư"), this);
    ok_->setObjectName(QStringLiteral("cat-dlg-ok"));
    set_button_style(ok_, "primary", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { submit(); });
    footer->addWidget(ok_);
    outer->addLayout(footer);

    // Connected only now, after the boxes received their first text, so filling them above started
    // no SKU lookup and no redraw of widgets that did not exist yet. The first check and redraw
    // are called by hand further down.
    connect(sku_, &QLineEdit::textChanged, this, [this] {
        check_sku();
        refresh();
    });
    connect(name_, &QLineEdit::textChanged, this, [this] {
        // A name that is no longer blank takes away the error on show, whichever field it was
        // about; the next save judges everything afresh.
        if (!is_blank(str(name_->text())) && error_) error_.reset();
        refresh();
    });
    for (QLineEdit* e : {cost_, floor_, sell_, unit_}) connect(e, &QLineEdit::textChanged, this, [this] { refresh(); });
    for (QLineEdit* e : {stock_, min_stock_})
        connect(e, &QLineEdit::textChanged, this, [this] {
            error_.reset();
            refresh();
        });
    connect(supplier_search_, &QLineEdit::textChanged, this, [this] { render_suppliers(); });

    // The SKU was filled in before its signal was connected, so its first check is started here. A
    // clone that still carries its source's SKU is thus checked before the user types anything.
    if (!trim_text(loaded_.sku).empty()) check_sku();
    // The item has a picture but the view knew no file for it, so it is loaded from the database
    // into the cache off the UI thread.
    if (!image_hash_.empty() && !image_preview_) {
        const std::string hash = image_hash_;
        db::SharedDatabase shared = view.database();
        run_in_background(
            this, [shared, hash] { return db::load_media_asset_as_cached_file(shared, hash); },
            [hash](CatalogItemForm& form, Result<std::optional<std::filesystem::path>> path) {
                // The user may have picked another picture or removed this one during the load.
                // The hash then differs and the late file is dropped; otherwise the preview would
                // show a picture other than the one to be saved. A failed load leaves the
                // placeholder.
                if (!path || !*path || form.image_hash_ != hash) return;
                form.image_preview_ = **path;
                form.refresh();
            });
    }
    render_suppliers();
    refresh();
    // Comes last, because render_suppliers and refresh decide which rows and lines are visible,
    // and the height is fitted to that content.
    size_dialog_to_content(*this, *body, 720);
}

// Stores or clears the message, and redraws before revealing it, so the band already has its text
// when reveal_dialog_error runs. at_fault is the input the message is about and may be null when
// no single field is to blame, as with a missing right or a failed save.
void CatalogItemForm::set_error(std::optional<std::string> error, QWidget* at_fault) {
    error_ = std::move(error);
    refresh();
    if (error_) reveal_dialog_error(error_label_, at_fault);
}

// Repeats the checks of build_item in the same order: name, initial stock, minimum stock, cost,
// floor price, selling price. submit takes the message from build_item and the field from here, so
// a check added or moved in one must follow in the other, or the form would point at a field the
// message does not mention. Gives null when it finds nothing refused.
QWidget* CatalogItemForm::first_refused_input() const {
    if (trim_text(str(name_->text())).empty()) return name_;
    if (mode_ != CatalogFormMode::Edit) {
        const auto stock = parse_non_negative_quantity(str(stock_->text()));
        // The initial stock can read as a number and still be refused for its unit, so both are
        // tested. A blank unit counts as "Cái", the same default that is saved.
        if (!stock || !check_whole_unit_quantity(*stock, trimmed_or_default(str(unit_->text()), "Cái"), "Tồn kho ban đầu"))
            return stock_;
    }
    if (!parse_non_negative_quantity(str(min_stock_->text()))) return min_stock_;
    // Without both rights the cost box is hidden or disabled and build_item does not read it, so
    // it must not be named as the fault. Its place in the list below is then null and is passed
    // over.
    const bool cost_typed = perms_.show_cost && perms_.edit_cost;
    for (QLineEdit* input : {cost_typed ? cost_ : nullptr, floor_, sell_})
        if (input && !parse_catalog_price_input(input->text().toStdString())) return input;
    return nullptr;
}

// Redraws everything but the supplier list from the fields and the text in the boxes; code that
// changes a field calls it afterwards. It sets the text of no input box, which is why the
// textChanged handlers can call it without starting themselves again.
void CatalogItemForm::refresh() {
    // While the user types, a price that does not read counts as 0, for the figures on screen
    // only. build_item refuses the same text instead of saving a 0.
    const auto cost = parse_catalog_price_input(str(cost_->text())).value_or(0);
    const auto floor = parse_catalog_price_input(str(floor_->text())).value_or(0);
    const auto sell = parse_catalog_price_input(str(sell_->text())).value_or(0);
    std::string chips = fmt::format("SKU: {}  ·  ĐVT: {}  ·  Giá bán: {}", trimmed_or_default(str(sku_->text()), "Chưa có"),
                                    trimmed_or_default(str(unit_->text()), "Cái"), money(sell));
    if (mode_ == CatalogFormMode::Edit) chips += fmt::format("  ·  Mã: #{}", loaded_.id);
    chips_->set_full_text(qs(chips));

    set_image(image_box_, image_preview_, 96);
    pick_image_->setText(busy_ ? QStringLiteral("Đang xử lý...") : QStringLiteral("Chọn ảnh..."));
    clear_image_->setVisible(!image_hash_.empty());
    show_notice(image_error_label_, image_error_);
    show_notice(sku_warning_label_, sku_warning_);

    std::vector<std::string> warnings;
    if (perms_.show_cost) {
        const std::int64_t margin = sell - cost;
        // The margin is a share of the selling price, not of the cost: sold at 1200000 with a cost
        // of 900000, the margin is 300000 and the share 25 percent. A selling price of 0 gives 0
        // percent, which avoids dividing by zero.
        const double pct = sell > 0 ? static_cast<double>(margin) / static_cast<double>(sell) * 100.0 : 0.0;
        margin_->setText(qs(fmt::format("Giá vốn: {}  ·  Giá sàn: {}  ·  Giá bán: {}  ·  Lãi gộp: {} ({})",
                                        money(cost), money(floor), money(sell), format_thousands_dot(margin),
                                        format_percent(pct, 1))));
        // A price of 0 means "not set" and is left out of the comparisons, except that a cost of 0
        // can never exceed a selling price anyway. With cost 100, floor 90 and sell 80 all three
        // lines appear. They only inform: build_item does not look at them, so such prices can be
        // saved. A role that may not see costs gets none of them, as they would hint at the cost.
        if (sell > 0 && sell < cost) warnings.push_back("Cảnh báo: Giá bán đang thấp hơn giá vốn.");
        if (floor > 0 && cost > 0 && floor < cost) warnings.push_back("Lưu ý: Giá sàn đang thấp hơn giá vốn.");
        if (floor > 0 && sell > 0 && sell < floor)
            warnings.push_back("Lưu ý: Giá bán niêm yết thấp hơn giá sàn (báo giá sẽ cần duyệt ngoại lệ).");
    }
    margin_->setVisible(perms_.show_cost);
    std::string warning_text;
    // One warning to a line, with the break put before each one but the first. An empty result
    // hides the notice.
    for (const auto& w : warnings) warning_text += (warning_text.empty() ? "" : "\n") + w;
    show_notice(warnings_, warning_text.empty() ? std::nullopt : std::optional<std::string>(warning_text));

    // The cost date and its button make sense only for an item already stored and with a cost
    // above 0 in the box. For a new item or a clone both stay hidden.
    const bool cost_line = perms_.show_cost && mode_ == CatalogFormMode::Edit && cost > 0;
    if (cost_line) {
        // Goes by cost_updated_at_, not by the loaded item, so the line changes as soon as
        // confirm_cost has brought a new stamp. The age is judged only for roles with
        // check_cost_age; others see the plain date.
        const bool stale = perms_.check_cost_age && is_stale_cost(cost_updated_at_, cost, today_date_text());
        cost_line_->setText(qs(stale ? fmt::format("Giá vốn đã quá 30 ngày (cập nhật: {}) — xác nhận lại nếu giá vẫn giữ "
                                                   "nguyên.",
                                                   cost_date_text(cost_updated_at_))
                                     : fmt::format("Mốc cập nhật giá vốn: {}", cost_date_text(cost_updated_at_))));
    }
    cost_line_->setVisible(cost_line);
    // Seeing the cost date is not enough for the button: confirming is a write and needs the right
    // to edit costs.
    confirm_cost_->setVisible(cost_line && perms_.edit_cost);
    confirm_cost_->setText(confirming_cost_ ? QStringLiteral("Đang xác nhận...")
                                            : QStringLiteral("Xác nhận giá vốn còn hiệu lực"));
    confirm_cost_->setEnabled(!confirming_cost_);

    const Supplier* chosen = nullptr;
    // The pointer leads into suppliers_ and is used only within this call. An id that is not in
    // the list, or a list left empty for Sales, shows no chosen supplier though the id itself is
    // kept.
    for (const Supplier& s : suppliers_)
        if (preferred_supplier_id_ && s.id == *preferred_supplier_id_) chosen = &s;
    // Hiding the focused "Bỏ chọn NCC" would hand the focus to the next field
    // and scroll the form to it; the search box just above takes it instead.
    if (!chosen && supplier_clear_->hasFocus()) supplier_search_->setFocus(Qt::OtherFocusReason);
    supplier_chosen_->setVisible(chosen != nullptr);
    supplier_clear_->setVisible(chosen != nullptr);
    if (chosen) {
        supplier_chosen_->setText(qs(fmt::format("Đang chọn: {}", supplier_display_name(*chosen))));
        supplier_chosen_->setToolTip(supplier_chosen_->text());
    }

    show_notice(error_label_, error_);
    cancel_->setEnabled(!busy());
    ok_->setEnabled(!busy());
}

void CatalogItemForm::render_suppliers() {
    // deleteLater leaves the old widgets alive until the event loop runs again, so each is first
    // hidden and stripped of its name. Otherwise old and new rows would show together, and a
    // search by object name could find the dying one. The QPointer test skips a widget that is
    // already gone.
    for (const QPointer<QWidget>& w : supplier_widgets_) {
        if (!w) continue;
        w->setObjectName(QString());
        w->hide();
        w->deleteLater();
    }
    supplier_widgets_.clear();
    if (suppliers_.empty()) return;
    const std::string query = trim_text(str(supplier_search_->text()));
    std::size_t matched = 0, shown = 0;
    // A supplier matches by contact name, company, tax code or brands note.
    for (const Supplier& s : suppliers_) {
        if (!search_text_matches({std::string_view(s.name), std::string_view(s.company_name),
                                  std::string_view(s.tax_code), std::string_view(s.brands_note)},
                                 query))
            continue;
        ++matched;
        // Goes on counting after 30 rows are drawn, so the note below can give the true total: 45
        // matches leave shown at 30 and matched at 45.
        if (shown >= 30) continue;
        // A push button takes "&" as a shortcut mark, which company names often contain, so the
        // name goes through literal_mnemonic_text first.
        auto* b = new QPushButton(literal_mnemonic_text(qs(supplier_display_name(s))), supplier_list_);
        b->setObjectName(QStringLiteral("cat-pref-sup-%1").arg(shown));
        const bool selected = preferred_supplier_id_ && *preferred_supplier_id_ == s.id;
        set_button_style(b, selected ? "primary" : "ghost", "xs");
        // Copied because the click comes long after this loop, and the handler should not hold a
        // reference to a list element.
        const std::int64_t id = s.id;
        connect(b, &QPushButton::clicked, this, [this, id] {
            preferred_supplier_id_ = id;
            // Queued because render_suppliers removes the very button that was clicked. The list
            // is drawn again to move the highlight, and refresh updates the line with the chosen
            // name.
            QTimer::singleShot(0, this, [this] {
                render_suppliers();
                refresh();
            });
        });
        supplier_rows_->addWidget(b);
        supplier_widgets_.emplace_back(b);
        ++shown;
    }
    if (QWidget* note = list_truncation_note(shown, matched, QStringLiteral("nhà cung cấp"), supplier_list_)) {
        supplier_rows_->addWidget(note);
        // The note is kept with the buttons so that the next call removes it too.
        supplier_widgets_.emplace_back(note);
    }
    keep_slot_tallest(supplier_rows_);
}

// Looks up in the background whether another item already uses the typed SKU. The outcome is only
// a warning; submit does not wait for it or read it. An earlier warning stays on show until the
// new answer arrives.
void CatalogItemForm::check_sku() {
    const std::string sku = trim_text(str(sku_->text()));
    // Taken before the early return, so that emptying the box also outdates a lookup still
    // running. Without it, a late answer could bring back a warning about a SKU no longer there.
    const std::uint64_t mine = sku_check_generation_.begin();
    if (sku.empty() || !view_) {
        // No redraw here: the constructor and the textChanged handler both call refresh after this
        // method.
        sku_warning_.reset();
        return;
    }
    db::SharedDatabase shared = view_->database();
    // Edit passes the item's own id along with the SKU, as its own row holds that SKU too. The
    // other modes have no stored row yet and pass 0.
    const std::int64_t id = mode_ == CatalogFormMode::Edit ? loaded_.id : 0;
    run_in_background(
        this,
        [shared, sku, id]() -> std::optional<std::string> {
            auto owner = db::find_catalog_item_by_sku(shared, sku, id);
            // A failed lookup and a SKU without an owner both give no warning, so a database error
            // does not disturb the typing.
            if (!owner || !*owner) return std::nullopt;
            return fmt::format("Cảnh báo trùng mã SKU \"{}\": đã tồn tại trên vật tư \"{}\" (#{}).", sku, (*owner)->name,
                               (*owner)->id);
        },
        [mine](CatalogItemForm& form, std::optional<std::string> warning) {
            // Typing "VK-1" and then "VK-12" starts two lookups that may finish in either order.
            // Only the one started last is current; the answer for "VK-1" is dropped even when it
            // comes in last.
            if (!form.sku_check_generation_.is_current(mine)) return;
            form.sku_warning_ = std::move(warning);
            form.refresh();
        });
}

void CatalogItemForm::pick_image() {
    if (busy()) return;
    // The chooser opens on the UI thread; only the file work runs in the background.
    FileDialogRequest request{QStringLiteral("Chọn hình ảnh sản phẩm"), {},
                              QStringLiteral("Hình ảnh (*.png *.jpg *.jpeg *.webp *.bmp)")};
    auto path = file_chooser()->choose_open_path(this, request);
    // Closing the chooser without a file changes nothing, and the present picture and any earlier
    // message stay.
    if (!path) return;
    // The same flag marks picture work and saving. It is set before the job starts and cleared in
    // the handler on success and failure alike; a path that missed this would leave the form
    // locked.
    busy_ = true;
    image_error_.reset();
    refresh();
    // Carries the picture, its cached file and the pin back as one value, so the pin passes from
    // the job to the form without a moment in which nothing holds it.
    struct Picked {
        MediaAsset asset;
        std::filesystem::path cached;
        MediaPin pin;
    };
    run_in_background(
        this,
        [path = *path]() -> Result<Picked> {
            MediaAsset asset = ZTRY(prepare_image_for_media_store(path));
            // Pinned before the cache file is written, so a clean-up running
            // meanwhile either sees the pin or finishes before the write.
            MediaPin pin(asset.hash);
            auto cached = ZTRY(media_cache_path(asset.hash, asset.mime, std::span<const unsigned char>(asset.data)));
            return Picked{std::move(asset), std::move(cached), std::move(pin)};
        },
        [](CatalogItemForm& form, Result<Picked> result) {
            form.busy_ = false;
            // A refused file only shows its message. The previous hash, preview and pending
            // picture are untouched, so a bad choice does not cost the user the picture already
            // there.
            if (!result) {
                form.image_error_ = "Lỗi ảnh: " + result.error().message;
            } else {
                // The hash is read before the asset is moved away two lines below. Hash, preview,
                // pending data and pin must change together, since build_item saves the hash and
                // submit sends the pending data it refers to.
                form.image_hash_ = result->asset.hash;
                form.image_preview_ = result->cached;
                form.pending_image_ = std::move(result->asset);
                form.image_pin_ = std::move(result->pin);
            }
            form.refresh();
        });
}

// Changes the form only. The stored item loses its picture when the form is saved with the empty
// hash; closing without saving leaves it as it was. Clearing pending_image_ as well keeps the save
// from sending a picture that no item refers to.
void CatalogItemForm::clear_image() {
    image_hash_.clear();
    image_preview_.reset();
    pending_image_.reset();
    image_pin_.release();
    refresh();
}

// Writes at once, without waiting for the form's save, and sends only the item's id. A cost typed
// but not yet saved is therefore not part of it. It needs a stored item, hence Edit only.
void CatalogItemForm::confirm_cost() {
    if (!view_ || confirming_cost_ || mode_ != CatalogFormMode::Edit) return;
    // Set before the job starts, so a second click returns at the check above; refresh also
    // disables the button until the handler clears the flag.
    confirming_cost_ = true;
    refresh();
    db::SharedDatabase shared = view_->database();
    // Role, session and id are read here on the UI thread and copied, because the job must not
    // touch the form or the view.
    const Actor actor = actor_of(*view_);
    const OnlineAccess access = current_access();
    const std::int64_t id = loaded_.id;
    run_in_background(
        this,
        [shared, actor, access, id]() -> Result<std::string> {
            auto stamp = ZTRY(db::confirm_catalog_item_cost(shared, actor, access, id));
            // Reached only when the write succeeded, since ZTRY returns the error first. A failed
            // confirmation asks for no sync.
            cloud::schedule_cloud_auto_sync();
            return stamp;
        },
        [](CatalogItemForm& form, Result<std::string> stamp) {
            form.confirming_cost_ = false;
            // The new stamp must reach the form: build_item saves cost_updated_at_, and the old
            // value would undo the confirmation at the next save. On failure the old stamp stays.
            if (stamp) form.cost_updated_at_ = *stamp;
            form.refresh();
            if (!stamp) {
                push_error_toast(notice_window(&form), qs("Không thể xác nhận giá vốn: " + stamp.error().message));
                return;
            }
            // The view may have been destroyed while the job ran, so it is tested again before the
            // reload.
            if (form.view_) form.view_->reload_catalog_items();
            push_success_toast_static(notice_window(&form), "Đã xác nhận giá vốn còn hiệu lực hôm nay.");
        });
}

// Turns the boxes into an item, or gives the reason for the first refusal. It changes nothing in
// the form, and whatever the user cannot edit here is copied from loaded_, because the item is
// built from blank and a field left out would be saved with its default. first_refused_input
// follows the same order of checks.
Result<CatalogItem> CatalogItemForm::build_item() const {
    const std::string name = trim_text(str(name_->text()));
    if (name.empty()) return fail("Vui lòng nhập tên hàng hóa / dịch vụ trước khi lưu.");
    CatalogItem item;
    // A clone gets id 0 like a new item, so the source's id does not travel with the copy.
    item.id = mode_ == CatalogFormMode::Edit ? loaded_.id : 0;
    if (mode_ != CatalogFormMode::Edit) {
        // The reader's own reason: "1e9", 10^15 and "0,001" are refused for
        // different things.
        auto stock = read_quantity_field(str(stock_->text()), "Số lượng tồn kho");
        if (!stock) return fail(stock.error().message);
        ZTRY(check_whole_unit_quantity(*stock, trimmed_or_default(str(unit_->text()), "Cái"), "Tồn kho ban đầu"));
        // Same rounding as in parse_non_negative_quantity: a tiny remainder or a negative zero is
        // stored as 0.
        item.stock_qty = std::abs(*stock) < 0.000000001 ? 0.0 : *stock;
    } else {
        // In Edit the stock is not an input: the hidden box is ignored and the loaded figures go
        // back unchanged, as stock moves only through the warehouse ledger.
        item.stock_qty = loaded_.stock_qty;
        item.reserved_qty = loaded_.reserved_qty;
        item.warranty_hold_qty = loaded_.warranty_hold_qty;
    }
    auto min_stock = read_quantity_field(str(min_stock_->text()), "Định mức tối thiểu");
    if (!min_stock) return fail(min_stock.error().message);
    item.min_stock_qty = std::abs(*min_stock) < 0.000000001 ? 0.0 : *min_stock;
    // A price that is no amount is refused: saving it as 0 would wipe the stored price.
    auto price = [](const QLineEdit* input, const char* label) -> Result<std::int64_t> {
        return read_money_field(input->text().toStdString(), label);
    };
    if (perms_.show_cost && perms_.edit_cost) {
        item.cost_price = ZTRY(price(cost_, "Giá vốn"));
    } else {
        // A role that cannot both see and edit the cost saves the loaded one, so whatever the
        // hidden or disabled box holds has no effect.
        item.cost_price = loaded_.cost_price;
    }
    item.floor_price = ZTRY(price(floor_, "Giá sàn"));
    item.sell_price = ZTRY(price(sell_, "Giá bán"));
    // Taken from the working copy, so a Sales user, who sees no supplier list, still hands back
    // the supplier the item had.
    item.preferred_supplier_id = preferred_supplier_id_;
    item.sku = trim_text(str(sku_->text()));
    item.name = name;
    item.category = trim_text(str(category_->text()));
    item.unit = trimmed_or_default(str(unit_->text()), "Cái");
    item.cost_updated_at = cost_updated_at_;
    item.bin_location = trim_text(str(bin_->text()));
    item.description = trim_text(str(description_->toPlainText()));
    item.image_hash = image_hash_;
    // These two have no box in the form. Without the copy, each save would reset them.
    item.latest_sourcing_cost = loaded_.latest_sourcing_cost;
    item.serial_tracked = loaded_.serial_tracked;
    std::vector<CatalogAttributeInput> inputs = attribute_defs_;
    // Pairs the boxes with their definitions by position, which holds because add_attribute always
    // extends both lists together.
    for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].text = str(attribute_inputs_[i]->text());
    item.custom_fields = catalog_attributes_from_entries(inputs, str(quick_attrs_->text()));
    return item;
}

// Saves in three stages: checks the right and the input, writes in the background, then closes the
// form on success or keeps it open on failure. The busy test at the top stops a second click from
// saving the same new item twice.
void CatalogItemForm::submit() {
    if (busy() || !view_) return;
    // The role is read now, not when the form opened.
    if (!view_->permissions().edit_items) {
        set_error(std::string(db::kCatalogEditNotAllowedMessage));
        return;
    }
    auto built = build_item();
    if (!built) {
        // The message and the field come from two methods that check in the same order, so the
        // form points at the box the text is about.
        set_error(built.error().message, first_refused_input());
        return;
    }
    busy_ = true;
    error_.reset();
    refresh();
    db::SharedDatabase shared = view_->database();
    const Actor actor = actor_of(*view_);
    const OnlineAccess access = current_access();
    // Made before the call below, where the item is moved into the job and its name can no longer
    // be read from here.
    const std::string success = catalog_save_success_text(mode_, built->name);
    // The pending picture is copied into the job, not moved. After a failed save the form still
    // has it, and a second try sends it again.
    run_in_background(
        this,
        [shared, actor, access, item = std::move(*built), image = pending_image_]() -> Result<std::int64_t> {
            auto id = ZTRY(db::save_catalog_item(shared, actor, access, item, image));
            // Asks for a sync only after the item is stored; an error in the save returns before
            // this line.
            cloud::schedule_cloud_auto_sync();
            return id;
        },
        [success](CatalogItemForm& form, Result<std::int64_t> id) {
            form.busy_ = false;
            if (!id) {
                const std::string text = "Không thể lưu vật tư: " + id.error().message;
                // The form stays open with everything the user typed, and shows the reason in its
                // own band as well as in a toast.
                form.set_error(text);
                push_error_toast(notice_window(&form), qs(text));
                return;
            }
            // Found while the form is still open, because the success toast comes after close()
            // and must appear on a window that remains.
            QWidget* window = notice_window(&form);
            // The saved item refers to the picture now.
            form.image_pin_.release();
            if (form.view_) form.view_->reload_catalog_items();
            form.close();
            push_success_toast(window, qs(success));
        });
}

// ---------------------------------------------------------------------------
// Item detail

CatalogDetailDialog::CatalogDetailDialog(CatalogView& view, CatalogItem item, QWidget* parent)
    : QDialog(parent), view_(&view), item_(std::move(item)), perms_(view.permissions()) {
    // The dialog holds its own copy of the item, so the figures stay those of the moment it was
    // opened, even when the view reloads its list behind it.
    setObjectName(QStringLiteral("catalog-item-detail"));
    setWindowTitle(qs("Chi tiết vật tư — " + item_.name));
    image_path_ = view.model().image_path(item_.image_hash);
    const CatalogLabelMap labels = view.labels();

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    const std::string category = trim_text(item_.category);
    col->addWidget(dialog_title_header(
        QStringLiteral("VT"), qs(item_.name),
        category.empty() ? QStringLiteral("Chi tiết vật tư & thông số kỹ thuật") : qs("Nhóm hàng: " + category),
        {{QStringLiteral("Mã"), qs(fmt::format("#{}", item_.id))},
         {QStringLiteral("SKU"), qs(trimmed_or_default(item_.sku, "Chưa có"))},
         {QStringLiteral("ĐVT"), qs(trimmed_or_default(item_.unit, "—"))},
         {QStringLiteral("Giá bán"), qs(money(item_.sell_price))}},
        content));
    image_box_ = new QLabel(content);
    image_box_->setObjectName(QStringLiteral("cat-detail-image"));
    image_box_->setFixedSize(116, 116);
    image_box_->setAlignment(Qt::AlignCenter);
    set_image(image_box_, image_path_, 116);
    col->addWidget(image_box_);

    col->addWidget(form_section_heading(QStringLiteral("Định giá & Phân loại"), content));
    auto* prices = new QGridLayout();
    int n = 0;
    // Three tiles to a row, placed by how many were added so far: the fourth has n = 3 and goes to
    // row 1, column 0. Tiles that the role or the values leave out therefore make no gaps.
    auto add_tile = [&](QWidget* t) {
        prices->addWidget(t, n / 3, n % 3);
        ++n;
    };
    add_tile(tile(QStringLiteral("Giá bán niêm yết"), qs(money(item_.sell_price)), content));
    // A floor price below 1 is shown as "no floor", matching the form, where 0 means that none
    // applies.
    add_tile(tile(QStringLiteral("Giá sàn"),
                  item_.floor_price >= 1 ? qs(money(item_.floor_price)) : QStringLiteral("Không áp sàn"), content));
    if (perms_.show_cost) {
        add_tile(tile(QStringLiteral("Giá vốn"), qs(money(item_.cost_price)), content));
        if (item_.latest_sourcing_cost >= 1)
            add_tile(tile(QStringLiteral("Giá hỏi gần nhất"), qs(money(item_.latest_sourcing_cost)), content));
        // The colour follows below_cost, so the tile turns red when the item sells under its cost
        // and is green otherwise.
        const CatalogMargin m = catalog_item_margin(item_);
        add_tile(tile(QStringLiteral("Biên lợi nhuận"), qs(format_percent(m.percent, 1)), content,
                      m.below_cost ? BadgeTone::Danger : BadgeTone::Success, true));
    }
    col->addLayout(prices);
    if (perms_.show_cost) {
        const bool stale = perms_.check_cost_age && is_stale_cost(item_.cost_updated_at, item_.cost_price, today_date_text());
        const std::string date = cost_date_text(item_.cost_updated_at);
        auto* line = stale ? tone_notice(BadgeTone::Warning, content, "cat-detail-cost-date")
                           : muted_label({}, content, "cat-detail-cost-date");
        line->setText(qs(stale ? fmt::format("Cập nhật giá vốn: {} (Cảnh báo: quá 30 ngày)", date)
                               : "Cập nhật giá vốn: " + date));
        line->show();
        col->addWidget(line);
    }

    col->addWidget(form_section_heading(QStringLiteral("Phân bổ tồn kho & Định mức"), content));
    auto* stock = new QGridLayout();
    // The second grid uses the same counter, so it must go back to 0 or the stock tiles would
    // start in the middle of the grid.
    n = 0;
    auto add_stock = [&](QWidget* t) {
        stock->addWidget(t, n / 3, n % 3);
        ++n;
    };
    const double available = catalog_available_qty(item_);
    add_stock(tile(QStringLiteral("Tồn kho thực tế"), qs(format_quantity(item_.stock_qty)), content));
    add_stock(tile(QStringLiteral("Đang giữ chỗ (SO)"), qs(format_quantity(item_.reserved_qty)), content,
                   BadgeTone::Warning, true));
    // Compared with a small tolerance and not with 0, so a rounding remainder left by subtracting
    // quantities does not paint an item with nothing to sell as available.
    add_stock(tile(QStringLiteral("Khả dụng bán"), qs(format_quantity(available)), content,
                   available > kQtyEpsilon ? BadgeTone::Success : BadgeTone::Danger, true));
    add_stock(tile(QStringLiteral("Kho cách ly BH"), qs(format_quantity(item_.warranty_hold_qty)), content));
    add_stock(tile(QStringLiteral("Định mức tối thiểu"), qs(format_quantity(item_.min_stock_qty)), content));
    if (!is_blank(item_.bin_location))
        add_stock(tile(QStringLiteral("Vị trí / Kệ"), qs(trim_text(item_.bin_location)), content));
    // The supplier's name is tied to the cost right, like the purchase prices. An id without a
    // match in the view's list adds no tile.
    if (perms_.show_cost && item_.preferred_supplier_id)
        for (const Supplier& s : view.suppliers())
            if (s.id == *item_.preferred_supplier_id)
                add_stock(tile(QStringLiteral("NCC ưu tiên"), qs(supplier_display_name(s)), content));
    col->addLayout(stock);

    col->addWidget(form_section_heading(QStringLiteral("Mô tả & Thuộc tính kỹ thuật"), content));
    const std::string description = trim_text(item_.description);
    col->addWidget(description.empty() ? muted_label(QStringLiteral("Chưa có mô tả chi tiết."), content, "cat-detail-description")
                                       : plain_label(qs(description), content, "cat-detail-description"));
    auto* attrs = new QGridLayout();
    int r = 0;
    for (const auto& [label, value] : catalog_attribute_detail_rows(item_.custom_fields, labels)) {
        auto* l = muted_label(qs(label), content);
        l->setFixedWidth(140);
        attrs->addWidget(l, r, 0);
        auto* v = plain_label(qs(value), content);
        v->setObjectName(QStringLiteral("cat-detail-attr-%1").arg(r));
        v->setStyleSheet(QStringLiteral("font-weight: 500;"));
        attrs->addWidget(v, r, 1);
        ++r;
    }
    col->addLayout(attrs);

    // Without the cost right these widgets are never made, and the null history_title_ is what
    // tells render_history to do nothing.
    if (perms_.show_cost) {
        history_title_ = plain_label({}, content, "cat-detail-history-title");
        col->addWidget(history_title_);
        history_status_ = muted_label({}, content, "cat-detail-history-status");
        col->addWidget(history_status_);
        history_rows_ = new QWidget(content);
        history_rows_->setObjectName(QStringLiteral("cat-detail-history"));
        new QVBoxLayout(history_rows_);
        col->addWidget(history_rows_);
    }
    col->addStretch(1);
    body_ = dialog_scroll_body(this, content, this);
    outer->addWidget(body_, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    if (view.role() != UserRole::Sales) {
        auto* ledger = new QPushButton(QStringLiteral("Thẻ kho"), this);
        ledger->setObjectName(QStringLiteral("cat-detail-open-ledger"));
        set_button_style(ledger, "outline", "md");
        connect(ledger, &QPushButton::clicked, this, [this] { go(true); });
        footer->addWidget(ledger);
    }
    if (view.role() == UserRole::Admin || view.role() == UserRole::Manager || view.role() == UserRole::Purchasing) {
        auto* po = new QPushButton(QStringLiteral("Xem PO liên quan"), this);
        po->setObjectName(QStringLiteral("cat-detail-create-po"));
        set_button_style(po, "outline", "md");
        connect(po, &QPushButton::clicked, this, [this] { go(false); });
        footer->addWidget(po);
    }
    auto* close_button = new QPushButton(QStringLiteral("Đóng"), this);
    close_button->setObjectName(QStringLiteral("cat-detail-close"));
    set_button_style(close_button, "primary", "md");
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    footer->addWidget(close_button);
    outer->addLayout(footer);
    // As tall as what the role sees: a Sales user's detail has no cost
    // sections, and a fixed size left it half blank.
    size_dialog_to_content(*this, *body_, 640);

    const bool want_image = !item_.image_hash.empty() && !image_path_;
    // An item without a positive id is not stored, so there is no history to ask for.
    const bool want_history = perms_.show_cost && item_.id > 0;
    // Set before the first render_history, so that the section opens with the loading text and not
    // with the claim that there is no history.
    loading_ = want_history;
    render_history();
    if (want_image || want_history) {
        // The history has three states: absent when it was not asked for, an error, or a list. The
        // handler leaves the section alone in the first case, which a plain result could not
        // express.
        struct Loaded {
            std::optional<std::filesystem::path> image;
            std::optional<Result<std::vector<b2b::PriceHistoryEntry>>> history;
        };
        db::SharedDatabase shared = view.database();
        const std::string hash = want_image ? item_.image_hash : std::string();
        const std::int64_t id = item_.id;
        run_in_background(
            this,
            [shared, hash, id, want_history] {
                Loaded out;
                // An empty hash means no picture is wanted. A failed load is passed over, and the
                // box keeps its placeholder.
                if (!hash.empty())
                    if (auto p = db::load_media_asset_as_cached_file(shared, hash); p && *p) out.image = **p;
                if (want_history) out.history = b2b::load_item_purchase_price_history(shared, id);
                return out;
            },
            [](CatalogDetailDialog& d, Loaded loaded) {
                if (loaded.image) {
                    d.image_path_ = loaded.image;
                    set_image(d.image_box_, d.image_path_, 116);
                }
                if (loaded.history) {
                    d.loading_ = false;
                    if (*loaded.history) {
                        d.history_ = std::move(**loaded.history);
                        // Cleared on success, as render_history shows an error in preference to
                        // anything about the list.
                        d.history_error_.reset();
                    } else {
                        d.history_error_ = "Không thể tải lịch sử giá nhập: " + loaded.history->error().message;
                    }
                    d.render_history();
                    // Fitted again once the new rows are shown (they show queued).
                    QMetaObject::invokeMethod(
                        &d,
                        [&d] {
                            // The dialog is also the context object of this queued call, so Qt
                            // drops the call if the dialog is destroyed first and the reference
                            // stays valid. A dialog closed in the meantime is not resized.
                            if (d.body_ && d.isVisible()) size_dialog_to_content(d, *d.body_, 640);
                        },
                        Qt::QueuedConnection);
                }
            });
    }
}

// Draws the whole section from loading_, history_error_ and history_, in that order of precedence
// for the status line. It runs once before the load, with an empty list, and again when the result
// is in.
void CatalogDetailDialog::render_history() {
    if (!history_title_) return;
    history_title_->setText(qs(fmt::format("Lịch sử giá nhập (PO & Hỏi giá) ({})", format_count(history_.size()))));
    if (loading_)
        history_status_->setText(QStringLiteral("Đang tải lịch sử giá mua & hỏi giá NCC..."));
    else if (history_error_)
        history_status_->setText(qs(*history_error_));
    else if (history_.empty())
        history_status_->setText(QStringLiteral("Chưa có lịch sử PO hoặc phản hồi hỏi giá NCC cho vật tư này."));
    else
        history_status_->clear();
    history_status_->setVisible(!history_status_->text().isEmpty());
    auto* l = static_cast<QVBoxLayout*>(history_rows_->layout());
    // Takes only the direct children, which are the rows; their labels are deleted with them. The
    // rows live on until the event loop runs, so they are hidden and lose their names, leaving
    // those free for the new rows.
    for (QWidget* w : history_rows_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        w->setObjectName(QString());
        w->hide();
        w->deleteLater();
    }
    int i = 0;
    for (const auto& e : history_) {
        auto* row = new QWidget(history_rows_);
        row->setObjectName(QStringLiteral("cat-detail-history-%1").arg(i++));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto* left = new QVBoxLayout();
        auto* title = plain_label(qs(e.reference + " · " + trimmed_or_default(e.supplier_name, "NCC chưa đặt tên")), row);
        title->setStyleSheet(QStringLiteral("font-weight: 500;"));
        left->addWidget(title);
        left->addWidget(muted_label(qs(format_date_dmy(e.date)), row));
        h->addLayout(left, 1);
        auto* price = plain_label(qs(money(e.unit_cost)), row);
        price->setStyleSheet(QStringLiteral("font-weight: 600;"));
        h->addWidget(price);
        l->addWidget(row);
    }
}

// Leaves the dialog for the item's stock card or its purchase orders. The lookup text is the SKU,
// or the trimmed name for an item without one.
void CatalogDetailDialog::go(bool stock_card) {
    const std::string code = trimmed_or_default(item_.sku, trim_text(item_.name));
    // Copied, like the code above, before close(): from there on no member of the dialog is read,
    // so it does not matter if closing destroys it.
    QPointer<CatalogView> view = view_;
    close();
    // After the dialog has gone: the route switches the shell's section.
    if (view)
        QTimer::singleShot(0, view.data(), [view, code, stock_card] {
            // Tested once more, since the view can disappear between queuing and running.
            if (!view) return;
            stock_card ? view->request_stock_card(code) : view->request_purchase_orders(code);
        });
}

// ---------------------------------------------------------------------------
// Delete confirmation

CatalogDeleteDialog::CatalogDeleteDialog(CatalogView& view, std::int64_t id, std::string name, QWidget* parent)
    : QDialog(parent), view_(&view), id_(id), name_(std::move(name)) {
    setObjectName(QStringLiteral("catalog-delete-dialog"));
    setWindowTitle(QStringLiteral("Xác nhận xóa vật tư"));
    // A fixed size is enough here, as the one text of open length, the quotation warning, keeps to
    // two lines.
    resize(460, 380);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->addWidget(dialog_title_header(
        QStringLiteral("XÓA"), QStringLiteral("Xác nhận xóa vật tư"),
        qs(fmt::format("Kiểm tra tồn kho và chứng từ tham chiếu cho \"{}\".", name_)),
        {{QStringLiteral("Mã"), qs(fmt::format("#{}", id_))}}, content));
    status_ = muted_label(QStringLiteral("Đang kiểm tra tồn kho và các chứng từ đang tham chiếu..."), content, "cat-del-status");
    col->addWidget(status_);
    danger_ = tone_notice(BadgeTone::Danger, content, "cat-del-block");
    col->addWidget(danger_);
    warning_ = tone_notice(BadgeTone::Warning, content, "cat-del-quote-warning");
    // The quotations it lists are other users' codes: however many, the
    // warning keeps its two lines and the question and buttons stay put.
    keep_room_for_two_lines(warning_);
    col->addWidget(warning_);
    summary_ = muted_label({}, content, "cat-del-summary");
    col->addWidget(summary_);
    question_ = plain_label(qs(fmt::format("Bạn có chắc chắn muốn xóa vật tư \"{}\"?", name_)), content, "cat-del-question");
    col->addWidget(question_);
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(this, content, this), 1);
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), this);
    cancel->setObjectName(QStringLiteral("cat-del-cancel"));
    set_button_style(cancel, "outline", "md");
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    footer->addWidget(cancel);
    ok_ = new QPushButton(QStringLiteral("Xóa vật tư"), this);
    ok_->setObjectName(QStringLiteral("cat-del-ok"));
    set_button_style(ok_, "danger", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    footer->addWidget(ok_);
    outer->addLayout(footer);
    // The first draw comes before the check has answered. counts_ is still empty, so blocked() is
    // true and the delete button starts disabled.
    render();

    db::SharedDatabase shared = view.database();
    run_in_background(
        this, [shared, id] { return db::check_catalog_item_references(shared, id); },
        [](CatalogDeleteDialog& d, Result<db::CatalogReferenceCounts> counts) {
            d.loading_ = false;
            if (!counts) {
                // counts_ stays empty after a failed check, so the dialog shows the reason and
                // deletion remains blocked.
                d.error_ = "Không thể kiểm tra ràng buộc vật tư: " + counts.error().message;
            } else {
                d.counts_ = *counts;
                d.error_.reset();
            }
            d.render();
        });
}

// Deleting must be earned: the check has finished, brought counts without an error, and those
// counts give no reason to block. Unknown is treated as blocked, so a failed check can never
// enable the button.
bool CatalogDeleteDialog::blocked() const {
    return loading_ || error_ || !counts_ || db::catalog_delete_block_message(*counts_).has_value();
}

void CatalogDeleteDialog::render() {
    status_->setVisible(loading_);
    // A failed check takes precedence over the blocking message, which needs counts to exist. With
    // neither, the notice is hidden.
    show_notice(danger_, error_ ? error_ : (counts_ ? db::catalog_delete_block_message(*counts_) : std::nullopt));
    const bool is_blocked = blocked();
    // Quotation lines do not block here, they only warn. The warning is left out when something
    // else blocks, because the user cannot go on anyway.
    if (!is_blocked && counts_ && counts_->quote_lines >= 1)
        show_notice(warning_, fmt::format("Lưu ý: Vật tư đang được tham chiếu trong {} dòng báo giá lịch sử (các báo giá "
                                          "cũ vẫn giữ nguyên tên & đơn giá đã lưu).",
                                          format_count(counts_->quote_lines)));
    else
        show_notice(warning_, std::nullopt);
    // The counts are shown even when deletion is blocked, so the user can see which stock or
    // documents stand in the way.
    if (counts_) {
        const auto& c = *counts_;
        summary_->setText(qs(fmt::format("Tồn kho: {}  ·  Giữ chỗ SO: {}  ·  Cách ly BH: {}\nChứng từ: {} BG · {} SO · {} PO "
                                         "· {} DN · {} RMA",
                                         format_quantity(c.stock_qty), format_quantity(c.reserved_qty),
                                         format_quantity(c.warranty_hold_qty), format_count(c.quote_lines), format_count(c.sales_order_lines),
                                         format_count(c.purchase_order_lines), format_count(c.delivery_note_lines), format_count(c.rma_tickets))));
    }
    summary_->setVisible(counts_.has_value());
    question_->setVisible(!is_blocked);
    ok_->setEnabled(!is_blocked);
}

// Tests blocked() again and does not rely on the disabled button. Then it closes the dialog and
// lets the view carry the deletion and its outcome.
void CatalogDeleteDialog::confirm() {
    if (blocked() || !view_) return;
    // The view, id and name are copied to locals because the dialog may be gone after close();
    // nothing below reads a member.
    CatalogView* view = view_.data();
    const std::int64_t id = id_;
    const std::string name = name_;
    close();
    // The right is read again now, since the role may have changed while the dialog was open.
    if (!view->permissions().delete_items) return;
    db::SharedDatabase shared = view->database();
    const Actor actor = actor_of(*view);
    const OnlineAccess access = current_access();
    // Tied to the view and not to the dialog, which is already closed; the toast and the reload
    // therefore happen on the view.
    run_in_background(
        view,
        [shared, actor, access, id]() -> Result<bool> {
            // The counts shown earlier may be out of date by now, so a refusal by the database is
            // still possible. It then arrives as an error, and no sync is scheduled.
            ZTRY(db::delete_catalog_item(shared, actor, access, id));
            cloud::schedule_cloud_auto_sync();
            return true;
        },
        [name](CatalogView& v, Result<bool> done) {
            if (!done) {
                push_error_toast(v.window(), qs("Không thể xóa vật tư: " + done.error().message));
                return;
            }
            push_success_toast(v.window(), qs(fmt::format("Đã xóa vật tư \"{}\".", name)));
            // Only a successful deletion reloads the list; after a failure the item is still there
            // and the toast gives the reason.
            v.reload_catalog_items();
        });
}

}  // namespace zarem::ui::catalog
