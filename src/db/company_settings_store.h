#pragma once
// Loads of the single company_settings row (id 1). The record, its defaults
// and the normalisation of stored values live in models/company_settings.
#include "db/connection.h"
#include "models/company_settings.h"
#include "models/result.h"

namespace zarem {

// Reads row 1 under the connection lock; no row gives the defaults. Fails on
// the lock, on the statement, or when one of the profile, prefix, terms,
// column, colour, font or updated_at columns cannot be read as its type; the
// policy columns fall back to their defaults.
Result<CompanySettings> load_company_settings(const db::SharedDatabase& shared);

// The same mapping for a caller that already holds the connection (inside its
// own transaction).
Result<CompanySettings> load_company_settings_locked(db::Connection& connection);

}  // namespace zarem
