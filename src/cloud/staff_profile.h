#pragma once
// The last step of a sign-in or sign-up: the user's staff profile decides
// whether the account may work and with which role. An account without an
// active profile is signed out of the auth service again.
#include <string>
#include <string_view>

#include "cloud/records_pull.h"
#include "cloud/session.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct SignedInStaffInput {
    std::string project_url;  // already validated
    std::string publishable_key;
    std::string access_token;
    std::string refresh_token;
    AuthUserObject user;
    std::string typed_email;
    std::string typed_full_name;
    bool after_sign_up = false;
};

// The saved Online session, or why the account may not work. For a locked
// account, `first_admin_open` (when given) learns whether the project has no
// active Admin yet, so that the account may make itself the first one.
Result<CloudSession> fetch_signed_in_staff_profile(const SignedInStaffInput& input,
                                                   bool* first_admin_open = nullptr);

// Asks the project, with a fresh access token, whether it has no active Admin
// yet. Any failure reads as "no".
bool ask_first_admin_claim_open(const std::string& project_url, const std::string& publishable_key,
                                const std::string& access_token);

// Trimmed and lower-cased; unknown texts (the empty one too) read as Sales.
UserRole parse_cloud_role(std::string_view text);

}  // namespace zarem::cloud
