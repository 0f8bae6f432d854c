/*
 * Shows the stock catalog as a searchable list and hands each click to a caller-supplied handler,
 * together with the customer's last price when one is known. The constructor draws a loading
 * state, then fetches items and prices in the background; typing advances search_generation and
 * restarts a timer, whose expiry runs the search. A search result is kept only if its generation
 * is still current, so a slow answer cannot replace a newer one. Typing, arriving data and
 * accepted adds all go through render(), which rebuilds the rows from results_, last_prices_ and
 * the add counters.
 */
#include "ui/quote_builder/pickers/catalog_picker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "db/catalog.h"
#include "models/permissions.h"
#include "ui/common/retire.h"
#include "ui/common/widget_text.h"
#include "ui/quote_builder/helpers.h"
#include "ui/quote_builder/pickers/customer_picker.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// A repeated item keeps the unit price already on its line; the last price, role and VAT rate
// matter only for a new line. With the item at index 2 and quantity 3, another call makes the
// quantity 4 and returns 2. With three lines and no match, the new line is built with the number 4
// and index 3 is returned.
std::size_t add_catalog_item_to_lines(std::vector<QuoteItem>& lines, const CatalogItem& item,
                                      const std::optional<LastSoldPrice>& last, bool use_last_price, UserRole role,
                                      std::int32_t vat_percent) {
    // An id of 0 or less is passed as no id, which leaves the SKU to identify the item.
    if (auto at = find_builder_line(lines, item.id > 0 ? std::optional<std::int64_t>(item.id) : std::nullopt,
                                    item.sku)) {
        QuoteItem& line = lines[*at];
        line.quantity += 1;
        line.line_total = line_total_for(line.unit_price, line.quantity);
        return *at;
    }
    QuoteItem line = quote_line_from_catalog_item(item, static_cast<std::int32_t>(lines.size() + 1), vat_percent);
    if (use_last_price && last) {
        // The line was built before this price was chosen, so its total has to be recomputed along
        // with it.
        line.unit_price = last->price;
        line.line_total = line_total_for(line.unit_price, line.quantity);
    }
    // Zeroed before push_back, so the cost does not reach the caller's lines for such a role.
    if (!quote_builder_permissions_for_role(role).can_view_internal_cost) line.cost_price = 0;
    lines.push_back(std::move(line));
    return lines.size() - 1;
}

// Stock 10 with 4 reserved gives 6; stock 10 with 12 reserved gives 0 rather than -2.
double catalog_available_qty(const CatalogItem& item) { return std::max(item.stock_qty - item.reserved_qty, 0.0); }

// Danger is tested first, so an item with nothing available does not end up as a mere warning. The
// minimum is inclusive, and 0 switches it off: with a minimum of 5, 5 available gives Warning and
// 6 gives Neutral; with a minimum of 0, 1 available is Neutral.
BadgeTone catalog_stock_tone(const CatalogItem& item) {
    const double available = catalog_available_qty(item);
    if (available <= 0.0) return BadgeTone::Danger;
    if (item.min_stock_qty > 0 && available <= item.min_stock_qty) return BadgeTone::Warning;
    return BadgeTone::Neutral;
}

// The returned functions hold their own copies of the customer, role and user id, so they stay
// usable after this call has returned.
CatalogPickerStorage default_catalog_picker_storage(std::optional<std::int64_t> customer_id, UserRole role,
                                                    std::string user_id) {
    return {[](const db::SharedDatabase& s) { return db::list_catalog_items(s); },
            [](const db::SharedDatabase& s, const std::string& text) { return db::search_catalog_items(s, text); },
            [customer_id, role, user_id](const db::SharedDatabase& s) {
                // Without a customer the map is empty and no prices are read; render() then hides
                // the last-price checkbox.
                if (!customer_id || *customer_id <= 0) return LastSoldPriceMap{};
                return load_last_sold_prices(s, *customer_id, role, user_id);
            }};
}

CatalogPickerDialog::CatalogPickerDialog(db::SharedDatabase shared, CatalogPickerStorage storage, AddHandler on_add,
                                         QWidget* parent)
    : QDialog(parent), shared_(std::move(shared)), storage_(std::move(storage)), on_add_(std::move(on_add)) {
    setObjectName(QStringLiteral("catalog-picker"));
    setWindowTitle(QStringLiteral("Thêm vật tư từ Kho"));
    setModal(true);
    setFixedWidth(760);
    auto* col = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    head->addWidget(new QLabel(QStringLiteral("KHO"), this));
    auto* title = new QLabel(QStringLiteral("Thêm vật tư từ Kho vào báo giá"), this);
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    head->addWidget(title, 1);
    head->addWidget(new QLabel(QStringLiteral("Kết quả"), this));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("cat-picker-count"));
    head->addWidget(count_);
    head->addWidget(new QLabel(QStringLiteral("Đã thêm"), this));
    added_ = new QLabel(this);
    added_->setObjectName(QStringLiteral("cat-picker-added"));
    head->addWidget(added_);
    col->addLayout(head);
    auto* sub = new QLabel(QStringLiteral("Hiển thị tồn Khả dụng, Giá sàn và Giá gần nhất của KH này. Nhấp trùng mã "
                                          "sẽ tự cộng dồn SL."),
                           this);
    sub->setWordWrap(true);
    col->addWidget(sub);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("cat-picker-search"));
    search_->setPlaceholderText(QStringLiteral("Tìm vật tư theo SKU, tên, nhóm, thuộc tính..."));
    col->addWidget(search_);
    use_last_ = new QCheckBox(QStringLiteral("Ưu tiên áp dụng Giá gần nhất của khách hàng này khi thêm mới"), this);
    use_last_->setObjectName(QStringLiteral("cat-picker-use-last-sold"));
    connect(use_last_, &QCheckBox::toggled, this, [this](bool on) { use_last_price_ = on; });
    col->addWidget(use_last_);
    added_panel_ = new QLabel(this);
    added_panel_->setObjectName(QStringLiteral("cat-picker-added-panel"));
    // Item names appear in this label, so markup characters in a name must show as typed.
    added_panel_->setTextFormat(Qt::PlainText);
    // Two lines are kept for the confirmation from the start: the list below
    // must not move under the pointer when the first add fills them in.
    added_panel_->setFixedHeight(2 * added_panel_->fontMetrics().lineSpacing() + 8);
    col->addWidget(added_panel_);
    heading_ = new QLabel(this);
    col->addWidget(heading_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cat-picker-scroll"));
    scroll->setWidgetResizable(true);
    // The rows wrap within the list's width; it never scrolls sideways, so
    // an add that rebuilds the rows cannot move the list left or right.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(260);
    scroll->setMaximumHeight(520);
    rows_host_ = new QWidget(scroll);
    rows_layout_ = new QVBoxLayout(rows_host_);
    scroll->setWidget(rows_host_);
    col->addWidget(scroll, 1);
    auto* foot = new QHBoxLayout();
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("cat-picker-footer"));
    foot->addWidget(footer_, 1);
    auto* done = new QPushButton(QStringLiteral("Xong"), this);
    done->setObjectName(QStringLiteral("cat-picker-done"));
    // Each add was already handed to on_add_ at its click, so closing has nothing left to apply.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    foot->addWidget(done);
    col->addLayout(foot);

    // Each keystroke restarts this single-shot timer, so three letters typed quickly lead to one
    // search, after the pause.
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(kPickerDebounceMs);
    connect(debounce_, &QTimer::timeout, this, [this] { run_search(); });
    connect(search_, &QLineEdit::textChanged, this, [this] { on_search_text_changed(); });
    search_->setFocus();
    // loading_ starts out true, so this pass shows the loading texts until the first data arrives.
    render();

    // Items and prices come back as one pair. The work function uses captured copies and touches
    // no widget; members change only in the second function, which receives the dialog.
    run_in_background(
        this,
        [shared = shared_, list = storage_.list, prices = storage_.last_prices] {
            auto items = list(shared);
            // A failed list load becomes an empty list, which render() shows as no match rather
            // than as an error.
            return std::make_pair(items ? std::move(*items) : std::vector<CatalogItem>{},
                                  prices ? prices(shared) : LastSoldPriceMap{});
        },
        [](CatalogPickerDialog& self, std::pair<std::vector<CatalogItem>, LastSoldPriceMap> data) {
            self.last_prices_ = std::move(data.second);
            // Generation 0 means nothing has been typed yet. Once a search has begun, results_ and
            // loading_ belong to it, so the full list is dropped, while the prices above are kept
            // because no search fetches them.
            if (self.search_generation.value() == 0) {
                self.results_ = std::move(data.first);
                self.loading_ = false;
            }
            self.render();
        });
}

// The generation advances at the keystroke and not when the timer fires, so an earlier search
// still running is outdated at once. The old rows stay on screen meanwhile, with the counter
// showing the loading text.
void CatalogPickerDialog::on_search_text_changed() {
    search_generation.begin();
    loading_ = true;
    render();
    debounce_->start();
}

// Runs a waiting search immediately. With no timer pending there is nothing to bring forward, and
// stopping the timer first keeps the same search from running twice.
void CatalogPickerDialog::flush_search() {
    if (!debounce_->isActive()) return;
    debounce_->stop();
    run_search();
}

// Reads the generation without advancing it, since on_search_text_changed() already did. If the
// user types again while generation 3 is being searched, the current one becomes 4 and the answer
// for 3 is discarded.
void CatalogPickerDialog::run_search() {
    const std::uint64_t mine = search_generation.value();
    run_in_background(
        this,
        [shared = shared_, search = storage_.search, text = search_->text().toStdString()] {
            return search(shared, text);
        },
        [mine](CatalogPickerDialog& self, Result<std::vector<CatalogItem>> result) {
            if (!self.search_generation.is_current(mine)) return;
            self.loading_ = false;
            // A failed search leaves the previous rows in place; only the loading state ends.
            if (result) self.results_ = std::move(*result);
            self.render();
        });
}

// Counters move only after the handler accepts the add, so a refused click changes nothing on
// screen. They count clicks, not distinct items: one item clicked twice and another once give a
// total of 3, with per-item counts of 2 and 1.
void CatalogPickerDialog::add_item(const CatalogItem& item) {
    std::optional<LastSoldPrice> last;
    if (auto it = last_prices_.find(item.id); it != last_prices_.end()) last = it->second;
    if (!on_add_ || !on_add_(item, last, use_last_price_)) return;
    ++total_added_;
    ++added_counts_[item.id];
    last_added_name_ = item.name;
    render();
}

// Redraws everything from the members, so it can be called after any change to them. The labels
// are updated first because the empty-list branch below returns early.
void CatalogPickerDialog::render() {
    count_->setText(loading_ ? QStringLiteral("Đang tải...") : q(fmt::format("{} mã", format_count(results_.size()))));
    added_->setText(q(fmt::format("{} lần", format_count(total_added_))));
    use_last_->setVisible(!last_prices_.empty());
    std::string panel;
    if (total_added_ > 0) panel = fmt::format("Đã thêm {} lần vào báo giá", format_count(total_added_));
    if (total_added_ > 0 && last_added_name_) panel += fmt::format("\nVừa thêm: {}", *last_added_name_);
    added_panel_->setText(q(panel));
    heading_->setText(q(fmt::format("Danh mục vật tư ({})", format_count(results_.size()))));
    if (total_added_ > 0) footer_->setText(q(fmt::format("Đã thêm {} hạng mục vào báo giá", format_count(total_added_))));
    else if (loading_) footer_->setText(QStringLiteral("Đang tải..."));
    else footer_->setText(q(fmt::format("{} vật tư trong danh sách", format_count(results_.size()))));

    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. The trailing stretch has no widget and yields null here.
    while (QLayoutItem* it = rows_layout_->takeAt(0)) {
        retire_widget(it->widget());
        delete it;
    }
    // An empty list has two meanings, still loading or no match, and loading_ picks the text.
    if (results_.empty()) {
        auto* text = new QLabel(loading_ ? QStringLiteral("Đang tải danh sách vật tư...")
                                         : QStringLiteral("Không tìm thấy vật tư phù hợp trong Kho."),
                                rows_host_);
        text->setObjectName(QStringLiteral("cat-picker-empty"));
        text->setAlignment(Qt::AlignCenter);
        rows_layout_->addWidget(text);
        rows_layout_->addStretch(1);
        return;
    }
    // Caps how many row widgets are built; the counters above still give the full number of
    // results.
    const std::size_t shown = std::min(results_.size(), kPickerVisibleRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const CatalogItem& item = results_[i];
        std::vector<std::string> lines;
        if (!item.sku.empty()) lines.push_back(item.sku);
        const std::string unit = trim_text(item.unit);
        std::string detail = fmt::format("{} ({})", item.name, item.unit);
        detail += unit.empty() ? fmt::format(" · Khả dụng: {}", format_quantity(catalog_available_qty(item)))
                               : fmt::format(" · Khả dụng: {} {}", format_quantity(catalog_available_qty(item)), unit);
        // The tiny threshold keeps a rounding remainder in the floating-point quantity from
        // showing as a reservation.
        if (item.reserved_qty > 1e-9) detail += fmt::format(" · Đã giữ: {}", format_quantity(item.reserved_qty));
        if (item.floor_price >= 1) detail += fmt::format(" · Giá sàn: {} đ", format_thousands_dot(item.floor_price));
        if (auto it = last_prices_.find(item.id); it != last_prices_.end()) {
            const std::string day = format_date_dmy(it->second.date);
            // A date that formats to nothing is left out together with its parentheses.
            detail += day.empty() ? fmt::format(" · Giá gần nhất KH này: {} đ", format_thousands_dot(it->second.price))
                                  : fmt::format(" · Giá gần nhất KH này: {} đ ({})",
                                                format_thousands_dot(it->second.price), day);
        }
        lines.push_back(detail);
        std::string right;
        // find() rather than operator[], so drawing a row does not create a count for an item that
        // was not added.
        if (auto it = added_counts_.find(item.id); it != added_counts_.end() && it->second > 0)
            right = fmt::format("Đã thêm ×{} · ", it->second);
        right += fmt::format("{} đ · + Thêm", format_thousands_dot(item.sell_price));
        lines.push_back(right);
        std::string text;
        // The separator goes in only once text has content, so an item without a SKU starts
        // directly with its name.
        for (const auto& l : lines) text += (text.empty() ? "" : "\n") + l;
        auto* row = new_picker_row(q(text), rows_host_);
        row->setObjectName(QStringLiteral("pick-cat-%1").arg(i));
        // An entry exists only after an accepted add, so presence alone marks the row as added.
        row->setProperty("added", added_counts_.contains(item.id));
        // The item is captured by value, because results_ may be replaced between drawing the row
        // and handling its click.
        connect(row, &QPushButton::clicked, this, [this, item] {
            // The rows are rebuilt by the add; leave the click handler first.
            QTimer::singleShot(0, this, [this, item] { add_item(item); });
        });
        rows_layout_->addWidget(row);
    }
    // The note appears under the rows and receives both the shown and the full count.
    if (auto note = list_truncation_note_text(shown, results_.size(), "vật tư")) {
        auto* label = new QLabel(q(*note), rows_host_);
        label->setObjectName(QStringLiteral("cat-picker-truncated"));
        rows_layout_->addWidget(label);
    }
    // Takes up spare height, so a short list stays at the top.
    rows_layout_->addStretch(1);
}

}  // namespace zarem::ui::quote_builder
