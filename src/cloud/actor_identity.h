#pragma once
// Who the acting user is, as the stored cloud session tells it: the stamp on
// inventory documents and the Actor every business write takes.
#include <string>

#include "cloud/session.h"
#include "models/actor.h"

namespace zarem::cloud {

// The signed-in user's trimmed id and e-mail; both empty Offline or when
// nobody is signed in (a purely local action).
struct CloudActor {
    std::string user_id;
    std::string user_email;
    bool operator==(const CloudActor&) const = default;
};
CloudActor current_cloud_actor(const CloudSession& session);

// The Actor of a local write under `role`: Online and signed in, the
// session's id and e-mail with the first non-blank of name, e-mail and the
// role's label as display name; otherwise no id or e-mail and the role's
// label.
Actor session_actor_identity(const CloudSession& session, UserRole role);

}  // namespace zarem::cloud
