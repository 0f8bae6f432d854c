#include "ui/procurement/suppliers_tab.h"

#include <QBrush>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include "models/permissions.h"
#include "ui/common/row_cells.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/common/widget_text.h"
#include "ui/procurement/logic/procurement_helpers.h"
#include "ui/procurement/logic/supplier_rules.h"
#include "ui/procurement/procurement_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

bool text_column(const std::string& key) {
    return key == "company" || key == "tax_code" || key == "phone" || key == "payment_terms" || key == "brands_note";
}

}  // namespace

SuppliersTableModel::SuppliersTableModel(UserRole role, QObject* parent)
    : ColumnSetModel(supplier_columns(role), parent), role_(role) {}

void SuppliersTableModel::set_role(UserRole role) {
    role_ = role;
    set_columns(supplier_columns(role));
}

void SuppliersTableModel::set_rows(std::vector<Supplier> rows, ApBySupplier ap) {
    beginResetModel();
    rows_ = std::move(rows);
    ap_ = std::move(ap);
    endResetModel();
}

int SuppliersTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SuppliersTableModel::cell(int row, const TableColumn& column) const {
    const ProcurementPermissions perms = procurement_permissions_for_role(role_);
    if (!perms.can_access || row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    const Supplier& s = rows_[static_cast<std::size_t>(row)];
    if (column.key == "name") return qs(s.name);
    if (text_column(column.key)) {
        const std::string t = trim_text(supplier_cell_text(s, ap_, column.key));
        return t.empty() ? QStringLiteral("—") : qs(t);
    }
    if (column.key == "ap_outstanding") {
        if (!perms.can_view_finance) return {};
        const auto it = ap_.find(s.id);
        if (it == ap_.end() || it->second.outstanding_ap <= 0) return QStringLiteral("0 đ");
        QString text = qs(format_thousands_dot(it->second.outstanding_ap)) + QStringLiteral(" đ");
        if (it->second.overdue_ap >= 1) text += QStringLiteral("  QH");
        return text;
    }
    return {};
}

QVariant SuppliersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) || index.column() >= columnCount())
        return ColumnSetModel::data(index, role);
    const TableColumn& column = columns()[static_cast<std::size_t>(index.column())];
    const Supplier& s = rows_[static_cast<std::size_t>(index.row())];
    const Theme& theme = current_theme();
    const auto ap = ap_.find(s.id);
    const bool owed = ap != ap_.end() && ap->second.outstanding_ap > 0;
    const bool overdue = owed && ap->second.overdue_ap >= 1;
    if (role == Qt::ForegroundRole) {
        if (text_column(column.key) && is_blank(supplier_cell_text(s, ap_, column.key)))
            return QBrush(theme.muted_foreground.alpha_times(0.45f).to_qcolor());
        if (column.key == "tax_code" || column.key == "payment_terms" || column.key == "brands_note")
            return QBrush(theme.muted_foreground.to_qcolor());
        if (column.key == "phone") return QBrush(theme.foreground.alpha_times(0.9f).to_qcolor());
        if (column.key == "ap_outstanding") {
            if (overdue) return QBrush(theme_tone_colors(BadgeTone::Danger).text.to_qcolor());
            if (!owed) return QBrush(theme.muted_foreground.to_qcolor());
        }
        return QBrush(theme.foreground.to_qcolor());
    }
    if (role == Qt::FontRole) {
        if (column.key == "tax_code" || column.key == "phone" || column.key == "ap_outstanding") {
            QFont f = tabular_figures_font(13);
            if (column.key == "tax_code") f.setWeight(QFont::Medium);
            if (column.key == "ap_outstanding" && owed) f.setWeight(QFont::DemiBold);
            return f;
        }
        if (column.key == "name") {
            QFont f = ui_font(13);
            f.setWeight(QFont::Medium);
            return f;
        }
    }
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------

namespace {

QPushButton* small_button(const QString& text, const QString& id, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(literal_mnemonic_text(text), parent);
    b->setObjectName(id);
    set_button_style(b, variant, "sm");
    return b;
}

// The row's "AP/PO" button and its menu, each only when what it opens exists.
QWidget* actions_cell(ProcurementView& view, std::size_t row, const Supplier& supplier, QWidget* parent) {
    QPointer<ProcurementView> self(&view);
    const ProcurementPermissions perms = view.permissions();
    const ProcurementHooks& h = view.hooks;
    auto* cell = new QWidget(parent);
    auto* l = new QHBoxLayout(cell);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(4);
    if (h.open_supplier_ap_ledger_dialog) {
        auto* ap = small_button(QStringLiteral("AP/PO"), QStringLiteral("ap-supplier-%1").arg(row), "outline", cell);
        QObject::connect(ap, &QPushButton::clicked, ap, [self, supplier] {
            if (self && self->hooks.open_supplier_ap_ledger_dialog) self->hooks.open_supplier_ap_ledger_dialog(supplier);
        });
        l->addWidget(ap);
    }
    // Menu entries run after the menu has closed.
    auto later = [self](std::function<void(ProcurementView&)> fn) {
        return [self, fn = std::move(fn)] {
            QTimer::singleShot(0, self.data(), [self, fn] {
                if (self) fn(*self);
            });
        };
    };
    std::vector<MenuEntry> entries;
    if (h.open_supplier_detail_dialog)
        entries.push_back(MenuEntry::action(QStringLiteral("Chi tiết nhà cung cấp"), later([supplier](ProcurementView& v) {
            if (v.hooks.open_supplier_detail_dialog) v.hooks.open_supplier_detail_dialog(supplier);
        })));
    if (perms.can_edit_suppliers && h.open_supplier_form_dialog) {
        entries.push_back(MenuEntry::action(QStringLiteral("Sửa nhà cung cấp"), later([supplier](ProcurementView& v) {
            if (v.permissions().can_edit_suppliers && v.hooks.open_supplier_form_dialog)
                v.hooks.open_supplier_form_dialog(supplier);
        })));
    } else if (!perms.can_edit_suppliers && perms.can_edit_supplier_finance && h.open_supplier_finance_dialog) {
        entries.push_back(MenuEntry::action(QStringLiteral("Sửa TK / Điều khoản TT"), later([supplier](ProcurementView& v) {
            if (v.permissions().can_edit_supplier_finance && v.hooks.open_supplier_finance_dialog)
                v.hooks.open_supplier_finance_dialog(supplier);
        })));
    }
    if (perms.can_delete_suppliers && h.open_supplier_delete_dialog) {
        entries.push_back(MenuEntry::separator());
        entries.push_back(MenuEntry::action(
            QStringLiteral("Xóa nhà cung cấp"),
            later([name = supplier_display_name(supplier), id = supplier.id](ProcurementView& v) {
                if (v.permissions().can_delete_suppliers && v.hooks.open_supplier_delete_dialog)
                    v.hooks.open_supplier_delete_dialog(name, id);
            }),
            {}, true));
    }
    if (QWidget* more = more_actions_menu_button(QStringLiteral("sup-more-%1").arg(row), std::move(entries), cell))
        l->addWidget(more);
    l->addStretch(1);
    return cell;
}

QWidget* empty_state(ProcurementView& view, bool can_edit, bool searching, QWidget* parent) {
    QPointer<ProcurementView> self(&view);
    const Theme& theme = current_theme();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("sup-empty"));
    auto* col = new QVBoxLayout(box);
    col->setAlignment(Qt::AlignHCenter);
    auto* title = new QLabel(view.all_suppliers.empty() ? QStringLiteral("Chưa có Nhà cung cấp nào")
                                                        : QStringLiteral("Không tìm thấy Nhà cung cấp khớp từ khóa"),
                             box);
    title->setObjectName(QStringLiteral("sup-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px; color: %1;").arg(theme.foreground.css()));
    auto* hint = new QLabel(can_edit ? QStringLiteral("Bấm \"Thêm NCC\" ở góc trên phải để tạo danh bạ nhà cung cấp phục "
                                                      "vụ hỏi giá 2 lớp và phát hành PO.")
                                     : QStringLiteral("Vai trò Kế toán có thể xem sổ công nợ AP và cập nhật STK VietQR / "
                                                      "điều khoản thanh toán sau khi Mua hàng thêm NCC."),
                            box);
    hint->setObjectName(QStringLiteral("sup-empty-hint"));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(theme.muted_foreground.css()));
    col->addWidget(title);
    col->addWidget(hint);
    auto* buttons = new QWidget(box);
    auto* bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addStretch(1);
    if (searching) {
        auto* clear = small_button(QStringLiteral("Xóa lọc"), QStringLiteral("sup-empty-clear"), "outline", buttons);
        QObject::connect(clear, &QPushButton::clicked, clear, [self] {
            if (self) self->clear_supplier_search();
        });
        bl->addWidget(clear);
    }
    if (view.all_suppliers.empty() && can_edit) {
        const ProcurementHooks& h = view.hooks;
        if (h.start_supplier_template_export) {
            auto* b = small_button(QStringLiteral("File mẫu (.xlsx)"), QStringLiteral("sup-empty-template"), "outline",
                                   buttons);
            b->setEnabled(!view.file_job_busy);
            QObject::connect(b, &QPushButton::clicked, b, [self] {
                if (self && !self->file_job_busy && self->hooks.start_supplier_template_export)
                    self->hooks.start_supplier_template_export();
            });
            bl->addWidget(b);
        }
        if (h.start_supplier_excel_import) {
            auto* b = small_button(QStringLiteral("Nhập từ Excel"), QStringLiteral("sup-empty-import"), "outline", buttons);
            b->setEnabled(!view.file_job_busy);
            QObject::connect(b, &QPushButton::clicked, b, [self] {
                if (self && !self->file_job_busy && self->hooks.start_supplier_excel_import)
                    self->hooks.start_supplier_excel_import();
            });
            bl->addWidget(b);
        }
        if (h.open_new_supplier_form) {
            auto* b = small_button(QStringLiteral("Thêm NCC"), QStringLiteral("sup-empty-add"), "primary", buttons);
            QObject::connect(b, &QPushButton::clicked, b, [self] {
                if (self && self->permissions().can_edit_suppliers && self->hooks.open_new_supplier_form)
                    self->hooks.open_new_supplier_form();
            });
            bl->addWidget(b);
        }
    }
    bl->addStretch(1);
    col->addWidget(buttons);
    col->addStretch(1);
    return box;
}

}  // namespace

QWidget* render_suppliers_tab(ProcurementView& view, bool can_edit_suppliers, QWidget* parent) {
    QPointer<ProcurementView> self(&view);
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("proc-tab-suppliers"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    const bool searching = !view.supplier_search_input->text().trimmed().isEmpty();
    auto* bar = new QWidget(body);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    view.supplier_search_input->setParent(bar);
    view.supplier_search_input->setMinimumWidth(260);
    view.supplier_search_input->show();
    bl->addWidget(view.supplier_search_input, 1);
    if (searching) {
        auto* clear = small_button(QStringLiteral("Xóa lọc"), QStringLiteral("sup-clear-filters"), "ghost", bar);
        QObject::connect(clear, &QPushButton::clicked, clear, [self] {
            if (self) self->clear_supplier_search();
        });
        bl->addWidget(clear);
    }
    auto* counter = new QLabel(QStringLiteral("Khớp %1 / %2 NCC").arg(view.suppliers.size()).arg(view.all_suppliers.size()),
                               bar);
    counter->setObjectName(QStringLiteral("sup-match-count"));
    counter->setFont(tabular_figures_font(12));
    counter->setStyleSheet(QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()));
    bl->addWidget(counter);
    col->addWidget(bar);

    if (view.tab_loaded(ProcurementTab::Suppliers) && view.suppliers.empty()) {
        col->addWidget(empty_state(view, can_edit_suppliers, searching, body), 1);
        return body;
    }
    auto* table = new QTableView(body);
    table->setObjectName(QStringLiteral("sup-table"));
    table->setModel(view.supplier_model);
    apply_column_set(table, view.supplier_model->columns());
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setSortingEnabled(false);
    const int actions = view.supplier_model->column_of("actions");
    if (actions >= 0) {
        const auto& rows = view.supplier_model->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            place_row_widget(table, view.supplier_model->index(static_cast<int>(i), actions),
                                  actions_cell(view, i, rows[i], table));
    }
    col->addWidget(table, 1);
    if (!view.suppliers.empty()) {
        auto* pager = new ListPagerBar(
            QStringLiteral("proc-suppliers"),
            [self](std::size_t page, std::size_t size) {
                if (self) self->set_supplier_page(ListPager{page, size});
            },
            body, true);
        pager->render(view.supplier_pager.page, view.supplier_pager.page_size, view.suppliers.size());
        col->addWidget(pager);
    }
    return body;
}

}  // namespace zarem::ui::procurement
