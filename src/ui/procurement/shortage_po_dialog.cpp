// The purchase-order-from-shortage dialog: proposed supplier, dates, each
// line's quantity, cost and VAT with its amount, and the creation.
#include "ui/procurement/shortage_po_dialog.h"

#include <limits>
#include <memory>

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/b2b_ops/po_confirmation.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/procurement/logic/shortage_po_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string st(const QString& s) { return s.toStdString(); }

struct LineWidgets {
    QLineEdit* qty = nullptr;
    QLineEdit* cost = nullptr;
    QComboBox* vat = nullptr;
    QLabel* amount = nullptr;
};

struct DialogState {
    std::vector<b2b::StockShortageLine> lines;
    std::vector<LineWidgets> rows;
    QComboBox* supplier = nullptr;
    QLineEdit* expected = nullptr;
    QLineEdit* due = nullptr;
    QLineEdit* note = nullptr;
    QLabel* error = nullptr;
    QLabel* total = nullptr;
    QPushButton* ok = nullptr;
    bool busy = false;
};

constexpr int kVatChoices[] = {0, 5, 8, 10};

void set_vat(QComboBox* box, std::int32_t vat) {
    int at = box->findData(vat);
    if (at < 0) {
        box->addItem(QStringLiteral("%1%").arg(vat), vat);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
}

void set_error(DialogState& s, const QString& text) {
    s.error->setText(text);
    s.error->setVisible(!text.isEmpty());
}

void refresh_amounts(DialogState& s) {
    std::int64_t total = 0;
    for (const LineWidgets& w : s.rows) {
        const std::int32_t vat = w.vat->currentData().toInt();
        const ShortagePoLineAmounts a = shortage_po_line_amounts(st(w.qty->text()), st(w.cost->text()), vat);
        w.amount->setText(qs(shortage_po_amount_text(a, vat)));
        if (__builtin_add_overflow(total, a.gross, &total)) total = std::numeric_limits<std::int64_t>::max();
    }
    s.total->setText(QStringLiteral("Tổng cộng: %1 đ").arg(qs(format_thousands_dot(total))));
}

ShortagePoForm form_of(const DialogState& s) {
    ShortagePoForm f;
    if (s.supplier->currentIndex() >= 0 && s.supplier->currentData().isValid())
        f.supplier_id = s.supplier->currentData().toLongLong();
    f.expected_date = st(s.expected->text());
    f.due_date = st(s.due->text());
    f.note = st(s.note->text());
    for (const LineWidgets& w : s.rows) {
        f.inputs.push_back({st(w.qty->text()), st(w.cost->text())});
        f.vat_percents.push_back(w.vat->currentData().toInt());
    }
    return f;
}

QLineEdit* input(const QString& id, const QString& placeholder, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setPlaceholderText(placeholder);
    return e;
}

}  // namespace

void install_backorder_actions(ProcurementView& view) {
    QPointer<ProcurementView> self(&view);
    view.hooks.open_create_po_from_shortage = [self] {
        if (self) open_create_po_from_shortage(*self);
    };
}

QDialog* open_create_po_from_shortage(ProcurementView& view) {
    if (!view.permissions().can_manage_po) return nullptr;
    auto proposal = propose_po_from_shortage(view.backorder_lines, view.selected_backorder_ids,
                                             view.bank_fee_tolerance_vnd.value_or(0), view.sourcing_requests,
                                             view.catalog_items, view.all_suppliers);
    if (!proposal) {
        if (view.hooks.warn) view.hooks.warn(qs(proposal.error().message));
        return nullptr;
    }
    auto state = std::make_shared<DialogState>();
    state->lines = proposal->lines;

    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("po-create-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Tạo Đơn mua hàng (PO) từ hàng thiếu"));
    dialog->resize(820, 640);
    auto* outer = new QVBoxLayout(dialog);
    auto* host = new QWidget(dialog);
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* supplier_row = new QHBoxLayout();
    auto* supplier_caption = new QLabel(QStringLiteral("Nhà cung cấp *"), host);
    supplier_row->addWidget(supplier_caption);
    state->supplier = new QComboBox(host);
    state->supplier->setObjectName(QStringLiteral("po-create-supplier"));
    for (const Supplier& s : view.all_suppliers) state->supplier->addItem(qs(supplier_display_name(s)), QVariant::fromValue<qlonglong>(s.id));
    if (proposal->supplier_id) state->supplier->setCurrentIndex(state->supplier->findData(QVariant::fromValue<qlonglong>(*proposal->supplier_id)));
    supplier_row->addWidget(state->supplier, 1);
    col->addLayout(supplier_row);
    if (proposal->supplier_from_sourcing) {
        auto* note = new QLabel(QStringLiteral("Đã tự chọn NCC theo kết quả hỏi giá của vật tư."), host);
        note->setObjectName(QStringLiteral("po-create-auto-note"));
        note->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
        col->addWidget(note);
    }
    auto* dates = new QGridLayout();
    state->expected = input(QStringLiteral("po-create-expected"), QStringLiteral("DD/MM/YYYY"), host);
    state->due = input(QStringLiteral("po-create-due"), QStringLiteral("DD/MM/YYYY"), host);
    state->note = input(QStringLiteral("po-create-note"),
                        QStringLiteral("Ghi chú giao hàng, địa chỉ nhận kho, điều kiện CO/CQ..."), host);
    dates->addWidget(new QLabel(QStringLiteral("Ngày dự kiến về kho"), host), 0, 0);
    dates->addWidget(state->expected, 1, 0);
    dates->addWidget(new QLabel(QStringLiteral("Hạn thanh toán NCC"), host), 0, 1);
    dates->addWidget(state->due, 1, 1);
    col->addLayout(dates);
    col->addWidget(state->note);

    for (std::size_t i = 0; i < state->lines.size(); ++i) {
        const b2b::StockShortageLine& l = state->lines[i];
        auto* card = new QWidget(host);
        card->setObjectName(QStringLiteral("po-create-line-%1").arg(i));
        auto* cl = new QGridLayout(card);
        cl->setContentsMargins(0, 4, 0, 4);
        const std::string sku = trim_text(l.sku);
        auto* head = new QLabel(qs(fmt::format("{} · {}", sku.empty() ? "—" : sku, l.item_name)), card);
        head->setTextFormat(Qt::PlainText);
        head->setStyleSheet(QStringLiteral("font-weight: 600;"));
        auto* sub = new QLabel(qs(fmt::format("SO: {} · Thiếu: {} {}", l.so_code, format_quantity(l.shortage_qty), l.unit)),
                               card);
        sub->setTextFormat(Qt::PlainText);
        LineWidgets w;
        w.qty = input(QStringLiteral("po-line-qty-%1").arg(i), QStringLiteral("SL"), card);
        w.qty->setText(qs(format_quantity(l.shortage_qty)));
        w.qty->setFixedWidth(108);
        w.cost = input(QStringLiteral("po-line-cost-%1").arg(i), QStringLiteral("Đơn giá vốn"), card);
        const std::int64_t cost = proposal->unit_costs[i];
        if (cost > 0) w.cost->setText(QString::number(cost));
        w.cost->setFixedWidth(155);
        w.vat = new QComboBox(card);
        w.vat->setObjectName(QStringLiteral("po-line-vat-%1").arg(i));
        for (int v : kVatChoices) w.vat->addItem(QStringLiteral("%1%").arg(v), v);
        set_vat(w.vat, proposal->vat_percent);
        w.amount = new QLabel(card);
        w.amount->setObjectName(QStringLiteral("po-line-amount-%1").arg(i));
        cl->addWidget(head, 0, 0, 1, 4);
        cl->addWidget(sub, 1, 0, 1, 4);
        cl->addWidget(new QLabel(QStringLiteral("SL đặt mua *"), card), 2, 0);
        cl->addWidget(new QLabel(QStringLiteral("Đơn giá vốn (Chưa VAT)"), card), 2, 1);
        cl->addWidget(new QLabel(QStringLiteral("VAT đầu vào (%)"), card), 2, 2);
        cl->addWidget(w.qty, 3, 0);
        cl->addWidget(w.cost, 3, 1);
        cl->addWidget(w.vat, 3, 2);
        cl->addWidget(w.amount, 3, 3);
        state->rows.push_back(w);
        col->addWidget(card);
    }
    state->total = new QLabel(host);
    state->total->setObjectName(QStringLiteral("po-create-total"));
    state->total->setStyleSheet(QStringLiteral("font-weight: 700;"));
    col->addWidget(state->total, 0, Qt::AlignRight);
    state->error = new QLabel(host);
    state->error->setObjectName(QStringLiteral("po-create-error"));
    state->error->setWordWrap(true);
    state->error->setStyleSheet(QStringLiteral("color: %1;").arg(theme_tone_colors(BadgeTone::Danger).text.css()));
    state->error->hide();
    col->addWidget(state->error);
    col->addStretch(1);
    outer->addWidget(dialog_scroll_body(view.window(), host, dialog), 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Hủy"), dialog);
    cancel->setObjectName(QStringLiteral("po-create-cancel"));
    set_button_style(cancel, "outline", "sm");
    state->ok = new QPushButton(QStringLiteral("Phát hành Đơn mua (PO)"), dialog);
    state->ok->setObjectName(QStringLiteral("po-create-ok"));
    set_button_style(state->ok, "primary", "sm");
    buttons->addWidget(cancel);
    buttons->addWidget(state->ok);
    outer->addLayout(buttons);

    auto changed = [state] {
        set_error(*state, QString());
        refresh_amounts(*state);
    };
    QObject::connect(state->supplier, &QComboBox::currentIndexChanged, dialog, [state, suppliers = view.all_suppliers] {
        const auto id = state->supplier->currentData();
        const std::int32_t vat = proposed_vat_percent(id.isValid() ? std::optional<std::int64_t>(id.toLongLong()) : std::nullopt, suppliers);
        for (LineWidgets& w : state->rows) set_vat(w.vat, vat);
        set_error(*state, QString());
        refresh_amounts(*state);
    });
    for (QLineEdit* e : {state->expected, state->due}) QObject::connect(e, &QLineEdit::textChanged, dialog, changed);
    for (LineWidgets& w : state->rows) {
        QObject::connect(w.qty, &QLineEdit::textChanged, dialog, changed);
        QObject::connect(w.cost, &QLineEdit::textChanged, dialog, changed);
        QObject::connect(w.vat, &QComboBox::currentIndexChanged, dialog, [state] { refresh_amounts(*state); });
    }
    refresh_amounts(*state);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    QPointer<ProcurementView> self(&view);
    QPointer<QDialog> guard(dialog);
    QObject::connect(state->ok, &QPushButton::clicked, dialog, [state, self, guard] {
        if (!self || !guard || state->busy) return;
        auto order = validate_shortage_po_form(form_of(*state), state->lines);
        if (!order) {
            set_error(*state, qs(order.error().message));
            return;
        }
        state->busy = true;
        state->ok->setEnabled(false);
        set_error(*state, QString());
        self->start_procurement_action<b2b::PurchaseOrderBundle>(
            ProcurementAction::CreatePurchaseOrder,
            [shared = self->database, order = std::move(*order)](const ProcurementActionContext& ctx) {
                b2b::NewPurchaseOrder mine = order;
                mine.created_by_id = ctx.actor.user_id;
                return b2b::create_and_confirm_purchase_order(shared, ctx.actor, mine);
            },
            [state, guard](ProcurementView& v, Result<b2b::PurchaseOrderBundle> result) {
                state->busy = false;
                if (guard && state->ok) state->ok->setEnabled(true);
                if (!result && guard) {
                    const QString text = qs(fmt::format("Không thể tạo Đơn mua hàng (PO): {}", result.error().message));
                    set_error(*state, text);
                }
                finish_create_po_from_shortage(v, guard.data(), result);
            });
    });
    dialog->open();
    return dialog;
}

void finish_create_po_from_shortage(ProcurementView& view, QDialog* dialog,
                                    const Result<b2b::PurchaseOrderBundle>& result) {
    if (!result) {
        if (view.hooks.notify_error)
            view.hooks.notify_error(qs(fmt::format("Không thể tạo Đơn mua hàng (PO): {}", result.error().message)));
        return;
    }
    view.selected_backorder_ids.clear();
    view.reload_procurement_data();
    if (dialog) dialog->close();
    std::int64_t total = 0;
    for (const auto& item : result->items)
        if (__builtin_add_overflow(total, item.line_total, &total)) total = std::numeric_limits<std::int64_t>::max();
    if (result->order.total_amount > 0) total = result->order.total_amount;
    const QString text = qs(fmt::format("Đã tạo Đơn mua hàng {} ({} dòng · {} đ).", result->order.po_code,
                                        result->items.size(), format_thousands_dot(total)));
    QPointer<ProcurementView> self(&view);
    const std::int64_t id = result->order.id;
    const std::string code = result->order.po_code;
    push_next_step_toast(view.window(), text, QStringLiteral("Mở PO vừa tạo"),
                         std::make_shared<const std::function<void(QWidget*)>>([self, id, code](QWidget*) {
                             if (self) self->open_purchase_order_event(id, code);
                         }));
    view.render_procurement_view();
}

}  // namespace zarem::ui::procurement
