/*
 * Opens the customer and catalog dialogs over the quotes view and carries their picks into the
 * builder. Each opener refuses when the quotation may not be edited, then captures the view's
 * epoch and a guarded pointer by value, because the dialog's callbacks run long after the opener
 * has returned. A catalog pick checks epoch and edit right again, merges the item into the lines,
 * sets the builder's flags and renders the view.
 */
#include "ui/quote_builder/pickers/picker_openers.h"

#include <QPointer>

#include "ui/common/toast.h"
#include "ui/quote_builder/quotes_view.h"

namespace zarem::ui::quote_builder {

CustomerPickerDialog* open_customer_picker(QuotesView& view) {
    if (!can_edit_builder_quote(view)) return nullptr;
    const std::uint64_t epoch = view.view_epoch;
    QPointer<QuotesView> guard(&view);
    auto* dialog = new CustomerPickerDialog(
        view.database, view.user_id, view.user_name,
        [guard, epoch](const Customer& customer) {
            if (guard) apply_picked_customer(*guard, epoch, customer);
        },
        default_customer_picker_storage(quotes_view_actor(view)), &view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &CustomerPickerDialog::customer_created, &view,
                     [guard](const QString& message) {
                         if (guard) push_success_toast(guard->window(), message);
                     });
    dialog->open();
    return dialog;
}

bool apply_catalog_pick(QuotesView& view, std::uint64_t epoch, const CatalogItem& item,
                        const std::optional<LastSoldPrice>& last, bool use_last_price) {
    // Checked before the lines are taken out, so a refused pick leaves the builder untouched.
    if (view.view_epoch != epoch || !can_edit_builder_quote(view)) return false;
    // Counted before `take_lines` empties the builder. With 4 lines before, 4 after means the item
    // merged into line `at`, whose marks are dropped; 5 means a new line, so its page is shown.
    const std::size_t before = view.builder().lines().size();
    std::vector<QuoteItem> lines = view.builder().take_lines();
    const std::size_t at = add_catalog_item_to_lines(lines, item, last, use_last_price, view.role,
                                                     view.builder().quote().vat_percent);
    view.builder().set_lines(std::move(lines));
    if (view.builder().lines().size() == before)
        forget_line_marks(view, at);
    else jump_to_last_line_page(view);
    view.builder().set_catalog_available(item.id, catalog_available_qty(item));
    // `set_lines` sets no flags, so the row rebuild and the unsaved state are requested here,
    // before the render.
    view.builder().set_lines_changed(true);
    view.builder().set_dirty(true);
    load_missing_line_thumbnails(view);
    render_quotes_view(view);
    return true;
}

CatalogPickerDialog* open_catalog_picker(QuotesView& view) {
    if (!can_edit_builder_quote(view)) return nullptr;
    const std::uint64_t epoch = view.view_epoch;
    QPointer<QuotesView> guard(&view);
    std::optional<std::int64_t> customer;
    // An unset, zero or negative id leaves `customer` empty, so the storage is made without a
    // customer.
    if (view.builder().quote().customer_id && *view.builder().quote().customer_id > 0)
        customer = view.builder().quote().customer_id;
    auto* dialog = new CatalogPickerDialog(
        view.database, default_catalog_picker_storage(customer, view.role, view.user_id),
        [guard, epoch](const CatalogItem& item, const std::optional<LastSoldPrice>& last, bool use_last) {
            return guard && apply_catalog_pick(*guard, epoch, item, last, use_last);
        },
        &view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace zarem::ui::quote_builder
