// A text frame received on the Realtime socket, classified: no crash, and a
// join refusal's reason is UTF-8 and short however large the frame.
#include "cloud/realtime/realtime_channel.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const cloud::RealtimeEvent e = cloud::classify_realtime_frame(fuzz::bytes_of(data, size));
    if (!is_valid_utf8(e.reason)) fuzz::contract_broken("reason is not UTF-8", e.reason);
    if (e.reason.size() > 4 * cloud::kRealtimeReasonMaxChars + 3) fuzz::contract_broken("reason too long", e.reason);
    return 0;
}
