#pragma once
// What every fuzz target asserts besides "no crash": an error text a user
// may see is valid UTF-8 and Vietnamese (it holds a letter outside ASCII),
// and files the targets need live in one scratch folder of the process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "models/result.h"
#include "utils/utf8_check.h"

namespace zarem::fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void contract_broken(const char* what, std::string_view text) {
    std::fprintf(stderr, "contract broken: %s: %.*s\n", what, static_cast<int>(std::min<std::size_t>(text.size(), 400)),
                 text.data());
    std::abort();
}

inline bool has_non_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

inline void check_error_text(const Error& e) {
    if (!is_valid_utf8(e.message)) contract_broken("message is not UTF-8", e.message);
    if (!is_valid_utf8(e.cause)) contract_broken("cause is not UTF-8", e.cause);
    if (!has_non_ascii(e.message)) contract_broken("message is not Vietnamese", e.message);
    if (e.message.size() > 4096) contract_broken("message too long", e.message);
}

template <class T>
void check_result(const Result<T>& r) {
    if (!r) check_error_text(r.error());
}

// The process's scratch folder, also its $APPDATA, so that nothing a target
// writes lands in the user's own data.
inline const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() / ("zarem-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        ::setenv("APPDATA", d.c_str(), 1);
        ::setenv("XDG_DATA_HOME", d.c_str(), 1);
        ::setenv("HOME", d.c_str(), 1);
        return d;
    }();
    return dir;
}

inline std::filesystem::path write_scratch(const std::string& name, std::string_view bytes) {
    std::filesystem::path p = scratch_dir() / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

}  // namespace zarem::fuzz
