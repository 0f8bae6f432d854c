#include "ui/finance/einvoice_profit_tab.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "ui/common/column_sets.h"
#include "ui/common/row_cells.h"
#include "ui/common/buttons.h"
#include "ui/common/retire.h"
#include "ui/common/theme.h"
#include "ui/finance/cash_book_tab.h"
#include "ui/finance/finance_pager.h"
#include "ui/finance/finance_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/tones.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

constexpr int kRowHeight = 58;

}  // namespace

// ---------------------------------------------------------------------------
// The page model

EinvoiceProfitModel::EinvoiceProfitModel(QObject* parent) : QAbstractTableModel(parent) {}

void EinvoiceProfitModel::set_rows(std::span<const EinvoiceProfitRow> page, const std::set<std::int64_t>& adjust_ids,
                                   std::size_t first_row_number) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(page.size());
    for (const auto& r : page) rows_.push_back(Row{*r.note, r, einvoice_row_status(*r.note, adjust_ids)});
    for (auto& r : rows_) r.figures.note = &r.note;
    first_ = first_row_number;
    endResetModel();
}

int EinvoiceProfitModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EinvoiceProfitModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant EinvoiceProfitModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
            case kNote: return QStringLiteral("Phiếu xuất (DN)");
            case kCustomer: return QStringLiteral("Khách hàng / SO");
            case kEinvoice: return QStringLiteral("Hóa đơn điện tử");
            case kRevenue: return QStringLiteral("DT / VAT");
            case kCogs: return QStringLiteral("Giá vốn");
            case kProfit: return QStringLiteral("Lãi gộp");
            case kActions: return QStringLiteral("Thao tác");
            default: return QString();
        }
    }
    if (role == Qt::FontRole) {
        QFont f = ui_font(11);
        f.setWeight(QFont::DemiBold);
        return f;
    }
    if (role == Qt::TextAlignmentRole && (section == kRevenue || section == kCogs || section == kProfit))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant EinvoiceProfitModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_.at(static_cast<std::size_t>(index.row()));
    const DeliveryNote& n = r.note.note;
    const Theme& theme = current_theme();
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case kNote: return qs(trim_text(n.dn_code)) + QStringLiteral("\n") + qs(format_date_dmy(n.delivery_date));
                case kCustomer:
                    return qs(trim_text(n.customer_name)) + QStringLiteral("\nSO: ") + qs(trim_text(n.so_code));
                case kEinvoice: return {};  // drawn by the cell's badges
                case kRevenue:
                    return money(r.figures.revenue) + QStringLiteral("\nVAT: ") + money(r.figures.vat_amount);
                case kCogs: return money(r.figures.cogs);
                case kProfit:
                    return money(r.figures.gross_profit) + QStringLiteral("\n") +
                           QString::fromStdString(fmt::format("{:.1f}%", r.figures.margin_percent));
                default: return {};
            }
        case Qt::ToolTipRole:
            if (index.column() == kEinvoice) return qs(r.status.badge);
            return {};
        case Qt::ForegroundRole:
            if (index.column() == kProfit)
                return theme_tone_colors(r.figures.gross_profit >= 0 ? BadgeTone::Success : BadgeTone::Danger)
                    .text.to_qcolor();
            return theme.foreground.to_qcolor();
        case Qt::BackgroundRole:
            if (index.row() % 2 == 1) return theme.muted.alpha_times(theme.dark ? 0.14f : 0.24f).to_qcolor();
            return {};
        case Qt::FontRole:
            if (index.column() >= kRevenue && index.column() <= kProfit) {
                QFont f = tabular_figures_font(12);
                if (index.column() == kProfit) f.setWeight(QFont::Bold);
                else if (index.column() == kRevenue) f.setWeight(QFont::Medium);
                return f;
            }
            if (index.column() == kNote) {
                QFont f = ui_font(12);
                f.setWeight(QFont::DemiBold);
                return f;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() >= kRevenue && index.column() <= kProfit)
                return QVariant(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::UserRole:
        case Qt::AccessibleTextRole:
            return QStringLiteral("einv-profit-row-%1").arg(first_ + static_cast<std::size_t>(index.row()));
        default: return {};
    }
}

// ---------------------------------------------------------------------------
// The tab

namespace {

QWidget* status_cell(const EinvoiceRowStatus& s, std::size_t row_number, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* l = new QVBoxLayout(cell);
    l->setContentsMargins(6, 2, 2, 2);
    l->setSpacing(2);
    auto* badges = new QHBoxLayout();
    badges->setSpacing(4);
    auto* badge = tone_dot_badge(qs(s.badge), s.tone, cell);
    badge->setObjectName(QStringLiteral("einv-status-%1").arg(row_number));
    badges->addWidget(badge);
    if (s.needs_adjustment) {
        auto* adjust = tone_badge_static("Cần HĐ ĐC giảm", BadgeTone::Danger, cell);
        adjust->setObjectName(QStringLiteral("einv-adjust-%1").arg(row_number));
        badges->addWidget(adjust);
    }
    badges->addStretch(1);
    l->addLayout(badges);
    if (s.invoiced) {
        auto* date = plain_label(qs(s.date_line), cell);
        date->setObjectName(QStringLiteral("einv-date-%1").arg(row_number));
        date->setStyleSheet(QStringLiteral("font-size: 10.5px; color: %1;").arg(current_theme().muted_foreground.css()));
        l->addWidget(date);
    }
    return cell;
}

QWidget* actions_cell(FinanceView& view, const EinvoiceProfitModel::Row& row, std::size_t row_number,
                      const FinancePermissions& perms, QWidget* parent) {
    QPointer<FinanceView> v(&view);
    auto* cell = new QWidget(parent);
    auto* l = new QHBoxLayout(cell);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(4);
    l->addStretch(1);
    const EinvoiceRowActions actions = einvoice_row_actions(row.status, perms);
    const DeliveryNote note = row.note.note;
    if (actions.export_button) {
        auto* b = row_button(QStringLiteral("Xuất HĐĐT"), QStringLiteral("einv-exp-btn-%1").arg(row_number),
                             actions.export_highlighted ? "primary" : "outline", cell);
        QObject::connect(b, &QPushButton::clicked, b, [v, id = note.id] {
            // The save dialog runs its own event loop: start it after the click.
            run_after_current_event(v, [v, id] {
                if (v) v->export_einvoice_data({id});
            });
        });
        l->addWidget(b);
    }
    std::vector<MenuEntry> entries;
    if (actions.record && view.hooks.open_einvoice_number_modal)
        entries.push_back(MenuEntry::action(QStringLiteral("Ghi HĐĐT"), [v, id = note.id] {
            run_after_current_event(v, [v, id] {
                if (v) v->mark_einvoice_requested({id});
            });
        }));
    entries.push_back(MenuEntry::action(QStringLiteral("Mở Phiếu xuất (DN)"), [v, note] {
        run_after_current_event(v, [v, note] {
            if (v) v->open_delivery_note_requested(note);
        });
    }));
    entries.push_back(MenuEntry::action(QStringLiteral("Mở Đơn hàng (SO)"), [v, note] {
        run_after_current_event(v, [v, note] {
            if (v) v->open_sales_order_requested(note);
        });
    }));
    if (actions.unlock && view.hooks.open_unlock_einvoice_modal) {
        EinvoiceProfitRow copy = row.figures;
        auto held = std::make_shared<DeliveryNoteWithItems>(row.note);
        entries.push_back(MenuEntry::action(QStringLiteral("Mở khóa HĐĐT"), [v, held, copy] {
            run_after_current_event(v, [v, held, copy] {
                if (!v) return;
                EinvoiceProfitRow r = copy;
                r.note = held.get();
                v->unlock_einvoice_requested(*held, r);
            });
        }));
    }
    if (auto* more = more_actions_menu_button(QStringLiteral("einv-more-%1").arg(row_number), std::move(entries), cell))
        l->addWidget(more);
    return cell;
}

}  // namespace

QWidget* render_profit_vat_tab(FinanceView& view, const FinancePermissions& perms, QWidget* parent) {
    const Theme& theme = current_theme();
    QPointer<FinanceView> v(&view);
    auto* tab = new QWidget(parent);
    tab->setObjectName(QStringLiteral("fin-einv-tab"));
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    const EinvoiceRowsCache& listed = view.einvoice_rows_for_inputs();
    const std::string& from = listed.from;
    const std::string& to = listed.to;
    const std::string& search = listed.search;
    const std::vector<EinvoiceProfitRow>& rows = listed.rows;
    const EinvoiceProfitTotals& totals = listed.totals;
    const bool filtered = einvoice_filters_active(view.einvoice_filter, search, from, to);

    // Key figures over every listed row.
    auto* cards = new QWidget(tab);
    auto* cl = new QHBoxLayout(cards);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(12);
    int card_index = 0;
    for (const EinvoiceKpiCard& c : einvoice_kpi_cards(totals, view.profit_report)) {
        QWidget* card = render_finance_kpi_card(qs(c.label), qs(c.value), qs(c.hint), c.tone, cards);
        card->setProperty("card", card_index++);
        cl->addWidget(card);
    }
    col->addWidget(cards);

    // Toolbar: chips, selection buttons, report export, clear filters.
    auto* bar = new QWidget(tab);
    bar->setObjectName(QStringLiteral("einv-toolbar"));
    auto* bar_rows = new QVBoxLayout(bar);
    bar_rows->setContentsMargins(0, 0, 0, 0);
    bar_rows->setSpacing(8);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    FilterPills chips;
    for (const auto& chip : kEinvoiceFilterChips) chips.emplace_back(chip.code, chip.label);
    top->addWidget(filter_pill_row("einv-filter-chip", chips,
                                   view.einvoice_filter == kEinvoiceAll || view.einvoice_filter == kEinvoiceInvoiced
                                       ? view.einvoice_filter
                                       : kEinvoiceAwaiting,
                                   [v](std::uint8_t code) {
                                       if (v) v->set_einvoice_filter(code);
                                   },
                                   bar));
    top->addStretch(1);
    if (!view.einvoice_selection.empty()) {
        auto* clear_sel = small_button(QStringLiteral("Bỏ chọn (%1)").arg(view.einvoice_selection.size()),
                                       QStringLiteral("einv-clear-sel"), "ghost", bar);
        QObject::connect(clear_sel, &QPushButton::clicked, clear_sel, [v] {
            if (v) v->clear_einvoice_selection();
        });
        top->addWidget(clear_sel);
        if (perms.can_export) {
            auto* batch = small_button(QStringLiteral("Xuất Excel HĐĐT (%1)").arg(view.einvoice_selection.size()),
                                       QStringLiteral("einv-batch-export"), "outline", bar);
            QObject::connect(batch, &QPushButton::clicked, batch, [v] {
                run_after_current_event(v, [v] {
                    if (v)
                        v->export_einvoice_data(
                            std::vector<std::int64_t>(v->einvoice_selection.begin(), v->einvoice_selection.end()));
                });
            });
            top->addWidget(batch);
        }
        const std::vector<std::int64_t> eligible = eligible_selected_dn_ids(view.einvoice_selection, view.delivery_notes);
        if (perms.can_record && !eligible.empty() && view.hooks.open_einvoice_number_modal) {
            auto* mark = small_button(QStringLiteral("Ghi HĐĐT (%1)").arg(eligible.size()),
                                      QStringLiteral("einv-batch-mark"), "primary", bar);
            QObject::connect(mark, &QPushButton::clicked, mark, [v] {
                run_after_current_event(v, [v] {
                    if (v) v->mark_einvoice_requested(eligible_selected_dn_ids(v->einvoice_selection, v->delivery_notes));
                });
            });
            top->addWidget(mark);
        }
    }
    if (perms.can_export) {
        auto* report = small_button(QStringLiteral("Xuất Báo cáo Lãi gộp & HĐĐT (Excel)"),
                                    QStringLiteral("export-profit-einv-excel"), "outline", bar);
        QObject::connect(report, &QPushButton::clicked, report, [v] {
            run_after_current_event(v, [v] {
                if (v) v->export_profit_requested();
            });
        });
        top->addWidget(report);
    }
    if (filtered) {
        auto* clear = small_button(QStringLiteral("Xóa lọc"), QStringLiteral("einv-clear-filters"), "ghost", bar);
        QObject::connect(clear, &QPushButton::clicked, clear, [v] {
            if (v) v->clear_einvoice_filters();
        });
        top->addWidget(clear);
    }
    bar_rows->addLayout(top);
    auto* inputs = new QHBoxLayout();
    inputs->setSpacing(8);
    view.einvoice_search_input->setParent(bar);
    view.einvoice_search_input->setMinimumWidth(220);
    view.einvoice_search_input->show();
    inputs->addWidget(view.einvoice_search_input, 1);
    for (QLineEdit* input : {view.report_from_input, view.report_to_input}) {
        input->setParent(bar);
        input->setFixedWidth(154);
        input->show();
        inputs->addWidget(input);
    }
    bar_rows->addLayout(inputs);
    col->addWidget(bar);

    if (rows.empty()) {
        auto* empty = new QFrame(tab);
        empty->setObjectName(QStringLiteral("einv-empty"));
        auto* el = new QVBoxLayout(empty);
        el->setContentsMargins(24, 32, 24, 32);
        auto* text = plain_label(QStringLiteral("Chưa có phiếu xuất giao (DN) nào khớp điều kiện lọc."), empty);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(theme.muted_foreground.css()));
        el->addWidget(text);
        if (filtered) {
            auto* clear = small_button(QStringLiteral("Xóa lọc"), QStringLiteral("einv-empty-clear-filters"),
                                       "outline", empty);
            QObject::connect(clear, &QPushButton::clicked, clear, [v] {
                if (v) v->clear_einvoice_filters();
            });
            el->addWidget(clear, 0, Qt::AlignHCenter);
        }
        col->addWidget(empty);
        col->addStretch(1);
        return tab;
    }

    // The page.
    const std::size_t size = std::max<std::size_t>(view.einvoice_page.page_size, 1);
    // A chip or a search may have shortened the list under the stored page.
    clamp_page_index(view.einvoice_page.page_index, size, rows.size());
    const auto [first, end] = page_row_range(view.einvoice_page.page_index, size, rows.size());
    const std::span<const EinvoiceProfitRow> page(rows.data() + first, end - first);
    auto* table = new QTableView(tab);
    table->setObjectName(QStringLiteral("einv-table"));
    table->setFont(ui_font(12));
    table->setMinimumWidth(900);
    auto* model = new EinvoiceProfitModel(table);
    model->set_rows(page, view.return_adjust_dn_ids, first);
    table->setModel(model);
    auto* header = table->horizontalHeader();
    header->setMinimumSectionSize(32);
    {
        // Codes, the invoice status, money and buttons are read whole; the customer takes the rest.
        constexpr auto C = ColumnFit::Content;
        const ColumnSet fits = {{"check", "", 32, ColumnAlign::Left, true, ColumnFit::Set},
                                {"note", "", 100, ColumnAlign::Left, false, C},
                                {"customer", "", 120, ColumnAlign::Left, false, ColumnFit::Fill},
                                {"einvoice", "", 144, ColumnAlign::Left, false, C},
                                {"revenue", "", 106, ColumnAlign::Right, false, C},
                                {"cogs", "", 98, ColumnAlign::Right, false, C},
                                {"profit", "", 100, ColumnAlign::Right, false, C},
                                {"actions", "", 124, ColumnAlign::Left, true, C}};
        for (int c = 0; c < EinvoiceProfitModel::kColumnCount; ++c)
            table->setColumnWidth(c, fits[static_cast<std::size_t>(c)].width);
        keep_columns_fitted(table, fits);
    }
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->setWordWrap(true);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);

    // The header box acts on this page only.
    std::vector<std::int64_t> page_ids;
    for (const auto& r : page) page_ids.push_back(r.note->note.id);
    const bool page_all = !page_ids.empty() && std::all_of(page_ids.begin(), page_ids.end(), [&](std::int64_t id) {
        return view.einvoice_selection.contains(id);
    });
    auto* all = new QCheckBox(header->viewport());
    all->setObjectName(QStringLiteral("einv-select-all"));
    all->setChecked(page_all);
    all->setEnabled(!page_ids.empty());
    all->adjustSize();
    all->move(8, std::max(0, (header->sizeHint().height() - all->height()) / 2));
    all->show();
    QObject::connect(all, &QCheckBox::clicked, all, [v, page_ids](bool on) {
        if (v) v->set_einvoice_page_selected(page_ids, on);
    });

    for (std::size_t i = 0; i < page.size(); ++i) {
        const EinvoiceProfitModel::Row& r = model->row(static_cast<int>(i));
        const std::size_t number = first + i;
        auto* check_cell = new QWidget(table);
        auto* ck = new QHBoxLayout(check_cell);
        ck->setContentsMargins(8, 0, 0, 0);
        auto* box = new QCheckBox(check_cell);
        box->setObjectName(QStringLiteral("einv-chk-%1").arg(r.note.note.id));
        box->setChecked(view.einvoice_selection.contains(r.note.note.id));
        QObject::connect(box, &QCheckBox::clicked, box, [v, id = r.note.note.id](bool on) {
            if (v) v->set_einvoice_selected(id, on);
        });
        ck->addWidget(box);
        place_row_widget(table, model->index(static_cast<int>(i), EinvoiceProfitModel::kCheck), check_cell);
        place_row_widget(table, model->index(static_cast<int>(i), EinvoiceProfitModel::kEinvoice),
                              status_cell(r.status, number, table));
        place_row_widget(table, model->index(static_cast<int>(i), EinvoiceProfitModel::kActions),
                              actions_cell(view, r, number, perms, table));
    }
    const int height = header->sizeHint().height() + kRowHeight * static_cast<int>(page.size()) + 4;
    table->setMinimumHeight(std::min(height, kRowHeight * 12));
    col->addWidget(table, 1);

    if (QWidget* pager = finance_list_pager(QStringLiteral("fin-einv"), rows.size(), view.einvoice_page,
                                            [v](std::size_t index, std::size_t page_size) {
                                                if (v) v->set_einvoice_page({index, page_size});
                                            },
                                            tab))
        col->addWidget(pager);
    return tab;
}

// ---------------------------------------------------------------------------
// The tab's triggers on the view

void FinanceView::set_einvoice_filter(EinvoiceListFilter filter) {
    // Only the list changes: nothing is reloaded, the selection stays.
    einvoice_filter = filter;
    einvoice_page.page_index = 0;
    notify();
}

void FinanceView::set_einvoice_page(FinancePager pager) {
    einvoice_page = pager;
    notify();
}

void FinanceView::set_einvoice_selected(std::int64_t dn_id, bool selected) {
    if (selected)
        einvoice_selection.insert(dn_id);
    else
        einvoice_selection.erase(dn_id);
    notify();
}

void FinanceView::set_einvoice_page_selected(const std::vector<std::int64_t>& dn_ids, bool selected) {
    for (const std::int64_t id : dn_ids) {
        if (selected)
            einvoice_selection.insert(id);
        else
            einvoice_selection.erase(id);
    }
    notify();
}

void FinanceView::clear_einvoice_selection() {
    einvoice_selection.clear();
    notify();
}

void FinanceView::clear_einvoice_filters() {
    einvoice_filter = kEinvoiceAll;
    for (QLineEdit* input : {report_from_input, report_to_input, einvoice_search_input}) {
        const QSignalBlocker block(input);  // one report reload for the whole clearing
        input->clear();
    }
    einvoice_page.page_index = 0;
    reload_profit_report();
    notify();
}

void FinanceView::mark_einvoice_requested(const std::vector<std::int64_t>& dn_ids) {
    if (!permissions().can_record || dn_ids.empty()) return;
    if (hooks.open_einvoice_number_modal) hooks.open_einvoice_number_modal(dn_ids);
}

void FinanceView::unlock_einvoice_requested(const DeliveryNoteWithItems& note, const EinvoiceProfitRow& row) {
    if (!permissions().can_unlock_einvoice) return;
    if (hooks.open_unlock_einvoice_modal) hooks.open_unlock_einvoice_modal(note, row);
}

void FinanceView::open_delivery_note_requested(const DeliveryNote& note) {
    app::ShellRoute route = app::ShellRoute::of(app::ShellRoute::Kind::DeliveryNote, trim_text(note.dn_code), note.id);
    route.secondary_id = note.so_id;
    Q_EMIT route_requested(route);
}

void FinanceView::open_sales_order_requested(const DeliveryNote& note) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::SalesOrders, trim_text(note.so_code), note.so_id));
}

}  // namespace zarem::ui::finance
