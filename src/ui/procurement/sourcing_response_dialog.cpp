/*
 * Lets purchasing answer one price request in two layers: supplier, cost and vendor offers stay
 * confidential, while selling price, floor and note go to Sales. The constructor makes the inputs,
 * build() lays them out once, and the redraw fills the parts that change. Typed text lives in the
 * inputs; state_ holds the linked supplier, offers, answer, error and saving flag. User operations
 * change state_ and schedule one redraw. Saving reads the inputs again, checks them and runs the
 * write as an action of the view; its completion closes the dialog or keeps it open with the
 * error.
 */
#include "ui/procurement/sourcing_response_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "export/export_labels.h"
#include "ui/common/background_task.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/elided_label.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/logic/option_chip_rules.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

// The length is passed along, since a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string trimmed(const QLineEdit* e) { return trim_text(e->text().toStdString()); }
// Blank and unreadable text both count as 0 here, which is enough for live figures and presets.
// The save reads the same inputs with read_money_field instead, because there the difference
// matters.
std::int64_t amount_of(const QLineEdit* e) { return money_field_value(e->text().toStdString()).value_or(0); }

// Gives the widgets equal shares of the width. The layout makes them children of the row, whatever
// parent they were created with.
QWidget* row_of(std::initializer_list<QWidget*> widgets, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    for (QWidget* w : widgets) l->addWidget(w, 1);
    return row;
}

QWidget* money_field(const QString& caption, bool required, QLineEdit* input, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(required_label_input_field(caption, required, input, box));
    l->addWidget(amount_preview_hint(input, box));
    return box;
}

QString money_text(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }

}  // namespace

SourcingResponseDialog::SourcingResponseDialog(ProcurementView& view, SourcingRequest request, QWidget* parent)
    : QDialog(parent), view_(&view), request_(std::move(request)), suppliers_(view.all_suppliers) {
    setObjectName(QStringLiteral("src-dlg"));
    setWindowTitle(QStringLiteral("Trả giá 2 lớp — Hỏi giá nội bộ & So sánh đa NCC"));
    resize(760, 820);
    // Refers to the member: the parameter has already been moved from in the initializer list.
    const SourcingRequest& r = request_;
    is_standalone_ = is_standalone_request(r);
    sales_spec_note_ = sales_spec_note_of(r);
    // Kept as the request had them and sent along with the save, next to whatever the two inputs
    // hold by then. The unit here is the request's own, not the text unit_input_text puts into its
    // field.
    opening_sku_ = trim_text(r.sku);
    opening_unit_ = trim_text(r.unit);
    // Set before the inputs are connected, because sync_sourcing_dialog_supplier_text measures
    // typed text against the supplier id and name held in state_.
    state_.supplier_id = r.supplier_id;
    state_.supplier_name = r.supplier_name;
    state_.vendor_quotes = parse_vendor_quote_options_json(r.vendor_quotes_json);
    state_.response_status = initial_response_status(r.status);

    supplier_search_input_ = line_input({}, "Tìm NCC theo tên, công ty, MST, SĐT, hãng...", "src-sup-search", this);
    sku_input_ = line_input(r.sku, "Mã SKU chuẩn (nếu hàng mới chưa có mã)", "src-sku", this);
    unit_input_ = line_input(unit_input_text(r.unit), "ĐVT", "src-unit", this);
    supplier_name_input_ = line_input(r.supplier_name, "Chọn NCC bên trên hoặc nhập tên NCC...", "src-sup-name", this);
    cost_input_ = line_input(money_input_text(r.cost_price), "VD: 1500000", "src-cost", this);
    vendor_quote_ref_input_ = line_input(r.vendor_quote_ref, "VD: Q-NCC-2026-08", "src-vendor-ref", this);
    vq_supplier_input_ = line_input({}, "Tên NCC chào giá *", "src-vq-name", this);
    vq_cost_input_ = line_input({}, "Giá vốn (VNĐ) *", "src-vq-cost", this);
    vq_lead_time_input_ = line_input({}, "Tiến độ (VD: 5 ngày)", "src-vq-lead", this);
    vq_ref_input_ = line_input({}, "Mã BG NCC", "src-vq-ref", this);
    vq_note_input_ = line_input({}, "Ghi chú điều kiện...", "src-vq-note", this);
    suggested_price_input_ =
        line_input(money_input_text(r.suggested_sell_price), "Giá bán đề xuất cho Sales", "src-suggested", this);
    floor_price_input_ =
        line_input(money_input_text(r.floor_price), "Giá sàn tối thiểu (Margin Gate)", "src-floor", this);
    lead_time_input_ = line_input(r.lead_time, "VD: 5-7 ngày làm việc / Sẵn kho", "src-lead", this);
    price_valid_until_input_ =
        line_input(is_blank(r.price_valid_until) ? std::string() : format_date_dmy(r.price_valid_until), "DD/MM/YYYY",
                   "src-valid-until", this);
    const PublicNotePrefill note = public_note_prefill(r);
    public_note_input_ = new QPlainTextEdit(qs(note.text), this);
    public_note_input_->setObjectName(QStringLiteral("src-note"));
    public_note_input_->setPlaceholderText(qs(note.placeholder));
    public_note_input_->setFixedHeight(72);

    // Connected after the inputs got their opening text, so filling them starts no redraw. The
    // search is in the list because the supplier chips are filtered by it, and the three prices
    // because the margin and the floor warning are computed from them.
    for (QLineEdit* e : {cost_input_, suggested_price_input_, floor_price_input_, supplier_search_input_,
                         price_valid_until_input_})
        connect(e, &QLineEdit::textChanged, this, [this] { clear_sourcing_dialog_error(); });
    connect(supplier_name_input_, &QLineEdit::textChanged, this,
            [this](const QString& text) { sync_sourcing_dialog_supplier_text(trim_text(text.toStdString())); });

    // The order matters: build() places the inputs made above and creates the slots that the first
    // redraw fills.
    build();
    render_two_layer_sourcing_dialog();
    // Runs in the background and reaches the form later through store_sourcing_price_history. A
    // request without a catalogue item, or with an id below 1, has no history to ask for and shows
    // no such section.
    if (r.catalog_item_id && *r.catalog_item_id >= 1) load_sourcing_price_history(*r.catalog_item_id);
}

// Lays out the parts that last as long as the dialog. The constructor's inputs move into their
// sections, and slot_in leaves empty layouts that the redraw clears and refills. Texts and
// visibility that depend on the answer are set by the redraw, so a new section that belongs to a
// priced answer has to be hidden there as well.
void SourcingResponseDialog::build() {
    const SourcingRequest& r = request_;
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(10);

    // Header.
    QStringList parts;
    // Blank facts are skipped, so the separator stands only between facts that exist. With all
    // three blank the header shows a fixed subtitle instead.
    if (!is_blank(r.sku)) parts << qs(fmt::format("SKU: {}", trim_text(r.sku)));
    if (!is_blank(r.requested_by)) parts << qs(fmt::format("Sales yêu cầu: {}", trim_text(r.requested_by)));
    if (!is_blank(r.responded_by)) parts << qs(fmt::format("Đã trả giá: {}", trim_text(r.responded_by)));
    // A standalone request belongs to no quote and says so. Otherwise the quote's code is shown,
    // or its id when the code is blank: id 42 reads "BG-#42", and a missing id reads "BG-#0".
    std::vector<HeaderMetaChip> facts;
    if (is_standalone_)
        facts.push_back({QStringLiteral("Nguồn"), QStringLiteral("Hỏi giá sản phẩm mới")});
    else
        facts.push_back({QStringLiteral("Báo giá"), is_blank(r.quote_code)
                                                       ? qs(fmt::format("BG-#{}", r.quote_id.value_or(0)))
                                                       : qs(trim_text(r.quote_code))});
    facts.push_back({QStringLiteral("SL"), qs(fmt::format("{} {}", format_quantity(r.requested_qty),
                                                          trimmed_or_default(r.unit, "Cái")))});
    if (!is_blank(r.needed_by)) facts.push_back({QStringLiteral("Cần trước"), qs(format_iso_date_vn(r.needed_by))});
    col->addWidget(dialog_title_header(
        QStringLiteral("RFQ"), qs(r.item_name),
        parts.isEmpty() ? QStringLiteral("Phiếu trả giá nội bộ 2 lớp (Mật & Thương mại)") : parts.join(QStringLiteral(" · ")),
        facts, content));

    // The sales note comes from the request, which does not change while the dialog is open, so
    // the card is made here once and the redraw leaves it alone.
    if (sales_spec_note_) {
        auto* card = new QFrame(content);
        card->setObjectName(QStringLiteral("src-sales-note"));
        const ToneColors info = theme_tone_colors(BadgeTone::Info);
        // The selector names the object because QLabel derives from QFrame: a plain QFrame rule
        // would draw the border and background around each label inside the card too. The two
        // layers below are styled the same way.
        card->setStyleSheet(QStringLiteral("QFrame#src-sales-note { background: %1; border: 1px solid %2;"
                                           " border-radius: 8px; }")
                                .arg(info.background.css(), info.border.css()));
        auto* cl = new QVBoxLayout(card);
        cl->addWidget(text_label(QStringLiteral("Thông số / Ghi chú yêu cầu từ Sales:"), nullptr, card,
                                 QStringLiteral("font-weight: 600;")));
        cl->addWidget(text_label(qs(*sales_spec_note_), "src-sales-note-text", card));
        col->addWidget(card);
    }

    // The answer and its note go here, made once the layers are (below).
    const int answer_at = col->count();

    // Confidential layer.
    confidential_ = new QFrame(content);
    confidential_->setObjectName(QStringLiteral("src-layer-secret"));
    const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
    confidential_->setStyleSheet(QStringLiteral("QFrame#src-layer-secret { border: 1px dashed %1; border-radius: 8px; }")
                                     .arg(danger.border.css()));
    auto* cl = new QVBoxLayout(confidential_);
    cl->setSpacing(8);
    cl->addWidget(text_label(QStringLiteral("LỚP MẬT (Ẩn hoàn toàn với Sales)"), nullptr, confidential_,
                             QStringLiteral("font-weight: 700; color: %1;").arg(danger.text.css())));
    cl->addWidget(text_label(QStringLiteral("Chỉ Admin / Quản lý / Mua hàng / Kế toán nhìn thấy"), nullptr,
                             confidential_, muted_css()));
    supplier_block_ = new QWidget(confidential_);
    auto* sl = new QVBoxLayout(supplier_block_);
    sl->setContentsMargins(0, 0, 0, 0);
    // "Bỏ chọn NCC" sits on the title's row, its room kept while no supplier
    // is chosen: showing under the chips it pushed the form down under the
    // pointer as a supplier was picked.
    auto* title_row = new QWidget(supplier_block_);
    auto* trl = new QHBoxLayout(title_row);
    trl->setContentsMargins(0, 0, 0, 0);
    supplier_title_ = text_label({}, "src-sup-title", title_row, QStringLiteral("font-weight: 600;"));
    trl->addWidget(supplier_title_, 1);
    supplier_clear_ = small_button(QStringLiteral("Bỏ chọn NCC"), QStringLiteral("src-sup-clear"), "ghost", title_row);
    connect(supplier_clear_, &QPushButton::clicked, this, [this] { clear_supplier(); });
    keep_room_when_hidden(supplier_clear_);
    trl->addWidget(supplier_clear_, 0, Qt::AlignVCenter);
    sl->addWidget(title_row);
    sl->addWidget(supplier_search_input_);
    supplier_chips_ = slot_in(sl, supplier_block_);
    cl->addWidget(supplier_block_);
    cl->addWidget(required_label_input_field(
        QStringLiteral("Tên Nhà cung cấp trúng chọn (Mật — gõ tay sẽ tự bỏ liên kết ID cũ)"), false,
        supplier_name_input_, confidential_));
    cl->addWidget(row_of({money_field(QStringLiteral("Giá vốn đầu vào (VNĐ)"), true, cost_input_, confidential_),
                          required_label_input_field(QStringLiteral("Mã báo giá NCC"), false, vendor_quote_ref_input_,
                                                     confidential_)},
                         confidential_));
    // Stays empty until the history has loaded, and then holds a title and one row per entry.
    history_ = slot_in(cl, confidential_);
    vq_title_ = text_label({}, "src-vq-title", confidential_, QStringLiteral("font-weight: 600;"));
    cl->addWidget(vq_title_);
    cl->addWidget(text_label(QStringLiteral("Nhập 2–4 chào giá NCC rồi bấm \"Chọn NCC này\""), nullptr, confidential_,
                             muted_css()));
    vq_cards_ = slot_in(cl, confidential_);
    auto* add = small_button(QStringLiteral("Thêm chào giá"), QStringLiteral("src-vq-add"), "outline", confidential_);
    connect(add, &QPushButton::clicked, this, [this] { add_vendor_quote(); });
    cl->addWidget(row_of({vq_supplier_input_, vq_cost_input_, vq_lead_time_input_}, confidential_));
    cl->addWidget(row_of({vq_ref_input_, vq_note_input_, add}, confidential_));
    col->addWidget(confidential_);
    // The refusal sits between the two layers: the cost above it and the
    // prices and dates below it show beside it.
    error_slot_ = slot_in(col, content);

    // Commercial layer.
    auto* commercial = new QFrame(content);
    commercial_ = commercial;
    commercial->setObjectName(QStringLiteral("src-layer-public"));
    const ToneColors ok = theme_tone_colors(BadgeTone::Success);
    commercial->setStyleSheet(QStringLiteral("QFrame#src-layer-public { border: 1px solid %1; border-radius: 8px; }")
                                  .arg(ok.border.css()));
    auto* pl = new QVBoxLayout(commercial);
    pl->setSpacing(8);
    pl->addWidget(text_label(is_standalone_ ? QStringLiteral("LỚP GỬI SALES (Thương mại — Hỏi giá sản phẩm mới)")
                                            : QStringLiteral("LỚP GỬI SALES (Thương mại — Hiển thị trên Báo giá)"),
                             "src-public-heading", commercial,
                             QStringLiteral("font-weight: 700; color: %1;").arg(ok.text.css())));
    pl->addWidget(text_label(is_standalone_ ? QStringLiteral("Phản hồi tới mục Hỏi giá sản phẩm của Sales")
                                            : QStringLiteral("Tự động cập nhật vào dòng Báo giá"),
                             nullptr, commercial, muted_css()));
    priced_block_ = new QWidget(commercial);
    auto* bl = new QVBoxLayout(priced_block_);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(row_of({money_field(QStringLiteral("Giá bán đề xuất (VNĐ)"), true, suggested_price_input_, priced_block_),
                          money_field(QStringLiteral("Giá sàn — Margin Gate (VNĐ)"), false, floor_price_input_,
                                      priced_block_)},
                         priced_block_));
    markup_chips_ = slot_in(bl, priced_block_);
    profit_ = text_label({}, "src-profit", priced_block_, QStringLiteral("font-weight: 600;"));
    bl->addWidget(profit_);
    // One line cut with its whole in the tooltip on a narrow screen, never a
    // second line pushing the date down.
    floor_warning_ = new ElidedLabel(QStringLiteral("Cảnh báo: Giá sàn < Giá vốn!"), priced_block_);
    floor_warning_->setObjectName(QStringLiteral("src-floor-warning"));
    floor_warning_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(danger.text.css()));
    bl->addWidget(floor_warning_);
    // Both lines keep their room from the first frame: a margin or a warning
    // that appeared as a price was typed pushed the date and the note from
    // under the next click.
    profit_->ensurePolished();
    profit_->setText(QStringLiteral("X"));
    profit_->setMinimumHeight(profit_->sizeHint().height());
    profit_->clear();
    // The two lines are blanked in different ways and so need different means. The profit label
    // stays visible and loses its text, for which a minimum height is enough; the warning is
    // hidden, and a layout gives up a hidden widget's room unless its size policy retains it.
    QSizePolicy kept = floor_warning_->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    floor_warning_->setSizePolicy(kept);
    auto* validity = new QWidget(priced_block_);
    auto* vl = new QVBoxLayout(validity);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->addWidget(required_label_input_field(QStringLiteral("Hạn hiệu lực giá NCC (DD/MM/YYYY)"), false,
                                             price_valid_until_input_, validity));
    // These chips depend on nothing in state_, so they are made once here, unlike the markup
    // chips. Their callback needs just the date input and holds a guarded pointer to it.
    QPointer<QLineEdit> valid(price_valid_until_input_);
    vl->addWidget(chip_row(procurement_date_chips(ProcurementChip::SourcingValidity, false,
                                                  [valid](const QString& date) {
                                                      if (valid) set_input_text(valid.data(), date);
                                                  }),
                           validity));
    bl->addWidget(row_of({required_label_input_field(QStringLiteral("Tiến độ giao hàng (Lead time)"), false,
                                                     lead_time_input_, priced_block_),
                          validity},
                         priced_block_));
    pl->addWidget(priced_block_);
    update_catalog_ = new QCheckBox(literal_mnemonic_text(is_standalone_ ? QStringLiteral("Cập nhật / Tự động tạo mới trong Danh mục Vật tư "
                                                                    "(Giá hỏi gần nhất, giá sàn, giá bán)")
                                                   : QStringLiteral("Cập nhật Danh mục Vật tư (Giá hỏi gần nhất, giá "
                                                                    "sàn, giá bán)")),
                                    commercial);
    update_catalog_->setObjectName(QStringLiteral("src-update-catalog"));
    // Takes its value before the connection below, so this first setting does not come back
    // through set_update_catalog.
    update_catalog_->setChecked(state_.update_catalog);
    connect(update_catalog_, &QCheckBox::toggled, this, [this](bool on) { set_update_catalog(on); });
    auto* catalog_hint = text_label(
        QStringLiteral("Luôn lưu giá NCC vào \"Giá hỏi gần nhất\". Giá vốn bình quân tồn kho (WAC) luôn được giữ "
                       "nguyên khi còn tồn kho (> 0) và chỉ tự động cập nhật khi tồn kho = 0."),
        "src-update-catalog-hint", commercial, muted_css());
    pl->addWidget(update_catalog_);
    pl->addWidget(catalog_hint);
    col->addWidget(commercial);

    unit_input_->setFixedWidth(120);
    // Lies outside both layers, so hiding them does not hide it; the redraw switches it
    // separately.
    sku_row_ = new QWidget(content);
    auto* skl = new QHBoxLayout(sku_row_);
    skl->setContentsMargins(0, 0, 0, 0);
    skl->addWidget(required_label_input_field(QStringLiteral("Chuẩn hóa Mã SKU (tự cập nhật Kho & Báo giá)"), false,
                                              sku_input_, sku_row_),
                   1);
    skl->addWidget(required_label_input_field(QStringLiteral("ĐVT chuẩn"), false, unit_input_, sku_row_));
    col->addWidget(sku_row_);

    // The answer comes first, and with it the note that goes to Sales: what
    // only a priced answer shows lies below them, so choosing "Không có
    // nguồn cung" takes parts away under the chips and the note, never from
    // above them (they jumped 380 px up under the pointer). Made after the
    // layers though laid out above them: a walk of the dialog's widgets in
    // the order they were made meets the layers' picks before the answer
    // that puts the layers away.
    int at = answer_at;
    // Each insertion pushes the layers one place down, and the counter keeps the four parts in
    // reading order. With the header alone above, they take places 1 to 4; with the sales note
    // card as well, 2 to 5.
    col->insertWidget(at++, form_section_heading(QStringLiteral("Kết quả xử lý hỏi giá"), content));
    auto* status_row = new QWidget(content);
    auto* srl = new QHBoxLayout(status_row);
    srl->setContentsMargins(0, 0, 0, 0);
    srl->addWidget(text_label(QStringLiteral("Trạng thái phản hồi:"), nullptr, status_row));
    auto* chips_host = new QWidget(status_row);
    status_chips_ = new QVBoxLayout(chips_host);
    status_chips_->setContentsMargins(0, 0, 0, 0);
    srl->addWidget(chips_host, 1);
    col->insertWidget(at++, status_row);
    note_label_ = text_label({}, "src-note-label", content, QStringLiteral("font-weight: 600;"));
    col->insertWidget(at++, note_label_);
    col->insertWidget(at++, public_note_input_);
    col->addStretch(1);
    QScrollArea* body = dialog_scroll_body(this, content, this);
    body_ = body;
    // The bar always on: the short "Không có nguồn cung" form let it go and
    // widened every field under the pointer by its width.
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(body, 1);

    ok_ = new QPushButton(literal_mnemonic_text(QStringLiteral("Lưu & Gửi Sales")), this);
    ok_->setObjectName(QStringLiteral("src-dlg-ok"));
    set_button_style(ok_, "primary", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { save_two_layer_sourcing_dialog(); });
    outer->addWidget(
        dialog_footer_with_dismiss_button(QStringLiteral("src-dlg-cancel"), QStringLiteral("Hủy"), false, ok_, this));
    // The footer helper creates this button, so it is looked up by its object name. The redraw
    // checks the pointer before using it.
    cancel_ = findChild<QPushButton*>(QStringLiteral("src-dlg-cancel"));
}

// Joins all changes of one event turn into a single redraw: picking a vendor's offer can change
// several inputs and still redraws once. The wait is also needed because the redraw clears the
// very chips and cards whose clicks lead here, and a button must not go away inside its own click.
// The pending flag drops before the redraw, so a change made during it can schedule another.
void SourcingResponseDialog::schedule_render() {
    if (render_pending_) return;
    render_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        render_pending_ = false;
        render_two_layer_sourcing_dialog();
    });
}

// Brings the widgets in line with state_ and the typed figures. Slots are cleared and refilled
// whole, so after a redraw the index held by a button matches the current list. Operations started
// from a button inside a slot must come through schedule_render; the constructor and the save path
// may call this directly, since the save button lies outside the slots.
void SourcingResponseDialog::render_two_layer_sourcing_dialog() {
    // Every status other than NoSource is treated as a priced answer, both here and in the save.
    const bool priced = state_.response_status != SourcingStatus::NoSource;
    QPointer<SourcingResponseDialog> self(this);

    confidential_->setVisible(priced);
    // The height kept for "Không có nguồn cung" goes only with the layers
    // back in place: let go before, a layout run between the two shrank the
    // body under a view scrolled down, and the chips and the note dropped
    // under the pointer that had just pressed them.
    if (priced && body_ && body_->widget()) body_->widget()->setMinimumHeight(0);
    // Supplier chooser: the matching suppliers, at most 30.
    supplier_block_->setVisible(!suppliers_.empty());
    if (!suppliers_.empty()) {
        const std::size_t matching = fill_supplier_chip_slot(
            supplier_chips_, ProcurementChip::SourcingSupplier, suppliers_,
            supplier_search_input_->text().toStdString(), state_.supplier_id, [self](const Supplier& s) {
                if (self) self->pick_supplier(s);
            });
        supplier_title_->setText(qs(fmt::format("Tìm & chọn Nhà cung cấp ({} / {}):", format_count(matching), format_count(suppliers_.size()))));
    } else {
        clear_slot(supplier_chips_);
    }
    // Follows the link, not the text: a supplier name typed by hand without a linked id does not
    // bring up this button.
    supplier_clear_->setVisible(state_.supplier_id.has_value());

    // Latest purchase prices.
    clear_slot(history_);
    if (!state_.price_history.empty()) {
        history_->addWidget(text_label(qs(fmt::format("Lịch sử giá nhập gần nhất ({} bản ghi)", format_count(state_.price_history.size()))),
                                       "src-hist-title", nullptr, QStringLiteral("font-weight: 600;")));
        for (std::size_t i = 0; i < state_.price_history.size(); ++i) {
            const b2b::PriceHistoryEntry& h = state_.price_history[i];
            // Made without a parent; adding it to the slot's layout below makes it a child of the
            // widget that carries the layout. The cards and chip rows further down rely on the
            // same.
            auto* row = new QWidget;
            row->setObjectName(qs(fmt::format("src-hist-row-{}", i)));
            auto* l = new QHBoxLayout(row);
            l->setContentsMargins(0, 0, 0, 0);
            const std::string date = is_blank(h.date) ? "—" : format_date_dmy(h.date);
            l->addWidget(text_label(qs(fmt::format("{} · {} · {}", date, trimmed_or_default(h.reference, "—"),
                                                   trimmed_or_default(h.supplier_name, "—"))),
                                    nullptr, row, muted_css()),
                         1);
            l->addWidget(text_label(money_text(h.unit_cost), nullptr, row, QStringLiteral("font-weight: 600;")));
            auto* use = small_button(QStringLiteral("Dùng giá"), qs(fmt::format("src-hist-use-{}", i)), "outline", row);
            connect(use, &QPushButton::clicked, this, [self, i] {
                if (self) self->use_history_price(i);
            });
            l->addWidget(use);
            history_->addWidget(row);
        }
    }

    // Vendor-quote comparison.
    vq_title_->setText(qs(fmt::format("So sánh chào giá đa NCC ({} báo giá)", format_count(state_.vendor_quotes.size()))));
    clear_slot(vq_cards_);
    // Worked out once for the whole list, then each offer is compared with it while the cards are
    // made.
    const std::optional<std::int64_t> best = best_vendor_quote_cost(state_.vendor_quotes);
    const ToneColors good = theme_tone_colors(BadgeTone::Success);
    const Theme& theme = current_theme();
    for (std::size_t i = 0; i < state_.vendor_quotes.size(); ++i) {
        const VendorQuoteOption& q = state_.vendor_quotes[i];
        const bool marked = is_best_vendor_quote(q, best);
        auto* card = new QFrame;
        card->setObjectName(qs(fmt::format("src-vq-card-{}", i)));
        card->setProperty("best", marked);
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                                .arg(card->objectName(), marked ? good.background.css() : theme.card.css(),
                                     marked ? good.border.css() : theme.border.css()));
        auto* l = new QHBoxLayout(card);
        auto* info = new QWidget(card);
        auto* il = new QVBoxLayout(info);
        il->setContentsMargins(0, 0, 0, 0);
        auto* top = new QWidget(info);
        auto* tl = new QHBoxLayout(top);
        tl->setContentsMargins(0, 0, 0, 0);
        // People count from 1 and the object names from 0: the card that reads "#1" is
        // src-vq-card-0, and its buttons are src-vq-pick-0 and src-vq-del-0.
        tl->addWidget(text_label(qs(fmt::format("#{} {}", i + 1, q.supplier_name)), nullptr, top,
                                 QStringLiteral("font-weight: 600;")));
        tl->addWidget(text_label(money_text(q.unit_cost), nullptr, top));
        // A single offer may be coloured as the best, but the badge speaks of a comparison and so
        // waits for a second one.
        if (marked && state_.vendor_quotes.size() > 1) {
            QWidget* badge = tone_badge(QStringLiteral("Giá tốt nhất"), BadgeTone::Success, top);
            badge->setObjectName(qs(fmt::format("src-vq-best-{}", i)));
            tl->addWidget(badge);
        }
        tl->addStretch(1);
        il->addWidget(top);
        QStringList details;
        if (!is_blank(q.lead_time)) details << qs(fmt::format("Tiến độ: {}", trim_text(q.lead_time)));
        if (!is_blank(q.quote_ref)) details << qs(fmt::format("Ref: {}", trim_text(q.quote_ref)));
        if (!is_blank(q.note)) details << qs(trim_text(q.note));
        il->addWidget(text_label(details.isEmpty() ? QStringLiteral("Chưa có ghi chú thêm") : details.join(QStringLiteral(" · ")),
                                 nullptr, info, muted_css()));
        l->addWidget(info, 1);
        auto* pick = small_button(QStringLiteral("Chọn NCC này"), qs(fmt::format("src-vq-pick-{}", i)), "outline", card);
        // The handlers keep the index and not a reference to the offer: adding or deleting an
        // offer can move the vector's elements and would leave a reference dangling.
        connect(pick, &QPushButton::clicked, this, [self, i] {
            if (self) self->pick_vendor_quote(i);
        });
        auto* del = small_button(QStringLiteral("Xóa"), qs(fmt::format("src-vq-del-{}", i)), "ghost", card);
        connect(del, &QPushButton::clicked, this, [self, i] {
            if (self) self->delete_vendor_quote(i);
        });
        l->addWidget(pick);
        l->addWidget(del);
        vq_cards_->addWidget(card);
    }

    // Commercial figures.
    priced_block_->setVisible(priced);
    // Blank or unreadable cost gives 0 here. The markup presets are told so through the cost <= 0
    // flag, and apply_markup_preset does nothing in that case either.
    const std::int64_t cost = amount_of(cost_input_);
    clear_slot(markup_chips_);
    auto* presets = new QWidget;
    auto* pl = new QHBoxLayout(presets);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(text_label(QStringLiteral("Áp nhanh biên từ giá vốn:"), nullptr, presets, muted_css()));
    pl->addWidget(chip_row(procurement_markup_chips(ProcurementChip::SourcingMarkupPreset, cost <= 0, 0,
                                                    [self](int markup) {
                                                        if (self) self->apply_markup_preset(markup);
                                                    }),
                           presets),
                  1);
    markup_chips_->addWidget(presets);
    // Computed afresh from the three inputs on each redraw and stored nowhere. When there is
    // nothing to show, the profit label is emptied and not hidden, which keeps the height reserved
    // for it in build().
    const SourcingFigures f =
        sourcing_response_figures(cost, amount_of(suggested_price_input_), amount_of(floor_price_input_));
    profit_->setText(f.shown ? qs(fmt::format("Lãi gộp dự kiến: {} đ ({})", format_thousands_dot(f.profit),
                                              format_percent(f.margin_percent, 1)))
                             : QString());
    floor_warning_->setVisible(f.shown && f.floor_below_cost);

    note_label_->setText(priced ? QStringLiteral("Ghi chú công khai gửi Sales")
                                : QStringLiteral("Lý do không có nguồn cung (gửi Sales) *"));
    // Without a price the layer sent to Sales holds nothing but its headings.
    commercial_->setVisible(priced);
    update_catalog_->setVisible(priced);
    // build() keeps no member for the hint, so it is found by name; it comes and goes with the
    // checkbox it explains.
    if (QWidget* hint = findChild<QWidget*>(QStringLiteral("src-update-catalog-hint"))) hint->setVisible(priced);
    // The box is touched only when it differs from state_, and with its signals blocked: otherwise
    // toggled would call set_update_catalog and schedule another redraw from within this one.
    if (update_catalog_->isChecked() != state_.update_catalog) {
        const QSignalBlocker block(update_catalog_);
        update_catalog_->setChecked(state_.update_catalog);
    }

    // Answer type.
    clear_slot(status_chips_);
    auto* chips = new QWidget;
    auto* cl = new QHBoxLayout(chips);
    cl->setContentsMargins(0, 0, 0, 0);
    // Both buttons are made anew each time because their style follows the answer: the chosen one
    // is filled, in the danger style for no source, and the other is an outline. The "selected"
    // property carries the same fact.
    auto* st_priced = small_button(QStringLiteral("Đã có giá (Trả giá 2 lớp)"), QStringLiteral("src-st-priced"),
                                   priced ? "primary" : "outline", chips);
    st_priced->setProperty("selected", priced);
    auto* st_none = small_button(QStringLiteral("Không có nguồn cung"), QStringLiteral("src-st-nosource"),
                                 priced ? "outline" : "danger", chips);
    st_none->setProperty("selected", !priced);
    connect(st_priced, &QPushButton::clicked, this, [self] {
        if (self) self->set_response_status(SourcingStatus::Priced);
    });
    connect(st_none, &QPushButton::clicked, this, [self] {
        if (self) self->set_response_status(SourcingStatus::NoSource);
    });
    cl->addWidget(st_priced);
    cl->addWidget(st_none);
    cl->addStretch(1);
    status_chips_->addWidget(chips);

    clear_slot(error_slot_);
    // Without an error a blank box keeps its room: the form does not move
    // under the pointer when a refusal shows or goes.
    QWidget* box = danger_notice_box(state_.error ? qs(*state_.error) : QStringLiteral(" "));
    // One line: on a short screen the cost above it and its refusal only
    // just fit in view together.
    keep_room_for_lines(qobject_cast<QLabel*>(box), 1);
    error_slot_->addWidget(box);
    if (state_.error) {
        // The name is given only while there is an error, so looking up src-error finds nothing
        // when the box is just holding its room.
        box->setObjectName(QStringLiteral("src-error"));
        keep_dialog_error_in_view(*this, box, refused_field_);
    } else {
        box->hide();
        keep_dialog_error_in_view(*this, nullptr);
    }
    sku_row_->setVisible(priced);
    // Both buttons wait while a save runs. Esc still reaches reject(), which then closes without a
    // question; the save goes on, and its completion handles a dialog that is gone.
    ok_->setEnabled(!state_.saving);
    if (cancel_) cancel_->setEnabled(!state_.saving);
}

// ---------------------------------------------------------------------------
// State operations

void SourcingResponseDialog::set_response_status(SourcingStatus status) {
    // Narrows whatever comes in to the two answers this form offers.
    state_.response_status = status == SourcingStatus::NoSource ? SourcingStatus::NoSource : SourcingStatus::Priced;
    // The parts a priced answer alone shows go away below the view; the body
    // keeps the height that holds the view where it is. Shrunk under a view
    // scrolled down, it pulled the chips and the note down under the pointer.
    if (body_ && body_->widget() && state_.response_status == SourcingStatus::NoSource) {
        // The height down to the lower edge of what is now in view. Scrolled to 300 with a
        // viewport of 600, the content must stay at least 900 high, or the scroll range would end
        // before 300 and the view would jump. The maximum below means a second press cannot lower
        // a height already kept, and the redraw releases it once the answer is priced again.
        const int keep = body_->verticalScrollBar()->value() + body_->viewport()->height();
        body_->widget()->setMinimumHeight(std::max(body_->widget()->minimumHeight(), keep));
    }
    state_.error.reset();
    schedule_render();
}

void SourcingResponseDialog::set_update_catalog(bool on) {
    state_.update_catalog = on;
    schedule_render();
}

// Runs on each change of the prices, the search and the validity date. It does more than drop the
// refusal: the redraw it schedules is what updates the margin, the floor warning and the supplier
// chips while the user types.
void SourcingResponseDialog::clear_sourcing_dialog_error() {
    state_.error.reset();
    schedule_render();
}

// Lets supplier_id_after_typing decide whether the linked id still fits the text.
// state_.supplier_name is left as it was and does not take the typed text, so later keystrokes are
// measured against the same name. The save takes the name from the input.
void SourcingResponseDialog::sync_sourcing_dialog_supplier_text(const std::string& typed_trimmed) {
    state_.supplier_id = supplier_id_after_typing(state_.supplier_id, state_.supplier_name, typed_trimmed);
    state_.error.reset();
    schedule_render();
}

// Moves the five entry fields into a new offer in the list. It stays in state_ until the dialog is
// saved; nothing is written to the database here.
void SourcingResponseDialog::add_vendor_quote() {
    VendorQuoteOption q;
    q.supplier_name = trimmed(vq_supplier_input_);
    const Result<std::int64_t> cost = read_money_field(vq_cost_input_->text().toStdString(), "Giá vốn NCC");
    q.unit_cost = cost.value_or(0);
    if (!cost || q.supplier_name.empty() || q.unit_cost <= 0) {
        state_.error = cost ? std::string(kAddQuoteMessage) : cost.error().message;
        // Names the field to point at. A cost that does not read comes first, even with the name
        // blank as well; with a readable cost, a blank name points at the supplier, and a given
        // name with a cost of 0 points at the cost.
        refused_field_ = !cost || !q.supplier_name.empty() ? vq_cost_input_ : vq_supplier_input_;
        // Forgets the error shown before, so the coming redraw brings the box into view again even
        // when its text is the same.
        keep_dialog_error_in_view(*this, nullptr);
        schedule_render();
        return;
    }
    // A name that matches no known supplier leaves the id empty, and the offer is added all the
    // same. pick_vendor_quote tries the match again.
    q.supplier_id = match_supplier_by_name(suppliers_, q.supplier_name);
    q.lead_time = trimmed(vq_lead_time_input_);
    q.quote_ref = trimmed(vq_ref_input_);
    q.note = trimmed(vq_note_input_);
    state_.vendor_quotes.push_back(std::move(q));
    state_.error.reset();
    // Emptied only after the offer is stored; a refusal above leaves everything as typed so it can
    // be corrected.
    for (QLineEdit* e : {vq_supplier_input_, vq_cost_input_, vq_lead_time_input_, vq_ref_input_, vq_note_input_})
        clear_input_text(e);
    schedule_render();
}

void SourcingResponseDialog::pick_vendor_quote(std::size_t index) {
    if (index >= state_.vendor_quotes.size()) return;
    const VendorQuoteOption q = state_.vendor_quotes[index];
    // The id stored with the offer wins, and the name is looked up only without one. If that finds
    // nothing either, the id becomes empty, so the link to the supplier chosen before does not
    // stay attached to the new name.
    state_.supplier_id = q.supplier_id ? q.supplier_id : match_supplier_by_name(suppliers_, q.supplier_name);
    state_.supplier_name = q.supplier_name;
    state_.error.reset();
    set_input_text(supplier_name_input_, qs(q.supplier_name));
    // From here on, whatever the offer lacks leaves its input unchanged: a cost of 0 does not wipe
    // a typed cost, nor does a blank lead time or reference.
    if (q.unit_cost > 0) set_input_text(cost_input_, QString::fromStdString(money_input_text(q.unit_cost)));
    if (!is_blank(q.lead_time)) set_input_text(lead_time_input_, qs(q.lead_time));
    if (!is_blank(q.quote_ref)) set_input_text(vendor_quote_ref_input_, qs(q.quote_ref));
    schedule_render();
}

// Later offers move up one place: with three offers, deleting index 0 turns "#2" into "#1", and
// the redraw gives the buttons their new indexes. A supplier or cost already taken over from the
// deleted offer stays in the form.
void SourcingResponseDialog::delete_vendor_quote(std::size_t index) {
    if (index < state_.vendor_quotes.size())
        state_.vendor_quotes.erase(state_.vendor_quotes.begin() + static_cast<std::ptrdiff_t>(index));
    schedule_render();
}

void SourcingResponseDialog::pick_supplier(const Supplier& supplier) {
    // Id and name are both in state_ before the input changes. The input's change handler compares
    // its text with that name, so writing the text first would measure the new supplier against
    // the old one.
    state_.supplier_id = supplier.id;
    state_.supplier_name = supplier_display_name(supplier);
    state_.error.reset();
    set_input_text(supplier_name_input_, qs(state_.supplier_name));
    schedule_render();
}

// Drops the link and the name together, with state_ emptied before the input for the same reason
// as in pick_supplier. The cost, the reference and the list of offers are kept.
void SourcingResponseDialog::clear_supplier() {
    state_.supplier_id.reset();
    state_.supplier_name.clear();
    clear_input_text(supplier_name_input_);
    schedule_render();
}

void SourcingResponseDialog::use_history_price(std::size_t index) {
    // The redraw comes a turn after the list changes, so a button may still hold an index from the
    // earlier list.
    if (index >= state_.price_history.size()) return;
    // Takes the cost alone; the supplier and reference of that purchase are not carried into the
    // form.
    set_input_text(cost_input_, QString::fromStdString(format_thousands_dot(state_.price_history[index].unit_cost)));
    schedule_render();
}

// Derives the suggested selling price from the cost now in the input and overwrites whatever was
// typed there. The floor price is left alone, so the floor warning does not change through a
// preset.
void SourcingResponseDialog::apply_markup_preset(int markup) {
    const std::int64_t cost = amount_of(cost_input_);
    if (cost <= 0) return;
    set_input_text(suggested_price_input_, QString::fromStdString(format_thousands_dot(preset_markup_price(cost, markup))));
    schedule_render();
}

// Cuts the list again although the loader has already done so, so the limit holds for any caller.
// The first entries are the ones kept.
void SourcingResponseDialog::store_sourcing_price_history(std::vector<b2b::PriceHistoryEntry> entries) {
    if (entries.size() > kPriceHistoryShown) entries.resize(kPriceHistoryShown);
    state_.price_history = std::move(entries);
    schedule_render();
}

void SourcingResponseDialog::load_sourcing_price_history(std::int64_t catalog_item_id) {
    if (!view_) return;
    // The work captures the database handle and the item id, never the dialog or the view, because
    // it runs off the UI thread. A failed load becomes an empty list: the section stays away and
    // no error is shown, since the history is only an aid to filling in the cost.
    run_in_background(
        this,
        [db = view_->database, catalog_item_id] {
            auto all = b2b::load_item_purchase_price_history(db, catalog_item_id);
            std::vector<b2b::PriceHistoryEntry> out = all ? std::move(*all) : std::vector<b2b::PriceHistoryEntry>{};
            if (out.size() > kPriceHistoryShown) out.resize(kPriceHistoryShown);
            return out;
        },
        [](SourcingResponseDialog& d, std::vector<b2b::PriceHistoryEntry> entries) {
            d.store_sourcing_price_history(std::move(entries));
        });
}

// ---------------------------------------------------------------------------
// Save

void SourcingResponseDialog::save_two_layer_sourcing_dialog() {
    // A second press during a save, or a view that is gone, does nothing. Otherwise the amounts
    // are read, the answer is checked as a whole, the request is put together, and only then is
    // the form marked as saving and the action started. A refusal on the way returns before
    // anything is written and leaves the inputs as they are.
    if (state_.saving || !view_) return;
    TwoLayerCheck check;
    check.status = state_.response_status;
    check.validity_text = price_valid_until_input_->text().toStdString();
    // What does not read is refused, never saved as "no price".
    const Result<std::int64_t> cost = read_money_field(cost_input_->text().toStdString(), "Giá vốn đầu vào");
    const Result<std::int64_t> suggested =
        read_money_field(suggested_price_input_->text().toStdString(), "Giá bán đề xuất");
    const Result<std::int64_t> floor = read_money_field(floor_price_input_->text().toStdString(), "Giá sàn");
    // A vendor's offer typed but not added would be dropped without a word:
    // a cost there that does not read is refused like the others.
    const std::string offered = vq_cost_input_->text().toStdString();
    const Result<std::int64_t> offer =
        is_blank(offered) ? Result<std::int64_t>(0) : read_money_field(offered, "Giá vốn NCC");
    // Listed from top to bottom as the form shows them, and the first that does not read stops the
    // save. If both the cost and the floor price are unreadable, the cost is pointed at now and
    // the floor price on the next press.
    const std::pair<const Result<std::int64_t>*, QLineEdit*> reads[] = {{&cost, cost_input_},
                                                                          {&offer, vq_cost_input_},
                                                                          {&suggested, suggested_price_input_},
                                                                          {&floor, floor_price_input_}};
    for (const auto& [read, input] : reads) {
        if (!*read) {
            state_.error = read->error().message;
            refused_field_ = input;
            keep_dialog_error_in_view(*this, nullptr);
            render_two_layer_sourcing_dialog();
            return;
        }
    }
    // Past the loop every read holds a value, so taking it out needs no further check.
    check.cost = *cost;
    check.suggested = *suggested;
    check.floor = *floor;
    check.public_note = trim_text(public_note_input_->toPlainText().toStdString());
    // A success carries the validity date, and that value, not the text in the input, is what goes
    // into the request below.
    auto valid_until = check_two_layer_answer(check);
    if (!valid_until) {
        state_.error = valid_until.error().message;
        // Each refusal of the answer has its own text, and its own input.
        const std::string& m = *state_.error;
        // The casts are needed because a line edit and a plain text edit pointer have no common
        // type in a conditional expression. A message without a field of its own gives null, and
        // the box then shows without pointing at an input.
        refused_field_ = m == kValidityDateMessage   ? static_cast<QWidget*>(price_valid_until_input_)
                         : m == kNoSourceNoteMessage ? static_cast<QWidget*>(public_note_input_)
                         : m == kNeedPriceMessage    ? static_cast<QWidget*>(cost_input_)
                         : m == kBelowFloorMessage   ? static_cast<QWidget*>(suggested_price_input_)
                                                     : nullptr;
        // Revealed again even when the same refusal comes back on a second press.
        keep_dialog_error_in_view(*this, nullptr);
        render_two_layer_sourcing_dialog();
        return;
    }
    const bool priced = state_.response_status != SourcingStatus::NoSource;
    TwoLayerSaveRequest req;
    b2b::SourcingResponse& a = req.response;
    a.request_id = request_.id;
    a.status = priced ? SourcingStatus::Priced : SourcingStatus::NoSource;
    // The id comes from state_ and the name from the input, so a supplier typed by hand is saved
    // by name with no id.
    a.supplier_id = state_.supplier_id;
    a.supplier_name = trimmed(supplier_name_input_);
    a.cost_price = check.cost;
    a.suggested_sell_price = check.suggested;
    a.floor_price = check.floor;
    a.vendor_quote_ref = trimmed(vendor_quote_ref_input_);
    a.vendor_quotes_json = vendor_quotes_json_of(state_.vendor_quotes);
    a.lead_time = trimmed(lead_time_input_);
    a.price_valid_until = *valid_until;
    a.public_note = check.public_note;
    // The checkbox keeps its tick while it is hidden, so the answer is checked as well: without a
    // source the catalogue is not asked to change, ticked or not.
    a.apply_to_catalog = priced && state_.update_catalog;
    req.sku = trimmed(sku_input_);
    req.unit = trimmed(unit_input_);
    req.cloud_id = request_.cloud_id;
    req.opening_sku = opening_sku_;
    req.opening_unit = opening_unit_;

    // Set before the redraw, which disables the buttons because of it, and before the action
    // starts, so another press is turned away at the top.
    state_.saving = true;
    state_.error.reset();
    render_two_layer_sourcing_dialog();
    // Remembered for the success message. The checkbox stays usable during the save, so reading
    // state_ in the completion could describe a choice that was not sent.
    const bool catalog_sent = a.apply_to_catalog;
    QPointer<SourcingResponseDialog> self(this);
    // The work gets its own copies of the database handle and the request and touches neither
    // widgets nor state_. The completion holds a guarded pointer, because the dialog may be closed
    // before the answer arrives.
    view_->start_procurement_action<SourcingSaveOutcome>(
        ProcurementAction::SourcingResponse,
        [db = view_->database, req](const ProcurementActionContext& ctx) {
            return save_two_layer_sourcing_response(db, ctx, req);
        },
        [self, catalog_sent](ProcurementView& v, Result<SourcingSaveOutcome> result) {
            if (self) {
                self->finish_two_layer_save(result, catalog_sent);
            } else if (result) {
                v.reload_procurement_data();  // closed meanwhile: the answer is stored all the same
            }
        });
}

// Ends the save on the UI thread. The saving flag falls first, so on a failure the redraw enables
// the buttons again and the user can correct and retry with everything still typed in. The failure
// is shown in the dialog and also sent to the view's error hook.
void SourcingResponseDialog::finish_two_layer_save(const Result<SourcingSaveOutcome>& result, bool catalog_sent) {
    state_.saving = false;
    if (!result) {
        const std::string text = "Không thể lưu phản hồi hỏi giá: " + result.error().message;
        state_.error = text;
        render_two_layer_sourcing_dialog();
        if (view_ && view_->hooks.notify_error) view_->hooks.notify_error(qs(text));
        return;
    }
    state_.error.reset();
    const std::string message =
        two_layer_success_message(request_.item_name, is_standalone_, catalog_sent, result->cloud_synced);
    // The message and the view pointer are taken as locals before close(): the dialog is opened
    // with WA_DeleteOnClose, so no member is read after that.
    QPointer<ProcurementView> v = view_;
    // close() leads to reject(), where the typed answer would still differ from the opening state
    // and bring up the discard question. The flag lets it through.
    leave_without_asking_ = true;
    close();
    if (!v) return;
    v->reload_procurement_data();
    // A cloud warning still means the answer is stored, so the view has already been reloaded.
    // Just one message goes out: the warning includes the success text and takes its place.
    if (result->cloud_warning) {
        if (v->hooks.warn)
            v->hooks.warn(qs(fmt::format("{} (Đã lưu cục bộ, đồng bộ Cloud sau: {})", message, *result->cloud_warning)));
    } else if (v->hooks.notify_success) {
        v->hooks.notify_success(qs(message));
    }
}

// Condenses the form into one string that can be compared with the opening one. The number of
// offers, the supplier id (0 for none) and the status are added because they live in state_. The
// arg calls apply to the literal only, before the two are joined, so a "%1" typed by the user is
// not taken for a placeholder.
QString SourcingResponseDialog::typed_now() const {
    return typed_inputs_state(*this) + QStringLiteral("|quotes=%1|supplier=%2|status=%3")
                                           .arg(state_.vendor_quotes.size())
                                           .arg(state_.supplier_id.value_or(0))
                                           .arg(static_cast<int>(state_.response_status));
}

// Takes the opening state once; later shows return early, and the check inside the timer covers a
// second show before the first timer has run. Until then opened_typed_ is empty, and reject()
// closes without a question.
void SourcingResponseDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (opened_typed_) return;
    // After the opening's own redraw, which fills some inputs itself.
    QTimer::singleShot(0, this, [this] {
        if (!opened_typed_) opened_typed_ = typed_now();
    });
}

// Asks before typed work is lost. The question is skipped after a successful save, while a save is
// running, before the opening state is known, and when nothing differs from it. Confirming sets
// leave_without_asking_ and calls this again, and that second pass goes straight to the base
// class.
void SourcingResponseDialog::reject() {
    if (!leave_without_asking_ && !state_.saving && opened_typed_ && typed_now() != *opened_typed_) {
        QPointer<SourcingResponseDialog> self(this);
        ConfirmDialog* ask = build_discard_typed_dialog(this, "phản hồi hỏi giá", [self] {
            if (!self) return;
            self->leave_without_asking_ = true;
            // After the question has closed, never inside its click.
            QMetaObject::invokeMethod(self.data(), [self] { if (self) self->reject(); }, Qt::QueuedConnection);
        });
        // open() returns at once, so this call ends with the dialog still showing; closing depends
        // on the answer given later.
        ask->open();
        return;
    }
    QDialog::reject();
}

// Returns null when the user may not price requests. The dialog gets its own copy of the request
// and opens without blocking. It deletes itself once closed, so a caller that keeps the pointer
// beyond that needs a guarded one.
SourcingResponseDialog* open_sourcing_response_dialog(ProcurementView& view, const SourcingRequest& request) {
    if (!view.permissions().can_price_sourcing) return nullptr;
    auto* dialog = new SourcingResponseDialog(view, request, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
