#pragma once
// What the quotes view does with one quotation-row action: approval, open,
// new version and copy through the builder's guarded requests, deletion
// behind its confirmation. Each receiver checks the role again itself.
#include "ui/quote_builder/list/quotes_list_model.h"

namespace zarem::ui {
class ConfirmDialog;
}

namespace zarem::ui::quote_builder {

class QuotesView;

// Returns the delete confirmation it opened (deleted when closed), else null.
ConfirmDialog* dispatch_quote_list_action(QuotesView& view, const QuoteListAction& action);

}  // namespace zarem::ui::quote_builder
