#include "ui/inventory/dn_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/catalog.h"
#include "export/excel/excel_delivery_note.h"
#include "export/pdf/pdf_delivery_note.h"
#include "ui/common/file_chooser.h"
#include "ui/common/background_task.h"
#include "ui/common/database_action.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/inventory/inventory_tables.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::inventory {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kNoOrderWaiting = "Hiện không có Đơn hàng (SO) nào còn hàng chờ xuất kho.";

QLabel* text_label(const QString& text, QWidget* parent, const char* id = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (id) l->setObjectName(QString::fromLatin1(id));
    return l;
}

QWidget* warning_box(const QString& text, QWidget* parent) {
    auto* l = text_label(text, parent, "dn-soft-notice");
    const Theme& t = current_theme();
    l->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 6px; padding: 8px; color: %1; }")
                         .arg(t.warning.css()));
    return l;
}

// Runs after the current event, so a click never deletes its own button.
void later(QObject* owner, std::function<void()> fn) {
    QTimer::singleShot(0, owner, std::move(fn));
}

}  // namespace

DeliveryNoteWriters& delivery_note_writers() {
    static DeliveryNoteWriters writers{
        [](const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note, const std::filesystem::path& path) {
            return pdf::write_delivery_note_pdf(shared, note, note.note.so_id, path);
        },
        [](const db::SharedDatabase& shared, const b2b::DeliveryNoteBundle& note, const std::filesystem::path& path) {
            return excel::write_delivery_note_xlsx(shared, note, note.note.so_id, path);
        },
    };
    return writers;
}

Result<b2b::DeliveryNoteBundle> create_delivery_note(const db::SharedDatabase& shared, UserRole role,
                                                     const CreateDnRequest& request) {
    const bool accept = request.soft_mode && request.soft_bypass;
    b2b::DeliveryNoteInput input = request.input;
    input.event_id_base.reset();
    return run_database_action<b2b::DeliveryNoteBundle>(
        shared, role, kActionCreateDeliveryNoteLabel, [&](db::Connection& conn, const Actor& actor) {
            return b2b::create_delivery_note_from_sales_order(conn, actor, input, accept);
        });
}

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
    setWindowTitle(QStringLiteral("Lập Phiếu xuất kho"));
    setModal(true);
    resize(760, 720);
    haystacks_ = dn_picker_haystacks(offered_);
    soft_mode_ = is_soft_credit_mode(view.credit_control_mode);
    tolerance_ = std::max<std::int64_t>(view.bank_fee_tolerance_vnd, 0);
    state.selected_so = std::min(selected, offered_.empty() ? 0 : offered_.size() - 1);

    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget(this);
    auto* col = new QVBoxLayout(content);
    col->setSpacing(8);
    header_box_ = new QVBoxLayout();
    col->addLayout(header_box_);

    picker_heading_ = text_label(QString(), content, "dn-so-heading");
    col->addWidget(picker_heading_);
    search_input = new QLineEdit(content);
    search_input->setObjectName(QStringLiteral("dn-so-search"));
    search_input->setPlaceholderText(QStringLiteral("Tìm Đơn hàng (SO), Khách hàng, PO KH, mã hàng..."));
    search_input->setVisible(offered_.size() >= 2);
    connect(search_input, &QLineEdit::textChanged, this, [this] { render(); });
    col->addWidget(search_input);
    picker_box_ = new QVBoxLayout();
    col->addLayout(picker_box_);
    notice_box_ = new QVBoxLayout();
    col->addLayout(notice_box_);

    col->addWidget(form_section_heading(QStringLiteral("2. Thông tin giao nhận"), content));
    receivers_box_ = new QVBoxLayout();
    col->addLayout(receivers_box_);
    date_input = new QLineEdit(content);
    date_input->setObjectName(QStringLiteral("dn-create-date"));
    date_input->setPlaceholderText(QStringLiteral("DD/MM/YYYY hoặc YYYY-MM-DD"));
    date_input->setText(qs(format_date_dmy(today_date_text())));
    auto* date_row = new QHBoxLayout();
    date_row->addWidget(labeled_input_block(QStringLiteral("Ngày xuất kho (DD/MM/YYYY)"), date_input, content), 1);
    for (QPushButton* chip : quick_date_chips(QStringLiteral("dn-create"),
                                              [this](const QString& d) { date_input->setText(d); }, content))
        date_row->addWidget(chip, 0, Qt::AlignBottom);
    col->addLayout(date_row);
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
    rows_box_ = new QVBoxLayout();
    col->addLayout(rows_box_);

    col->addWidget(form_section_heading(QStringLiteral("4. Ghi chú chứng từ"), content));
    note_input = new QPlainTextEdit(content);
    note_input->setObjectName(QStringLiteral("dn-create-note"));
    note_input->setPlaceholderText(QStringLiteral("Ghi chú vận chuyển, biển số xe hoặc đợt giao hàng..."));
    note_input->setMaximumHeight(80);
    col->addWidget(labeled_textarea_block(QStringLiteral("Ghi chú phiếu xuất kho"), note_input, content));
    error_box_ = new QVBoxLayout();
    col->addLayout(error_box_);
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(parent ? parent : this, content, this), 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Hủy"), this);
    cancel_->setObjectName(QStringLiteral("dn-create-cancel"));
    set_button_style(cancel_, "outline");
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    submit_ = new QPushButton(QStringLiteral("Xác nhận xuất kho"), this);
    submit_->setObjectName(QStringLiteral("dn-create-submit"));
    set_button_style(submit_, "primary");
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    footer->addWidget(cancel_);
    footer->addWidget(submit_);
    outer->addLayout(footer);

    state.rows = build_delivery_note_line_rows(offered_[state.selected_so].items, catalog_);
    receiver_input->setText(qs(offered_[state.selected_so].order.customer_name));
    rebuild_order_parts();
    render();
}

void CreateDnDialog::clear(QVBoxLayout* box) {
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void CreateDnDialog::rebuild_order_parts() {
    const b2b::SalesOrderBundle& so = offered_[state.selected_so];
    clear(header_box_);
    std::vector<HeaderMetaChip> meta{{QStringLiteral("Dòng hàng"), QString::number(state.rows.size())},
                                     {QStringLiteral("Cổng TC"), qs(dn_gate_label(so.order, tolerance_))}};
    if (const std::string po = trim_text(so.order.customer_po_no); !po.empty())
        meta.push_back({QStringLiteral("PO KH"), qs(po)});
    header_box_->addWidget(dialog_title_header(QStringLiteral("DN"), qs("Xuất giao đơn hàng " + so.order.so_code),
                                               qs(so.order.customer_name), meta, this));
    std::vector<FlowStep> steps{
        {so.order.quote_id ? FlowStepState::Done : FlowStepState::Skipped, QStringLiteral("BG"),
         QStringLiteral("dn-st-bg"), QStringLiteral("Báo giá"), {}},
        {FlowStepState::Done, QStringLiteral("SO"), QStringLiteral("dn-st-so"), qs(so.order.so_code), {}},
        {FlowStepState::Current, QStringLiteral("DN"), QStringLiteral("dn-st-dn"), QStringLiteral("Xuất kho"), {}},
        {FlowStepState::Pending, QStringLiteral("HĐĐT"), QStringLiteral("dn-st-ar"), QStringLiteral("HĐĐT / AR"), {}},
    };
    header_box_->addWidget(document_flow_stepper(steps, this));

    clear(receivers_box_);
    const std::vector<std::string> receivers = dn_quick_receivers(so.customer);
    if (!receivers.empty()) {
        auto* host = new QWidget(this);
        auto* row = new QHBoxLayout(host);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(text_label(QStringLiteral("Người nhận nhanh:"), host));
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            auto* chip = new QPushButton(qs(receivers[i]), host);
            chip->setObjectName(QStringLiteral("dn-recv-chip%1").arg(i));
            set_button_style(chip, "outline", "xs");
            const QString text = qs(receivers[i]);
            connect(chip, &QPushButton::clicked, this, [this, text] { receiver_input->setText(text); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        receivers_box_->addWidget(host);
    }

    clear(rows_box_);
    qty_inputs.clear();
    rows_heading_->setText(QStringLiteral("3. Chi tiết hàng xuất giao (%1 dòng)").arg(state.rows.size()));
    for (std::size_t i = 0; i < state.rows.size(); ++i) {
        const DnCreateLineRow& r = state.rows[i];
        auto* block = new QWidget(this);
        block->setObjectName(QStringLiteral("dn-line-row%1").arg(i));
        auto* h = new QHBoxLayout(block);
        h->setContentsMargins(0, 2, 0, 2);
        auto* left = new QVBoxLayout();
        auto* title = new QHBoxLayout();
        std::string name = r.item_name;
        if (!trim_text(r.sku).empty()) name += " [" + r.sku + "]";
        title->addWidget(text_label(qs(name), block));
        if (r.bin_location) title->addWidget(tone_badge(qs("Kệ: " + *r.bin_location), BadgeTone::Info, block));
        title->addStretch(1);
        left->addLayout(title);
        bool danger = false;
        QLabel* detail = text_label(qs(dn_line_detail_text(r, &danger)), block, "dn-line-detail");
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(danger ? current_theme().danger.css()
                                                                      : current_theme().muted_foreground.css()));
        left->addWidget(detail);
        h->addLayout(left, 1);
        auto* qty = new QLineEdit(block);
        qty->setObjectName(QStringLiteral("dn-line-qty%1").arg(i));
        qty->setText(QStringLiteral("0"));
        qty->setText(qs(format_quantity(r.default_qty)));
        qty->setFixedWidth(128);
        h->addWidget(labeled_input_block(QStringLiteral("SL giao đợt này"), qty, block));
        qty_inputs.push_back(qty);
        rows_box_->addWidget(block);
    }
}

void CreateDnDialog::render() {
    const std::vector<std::size_t> matches = dn_picker_matches(haystacks_, search_input->text().toStdString());
    const std::size_t shown = std::min(matches.size(), kDnPickerMaxRows);
    picker_heading_->setText(
        QStringLiteral("1. Chọn Đơn hàng (SO) chờ xuất kho (%1 / %2)").arg(shown).arg(offered_.size()));
    clear(picker_box_);
    for (std::size_t k = 0; k < shown; ++k) {
        const std::size_t i = matches[k];
        auto* b = new QPushButton(qs(dn_picker_row_label(offered_[i], tolerance_)), this);
        b->setObjectName(QStringLiteral("dn-so-pick%1").arg(i));
        b->setCheckable(true);
        b->setChecked(i == state.selected_so);
        set_button_style(b, i == state.selected_so ? "primary" : "ghost", "sm");
        b->setStyleSheet(b->styleSheet() + QStringLiteral(" QPushButton { text-align: left; }"));
        connect(b, &QPushButton::clicked, this, [this, i] { later(this, [this, i] { select_order(i); }); });
        picker_box_->addWidget(b);
    }
    if (QWidget* note = list_truncation_note(shown, matches.size(), QStringLiteral("đơn hàng SO"), this))
        picker_box_->addWidget(note);
    if (matches.empty())
        picker_box_->addWidget(
            text_label(QStringLiteral("Không có Đơn hàng (SO) chờ xuất khớp từ khóa tìm kiếm."), this, "dn-so-none"));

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
        auto* toggle = new QPushButton(state.soft_bypass ? QStringLiteral("Đã bật: Xác nhận vẫn xuất kho (Cảnh báo mềm)")
                                                         : QStringLiteral("Xác nhận vẫn xuất kho (Cảnh báo mềm)"),
                                       this);
        toggle->setObjectName(QStringLiteral("dn-soft-bypass-toggle"));
        set_button_style(toggle, state.soft_bypass ? "primary" : "outline", "sm");
        connect(toggle, &QPushButton::clicked, this, [this] {
            later(this, [this] {
                state.soft_bypass = !state.soft_bypass;
                state.error_text.reset();
                render();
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

    clear(error_box_);
    if (state.error_text) {
        QWidget* box = danger_notice_box(qs(*state.error_text), this);
        box->setObjectName(QStringLiteral("dn-create-error"));
        error_box_->addWidget(box);
    }
    submit_->setText(state.submitting ? QStringLiteral("Đang lập phiếu xuất...") : QStringLiteral("Xác nhận xuất kho"));
    submit_->setEnabled(!state.submitting);
    cancel_->setEnabled(!state.submitting);
}

void CreateDnDialog::select_order(std::size_t index) {
    if (index >= offered_.size() || state.submitting) return;
    state.selected_so = index;
    state.reset_for_order_change();
    state.rows = build_delivery_note_line_rows(offered_[index].items, catalog_);
    receiver_input->setText(qs(offered_[index].order.customer_name));
    rebuild_order_parts();
    render();
}

void CreateDnDialog::fill_available() {
    for (std::size_t i = 0; i < state.rows.size() && i < qty_inputs.size(); ++i)
        qty_inputs[i]->setText(qs(format_quantity(fill_available_qty(state.rows[i]))));
}

void CreateDnDialog::zero_all() {
    for (QLineEdit* q : qty_inputs) q->setText(QStringLiteral("0"));
}

void CreateDnDialog::submit() {
    if (state.submitting || !view_) return;
    auto refuse = [this](std::string text) {
        state.error_text = std::move(text);
        render();
    };
    const auto date = parse_user_date_input(trim_text(date_input->text().toStdString()));
    if (!date) return refuse("Ngày xuất kho không hợp lệ. Vui lòng nhập theo dạng DD/MM/YYYY hoặc YYYY-MM-DD.");
    CreateDnRequest req;
    req.input.so_id = offered_[state.selected_so].order.id;
    req.input.delivery_date = *date;
    req.input.receiver_name = trim_text(receiver_input->text().toStdString());
    req.input.note = trim_text(note_input->toPlainText().toStdString());
    for (std::size_t i = 0; i < state.rows.size() && i < qty_inputs.size(); ++i) {
        const DnCreateLineRow& r = state.rows[i];
        const std::string text = trim_text(qty_inputs[i]->text().toStdString());
        const auto qty = text.empty() ? std::optional<double>(0.0) : parse_number_input(text);
        if (!qty) return refuse(fmt::format("Số lượng giao của \"{}\" không hợp lệ.", r.item_name));
        if (*qty > r.remaining_qty + 0.000001)
            return refuse(fmt::format("Số lượng giao của \"{}\" vượt quá số còn giao ({}).", r.item_name,
                                      format_quantity(r.remaining_qty)));
        if (*qty > 0.000000001) req.input.lines.push_back({r.so_item_id, *qty, {}});
    }
    if (req.input.lines.empty()) return refuse("Vui lòng nhập số lượng giao cho ít nhất 1 dòng hàng.");
    req.soft_mode = soft_mode_;
    req.soft_bypass = soft_mode_ && state.soft_bypass;
    state.submitting = true;
    state.error_text.reset();
    render();
    QPointer<CreateDnDialog> self(this);
    const db::SharedDatabase shared = view_->database();
    const UserRole role = view_->role;
    run_in_background(
        this, [shared, role, req] { return create_delivery_note(shared, role, req); },
        [](CreateDnDialog& d, Result<b2b::DeliveryNoteBundle> result) { d.finish_create_delivery_note(std::move(result)); });
}

void CreateDnDialog::finish_create_delivery_note(Result<b2b::DeliveryNoteBundle> result) {
    state.submitting = false;
    if (!result) {
        const std::string& message = result.error().message;
        if (soft_mode_ && is_dispatch_gate_block_message(message)) {
            state.soft_warning = message;
            state.error_text.reset();
            render();
            push_warning_toast_static(window(), "Đơn hàng có cảnh báo công nợ / đặt cọc (Chế độ Mềm) — bật xác nhận "
                                                "mềm trong hộp thoại để tiếp tục xuất kho.");
            return;
        }
        state.error_text = "Không thể lập Phiếu xuất kho: " + message;
        render();
        push_error_toast(window(), qs(*state.error_text));
        return;
    }
    state.soft_warning.reset();
    state.error_text.reset();
    InventoryView* view = view_.data();
    QWidget* host = view ? view->window() : parentWidget();
    const b2b::DeliveryNoteBundle created = *result;
    const QString text = qs(fmt::format("Đã lập Phiếu xuất kho {} ({} dòng hàng).", created.note.dn_code,
                                        created.items.size()));
    if (view) {
        view->reload_inventory_view();
        const UserRole role = view->role;
        QPointer<InventoryView> v(view);
        if (role == UserRole::Sales || role == UserRole::Purchasing) {
            if (delivery_note_writers().pdf) {
                push_next_step_toast(host, text, QStringLiteral("In Phiếu xuất (PDF)"),
                                     std::make_shared<const std::function<void(QWidget*)>>([v, created](QWidget*) {
                                         if (v) default_inventory_dialogs().export_delivery_note_pdf_without_prices(*v, created);
                                     }));
            } else {
                push_success_toast(host, text);
            }
        } else {
            push_next_step_toast(host, text, QStringLiteral("Mở Bảng kê HĐĐT"),
                                 std::make_shared<const std::function<void(QWidget*)>>([v, created](QWidget*) {
                                     if (v)
                                         v->request_route(
                                             app::ShellRoute::of(app::ShellRoute::Kind::EInvoices, created.note.dn_code));
                                 }));
        }
    } else {
        push_success_toast(host, text);
    }
    accept();
}

CreateDnDialog* open_create_delivery_note_dialog(InventoryView& view, std::optional<std::int64_t> so_id) {
    if (!view.permissions().can_dispatch) return nullptr;
    std::vector<b2b::SalesOrderBundle> offered;
    for (const auto& o : view.sales_orders)
        if (sales_order_awaits_dispatch(o)) offered.push_back(o);
    std::size_t selected = 0;
    if (so_id) {
        auto found = std::find_if(offered.begin(), offered.end(), [&](const auto& o) { return o.order.id == *so_id; });
        if (found != offered.end()) {
            selected = static_cast<std::size_t>(found - offered.begin());
        } else if (auto read = b2b::load_sales_order_with_customer_locked(view.database(), *so_id);
                   read && *read && sales_order_awaits_dispatch(**read)) {
            offered.insert(offered.begin(), std::move(**read));
        }
    }
    if (offered.empty()) {
        push_info_toast_static(view.window(), kNoOrderWaiting);
        return nullptr;
    }
    std::vector<CatalogItem> catalog = view.stock_items;
    if (catalog.empty()) catalog = db::list_catalog_items(view.database()).value_or(std::vector<CatalogItem>{});
    if (build_delivery_note_line_rows(offered[selected].items, catalog).empty()) {
        push_info_toast_static(view.window(), "Đơn hàng đã được xuất giao đủ toàn bộ dòng hàng.");
        return nullptr;
    }
    auto* dialog = new CreateDnDialog(view, std::move(offered), std::move(catalog), selected, view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
    return dialog;
}

// ---------------------------------------------------------------------------
// Dispatch confirmation

namespace {

void open_soft_dispatch_confirmation(InventoryView& view, const b2b::DeliveryNoteBundle& note, const std::string& why) {
    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("dn-soft-confirm-dialog"));
    dialog->setWindowTitle(QStringLiteral("Xác nhận xuất kho (Cảnh báo mềm)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    auto* col = new QVBoxLayout(dialog);
    col->addWidget(warning_box(qs(why), dialog));
    col->addWidget(text_label(
        qs(fmt::format("Phiếu {} đang bị cổng Tài chính/Tín dụng cảnh báo (Chế độ Mềm). Vẫn xác nhận xuất kho và ghi nhận "
                       "cảnh báo vào ghi chú phiếu?",
                       note.note.dn_code)),
        dialog));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* no = new QPushButton(QStringLiteral("Hủy"), dialog);
    no->setObjectName(QStringLiteral("dn-soft-confirm-cancel"));
    set_button_style(no, "outline");
    auto* yes = new QPushButton(QStringLiteral("Vẫn xác nhận xuất kho"), dialog);
    yes->setObjectName(QStringLiteral("dn-soft-confirm-submit"));
    set_button_style(yes, "primary");
    QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<InventoryView> v(&view);
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, v, note] {
        dialog->accept();
        later(v, [v, note] {
            if (v) confirm_delivery_note_dispatch(*v, note, true);
        });
    });
    row->addWidget(no);
    row->addWidget(yes);
    col->addLayout(row);
    dialog->show();
}

}  // namespace

void confirm_delivery_note_dispatch(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool soft_override) {
    if (!view.permissions().can_dispatch || view.busy) return;
    view.set_busy(true);
    view.render();
    b2b::ConfirmDispatchRequest req{note.note.id, soft_override};
    const db::SharedDatabase shared = view.database();
    const UserRole role = view.role;
    run_in_background(
        &view, [shared, role, req] { return dispatch_delivery_note(shared, role, req); },
        [note, soft_override](InventoryView& v, Result<b2b::DeliveryNoteBundle> result) {
            apply_dn_dispatch_result(v, note, soft_override, std::move(result));
        });
}

void apply_dn_dispatch_result(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool soft_override,
                              Result<b2b::DeliveryNoteBundle> result) {
    view.set_busy(false);
    if (result) {
        view.reload_inventory_view();
        const QString text = qs(fmt::format("Đã xác nhận xuất kho phiếu {} và trừ tồn thực tế.", note.note.dn_code));
        if (delivery_note_writers().pdf) {
            QPointer<InventoryView> v(&view);
            const b2b::DeliveryNoteBundle done = *result;
            push_next_step_toast(view.window(), text, QStringLiteral("In Phiếu xuất (PDF)"),
                                 std::make_shared<const std::function<void(QWidget*)>>([v, done](QWidget*) {
                                     if (v) default_inventory_dialogs().export_delivery_note_pdf_without_prices(*v, done);
                                 }));
        } else {
            push_success_toast(view.window(), text);
        }
        view.render();
        return;
    }
    const std::string& message = result.error().message;
    if (!soft_override && is_soft_credit_mode(view.credit_control_mode) && is_dispatch_gate_block_message(message)) {
        view.render();
        open_soft_dispatch_confirmation(view, note, message);
        return;
    }
    push_error_toast(view.window(), qs(fmt::format("Không thể xác nhận xuất kho {}: {}", note.note.dn_code, message)));
    view.render();
}

// ---------------------------------------------------------------------------
// Detail

QDialog* open_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& bundle) {
    const DeliveryNote& n = bundle.note;
    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("dn-detail-dialog"));
    dialog->setWindowTitle(qs("Phiếu xuất kho " + n.dn_code));
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->resize(680, 520);
    auto* outer = new QVBoxLayout(dialog);
    auto* content = new QWidget(dialog);
    auto* col = new QVBoxLayout(content);
    const auto [status_label, tone] = dn_status_badge(n);
    std::vector<HeaderMetaChip> meta{{QStringLiteral("Trạng thái"), qs(std::string(status_label))},
                                     {QStringLiteral("Ngày xuất"), qs(format_date_dmy(n.delivery_date))},
                                     {QStringLiteral("Đơn hàng"), qs(n.so_code)}};
    if (!trim_text(n.einvoice_no).empty()) meta.push_back({QStringLiteral("HĐĐT"), qs(n.einvoice_no)});
    col->addWidget(dialog_title_header(QStringLiteral("DN"), qs(n.dn_code), qs(n.customer_name), meta, content));
    col->addWidget(text_label(qs("Người nhận: " + (trim_text(n.receiver_name).empty() ? std::string("—") : n.receiver_name)),
                              content, "dn-detail-receiver"));
    col->addWidget(form_section_heading(QStringLiteral("Hàng xuất giao (%1 dòng)").arg(bundle.items.size()), content));
    for (const auto& it : bundle.items) {
        std::string line = it.item_name;
        if (!trim_text(it.sku).empty()) line += " [" + it.sku + "]";
        line += fmt::format(" — Xuất: {} {}", format_quantity(it.delivered_qty),
                            trim_text(it.unit).empty() ? std::string("Cái") : it.unit);
        if (it.returned_qty > 0) line += fmt::format(" · Đã trả: {}", format_quantity(it.returned_qty));
        col->addWidget(text_label(qs(line), content, "dn-detail-line"));
    }
    if (!trim_text(n.note).empty()) {
        col->addWidget(form_section_heading(QStringLiteral("Ghi chú"), content));
        col->addWidget(text_label(qs(n.note), content, "dn-detail-note"));
    }
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(view.window(), content, dialog), 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Đóng"), dialog);
    close->setObjectName(QStringLiteral("dn-detail-close"));
    set_button_style(close, "outline");
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    if (ascii_lower(trim_text(n.status)) == "pending_dispatch" && view.permissions().can_dispatch) {
        auto* confirm = new QPushButton(QStringLiteral("Xác nhận xuất kho"), dialog);
        confirm->setObjectName(QStringLiteral("dn-detail-confirm"));
        set_button_style(confirm, "primary");
        confirm->setEnabled(!view.busy);
        QPointer<InventoryView> v(&view);
        QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, v, bundle] {
            dialog->accept();
            later(v, [v, bundle] {
                if (v) confirm_delivery_note_dispatch_strict(*v, bundle);
            });
        });
        row->addWidget(confirm);
    }
    outer->addLayout(row);
    dialog->show();
    return dialog;
}

// ---------------------------------------------------------------------------

bool DnInventoryDialogs::offers(InventoryAction action) const {
    switch (action) {
        case InventoryAction::StockCard:
        case InventoryAction::DeliveryNote:
        case InventoryAction::CreateDeliveryNote:
        case InventoryAction::DispatchDeliveryNote:
        case InventoryAction::DeliveryNotePdf:
        case InventoryAction::DeliveryNoteXlsx: return true;
        default: return InventoryViewDialogs::offers(action);
    }
}

void DnInventoryDialogs::open_delivery_note_dialog(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    inventory::open_delivery_note_dialog(view, note);
}
void DnInventoryDialogs::open_create_delivery_note_dialog(InventoryView& view, std::optional<std::int64_t> so_id) {
    inventory::open_create_delivery_note_dialog(view, so_id);
}
void DnInventoryDialogs::confirm_delivery_note_dispatch_strict(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    inventory::confirm_delivery_note_dispatch(view, note, false);
}

void DnInventoryDialogs::export_delivery_note_pdf_without_prices(InventoryView& view,
                                                                 const b2b::DeliveryNoteBundle& note) {
    export_delivery_note_document(view, note, true);
}

void DnInventoryDialogs::export_delivery_note_xlsx(InventoryView& view, const b2b::DeliveryNoteBundle& note) {
    export_delivery_note_document(view, note, false);
}

void export_delivery_note_document(InventoryView& view, const b2b::DeliveryNoteBundle& note, bool as_pdf) {
    const InventoryPermissions perms = view.permissions();
    if (!(as_pdf ? perms.can_print_delivery_note : perms.can_export_delivery_note)) return;
    if (note.note.status == "cancelled" || view.busy) return;
    const auto writer = as_pdf ? delivery_note_writers().pdf : delivery_note_writers().xlsx;
    if (!writer) return;
    const std::string stem = safe_file_name_part(note.note.dn_code, fmt::format("DN-{}", note.note.id));
    const char* extension = as_pdf ? "pdf" : "xlsx";
    const std::string file_name = as_pdf ? stem + "_KhongGia.pdf" : stem + ".xlsx";
    const QString title = as_pdf ? QStringLiteral("In Phiếu xuất kho / Biên bản bàn giao (Không giá)")
                                 : QStringLiteral("Xuất Excel Phiếu xuất kho / Biên bản bàn giao (Không giá)");
    const QString filter = as_pdf ? QStringLiteral("PDF Document (*.pdf)") : QStringLiteral("Excel Workbook (*.xlsx)");
    view.set_busy(true);
    // The save prompt runs its own event loop: `busy` turns a second export
    // away until this one ends.
    const QPointer<InventoryView> guard(&view);
    auto chosen = file_chooser()->choose_save_path(view.window(), {title, qs(file_name), filter});
    if (!guard) return;
    if (!chosen) {
        view.set_busy(false);
        return;
    }
    std::filesystem::path path = *chosen;
    if (!path.has_extension()) path += std::string(".") + extension;
    remember_save_folder(path);
    push_info_toast(view.window(), as_pdf ? QStringLiteral("Đang kết xuất PDF Phiếu xuất kho / Biên bản bàn giao (Không giá)...")
                                          : QStringLiteral("Đang kết xuất Excel Phiếu xuất kho / Biên bản bàn giao (Không giá)..."));
    run_in_background(
        &view, [db = view.database(), writer, note, path]() -> Status { return writer(db, note, path); },
        [as_pdf, path](InventoryView& v, Status done) {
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
