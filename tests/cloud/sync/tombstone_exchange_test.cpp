#include "cloud/sync/tombstone_exchange.h"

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

}  // namespace
}  // namespace zarem::cloud
