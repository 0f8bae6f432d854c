// cloud_session.json as found on disk (the session reader never fails: a
// damaged file gives the signed-out default).
#include "cloud/session.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const auto path = fuzz::write_scratch("cloud_session.json", fuzz::bytes_of(data, size));
    const auto session = cloud::load_cloud_session_from(path);
    (void)cloud::effective_cloud_role(session);
    (void)cloud::online_access_of(session);
    return 0;
}
