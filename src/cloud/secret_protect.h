#pragma once
// Protection of secrets kept on disk (the cloud session's tokens) for the
// current user. Bytes are sealed with AES-256-GCM under a random 256-bit key
// that lives in "session.key" in the application data folder, readable by the
// owner only and created on first use. A sealed blob copied to another user's
// or machine's folder cannot be opened there, which is exactly what the
// session expects of the protection: such tokens read as "signed out".
//
// Blob layout: version byte 1, 12-byte nonce, ciphertext, 16-byte tag. The
// fixed associated data binds blobs to this use.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/result.h"

namespace zarem::cloud {

inline constexpr const char* kSecretKeyFileName = "session.key";

// Seals `plain` under the key in `key_dir` (created on first use).
Result<std::vector<std::uint8_t>> protect_secret_bytes(const std::filesystem::path& key_dir,
                                                       std::string_view plain);
// Opens a blob made by protect_secret_bytes; fails for a damaged blob, a blob
// sealed under another key, or a missing key file (which is never created on
// this path: a missing key can open nothing).
Result<std::string> unprotect_secret_bytes(const std::filesystem::path& key_dir,
                                           const std::vector<std::uint8_t>& blob);

// Overwrites a buffer holding a secret before it is released.
void wipe_secret(std::string& text);
void wipe_secret(std::vector<std::uint8_t>& bytes);

}  // namespace zarem::cloud
