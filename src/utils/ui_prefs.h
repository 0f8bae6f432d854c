#pragma once
// The UI preferences file "ui_prefs.json" in the application data folder:
// light or dark theme and the default sender printed on quotations.
#include <filesystem>
#include <string>

#include "models/codes.h"  // normalized_ui_prefs, shared with the records layer
#include "models/result.h"

namespace zarem {

struct UiPrefs {
    std::string theme_mode = "light";
    std::string default_sender_name;
    std::string default_sender_email;
    std::string default_sender_phone;

    bool operator==(const UiPrefs&) const = default;
};

// Theme "light" and an empty sender profile.
UiPrefs default_ui_prefs();

// normalized_ui_prefs (models/codes.h) gives the form in which prefs are
// written and read: theme exactly "dark" or "light", sender fields trimmed.

// "ui_prefs.json" in app_data_dir(), or that function's error.
Result<std::filesystem::path> ui_prefs_path();

// Never fails: a missing, unreadable or damaged file gives the defaults, so a
// broken preferences file can never keep the program from starting.
UiPrefs load_ui_prefs(const std::filesystem::path& path);

// Writes the normalised prefs, replacing the file atomically.
Status save_ui_prefs(const std::filesystem::path& path, const UiPrefs& prefs);

}  // namespace zarem
