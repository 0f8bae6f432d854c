/*
 * Turns raw stock movements into what the ledger shows: masked copies, searchable text, filtered
 * rows, date bounds and badges. prepare_ledger does the costly masking and folding once, and
 * filter_prepared_ledger then answers each query with positions into that result.
 * filter_and_mask_ledger takes the same decisions in a single pass and returns the rows
 * themselves. In both paths the search text is built from the masked copy, so a query cannot
 * reveal wording that masking removed. Nothing is kept between calls.
 */
#include "ui/inventory/ledger_rules.h"

#include <chrono>
#include <cstdio>

#include "utils/numbers.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

namespace {

// Byte-exact search, so callers pass a folded note and write the needle in the same folded form,
// such as "nha cung cap".
bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

// The tests read `m` and the changes go to `copy`. The movement type is left as it is, so the type
// filter gives the same answer before and after masking.
db::InventoryMovement describe_stock_movement(const db::InventoryMovement& m, bool unmasked) {
    if (unmasked) return m;
    db::InventoryMovement copy = m;
    // The cost is cleared for every masked row, including those whose wording stays untouched.
    copy.unit_cost = 0;
    // Trimming and lower-casing let " PO-15" count as a purchase reference; only the start of the
    // code is tested.
    const bool ref_is_po = ascii_lower(trim_text(m.reference_code)).starts_with("po-");
    const std::string note = fold_vietnamese_letters(m.note);
    const bool vendor_note = contains(note, "rtv") || contains(note, "ncc") || contains(note, "nha cung cap") ||
                             contains(note, "gui hang") || contains(note, "trung tam bao hanh") ||
                             contains(note, "ttbh");
    const bool po_note = contains(note, "po-");
    // A purchase reference or receipt takes precedence and loses both reference and note.
    // Otherwise a telling note is replaced alone and the reference stays. For example, "PO-15"
    // with a note naming "NCC" becomes "Nhập kho" / "Nhập kho bổ sung", not the transfer wording.
    if (ref_is_po || m.movement_type == MovementKind::PoReceipt) {
        copy.reference_code = "Nhập kho";
        copy.note = "Nhập kho bổ sung";
    } else if (vendor_note || po_note) {
        copy.note = m.movement_type == MovementKind::ReturnDefective ? "Cách ly / Xử lý bảo hành"
                                                                      : "Điều chuyển / Xử lý kho";
    }
    return copy;
}

// The spaces between fields keep a query word from matching across two of them: SKU "AB1" followed
// by name "2 m" does not contain "ab12". Folding happens once at the end, to match the folded
// query words.
std::string ledger_search_haystack(const db::InventoryMovement& m) {
    std::string h;
    // The extra 64 bytes are an estimate for separators, e-mail, label and dates; a longer text
    // just reallocates.
    h.reserve(m.sku.size() + m.item_name.size() + m.reference_code.size() + m.note.size() + 64);
    h += m.sku;
    h += ' ';
    h += m.item_name;
    h += ' ';
    h += m.reference_code;
    h += ' ';
    h += m.note;
    h += ' ';
    h += m.actor_email;
    h += ' ';
    h += movement_kind_label(m.movement_type);
    h += ' ';
    // The date goes in both as stored and as displayed, so either spelling can be searched.
    h += m.created_at;
    h += ' ';
    h += format_inventory_date_display(m.created_at);
    return fold_vietnamese_letters(h);
}

// Searches `m` exactly as given, so a caller serving a masked role must pass the masked copy.
bool movement_matches_ledger_search(const db::InventoryMovement& m, std::string_view query) {
    const auto words = folded_query_words(query);
    if (words.empty()) return true;
    return folded_haystack_contains_words(ledger_search_haystack(m), words);
}

bool movement_passes_type_filter(LedgerTypeFilter filter, MovementKind kind) {
    return filter == LedgerTypeFilter::All || movement_kind_matches_filter(filter, kind);
}

std::optional<std::string> ledger_query_movement_type(LedgerTypeFilter filter) {
    if (filter == LedgerTypeFilter::Adjust) return std::string("adjust");
    return std::nullopt;
}

// Both vectors gain one element per movement, which keeps index i pointing at the same row in
// each. The result is tied to one `unmasked` value; a change of role or rows needs a new call.
PreparedLedger prepare_ledger(std::span<const db::InventoryMovement> loaded, bool unmasked) {
    PreparedLedger p;
    p.masked.reserve(loaded.size());
    p.haystacks.reserve(loaded.size());
    for (const db::InventoryMovement& m : loaded) {
        p.masked.push_back(describe_stock_movement(m, unmasked));
        p.haystacks.push_back(ledger_search_haystack(p.masked.back()));
    }
    return p;
}

// The positions are ascending and mean something only for the `prepared` they came from. A query
// without words skips the text test, leaving the type filter alone to decide.
std::vector<std::size_t> filter_prepared_ledger(const PreparedLedger& prepared, LedgerTypeFilter filter,
                                                std::string_view query) {
    const auto words = folded_query_words(query);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < prepared.masked.size(); ++i) {
        if (!movement_passes_type_filter(filter, prepared.masked[i].movement_type)) continue;
        if (!words.empty() && !folded_haystack_contains_words(prepared.haystacks[i], words)) continue;
        out.push_back(i);
    }
    return out;
}

std::vector<db::InventoryMovement> filter_and_mask_ledger(std::span<const db::InventoryMovement> loaded,
                                                          LedgerTypeFilter filter, bool unmasked,
                                                          std::string_view query) {
    const auto words = folded_query_words(query);
    std::vector<db::InventoryMovement> out;
    for (const db::InventoryMovement& m : loaded) {
        // The type test runs first, so rejected rows are never copied or folded.
        if (!movement_passes_type_filter(filter, m.movement_type)) continue;
        db::InventoryMovement masked = describe_stock_movement(m, unmasked);
        if (!words.empty() && !folded_haystack_contains_words(ledger_search_haystack(masked), words)) continue;
        out.push_back(std::move(masked));
    }
    return out;
}

// Both bounds are inclusive and the range ends today. For "2024-03-15", Last7Days starts on
// 2024-03-09, Last30Days on 2024-02-15 and ThisMonth on 2024-03-01. A malformed or impossible date
// gives two empty bounds.
LedgerDateRange ledger_date_preset_range(LedgerDatePreset preset, std::string_view today) {
    using namespace std::chrono;
    // Today as the clock writes it: YYYY-MM-DD.
    if (today.size() < 10 || today[4] != '-' || today[7] != '-') return {};
    // Only the first ten characters are read, so a time after the date is ignored.
    const auto y = read_stored_integer(today.substr(0, 4));
    const auto mo = read_stored_unsigned(today.substr(5, 2));
    const auto d = read_stored_unsigned(today.substr(8, 2));
    if (!y || !mo || !d) return {};
    const year_month_day t{year{static_cast<int>(*y)}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // Rejects dates whose parts parse but do not exist, such as 2023-02-29, before the day
    // arithmetic below relies on them.
    if (!t.ok()) return {};
    // Going through sys_days lets the subtraction carry over month and year ends.
    auto minus = [&t](int days) { return year_month_day{sys_days{t} - std::chrono::days{days}}; };
    switch (preset) {
        // Today is one of the seven days, hence six days back; the 30-day preset subtracts 29
        // likewise.
        case LedgerDatePreset::Last7Days: return {format_calendar_date(minus(6)), format_calendar_date(t)};
        case LedgerDatePreset::Last30Days: return {format_calendar_date(minus(29)), format_calendar_date(t)};
        case LedgerDatePreset::ThisMonth:
            return {format_calendar_date(year_month_day{t.year(), t.month(), day{1}}), format_calendar_date(t)};
        case LedgerDatePreset::All:
        case LedgerDatePreset::Custom: return {};
    }
    return {};
}

std::string_view ledger_date_preset_label(LedgerDatePreset preset) {
    switch (preset) {
        case LedgerDatePreset::Last7Days: return "7 ngày";
        case LedgerDatePreset::Last30Days: return "30 ngày";
        case LedgerDatePreset::ThisMonth: return "Tháng này";
        case LedgerDatePreset::All: return "Tất cả";
        case LedgerDatePreset::Custom: return "";
    }
    return "";
}

// The text is the kind's usual label; only an incoming movement whose note speaks of a cancelled
// issue slip gets its own. Folding lets "Hủy PXK" match "huy pxk".
MovementBadge movement_kind_badge(const db::InventoryMovement& m) {
    MovementBadge b{std::string(movement_kind_label(m.movement_type)), BadgeTone::Neutral};
    switch (m.movement_type) {
        case MovementKind::In: {
            const std::string note = fold_vietnamese_letters(m.note);
            if (contains(note, "huy phieu xuat") || contains(note, "huy pxk")) {
                b.text = "Hoàn hủy PXK";
                b.tone = BadgeTone::Info;
            } else {
                b.tone = BadgeTone::Success;
            }
            break;
        }
        case MovementKind::QuoteRelease:
        case MovementKind::PoReceipt:
        case MovementKind::ReturnGood: b.tone = BadgeTone::Success; break;
        case MovementKind::Adjust: b.tone = BadgeTone::Info; break;
        case MovementKind::ReturnDefective:
        case MovementKind::RmaSwapOut: b.tone = BadgeTone::Accent; break;
        case MovementKind::Out:
        case MovementKind::QuoteReserve:
        case MovementKind::DeliveryOut: b.tone = BadgeTone::Warning; break;
    }
    return b;
}

}  // namespace zarem::ui::inventory
