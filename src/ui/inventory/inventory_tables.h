#pragma once
// The four tables of the warehouse view. Each model holds only the rows of
// the current page; its plain cell texts (`*_cell_text`) are what a copy or a
// screen reader gets, its display role what the table draws (signs, "—" for
// blanks), its foreground and font roles the tones and weights. Badges and
// row buttons are index widgets the view places over the page.
#include <optional>
#include <string>
#include <vector>

#include "db/b2b_ops/sales_orders.h"
#include "db/inventory_movements.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/records.h"
#include "ui/common/column_sets.h"
#include "ui/inventory/inventory_rules.h"

namespace zarem::ui::inventory {

class InventoryStockDelegate : public ColumnSetModel {
    Q_OBJECT
public:
    explicit InventoryStockDelegate(UserRole role, QObject* parent = nullptr);
    void set_role(UserRole role);
    void set_rows(std::vector<CatalogItem> rows, IncomingQtyMap incoming);
    const std::vector<CatalogItem>& rows() const { return rows_; }
    UserRole role() const { return role_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::optional<std::string> stock_cell_text(std::size_t row, const std::string& column) const;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    UserRole role_;
    std::vector<CatalogItem> rows_;
    IncomingQtyMap incoming_;
};

class InventoryLedgerDelegate : public ColumnSetModel {
    Q_OBJECT
public:
    explicit InventoryLedgerDelegate(UserRole role, QObject* parent = nullptr);
    void set_role(UserRole role);
    // Rows already masked for the role.
    void set_rows(std::vector<db::InventoryMovement> rows);
    const std::vector<db::InventoryMovement>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::optional<std::string> ledger_cell_text(std::size_t row, const std::string& column) const;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    UserRole role_;
    std::vector<db::InventoryMovement> rows_;
};

class DnTableDelegate : public ColumnSetModel {
    Q_OBJECT
public:
    explicit DnTableDelegate(QObject* parent = nullptr);
    void set_rows(std::vector<b2b::DeliveryNoteBundle> rows, UserRole role, bool busy);
    const std::vector<b2b::DeliveryNoteBundle>& rows() const { return rows_; }
    bool busy() const { return busy_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::optional<std::string> dn_cell_text(std::size_t row, const std::string& column) const;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    std::vector<b2b::DeliveryNoteBundle> rows_;
    UserRole role_ = UserRole::Sales;
    bool busy_ = false;
};

class RmaTableDelegate : public ColumnSetModel {
    Q_OBJECT
public:
    explicit RmaTableDelegate(QObject* parent = nullptr);
    void set_rows(std::vector<RmaTicket> rows, UserRole role, bool busy);
    const std::vector<RmaTicket>& rows() const { return rows_; }
    bool busy() const { return busy_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The plain text of a cell (sorting, copying); none out of range.
    std::optional<std::string> cell_text(std::size_t row, std::size_t column) const;
    std::optional<std::string> rma_cell_text(std::size_t row, const std::string& column) const;
    UserRole role() const { return role_; }

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    std::vector<RmaTicket> rows_;
    UserRole role_ = UserRole::Sales;
    bool busy_ = false;
};

// The delivery-note row's main button and menu, by role and status.
struct DnRowActions {
    bool confirm = false;  // "Xác nhận" rather than "Xem"
    std::vector<std::string> menu;
    bool operator==(const DnRowActions&) const = default;
};
DnRowActions dn_row_actions(const DeliveryNote& note, UserRole role);
// "Đã hủy", "Chờ xác nhận", "Đã xuất HĐĐT" or "Đã xuất kho" and its tone.
std::pair<std::string, BadgeTone> dn_status_badge(const DeliveryNote& note);

}  // namespace zarem::ui::inventory
