/*
 * Decides which records the inventory lists and pickers show, and computes the stock figures, from
 * the arguments alone and without state between calls. The stock rules all start from
 * available_qty, and stock_health builds the classes that the pills use. Text searches reduce both
 * the query and the searched text with fold_vietnamese_letters and then look for each query word
 * as a substring, except where search_text_matches is called instead. A blank query passes
 * everything.
 */
#include "ui/inventory/inventory_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/export_labels.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

// An over-reserved item counts as having nothing free: stock 5 with 8 reserved gives 0, not -3.
double available_qty(const CatalogItem& item) { return std::max(item.stock_qty - item.reserved_qty, 0.0); }

namespace {

// A minimum of zero or below means that none is set, so such an item can be Out but never Low.
bool has_minimum(const CatalogItem& item) { return item.min_stock_qty > kQtyEpsilon; }

bool at_or_below_minimum(const CatalogItem& item, double available) {
    return available <= item.min_stock_qty + kQtyEpsilon;
}

// Guards the upper end only, which is enough because stock_value_term never returns a negative
// amount. Testing b > 0 first keeps the subtraction itself from overflowing.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

// round(max(cost, 0) × max(stock, 0)), a non-number counting 0, clamped to
// the largest 64-bit amount.
std::int64_t stock_value_term(const CatalogItem& item) {
    const double cost = static_cast<double>(std::max<std::int64_t>(item.cost_price, 0));
    // The explicit test is needed because std::max(NaN, 0.0) returns its first argument, the NaN.
    // As an ordinary case, cost 1500 and stock 2.5 give 3750.
    const double qty = std::isnan(item.stock_qty) ? 0.0 : std::max(item.stock_qty, 0.0);
    const double v = std::round(cost * qty);
    // Still possible after the clamping above: a cost of 0 times an infinite stock is not a
    // number.
    if (std::isnan(v)) return 0;
    // The bound is 2^63, one more than the largest 64-bit integer, which a double cannot hold
    // exactly. Casting a value at or above it would be undefined behaviour, hence >= and the test
    // before the cast.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(v);
}

double positive(double v) { return std::isnan(v) ? 0.0 : std::max(v, 0.0); }

}  // namespace

// Out is tested before Low, so an item with nothing free is Out even when it has a minimum. With a
// minimum of 10, stock 12 and 3 reserved leave 9, which is Low; with 12 reserved the item is Out.
StockHealth stock_health(const CatalogItem& item) {
    const double available = available_qty(item);
    if (available <= kQtyEpsilon) return StockHealth::Out;
    if (has_minimum(item) && at_or_below_minimum(item, available)) return StockHealth::Low;
    return StockHealth::Ok;
}

bool stock_item_is_healthy(const CatalogItem& item) { return stock_health(item) == StockHealth::Ok; }

// Makes one pass over the items. Attention and healthy split them completely, so the two counts
// add up to item_count, while the below-minimum and warranty counts overlap with both or either.
StockKpis compute_stock_kpis(std::span<const CatalogItem> items, const IncomingQtyMap& incoming) {
    StockKpis k;
    k.item_count = items.size();
    for (const CatalogItem& item : items) {
        const double available = available_qty(item);
        if (item.min_stock_qty > 0.0 && at_or_below_minimum(item, available)) ++k.below_minimum_count;
        // The same condition as stock_health being other than Ok, so these counts agree with the
        // Low and InStock pills. An item without a minimum and with nothing free counts here but
        // not as below minimum.
        if ((has_minimum(item) && at_or_below_minimum(item, available)) || available <= kQtyEpsilon)
            ++k.attention_count;
        else
            ++k.healthy_count;
        if (item.warranty_hold_qty > kQtyEpsilon) ++k.warranty_item_count;
        k.stock_value = saturating_add(k.stock_value, stock_value_term(item));
        k.reserved_total += positive(item.reserved_qty);
        k.warranty_hold_total += positive(item.warranty_hold_qty);
        // Quantities are looked up by item, so an entry in the map whose id is not among the items
        // adds nothing to the total.
        if (auto it = incoming.find(item.id); it != incoming.end()) k.incoming_total += positive(it->second);
    }
    return k;
}

bool stock_item_matches_pill_filter(const CatalogItem& item, StockPillFilter pill) {
    switch (pill) {
        case StockPillFilter::All: return true;
        // Low takes in the Out items too, which makes it the exact complement of InStock.
        // WarrantyHold is independent of health and can overlap with either.
        case StockPillFilter::Low: return !stock_item_is_healthy(item);
        case StockPillFilter::InStock: return stock_item_is_healthy(item);
        case StockPillFilter::WarrantyHold: return item.warranty_hold_qty > kQtyEpsilon;
    }
    // Reached only by a value outside the enumeration, which then filters nothing.
    return true;
}

// The views point into `item`, so they are valid only while it lives unchanged. The custom fields
// are bound by reference for the same reason; a copied value would leave its view dangling.
std::vector<std::string_view> stock_item_search_fields(const CatalogItem& item) {
    std::vector<std::string_view> fields{item.sku, item.name, item.category, item.bin_location, item.description};
    for (const auto& [name, value] : item.custom_fields) fields.push_back(value);
    return fields;
}

bool stock_item_matches_search(const CatalogItem& item, std::string_view query) {
    if (trim_text(query).empty()) return true;
    const auto fields = stock_item_search_fields(item);
    return search_text_matches(std::span<const std::string_view>(fields), query);
}

// ---------------------------------------------------------------------------
// Folding

std::string fold_vietnamese_letters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        // ASCII bytes are lowered in place without decoding. Every other byte starts a UTF-8
        // sequence for the decoder below.
        if (b < 0x80) {
            out += static_cast<char>((b >= 'A' && b <= 'Z') ? b - 'A' + 'a' : b);
            ++pos;
            continue;
        }
        // The loop relies on this call to move `pos` past the sequence, as none of the branches
        // below advances it.
        const char32_t c = decode_utf8_at(text, pos);
        // Drops the combining marks U+0300 to U+036F. An e followed by U+0301 thus folds to a
        // plain e, the same as the single letter é.
        if (c >= 0x300 && c <= 0x36F) continue;
        if (char base = vietnamese_base_letter(c)) {
            out += base;
            continue;
        }
        append_lowercase(out, c);
    }
    return out;
}

std::vector<std::string> folded_query_words(std::string_view query) {
    std::vector<std::string> words;
    const std::string folded = fold_vietnamese_letters(trim_text(query));
    std::size_t i = 0;
    // Cuts at spaces and at the control characters 0x09 to 0x0D. Bytes of multi-byte letters fall
    // outside both whether char is signed or not, so a letter is never split. The query "  Máy  in
    // " gives "may" and "in".
    while (i < folded.size()) {
        while (i < folded.size() && (folded[i] == ' ' || (folded[i] >= 0x09 && folded[i] <= 0x0D))) ++i;
        std::size_t j = i;
        while (j < folded.size() && folded[j] != ' ' && !(folded[j] >= 0x09 && folded[j] <= 0x0D)) ++j;
        if (j > i) words.emplace_back(folded.substr(i, j - i));
        i = j;
    }
    return words;
}

// Words may occur in any order and inside longer words: "in" is found in "linh". They must be
// folded like the haystack, and an empty list of words matches.
bool folded_haystack_contains_words(std::string_view folded_haystack, std::span<const std::string> words) {
    for (const std::string& w : words)
        if (folded_haystack.find(w) == std::string_view::npos) return false;
    return true;
}

bool folded_text_contains_all_words(std::string_view text, std::string_view query) {
    const auto words = folded_query_words(query);
    // Also covers a query that is not blank but folds to nothing, such as a lone combining mark.
    if (words.empty()) return true;
    return folded_haystack_contains_words(fold_vietnamese_letters(text), words);
}

// ---------------------------------------------------------------------------
// Delivery notes and orders

bool delivery_note_is_invoiced(const DeliveryNote& note) {
    return !trim_text(note.einvoice_no).empty() || note.status == "invoiced";
}

bool delivery_note_matches_filter(const DeliveryNote& note, DnListFilter filter) {
    // A pending note without an invoice belongs to neither Uninvoiced nor Invoiced. Uninvoiced
    // further leaves out cancelled notes, and the two filters never share a note.
    const bool pending = equals_ignore_ascii_case(note.status, "pending_dispatch");
    switch (filter) {
        case DnListFilter::All: return true;
        case DnListFilter::PendingDispatch: return pending;
        case DnListFilter::Uninvoiced: return note.status != "cancelled" && !pending && !delivery_note_is_invoiced(note);
        case DnListFilter::Invoiced: return delivery_note_is_invoiced(note);
    }
    return true;
}

// Returns the text unfolded, so a caller that searches it must fold it first. Dates go in both as
// stored and as format_iso_date_vn writes them, so either spelling can be typed.
std::string delivery_note_search_haystack(const b2b::DeliveryNoteBundle& bundle) {
    const DeliveryNote& n = bundle.note;
    std::string h;
    h.reserve(256);
    // The blank keeps neighbouring fields apart. Query words contain no blanks, so none can match
    // across the end of one field and the start of the next.
    auto add = [&h](std::string_view part) {
        if (!h.empty()) h += ' ';
        h += part;
    };
    h += n.dn_code;
    add(n.so_code);
    add(n.customer_name);
    add(n.receiver_name);
    add(n.einvoice_no);
    add(n.einvoice_date);
    add(format_iso_date_vn(n.einvoice_date));
    add(n.delivery_date);
    add(format_iso_date_vn(n.delivery_date));
    add(n.note);
    for (const DeliveryNoteItem& line : bundle.items) {
        add(line.sku);
        add(line.item_name);
        add(line.serial_numbers);
    }
    return h;
}

bool delivery_note_matches_search(const b2b::DeliveryNoteBundle& bundle, std::string_view query) {
    if (trim_text(query).empty()) return true;
    return folded_text_contains_all_words(delivery_note_search_haystack(bundle), query);
}

// A type not named below passes only under All.
bool rma_ticket_matches_type_filter(std::string_view t, RmaTypeFilter filter) {
    switch (filter) {
        case RmaTypeFilter::All: return true;
        case RmaTypeFilter::GoodReturn: return t == "sales_return_good";
        case RmaTypeFilter::DefectiveReturn: return t == "sales_return_defective";
        case RmaTypeFilter::Warranty: return t == "warranty_repair" || t == "hot_swap";
        case RmaTypeFilter::Rtv: return t == "rtv";
    }
    return true;
}

double remaining_undelivered_qty(std::span<const SalesOrderItem> lines) {
    double sum = 0.0;
    // Clamped line by line, so that an over-delivered line cannot hide an open one: 5 ordered with
    // 7 delivered, and 3 ordered with 0 delivered, leave 3 and not 1.
    for (const SalesOrderItem& l : lines) sum += std::max(l.ordered_qty - l.delivered_qty, 0.0);
    return std::max(sum, 0.0);
}

bool sales_order_awaits_dispatch(const b2b::SalesOrderBundle& order) {
    // The threshold is coarser than kQtyEpsilon, so small remainders summed over many lines do not
    // keep a finished order open.
    return order.order.status != "cancelled" && remaining_undelivered_qty(order.items) > 1e-6;
}

// ---------------------------------------------------------------------------
// Pickers

namespace {

// Scans forward from `from` and stops at the first hit, so a caller can go on from the position
// after it. A start at or past the end finds nothing, and with a blank query `match` is never
// called.
template <class T, class Match>
std::optional<std::size_t> next_match(std::span<const T> rows, std::size_t from, std::string_view query, Match match) {
    const bool all = trim_text(query).empty();
    for (std::size_t i = from; i < rows.size(); ++i)
        if (all || match(rows[i])) return i;
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> next_sales_order_matching_picker_search(std::span<const b2b::SalesOrderBundle> orders,
                                                                   std::size_t from, std::string_view query) {
    // The text is built and folded only for the orders the scan reaches. The words of a query may
    // be spread over the fields and lines, for example one in the customer name and another in an
    // item name.
    return next_match(orders, from, query, [query](const b2b::SalesOrderBundle& o) {
        std::string h = o.order.so_code + ' ' + o.order.quote_code + ' ' + o.order.customer_name + ' ' +
                        o.order.customer_po_no + ' ' + o.order.note;
        for (const SalesOrderItem& l : o.items) {
            h += ' ';
            h += l.sku;
            h += ' ';
            h += l.item_name;
        }
        return folded_text_contains_all_words(h, query);
    });
}

std::optional<std::size_t> next_delivery_note_matching_picker_search(
    std::span<const b2b::DeliveryNoteBundle> notes, std::size_t from, std::string_view query) {
    // Matches through search_text_matches on separate fields, as the supplier picker does, rather
    // than on one folded text.
    return next_match(notes, from, query, [query](const b2b::DeliveryNoteBundle& n) {
        return search_text_matches({std::string_view(n.note.dn_code), std::string_view(n.note.so_code),
                                    std::string_view(n.note.customer_name)},
                                   query);
    });
}

std::optional<std::size_t> next_supplier_matching_picker_search(std::span<const Supplier> suppliers,
                                                                std::size_t from, std::string_view query) {
    return next_match(suppliers, from, query, [query](const Supplier& s) {
        return search_text_matches({std::string_view(s.name), std::string_view(s.company_name),
                                    std::string_view(s.tax_code), std::string_view(s.phone)},
                                   query);
    });
}

std::optional<std::size_t> next_rma_source_matching_picker_search(std::span<const std::string> labels,
                                                                  std::size_t from, std::string_view query) {
    return next_match(labels, from, query,
                      [query](const std::string& label) { return folded_text_contains_all_words(label, query); });
}

}  // namespace zarem::ui::inventory
