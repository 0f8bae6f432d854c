#pragma once
// The customer table: one model over the shown page (cell texts as the
// display role) and a delegate that paints the credit-terms cell, the
// receivable pill and the extra-contacts pill. Row action buttons live only
// on the shown page's rows and are made by the view.
#include <QStyledItemDelegate>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/codes.h"
#include "models/permissions.h"
#include "models/records.h"
#include "ui/common/column_sets.h"
#include "ui/customers/customers_load.h"

namespace zarem::ui::customers {

// Texts and tones, free of widgets.

// The plain text of a cell by column key (see the column set); empty for the
// actions and for money without the right to see receivables.
std::string customer_table_cell_text(const Customer& customer, const b2b::CustomerCreditSummary* summary,
                                     std::string_view key, bool may_see_receivables);

// The credit limit cell: "50.000.000 (30n)", "50.000.000 đ", or "—" without a limit.
std::string customer_credit_terms_text(std::int64_t limit, std::int32_t days);

enum class CustomerCellInk : std::uint8_t { Normal, Muted, Tone };
struct CustomerCellLook {
    std::string text;
    CustomerCellInk ink = CustomerCellInk::Normal;
    BadgeTone tone = BadgeTone::Neutral;
    bool pill = false;
    int weight = 400;
    std::string extra_pill;  // "+2" after the name
    bool operator==(const CustomerCellLook&) const = default;
};
CustomerCellLook customer_cell_look(const Customer& customer, const b2b::CustomerCreditSummary* summary,
                                    std::string_view key, bool may_see_receivables);

// Hides "Sửa hồ sơ" and refuses the form: a Sales user and a customer whose
// owner id is set and is not the user's (or the user has no id).
bool customer_locked_for_sales(UserRole role, std::string_view owner_sales_id, std::string_view my_user_id);

// "Nhân bản": contact and company data only, " (Bản sao)" after the name.
Customer clone_customer_for_form(const Customer& customer);

class CustomersTableModel : public PageRowsModel<Customer> {
    Q_OBJECT
public:
    static constexpr int kElementIdRole = Qt::UserRole + 1;

    explicit CustomersTableModel(QObject* parent = nullptr);

    void set_role(UserRole role);
    UserRole role() const { return role_; }
    // After a load: the page's rows and the figures.
    void set_page(std::vector<Customer> rows, std::shared_ptr<const CreditSummaryMap> summaries);
    void clear();

    const b2b::CustomerCreditSummary* summary_of(std::int64_t id) const;
    std::size_t summary_count() const { return summaries_ ? summaries_->size() : 0; }
    CustomerCellLook look(int row, int column) const;

    QVariant data(const QModelIndex& index, int role) const override;

protected:
    QVariant cell(int row, const TableColumn& column) const override;

private:
    UserRole role_ = UserRole::Sales;
    CustomerPermissions perms_;
    std::shared_ptr<const CreditSummaryMap> summaries_;
};

class CustomersTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CustomersTableDelegate(CustomersTableModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CustomersTableModel* model_;
};

}  // namespace zarem::ui::customers
