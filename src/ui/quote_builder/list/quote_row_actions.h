#pragma once
// What the quotes view does with one quotation-row action: approval, open,
// new version and copy through the builder's guarded requests, deletion
// behind its confirmation. Each receiver checks the role again itself.
#include <string_view>

#include "models/quote_records.h"
#include "ui/common/confirm_dialogs.h"
#include "ui/quote_builder/list/quotes_list_model.h"

namespace zarem::ui::quote_builder {

class QuotesView;

// Returns the delete confirmation it opened (deleted when closed), else null.
// "Duyệt giá" reads the quotation first and asks with quick_approval_dialog_texts
// ("quick-approve-dialog", opened once the read is back).
ConfirmDialog* dispatch_quote_list_action(QuotesView& view, const QuoteListAction& action);

// The question before a list approval: the margin (only when the role holds
// costs) and the quotation's review note.
ConfirmTexts quick_approval_dialog_texts(std::string_view reference, const QuoteBundle& bundle, bool costs_known);

}  // namespace zarem::ui::quote_builder
