// Zarem entry point.
#include <cstdio>

#include "db/connection.h"

int main() {
    using namespace zarem;
    auto path = db::database_path_for_mode(StorageMode::Offline);
    if (!path) {
        std::fprintf(stderr, "Không thể khởi tạo cơ sở dữ liệu SQLite: %s\n",
                     path.error().full_text().c_str());
        return 1;
    }
    auto shared = db::open_database_at_path(*path, StorageMode::Offline);
    if (!shared) {
        std::fprintf(stderr, "Không thể khởi tạo cơ sở dữ liệu SQLite: %s\n",
                     shared.error().full_text().c_str());
        return 1;
    }
    std::printf("Đã mở cơ sở dữ liệu: %s\n", path->string().c_str());
    return 0;
}
