#pragma once
// The suppliers tab's workbook jobs: the list export, the import and the
// empty template. Each takes the view's one file-job lock, asks for the
// file on the UI thread through the installed chooser, works on the pool
// and reports with a notification; a cancelled dialog releases the lock and
// says nothing.
#include <string>

#include "db/imports/supplier_import.h"
#include "ui/common/import_preview_dialog.h"

namespace zarem::ui::procurement {

class ProcurementView;

// Every supplier the view holds, whatever the search shows; procurement access.
void start_supplier_excel_export(ProcurementView& view);
// Supplier editing; the file is previewed first and imported once the
// preview is confirmed; the import checks the role and the Online sign-in again.
void start_supplier_excel_import(ProcurementView& view);
// The preview of a supplier file, from the import's run that writes nothing.
ImportPreviewContent supplier_import_preview(const imports::SupplierImportCounts& counts, std::string file_name);
// Supplier editing.
void start_supplier_template_export(ProcurementView& view);

// Fills the view's three workbook entries.
void install_supplier_workbook_hooks(ProcurementView& view);

}  // namespace zarem::ui::procurement
