/*
 * Serves one page of stock items, ledger movements, delivery notes or return tickets to a Qt table
 * view. Rows come in through set_rows, which swaps them inside a model reset. From then on data()
 * answers colours, fonts and tooltips and passes the remaining roles to ColumnSetModel, while
 * cell() builds the text to draw and falls back on the plain text functions where nothing needs
 * decorating. The role decides the stock and ledger columns and whether costs are readable. Two
 * free functions turn a delivery note into its badge and its row actions, which the view uses when
 * it places widgets over the page.
 */
#include "ui/inventory/inventory_tables.h"

#include <QBrush>
#include <QFont>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/common/theme.h"
#include "ui/inventory/ledger_rules.h"
#include "ui/inventory/rma_codes.h"
#include "ui/inventory/rma_table.h"
#include "ui/voucher_form/tones.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::inventory {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// Blankness is judged after trimming and the trimmed text is what is shown: " A1 " gives "A1", and
// three spaces give the dash.
QString dash_if_blank(const std::string& s) {
    const std::string t = trim_text(s);
    return t.empty() ? QStringLiteral("—") : q(t);
}
QVariant tone_text(BadgeTone tone) { return theme_tone_colors(tone).text.to_qcolor(); }
QVariant muted() { return current_theme().muted_foreground.to_qcolor(); }
// Qt expects a whole QFont for the font role, so the size has to be set here together with the
// weight. The numbers are QFont::Weight values: 400 is normal, 500 medium, 600 demi-bold.
QVariant weight(int w) {
    QFont f = ui_font(13);
    f.setWeight(static_cast<QFont::Weight>(w));
    return f;
}
// Dots group the thousands, so 1250000 becomes "1.250.000 đ".
std::string money(std::int64_t v) { return format_thousands_dot(v) + " đ"; }

// Gives null for a column outside the set, including the -1 of an invalid index, so data() may
// call it before testing the index. The pointer refers into the set and must not be kept across
// set_columns.
const TableColumn* column_at(const ColumnSet& cols, int i) {
    return i >= 0 && i < static_cast<int>(cols.size()) ? &cols[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stock

InventoryStockDelegate::InventoryStockDelegate(UserRole role, QObject* parent)
    : ColumnSetModel(stock_columns(role), parent), role_(role) {}

// Changes the columns but keeps the rows. The view has to apply the new column set to its table
// and feed the rows again afterwards, as set_inventory_view_role does.
void InventoryStockDelegate::set_role(UserRole role) {
    role_ = role;
    set_columns(stock_columns(role));
}

// The reset makes the attached view forget its indexes and drop the widgets set on them, so row
// buttons have to be placed again after each call.
void InventoryStockDelegate::set_rows(std::vector<CatalogItem> rows, IncomingQtyMap incoming) {
    beginResetModel();
    rows_ = std::move(rows);
    incoming_ = std::move(incoming);
    endResetModel();
}

// A flat table: a valid parent has no children, which is why it reports zero rows.
int InventoryStockDelegate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Two kinds of nothing are kept apart: nullopt means the row is out of range or the role's columns
// lack the key, while an empty string means the column exists but has no text, as with a button
// column. Blank values stay blank here; the dash is added in cell().
std::optional<std::string> InventoryStockDelegate::stock_cell_text(std::size_t row, const std::string& key) const {
    if (row >= rows_.size() || column_of(key) < 0) return std::nullopt;
    const CatalogItem& it = rows_[row];
    if (key == "sku") return it.sku;
    if (key == "name") return it.name;
    if (key == "unit") return it.unit;
    if (key == "bin_location") return it.bin_location;
    if (key == "on_hand") return format_quantity(it.stock_qty);
    if (key == "reserved") return format_quantity(it.reserved_qty);
    if (key == "available") return format_quantity(available_qty(it));
    // The cost is withheld by permission here as well as in cell(), so a copied cell gives no more
    // than the drawn one.
    if (key == "cost_price")
        return inventory_permissions_for_role(role_).can_view_stock_costs ? money(it.cost_price) : std::string();
    return std::string();
}

// Handles the columns whose drawn text differs from the plain text, then lets stock_cell_text
// answer for the rest, such as on_hand and reserved.
QVariant InventoryStockDelegate::cell(int row, const TableColumn& c) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const CatalogItem& it = rows_[static_cast<std::size_t>(row)];
    const std::string& k = c.key;
    if (k == "sku") return dash_if_blank(it.sku);
    if (k == "bin_location") return dash_if_blank(it.bin_location);
    if (k == "unit") return dash_if_blank(it.unit);
    // The category goes on a second line under the name, so the table needs rows that can wrap.
    // Without a category the name stands alone.
    if (k == "name") {
        const std::string cat = trim_text(it.category);
        return cat.empty() ? q(it.name) : q(it.name) + QStringLiteral("\n") + q(cat);
    }
    if (k == "available") {
        std::string text = format_quantity(available_qty(it));
        // Stock on its way is appended to the available figure: 12 available with 5 incoming reads
        // "12 +5". Items missing from the map, or with an amount within the epsilon, show the
        // plain figure.
        if (auto in = incoming_.find(it.id); in != incoming_.end() && in->second > kQtyEpsilon)
            text += " +" + format_quantity(in->second);
        return q(text);
    }
    if (k == "cost_price") {
        if (!inventory_permissions_for_role(role_).can_view_stock_costs) return QString();
        // A cost under 1 counts as not set and shows a dash. The foreground branch of data() tests
        // the same limit to mute it, so the two must change together.
        return it.cost_price < 1 ? QStringLiteral("—") : q(money(it.cost_price));
    }
    if (auto t = stock_cell_text(static_cast<std::size_t>(row), k)) return q(*t);
    return {};
}

// Answers the foreground and font roles per column and leaves everything else to the base model.
// An index outside the rows or columns also goes to the base, so the row lookup below stays in
// range.
QVariant InventoryStockDelegate::data(const QModelIndex& index, int role) const {
    const TableColumn* c = column_at(columns(), index.column());
    if (!index.isValid() || !c || index.row() >= static_cast<int>(rows_.size())) return ColumnSetModel::data(index, role);
    const CatalogItem& it = rows_[static_cast<std::size_t>(index.row())];
    const StockHealth health = stock_health(it);
    const std::string& k = c->key;
    if (role == Qt::ForegroundRole) {
        // Mirrors the cells that cell() draws as a dash. It comes before the health colours and
        // returns at once, so a placeholder is muted whatever the state of the stock.
        if ((k == "sku" && trim_text(it.sku).empty()) || (k == "bin_location" && trim_text(it.bin_location).empty()) ||
            (k == "unit" && trim_text(it.unit).empty()) || (k == "cost_price" && it.cost_price < 1))
            return muted();
        if (k == "reserved" && !(it.reserved_qty > kQtyEpsilon)) return muted();
        // On-hand is coloured just for trouble: red when out, amber when low, the default colour
        // otherwise. The available column, by contrast, always has a tone and turns green when the
        // health is Ok.
        if (k == "on_hand" && health != StockHealth::Ok)
            return tone_text(health == StockHealth::Out ? BadgeTone::Danger : BadgeTone::Warning);
        if (k == "available")
            return tone_text(health == StockHealth::Out  ? BadgeTone::Danger
                             : health == StockHealth::Low ? BadgeTone::Warning
                                                          : BadgeTone::Success);
        return {};
    }
    if (role == Qt::FontRole) {
        if (k == "sku" || k == "name") return weight(500);
        if (k == "on_hand" || k == "available") return weight(600);
        // A reservation that counts is set at 600 and a zero one at 400, matching the muted colour
        // that a zero gets above.
        if (k == "reserved") return weight(it.reserved_qty > kQtyEpsilon ? 600 : 400);
        return {};
    }
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------
// Ledger

InventoryLedgerDelegate::InventoryLedgerDelegate(UserRole role, QObject* parent)
    : ColumnSetModel(inventory_ledger_columns(role), parent), role_(role) {}

void InventoryLedgerDelegate::set_role(UserRole role) {
    role_ = role;
    set_columns(inventory_ledger_columns(role));
}

void InventoryLedgerDelegate::set_rows(std::vector<db::InventoryMovement> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int InventoryLedgerDelegate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Gives undecorated values: the delta has no plus sign, the note comes without its author and
// blanks stay empty. As in the stock model, nullopt means no such cell and an empty string means
// no text.
std::optional<std::string> InventoryLedgerDelegate::ledger_cell_text(std::size_t row, const std::string& k) const {
    if (row >= rows_.size() || column_of(k) < 0) return std::nullopt;
    const db::InventoryMovement& m = rows_[row];
    if (k == "time") return format_inventory_date_display(m.created_at);
    if (k == "type") return std::string(movement_kind_label(m.movement_type));
    if (k == "sku") return m.sku;
    if (k == "item_name") return m.item_name;
    if (k == "delta") return format_quantity(m.qty_delta);
    if (k == "after") return format_quantity(m.stock_after);
    if (k == "unit_cost")
        return inventory_permissions_for_role(role_).can_view_ledger_costs ? money(m.unit_cost) : std::string();
    if (k == "reference") return m.reference_code;
    if (k == "note") return m.note;
    return std::string();
}

QVariant InventoryLedgerDelegate::cell(int row, const TableColumn& c) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const db::InventoryMovement& m = rows_[static_cast<std::size_t>(row)];
    const std::string& k = c.key;
    if (k == "type") return QString();  // the badge over the cell draws it
    if (k == "sku") return dash_if_blank(m.sku);
    // The plus is added by hand for a real increase, so 5 reads "+5". A zero, or a change within
    // the epsilon, gets no sign.
    if (k == "delta") return q((m.qty_delta > kQtyEpsilon ? "+" : "") + format_quantity(m.qty_delta));
    if (k == "unit_cost") {
        if (!inventory_permissions_for_role(role_).can_view_ledger_costs) return QString();
        return m.unit_cost < 1 ? QStringLiteral("—") : q(money(m.unit_cost));
    }
    if (k == "reference") return dash_if_blank(m.reference_code);
    // Note and author share the column. With both, they are joined by a middle dot; with one, that
    // one stands alone; with neither, the dash is shown.
    if (k == "note") {
        const std::string note = trim_text(m.note);
        const std::string actor = trim_text(m.actor_email);
        if (!note.empty() && !actor.empty()) return q(note + " · " + actor);
        if (note.empty() && actor.empty()) return QStringLiteral("—");
        return q(note.empty() ? actor : note);
    }
    if (auto t = ledger_cell_text(static_cast<std::size_t>(row), k)) return q(*t);
    return {};
}

QVariant InventoryLedgerDelegate::data(const QModelIndex& index, int role) const {
    const TableColumn* c = column_at(columns(), index.column());
    if (!index.isValid() || !c || index.row() >= static_cast<int>(rows_.size())) return ColumnSetModel::data(index, role);
    const db::InventoryMovement& m = rows_[static_cast<std::size_t>(index.row())];
    const std::string& k = c->key;
    if (role == Qt::ForegroundRole) {
        // A change within the epsilon of zero keeps the default colour, so rounding noise in the
        // quantity is not painted as a gain or a loss.
        if (k == "delta") {
            if (m.qty_delta > kQtyEpsilon) return tone_text(BadgeTone::Success);
            if (m.qty_delta < -kQtyEpsilon) return tone_text(BadgeTone::Danger);
            return {};
        }
        if (k == "type") return tone_text(movement_kind_badge(m).tone);
        // These conditions repeat the ones under which cell() draws a dash. Note that the note
        // column is blank only when the author is missing too.
        const bool blank = (k == "sku" && trim_text(m.sku).empty()) ||
                           (k == "reference" && trim_text(m.reference_code).empty()) ||
                           (k == "unit_cost" && m.unit_cost < 1) ||
                           (k == "note" && trim_text(m.note).empty() && trim_text(m.actor_email).empty());
        return blank ? muted() : QVariant();
    }
    // The type cell has empty display text because of its badge, so the tooltip has to take its
    // words from the badge.
    if (role == Qt::ToolTipRole && k == "type") return q(movement_kind_badge(m).text);
    // Notes, names and documents run longer than their columns; the whole
    // text shows on hover. A dash for nothing needs no tooltip.
    if (role == Qt::ToolTipRole && (k == "note" || k == "item_name" || k == "reference")) {
        // Reusing cell() makes the tooltip match the drawn text, including the author joined to a
        // note.
        const QString text = cell(index.row(), *c).toString();
        return text == QStringLiteral("—") ? QVariant() : QVariant(text);
    }
    if (role == Qt::FontRole) {
        if (k == "sku" || k == "item_name" || k == "reference") return weight(500);
        if (k == "delta" || k == "after" || k == "type") return weight(600);
        return {};
    }
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------
// Delivery notes

std::pair<std::string, BadgeTone> dn_status_badge(const DeliveryNote& n) {
    // The order decides: cancelled comes first, then pending, then invoiced. A cancelled note that
    // carries an invoice therefore still reads as cancelled. A status that matches none of these
    // falls through to the shipped label, with the tone of its own status.
    if (equals_ignore_ascii_case(n.status, "cancelled")) return {"Đã hủy", dn_status_tone("cancelled")};
    if (equals_ignore_ascii_case(n.status, "pending_dispatch"))
        return {"Chờ xác nhận", dn_status_tone("pending_dispatch")};
    if (delivery_note_is_invoiced(n)) return {"Đã xuất HĐĐT", dn_status_tone("invoiced")};
    return {"Đã xuất kho", dn_status_tone(n.status)};
}

// The menu texts double as keys: place_dn_actions in the view compares them literally to choose
// the handler, so a reworded label has to change there too. A cancelled note ends up with the
// sales order entry alone, while a pending, uninvoiced one seen by a dispatcher gets details, two
// picking documents, the sales order and the cancel entry.
DnRowActions dn_row_actions(const DeliveryNote& n, UserRole role) {
    const auto perms = inventory_permissions_for_role(role);
    const bool cancelled = equals_ignore_ascii_case(n.status, "cancelled");
    const bool pending = equals_ignore_ascii_case(n.status, "pending_dispatch");
    const bool invoiced = delivery_note_is_invoiced(n);
    DnRowActions a;
    a.confirm = pending && perms.can_dispatch;
    // When the main button confirms the dispatch it can no longer open the note, so viewing moves
    // into the menu.
    if (a.confirm) a.menu.emplace_back("Xem chi tiết DN");
    if (!cancelled) {
        a.menu.emplace_back(pending ? "In Phiếu soạn hàng (PDF)" : "In Phiếu xuất (PDF)");
        a.menu.emplace_back(pending ? "Xuất Picking (Excel)" : "Phiếu xuất (Excel)");
    }
    a.menu.emplace_back("Mở Đơn hàng SO");
    // The invoice listing is offered once goods have left, to a role that may view or record
    // invoices.
    if ((perms.can_view_einvoices || perms.can_record_einvoices) && !cancelled && !pending)
        a.menu.emplace_back("Mở Bảng kê HĐĐT");
    // An invoiced note cannot be cancelled from here, whatever the role; a pending one can.
    if (perms.can_dispatch && !cancelled && !invoiced) a.menu.emplace_back("Hủy Phiếu xuất (Đảo kho)");
    return a;
}

DnTableDelegate::DnTableDelegate(QObject* parent) : ColumnSetModel(delivery_note_columns(), parent) {}

// Rows, role and busy flag change within one reset, so a view that reads the model afterwards gets
// a consistent set.
void DnTableDelegate::set_rows(std::vector<b2b::DeliveryNoteBundle> rows, UserRole role, bool busy) {
    beginResetModel();
    rows_ = std::move(rows);
    role_ = role;
    busy_ = busy;
    endResetModel();
}

int DnTableDelegate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Quantity and status yield an empty string, since their text exists only in cell() and in the
// badge.
std::optional<std::string> DnTableDelegate::dn_cell_text(std::size_t row, const std::string& k) const {
    if (row >= rows_.size() || column_of(k) < 0) return std::nullopt;
    const DeliveryNote& n = rows_[row].note;
    if (k == "dn_code") return n.dn_code;
    if (k == "so_code") return n.so_code;
    if (k == "customer") return n.customer_name;
    if (k == "delivery_date") return format_date_dmy(n.delivery_date);
    if (k == "einvoice") return n.einvoice_no;
    return std::string();
}

QVariant DnTableDelegate::cell(int row, const TableColumn& c) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const auto& b = rows_[static_cast<std::size_t>(row)];
    const std::string& k = c.key;
    // Total delivered, then the number of lines in brackets: two lines of 2 and 3 give "5 (2d)". A
    // note without lines gives a sum of zero.
    if (k == "qty") {
        double sum = 0.0;
        for (const DeliveryNoteItem& l : b.items) sum += l.delivered_qty;
        return q(fmt::format("{} ({}d)", format_quantity(sum), format_count(b.items.size())));
    }
    if (k == "status") return QString();  // the badge over the cell draws it
    // Without a number the cell tells two cases apart: a cancelled or pending note expects no
    // invoice and shows a dash, while any other note is marked as waiting for one.
    if (k == "einvoice") {
        const std::string no = trim_text(b.note.einvoice_no);
        if (!no.empty()) return q(no);
        const bool quiet = equals_ignore_ascii_case(b.note.status, "cancelled") ||
                           equals_ignore_ascii_case(b.note.status, "pending_dispatch");
        return quiet ? QStringLiteral("—") : QStringLiteral("Chờ HĐĐT");
    }
    if (auto t = dn_cell_text(static_cast<std::size_t>(row), k)) return q(*t);
    return {};
}

QVariant DnTableDelegate::data(const QModelIndex& index, int role) const {
    const TableColumn* c = column_at(columns(), index.column());
    if (!index.isValid() || !c || index.row() >= static_cast<int>(rows_.size())) return ColumnSetModel::data(index, role);
    const DeliveryNote& n = rows_[static_cast<std::size_t>(index.row())].note;
    // Green for a recorded number; the dash and the waiting text are both muted.
    if (c->key == "einvoice" && role == Qt::ForegroundRole) {
        if (!trim_text(n.einvoice_no).empty()) return tone_text(BadgeTone::Success);
        return muted();
    }
    if (c->key == "status" && role == Qt::ToolTipRole) return q(dn_status_badge(n).first);
    if (role == Qt::FontRole && (c->key == "qty" || (c->key == "einvoice" && !trim_text(n.einvoice_no).empty())))
        return weight(c->key == "qty" ? 600 : 500);
    return ColumnSetModel::data(index, role);
}

// ---------------------------------------------------------------------------
// Return tickets

RmaTableDelegate::RmaTableDelegate(QObject* parent) : ColumnSetModel(rma_ticket_columns(), parent) {}

// The role is stored with the rows because the partner text and the accounting badge are worked
// out from it at paint time.
void RmaTableDelegate::set_rows(std::vector<RmaTicket> rows, UserRole role, bool busy) {
    beginResetModel();
    rows_ = std::move(rows);
    role_ = role;
    busy_ = busy;
    endResetModel();
}

int RmaTableDelegate::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Turns the key into a column position and lets cell_text do the work, so both ways of asking give
// the same text.
std::optional<std::string> RmaTableDelegate::rma_cell_text(std::size_t row, const std::string& k) const {
    const int c = column_of(k);
    if (c < 0) return std::nullopt;
    return cell_text(row, static_cast<std::size_t>(c));
}

// The partner is given as the stored customer name, whereas cell() passes it through a
// role-dependent text. A column without a case here, such as accounting, gives an empty string.
std::optional<std::string> RmaTableDelegate::cell_text(std::size_t row, std::size_t column) const {
    if (row >= rows_.size() || column >= columns().size()) return std::nullopt;
    const RmaTicket& t = rows_[row];
    const std::string& k = columns()[column].key;
    if (k == "rma_code") return t.rma_code;
    if (k == "ticket_type") return std::string(rma_ticket_type_label(t.ticket_type));
    if (k == "partner") return t.customer_name;
    if (k == "item") return t.item_name;
    if (k == "status") return rma_status_label_and_tone(t).label;
    return std::string();
}

namespace {
// The badge of a cell: its text and tone.
std::optional<std::pair<std::string, BadgeTone>> rma_badge_of(const RmaTicket& t, const std::string& key, UserRole role) {
    if (key == "ticket_type") {
        const RmaTypeBadge b = rma_type_badge(t.ticket_type);
        return std::make_pair(std::string(b.text), b.tone);
    }
    // The accounting wording depends on whether the role may see the full ledger. Its colour
    // arrives as a name and has to be mapped to a tone.
    if (key == "accounting") {
        const RmaAccountingBadge a = rma_accounting_badge(t, inventory_permissions_for_role(role).can_view_full_ledger);
        return std::make_pair(a.text, tone_by_name(a.color));
    }
    if (key == "status") {
        const RmaStatusLabel st = rma_status_label_and_tone(t);
        return std::make_pair(st.label, st.tone);
    }
    return std::nullopt;
}
}  // namespace

QVariant RmaTableDelegate::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.column()) >= columns().size() ||
        static_cast<std::size_t>(index.row()) >= rows_.size())
        return ColumnSetModel::data(index, role);
    const std::string& key = columns()[static_cast<std::size_t>(index.column())].key;
    if (role == Qt::FontRole && key == "rma_code") {
        QFont f;
        f.setWeight(QFont::Bold);
        return f;
    }
    // The three badges are painted by the table from these roles: a page
    // of rows then costs no widget per badge.
    if (role == Qt::DisplayRole || role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
        // Badge columns are answered entirely here, display text included, which is why cell() can
        // return an empty string for them. Other columns get nullopt and go on to the base model.
        if (auto badge = rma_badge_of(rows_[static_cast<std::size_t>(index.row())], key, role_)) {
            if (role == Qt::DisplayRole) return q(badge->first);
            const ToneColors c = theme_tone_colors(badge->second);
            return QBrush(role == Qt::ForegroundRole ? c.text.to_qcolor() : c.background.to_qcolor());
        }
    }
    return ColumnSetModel::data(index, role);
}

// Covers the three columns drawn as plain text. The partner text is built for the current role,
// with the supplier visible to roles that may see the full ledger.
QVariant RmaTableDelegate::cell(int row, const TableColumn& c) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    const RmaTicket& t = rows_[static_cast<std::size_t>(row)];
    const bool see_suppliers = inventory_permissions_for_role(role_).can_view_full_ledger;
    // Badges and buttons are drawn over these cells.
    if (c.key == "rma_code") return q(t.rma_code);
    if (c.key == "partner") return q(rma_partner_cell_text(t, see_suppliers));
    if (c.key == "item") return q(rma_item_cell_text(t));
    return QString();
}

}  // namespace zarem::ui::inventory
