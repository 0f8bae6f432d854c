#pragma once
// libcurl, loaded the first time a transfer needs it. The program starts in
// far less time without it (and the two dozen libraries it brings along)
// among the libraries the system must map and bind before the first window;
// most sessions never send a request at all.
//
// The library's global set-up runs once, as it is loaded, under a once-flag:
// libcurl's own set-up is thread-safe in the versions we build against, and
// the flag keeps two first users from racing each other.
#include <curl/curl.h>

namespace zarem {

// The libcurl entry points this program uses.
struct CurlLibrary {
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
};

// The loaded library with its global set-up done, or nullptr when the
// system has no usable libcurl (a transfer then fails with its own message).
const CurlLibrary* curl_library();

// Loads the library and runs its global set-up, if not done yet.
void init_curl_once();

}  // namespace zarem
