#include "main/lazy_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
// The entry points' slots (generated): each holds the function, or until
// its first call the binder that fills it.
extern void* zarem_lazy_slots[];
void* zarem_lazy_bind(std::uint32_t index) __attribute__((visibility("hidden")));
}

namespace zarem::lazy {

namespace {

[[noreturn]] void cannot_load(const char* what, const char* detail) {
    std::fprintf(stderr, "Zarem: không nạp được %s: %s\n", what, detail ? detail : "");
    std::fflush(stderr);
    std::abort();
}

void* library_handle(std::uint32_t library) {
    // The handles are kept for the process: a loaded library is never closed.
    constexpr std::size_t kMaxLibraries = 16;
    static std::mutex mutex;
    static void* handles[kMaxLibraries] = {};
    if (library >= kLazyLibraryCount || library >= kMaxLibraries) cannot_load("thư viện", "chỉ số không hợp lệ");
    std::lock_guard lock(mutex);
    if (!handles[library]) {
        const LazyLibrary& lib = kLazyLibraries[library];
        void* handle = dlopen(lib.soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) handle = dlopen(lib.path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) cannot_load(lib.soname, dlerror());
        handles[library] = handle;
    }
    return handles[library];
}

}  // namespace

void* bind_lazy_symbol(std::uint32_t index) {
    if (index >= kLazySymbolCount) cannot_load("hàm", "chỉ số không hợp lệ");
    const LazySymbol& symbol = kLazySymbols[index];
    void* handle = library_handle(symbol.library);
    dlerror();
    void* function = dlsym(handle, symbol.name);
    if (!function) cannot_load(symbol.name, dlerror());
    // Two threads binding the same entry point store the same address.
    std::atomic_ref<void*>(zarem_lazy_slots[index]).store(function, std::memory_order_release);
    return function;
}

}  // namespace zarem::lazy

extern "C" void* zarem_lazy_bind(std::uint32_t index) { return zarem::lazy::bind_lazy_symbol(index); }
