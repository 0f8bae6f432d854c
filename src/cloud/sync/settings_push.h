#pragma once
// The company settings step of the run. An Admin sends the whole row 1, a
// Manager the operational fields; each only a change made here the cloud has
// not acknowledged, onto the version it was made on (an Admin's row the cloud
// lacks is created). Other roles neither send
// nor fetch here: the pull fetches the settings for them. Whatever this step
// learnt of the cloud's row goes on to the pull, which then fetches nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/records_push.h"
#include "cloud/session.h"
#include "db/connection.h"
#include "models/codes.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem::cloud {

inline constexpr const char* kSettingsPushLabel = "Không thể đồng bộ cài đặt doanh nghiệp lên Cloud";

// The bodies, with the figures held to what the program accepts and a blank
// change time replaced by `now`.
CloudCompanySettingsPush company_settings_push_record(const CompanySettings& local, const std::string& now);
CloudCompanySettingsOpsPatch company_settings_ops_patch_record(const CompanySettings& local, const std::string& now);

struct SettingsPushResult {
    bool fetched = false;                    // false: skipped, the pull fetches the settings
    std::optional<CompanySettings> settings;  // the cloud's row as it stands now; none when it has none
    bool pushed = false;
    std::vector<std::string> unkept_edits;  // a save another user made first kept over this one
};

// The label a user knows a settings column by; empty for one he never types.
std::string settings_field_label(std::string_view column);

Result<SettingsPushResult> push_company_settings_to_cloud(CloudSession& session, const db::SharedDatabase& shared,
                                                          UserRole role);

}  // namespace zarem::cloud
