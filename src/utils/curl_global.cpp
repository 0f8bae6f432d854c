#include "utils/curl_global.h"

#include <dlfcn.h>

#include <mutex>

namespace zarem {
namespace {

template <class F>
bool bind_symbol(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

const CurlLibrary* load_curl() {
    // The versioned name is the run-time library itself; the bare name only
    // exists where the development files are installed.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static CurlLibrary lib;
    CURLcode (*global_init)(long) = nullptr;
    const bool bound = bind_symbol(handle, "curl_global_init", global_init) &&
                       bind_symbol(handle, "curl_easy_init", lib.easy_init) &&
                       bind_symbol(handle, "curl_easy_setopt", lib.easy_setopt) &&
                       bind_symbol(handle, "curl_easy_perform", lib.easy_perform) &&
                       bind_symbol(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
                       bind_symbol(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
                       bind_symbol(handle, "curl_easy_strerror", lib.easy_strerror) &&
                       bind_symbol(handle, "curl_slist_append", lib.slist_append) &&
                       bind_symbol(handle, "curl_slist_free_all", lib.slist_free_all);
    // The handle stays open for the life of the program: transfers may run
    // until the very end.
    if (!bound || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &lib;
}

}  // namespace

const CurlLibrary* curl_library() {
    static const CurlLibrary* lib = load_curl();
    return lib;
}

void init_curl_once() { (void)curl_library(); }

}  // namespace zarem
