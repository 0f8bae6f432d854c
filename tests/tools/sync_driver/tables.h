#pragma once
// The document tables of the sync driver, one file each: a file registers
// its seed and dump here, so a table is added without touching main.cpp.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "models/result.h"

namespace zarem::sync_driver {

using SeedTables = Status (*)(const db::SharedDatabase& shared, const nlohmann::json& in);
using DumpTables = Result<nlohmann::ordered_json> (*)(const db::SharedDatabase& shared);

struct DriverTables {
    // Seeds run in ascending order, after the customers, suppliers, catalog,
    // quotations and sourcing requests: a delivery note's order exists
    // before the note is seeded.
    int order = 0;
    // Each member of the dump's object goes into the dump's top level.
    SeedTables seed = nullptr;
    DumpTables dump = nullptr;
};

std::vector<DriverTables>& registered_driver_tables();

struct RegisterDriverTables {
    explicit RegisterDriverTables(DriverTables tables) { registered_driver_tables().push_back(tables); }
};

}  // namespace zarem::sync_driver
