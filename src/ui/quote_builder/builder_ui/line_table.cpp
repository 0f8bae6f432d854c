/*
 * Shows the open quotation's lines as a card and holds the plain rules behind it for discount
 * shares, pager texts and list scanning. The constructor builds the fixed widgets once; refresh
 * then reads the view's builder state and brings toolbar, header, rows and pager up to it. Header
 * and pager are rebuilt only when a small key of their inputs changes, while rows are reused by
 * position where their controls still fit. Clicks do not rebuild the card themselves: they call an
 * opener or store a new page and request a redraw, and the next refresh shows the result.
 */
#include "ui/quote_builder/builder_ui/line_table.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "db/catalog.h"
#include "models/money.h"
#include "models/permissions.h"
#include "ui/quote_builder/builder_ui/builder_page.h"
#include "ui/quote_builder/builder_ui/line_row.h"
#include "ui/quote_builder/builder_ui/so_dialog_widgets.h"
#include "ui/quote_builder/quotes_view.h"
#include "ui/voucher_form/form_blocks.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/clock.h"
#include "utils/search.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

// ---------------------------------------------------------------------------
// Plain rules

std::vector<std::int64_t> line_discount_shares(std::span<const QuoteItem> lines,
                                               std::int64_t discount_amount) {
    // One weight per line, in line order, so that shares[i] belongs to lines[i]. Two lines worth
    // 2000 and 3000 with a discount of 500 get 200 and 300.
    std::vector<std::int64_t> weights;
    weights.reserve(lines.size());
    for (const QuoteItem& line : lines) {
        const double value = static_cast<double>(line.unit_price) * line.quantity;
        std::int64_t w = 0;
        // NaN needs its own test because it fails both comparisons and would otherwise reach
        // round_money. The upper bound sits just under 2^63, past which a double no longer fits
        // std::int64_t, so such a value is pinned to the largest weight.
        if (std::isnan(value) || value < 1.0)
            w = 0;
        else if (value > 9.223372036854775e18)
            w = std::numeric_limits<std::int64_t>::max();
        else
            w = round_money(value);
        // No weight is negative: a line whose value comes out below zero counts as 0 and does not
        // distort the proportions of the others.
        weights.push_back(w < 1 ? 0 : w);
    }
    std::vector<std::int64_t> shares = apportion_amount_by_weights(weights, discount_amount);
    // The result is indexed by line, so it is filled up with 0 if the split returns fewer entries
    // than there are lines.
    shares.resize(lines.size(), 0);
    return shares;
}

// The threshold is tested first, so 51 lines show the pager even at 100 per page, where they fit
// one page. Up to 50 lines the page count decides: 30 lines at 20 per page make two pages, 15 make
// one.
bool line_pager_shown(std::size_t line_count, std::size_t page_size) {
    if (line_count > kLinePagerThreshold) return true;
    return page_number_and_count(0, page_size, line_count).second > 1;
}

// start is zero-based and end is exclusive, so the window [50, 100) of 120 lines reads 51–100.
// With no lines the first number is 0 instead of 1.
std::string line_pager_range_text(std::size_t start, std::size_t end, std::size_t total) {
    return fmt::format("Hiển thị {}–{} / {} mục", format_count(total == 0 ? 0 : start + 1), format_count(end), format_count(total));
}

// Takes a zero-based page index, which page_number_and_count turns into the number shown: index 0
// of 51 lines at 50 per page gives page 1 of 2.
std::string line_pager_page_text(std::size_t page_index, std::size_t page_size, std::size_t total) {
    auto [page, count] = page_number_and_count(page_index, page_size, total);
    return fmt::format("Trang {}/{}", page, format_count(count));
}

std::string line_table_empty_text(bool editable) {
    return editable
               ? "Chưa có hạng mục nào. Nhấn '+ Từ Kho Vật tư' (xem tồn Khả dụng & Giá sàn) hoặc '+ Dòng "
                 "trống' để thêm."
               : "Báo giá này chưa có hạng mục nào.";
}

// The page is stored and the lines marked as changed before the redraw is requested, so the frame
// that follows finds both.
void set_line_page_state(QuotesView& view, std::size_t page_index, std::size_t page_size) {
    view.builder().set_line_page(page_index, page_size);
    view.builder().set_lines_changed(true);
    view.request_redraw();
}

std::optional<QuoteItem> next_line_with_positive_qty(std::span<const QuoteItem> lines,
                                                     std::span<const double> quantities, std::size_t& pos) {
    while (pos < lines.size() && pos < quantities.size()) {
        // pos moves on before the test, so the next call starts after the line returned here.
        const std::size_t i = pos++;
        if (quantities[i] > kQtyLeftEpsilon) return lines[i];
    }
    pos = std::max(pos, std::min(lines.size(), quantities.size()));
    return std::nullopt;
}

// With flags {false, true, true} and pos 0, successive calls return 1, then 2, then nothing, and
// pos ends at 3.
std::optional<std::size_t> next_checked_index(std::span<const bool> flags, std::size_t& pos) {
    while (pos < flags.size()) {
        const std::size_t i = pos++;
        if (flags[i]) return i;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// The widget

namespace {

// Installs the layout on w, which then owns it, and clears the default margins. A caller that
// wants margins sets them on the result, as the header does.
QHBoxLayout* hbox(QWidget* w, int spacing) {
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

}  // namespace

// Creates the widgets without any quotation data; refresh has to run before the card shows the
// quotation. The view is held by reference and so must be alive during each refresh.
BuilderLineTable::BuilderLineTable(QuotesView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("builder-line-table"));
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(14, 12, 14, 12);
    card->setSpacing(8);
    // The sheet is computed inside the callback, so running it again picks up the theme then in
    // force. The selector names the object id, which keeps the background and border off the child
    // widgets.
    bind_theme_style(this, [] {
        const Theme& t = current_theme();
        return QStringLiteral(
                   "#builder-line-table { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(t.card.css(), t.border.css());
    });
    // A QWidget subclass does not paint its style sheet background by itself; without this
    // attribute the fill and border would be missing.
    setAttribute(Qt::WA_StyledBackground, true);

    auto* top = new QWidget(this);
    auto* top_row = hbox(top, 6);
    title_ = builder_label(QString(), TextTone::Foreground, 14, 600, top);
    title_->setObjectName(QStringLiteral("line-table-title"));
    top_row->addWidget(title_);
    top_row->addStretch(1);
    toolbar_ = new QWidget(top);
    toolbar_->setObjectName(QStringLiteral("line-table-toolbar"));
    auto* tools = hbox(toolbar_, 6);
    // The handlers capture this instead of the reference: it turns null when the view is
    // destroyed, and a late click then does nothing.
    QPointer<QuotesView> guard(&view);
    // Makes and wires one toolbar button. The edit right is checked again at the click, because
    // the toolbar's visibility dates from the last refresh and the right may have gone since.
    auto opener = [this, guard, tools](const char* id, const char* label, const char* variant,
                                       std::function<void(QuotesView&)> action) {
        auto* b =
            make_builder_button(QString::fromLatin1(id), QString::fromUtf8(label), variant, "sm", toolbar_);
        connect(b, &QPushButton::clicked, this, [guard, action] {
            if (guard && can_edit_builder_quote(*guard)) action(*guard);
        });
        tools->addWidget(b);
        return b;
    };
    sourcing_btn_ = opener("send-sourcing-btn", "Gửi hỏi giá Mua hàng", "outline",
                           [](QuotesView& v) { open_quote_sourcing(v, false, 0); });
    // The dialog hooks are looked up at the click, so one that is set after the table was built
    // still works, and an empty one makes the click do nothing. The 0 in the label is replaced by
    // refresh_toolbar.
    columns_btn_ = opener("custom-cols-btn", "+ Tùy chỉnh cột (0)", "outline", [](QuotesView& v) {
        if (const auto& open = builder_openers(v).open_columns_dialog) open(v);
    });
    paste_btn_ = opener("paste-bom-btn", "Nhập / Dán BOM", "outline", [](QuotesView& v) {
        if (const auto& open = builder_openers(v).open_paste_bom_dialog) open(v);
    });
    catalog_btn_ = opener("add-from-cat-btn", "+ Từ Kho Vật tư", "primary", [](QuotesView& v) {
        if (const auto& open = builder_openers(v).open_catalog_picker) open(v);
    });
    blank_btn_ = opener("add-blank-row-btn", "+ Dòng trống", "outline", [](QuotesView& v) {
        if (const auto& open = builder_openers(v).open_edit_row_dialog) open(v, false, 0);
    });
    top_row->addWidget(toolbar_);
    card->addWidget(top);

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("line-table-header"));
    hbox(header_, 8)->setContentsMargins(8, 4, 8, 4);
    card->addWidget(header_);

    rows_box_ = new QWidget(this);
    rows_box_->setObjectName(QStringLiteral("line-table-rows"));
    rows_layout_ = new QVBoxLayout(rows_box_);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setSpacing(0);
    card->addWidget(rows_box_);

    empty_ = builder_label(QString(), TextTone::Muted, 13, 400, this);
    empty_->setObjectName(QStringLiteral("line-table-empty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setMinimumHeight(64);
    card->addWidget(empty_);

    // Starts empty and hidden. pager_key_ has no value yet, so the first refresh_pager always goes
    // through and decides whether it shows.
    pager_ = new QWidget(this);
    pager_->setObjectName(QStringLiteral("quote-bom-items-pager"));
    hbox(pager_, 6);
    card->addWidget(pager_);
    pager_->hide();
}

// Makes the next refresh build everything anew: an empty key matches nothing, and without rows
// there is nothing to update in place. rows_start_ can stay, because an empty rows_ already
// differs in size from a page that has lines.
void BuilderLineTable::invalidate() {
    header_key_.reset();
    pager_key_.reset();
    clear_rows();
}

// The edit right is read once and passed down, so toolbar, header, rows and empty text agree
// within one refresh.
void BuilderLineTable::refresh(std::int64_t discount_amount) {
    const bool editable = can_edit_builder_quote(view_);
    title_->setText(qstr(fmt::format("Chi tiết hạng mục ({} dòng)", format_count(view_.builder().lines().size()))));
    refresh_toolbar(editable);
    refresh_header(editable, view_.builder().lines().size());
    refresh_rows(discount_amount, editable);
    const QString empty_text = qstr(line_table_empty_text(editable));
    if (empty_->text() != empty_text) empty_->setText(empty_text);
    empty_->setVisible(view_.builder().lines().empty());
    refresh_pager();
}

void BuilderLineTable::refresh_toolbar(bool editable) {
    const QuoteBuilderPermissions perms = quote_builder_permissions_for_role(view_.role);
    // A read-only quotation shows no toolbar at all.
    toolbar_->setVisible(editable);
    // The buttons below keep their old state while the toolbar is hidden; the refresh that shows
    // it again also brings them up to date.
    if (!editable) return;
    // Asking for prices needs its own permission besides the edit right, and at least one line to
    // ask about.
    sourcing_btn_->setVisible(perms.can_request_sourcing && !view_.builder().lines().empty());
    sourcing_btn_->setEnabled(!view_.busy);
    const QString cols =
        qstr(fmt::format("+ Tùy chỉnh cột ({})", format_count(view_.builder().quote().column_config.size())));
    if (columns_btn_->text() != cols) columns_btn_->setText(cols);
}

void BuilderLineTable::refresh_header(bool editable, std::size_t line_count) {
    // The count enters the key only as below or at the stepper limit. Column widths may therefore
    // change with the count only at that limit; any other dependence would leave the header out of
    // line with the rows.
    const std::pair<bool, std::size_t> key{editable, line_count < kStepperLineLimit ? 0 : 1};
    if (header_key_ == key) return;
    header_key_ = key;
    QLayout* l = header_->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        // takeAt hands the item over, and deleting a layout item does not delete its widget, so
        // the label is retired separately.
        retire_widget(item->widget());
        delete item;
    }
    const LineColumnWidths w = line_column_widths(editable, line_count);
    // Width 0 marks a flexible column: it gets stretch 1 and takes the space the fixed columns
    // leave. The item column passes it.
    auto add = [&](const char* id, const char* text, int width, Qt::Alignment align) {
        QLabel* label = builder_label(QString::fromUtf8(text), TextTone::Muted, 12, 600, header_);
        label->setObjectName(QString::fromLatin1(id));
        label->setAlignment(align | Qt::AlignVCenter);
        if (width > 0) label->setFixedWidth(width);
        static_cast<QHBoxLayout*>(l)->addWidget(label, width > 0 ? 0 : 1);
    };
    add("line-col-number", "#", line_number_column_width(), Qt::AlignLeft);
    add("line-col-item", "Hàng hóa / Giá sàn / Hỏi giá", 0, Qt::AlignLeft);
    add("line-col-qty", "SL", w.qty, Qt::AlignRight);
    add("line-col-price", "Đơn giá", w.price, Qt::AlignRight);
    add("line-col-vat", "VAT", w.vat, Qt::AlignRight);
    add("line-col-total", "Thành tiền", line_total_column_width(), Qt::AlignRight);
    if (editable) add("line-col-actions", "Thao tác", kActionColumnWidth, Qt::AlignLeft);
}

namespace {

// A row leaves at once for every lookup (hidden, its names cleared) and is
// deleted at the next turn of the event loop: a frame may run inside a
// nested loop that one of the row's own menus or dialogs opened.
void retire_row(LineRowWidget* row, QVBoxLayout* layout) {
    // When refresh_rows replaces a row it has already released the inputs before coming here, so
    // release_inputs must bear being called twice on one row.
    row->release_inputs();
    layout->removeWidget(row);
    retire_widget(row);
}

}  // namespace

void BuilderLineTable::clear_rows() {
    // Out of sight first, so the layout does not follow each removal.
    const bool was_hidden = rows_box_->isHidden();
    // isHidden tells the box's own flag, not whether an ancestor is out of view, so the state
    // restored below is right even while the whole card is not on screen.
    if (!was_hidden && !rows_.empty()) rows_box_->hide();
    for (LineRowWidget* row : rows_) retire_row(row, rows_layout_);
    rows_.clear();
    if (!was_hidden) rows_box_->show();
}

void BuilderLineTable::refresh_rows(std::int64_t discount_amount, bool editable) {
    const QuotesView& v = view_;
    // The window is [start, end) in indexes of the whole quotation, while rows_ counts from 0:
    // line i sits in rows_[i - start].
    const auto [start, end] = line_page_window(v);
    const QuoteBuilderPermissions perms = quote_builder_permissions_for_role(v.role);
    // The discount is shared over the lines the totals count.
    const std::vector<std::int64_t> shares =
        line_discount_shares(lines_feeding_totals(v.builder().lines(), v.builder().marks()), discount_amount);
    std::string valid_until;
    // The text is read from the live input, so an unsaved date already counts. Text that does not
    // parse as a date is passed on trimmed, and without an input the date stays empty.
    if (v.builder().valid_until_input()) {
        const std::string typed = v.builder().valid_until_input()->text().toStdString();
        auto iso = parse_user_date_input(typed);
        valid_until = iso ? *iso : trim_text(typed);
    }
    const std::string today = today_date_text();
    // Built once, as the rows of the page share it. It is a local handed out by pointer, so
    // nothing that outlives this call may keep that pointer.
    const CatalogLabelMap labels = build_catalog_label_map(db::default_catalog_custom_fields(),
                                                           v.builder().settings().default_custom_columns);

    // A new page reuses the rows it can and builds the rest out of sight,
    // so the layout runs once for the page rather than once per row.
    const bool new_page = start != rows_start_ || rows_.size() != end - start;
    rows_start_ = start;
    if (new_page) rows_box_->hide();
    // Moving from the first to the second page of 51 lines at 50 per page, start goes from 0 to
    // 50, 49 rows are dropped from the back, and the one left is refilled with the last line.
    while (rows_.size() > end - start) {
        LineRowWidget* row = rows_.back();
        rows_.pop_back();
        retire_row(row, rows_layout_);
    }
    for (std::size_t i = start; i < end; ++i) {
        const QuoteItem& line = v.builder().lines()[i];
        LineRowInputs in;
        in.index = i;
        in.line = &line;
        // Shares are looked up by the line's index in the quotation, not by its position on the
        // page.
        in.discount_share = i < shares.size() ? shares[i] : 0;
        in.columns = v.builder().quote().column_config;
        in.sees_internal_cost = perms.can_view_internal_cost;
        in.may_send_for_sourcing = perms.can_request_sourcing;
        in.editable = editable;
        in.valid_until = valid_until;
        in.line_count = v.builder().lines().size();
        // This lookup and the two after it are optional: a line without a positive id, a catalogue
        // item or an image, or without an entry in the map, leaves the field at its default.
        if (line.id > 0)
            if (auto s = v.builder().sourcing_by_line().find(line.id);
                s != v.builder().sourcing_by_line().end())
                in.sourcing = &s->second;
        in.labels = &labels;
        if (line.catalog_item_id)
            if (auto s = v.builder().builder_catalog().find(*line.catalog_item_id);
                s != v.builder().builder_catalog().end())
                in.available_stock = s->second;
        if (!line.image_hash.empty())
            if (auto t = v.builder().thumbnails().find(line.image_hash); t != v.builder().thumbnails().end())
                in.picture = t->second.string();
        QLineEdit* qty = nullptr;
        QLineEdit* price = nullptr;
        // The inputs are held by the builder state under the line index, so a reused row must be
        // given those of its new line. The model reports inputs only if both exist.
        if (auto r = v.builder().line_rows().find(i); r != v.builder().line_rows().end()) {
            qty = r->second.qty_input.data();
            price = r->second.price_input.data();
        }
        in.has_inputs = qty && price;
        in.qty_invalid = v.builder().marks().invalid_qty_lines.contains(i);
        in.price_invalid = v.builder().marks().invalid_price_lines.contains(i);
        in.today = today;
        const LineRowModel model = build_line_row_model(in);

        const std::size_t pos = i - start;
        if (pos < rows_.size()) {
            LineRowWidget* row = rows_[pos];
            if (row->fits(model)) {
                // The continue skips the counter at the end of the loop, so rows_built_ counts
                // only widgets that were really created.
                row->update_model(model, qty, price);
                continue;
            }
            // Other controls (the edit right or the step buttons changed):
            // rows are rebuilt out of sight, as for a new page.
            if (!rows_box_->isHidden()) rows_box_->hide();
            auto* fresh = render_builder_item_row(view_, model, qty, price, rows_box_);
            row->release_inputs();
            rows_layout_->replaceWidget(row, fresh);
            retire_row(row, rows_layout_);
            rows_[pos] = fresh;
        } else {
            auto* fresh = render_builder_item_row(view_, model, qty, price, rows_box_);
            rows_layout_->addWidget(fresh);
            rows_.push_back(fresh);
        }
        ++rows_built_;
    }
    // Brings the box back after the work done out of sight, or hides it when no row is left. It
    // acts only if the current state is wrong.
    if (rows_box_->isHidden() != rows_.empty()) rows_box_->setVisible(!rows_.empty());
}

void BuilderLineTable::refresh_pager() {
    const std::size_t total = view_.builder().lines().size();
    const std::size_t size = view_.builder().line_pager().page_size;
    const bool shown = line_pager_shown(total, size);
    // Only this copy is clamped. The stored page stays as it is, even if lines were removed and it
    // now lies past the end.
    Pager pager = view_.builder().line_pager();
    clamp_page_index(pager, total);
    // What the pager displays follows from these four numbers, so an equal key means that the
    // controls, and the page and size captured in their handlers, still hold.
    const std::array<std::size_t, 4> key{pager.page, size, total, shown ? 1u : 0u};
    if (pager_key_ == key) return;
    pager_key_ = key;
    QLayout* l = pager_->layout();
    while (QLayoutItem* item = l->takeAt(0)) {
        retire_widget(item->widget());
        delete item;
    }
    pager_->setVisible(shown);
    if (!shown) return;
    auto* row = static_cast<QHBoxLayout*>(l);
    const auto [start, end] = page_row_range(pager.page, size, total);
    const auto [page_number, page_count] = page_number_and_count(pager.page, size, total);
    const std::size_t page = pager.page;
    // The format string arrives as a parameter, which fmt cannot check at compile time, hence
    // fmt::runtime. With "{}-page-{}" and 2 it gives quote-bom-items-page-2.
    auto id = [](std::string_view form, auto value) {
        return QString::fromStdString(fmt::format(fmt::runtime(form), kLinePagerBase, value));
    };
    QPointer<QuotesView> guard(&view_);
    auto go = [guard](std::size_t p, std::size_t s) {
        if (guard) set_line_page_state(*guard, p, s);
    };

    QLabel* range =
        builder_label(qstr(line_pager_range_text(start, end, total)), TextTone::Muted, 12, 400, pager_);
    range->setObjectName(QStringLiteral("quote-bom-items-range"));
    row->addWidget(range);
    row->addStretch(1);

    auto* prev = make_builder_button(QString::fromStdString(fmt::format("{}-prev", kLinePagerBase)),
                                     QStringLiteral("Trang trước"), "outline", "xs", pager_);
    prev->setEnabled(page > 0);
    connect(prev, &QPushButton::clicked, this, [go, page, size] {
        if (page > 0) go(page - 1, size);
    });
    row->addWidget(prev);
    for (const PagerItem& item : pager_page_items(page, page_count)) {
        if (item.kind == PagerItem::Kind::Gap) {
            row->addWidget(builder_label(QStringLiteral("..."), TextTone::Muted, 12, 400, pager_));
            continue;
        }
        const std::size_t n = item.page;
        QPushButton* b =
            make_builder_chip(id("{}-page-{}", n), QString::number(n + 1), n == page, false, pager_);
        // The chip is checkable, so the click has already toggled it. Its state is put back to
        // what is true now; the new page shows as selected once the pager is rebuilt.
        connect(b, &QPushButton::clicked, this, [go, n, page, size, b] {
            b->setChecked(n == page);
            if (n != page) go(n, size);
        });
        row->addWidget(b);
    }
    auto* next = make_builder_button(QString::fromStdString(fmt::format("{}-next", kLinePagerBase)),
                                     QStringLiteral("Trang sau"), "outline", "xs", pager_);
    next->setEnabled(page + 1 < page_count);
    connect(next, &QPushButton::clicked, this, [go, page, size, page_count] {
        if (page + 1 < page_count) go(page + 1, size);
    });
    row->addWidget(next);

    row->addSpacing(12);
    row->addWidget(builder_label(QStringLiteral("Mỗi trang:"), TextTone::Muted, 12, 400, pager_));
    for (std::size_t s : kLinePageSizes) {
        QPushButton* chip =
            make_builder_chip(id("{}-size-{}", s), QString::number(s), s == size, false, pager_);
        connect(chip, &QPushButton::clicked, this, [go, s, size, chip] {
            chip->setChecked(s == size);
            if (s != size) go(0, s);
        });
        row->addWidget(chip);
    }
    row->addSpacing(12);
    QLabel* page_text = builder_label(qstr(fmt::format("Trang {}/{}", page_number, format_count(page_count))),
                                      TextTone::Muted, 12, 500, pager_);
    page_text->setObjectName(QStringLiteral("quote-bom-items-page-text"));
    row->addWidget(page_text);
}

// The parent owns the returned card; with a null parent the caller does.
BuilderLineTable* render_builder_items_table(QuotesView& view, QWidget* parent) {
    return new BuilderLineTable(view, parent);
}

}  // namespace zarem::ui::quote_builder
