/*
 * Decides which sales orders wait for a deposit or go past the credit limit, and finds the rows
 * that a chip and a search text let through. The rules are functions of one order and, for credit,
 * its customer's summary. The index applies the deposit rule and folds the search texts once per
 * load, so a later filter works on prepared values. It answers with row positions, which hold
 * until the next load.
 */
#include "ui/quote_builder/list/so_list.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <system_error>
#include <thread>
#include <limits>

#include "utils/text.h"

namespace zarem::ui::quote_builder {

namespace {

constexpr double kEps = 1e-9;

// round(total x share) in 64 bits: a total below 1 counts as 0, a non-number 0,
// values past the range saturate.
std::int64_t open_value(std::int64_t total, double share) {
    if (total < 1) return 0;
    double v = std::round(static_cast<double>(total) * share);
    // NaN would fail both range checks below and must not reach the cast.
    if (std::isnan(v)) return 0;
    // The literal is 2^63, one above the largest 64-bit value, so `>=` catches the first double
    // the cast cannot hold.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    // An addition overflows only when both operands have the same sign, so the sign of `b` gives
    // the direction.
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    // Here the operands have opposite signs: taking away a negative `b` overflows upwards.
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

// Ignores letter case, while the predicates below compare `status` exactly. An unknown or empty
// status gets the last label.
std::string_view so_status_label(std::string_view status) {
    std::string s = ascii_lower(trim_text(status));
    if (s == "confirmed") return "Đã chốt";
    if (s == "partially_delivered") return "Giao 1 phần";
    if (s == "delivered") return "Đã giao đủ";
    if (s == "completed") return "Hoàn tất";
    if (s == "cancelled") return "Đã hủy";
    return "Đang xử lý";
}

// With 500 required, 200 paid, no override and an empty deposit status the order waits; with 500
// paid it does not. A deposit status of "paid" or "overridden" ends the wait whatever the amounts
// say.
bool so_awaiting_deposit(const SalesOrder& order) {
    if (order.status == "cancelled") return false;
    if (order.deposit_required <= 0 || order.deposit_paid >= order.deposit_required) return false;
    if (equals_ignore_ascii_case(order.deposit_status, "paid") ||
        equals_ignore_ascii_case(order.deposit_status, "overridden"))
        return false;
    return is_blank(order.credit_override_by);
}

// Adds the undelivered part of the order to what the customer owes, less the advance credit.
// Ordered 10, delivered 4, total 1,000,000: the share is 0.6 and 600,000 is open. With 500,000
// outstanding and 50,000 in advance the exposure is 1,050,000, which exceeds a limit of 1,000,000.
// An exposure equal to the limit does not exceed it, and a limit of zero or less is not checked.
bool so_exceeds_credit_limit(const SalesOrder& order,
                             const std::optional<b2b::CustomerCreditSummary>& summary) {
    if (order.status == "cancelled" || order.status == "delivered" || order.status == "completed")
        return false;
    if (!is_blank(order.credit_override_by) || !summary) return false;
    double undelivered = std::max(order.tot_ord - order.tot_del, 0.0);
    // The negated form also returns false for a NaN quantity.
    if (!(undelivered > kEps)) return false;
    double share = order.tot_ord > kEps ? std::min(1.0, undelivered / order.tot_ord) : 1.0;
    if (summary->credit_limit <= 0) return false;
    std::int64_t open = open_value(order.total_amount, share);
    // Saturating sums: an exposure beyond the 64-bit range is simply "very large".
    return summary->credit_limit <
           saturating_sub(saturating_add(summary->outstanding_ar, open), summary->customer_advance_credit);
}

// Without a summary only the deposit rule can flag the row.
bool so_row_needs_attention(const SalesOrder& order,
                            const std::optional<b2b::CustomerCreditSummary>& summary) {
    if (order.status != "cancelled" && is_blank(order.credit_override_by) &&
        so_awaiting_deposit(order))
        return true;
    return so_exceeds_credit_limit(order, summary);
}

bool so_passes_status_filter(const SalesOrder& order, const std::optional<std::string>& filter) {
    if (!filter) return true;
    if (*filter == "awaiting_deposit") return so_awaiting_deposit(order);
    if (*filter == "delivered") return order.status == "delivered" || order.status == "completed";
    return order.status == *filter;
}

std::array<std::string_view, 8> so_search_fields(const SalesOrder& o) {
    return {o.so_code, o.quote_code, o.customer_name, o.customer_po_no,
            o.status,  o.deposit_status, o.created_by_name, o.note};
}

namespace {

// Runs `body(begin, end)` over [0, n): a big list in a few pieces on their
// own threads, a small one (or one with no thread to spare) on this thread.
template <class Body>
void for_each_piece(std::size_t n, const Body& body) {
    // 50,000 rows give 50,000 / 20,000 = 2 threads and pieces of 25,000: this thread takes the
    // first, another the second. Below 40,000 rows everything runs here. `body` must cope with
    // running on several ranges at once.
    constexpr std::size_t kRowsPerThread = 20000;
    const std::size_t most = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    const std::size_t threads = std::clamp<std::size_t>(n / kRowsPerThread, 1, most);
    const std::size_t piece = (n + threads - 1) / threads;
    std::vector<std::future<void>> running;
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(n, t * piece), end = std::min(n, begin + piece);
        try {
            running.push_back(std::async(std::launch::async, [&body, begin, end] { body(begin, end); }));
        } catch (const std::system_error&) {
            // No thread could be started, so the piece is done here; otherwise its rows would stay
            // unprocessed.
            body(begin, end);
        }
    }
    body(0, std::min(n, piece));
    // get() waits and rethrows what a piece threw. Should this function leave earlier by an
    // exception, the futures from std::async still wait in their destructors, so `body` outlives
    // its users.
    for (auto& f : running) f.get();
}

}  // namespace

void SoListIndex::load(std::vector<b2b::SalesOrderListRow> rows) {
    rows_ = std::move(rows);
    index_rows();
}

// `rows` must not point into this index, because rows_ is cleared before the copying. The resize
// comes first so that the pieces assign to separate, existing elements.
void SoListIndex::load_copy(std::span<const b2b::SalesOrderListRow> rows) {
    rows_.clear();
    rows_.resize(rows.size());
    for_each_piece(rows.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) rows_[i] = rows[i];
    });
    index_rows();
}

// Rebuilds haystacks_ and awaiting_ with one entry per row at the same position, which filter()
// relies on.
void SoListIndex::index_rows() {
    haystacks_.clear();
    haystacks_.resize(rows_.size());
    // Folding the texts is most of the work, and each row's is its own.
    for_each_piece(rows_.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            auto fields = so_search_fields(rows_[i].order);
            haystacks_[i] = prepare_search_row(std::span<const std::string_view>(fields));
        }
    });
    awaiting_.clear();
    awaiting_.reserve(rows_.size());
    counts_ = {};
    counts_.all = rows_.size();
    // Stays on one thread: the elements of a std::vector<bool> share storage, so parallel writes
    // could race.
    for (const auto& b : rows_) {
        const SalesOrder& o = b.order;
        bool awaiting = so_awaiting_deposit(o);
        awaiting_.push_back(awaiting);
        counts_.confirmed += o.status == "confirmed";
        counts_.partial += o.status == "partially_delivered";
        counts_.delivered += o.status == "delivered" || o.status == "completed";
        // Overlaps the status counts: a confirmed order that waits for its deposit adds one to
        // both, so the chips need not sum to `all`.
        counts_.awaiting_deposit += awaiting;
        counts_.cancelled += o.status == "cancelled";
    }
}

std::vector<std::size_t> SoListIndex::filter(const std::optional<std::string>& status_filter,
                                             std::string_view search) const {
    return filter(status_filter, prepare_search_query(search));
}

// Returns ascending positions in rows(), so the loaded order is kept. A query without words lets
// each row through that passes the chip.
std::vector<std::size_t> SoListIndex::filter(const std::optional<std::string>& status_filter,
                                             const PreparedSearchQuery& query) const {
    std::vector<std::size_t> out;
    const bool any_words = !query.words.empty();
    const bool awaiting_only = status_filter && *status_filter == "awaiting_deposit";
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (awaiting_only ? !awaiting_[i] : !so_passes_status_filter(rows_[i].order, status_filter))
            continue;
        if (any_words && !prepared_row_matches(haystacks_[i], query)) continue;
        out.push_back(i);
    }
    return out;
}

}  // namespace zarem::ui::quote_builder
