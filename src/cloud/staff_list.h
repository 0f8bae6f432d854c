#pragma once
// Every staff account of the project, for the account panel's staff list
// and the customers view's owner picker.
#include <string>
#include <vector>

#include "cloud/session.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::cloud {

struct StaffProfile {
    std::string id;
    std::string email;
    std::string full_name;
    std::string phone;
    bool active = true;
    UserRole role = UserRole::Sales;
    bool operator==(const StaffProfile&) const = default;
};

// In the cloud's order. The signed-in user's role, full name and phone are
// taken into `session` (and the stored session) when the cloud holds others.
Result<std::vector<StaffProfile>> fetch_cloud_staff_profiles(CloudSession& session);

}  // namespace zarem::cloud
