/*
 * Shows the suppliers as a searchable, paged table with action buttons in each row, or an empty
 * state with first steps. The model keeps its own rows and AP summaries and turns them into text,
 * colour and font by column key, within what the role may see. The page builds its widgets once;
 * update_from_view then matches them to the view, which holds the lists, the paging and the
 * permissions. Clicks go back to the view or to its hooks, and a control whose hook is empty is
 * mostly left out. The row buttons are real widgets laid over the table, so they are rebuilt only
 * when needed.
 */
#include "ui/procurement/suppliers_tab.h"

#include <QAbstractItemModel>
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
#include "ui/common/list_frame.h"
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
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The columns that show trimmed text, or a dash when blank. "name" is not among them, as it is
// shown as stored, and "ap_outstanding" has its own rules for amounts.
bool text_column(const std::string& key) {
    return key == "company" || key == "tax_code" || key == "phone" || key == "payment_terms" || key == "brands_note";
}

}  // namespace

SuppliersTableModel::SuppliersTableModel(UserRole role, QObject* parent)
    : ColumnSetModel(supplier_columns(role), parent), role_(role) {}

void SuppliersTableModel::set_role(UserRole role) {
    // Set before the columns change, because cell() judges by role_: a cell asked for during the
    // change already follows the new role.
    role_ = role;
    set_columns(supplier_columns(role));
}

// Rows and summaries are swapped inside one model reset, so a view never draws new suppliers with
// the figures of an earlier load.
void SuppliersTableModel::set_rows(std::vector<Supplier> rows, ApBySupplier ap) {
    beginResetModel();
    rows_ = std::move(rows);
    ap_ = std::move(ap);
    endResetModel();
}

int SuppliersTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Gives the text of one cell. The result is empty for a row out of range, a role without access,
// or a key not handled here, such as "actions", whose place is taken by a widget.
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
        // The right is checked here as well as in the choice of columns, so the amount stays
        // hidden even if the column is present.
        if (!perms.can_view_finance) return {};
        const auto it = ap_.find(s.id);
        // A credit comes first and uses the shared cell text; the lines below deal with debt only.
        // No summary, or nothing outstanding, reads "0 đ".
        if (it != ap_.end() && it->second.credit_balance > 0)
            return qs(supplier_cell_text(s, ap_, column.key));
        if (it == ap_.end() || it->second.outstanding_ap <= 0) return QStringLiteral("0 đ");
        QString text = qs(format_thousands_dot(it->second.outstanding_ap)) + QStringLiteral(" đ");
        // The mark needs an outstanding amount too, since a supplier who is owed nothing has
        // returned above. An outstanding 1500000 with overdue_ap at 1 gives the amount followed by
        // "QH".
        if (it->second.overdue_ap >= 1) text += QStringLiteral("  QH");
        return text;
    }
    return {};
}

// Decides colours and fonts only; other roles fall through to ColumnSetModel. The bounds are
// tested first because the row and column are used as plain subscripts below.
QVariant SuppliersTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) || index.column() >= columnCount())
        return ColumnSetModel::data(index, role);
    const TableColumn& column = columns()[static_cast<std::size_t>(index.column())];
    const Supplier& s = rows_[static_cast<std::size_t>(index.row())];
    const Theme& theme = current_theme();
    const auto ap = ap_.find(s.id);
    const bool owed = ap != ap_.end() && ap->second.outstanding_ap > 0;
    // Overdue counts only together with a debt, the same rule as the text in cell(), so the colour
    // and the "QH" mark agree.
    const bool overdue = owed && ap->second.overdue_ap >= 1;
    if (role == Qt::ForegroundRole) {
        // Tested before the column colours, so the dash of an empty phone or tax code is fainter
        // than a real value in the same column.
        if (text_column(column.key) && is_blank(supplier_cell_text(s, ap_, column.key)))
            return QBrush(theme.muted_foreground.alpha_times(0.45f).to_qcolor());
        if (column.key == "tax_code" || column.key == "payment_terms" || column.key == "brands_note")
            return QBrush(theme.muted_foreground.to_qcolor());
        if (column.key == "phone") return QBrush(theme.foreground.alpha_times(0.9f).to_qcolor());
        if (column.key == "ap_outstanding") {
            if (overdue) return QBrush(theme_tone_colors(BadgeTone::Danger).text.to_qcolor());
            // A debt that is not overdue matches neither test and takes the normal foreground
            // below.
            if (!owed) return QBrush(theme.muted_foreground.to_qcolor());
        }
        return QBrush(theme.foreground.to_qcolor());
    }
    if (role == Qt::FontRole) {
        if (column.key == "tax_code" || column.key == "phone" || column.key == "ap_outstanding") {
            // Digits of equal width keep the numbers aligned from row to row.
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
    // The handlers hold the view weakly and the supplier by value. They act on the record as it
    // was when the row was built, not on whatever now stands at that row number.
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
        // Wraps an action so that it runs from the event loop with the view checked again. Every
        // entry below goes through it and receives the live view as `v`.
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
    // The two edit entries exclude each other: the full form already covers the bank and payment
    // terms, so the finance entry is for roles that may change only those. Each right is tested
    // again at the click, because the role can change after the menu was built.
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
    // The helper may give no button, and the cell then keeps only what was added before.
    if (QWidget* more = more_actions_menu_button(QStringLiteral("sup-more-%1").arg(row), std::move(entries), cell))
        l->addWidget(more);
    l->addStretch(1);
    return cell;
}

}  // namespace

SuppliersTabPage::SuppliersTabPage(ProcurementView& view, QWidget* parent)
    : ProcurementTabPage(view, QStringLiteral("proc-tab-suppliers"), parent) {
    // The handlers below capture the view as a plain pointer, so the view must outlive this page.
    // They are connected with the page as context and end with it.
    ProcurementView* v = &view;
    // The search box stretches over the row, the count at its end.
    auto* bar = new QWidget(this);
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 0, 0, 0);
    QLineEdit* search = make_search_input(
        QStringLiteral("sup-search"), QStringLiteral("Tìm nhà cung cấp theo tên, công ty, MST, SĐT, hãng..."), bar);
    search->setMinimumWidth(260);
    search_ = search;
    bl->addWidget(search, 1);
    clear_ = small_button(QStringLiteral("Xóa lọc"), QStringLiteral("sup-clear-filters"), "ghost", bar);
    // Comes with the first key of a search: its room is kept from the first frame.
    keep_room_when_hidden(clear_);
    QObject::connect(clear_, &QPushButton::clicked, this, [v] { v->clear_supplier_search(); });
    bl->addWidget(clear_);
    counter_ = new QLabel(bar);
    counter_->setObjectName(QStringLiteral("sup-match-count"));
    counter_->setFont(tabular_figures_font(12));
    bind_theme_style(counter_, [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    bl->addWidget(counter_);
    column_->addWidget(bar);

    // The directory keeps the table's own row height and selects nothing.
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("sup-table"));
    // The model belongs to the view: setModel does not take ownership, and update_from_view reads
    // the rows through the view as well.
    table_->setModel(view.supplier_model);
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // The table and the empty state are both registered with the frame, and update_from_view
    // chooses which of them is shown.
    frame_.add_state(table_);
    watch_rows(view.supplier_model);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("sup-empty"));
    auto* col = new QVBoxLayout(empty_);
    col->setAlignment(Qt::AlignHCenter);
    empty_title_ = new QLabel(empty_);
    empty_title_->setObjectName(QStringLiteral("sup-empty-title"));
    empty_title_->setAlignment(Qt::AlignCenter);
    bind_theme_style(empty_title_, [] {
        return QStringLiteral("font-weight: 600; font-size: 15px; color: %1;").arg(current_theme().foreground.css());
    });
    empty_hint_ = new QLabel(empty_);
    empty_hint_->setObjectName(QStringLiteral("sup-empty-hint"));
    empty_hint_->setWordWrap(true);
    empty_hint_->setAlignment(Qt::AlignCenter);
    bind_theme_style(empty_hint_,
                     [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    col->addWidget(empty_title_);
    col->addWidget(empty_hint_);
    auto* buttons = new QWidget(empty_);
    auto* el = new QHBoxLayout(buttons);
    el->setContentsMargins(0, 0, 0, 0);
    el->addStretch(1);
    empty_clear_ = small_button(QStringLiteral("Xóa lọc"), QStringLiteral("sup-empty-clear"), "outline", buttons);
    // Keeps its space while hidden, so the row of buttons does not shift when a search starts or
    // ends.
    keep_room_when_hidden(empty_clear_);
    QObject::connect(empty_clear_, &QPushButton::clicked, this, [v] { v->clear_supplier_search(); });
    el->addWidget(empty_clear_);
    empty_template_ =
        small_button(QStringLiteral("File mẫu (.xlsx)"), QStringLiteral("sup-empty-template"), "outline", buttons);
    QObject::connect(empty_template_, &QPushButton::clicked, this, [v] {
        // The lock and the hook are read at the click, not only at the last update, because either
        // may have changed since the button was drawn.
        if (!v->file_job_busy && v->hooks.start_supplier_template_export) v->hooks.start_supplier_template_export();
    });
    el->addWidget(empty_template_);
    empty_import_ = small_button(QStringLiteral("Nhập từ Excel"), QStringLiteral("sup-empty-import"), "outline", buttons);
    QObject::connect(empty_import_, &QPushButton::clicked, this, [v] {
        if (!v->file_job_busy && v->hooks.start_supplier_excel_import) v->hooks.start_supplier_excel_import();
    });
    el->addWidget(empty_import_);
    empty_add_ = small_button(QStringLiteral("Thêm NCC"), QStringLiteral("sup-empty-add"), "primary", buttons);
    QObject::connect(empty_add_, &QPushButton::clicked, this, [v] {
        if (v->permissions().can_edit_suppliers && v->hooks.open_new_supplier_form) v->hooks.open_new_supplier_form();
    });
    el->addWidget(empty_add_);
    el->addStretch(1);
    col->addWidget(buttons);
    col->addStretch(1);
    frame_.add_state(empty_);

    // The pager only reports the chosen page and size to the view; what it displays is set from
    // the view's supplier_pager in update_from_view.
    frame_.add_pager(QStringLiteral("proc-suppliers"),
                     [v](std::size_t page, std::size_t size) { v->set_supplier_page(ListPager{page, size}); });
}

// Brings the page in line with the view and can be called again at any time: labels are set only
// when their text differs, and row widgets are kept while nothing they depend on has changed.
void SuppliersTabPage::update_from_view() {
    ProcurementView& view = view_;
    const ProcurementPermissions perms = view.permissions();
    const bool can_edit = perms.can_edit_suppliers;
    // Read from the search box itself, trimmed, so a box with only spaces does not count as a
    // search.
    const bool searching = !search_->text().trimmed().isEmpty();
    clear_->setVisible(searching);
    // The first number is the matches and the second is the whole directory: 3 found among 120
    // reads "Khớp 3 / 120 NCC".
    const QString count = QStringLiteral("Khớp %1 / %2 NCC").arg(QString::fromStdString(format_count(view.suppliers.size()))).arg(QString::fromStdString(format_count(view.all_suppliers.size())));
    if (counter_->text() != count) counter_->setText(count);

    // An empty list counts only once the tab has loaded. Before that the table is shown, so the
    // user is not told that there are no suppliers while they are still being fetched.
    if (view.tab_loaded(ProcurementTab::Suppliers) && view.suppliers.empty()) {
        const QString title = view.all_suppliers.empty() ? QStringLiteral("Chưa có Nhà cung cấp nào")
                                                         : QStringLiteral("Không tìm thấy Nhà cung cấp khớp từ khóa");
        if (empty_title_->text() != title) empty_title_->setText(title);
        const QString hint = can_edit ? QStringLiteral("Bấm \"Thêm NCC\" ở góc trên phải để tạo danh bạ nhà cung cấp phục "
                                                       "vụ hỏi giá 2 lớp và phát hành PO.")
                                      : QStringLiteral("Vai trò Kế toán có thể xem sổ công nợ AP và cập nhật STK VietQR / "
                                                       "điều khoản thanh toán sau khi Mua hàng thêm NCC.");
        if (empty_hint_->text() != hint) empty_hint_->setText(hint);
        empty_clear_->setVisible(searching);
        // The first-step buttons need a directory with no suppliers at all and the right to edit.
        // A search without matches leaves them hidden and offers only the clear button.
        const bool first = view.all_suppliers.empty() && can_edit;
        empty_template_->setVisible(first && static_cast<bool>(view.hooks.start_supplier_template_export));
        // During a file job the button stays visible but disabled, so the layout does not jump.
        empty_template_->setEnabled(!view.file_job_busy);
        empty_import_->setVisible(first && static_cast<bool>(view.hooks.start_supplier_excel_import));
        empty_import_->setEnabled(!view.file_job_busy);
        empty_add_->setVisible(first && static_cast<bool>(view.hooks.open_new_supplier_form));
        frame_.show(empty_);
    } else {
        frame_.show(table_);
    }
    fit_columns(table_, view.supplier_model->columns());
    // The row menus hold the entries the role may use and whose dialogs exist.
    const unsigned kinds = (view.hooks.open_supplier_ap_ledger_dialog ? 1u : 0u) |
                           (view.hooks.open_supplier_detail_dialog ? 2u : 0u) |
                           (view.hooks.open_supplier_form_dialog ? 4u : 0u) |
                           (view.hooks.open_supplier_finance_dialog ? 8u : 0u) |
                           (view.hooks.open_supplier_delete_dialog ? 16u : 0u);
    // The role counts as well as the hooks, since it decides which menu entries a row gets.
    if (placed_role_ != view.role || placed_kinds_ != kinds) rows_placed_ = false;
    if (!rows_placed_) {
        rows_placed_ = true;
        placed_role_ = view.role;
        placed_kinds_ = kinds;
        const int actions = view.supplier_model->column_of("actions");
        // A negative index means the current columns have no "actions", so no row widgets are
        // made.
        if (actions >= 0) {
            const auto& rows = view.supplier_model->rows();
            for (std::size_t i = 0; i < rows.size(); ++i)
                place_row_widget(table_, view.supplier_model->index(static_cast<int>(i), actions),
                                 actions_cell(view, i, rows[i], table_));
        }
    }
    // The total is the number of matches, so the page count follows the search; with no match the
    // pager is hidden.
    frame_.pager()->render(view.supplier_pager.page, view.supplier_pager.page_size, view.suppliers.size());
    frame_.pager()->setVisible(!view.suppliers.empty());
}

}  // namespace zarem::ui::procurement
