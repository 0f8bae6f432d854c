// The purchase-order tab: the table model over the shown page, the rows
// rebuilt from the cached figures, and the tab's render.
#include "ui/procurement/po_tab.h"
#include "ui/common/widget_text.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/row_cells.h"
#include "ui/common/list_pager.h"
#include "ui/common/theme.h"
#include "ui/procurement/procurement_view.h"
#include "ui/procurement/table_cells.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::ui::procurement {
namespace {

// Shows one page of the purchase orders in a table, with status chips, a search field and a pager
// around it. rebuild_po_table_rows filters the view's orders into po_cache, clamps the page and
// copies its orders and figures into the model; PoTabPage::update_from_view then reads the same
// cache for chips, empty state and pager. Status badges and action buttons are widgets that
// place_rows puts on the rows once these were replaced. A change of filter therefore rebuilds the
// rows first and redraws second. Row buttons and menu entries act on copies of the order.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool received_status(std::string_view s) { return s == "received" || s == "closed" || s == "closed_short"; }

}  // namespace

// ---------------------------------------------------------------------------
// Model

PurchaseOrdersTableDelegate::PurchaseOrdersTableDelegate(UserRole role, QObject* parent)
    : ColumnSetModel(purchase_order_columns(role), parent), role_(role) {}

// The columns depend on the role, so both change together. role_ is stored first: cell() and
// data() read it, and would otherwise judge by the old role while set_columns runs.
void PurchaseOrdersTableDelegate::set_role(UserRole role) {
    role_ = role;
    set_columns(purchase_order_columns(role));
}

// Takes the page's rows and the date they were built for in one model reset, so that data() judges
// lateness by the same day as the filter. The reset invalidates the indexes held into the model,
// which is why the row widgets have to be placed again.
void PurchaseOrdersTableDelegate::set_rows(std::vector<PurchaseOrderRow> rows, std::string today) {
    beginResetModel();
    rows_ = std::move(rows);
    today_ = std::move(today);
    endResetModel();
}

int PurchaseOrdersTableDelegate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Gives the plain text of a cell. The rights are checked here as well as in the choice of columns,
// so money texts stay empty without the finance right even if such a column is asked for.
QVariant PurchaseOrdersTableDelegate::cell(int row, const TableColumn& column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    const ProcurementPermissions perms = procurement_permissions_for_role(role_);
    if (!perms.can_access) return {};
    if ((column.key == "total" || column.key == "ap_rem") && !perms.can_view_finance) return {};
    if (column.key == "actions" || column.key == "status") return {};  // widgets
    const PurchaseOrderRow& r = rows_[static_cast<std::size_t>(row)];
    std::string text = po_cell_text(r.po, r.figures, column.key);
    if (column.key == "dates" && text.empty()) text = "—";
    return qs(text);
}

// Adds weight, ink, background and tooltip to what ColumnSetModel gives. A role branch that
// returns {} leaves the view's default and does not ask the base class.
QVariant PurchaseOrdersTableDelegate::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size() ||
        index.column() >= static_cast<int>(columns().size()))
        return {};
    const TableColumn& column = columns()[static_cast<std::size_t>(index.column())];
    const PurchaseOrderRow& r = rows_[static_cast<std::size_t>(index.row())];
    const Theme& theme = current_theme();
    // Without the finance right the ap_rem ink stays at the default, so the colour does not tell
    // whether a debt is overdue or settled.
    const bool money = procurement_permissions_for_role(role_).can_view_finance;
    if (role == kElementIdRole && column.key == "dates") return QStringLiteral("po-date-%1").arg(index.row());
    if (role == Qt::FontRole) {
        QFont f;
        if (column.key == "po_code") f.setWeight(QFont::Bold);
        else if (column.key == "grn_progress" || column.key == "total") f.setWeight(QFont::Medium);
        else if (column.key == "ap_rem") f.setWeight(r.figures.ap.ap_remaining >= 1 ? QFont::DemiBold : QFont::Normal);
        else return {};
        return f;
    }
    if (role == Qt::ForegroundRole) {
        if (column.key == "dates") {
            if (po_is_late(r.po.order, today_)) return theme_tone_colors(BadgeTone::Danger).text.to_qcolor();
            QColor c = theme.muted_foreground.to_qcolor();
            if (is_blank(r.po.order.expected_date)) c.setAlphaF(0.45f);
            return c;
        }
        if (column.key == "grn_progress" && received_status(r.po.order.status))
            return theme_tone_colors(BadgeTone::Success).text.to_qcolor();
        // Overdue is tested first; after that, less than 1 counts as settled and fades. With 0
        // remaining the amount is muted at 45% opacity; with 250000 remaining and not overdue
        // neither test holds and the default ink is kept.
        if (column.key == "ap_rem" && money) {
            if (po_ap_overdue(r.po.order, r.figures.ap, today_))
                return theme_tone_colors(BadgeTone::Danger).text.to_qcolor();
            if (r.figures.ap.ap_remaining < 1) {
                QColor c = theme.muted_foreground.to_qcolor();
                c.setAlphaF(0.45f);
                return c;
            }
        }
        return {};
    }
    // The same lateness test as for the ink, with the same today_, so that red text, red
    // background and tooltip come and go together.
    if (role == Qt::BackgroundRole && column.key == "dates" && po_is_late(r.po.order, today_))
        return theme_tone_colors(BadgeTone::Danger).background.to_qcolor();
    if (role == Qt::ToolTipRole && column.key == "dates" && po_is_late(r.po.order, today_))
        return QStringLiteral("Quá hạn dự kiến về kho (%1)").arg(cell(index.row(), column).toString());
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------
// Rows

void rebuild_po_table_rows(ProcurementView& view) {
    // Read once and passed to both the cache and the model, so that a rebuild running over
    // midnight does not filter by one day and colour by the next.
    const std::string today = today_date_text();
    // build_frame sets the input only after it has made the tab pages; a rebuild before that runs
    // with an empty search.
    const std::string query = view.po_search_input ? view.po_search_input->text().toStdString() : std::string();
    refresh_po_list_cache(view.po_cache, view.po_data_version, view.purchase_orders, view.receipts_by_po,
                          static_cast<PoStatusFilter>(view.po_status_filter), query, today,
                          view.ap_by_supplier.empty() ? nullptr : &view.ap_by_supplier);
    const std::size_t n = view.po_cache.matching.size();
    view.po_pager.page_size = std::max<std::size_t>(view.po_pager.page_size, 1);
    // A narrower filter or a shorter list can leave the page index past the end, so it is clamped
    // before the range is taken. With 45 matches at 20 a page the last page is index 2 and its
    // range is 40 to 45, the end excluded.
    clamp_page_index(view.po_pager.page, view.po_pager.page_size, n);
    const auto [start, end] = page_row_range(view.po_pager.page, view.po_pager.page_size, n);
    std::vector<PurchaseOrderRow> rows;
    rows.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
        // matching holds positions in view.purchase_orders, and figures is indexed by those same
        // positions, not by the place in matching. With matching {2, 5} the rows take orders 2 and
        // 5 and figures 2 and 5, so orders and cache must belong to the same state of the data.
        const std::size_t at = view.po_cache.matching[i];
        rows.push_back(PurchaseOrderRow{view.purchase_orders[at], view.po_cache.figures[at]});
    }
    if (view.po_table) view.po_table->set_rows(std::move(rows), today);
}

// Starts the new filter at its first page. The rows must be rebuilt before the redraw:
// update_from_view rebuilds by itself only when the data version or the date has changed, and
// would otherwise show the old filter's matches.
void select_po_status_filter(ProcurementView& view, PoStatusFilter filter) {
    view.po_status_filter = static_cast<std::uint8_t>(filter);
    view.po_pager.page = 0;
    view.rebuild_purchase_order_rows();
    view.render_procurement_view();
}

// Chip and page are reset before the text, so the rebuild that the text change sets off already
// sees them cleared. It uses the search input unchecked, so build_frame must have run.
void clear_po_filters(ProcurementView& view) {
    view.po_status_filter = 0;
    view.po_pager.page = 0;
    // The search subscription rebuilds the rows and redraws.
    const bool had_text = !view.po_search_input->text().isEmpty();
    view.po_search_input->setText(QString());
    // QLineEdit signals no text change when an empty field is set to empty again. If only a chip
    // was active nothing else would refresh the list, so it is done here.
    if (!had_text) {
        view.rebuild_purchase_order_rows();
        view.render_procurement_view();
    }
}

QWidget* render_po_status_badge(std::string_view status, QWidget* parent) {
    return tone_dot_badge(qs(po_status_label(status)), po_status_tone(status), parent);
}

// ---------------------------------------------------------------------------
// Render

namespace {

// Turns a menu item into its callback, or into an empty function when its hook is not set or the
// item is a separator.
std::function<void()> po_menu_action(ProcurementView& view, PoMenuItem item, const b2b::PurchaseOrderBundle& po) {
    const PoActionHooks& h = view.po_hooks;
    // Binds a hook by member pointer together with its fixed flag. The hook is tested when the
    // menu is built, to decide on the entry, and again when the action runs, because it may have
    // been replaced or emptied since. The order is captured by value, as the rows may be rebuilt
    // before the click.
    auto with = [&view, po](auto member, auto... args) -> std::function<void()> {
        if (!(view.po_hooks.*member)) return {};
        return [&view, po, member, args...] {
            after_event(view, [po, member, args...](ProcurementView& v) {
                if (v.po_hooks.*member) (v.po_hooks.*member)(po, args...);
            });
        };
    };
    (void)h;
    switch (item) {
        case PoMenuItem::Detail:
            return [&view, po] { after_event(view, [po](ProcurementView& v) { open_po_detail_dialog(v, po); }); };
        case PoMenuItem::EditLines: return with(&PoActionHooks::open_edit_draft_po_dialog);
        case PoMenuItem::EditHeader: return with(&PoActionHooks::open_edit_po_meta_dialog);
        case PoMenuItem::ApInvoicePayment: return with(&PoActionHooks::open_ap_invoice_payment_dialog);
        case PoMenuItem::ExportPdf: return with(&PoActionHooks::start_purchase_order_export, true);
        case PoMenuItem::ExportXlsx: return with(&PoActionHooks::start_purchase_order_export, false);
        case PoMenuItem::GoodsReceiptPdf: return with(&PoActionHooks::start_goods_receipt_export, true);
        case PoMenuItem::GoodsReceiptXlsx: return with(&PoActionHooks::start_goods_receipt_export, false);
        // Both entries open the same dialog; the flag is close_short, so false means cancelling
        // the order.
        case PoMenuItem::CloseShort: return with(&PoActionHooks::open_close_short_or_cancel_po_dialog, true);
        case PoMenuItem::Cancel: return with(&PoActionHooks::open_close_short_or_cancel_po_dialog, false);
        case PoMenuItem::Separator: break;
    }
    return {};
}

// Builds the action cell of one row: a main button chosen by the rights, then the menu of further
// actions. index is the row on the page and serves only the object names; the callbacks carry the
// order's own data.
QWidget* row_actions(ProcurementView& view, const PurchaseOrderRow& row, int index, QWidget* parent) {
    const ProcurementPermissions perms = view.permissions();
    const PoRowRights rights = po_row_rights(row.po.order, row.figures, perms);
    QHBoxLayout* l = nullptr;
    QWidget* host = action_cell(parent, l);
    const b2b::PurchaseOrderBundle& po = row.po;
    PoMainAction main = po_main_action(rights, perms);
    // Without a receipt dialog the row falls back to viewing the order, so that the cell still has
    // a main button.
    if (main == PoMainAction::Receive && !view.po_hooks.open_goods_receipt_dialog) main = PoMainAction::View;
    QPushButton* button = nullptr;
    switch (main) {
        case PoMainAction::Confirm: {
            button = row_button(QStringLiteral("Xác nhận"), QStringLiteral("po-tbl-confirm-%1").arg(index), "primary", host);
            const std::int64_t id = po.order.id;
            const std::string code = po.order.po_code;
            QObject::connect(button, &QPushButton::clicked, &view, [&view, id, code] {
                after_event(view, [id, code](ProcurementView& v) { open_confirm_po_order_dialog(v, id, code); });
            });
            break;
        }
        case PoMainAction::Receive:
            button = row_button(QStringLiteral("Nhập kho"), QStringLiteral("po-tbl-grn-%1").arg(index), "primary", host);
            QObject::connect(button, &QPushButton::clicked, &view, [&view, po] {
                after_event(view, [po](ProcurementView& v) {
                    if (v.po_hooks.open_goods_receipt_dialog) v.po_hooks.open_goods_receipt_dialog(po);
                });
            });
            break;
        case PoMainAction::View:
            button = row_button(QStringLiteral("Xem"), QStringLiteral("po-tbl-view-%1").arg(index), "outline", host);
            QObject::connect(button, &QPushButton::clicked, &view, [&view, po] {
                after_event(view, [po](ProcurementView& v) { open_po_detail_dialog(v, po); });
            });
            break;
    }
    l->addWidget(button);
    std::vector<MenuEntry> entries;
    for (PoMenuItem item : po_row_menu(po, rights, perms)) {
        if (item == PoMenuItem::Separator) {
            // Left-out entries must not leave stray separators, so one is added only after a real
            // entry, and trailing ones are removed below. Detail, Separator, EditLines without its
            // hook, Separator, Cancel becomes Detail, Separator, Cancel.
            if (!entries.empty() && entries.back().kind != MenuEntry::Kind::Separator)
                entries.push_back(MenuEntry::separator());
            continue;
        }
        std::function<void()> fn = po_menu_action(view, item, po);
        if (!fn) continue;  // its dialog is not there yet
        entries.push_back(MenuEntry::action(qs(po_menu_item_label(item)), std::move(fn), {},
                                            item == PoMenuItem::CloseShort || item == PoMenuItem::Cancel));
    }
    while (!entries.empty() && entries.back().kind == MenuEntry::Kind::Separator) entries.pop_back();
    finish_action_cell(l, QStringLiteral("po-more-%1").arg(index), std::move(entries), host);
    return host;
}

}  // namespace

// Builds the widgets once and leaves counts and visibility to update_from_view. view.po_table must
// exist already, as the table is created on it here.
PoTabPage::PoTabPage(ProcurementView& view, QWidget* parent)
    : ProcurementTabPage(view, QStringLiteral("proc-tab-pos"), parent) {
    ProcurementView* v = &view;
    // The search box and the filter chips wrap rather than overlap in a
    // narrow window.
    frame_.add_search(QStringLiteral("po-search"), QStringLiteral("Tìm mã PO, nhà cung cấp, số HĐ đầu vào, SKU..."),
                      260);
    // Made in the order of the enum, so that chips_[c] is the chip of filter c. update_from_view
    // relies on that position, so the filter values have to run from 0 without gaps.
    for (std::size_t c = 0; c < kPoStatusFilterCount; ++c) {
        const auto f = static_cast<PoStatusFilter>(c);
        auto* chip = new QPushButton(this);
        chip->setObjectName(qs(po_status_filter_chip_id(f)));
        set_button_style(chip, "outline", "xs");
        chip->setCheckable(true);
        // One of the list's filters, for whoever walks the lists' states.
        chip->setProperty("filter_chip", true);
        QObject::connect(chip, &QPushButton::clicked, this, [v, f] { select_po_status_filter(*v, f); });
        frame_.bar()->addWidget(chip);
        chips_.push_back(chip);
    }
    clear_ = new QPushButton(QStringLiteral("Xóa lọc"), this);
    clear_->setObjectName(QStringLiteral("po-clear-filters"));
    set_button_style(clear_, "ghost", "xs");
    // Comes with the first key of a search: its room is kept from the first frame.
    keep_room_when_hidden(clear_);
    QObject::connect(clear_, &QPushButton::clicked, this, [v] { clear_po_filters(*v); });
    frame_.bar()->addWidget(clear_);

    table_ = frame_.add_table(QStringLiteral("po-table"), view.po_table, ListTableLook::Compact);
    table_->verticalHeader()->setDefaultSectionSize(36);
    watch_rows(view.po_table);

    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("po-empty"));
    auto* l = new QVBoxLayout(empty_);
    // One share of the spare height goes above the block and two below it: with 300 pixels to
    // spare it starts 100 from the top, a little above the middle.
    l->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Chưa có Đơn mua hàng (PO) nào khớp bộ lọc"), empty_);
    title->setObjectName(QStringLiteral("po-empty-title"));
    title->setAlignment(Qt::AlignCenter);
    bind_theme_style(title, [] {
        return QStringLiteral("font-weight: 700; font-size: 14px; color: %1;").arg(current_theme().foreground.css());
    });
    auto* hint = new QLabel(QStringLiteral("Tạo PO từ mục \"Hàng thiếu cần mua\" hoặc bấm \"Tạo PO nhập tồn kho\" để đặt "
                                           "mua bổ sung tồn."),
                            empty_);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    bind_theme_style(hint, [] { return QStringLiteral("color: %1;").arg(current_theme().muted_foreground.css()); });
    l->addWidget(title);
    l->addWidget(hint);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    empty_clear_ = new QPushButton(QStringLiteral("Xóa lọc"), empty_);
    empty_clear_->setObjectName(QStringLiteral("po-empty-clear"));
    set_button_style(empty_clear_, "outline", "sm");
    keep_room_when_hidden(empty_clear_);
    QObject::connect(empty_clear_, &QPushButton::clicked, this, [v] { clear_po_filters(*v); });
    buttons->addWidget(empty_clear_);
    empty_create_ = new QPushButton(QStringLiteral("Tạo PO nhập tồn kho"), empty_);
    empty_create_->setObjectName(QStringLiteral("po-empty-create"));
    set_button_style(empty_create_, "primary", "sm");
    // Right and hook are tested again at the click, since both may have changed after the redraw
    // that showed the button.
    QObject::connect(empty_create_, &QPushButton::clicked, this, [v] {
        if (v->permissions().can_manage_po && v->hooks.open_standalone_po_dialog) v->hooks.open_standalone_po_dialog();
    });
    buttons->addWidget(empty_create_);
    buttons->addStretch(1);
    l->addLayout(buttons);
    l->addStretch(2);
    frame_.add_state(empty_);

    frame_.add_pager(QStringLiteral("proc-pos"),
                     [v](std::size_t page, std::size_t size) { v->set_po_page(ListPager{page, size}); });
}

QLineEdit* PoTabPage::search() const { return frame_.search(); }

// Redraws the tab from the view's state. The cache is brought up to date before its counts are
// read, since a rebuild also replaces the rows that place_rows puts widgets on.
void PoTabPage::update_from_view() {
    ProcurementView& view = view_;
    const ProcurementPermissions perms = view.permissions();
    const std::string query = frame_.search()->text().toStdString();
    const auto filter = static_cast<PoStatusFilter>(view.po_status_filter);
    // The counts and the matching list are those of the last rebuild, which
    // every change of the data, the chip or the search makes.
    if (view.po_cache.data_version != view.po_data_version || view.po_cache.today != today_date_text())
        rebuild_po_table_rows(view);
    const PoListCache& cache = view.po_cache;
    const std::size_t matching = cache.matching.size();
    const bool filtered = !is_blank(query) || view.po_status_filter != 0;

    for (std::size_t c = 0; c < kPoStatusFilterCount; ++c) {
        const auto f = static_cast<PoStatusFilter>(c);
        // These two filters tell about debts, so their chips are hidden without the finance right.
        const bool allowed =
            (f != PoStatusFilter::ApUnpaid && f != PoStatusFilter::ApOverdue) || perms.can_view_finance;
        chips_[c]->setVisible(allowed);
        show_status_chip(chips_[c], qs(po_status_filter_chip_label(f, cache.counts[c])), f == filter,
                  f == PoStatusFilter::ApOverdue);
    }
    clear_->setVisible(filtered);

    // The empty state is shown only once the tab has loaded; before that the bare table stays up,
    // since an empty list does not yet mean that nothing matches.
    if (matching == 0 && view.tab_loaded(ProcurementTab::PurchaseOrders)) {
        empty_clear_->setVisible(filtered);
        empty_create_->setVisible(perms.can_manage_po && static_cast<bool>(view.hooks.open_standalone_po_dialog));
        frame_.show(empty_);
    } else {
        frame_.show(table_);
    }
    fit_columns(table_, view.po_table->columns());
    if (!rows_placed_) place_rows();
    frame_.pager()->render(view.po_pager.page, view.po_pager.page_size, matching);
    frame_.pager()->setVisible(matching > 0);
}

// Puts a status badge and an action cell on each row of the page. They belong to the rows present
// now, so they have to be made again after set_rows has replaced these.
void PoTabPage::place_rows() {
    rows_placed_ = true;
    PurchaseOrdersTableDelegate* model = view_.po_table;
    const int status_col = model->column_of("status");
    const int action_col = model->column_of("actions");
    const auto& rows = model->rows();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        // A negative position means that the role's columns lack this key; the widget is then left
        // out.
        if (status_col >= 0) {
            auto* host = new QWidget(table_);
            auto* hl = new QHBoxLayout(host);
            hl->setContentsMargins(4, 0, 4, 0);
            hl->addWidget(render_po_status_badge(rows[static_cast<std::size_t>(r)].po.order.status, host));
            hl->addStretch(1);
            place_row_widget(table_, model->index(r, status_col), host);
        }
        if (action_col >= 0)
            place_row_widget(table_, model->index(r, action_col),
                             row_actions(view_, rows[static_cast<std::size_t>(r)], r, table_));
    }
}

}  // namespace zarem::ui::procurement
