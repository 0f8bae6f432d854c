#pragma once
// The state of the quotation view's sales-order tab, behind its own
// operations: the loaded order rows with their side data (purchase arrivals,
// returned credit, receivables) and index, the load error, the status chip,
// the search input, the pager, what the table was last given, the
// receivables step that follows the rows, a dispatch request waiting for it,
// and the generations that keep overtaken loads and order reads from landing.
// The quotation view owns one and starts its loads; the panel and the order
// dialogs read it and change it only through these operations. UI thread
// only, but `newest_load_flag` is what a load on the pool may look at.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/quote_builder_reads.h"
#include "db/b2b_ops/sales_orders.h"
#include "models/actor.h"
#include "ui/common/background_task.h"
#include "ui/quote_builder/list/so_list.h"
#include "utils/search.h"

class QLineEdit;

namespace zarem::ui::quote_builder {

// The chip of the orders that wait for their deposit.
inline constexpr const char* kAwaitingDepositFilter = "awaiting_deposit";

// The open purchase orders that will bring goods for one sales order.
using PoArrival = db::SoPurchaseArrival;
using PoArrivalMap = std::unordered_map<std::int64_t, PoArrival>;
// Sales-order id to the credit notes of its customer returns.
using ReturnedCreditMap = std::unordered_map<std::int64_t, std::int64_t>;
// Customer id to its credit summary.
using CreditMap = std::unordered_map<std::int64_t, b2b::CustomerCreditSummary>;

struct SoListExtras {
    PoArrivalMap po_arrivals;
    ReturnedCreditMap returned_credit;
    CreditMap credit_by_customer;
    void clear() {
        po_arrivals.clear();
        returned_credit.clear();
        credit_by_customer.clear();
    }
};

// What the sales-order table is given.
struct SoTableState {
    UserRole role = UserRole::Admin;
    std::vector<b2b::SalesOrderListRow> rows;  // the rows of the current page
};

class SalesOrdersTab {
public:
    // `search_input` is the tab's search box; its owner keeps it alive as
    // long as the tab.
    explicit SalesOrdersTab(QLineEdit* search_input);

    // The list's rows: the order headers and line sums, never the lines.
    const std::vector<b2b::SalesOrderListRow>& rows() const { return rows_; }
    const SoListExtras& extras() const { return extras_; }
    const std::optional<std::string>& load_error() const { return load_error_; }
    QLineEdit* search_input() const { return search_input_; }
    const std::optional<std::string>& status_filter() const { return status_filter_; }
    const Pager& pager() const { return pager_; }
    std::size_t filtered_count() const { return filtered_count_; }
    const SoTableState& table() const { return table_; }
    // The rows are in but the receivables not yet: what they decide on a
    // row waits for them.
    bool credit_pending() const { return credit_pending_; }
    const std::optional<b2b::SalesOrderBundle>& dispatch_waiting_for_credit() const {
        return dispatch_after_credit_;
    }

    void set_role(UserRole role) { table_.role = role; }
    // The panel's chip and pager.
    void set_filter_and_page(std::optional<std::string> status_filter, std::size_t page, std::size_t page_size);
    // The chip "awaiting deposit" or none, the first page and `search`
    // (none: empty) in the search input.
    void show_search(std::optional<std::string_view> search, bool awaiting_deposit);

    // What the current filter shows: its row count, the page it settled on
    // and that page's rows.
    void set_filtered(std::size_t count, std::size_t page, std::vector<b2b::SalesOrderListRow> page_rows);
    // Without a panel's filter: every loaded row, on the clamped page.
    void show_all_rows();

    // A new load of the rows: the number it must still hold when it lands.
    // The older load's reads, when made `cancellable`, stop at their next step.
    std::uint64_t start_load();
    bool is_newest_load(std::uint64_t generation) const { return load_generation_.is_current(generation); }
    template <class Work>
    auto cancellable(Work work) const {
        return load_generation_.cancellable(std::move(work));
    }
    // The same number where a load on the pool can see it, so a load
    // overtaken by a newer one does not go on to read the receivables.
    std::shared_ptr<const std::atomic<std::uint64_t>> newest_load_flag() const { return newest_load_; }
    // The rows of a load that landed, with the side data and what the panel
    // takes (the replaced ones are freed off the UI thread); the table's
    // receivables are dropped, and wait for the second step when
    // `credit_follows`.
    void apply_load(std::vector<b2b::SalesOrderListRow> orders, SoListExtras extras,
                    std::optional<SoListIndex> index, std::optional<SoListExtras> table_extras,
                    bool credit_follows);
    void apply_load_error(std::string message) { load_error_ = std::move(message); }
    // The receivables of the second step (for the view and for the table).
    void apply_credit(CreditMap for_view, CreditMap for_table);
    // Nothing more to wait for.
    void end_credit_wait() { credit_pending_ = false; }
    // Forgets the loaded rows (freed off the UI thread); the next load brings them.
    void drop_rows();

    // The panel's handover from the newest load, each once.
    std::optional<SoListIndex> take_index() { return std::exchange(index_, std::nullopt); }
    std::optional<SoListExtras> take_table_extras() { return std::exchange(table_extras_, std::nullopt); }
    std::optional<CreditMap> take_table_credit() { return std::exchange(table_credit_, std::nullopt); }

    // A dispatch request that opens when the receivables are in.
    void hold_dispatch_until_credit(b2b::SalesOrderBundle bundle) { dispatch_after_credit_ = std::move(bundle); }
    std::optional<b2b::SalesOrderBundle> take_dispatch_waiting() {
        return std::exchange(dispatch_after_credit_, std::nullopt);
    }

    // The read of one whole order for a row action or a shown order: only
    // the newest one opens its dialog.
    std::uint64_t start_order_read() { return ++order_read_generation_; }
    bool is_newest_order_read(std::uint64_t generation) const { return order_read_generation_ == generation; }

    // Back to a fresh tab: loads and order reads under way are dropped, no
    // rows, side data, error, receivables or waiting dispatch, the filters
    // reset (the search input emptied), and empty handovers for the panel so
    // the previous user's rows go now.
    void clear();

private:
    std::vector<b2b::SalesOrderListRow> rows_;
    SoListExtras extras_;
    std::optional<std::string> load_error_;
    QLineEdit* search_input_ = nullptr;
    SoTableState table_;
    std::optional<std::string> status_filter_;
    Pager pager_;
    std::size_t filtered_count_ = 0;
    std::optional<SoListIndex> index_;
    // The table's own copy of the side data and, when it arrives, of the map.
    std::optional<SoListExtras> table_extras_;
    bool credit_pending_ = false;
    std::optional<CreditMap> table_credit_;
    std::optional<b2b::SalesOrderBundle> dispatch_after_credit_;
    LoadGeneration load_generation_;
    std::shared_ptr<std::atomic<std::uint64_t>> newest_load_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t order_read_generation_ = 0;
};

}  // namespace zarem::ui::quote_builder
