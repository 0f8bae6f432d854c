#pragma once
// "So sánh phiên bản": two versions of one quotation code side by side, the
// header figures and, line by line, what was added, removed, changed or
// kept. It writes nothing; its buttons open either version in the builder.
// Each chip click starts a load of the chosen pair; only the last load
// started is shown, whatever order the loads finish in.
#include <cstdint>
#include <string>
#include <vector>

#include "models/quote_records.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kVersionCompareDialogId = "cmp-dialog";

// The loaded quotations of the code (trimmed, exact), by version ascending;
// equal versions keep the list's order.
std::vector<Quote> quote_versions_of_code(const std::vector<Quote>& rows, std::string_view code);

// "Chênh lệch: …" of the summary and the sign of the difference.
std::string version_total_difference_text(std::int64_t left_total, std::int64_t right_total);

// Opens over the view with the pair to compare first; fewer than two
// versions of the open quotation's code gives the warning and no dialog.
void open_version_compare_dialog(QuotesView& view, std::int64_t left_id, std::int64_t right_id);

}  // namespace zarem::ui::quote_builder
