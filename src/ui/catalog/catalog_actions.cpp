#include "ui/catalog/catalog_view.h"

// The item dialogs and the Excel jobs come with the item form; until then
// the buttons that reach them do nothing.
namespace zarem::ui::catalog {

void CatalogView::open_item_form(CatalogFormMode, std::optional<CatalogItem>) {}
void CatalogView::open_item_detail(const CatalogItem&) {}
void CatalogView::open_delete_confirmation(std::int64_t, const std::string&) {}
void CatalogView::start_excel_export() {}
void CatalogView::start_excel_template() {}
void CatalogView::start_excel_import() {}

}  // namespace zarem::ui::catalog
