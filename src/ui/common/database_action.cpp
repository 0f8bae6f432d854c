/*
 * Decides under which session a database write runs and who its actor is. The session is read
 * afresh before the write and again after the commit, from a replaceable source guarded by a
 * mutex.
 */
#include "ui/common/database_action.h"

#include <mutex>

#include "cloud/actor_identity.h"
#include "db/imports/import_access.h"

namespace zarem::ui {
namespace {
std::mutex& source_mutex() {
    static std::mutex m;
    return m;
}
ActionSessionSource& source() {
    static ActionSessionSource s;
    return s;
}
}  // namespace

void set_action_session_source(ActionSessionSource s) {
    std::lock_guard lock(source_mutex());
    source() = std::move(s);
}

cloud::CloudSession action_session() {
    ActionSessionSource s;
    {
        // Only the copy is made under the lock. The source runs after its release, so one that
        // calls set_action_session_source does not deadlock.
        std::lock_guard lock(source_mutex());
        s = source();
    }
    return s ? s() : cloud::load_cloud_session();
}

Result<Actor> begin_database_action(UserRole role, std::string_view label) {
    const cloud::CloudSession session = action_session();
    ZTRY(imports::ensure_signed_in_for_import(cloud::online_access_of(session), label));
    return cloud::session_actor_identity(session, role);
}

void after_database_action_commit() {
    if (cloud::is_cloud_online_mode(action_session())) cloud::schedule_cloud_auto_sync();
}

}  // namespace zarem::ui
