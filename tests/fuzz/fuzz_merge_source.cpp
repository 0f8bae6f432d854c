// A data file given to the merge: any bytes, most of them behind a valid
// SQLite header so that SQLite's own reader is reached.
#include "db/connection.h"
#include "db/b2b_ops/merge/merge.h"
#include "fuzz_support.h"
#include "models/actor.h"

namespace {

zarem::db::SharedDatabase& target() {
    static zarem::db::SharedDatabase shared = [] {
        auto opened = zarem::db::open_database_at_path(zarem::fuzz::scratch_dir() / "target.db",
                                                        zarem::StorageMode::Offline);
        if (!opened) zarem::fuzz::contract_broken("target database", opened.error().full_text());
        return std::move(*opened);
    }();
    return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zarem;
    const auto path = fuzz::write_scratch("source.db", fuzz::bytes_of(data, size));
    Actor admin;
    admin.role = UserRole::Admin;
    admin.user_id = "fuzz";
    admin.name = "Fuzz";
    auto merged = db::import_data_from_database_file(target(), admin, path, std::chrono::seconds(1));
    fuzz::check_result(merged);
    return 0;
}
