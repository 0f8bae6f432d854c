/*
 * Exports one RMA ticket as a voucher file, from the role check to the toast that reports the
 * result. The names and the copy kind are settled first by a function without side effects. The
 * save dialog then runs on the UI thread, and the writing goes to a background task. The view's
 * `busy` flag spans the whole run: it is set before the dialog opens and cleared on cancel or when
 * the result arrives. The installed writer is process-wide state behind a mutex, and an export
 * works with its own copy of it.
 */
#include "ui/inventory/rma_voucher_export.h"

#include "export/rma_voucher_document.h"

#include <mutex>

#include <fmt/format.h>

#include "ui/common/background_task.h"
#include "ui/common/file_chooser.h"
#include "ui/common/toast.h"
#include "ui/inventory/inventory_view.h"
#include "ui/inventory/rma_codes.h"
#include "utils/text.h"

namespace zarem::ui::inventory {

namespace {

// A function-local static is built on first use, so the mutex and the slot are ready even for a
// caller that runs during static initialisation.
std::mutex& writer_mutex() {
    static std::mutex m;
    return m;
}
RmaVoucherWriter& writer_slot() {
    static RmaVoucherWriter w;
    return w;
}
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Returns a copy made under the lock. The caller runs it with the mutex free, and a later
// `set_rma_voucher_writer` does not change an export that already holds its writer.
RmaVoucherWriter rma_voucher_writer() {
    std::lock_guard lock(writer_mutex());
    if (writer_slot()) return writer_slot();
    // The document writers of the export layer, unless a test installed its own.
    return [](const db::SharedDatabase& shared, const RmaTicket& ticket, const std::filesystem::path& path,
              bool as_pdf, bool vendor_copy) -> Result<std::filesystem::path> {
        ZTRY(write_rma_voucher(shared, ticket, path, as_pdf, vendor_copy));
        return path;
    };
}

void set_rma_voucher_writer(RmaVoucherWriter writer) {
    std::lock_guard lock(writer_mutex());
    writer_slot() = std::move(writer);
}

RmaVoucherRequest rma_voucher_request(const RmaTicket& ticket, bool as_pdf, bool vendor_copy, bool unmasked) {
    RmaVoucherRequest r;
    r.vendor_copy = vendor_copy && unmasked;
    // The type is trimmed and lower-cased, so " RTV " matches too. This test comes first: an "rtv"
    // ticket gets the RTV tag and label whatever `vendor_copy` says, while the flag itself keeps
    // its value for the writer.
    if (ascii_lower(trim_text(ticket.ticket_type)) == "rtv") {
        r.copy_tag = "RTV";
        r.copy_label = "Trả NCC (RTV)";
    } else if (r.vendor_copy) {
        r.copy_tag = "GuiHang";
        r.copy_label = "Gửi Hãng/NCC";
    } else {
        r.copy_tag = "GiaoKhach";
        r.copy_label = "Giao Khách";
    }
    r.file_code = safe_file_name_part(ticket.rma_code, fmt::format("RMA-{}", ticket.id));
    r.type_name = as_pdf ? kPdfFilterName : kXlsxFilterName;
    r.extension = as_pdf ? "pdf" : "xlsx";
    r.short_name = as_pdf ? "PDF" : "Excel";
    r.title = as_pdf ? fmt::format("In Phiếu RMA — {} {} (PDF)", r.copy_label, r.file_code)
                     : fmt::format("Xuất Excel Phiếu RMA — {} {}", r.copy_label, r.file_code);
    // A file code of "RMA-7" in the customer copy gives "RMA-7_GiaoKhach.pdf", or
    // "RMA-7_GiaoKhach.xlsx" for the workbook.
    r.file_name = fmt::format("{}_{}.{}", r.file_code, r.copy_tag, r.extension);
    return r;
}

std::filesystem::path with_voucher_extension(std::filesystem::path path, const std::string& extension) {
    if (!path.has_extension()) path += "." + extension;
    return path;
}

bool export_rma_voucher(InventoryView& view, const RmaTicket& ticket, bool as_pdf, bool vendor_copy) {
    const bool unmasked = view.unmasked();
    // The refusals stand before `set_busy(true)`, so a false return leaves the view as it was.
    if (!rma_ticket_visible_for_role(ticket.ticket_type, unmasked)) return false;
    if (view.busy) return false;
    RmaVoucherWriter writer = rma_voucher_writer();
    if (!writer) return false;
    const RmaVoucherRequest req = rma_voucher_request(ticket, as_pdf, vendor_copy, unmasked);
    view.set_busy(true);
    // The save dialog runs its own event loop: `busy` turns a second request
    // away until this one ends.
    const QPointer<InventoryView> guard(&view);
    auto chosen = file_chooser()->choose_save_path(
        view.window(), {q(req.title), q(req.file_name), q(fmt::format("{} (*.{})", req.type_name, req.extension))});
    // The view can be destroyed while the dialog's event loop runs. After that neither `view` nor
    // its busy flag may be touched. The result is still true, because the dialog was opened.
    if (!guard) return true;
    // Cancelling counts as a started export, but the flag must be dropped here since no background
    // result will do it.
    if (!chosen) {
        view.set_busy(false);
        return true;
    }
    const std::filesystem::path path = with_voucher_extension(*chosen, req.extension);
    remember_save_folder(path);
    const auto progress = push_progress_toast(view.window(), q(fmt::format("Đang kết xuất {} Phiếu RMA ({}) {}...",
                                                                           req.short_name, req.copy_label,
                                                                           req.file_code)));
    // The job captures its inputs by value because it runs after this function has returned. It
    // takes `req.vendor_copy`, the flag already limited by role, not the raw argument.
    run_in_background(
        &view,
        [db = view.database(), writer, ticket, path, as_pdf, vendor = req.vendor_copy] {
            return writer(db, ticket, path, as_pdf, vendor);
        },
        [req, progress](InventoryView& v, Result<std::filesystem::path> result) {
            // Closing the progress toast and clearing `busy` come before the result is examined,
            // so a failed write frees the view as well.
            close_progress_toast(progress);
            v.set_busy(false);
            if (result)
                push_file_saved_toast(v.window(),
                                      q(fmt::format("Đã xuất {} Phiếu RMA ({}) {}: {}", req.short_name, req.copy_label,
                                                    req.file_code, result->string())),
                                      *result);
            else
                push_error_toast(v.window(), q(fmt::format("Lỗi xuất {} Phiếu RMA {}: {}", req.short_name,
                                                           req.file_code, result.error().message)));
        });
    return true;
}

}  // namespace zarem::ui::inventory
