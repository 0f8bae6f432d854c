/*
 * Answers all the price requests of one group in a single dialog, with a common supplier, validity
 * and note above one card per request. The constructor makes the input boxes and one state_ line
 * per request, build() lays them out once, and render_batch_sourcing_response_dialog() then brings
 * labels, ticks, chips and messages up to state_. Handlers change state_ or the boxes and mostly
 * leave the redraw to schedule_render(). Typed texts stay in their boxes and are read when needed.
 * Prices are typed, worked out from the cost by a markup, or filled from a pasted table or a
 * workbook. Saving hands the checked answers to the view's action runner, whose result comes back
 * to finish_batch_save().
 */
#include "ui/procurement/batch_sourcing_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/file_chooser.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/logic/batch_sourcing_rules.h"
#include "ui/procurement/logic/option_chip_rules.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/procurement_widgets.h"
#include "ui/procurement/sourcing_response_dialog.h"
#include "ui/procurement/sourcing_tab.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/import_table.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/pasted_table.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

namespace fs = std::filesystem;

// The length is passed along, so a view into the middle of a longer string converts correctly
// without a terminating zero. The bytes are taken as UTF-8, which the Vietnamese texts here need.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }

// Puts a caption over a field and returns the box holding both; adding the field to the layout
// also moves it from the dialog to this box. With `money` given, a preview hint tied to that input
// goes below, so money fields pass the same input twice, once as the field and once as the amount
// to preview.
QWidget* labelled(const QString& caption, QWidget* field, QWidget* parent, QLineEdit* money = nullptr) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(text_label(caption, nullptr, box, muted_css()));
    l->addWidget(field);
    if (money) l->addWidget(amount_preview_hint(money, box));
    return box;
}

// A button whose label (and look) follows a state is as wide as its widest
// from the first frame: the label changing under the click moved what lies
// beside it.
void keep_widest_label(QPushButton* b, std::initializer_list<std::pair<QString, const char*>> looks) {
    // Each look is really put on the button, style included, because the size hint depends on both
    // text and style. The button is left with the last look of the list, so the one it should
    // start with goes last. A label that is later given to the button but is missing from the list
    // can still widen it.
    int widest = 0;
    for (const auto& [text, variant] : looks) {
        b->setText(text);
        set_button_style(b, variant, "sm");
        widest = std::max(widest, b->sizeHint().width());
    }
    b->setMinimumWidth(widest);
}

}  // namespace

// The order matters: inputs and state_.lines first, then the connections, then build(), which
// places these same widgets, and last a direct render so that the dialog has its labels before it
// is shown. The starting texts go in before the connections are made, so filling the boxes sets
// off none of the handlers.
BatchSourcingResponseDialog::BatchSourcingResponseDialog(ProcurementView& view, SourcingRequestGroup group,
                                                         QWidget* parent)
    : QDialog(parent), view_(&view), group_(std::move(group)), suppliers_(view.all_suppliers) {
    setObjectName(QStringLiteral("bsrc-dlg"));
    setWindowTitle(qs(fmt::format("{} — {}", group_.is_standalone ? "Trả giá cả nhóm" : "Trả giá cả Báo giá",
                                  group_.title)));
    resize(760, 860);
    // One tick per request in the order of group_.requests; the loop below reads it by the same
    // index, so both must have the same length.
    const std::vector<bool> ticks = initial_batch_selection(group_.requests);
    // The common fields start from what the requests already hold. Supplier id, name and validity
    // are looked for separately, each taken from the first request that has it: if request 0 has
    // only a validity and request 1 a supplier, the dialog opens with the validity of 0 and the
    // supplier of 1.
    std::string common_name, common_valid;
    for (const SourcingRequest& r : group_.requests) {
        if (!state_.supplier_id && r.supplier_id) state_.supplier_id = r.supplier_id;
        if (common_name.empty() && !is_blank(r.supplier_name)) common_name = r.supplier_name;
        if (common_valid.empty() && !is_blank(r.price_valid_until)) common_valid = format_date_dmy(r.price_valid_until);
    }
    // Kept beside the id because sync_batch_sourcing_supplier_text() compares the typed text with
    // this name to decide what becomes of the id. It has to match what the name box shows at the
    // start.
    state_.supplier_name = common_name;

    supplier_search_input_ =
        line_input({}, "Tìm NCC chung áp dụng cho nhóm báo giá...", QStringLiteral("bsrc-sup-search"), this);
    supplier_name_input_ =
        line_input(common_name, "Chọn NCC bên trên hoặc nhập tên NCC...", QStringLiteral("bsrc-sup-name"), this);
    price_valid_until_input_ = line_input(common_valid, "DD/MM/YYYY", QStringLiteral("bsrc-valid-until"), this);
    public_note_input_ = new QPlainTextEdit(this);
    public_note_input_->setObjectName(QStringLiteral("bsrc-note"));
    public_note_input_->setPlaceholderText(QStringLiteral("Ghi chú chung gửi Sales (KHÔNG ghi tên NCC/giá vốn)..."));
    public_note_input_->setFixedHeight(60);
    paste_input_ = new QPlainTextEdit(this);
    paste_input_->setObjectName(QStringLiteral("bsrc-paste"));
    // A neutral sample code: the hint must not read like a real part number.
    paste_input_->setPlaceholderText(
        QStringLiteral("Dán bảng giá NCC gửi lại (tự khớp theo Mã dòng SR#..., Mã SKU, Tên hàng hoặc thứ tự dòng):\n"
                       "Mã SKU\tĐơn giá NCC\tTiến độ\nVT-0001\t1650000\t3 ngày"));
    paste_input_->setFixedHeight(90);
    suggested_markup_input_ = line_input("20", "20", QStringLiteral("bsrc-all-mk-suggested"), this);
    floor_markup_input_ = line_input("12", "12", QStringLiteral("bsrc-all-mk-floor"), this);
    // The index of a request is from here on the index of its line, its widgets and its object
    // names. Price matching relies on it too, as a matched row points to its line by
    // request_index.
    for (std::size_t i = 0; i < group_.requests.size(); ++i) {
        const SourcingRequest& r = group_.requests[i];
        BatchSourcingLine line;
        // The request is kept as it was loaded. Edits live only in the boxes, so code that needs
        // the typed SKU, unit or price must read the box and not line.request.
        line.request = r;
        const QString n = QString::number(i);
        line.sku_input = line_input(r.sku, "Mã SKU chuẩn", QStringLiteral("bsrc-sku-") + n, this);
        line.unit_input = line_input(unit_input_text(r.unit), "ĐVT", QStringLiteral("bsrc-unit-") + n, this);
        line.cost_input = line_input(money_input_text(r.cost_price), "Giá vốn", QStringLiteral("bsrc-cost-") + n, this);
        line.suggested_price_input = line_input(money_input_text(r.suggested_sell_price), "Đề xuất",
                                                QStringLiteral("bsrc-suggested-") + n, this);
        line.floor_price_input =
            line_input(money_input_text(r.floor_price), "Giá sàn", QStringLiteral("bsrc-floor-") + n, this);
        line.lead_time_input = line_input(r.lead_time, "Tiến độ (VD: 5 ngày)", QStringLiteral("bsrc-lead-") + n, this);
        line.selected = ticks[i];
        line.no_source = r.status == SourcingStatus::NoSource;
        // Besides clearing the error, these handlers schedule a redraw. The cost box needs that,
        // since the line's margin chips are rebuilt according to whether it holds a cost of at
        // least 1.
        for (QLineEdit* e : {line.cost_input, line.suggested_price_input, line.floor_price_input})
            connect(e, &QLineEdit::textChanged, this, [this] { clear_batch_sourcing_error(); });
        state_.lines.push_back(line);
    }
    // The search box is here for its redraw as much as for the error: the supplier chips are
    // filtered by its text only while rendering, so without this connection typing would not
    // narrow them.
    for (QLineEdit* e : {supplier_search_input_, price_valid_until_input_})
        connect(e, &QLineEdit::textChanged, this, [this] { clear_batch_sourcing_error(); });
    // A markup's refusal goes once its box is typed in again.
    for (QLineEdit* e : {suggested_markup_input_, floor_markup_input_})
        connect(e, &QLineEdit::textChanged, this, [this] {
            if (markup_refused_) show_markup_note({}, false, nullptr);
        });
    // Trimmed before the comparison, so a space typed before or after the supplier's name does not
    // count as another name.
    connect(supplier_name_input_, &QLineEdit::textChanged, this,
            [this](const QString& t) { sync_batch_sourcing_supplier_text(trim_text(t.toStdString())); });
    build();
    render_batch_sourcing_response_dialog();
}

std::size_t BatchSourcingResponseDialog::selected_count() const {
    // Adds each flag as 0 or 1. Lines marked as having no source count too while ticked, because
    // they are answered as well.
    std::size_t n = 0;
    for (const auto& l : state_.lines) n += l.selected;
    return n;
}

// Runs once, from the constructor. The inputs already exist and are only placed here; labels that
// follow the state are created empty or with a starting text and get their real one from the first
// render. Whatever render touches without a null check, such as messages_, paste_box_ and ok_,
// must be created here.
void BatchSourcingResponseDialog::build() {
    QPointer<BatchSourcingResponseDialog> self(this);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(10);
    col->addWidget(dialog_title_header(
        QStringLiteral("HỎI GIÁ"), qs(fmt::format("Trả giá đồng loạt — {}", group_.title)),
        QStringLiteral("Cập nhật nhiều dòng vật tư trong 1 giao dịch nguyên tử (ẩn NCC & Giá vốn khỏi Sales)"), {},
        content));
    selected_fact_ = text_label({}, "bsrc-selected", content, QStringLiteral("font-weight: 600;"));
    col->addWidget(selected_fact_);

    // Group margin.
    auto* margin = new QWidget(content);
    auto* ml = new QHBoxLayout(margin);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(text_label(QStringLiteral("Áp biên cả nhóm:"), nullptr, margin));
    // Each chip keeps its own percentage by value and turns it into a pair, suggested and floor,
    // only on the click. The typed boxes beside the chips take no part in this; they are read by
    // the custom button.
    std::vector<QPushButton*> all_chips;
    for (int p : kMarkupOptions) {
        auto* b = small_button(qs(markup_chip_label(p)), qs(fmt::format("bsrc-all-mk-{}", p)), "outline", margin);
        connect(b, &QPushButton::clicked, this, [self, p] {
            if (!self) return;
            const auto [s, f] = group_chip_percents(p);
            self->apply_group_markup(s, f);
        });
        all_chips.push_back(b);
    }
    ml->addWidget(chip_row(all_chips, margin));
    suggested_markup_input_->setFixedWidth(60);
    floor_markup_input_->setFixedWidth(60);
    ml->addWidget(text_label(QStringLiteral("Đề xuất %:"), nullptr, margin));
    ml->addWidget(suggested_markup_input_);
    ml->addWidget(text_label(QStringLiteral("Sàn %:"), nullptr, margin));
    ml->addWidget(floor_markup_input_);
    auto* custom = small_button(QStringLiteral("Tính đồng loạt"), QStringLiteral("bsrc-all-mk-custom"), "outline", margin);
    connect(custom, &QPushButton::clicked, this, [this] { apply_custom_group_markup(); });
    ml->addWidget(custom);
    ml->addStretch(1);
    col->addWidget(margin);
    // Right under the row of the button it answers, full width so that it
    // reads on one or two lines.
    markup_note_ = text_label({}, "bsrc-mk-note", content);
    markup_note_->setWordWrap(true);
    // Its room is kept from the first frame: showing, it pushed the supplier,
    // the files and every line down under the pointer.
    keep_room_for_two_lines(markup_note_);
    markup_note_->hide();
    col->addWidget(markup_note_);

    // Common supplier, validity and note.
    col->addWidget(form_section_heading(QStringLiteral("Thông tin NCC & Hiệu lực áp dụng chung"), content));
    // With no suppliers loaded, the title and the chip slot stay null, and render takes the null
    // slot as the sign to skip both. The search box was already created as a child of the dialog,
    // so it has to be hidden, or it would show outside any layout.
    if (!suppliers_.empty()) {
        supplier_title_ = text_label({}, "bsrc-sup-title", content, QStringLiteral("font-weight: 600;"));
        col->addWidget(supplier_title_);
        col->addWidget(supplier_search_input_);
        supplier_chips_ = slot_in(col, content);
    } else {
        supplier_search_input_->hide();
    }
    col->addWidget(labelled(QStringLiteral("Tên NCC chung (Mật)"), supplier_name_input_, content));
    // The chips' callback can be kept by widgets built elsewhere, so it holds the box through a
    // guarded pointer and does nothing once the box is gone.
    QPointer<QLineEdit> valid(price_valid_until_input_);
    auto* validity = new QWidget(content);
    auto* vl = new QVBoxLayout(validity);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->addWidget(labelled(QStringLiteral("Hiệu lực giá chung"), price_valid_until_input_, validity));
    vl->addWidget(chip_row(procurement_date_chips(ProcurementChip::BatchSourcingValidity, false,
                                                  [valid](const QString& d) {
                                                      if (valid) set_input_text(valid.data(), d);
                                                  }),
                           validity));
    col->addWidget(validity);
    col->addWidget(labelled(QStringLiteral("Ghi chú chung gửi Sales (Công khai)"), public_note_input_, content));
    // A checkbox takes a plain "&" in its label for a shortcut mark and would not show it, hence
    // literal_mnemonic_text() around a text that contains one.
    update_catalog_ = new QCheckBox(
        literal_mnemonic_text(QStringLiteral("Cập nhật Giá hỏi gần nhất, Giá sàn & Giá bán vào Danh mục (giữ nguyên WAC khi còn tồn)")), content);
    update_catalog_->setObjectName(QStringLiteral("bsrc-upd-cat"));
    // Ticked before the connection is made, so this start value does not pass through
    // set_update_catalog(). What gets saved is state_.update_catalog and not the box, so both must
    // start with the same value.
    update_catalog_->setChecked(true);
    connect(update_catalog_, &QCheckBox::toggled, this, [this](bool on) { set_update_catalog(on); });
    col->addWidget(update_catalog_);
    template_ = small_button(QStringLiteral("File mẫu giá NCC (.xlsx)"), QStringLiteral("bsrc-export-template"),
                             "outline", content);
    connect(template_, &QPushButton::clicked, this, [this] { export_sourcing_rfq_template(); });
    auto* files = new QWidget(content);
    auto* fl = new QHBoxLayout(files);
    fl->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(template_);
    auto* import = small_button(QStringLiteral("Nhập file giá NCC (.xlsx)"), QStringLiteral("bsrc-import-file"),
                                "outline", files);
    connect(import, &QPushButton::clicked, this, [this] { import_sourcing_price_sheet(); });
    fl->addWidget(import);
    paste_toggle_ = small_button(QStringLiteral("Dán bảng giá NCC"), QStringLiteral("bsrc-toggle-paste"), "outline", files);
    // The closed label comes last because the button keeps the last look, and the paste box starts
    // hidden.
    keep_widest_label(paste_toggle_, {{QStringLiteral("Ẩn ô dán giá NCC"), "outline"},
                                      {QStringLiteral("Dán bảng giá NCC"), "outline"}});
    connect(paste_toggle_, &QPushButton::clicked, this, [this] { toggle_paste(); });
    fl->addWidget(paste_toggle_);
    fl->addStretch(1);
    col->addWidget(files);
    // The paste box opens docked under the body, above the footer: in the
    // body it pushed every line down under the pointer. The dialog keeps its
    // height once in use, so the body gives up the room and nothing in it moves.
    paste_box_ = new QWidget(this);
    paste_box_->setObjectName(QStringLiteral("bsrc-paste-box"));
    auto* pbl = new QVBoxLayout(paste_box_);
    pbl->setContentsMargins(0, 0, 0, 0);
    pbl->addWidget(paste_input_);
    auto* apply = small_button(QStringLiteral("Khớp & điền giá NCC"), QStringLiteral("bsrc-apply-paste"), "primary",
                               paste_box_);
    connect(apply, &QPushButton::clicked, this, [this] { apply_pasted_prices(); });
    pbl->addWidget(apply, 0, Qt::AlignLeft);
    paste_box_->hide();
    messages_ = slot_in(col, content);

    // Lines.
    col->addWidget(form_section_heading(QStringLiteral("Danh sách dòng hàng cần trả giá"), content));
    const Theme& theme = current_theme();
    // line_ticks_, line_toggles_ and line_chips_ are filled in step with state_.lines, and the
    // handlers capture the index i. Render walks all four by one index, so lines must not be
    // added, removed or reordered after this loop unless the cards are rebuilt with them.
    for (std::size_t i = 0; i < state_.lines.size(); ++i) {
        BatchSourcingLine& line = state_.lines[i];
        const SourcingRequest& r = line.request;
        auto* card = new QFrame(content);
        card->setObjectName(qs(fmt::format("bsrc-line-{}", i)));
        // The rule names the card's own id. QLabel is also a QFrame, so a plain QFrame rule would
        // draw the border around the labels inside the card as well.
        card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; }")
                                .arg(card->objectName(), theme.border.css()));
        auto* cl = new QVBoxLayout(card);
        auto* top = new QWidget(card);
        auto* tl = new QHBoxLayout(top);
        tl->setContentsMargins(0, 0, 0, 0);
        // Shows SKU, item, quantity and unit as loaded, and nothing updates it when the SKU or
        // unit box is edited. Item names may contain "&", so the text is escaped like the
        // catalogue checkbox above.
        auto* tick = new QCheckBox(literal_mnemonic_text(qs(fmt::format("{} · {} (SL: {} {})", trimmed_or_default(r.sku, "—"), r.item_name,
                                                  format_quantity(r.requested_qty), trimmed_or_default(r.unit, "Cái")))),
                                   top);
        tick->setObjectName(qs(fmt::format("bsrc-inc-{}", i)));
        connect(tick, &QCheckBox::toggled, this, [self, i](bool on) {
            if (self) self->set_line_selected(i, on);
        });
        tl->addWidget(tick, 1);
        auto* toggle = small_button({}, qs(fmt::format("bsrc-ns-{}", i)), "outline", top);
        // The order of the looks sets only the starting one; render puts on the label and style
        // that fit the line's no_source flag.
        keep_widest_label(toggle, {{QStringLiteral("Không nguồn"), "danger"}, {QStringLiteral("Có giá"), "outline"}});
        connect(toggle, &QPushButton::clicked, this, [self, i] {
            if (self) self->toggle_line_no_source(i);
        });
        tl->addWidget(toggle);
        cl->addWidget(top);
        line_ticks_.push_back(tick);
        line_toggles_.push_back(toggle);
        auto* chips_row = new QWidget(card);
        auto* crl = new QHBoxLayout(chips_row);
        crl->setContentsMargins(0, 0, 0, 0);
        crl->addWidget(text_label(QStringLiteral("Áp nhanh biên:"), nullptr, chips_row, muted_css()));
        auto* chip_host = new QWidget(chips_row);
        auto* chl = new QVBoxLayout(chip_host);
        chl->setContentsMargins(0, 0, 0, 0);
        crl->addWidget(chip_host, 1);
        // Only the empty layout is kept. The chips inside are thrown away and made again on each
        // render, so no pointer to a single chip may be held.
        line_chips_.push_back(chl);
        cl->addWidget(chips_row);
        auto* row1 = new QWidget(card);
        auto* r1 = new QHBoxLayout(row1);
        r1->setContentsMargins(0, 0, 0, 0);
        r1->addWidget(labelled(QStringLiteral("Chuẩn hóa Mã SKU"), line.sku_input, row1), 2);
        r1->addWidget(labelled(QStringLiteral("ĐVT"), line.unit_input, row1), 1);
        r1->addWidget(labelled(QStringLiteral("Tiến độ"), line.lead_time_input, row1), 2);
        cl->addWidget(row1);
        auto* row2 = new QWidget(card);
        auto* r2 = new QHBoxLayout(row2);
        r2->setContentsMargins(0, 0, 0, 0);
        r2->addWidget(labelled(QStringLiteral("Giá vốn (Mật)"), line.cost_input, row2, line.cost_input), 1);
        r2->addWidget(labelled(QStringLiteral("Giá đề xuất"), line.suggested_price_input, row2, line.suggested_price_input), 1);
        r2->addWidget(labelled(QStringLiteral("Giá sàn"), line.floor_price_input, row2, line.floor_price_input), 1);
        cl->addWidget(row2);
        col->addWidget(card);
    }
    col->addStretch(1);
    QScrollArea* body = dialog_scroll_body(this, content, this);
    // The bar always on: one appearing as the paste box takes the body's
    // room narrowed every line and widened the dialog by its width.
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(body, 1);
    // Its edges in line with the body's fields above it.
    if (QLayout* pbl = paste_box_->layout()) {
        const QMargins in = col->contentsMargins();
        const QLayout* inner = body->widget() ? body->widget()->layout() : nullptr;
        const int gap = inner ? inner->contentsMargins().right() : 0;
        // The lines above sit inside the column's margin, the scroll body's inner margin and the
        // always visible bar, while the paste box has none of these around it, so their widths are
        // added up. With column margins of 9, an inner margin of 12 and a bar 16 wide, the left
        // margin is 9 and the right one 9 + 12 + 16 = 37.
        pbl->setContentsMargins(in.left(), 0, in.right() + gap + body->verticalScrollBar()->sizeHint().width(), 0);
    }
    outer->addWidget(paste_box_);
    ok_ = new QPushButton(this);
    ok_->setObjectName(QStringLiteral("bsrc-ok"));
    set_button_style(ok_, "primary", "md");
    connect(ok_, &QPushButton::clicked, this, [this] { save_batch_sourcing_dialog(); });
    outer->addWidget(
        dialog_footer_with_dismiss_button(QStringLiteral("bsrc-cancel"), QStringLiteral("Hủy"), false, ok_, this));
    // The footer helper creates the dismiss button itself, so it is looked up by its object name,
    // which works only after the footer was built. The name must stay equal to the one passed to
    // the helper; render accepts a null here.
    cancel_ = findChild<QPushButton*>(QStringLiteral("bsrc-cancel"));
}

// Gathers changes into one redraw on the next turn of the event loop: a price sheet filling the
// cost of ten lines sets off ten changes but one render. The delay also matters for chips, since a
// render deletes and rebuilds them and must not do so while the clicked chip is still running its
// handler.
void BatchSourcingResponseDialog::schedule_render() {
    if (render_pending_) return;
    render_pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the render, so a change that arrives during it schedules another pass
        // instead of being lost. The timer is bound to the dialog and does not fire once that is
        // destroyed.
        render_pending_ = false;
        render_batch_sourcing_response_dialog();
    });
}

// Brings the widgets up to state_ and may be called any number of times. It reads the search text
// and the cost boxes but writes no input, so it never overwrites what is being typed. Call it
// directly only from code that was not started by a chip, because the chips are replaced here;
// otherwise use schedule_render().
void BatchSourcingResponseDialog::render_batch_sourcing_response_dialog() {
    QPointer<BatchSourcingResponseDialog> self(this);
    const std::size_t selected = selected_count();
    selected_fact_->setText(qs(fmt::format("Đang chọn: {} / {} dòng", selected, format_count(state_.lines.size()))));
    if (supplier_chips_) {
        // Refills the slot with chips for the current search text and returns how many suppliers
        // match, which the title shows against the full count.
        const std::size_t matching = fill_supplier_chip_slot(
            supplier_chips_, ProcurementChip::BatchSourcingSupplier, suppliers_,
            supplier_search_input_->text().toStdString(), state_.supplier_id, [self](const Supplier& s) {
                if (self) self->pick_supplier(s);
            });
        supplier_title_->setText(qs(fmt::format("Chọn Nhà cung cấp chung ({} / {})", format_count(matching), format_count(suppliers_.size()))));
    }
    paste_box_->setVisible(state_.paste_open);
    paste_toggle_->setText(state_.paste_open ? QStringLiteral("Ẩn ô dán giá NCC") : QStringLiteral("Dán bảng giá NCC"));
    clear_slot(messages_);
    // One band for the refusal and the notice, its room kept from the first
    // frame: a notice showing over the lines (after "Áp biên cả nhóm")
    // pushed them down under the pointer. A refusal takes the band from a
    // notice; the notice comes back once the refusal goes.
    if (message_band_ == 0) {
        // Two throwaway boxes are measured, a refusal with room for two lines and a notice of two
        // lines, and the taller one sets the band. The result is kept in message_band_, so this is
        // done only on the first render. Both helpers must return a QLabel for the casts to hold.
        auto* e = static_cast<QLabel*>(danger_notice_box(QStringLiteral("X")));
        keep_room_for_two_lines(e);
        auto* n = static_cast<QLabel*>(render_procurement_notice(QStringLiteral("X\nX")));
        n->ensurePolished();
        message_band_ = std::max(e->minimumHeight(), n->sizeHint().height());
        delete e;
        delete n;
    }
    if (state_.notice && !state_.error) {
        QWidget* n = render_procurement_notice(qs(*state_.notice));
        n->setObjectName(QStringLiteral("bsrc-notice"));
        n->setMinimumHeight(message_band_);
        show_in_slot(messages_, n);
        keep_dialog_error_in_view(*this, nullptr);
    } else {
        // With neither an error nor a notice, a blank refusal box is still put in the slot and
        // hidden, so that it holds the band's height. The object name "bsrc-error" is given only
        // to a real error, so finding a widget by that name means a refusal is showing.
        auto* e = static_cast<QLabel*>(danger_notice_box(state_.error ? qs(*state_.error) : QStringLiteral(" ")));
        keep_room_for_two_lines(e);
        e->setMinimumHeight(message_band_);
        if (!state_.error) e->hide();
        show_in_slot(messages_, e);
        if (state_.error) {
            e->setObjectName(QStringLiteral("bsrc-error"));
            keep_dialog_error_in_view(*this, e, refused_field_);
        } else {
            keep_dialog_error_in_view(*this, nullptr);
        }
    }
    for (std::size_t i = 0; i < state_.lines.size(); ++i) {
        const BatchSourcingLine& line = state_.lines[i];
        if (line_ticks_[i]->isChecked() != line.selected) {
            // Setting the tick from code would emit toggled, run set_line_selected() and schedule
            // another render. The blocker leaves that signal to real clicks.
            const QSignalBlocker block(line_ticks_[i]);
            line_ticks_[i]->setChecked(line.selected);
        }
        line_toggles_[i]->setText(line.no_source ? QStringLiteral("Không nguồn") : QStringLiteral("Có giá"));
        set_button_style(line_toggles_[i], line.no_source ? "danger" : "outline", "sm");
        clear_slot(line_chips_[i]);
        // An empty or unreadable cost and a cost of 0 all count as no cost. The limit agrees with
        // apply_line_markup(), which does nothing for a cost of 0 or less.
        const bool no_cost = money_field_value(text_of(line.cost_input)).value_or(0) < 1;
        line_chips_[i]->addWidget(chip_row(procurement_markup_chips(ProcurementChip::BatchSourcingLineMarkup, no_cost,
                                                                    static_cast<std::int64_t>(i), [self, i](int p) {
                                                                        if (self) self->apply_line_markup(i, p);
                                                                    })));
    }
    ok_->setText(qs(fmt::format("Lưu trả giá ({} dòng)", selected)));
    // Both buttons are off while a save runs. finish_batch_save() resets state_.saving; on a
    // failure it renders again, which turns them back on.
    ok_->setEnabled(!state_.saving);
    if (cancel_) cancel_->setEnabled(!state_.saving);
}

// ---------------------------------------------------------------------------
// State operations

void BatchSourcingResponseDialog::set_line_selected(std::size_t index, bool on) {
    if (index < state_.lines.size()) state_.lines[index].selected = on;
    schedule_render();
}

// Flips only the flag. The tick and the texts in the price boxes stay, so switching back brings
// the same prices; the group markup passes over the line in the meantime.
void BatchSourcingResponseDialog::toggle_line_no_source(std::size_t index) {
    if (index < state_.lines.size()) state_.lines[index].no_source = !state_.lines[index].no_source;
    schedule_render();
}

void BatchSourcingResponseDialog::set_update_catalog(bool on) {
    state_.update_catalog = on;
    schedule_render();
}

// Clears the error but not the notice, so a notice that the error had covered shows again on the
// next render. The refusal under the group markup row is separate and is cleared by its own two
// boxes.
void BatchSourcingResponseDialog::clear_batch_sourcing_error() {
    state_.error.reset();
    schedule_render();
}

// supplier_id_after_typing() decides from the current id, the name that belongs to it and the
// typed text. state_.supplier_name is not changed by typing, so it remains the name the id was
// chosen with; the save reads the name from the box.
void BatchSourcingResponseDialog::sync_batch_sourcing_supplier_text(const std::string& typed_trimmed) {
    state_.supplier_id = supplier_id_after_typing(state_.supplier_id, state_.supplier_name, typed_trimmed);
    state_.error.reset();
    schedule_render();
}

// Id and name go into state_ before the box is written. Writing the box can run the text handler
// at once, and that handler compares the new text with state_.supplier_name; with the old name
// still there, the fresh pick would be judged as a hand-typed change.
void BatchSourcingResponseDialog::pick_supplier(const Supplier& supplier) {
    state_.supplier_id = supplier.id;
    state_.supplier_name = supplier_display_name(supplier);
    set_input_text(supplier_name_input_, qs(state_.supplier_name));
    schedule_render();
}

// Works from the cost now in the box, not from the one in the request. One percentage gives both
// the suggested and the floor price, and both boxes are overwritten. Unlike the group markup it
// also applies to lines that are unticked or have no source, as the chip was pressed on that very
// line.
void BatchSourcingResponseDialog::apply_line_markup(std::size_t index, int percent) {
    if (index >= state_.lines.size()) return;
    BatchSourcingLine& line = state_.lines[index];
    const std::int64_t cost = money_field_value(text_of(line.cost_input)).value_or(0);
    if (cost <= 0) return;
    const auto [suggested, floor] = apply_batch_line_markup(cost, percent);
    set_input_text(line.suggested_price_input, QString::fromStdString(format_thousands_dot(suggested)));
    set_input_text(line.floor_price_input, QString::fromStdString(format_thousands_dot(floor)));
    schedule_render();
}

// Prices the ticked lines that have a source and a cost, and leaves the others as they are. With
// five lines, four ticked, one of those marked as having no source and another with an empty cost
// box, two lines are priced and changed is 2. Both prices come from the cost, so pressing again
// does not stack one margin on another.
void BatchSourcingResponseDialog::apply_group_markup(int suggested_percent, int floor_percent) {
    std::size_t changed = 0;
    for (BatchSourcingLine& line : state_.lines) {
        if (!line.selected || line.no_source) continue;
        const std::int64_t cost = money_field_value(text_of(line.cost_input)).value_or(0);
        if (cost <= 0) continue;
        set_input_text(line.suggested_price_input, QString::fromStdString(format_thousands_dot(thousand_rounded_markup(cost, suggested_percent))));
        set_input_text(line.floor_price_input, QString::fromStdString(format_thousands_dot(thousand_rounded_markup(cost, floor_percent))));
        ++changed;
    }
    state_.error.reset();
    if (changed == 0) {
        // No line has a cost: said beside the button just pressed, not in
        // the messages below the files, out of view.
        state_.notice.reset();
        show_markup_note(batch_markup_notice(suggested_percent, floor_percent, changed), false, nullptr);
    } else {
        // The success notice goes to the message band and the note under the markup row is
        // cleared, which also drops an earlier refusal there. The branch above does the reverse,
        // so the outcome of a press is told in one place only.
        state_.notice = batch_markup_notice(suggested_percent, floor_percent, changed);
        show_markup_note({}, false, nullptr);
    }
    schedule_render();
}

// Shows the text under the markup row, or hides the note when the text is empty. Only a refusal
// with a text sets markup_refused_; the two markup boxes clear the note on typing just while that
// flag is set, so a plain note survives typing. `field` is the box a refusal is about, and null
// for a plain note.
void BatchSourcingResponseDialog::show_markup_note(const std::string& text, bool refusal, QLineEdit* field) {
    if (!markup_note_) return;
    markup_note_->setText(qs(text));
    markup_note_->setStyleSheet(refusal ? QStringLiteral("color: %1; font-weight: 600;").arg(current_theme().danger.css())
                                        : QString());
    markup_note_->setVisible(!text.empty());
    markup_refused_ = refusal && !text.empty();
    if (!text.empty()) reveal_dialog_error(markup_note_, field);
}

// Returns true when both boxes can be read, and false after it has shown the refusal, so callers
// stop on false. The box at fault is told from how the message begins: with the suggested markup's
// label it is that box, with anything else the floor box. The label and the start of the message
// must therefore stay the same.
bool BatchSourcingResponseDialog::refuse_unreadable_group_markup() {
    const auto percents = group_markup_percents(text_of(suggested_markup_input_), text_of(floor_markup_input_));
    if (percents) return true;
    const std::string& m = percents.error().message;
    show_markup_note(m, true, m.starts_with(kGroupSuggestedMarkupLabel) ? suggested_markup_input_ : floor_markup_input_);
    return false;
}

void BatchSourcingResponseDialog::apply_custom_group_markup() {
    // Nothing is applied on a refusal: the prices keep what they were.
    if (!refuse_unreadable_group_markup()) return;
    // Read a second time for the values. Nothing changes the boxes between the two calls, so the
    // result is present and can be used without another check.
    const auto percents = group_markup_percents(text_of(suggested_markup_input_), text_of(floor_markup_input_));
    apply_group_markup(percents->first, percents->second);
}

void BatchSourcingResponseDialog::export_sourcing_rfq_template() {
    QPointer<BatchSourcingResponseDialog> self(this);
    // The save dialog opens after the click has returned.
    QTimer::singleShot(0, this, [self] {
        // Checked before the chooser opens and again after it returns, since the dialog or the
        // view may have gone away in either wait.
        if (!self || !self->view_) return;
        const std::string code = sourcing_rfq_code(self->group_);
        const FileDialogRequest request{QStringLiteral("Lưu biểu mẫu hỏi giá NCC (.xlsx)"),
                                        qs(sourcing_rfq_file_name(code)), xlsx_file_filter()};
        auto chosen = file_chooser()->choose_save_path(self.data(), request);
        if (!self || !self->view_ || !chosen || chosen->empty()) return;  // a cancel says nothing
        fs::path path = xlsx_path_with_extension(*chosen);
        remember_save_folder(path);
        std::vector<SourcingRequest> requests;
        // Takes the requests as loaded, so SKUs, units and prices typed into the cards but not
        // saved do not reach the template. The supplier's name, however, is read from its box.
        for (const BatchSourcingLine& l : self->state_.lines) requests.push_back(l.request);
        QPointer<ProcurementView> view = self->view_;
        // The job belongs to the view and not to this dialog, so closing the dialog does not lose
        // the message about the file. The worker gets its values in the capture, with the
        // supplier's text read here beforehand, because widgets must not be touched from another
        // thread.
        run_in_background(
            self->view_.data(),
            [shared = self->view_->database, path, code, supplier = trim_text(text_of(self->supplier_name_input_)),
             deadline = self->group_.earliest_needed_by, requests = std::move(requests)]() -> Result<std::size_t> {
                ZTRY(write_sourcing_rfq_workbook(shared, path, code, supplier, deadline, requests));
                return requests.size();
            },
            [path](ProcurementView& v, Result<std::size_t> written) {
                if (written)
                    push_file_saved_toast(
                        v.window(), qs(fmt::format("Đã tải mẫu hỏi giá NCC ({} dòng, đã ẩn PII khách hàng).", *written)),
                        path);
                else
                    push_error_toast(v.window(), qs(fmt::format("Lỗi tạo mẫu giá NCC: {}", written.error().message)));
            });
    });
}

// Only shows or hides the box. The pasted text is left in it, so opening it again brings back the
// same table for another try.
void BatchSourcingResponseDialog::toggle_paste() {
    state_.paste_open = !state_.paste_open;
    schedule_render();
}

// Shared by the paste box and the file import; returns how many rows put something into a line.
// Only the values a row carries are written: a row with just a lead time leaves cost, SKU and unit
// alone. The suggested and floor prices are not touched and still belong to the earlier cost until
// a markup is applied or they are typed.
std::size_t BatchSourcingResponseDialog::apply_price_matches(const SourcingPriceImport& matched) {
    std::size_t filled = 0;
    for (const SourcingPriceRow& row : matched.rows) {
        if (row.request_index >= state_.lines.size()) continue;  // past the last line
        // A matched row that brings nothing new is not a line filled.
        if (!row.unit_price && !row.lead_time && !row.new_sku && !row.new_unit) continue;
        BatchSourcingLine& line = state_.lines[row.request_index];
        if (row.unit_price) set_input_text(line.cost_input, QString::fromStdString(format_thousands_dot(*row.unit_price)));
        if (row.lead_time) set_input_text(line.lead_time_input, qs(*row.lead_time));
        if (row.new_sku) set_input_text(line.sku_input, qs(*row.new_sku));
        if (row.new_unit) set_input_text(line.unit_input, qs(*row.new_unit));
        // A line that got an answer from the supplier is ticked for saving and no longer counts as
        // having no source, even if it was marked so by hand before.
        line.selected = true;
        line.no_source = false;
        ++filled;
    }
    return filled;
}

void BatchSourcingResponseDialog::apply_pasted_prices() {
    const ImportTable table = parse_pasted_table_text(paste_input_->toPlainText().toStdString());
    // Built in the order of state_.lines, because the matcher answers with indexes into this list
    // and apply_price_matches() uses them on state_.lines.
    std::vector<SourcingRequest> requests;
    for (const BatchSourcingLine& l : state_.lines) requests.push_back(l.request);
    const SourcingPriceImport matched = parse_sourcing_price_import(requests, table.rows);
    const std::size_t filled = apply_price_matches(matched);
    // Nothing filled is an error and leaves the paste box open for correction, with the refused
    // prices as the reason if there were any. One filled line is enough for a notice and closes
    // the box; refusals among the other rows are then added on a new line, so a table with 3 good
    // rows and 1 refused reports both.
    if (filled == 0) {
        state_.error = matched.refused.empty() ? std::string(kPasteNoMatchMessage)
                                               : price_refusals_text(0, state_.lines.size(), matched.refused);
    } else {
        state_.paste_open = false;
        state_.error.reset();
        state_.notice = fmt::format("Đã khớp & điền giá NCC cho {}/{} dòng.", filled, format_count(state_.lines.size()));
        if (!matched.refused.empty()) *state_.notice += "\n" + price_refusals_text(filled, state_.lines.size(), matched.refused);
    }
    schedule_render();
}

void BatchSourcingResponseDialog::import_sourcing_price_sheet() {
    QPointer<BatchSourcingResponseDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        const FileDialogRequest request{QStringLiteral("Chọn bảng giá NCC phản hồi (.xlsx)"), QString(),
                                        xlsx_file_filter()};
        auto chosen = file_chooser()->choose_open_path(self.data(), request);
        if (!self || !chosen || chosen->empty()) return;
        // Owned by the dialog, unlike the template export, since the result is of use only to its
        // boxes. The worker just reads the file; matching and filling happen in the callback,
        // which works on widgets.
        run_in_background(
            self.data(), [path = *chosen] { return read_import_table_file(path); },
            [](BatchSourcingResponseDialog& d, Result<std::vector<ImportTable>> sheets) {
                if (!sheets) {
                    d.state_.error = "Không thể đọc file giá NCC: " + sheets.error().message;
                    d.schedule_render();
                    return;
                }
                // Collected only now that the file has been read. A workbook may have several
                // sheets, and best_price_sheet() picks one result or none, so prices from
                // different sheets are not mixed.
                std::vector<SourcingRequest> requests;
                for (const BatchSourcingLine& l : d.state_.lines) requests.push_back(l.request);
                const auto best = best_price_sheet(requests, *sheets);
                const std::size_t filled = best ? d.apply_price_matches(*best) : 0;
                const std::size_t total = d.state_.lines.size();
                if (filled == 0) {
                    d.state_.error = !best || best->refused.empty()
                                         ? std::string(kImportNoMatchMessage)
                                         : price_refusals_text(0, total, best->refused);
                } else {
                    d.state_.error.reset();
                    d.state_.notice = fmt::format("Đã nạp giá NCC cho {}/{} dòng. Bấm 'Áp biên cả nhóm' để tính nhanh "
                                                  "Giá đề xuất & Giá sàn.",
                                                  filled, format_count(total));
                    // Reading best without a check is fine in this branch: filled is above 0 only
                    // if a sheet was found.
                    if (!best->refused.empty()) *d.state_.notice += "\n" + price_refusals_text(filled, total, best->refused);
                }
                d.schedule_render();
            });
    });
}

// ---------------------------------------------------------------------------
// Save

void BatchSourcingResponseDialog::save_batch_sourcing_dialog() {
    if (state_.saving || !view_) return;
    // The group markups are not saved, yet a box left holding a text it
    // cannot read must not pass for one the prices were worked out with.
    if (!refuse_unreadable_group_markup()) return;
    BatchCommonInput common;
    common.supplier_id = state_.supplier_id;
    common.supplier_name = text_of(supplier_name_input_);
    common.validity = text_of(price_valid_until_input_);
    common.public_note = public_note_input_->toPlainText().toStdString();
    common.update_catalog = state_.update_catalog;
    // Unticked lines are passed too, with their flag, and the texts go in as typed. Choosing the
    // lines and reading the numbers and dates is left to build_batch_sourcing_answers(), so there
    // is one place that refuses input.
    std::vector<BatchLineInput> lines;
    for (const BatchSourcingLine& l : state_.lines)
        lines.push_back(BatchLineInput{l.request, l.selected, l.no_source, text_of(l.sku_input), text_of(l.unit_input),
                                       text_of(l.cost_input), text_of(l.suggested_price_input),
                                       text_of(l.floor_price_input), text_of(l.lead_time_input)});
    auto answers = build_batch_sourcing_answers(common, lines);
    if (!answers) {
        state_.error = answers.error().message;
        // A line's refusal names its item; the floor price has its own words.
        const std::string& m = *state_.error;
        // The field is found from the message's text. A message beginning with Dòng "Van bi": Giá
        // sàn leads to the floor box of the ticked line whose item is Van bi; words after the name
        // that match neither price label lead to the cost box. A message without such a beginning
        // has no field. The texts compared here must therefore change together with the wording of
        // the rules.
        refused_field_ = m == kBatchValidityMessage ? price_valid_until_input_ : nullptr;
        for (const BatchSourcingLine& l : state_.lines) {
            const std::string head = "Dòng \"" + l.request.item_name + "\": ";
            if (refused_field_ || !l.selected || !m.starts_with(head)) continue;
            // After the line's name comes the field the refusal is about.
            const std::string_view about = std::string_view(m).substr(head.size());
            refused_field_ = about.starts_with("Giá bán đề xuất") ? l.suggested_price_input
                             : about.starts_with("Giá sàn")       ? l.floor_price_input
                                                                   : l.cost_input;
        }
        // Revealed again even when the same refusal comes back on a second press.
        keep_dialog_error_in_view(*this, nullptr);
        render_batch_sourcing_response_dialog();
        return;
    }
    state_.saving = true;
    state_.error.reset();
    // Rendered at once and not scheduled, so that the buttons are already off when the action
    // starts.
    render_batch_sourcing_response_dialog();
    QPointer<BatchSourcingResponseDialog> self(this);
    view_->start_procurement_action<std::vector<SourcingRequest>>(
        ProcurementAction::BatchSourcingResponse,
        [db = view_->database, answers = std::move(*answers)](const ProcurementActionContext& ctx) {
            // The captured answers are const inside this lambda, so a copy is made to carry the
            // name. The responder comes from the action's context, the same actor the save is run
            // for, and not from anything in the dialog.
            std::vector<b2b::BatchSourcingAnswer> named = answers;
            for (auto& a : named) a.response.responded_by = ctx.actor.name;
            return b2b::save_batch_sourcing_responses(db, ctx.actor, named);
        },
        [self](ProcurementView& v, Result<std::vector<SourcingRequest>> result) {
            // If the dialog has gone by the time the save ends, a success still has to reload the
            // view, as the stored data has changed.
            if (self)
                self->finish_batch_save(result);
            else if (result)
                v.reload_procurement_data();
        });
}

// A failure keeps the dialog open with its typed texts, so the save can be pressed again; the
// message goes both to the band and to the view's error hook. A success closes the dialog first,
// then reloads the view and reports.
void BatchSourcingResponseDialog::finish_batch_save(const Result<std::vector<SourcingRequest>>& result) {
    state_.saving = false;
    if (!result) {
        const std::string text = "Lỗi trả giá hàng loạt: " + result.error().message;
        state_.error = text;
        render_batch_sourcing_response_dialog();
        if (view_ && view_->hooks.notify_error) view_->hooks.notify_error(qs(text));
        return;
    }
    state_.error.reset();
    // Everything needed after close() is copied to locals first, because the dialog is set to be
    // deleted on closing. The code below it should use only these locals and no members.
    QPointer<ProcurementView> v = view_;
    const QString message = qs(batch_success_message(result->size(), group_.title));
    const bool quotation = !group_.is_standalone && group_.quote_id >= 1;
    const std::int64_t quote_id = group_.quote_id;
    close();
    if (!v) return;
    v->reload_procurement_data();
    if (quotation) {
        // The toast can outlive this call and be clicked much later, so its action holds the view
        // through a guarded pointer and does nothing once the view is gone. Standalone groups, or
        // a quote id below 1, have no quote to open and get the plain success message.
        auto follow = std::make_shared<const std::function<void(QWidget*)>>([v, quote_id](QWidget*) {
            if (v) v->open_quote_event(quote_id);
        });
        push_next_step_toast(v->window(), message, QStringLiteral("Mở Báo giá"), follow);
    } else if (v->hooks.notify_success) {
        v->hooks.notify_success(message);
    }
}

// A constant answer that looks at no permission; whether a given user may open the dialog is
// decided in the opener below.
bool batch_sourcing_dialog_available() { return true; }

// Returns null without the right to price or for a group with no requests, so callers must check
// the result. open() returns at once while the dialog is still showing, and the dialog deletes
// itself when closed; a caller that keeps the pointer needs a guarded one.
QDialog* open_batch_sourcing_response_dialog(ProcurementView& view, const SourcingRequestGroup& group) {
    if (!view.permissions().can_price_sourcing || group.requests.empty()) return nullptr;
    auto* dialog = new BatchSourcingResponseDialog(view, group, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::procurement
