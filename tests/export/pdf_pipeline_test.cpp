// The shared PDF writer sequence: private work folders, the logo asset, the
// bank block, the compile step with its argument vector, failure texts and
// clean-up. A small shell script stands in for the typesetter here; real
// compiles are in pdf_render_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "export/pdf/pdf_pipeline.h"
#include "export/pdf/pdf_payment_voucher.h"
#include "export/pdf_samples_test.h"
#include "support/bounded_run.h"
#include "support/hostile_images.h"
#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison and not as an exception.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// next line runs. An existing file is replaced; the parent folder must already exist.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Encodes a plain one-colour picture in memory. The result is empty when Qt has no writer for the
// format, which the WebP case below relies on.
std::string image_bytes(const char* format, int w = 12, int h = 8) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(20, 80, 200));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes.toStdString();
}

TEST(PdfPipeline, WorkFoldersAreDistinctAndPrivate) {
    test::TempDataDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 40; ++i) {  // many inside the same millisecond
        auto made = pdf::create_unique_temp_dir("pay_pdf", dir.root());
        ASSERT_TRUE(made) << made.error().full_text();
        EXPECT_TRUE(names.insert(made->filename().string()).second) << "reused " << *made;
        // rfind with start position 0 can only match at the front, so this is a "starts with"
        // test. For process 4321 the name must begin with zarem_pay_pdf_4321_.
        EXPECT_EQ(made->filename().string().rfind("zarem_pay_pdf_" + std::to_string(::getpid()) + "_", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(made->c_str(), &st), 0);
        // The mask drops the file type bits. What is left must be exactly 0700: full access for
        // the owner, none for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(PdfPipeline, LogoAssetIsSniffed) {
    test::TempDataDir dir;
    const fs::path src = dir.root() / "src";
    fs::create_directories(src);
    const std::string png = image_bytes("PNG");
    const std::string jpg = image_bytes("JPEG");
    // Qt reads GIF but does not write it: the classic 1x1 GIF.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00"
                          "\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;", 43);
    const std::string webp = image_bytes("WEBP");
    const std::string bmp = image_bytes("BMP");
    const std::string svg = "\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        // nullopt means the logo is refused, and then the work folder must stay empty.
        std::optional<std::string> written;  // file name in the work folder
        // False for a picture that is encoded anew, where only the PNG signature can be compared.
        // It is not looked at when the logo is refused.
        bool same_bytes;
    };
    // logo.dat shows that the content and not the extension picks the written name. The PNG cut in
    // half still begins with a valid signature, so its refusal shows that the first bytes alone
    // are not enough.
    std::vector<Case> cases = {
        {"png copied byte for byte", "logo.png", png, "logo.png", true},
        {"png content under another extension", "logo.dat", png, "logo.png", true},
        {"jpeg", "Logo.JPG", jpg, "logo.jpg", true},
        {"gif", "logo.gif", gif, "logo.gif", true},
        {"bmp becomes png", "logo.bmp", bmp, "logo.png", false},
        {"upper-case SVG with BOM and xml head", "LOGO.SVG", svg, "logo.svg", true},
        {"svg text without <svg", "logo.svg", "<?xml version=\"1.0\"?><html/>", std::nullopt, false},
        {"svg that is not UTF-8", "logo.svg", "<svg \xff\xfe/>", std::nullopt, false},
        {"text named .png", "fake.png", "not an image", std::nullopt, false},
        {"truncated png", "cut.png", png.substr(0, png.size() / 2), std::nullopt, false},
        {"empty file", "empty.png", "", std::nullopt, false},
        // Its reader cannot tell the size first and allocates outside the limit.
        {"mng that hides a tall frame", "logo.mng", test::kTallFrameMng, std::nullopt, false},
    };
    // Writing WebP depends on an optional Qt plugin, so the case is added only when there are
    // bytes to test with.
    if (!webp.empty()) cases.push_back({"webp", "logo.webp", webp, "logo.webp", true});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c is a reference into the vector, so subtracting data() gives its index: work-0, work-1
        // and so on. With c as a copy the subtraction would be meaningless. A folder per case
        // keeps the emptiness check valid, since several cases write logo.png.
        const fs::path work = dir.root() / ("work-" + std::to_string(&c - cases.data()));
        fs::create_directories(work);
        write_file(src / c.file, c.bytes);
        const auto name = pdf::write_logo_asset(src / c.file, work);
        // Compares two optionals: both empty are equal, and an empty one never equals a name.
        EXPECT_EQ(name, c.written);
        if (!name) {
            EXPECT_TRUE(fs::is_empty(work));
            continue;
        }
        const std::string out = read_file(work / *name);
        if (c.same_bytes) EXPECT_EQ(out, c.bytes);
        else EXPECT_EQ(out.substr(0, 4), "\x89PNG");
    }
    // The MNG is refused before its decoder can ask for its frame's memory.
    write_file(src / "tall.mng", test::kTallFrameMng);
    // The lambda returns true when no logo is written, so success of the bounded run means
    // refusal.
    const auto run = test::run_bounded(
        [&] { return !pdf::write_logo_asset(src / "tall.mng", dir.root() / "work-mng"); }, 60);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.work_ok);
    // The growth is counted in KiB, so the limit is 65,536 KiB, or 64 MiB.
    EXPECT_LT(run.peak_growth_kib, 64 * 1024) << run.peak_growth_kib;
    // Not a regular file, missing, or 10 MB and more: no logo.
    EXPECT_FALSE(pdf::write_logo_asset(src, dir.root()));
    EXPECT_FALSE(pdf::write_logo_asset(src / "missing.png", dir.root()));
    // A valid PNG followed by 10 << 20 = 10,485,760 zero bytes. Its start is a proper picture, so
    // the content type gives no reason to refuse it and the size is what counts.
    write_file(src / "huge.png", png + std::string(10u << 20, '\0'));
    EXPECT_FALSE(pdf::write_logo_asset(src / "huge.png", dir.root()));
}

TEST(PdfPipeline, BankBlock) {
    test::TempDataDir dir;
    test::pdf_samples::RecordingBankServices recorder;
    auto settings = test::pdf_samples::company();

    // The two flags are easy to swap. The first says whether the amount goes into the transfer,
    // the second whether a QR picture is wanted at all.
    auto bank = pdf::write_bank_qr_asset(settings, dir.root(), true, 1'500'000, "TT CONG NO 0301234567", true,
                                         recorder.services());
    EXPECT_EQ(bank.bank_name, "Vietcombank - Ngân hàng TMCP Ngoại thương Việt Nam");
    EXPECT_EQ(bank.account_no, "0123456789");
    EXPECT_EQ(bank.account_holder, "CONG TY ANH DUONG");
    EXPECT_EQ(bank.note, "CN Sài Gòn");
    // The summary carries the short bank name, while bank_name holds the long one with the full
    // title.
    EXPECT_EQ(bank.summary, "Vietcombank - 0123456789 (CONG TY ANH DUONG) — CN Sài Gòn");
    EXPECT_EQ(bank.qr_file, "bank_qr.png");
    EXPECT_EQ(bank.qr_amount_fmt, "1.500.000");
    EXPECT_EQ(bank.transfer_content, "TT CONG NO 0301234567");
    EXPECT_EQ(read_file(dir.root() / "bank_qr.png").substr(0, 4), "\x89PNG");
    // Checked with ASSERT because the lines below index into the list.
    ASSERT_EQ(recorder.calls->size(), 1u);
    EXPECT_TRUE(recorder.calls->at(0).with_amount);
    EXPECT_EQ(recorder.calls->at(0).module_size, 5);

    // A bin outside the bank table: no bank name, the account still printed;
    // no amount given: no amount text.
    settings.bank_bin = "999999";
    // Removes the picture of the first call so that it cannot be mistaken for a result of the next
    // one.
    fs::remove(dir.root() / "bank_qr.png");
    bank = pdf::write_bank_qr_asset(settings, dir.root(), false, 0, "x", true, recorder.services());
    EXPECT_EQ(bank.bank_name, "");
    EXPECT_EQ(bank.account_no, "0123456789");
    EXPECT_EQ(bank.qr_amount_fmt, "");
    EXPECT_FALSE(recorder.calls->back().with_amount);

    // QR not wanted, or not buildable: qr_file stays empty, no file written.
    fs::remove(dir.root() / "bank_qr.png");
    // Without a QR the amount text is empty too, although 500 was passed with the amount flag set.
    bank = pdf::write_bank_qr_asset(settings, dir.root(), true, 500, "x", false, recorder.services());
    EXPECT_EQ(bank.qr_file, "");
    EXPECT_EQ(bank.qr_amount_fmt, "");
    pdf::BankQrServices broken;
    // The generic lambda accepts whatever arguments the builder is given; the empty optional says
    // that no QR could be made.
    broken.build_transfer_qr = [](auto&&...) { return std::optional<PngBytes>(); };
    bank = pdf::write_bank_qr_asset(settings, dir.root(), true, 500, "x", true, broken);
    EXPECT_EQ(bank.qr_file, "");
    // Unlike the case where no QR is wanted, a failed build keeps the amount text. 500 is below a
    // thousand and so has no dot.
    EXPECT_EQ(bank.qr_amount_fmt, "500");
    // One check covers both calls above, as the file was removed before the first of them.
    EXPECT_FALSE(fs::exists(dir.root() / "bank_qr.png"));
}

// A stand-in typesetter: logs its arguments and working folder, checks that
// the template and the data file are there, then behaves as `mode` says.
class PdfPipelineRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder must exist up front: the work folders go into it, and the tests ask whether
        // it is empty.
        fs::create_directories(temp_root());
        tool_ = data_.root() / "fake-typst";
        // The log has a fixed order that the tests index into: working folder, one line per
        // argument, then the folder listing. The listing is taken before any output is written, so
        // it shows inputs only. The eval line picks the last argument as output path; with nine
        // arguments it reads ${9}. The fail mode emits the invalid byte \377 and leaves a partial
        // PDF as well.
        write_file(tool_,
                   "#!/bin/sh\n"
                   "log=\"$ZAREM_FAKE_TYPST_LOG\"\n"
                   "pwd > \"$log\"\n"
                   "for a in \"$@\"; do echo \"$a\" >> \"$log\"; done\n"
                   "ls >> \"$log\"\n"
                   "eval out=\\${$#}\n"
                   "case \"$ZAREM_FAKE_TYPST_MODE\" in\n"
                   "  fail) printf 'error: lỗi cú pháp \\377 ở dòng 3\\n' >&2; printf '%%PDF-partial' > \"$out\"; exit 1 ;;\n"
                   "  hang) sleep 30 ;;\n"
                   "  silent) exit 0 ;;\n"
                   "  *) printf '%%PDF-1.7 fake' > \"$out\" ;;\n"
                   "esac\n");
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        fs::permissions(tool_, fs::perms(0755));
        ::setenv("ZAREM_FAKE_TYPST_LOG", log_path().c_str(), 1);
        // The path is copied into the lambda, so the function does not depend on the fixture's
        // tool_ member later.
        options_.ensure_tool = [t = tool_.string()]() -> Result<std::string> { return t; };
        options_.temp_root = temp_root();
        // Two folders, to show that the option is repeated for each and that their order is kept.
        // The script never opens them, so they need not exist.
        options_.font_dirs = {"/fonts/a", "/fonts/b"};
    }
    // The environment belongs to the whole process, so a mode left set would change the next test
    // run in it.
    void TearDown() override {
        ::unsetenv("ZAREM_FAKE_TYPST_MODE");
        ::unsetenv("ZAREM_FAKE_TYPST_LOG");
    }
    fs::path temp_root() const { return data_.root() / "tmp"; }
    fs::path log_path() const { return data_.root() / "typst.log"; }
    Status render(const fs::path& out, const pdf::PdfPayloadFn& payload = nullptr) {
        // The first field becomes part of the work folder's name, the second the stem of the
        // template, data and PDF files, and the third appears in the failure texts.
        const pdf::PdfDocumentSpec spec{"pay_pdf", "payment_voucher", "Phiếu thu / Phiếu chi", "#let data = 1\n"};
        auto fn = payload ? payload : [](const fs::path&, const std::string& logo) -> Result<pdf::Json> {
            pdf::Json j = pdf::Json::object();
            j["logo_file"] = logo;
            // The lone 0xFF byte is not valid UTF-8. Tests that succeed with this default payload
            // also show that such text does not stop the data file from being written.
            j["note"] = "bad \xff utf8";
            return j;
        };
        return pdf::render_pdf_document(spec, logo_, out, fn, options_);
    }
    // With no log file the list is empty, so callers must check its size before they index it.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(log_path()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    test::TempDataDir data_;
    fs::path tool_;
    std::string logo_;
    pdf::PdfRenderOptions options_;
};

TEST_F(PdfPipelineRun, CompilesInsideThePrivateFolderAndRemovesIt) {
    // The exports folder does not exist yet, so the pipeline has to create it. The blanks and the
    // semicolon in the name would matter if a shell ever parsed it.
    const fs::path out = data_.root() / "exports" / "phieu thu; rm -rf.pdf";
    // A path of blanks only counts as no logo: the folder listing below shows no logo file.
    logo_ = "  ";
    auto done = render(out);
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_EQ(read_file(out), "%PDF-1.7 fake");
    EXPECT_TRUE(fs::is_empty(temp_root()));

    const auto lines = log_lines();
    // One line for the folder, nine for the arguments and at least one of the listing make 11,
    // which keeps the iterator ranges below inside the vector.
    ASSERT_GE(lines.size(), 11u);
    const fs::path work = lines[0];
    // The script's pwd may print the path with symbolic links resolved, so the expected parent is
    // resolved as well.
    EXPECT_EQ(work.parent_path(), fs::canonical(temp_root()));
    const std::vector<std::string> args(lines.begin() + 1, lines.begin() + 10);
    const std::vector<std::string> expected = {"compile", "--root", work.string(), "--font-path", "/fonts/a",
                                               "--font-path", "/fonts/b", (work / "payment_voucher.typ").string(),
                                               (work / "payment_voucher.pdf").string()};
    EXPECT_EQ(args, expected);
    // While compiling, the folder held the template and the data file.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.end()),
              (std::vector<std::string>{"payment_voucher.typ", "payment_voucher_data.json"}));
}

TEST_F(PdfPipelineRun, RelativeOutputIsUnderTheWorkingFolder) {
    const fs::path old = fs::current_path();
    fs::current_path(data_.root());
    auto done = render("out/relative.pdf");
    // Restored before the assertion, because a failing ASSERT leaves the test at once and the
    // current folder is shared by the whole process.
    fs::current_path(old);
    ASSERT_TRUE(done) << done.error().full_text();
    EXPECT_TRUE(fs::exists(data_.root() / "out" / "relative.pdf"));
}

TEST_F(PdfPipelineRun, FailedCompileKeepsTheEarlierPdfAndRemovesTheFolder) {
    const fs::path out = data_.root() / "voucher.pdf";
    write_file(out, "%PDF earlier");
    ::setenv("ZAREM_FAKE_TYPST_MODE", "fail", 1);
    auto done = render(out);
    ASSERT_FALSE(done);
    // The script's \377 byte comes back as EF BF BD, the UTF-8 form of the replacement character
    // U+FFFD, and the trailing line break is gone.
    EXPECT_EQ(done.error().message, "Typst biên dịch PDF Phiếu thu / Phiếu chi thất bại: error: lỗi cú pháp \xEF\xBF\xBD ở dòng 3");
    // The script did write a partial PDF before it exited with 1; none of it may reach the target.
    EXPECT_EQ(read_file(out), "%PDF earlier");
    EXPECT_TRUE(fs::is_empty(temp_root()));
}

TEST_F(PdfPipelineRun, OtherFailures) {
    const fs::path out = data_.root() / "voucher.pdf";

    ::setenv("ZAREM_FAKE_TYPST_MODE", "silent", 1);
    // The script exits with 0 but writes nothing, so a good exit status alone does not count as
    // success.
    auto silent = render(out);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message, "Typst biên dịch PDF Phiếu thu / Phiếu chi thất bại: không có tệp PDF được tạo");

    ::setenv("ZAREM_FAKE_TYPST_MODE", "hang", 1);
    options_.compile_timeout = 300ms;
    auto hung = render(out);
    ASSERT_FALSE(hung);
    // The text gives whole seconds: 300 ms is cut down to 0. The script would sleep for 30
    // seconds, so the limit is what ends it.
    EXPECT_EQ(hung.error().message, "Typst biên dịch PDF Phiếu thu / Phiếu chi quá 0 giây nên đã bị dừng.");
    EXPECT_TRUE(fs::is_empty(temp_root()));

    // The tool's own error, and the payload's, come back unchanged.
    options_.ensure_tool = []() -> Result<std::string> { return fail("Không tìm thấy Typst", "why"); };
    auto no_tool = render(out);
    ASSERT_FALSE(no_tool);
    EXPECT_EQ(no_tool.error(), Error("Không tìm thấy Typst", "why"));
    // The working tool is put back so that the next failure can come only from the payload.
    options_.ensure_tool = [t = tool_.string()]() -> Result<std::string> { return t; };
    auto bad_payload = render(out, [](const fs::path&, const std::string&) -> Result<pdf::Json> {
        return fail("payload refused");
    });
    ASSERT_FALSE(bad_payload);
    EXPECT_EQ(bad_payload.error().message, "payload refused");
    EXPECT_TRUE(fs::is_empty(temp_root()));
    // The target was never there to begin with, so this covers the failures so far in this test:
    // none of them may create it.
    EXPECT_FALSE(fs::exists(out));

    // Here the lookup succeeds but the program cannot be started. The message then names the path
    // and not the document title.
    options_.ensure_tool = []() -> Result<std::string> { return std::string("/nonexistent/typst"); };
    auto unstartable = render(out);
    ASSERT_FALSE(unstartable);
    EXPECT_EQ(unstartable.error().message, "Không chạy được /nonexistent/typst");
    EXPECT_TRUE(fs::is_empty(temp_root()));
}

TEST_F(PdfPipelineRun, LogoIsCopiedAndNamedInThePayload) {
    const fs::path logo = data_.root() / "logo.PNG";
    write_file(logo, image_bytes("PNG"));
    // The surrounding blanks must be trimmed, as no file exists under the padded path.
    logo_ = " " + logo.string() + " ";
    std::string seen;
    auto done = render(data_.root() / "x.pdf", [&](const fs::path& work, const std::string& name) -> Result<pdf::Json> {
        seen = name;
        // The logo must be in the work folder before the payload is built, because the payload
        // refers to it by name.
        EXPECT_TRUE(fs::exists(work / name));
        return pdf::Json::object();
    });
    ASSERT_TRUE(done) << done.error().full_text();
    // The upper-case .PNG extension of the source does not carry over to the copy.
    EXPECT_EQ(seen, "logo.png");
}

}  // namespace
}  // namespace zarem
