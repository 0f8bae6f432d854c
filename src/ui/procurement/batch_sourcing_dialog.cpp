#include "ui/procurement/sourcing_response_dialog.h"

namespace zarem::ui::procurement {

// The batch answer of a group comes with its own dialog; until it is there
// the tab leaves its button out.
bool batch_sourcing_dialog_available() { return false; }

QDialog* open_batch_sourcing_response_dialog(ProcurementView&, const SourcingRequestGroup&) { return nullptr; }

}  // namespace zarem::ui::procurement
