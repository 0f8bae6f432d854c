#pragma once
// Shared pieces of the quotation and sales-order document tests: a stand-in
// typesetter that keeps a copy of the data file and lists the work folder,
// a save dialog that answers by itself, pictures, and the real typesetter
// of the repository (tools/bin/typst) for the smoke tests.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include "zarem_source_dir.h"
#include "export/pdf/pdf_pipeline.h"
#include "export/pdf/process_runner.h"
#include "export/pdf/typst_provision.h"
#include "support/test_support.h"
#include "ui/common/file_chooser.h"

namespace zarem::ui::quote_builder::testing {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::vector<unsigned char> image_bytes(const char* format, int w = 12, int h = 8) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(20, 80, 200));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return {bytes.begin(), bytes.end()};
}

inline std::vector<std::string> folder_listing(const std::string& ls_output) {
    std::vector<std::string> names;
    std::istringstream in(ls_output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) names.push_back(line);
    return names;
}

// A typesetter stand-in: lists its working folder into `listing()`, copies
// every *_data.json there into `data_copy()`, then fails with a message on
// standard error (mode "fail") or writes a small PDF to its last argument.
class FakeTypst {
public:
    explicit FakeTypst(const std::filesystem::path& root) : root_(root) {
        std::filesystem::create_directories(temp_root());
        tool_ = root_ / "fake-typst";
        write_file(tool_,
                   "#!/bin/sh\n"
                   "ls \"$PWD\" > \"$QB4_FAKE_TYPST_DIR/listing\"\n"
                   "for a in \"$@\"; do echo \"$a\"; done > \"$QB4_FAKE_TYPST_DIR/args\"\n"
                   "for f in \"$PWD\"/*_data.json; do cp \"$f\" \"$QB4_FAKE_TYPST_DIR/data.json\"; done\n"
                   "eval out=\\${$#}\n"
                   "if [ \"$QB4_FAKE_TYPST_MODE\" = fail ]; then\n"
                   "  printf 'error: unknown variable: foo\\n' >&2; exit 1\n"
                   "fi\n"
                   "printf '%%PDF-1.7 fake' > \"$out\"\n");
        std::filesystem::permissions(tool_, std::filesystem::perms(0755));
        ::setenv("QB4_FAKE_TYPST_DIR", root_.c_str(), 1);
        ::unsetenv("QB4_FAKE_TYPST_MODE");
    }
    ~FakeTypst() {
        ::unsetenv("QB4_FAKE_TYPST_DIR");
        ::unsetenv("QB4_FAKE_TYPST_MODE");
    }
    void fail_next() { ::setenv("QB4_FAKE_TYPST_MODE", "fail", 1); }

    pdf::PdfRenderOptions options() const {
        pdf::PdfRenderOptions o;
        o.ensure_tool = [t = tool_.string()]() -> Result<std::string> { return t; };
        o.temp_root = temp_root();
        return o;
    }
    std::filesystem::path temp_root() const { return root_ / "tmp"; }
    std::string data_copy() const { return read_file(root_ / "data.json"); }
    std::vector<std::string> listing() const { return folder_listing(read_file(root_ / "listing")); }
    std::vector<std::string> args() const { return folder_listing(read_file(root_ / "args")); }
    bool work_folders_gone() const { return std::filesystem::is_empty(temp_root()); }

private:
    std::filesystem::path root_;
    std::filesystem::path tool_;
};

// A save dialog that answers with `answer` (none: cancelled) and keeps
// every request it was shown.
class FakeChooser : public FileChooser {
public:
    std::optional<std::filesystem::path> answer;
    std::vector<FileDialogRequest> requests;

    std::optional<std::filesystem::path> choose_save_path(QWidget*, const FileDialogRequest& request) override {
        requests.push_back(request);
        return answer;
    }
    std::optional<std::filesystem::path> choose_open_path(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_folder(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
};

// Installs a fake chooser for one test and puts Qt's back afterwards.
struct ChooserGuard {
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    ChooserGuard() { set_file_chooser(chooser); }
    ~ChooserGuard() { set_file_chooser(nullptr); }
};

// The repository's own typesetter first on PATH; none when no usable
// `typst` can be found (the smoke tests are then skipped).
inline std::optional<std::string> real_typst() {
    static const std::optional<std::string> found = []() -> std::optional<std::string> {
        const auto bin = std::filesystem::path(ZAREM_SOURCE_DIR) /
                         "tools" / "bin";
        const char* old = std::getenv("PATH");
        const std::string path = bin.string() + ":" + (old ? old : "/usr/bin:/bin");
        ::setenv("PATH", path.c_str(), 1);
        // Probed by hand: nothing is ever downloaded or installed by a test.
        auto run = pdf::run_process({"typst", {"--version"}, {}, std::chrono::seconds(20)});
        if (!run || run->exit_code != 0 || !pdf::is_supported_typst_version(run->std_out)) return std::nullopt;
        return std::string("typst");
    }();
    return found;
}

// Where smoke-test PDFs and page pictures are kept for a reviewer
// (ZAREM_PDF_REVIEW_DIR), else a folder of the test.
inline std::filesystem::path review_dir(const std::filesystem::path& fallback) {
    const char* dir = std::getenv("ZAREM_PDF_REVIEW_DIR");
    std::filesystem::path out = dir && *dir ? std::filesystem::path(dir) : fallback;
    std::filesystem::create_directories(out);
    return out;
}

}  // namespace zarem::ui::quote_builder::testing
