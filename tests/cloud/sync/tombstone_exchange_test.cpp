/*
 * Checks two text builders of the tombstone push with no server, session or database.
 * supplier_delete_path turns a tombstone into the path of its guarded DELETE, or into nothing
 * where none is to be sent; unkept_deletion_text words the notice for a deletion that gave way.
 * Each test runs a table of tombstones through one function and looks at the returned value alone.
 */
#include "cloud/sync/tombstone_exchange.h"

#include <string>

#include <gtest/gtest.h>

namespace zarem::cloud {
namespace {

TEST(TombstoneExchange, OnlySupplierTombstonesByCloudIdDeleteOnTheCloud) {
    struct Case {
        const char* type;
        const char* key;
        const char* deleted_at;
        const char* path;  // nullptr: no DELETE
    };
    // The type is compared without regard to case or outer blanks, but the prefix `cloud:` must be
    // in lower case. What follows must be a whole number above zero: ` 0042 ` gives 42, while 0,
    // -3, 42x and an empty rest give no path. A blank time drops the `updated_at` filter, leaving
    // the id alone.
    const Case cases[] = {
        {"supplier", "cloud:42", "2026-02-01T00:00:00+07:00",
         "/rest/v1/suppliers?id=eq.42&updated_at=lte.2026-02-01T00%3A00%3A00%2B07%3A00"},
        {" SUPPLIER ", " cloud: 0042 ", " 2026-02-01T00:00:00Z ", "/rest/v1/suppliers?id=eq.42&updated_at=lte.2026-02-01T00%3A00%3A00Z"},
        {"supplier", "cloud:42", "  ", "/rest/v1/suppliers?id=eq.42"},
        {"supplier", "Cloud:42", "2026-02-01T00:00:00Z", nullptr},
        {"supplier", "cloud:0", "2026-02-01T00:00:00Z", nullptr},
        {"supplier", "cloud:-3", "2026-02-01T00:00:00Z", nullptr},
        {"supplier", "cloud:42x", "2026-02-01T00:00:00Z", nullptr},
        {"supplier", "cloud:", "2026-02-01T00:00:00Z", nullptr},
        {"supplier", "NCC-01", "2026-02-01T00:00:00Z", nullptr},
        {"customer", "cloud:42", "2026-02-01T00:00:00Z", nullptr},
    };
    for (const Case& c : cases) {
        const auto path = supplier_delete_path({c.type, c.key, c.deleted_at});
        if (!c.path) {
            EXPECT_FALSE(path) << c.type << " " << c.key << ": " << path.value_or("");
        } else {
            EXPECT_EQ(path.value_or("none"), c.path) << c.type << " " << c.key;
        }
    }
}

// A deletion the cloud did not keep is named as its user knows the record,
// with what he opens to delete it again.
TEST(TombstoneExchange, ADeletionThatGaveWayIsNamedAsItsRecord) {
    struct Case {
        const char* type;
        const char* key;
        const char* cloud_name;
        const char* starts;
        const char* open;
    };
    // A quote's key is its code and version: version 1 is left unsaid, and `BG-7:3` gives `(v3)`.
    // Without a cloud name the trimmed key stands in, as `vt-2` does; otherwise the cloud's
    // spelling wins, `VT-1` over `vt-1`.
    const Case cases[] = {
        {"customer", "cloud:7", "Công ty An Phát", "Khách hàng \"Công ty An Phát\" đã được người khác sửa", "khách hàng"},
        {"supplier", "cloud:8", "NCC Đông Á", "Nhà cung cấp \"NCC Đông Á\" đã được người khác sửa", "nhà cung cấp"},
        {"catalog", "vt-1", "VT-1", "Vật tư VT-1 đã được người khác sửa", "vật tư"},
        {"quote", "BG-7:1", "BG-7", "Báo giá BG-7 đã được người khác sửa", "báo giá"},
        {"quote", "BG-7:3", "BG-7", "Báo giá BG-7 (v3) đã được người khác sửa", "báo giá"},
        {" Catalog ", " vt-2 ", "", "Vật tư vt-2 đã được người khác sửa", "vật tư"},
    };
    for (const Case& c : cases) {
        const std::string text = unkept_deletion_text({c.type, c.key, "2026-02-01T00:00:00Z"}, c.cloud_name);
        EXPECT_TRUE(text.starts_with(c.starts)) << c.key << ": " << text;
        EXPECT_NE(text.find("lệnh xóa của bạn không được thực hiện và " + std::string(c.open) + " được tải lại"),
                  std::string::npos)
            << c.key << ": " << text;
    }
}

}  // namespace
}  // namespace zarem::cloud
