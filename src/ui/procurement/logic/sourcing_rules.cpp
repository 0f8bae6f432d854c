/*
 * Holds the decisions behind the sourcing inbox and its answer dialogs. For the inbox, a request
 * list is filtered by chip and search text, grouped by quotation into row positions, and turned
 * into full cards by copying the requests. A cache keeps the folded search rows, counts and groups
 * between draws, and its positions are meaningful only for the list it was refreshed with. For the
 * dialogs, the remaining functions prefill inputs, work out margins, compare vendor quotes and
 * check an answer before it is saved.
 */
#include "ui/procurement/logic/sourcing_rules.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "utils/text.h"
#include "utils/user_dates.h"

namespace zarem::ui::procurement {
namespace {

// An id of 0 or below counts as no quotation, the same as an absent id.
bool has_quote(const SourcingRequest& r) { return r.quote_id && *r.quote_id >= 1; }

// Unicode lower case of the trimmed text, for name equality.
std::string lowered(std::string_view text) {
    const std::string t = trim_text(text);
    std::string out;
    out.reserve(t.size());
    // The decoder moves pos past each character, which is why the loop has no step of its own.
    for (std::size_t pos = 0; pos < t.size();) append_lowercase(out, decode_utf8_at(t, pos));
    return out;
}

}  // namespace

bool sourcing_filter_accepts(std::uint8_t filter, SourcingStatus status) {
    // The enum has a fixed 8-bit base, so casting any filter value is well defined; one that
    // matches no case leaves the switch and accepts everything.
    switch (static_cast<SourcingFilter>(filter)) {
        case SourcingFilter::Pending: return status == SourcingStatus::PendingSourcing;
        case SourcingFilter::Priced: return status == SourcingStatus::Ready || status == SourcingStatus::Priced;
        case SourcingFilter::NoSource: return status == SourcingStatus::NoSource;
        case SourcingFilter::All: break;
    }
    return true;
}

std::size_t SourcingCounts::of(std::uint8_t filter) const {
    switch (static_cast<SourcingFilter>(filter)) {
        case SourcingFilter::Pending: return pending;
        case SourcingFilter::Priced: return priced;
        case SourcingFilter::NoSource: return no_source;
        case SourcingFilter::All: break;
    }
    return all;
}

SourcingCounts count_sourcing_statuses(std::span<const SourcingRequest> requests) {
    SourcingCounts c;
    for (const SourcingRequest& r : requests) {
        switch (r.status) {
            case SourcingStatus::PendingSourcing: ++c.pending; break;
            case SourcingStatus::Ready:
            case SourcingStatus::Priced: ++c.priced; break;
            case SourcingStatus::NoSource: ++c.no_source; break;
        }
    }
    // Taken from the list size rather than summed from the cases, so it covers the whole list
    // whatever the statuses are.
    c.all = requests.size();
    return c;
}

PreparedSearchRow prepare_sourcing_search_row(const SourcingRequest& r) {
    return prepare_search_row({std::string_view(r.quote_code), std::string_view(r.sku), std::string_view(r.item_name),
                               std::string_view(r.supplier_name), std::string_view(r.requested_by),
                               std::string_view(r.responded_by), std::string_view(r.vendor_quote_ref),
                               std::string_view(r.public_note)});
}

// Meant to be called repeatedly with the same pos, starting at 0. Each call prepares the query
// again and folds rows as it reaches them, without using the tab cache.
std::optional<SourcingRequest> next_matching_sourcing_request(std::span<const SourcingRequest> requests,
                                                              std::size_t& pos, std::uint8_t filter,
                                                              std::string_view query) {
    const PreparedSearchQuery prepared = prepare_search_query(query);
    while (pos < requests.size()) {
        // pos moves on before the tests, so neither a rejected row nor a returned one is seen
        // again by the next call.
        const SourcingRequest& r = requests[pos++];
        if (!sourcing_filter_accepts(filter, r.status)) continue;
        if (prepared.words.empty() || prepared_row_matches(prepare_sourcing_search_row(r), prepared)) return r;
    }
    return std::nullopt;
}

bool is_standalone_request(const SourcingRequest& r) { return !has_quote(r); }

// Requests whose trimmed codes are equal share a group, even if their quote ids differ. A
// standalone request is keyed by its own id, so id 7 gives "__standalone__7" and is not merged
// with other new-product requests. Quote id 12 with a blank code gives "BG-#12".
std::string sourcing_group_key(const SourcingRequest& r) {
    if (!has_quote(r)) return fmt::format("{}{}", kStandaloneGroupPrefix, r.id);
    std::string code = trim_text(r.quote_code);
    if (code.empty()) return fmt::format("BG-#{}", *r.quote_id);
    return code;
}

std::vector<SourcingGroupRows> group_sourcing_rows(std::span<const SourcingRequest> requests,
                                                   std::span<const std::size_t> rows) {
    std::vector<SourcingGroupRows> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t row : rows) {
        std::string key = sourcing_group_key(requests[row]);
        // The map stores the index the new group is about to take, so this must run before the
        // push. It copies the key, which leaves the original free to be moved into the group.
        auto [it, fresh] = index.try_emplace(key, groups.size());
        if (fresh) groups.push_back(SourcingGroupRows{std::move(key), {}});
        groups[it->second].rows.push_back(row);
    }
    return groups;
}

// The rows must be positions in this same request list, since they are used as indexes without a
// check.
SourcingRequestGroup make_sourcing_group(const SourcingGroupRows& group, std::span<const SourcingRequest> requests) {
    SourcingRequestGroup g;
    g.is_standalone = group.key.starts_with(kStandaloneGroupPrefix);
    g.title = g.is_standalone ? std::string(kStandaloneGroupTitle) : group.key;
    g.requests.reserve(group.rows.size());
    for (std::size_t row : group.rows) {
        const SourcingRequest& r = requests[row];
        g.requests.push_back(r);
        // Dates are compared as text, which gives calendar order for the "YYYY-MM-DD" form. Blank
        // dates are skipped, otherwise an empty string would win as the earliest.
        if (std::string need = trim_text(r.needed_by);
            !need.empty() && (g.earliest_needed_by.empty() || need < g.earliest_needed_by))
            g.earliest_needed_by = std::move(need);
        // The first request in the group with a non-blank requester names the card.
        if (g.requester.empty()) g.requester = trim_text(r.requested_by);
        if (r.status == SourcingStatus::PendingSourcing) ++g.pending_count;
    }
    // Requests were grouped by code, so the first one supplies the quote id for the whole card; a
    // standalone card keeps 0.
    if (!g.requests.empty() && !g.is_standalone) g.quote_id = g.requests.front().quote_id.value_or(0);
    return g;
}

std::vector<SourcingRequestGroup> group_sourcing_requests(std::span<const SourcingRequest> requests) {
    std::vector<std::size_t> rows(requests.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    std::vector<SourcingRequestGroup> out;
    for (const SourcingGroupRows& g : group_sourcing_rows(requests, rows)) out.push_back(make_sourcing_group(g, requests));
    return out;
}

bool sourcing_request_overdue(const SourcingRequest& r, std::string_view today) {
    if (r.status != SourcingStatus::PendingSourcing) return false;
    const std::string need = trim_text(r.needed_by);
    // The comparison is strict, so a request needed today is not yet overdue.
    return !need.empty() && std::string_view(need) < today;
}

// Works in two stages: new data refolds the search rows and recounts, while a changed chip or
// query only filters and groups again from the stored rows. Edits made to the list in place are
// noticed only through a new data_version or a different size.
bool refresh_sourcing_tab_cache(SourcingTabCache& cache, std::span<const SourcingRequest> requests,
                                std::uint64_t data_version, std::uint8_t filter, std::string_view query) {
    const bool new_data = cache.data_version != data_version || cache.haystacks.size() != requests.size();
    if (!new_data && cache.filter == filter && cache.query == query) return false;
    if (new_data) {
        cache.haystacks.clear();
        cache.haystacks.reserve(requests.size());
        for (const SourcingRequest& r : requests) cache.haystacks.push_back(prepare_sourcing_search_row(r));
        cache.counts = count_sourcing_statuses(requests);
        cache.data_version = data_version;
    }
    cache.filter = filter;
    cache.query = std::string(query);
    const PreparedSearchQuery prepared = prepare_search_query(query);
    std::vector<std::size_t> rows;
    rows.reserve(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (!sourcing_filter_accepts(filter, requests[i].status)) continue;
        // Row i of the haystacks belongs to request i, a pairing the size check above and the
        // adopt function both keep.
        if (!prepared.words.empty() && !prepared_row_matches(cache.haystacks[i], prepared)) continue;
        rows.push_back(i);
    }
    cache.groups = group_sourcing_rows(requests, rows);
    return true;
}

void adopt_sourcing_haystacks(SourcingTabCache& cache, std::span<const SourcingRequest> requests,
                              std::vector<PreparedSearchRow> haystacks, std::uint64_t data_version) {
    // On a mismatch the cache stays untouched, so a refresh with a new version folds the rows
    // itself.
    if (haystacks.size() != requests.size()) return;
    cache.haystacks = std::move(haystacks);
    cache.counts = count_sourcing_statuses(requests);
    cache.data_version = data_version;
    // This matches no chip value, so the next refresh with a real chip cannot return early even
    // though the version and size already agree.
    cache.filter = 0xFF;  // the groups are redone on the next refresh
    cache.groups.clear();
}

std::string sourcing_rfq_code(const SourcingRequestGroup& group) {
    return group.is_standalone ? std::string("RFQ-HANG-MOI") : group.title;
}

// Each character becomes exactly one byte, and inner runs of "-" are kept. "BG 12/A" gives
// "RFQ-NCC-BG-12-A.xlsx"; a code with nothing to keep gives "RFQ-NCC-.xlsx".
std::string sourcing_rfq_file_name(std::string_view code) {
    std::string safe;
    safe.reserve(code.size());
    // Character by character: a Vietnamese letter with a mark is not a safe
    // file-name letter on every system, so it becomes "-" like a separator.
    for (std::size_t pos = 0; pos < code.size();) {
        const char32_t c = decode_utf8_at(code, pos);
        const bool keep = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
        safe.push_back(keep ? static_cast<char>(c) : '-');
    }
    const std::size_t first = safe.find_first_not_of('-');
    if (first == std::string::npos) return "RFQ-NCC-.xlsx";
    const std::size_t last = safe.find_last_not_of('-');
    return fmt::format("RFQ-NCC-{}.xlsx", safe.substr(first, last - first + 1));
}

std::string money_input_text(std::int64_t amount) { return amount >= 1 ? format_thousands_dot(amount) : std::string(); }

std::string unit_input_text(std::string_view unit) { return trimmed_or_default(unit, "Cái"); }

std::optional<std::string> sales_spec_note_of(const SourcingRequest& r) {
    // A filled responded_by means the note may come from the answer, so it no longer counts as the
    // Sales text.
    if (!is_blank(r.responded_by)) return std::nullopt;
    std::string note = trim_text(r.public_note);
    if (note.empty()) return std::nullopt;
    return note;
}

SourcingStatus initial_response_status(SourcingStatus status) {
    return status == SourcingStatus::NoSource ? SourcingStatus::NoSource : SourcingStatus::Priced;
}

// For an unanswered standalone request the Sales note is not copied into the input; the
// placeholder says that leaving it blank keeps the note. Otherwise the stored note is prefilled as
// it is, untrimmed.
PublicNotePrefill public_note_prefill(const SourcingRequest& r) {
    if (is_standalone_request(r) && sales_spec_note_of(r)) return {kStandaloneNotePlaceholder, {}};
    return {kPublicNotePlaceholder, r.public_note};
}

std::optional<std::int64_t> supplier_id_after_typing(std::optional<std::int64_t> supplier_id,
                                                     std::string_view chosen_name, std::string_view typed_trimmed) {
    // The match is exact and case-sensitive. Only the chosen name is trimmed here, so the typed
    // text must arrive trimmed.
    if (supplier_id && typed_trimmed != trim_text(chosen_name)) return std::nullopt;
    return supplier_id;
}

SourcingFigures sourcing_response_figures(std::int64_t cost, std::int64_t suggested, std::int64_t floor) {
    SourcingFigures f;
    // Requiring a positive suggested price also keeps the margin below from dividing by zero.
    if (cost <= 0 || suggested <= 0) return f;
    f.shown = true;
    f.profit = suggested - cost;
    // The margin is relative to the selling price: cost 80 and suggested 100 give profit 20 and 20
    // %. A cost of 120 gives -20 and -20 %, which is still shown.
    f.margin_percent = static_cast<double>(f.profit) / static_cast<double>(suggested) * 100.0;
    f.floor_below_cost = floor > 0 && floor < cost;
    return f;
}

std::optional<std::int64_t> match_supplier_by_name(std::span<const Supplier> suppliers, std::string_view name) {
    const std::string key = lowered(name);
    // A blank name must stop here, or it would match the first supplier with a blank company name.
    if (key.empty()) return std::nullopt;
    // Two full passes let a company name anywhere in the list win over an earlier supplier's plain
    // name.
    for (const Supplier& s : suppliers)
        if (lowered(s.company_name) == key) return s.id;
    for (const Supplier& s : suppliers)
        if (lowered(s.name) == key) return s.id;
    return std::nullopt;
}

std::optional<std::int64_t> best_vendor_quote_cost(std::span<const VendorQuoteOption> quotes) {
    std::optional<std::int64_t> best;
    for (const VendorQuoteOption& q : quotes)
        if (q.unit_cost >= 1 && (!best || q.unit_cost < *best)) best = q.unit_cost;
    return best;
}

// Quotes tied at the lowest cost are all marked as best.
bool is_best_vendor_quote(const VendorQuoteOption& quote, std::optional<std::int64_t> best) {
    return best && quote.unit_cost >= 1 && quote.unit_cost == *best;
}

std::vector<VendorQuoteOption> cleaned_vendor_quotes(std::span<const VendorQuoteOption> quotes) {
    std::vector<VendorQuoteOption> out;
    for (const VendorQuoteOption& q : quotes) {
        VendorQuoteOption c;
        c.supplier_id = q.supplier_id;
        c.supplier_name = trim_text(q.supplier_name);
        c.unit_cost = std::max<std::int64_t>(q.unit_cost, 0);
        c.lead_time = trim_text(q.lead_time);
        c.quote_ref = trim_text(q.quote_ref);
        c.note = trim_text(q.note);
        // Tested after trimming and clamping, so blanks and negative costs count as missing. A
        // lead time or a note alone does not keep a row.
        if (c.supplier_name.empty() && !c.supplier_id && c.unit_cost <= 0 && c.quote_ref.empty()) continue;
        out.push_back(std::move(c));
    }
    return out;
}

std::string vendor_quotes_json_of(std::span<const VendorQuoteOption> quotes) {
    const std::vector<VendorQuoteOption> kept = cleaned_vendor_quotes(quotes);
    return serialize_vendor_quote_options_json(kept);
}

// The validity date is checked first, for a no-source answer as well, so a bad date is refused
// before anything else.
Result<std::string> check_two_layer_answer(const TwoLayerCheck& c) {
    std::string valid_until;
    if (!is_blank(c.validity_text)) {
        auto parsed = parse_user_date_input(trim_text(c.validity_text));
        if (!parsed) return fail(kValidityDateMessage);
        valid_until = std::move(*parsed);
    }
    if (c.status == SourcingStatus::NoSource) {
        if (c.public_note.empty()) return fail(kNoSourceNoteMessage);
    } else {
        if (c.cost <= 0 && c.suggested <= 0) return fail(kNeedPriceMessage);
        // The floor applies only once a suggested price is given: cost 50, suggested 0 and floor
        // 100 pass, while suggested 90 with that floor is refused.
        if (c.suggested > 0 && c.suggested < c.floor) return fail(kBelowFloorMessage);
    }
    return valid_until;
}

std::string two_layer_success_message(std::string_view item_name, bool standalone, bool catalog_sent,
                                      bool cloud_synced) {
    const char* suffix = cloud_synced ? " · Đã đồng bộ Cloud." : ".";
    // An answer on a quotation returns here, so catalog_sent matters only for standalone requests.
    if (!standalone) return fmt::format("Đã trả giá 2 lớp cho \"{}\" và đồng bộ về Báo giá{}", item_name, suffix);
    if (catalog_sent)
        return fmt::format("Đã trả giá 2 lớp cho \"{}\" và đồng bộ vào Danh mục Vật tư{}", item_name, suffix);
    return fmt::format("Đã phản hồi hỏi giá sản phẩm mới \"{}\" cho Sales{}", item_name, suffix);
}

}  // namespace zarem::ui::procurement
