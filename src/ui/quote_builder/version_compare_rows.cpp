// The rows of a comparison of two versions, as the table shows them.
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "ui/quote_builder/quote_tasks.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::quote_builder {
namespace {

// format_thousands_dot already writes the minus sign, so only the plus has to be added: 1000 gives
// "+1.000".
std::string signed_thousands(std::int64_t value) {
    if (value > 0) return "+" + format_thousands_dot(value);
    return format_thousands_dot(value);  // "-1.000" below 0, "0" at 0
}

}  // namespace

std::string_view version_diff_kind_label(VersionDiffKind kind) {
    switch (kind) {
        case VersionDiffKind::Added:
            return "+ Mới";
        case VersionDiffKind::Removed:
            return "- Bỏ";
        case VersionDiffKind::Changed:
            return "~ Sửa";
        case VersionDiffKind::Unchanged:
            return "= Giữ";
    }
    // Reached only by a value outside the enumerators, which is then shown as unchanged. The
    // switch has no default, so the compiler can still warn when a new kind is not handled.
    return "= Giữ";
}

// Keep the cases in step with version_diff_kind_label, since the badge combines both results.
BadgeTone version_diff_kind_tone(VersionDiffKind kind) {
    switch (kind) {
        case VersionDiffKind::Added:
            return BadgeTone::Success;
        case VersionDiffKind::Removed:
            return BadgeTone::Danger;
        case VersionDiffKind::Changed:
            return BadgeTone::Warning;
        case VersionDiffKind::Unchanged:
            return BadgeTone::Neutral;
    }
    return BadgeTone::Neutral;
}

// Derives every text from the two optional sides of the row: a left value alone stands for
// something removed, a right value alone for something added.
VersionCompareRowTexts version_compare_row_texts(const VersionDiffRow& row) {
    VersionCompareRowTexts t;
    t.badge = std::string(version_diff_kind_label(row.kind));
    t.tone = version_diff_kind_tone(row.kind);
    t.name = row.item_name;
    // The unit is shown only as part of this line, so a row with a blank SKU shows neither.
    if (std::string sku = trim_text(row.sku); !sku.empty()) t.sku_line = fmt::format("SKU: {} ({})", sku, row.unit);

    // Quantities are floating point, so differences up to 1e-6 count as equal: 0.1 + 0.2 against
    // 0.3 prints one number, while 2 against 3 prints both with an arrow. A one-sided quantity
    // gets a sign.
    if (row.left_qty && row.right_qty)
        t.quantity = std::fabs(*row.left_qty - *row.right_qty) > 1e-6
                         ? fmt::format("{} → {}", format_quantity(*row.left_qty), format_quantity(*row.right_qty))
                         : format_quantity(*row.left_qty);
    else if (row.left_qty)
        t.quantity = "-" + format_quantity(*row.left_qty);
    else if (row.right_qty)
        t.quantity = "+" + format_quantity(*row.right_qty);
    else
        t.quantity = "—";

    // Prices are compared exactly. Equal prices fail this test and fall to the next branch, which
    // prints the left one once. One-sided prices carry no sign, unlike quantities.
    if (row.left_unit_price && row.right_unit_price && *row.left_unit_price != *row.right_unit_price)
        t.unit_price = fmt::format("{} → {}", format_thousands_dot(*row.left_unit_price),
                                   format_thousands_dot(*row.right_unit_price));
    else if (row.left_unit_price)
        t.unit_price = format_thousands_dot(*row.left_unit_price);
    else if (row.right_unit_price)
        t.unit_price = format_thousands_dot(*row.right_unit_price);
    else
        t.unit_price = "—";

    // The note stays empty unless both sides have a rate and the rates differ.
    if (row.left_vat && row.right_vat && *row.left_vat != *row.right_vat)
        t.vat_note = fmt::format("VAT: {}% → {}%", *row.left_vat, *row.right_vat);

    // Saturating: two totals near the ends of the range must not wrap.
    std::int64_t change = 0;
    // On overflow the wrapped difference is useless, so the direction comes from comparing the
    // totals: a right total at the maximum against a left total of -1 yields the maximum instead
    // of a negative number.
    if (__builtin_sub_overflow(row.right_line_total, row.left_line_total, &change))
        change = row.right_line_total > row.left_line_total ? std::numeric_limits<std::int64_t>::max()
                                                            : std::numeric_limits<std::int64_t>::min();
    t.change = signed_thousands(change);
    // Reduced to -1, 0 or 1, so the sign can be used without parsing the formatted text.
    t.change_sign = change > 0 ? 1 : (change < 0 ? -1 : 0);
    return t;
}

// Keeps the order of the input. With changes_only set, rows are dropped by their kind, not by
// comparing their texts.
std::vector<VersionCompareRowTexts> version_compare_rows(const std::vector<VersionDiffRow>& rows,
                                                         bool changes_only) {
    std::vector<VersionCompareRowTexts> out;
    out.reserve(rows.size());
    for (const VersionDiffRow& row : rows) {
        if (changes_only && row.kind == VersionDiffKind::Unchanged) continue;
        out.push_back(version_compare_row_texts(row));
    }
    return out;
}

}  // namespace zarem::ui::quote_builder
