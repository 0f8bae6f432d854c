#pragma once
// Shared libraries the program loads the first time it calls into them
// instead of before main(): those of the exports and imports (workbooks and
// their zip packages), the cloud's TLS and the protection of its secrets.
// Most starts call none of them, and mapping and binding them took a fifth
// of the time an empty window needs to show.
//
// The build gives each function the program calls from them an entry point
// of the same name (cmake/lazy_trampolines.cmake); the first call of one
// loads its library and looks the function up, later calls go straight to
// it. The tables below are generated with those entry points.
#include <cstddef>
#include <cstdint>

namespace zarem::lazy {

struct LazyLibrary {
    const char* soname;
    const char* path;  // where the build found it, tried when the soname is not found
};
struct LazySymbol {
    const char* name;
    std::uint32_t library;  // index into kLazyLibraries
};

extern const LazyLibrary kLazyLibraries[];
extern const std::size_t kLazyLibraryCount;
extern const LazySymbol kLazySymbols[];
extern const std::size_t kLazySymbolCount;

// The function behind entry point `index`, its library loaded if needed.
// A library or function that cannot be found ends the program with a
// message naming it: the program cannot go on without it.
void* bind_lazy_symbol(std::uint32_t index);

}  // namespace zarem::lazy
