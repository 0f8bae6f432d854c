/*
 * Loads the stored cloud session and returns it once the sign-in guard passes; a refusal is
 * returned as the error instead.
 */
#include "ui/quote_builder/dialogs/dialog_tasks.h"

#include "db/imports/import_access.h"

namespace zarem::ui::quote_builder {

Result<cloud::CloudSession> session_for_local_write(std::string_view action_label) {
    cloud::CloudSession session = cloud::load_cloud_session();
    ZTRY(imports::ensure_signed_in_for_import(cloud::online_access_of(session), action_label));
    return session;
}

}  // namespace zarem::ui::quote_builder
