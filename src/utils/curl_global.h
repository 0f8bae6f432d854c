#pragma once
// libcurl's global set-up is not thread-safe: it must run once, before any
// thread of ours makes a transfer. Start-up calls it first; every user of
// libcurl calls it again (a no-op then) so a test binary is covered too.
namespace zarem {

void init_curl_once();

}  // namespace zarem
