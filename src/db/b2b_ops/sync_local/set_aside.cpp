/*
 * Turns a failed write of a pulled row into words a user can act on, and builds the names under
 * which such rows are listed. The constraint kind comes from SQLite's extended error code, and the
 * table and column names are cut out of its message and translated. Because that code belongs to
 * the connection, the failure must be examined before another statement runs on it, as
 * write_or_set_aside does before its rollback.
 */
#include "db/b2b_ops/sync_local/set_aside.h"

#include <array>

#include <fmt/format.h>

#include "utils/text.h"
#include "utils/utf8_check.h"
#include "utils/vn_currency.h"

namespace zarem::db {
namespace {

struct TableWord {
    std::string_view table;
    std::string_view label;
};

// The size is fixed at 20, so a new table needs the count raised along with its entry. Names are
// compared exactly, in lower case as written here.
constexpr std::array<TableWord, 20> kTableWords = {{
    {"customers", "Khách hàng"},
    {"suppliers", "Nhà cung cấp"},
    {"catalog_items", "Vật tư"},
    {"quotes", "Báo giá"},
    {"quote_items", "Dòng báo giá"},
    {"sourcing_requests", "Yêu cầu tìm nguồn hàng"},
    {"sales_orders", "Đơn bán hàng"},
    {"sales_order_items", "Dòng đơn bán hàng"},
    {"purchase_orders", "Đơn mua hàng"},
    {"purchase_order_items", "Dòng đơn mua hàng"},
    {"goods_receipts", "Phiếu nhập kho"},
    {"delivery_notes", "Phiếu giao hàng"},
    {"delivery_note_items", "Dòng phiếu giao hàng"},
    {"payment_records", "Phiếu thu/chi"},
    {"payment_allocations", "Phân bổ thanh toán"},
    {"rma_tickets", "Phiếu RMA"},
    {"rma_ticket_items", "Dòng phiếu RMA"},
    {"inventory_movements", "Phiếu kho"},
    {"company_settings", "Thông tin công ty"},
    {"deleted_records", "Phiếu xóa"},
}};

// "mã Cloud", "mã chứng từ" or the column as it stands.
std::string column_word(std::string_view column) {
    if (column == "cloud_id") return "mã Cloud";
    if (column == "event_id") return "mã sự kiện";
    if (column == "sku") return "mã SKU";
    // Tested by suffix, so quote_code, so_code and the like share one wording; any other column is
    // shown by its own name.
    if (column.ends_with("_code")) return "mã chứng từ";
    return fmt::format("cột `{}`", shown_excerpt(column, 40));
}

// "sales_orders.cloud_id, sales_orders.x" -> the table's word and the keys'.
std::string key_words(std::string_view columns) {
    std::string table;
    std::string keys;
    // Takes one name per round. From "quotes.quote_code, quotes.version" come the keys "mã chứng
    // từ" and "cột `version`", and the table "Báo giá".
    while (!columns.empty()) {
        const std::size_t comma = columns.find(',');
        const std::string one = trim_text(columns.substr(0, comma));
        // After the last name there is no comma, so the rest becomes empty and the loop ends.
        columns = comma == std::string_view::npos ? std::string_view{} : columns.substr(comma + 1);
        const std::size_t dot = one.find('.');
        // The first table found names the whole list.
        if (table.empty() && dot != std::string::npos) table = one.substr(0, dot);
        if (!keys.empty()) keys += ", ";
        keys += column_word(dot == std::string::npos ? std::string_view(one) : std::string_view(one).substr(dot + 1));
    }
    // Without any column name the text falls back to a general word for a key, so the sentence
    // still reads.
    if (keys.empty()) keys = "khóa";
    if (table.empty()) return keys;
    return fmt::format("{} của bảng {}", keys, pulled_table_label(table));
}

// SQLite writes "UNIQUE constraint failed: quotes.quote_code", with the names after the colon.
// Without a colon the result is empty.
std::string_view after_colon(std::string_view text) {
    const std::size_t colon = text.find(':');
    return colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
}

}  // namespace

std::string_view pulled_table_label(std::string_view table) {
    for (const TableWord& w : kTableWords)
        if (w.table == table) return w.label;
    // An unlisted table gets a general word, so its internal name is not shown to the user.
    return "dữ liệu";
}

std::optional<ConstraintFailure> constraint_failure(Connection& db, const Error& error) {
    const int rc = db.raw() ? sqlite3_extended_errcode(db.raw()) : SQLITE_OK;
    // The low byte of an extended code is the primary one: SQLITE_CONSTRAINT_UNIQUE is 2067, and
    // 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
    if ((rc & 0xFF) != SQLITE_CONSTRAINT) return std::nullopt;
    // The cause is SQLite's own text; only the table and column names are
    // taken from it.
    const std::string_view cause = error.cause;
    switch (rc) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            // Only these two cases set the clash flag, and only a clash lets the caller skip the
            // row and go on; the other kinds leave it false and fail the merge.
            return ConstraintFailure{
                fmt::format("{} đã thuộc về một dòng khác trên máy này", key_words(after_colon(cause))), true};
        case SQLITE_CONSTRAINT_NOTNULL:
            return ConstraintFailure{fmt::format("thiếu {}", key_words(after_colon(cause)))};
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            // SQLite names no table or column for a foreign key failure, so there is nothing to
            // translate.
            return ConstraintFailure{"tham chiếu tới một dòng không có trên máy này"};
        case SQLITE_CONSTRAINT_TRIGGER:
            // The trigger's refusal is its author's own words, already shown.
            return ConstraintFailure{error.message};
        default:
            return ConstraintFailure{"có giá trị cơ sở dữ liệu trên máy này không nhận"};
    }
}

Error merge_error_in_users_words(Connection& db, Error error) {
    const std::optional<ConstraintFailure> failure = constraint_failure(db, error);
    // An error without a cause is returned unchanged, even for a constraint failure.
    if (!failure || error.cause.empty()) return error;
    return Error(fmt::format("Dữ liệu vi phạm ràng buộc của cơ sở dữ liệu: {}.", failure->why));
}

std::string set_aside_code(std::string_view code, std::optional<std::int64_t> cloud_id) {
    std::string shown = trim_text(code);
    if (!shown.empty()) return shown_excerpt(shown, 60);
    // A row with neither code nor cloud id still gets a visible text.
    return cloud_id ? fmt::format("#{}", *cloud_id) : std::string("(không mã)");
}

std::string set_aside_name(std::optional<std::int64_t> cloud_id, const std::vector<std::string>& details) {
    std::string shown = cloud_id ? fmt::format("#{}", *cloud_id) : std::string();
    for (const std::string& d : details) {
        const std::string part = trim_text(d);
        // Skipped before the separator is added, so blanks leave no gap: id 12 with the details ""
        // and "1.500.000 đ" gives "#12 · 1.500.000 đ".
        if (part.empty()) continue;
        if (!shown.empty()) shown += " · ";
        shown += shown_excerpt(part, 40);
    }
    return shown.empty() ? std::string("(không mã)") : shown;
}

std::string set_aside_amount(std::int64_t amount) { return fmt::format("{} đ", format_thousands_dot(amount)); }

std::string set_aside_voucher(std::int64_t cloud_id) {
    // The blank for an id below 1 is dropped again when set_aside_name joins the details.
    return cloud_id >= 1 ? fmt::format("phiếu thu/chi #{}", cloud_id) : std::string();
}

}  // namespace zarem::db
