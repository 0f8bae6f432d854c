/*
 * Gathers the column descriptions that the importers publish through their own functions into one
 * table, so a reader of the registry sees the same labels and kinds the importers declare.
 */
#include "db/imports/import_registry.h"

#include <vector>

#include "db/imports/catalog_import.h"
#include "db/imports/customer_import.h"
#include "db/imports/stocktake_import.h"
#include "db/imports/supplier_import.h"
#include "utils/bom_importer.h"
#include "utils/sourcing_price_import.h"

namespace zarem::imports {

std::span<const ImporterColumns> importer_registry() {
    // Built on the first call and never changed afterwards. The returned span points into this
    // static vector, so it stays valid after the call returns.
    static const std::vector<ImporterColumns> kImporters = {
        {"catalog", "db/imports/catalog_import.cpp", "preview_catalog_file", catalog_column_kinds()},
        {"supplier", "db/imports/supplier_import.cpp", "import_suppliers_file", supplier_column_kinds()},
        {"customer", "db/imports/customer_import.cpp", "import_customers_file", customer_column_kinds()},
        {"stocktake", "db/imports/stocktake_import.cpp", "import_stocktake_file", stocktake_column_kinds()},
        {"sourcing_price", "utils/sourcing_price_import.cpp", "parse_sourcing_price_import", sourcing_price_column_kinds()},
        {"bom", "utils/bom_importer.cpp", "parse_bom_lines", bom_column_kinds()},
    };
    return kImporters;
}

}  // namespace zarem::imports
