#pragma once
// The sales-order table: columns, plain cell texts, the status badges, the
// action column decided by role, order state and the credit gate, and the
// Qt model holding only the page's rows. A row action never touches the
// order: it hands one SoTableAction to the view.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QAbstractTableModel>

#include "db/b2b_ops/sales_orders.h"
#include "models/codes.h"
#include "ui/common/list_rows_model.h"
#include "ui/quote_builder/list/quotes_list_model.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/timestamps.h"

namespace zarem::ui::quote_builder {

inline constexpr int kSoListColumnCount = 8;
const std::array<ListColumn, kSoListColumnCount>& so_list_columns();

enum class SoTableActionKind : std::uint8_t {
    CreditOverride = 0,
    ShellRequest = 1,
    RequestDispatch = 2,
    OpenDetail = 3,
    ExportPdf = 4,
    ExportXlsx = 5,
    DepositQr = 6,
    Reorder = 7,
    EditHeader = 8,
    ExtendReservation = 9,
    ReleaseReservation = 10,
    CancelOrder = 11,
};

enum class SoShellRequestKind : std::uint8_t { None = 0, CreateDeliveryNote, OpenQuote, CustomerReceivables };

struct SoTableAction {
    SoTableActionKind kind = SoTableActionKind::OpenDetail;
    std::int64_t order_id = 0;
    std::string so_code;
    std::optional<std::int64_t> cloud_id;
    SoShellRequestKind shell = SoShellRequestKind::None;
    std::int64_t target_id = 0;  // quote or customer id of a shell request
    // A copy of the row as drawn, for the actions that open a dialog on it.
    std::optional<b2b::SalesOrderListRow> row;
    // The whole order (customer and lines) such a dialog opens on: the row
    // holds neither, so it is read when the action is taken, then set here.
    std::optional<b2b::SalesOrderBundle> order;
};

// Whether the action opens a dialog on the whole order, read for it first.
bool so_action_needs_whole_order(SoTableActionKind kind);

// The view's receiver of row actions; the dialogs behind it live elsewhere.
using SalesOrderRowActionHandler = std::function<void(const SoTableAction&)>;

struct SoButton {
    std::string id;  // element id without the row index
    std::string label;
    bool primary = false;
    bool disabled = false;
    SoTableActionKind kind = SoTableActionKind::OpenDetail;
    SoShellRequestKind shell = SoShellRequestKind::None;
};

struct SoMenuEntry {
    std::string label;
    bool separator_before = false;
    bool disabled = false;
    bool danger = false;
    SoTableActionKind kind = SoTableActionKind::OpenDetail;
    SoShellRequestKind shell = SoShellRequestKind::None;
};

struct SoActionCell {
    SoButton main;
    bool view_button = false;  // "so-tbl-view" "Xem"
    std::vector<SoMenuEntry> menu;
};

struct SoBadge {
    std::string text;
    BadgeTone tone = BadgeTone::Neutral;
    bool dot = false;
    bool operator==(const SoBadge&) const = default;
};

std::optional<b2b::CustomerCreditSummary> so_credit_summary(const SalesOrder& order,
                                                            const CreditMap& credit);
std::int64_t so_remaining_receivable(const SalesOrder& order, const ReturnedCreditMap& returned);
std::vector<SoBadge> so_status_badges(const SalesOrder& order,
                                      const std::optional<b2b::CustomerCreditSummary>& summary,
                                      Instant now);
// The colour of the remaining receivable: warning while at least 1 is left,
// success at 0; none (the muted colour) for a cancelled order.
std::optional<BadgeTone> so_receivable_tone(const SalesOrder& order, const ReturnedCreditMap& returned);
// "PO 05/03" or "2 PO"; none without open purchase orders or for a cancelled order.
std::optional<std::string> so_po_pill(const SalesOrder& order, const PoArrivalMap& arrivals);
SoActionCell so_action_cell(UserRole role, const SalesOrder& order,
                            const std::optional<b2b::CustomerCreditSummary>& summary, bool busy);
// Whether the customer's receivables can change what the row offers: an
// order still to deliver, without an override or a missing deposit (which
// hold it whatever the receivables say), of a customer with a credit limit.
bool so_actions_wait_for_credit(const b2b::SalesOrderListRow& row);
// The same for a whole order read for an action.
bool so_actions_wait_for_credit(const b2b::SalesOrderBundle& order);
// The cell while the receivables are still being read: the main action and
// the credit exception, which they decide, cannot be clicked yet.
void disable_credit_dependent_actions(SoActionCell& cell);
// Builds the value a button or entry sends, from the row as drawn.
SoTableAction so_table_action_for(const b2b::SalesOrderListRow& row, SoTableActionKind kind,
                                  SoShellRequestKind shell);

// Plain text of a cell; none for a column beyond the texts.
std::optional<std::string> so_list_cell_text(const b2b::SalesOrderListRow& row, int column,
                                             const SoListExtras& extras);

class SoTableModel : public ListRowsModel<b2b::SalesOrderListRow, kSoListColumnCount> {
    Q_OBJECT
public:
    using ListRowsModel::ListRowsModel;
    void set_extras(SoListExtras extras);
    void set_credit(CreditMap credit);
    const SoListExtras& extras() const { return extras_; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    SoListExtras extras_;
};

}  // namespace zarem::ui::quote_builder
