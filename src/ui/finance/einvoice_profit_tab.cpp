/*
 * Builds the profit and VAT tab and holds the FinanceView methods its controls call. A control
 * calls one of those methods, which changes the filter, page or selection on the view and calls
 * notify(); update_from reads that state and sets the cards, chips, buttons, table and pager from
 * it. The selection lives in the view alone, and the tick boxes only mirror it. Row widgets are
 * made again only when the key of what they show changes. Exports, dialogs and document jumps are
 * put off until the click's event is over, so their handlers hold copies and a guarded pointer to
 * the view.
 */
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
#include "ui/common/flow_layout.h"
#include "ui/common/list_frame.h"
#include "ui/common/list_pager.h"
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
#include "utils/numbers.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString money(std::int64_t v) { return qs(format_thousands_dot(v)) + QStringLiteral(" đ"); }
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Given to the table and used again for its minimum height; the two have to agree.
constexpr int kRowHeight = 58;

}  // namespace

// ---------------------------------------------------------------------------
// The page model

EinvoiceProfitModel::EinvoiceProfitModel(QObject* parent) : QAbstractTableModel(parent), HeaderBreaks(this) {}

// Copies the page into the model, so the rows stay valid when the caller's list is rebuilt. Each
// incoming row must point to a note, as the pointer is dereferenced without a test.
void EinvoiceProfitModel::set_rows(std::span<const EinvoiceProfitRow> page, const std::set<std::int64_t>& adjust_ids,
                                   std::size_t first_row_number) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(page.size());
    for (const auto& r : page) rows_.push_back(Row{*r.note, r, einvoice_row_status(*r.note, adjust_ids)});
    // The copied figures still point to the caller's note. They are turned to the model's own copy
    // only now, when the rows have reached their final place in the vector; an address taken while
    // a row was being pushed would be that of a temporary.
    for (auto& r : rows_) r.figures.note = &r.note;
    first_ = first_row_number;
    endResetModel();
}

int EinvoiceProfitModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so Qt expects zero for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EinvoiceProfitModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant EinvoiceProfitModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        const auto title = [section] {
            switch (section) {
                case kNote: return QStringLiteral("Phiếu xuất (DN)");
                case kCustomer: return QStringLiteral("Khách hàng / SO");
                case kEinvoice: return QStringLiteral("Hóa đơn điện tử");
                case kRevenue: return QStringLiteral("DT / VAT");
                case kCogs: return QStringLiteral("Giá vốn");
                case kProfit: return QStringLiteral("Lãi gộp");
                case kActions: return QStringLiteral("Thao tác");
                // The tick column has no title, as the page lays its select-all box over that
                // header section.
                default: return QString();
            }
        };
        return shown_header(section, title());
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
    // An index kept from a longer page would make at() throw, so it gets an empty value instead.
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
                           QString::fromStdString(format_percent(r.figures.margin_percent, 1));
                default: return {};
            }
        case Qt::ToolTipRole:
            // The cell itself returns no display text, but hovering it still gives the whole badge
            // text.
            if (index.column() == kEinvoice) return qs(r.status.badge);
            return {};
        case Qt::ForegroundRole:
            // A profit of exactly zero takes the Success tone; only a loss is drawn as Danger.
            if (index.column() == kProfit)
                return theme_tone_colors(r.figures.gross_profit >= 0 ? BadgeTone::Success : BadgeTone::Danger)
                    .text.to_qcolor();
            return theme.foreground.to_qcolor();
        case Qt::BackgroundRole:
            if (index.row() % 2 == 1) return theme.muted.alpha_times(theme.dark ? 0.14f : 0.24f).to_qcolor();
            return {};
        case Qt::FontRole:
            // The range test takes revenue, cost and profit as neighbouring columns. A column put
            // between them would get the money font and right alignment too.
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
            // The number counts from zero through the whole list, not the page: with first_ at 50,
            // the page's second row is "einv-profit-row-51".
            return QStringLiteral("einv-profit-row-%1").arg(first_ + static_cast<std::size_t>(index.row()));
        default: return {};
    }
}

// ---------------------------------------------------------------------------
// The tab

namespace {

// Stacks two lines: the status badge, and under it the date of an invoiced note and the adjustment
// badge. The second line is left out when neither applies.
QWidget* status_cell(const EinvoiceRowStatus& s, std::size_t row_number, QWidget* parent) {
    auto* cell = new QWidget(parent);
    auto* l = new QVBoxLayout(cell);
    l->setContentsMargins(4, 2, 0, 2);
    l->setSpacing(2);
    auto* badges = new QHBoxLayout();
    badges->setSpacing(4);
    // A number pasted far longer than any invoice's is cut in the badge and
    // read whole on hover: its column never pushes the money and the
    // actions past the list's edge.
    constexpr int kBadgeTextMost = 160;
    const QString whole = qs(s.badge);
    auto* badge = tone_dot_badge(whole, s.tone, cell);
    badge->setObjectName(QStringLiteral("einv-status-%1").arg(row_number));
    // The label is looked up by object name inside the finished badge; if none is found, the text
    // simply stays uncut.
    if (auto* text = badge->findChild<QLabel*>(QStringLiteral("badge-text"))) {
        // Measured in the font its style sheet gives it.
        text->ensurePolished();
        const QString shown = text->fontMetrics().elidedText(whole, Qt::ElideRight, kBadgeTextMost);
        // elidedText returns its input unchanged when it fits, so a difference means the text was
        // cut and needs the tooltip.
        if (shown != whole) {
            text->setText(shown);
            badge->setToolTip(whole);
        }
    }
    badges->addWidget(badge);
    badges->addStretch(1);
    l->addLayout(badges);
    // "Cần HĐ ĐC giảm" goes beside the invoice's date, under the number:
    // beside the number the cell outgrew the list at 1280 px.
    auto* second = new QHBoxLayout();
    second->setSpacing(2);
    if (s.invoiced) {
        auto* date = plain_label(qs(s.date_line), cell);
        date->setObjectName(QStringLiteral("einv-date-%1").arg(row_number));
        date->setStyleSheet(QStringLiteral("font-size: 10.5px; color: %1;").arg(current_theme().muted_foreground.css()));
        second->addWidget(date);
    }
    if (s.needs_adjustment) {
        auto* adjust = tone_badge_static("Cần HĐ ĐC giảm", BadgeTone::Danger, cell);
        adjust->setObjectName(QStringLiteral("einv-adjust-%1").arg(row_number));
        second->addWidget(adjust);
    }
    if (second->count() > 0) {
        second->addStretch(1);
        l->addLayout(second);
    } else {
        // A layout that was never added to another has no owner, so it has to be deleted here.
        delete second;
    }
    return cell;
}

// Makes the export button and the "more" menu for one row. What they offer follows from the row's
// status and the permissions, worked out once here; update_from makes the cell again when the
// permissions change.
QWidget* actions_cell(FinanceView& view, const EinvoiceProfitModel::Row& row, std::size_t row_number,
                      const FinancePermissions& perms, QWidget* parent) {
    // Becomes null when the view is destroyed. The handlers test it when the postponed call runs,
    // as the view may go away between the click and that moment.
    QPointer<FinanceView> v(&view);
    auto* cell = new QWidget(parent);
    auto* l = new QHBoxLayout(cell);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(4);
    l->addStretch(1);
    const EinvoiceRowActions actions = einvoice_row_actions(row.status, perms);
    // Copied because the menu handlers can run after set_rows has replaced the model's rows.
    const DeliveryNote note = row.note.note;
    if (actions.export_button) {
        auto* b = row_button(QStringLiteral("Xuất HĐĐT"), QStringLiteral("einv-exp-btn-%1").arg(row_number),
                             actions.export_highlighted ? "primary" : "outline", cell);
        QObject::connect(b, &QPushButton::clicked, b, [v, id = note.id] {
            // The save dialog runs its own event loop: start it after the click.
            run_after_current_event(v, [v, id] {
                // A single row goes through the same export as the batch button, as a list of one.
                if (v) v->export_einvoice_data({id});
            });
        });
        l->addWidget(b);
    }
    std::vector<MenuEntry> entries;
    // Without a hook the entry would do nothing, so it is left out. Whether the hook is set is
    // part of Shown, so setting it later brings the entry in.
    if (actions.record && view.hooks.open_einvoice_number_modal)
        entries.push_back(MenuEntry::action(QStringLiteral("Ghi HĐĐT"), [v, id = note.id] {
            run_after_current_event(v, [v, id] {
                if (v) v->mark_einvoice_requested({id});
            });
        }));
    // Both jumps to documents are offered whatever the status or permissions.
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
        // This copy still points to the note inside the model, which may be gone when the entry is
        // chosen. The shared copy below takes its place.
        EinvoiceProfitRow copy = row.figures;
        auto held = std::make_shared<DeliveryNoteWithItems>(row.note);
        entries.push_back(MenuEntry::action(QStringLiteral("Mở khóa HĐĐT"), [v, held, copy] {
            run_after_current_event(v, [v, held, copy] {
                if (!v) return;
                // The captured row is const inside the lambda, so a local one is pointed at the
                // held note. `held` keeps that note alive throughout the unlock call.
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

// The profit/VAT tab: the cards over every listed row, the chips, selection
// and export buttons, search and report range, the page of notes or the
// empty state, and the pager.
class ProfitVatPage : public FinanceTabPage {
public:
    // Creates each control once and connects it; update_from later sets only texts, visibility and
    // rows. The search and date inputs belong to the view and are merely placed here.
    ProfitVatPage(FinanceView& view, QWidget* parent) : FinanceTabPage(QStringLiteral("fin-einv-tab"), parent) {
        QPointer<FinanceView> v(&view);
        std::array<QString, 4> titles;
        // Called with empty figures just for the labels, so titles and values come from the same
        // function and stay in the same order.
        const auto texts = einvoice_kpi_cards({}, {});
        for (std::size_t i = 0; i < titles.size(); ++i) titles[i] = qs(texts[i].label);
        cards_ = add_kpi_cards(titles);
        for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i]->setProperty("card", static_cast<int>(i));

        // Toolbar: chips, selection buttons, report export, clear filters, then
        // the search and the report range.
        filters_ = &add_filter_bar(QStringLiteral("einv-toolbar"));
        QWidget* bar = filters_->host();
        for (std::size_t n = 0; n < kEinvoiceFilterChips.size(); ++n)
            filters_->add_chip(QStringLiteral("einv-filter-chip-%1").arg(n),
                               QString::fromUtf8(kEinvoiceFilterChips[n].label), [v, code = kEinvoiceFilterChips[n].code] {
                                   if (v) v->set_einvoice_filter(code);
                               });
        // This and the next two buttons start without text or name: update_from writes the current
        // count into the text and passes the name to set_present.
        clear_selection_ = small_button(QString(), QString(), "ghost", bar);
        QObject::connect(clear_selection_, &QPushButton::clicked, this, [v] {
            if (v) v->clear_einvoice_selection();
        });
        batch_export_ = small_button(QString(), QString(), "outline", bar);
        QObject::connect(batch_export_, &QPushButton::clicked, this, [v] {
            // The selection is read when the postponed call runs, not at the click.
            run_after_current_event(v, [v] {
                if (v)
                    v->export_einvoice_data(
                        std::vector<std::int64_t>(v->einvoice_selection.begin(), v->einvoice_selection.end()));
            });
        });
        batch_mark_ = small_button(QString(), QString(), "primary", bar);
        QObject::connect(batch_mark_, &QPushButton::clicked, this, [v] {
            run_after_current_event(v, [v] {
                // Only the selected notes that can take an invoice number are passed on, so the
                // list may be shorter than the selection.
                if (v) v->mark_einvoice_requested(eligible_selected_dn_ids(v->einvoice_selection, v->delivery_notes));
            });
        });
        report_ = small_button(QStringLiteral("Xuất Báo cáo Lãi gộp & HĐĐT (Excel)"), QString(), "outline", bar);
        QObject::connect(report_, &QPushButton::clicked, this, [v] {
            run_after_current_event(v, [v] {
                if (v) v->export_profit_requested();
            });
        });
        clear_ = small_button(QStringLiteral("Xóa lọc"), QString(), "ghost", bar);
        // Comes with the first key of a search or a date: its room is kept from the first frame.
        keep_room_when_hidden(clear_);
        QObject::connect(clear_, &QPushButton::clicked, this, [v] {
            if (v) v->clear_einvoice_filters();
        });
        // Hidden before they join the line, so that none appears until update_from has decided
        // which apply.
        for (QPushButton* b : {clear_selection_, batch_export_, batch_mark_, report_, clear_}) {
            b->hide();
            filter_line()->addWidget(b);
        }
        QHBoxLayout* inputs = add_filter_line();
        place_input(inputs, view.einvoice_search_input, 220, false);
        for (QLineEdit* input : {view.report_from_input, view.report_to_input}) place_input(inputs, input, 154, true);

        model_ = new EinvoiceProfitModel(this);
        table_ = add_table(QStringLiteral("einv-table"), model_, 900, kRowHeight);
        auto* header = table_->horizontalHeader();
        // Lets the tick column shrink to its 32 px; a larger minimum from the style would widen
        // it.
        header->setMinimumSectionSize(32);
        {
            // Codes, the invoice status, money and buttons are read whole; the customer takes the rest.
            constexpr auto C = ColumnFit::Content;
            // The entries have to follow the model's column order, one for each column, because
            // the loop below reads them by column index.
            const ColumnSet fits = {{"check", "", 32, ColumnAlign::Left, true, ColumnFit::Set},
                                    {"note", "", 100, ColumnAlign::Left, false, C},
                                    {"customer", "", 120, ColumnAlign::Left, false, ColumnFit::Fill},
                                    {"einvoice", "", 144, ColumnAlign::Left, false, C},
                                    {"revenue", "", 106, ColumnAlign::Right, false, C},
                                    {"cogs", "", 98, ColumnAlign::Right, false, C},
                                    {"profit", "", 100, ColumnAlign::Right, false, C},
                                    {"actions", "", 124, ColumnAlign::Left, true, C}};
            for (int c = 0; c < EinvoiceProfitModel::kColumnCount; ++c)
                table_->setColumnWidth(c, fits[static_cast<std::size_t>(c)].width);
            keep_columns_fitted(table_, fits);
        }
        // The header box acts on the page shown.
        select_all_ = new QCheckBox(header->viewport());
        select_all_->setObjectName(QStringLiteral("einv-select-all"));
        select_all_->adjustSize();
        // Uses clicked, which setChecked does not emit. With toggled, each refresh of the box in
        // update_from would write back to the selection and notify again.
        QObject::connect(select_all_, &QCheckBox::clicked, this, [this, v](bool on) {
            if (v) v->set_einvoice_page_selected(page_ids_, on);
        });

        empty_ = add_empty_state(QStringLiteral("einv-empty"),
                                 QStringLiteral("Chưa có phiếu xuất giao (DN) nào khớp điều kiện lọc."));
        // Relies on the empty state having a vertical layout; the cast is not checked.
        auto* el = static_cast<QVBoxLayout*>(empty_->layout());
        empty_clear_ = small_button(QStringLiteral("Xóa lọc"), QString(), "outline", empty_);
        keep_room_when_hidden(empty_clear_);
        QObject::connect(empty_clear_, &QPushButton::clicked, this, [v] {
            if (v) v->clear_einvoice_filters();
        });
        el->addWidget(empty_clear_, 0, Qt::AlignHCenter);
        el->addStretch(1);

        frame_.add_pager(
            QStringLiteral("fin-einv"),
            [v](std::size_t index, std::size_t page_size) {
                if (v) v->set_einvoice_page({index, page_size});
            },
            ListPagerLook::Compact);
    }

    // Brings the whole page in line with the view and can be called after any change. Cards, chips
    // and buttons are set first because they apply to an empty list too; the table part is reached
    // only when there are rows.
    void update_from(FinanceView& view, const FinancePermissions& perms) override {
        // The rows come together with the search text and dates they were made for. Using these
        // rather than the input fields keeps `filtered` and the Shown key in step with the rows.
        const EinvoiceRowsCache& listed = view.einvoice_rows_for_inputs();
        const std::vector<EinvoiceProfitRow>& rows = listed.rows;
        const bool filtered = einvoice_filters_active(view.einvoice_filter, listed.search, listed.from, listed.to);

        const auto texts = einvoice_kpi_cards(listed.totals, view.profit_report);
        for (std::size_t i = 0; i < cards_.size(); ++i)
            update_finance_kpi_card(cards_[i], qs(texts[i].value), qs(texts[i].hint), texts[i].tone);

        // There is no chip for each filter value: whatever is neither "all" nor "invoiced" lights
        // the awaiting chip.
        const EinvoiceListFilter chip = view.einvoice_filter == kEinvoiceAll || view.einvoice_filter == kEinvoiceInvoiced
                                            ? view.einvoice_filter
                                            : kEinvoiceAwaiting;
        for (std::size_t n = 0; n < kEinvoiceFilterChips.size(); ++n)
            if (kEinvoiceFilterChips[n].code == chip) select_chip(*filters_, n);

        const std::size_t selected = view.einvoice_selection.size();
        const bool any = selected > 0;
        clear_selection_->setText(QStringLiteral("Bỏ chọn (%1)").arg(selected));
        ListFrame::set_present(clear_selection_, QStringLiteral("einv-clear-sel"), any);
        batch_export_->setText(QStringLiteral("Xuất Excel HĐĐT (%1)").arg(selected));
        ListFrame::set_present(batch_export_, QStringLiteral("einv-batch-export"), any && perms.can_export);
        // Counted apart from the selection: with five notes ticked and three eligible, the export
        // button shows (5) and the mark button (3).
        const std::size_t eligible =
            any ? eligible_selected_dn_ids(view.einvoice_selection, view.delivery_notes).size() : 0;
        batch_mark_->setText(QStringLiteral("Ghi HĐĐT (%1)").arg(eligible));
        // The button needs a selection, the permission, at least one eligible note and a dialog to
        // open; with any of them missing the click would lead nowhere.
        ListFrame::set_present(batch_mark_, QStringLiteral("einv-batch-mark"),
                               any && perms.can_record && eligible > 0 && view.hooks.open_einvoice_number_modal);
        ListFrame::set_present(report_, QStringLiteral("export-profit-einv-excel"), perms.can_export);
        ListFrame::set_present(clear_, QStringLiteral("einv-clear-filters"), filtered);

        if (rows.empty()) {
            // Offered only when there is a filter to clear; without one, the list is empty for
            // want of notes.
            ListFrame::set_present(empty_clear_, QStringLiteral("einv-empty-clear-filters"), filtered);
            // Drops the height asked for by the former rows.
            table_->setMinimumHeight(0);
            shown_.reset();  // the rows are laid out again when they come back
            frame_.show(empty_);
            frame_.pager()->hide();
            return;
        }

        // A stored page size of zero is raised to one before the page bounds are worked out from
        // it.
        const std::size_t size = std::max<std::size_t>(view.einvoice_page.page_size, 1);
        // A chip or a search may have shortened the list under the stored page.
        clamp_page_index(view.einvoice_page.page_index, size, rows.size());
        // Both are offsets into the whole list, with `end` left out: 40 and 45 give a page of five
        // rows, numbered from 40.
        const auto [first, end] = page_row_range(view.einvoice_page.page_index, size, rows.size());
        const std::span<const EinvoiceProfitRow> page(rows.data() + first, end - first);
        // The rows and their widgets are made again only when the page shows
        // other notes or other actions; a tick only updates the boxes.
        const Shown shown{listed.data_version, listed.filter, listed.from, listed.to, listed.search,
                          first, end, perms,
                          static_cast<bool>(view.hooks.open_einvoice_number_modal),
                          static_cast<bool>(view.hooks.open_unlock_einvoice_modal)};
        // An empty shown_ compares unequal to any key, so the first call and the return from an
        // empty list both lay the rows out.
        if (shown != shown_) {
            shown_ = shown;
            model_->set_rows(page, view.return_adjust_dn_ids, first);
            // Both lists are refilled together, one entry per row, so index i means the same note
            // in each.
            page_ids_.clear();
            boxes_.clear();
            for (std::size_t i = 0; i < page.size(); ++i) {
                const EinvoiceProfitModel::Row& r = model_->row(static_cast<int>(i));
                // Status and action widgets are named by list position, the tick box by the note's
                // id.
                const std::size_t number = first + i;
                const std::int64_t id = r.note.note.id;
                page_ids_.push_back(id);
                auto* check_cell = new QWidget(table_);
                auto* ck = new QHBoxLayout(check_cell);
                ck->setContentsMargins(8, 0, 0, 0);
                auto* box = new QCheckBox(check_cell);
                box->setObjectName(QStringLiteral("einv-chk-%1").arg(id));
                QPointer<FinanceView> v(&view);
                QObject::connect(box, &QCheckBox::clicked, this, [v, id](bool on) {
                    if (v) v->set_einvoice_selected(id, on);
                });
                ck->addWidget(box);
                boxes_.emplace_back(box);
                place_row_widget(table_, model_->index(static_cast<int>(i), EinvoiceProfitModel::kCheck), check_cell);
                place_row_widget(table_, model_->index(static_cast<int>(i), EinvoiceProfitModel::kEinvoice),
                                 status_cell(r.status, number, table_));
                place_row_widget(table_, model_->index(static_cast<int>(i), EinvoiceProfitModel::kActions),
                                 actions_cell(view, r, number, perms, table_));
            }
            // Header, rows and a margin of 4 px: three rows ask for the header plus 178. The cap
            // is 12 × 58 = 696 px, so a longer page does not raise the minimum further.
            const int height =
                table_->horizontalHeader()->sizeHint().height() + kRowHeight * static_cast<int>(page.size()) + 4;
            table_->setMinimumHeight(std::min(height, kRowHeight * 12));
        }
        // Runs on each refresh, rebuilt or not, because the selection is not part of the key. The
        // ids are read by the box's index; a box already destroyed is skipped.
        for (std::size_t i = 0; i < boxes_.size(); ++i)
            if (boxes_[i]) boxes_[i]->setChecked(view.einvoice_selection.contains(page_ids_[i]));
        // all_of is true for an empty range, so without the first test a page with no rows would
        // show as fully ticked.
        const bool page_all = !page_ids_.empty() && std::all_of(page_ids_.begin(), page_ids_.end(), [&](std::int64_t id) {
            return view.einvoice_selection.contains(id);
        });
        select_all_->setChecked(page_all);
        select_all_->setEnabled(!page_ids_.empty());
        auto* header = table_->horizontalHeader();
        // Centres the box in the header, clamped at the top edge: a header of 30 px and a box of
        // 16 give y = 7. The 8 px on the left equals the margin of the row boxes, so they line up.
        select_all_->move(8, std::max(0, (header->sizeHint().height() - select_all_->height()) / 2));
        select_all_->show();
        frame_.show(table_);
        render_finance_pager(frame_.pager(), rows.size(), view.einvoice_page);
    }

private:
    // The key of what the row widgets were built from. Anything else that comes to affect a row's
    // content or actions has to be added here, or old widgets stay on screen. The selection is
    // left out on purpose of speed: a tick must not rebuild the page.
    struct Shown {
        std::uint64_t version = 0;
        EinvoiceListFilter filter{};
        std::string from, to, search;
        std::size_t first = 0;
        std::size_t end = 0;
        FinancePermissions perms;
        bool can_mark = false;
        bool can_unlock = false;
        bool operator==(const Shown&) const = default;
    };

    ListFrame* filters_ = nullptr;
    std::array<QWidget*, 4> cards_{};
    QPushButton* clear_selection_ = nullptr;
    QPushButton* batch_export_ = nullptr;
    QPushButton* batch_mark_ = nullptr;
    QPushButton* report_ = nullptr;
    QPushButton* clear_ = nullptr;
    QTableView* table_ = nullptr;
    EinvoiceProfitModel* model_ = nullptr;
    QCheckBox* select_all_ = nullptr;
    QFrame* empty_ = nullptr;
    QPushButton* empty_clear_ = nullptr;
    std::vector<std::int64_t> page_ids_;
    // Runs parallel to page_ids_. The pointers are guarded because the boxes are children of cell
    // widgets placed in the table and can be deleted with them.
    std::vector<QPointer<QCheckBox>> boxes_;
    // Empty before the first layout and while the list has no rows.
    std::optional<Shown> shown_;
};

}  // namespace

FinanceTabPage* make_profit_vat_page(FinanceView& view, QWidget* parent) { return new ProfitVatPage(view, parent); }

// ---------------------------------------------------------------------------
// The tab's triggers on the view

void FinanceView::set_einvoice_filter(EinvoiceListFilter filter) {
    // Only the list changes: nothing is reloaded, the selection stays.
    einvoice_filter = filter;
    // The old page number belonged to another list, so the new one starts at its first page.
    einvoice_page.page_index = 0;
    notify();
}

// Stored as given; update_from clamps the index to the rows that are there.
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

// Touches only the ids passed in, so ticks on other pages survive. It notifies once after the loop
// rather than once per note.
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

// Resets the chip, search and dates, but keeps the selection and the page size.
void FinanceView::clear_einvoice_filters() {
    einvoice_filter = kEinvoiceAll;
    for (QLineEdit* input : {report_from_input, report_to_input, einvoice_search_input}) {
        const QSignalBlocker block(input);  // one report reload for the whole clearing
        input->clear();
    }
    einvoice_page.page_index = 0;
    // The blocked inputs sent no change signal, so the report has to be reloaded here, after the
    // dates are empty.
    reload_profit_report();
    notify();
}

// The permission is tested again at this point because the call arrives after the click. The
// eligible list can also turn out empty by then, and the dialog is not opened for no notes.
void FinanceView::mark_einvoice_requested(const std::vector<std::int64_t>& dn_ids) {
    if (!permissions().can_record || dn_ids.empty()) return;
    if (hooks.open_einvoice_number_modal) hooks.open_einvoice_number_modal(dn_ids);
}

// Passes both references straight to the hook. The row menu calls it with a row whose note pointer
// refers to the same held copy as `note`.
void FinanceView::unlock_einvoice_requested(const DeliveryNoteWithItems& note, const EinvoiceProfitRow& row) {
    if (!permissions().can_unlock_einvoice) return;
    if (hooks.open_unlock_einvoice_modal) hooks.open_unlock_einvoice_modal(note, row);
}

// Asks the shell, by signal, to open the note by trimmed code and id; the id of its sales order
// travels along as the secondary id.
void FinanceView::open_delivery_note_requested(const DeliveryNote& note) {
    app::ShellRoute route = app::ShellRoute::of(app::ShellRoute::Kind::DeliveryNote, trim_text(note.dn_code), note.id);
    route.secondary_id = note.so_id;
    Q_EMIT route_requested(route);
}

// Takes the order's code and id from the delivery note, so the order itself need not be loaded.
void FinanceView::open_sales_order_requested(const DeliveryNote& note) {
    Q_EMIT route_requested(app::ShellRoute::of(app::ShellRoute::Kind::SalesOrders, trim_text(note.so_code), note.so_id));
}

}  // namespace zarem::ui::finance
