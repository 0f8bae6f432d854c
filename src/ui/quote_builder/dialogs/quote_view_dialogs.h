#pragma once
// The one place where the quotations view gets its dialogs: the shell calls
// this right after it makes the view, and each dialog module adds its own
// openers here. An opener left empty opens nothing.
namespace zarem::ui::quote_builder {

class QuotesView;

void install_quote_view_dialogs(QuotesView& view);

}  // namespace zarem::ui::quote_builder
