/*
 * Holds what the sales-order tab shows and passes each landed load on to the panel. A load takes a
 * number at its start and lands in up to two steps, the rows with their side data first and the
 * receivables after. The apply methods do not look at the number, so that check belongs before the
 * call. The index and the table's copies wait here until the panel takes them out.
 */
#include "ui/quote_builder/list/sales_orders_tab.h"

#include <QLineEdit>

#include "ui/common/list_pager.h"
#include "ui/common/background_task.h"

namespace zarem::ui::quote_builder {

SalesOrdersTab::SalesOrdersTab(QLineEdit* search_input) : search_input_(search_input) {}

void SalesOrdersTab::set_filter_and_page(std::optional<std::string> status_filter, std::size_t page,
                                         std::size_t page_size) {
    status_filter_ = std::move(status_filter);
    pager_.page = page;
    pager_.page_size = page_size;
}

void SalesOrdersTab::show_search(std::optional<std::string_view> search, bool awaiting_deposit) {
    if (awaiting_deposit)
        status_filter_ = std::string(kAwaitingDepositFilter);
    else
        status_filter_.reset();
    // setText() emits textChanged at once when the text differs, so the chip and the page are set
    // first for whatever listens.
    pager_.page = 0;
    if (search_input_) {
        const std::string_view text = search.value_or(std::string_view());
        search_input_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void SalesOrdersTab::set_filtered(std::size_t count, std::size_t page,
                                  std::vector<b2b::SalesOrderListRow> page_rows) {
    filtered_count_ = count;
    pager_.page = page;
    table_.rows = std::move(page_rows);
}

void SalesOrdersTab::show_all_rows() { show_every_row(rows_, filtered_count_, pager_, table_.rows); }

std::uint64_t SalesOrdersTab::start_load() {
    const std::uint64_t generation = load_generation_.begin();
    newest_load_->store(generation);
    return generation;
}

void SalesOrdersTab::apply_load(std::vector<b2b::SalesOrderListRow> orders, SoListExtras extras,
                                std::optional<SoListIndex> index, std::optional<SoListExtras> table_extras,
                                bool credit_follows) {
    load_error_.reset();
    release_off_ui_thread(std::exchange(rows_, std::move(orders)));
    release_off_ui_thread(std::exchange(extras_, std::move(extras)));
    release_off_ui_thread(std::exchange(index_, std::move(index)));
    release_off_ui_thread(std::exchange(table_extras_, std::move(table_extras)));
    // A map nobody has taken yet belongs to the replaced rows and must not be handed over with
    // these.
    table_credit_.reset();
    credit_pending_ = credit_follows;
}

void SalesOrdersTab::apply_credit(CreditMap for_view, CreditMap for_table) {
    release_off_ui_thread(std::exchange(extras_.credit_by_customer, std::move(for_view)));
    table_credit_ = std::move(for_table);
    credit_pending_ = false;
}

void SalesOrdersTab::drop_rows() { release_off_ui_thread(std::exchange(rows_, {})); }

void SalesOrdersTab::clear() {
    // Takes a number that no load holds, so a load already under way is no longer the newest when
    // it lands.
    newest_load_->store(load_generation_.begin());
    ++order_read_generation_;
    rows_.clear();
    filtered_count_ = 0;
    extras_.clear();
    table_.rows.clear();
    credit_pending_ = false;
    table_credit_.reset();
    dispatch_after_credit_.reset();
    load_error_.reset();
    status_filter_.reset();
    pager_.page = 0;
    if (search_input_) search_input_->clear();
    // Empty values, not nullopt: SoListPanel::apply_state() keeps its old index when it is given
    // none.
    index_ = SoListIndex{};
    table_extras_ = SoListExtras{};
}

}  // namespace zarem::ui::quote_builder
