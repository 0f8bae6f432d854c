#pragma once
// Places the three list panels in the quotations view's tab pages and wires
// them to the view: the view's fields are the lists' state (search inputs,
// preset, mine switch, status filters, pagers, merge selection), the panels
// draw them and change them through the view, and the indexes the loads
// built in the background are moved into the panels when they filter.
namespace zarem::ui::quote_builder {

class QuotesView;
class QuoteListPanel;
class SoListPanel;
class SourcingListPanel;

// Installs the panels once; also fills the view's three filter hooks.
void install_list_panels(QuotesView& view);

// The installed panels, or null.
QuoteListPanel* quote_list_panel_of(const QuotesView& view);
SoListPanel* so_list_panel_of(const QuotesView& view);
SourcingListPanel* sourcing_list_panel_of(const QuotesView& view);

}  // namespace zarem::ui::quote_builder
