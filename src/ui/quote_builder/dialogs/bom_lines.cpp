/*
 * Folds the rows of an imported bill of materials into a quotation's lines and words the result
 * for the user. The merge works on a plain line list and stock map; the builder entry point checks
 * that it may run, takes both out of the builder, merges, and puts them back before marking the
 * quotation changed. The counts and conflicts gathered on the way are what the message text is
 * built from, while the chosen positions index the merged list.
 */
#include "ui/quote_builder/dialogs/bom_lines.h"

#include <algorithm>

#include <fmt/format.h>

#include "models/permissions.h"
#include "ui/quote_builder/quotes_view.h"
#include "utils/text.h"
#include "utils/counts.h"

namespace zarem::ui::quote_builder {

namespace {

// Several rows can end in the same line, so its position may come up again. A linear search keeps
// the order found.
void add_once(std::vector<std::size_t>& chosen, std::size_t i) {
    if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) chosen.push_back(i);
}

bool has_sku(const std::vector<std::string>& skus, const std::string& sku) {
    return std::any_of(skus.begin(), skus.end(),
                       [&](const std::string& s) { return equals_ignore_ascii_case(s, sku); });
}

}  // namespace

BomAddSummary merge_bom_lines_into(std::vector<QuoteItem>& lines, AvailableStockMap& stock,
                                   const std::vector<BomLine>& bom, const BomCatalogMap& catalog, bool sees_cost,
                                   std::int32_t vat_percent) {
    BomAddSummary out;
    // Rows are matched against the list as it grows: two rows of one new item with quantities 2
    // and 3 give one line of 5, counted once as matched and once as merged.
    for (const BomLine& row : bom) {
        const CatalogItem* item = nullptr;
        // An id absent from `catalog` leaves `item` null, so the row is handled like one that
        // never had an id.
        if (row.catalog_item_id)
            if (auto it = catalog.find(*row.catalog_item_id); it != catalog.end()) item = &it->second;
        const std::optional<std::int64_t> item_id = item ? std::optional(item->id) : std::nullopt;
        // A row without SKU and without item never matches a line.
        const std::optional<std::size_t> found =
            item_id || !is_blank(row.sku) ? find_builder_line(lines, item_id, row.sku) : std::nullopt;
        std::size_t at = 0;
        if (found) {
            QuoteItem& l = lines[*found];
            l.quantity += row.qty;
            if (row.input_unit_price) {
                const std::int64_t given = *row.input_unit_price;
                const std::string sku = trim_text(row.sku);
                // The later price wins. A line at 450 given 500 lists its SKU as a conflict; a
                // line still at 0 takes the 500 silently, and a row with a blank SKU has nothing
                // to list.
                if (l.unit_price > 0 && l.unit_price != given && !sku.empty() && !has_sku(out.conflicts, sku))
                    out.conflicts.push_back(sku);
                l.unit_price = given;
            }
            // A note already on the line is kept; the row only fills a blank one.
            if (!row.note.empty() && is_blank(l.note)) l.note = row.note;
            l.line_total = line_total_for(l.unit_price, l.quantity);
            ++out.merged;
            at = *found;
        } else if (item) {
            QuoteItem l = quote_line_from_catalog_item(*item, static_cast<std::int32_t>(lines.size() + 1), vat_percent);
            l.unit = row.unit;
            l.floor_price = item->floor_price;
            l.quantity = row.qty;
            // Without a price in the row, the one set by quote_line_from_catalog_item stays.
            if (row.input_unit_price) l.unit_price = *row.input_unit_price;
            if (!row.note.empty()) l.note = row.note;
            if (!sees_cost) l.cost_price = 0;
            l.line_total = line_total_for(l.unit_price, l.quantity);
            // Free stock stops at 0: 5 on hand with 8 reserved gives 0, not -3. It must be stored
            // before the sourcing check at the end of the loop, which reads this map.
            stock[item->id] = std::max(item->stock_qty - item->reserved_qty, 0.0);
            lines.push_back(std::move(l));
            ++out.matched;
            at = lines.size() - 1;
        } else {
            QuoteItem l;
            l.sku = row.sku;
            l.item_name = row.name;
            l.unit = row.unit;
            l.quantity = row.qty;
            l.unit_price = row.input_unit_price.value_or(0);
            l.note = row.note;
            l.line_total = line_total_for(l.unit_price, l.quantity);
            l.sort_order = static_cast<std::int32_t>(lines.size() + 1);
            l.vat_percent = vat_percent;
            l.sourcing_status = SourcingStatus::Ready;
            lines.push_back(std::move(l));
            ++out.added_new;
            at = lines.size() - 1;
        }
        // Runs after the quantity is final, so a merged line is judged on its sum. A row that is
        // not Ready chooses its line whatever the stock says.
        if (row.status != BomLineStatus::Ready || quote_line_needs_sourcing(lines[at], stock)) add_once(out.chosen, at);
    }
    renumber_quote_lines(lines);
    return out;
}

std::string bom_import_summary_text(const BomAddSummary& s, std::size_t refused_rows, bool& warning) {
    std::string refused = refused_rows > 0 ? fmt::format(" Bỏ qua {} dòng lỗi.", refused_rows) : std::string();
    std::string conflicts;
    if (!s.conflicts.empty()) {
        std::string named;
        // Names at most four SKUs; with 6 conflicts the text still counts 6.
        for (std::size_t i = 0; i < s.conflicts.size() && i < 4; ++i) named += (i ? ", " : "") + s.conflicts[i];
        conflicts = fmt::format(" Lưu ý {} mã trùng SKU có đơn giá khác nhau (đã lấy giá dòng sau: {}).",
                                format_count(s.conflicts.size()), named);
    }
    warning = refused_rows > 0 || !s.conflicts.empty();
    return fmt::format("Đã nhập BOM: {} mã khớp kho, {} dòng cộng dồn SL, {} mã ngoài kho.{}{}", format_count(s.matched), s.merged,
                       s.added_new, refused, conflicts);
}

std::optional<BomAddSummary> add_bom_lines_to_builder(QuotesView& view, const std::vector<BomLine>& bom,
                                                      const BomCatalogMap& catalog, std::uint64_t epoch) {
    // Both checks come before anything is taken out of the builder, so a refusal leaves it
    // untouched.
    if (view.view_epoch != epoch || !can_edit_builder_quote(view)) return std::nullopt;
    const bool sees_cost = quote_builder_permissions_for_role(view.role).can_view_internal_cost;
    // Lines and stock are held in locals until the setters below; a return added in between would
    // skip handing them back.
    AvailableStockMap stock = view.builder().take_builder_catalog();
    std::vector<QuoteItem> lines = view.builder().take_lines();
    BomAddSummary out =
        merge_bom_lines_into(lines, stock, bom, catalog, sees_cost, view.builder().quote().vat_percent);
    view.builder().set_lines(std::move(lines));
    view.builder().set_builder_catalog(std::move(stock));
    jump_to_last_line_page(view);
    view.builder().set_lines_changed(true);
    view.builder().set_dirty(true);
    load_missing_line_thumbnails(view);
    view.request_redraw();
    return out;
}

}  // namespace zarem::ui::quote_builder
