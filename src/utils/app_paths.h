#pragma once
// The per-user application data folder: database files, cloud session, crash
// log, UI preferences, media cache and the typesetting tool live here.
#include <filesystem>

#include "models/result.h"

namespace zarem {

// $APPDATA/Zarem when APPDATA is set and not empty, else $XDG_DATA_HOME/Zarem,
// else $HOME/.local/share/Zarem. Created (mode 0700, it holds the cloud
// session) on every call; nothing is cached.
Result<std::filesystem::path> app_data_dir();

// Creates `dir` and its missing parents; the OS error text on failure.
Status create_dir_all(const std::filesystem::path& dir);

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename, so a crash never leaves a half-written file behind.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zarem
