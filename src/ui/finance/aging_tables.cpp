/*
 * Shows what customers owe and what is owed to suppliers as aging tables, one model for each side.
 * Rows go in through set_rows; each cell then exists as plain text for the model's text role and
 * as an AgingCell of coloured runs, badges, a button and a menu. AgingCellPainter asks the model's
 * render_cell for the runs and lays them out, and its size hint repeats the same arithmetic so
 * that rows come out as tall as paint needs. Buttons and menus are real widgets laid over the
 * actions column by place_aging_actions, and their handlers reach the FinanceView through the
 * event loop.
 */
#include "ui/finance/aging_tables.h"

#include <algorithm>
#include <map>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "models/permissions.h"
#include "ui/common/widget_text.h"
#include "ui/voucher_form/tones.h"
#include "utils/text.h"
#include "ui/common/cell_text.h"
#include "ui/common/row_cells.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::finance {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString digits(std::int64_t v) { return qs(format_thousands_dot(v)); }
// The plain space lets a line break fall before the "đ"; text that may wrap inside a bucket uses
// bound_money instead.
QString money(std::int64_t v) { return digits(v) + QStringLiteral(" đ"); }

// What is owed, or, when the supplier holds money of ours beyond it, his
// credit: "Dư có NCC: 10.268.750 đ".
QString ap_outstanding_text(const SupplierApSummary& s) {
    if (s.credit_balance > 0) return QString::fromUtf8(b2b::kSupplierCreditLabel) + QStringLiteral(": ") + money(s.credit_balance);
    return money(s.outstanding_ap);
}

// Colours of one render, taken from the current theme each time a cell is built, so a theme change
// shows at the next paint without any cache to clear.
struct Palette {
    Hsla foreground;
    Hsla muted;
    Hsla faint;
    Hsla warning;
    Hsla danger;
    Hsla success;
};
Palette palette() {
    const Theme& t = current_theme();
    // Aggregate initialisation: the values must stay in the order of the fields above. The faint
    // colour is the muted one at 0.45 of its alpha and marks zero amounts.
    return {t.foreground, t.muted_foreground, t.muted_foreground.alpha_times(0.45f),
            theme_tone_colors(BadgeTone::Warning).text, theme_tone_colors(BadgeTone::Danger).text,
            theme_tone_colors(BadgeTone::Success).text};
}

// The weight is on QFont's numeric scale, where 400 is normal and 700 bold, because run_font casts
// it straight to QFont::Weight. The pixel size keeps the default of AgingCellRun.
AgingCellRun text_run(QString text, Hsla colour, int weight = 400, bool tabular = false) {
    AgingCellRun r;
    r.text = std::move(text);
    r.colour = colour;
    r.weight = weight;
    r.tabular = tabular;
    return r;
}
// No colour is set: where a run carries a badge tone, the painter takes text, border and
// background from the tone.
AgingCellRun badge_run(const char* text, BadgeTone tone) {
    AgingCellRun r;
    r.text = QString::fromUtf8(text);
    r.badge = tone;
    r.weight = 600;
    r.pixel_size = 11;
    return r;
}

// Right alignment together with tabular figures keeps the digits of the rows under each other.
AgingCell amount_cell(std::int64_t value, Hsla colour, int weight = 400) {
    AgingCell c;
    c.align = ColumnAlign::Right;
    c.runs.push_back(text_run(money(value), colour, weight, true));
    return c;
}

// A figure and its "đ" never part at a line's end.
QString bound_money(std::int64_t v) { return digits(v) + QStringLiteral("\u00A0đ"); }

// The buckets' texts as the cell shows them, one a line.
QString aging_text(std::int64_t b0_30, std::int64_t b31_60, std::int64_t b_over_60) {
    // The youngest bucket appears only while both older ones are empty. With 5.000.000 in it alone
    // the text is "0–30d: 5.000.000 đ"; with 2.000.000 in the middle bucket as well it is just
    // "31-60: 2.000.000". Nothing in any bucket gives an empty text, where the drawn cell shows a
    // dash.
    if (b31_60 <= 0 && b_over_60 <= 0) return b0_30 > 0 ? QStringLiteral("0–30d: %1").arg(bound_money(b0_30)) : QString();
    QStringList lines;
    if (b31_60 > 0) lines << QStringLiteral("31-60: %1").arg(digits(b31_60));
    if (b_over_60 > 0) lines << QStringLiteral(">60: %1").arg(digits(b_over_60));
    return lines.join(QLatin1Char('\n'));
}

// Follows the same choice of buckets as aging_text, so a change to one has to be made in the
// other. The stacked flag is only a permission: the painter puts the runs one above the other when
// they do not fit side by side.
AgingCell aging_cell(std::int64_t b0_30, std::int64_t b31_60, std::int64_t b_over_60, const Palette& p) {
    AgingCell c;
    c.stacked = true;
    if (b31_60 <= 0 && b_over_60 <= 0) {
        if (b0_30 > 0)
            c.runs.push_back(text_run(QStringLiteral("0–30d: %1").arg(bound_money(b0_30)), p.muted, 400, true));
        else
            c.runs.push_back(text_run(QStringLiteral("—"), p.faint));
        return c;
    }
    if (b31_60 > 0) c.runs.push_back(text_run(QStringLiteral("31-60: %1").arg(digits(b31_60)), p.warning, 500, true));
    if (b_over_60 > 0)
        c.runs.push_back(text_run(QStringLiteral(">60: %1").arg(digits(b_over_60)), p.danger, 600, true));
    return c;
}

// Row actions run after the click or the menu has finished: they open
// dialogs and may redraw the tab that owns the button.
std::function<void()> later(const QPointer<FinanceView>& view, std::function<void(FinanceView&)> act) {
    // The returned handler owns copies of the view pointer and the action, and so does the queued
    // call inside it. The button that started it may therefore be deleted before the action runs.
    return [view, act = std::move(act)] {
        if (!view) return;
        // The view is the context object of the queued call, so Qt drops the call if the view is
        // destroyed before the event loop delivers it.
        QMetaObject::invokeMethod(
            view.data(),
            [view, act] {
                if (view) act(*view);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace

// A limit of zero or less means that no limit applies. Owing exactly the limit is not over it:
// with a limit of 50.000.000, a balance of 50.000.000 gives false and 50.000.001 gives true.
bool ar_over_credit_limit(const CustomerCreditSummary& s) {
    return s.credit_limit > 0 && s.outstanding_ar > s.credit_limit;
}

std::string ap_display_name(const SupplierApSummary& s) { return is_blank(s.company_name) ? s.name : s.company_name; }

AgingTableModel::AgingTableModel(ColumnSet columns, FinanceView* view, UserRole role, QObject* parent)
    : ColumnSetModel(std::move(columns), parent), view_(view), role_(role) {}

QVariant AgingTableModel::cell(int row, const TableColumn& column) const {
    const int col = column_of(column.key);
    return cell_text(row, col);
}

// ---------------------------------------------------------------------------
// Receivables

ArAgingTableDelegate::ArAgingTableDelegate(FinanceView* view, UserRole role, QObject* parent)
    : AgingTableModel(ar_aging_columns(), view, role, parent) {}

// The swap sits between begin and end of a model reset because views hold indexes into the old
// rows. aging_table_view places action widgets for the rows held at that moment, so rows set later
// need another place_aging_actions call.
void ArAgingTableDelegate::set_rows(std::vector<ArAgingRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ArAgingTableDelegate::rowCount(const QModelIndex& parent) const {
    // A valid parent would ask for the children of a cell; a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Looks the column up by key rather than by position, so reordering the column set needs no change
// here. The actions column has no text and falls through to the empty result.
QString ArAgingTableDelegate::ar_aging_cell_text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const CustomerCreditSummary& s = rows_[static_cast<std::size_t>(row)].summary;
    const std::string& key = columns()[static_cast<std::size_t>(column)].key;
    if (key == "customer") return qs(s.customer_name);
    if (key == "delivered") return money(s.total_delivered_value);
    if (key == "paid") return money(s.total_paid_ar);
    if (key == "credit") return money(s.total_credit_notes);
    if (key == "outstanding") return money(s.outstanding_ar);
    if (key == "overdue") return money(s.overdue_ar);
    if (key == "aging") return aging_text(s.bucket_0_30, s.bucket_31_60, s.bucket_over_60);
    return {};
}

// Builds the cell from the row on every call. A role without viewing rights, or an index out of
// range, gets an empty cell: the painter then stops after the background and aging_actions_widget
// returns null.
AgingCell ArAgingTableDelegate::render_ar_aging_cell(int row, int column) const {
    const FinancePermissions perms = finance_permissions_for_role(role_);
    if (!perms.can_view || row < 0 || row >= rowCount()) return {};
    if (column < 0 || column >= columnCount()) return {};
    const ArAgingRow& r = rows_[static_cast<std::size_t>(row)];
    const CustomerCreditSummary& s = r.summary;
    const std::string& key = columns()[static_cast<std::size_t>(column)].key;
    const Palette p = palette();
    const bool over_limit = ar_over_credit_limit(s);

    if (key == "customer") {
        AgingCell c;
        // The name has to be the first run, because the painter shortens or wraps the first run
        // and leaves the badges behind it whole. A customer can carry both badges at once.
        c.runs.push_back(text_run(qs(s.customer_name), p.foreground, 600));
        if (over_limit) c.runs.push_back(badge_run("VHM", BadgeTone::Warning));
        if (s.excess_over_orders > 0) c.runs.push_back(badge_run("Dư HT", BadgeTone::Info));
        return c;
    }
    if (key == "delivered") return amount_cell(s.total_delivered_value, s.total_delivered_value > 0 ? p.foreground : p.faint);
    if (key == "paid") return amount_cell(s.total_paid_ar, s.total_paid_ar > 0 ? p.muted : p.faint);
    if (key == "credit") return amount_cell(s.total_credit_notes, s.total_credit_notes > 0 ? p.muted : p.faint);
    if (key == "outstanding") {
        // The balance turns red for overdue money or for a passed limit, even when nothing is
        // overdue yet: a limit of 50.000.000, a balance of 60.000.000 and 0 overdue still give
        // red, in weight 700.
        const Hsla colour = (s.overdue_ar > 0 || over_limit) ? p.danger
                            : s.outstanding_ar > 0          ? p.foreground
                                                            : p.faint;
        return amount_cell(s.outstanding_ar, colour, s.outstanding_ar > 0 ? 700 : 400);
    }
    if (key == "overdue")
        return s.overdue_ar > 0 ? amount_cell(s.overdue_ar, p.danger, 700) : amount_cell(s.overdue_ar, p.faint, 400);
    if (key == "aging") return aging_cell(s.bucket_0_30, s.bucket_31_60, s.bucket_over_60, p);
    // From here on the cell has no runs, only a button and a menu, so nothing is painted
    // underneath the widget that covers it.
    if (key != "actions") return {};

    AgingCell c;
    const QPointer<FinanceView> v = view_;
    const bool has_view = static_cast<bool>(v);
    // The handlers run later, when set_rows may already have replaced the vector. They capture
    // this copy, since the reference into rows_ would dangle by then.
    const ArAgingRow copy = r;
    // Recording a payment needs the right, a living view and an installed hook; if one is missing,
    // the button opens the details instead. The "-pay-" in the id also matters:
    // aging_actions_widget picks the button style by it.
    if (perms.can_record && has_view && v->hooks.open_multi_alloc_voucher_modal) {
        c.button = AgingCellButton{QStringLiteral("ar-tbl-pay-%1").arg(row), QStringLiteral("Thu tiền"),
                                   later(v, [id = s.customer_id](FinanceView& fv) { fv.new_voucher_requested("ar", id); })};
    } else {
        c.button = AgingCellButton{QStringLiteral("ar-tbl-view-%1").arg(row), QStringLiteral("Chi tiết"),
                                   later(v, [copy](FinanceView& fv) {
                                       // The hook is tested when the action runs, so the details
                                       // button can be offered without one and a click then does
                                       // nothing.
                                       if (fv.hooks.open_customer_ar_dialog) fv.hooks.open_customer_ar_dialog(copy.summary);
                                   })};
    }
    c.menu_id = QStringLiteral("ar-more-%1").arg(row);
    c.menu.push_back(MenuEntry::action(QStringLiteral("Chi tiết Công nợ AR"), later(v, [copy](FinanceView& fv) {
        if (fv.hooks.open_customer_ar_dialog) fv.hooks.open_customer_ar_dialog(copy.summary);
    })));
    // The row may come without a customer record. It is tested here because the action
    // dereferences it, and the copy captured for the action is the one that was tested.
    if (perms.can_record && copy.customer && has_view && v->hooks.open_credit_terms_modal)
        c.menu.push_back(MenuEntry::action(QStringLiteral("Sửa hạn mức tín dụng"), later(v, [copy](FinanceView& fv) {
            // The right is asked again from the view itself: the menu was built earlier from the
            // model's own role, and the view's permissions may differ when the entry is chosen.
            if (fv.permissions().can_record && fv.hooks.open_credit_terms_modal)
                fv.hooks.open_credit_terms_modal(*copy.customer);
        })));
    if (perms.can_export && has_view && v->hooks.export_ar_statement_document) {
        // One body serves both formats, PDF listed first; the flag is captured by value, so each
        // entry keeps its own.
        for (const bool pdf : {true, false})
            c.menu.push_back(MenuEntry::action(
                pdf ? QStringLiteral("Đối chiếu CN (PDF)") : QStringLiteral("Đối chiếu CN (Excel)"),
                later(v, [copy, pdf](FinanceView& fv) {
                    if (fv.permissions().can_export && fv.hooks.export_ar_statement_document)
                        fv.hooks.export_ar_statement_document(copy.summary, pdf);
                })));
    }
    c.menu.push_back(MenuEntry::action(QStringLiteral("Mở Hồ sơ KH"), later(v, [copy](FinanceView& fv) {
        Q_EMIT fv.route_requested(
            app::ShellRoute::of(app::ShellRoute::Kind::Customers, copy.summary.customer_name, copy.summary.customer_id));
    })));
    return c;
}

// ---------------------------------------------------------------------------
// Payables

ApAgingTableDelegate::ApAgingTableDelegate(FinanceView* view, UserRole role, QObject* parent)
    : AgingTableModel(ap_aging_columns(), view, role, parent) {}

// Besides storing the rows, marks those whose display name occurs more than once, for
// supplier_text to tell apart. Names are compared trimmed and case-folded: "ABC " and "abc" share
// one key, its count becomes 2 and both rows are marked.
void ApAgingTableDelegate::set_rows(std::vector<SupplierApSummary> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    std::map<QString, int> seen;
    const auto key = [](const SupplierApSummary& s) { return qs(trim_text(ap_display_name(s))).toCaseFolded(); };
    // Counting needs a full pass of its own, since the first row of a name cannot know that
    // another follows. The second pass writes one flag per row in row order, which supplier_text
    // relies on when it indexes by row.
    for (const SupplierApSummary& s : rows_) ++seen[key(s)];
    shared_name_.clear();
    for (const SupplierApSummary& s : rows_) shared_name_.push_back(seen[key(s)] > 1);
    // The reset ends after the flags are rebuilt; a view reading names any earlier would pair new
    // rows with old flags.
    endResetModel();
}

// Returns the plain display name unless set_rows marked it as shared; then one distinguishing
// detail is appended. Both the cell text and the drawn cell use it, so they agree.
QString ApAgingTableDelegate::supplier_text(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    const SupplierApSummary& s = rows_[static_cast<std::size_t>(row)];
    const QString name = qs(ap_display_name(s));
    if (!shared_name_[static_cast<std::size_t>(row)]) return name;
    // Suppliers of one company name: the contact person where it differs,
    // else the account they are paid to, else the record's number.
    const QString contact = qs(trim_text(s.name));
    // When the company name is blank, the display name is already the contact's name. The two then
    // compare equal and the choice moves on: a shared "Lan" without an account becomes "Lan · NCC
    // #42" for supplier 42.
    if (!contact.isEmpty() && contact.toCaseFolded() != qs(trim_text(ap_display_name(s))).toCaseFolded())
        return name + QStringLiteral(" · ") + contact;
    if (!is_blank(s.bank_account_no)) return name + QStringLiteral(" · STK ") + qs(trim_text(s.bank_account_no));
    return name + QStringLiteral(" · NCC #") + QString::number(s.supplier_id);
}

int ApAgingTableDelegate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QString ApAgingTableDelegate::ap_aging_cell_text(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    const SupplierApSummary& s = rows_[static_cast<std::size_t>(row)];
    const std::string& key = columns()[static_cast<std::size_t>(column)].key;
    if (key == "supplier") return supplier_text(row);
    if (key == "received") return money(s.total_received_value);
    if (key == "paid") return money(s.total_paid_ap);
    if (key == "credit") return money(s.total_vendor_credits);
    if (key == "outstanding") return ap_outstanding_text(s);
    if (key == "overdue") return money(s.overdue_ap);
    if (key == "aging") return aging_text(s.bucket_0_30, s.bucket_31_60, s.bucket_over_60);
    return {};
}

// The payables counterpart of render_ar_aging_cell, with the same guards and the same order of
// keys. There is no credit limit on this side, so overdue money alone turns the balance red.
AgingCell ApAgingTableDelegate::render_ap_aging_cell(int row, int column) const {
    const FinancePermissions perms = finance_permissions_for_role(role_);
    if (!perms.can_view || row < 0 || row >= rowCount()) return {};
    if (column < 0 || column >= columnCount()) return {};
    const SupplierApSummary& s = rows_[static_cast<std::size_t>(row)];
    const std::string& key = columns()[static_cast<std::size_t>(column)].key;
    const Palette p = palette();

    if (key == "supplier") {
        AgingCell c;
        c.runs.push_back(text_run(supplier_text(row), p.foreground, 600));
        if (s.open_po_count > 0) {
            // The count is a run without a badge, drawn as small muted text after the name. Its
            // size of 10.5 is rounded to 11 pixels by run_font.
            AgingCellRun count = text_run(QStringLiteral("%1 PO").arg(QString::fromStdString(format_count(s.open_po_count))), p.muted);
            count.pixel_size = 10.5;
            c.runs.push_back(count);
        }
        return c;
    }
    if (key == "received") return amount_cell(s.total_received_value, s.total_received_value > 0 ? p.foreground : p.faint);
    if (key == "paid") return amount_cell(s.total_paid_ap, s.total_paid_ap > 0 ? p.muted : p.faint);
    if (key == "credit") return amount_cell(s.total_vendor_credits, s.total_vendor_credits > 0 ? p.muted : p.faint);
    // Has to stand before the general "outstanding" branch, which matches the same key and would
    // return first.
    if (key == "outstanding" && s.credit_balance > 0) {
        // Nothing owed and money of ours with the supplier: his credit, not a
        // 0 that hides it.
        AgingCell c;
        c.align = ColumnAlign::Right;
        c.runs.push_back(text_run(ap_outstanding_text(s), p.success, 600, true));
        return c;
    }
    if (key == "outstanding") {
        const Hsla colour = s.overdue_ap > 0 ? p.danger : s.outstanding_ap > 0 ? p.foreground : p.faint;
        return amount_cell(s.outstanding_ap, colour, s.outstanding_ap > 0 ? 700 : 400);
    }
    if (key == "overdue")
        return s.overdue_ap > 0 ? amount_cell(s.overdue_ap, p.danger, 700) : amount_cell(s.overdue_ap, p.faint, 400);
    if (key == "aging") return aging_cell(s.bucket_0_30, s.bucket_31_60, s.bucket_over_60, p);
    if (key != "actions") return {};

    AgingCell c;
    const QPointer<FinanceView> v = view_;
    // Copied for the same reason as in the receivables: the actions outlive the reference into
    // rows_.
    const SupplierApSummary copy = s;
    // One handler shared by the fallback button and the first menu entry, so both open the same
    // dialog.
    auto open_detail = later(v, [copy](FinanceView& fv) {
        if (fv.hooks.open_supplier_ap_dialog) fv.hooks.open_supplier_ap_dialog(copy);
    });
    if (perms.can_record && v && v->hooks.open_multi_alloc_voucher_modal)
        c.button = AgingCellButton{QStringLiteral("ap-tbl-pay-%1").arg(row), QStringLiteral("Chi AP"),
                                   later(v, [id = s.supplier_id](FinanceView& fv) { fv.new_voucher_requested("ap", id); })};
    else
        c.button = AgingCellButton{QStringLiteral("ap-tbl-view-%1").arg(row), QStringLiteral("Chi tiết"), open_detail};
    c.menu_id = QStringLiteral("ap-more-%1").arg(row);
    c.menu.push_back(MenuEntry::action(QStringLiteral("Chi tiết AP & Đơn mua PO"), open_detail));
    c.menu.push_back(MenuEntry::action(QStringLiteral("Mở Nhà cung cấp"), later(v, [copy](FinanceView& fv) {
        Q_EMIT fv.route_requested(
            app::ShellRoute::of(app::ShellRoute::Kind::Supplier, ap_display_name(copy), copy.supplier_id));
    })));
    return c;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

constexpr int kCellPadding = 8;
constexpr int kRunGap = 6;
// The least a name keeps beside its counts before it gives way to them.
constexpr int kWrappedNameMinWidth = 72;
constexpr int kBadgePadding = 6;

// Rounds the size to whole pixels, never below 8. Measuring and drawing both take their font from
// here; a different font in one of them would make the widths wrong.
QFont run_font(const AgingCellRun& run) {
    const int px = std::max(8, static_cast<int>(run.pixel_size + 0.5));
    QFont f = run.tabular ? tabular_figures_font(px) : ui_font(px);
    f.setWeight(static_cast<QFont::Weight>(run.weight));
    return f;
}

// The text is passed separately from the run so that a shortened text can be measured with the
// run's font. A badge adds its padding on both sides, 12 pixels in all.
int run_width(const AgingCellRun& run, const QString& text) {
    const QFontMetrics fm(run_font(run));
    return fm.horizontalAdvance(text) + (run.badge ? 2 * kBadgePadding : 0);
}

}  // namespace

// Draws the item background through the style, then tries the layouts in turn: stacked buckets, a
// lone wrapped name, a wrapped name beside its counts, and last a single line with the first run
// shortened if needed. The order matters, as each earlier layout returns once it has drawn.
// sizeHint repeats these conditions and has to change with them.
void AgingCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // With the text removed the style draws just the background and the item's state; the runs
    // would otherwise be painted over the plain text.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const auto* model = qobject_cast<const AgingTableModel*>(index.model());
    if (!model) return;
    const AgingCell cell = model->render_cell(index.row(), index.column());
    // Also protects the code below, which reads the first run and subtracts one from the number of
    // runs.
    if (cell.runs.empty()) return;

    const QRect area = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    std::vector<QString> texts;
    std::vector<int> widths;
    int total = 0;
    for (const AgingCellRun& run : cell.runs) {
        texts.push_back(run.text);
        widths.push_back(run_width(run, run.text));
        total += widths.back();
    }
    // Gaps lie between runs, so there is one fewer than there are runs: widths of 80 and 30 make
    // 80 + 30 + 6 = 116.
    total += kRunGap * static_cast<int>(cell.runs.size() - 1);
    // Buckets that do not fit side by side: one above the other, each whole
    // on its lines, the block centred in the row.
    if (cell.stacked && total > area.width()) {
        // Stacking does not depend on wrapping. The flag decides only whether a single bucket may
        // itself take several lines.
        const bool wrap = opt.features & QStyleOptionViewItem::WrapText;
        std::vector<int> heights;
        int block = 0;
        for (const AgingCellRun& run : cell.runs) {
            heights.push_back(wrap ? wrapped_cell_text_height(run_font(run), run.text, area.width())
                                   : QFontMetrics(run_font(run)).height());
            block += heights.back();
        }
        painter->save();
        painter->setClipRect(option.rect);
        // A block taller than the row starts at the top instead of above it, so the clip cuts its
        // end and the first bucket stays visible.
        int y = area.top() + std::max(0, (area.height() - block) / 2);
        for (std::size_t i = 0; i < cell.runs.size(); ++i) {
            painter->setFont(run_font(cell.runs[i]));
            painter->setPen(cell.runs[i].colour.to_qcolor());
            draw_cell_text(*painter, QRect(area.left(), y, area.width(), heights[i]), Qt::AlignLeft, cell.runs[i].text,
                           wrap);
            y += heights[i];
        }
        painter->restore();
        return;
    }
    // A name alone in its cell goes on over the lines its row has where the list wraps.
    if (cell.runs.size() == 1 && !cell.runs[0].badge && (opt.features & QStyleOptionViewItem::WrapText) &&
        total > area.width()) {
        painter->save();
        painter->setFont(run_font(cell.runs[0]));
        painter->setPen(cell.runs[0].colour.to_qcolor());
        const Qt::Alignment align = cell.align == ColumnAlign::Right    ? Qt::AlignRight
                                    : cell.align == ColumnAlign::Center ? Qt::AlignHCenter
                                                                        : Qt::AlignLeft;
        draw_cell_text(*painter, area, align, cell.runs[0].text, true);
        painter->restore();
        return;
    }
    // A name followed by its counts or badges, where the list wraps: the name
    // goes on to a second line beside them rather than ending in "…" (rows
    // of one supplier's name cut alike could not be told apart).
    if (cell.runs.size() > 1 && !cell.runs[0].badge && (opt.features & QStyleOptionViewItem::WrapText) &&
        total > area.width()) {
        // The width of everything after the name, without the gap in front of it. Widths of 200,
        // 40 and 30 give a total of 282 and a rest of 282 - 200 - 6 = 76. In an area of 180 the
        // name then has 180 - 76 - 6 = 98, enough to wrap; in an area of 150 it has 68, below the
        // minimum of 72, and the single-line layout takes over.
        const int rest = total - widths[0] - kRunGap;
        if (area.width() - rest - kRunGap >= kWrappedNameMinWidth) {
            QRect name_area = area;
            // QRect::right() is the last pixel inside the rectangle, hence the + 1 where the next
            // run starts. With an area from 0 to 179 and a rest of 76, the name ends at 97, the
            // counts start at 104 and finish exactly at 180.
            name_area.setRight(area.right() - rest - kRunGap);
            painter->save();
            painter->setClipRect(option.rect);
            painter->setFont(run_font(cell.runs[0]));
            painter->setPen(cell.runs[0].colour.to_qcolor());
            draw_cell_text(*painter, name_area, Qt::AlignLeft, cell.runs[0].text, true);
            painter->setRenderHint(QPainter::Antialiasing, true);
            int rx = name_area.right() + 1 + kRunGap;
            for (std::size_t i = 1; i < cell.runs.size(); ++i) {
                const AgingCellRun& run = cell.runs[i];
                const QFont font = run_font(run);
                const QFontMetrics fm(font);
                painter->setFont(font);
                if (run.badge) {
                    const ToneColors tone = theme_tone_colors(*run.badge);
                    const int h = fm.height() + 4;
                    // The half-pixel shift puts the one-pixel border on pixel centres, so it is
                    // drawn sharp; taking one off width and height keeps the outline within the
                    // measured run.
                    const QRectF box(rx + 0.5, area.center().y() - h / 2.0 + 0.5, widths[i] - 1, h - 1);
                    QPainterPath path;
                    path.addRoundedRect(box, 5, 5);
                    painter->fillPath(path, tone.background.to_qcolor());
                    painter->setPen(tone.border.to_qcolor());
                    painter->drawPath(path);
                    painter->setPen(tone.text.to_qcolor());
                    painter->drawText(box, Qt::AlignCenter, texts[i]);
                } else {
                    painter->setPen(run.colour.to_qcolor());
                    painter->drawText(QRect(rx, area.top(), widths[i], area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                                      texts[i]);
                }
                rx += widths[i] + kRunGap;
            }
            painter->restore();
            return;
        }
    }
    // A long name gives way to its badges.
    if (total > area.width()) {
        const int excess = total - area.width();
        // The first run alone absorbs the excess. With widths of 200, 40 and 30 in an area of 150,
        // the excess is 132 and 68 pixels remain for the name. A badge loses its padding from that
        // too, because its width includes it. Zero is the floor when the other runs already fill
        // the cell.
        const int keep = std::max(0, widths[0] - excess - (cell.runs[0].badge ? 2 * kBadgePadding : 0));
        texts[0] = QFontMetrics(run_font(cell.runs[0])).elidedText(cell.runs[0].text, Qt::ElideRight, keep);
        total -= widths[0];
        // Measured again because the shortened text can be narrower than the space allowed; the
        // total must follow, or right-aligned and centred cells would be off.
        widths[0] = run_width(cell.runs[0], texts[0]);
        total += widths[0];
    }
    int x = cell.align == ColumnAlign::Right ? area.right() + 1 - total
            : cell.align == ColumnAlign::Center ? area.left() + (area.width() - total) / 2
                                                : area.left();
    // If the runs are still too wide after shortening, they start at the left edge and the clip
    // cuts the end.
    x = std::max(x, area.left());

    painter->save();
    painter->setClipRect(option.rect);
    painter->setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < cell.runs.size(); ++i) {
        const AgingCellRun& run = cell.runs[i];
        const QFont font = run_font(run);
        const QFontMetrics fm(font);
        painter->setFont(font);
        if (run.badge) {
            const ToneColors tone = theme_tone_colors(*run.badge);
            const int h = fm.height() + 4;
            const QRectF box(x + 0.5, area.center().y() - h / 2.0 + 0.5, widths[i] - 1, h - 1);
            QPainterPath path;
            path.addRoundedRect(box, 5, 5);
            painter->fillPath(path, tone.background.to_qcolor());
            painter->setPen(tone.border.to_qcolor());
            painter->drawPath(path);
            painter->setPen(tone.text.to_qcolor());
            painter->drawText(box, Qt::AlignCenter, texts[i]);
        } else {
            painter->setPen(run.colour.to_qcolor());
            painter->drawText(QRect(x, area.top(), widths[i], area.height()), Qt::AlignVCenter | Qt::AlignLeft,
                              texts[i]);
        }
        x += widths[i] + kRunGap;
    }
    painter->restore();
}

// Mirrors the layouts of paint for the cell's current width. Without a width or without wrapping
// it falls back to the one-line size, with a least height of 36.
QSize AgingCellPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize base = QStyledItemDelegate::sizeHint(option, index);
    const auto* model = qobject_cast<const AgingTableModel*>(index.model());
    if (!model) return base;
    const AgingCell cell = model->render_cell(index.row(), index.column());
    int total = 2 * kCellPadding;
    // Adds a gap after every run, the last included, so one gap is taken off again in the
    // comparison below. Runs of 80 and 30 give 16 + 86 + 36 = 138, less 6 is 132: paint's 116 plus
    // the padding on both sides.
    for (const AgingCellRun& run : cell.runs) total += run_width(run, run.text) + kRunGap;
    // Stacked buckets: as tall as their lines at the cell's width, as wide
    // as the widest of them on one line.
    if (cell.stacked && option.rect.width() > 0 && total - kRunGap > option.rect.width() &&
        (option.features & QStyleOptionViewItem::WrapText)) {
        const int width = option.rect.width() - 2 * kCellPadding;
        int height = 0;
        int widest = 0;
        for (const AgingCellRun& run : cell.runs) {
            height += wrapped_cell_text_height(run_font(run), run.text, width);
            widest = std::max(widest, run_width(run, run.text));
        }
        // The 12 pixels are breathing space above and below the lines: two lines of 16 give 32 +
        // 12 = 44, while one gives 28 and is raised to 36.
        return {std::max(base.width(), widest + 2 * kCellPadding), std::max(height + 12, 36)};
    }
    // Wrapped, as tall as paint() lays the name out at the cell's width,
    // beside counts that follow it too: a supplier's name reads whole on
    // its lines as a customer's does.
    if (!cell.runs.empty() && !cell.runs[0].badge && (option.features & QStyleOptionViewItem::WrapText) &&
        option.rect.width() > 0) {
        int rest = 0;
        // Here the gap before each following run is counted as well, so this equals paint's rest
        // plus one gap: 40 and 30 give 46 + 36 = 82, and a cell 196 wide leaves the name 196 - 16
        // - 82 = 98, the same as in paint.
        for (std::size_t i = 1; i < cell.runs.size(); ++i) rest += run_width(cell.runs[i], cell.runs[i].text) + kRunGap;
        const int width = option.rect.width() - 2 * kCellPadding - rest;
        // The same threshold as in paint. A narrower name is shortened on one line there, so the
        // base height is kept; a lone name wraps at any width.
        if (cell.runs.size() == 1 || width >= kWrappedNameMinWidth) {
            const QFont font = run_font(cell.runs[0]);
            base.setHeight(wrapped_cell_text_height(font, cell.runs[0].text, width) + 12);
        }
    }
    return {std::max(base.width(), total), std::max(base.height(), 36)};
}

// Builds the widget for an actions cell, owned by the given parent, or returns null when the cell
// offers neither button nor menu. Callers have to expect the null.
QWidget* aging_actions_widget(const AgingCell& cell, QWidget* parent) {
    if (!cell.button && cell.menu.empty()) return nullptr;
    auto* box = new QWidget(parent);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(3);
    if (cell.button) {
        auto* b = row_button(cell.button->label, cell.button->id,
                             cell.button->id.contains(QStringLiteral("-pay-")) ? "outline" : "ghost", box);
        // The handler is copied into the connection, because the cell is usually a temporary that
        // is gone before the first click.
        QObject::connect(b, &QPushButton::clicked, b, [run = cell.button->on_click] {
            if (run) run();
        });
        l->addWidget(b);
    }
    if (QToolButton* more = more_actions_menu_button(cell.menu_id, cell.menu, box)) l->addWidget(more);
    // The stretch takes the spare width, keeping the buttons together at the left.
    l->addStretch(1);
    return box;
}

// Creates the table and wires model, painter, columns and actions together. The model is
// reparented to the table and is deleted with it, so a caller must not delete it separately or
// share it with a longer-lived view.
QTableView* aging_table_view(AgingTableModel* model, const QString& object_name, QWidget* parent) {
    auto* table = new QTableView(parent);
    table->setObjectName(object_name);
    table->setFont(ui_font(12));
    model->setParent(table);
    table->setModel(model);
    // A view does not take ownership of its delegate, so the table is also given as its parent.
    table->setItemDelegate(new AgingCellPainter(table));
    apply_column_set(table, model->columns());
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(38);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    // Tables start on single lines. The wrapping layouts of the painter come into play once word
    // wrap is switched on for the view, which sets the WrapText feature they test.
    table->setWordWrap(false);
    table->setAlternatingRowColors(true);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Comes last because the widgets are placed at indexes of the attached model and in the
    // columns set up above.
    place_aging_actions(table, model);
    return table;
}

// Builds one widget for each row that offers actions and lays it over the actions cell. The
// handlers keep the row data and rights of this moment, so call it again after the rows change.
void place_aging_actions(QTableView* table, const AgingTableModel* model) {
    const int actions = model->column_of("actions");
    // A column set without actions is valid and simply gets no widgets.
    if (actions < 0) return;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (QWidget* w = aging_actions_widget(model->render_cell(row, actions), table))
            place_row_widget(table, model->index(row, actions), w);
    }
}

}  // namespace zarem::ui::finance
