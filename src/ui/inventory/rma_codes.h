#pragma once
// How the warehouse shows return and warranty tickets: the labels of their
// type, closure outcome and status, the status tones, the accounting badge
// that sums up a ticket's money effect, the rule that keeps return-to-vendor
// tickets from Sales, and the search over a ticket and its lines. Each
// operation keeps its own way of comparing the stored codes (exactly,
// trimmed ignoring ASCII case, or trimmed and lower-cased): stored data
// written by older versions relies on each of them.
#include <span>
#include <string>
#include <string_view>

#include "models/business_records.h"
#include "models/codes.h"

namespace zarem::ui::inventory {

// Exact comparison; anything else is "Khác".
std::string_view rma_ticket_type_label(std::string_view ticket_type);
// Trimmed and lower-cased; empty for an unknown outcome.
std::string_view rma_resolution_label(std::string_view closure_outcome);

struct RmaStatusLabel {
    std::string label;
    BadgeTone tone = BadgeTone::Neutral;
    bool operator==(const RmaStatusLabel&) const = default;
};
RmaStatusLabel rma_status_label_and_tone(const RmaTicket& ticket);
// The tone of a status by itself (trimmed, lower-cased).
BadgeTone rma_status_tone(std::string_view status);

bool rma_status_is_final(std::string_view status);
bool rma_needs_closure_outcome(std::string_view ticket_type, std::string_view target_status);

struct RmaAccountingBadge {
    std::string text;
    std::string color;  // "blue", "green" or "neutral"
    bool operator==(const RmaAccountingBadge&) const = default;
};
RmaAccountingBadge rma_accounting_badge(const RmaTicket& ticket, bool unmasked);

bool rma_ticket_visible_for_role(std::string_view ticket_type, bool unmasked);

std::string rma_ticket_search_haystack(const RmaTicket& ticket, std::span<const RmaTicketItem> lines);
bool rma_ticket_matches_search(const RmaTicket& ticket, std::span<const RmaTicketItem> lines,
                               std::string_view query);

}  // namespace zarem::ui::inventory
