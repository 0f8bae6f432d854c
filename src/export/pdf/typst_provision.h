#pragma once
// Finding or installing the Typst command-line tool that typesets every PDF.
//
// Order of preference: a configured program, then `typst` on PATH, each used
// only when `--version` names a release we support; then our own copy in
// the data folder's "bin", re-hashed once per process before first use; then
// a download of the pinned release, verified by SHA-256 (archive and
// program) before anything of it is installed or run.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/pdf/typst_fetch.h"
#include "models/result.h"

namespace zarem::pdf {

struct TypstProvisionConfig {
    // Programs probed with "--version", in order (a path from the settings,
    // then "typst" on PATH). Empty entries are skipped.
    std::vector<std::string> candidates{"typst"};
    // Our own copy lives here; empty: the data folder's "bin".
    std::filesystem::path tool_dir;
    // Private download folders are made here; empty: the system temp folder.
    std::filesystem::path temp_dir;
    std::string download_url;
    std::string archive_sha256;  // hex, either case
    std::string binary_sha256;   // hex, either case
    FetchLimits limits;
    std::uint64_t max_binary_bytes = 256ull << 20;
    std::shared_ptr<ArchiveFetcher> fetcher;  // null: libcurl
};

// The release settings of this build (typst_release.h), the PATH probe, and
// `configured_program` (a setting) probed first when not blank.
TypstProvisionConfig default_typst_provision_config(std::string_view configured_program = {});

// The program to run for the compile step: a probed name or path, or the
// installed copy's full path. Blocks while downloading; safe from any thread
// (installation is serialised process-wide).
Result<std::string> ensure_typst_cli(const TypstProvisionConfig& config);
Result<std::string> ensure_typst_cli();

// (major, minor) from "typst 0.14.2 (…)"; nothing when unreadable.
std::optional<std::pair<int, int>> parse_typst_version(std::string_view version_output);
// Releases 0.14.x and 0.15.x.
bool is_supported_typst_version(std::string_view version_output);

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);
Result<std::string> sha256_hex_of_file(const std::filesystem::path& path);

// The Vietnamese reason for a transfer error code.
std::string download_failure_reason(int code);

// The bytes of the `typst` program inside a release archive (tar, any
// compression, or zip). Refuses archives with absolute or ".." member names
// and with links; only a regular member named "typst" is read, up to
// `max_bytes`; the shallowest one wins.
Result<std::string> read_typst_from_archive(const std::filesystem::path& archive,
                                            std::uint64_t max_bytes);

}  // namespace zarem::pdf
