#pragma once
// The settings screen's state without any widget: the edited copy of the
// company settings record (the boxes' texts and the values the pickers
// set), the unsaved-changes flags, the load generation, the session the
// shell pushed in, and the checks and assembly of a save. SettingsView
// mirrors the boxes into `inputs` and draws from here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "db/company_settings_store.h"
#include "models/codes.h"
#include "models/json_columns.h"
#include "models/permissions.h"

namespace zarem::ui::settings {

// The texts of the editable boxes, UTF-8.
struct SettingsInputs {
    std::string company_name;
    std::string tax_code;
    std::string address;
    std::string phone;
    std::string fax;
    std::string email;
    std::string bank_account_no;
    std::string bank_account_holder;
    std::string bank_account;
    std::string quote_prefix;
    std::string so_prefix;
    std::string po_prefix;
    std::string dn_prefix;
    std::string rma_prefix;
    std::string default_terms;
    std::string min_margin_pct;
    std::string sales_max_discount_pct;
    std::string default_reservation_hours;
    std::string bank_fee_tolerance;
    std::string new_column_label;
    std::string accent_color;
    bool operator==(const SettingsInputs&) const = default;
};

inline constexpr const char* kMinMarginLabel = "Biên lợi nhuận tối thiểu (%)";
inline constexpr const char* kMaxDiscountLabel = "Trần chiết khấu tự động cho Sales (%)";

// A save that did not start: the notification to show (none when the
// screen is busy).
struct SaveRefusal {
    enum class Tone : std::uint8_t { Silent, Warning, Error };
    Tone tone = Tone::Silent;
    std::string text;
};

// A save to run: the request and the mode it was asked in.
struct SaveStart {
    CompanySettingsSaveRequest request;
    std::uint8_t mode = 0;
};

using SaveAttempt = std::variant<SaveRefusal, SaveStart>;

class SettingsModel {
public:
    SettingsInputs inputs;
    std::string cloud_account_text;
    std::string bank_bin;
    std::string bank_qr_preview_key;
    std::string credit_control_mode = "soft";
    std::string export_font_family = "Segoe UI";
    std::string logo_path;
    std::vector<ColumnDef> default_custom_columns;
    std::optional<std::string> database_file_info;
    std::uint64_t load_generation = 0;
    std::uint8_t storage_mode = 0;  // 0 Offline, 1 Online, 2 not chosen yet
    bool cloud_signed_in = false;
    bool quote_qr_include_amount = false;
    bool logo_file_found = false;
    bool dirty = false;
    bool suppress_dirty = false;
    bool busy = false;
    UserRole role = UserRole::Sales;

    SettingsPermissions permissions() const { return settings_permissions_for_role(role); }
    bool online() const { return storage_mode == 1; }

    // A load starts: its generation.
    std::uint64_t begin_load() { return ++load_generation; }
    // False (nothing changed) when a newer load or a mode switch came since.
    bool apply_loaded_settings(const SettingsSnapshot& snapshot, std::uint64_t generation);
    // True when the storage mode changed (unsaved state dropped, loads invalidated).
    bool set_settings_session_state(std::uint8_t mode, bool signed_in, const std::string& account_text);
    // True when the role changed.
    bool set_settings_user_role(UserRole new_role);
    // True when the flag went up.
    bool mark_settings_dirty();

    // The key of the QR preview's inputs; true when it differs from the
    // last one (which it then replaces), i.e. the image must be rebuilt.
    bool take_bank_qr_preview_key();
    // The record the QR preview encodes.
    CompanySettings bank_qr_preview_settings() const;

    // The checks and the assembly of a save, in their order. A refusal
    // changes nothing; a start has rewritten the colour and prefix boxes
    // into their saved form and set `busy`.
    SaveAttempt save_settings_form(const db::SharedDatabase& database, const std::string& actor_email);
    // The save ended: true when it succeeded in the mode it was asked in
    // (the caller then announces the save).
    bool finish_save(bool succeeded, std::uint8_t asked_in_mode);
};

}  // namespace zarem::ui::settings
