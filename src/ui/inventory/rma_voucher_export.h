#pragma once
// Printing a return or warranty ticket as a voucher, PDF or workbook, in
// its customer copy, vendor copy or return-to-vendor copy. The writer of
// the document itself is installed by the export layer; until one is, the
// dialogs offer no export.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "db/connection.h"
#include "models/business_records.h"
#include "models/result.h"

namespace zarem::ui::inventory {

class InventoryView;

// Writes the voucher of `ticket` to `path`; returns the written path.
using RmaVoucherWriter = std::function<Result<std::filesystem::path>(
    const db::SharedDatabase&, const RmaTicket& ticket, const std::filesystem::path& path, bool as_pdf,
    bool vendor_copy)>;
// The writer in force: the installed one, else the export layer's documents.
RmaVoucherWriter rma_voucher_writer();
// An empty writer restores the default.
void set_rma_voucher_writer(RmaVoucherWriter writer);

// What one export is called and how its file is offered.
struct RmaVoucherRequest {
    std::string copy_tag;    // "RTV", "GuiHang" or "GiaoKhach"
    std::string copy_label;  // "Trả NCC (RTV)", "Gửi Hãng/NCC" or "Giao Khách"
    bool vendor_copy = false;
    std::string file_code;
    std::string title;
    std::string file_name;
    std::string type_name;  // "Tài liệu PDF" or "Sổ tính Excel"
    std::string extension;  // "pdf" or "xlsx"
    std::string short_name; // "PDF" or "Excel"
    bool operator==(const RmaVoucherRequest&) const = default;
};
// A vendor copy only for roles that see the vendor side; an "rtv" ticket
// always gets its own copy.
RmaVoucherRequest rma_voucher_request(const RmaTicket& ticket, bool as_pdf, bool vendor_copy, bool unmasked);
// The path with the format's extension when it has none.
std::filesystem::path with_voucher_extension(std::filesystem::path path, const std::string& extension);

// Asks for the file on the UI thread, then writes it in the background.
// Returns false when nothing was started: a ticket the role may not see,
// the view busy (another export waiting in its save dialog), no writer.
bool export_rma_voucher(InventoryView& view, const RmaTicket& ticket, bool as_pdf, bool vendor_copy);

}  // namespace zarem::ui::inventory
