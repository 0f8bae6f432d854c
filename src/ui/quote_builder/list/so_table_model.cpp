/*
 * Turns a sales-order list row into what the table shows: cell texts, badges, tones, the action
 * cell and the value a clicked action sends. The free functions work only from the order and side
 * data passed to them, so the badges and the action cell follow the same order state, and
 * SoTableModel answers Qt's roles by calling them on its rows and its extras. Display text and
 * drawn badges come from the same helpers, which keeps a cell's plain text in step with its
 * painted form. Replacing the extras or the receivables resets the model, because both feed
 * several columns of every row.
 */
#include "ui/quote_builder/list/so_table_model.h"

#include "ui/common/column_sets.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <QString>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/quote_builder/helpers.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/list/so_list.h"
#include "utils/clock.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

// Quantities are doubles, so a rounding residue such as 1e-12 left by a subtraction must not count
// as goods still to deliver or still reserved.
constexpr double kEps = 1e-9;

bool cancelled(const SalesOrder& o) { return o.status == "cancelled"; }

// Unpaid, partial and overridden all raise the flag; any other value, blank included, does not.
// While it is raised, so_status_badges shows the deposit badge and suppresses the credit,
// exception and reservation ones.
bool deposit_flag(const SalesOrder& o) {
    return o.deposit_status == "unpaid" || o.deposit_status == "partial" ||
           o.deposit_status == "overridden";
}

}  // namespace

// The position of an entry is the column number used by the switches in so_list_cell_text and
// SoTableModel::data, so reordering here means changing those too. An entry fewer than
// kSoListColumnCount would compile and leave a blank column at the end.
const std::array<ListColumn, kSoListColumnCount>& so_list_columns() {
    static const std::array<ListColumn, kSoListColumnCount> columns = {{
        {"so_code", "Mã SO", 96, Qt::AlignLeft},
        {"customer", "Khách hàng", 126, Qt::AlignLeft},
        {"date", "Ngày tạo", 84, Qt::AlignHCenter},
        {"status", "Trạng thái", 146, Qt::AlignLeft},
        {"total", "Tổng đơn", 104, Qt::AlignRight},
        {"ar", "Còn thu", 104, Qt::AlignRight},
        {"progress", "Giao / Đặt", 96, Qt::AlignRight},
        {"actions", "Thao tác", 150, Qt::AlignLeft},
    }};
    return columns;
}

// None means unknown, not zero debt: the order has no customer, or the map holds nothing for that
// customer, as when the receivables have not arrived yet.
std::optional<b2b::CustomerCreditSummary> so_credit_summary(const SalesOrder& order,
                                                            const CreditMap& credit) {
    if (!order.customer_id) return std::nullopt;
    auto it = credit.find(*order.customer_id);
    if (it == credit.end()) return std::nullopt;
    return it->second;
}

std::int64_t so_remaining_receivable(const SalesOrder& order, const ReturnedCreditMap& returned) {
    if (cancelled(order)) return 0;
    auto it = returned.find(order.id);
    const std::int64_t back = it == returned.end() ? 0 : it->second;
    std::int64_t rest = 0;
    // Wrapping sums would turn a huge credit note into a huge receivable.
    if (__builtin_sub_overflow(order.total_amount, back, &rest)) return back < 0 ? INT64_MAX : 0;
    // The sign of the subtracted amount tells which way the sum ran over: taking away a negative
    // goes past the top and saturates at INT64_MAX, taking away a positive goes past the bottom
    // and counts as nothing left.
    if (__builtin_sub_overflow(rest, order.paid_amount, &rest)) return order.paid_amount < 0 ? INT64_MAX : 0;
    return std::max<std::int64_t>(rest, 0);
}

// The first badge is the order status and the only one with a dot. At most one more follows,
// chosen by precedence: deposit, then credit limit, then a recorded override, then an expiring
// reservation. An order that is both unpaid on deposit and over its limit therefore shows just the
// deposit badge. The caller passes the clock in, so the result depends on nothing but the
// arguments.
std::vector<SoBadge> so_status_badges(const SalesOrder& o,
                                      const std::optional<b2b::CustomerCreditSummary>& summary,
                                      Instant now) {
    std::vector<SoBadge> out;
    const std::string status = ascii_lower(trim_text(o.status));
    out.push_back({status == "partially_delivered" ? "Giao 1P" : std::string(so_status_label(o.status)),
                   BadgeTone::Neutral, true});
    // The tone is set on the badge just pushed, so this chain has to run before another badge is
    // added. A status outside the chain stays neutral.
    if (status == "confirmed") out.back().tone = BadgeTone::Info;
    else if (status == "partially_delivered") out.back().tone = BadgeTone::Warning;
    else if (status == "delivered" || status == "completed") out.back().tone = BadgeTone::Success;
    else if (status == "cancelled") out.back().tone = BadgeTone::Danger;
    // Deposit, credit and reservation no longer matter once the order is cancelled, so its status
    // badge stands alone.
    if (cancelled(o)) return out;
    const bool flag = deposit_flag(o);
    if (flag) {
        std::string d = ascii_lower(trim_text(o.deposit_status));
        if (d == "unpaid") out.push_back({"Chưa cọc", BadgeTone::Danger, false});
        else if (d == "partial") out.push_back({"Cọc 1P", BadgeTone::Warning, false});
        else out.push_back({"Ngoại lệ", BadgeTone::Info, false});
    }
    const bool over = so_exceeds_credit_limit(o, summary);
    if (over && !flag) out.push_back({"Vượt HM", BadgeTone::Danger, false});
    // An override is announced only when the order is not over its limit; if it is, the limit
    // badge wins.
    const bool exception = !over && !flag && !is_blank(o.credit_override_by);
    if (exception) out.push_back({"Ngoại lệ", BadgeTone::Info, false});
    // The hold warning needs stock actually reserved and an expiry text. An expiry that cannot be
    // read, or one further away than a day, adds no badge.
    if (!flag && !(over && !flag) && !exception && o.tot_res > kEps &&
        !is_blank(o.reservation_expires_at)) {
        if (auto ts = format_timestamp_vn_at(o.reservation_expires_at, now)) {
            if (ts->urgency == TimeUrgency::Due) out.push_back({"QH giữ", BadgeTone::Danger, false});
            else if (ts->urgency == TimeUrgency::WithinDay)
                out.push_back({"Sắp hết giữ", BadgeTone::Warning, false});
        }
    }
    return out;
}

std::optional<BadgeTone> so_receivable_tone(const SalesOrder& o, const ReturnedCreditMap& returned) {
    if (cancelled(o)) return std::nullopt;
    // Amounts are whole units, so "at least 1" is the same as "not zero" here, since
    // so_remaining_receivable never returns a negative.
    return so_remaining_receivable(o, returned) >= 1 ? BadgeTone::Warning : BadgeTone::Success;
}

std::optional<std::string> so_po_pill(const SalesOrder& o, const PoArrivalMap& arrivals) {
    if (cancelled(o)) return std::nullopt;
    auto it = arrivals.find(o.id);
    if (it == arrivals.end() || it->second.po_ids.empty()) return std::nullopt;
    std::string dmy = format_date_dmy(trim_text(it->second.expected_date));
    // The first five characters of the day-first date are day and month, so 05/03/2025 becomes "PO
    // 05/03". When the expected date yields a shorter text, the pill falls back to the number of
    // purchase orders.
    if (dmy.size() >= 5) return fmt::format("PO {}", dmy.substr(0, 5));
    return fmt::format("{} PO", format_count(it->second.po_ids.size()));
}

// Permissions and order state are first reduced to a few flags, then the main button and the menu
// are picked from them. The main button is the most urgent step the role may take, and the menu
// carries the rest in three groups: documents, order steps, cancellation. `busy` only disables
// entries and never removes them, so the layout stays put while a task runs.
SoActionCell so_action_cell(UserRole role, const SalesOrder& o,
                            const std::optional<b2b::CustomerCreditSummary>& summary, bool busy) {
    const auto perms = quote_builder_permissions_for_role(role);
    const bool f8 = perms.can_create_sales_order;
    const bool f10 = perms.can_release_reservation;
    const bool f11 = perms.can_override_credit;
    const bool is_cancelled = cancelled(o);
    const bool held = so_row_needs_attention(o, summary);
    // Delivering more than ordered gives a negative difference, which is clamped so that it reads
    // as nothing left: 10 ordered and 12 delivered count as 0.
    const double undelivered = std::max(o.tot_ord - o.tot_del, 0.0);
    const bool can_approve = !is_cancelled && held && f11;
    const bool can_dispatch = !is_cancelled && undelivered > kEps &&
                              (role == UserRole::Admin || role == UserRole::Manager ||
                               role == UserRole::Purchasing);
    const bool can_request = !is_cancelled && undelivered > kEps && role == UserRole::Sales;

    SoActionCell cell;
    using K = SoTableActionKind;
    using S = SoShellRequestKind;
    // The order of the tests is the priority. For an Admin allowed to override credit, a held
    // order with 10 ordered and 4 delivered gets the approval button, and the delivery note moves
    // to the menu. The detail button is the fallback and stays enabled while busy, as it only
    // opens a view.
    if (can_approve) cell.main = {"so-tbl-override", "Duyệt CN", true, busy, K::CreditOverride, S::None};
    else if (can_dispatch) cell.main = {"so-tbl-dn", "Xuất kho", true, busy, K::ShellRequest, S::CreateDeliveryNote};
    else if (can_request) cell.main = {"so-tbl-req-dn", "YC xuất", true, busy, K::RequestDispatch, S::None};
    else cell.main = {"so-tbl-detail-main", "Chi tiết", false, false, K::OpenDetail, S::None};
    // The separate view button would duplicate the main one when that already opens the detail.
    cell.view_button = cell.main.id != "so-tbl-detail-main";

    // The second argument says whether a running task blocks this entry; entries passing false
    // stay clickable while busy.
    auto add = [&](std::string label, bool disabled_when_busy, K kind, S shell = S::None) {
        cell.menu.push_back({std::move(label), false, disabled_when_busy && busy, false, kind, shell});
    };
    add("In SO (PDF)", true, K::ExportPdf);
    add("Xuất SO (Excel)", true, K::ExportXlsx);
    if (!is_cancelled) add("QR Cọc (VietQR)", false, K::DepositQr);
    // Remembers where the second group will begin. Which of its entries exist depends on role and
    // order, so the separator can only be placed once all of them have been tried.
    const std::size_t middle = cell.menu.size();
    if (o.quote_id && *o.quote_id > 0) add("Mở Báo giá gốc", false, K::ShellRequest, S::OpenQuote);
    if (role != UserRole::Purchasing && o.customer_id && *o.customer_id > 0)
        add("Xem Công nợ KH", false, K::ShellRequest, S::CustomerReceivables);
    // Reached only when approval took the main button; otherwise the delivery note is the main
    // button itself and would appear twice.
    if (can_approve && can_dispatch)
        add("Lập Phiếu xuất (DN)", true, K::ShellRequest, S::CreateDeliveryNote);
    if (f8) add("Đặt lại đơn (Reorder)", true, K::Reorder);
    if (f8 && !is_cancelled) add("Sửa thông tin SO", true, K::EditHeader);
    // Extending needs either the order or the release permission, while releasing below needs the
    // latter; both need something still reserved.
    if ((f8 || f10) && !is_cancelled && o.tot_res > kEps)
        add("Gia hạn giữ kho (+72h)", true, K::ExtendReservation);
    if (f10 && !is_cancelled && o.tot_res > kEps) add("Nhả giữ chỗ", false, K::ReleaseReservation);
    // Approving in advance is offered for orders that are not held. A held one has it as the main
    // button, and one already overridden needs no second approval.
    if (f11 && !is_cancelled && !held && is_blank(o.credit_override_by))
        add("Duyệt ngoại lệ công nợ", false, K::CreditOverride);
    // Without this check an empty second group would index one past the end of the menu.
    if (cell.menu.size() > middle) cell.menu[middle].separator_before = true;
    if ((f8 || f10) && !is_cancelled) {
        add("Hủy đơn (SO)", true, K::CancelOrder);
        cell.menu.back().separator_before = true;
        cell.menu.back().danger = true;
    }
    return cell;
}

namespace {

// `credit_limit`: none when the customer row is gone, whose receivables
// may still hold the order.
bool actions_wait_for_credit(const SalesOrder& o, std::optional<std::int64_t> credit_limit) {
    // The tests go from cheap exclusions to the limit itself: whatever settles the offer without
    // the receivables ends the wait at once.
    if (!o.customer_id) return false;
    if (o.status == "cancelled" || o.status == "delivered" || o.status == "completed") return false;
    if (!is_blank(o.credit_override_by) || so_awaiting_deposit(o)) return false;
    if (!(std::max(o.tot_ord - o.tot_del, 0.0) > kEps)) return false;
    // A limit of 0 means no gate, so there is nothing to wait for. An unknown limit waits, because
    // the receivables may still hold the order.
    return !credit_limit || *credit_limit > 0;
}

}  // namespace

bool so_actions_wait_for_credit(const b2b::SalesOrderListRow& row) {
    return actions_wait_for_credit(row.order, row.customer_credit_limit);
}

bool so_actions_wait_for_credit(const b2b::SalesOrderBundle& order) {
    // A list row carries the limit itself, but a bundle has it on its customer, and a bundle
    // without one passes an unknown limit and therefore waits.
    return actions_wait_for_credit(order.order, order.customer ? std::optional<std::int64_t>(order.customer->credit_limit)
                                                               : std::nullopt);
}

// so_table_action_for and handle_sales_order_row_action both rely on this list. A new kind falls
// to false, so a dialog that needs lines or the customer must be added here or it will be opened
// without `order`.
bool so_action_needs_whole_order(SoTableActionKind kind) {
    switch (kind) {
        case SoTableActionKind::RequestDispatch:
        case SoTableActionKind::OpenDetail:
        case SoTableActionKind::DepositQr:
        case SoTableActionKind::Reorder:
        case SoTableActionKind::EditHeader: return true;
        default: return false;
    }
}

void disable_credit_dependent_actions(SoActionCell& cell) {
    // A detail button survives because viewing an order does not depend on credit. This only ever
    // disables, so it must run after so_action_cell has built the cell.
    if (cell.main.kind != SoTableActionKind::OpenDetail) cell.main.disabled = true;
    for (SoMenuEntry& entry : cell.menu)
        if (entry.kind == SoTableActionKind::CreditOverride) entry.disabled = true;
}

SoTableAction so_table_action_for(const b2b::SalesOrderListRow& row, SoTableActionKind kind,
                                  SoShellRequestKind shell) {
    const SalesOrder& o = row.order;
    SoTableAction a;
    a.kind = kind;
    a.order_id = o.id;
    a.so_code = o.so_code;
    a.cloud_id = o.cloud_id;
    a.shell = shell;
    // A missing quote or customer id becomes 0. The menu offers these two requests only for ids
    // above 0, so that value does not come from its entries.
    if (shell == SoShellRequestKind::OpenQuote) a.target_id = o.quote_id.value_or(0);
    if (shell == SoShellRequestKind::CustomerReceivables) a.target_id = o.customer_id.value_or(0);
    if (shell == SoShellRequestKind::CreateDeliveryNote) a.target_id = o.id;
    // The row is copied only for the kinds that need it; the others travel with ids and code
    // alone. `order` stays empty until the handler has read it.
    if (so_action_needs_whole_order(kind)) a.row = row;
    return a;
}

// Returns bare values without currency sign, placeholder or badges; SoTableModel::data adds those
// for display. The action column has no text and gives none.
std::optional<std::string> so_list_cell_text(const b2b::SalesOrderListRow& row, int column,
                                             const SoListExtras& extras) {
    const SalesOrder& o = row.order;
    switch (column) {
        case 0: return o.so_code;
        case 1: return o.customer_name;
        case 2: return format_date_dmy(o.created_at);
        case 3: return std::string(so_status_label(o.status));
        case 4: return format_thousands_dot(o.total_amount);
        case 5: return format_thousands_dot(so_remaining_receivable(o, extras.returned_credit));
        case 6: return fmt::format("{}/{}", format_quantity(o.tot_del), format_quantity(o.tot_ord));
        default: return std::nullopt;
    }
}

void SoTableModel::set_extras(SoListExtras extras) {
    beginResetModel();
    extras_ = std::move(extras);
    endResetModel();
}

void SoTableModel::set_credit(CreditMap credit) {
    beginResetModel();
    // The exchange puts the new map in place and passes the old one to release_off_ui_thread, so a
    // large map is not torn down inside the reset.
    release_off_ui_thread(std::exchange(extras_.credit_by_customer, std::move(credit)));
    endResetModel();
}

// The row check comes before any access to rows_, as a stale index may outlive a change of page.
// DisplayRole gives the complete text of a cell, while the drawn-text and badge roles split the
// same content into what is painted as text and what as pills.
QVariant SoTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const int col = index.column();
    if (role == Qt::DisplayRole) {
        auto text = so_list_cell_text(rows_[index.row()], col, extras_);
        if (!text) return {};
        if (col == 4 || col == 5) return QString::fromStdString(*text + " đ");
        if (col == 2 && text->empty()) return QStringLiteral("—");
        if (col == 3) {
            // The status column shows the whole badge row, read against the clock now.
            const auto since = current_clock()->utc_now().time_since_epoch();
            // Whole seconds are enough for comparing expiry times. The clock is read on each call,
            // so a hold can turn from expiring to overdue on a repaint without a reload.
            const Instant now{std::chrono::floor<std::chrono::seconds>(since).count(), 0};
            const SalesOrder& o = rows_[index.row()].order;
            std::string joined;
            for (const SoBadge& b : so_status_badges(o, so_credit_summary(o, extras_.credit_by_customer), now))
                joined += (joined.empty() ? "" : " · ") + b.text;
            return QString::fromStdString(joined);
        }
        if (col == 6) {
            if (auto pill = so_po_pill(rows_[index.row()].order, extras_.po_arrivals))
                return QString::fromStdString(*text + "  " + *pill);
        }
        return QString::fromStdString(*text);
    }
    // The bounds test protects the array access, since the check at the top covers rows only.
    if (role == Qt::TextAlignmentRole && col >= 0 && col < kSoListColumnCount)
        return QVariant::fromValue(so_list_columns()[col].alignment | Qt::AlignVCenter);
    const SalesOrder& o = rows_[index.row()].order;
    switch (role) {
        case Qt::ToolTipRole:
            // The customer gives way to the codes and sums beside it; cut, it reads whole on hover.
            if (col == 1) return data(index, Qt::DisplayRole);
            return {};
        case Qt::FontRole:
            if (col == 0 || col == 4 || col == 5) return semibold_font_variant();
            return {};
        case Qt::ForegroundRole:
            if (col == 2 || col == 6) return muted_text_colour_variant();
            if (col == 5) {
                const auto tone = so_receivable_tone(o, extras_.returned_credit);
                // A cancelled order has no tone and takes the muted colour.
                return tone ? tone_text_colour_variant(*tone) : muted_text_colour_variant();
            }
            return {};
        case kCellDrawnTextRole:
            if (col == 3) return QString();  // the badges say it
            // Leaves out the purchase-order pill that DisplayRole appends, because it is drawn as
            // a badge and would otherwise appear twice.
            if (col == 6)
                return breakable_cell_text(QString::fromStdString(
                    fmt::format("{}/{}", format_quantity(o.tot_del), format_quantity(o.tot_ord))));
            return {};
        case kCellBadgesRole: {
            std::vector<CellBadge> badges;
            if (col == 3) {
                const auto since = current_clock()->utc_now().time_since_epoch();
                const Instant now{std::chrono::floor<std::chrono::seconds>(since).count(), 0};
                for (const SoBadge& b : so_status_badges(o, so_credit_summary(o, extras_.credit_by_customer), now))
                    badges.push_back({b.text, b.tone, b.dot, false});
            } else if (col == 6) {
                if (auto pill = so_po_pill(o, extras_.po_arrivals)) badges.push_back({*pill, BadgeTone::Info, false, true});
            }
            // An invalid variant, rather than an empty list, tells the caller that the cell has no
            // badges.
            if (badges.empty()) return {};
            return cell_badges_variant(badges);
        }
        default:
            return {};
    }
}

QVariant SoTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kSoListColumnCount) return {};
    auto h = so_list_columns()[section].header;
    // The length is passed explicitly, so the header text need not end in a null character.
    return shown_header(section, QString::fromUtf8(h.data(), static_cast<qsizetype>(h.size())));
}

}  // namespace zarem::ui::quote_builder
