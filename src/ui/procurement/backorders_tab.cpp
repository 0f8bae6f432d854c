// The backorders tab: the table model over the shown page, the rows rebuilt
// from the per-load cache, the chips, the selection and the line's panel.
#include "ui/procurement/backorders_tab.h"
#include "ui/common/widget_text.h"

#include <algorithm>
#include <unordered_map>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/row_cells.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/table_cells.h"
#include "ui/procurement/purchase_exception_dialog.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::procurement {
namespace {

// Passing the length lets a view that is not null-terminated be converted, and the bytes are read
// as UTF-8 so the Vietnamese text survives.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Before the search box exists the text is empty, so the rows can be rebuilt without it. The text
// is neither trimmed nor lower-cased here.
std::string search_text(const ProcurementView& view) {
    return view.backorder_search_input ? view.backorder_search_input->text().toStdString() : std::string();
}

// An unset tolerance counts as 0 đồng. The cache, the model's rows and the panel take theirs from
// here, so the three judge a line by the same figure.
std::int64_t tolerance_of(const ProcurementView& view) { return view.bank_fee_tolerance_vnd.value_or(0); }

// The cache is rebuilt when the data version differs or when the number of verdicts no longer
// equals the number of lines. The second test matters because passes runs parallel to
// backorder_lines: entry i belongs to line i, and a shorter array would be read past its end.
void refresh_cache(ProcurementView& view) {
    if (view.backorder_cache.data_version == view.backorder_data_version &&
        view.backorder_cache.passes.size() == view.backorder_lines.size())
        return;
    view.backorder_cache =
        prepare_backorder_list_cache(view.backorder_lines, tolerance_of(view), view.backorder_data_version);
}

// Blocked leaves the switch and shares the final return, so a value outside the enum also shows as
// Danger and not as a passed gate. A line with no deposit needed is as green as one with its
// deposit paid; only an approved exception gets the Info tone.
BadgeTone finance_tone(BackorderFinanceBadge badge) {
    switch (badge) {
        case BackorderFinanceBadge::NoDeposit:
        case BackorderFinanceBadge::DepositPaid: return BadgeTone::Success;
        case BackorderFinanceBadge::Exception: return BadgeTone::Info;
        case BackorderFinanceBadge::Blocked: break;
    }
    return BadgeTone::Danger;
}

}  // namespace

// ---------------------------------------------------------------------------
// Model

BackorderTableDelegate::BackorderTableDelegate(UserRole role, QObject* parent)
    : ColumnSetModel(backorder_columns(role), parent), role_(role) {}

// The role is stored before the columns change, so a cell read while they are being replaced is
// already judged by the new role's permissions.
void BackorderTableDelegate::set_role(UserRole role) {
    role_ = role;
    set_columns(backorder_columns(role));
}

// The rows, the ticked ids and the tolerance are swapped inside one model reset, so no view can
// read new rows against an old selection. The reset also makes every index taken earlier invalid.
// The model owns its copies and does not look back at the view's lists.
void BackorderTableDelegate::set_rows(std::vector<BackorderRow> rows, std::set<std::int64_t> selected_ids,
                                      std::int64_t tolerance_vnd) {
    beginResetModel();
    rows_ = std::move(rows);
    selected_ids_ = std::move(selected_ids);
    tolerance_vnd_ = tolerance_vnd;
    endResetModel();
}

// The table is flat: a valid parent is a cell, and a cell has no children.
int BackorderTableDelegate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Text exists only for the item, shortage, order code and customer columns. A role without access
// to procurement gets empty cells even if rows were set. The item reads "SKU · name", or the name
// alone when the SKU is blank, so no loose separator appears.
QVariant BackorderTableDelegate::cell(int row, const TableColumn& column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    if (!procurement_permissions_for_role(role_).can_access) return {};
    const b2b::StockShortageLine& line = rows_[static_cast<std::size_t>(row)].line;
    if (column.key == "item")
        return is_blank(line.sku) ? qs(line.item_name) : qs(fmt::format("{} · {}", line.sku, line.item_name));
    if (column.key == "shortage")
        return qs(fmt::format("{} {}", format_quantity(line.shortage_qty), backorder_unit_label(line)));
    if (column.key == "so_code" || column.key == "customer") return qs(backorder_cell_text(line, column.key));
    // The remaining columns are drawn by the widgets that place_rows() puts over them; text here
    // would show through behind those widgets.
    return {};  // widgets
}

// Only fonts and the shortage colour are decided here; the other roles go on to ColumnSetModel.
// The bounds are tested first because an index may still be held from before the rows or columns
// were replaced.
QVariant BackorderTableDelegate::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size() ||
        index.column() >= static_cast<int>(columns().size()))
        return {};
    const TableColumn& column = columns()[static_cast<std::size_t>(index.column())];
    if (role == Qt::FontRole) {
        QFont f;
        if (column.key == "so_code") f.setWeight(QFont::DemiBold);
        else if (column.key == "item") f.setWeight(QFont::Medium);
        else if (column.key == "shortage") f.setWeight(QFont::Bold);
        else return {};
        return f;
    }
    // The colour is looked up on each request and not stored, so a repaint after a theme change
    // picks up the new one.
    if (role == Qt::ForegroundRole && column.key == "shortage")
        return theme_tone_colors(BadgeTone::Danger).text.to_qcolor();
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------
// Rows and listeners

void rebuild_backorder_table_rows(ProcurementView& view) {
    refresh_cache(view);
    view.backorder_matching = filter_backorder_indexes(view.backorder_cache, view.backorder_filter, search_text(view));
    const std::size_t n = view.backorder_matching.size();
    // A page size of 0 would give pages that hold nothing, so it is raised to 1. The page is then
    // clamped, because a narrower filter can leave the old page number beyond the end: on the
    // third page of 50 with only 60 matches left, that page no longer exists.
    view.backorder_pager.page_size = std::max<std::size_t>(view.backorder_pager.page_size, 1);
    clamp_page_index(view.backorder_pager.page, view.backorder_pager.page_size, n);
    const auto [start, end] = page_row_range(view.backorder_pager.page, view.backorder_pager.page_size, n);
    // Only the page's lines look up their suggestion; a later one with the
    // same line id replaces an earlier one.
    std::unordered_map<std::int64_t, const b2b::ReorderSuggestionLine*> wanted;
    // backorder_matching holds positions in backorder_lines, so each row goes through two lookups.
    // Each id on the page is entered with a null pointer first, and the pass over the suggestions
    // then fills only those. With 50 rows on the page and 2000 suggestions, that is one walk of
    // 2000 and not 50 of them.
    for (std::size_t i = start; i < end; ++i)
        wanted.emplace(view.backorder_lines[view.backorder_matching[i]].so_item_id, nullptr);
    for (const auto& s : view.reorder_suggestions)
        if (auto it = wanted.find(s.shortage.so_item_id); it != wanted.end()) it->second = &s;
    std::vector<BackorderRow> rows;
    rows.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        // The line and its suggestion are copied into the row. The pointers in wanted refer to the
        // view's own list and are used only within this call, so a later reload of that list does
        // not touch the rows. A line without a suggestion keeps nullopt.
        BackorderRow row{view.backorder_lines[view.backorder_matching[i]], std::nullopt};
        if (const auto* s = wanted[row.line.so_item_id]) row.suggestion = *s;
        rows.push_back(std::move(row));
    }
    if (view.backorder_table)
        view.backorder_table->set_rows(std::move(rows), view.selected_backorder_ids, tolerance_of(view));
}

// The page returns to the first one because the old page number belonged to another list. The rows
// must be rebuilt before the redraw, which takes its match count from the rebuilt list.
void set_backorder_filter(ProcurementView& view, std::uint8_t filter) {
    view.backorder_filter = filter;
    view.backorder_pager.page = 0;
    view.rebuild_backorder_rows();
    view.render_procurement_view();
}

// The chip and the page are reset before the text is cleared, since the rebuild set off by the
// text change already reads them. Whether there was text must be noted beforehand: setting an
// empty box to empty emits no change signal, and then the rebuild and the redraw have to be done
// here.
void clear_backorder_filters(ProcurementView& view) {
    view.backorder_filter = 0;
    view.backorder_pager.page = 0;
    // The search subscription rebuilds the rows and redraws.
    const bool had_text = !view.backorder_search_input->text().isEmpty();
    view.backorder_search_input->setText(QString());
    if (!had_text) {
        view.rebuild_backorder_rows();
        view.render_procurement_view();
    }
}

// Replaces the selection and does not add to it. The ids are collected with the current chip and
// search but without the pager, so eligible lines on other pages are picked too. The cache is
// refreshed first because its verdicts are what the collection reads.
void select_eligible_backorders(ProcurementView& view) {
    if (!view.permissions().can_manage_po) return;
    refresh_cache(view);
    view.selected_backorder_ids = collect_eligible_backorder_ids(view.backorder_lines, view.backorder_cache,
                                                                 view.backorder_filter, search_text(view));
    view.rebuild_backorder_rows();
    view.render_procurement_view();
}

void clear_backorder_selection(ProcurementView& view) {
    view.selected_backorder_ids.clear();
    view.rebuild_backorder_rows();
    view.render_procurement_view();
}

// The selection is a set of order item ids, so ticking twice or unticking an absent id changes
// nothing, and a tick survives paging and filtering. The rebuild is needed because the model holds
// its own copy of the set.
void set_backorder_line_selected(ProcurementView& view, std::int64_t so_item_id, bool selected) {
    if (!view.permissions().can_manage_po) return;
    if (selected) view.selected_backorder_ids.insert(so_item_id);
    else view.selected_backorder_ids.erase(so_item_id);
    view.rebuild_backorder_rows();
    view.render_procurement_view();
}

// ---------------------------------------------------------------------------
// Panel

QDialog* open_backorder_panel(ProcurementView& view, const BackorderRow& row) {
    const ProcurementPermissions perms = view.permissions();
    if (!perms.can_access) return nullptr;
    const b2b::StockShortageLine& line = row.line;
    const std::string unit = backorder_unit_label(line);
    const std::int64_t tolerance = tolerance_of(view);
    const bool passes = backorder_line_passes_deposit_gate(line, tolerance);
    std::string supplier = row.suggestion ? trim_text(row.suggestion->preferred_supplier_name) : std::string();
    const double incoming = row.suggestion ? row.suggestion->incoming_qty : 0.0;

    auto* dialog = new QDialog(view.window());
    dialog->setObjectName(QStringLiteral("bo-panel-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Chi tiết Hàng thiếu — %1").arg(qs(line.so_code)));
    dialog->resize(640, 560);
    auto* outer = new QVBoxLayout(dialog);
    auto* host = new QWidget(dialog);
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    std::vector<FlowStep> steps;
    // The step state is converted by its number, so BackorderFlowStep's states and FlowStepState
    // must keep matching values in the same order.
    for (const BackorderFlowStep& s : backorder_flow_steps(passes, line.on_po_qty)) {
        FlowStep step;
        step.state = static_cast<FlowStepState>(s.state);
        step.hint = QString::fromUtf8(s.short_label);
        step.id = QString::fromLatin1(s.id);
        step.label = QString::fromUtf8(s.label);
        steps.push_back(std::move(step));
    }
    col->addWidget(document_flow_stepper(steps, host));

    auto qty = [&](double v) { return qs(format_quantity(v) + " " + unit); };
    const std::string sku = trim_text(line.sku);
    col->addWidget(dialog_title_header(
        QStringLiteral("BACKORDER"), qs(line.item_name),
        QStringLiteral("Khách hàng: %1 · SKU: %2").arg(qs(line.customer_name), sku.empty() ? QStringLiteral("—") : qs(sku)),
        {{QStringLiteral("SL đặt SO"), qty(line.ordered_qty)},
         {QStringLiteral("Đã giữ kho"), qty(line.reserved_qty)},
         {QStringLiteral("Đang trên PO"), qty(line.on_po_qty)},
         {QStringLiteral("Thiếu cần mua"), qty(line.shortage_qty)}},
        host));

    // The dialog's parent is the window and not the view, so the view can be gone while the dialog
    // is still open. The guarded pointer turns null in that case, and a click then only closes the
    // dialog.
    QPointer<ProcurementView> self(&view);
    auto* actions = new QHBoxLayout();
    auto* open_so = new QPushButton(QStringLiteral("Mở Đơn hàng SO"), host);
    open_so->setObjectName(QStringLiteral("bo-dlg-open-so"));
    set_button_style(open_so, "outline", "sm");
    QObject::connect(open_so, &QPushButton::clicked, dialog,
                     [self, dialog, id = line.so_id, code = line.so_code] {
                         dialog->close();
                         if (self)
                             after_event(*self, [id, code](ProcurementView& v) { v.open_sales_order_event(id, code); });
                     });
    actions->addWidget(open_so);
    // The exception is offered only to a role that may approve it and only while the line fails
    // the deposit gate. A line that already passes, through a deposit or an earlier exception,
    // does not show the button.
    if (perms.can_approve_exception && !passes) {
        auto* approve = new QPushButton(QStringLiteral("Duyệt ngoại lệ đặt hàng"), host);
        approve->setObjectName(QStringLiteral("bo-dlg-override"));
        set_button_style(approve, "primary", "sm");
        QObject::connect(approve, &QPushButton::clicked, dialog,
                         [self, dialog, id = line.so_id, code = line.so_code, customer = line.customer_name] {
                             // Closing only schedules the deletion of the dialog, so the captured
                             // values stay valid for the rest of this handler. The exception
                             // dialog is opened after the click event, when this one is already
                             // closed.
                             dialog->close();
                             if (self)
                                 after_event(*self, [id, code, customer](ProcurementView& v) {
                                     open_purchase_exception_dialog(v, id, code, customer);
                                 });
                         });
        actions->addWidget(approve);
    }
    actions->addStretch(1);
    col->addLayout(actions);

    const BackorderPanelGate gate = backorder_panel_gate(line, tolerance);
    auto* gate_box = new QWidget(host);
    auto* gl = new QHBoxLayout(gate_box);
    gl->setContentsMargins(0, 0, 0, 0);
    // The tone is cast by number from the gate's own type, so its values must stay in step with
    // BadgeTone.
    QWidget* badge = tone_badge(qs(gate.text), static_cast<BadgeTone>(gate.tone), gate_box);
    badge->setObjectName(QStringLiteral("bo-dlg-gate"));
    gl->addWidget(badge);
    gl->addStretch(1);
    col->addWidget(titled_section_card(QStringLiteral("Cổng tài chính (Đặt cọc / Duyệt ngoại lệ)"), nullptr, host));
    col->addWidget(gate_box);

    // The preferred supplier and the expected cost are shown only to roles that may see finance
    // figures. The supplier name was trimmed earlier, so a name of spaces reads as not assigned. A
    // cost below 1 đồng counts as unknown and shows a dash.
    if (perms.can_view_finance) {
        auto* sup = new QLabel(QStringLiteral("NCC ưu tiên: %1").arg(supplier.empty() ? QStringLiteral("Chưa gán")
                                                                                       : qs(supplier)),
                               host);
        sup->setObjectName(QStringLiteral("bo-dlg-supplier"));
        sup->setTextFormat(Qt::PlainText);
        col->addWidget(sup);
        auto* cost = new QLabel(line.estimated_cost_price >= 1
                                    ? QStringLiteral("Giá vốn dự kiến: %1 đ").arg(qs(format_thousands_dot(line.estimated_cost_price)))
                                    : QStringLiteral("Giá vốn dự kiến: —"),
                                host);
        cost->setObjectName(QStringLiteral("bo-dlg-cost"));
        cost->setTextFormat(Qt::PlainText);
        col->addWidget(cost);
    }
    // Quantities are floating point, so a remainder such as 0.0000001 left by subtraction must not
    // show as incoming goods. The badge stands outside the finance check, so every role that can
    // open the panel sees it.
    if (incoming > 1e-6) {
        QWidget* stock = tone_badge(QStringLiteral("PO nhập tồn kho đang về: +%1 %2").arg(qs(format_quantity(incoming)), qs(unit)),
                                    BadgeTone::Info, host);
        stock->setObjectName(QStringLiteral("bo-dlg-incoming"));
        col->addWidget(stock, 0, Qt::AlignLeft);
    }
    col->addStretch(1);
    // Only the body scrolls. The footer is added to the outer layout, so the close button stays in
    // reach however long the content is.
    outer->addWidget(dialog_scroll_body(view.window(), host, dialog), 1);
    outer->addWidget(dialog_footer_close_only(QStringLiteral("bo-dlg-close"), dialog));
    dialog->show();
    return dialog;
}

// ---------------------------------------------------------------------------
// Render

namespace {

QPushButton* small_button(const QString& label, const char* id, const char* variant, QWidget* parent) {
    return row_button(label, QString::fromLatin1(id), variant, parent);
}

// When show_name is false the supplier is left out but the incoming quantity still shows. With
// neither a name nor a quantity above the threshold, the cell is a muted dash and gets no object
// name. With 12 incoming, the badge reads "+12 FIFO" and its tooltip adds the unit.
QWidget* supplier_incoming_cell(const BackorderRow& row, bool show_name, int index, QWidget* parent) {
    const Theme& theme = current_theme();
    const std::string name = show_name && row.suggestion ? trim_text(row.suggestion->preferred_supplier_name) : "";
    const double incoming = row.suggestion ? row.suggestion->incoming_qty : 0.0;
    auto* host = new QWidget(parent);
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(4, 0, 4, 0);
    l->setSpacing(2);
    if (name.empty() && incoming <= 1e-6) {
        auto* dash = new QLabel(QStringLiteral("—"), host);
        dash->setStyleSheet(QStringLiteral("color: %1;").arg(theme.muted_foreground.css()));
        l->addWidget(dash);
        return host;
    }
    host->setObjectName(QStringLiteral("bo-sup-inc-%1").arg(index));
    if (!name.empty()) {
        auto* label = new QLabel(qs(name), host);
        label->setObjectName(QStringLiteral("bo-sup-name"));
        label->setTextFormat(Qt::PlainText);
        l->addWidget(label);
    }
    if (incoming > 1e-6) {
        const QString qty = qs(format_quantity(incoming));
        QWidget* badge = tone_badge(QStringLiteral("+%1 FIFO").arg(qty), BadgeTone::Info, host);
        badge->setObjectName(QStringLiteral("bo-fifo-badge"));
        badge->setToolTip(QStringLiteral("PO tồn kho đang về chung theo SKU: +%1 %2 (phân bổ FIFO cho các đơn đủ điều "
                                         "kiện tài chính khi nhập kho)")
                              .arg(qty, qs(backorder_unit_label(row.line))));
        l->addWidget(badge, 0, Qt::AlignLeft);
    }
    return host;
}

// The handlers capture the row, or the fields they need, by value, because the model's rows are
// replaced on each rebuild and a reference to one would dangle. Each action is put off until after
// the event, since it may lead to a redraw that removes the very button that was clicked.
QWidget* row_actions(ProcurementView& view, const BackorderRow& row, int index, QWidget* parent) {
    QHBoxLayout* l = nullptr;
    QWidget* host = action_cell(parent, l);
    auto* view_button = small_button(QStringLiteral("Xem"), "", "outline", host);
    view_button->setObjectName(QStringLiteral("bo-view-%1").arg(index));
    QObject::connect(view_button, &QPushButton::clicked, &view, [&view, row] {
        after_event(view, [row](ProcurementView& v) { open_backorder_panel(v, row); });
    });
    l->addWidget(view_button);
    std::vector<MenuEntry> entries;
    entries.push_back(MenuEntry::action(QStringLiteral("Mở Đơn hàng SO"), [&view, id = row.line.so_id,
                                                                          code = row.line.so_code] {
        after_event(view, [id, code](ProcurementView& v) { v.open_sales_order_event(id, code); });
    }));
    // The same gate as in the panel decides here, so the menu and the dialog offer the exception
    // for the same lines.
    if (view.permissions().can_approve_exception &&
        !backorder_line_passes_deposit_gate(row.line, view.bank_fee_tolerance_vnd.value_or(0)))
        entries.push_back(MenuEntry::action(
            QStringLiteral("Duyệt ngoại lệ đặt hàng"),
            [&view, id = row.line.so_id, code = row.line.so_code, customer = row.line.customer_name] {
                after_event(view, [id, code, customer](ProcurementView& v) {
                    open_purchase_exception_dialog(v, id, code, customer);
                });
            }));
    finish_action_cell(l, QStringLiteral("bo-more-%1").arg(index), std::move(entries), host);
    return host;
}

}  // namespace

// Creates the widgets and their connections once. The chips are left without text, and visibility,
// counts and enabled states are not decided here: update_from_view() sets them on each redraw.
BackordersTabPage::BackordersTabPage(ProcurementView& view, QWidget* parent)
    : ProcurementTabPage(view, QStringLiteral("proc-tab-backorders"), parent) {
    ProcurementView* v = &view;
    // The search box and the filter chips wrap rather than overlap in a
    // narrow window.
    frame_.add_search(QStringLiteral("bo-search"), QStringLiteral("Tìm mã đơn hàng SO, khách hàng, SKU, tên vật tư..."),
                      260);
    // The order is fixed: update_from_view() reaches the chips by position and compares that
    // position with the filter value, so the chips must stand in the order of the values 0, 1 and
    // 2.
    const std::pair<const char*, std::uint8_t> chips[] = {{"bo-f-all", kBackorderFilterAll},
                                                          {"bo-f-eligible", kBackorderFilterEligible},
                                                          {"bo-f-blocked", kBackorderFilterBlocked}};
    for (const auto& [id, value] : chips) {
        auto* chip = small_button(QString(), id, "outline", this);
        chip->setCheckable(true);
        const std::uint8_t f = value;
        QObject::connect(chip, &QPushButton::clicked, this, [v, f] { set_backorder_filter(*v, f); });
        frame_.bar()->addWidget(chip);
        chips_.push_back(chip);
    }
    // The handler is a plain function pointer, so a lambda given here cannot capture anything and
    // receives the view as its argument. The connection copies that pointer, so nothing in it
    // refers to this local helper after the constructor ends.
    auto add = [&](const QString& label, const char* id, const char* variant, void (*fn)(ProcurementView&)) {
        auto* b = small_button(label, id, variant, this);
        QObject::connect(b, &QPushButton::clicked, this, [v, fn] { fn(*v); });
        frame_.bar()->addWidget(b);
        return b;
    };
    clear_ = add(QStringLiteral("Xóa lọc"), "bo-clear-filters", "ghost", clear_backorder_filters);
    // Comes with the first key of a search: the actions beside it keep their place.
    keep_room_when_hidden(clear_);
    pick_ = add(QStringLiteral("Chọn đủ ĐK"), "bo-select-eligible", "outline", select_eligible_backorders);
    pick_->setToolTip(QStringLiteral("Chọn tất cả dòng đủ điều kiện tài chính đang hiển thị"));
    none_ = add(QStringLiteral("Bỏ chọn"), "bo-clear-selection", "ghost", clear_backorder_selection);
    // These two open a dialog or start a job: after the click has returned.
    split_ = add(QStringLiteral("Tách PO theo NCC"), "bo-auto-split-po", "outline", [](ProcurementView& w) {
        after_event(w, [](ProcurementView& x) {
            // The right and the hook are tested when the job runs and not only when the button is
            // shown, because either can change between the redraw and the click.
            if (x.permissions().can_manage_po && x.hooks.start_shortage_split) x.hooks.start_shortage_split();
        });
    });
    split_->setToolTip(QStringLiteral("Tự động tách PO nháp theo Nhà cung cấp ưu tiên"));
    create_ = add(QStringLiteral("Tạo PO"), "bo-create-po", "primary", [](ProcurementView& w) {
        after_event(w, [](ProcurementView& x) {
            if (x.permissions().can_manage_po && x.hooks.open_create_po_from_shortage)
                x.hooks.open_create_po_from_shortage();
        });
    });

    table_ = frame_.add_table(QStringLiteral("bo-table"), view.backorder_table, ListTableLook::Compact);
    table_->verticalHeader()->setDefaultSectionSize(40);
    watch_rows(view.backorder_table);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("bo-empty"));
    auto* l = new QVBoxLayout(empty_);
    l->addStretch(1);
    empty_title_ = new QLabel(empty_);
    empty_title_->setObjectName(QStringLiteral("bo-empty-title"));
    empty_title_->setAlignment(Qt::AlignCenter);
    // The style is given as a function, so the colour is worked out again from the current theme
    // and not frozen at construction.
    bind_theme_style(empty_title_, [] {
        return QStringLiteral("font-weight: 700; font-size: 14px; color: %1;").arg(current_theme().foreground.css());
    });
    auto* hint = new QLabel(QStringLiteral("Tồn khả dụng trong kho được tự động đối trừ theo thứ tự FIFO; chỉ các dòng "
                                           "SO thực sự thiếu hàng mới hiển thị tại đây."),
                            empty_);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    bind_theme_style(hint, [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    l->addWidget(empty_title_);
    l->addWidget(hint);
    empty_clear_ = new QPushButton(QStringLiteral("Xóa lọc"), empty_);
    keep_room_when_hidden(empty_clear_);
    empty_clear_->setObjectName(QStringLiteral("bo-empty-clear"));
    set_button_style(empty_clear_, "outline", "sm");
    QObject::connect(empty_clear_, &QPushButton::clicked, this, [v] { clear_backorder_filters(*v); });
    l->addWidget(empty_clear_, 0, Qt::AlignHCenter);
    l->addStretch(2);
    frame_.add_state(empty_);

    frame_.add_pager(QStringLiteral("proc-backorders"),
                     [v](std::size_t page, std::size_t size) { v->set_backorder_page(ListPager{page, size}); });
}

QLineEdit* BackordersTabPage::search() const { return frame_.search(); }

// Brings the whole page in line with the view's state and changes none of the filter, selection or
// data. It can run on each redraw, and the row widgets are made again only when they are out of
// date.
void BackordersTabPage::update_from_view() {
    ProcurementView& view = view_;
    const bool can_manage_po = view.permissions().can_manage_po;
    refresh_cache(view);
    const std::size_t total = view.backorder_lines.size();
    const std::size_t eligible = view.backorder_cache.eligible;
    // The counts are unsigned, so the comparison keeps the subtraction from wrapping round to a
    // huge number. With 12 lines of which 7 are eligible, the chips read 12, 7 and 5; they count
    // all loaded lines, whatever the search.
    const std::size_t blocked = total > eligible ? total - eligible : 0;
    // The filtered list is the last rebuild's: every change of the data, the
    // chip or the search makes one.
    const std::size_t matching = view.backorder_matching.size();
    // Counts over all pages of the filtered list. The verdicts are indexed by the line's position
    // in backorder_lines, which is what backorder_matching holds, and not by table row.
    std::size_t in_view_eligible = 0;
    for (std::size_t i : view.backorder_matching)
        if (view.backorder_cache.passes[i] != 0) ++in_view_eligible;
    const bool filtered = !is_blank(search_text(view)) || view.backorder_filter != 0;

    // A filter value above 2 is treated as Blocked, so one chip is always highlighted.
    const std::uint8_t current = view.backorder_filter > 2 ? kBackorderFilterBlocked : view.backorder_filter;
    const std::size_t counts[] = {total, eligible, blocked};
    const char* labels[] = {"Tất cả ({})", "Đủ điều kiện ({})", "Chặn tài chính ({})"};
    for (std::uint8_t c = 0; c < 3; ++c)
        show_status_chip(chips_[c], qs(fmt::format(fmt::runtime(labels[c]), format_count(counts[c]))), c == current,
                  c == kBackorderFilterBlocked);
    clear_->setVisible(filtered);
    pick_->setVisible(can_manage_po && total > 0);
    // The button stays in place but is disabled when the filtered list has no eligible line, for
    // instance under the blocked chip.
    pick_->setEnabled(in_view_eligible > 0);
    none_->setVisible(can_manage_po && !view.selected_backorder_ids.empty());
    split_->setVisible(can_manage_po && static_cast<bool>(view.hooks.start_shortage_split));
    // Disabled while a split is running, so a second one cannot be started from this button.
    split_->setEnabled(total > 0 && !view.shortage_split_running);
    create_->setVisible(can_manage_po && static_cast<bool>(view.hooks.open_create_po_from_shortage));
    const QString create_label = view.selected_backorder_ids.empty()
                                     ? QStringLiteral("Tạo PO")
                                     : QStringLiteral("Tạo PO (%1)").arg(QString::fromStdString(format_count(view.selected_backorder_ids.size())));
    if (create_->text() != create_label) create_->setText(create_label);
    create_->setEnabled(total > 0);

    // The empty state waits until the tab has loaded; before that the table stays up, so nobody is
    // told that nothing is short while the answer is still unknown. No lines at all and no lines
    // matching the filter have different titles, and the clear button shows only when there is a
    // filter to clear.
    if (matching == 0 && view.tab_loaded(ProcurementTab::Backorders)) {
        const QString title = view.backorder_lines.empty()
                                  ? QStringLiteral("Hiện không có dòng đơn hàng (SO) nào thiếu tồn kho cần đặt mua")
                                  : QStringLiteral("Không có dòng thiếu tồn nào khớp bộ lọc");
        if (empty_title_->text() != title) empty_title_->setText(title);
        empty_clear_->setVisible(filtered);
        frame_.show(empty_);
    } else {
        frame_.show(table_);
    }
    fit_columns(table_, view.backorder_table->columns());
    // The ticks and the exception entry follow the role.
    if (placed_role_ != view.role) rows_placed_ = false;
    if (!rows_placed_) place_rows();
    frame_.pager()->render(view.backorder_pager.page, view.backorder_pager.page_size, matching);
    frame_.pager()->setVisible(matching > 0);
}

// Puts the tick, supplier, gate and action widgets over the model's current rows. The flag and the
// role are recorded first, so the next update does not repeat the work. Each column is looked up
// by key, and a negative position means the role's column set lacks it.
void BackordersTabPage::place_rows() {
    ProcurementView& view = view_;
    rows_placed_ = true;
    placed_role_ = view.role;
    BackorderTableDelegate* model = view.backorder_table;
    const ProcurementPermissions perms = view.permissions();
    const int select_col = model->column_of("select");
    const int supplier_col = model->column_of("supplier_incoming");
    const int gate_col = model->column_of("finance_gate");
    const int action_col = model->column_of("actions");
    const auto& rows = model->rows();
    QTableView* table = table_;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const BackorderRow& row = rows[static_cast<std::size_t>(r)];
        // The tolerance comes from the model and not from the view, so the tick and the badge are
        // judged by the figure that was set together with these rows.
        const bool passes = backorder_line_passes_deposit_gate(row.line, model->tolerance_vnd());
        if (select_col >= 0 && perms.can_manage_po) {
            auto* host = new QWidget(table);
            auto* hl = new QHBoxLayout(host);
            hl->setContentsMargins(8, 0, 0, 0);
            auto* check = new QCheckBox(host);
            check->setObjectName(QStringLiteral("bo-tbl-chk-%1").arg(row.line.so_item_id));
            // The box is set before its signal is connected, so showing a stored tick does not
            // count as a click and start another rebuild. A line that fails the gate shows
            // unticked and disabled even if its id is in the selection.
            check->setChecked(passes && model->selected_ids().contains(row.line.so_item_id));
            check->setEnabled(passes);
            const std::int64_t id = row.line.so_item_id;
            // The tick replaces the page's rows, this box among them: after its event.
            QObject::connect(check, &QCheckBox::toggled, &view, [&view, id, passes](bool on) {
                if (!passes) return;
                after_event(view, [id, on](ProcurementView& v) { set_backorder_line_selected(v, id, on); });
            });
            hl->addWidget(check);
            place_row_widget(table, model->index(r, select_col), host);
        }
        if (supplier_col >= 0)
            place_row_widget(table, model->index(r, supplier_col),
                             supplier_incoming_cell(row, perms.can_view_finance, r, table));
        if (gate_col >= 0) {
            auto* host = new QWidget(table);
            auto* hl = new QHBoxLayout(host);
            hl->setContentsMargins(4, 0, 4, 0);
            const BackorderFinanceBadge badge = backorder_finance_badge(row.line, model->tolerance_vnd());
            QWidget* dot = tone_dot_badge_static(backorder_finance_badge_label(badge), finance_tone(badge), host);
            dot->setObjectName(QStringLiteral("bo-gate-%1").arg(r));
            hl->addWidget(dot);
            hl->addStretch(1);
            // The badge is never cut: the column grows to the widest one.
            place_row_widget(table, model->index(r, gate_col), host);
        }
        if (action_col >= 0) place_row_widget(table, model->index(r, action_col), row_actions(view, row, r, table));
    }
}

}  // namespace zarem::ui::procurement
