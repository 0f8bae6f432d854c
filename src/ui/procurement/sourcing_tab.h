#pragma once
// Tab 0 of the procurement view: the purchasing inbox of sourcing requests,
// grouped by quotation, with the status chips, the search, the group
// actions (open the quotation, the supplier RFQ workbook, the batch answer)
// and one row per request with its two-layer answer button.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "db/connection.h"
#include "models/result.h"
#include "ui/common/list_frame.h"
#include "ui/procurement/tab_page.h"
#include "ui/procurement/logic/sourcing_rules.h"

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zarem::ui::procurement {

class ProcurementView;

// The tab's body, built once on the list frame: the search and the status
// chips, the page's group cards (drawn again only when what they show
// changed), the empty state and the pager.
class SourcingTabPage : public ProcurementTabPage {
    Q_OBJECT
public:
    SourcingTabPage(ProcurementView& view, QWidget* parent);
    QLineEdit* search() const { return search_; }
    void update_from_view();

protected:
    void restyle() override { cards_key_.reset(); }

private:
    // What the cards on show were drawn from.
    struct CardsKey {
        std::uint64_t data_version;
        std::uint8_t filter;
        std::string query;
        std::size_t first;
        std::size_t end;
        bool finance;
        bool price;
        std::string today;
        bool batch;
        bool operator==(const CardsKey&) const = default;
    };

    QLineEdit* search_ = nullptr;
    std::vector<QPushButton*> chips_;  // by filter
    QPushButton* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* empty_ = nullptr;
    QPushButton* show_all_ = nullptr;
    QWidget* loading_ = nullptr;
    std::optional<CardsKey> cards_key_;
    std::vector<QPointer<QPushButton>> rfq_buttons_;
};

// The group cards of the pager's page, drawn apart from the tab.
QWidget* render_sourcing_requests_tab(ProcurementView& view, bool can_view_finance, bool can_price_sourcing,
                                      QWidget* parent);

void select_sourcing_filter(ProcurementView& view, std::uint8_t filter);
void clear_sourcing_filters(ProcurementView& view);
void show_all_sourcing_requests(ProcurementView& view);

// "Xuất Excel hỏi NCC" of a group: the save dialog on the UI thread, the
// workbook written on the pool, a toast when it ends. One at a time.
void export_sourcing_group_rfq(ProcurementView& view, const SourcingRequestGroup& group);

// The company settings read through `shared` and the workbook written with
// the RFQ writer: what both RFQ entries run in the background.
Status write_sourcing_rfq_workbook(const db::SharedDatabase& shared, const std::filesystem::path& path,
                                   const std::string& rfq_code, const std::string& supplier_name,
                                   const std::string& reply_deadline, const std::vector<SourcingRequest>& requests);

}  // namespace zarem::ui::procurement
