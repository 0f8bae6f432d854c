/*
 * Decides what the quotation table shows for a quotation: text, badges, tooltips and the action
 * cell. Free functions work it out from the quotation, the role and the day, and
 * QuotesListModel::data maps them onto Qt's item roles for the rows it holds. Columns are known by
 * position throughout, so the order in quote_list_columns and the numbers tested in the other
 * functions must change together.
 */
#include "ui/quote_builder/list/quotes_list_model.h"

#include <QString>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/list/quote_list.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {

// Built on the first call and shared afterwards. The position in this array is the column number:
// "customer" is 2, "status" 5 and "total" 6 in the switches below.
const std::array<ListColumn, kQuoteListColumnCount>& quote_list_columns() {
    static const std::array<ListColumn, kQuoteListColumnCount> columns = {{
        {"code", "Mã báo giá", 106, Qt::AlignLeft},
        {"ver", "PB", 36, Qt::AlignHCenter},
        {"customer", "Khách hàng", 164, Qt::AlignLeft},
        {"sender", "Người báo giá", 92, Qt::AlignLeft},
        {"date", "Ngày lập", 84, Qt::AlignHCenter},
        {"status", "Trạng thái", 150, Qt::AlignLeft},
        {"total", "Tổng tiền", 116, Qt::AlignRight},
        {"actions", "Thao tác", 156, Qt::AlignLeft},
    }};
    return columns;
}

// Fills the menu from the role's rights first, then picks the buttons. Example: a role that can
// both edit and approve gets four menu entries (new version, copy, separator, delete), while one
// that can only approve gets delete alone.
QuoteActionCell quote_action_cell(UserRole role, std::string_view user_id, const Quote& quote,
                                  bool busy) {
    const auto perms = quote_builder_permissions_for_role(role);
    const bool can_edit = perms.can_edit_quote;
    const bool can_approve = perms.can_approve_price_exception;
    QuoteActionCell cell;
    if (can_edit) {
        cell.menu.push_back({"Nhân bản phiên bản (.N)",
                             QuoteListAction{QuoteListActionKind::NewVersion, quote.id, {}}});
        cell.menu.push_back({"Tạo bản sao BG mới",
                             QuoteListAction{QuoteListActionKind::CopyAsNew, quote.id, {}}});
    }
    if (can_approve) {
        // The separator is added only below existing entries, so a menu never starts with one.
        if (!cell.menu.empty()) cell.menu.push_back({"", std::nullopt});
        cell.menu.push_back({"Xóa báo giá", QuoteListAction{QuoteListActionKind::Delete, quote.id,
                                                            quote_document_reference(quote)}});
    }
    // This case wins over the edit test below: an approver sees a plain "Mở" beside the approve
    // button, even on a quotation they could edit. While busy the button stays but is disabled.
    if (quote.id > 0 && can_approve && quote.status == QuoteStatus::PendingApproval) {
        cell.approve_button = true;
        cell.approve_enabled = !busy;
        cell.open_label = "Mở";
        return cell;
    }
    if (can_edit_open_quote(role, quote.id, quote.status, quote.created_by_id, user_id)) {
        cell.open_label = "Mở/Sửa";
        cell.open_emphasised = true;
    } else {
        cell.open_label = "Xem";
    }
    return cell;
}

// Length is counted in UTF-16 units, not bytes, so accented Vietnamese letters don't shorten the
// text early. 16 units come back unchanged; 20 become the first 16 plus "…", or the first 15 plus
// "…" when the 16th is the first half of a surrogate pair.
std::string shorten_lost_reason(std::string_view reason) {
    QString r = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
    if (r.size() <= 16) return std::string(reason);
    // Cut by characters, keeping a surrogate pair whole.
    qsizetype cut = 16;
    if (r.at(cut - 1).isHighSurrogate()) --cut;
    return (r.left(cut) + QStringLiteral("…")).toStdString();
}

std::string quote_list_cell_text(const Quote& q, int column) {
    switch (column) {
        case 0: return q.quote_code;
        case 1: return fmt::format(".{}", q.version);
        case 2: return q.customer_name;
        case 3: return row_label_or_dash(q.sender_name, q.created_by_name);
        case 4: return format_date_dmy(q.issue_date);
        case 5: return std::string(quote_status_label(q.status));
        case 6: return format_thousands_dot(q.total_amount);
        default: return {};
    }
}

std::vector<CellBadge> quote_list_cell_badges(const Quote& q, int column, std::string_view today) {
    std::vector<CellBadge> out;
    if (column == 2) {
        // Trimmed before shortening, so leading spaces don't use up the 16 characters, and a blank
        // reason gives no badge.
        const std::string reason = trim_text(q.lost_reason);
        if (q.status == QuoteStatus::Rejected && !reason.empty())
            out.push_back({shorten_lost_reason(reason), BadgeTone::Danger, false, false});
    } else if (column == 5) {
        const QuoteStatus shown = quote_shown_status(q, today);
        out.push_back({std::string(quote_status_label(shown)), quote_status_badge_tone(shown), false, false});
        // The overdue test takes the stored status, not the shown one computed above, and its
        // badge comes second.
        if (quote_response_overdue(q.response_deadline, q.status, today))
            out.push_back({"Quá hạn PH", BadgeTone::Danger, false, false});
    }
    return out;
}

QVariant QuotesListModel::data(const QModelIndex& index, int role) const {
    // Guards the rows_ lookups below for every role, so a stale or out-of-range index yields an
    // empty value.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const int col = index.column();
    if (role == Qt::DisplayRole) {
        // The currency sign is added only here; quote_list_cell_text returns the bare number.
        if (col == 6) return QString::fromStdString(quote_list_cell_text(rows_[index.row()], col) + " đ");
        return QString::fromStdString(quote_list_cell_text(rows_[index.row()], col));
    }
    if (role == Qt::TextAlignmentRole && col >= 0 && col < kQuoteListColumnCount)
        return QVariant::fromValue(quote_list_columns()[col].alignment | Qt::AlignVCenter);
    const Quote& q = rows_[index.row()];
    switch (role) {
        case Qt::FontRole:
            if (col == 0 || col == 6) return semibold_font_variant();
            return {};
        case Qt::ForegroundRole:
            if (col == 1 || col == 4) return muted_text_colour_variant();
            return {};
        case kCellDrawnTextRole:
            // An empty QString still makes a valid QVariant, which sets this column apart from the
            // invalid one the others return.
            if (col == 5) return QString();  // the badges say it
            return {};
        case kCellBadgesRole: {
            auto badges = quote_list_cell_badges(q, col, today_);
            if (badges.empty()) return {};
            return cell_badges_variant(badges);
        }
        case Qt::ToolTipRole:
            // Having a badge is the test for having a reason to show; the tooltip then gives the
            // whole reason where the badge may be cut.
            if (col == 2 && !quote_list_cell_badges(q, col, today_).empty())
                return QString::fromStdString(trim_text(q.lost_reason));
            if (col == 5 && quote_response_overdue(q.response_deadline, q.status, today_))
                return QString::fromStdString(
                    fmt::format("Hạn phản hồi khách: {}", format_date_dmy(trim_text(q.response_deadline))));
            return {};
        default:
            return {};
    }
}

QVariant QuotesListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The section indexes the column array directly, so it must be within range first.
    if (section < 0 || section >= kQuoteListColumnCount) return {};
    auto h = quote_list_columns()[section].header;
    return shown_header(section, QString::fromUtf8(h.data(), static_cast<qsizetype>(h.size())));
}

}  // namespace zarem::ui::quote_builder
