#include "ui/common/column_sets.h"

#include <QEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string_view>

#include "models/permissions.h"
#include "ui/common/cell_text.h"

namespace zarem::ui {

namespace {
constexpr ColumnAlign L = ColumnAlign::Left;
constexpr ColumnAlign C = ColumnAlign::Center;
constexpr ColumnAlign R = ColumnAlign::Right;

// Codes, phone numbers, dates, figures and badges are read whole or not at all: their
// columns follow their content. Anything else keeps its width.
bool content_key(std::string_view key) {
    return key == "code" || key.ends_with("_code") || key == "sku" || key == "phone" || key == "reference" ||
           key == "status" || key == "type" || key == "date" || key == "dates" || key == "time" ||
           key == "einvoice" || key == "delivery_date";
}
// A pair of quantities and its lots read as well on two lines as on one.
bool lines_key(std::string_view key) { return key == "progress" || key == "grn_progress"; }
TableColumn col(const char* key, const char* header, int width, ColumnAlign align = L) {
    const bool content = align != L || content_key(key);
    const ColumnFit fit = lines_key(key) ? ColumnFit::Lines : content ? ColumnFit::Content : ColumnFit::Set;
    return TableColumn{key, header, width, align, false, fit};
}
// The name column of a list: it takes the room the others leave.
TableColumn fill(const char* key, const char* header, int width) {
    return TableColumn{key, header, width, L, false, ColumnFit::Fill};
}
TableColumn actions(const char* key, const char* header, int width) {
    return TableColumn{key, header, width, L, true, ColumnFit::Content};
}
}  // namespace

ColumnSet quote_list_columns() {
    return {col("code", "Mã báo giá", 106),   col("ver", "PB", 36, C),
            fill("customer", "Khách hàng", 164), col("sender", "Người báo giá", 92),
            col("date", "Ngày lập", 84, C),     col("status", "Trạng thái", 150),
            col("total", "Tổng tiền", 116, R),  actions("actions", "Thao tác", 156)};
}

ColumnSet sales_order_list_columns() {
    return {col("so_code", "Mã SO", 96),         fill("customer", "Khách hàng", 126),
            col("date", "Ngày tạo", 84, C),      col("status", "Trạng thái", 146),
            col("total", "Tổng đơn", 104, R),    col("ar", "Còn thu", 104, R),
            col("progress", "Giao / Đặt", 96, R), actions("actions", "Thao tác", 150)};
}

ColumnSet customer_columns(UserRole role) {
    if (customer_permissions_for_role(role).can_view_receivables) {
        return {col("name", "Tên liên hệ", 108),        fill("company", "Công ty", 138),
                col("tax_code", "MST", 88),              col("phone", "Điện thoại", 82),
                col("owner_sales", "Sales phụ trách", 84), col("credit_limit", "Hạn mức nợ", 100, R),
                col("ar_balance", "Công nợ AR", 136, R), actions("actions", "Thao tác", 170)};
    }
    return {col("name", "Tên liên hệ", 200),  fill("company", "Công ty", 280),
            col("tax_code", "MST", 104),       col("phone", "Điện thoại", 104),
            col("owner_sales", "Sales phụ trách", 136), actions("actions", "Thao tác", 80)};
}

ColumnSet backorder_columns(UserRole role) {
    const bool select = procurement_permissions_for_role(role).can_manage_po;
    ColumnSet set;
    if (select) set.push_back(col("select", "", 36));
    set.push_back(col("so_code", "Đơn hàng SO", 98));
    set.push_back(col("customer", "Khách hàng", 130));
    set.push_back(fill("item", "Vật tư / SKU", select ? 202 : 238));
    set.push_back(col("shortage", "Thiếu mua", 86, R));
    set.push_back(col("supplier_incoming", "NCC / Đang về", 134));
    set.push_back(col("finance_gate", "Cổng tài chính", 120));
    set.push_back(actions("actions", "Thao tác", 98));
    return set;
}

ColumnSet purchase_order_columns(UserRole role) {
    const bool money = procurement_permissions_for_role(role).can_view_finance;
    ColumnSet set;
    set.push_back(col("po_code", "Mã PO", 100));
    set.push_back(fill("supplier", "Nhà cung cấp", money ? 136 : 278));
    set.push_back(col("dates", "Ngày đặt / Dự kiến", money ? 116 : 152));
    set.push_back(col("grn_progress", "Tiến độ GRN", money ? 104 : 134, R));
    if (money) {
        set.push_back(col("total", "Tổng tiền PO", 104, R));
        set.push_back(col("ap_rem", "Còn nợ AP", 104, R));
    }
    set.push_back(col("status", "Trạng thái", 118));
    set.push_back(actions("actions", "Thao tác", 122));
    return set;
}

ColumnSet supplier_columns(UserRole role) {
    const auto perms = procurement_permissions_for_role(role);
    ColumnSet set = {col("name", "Người liên hệ", 104),        fill("company", "Công ty / NCC", 168),
                     col("tax_code", "MST", 88),                col("phone", "Điện thoại", 88),
                     col("payment_terms", "Điều khoản TT", 94), col("brands_note", "Hãng / Nhóm", 120)};
    if (perms.can_access && perms.can_view_finance) {
        set.push_back(col("ap_outstanding", "Công nợ AP", 124, R));
        set.push_back(actions("actions", "Thao tác", 116));
    }
    return set;
}

ColumnSet ar_aging_columns() {
    // Delivered less received less credit notes is what is still owed: the
    // row shows all three beside the balance so it adds up on its face.
    return {fill("customer", "Khách hàng", 172),       col("delivered", "Đã giao (DN)", 112, R),
            col("paid", "Đã thu AR", 106, R),          col("credit", "Credit Note", 100, R),
            col("outstanding", "Còn phải thu", 116, R),
            col("overdue", "Quá hạn", 108, R),         col("aging", "Tuổi nợ (31-60 / >60)", 178),
            actions("actions", "Thao tác", 112)};
}

ColumnSet ap_aging_columns() {
    // Received less paid less the vendor's credits is what is still owed (or,
    // below 0, the supplier's credit): the row shows all three beside it.
    return {fill("supplier", "Nhà cung cấp", 172),     col("received", "Đã nhập GRN", 112, R),
            col("paid", "Đã chi AP", 106, R),          col("credit", "Giảm trừ NCC", 100, R),
            col("outstanding", "Còn phải trả", 116, R),
            col("overdue", "Quá hạn AP", 108, R),      col("aging", "Tuổi nợ (31-60 / >60)", 178),
            actions("actions", "Thao tác", 112)};
}

ColumnSet stock_columns(UserRole role) {
    const auto perms = inventory_permissions_for_role(role);
    const bool cost = perms.can_view_stock_costs;
    const bool acts = perms.can_stocktake;
    ColumnSet set;
    set.push_back(col("sku", "Mã SKU", 126));
    set.push_back(fill("name", "Tên vật tư", acts ? 210 : (cost ? 256 : 356)));
    set.push_back(col("unit", "ĐVT", 42, C));
    set.push_back(col("bin_location", "Vị trí", 64));
    set.push_back(col("on_hand", "Tồn thực", 66, R));
    set.push_back(col("reserved", "Giữ chỗ", 66, R));
    set.push_back(col("available", "Khả dụng", 96, R));
    if (cost) set.push_back(col("cost_price", "Giá vốn", 100, R));
    if (acts)
        set.push_back(actions("actions", "Thao tác", 134));
    else
        set.push_back(actions("stock_card", "Thao tác", 88));
    return set;
}

ColumnSet inventory_ledger_columns(UserRole role) {
    const bool cost = inventory_permissions_for_role(role).can_view_ledger_costs;
    ColumnSet set;
    set.push_back(col("time", "Thời gian", 112));
    set.push_back(col("type", "Nghiệp vụ", 124));
    set.push_back(col("sku", "Mã SKU", 96));
    set.push_back(fill("item_name", "Tên hàng", cost ? 132 : 184));
    set.push_back(col("delta", "Biến động", 68, R));
    set.push_back(col("after", "Tồn sau", 66, R));
    if (cost) set.push_back(col("unit_cost", "Giá vốn", 98, R));
    set.push_back(col("reference", "Chứng từ", 96));
    set.push_back(col("note", "Ghi chú", cost ? 112 : 158));
    return set;
}

ColumnSet catalog_columns(UserRole role) {
    const auto perms = catalog_permissions_for_role(role);
    const bool full_actions = perms.edit_items;
    int name_width = 330;
    if (full_actions)
        name_width = 150;
    else if (perms.show_cost)
        name_width = 176;
    ColumnSet set;
    set.push_back(col("sku", "Mã SKU", 108));
    set.push_back(fill("name", "Tên vật tư / Dịch vụ", name_width));
    set.push_back(col("category", "Nhóm", 74));
    set.push_back(col("unit", "ĐVT", 42, C));
    if (perms.show_available) set.push_back(col("available", "Khả dụng", 88, R));
    if (perms.show_cost) set.push_back(col("cost", "Giá vốn", 98, R));
    if (perms.show_floor_price) set.push_back(col("floor", "Giá sàn", 92, R));
    set.push_back(col("sell", "Giá bán", 98, R));
    if (perms.show_cost) set.push_back(col("margin", "Biên LN", 56, R));
    set.push_back(actions("actions", "Thao tác", full_actions ? 98 : 72));
    return set;
}

std::vector<std::string> column_keys(const ColumnSet& set) {
    std::vector<std::string> keys;
    keys.reserve(set.size());
    for (const auto& c : set) keys.push_back(c.key);
    return keys;
}

// ---------------------------------------------------------------------------

ColumnSetModel::ColumnSetModel(ColumnSet columns, QObject* parent)
    : QAbstractTableModel(parent), HeaderBreaks(this), columns_(std::move(columns)) {}

void ColumnSetModel::set_columns(ColumnSet columns) {
    beginResetModel();
    columns_ = std::move(columns);
    clear_header_breaks();
    endResetModel();
}

void HeaderBreaks::set_header_broken(int section, bool broken) {
    if (section < 0 || section >= model_->columnCount() || header_broken(section) == broken) return;
    if (broken_.size() <= static_cast<std::size_t>(section)) broken_.resize(static_cast<std::size_t>(section) + 1, false);
    broken_[static_cast<std::size_t>(section)] = broken;
    Q_EMIT model_->headerDataChanged(Qt::Horizontal, section, section);
}

bool HeaderBreaks::header_broken(int section) const {
    return section >= 0 && static_cast<std::size_t>(section) < broken_.size() &&
           broken_[static_cast<std::size_t>(section)];
}

QString broken_header(const QString& header) {
    if (const qsizetype slash = header.indexOf(QStringLiteral(" / ")); slash > 0)
        return header.left(slash + 2) + QLatin1Char('\n') + header.mid(slash + 3);
    qsizetype best = -1;
    for (qsizetype i = 0; i < header.size(); ++i)
        if (header[i] == QLatin1Char(' ') && (best < 0 || std::abs(i - header.size() / 2) < std::abs(best - header.size() / 2)))
            best = i;
    if (best < 0) return header;
    return header.left(best) + QLatin1Char('\n') + header.mid(best + 1);
}

QString breakable_cell_text(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    // A count and its word stay together: "(3 đợt)", never "(3" over "đợt)".
    static const QRegularExpression counted(QStringLiteral("\\((\\d[\\d.]*) "));
    out.replace(counted, QStringLiteral("(\\1\u00A0"));
    return out;
}

int ColumnSetModel::column_of(const std::string& key) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key) return static_cast<int>(i);
    return -1;
}

int ColumnSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

namespace {
Qt::Alignment qt_alignment(ColumnAlign a) {
    switch (a) {
        case ColumnAlign::Center: return Qt::AlignCenter;
        case ColumnAlign::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case ColumnAlign::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}
}  // namespace

QVariant ColumnSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const TableColumn& c = columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) {
        const QString header = QString::fromStdString(c.header);
        return shown_header(section, header);
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(qt_alignment(c.align));
    if (role == Qt::UserRole) return QString::fromStdString(c.key);
    return {};
}

QVariant ColumnSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columnCount()) return {};
    const TableColumn& c = columns_[static_cast<std::size_t>(index.column())];
    if (role == Qt::DisplayRole) {
        QVariant value = cell(index.row(), c);
        if (c.fit == ColumnFit::Lines && value.typeId() == QMetaType::QString)
            return breakable_cell_text(value.toString());
        return value;
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(qt_alignment(c.align));
    // Names and other free texts give way to the codes and figures beside
    // them; cut, they still read whole on hover. A dash for nothing needs no tooltip.
    if (role == Qt::ToolTipRole && c.fit != ColumnFit::Content && c.fit != ColumnFit::Lines) {
        const QVariant value = cell(index.row(), c);
        if (value.typeId() != QMetaType::QString) return {};
        const QString text = value.toString();
        return text.isEmpty() || text == QStringLiteral("—") ? QVariant() : QVariant(text);
    }
    return {};
}

TextRowsModel::TextRowsModel(ColumnSet columns, QObject* parent)
    : ColumnSetModel(std::move(columns), parent) {}

void TextRowsModel::set_rows(QVector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TextRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TextRowsModel::cell(int row, const TableColumn& column) const {
    if (row < 0 || row >= rows_.size()) return {};
    return rows_[row].value(QString::fromStdString(column.key));
}

namespace {

// Lives on the view it fits; refits after the rows change (the row widgets
// are placed in the same turn, so the refit waits one event for them) and
// gives the fill column the room left whenever the viewport resizes.
class ColumnFitter : public QObject {
public:
    static constexpr int kFillFloor = 96;
    // Past its floor a name takes up to its set width, or this much, before
    // the other columns' headers or the quantity pairs stay on one line.
    static constexpr int kFillComfort = 160;
    // The widest a code, date or figure column grows to its texts: every
    // one of ours fits; a pasted number far longer is cut with "…" there
    // instead of pushing the money and the actions out of the list.
    static constexpr int kContentMost = 180;
    static constexpr qsizetype kContentWholeChars = 32;
    // The most lines a wrapped row takes (a code in a narrow note needs
    // four); a longer text (a 300-character
    // payment term) ends its last line with "…" and reads whole on hover.
    static constexpr int kMostLines = 4;
    explicit ColumnFitter(QTableView* view) : QObject(view), view_(view) {
        setObjectName(QStringLiteral("column-fitter"));
        view->viewport()->installEventFilter(this);
    }

    void set_columns(ColumnSet columns) {
        columns_ = std::move(columns);
        QAbstractItemModel* model = view_->model();
        if (model != model_) {
            for (const auto& c : connections_) disconnect(c);
            connections_.clear();
            model_ = model;
            if (model) {
                auto later = [this] { schedule(); };
                connections_ = {connect(model, &QAbstractItemModel::modelReset, this, later),
                                connect(model, &QAbstractItemModel::layoutChanged, this, later),
                                connect(model, &QAbstractItemModel::rowsInserted, this, later),
                                connect(model, &QAbstractItemModel::rowsRemoved, this, later),
                                connect(model, &QAbstractItemModel::dataChanged, this, later)};
            }
        }
        schedule();
    }

    const ColumnSet& columns() const { return columns_; }

    void schedule() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] { fit(); });
    }

    void fit() {
        pending_ = false;
        fit_fill();
    }

    // What a column needs on one line: its header and its widest cell or
    // row widget (an empty list keeps the set widths: the header alone says
    // little).
    int one_line_width(int i) const {
        const TableColumn& c = columns_[static_cast<std::size_t>(i)];
        QHeaderView* header = view_->horizontalHeader();
        const bool rows = view_->model() && view_->model()->rowCount() > 0;
        int width = c.width;
        // (QTableView hides the public base call; the base pointer reaches it.)
        if (rows) width = std::max(header->sectionSizeHint(i), static_cast<const QAbstractItemView*>(view_)->sizeHintForColumn(i));
        // Row widgets (buttons, badges) are never cut: their column holds them.
        if (rows && c.fit == ColumnFit::Content && !c.fixed && width > kContentMost && holds_pasted_text(i) &&
            !has_row_widgets(i))
            width = std::max(header->sectionSizeHint(i), kContentMost);
        return std::clamp(width, TableColumn::kMinWidth, TableColumn::kMaxWidth);
    }

    // The least a plain column can have before a word of it is split: its
    // header, or its widest word where a blank or a hyphen ends one (a code
    // in a note goes on to the next line at its hyphens).
    int least_plain_width(int i) const {
        const QAbstractItemModel* model = view_->model();
        const int margin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
        int widest_word = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, i);
            // A row widget (a badge, a button) is never cut: its column holds it.
            if (const QWidget* w = view_->indexWidget(index)) {
                widest_word = std::max(widest_word, w->sizeHint().width() + 4 - 2 * margin - 1);
                continue;
            }
            const QVariant f = index.data(Qt::FontRole);
            const QFont font = f.isValid() ? f.value<QFont>() : view_->font();
            widest_word = std::max(widest_word, widest_word_of(hyphen_breaks(index.data(Qt::DisplayRole).toString()), font));
        }
        // One pixel more: the layout that draws it rounds the other way.
        return std::max({view_->horizontalHeader()->sectionSizeHint(i), widest_word + 2 * margin + 1,
                         TableColumn::kMinWidth});
    }

    // The widest word of a column's cells, with the room its cells keep.
    int widest_words(int i) const {
        const QAbstractItemModel* model = view_->model();
        const int margin = view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
        int widest = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, i);
            const QVariant f = index.data(Qt::FontRole);
            const QFont font = f.isValid() ? f.value<QFont>() : view_->font();
            widest = std::max(widest, widest_word_of(hyphen_breaks(index.data(Qt::DisplayRole).toString()), font));
        }
        return widest + 2 * margin + 1;
    }

    // Whether a cell of the column holds a text longer than any code,
    // date or figure of ours (a number pasted 300 characters long).
    bool holds_pasted_text(int i) const {
        const QAbstractItemModel* model = view_->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->index(r, i).data(Qt::DisplayRole).toString().size() > kContentWholeChars) return true;
        return false;
    }

    bool has_row_widgets(int i) const {
        const QAbstractItemModel* model = view_->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (view_->indexWidget(model->index(r, i))) return true;
        return false;
    }

    static int widest_word_of(const QString& text, const QFont& font) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1);
            widest = std::max(widest, static_cast<int>(std::ceil(line.naturalTextWidth())));
        }
        layout.endLayout();
        return widest;
    }

    // The least a `Lines` column can have with its cells on at most
    // `most_lines` lines (0: as many as it takes, down to its widest word,
    // a blank or a "/" ending one), with the room its cells keep beside
    // their text. Its header is not counted: the caller weighs it.
    int least_lines_width(int i, int most_lines) const {
        const QAbstractItemModel* model = view_->model();
        const auto* base = static_cast<const QAbstractItemView*>(view_);
        int widest_line = 0;
        int least = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex index = model->index(r, i);
            if (view_->indexWidget(index)) return one_line_width(i);
            const QVariant f = index.data(Qt::FontRole);
            const QFont font = f.isValid() ? f.value<QFont>() : view_->font();
            const QString text = breakable_cell_text(index.data(Qt::DisplayRole).toString());
            const int one_line = QFontMetrics(font).horizontalAdvance(text);
            widest_line = std::max(widest_line, one_line);
            // Lines and widest line of the text laid out `width` wide.
            const auto laid_out = [&](int width) {
                QTextLayout layout(text, font);
                QTextOption option;
                option.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(option);
                layout.beginLayout();
                int lines = 0;
                int widest = 0;
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(width);
                    widest = std::max(widest, static_cast<int>(std::ceil(line.naturalTextWidth())));
                    ++lines;
                }
                layout.endLayout();
                return std::pair{lines, widest};
            };
            const int widest_word = laid_out(1).second;
            if (most_lines <= 0) {
                least = std::max(least, widest_word);
                continue;
            }
            // The narrowest width that keeps the text to its lines.
            int lo = widest_word;
            int hi = std::max(one_line, widest_word);
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (laid_out(mid).first <= most_lines) hi = mid;
                else lo = mid + 1;
            }
            least = std::max(least, laid_out(lo).second);
        }
        const int pad = std::max(12, base->sizeHintForColumn(i) - widest_line);
        return std::max(least + pad, TableColumn::kMinWidth);
    }

    // The model's header breaks, where its headers may go on to two lines.
    HeaderBreaks* column_model() const { return dynamic_cast<HeaderBreaks*>(view_->model()); }

    void fit_fill() {
        // A header going to two lines resizes the viewport inside a fit.
        if (fitting_) return;
        fitting_ = true;
        fit_widths();
        fitting_ = false;
    }

    void fit_widths() {
        QHeaderView* header = view_->horizontalHeader();
        const int count = std::min(static_cast<int>(columns_.size()), header->count());
        const bool rows = view_->model() && view_->model()->rowCount() > 0;
        HeaderBreaks* model = column_model();
        // Every header on one line first: the room is shared out afresh.
        if (model)
            for (int i = 0; i < count; ++i) model->set_header_broken(i, false);
        for (int i = 0; i < count; ++i) {
            const TableColumn& c = columns_[static_cast<std::size_t>(i)];
            if (view_->isColumnHidden(i)) continue;
            // Every header reads whole, a plain column's too.
            if (c.fit == ColumnFit::Set && header->sectionSize(i) < header->sectionSizeHint(i))
                header->resizeSection(i, std::min(header->sectionSizeHint(i), TableColumn::kMaxWidth));
            if (c.fit == ColumnFit::Content || c.fit == ColumnFit::Lines) header->resizeSection(i, one_line_width(i));
        }
        int fill = -1;
        for (int i = 0; i < count && fill < 0; ++i)
            if (!view_->isColumnHidden(i) && columns_[static_cast<std::size_t>(i)].fit == ColumnFit::Fill) fill = i;
        if (fill < 0) {
            fit_rows();
            return;
        }
        const auto others = [&] {
            int sum = 0;
            for (int i = 0; i < header->count(); ++i)
                if (i != fill && !view_->isColumnHidden(i)) sum += header->sectionSize(i);
            return sum;
        };
        const int set = columns_[static_cast<std::size_t>(fill)].width;
        // The name gives way down to a readable floor before anything else is
        // cut; past it the plain columns give way down to their headers, and
        // codes, money, badges and buttons never do.
        int floor = std::max(header->sectionSizeHint(fill), std::min(set, kFillFloor));
        int room = view_->viewport()->width() - others();
        std::vector<int> plain;
        for (int i = 0; i < count; ++i)
            if (i != fill && !view_->isColumnHidden(i) && columns_[static_cast<std::size_t>(i)].fit == ColumnFit::Set &&
                !columns_[static_cast<std::size_t>(i)].fixed)
                plain.push_back(i);
        // A column grown to its texts in a wider window goes back to its set
        // width first: the room is shared out afresh below.
        for (int i : plain) {
            const int set_width = std::max(columns_[static_cast<std::size_t>(i)].width, header->sectionSizeHint(i));
            if (header->sectionSize(i) > set_width) header->resizeSection(i, set_width);
        }
        room = view_->viewport()->width() - others();
        if (room < floor) {
            int short_by = floor - room;
            for (int i : plain) {
                if (short_by <= 0) break;
                const int least = rows ? least_plain_width(i) : std::max(header->sectionSizeHint(i), TableColumn::kMinWidth);
                const int give = std::min(short_by, header->sectionSize(i) - least);
                if (give <= 0) continue;
                header->resizeSection(i, header->sectionSize(i) - give);
                short_by -= give;
            }
            room = view_->viewport()->width() - others();
        } else {
            // Room again (a wider window): a plain column split inside a word
            // gets that word back before the name grows past its floor...
            int whole = room - floor;
            for (int i : plain) {
                if (whole <= 0 || !rows) break;
                const int want = least_plain_width(i) - header->sectionSize(i);
                if (want <= 0) continue;
                const int take = std::min(whole, want);
                header->resizeSection(i, header->sectionSize(i) + take);
                whole -= take;
            }
            room = view_->viewport()->width() - others();
            // ...then the plain columns get their set widths back.
            int spare = room - std::max(set, floor);
            for (int i : plain) {
                if (spare <= 0) break;
                const int want = std::max(columns_[static_cast<std::size_t>(i)].width, header->sectionSizeHint(i)) -
                                 header->sectionSize(i);
                if (want <= 0) continue;
                const int take = std::min(spare, want);
                header->resizeSection(i, header->sectionSize(i) + take);
                spare -= take;
            }
        }
        // Still short of the room a name reads well in (long codes, money in
        // trillions, a PO received in lots): the other columns' headers wider
        // than their cells go on to a second line, then the quantity pairs go
        // on to a second line. Only where the name would fall below its floor
        // do the pairs go on to further lines (their headers then break too)
        // and, last, the name's own header breaks: "Nhà cung / cấp" over a
        // name of eight lines beside a pair on one line read worst of all.
        const int comfort = std::max(floor, std::min(set, kFillComfort));
        // `plain`: a plain column's header too, its cells then wrapping where
        // they must; a pair's cells are held to `pair_lines` lines (0: any).
        const auto break_headers = [&](bool name, bool plain, int pair_lines, int target) {
            for (int i = 0; i < count && room < target; ++i) {
                const TableColumn& c = columns_[static_cast<std::size_t>(i)];
                if (view_->isColumnHidden(i) || c.fixed || (i == fill) != name || model->header_broken(i)) continue;
                if (c.fit == ColumnFit::Set && !plain && i != fill) continue;
                const int before = header->sectionSizeHint(i);
                model->set_header_broken(i, true);
                const int after = header->sectionSizeHint(i);
                if (after >= before) {
                    model->set_header_broken(i, false);
                    continue;
                }
                if (i == fill) {
                    floor = std::max(after, std::min(set, kFillFloor));
                    continue;
                }
                const auto* base = static_cast<const QAbstractItemView*>(view_);
                const int cells = c.fit == ColumnFit::Set     ? TableColumn::kMinWidth
                                  : c.fit == ColumnFit::Lines ? least_lines_width(i, pair_lines)
                                                              : base->sizeHintForColumn(i);
                const int width = std::max({after, cells, TableColumn::kMinWidth});
                if (width < header->sectionSize(i)) header->resizeSection(i, width);
                else model->set_header_broken(i, false);
                room = view_->viewport()->width() - others();
            }
        };
        const auto wrap_pairs = [&](int most_lines, int target) {
            for (int i = 0; i < count && room < target; ++i) {
                if (view_->isColumnHidden(i) || columns_[static_cast<std::size_t>(i)].fit != ColumnFit::Lines) continue;
                // A pair under a header of one line gives no more than that header.
                const int least = std::max(least_lines_width(i, most_lines), header->sectionSizeHint(i));
                const int give = std::min(target - room, header->sectionSize(i) - least);
                if (give <= 0) continue;
                // Held to two lines, a pair goes to its two-line width at once:
                // a few pixels short of one line the style cuts it to "…"
                // instead of breaking it ("234.567/1.234.5…").
                header->resizeSection(i, most_lines > 0 ? least : header->sectionSize(i) - give);
                room = view_->viewport()->width() - others();
            }
        };
        // Plain columns' headers for the name's room, the column of the
        // shortest words first ("Sales phụ trách" over "—" before the
        // contact names), each giving only what the name still wants.
        const auto break_words_headers = [&](int target) {
            std::vector<std::pair<int, int>> order;  // (what its words leave, column)
            for (int i : plain)
                if (!model->header_broken(i) && !has_row_widgets(i))
                    order.emplace_back(header->sectionSize(i) - widest_words(i), i);
            std::sort(order.begin(), order.end(), std::greater<>());
            for (const auto& [spare, i] : order) {
                if (room >= target) break;
                const int before = header->sectionSizeHint(i);
                model->set_header_broken(i, true);
                if (header->sectionSizeHint(i) >= before) {
                    model->set_header_broken(i, false);
                    continue;
                }
                const int width = std::max(least_plain_width(i), header->sectionSize(i) - (target - room));
                if (width >= before) model->set_header_broken(i, false);  // one line holds it still
                if (width < header->sectionSize(i)) header->resizeSection(i, width);
                else model->set_header_broken(i, false);
                room = view_->viewport()->width() - others();
            }
        };
        // (A model that is not a column-set model keeps its headers on one line.)
        if (room < comfort && rows) {
            if (model) break_headers(false, false, 1, comfort);
            wrap_pairs(2, comfort);
            if (model) break_headers(false, false, 2, comfort);
            if (model) break_words_headers(comfort);
        }
        if (room < floor && rows) {
            wrap_pairs(0, floor);
            if (model) break_headers(false, true, 0, floor);
            if (model) break_headers(true, true, 0, floor);
        }
        // Shorter still: the plain columns give way down to their headers,
        // a word split where it must be, its cell whole on more lines.
        if (room < floor) {
            int short_by = floor - room;
            for (int i : plain) {
                if (short_by <= 0) break;
                const int least = std::max(header->sectionSizeHint(i), TableColumn::kMinWidth);
                const int give = std::min(short_by, header->sectionSize(i) - least);
                if (give <= 0) continue;
                header->resizeSection(i, header->sectionSize(i) - give);
                short_by -= give;
            }
            room = view_->viewport()->width() - others();
        }
        // Room past what the name column holds (a maximised window): the
        // plain columns whose texts are cut ("Nguyễn Thị L…") grow to them
        // before the name column takes the rest.
        room = view_->viewport()->width() - others();
        if (rows && room > floor) {
            const auto* base = static_cast<const QAbstractItemView*>(view_);
            int spare = room - std::max(floor, base->sizeHintForColumn(fill));
            for (int i : plain) {
                if (spare <= 0) break;
                const int want = std::min(base->sizeHintForColumn(i), TableColumn::kMaxWidth) - header->sectionSize(i);
                if (want <= 0) continue;
                const int take = std::min(spare, want);
                header->resizeSection(i, header->sectionSize(i) + take);
                spare -= take;
            }
            room = view_->viewport()->width() - others();
        }
        // A plain column still cut beside one with room past its own header
        // and widest cell (a 300-character item beside short badges): that
        // room goes to the cut one, the other keeping all it shows.
        if (rows) {
            const auto* base = static_cast<const QAbstractItemView*>(view_);
            for (int i : plain) {
                if (has_row_widgets(i)) continue;
                int want = std::min(base->sizeHintForColumn(i), TableColumn::kMaxWidth) - header->sectionSize(i);
                for (int d : plain) {
                    if (want <= 0) break;
                    if (d == i) continue;
                    // (A row widget's hint counts in the column's; it keeps the room it is placed with.)
                    const int needs = std::max(header->sectionSizeHint(d),
                                               base->sizeHintForColumn(d) + (has_row_widgets(d) ? 4 : 0));
                    const int give = std::min(want, header->sectionSize(d) - needs);
                    if (give <= 0) continue;
                    header->resizeSection(d, header->sectionSize(d) - give);
                    header->resizeSection(i, header->sectionSize(i) + give);
                    want -= give;
                }
            }
            room = view_->viewport()->width() - others();
        }
        header->resizeSection(fill, std::clamp(std::max(floor, room), TableColumn::kMinWidth, TableColumn::kMaxWidth));
        fit_rows();
    }

    // A name its column cannot hold on one line at this width ("Nguyễn Thị
    // L…" in a window of 1280 px) goes on to a second line, its row as tall
    // as it needs; rows of a list whose texts are whole stay one line high.
    // Codes, money and badges never wrap: their columns hold them whole.
    void fit_rows() {
        QHeaderView* header = view_->horizontalHeader();
        QHeaderView* rows_header = view_->verticalHeader();
        const auto* base = static_cast<const QAbstractItemView*>(view_);
        const int count = std::min(static_cast<int>(columns_.size()), header->count());
        const int rows = view_->model() ? view_->model()->rowCount() : 0;
        bool cut = false;
        for (int i = 0; i < count && rows > 0 && !cut; ++i) {
            const TableColumn& c = columns_[static_cast<std::size_t>(i)];
            if (view_->isColumnHidden(i) || c.fit == ColumnFit::Content || c.fixed) continue;
            cut = base->sizeHintForColumn(i) > header->sectionSize(i);
        }
        if (!cut && !wrapped_) return;
        if (!wrapped_) wrapped_before_ = view_->wordWrap();
        view_->setWordWrap(cut || wrapped_before_);
        const int least = rows_header->defaultSectionSize();
        const QFontMetrics fm(view_->font());
        const int most = std::max(least, kMostLines * fm.lineSpacing() - fm.leading() + 12);
        for (int r = 0; r < rows; ++r) {
            if (!cut) {
                rows_header->resizeSection(r, least);
                continue;
            }
            // A row widget keeps the height it needs; a text past its lines is cut.
            int tallest = most;
            for (int i = 0; i < header->count(); ++i)
                if (const QWidget* w = view_->indexWidget(view_->model()->index(r, i)))
                    tallest = std::max(tallest, w->sizeHint().height());
            rows_header->resizeSection(r, std::clamp(base->sizeHintForRow(r), least, tallest));
        }
        wrapped_ = cut;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == view_->viewport()) fit_fill();
        // A cell drawn cut reads whole on hover, whatever its model's own tooltip says.
        if (event->type() == QEvent::ToolTip && watched == view_->viewport()) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QModelIndex index = view_->indexAt(help->pos());
            if (!index.isValid() || view_->indexWidget(index)) return false;
            const QString tip = cell_tooltip(view_, index);
            if (tip.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), tip, view_->viewport(), view_->visualRect(index));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* view_;
    ColumnSet columns_;
    QPointer<QAbstractItemModel> model_;
    std::vector<QMetaObject::Connection> connections_;
    bool pending_ = false;
    bool fitting_ = false;
    bool wrapped_ = false;
    bool wrapped_before_ = false;
};

ColumnFitter* fitter_of(const QTableView* view) {
    // Only the fitter carries this name among the view's own children.
    return static_cast<ColumnFitter*>(
        view->findChild<QObject*>(QStringLiteral("column-fitter"), Qt::FindDirectChildrenOnly));
}

}  // namespace

QString cell_tooltip(const QTableView* view, const QModelIndex& index) {
    const QString tip = index.data(Qt::ToolTipRole).toString();
    QString text = index.data(Qt::DisplayRole).toString();
    text.remove(QChar(0x200B));
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    if (text.trimmed().isEmpty() || tip.contains(text)) return tip;
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QVariant f = index.data(Qt::FontRole);
    const QFont font = f.isValid() ? f.value<QFont>() : view->font();
    const int room = view->columnWidth(index.column()) - 2 * margin;
    bool cut = false;
    for (const QString& line : text.split(QLatin1Char('\n')))
        cut = cut || QFontMetrics(font).horizontalAdvance(line) > room;
    if (cut && view->wordWrap() && wrapped_cell_text_height(font, hyphen_breaks(text), room) <= view->rowHeight(index.row()) - 4)
        cut = false;
    if (!cut) return tip;
    return tip.isEmpty() ? text : text + QLatin1Char('\n') + tip;
}

void fit_columns(QTableView* view) {
    if (ColumnFitter* f = fitter_of(view)) f->fit();
}

void schedule_column_fit(QTableView* view) {
    if (ColumnFitter* f = fitter_of(view)) f->schedule();
}

const ColumnSet* fitted_column_set(const QTableView* view) {
    const ColumnFitter* f = view ? fitter_of(view) : nullptr;
    return f ? &f->columns() : nullptr;
}

void apply_column_set(QTableView* view, const ColumnSet& columns) {
    view->setSortingEnabled(false);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setMinimumSectionSize(TableColumn::kMinWidth);
    header->setMaximumSectionSize(TableColumn::kMaxWidth);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    header->setSectionsClickable(false);
    // A header the fitter puts on two lines is drawn on two, never cut to "…".
    header->setTextElideMode(Qt::ElideNone);
    for (int i = 0; i < static_cast<int>(columns.size()) && i < header->count(); ++i) {
        const TableColumn& c = columns[static_cast<std::size_t>(i)];
        header->setSectionResizeMode(i, c.fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
        header->resizeSection(i, c.width);
    }
    keep_columns_fitted(view, columns);
}

void keep_columns_fitted(QTableView* view, const ColumnSet& columns) {
    ColumnFitter* fitter = fitter_of(view);
    if (!fitter) fitter = new ColumnFitter(view);
    fitter->set_columns(columns);
}

}  // namespace zarem::ui

namespace zarem::ui {

ColumnSet delivery_note_columns() {
    return {col("dn_code", "Mã DN", 108),        col("so_code", "Đơn hàng (SO)", 104),
            fill("customer", "Khách hàng", 176),   col("delivery_date", "Ngày giao", 88),
            col("qty", "SL xuất", 68, ColumnAlign::Right), col("status", "Trạng thái", 124),
            col("einvoice", "Hóa đơn ĐT", 110),   actions("actions", "Thao tác", 126)};
}

ColumnSet rma_ticket_columns() {
    return {col("rma_code", "Mã RMA", 100),        col("ticket_type", "Loại phiếu", 106),
            fill("partner", "Khách hàng / Chứng từ", 146), col("item", "Vật tư & SL", 140),
            col("accounting", "Hạch toán", 140),   col("status", "Trạng thái", 146),
            actions("actions", "Thao tác", 126)};
}

}  // namespace zarem::ui
