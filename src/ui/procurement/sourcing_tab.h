#pragma once
// Tab 0 of the procurement view: the purchasing inbox of sourcing requests,
// grouped by quotation, with the status chips, the search, the group
// actions (open the quotation, the supplier RFQ workbook, the batch answer)
// and one row per request with its two-layer answer button.
#include <filesystem>
#include <functional>

#include "db/connection.h"
#include "models/result.h"
#include "ui/procurement/logic/sourcing_rules.h"

class QWidget;

namespace zarem::ui::procurement {

class ProcurementView;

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
