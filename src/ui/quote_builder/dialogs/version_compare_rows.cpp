/*
 * Pairs the lines of two versions of a quotation and labels each resulting row as removed, added,
 * changed or unchanged. The right version is indexed once by normalized SKU and once by normalized
 * name, then the left lines are walked in order, each claiming at most one right line. Both
 * indexes consult one shared list of taken flags, so a line claimed through its SKU can't be
 * claimed again through its name. Right lines still unclaimed after that walk become the added
 * rows.
 */
#include "ui/quote_builder/dialogs/version_compare_rows.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <optional>
#include <unordered_map>

#include "utils/text.h"

namespace zarem::ui::quote_builder {
namespace {

// Absolute, and for quantities only: 2 against 2.0000005 is no change, 2 against 2.00001 is one.
// Price, VAT and line total are compared exactly.
constexpr double kQtyTolerance = 1e-6;

// Right lines by key, in line order, with a cursor past the ones taken: a
// comparison runs at every redraw of the dialog, on versions of thousands of
// lines, so a partner is found without scanning the other version.
class PartnerIndex {
public:
    void add(std::string key, std::size_t index) {
        // Blank keys stay out, otherwise two lines without a SKU would pair just because both lack
        // one.
        if (!key.empty()) slots_[std::move(key)].indices.push_back(index);
    }
    // Only finds the line; the caller must set its taken flag, or the next call with this key
    // returns it again. The cursor never moves back, which is right only as long as a flag, once
    // set, is never cleared.
    std::optional<std::size_t> first_free(const std::string& key, const std::vector<bool>& taken) {
        if (key.empty()) return std::nullopt;
        auto it = slots_.find(key);
        if (it == slots_.end()) return std::nullopt;
        Slot& s = it->second;
        while (s.next < s.indices.size() && taken[s.indices[s.next]]) ++s.next;
        if (s.next == s.indices.size()) return std::nullopt;
        return s.indices[s.next];
    }

private:
    struct Slot {
        std::vector<std::size_t> indices;
        std::size_t next = 0;
    };
    std::unordered_map<std::string, Slot> slots_;
};

// Returns a reference to one of its arguments, so both must outlive the use of the result.
const std::string& shown_text(const std::string& right, const std::string& left) {
    return is_blank(right) ? left : right;
}

}  // namespace

std::string normalize_match_key(std::string_view text) {
    const std::string trimmed = trim_text(text);
    // Most SKUs and many names are ASCII: no Unicode pass needed.
    bool ascii = true;
    // Read as unsigned: where plain char is signed, bytes of accented letters would be negative
    // and never reach 0x80.
    for (unsigned char c : trimmed)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return ascii_lower(trimmed);
    return QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())).toLower().toStdString();
}

std::vector<VersionDiffRow> compute_version_compare_rows(const std::vector<QuoteItem>& left,
                                                         const std::vector<QuoteItem>& right) {
    PartnerIndex by_sku, by_name;
    std::vector<std::string> right_names(right.size()), right_units(right.size());
    for (std::size_t i = 0; i < right.size(); ++i) {
        by_sku.add(normalize_match_key(right[i].sku), i);
        right_names[i] = normalize_match_key(right[i].item_name);
        right_units[i] = normalize_match_key(right[i].unit);
        // Passed as a copy, since the name is compared again once a pair is found.
        by_name.add(right_names[i], i);
    }
    std::vector<bool> taken(right.size(), false);
    std::vector<VersionDiffRow> rows;
    // The upper bound, reached when nothing pairs; 3 left and 4 right lines with 2 pairs give 5
    // rows.
    rows.reserve(left.size() + right.size());

    for (const QuoteItem& l : left) {
        const std::string name = normalize_match_key(l.item_name);
        std::optional<std::size_t> partner = by_sku.first_free(normalize_match_key(l.sku), taken);
        if (!partner) partner = by_name.first_free(name, taken);
        VersionDiffRow row;
        row.left_qty = l.quantity;
        row.left_unit_price = l.unit_price;
        row.left_vat = l.vat_percent;
        row.left_line_total = l.line_total;
        if (!partner) {
            row.kind = VersionDiffKind::Removed;
            row.sku = l.sku;
            row.item_name = l.item_name;
            row.unit = l.unit;
            rows.push_back(std::move(row));
            continue;
        }
        const std::size_t j = *partner;
        taken[j] = true;
        const QuoteItem& r = right[j];
        row.right_qty = r.quantity;
        row.right_unit_price = r.unit_price;
        row.right_vat = r.vat_percent;
        row.right_line_total = r.line_total;
        row.sku = shown_text(r.sku, l.sku);
        row.item_name = shown_text(r.item_name, l.item_name);
        row.unit = shown_text(r.unit, l.unit);
        // The SKU is not among the tests: a line paired by name whose SKU went from A-1 to A-2
        // stays Unchanged and shows A-2.
        const bool changed = std::fabs(l.quantity - r.quantity) > kQtyTolerance || l.unit_price != r.unit_price ||
                             l.vat_percent != r.vat_percent || l.line_total != r.line_total ||
                             name != right_names[j] || normalize_match_key(l.unit) != right_units[j];
        row.kind = changed ? VersionDiffKind::Changed : VersionDiffKind::Unchanged;
        rows.push_back(std::move(row));
    }
    for (std::size_t j = 0; j < right.size(); ++j) {
        if (taken[j]) continue;
        const QuoteItem& r = right[j];
        VersionDiffRow row;
        row.kind = VersionDiffKind::Added;
        row.right_qty = r.quantity;
        row.right_unit_price = r.unit_price;
        row.right_vat = r.vat_percent;
        row.right_line_total = r.line_total;
        row.sku = r.sku;
        row.item_name = r.item_name;
        row.unit = r.unit;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace zarem::ui::quote_builder
