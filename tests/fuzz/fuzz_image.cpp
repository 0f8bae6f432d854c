// Picture files picked for a catalog item, in any format Qt reads.
#include <QCoreApplication>

#include "fuzz_support.h"
#include "utils/image_media.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);  // image format plugins are found through it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const auto path = fuzz::write_scratch("picture.img", fuzz::bytes_of(data, size));
    auto asset = prepare_image_for_media_store(path);
    fuzz::check_result(asset);
    if (asset && (asset->width > kMediaMaxSide || asset->height > kMediaMaxSide || asset->data.empty()))
        fuzz::contract_broken("stored picture", asset->mime);
    return 0;
}
