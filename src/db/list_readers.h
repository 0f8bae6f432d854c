#pragma once
// Tuple readers shared by several statements: a list of ids, and a list of
// (id, quantity) pairs. Each steps the caller's prepared and bound
// statement to its end; the first failing step or column fails the whole
// list, so no caller works from part of a list.
#include <cstdint>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "models/result.h"

namespace zarem::db {

// Column 0 as a strict integer.
Result<std::vector<std::int64_t>> collect_id_rows(Statement& st);

// Column 0 a strict integer, column 1 a strict float (an INTEGER is accepted).
Result<std::vector<std::pair<std::int64_t, double>>> collect_id_qty_rows(Statement& st);

}  // namespace zarem::db
