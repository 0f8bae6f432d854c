#pragma once
// The quotation table: its columns, the plain text of each cell, the action
// cell decided by role and status, and the Qt model holding only the page's rows.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>

#include "models/codes.h"
#include "models/quote_records.h"
#include "ui/common/list_rows_model.h"
#include "ui/quote_builder/list/list_cells.h"

namespace zarem::ui::quote_builder {

struct ListColumn {
    std::string_view key;
    std::string_view header;
    int width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

inline constexpr int kQuoteListColumnCount = 8;
const std::array<ListColumn, kQuoteListColumnCount>& quote_list_columns();

// What a click in the action column asks the view to do.
enum class QuoteListActionKind : std::uint8_t { Approve = 0, Open = 1, NewVersion = 2, CopyAsNew = 3, Delete = 4 };
struct QuoteListAction {
    QuoteListActionKind kind = QuoteListActionKind::Open;
    std::int64_t quote_id = 0;
    std::string label;  // the document reference, for Approve and Delete
    bool operator==(const QuoteListAction&) const = default;
};

struct QuoteMenuEntry {
    std::string label;  // empty for a separator
    std::optional<QuoteListAction> action;
    bool operator==(const QuoteMenuEntry&) const = default;
};

struct QuoteActionCell {
    std::vector<QuoteMenuEntry> menu;  // "q-more" is drawn only when it has entries
    bool approve_button = false;       // "quick-approve-q" "Duyệt giá"
    bool approve_enabled = false;
    std::string open_label;            // "open-q": "Mở", "Mở/Sửa" or "Xem"
    bool open_emphasised = false;
    bool operator==(const QuoteActionCell&) const = default;
};

QuoteActionCell quote_action_cell(UserRole role, std::string_view user_id, const Quote& quote,
                                  bool busy);

// Plain text of a cell; empty for a column beyond the last.
std::string quote_list_cell_text(const Quote& quote, int column);
// "…" after the first 16 characters of a longer lost reason.
std::string shorten_lost_reason(std::string_view reason);

// The badges drawn in a cell: after the customer, the lost reason of a
// rejected quotation (red, shortened); in the status column, the shown
// status (expired once an open quotation's validity has passed) and the red
// "Quá hạn PH" while a response is overdue. None in the other columns.
std::vector<CellBadge> quote_list_cell_badges(const Quote& quote, int column, std::string_view today);

class QuotesListModel : public ListRowsModel<Quote, kQuoteListColumnCount> {
    Q_OBJECT
public:
    using ListRowsModel::ListRowsModel;
    // The day the shown statuses and overdue badges are read against (YYYY-MM-DD).
    void set_today(std::string today) { today_ = std::move(today); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::string today_;
};

}  // namespace zarem::ui::quote_builder
