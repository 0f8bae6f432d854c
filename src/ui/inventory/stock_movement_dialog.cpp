#include "ui/inventory/stock_movement_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/background_task.h"
#include "ui/common/dialog_fit.h"
#include "ui/common/theme.h"
#include "ui/common/toast.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/stock_movement_rules.h"
#include "ui/common/header_width.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::inventory {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

struct KindTexts {
    const char* title;
    const char* label;
    const char* placeholder;
    const char* reference;
};
KindTexts texts_of(MovementKind kind) {
    switch (kind) {
        case MovementKind::Out: return {"Xuất kho thủ công", "Số lượng xuất kho ({}) *", "VD: 10", "VD: PXK-202612-01"};
        case MovementKind::Adjust:
            return {"Kiểm kê & Điều chỉnh tồn kho", "Tồn kho thực tế kiểm đếm ({}) *", "VD: 25", "VD: BBKK-202612-01"};
        default: return {"Nhập kho vật tư", "Số lượng nhập thêm ({}) *", "VD: 10", "VD: PNK-202612-01"};
    }
}

QLineEdit* field(const char* id, const QString& placeholder, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    e->setPlaceholderText(placeholder);
    return e;
}

}  // namespace

std::string stock_movement_success_text(MovementKind kind, std::string_view name, double stock_after,
                                        std::string_view unit, std::uint8_t sync_status) {
    const std::string label =
        QString::fromUtf8(movement_kind_label(kind).data(), static_cast<int>(movement_kind_label(kind).size()))
            .toLower()
            .toStdString();
    const char* suffix = sync_status == 1   ? " · Đã đồng bộ Cloud"
                         : sync_status == 2 ? " · Lưu cục bộ (chờ đồng bộ Cloud)"
                                            : "";
    return fmt::format("Đã {} \"{}\": tồn mới {} {}{}.", label, name, format_quantity(stock_after), unit, suffix);
}

StockMovementDialog::StockMovementDialog(InventoryView& view, const CatalogItem& item, MovementKind kind,
                                         StockMovementRecorder recorder, QWidget* parent)
    : QDialog(parent), view_(&view), item_(item), kind_(kind), recorder_(std::move(recorder)) {
    setObjectName(QStringLiteral("inv-movement-dialog"));
    const KindTexts t = texts_of(kind);
    const std::string unit = trim_text(item.unit);
    unit_ = unit.empty() ? "Cái" : unit;
    show_cost_ = kind == MovementKind::In && inventory_permissions_for_role(view.role).can_view_stock_costs;
    setWindowTitle(QString::fromUtf8(t.title));
    setModal(true);
    auto* col = new QVBoxLayout(this);
    const std::string sku = trim_text(item.sku);
    const std::string held = fmt::format("Đã giữ: {} {}", format_quantity(item.reserved_qty), unit_);
    std::vector<HeaderMetaChip> figures{{QStringLiteral("Tồn thực"), q(format_quantity(item.stock_qty) + " " + unit_)},
                                        {QStringLiteral("Khả dụng"),
                                         q(format_quantity(std::max(item.stock_qty - item.reserved_qty, 0.0)) + " " + unit_)}};
    if (item.min_stock_qty > 1e-9)
        figures.push_back({QStringLiteral("Tối thiểu"), q(format_quantity(item.min_stock_qty) + " " + unit_)});
    QWidget* header = dialog_title_header(QStringLiteral("KHO"), q(item.name),
                                          q(sku.empty() ? held : fmt::format("SKU: {} · {}", sku, held)), figures, this);
    col->addWidget(header);
    // 460 px, wider for an item's long name: its title is read whole.
    widen_dialog_for_header(*this, *header, 460);
    quantity_ = field("inv-dlg-qty", QString::fromUtf8(t.placeholder), this);
    if (kind == MovementKind::Adjust) quantity_->setText(q(format_quantity_box(item.stock_qty)));
    col->addWidget(required_label_input_field(q(fmt::format(fmt::runtime(t.label), unit_)), true, quantity_, this));
    cost_ = field("inv-dlg-cost", QStringLiteral("Đơn giá vốn nhập (VNĐ)"), this);
    if (item.cost_price >= 1) cost_->setText(q(format_thousands_dot(item.cost_price)));
    QWidget* cost_row = required_label_input_field(
        QStringLiteral("Đơn giá vốn lô nhập (VNĐ — ghi nhận vào sổ cái kho)"), false, cost_, this);
    cost_row->setVisible(show_cost_);
    col->addWidget(cost_row);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("inv-dlg-error"));
    error_->setWordWrap(true);
    const ToneColors danger = theme_tone_colors(BadgeTone::Danger);
    error_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 6px; }")
                              .arg(danger.background.css(), danger.text.css()));
    col->addWidget(error_);
    delta_ = new QLabel(this);
    delta_->setObjectName(QStringLiteral("inv-dlg-preview-delta"));
    after_ = new QLabel(this);
    after_->setObjectName(QStringLiteral("inv-dlg-preview-after"));
    col->addWidget(delta_);
    col->addWidget(after_);
    // The refusal and the preview lines keep their room while hidden: they
    // come and go with each key, and "Xác nhận" under the pointer must not
    // move away from the click that follows.
    for (QLabel* l : {error_, delta_, after_}) {
        QSizePolicy policy = l->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        l->setSizePolicy(policy);
        l->setText(QStringLiteral(" "));
        l->hide();
    }
    // The longest refusal is the ledger's own, quoted after "Không thể ghi
    // nhận giao dịch kho: " with the item's name and both quantities (a
    // count below what another user has just held for an order): three lines
    // at this width, so three are kept, padding and all, and it reads whole.
    keep_room_for_lines(error_, 3);
    error_->setText(QStringLiteral(" "));
    reference_ = field("inv-dlg-ref", QString::fromUtf8(t.reference), this);
    col->addWidget(required_label_input_field(QStringLiteral("Mã phiếu / Chứng từ tham chiếu"), false, reference_, this));
    note_ = field("inv-dlg-note", QStringLiteral("Ghi chú lô hàng, nhà cung cấp hoặc lý do điều chỉnh..."), this);
    col->addWidget(required_label_input_field(QStringLiteral("Ghi chú"), false, note_, this));
    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Hủy"), this);
    cancel_->setObjectName(QStringLiteral("inv-dlg-cancel"));
    set_button_style(cancel_, "outline", "sm");
    connect(cancel_, &QPushButton::clicked, this, &QDialog::close);
    confirm_ = new QPushButton(QStringLiteral("Xác nhận"), this);
    confirm_->setObjectName(QStringLiteral("inv-dlg-confirm"));
    set_button_style(confirm_, "primary", "sm");
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm_stock_movement(); });
    footer->addWidget(cancel_);
    footer->addWidget(confirm_);
    col->addLayout(footer);
    // Only the quantity clears a shown refusal: it is what the refusal is about.
    connect(quantity_, &QLineEdit::textChanged, this, [this] {
        state_.error_message.reset();
        render();
    });
    render();
}

void StockMovementDialog::render() {
    error_->setVisible(state_.error_message.has_value());
    if (state_.error_message) error_->setText(q(*state_.error_message));
    const auto check = validate_stock_movement_quantity(quantity_->text().toStdString(), kind_, item_.stock_qty,
                                                        item_.reserved_qty, unit_);
    const auto* ok = std::get_if<StockMovementCheck>(&check);
    delta_->setVisible(ok != nullptr);
    after_->setVisible(ok != nullptr);
    if (ok) {
        delta_->setText(q(fmt::format("Biến động: {}{} {}", ok->delta > 1e-9 ? "+" : "", format_quantity(ok->delta), unit_)));
        const QString color = ok->delta > 1e-9    ? theme_tone_colors(BadgeTone::Success).text.css()
                              : ok->delta < -1e-9 ? theme_tone_colors(BadgeTone::Danger).text.css()
                                                  : current_theme().muted_foreground.css();
        delta_->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(color));
        after_->setText(q(fmt::format("Tồn sau giao dịch: {} {}", format_quantity(ok->stock_after), unit_)));
        after_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    }
    confirm_->setEnabled(!state_.submitting);
    cancel_->setEnabled(!state_.submitting);
    confirm_->setText(state_.submitting ? QStringLiteral("Đang ghi nhận...") : QStringLiteral("Xác nhận"));
}

void StockMovementDialog::confirm_stock_movement() {
    if (state_.submitting || !view_) return;
    const auto check = validate_stock_movement_quantity(quantity_->text().toStdString(), kind_, item_.stock_qty,
                                                        item_.reserved_qty, unit_);
    if (const auto* refusal = std::get_if<std::string>(&check)) {
        state_.error_message = *refusal;
        render();
        reveal_dialog_error(error_, quantity_);
        return;
    }
    const Result<std::int64_t> cost =
        show_cost_ ? read_money_field(cost_->text().toStdString(), "Đơn giá vốn lô nhập") : Result<std::int64_t>(0);
    if (!cost) {
        state_.error_message = cost.error().message;
        render();
        reveal_dialog_error(error_, cost_);
        return;
    }
    StockMovementRequest req;
    req.quantity = std::get<StockMovementCheck>(check).quantity;
    req.unit_cost = *cost;
    req.reference = reference_->text().toStdString();
    req.note = note_->text().toStdString();
    req.sku = trim_text(item_.sku);
    req.database = view_->database();
    req.item_id = item_.id;
    req.shown_cost = item_.cost_price;
    req.cost_entered = show_cost_;
    req.kind = kind_;
    req.role = view_->role;
    state_.submitting = true;
    state_.error_message.reset();
    render();
    QPointer<StockMovementDialog> self(this);
    QPointer<InventoryView> view = view_;
    const std::string name = item_.name, unit = unit_;
    const MovementKind kind = kind_;
    run_in_background(view_->window(), [recorder = recorder_, req] { return recorder(req); },
                      [self, view, name, unit, kind](QWidget& window, Result<RecordedStockMovement> result) {
                          if (result) {
                              if (view) view->reload_inventory_view();
                              if (self) {
                                  self->state_.submitting = false;
                                  self->close();
                              }
                              push_success_toast(&window, QString::fromStdString(stock_movement_success_text(
                                                              kind, name, result->stock_after, unit, result->sync_status)));
                              return;
                          }
                          const std::string message = "Không thể ghi nhận giao dịch kho: " + result.error().message;
                          if (self) {
                              self->state_.submitting = false;
                              self->state_.error_message = message;
                              self->render();
                          }
                          push_error_toast(&window, QString::fromStdString(message));
                      });
}

StockMovementDialog* open_stock_movement_dialog(InventoryView& view, const CatalogItem& item, MovementKind kind,
                                                StockMovementRecorder recorder) {
    if (!inventory_permissions_for_role(view.role).can_stocktake || !recorder) return nullptr;
    auto* dialog = new StockMovementDialog(view, item, kind, std::move(recorder), view.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, true);
    dialog->show();
    return dialog;
}

}  // namespace zarem::ui::inventory
