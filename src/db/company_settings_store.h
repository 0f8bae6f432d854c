#pragma once
// Loads and the save of the single company_settings row (id 1). The record,
// its defaults and the normalisation of stored values live in
// models/company_settings.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "models/actor.h"
#include "models/company_settings.h"
#include "models/online_access.h"
#include "models/result.h"

namespace zarem {

// Reads row 1 under the connection lock; no row gives the defaults. Fails on
// the lock, on the statement, or when one of the profile, prefix, terms,
// column, colour, font or updated_at columns cannot be read as its type; the
// policy columns fall back to their defaults.
Result<CompanySettings> load_company_settings(const db::SharedDatabase& shared);

// The same mapping for a caller that already holds the connection (inside its
// own transaction).
Result<CompanySettings> load_company_settings_locked(db::Connection& connection);

// "2.0 KB", or "3.0 KB (kèm -wal 1.0 KB)" while a write-ahead log holds
// pages; nothing when the main file cannot be read.
std::optional<std::string> database_file_info_text(const std::filesystem::path& path);

// What the settings screen loads in one go.
struct SettingsSnapshot {
    CompanySettings settings;
    std::optional<std::string> database_file_info;
    bool logo_file_found = false;
};

// Settings of the attached file with its size text; a file-system entry at
// the logo path counts as found. Runs on a background thread.
Result<SettingsSnapshot> load_settings_snapshot_task(const db::SharedDatabase& shared);

struct SalesPolicyValues {
    std::string credit_control_mode = "soft";
    double min_margin_pct = 0.0;
    double sales_max_discount_pct = 0.0;
    std::int64_t default_reservation_hours = 72;
    std::int64_t bank_fee_tolerance_vnd = 50000;
};

struct CompanySettingsSaveRequest {
    Actor actor;
    // Always written.
    std::string quote_prefix;
    std::string so_prefix;
    std::string po_prefix;
    std::string dn_prefix;
    std::string rma_prefix;
    std::string default_terms;
    std::vector<ColumnDef> default_custom_columns;
    std::string export_accent_color;
    std::string export_font_family;
    bool quote_qr_include_amount = false;
    // The whole record, from a user who may edit the company identity.
    std::optional<CompanySettings> full_settings;
    // From a user who may edit the sales policy.
    std::optional<SalesPolicyValues> sales_policy;
    // The session as it stood when the save started.
    OnlineAccess access;
    // The file the user was looking at when asking to save: a switch of
    // storage mode or a sign-in meanwhile must not put these settings into
    // the other mode's file. Empty: whatever file is attached.
    std::optional<std::filesystem::path> expected_database_path;
    db::SharedDatabase database;
};

struct CompanySettingsSaveOutcome {
    // The saved row is to be pushed: the caller asks for a cloud sync.
    bool sync_requested = false;
};

inline constexpr const char* kSettingsNotAllowedMessage =
    "Tài khoản hiện tại không có quyền quản trị cài đặt hệ thống.";
inline constexpr const char* kSettingsOnlineSignedOutMessage =
    "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển "
    "sang Chế độ Offline trước khi lưu cài đặt hệ thống.";
inline constexpr const char* kDatabaseFileChangedMessage =
    "Tệp cơ sở dữ liệu đang mở đã thay đổi. Vui lòng thử lại.";

// Writes row 1 in one statement (creating it when missing), every column
// normalised. Without a full record, the stored identity, bank and logo stay
// as they are and the policy only changes when given. The actor's role is
// checked here, whatever the screen allowed. Runs on a background thread.
Result<CompanySettingsSaveOutcome> save_company_settings_task(const CompanySettingsSaveRequest& request);

}  // namespace zarem
