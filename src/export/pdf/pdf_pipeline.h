#pragma once
// The steps every PDF writer shares: make sure the typesetter is there, make
// a private work folder, write the template, the logo and the JSON data file
// into it, compile, move the PDF to the chosen path, remove the folder.
//
// User data reaches the typesetter only through the JSON data file; the
// templates are fixed texts of the program.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/company_settings.h"
#include "export/pdf/pdf_blocks.h"
#include "models/result.h"

namespace zarem::pdf {

struct PdfRenderOptions {
    // Finds or installs the typesetter; returns the program to run.
    std::function<Result<std::string>()> ensure_tool;
    // Work folders are made here; empty: the system temp folder.
    std::filesystem::path temp_root;
    // Passed to the typesetter as --font-path (fonts with Vietnamese glyphs).
    std::vector<std::filesystem::path> font_dirs;
    std::chrono::milliseconds compile_timeout{std::chrono::seconds(120)};
    BankQrServices bank;
};

// ensure_typst_cli(), the installed font folders, the bank utilities.
PdfRenderOptions default_pdf_render_options();

// Installed font folders with full Vietnamese coverage (DejaVu, Noto).
std::vector<std::filesystem::path> vietnamese_font_dirs();

// Every kind of PDF document the program writes, by its work-folder kind.
// The checks that read back every page of every document walk this list
// (and the writers' own specs are checked against it), so they cover a new
// document the day it is written.
inline constexpr std::string_view kPdfDocumentKinds[] = {
    "pdf",            // quotation
    "so_pdf",         // sales order
    "dn_pdf",         // delivery note
    "grn_batch_pdf",  // goods receipt of one batch
    "grn_pdf",        // goods receipt of a purchase order's lines
    "po_pdf",         // purchase order
    "rma_pdf",        // return / warranty voucher
    "pay_pdf",        // receipt and payment voucher
    "ar_pdf",         // AR statement
};

struct PdfDocumentSpec {
    std::string kind;      // work-folder kind, e.g. "pay_pdf"
    std::string document;  // "payment_voucher": payment_voucher.typ + payment_voucher_data.json
    std::string label;     // for the error text, e.g. "Phiếu thu / Phiếu chi"
    std::string_view template_text;
};

// Builds the payload once the work folder exists (the bank QR is written
// into it) and the logo has been copied (its file name, or "").
using PdfPayloadFn =
    std::function<Result<Json>(const std::filesystem::path& work_dir, const std::string& logo_file)>;

// The whole writer sequence. Nothing but the PDF outlives it; an earlier PDF
// at `output` is replaced only by a successful compile.
Status render_pdf_document(const PdfDocumentSpec& spec, std::string_view logo_path,
                           const std::filesystem::path& output, const PdfPayloadFn& build_payload,
                           const PdfRenderOptions& options);

// A fresh private (0700) folder "zarem_<kind>_<pid>_<ms>_<n>_XXXXXX" under
// `temp_root` (the system temp folder when empty); n counts every request of
// the process, so two requests in one millisecond never collide.
Result<std::filesystem::path> create_unique_temp_dir(std::string_view kind,
                                                     const std::filesystem::path& temp_root = {});

// Copies a usable company logo into the work folder as logo.svg / .png /
// .jpg / .gif / .webp (other decodable images become logo.png) and returns
// the file name; nothing for a missing, oversized (10 MB), empty, unreadable
// or undecodable file.
std::optional<std::string> write_logo_asset(const std::filesystem::path& logo_path,
                                            const std::filesystem::path& work_dir);

// The bank block of a document; writes bank_qr.png when a QR is wanted and
// can be made. A QR that cannot be made or written leaves qr_file "".
PdfBank write_bank_qr_asset(const CompanySettings& settings, const std::filesystem::path& work_dir,
                            bool has_amount, std::int64_t amount, std::string_view transfer_text,
                            bool want_qr, const BankQrServices& services);

}  // namespace zarem::pdf
