/*
 * Runs the Typst command line on a template and a JSON data file to produce one PDF, and prepares
 * the pictures such a document may show. render_pdf_document is the driver: it resolves the
 * program, fills a folder from create_unique_temp_dir, calls the writer's payload callback and
 * compiles inside that folder. The result goes to the chosen path only after the exit code and the
 * output file have been checked and a catalog entry blanked. Errors travel back as Status or
 * Result values, while an unusable logo or QR only leaves its file name empty. The one state kept
 * between calls is the atomic counter for folder names.
 */
#include "export/pdf/pdf_pipeline.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <fmt/format.h>

#include "export/export_labels.h"
#include "utils/vn_currency.h"
#include "utils/bank_qr.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "utils/app_paths.h"
#include "utils/text.h"

namespace zarem::pdf {
namespace fs = std::filesystem;

namespace {

// 10 × 1,048,576 = 10,485,760 bytes. read_small_file compares with >=, so a logo of exactly this
// size is refused and one byte less passes.
constexpr std::uintmax_t kMaxLogoBytes = 10u << 20;

// Ties the work folder to a scope, so every return after its creation removes it. Copying is
// deleted because the first copy to go would delete the folder under the other.
class FolderRemover {
public:
    explicit FolderRemover(fs::path p) : path_(std::move(p)) {}
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;
    ~FolderRemover() {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor; the error is dropped, as no caller could act on it.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }

private:
    fs::path path_;
};

// Gives the whole file or nothing, never a part of it. The size is tested before the buffer is
// allocated, so the cap also bounds the memory used.
std::optional<std::string> read_small_file(const fs::path& path, std::uintmax_t cap) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0 || size >= cap) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    bytes.resize(static_cast<size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Catches a file that became shorter after its size was taken.
    if (in.gcount() != static_cast<std::streamsize>(size)) return std::nullopt;
    return bytes;
}

// Decodes each sequence from its lead byte and checks the resulting code point. For C4 90 the lead
// gives length 2 and the bits 0x04, and the second byte makes (0x04 << 6) | 0x10 = 0x110, the
// letter Đ.
bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the text fails here, before the loop below could read
        // past it.
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses values written with more bytes than they need, surrogates and values above the
        // Unicode range. C0 AF, for example, decodes to 0x2F, which is below 0x80 and so not
        // allowed in two bytes.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

bool looks_like_svg(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return false;
    std::string_view s = bytes;
    // Byte order marks and white space may come in any order and number before the first tag.
    for (;;) {
        if (s.substr(0, 3) == "\xEF\xBB\xBF") {
            s.remove_prefix(3);
        } else if (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                                  s.front() == '\r' || s.front() == '\f' || s.front() == '\v')) {
            s.remove_prefix(1);
        } else {
            break;
        }
    }
    const std::string lower = ascii_lower(s);
    const bool starts = lower.rfind("<svg", 0) == 0 || lower.rfind("<?xml", 0) == 0 ||
                        lower.rfind("<!doctype svg", 0) == 0;
    // An XML declaration can open any XML file, so an <svg tag must also occur somewhere in the
    // text.
    return starts && lower.find("<svg") != std::string::npos;
}

bool write_asset(const fs::path& path, std::string_view bytes) {
    return static_cast<bool>(write_file_atomically(path, bytes));
}

// Bytes that are not UTF-8 become replacement characters, so the typesetter's error output can be
// put into a message whatever it holds.
std::string decode_utf8_lossy(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

Status move_into_place(const fs::path& from, const fs::path& to) {
    // Within one file system rename swaps the target in a single step, so a reader sees the
    // earlier PDF or the new one. Only EXDEV leads to the copy below; any other error ends the
    // move.
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    if (errno != EXDEV) return fail(std::strerror(errno));
    // Another file system: copy beside the target, then rename over it.
    std::ifstream in(from, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return write_file_atomically(to, buffer.str());
}

// The typesetter writes "/Suspects false" into the catalog's mark
// information. False is the default and valid, but poppler's readers (the
// tools our users' viewers and our own checks are built on) report any
// value there that is not true as "Suspects object is wrong type
// (boolean)". The entry is blanked out with as many spaces, so every byte
// offset of the cross-reference table stays right.
Status drop_default_suspects_entry(const fs::path& pdf) {
    std::ifstream in(pdf, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string bytes = buffer.str();
    in.close();
    static constexpr std::string_view kMarkInfo = "/MarkInfo", kEntry = "/Suspects false";
    bool changed = false;
    for (std::size_t at = bytes.find(kMarkInfo); at != std::string::npos; at = bytes.find(kMarkInfo, at + 1)) {
        const std::size_t open = bytes.find("<<", at), close = bytes.find(">>", at);
        // The dictionary must open within four bytes after the key. "/MarkInfo <<" opens at offset
        // 10 and passes (the limit is 9 + 4 = 13); a reference such as "/MarkInfo 5 0 R" has no
        // "<<" that near and is skipped.
        if (open == std::string::npos || close == std::string::npos || close < open || open > at + kMarkInfo.size() + 4) continue;
        const std::size_t entry = bytes.find(kEntry, open);
        // An entry beyond the closing ">>" lies outside this dictionary and must stay as it is.
        if (entry == std::string::npos || entry > close) continue;
        bytes.replace(entry, kEntry.size(), std::string(kEntry.size(), ' '));
        changed = true;
    }
    if (!changed) return {};
    return write_file_atomically(pdf, bytes);
}

}  // namespace

std::vector<fs::path> vietnamese_font_dirs() {
    std::vector<fs::path> dirs;
    for (const char* d : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/noto",
                          "/usr/share/fonts/opentype/noto"}) {
        std::error_code ec;
        if (fs::is_directory(d, ec)) dirs.emplace_back(d);
    }
    return dirs;
}

PdfRenderOptions default_pdf_render_options() {
    PdfRenderOptions options;
    // Wrapped in a lambda so that the typesetter is looked for when a document is rendered, not
    // when the options are made.
    options.ensure_tool = [] { return ensure_typst_cli(); };
    options.font_dirs = vietnamese_font_dirs();
    return options;
}

Result<fs::path> create_unique_temp_dir(std::string_view kind, const fs::path& temp_root) {
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t n = counter.fetch_add(1);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // A system clock set before 1970 gives a negative count; zero keeps the minus sign out of the
    // name.
    if (ms < 0) ms = 0;
    std::error_code ec;
    fs::path root = temp_root.empty() ? fs::temp_directory_path(ec) : temp_root;
    // temp_directory_path returns an empty path when it fails, and /tmp then takes its place.
    if (root.empty()) root = "/tmp";
    if (auto made = create_dir_all(root); !made) return fail(made.error());
    std::string pattern =
        (root / fmt::format("zarem_{}_{}_{}_{}_XXXXXX", kind, static_cast<long>(::getpid()), ms, n)).string();
    // mkdtemp writes the final letters over XXXXXX in place, so it needs a writable,
    // zero-terminated buffer; the real folder name is read back from it.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return fail(std::strerror(errno));
    return fs::path(buf.data());
}

// The extension decides only whether the file is treated as SVG. Any other file is judged by its
// content, so a PNG named photo.jpg is written as logo.png.
std::optional<std::string> write_logo_asset(const fs::path& logo_path, const fs::path& work_dir) {
    const auto bytes = read_small_file(logo_path, kMaxLogoBytes);
    if (!bytes) return std::nullopt;
    std::string ext = logo_path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    ext = ascii_lower(ext);

    if (ext == "svg") {
        if (!looks_like_svg(*bytes)) return std::nullopt;
        if (!write_asset(work_dir / "logo.svg", *bytes)) return std::nullopt;
        return "logo.svg";
    }

    QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty()) return std::nullopt;
    // A decoder of its own library (MNG) sizes its buffers from the file,
    // outside the allocation limit: a format other than the common ones is
    // read only when it tells its size first, and within the limit.
    const bool common = format == "png" || format == "jpeg" || format == "jpg" || format == "gif" ||
                        format == "webp" || format == "bmp";
    if (!common && !reader.size().isValid()) return std::nullopt;
    reader.setAllocationLimit(256);  // MB
    QImage image;
    // The picture is decoded in full even when its original bytes are copied below, so a damaged
    // file is dropped here and does not fail the compile.
    if (!reader.read(&image) || image.isNull()) return std::nullopt;

    std::string name;
    if (format == "png")
        name = "logo.png";
    else if (format == "jpeg" || format == "jpg")
        name = "logo.jpg";
    else if (format == "gif")
        name = "logo.gif";
    else if (format == "webp")
        name = "logo.webp";
    // These four formats keep their original bytes. For the rest, BMP for example, name is still
    // empty and the decoded image is saved again as PNG.
    if (!name.empty()) {
        if (!write_asset(work_dir / name, *bytes)) return std::nullopt;
        return name;
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG")) return std::nullopt;
    if (!write_asset(work_dir / "logo.png", std::string_view(png.constData(), static_cast<size_t>(png.size()))))
        return std::nullopt;
    return "logo.png";
}

PdfBank write_bank_qr_asset(const CompanySettings& settings, const fs::path& work_dir, bool has_amount,
                            std::int64_t amount, std::string_view transfer_text, bool want_qr,
                            const BankQrServices& services) {
    PdfBank bank;
    if (want_qr) {
        // A zero or negative amount counts as no amount: the QR is requested with 0 and no amount
        // text is set.
        const bool amount_counts = has_amount && amount > 0;
        if (services.build_transfer_qr) {
            if (auto png = services.build_transfer_qr(settings, amount_counts, amount_counts ? amount : 0,
                                                      transfer_text, 5)) {
                const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
                if (!bytes.empty() && write_asset(work_dir / "bank_qr.png", bytes)) bank.qr_file = "bank_qr.png";
            }
        }
        // Depends on the amount alone, so it is filled even when no QR picture could be written.
        if (amount_counts) bank.qr_amount_fmt = format_thousands_dot(amount);
    }
    const std::string bin = trim_text(settings.bank_bin);
    if (!bin.empty() && services.find_bank)
        if (auto found = services.find_bank(bin))
            bank.bank_name = fmt::format("{} - {}", found->short_name, found->full_name);
    bank.summary = company_bank_line_text(settings);
    bank.account_no = trim_text(settings.bank_account_no);
    bank.account_holder = trim_text(settings.bank_account_holder);
    bank.note = trim_text(settings.bank_account);
    bank.transfer_content = std::string(transfer_text);
    return bank;
}

Status render_pdf_document(const PdfDocumentSpec& spec, std::string_view logo_path, const fs::path& output,
                           const PdfPayloadFn& build_payload, const PdfRenderOptions& options) {
    // Comes before any folder is made, so a missing typesetter leaves nothing on disk.
    const std::string program =
        ZTRY(options.ensure_tool ? options.ensure_tool() : ensure_typst_cli());

    std::error_code ec;
    const fs::path target = fs::absolute(output, ec);
    if (ec) return fail(ec.message());
    ZTRY(ensure_parent_dir_exists(target));

    const fs::path work = ZTRY(create_unique_temp_dir(spec.kind, options.temp_root));
    // Stands directly after the folder's creation, so a failure in any later step still removes
    // it. On success the PDF is already at its target when this runs.
    FolderRemover remover(work);

    const fs::path template_path = work / (spec.document + ".typ");
    ZTRY(write_file_atomically(template_path, spec.template_text));

    std::string logo_file;
    // An unusable logo is no error: the payload gets an empty name and the document is made
    // without it.
    if (const std::string logo = trim_text(logo_path); !logo.empty())
        logo_file = write_logo_asset(logo, work).value_or("");

    const Json payload = ZTRY(build_payload(work, logo_file));
    ZTRY(write_file_atomically(work / (spec.document + "_data.json"), dump_payload(payload)));

    // Compiled inside the work folder, so a failed or stopped run cannot damage a PDF already at
    // the target.
    const fs::path compiled = work / (spec.document + ".pdf");
    ProcessRequest request;
    request.program = program;
    request.working_dir = work;
    request.timeout = options.compile_timeout;
    // --root limits the files a template can read to the work folder, which is why the logo and
    // the QR are copied into it.
    request.args = {"compile", "--root", work.string()};
    for (const auto& dir : options.font_dirs) {
        request.args.push_back("--font-path");
        request.args.push_back(dir.string());
    }
    request.args.push_back(template_path.string());
    request.args.push_back(compiled.string());
    const ProcessOutput run = ZTRY(run_process(request));
    // Tested before the exit code, so a stopped run is reported with its time limit; the default
    // of 120,000 ms prints as 120.
    if (run.timed_out)
        return fail(fmt::format("Typst biên dịch PDF {} quá {} giây nên đã bị dừng.", spec.label,
                                std::chrono::duration_cast<std::chrono::seconds>(options.compile_timeout).count()));
    if (run.exit_code != 0)
        return fail(fmt::format("Typst biên dịch PDF {} thất bại: {}", spec.label,
                                trim_text(decode_utf8_lossy(run.std_err))));
    if (!fs::is_regular_file(compiled, ec))
        return fail(fmt::format("Typst biên dịch PDF {} thất bại: {}", spec.label, "không có tệp PDF được tạo"));
    // Done before the move, so the file at the target is complete from the moment it appears.
    if (auto cleaned = drop_default_suspects_entry(compiled); !cleaned)
        return fail(fmt::format("Không thể hoàn tất tệp PDF {}: {}", spec.label, cleaned.error().message));
    ZTRY(move_into_place(compiled, target));
    return {};
}

}  // namespace zarem::pdf
