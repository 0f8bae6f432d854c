#pragma once
// Runs an external tool (the typesetter) from an argument vector: no shell,
// standard input closed, standard output and error captured, and a time
// limit after which the tool and everything it started are killed.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "models/result.h"

namespace zarem::pdf {

struct ProcessRequest {
    // A bare name is looked up on PATH; a name with "/" is run as given.
    std::string program;
    std::vector<std::string> args;
    std::filesystem::path working_dir;  // empty: the caller's
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    // Captured output beyond this is dropped (the tool still runs to its end).
    std::size_t max_output_bytes = 1 << 20;
};

struct ProcessOutput {
    int exit_code = -1;      // 128 + signal number when killed by a signal
    bool timed_out = false;  // killed at the time limit
    std::string std_out, std_err;
};

// The finished process's output, or "Không chạy được {program}" with the OS
// error as cause when it cannot be started (not found, not executable).
Result<ProcessOutput> run_process(const ProcessRequest& request);

}  // namespace zarem::pdf
