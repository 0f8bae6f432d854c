#pragma once
// "Tùy chỉnh cột động báo giá": the open quotation's own custom columns.
// Every change goes straight into the builder's copy and marks it unsaved;
// the builder's save stores the list. Removing a column leaves the lines'
// values under its key, so adding it back brings them back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/json_columns.h"

namespace zarem::ui::quote_builder {

class QuotesView;

inline constexpr const char* kColumnsDialogId = "cols-dlg";

// The five presets, in chip order.
const std::vector<ColumnDef>& quote_column_presets();

// Appends a typed column: none, or the refusal (blank label, a key already
// there; keys compare, not labels).
std::optional<std::string> add_custom_quote_column(std::vector<ColumnDef>& columns, std::string_view label);
// Removes the first column of the preset's key, else appends the preset.
void toggle_quote_column_preset(std::vector<ColumnDef>& columns, const ColumnDef& preset);

void open_columns_dialog(QuotesView& view);

}  // namespace zarem::ui::quote_builder
