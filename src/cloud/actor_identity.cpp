/*
 * Derives the acting user's identity from the cloud session; both functions share one test, so id
 * and e-mail are filled in only while the session is Online and signed in.
 */
#include "cloud/actor_identity.h"

#include "utils/text.h"

namespace zarem::cloud {
namespace {
bool online_signed_in(const CloudSession& s) { return is_cloud_online_mode(s) && has_cloud_sign_in(s); }
}  // namespace

CloudActor current_cloud_actor(const CloudSession& session) {
    if (!online_signed_in(session)) return {};
    return {trim_text(session.user_id), trim_text(session.user_email)};
}

Actor session_actor_identity(const CloudSession& session, UserRole role) {
    Actor actor;
    actor.role = role;
    const std::string label(user_role_label(role));
    if (!online_signed_in(session)) {
        actor.name = label;
        return actor;
    }
    actor.user_id = trim_text(session.user_id);
    actor.email = trim_text(session.user_email);
    std::string name = trim_text(session.full_name);
    // The name is already trimmed, so one of spaces only also falls through to the e-mail.
    if (name.empty()) name = actor.email;
    if (name.empty()) name = label;
    actor.name = std::move(name);
    return actor;
}

}  // namespace zarem::cloud
