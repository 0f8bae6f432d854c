#pragma once
// What the quotes view does with one sales-order row action. The exports,
// the stock-hold extension, navigation and the detail dialog are carried out
// here; the order dialogs that live elsewhere (credit exception, dispatch
// request, deposit QR, reorder, header edit, release, cancel) are reached
// through one hook until they exist.
#include <functional>

#include "ui/quote_builder/list/so_table_model.h"

namespace zarem::ui::quote_builder {

class QuotesView;

// The dialogs on the whole order (dispatch request, deposit QR, reorder,
// header edit) find it in the action's `order`, read when it was taken.
using SoDialogOpener = std::function<void(QuotesView&, const SoTableAction&)>;
// The opener of the dialogs not built here; none: such actions do nothing.
void set_sales_order_dialog_opener(SoDialogOpener opener);
const SoDialogOpener& sales_order_dialog_opener();

// The shell request a row's ShellRequest action carries.
ShellRequest so_shell_request(const SoTableAction& action);

void handle_sales_order_row_action(QuotesView& view, const SoTableAction& action);

}  // namespace zarem::ui::quote_builder
