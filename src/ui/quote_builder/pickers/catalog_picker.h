#pragma once
// The catalog picker of the quote builder: a live search over the catalog
// with available stock, floor price and the customer's last price; each
// click adds the item to the open quotation at once, a second click on the
// same item adds 1 to its line. The dialog stays open and counts the adds.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QDialog>

#include "db/b2b_ops/quote_builder_reads.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/common/background_task.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace zarem::ui::quote_builder {

// The customer's last prices: db/b2b_ops/quote_builder_reads.h.
using db::LastSoldPrice;
using db::LastSoldPriceMap;
using db::load_last_sold_prices;

// Adds one click of `item` to the lines: +1 on its line when it has one
// (line total recomputed), else a new line (the last price when asked and
// known; no cost for a role that may not see costs). Returns the line index.
std::size_t add_catalog_item_to_lines(std::vector<QuoteItem>& lines, const CatalogItem& item,
                                      const std::optional<LastSoldPrice>& last, bool use_last_price, UserRole role,
                                      std::int32_t vat_percent);

// Available for sale: stock less reserved, never below 0.
double catalog_available_qty(const CatalogItem& item);
BadgeTone catalog_stock_tone(const CatalogItem& item);

struct CatalogPickerStorage {
    std::function<Result<std::vector<CatalogItem>>(const db::SharedDatabase&)> list;
    std::function<Result<std::vector<CatalogItem>>(const db::SharedDatabase&, const std::string&)> search;
    std::function<LastSoldPriceMap(const db::SharedDatabase&)> last_prices;
};
CatalogPickerStorage default_catalog_picker_storage(std::optional<std::int64_t> customer_id, UserRole role,
                                                    std::string user_id);

class CatalogPickerDialog : public QDialog {
    Q_OBJECT
public:
    // `on_add` applies one click to the builder and answers whether it did
    // (false when the view was reset or the quotation may no longer be edited).
    using AddHandler =
        std::function<bool(const CatalogItem&, const std::optional<LastSoldPrice>&, bool use_last_price)>;
    CatalogPickerDialog(db::SharedDatabase shared, CatalogPickerStorage storage, AddHandler on_add,
                        QWidget* parent = nullptr);

    const std::vector<CatalogItem>& results() const { return results_; }
    bool loading() const { return loading_; }
    std::uint64_t total_added() const { return total_added_; }
    void flush_search();

    LoadGeneration search_generation;

private:
    void on_search_text_changed();
    void run_search();
    void render();
    void add_item(const CatalogItem& item);

    db::SharedDatabase shared_;
    CatalogPickerStorage storage_;
    AddHandler on_add_;
    std::vector<CatalogItem> results_;
    LastSoldPriceMap last_prices_;
    std::unordered_map<std::int64_t, std::uint64_t> added_counts_;
    std::optional<std::string> last_added_name_;
    std::uint64_t total_added_ = 0;
    bool use_last_price_ = false;
    bool loading_ = true;

    QLineEdit* search_ = nullptr;
    QCheckBox* use_last_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* added_ = nullptr;
    QLabel* added_panel_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* footer_ = nullptr;
    QWidget* rows_host_ = nullptr;
    QVBoxLayout* rows_layout_ = nullptr;
    QTimer* debounce_ = nullptr;
};

}  // namespace zarem::ui::quote_builder
