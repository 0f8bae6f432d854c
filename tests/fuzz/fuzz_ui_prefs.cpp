// ui_prefs.json as found on disk: read, written back, read again the same.
#include "fuzz_support.h"
#include "utils/ui_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const auto path = fuzz::write_scratch("ui_prefs.json", fuzz::bytes_of(data, size));
    const UiPrefs prefs = load_ui_prefs(path);
    const auto out = fuzz::scratch_dir() / "ui_prefs_out.json";
    auto saved = save_ui_prefs(out, prefs);
    fuzz::check_result(saved);
    if (saved && load_ui_prefs(out) != prefs) fuzz::contract_broken("preferences round trip", prefs.theme_mode);
    return 0;
}
