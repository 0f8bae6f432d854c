/*
 * Builds and runs the delivery-note dialogs of the inventory view: creating a note from a sales
 * order, confirming a pending dispatch, showing a note, cancelling it and exporting it. A dialog
 * or the view checks its input, marks itself busy and starts a background task; the result handler
 * clears the mark, shows a toast and, after a successful write, reloads the view. Work that would
 * delete the clicked widget or that follows its dialog's closing waits for the event loop.
 * DnInventoryDialogs is the door the view uses: its methods forward to the free functions here.
 */
#include "ui/inventory/dn_dialogs.h"

#include "ui/inventory/dn_cancel_job.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QStyle>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/catalog.h"
#include "models/json_columns.h"
#include "export/excel/excel_delivery_note.h"
#include "export/pdf/pdf_delivery_note.h"
#include "ui/common/header_width.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/file_chooser.h"
#include "ui/common/retire.h"
#include "ui/common/background_task.h"
#include "ui/common/database_action.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/common/widget_text.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"
#include "utils/field_input.h"

namespace zarem::ui::inventory {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Shown when no order is left to offer, and for a requested order that is cancelled, not found or
// could not be read.
constexpr const char* kNoOrderWaiting = "Hiện không có Đơn hàng (SO) nào còn hàng chờ xuất kho.";
// Shown when the requested order exists and is not cancelled but no longer awaits dispatch, and
// when the selected order yields no line to deliver.
constexpr const char* kOrderFullyDelivered = "Đơn hàng đã được xuất giao đủ toàn bộ dòng hàng.";

// The text is shown as plain text because names, notes and refusals come from data: a "<b>" in one
// of them appears as typed instead of being read as markup. The id becomes the object name and may
// be left out.
QLabel* text_label(const QString& text, QWidget* parent, const char* id = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (id) l->setObjectName(QString::fromLatin1(id));
    return l;
}

// The one argument fills both %1 marks, so border and text share the warning colour the theme has
// at the moment the box is built.
QWidget* warning_box(const QString& text, QWidget* parent) {
    auto* l = text_label(text, parent, "dn-soft-notice");
    const Theme& t = current_theme();
    l->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 8px; color: %1; }")
                         .arg(t.warning.css()));
    // The gate's message quotes the order and its customer: a long one is
    // cut inside the band with its whole text in the tooltip, never growing
    // the notice over the lines and the button under it.
    keep_room_for_two_lines(l);
    return l;
}

// Runs after the current event, so a click never deletes its own button.
void later(QObject* owner, std::function<void()> fn) {
    // The owner is the timer's context: if it is destroyed before the event loop gets here, fn is
    // not called. A delay of zero still waits until control is back in the loop.
    QTimer::singleShot(0, owner, std::move(fn));
}

}  // namespace

// One table for the whole process, returned by reference: assigning to a member replaces that
// writer for later exports. An empty writer makes the export return without a prompt, and an empty
// pdf writer also takes the print step off the creation toast of Sales and Purchasing.
DeliveryNoteWriters& delivery_note_writers() {
    static DeliveryNoteWriters writers{
        [](const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note, const std::filesystem::path& path) {
            // The order id is taken from the note itself, so the document cannot be paired with
            // another order by the caller.
            return pdf::write_delivery_note_pdf(shared, note, note.note.so_id, path);
        },
        [](const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note, const std::filesystem::path& path) {
            return excel::write_delivery_note_xlsx(shared, note, note.note.so_id, path);
        },
    };
    return writers;
}

// The creation job the dialog runs in the background unless its create_job has been set. The
// action frame gets the role and the label and gives back the connection and actor that the
// operation works with.
Result<b2b::DeliveryNoteBundle> create_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                     const CreateDnRequest& request) {
    // The bypass counts only together with soft mode: soft_mode false and soft_bypass true give
    // accept false, so the flag alone accepts nothing in strict mode.
    const bool accept = request.soft_mode && request.soft_bypass;
    // The request is const, so the input is copied before its event_id_base is dropped; whatever
    // value the caller left there does not reach the operation.
    b2b::DeliveryNoteInput input = request.input;
    input.event_id_base.reset();
    return run_database_action<b2b::DeliveryNoteBundle>(
        shared, role, kActionCreateDeliveryNoteLabel, [&](db::Connection& conn, const Actor& actor) {
            return b2b::create_delivery_note_from_sales_order(conn, actor, input, accept);
        });
}

// The soft override travels inside the request untouched; what this function tests itself is the
// role's right to dispatch.
Result<b2b::DeliveryNoteBundle> dispatch_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                       const b2b::ConfirmDispatchRequest& request) {
    // Refused before the guard or the lock: a role without the right writes nothing.
    if (!inventory_permissions_for_role(role).can_dispatch) return fail(b2b::kActionNotAllowedMessage);
    return run_database_action<b2b::DeliveryNoteBundle>(
        shared, role, kActionConfirmDispatchLabel, [&](db::Connection& conn, const Actor& actor) {
            return b2b::confirm_pending_dispatch_in_tx(conn, actor, request);
        });
}

// ---------------------------------------------------------------------------
// Creation dialog

CreateDnDialog::CreateDnDialog(InventoryView& view, std::vector<b2b::SalesOrderBundle> offered,
                               std::vector<CatalogItem> catalog, std::size_t selected, QWidget* parent)
    : QDialog(parent), view_(&view), offered_(std::move(offered)), catalog_(std::move(catalog)) {
    setObjectName(QStringLiteral("dn-create-dialog"));
    setModal(true);
    setMinimumWidth(760);
    // The haystacks are matched by position: dn_picker_matches gives back indexes that the picker
    // uses directly on offered_. Reordering or shortening offered_ after this line would make a
    // row open the wrong order.
    haystacks_ = dn_picker_haystacks(offered_);
    soft_mode_ = is_soft_credit_mode(view.credit_control_mode);
    // A negative tolerance is raised to 0, so a setting of -5000 acts as 0 while 11000 stays as it
    // is.
    tolerance_ = std::max<std::int64_t>(view.bank_fee_tolerance_vnd, 0);
    // Clamped to the last order: 7 asked of 3 offered selects index 2. The empty list is tested
    // first because size() - 1 is unsigned and would wrap to a huge number.
    state.selected_so = std::min(selected, offered_.empty() ? 0 : offered_.size() - 1);

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(8);
    // The order's header, its deposit notice and its quick receivers take
    // rooms as tall as the tallest order offered needs (see
    // reserve_order_rooms): picking another order moves nothing under them.
    const auto room = [&](QVBoxLayout*& box) {
        // Each room is a layout on a host widget of its own. reserve_order_rooms reaches that host
        // through parentWidget() to set its width before measuring, so a room must stay the host's
        // top layout.
        auto* host = new QWidget(content);
        box = new QVBoxLayout(host);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(col->spacing());
        col->addWidget(host);
    };
    room(header_box_);

    picker_heading_ = text_label(QString(), content, "dn-so-heading");
    col->addWidget(picker_heading_);
    search_input = new QLineEdit(content);
    search_input->setObjectName(QStringLiteral("dn-so-search"));
    search_input->setPlaceholderText(QStringLiteral("Tìm Đơn hàng (SO), Khách hàng, PO KH, mã hàng..."));
    // With a single order there is nothing to narrow. The field is hidden rather than left out,
    // because each render reads its text.
    search_input->setVisible(offered_.size() >= 2);
    connect(search_input, &QLineEdit::textChanged, this, [this] { render_create_delivery_note_dialog(); });
    col->addWidget(search_input);
    // The orders scroll in a room of their own, as tall as the first few
    // rows from the first frame: the search narrows the list inside it and
    // moves nothing under it.
    auto* picker_host = new QWidget();
    picker_box_ = new QVBoxLayout(picker_host);
    picker_box_->setContentsMargins(0, 0, 0, 0);
    picker_box_->setSpacing(col->spacing());
    {
        // A throwaway button measures one picker row in the style the real rows get. It must be
        // polished before sizeHint() is read, or the style sheet's padding and font might not be
        // counted yet.
        QPushButton probe(QStringLiteral("SO"));
        set_button_style(&probe, "ghost", "sm");
        probe.ensurePolished();
        constexpr std::size_t kShownOrders = 4;
        // At least one row and at most four. Seven orders give four rows and three gaps: with 30
        // px buttons and the 8 px spacing that is 4 * 30 + 3 * 8 = 144 px. The lower bound also
        // keeps rows - 1 from going negative.
        const int rows = static_cast<int>(std::clamp<std::size_t>(offered_.size(), 1, kShownOrders));
        QScrollArea* picker_area =
            fixed_rows_area(picker_host, rows * probe.sizeHint().height() + (rows - 1) * picker_box_->spacing(), content);
        picker_area->setObjectName(QStringLiteral("dn-so-area"));
        col->addWidget(picker_area);
    }
    room(notice_box_);

    col->addWidget(form_section_heading(QStringLiteral("2. Thông tin giao nhận"), content));
    room(receivers_box_);
    date_input = new QLineEdit(content);
    date_input->setObjectName(QStringLiteral("dn-create-date"));
    date_input->setPlaceholderText(QStringLiteral("DD/MM/YYYY hoặc YYYY-MM-DD"));
    // Today's date is the starting value, so confirming without touching the field delivers today.
    date_input->setText(qs(format_date_dmy(today_date_text())));
    // The date's own refusal shows on its caption's line, beside the date
    // and in room the row holds from the first frame: the lines' box lower
    // down would scroll the body on a short screen to show both and move the
    // date away from under the pointer.
    auto* date_col = new QVBoxLayout();
    date_col->setSpacing(4);
    auto* caption_row = new QHBoxLayout();
    QLabel* date_caption = text_label(QStringLiteral("Ngày xuất kho (DD/MM/YYYY)"), content);
    date_caption->setWordWrap(false);
    date_caption->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 500;"));
    caption_row->addWidget(date_caption);
    caption_row->addStretch(1);
    // The text is a blank, not an empty string, so that the label has the height of a line from
    // the start; the render puts the refusal in and takes it out again.
    date_error_ = text_label(QStringLiteral(" "), content);
    date_error_->setWordWrap(false);
    date_error_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bind_theme_style(date_error_, [] {
        return QStringLiteral("QLabel { font-size: 12px; font-weight: 500; color: %1; }")
            .arg(theme_tone_colors(BadgeTone::Danger).text.css());
    });
    keep_room_when_hidden(date_error_);
    date_error_->hide();
    caption_row->addWidget(date_error_);
    date_col->addLayout(caption_row);
    auto* date_row = new QHBoxLayout();
    date_row->addWidget(date_input, 1);
    // A chip only writes its date into the field. Nothing is checked until confirm, so a chip and
    // a typed date go through the same test.
    for (QPushButton* chip : quick_date_chips(QStringLiteral("dn-create"),
                                              [this](const QString& d) { date_input->setText(d); }, content))
        date_row->addWidget(chip, 0, Qt::AlignBottom);
    date_col->addLayout(date_row);
    col->addLayout(date_col);
    receiver_input = new QLineEdit(content);
    receiver_input->setObjectName(QStringLiteral("dn-create-receiver"));
    receiver_input->setPlaceholderText(QStringLiteral("Tên người nhận hàng..."));
    col->addWidget(labeled_input_block(QStringLiteral("Người nhận hàng"), receiver_input, content));

    auto* rows_bar = new QHBoxLayout();
    rows_heading_ = text_label(QString(), content, "dn-rows-heading");
    rows_bar->addWidget(rows_heading_, 1);
    auto* fill = new QPushButton(QStringLiteral("Điền sẵn có"), content);
    fill->setObjectName(QStringLiteral("dn-fill-avail-all"));
    set_button_style(fill, "outline", "sm");
    connect(fill, &QPushButton::clicked, this, [this] { fill_available(); });
    auto* zero = new QPushButton(QStringLiteral("Đặt về 0"), content);
    zero->setObjectName(QStringLiteral("dn-zero-all"));
    set_button_style(zero, "outline", "sm");
    connect(zero, &QPushButton::clicked, this, [this] { zero_all(); });
    rows_bar->addWidget(fill);
    rows_bar->addWidget(zero);
    col->addLayout(rows_bar);
    // The refusal of a line or of the whole note shows above the lines: close
    // to the quantity at fault, where below the note it scrolled the body on
    // a short screen and moved the line away from under the pointer.
    error_box_ = new QVBoxLayout();
    col->addLayout(error_box_);
    // The lines scroll inside a room of four lines from the first frame: an
    // order of one line or of six, picked after another, moves nothing under
    // them and the footer stays.
    auto* rows_host = new QWidget();
    rows_box_ = new QVBoxLayout(rows_host);
    rows_box_->setContentsMargins(0, 0, 0, 0);
    rows_box_->setSpacing(6);
    {
        // A sample quantity block, never shown, gives the height of a real row's input with its
        // caption. Deleting the block once measured takes the sample input with it.
        auto* probe_edit = new QLineEdit();
        QWidget* probe = labeled_input_block(QStringLiteral("SL giao đợt này"), probe_edit, nullptr);
        const int lines = 2 * fontMetrics().lineSpacing() + 6;
        // A row is as tall as the larger of its input block and two lines of text plus 6, and 4 px
        // more for the 2 px margins above and below that rebuild_rows sets. With a 17 px line and
        // a 52 px block: max(52, 40) + 4 = 56, and four rows with three 6 px gaps make 242 px.
        const int row = std::max(probe->sizeHint().height(), lines) + 4;
        delete probe;
        constexpr int kShownLines = 4;
        rows_area_ = fixed_rows_area(rows_host, kShownLines * row + (kShownLines - 1) * rows_box_->spacing(), content);
        rows_area_->setObjectName(QStringLiteral("dn-rows-area"));
    }
    col->addWidget(rows_area_);

    col->addWidget(form_section_heading(QStringLiteral("4. Ghi chú chứng từ"), content));
    note_input = new QPlainTextEdit(content);
    note_input->setObjectName(QStringLiteral("dn-create-note"));
    note_input->setPlaceholderText(QStringLiteral("Ghi chú vận chuyển, biển số xe hoặc đợt giao hàng..."));
    note_input->setMaximumHeight(80);
    col->addWidget(labeled_textarea_block(QStringLiteral("Ghi chú phiếu xuất kho"), note_input, content));
    col->addStretch(1);
    // No height cap on the body: the dialog is sized to it below.
    QScrollArea* body = dialog_scroll_body(nullptr, content, this);
    outer->addWidget(body, 1);

    submit_ = new QPushButton(QStringLiteral("Xác nhận Xuất kho (DN)"), this);
    submit_->setObjectName(QStringLiteral("dn-dlg-confirm"));
    set_button_style(submit_, "primary");
    // The label follows the soft-warning confirmation and the work: as wide
    // as its widest from the first frame, so "Hủy" beside it stays put.
    {
        // The label is tried in its four soft-mode forms, idle or busy and confirmed or not, and
        // the widest hint becomes the minimum width. A new label state has to be added to these
        // loops too, or the button could grow when it appears.
        int widest = 0;
        for (const bool busy : {false, true})
            for (const bool confirmed : {false, true}) {
                submit_->setText(qs(create_dn_confirm_label(busy, true, confirmed)));
                widest = std::max(widest, submit_->sizeHint().width());
            }
        submit_->setMinimumWidth(widest);
        submit_->setText(QStringLiteral("Xác nhận Xuất kho (DN)"));
    }
    // The confirmation is put off until the click has returned, because it redraws the dialog and
    // may rebuild the notice and picker buttons.
    connect(submit_, &QPushButton::clicked, this, [this] { later(this, [this] { confirm_create_delivery_note(); }); });
    outer->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("dn-dlg-cancel"), QStringLiteral("Hủy"), false,
                                                       submit_, this));

    // Needs at least one offered order, which open_create_delivery_note_dialog makes sure of
    // before it builds the dialog. The rows come first, since the header built further down shows
    // their count.
    state.rows = build_delivery_note_line_rows(offered_[state.selected_so].items, catalog_);
    receiver_input->setText(qs(offered_[state.selected_so].order.customer_name));
    {
        // The width the rooms get at the least: the dialog's, less its and
        // the body's margins and the body's bar.
        const QMargins o = outer->contentsMargins();
        const QMargins c = col->contentsMargins();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // With margins of 11 px on each side of both layouts and a 16 px bar this is 760 - 44 - 16
        // - 6 = 694 px. A larger figure than the rooms really get would measure too few wrapped
        // lines and reserve too little height.
        reserve_order_rooms(760 - o.left() - o.right() - c.left() - c.right() - bar - 6);
    }
    // The measuring pass leaves the header, notice and receivers of the last order in place, so
    // they are rebuilt for the selected one. The dialog is sized last, when its content is
    // complete.
    rebuild_order_parts();
    render_create_delivery_note_dialog();
    size_dialog_to_content(*this, *body, 760);
}

// Each order offered laid out once in the header's, the notice's and the
// receivers' rooms, each room then kept as tall as the tallest. Measured at
// `width`, the narrowest the dialog gives them: wider, a room only keeps a
// little more than its text needs.
void CreateDnDialog::reserve_order_rooms(int width) {
    // One order in strict mode has nothing to reserve for, as neither the order nor its notice can
    // change. In soft mode even a single order is measured, because a refusal can still add a
    // warning to it.
    if ((offered_.size() < 2 && !soft_mode_) || width <= 0) return;
    const std::size_t chosen = state.selected_so;
    // The loop borrows the dialog's own state: it points selected_so and rows at each order in
    // turn and calls the same builders as a real selection, so the measured widgets are the ones
    // the user would see.
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        state.selected_so = i;
        state.rows = build_delivery_note_line_rows(offered_[i].items, catalog_);
        rebuild_order_head();
        // In soft mode a refused dispatch brings its warning and the toggle
        // into the notice's room, whatever the order: kept for them too.
        for (const bool refused : {false, true}) {
            if (refused && !soft_mode_) continue;
            // The warning is set only while the notice is built and is put back at once. A blank
            // will do, because the warning box keeps room for two lines and the toggle under it
            // does not depend on the text.
            const std::optional<std::string> was = state.soft_warning;
            if (refused) state.soft_warning = " ";
            rebuild_notice();
            state.soft_warning = was;
            for (QVBoxLayout* box : {header_box_, notice_box_, receivers_box_}) {
                QWidget* host = box->parentWidget();
                // Width first: the labels wrap, so the height a room asks for depends on the width
                // its host has.
                host->resize(width, host->height());
                keep_slot_tallest(box);
            }
        }
    }
    // The selection and its rows are restored, so the caller can build the real parts as if
    // nothing had been tried.
    state.selected_so = chosen;
    state.rows = build_delivery_note_line_rows(offered_[chosen].items, catalog_);
}

// Empties a box for a rebuild. The old widgets are hidden at once, as deleteLater() keeps them
// until the event loop runs and they would otherwise show beside the new ones; it also lets a
// button outlive its own click. takeAt() hands the layout item over, so it is deleted here. The
// boxes must hold only widgets and stretches: the widgets of a nested layout would be left behind.
void CreateDnDialog::clear(QVBoxLayout* box) {
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Builds what depends on the selected order alone. The picker, notice and errors also depend on
// the search and on refusals, so render_create_delivery_note_dialog redraws those and leaves typed
// quantities untouched.
void CreateDnDialog::rebuild_order_parts() {
    rebuild_order_head();
    rebuild_rows();
}

// Reads state.selected_so and state.rows, so both must already be set for the new order; with
// stale rows the line count in the header would be the previous order's.
void CreateDnDialog::rebuild_order_head() {
    const b2b::SalesOrderBundle& so = offered_[state.selected_so];
    clear(header_box_);
    std::vector<HeaderMetaChip> meta{{QStringLiteral("Dòng hàng"), QString::fromStdString(format_count(state.rows.size()))},
                                     {QStringLiteral("Cổng TC"), qs(dn_gate_label(so.order, tolerance_))}};
    // The customer's PO number gets a chip only when something is left after trimming, so a field
    // of blanks adds no empty chip.
    if (const std::string po = trim_text(so.order.customer_po_no); !po.empty())
        meta.push_back({QStringLiteral("PO KH"), qs(po)});
    header_box_->addWidget(dialog_title_header(QStringLiteral("DN"), qs("Xuất giao đơn hàng " + so.order.so_code),
                                               qs(so.order.customer_name), meta, this));
    // The quote step is done when the order came from a quote and skipped when it has none. The
    // order is done, the delivery is the current step and the e-invoice waits. The empty last
    // member leaves these steps without a click action.
    std::vector<FlowStep> steps{
        {so.order.quote_id ? FlowStepState::Done : FlowStepState::Skipped, QStringLiteral("BG"),
         QStringLiteral("dn-st-bg"), QStringLiteral("Báo giá"), {}},
        {FlowStepState::Done, QStringLiteral("SO"), QStringLiteral("dn-st-so"), qs(so.order.so_code), {}},
        {FlowStepState::Current, QStringLiteral("DN"), QStringLiteral("dn-st-dn"), QStringLiteral("Xuất kho"), {}},
        {FlowStepState::Pending, QStringLiteral("HĐĐT"), QStringLiteral("dn-st-ar"), QStringLiteral("HĐĐT / AR"), {}},
    };
    header_box_->addWidget(document_flow_stepper(steps, this));
    // What the room keeps beyond this order's header stays blank below it.
    header_box_->addStretch(1);

    clear(receivers_box_);
    const std::vector<std::string> receivers = dn_quick_receivers(so.customer);
    if (!receivers.empty()) {
        auto* host = new QWidget(this);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(text_label(QStringLiteral("Người nhận nhanh:"), host));
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            auto* chip = new QPushButton(literal_mnemonic_text(qs(receivers[i])), host);
            chip->setObjectName(QStringLiteral("dn-recv-chip%1").arg(i));
            set_button_style(chip, "outline", "xs");
            // The chip's label went through literal_mnemonic_text, so the plain name is captured
            // apart from it: the input must receive the name itself, not the label's form.
            const QString text = qs(receivers[i]);
            connect(chip, &QPushButton::clicked, this, [this, text] { receiver_input->setText(text); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        receivers_box_->addWidget(host);
    }
    receivers_box_->addStretch(1);
}

// Replaces the lines and their inputs together. Quantities typed before are lost, which is why
// this runs when an order is chosen and not on a search, a toggle or a refusal.
void CreateDnDialog::rebuild_rows() {
    clear(rows_box_);
    // The old inputs are already on their way to deletion, so the list is emptied before anything
    // can read through it.
    qty_inputs.clear();
    rows_heading_->setText(QStringLiteral("3. Chi tiết hàng xuất giao (%1 dòng)").arg(QString::fromStdString(format_count(state.rows.size()))));
    for (std::size_t i = 0; i < state.rows.size(); ++i) {
        const DnCreateLineRow& r = state.rows[i];
        auto* block = new QWidget(this);
        block->setObjectName(QStringLiteral("dn-line-row%1").arg(i));
        auto* h = new QHBoxLayout(block);
        h->setContentsMargins(0, 2, 0, 2);
        auto* left = new QVBoxLayout();
        auto* title = new QHBoxLayout();
        // The name wraps in the room the row leaves; the SKU is a code and
        // stays on one line beside it ("BT-FR-075", never "BT-" over "FR-075").
        title->addWidget(text_label(qs(r.item_name), block), 1);
        if (const std::string sku = trim_text(r.sku); !sku.empty()) {
            QLabel* code = text_label(qs("[" + sku + "]"), block, "dn-line-sku");
            code->setWordWrap(false);
            title->addWidget(code, 0, Qt::AlignTop);
        }
        // The shelf badge is added only for a line with a known bin location, and it keeps to the
        // top when the item name wraps.
        if (r.bin_location) title->addWidget(tone_badge(qs("Kệ: " + *r.bin_location), BadgeTone::Info, block), 0, Qt::AlignTop);
        left->addLayout(title);
        // dn_line_detail_text reports through this flag whether the line deserves the danger
        // colour; otherwise the detail stays muted.
        bool danger = false;
        QLabel* detail = text_label(qs(dn_line_detail_text(r, &danger)), block, "dn-line-detail");
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(danger ? current_theme().danger.css()
                                                                      : current_theme().muted_foreground.css()));
        left->addWidget(detail);
        h->addLayout(left, 1);
        auto* qty = new QLineEdit(block);
        qty->setObjectName(QStringLiteral("dn-line-qty%1").arg(i));
        qty->setText(QStringLiteral("0"));
        qty->setText(qs(format_quantity_box(r.default_qty)));
        // A fixed width keeps the quantity boxes in one column whatever the length of the item
        // names.
        qty->setFixedWidth(128);
        h->addWidget(labeled_input_block(QStringLiteral("SL giao đợt này"), qty, block));
        // The input at index i belongs to state.rows[i]. Filling, confirming and locating a
        // refused line all rely on that pairing, so a row without an input must not be skipped
        // here.
        qty_inputs.push_back(qty);
        rows_box_->addWidget(block);
    }
    rows_box_->addStretch(1);
}

// Redraws the parts that follow the state: the picker, notice, error, title and confirm button. It
// runs on each change of the search text, on selection, on the soft toggle and around a
// submission. It leaves the order header and line inputs alone, so it can run while quantities are
// half typed.
void CreateDnDialog::render_create_delivery_note_dialog() {
    const std::vector<std::size_t> matches = dn_picker_matches(haystacks_, search_input->text().toStdString());
    // The list is capped, and the heading counts the rows listed against all orders offered, not
    // against the matches: 3 listed of 12 offered reads "(3 / 12)".
    const std::size_t shown = std::min(matches.size(), kDnPickerMaxRows);
    picker_heading_->setText(
        QStringLiteral("1. Chọn Đơn hàng (SO) chờ xuất kho (%1 / %2)").arg(QString::fromStdString(format_count(shown))).arg(QString::fromStdString(format_count(offered_.size()))));
    clear(picker_box_);
    for (std::size_t k = 0; k < shown; ++k) {
        // The position in the list becomes an index into offered_ here. The object name, the tick
        // and the click all use that index, so a narrowed list still selects the right order.
        const std::size_t i = matches[k];
        auto* b = new QPushButton(literal_mnemonic_text(qs(dn_picker_row_label(offered_[i], tolerance_))), this);
        b->setObjectName(QStringLiteral("dn-so-pick%1").arg(i));
        b->setCheckable(true);
        b->setChecked(i == state.selected_so);
        set_button_style(b, i == state.selected_so ? "primary" : "ghost", "sm");
        b->setStyleSheet(b->styleSheet() + QStringLiteral(" QPushButton { text-align: left; }"));
        // Selecting redraws the picker and deletes this very button, so the call waits until the
        // click has returned.
        connect(b, &QPushButton::clicked, this, [this, i] { later(this, [this, i] { select_delivery_note_order(i); }); });
        picker_box_->addWidget(b);
    }
    // The widget is optional: a row is added only if list_truncation_note returns one.
    if (QWidget* note = list_truncation_note(shown, matches.size(), QStringLiteral("đơn hàng SO"), this))
        picker_box_->addWidget(note);
    if (matches.empty())
        picker_box_->addWidget(
            text_label(QStringLiteral("Không có Đơn hàng (SO) chờ xuất khớp từ khóa tìm kiếm."), this, "dn-so-none"));
    // The rows a search leaves keep their places at the top of the kept
    // height instead of spreading over it.
    picker_box_->addStretch(1);
    keep_slot_tallest(picker_box_);
    rebuild_notice();

    const SalesOrder& so = offered_[state.selected_so].order;
    const bool awaits = order_awaits_deposit(so, tolerance_);
    clear(error_box_);
    // Without an error a blank box keeps its room: the lines under it stay
    // under the pointer when a refusal shows or goes.
    const bool on_date = state.error_text && refused_field_ && refused_field_ == date_input;
    const bool in_box = state.error_text && !on_date;
    QWidget* box = danger_notice_box(in_box ? qs(*state.error_text) : QStringLiteral(" "), this);
    keep_room_for_two_lines(qobject_cast<QLabel*>(box));
    error_box_->addWidget(box);
    date_error_->setText(on_date ? qs(*state.error_text) : QStringLiteral(" "));
    // The object name goes with the refusal, to the date label or to the box, so a lookup by that
    // name reaches the widget that shows the text.
    date_error_->setObjectName(on_date ? QStringLiteral("dn-create-error") : QString());
    date_error_->setVisible(on_date);
    if (on_date) {
        box->hide();
        keep_dialog_error_in_view(*this, date_error_, date_input);
    } else if (in_box) {
        box->setObjectName(QStringLiteral("dn-create-error"));
        // The refused line first in view inside the lines' own room.
        if (refused_field_ && rows_area_->widget()->isAncestorOf(refused_field_))
            reveal_row_in_area(rows_area_, refused_field_);
        keep_dialog_error_in_view(*this, box, refused_field_);
    } else {
        box->hide();
        keep_dialog_error_in_view(*this, nullptr);
    }
    setWindowTitle(qs(fmt::format("Lập Phiếu xuất kho (Giao 1 phần / đủ) — {}", so.so_code)));
    submit_->setText(qs(create_dn_confirm_label(state.submitting, soft_mode_, state.soft_bypass)));
    // A submission in progress disables the button in both modes. An order still awaiting its
    // deposit disables it in strict mode only; in soft mode it stays pressable, and the check made
    // on confirm decides with the toggle's state.
    submit_->setEnabled(!state.submitting && (soft_mode_ || !awaits));
}

// Chooses between three outcomes: soft mode with a missing deposit or a refused dispatch shows the
// warning and its toggle, strict mode with a missing deposit shows the notice without a toggle,
// and in other cases the room stays blank. A stored refusal takes the place of the deposit text,
// as it carries the reason the operation gave.
void CreateDnDialog::rebuild_notice() {
    clear(notice_box_);
    const SalesOrder& so = offered_[state.selected_so].order;
    const bool awaits = order_awaits_deposit(so, tolerance_);
    if (soft_mode_ && (awaits || state.soft_warning)) {
        const std::string text =
            state.soft_warning
                ? *state.soft_warning
                : fmt::format("Cảnh báo mềm (Chế độ Soft): Đơn hàng {} mới thu cọc {} / {} đ. Bạn có thể bật xác nhận để "
                              "tiếp tục xuất kho và tự ghi nhận lưu vết.",
                              so.so_code, format_thousands_dot(so.deposit_paid), format_thousands_dot(so.deposit_required));
        notice_box_->addWidget(warning_box(qs(text), this));
        auto* toggle = new QPushButton(literal_mnemonic_text(state.soft_bypass ? QStringLiteral("Đã bật: Xác nhận vẫn xuất kho (Cảnh báo mềm)")
                                                         : QStringLiteral("Xác nhận vẫn xuất kho (Cảnh báo mềm)")),
                                       this);
        toggle->setObjectName(QStringLiteral("dn-soft-bypass-toggle"));
        set_button_style(toggle, state.soft_bypass ? "primary" : "outline", "sm");
        // The redraw replaces this toggle, so the change is applied after the click. The old error
        // is dropped with it, because it was about the choice the user has just changed.
        connect(toggle, &QPushButton::clicked, this, [this] {
            later(this, [this] {
                state.soft_bypass = !state.soft_bypass;
                state.error_text.reset();
                render_create_delivery_note_dialog();
            });
        });
        notice_box_->addWidget(toggle);
    } else if (!soft_mode_ && awaits) {
        QWidget* box = danger_notice_box(
            QStringLiteral("Lưu ý: Cổng Tài chính (chế độ Chặt) đang chặn lập phiếu xuất kho khi chưa thu đủ tiền cọc "
                           "trừ khi Quản lý/Admin duyệt ngoại lệ công nợ trên Đơn hàng."),
            this);
        box->setObjectName(QStringLiteral("dn-strict-notice"));
        notice_box_->addWidget(box);
    }
    notice_box_->addStretch(1);
}

// Ignores an index outside the list and any change while a note is being submitted, so the result
// that comes back still belongs to the order shown.
void CreateDnDialog::select_delivery_note_order(std::size_t index) {
    if (index >= offered_.size() || state.submitting) return;
    state.selected_so = index;
    state.reset_for_order_change();
    // The rows are rebuilt before rebuild_order_parts, which reads them for the header's count and
    // the inputs. The receiver is overwritten with the new customer's name even if one was typed;
    // the date and the note text stay.
    state.rows = build_delivery_note_line_rows(offered_[index].items, catalog_);
    receiver_input->setText(qs(offered_[index].order.customer_name));
    rebuild_order_parts();
    render_create_delivery_note_dialog();
    if (view_) view_->render();
}

// Writes the quantity that fill_available_qty finds for each row, replacing what was typed. The
// double bound keeps the loop inside both lists should their lengths differ.
void CreateDnDialog::fill_available() {
    for (std::size_t i = 0; i < state.rows.size() && i < qty_inputs.size(); ++i)
        qty_inputs[i]->setText(qs(format_quantity_box(fill_available_qty(state.rows[i]))));
}

void CreateDnDialog::zero_all() {
    for (QLineEdit* q : qty_inputs) q->setText(QStringLiteral("0"));
}

// Checks the typed values, then sends them to the background job. It does nothing while a
// submission runs or once the view is gone, since the database and the role are read from the
// view.
void CreateDnDialog::confirm_create_delivery_note() {
    if (state.submitting || !view_ || offered_.empty()) return;
    const std::size_t index = std::min(state.selected_so, offered_.size() - 1);
    const SalesOrder& so = offered_[index].order;
    std::vector<std::string> texts;
    // One text per row, in row order, as the check pairs texts with rows by position. A row
    // without an input counts as an empty text.
    for (std::size_t i = 0; i < state.rows.size(); ++i)
        texts.push_back(i < qty_inputs.size() ? qty_inputs[i]->text().toStdString() : std::string());
    CreateDnCheck checked = check_create_delivery_note(so, state.rows, texts, date_input->text().toStdString(),
                                                       soft_mode_, state.soft_bypass, tolerance_, today_date_text());
    if (!checked) {
        state.error_text = checked.error().message;
        // The refusal names the line it is about; the date and "no line" have their own texts.
        refused_field_ = nullptr;
        // The name is searched for with its quotes, so a refusal about "Van 21" does not match a
        // row called "Van". The first row that matches becomes the refused field and the search
        // stops.
        for (std::size_t i = 0; i < state.rows.size() && i < qty_inputs.size(); ++i)
            if (state.error_text->find("\"" + state.rows[i].item_name + "\"") != std::string::npos) {
                refused_field_ = qty_inputs[i];
                break;
            }
        // These tests rely on how the refusals begin: rewording them in check_create_delivery_note
        // means changing them here, or the field is no longer pointed out. When no quantity was
        // entered, the first quantity box stands for the whole list.
        if (!refused_field_ && state.error_text->starts_with("Ngày xuất kho")) refused_field_ = date_input;
        if (!refused_field_ && state.error_text->starts_with("Vui lòng nhập SL") && !qty_inputs.empty())
            refused_field_ = qty_inputs.front();
        // Revealed again even when the same refusal comes back on a second press.
        keep_dialog_error_in_view(*this, nullptr);
        render_create_delivery_note_dialog();
        view_->render();
        return;
    }
    // What the operation refuses is about the note, not the date refused before.
    refused_field_ = nullptr;
    CreateDnRequest req;
    // The request is filled from the checked result rather than from the inputs: the date and
    // quantities are the values the check accepted, while receiver and note are only trimmed.
    req.input.so_id = so.id;
    req.input.delivery_date = checked->delivery_date;
    req.input.receiver_name = trim_text(receiver_input->text().toStdString());
    req.input.note = trim_text(note_input->toPlainText().toStdString());
    for (const auto& [so_item_id, qty] : checked->lines) req.input.lines.push_back({so_item_id, qty, {}});
    req.soft_mode = soft_mode_;
    // Kept only in soft mode, so a toggle state left in the dialog has no effect in strict mode.
    req.soft_bypass = soft_mode_ && state.soft_bypass;
    // Set before the redraw, which then disables the button and changes its label;
    // finish_create_delivery_note clears it again on both outcomes.
    state.submitting = true;
    state.error_text.reset();
    render_create_delivery_note_dialog();
    const db::SharedDatabase shared = view_->database();
    const UserRole role = view_->role;
    // A create_job that has been set replaces the real creation. The job is copied into the task,
    // so changing the member later does not touch a run that has started.
    auto job = create_job ? create_job : [](const db::SharedDatabase& d, UserRole r, const CreateDnRequest& q) {
        return create_delivery_note(d, r, q);
    };
    run_in_background(
        this, [job, shared, role, req] { return job(shared, role, req); },
        [](CreateDnDialog& d, Result<b2b::DeliveryNoteBundle> result) { d.finish_create_delivery_note(std::move(result)); });
}

// Takes the job's outcome back in the dialog. A gate refusal in soft mode becomes a warning to
// confirm, any other failure an error; both leave the dialog open with the input kept. Success
// reloads the view, offers a next step and closes.
void CreateDnDialog::finish_create_delivery_note(Result<b2b::DeliveryNoteBundle> result) {
    state.submitting = false;
    if (!result) {
        const std::string& message = result.error().message;
        // Here the refusal is not final: it is stored as the warning, the redraw shows it with the
        // toggle, and the user can turn that on and confirm again. The error is cleared so that
        // the same message does not show twice.
        if (soft_mode_ && is_dispatch_gate_block_message(message)) {
            state.soft_warning = message;
            state.error_text.reset();
            render_create_delivery_note_dialog();
            if (view_) view_->render();
            // A dialog is its own window, so this toast belongs to the dialog, which stays open.
            // The success toast further down goes to the view's window, because the dialog is
            // about to close.
            push_warning_toast_static(window(), "Đơn hàng có cảnh báo công nợ / đặt cọc (Chế độ Mềm) — bật xác nhận "
                                                "mềm trong hộp thoại để tiếp tục xuất kho.");
            return;
        }
        state.error_text = "Không thể lập Phiếu xuất kho: " + message;
        render_create_delivery_note_dialog();
        if (view_) view_->render();
        push_error_toast(window(), qs(*state.error_text));
        return;
    }
    state.soft_warning.reset();
    state.error_text.reset();
    InventoryView* view = view_.data();
    QWidget* host = view ? view->window() : parentWidget();
    // Copied out of the result, since the toast's button may be pressed long after this dialog and
    // its result are gone.
    const b2b::DeliveryNoteBundle created = *result;
    const QString text = qs(fmt::format("Đã lập Phiếu xuất kho {} ({} dòng hàng).", created.note.dn_code,
                                        format_count(created.items.size())));
    if (view) {
        view->reload_inventory_view();
        const UserRole role = view->role;
        QPointer<InventoryView> v(view);
        // The next step depends on the role: Sales and Purchasing are offered the printed note,
        // the other roles the e-invoice list. Without a pdf writer the first group gets a plain
        // success toast.
        if (role == UserRole::Sales || role == UserRole::Purchasing) {
            if (delivery_note_writers().pdf) {
                push_next_step_toast(host, text, QStringLiteral("In Phiếu xuất (PDF)"),
                                     std::make_shared<const std::function<void(QWidget*)>>([v, created](QWidget*) {
                                         // The view is tested when the button is pressed, not when
                                         // the toast is made, as it may have been closed in
                                         // between.
                                         if (v && v->dialogs()) v->dialogs()->export_delivery_note_pdf_without_prices(*v, created);
                                     }));
            } else {
                push_success_toast(host, text);
            }
        } else {
            push_next_step_toast(host, text, QStringLiteral("Mở Bảng kê HĐĐT"),
                                 std::make_shared<const std::function<void(QWidget*)>>([v, created](QWidget*) {
                                     if (v) v->request_route(einvoice_route_for_note(created.note));
                                 }));
        }
    } else {
        push_success_toast(host, text);
    }
    // Last, because the dialog was opened with delete-on-close: accepting it starts its removal.
    accept();
}

// Collects the orders that await dispatch, makes sure the requested one is among them and opens
// the dialog. It returns null, mostly with a toast, when there is nothing to deliver; a role
// without the dispatch right gets null and no toast.
CreateDnDialog* open_create_delivery_note_dialog(InventoryView& view, std::optional<std::int64_t> so_id) {
    if (!view.permissions().can_dispatch) return nullptr;
    std::vector<b2b::SalesOrderBundle> offered;
    for (const auto& o : view.sales_orders)
        if (sales_order_awaits_dispatch(o)) offered.push_back(o);
    std::size_t selected = 0;
    if (so_id) {
        auto found = std::find_if(offered.begin(), offered.end(), [&](const auto& o) { return o.order.id == *so_id; });
        if (found != offered.end()) {
            // The order is already in the view's list, so it is selected where it stands.
            selected = static_cast<std::size_t>(found - offered.begin());
        } else if (auto read = b2b::load_sales_order_with_customer_locked(view.database(), *so_id);
                   read && *read && sales_order_awaits_dispatch(**read)) {
            // The view's list may lack an order that still awaits dispatch, so it is read from the
            // database. It goes to the front, where selected, still 0, points at it.
            offered.insert(offered.begin(), std::move(**read));
        } else {
            // The user asked for this order: another one, ticked in its place,
            // would take the note they are about to type.
            push_info_toast_static(view.window(), read && *read && (**read).order.status != "cancelled"
                                                      ? kOrderFullyDelivered
                                                      : kNoOrderWaiting);
            return nullptr;
        }
    }
    if (offered.empty()) {
        push_info_toast_static(view.window(), kNoOrderWaiting);
        return nullptr;
    }
    std::vector<CatalogItem> catalog = view.stock_items;
    // The view's stock items are used when it has some; otherwise the catalog is read. A failed
    // read leaves the list empty, and the rows are then built without catalog data.
    if (catalog.empty()) catalog = db::list_catalog_items(view.database()).value_or(std::vector<CatalogItem>{});
    // The rows are built once just to see whether the order has a line left. This runs before
    // offered is moved into the dialog and keeps an empty dialog from opening.
    if (build_delivery_note_line_rows(offered[selected].items, catalog).empty()) {
        push_info_toast_static(view.window(), kOrderFullyDelivered);
        return nullptr;
    }
    auto* dialog = new CreateDnDialog(view, std::move(offered), std::move(catalog), selected, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
    return dialog;
}

// ---------------------------------------------------------------------------
// Dispatch confirmation

DispatchJob& dispatch_delivery_note_job() {
    // Replaceable through the reference it returns. confirm_delivery_note_dispatch copies the job
    // when it starts, so a replacement applies from the next dispatch on.
    static DispatchJob job = [](const db::SharedDatabase& shared, UserRole role, const b2b::ConfirmDispatchRequest& r) {
        return dispatch_delivery_note(shared, role, r);
    };
    return job;
}

app::ShellRoute sales_order_route_for_note(const DeliveryNote& note) {
    return app::ShellRoute::of(app::ShellRoute::Kind::SalesOrders, note.so_code, note.so_id);
}

app::ShellRoute einvoice_route_for_note(const DeliveryNote& note) {
    app::ShellRoute route = app::ShellRoute::of(app::ShellRoute::Kind::EInvoices, note.dn_code);
    // The flag is set for a note that is not invoiced yet and clear for one that is; the route
    // carries it along with the note's code.
    route.flag = !delivery_note_is_invoiced(note);
    return route;
}

// Shows the gate's refusal and asks whether to dispatch all the same. Nothing is written here:
// confirming closes this dialog and starts the dispatch again with the override on, while
// cancelling leaves the note pending.
QDialog* render_soft_dispatch_confirm_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note,
                                             const std::string& gate_message) {
    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("dn-soft-confirm-dialog"));
    dialog->setWindowTitle(qs(fmt::format("Cảnh báo công nợ / đặt cọc — {}", note.note.dn_code)));
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    auto* col = new QVBoxLayout(dialog);
    QWidget* header =
        dialog_title_header(QStringLiteral("DN"), qs(fmt::format("Xác nhận xuất kho (Chế độ Mềm) — {}", note.note.dn_code)),
                            QStringLiteral("Hệ thống đang bật Kiểm soát công nợ Mềm — cần xác nhận tiếp tục"), {}, dialog);
    col->addWidget(header);
    // 460 px, wider for its titles naming the note.
    widen_dialog_for_header(*dialog, *header, 460);
    QWidget* box = warning_box(qs(gate_message), dialog);
    box->setMaximumWidth(500);
    col->addWidget(box);
    QLabel* muted = text_label(QStringLiteral("Nếu tiếp tục xác nhận, hệ thống sẽ ghi nhận cảnh báo mềm vào nhật ký Phiếu "
                                              "xuất kho (DN) để Kế toán và Quản lý theo dõi."),
                               dialog, "dn-soft-muted");
    muted->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    col->addWidget(muted);
    auto* yes = new QPushButton(QStringLiteral("Vẫn xác nhận xuất kho"), dialog);
    yes->setObjectName(QStringLiteral("dn-soft-confirm"));
    set_button_style(yes, "primary");
    col->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("dn-soft-cancel"), QStringLiteral("Hủy"), false, yes,
                                                     dialog));
    QPointer<InventoryView> v(&view);
    // Closes first and dispatches from the event loop, with the view tested again by then. The
    // note is captured by value, because the caller's reference does not last until the click.
    auto resend = [dialog, v, note] {
        dialog->accept();
        later(v, [v, note] {
            if (v) confirm_delivery_note_dispatch(*v, note, true);
        });
    };
    QObject::connect(yes, &QPushButton::clicked, dialog, resend);
    dialog->show();
    return dialog;
}

// Starts a dispatch with the view itself as the task's owner, since no dialog is open by now. The
// usual path calls it with the override off; the soft warning calls it a second time with the
// override on.
void confirm_delivery_note_dispatch(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool soft_override) {
    if (!view.permissions().can_dispatch || view.busy) return;
    // Set before the task starts, so that a second press is turned away by the test above;
    // apply_dn_dispatch_result clears it.
    view.set_busy(true);
    view.render();
    b2b::ConfirmDispatchRequest req{note.note.id, soft_override};
    const db::SharedDatabase shared = view.database();
    const UserRole role = view.role;
    run_in_background(
        &view, [job = dispatch_delivery_note_job(), shared, role, req] { return job(shared, role, req); },
        [note, soft_override](InventoryView& v, Result<b2b::DeliveryNoteBundle> result) {
            apply_dn_dispatch_result(v, note, soft_override, std::move(result));
        });
}

// Ends a dispatch in one of three ways: success reloads the view and offers the print-out, a gate
// refusal in soft mode opens the warning, and any other failure shows an error.
void apply_dn_dispatch_result(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool soft_override,
                              Result<b2b::DeliveryNoteBundle> result) {
    // Cleared before the outcome is looked at, so no path leaves the view locked; the second
    // dispatch from the warning would otherwise be turned away.
    view.set_busy(false);
    if (result) {
        view.reload_inventory_view();
        const QString text = qs(fmt::format("Đã xác nhận xuất kho phiếu {} và trừ tồn thực tế.", note.note.dn_code));
        QPointer<InventoryView> v(&view);
        // The printed note comes from the operation's result, not from the one passed in, which
        // still describes the note as it was before the dispatch.
        const b2b::DeliveryNoteBundle done = *result;
        push_next_step_toast(view.window(), text, QStringLiteral("In Phiếu xuất (PDF)"),
                             std::make_shared<const std::function<void(QWidget*)>>([v, done](QWidget*) {
                                 if (v && v->dialogs()) v->dialogs()->export_delivery_note_pdf_without_prices(*v, done);
                             }));
        view.render();
        return;
    }
    const std::string& message = result.error().message;
    // With the override on, a gate refusal can no longer reopen the warning.
    if (!soft_override && is_soft_credit_mode(view.credit_control_mode) && is_dispatch_gate_block_message(message)) {
        view.render();
        QPointer<InventoryView> v(&view);
        // The note and the message are copied into the closure, as both references end with this
        // call, and the view is tested again before the warning opens.
        later(&view, [v, note, message] {
            if (v) render_soft_dispatch_confirm_dialog(*v, note, message);
        });
        return;
    }
    push_error_toast(view.window(), qs(fmt::format("Không thể xác nhận xuất kho {}: {}", note.note.dn_code, message)));
    view.render();
}

// ---------------------------------------------------------------------------
// Detail

namespace {

// Turns a stored JSON list into one line: ["A1","A2"] becomes "A1, A2". A blank text or "[]" gives
// an empty string, by which the caller knows to leave the serial part out.
std::string serials_text(const std::string& json) {
    const std::string t = trim_text(json);
    if (t.empty() || t == "[]") return {};
    std::string out;
    for (const std::string& s : parse_json_text_list(t)) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

// Works out what the detail dialog shows from the note and the role's rights alone, without a
// widget, so captions, steps and buttons rest on one reading of the status.
DnDetailFacts delivery_note_detail_facts(const DeliveryNote& n, const InventoryPermissions& perms) {
    DnDetailFacts f;
    f.cancelled = ascii_lower(n.status) == "cancelled";
    f.pending = ascii_lower(n.status) == "pending_dispatch";
    f.invoiced = delivery_note_is_invoiced(n);
    // The e-invoice list is reachable once the goods have left: a pending or cancelled note has
    // nothing to invoice, whatever the role may see.
    f.einvoice_open = (perms.can_view_einvoices || perms.can_record_einvoices) && !f.pending && !f.cancelled;
    // Cancelled is tested first, then pending, then invoiced; a note that is none of these counts
    // as delivered.
    f.status_label = f.cancelled ? "Đã hủy" : f.pending ? "Chờ Kho xác nhận xuất" : f.invoiced ? "Đã xuất HĐĐT" : "Đã xuất kho";
    using S = FlowStepState;
    // The order is quote, sales order, reservation, delivery, e-invoice, and the dialog reads it
    // by index. Pending gives Done, Done, Done, Current, Pending; delivered without an invoice
    // gives four Done and then Current; cancelled gives Done, Done, Attention, Attention, Skipped.
    f.steps = {S::Done, S::Done, f.cancelled ? S::Attention : S::Done,
               f.cancelled ? S::Attention : f.pending ? S::Current : S::Done,
               f.cancelled ? S::Skipped : f.invoiced ? S::Done : f.pending ? S::Pending : S::Current};
    f.dn_caption = f.pending ? "Chờ xuất" : f.cancelled ? "Đã hủy" : "Đã xuất kho";
    const std::string no = trim_text(n.einvoice_no);
    // An invoiced note shows its invoice number, or a general caption when the number is blank.
    f.einvoice_caption = f.invoiced ? (no.empty() ? std::string("Đã lập HĐĐT") : no) : std::string("Chờ HĐĐT");
    f.show_confirm = perms.can_dispatch && f.pending;
    // A pending note can be printed and exported too; the dialog then names the document as a
    // picking list. Only cancellation takes these two away from a role that has the right.
    f.show_pdf = perms.can_print_delivery_note && !f.cancelled;
    f.show_excel = perms.can_export_delivery_note && !f.cancelled;
    f.show_einvoice = f.einvoice_open;
    // Cancelling is offered for a pending note and for a delivered one, up to the moment an
    // invoice exists.
    f.show_cancel = perms.can_dispatch && !f.cancelled && !f.invoiced;
    return f;
}

// Joins only the parts that have something to say, for example "SN: A1, A2 · Đã trả: 2 · Giá vốn
// thực xuất: 15.000 đ". With no part the text is empty and the dialog adds no second line.
std::string delivery_note_line_muted_text(const DeliveryNoteItem& it, bool can_view_costs) {
    std::vector<std::string> parts;
    if (std::string sn = serials_text(it.serial_numbers); !sn.empty()) parts.push_back("SN: " + sn);
    // The small threshold keeps the rounding residue of a floating-point quantity from showing as
    // a return of 0.
    if (it.returned_qty > 1e-9) parts.push_back("Đã trả: " + format_quantity(it.returned_qty));
    // The cost needs the right to see it and a value of at least 1 đ, so a line without a recorded
    // cost does not show one of zero.
    if (can_view_costs && it.actual_unit_cost >= 1)
        parts.push_back(fmt::format("Giá vốn thực xuất: {} đ", format_thousands_dot(it.actual_unit_cost)));
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
    return out;
}

QDialog* open_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& bundle) {
    return render_delivery_note_detail_dialog(view, bundle);
}

// Builds a read-only picture of the note as it was passed in; it does not follow later changes.
// Actions that change the note or lead elsewhere close the dialog first, while printing and
// exporting leave it open.
QDialog* render_delivery_note_detail_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& bundle) {
    const DeliveryNote& n = bundle.note;
    const InventoryPermissions perms = view.permissions();
    const DnDetailFacts f = delivery_note_detail_facts(n, perms);
    // Read once, so the buttons keep the state they had at opening. The dispatch and export
    // functions test the view's busy flag again when they run.
    const bool busy = view.busy;
    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("dn-detail-dialog"));
    dialog->setWindowTitle(qs(fmt::format("Chi tiết Phiếu xuất kho — {}", n.dn_code)));
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->resize(760, 600);
    QPointer<InventoryView> v(&view);
    // Runs once the detail has closed and its click has returned.
    auto close_then = [dialog, v](std::function<void(InventoryView&)> fn) {
        // Both the dialog and the action are captured by value, because close_then has long
        // returned when the click comes. The action waits on the view, not on the dialog, which is
        // being deleted by then.
        return [dialog, v, fn] {
            dialog->accept();
            later(v, [v, fn] {
                if (v) fn(*v);
            });
        };
    };
    auto* outer = new QVBoxLayout(dialog);
    auto* content = new QWidget(dialog);
    auto* col = new QVBoxLayout(content);
    double total = 0;
    for (const auto& it : bundle.items) total += it.delivered_qty;
    col->addWidget(dialog_title_header(
        QStringLiteral("DN"), qs(n.dn_code),
        qs(fmt::format("KH: {} · SO: {} · Ngày giao: {}", n.customer_name, n.so_code, format_date_dmy(n.delivery_date))),
        {{QStringLiteral("Tổng SL xuất"), qs(format_quantity(total))},
         {QStringLiteral("Trạng thái"), qs(f.status_label)}},
        content));
    std::vector<FlowStep> steps{
        {f.steps[0], QStringLiteral("BG"), QStringLiteral("dn-det-bg"), QStringLiteral("Báo giá"), {}},
        {f.steps[1], QStringLiteral("SO"), QStringLiteral("dn-det-so"), qs(n.so_code),
         close_then([note = n](InventoryView& iv) { iv.request_route(sales_order_route_for_note(note)); })},
        {f.steps[2], QStringLiteral("KHO"), QStringLiteral("dn-det-res"), QStringLiteral("Giữ chỗ"), {}},
        {f.steps[3], QStringLiteral("DN"), QStringLiteral("dn-det-dn"), qs(f.dn_caption), {}},
        {f.steps[4], QStringLiteral("HĐĐT"), QStringLiteral("dn-det-einv"), qs(f.einvoice_caption), {}},
    };
    // The last step becomes a link under the same condition as the e-invoice button, so the two do
    // not disagree about whether the list can be opened.
    if (f.einvoice_open)
        steps[4].on_click = close_then([note = n](InventoryView& iv) { iv.request_route(einvoice_route_for_note(note)); });
    col->addWidget(document_flow_stepper(steps, content));
    col->addWidget(text_label(qs("Người nhận: " + (trim_text(n.receiver_name).empty() ? std::string("—") : n.receiver_name)),
                              content, "dn-det-receiver"));
    if (!trim_text(n.einvoice_no).empty())
        col->addWidget(text_label(qs(fmt::format("HĐĐT: {} ({})", n.einvoice_no, format_date_dmy(n.einvoice_date))),
                                  content, "dn-det-einvoice"));
    if (!trim_text(n.note).empty())
        col->addWidget(text_label(qs("Ghi chú: " + n.note), content, "dn-det-note"));
    col->addWidget(form_section_heading(QStringLiteral("Danh sách hàng xuất kho (%1 dòng)").arg(QString::fromStdString(format_count(bundle.items.size()))), content));
    for (std::size_t i = 0; i < bundle.items.size(); ++i) {
        const DeliveryNoteItem& it = bundle.items[i];
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("dn-det-line%1").arg(i));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        auto* left = new QVBoxLayout();
        const std::string sku = trim_text(it.sku);
        left->addWidget(text_label(qs((sku.empty() ? std::string() : "[" + sku + "] ") + it.item_name), row, "dn-det-line-name"));
        // The right to see costs is passed in here, so a role without it still gets serials and
        // returns but no cost.
        if (std::string muted = delivery_note_line_muted_text(it, perms.can_view_ledger_costs); !muted.empty()) {
            QLabel* m = text_label(qs(muted), row, "dn-det-line-muted");
            m->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
            left->addWidget(m);
        }
        h->addLayout(left, 1);
        h->addWidget(text_label(qs(fmt::format("Giao: {} / {} {}", format_quantity(it.delivered_qty),
                                               format_quantity(it.ordered_qty), it.unit)),
                                row, "dn-det-line-qty"));
        col->addWidget(row);
    }
    auto* actions = new QHBoxLayout();
    // Adds one button to the row in the order of the calls. The dialog is the connection's
    // context, so the handler goes away with it.
    auto action = [&](const char* id, const QString& label, const char* variant, bool disabled, std::function<void()> fn) {
        auto* b = new QPushButton(literal_mnemonic_text(label), content);
        b->setObjectName(QString::fromLatin1(id));
        set_button_style(b, variant, "sm");
        b->setEnabled(!disabled);
        QObject::connect(b, &QPushButton::clicked, dialog, std::move(fn));
        actions->addWidget(b);
    };
    // Goes through the strict entry, with the override off, so the gate is asked first even in
    // soft mode and the warning can follow from its answer.
    if (f.show_confirm)
        action("dn-det-confirm", QStringLiteral("Xác nhận xuất kho"), "primary", busy,
               close_then([bundle](InventoryView& iv) {
                   if (iv.dialogs()) iv.dialogs()->confirm_delivery_note_dispatch_strict(iv, bundle);
               }));
    // Put off to the event loop because the export opens a save prompt with an event loop of its
    // own, which would otherwise run inside the button's click.
    if (f.show_pdf)
        action("dn-det-pdf", f.pending ? QStringLiteral("In Phiếu soạn hàng (PDF)") : QStringLiteral("In Phiếu xuất (PDF)"),
               "outline", busy, [v, bundle] {
                   later(v, [v, bundle] {
                       if (v && v->dialogs()) v->dialogs()->export_delivery_note_pdf_without_prices(*v, bundle);
                   });
               });
    if (f.show_excel)
        action("dn-det-excel", f.pending ? QStringLiteral("Xuất Picking (Excel)") : QStringLiteral("Phiếu xuất (Excel)"),
               "outline", busy, [v, bundle] {
                   later(v, [v, bundle] {
                       if (v && v->dialogs()) v->dialogs()->export_delivery_note_xlsx(*v, bundle);
                   });
               });
    // Enabled even while the view is busy, as it only moves to another screen. Cancelling is
    // enabled as well, since its button opens a dialog and writes nothing yet.
    if (f.show_einvoice)
        action("dn-det-einv", QStringLiteral("Mở Bảng kê HĐĐT"), "outline", false,
               close_then([note = n](InventoryView& iv) { iv.request_route(einvoice_route_for_note(note)); }));
    if (f.show_cancel)
        action("dn-det-cancel", QStringLiteral("Hủy Phiếu xuất (Đảo kho)"), "danger", false,
               close_then([bundle](InventoryView& iv) {
                   if (iv.dialogs()) iv.dialogs()->open_cancel_delivery_note_dialog(iv, bundle);
               }));
    actions->addStretch(1);
    col->addLayout(actions);
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(view.window(), content, dialog), 1);
    outer->addWidget(dialog_footer_close_only(QStringLiteral("dn-det-close"), dialog));
    dialog->show();
    return dialog;
}

// ---------------------------------------------------------------------------
// Cancellation

CancelDnDialog::CancelDnDialog(InventoryView& view, const b2b::DeliveryNoteBundle& note, QWidget* parent)
    : QDialog(parent), view_(&view), dn_id_(note.note.id), dn_code_(note.note.dn_code) {
    // Chooses the wording of this dialog only, from the status at opening. The id and code are
    // copied from the note, so the dialog does not depend on the caller's bundle.
    pending_ = ascii_lower(note.note.status) == "pending_dispatch";
    setObjectName(QStringLiteral("dn-cancel-dialog"));
    // The format text is picked at run time, so fmt::runtime is needed and the compiler cannot
    // check it: both wordings must keep exactly one {} for the note's code.
    setWindowTitle(qs(fmt::format(fmt::runtime(pending_ ? "Hủy phiếu chờ xuất kho — {}" : "Hủy Phiếu xuất kho (Đảo kho) — {}"), dn_code_)));
    setModal(true);
    auto* col = new QVBoxLayout(this);
    QWidget* header = dialog_title_header(
        QStringLiteral("DN"),
        qs(fmt::format(fmt::runtime(pending_ ? "Hủy phiếu chờ xuất — {}" : "Hủy & Đảo kho — {}"), dn_code_)),
        qs(note.note.customer_name), {{QStringLiteral("Đơn hàng"), qs(note.note.so_code)}}, this);
    col->addWidget(header);
    // 460 px, wider for its titles naming the note ("Hủy Phiếu xuất kho (Đảo kho) — DN-…").
    widen_dialog_for_header(*this, *header, 460);
    QLabel* why = text_label(
        pending_ ? QStringLiteral("Phiếu đang ở trạng thái Chờ kho xuất hàng (chưa trừ tồn thực và chưa ghi nhận xuất giao "
                                  "trên SO). Hủy phiếu sẽ xóa yêu cầu chờ xuất này.")
                 : QStringLiteral("Thao tác này chỉ áp dụng cho phiếu chưa xuất HĐĐT. Toàn bộ số lượng đã xuất sẽ tự động "
                                  "cộng hoàn vào tồn kho, ghi nhận bút toán sổ cái và giảm số lượng đã giao trên SO gốc."),
        this, "dn-cancel-explain");
    why->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    col->addWidget(why);
    // danger_notice_box must return a QLabel here: error_ is used from the next lines on without a
    // test for null.
    error_ = qobject_cast<QLabel*>(danger_notice_box(QString(), this));
    // Its room is kept from the first frame: the reason and the button stay
    // where the user is about to click when a refusal shows or goes.
    keep_room_for_two_lines(error_);
    error_->hide();
    col->addWidget(error_);
    reason_input = new QPlainTextEdit(this);
    reason_input->setObjectName(QStringLiteral("dn-cancel-reason"));
    reason_input->setPlaceholderText(QStringLiteral("VD: Xuất nhầm mã hàng, khách đổi lịch giao, sai số lượng..."));
    reason_input->setFixedHeight(86);
    col->addWidget(required_label_textarea_field(QStringLiteral("Lý do hủy phiếu xuất kho"), true, reason_input, this));
    // One of the labels contains "&", which a Qt button reads as the mark of a shortcut key, hence
    // the call that makes the text literal.
    confirm_ = new QPushButton(literal_mnemonic_text(pending_ ? QStringLiteral("Xác nhận Hủy phiếu chờ xuất")
                                        : QStringLiteral("Xác nhận Hủy & Đảo kho")),
                               this);
    confirm_->setObjectName(QStringLiteral("dn-cancel-yes"));
    set_button_style(confirm_, "danger");
    // Called directly from the click: the redraw here changes widgets in place and deletes none,
    // and the result arrives later from the background task.
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm_cancel_delivery_note(); });
    col->addWidget(dialog_footer_with_dismiss_button(QStringLiteral("dn-cancel-no"), QStringLiteral("Quay lại"), false,
                                                     confirm_, this));
    render_cancel_delivery_note_dialog();
}

// Brings the error line and the button in line with the state. The label bears its object name
// only while it shows an error, so a lookup by that name finds nothing otherwise.
void CancelDnDialog::render_cancel_delivery_note_dialog() {
    error_->setText(qs(state.error.value_or(std::string())));
    error_->setObjectName(state.error ? QStringLiteral("dn-cancel-error") : QString());
    error_->setVisible(state.error.has_value());
    confirm_->setEnabled(!state.busy);
}

// Requires a reason before anything is sent, then runs the cancellation in the background. A
// second press while one is running is ignored.
void CancelDnDialog::confirm_cancel_delivery_note() {
    if (state.busy || !view_) return;
    // Blanks of every kind a paste carries (no-break, zero-width) are no reason either.
    const std::string reason = trim_field_text(reason_input->toPlainText().toStdString());
    if (reason.empty()) {
        state.error = pending_ ? "Vui lòng nhập lý do hủy phiếu chờ xuất kho."
                               : "Vui lòng nhập lý do hủy phiếu xuất kho (lưu sổ cái đảo kho).";
        render_cancel_delivery_note_dialog();
        // After the redraw, because the error must have its text and be visible before the dialog
        // can bring it into view.
        reveal_dialog_error(error_, reason_input);
        return;
    }
    state.busy = true;
    state.error.reset();
    render_cancel_delivery_note_dialog();
    InventoryDialogs* entries = view_->dialogs();
    if (!entries) {
        // Sent through the normal finish with an error, so the busy flag set above is cleared and
        // the message shows like any other refusal.
        finish_cancel_delivery_note(std::unexpected(Error("Chức năng hủy Phiếu xuất kho chưa có trên bản cài đặt này.")));
        return;
    }
    const db::SharedDatabase shared = view_->database();
    const UserRole role = view_->role;
    run_in_background(
        this,
        [entries, shared, role, id = dn_id_, reason] {
            return entries->cancel_delivery_note(shared, role, b2b::CancelDeliveryNoteRequest{id, reason});
        },
        [](CancelDnDialog& d, Result<b2b::CancelledDeliveryNote> result) { d.finish_cancel_delivery_note(result); });
}

// A failure keeps the dialog open with the typed reason, so the user can try again. A success
// reloads the view, reports and closes.
void CancelDnDialog::finish_cancel_delivery_note(const Result<b2b::CancelledDeliveryNote>& result) {
    state.busy = false;
    // The toast goes to the window behind the dialog, where it remains after accept(). If the view
    // is gone, the dialog's parent takes its place.
    QWidget* host = view_ ? view_->window() : parentWidget();
    if (!result) {
        state.error = fmt::format("Không thể hủy Phiếu xuất kho {}: {}", dn_code_, result.error().message);
        render_cancel_delivery_note_dialog();
        push_error_toast(host, qs(*state.error));
        return;
    }
    state.error.reset();
    if (view_) view_->reload_inventory_view();
    // Whether stock had left is what the operation found, not what the
    // dialog saw when it opened.
    push_success_toast(host, qs(cancel_delivery_note_success_text(*result)));
    accept();
}

// Returns null without a message for a role that may not dispatch and for a note already cancelled
// or invoiced; the operation decides again when the cancellation runs.
CancelDnDialog* open_cancel_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    if (!view.permissions().can_dispatch) return nullptr;
    if (note.note.status == "cancelled" || delivery_note_is_invoiced(note.note)) return nullptr;
    auto* dialog = new CancelDnDialog(view, note, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
    return dialog;
}

// ---------------------------------------------------------------------------

bool DnInventoryDialogs::offers(InventoryAction action) const {
    // Lists the actions this class adds; the others are answered by the base class. An action
    // handled by a new method here has to be listed as well, or the base class answers for it.
    switch (action) {
        case InventoryAction::StockCard:
        case InventoryAction::DeliveryNote:
        case InventoryAction::CreateDeliveryNote:
        case InventoryAction::DispatchDeliveryNote:
        case InventoryAction::CancelDeliveryNote:
        case InventoryAction::DeliveryNotePdf:
        case InventoryAction::DeliveryNoteXlsx: return true;
        default: return InventoryViewDialogs::offers(action);
    }
}

void DnInventoryDialogs::open_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    // The namespace is needed: inside the class the bare name finds this method first, and the
    // call would recurse without end. The same holds for the two forwards that follow.
    inventory::open_delivery_note_dialog(view, note);
}
void DnInventoryDialogs::open_create_delivery_note_dialog(InventoryView& view, std::optional<std::int64_t> so_id) {
    inventory::open_create_delivery_note_dialog(view, so_id);
}
void DnInventoryDialogs::open_cancel_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    inventory::open_cancel_delivery_note_dialog(view, note);
}
void DnInventoryDialogs::confirm_delivery_note_dispatch_strict(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    // False means no override: a refusal by the gate comes back, and in soft mode it leads to the
    // warning, which alone sends true.
    inventory::confirm_delivery_note_dispatch(view, note, false);
}

void DnInventoryDialogs::export_delivery_note_pdf_without_prices(InventoryView& view,
                                                                 const b2b::DeliveryNoteBundle& note) {
    export_delivery_note_document(view, note, true);
}

void DnInventoryDialogs::export_delivery_note_xlsx(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    export_delivery_note_document(view, note, false);
}

// Asks for a path, then writes the file in the background. It returns silently when the role lacks
// the right for this format, the note is cancelled, the view is busy or no writer is set.
void export_delivery_note_document(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool as_pdf) {
    const InventoryPermissions perms = view.permissions();
    if (!(as_pdf ? perms.can_print_delivery_note : perms.can_export_delivery_note)) return;
    if (note.note.status == "cancelled" || view.busy) return;
    // A copy, so the task keeps the writer it started with even if the table changes during the
    // save prompt.
    const auto writer = as_pdf ? delivery_note_writers().pdf : delivery_note_writers().xlsx;
    if (!writer) return;
    // The second argument is a name built from the id, such as DN-57 for id 57. With a stem of
    // DN-12 the proposed files are DN-12_KhongGia.pdf and DN-12.xlsx.
    const std::string stem = safe_file_name_part(note.note.dn_code, fmt::format("DN-{}", note.note.id));
    const char* extension = as_pdf ? "pdf" : "xlsx";
    const std::string file_name = as_pdf ? stem + "_KhongGia.pdf" : stem + ".xlsx";
    const QString title = as_pdf ? QStringLiteral("In Phiếu xuất kho / Biên bản bàn giao (Không giá)")
                                 : QStringLiteral("Xuất Excel Phiếu xuất kho / Biên bản bàn giao (Không giá)");
    const QString filter = as_pdf ? pdf_file_filter() : xlsx_file_filter();
    view.set_busy(true);
    // The save prompt runs its own event loop: `busy` turns a second export
    // away until this one ends.
    const QPointer<InventoryView> guard(&view);
    auto chosen = file_chooser()->choose_save_path(view.window(), {title, qs(file_name), filter});
    // The view may have been destroyed while the prompt was open; nothing of it may be touched
    // then, not even its busy flag.
    if (!guard) return;
    // Closing the prompt without a choice is not an error: the busy flag is released and no toast
    // is shown.
    if (!chosen) {
        view.set_busy(false);
        return;
    }
    std::filesystem::path path = *chosen;
    // "phieu" becomes "phieu.pdf" or "phieu.xlsx". A name that already has an extension is kept as
    // typed, even if it is a different one.
    if (!path.has_extension()) path += std::string(".") + extension;
    remember_save_folder(path);
    const auto progress = push_progress_toast(
        view.window(), as_pdf ? QStringLiteral("Đang kết xuất PDF Phiếu xuất kho / Biên bản bàn giao (Không giá)...")
                              : QStringLiteral("Đang kết xuất Excel Phiếu xuất kho / Biên bản bàn giao (Không giá)..."));
    // Database, writer, note and path are copied into the task, so it needs nothing from the view
    // while it runs.
    run_in_background(
        &view, [db = view.database(), writer, note, path]() -> Status { return writer(db, note, path); },
        [as_pdf, path, progress](InventoryView& v, Status done) {
            // The progress toast is closed and the view released before the outcome is tested, so
            // a failed write leaves neither behind.
            close_progress_toast(progress);
            v.set_busy(false);
            if (done)
                push_file_saved_toast(
                    v.window(),
                    qs(fmt::format("Đã xuất {} Phiếu xuất kho không giá: {}", as_pdf ? "PDF" : "Excel", path.string())),
                    path);
            else
                push_error_toast(v.window(), qs(fmt::format("Lỗi xuất {} Phiếu xuất kho: {}", as_pdf ? "PDF" : "Excel",
                                                            done.error().full_text())));
        });
}

}  // namespace zarem::ui::inventory
