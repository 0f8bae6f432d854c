// The data file of the delivery-note handover PDF: golden JSON for one small
// note, the stand-in customer name, and the writer's failures with a
// stand-in typesetter (the real compiles are in pdf_stock_documents_render_test).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/pdf/pdf_delivery_note.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::stock_samples;

// Checks the delivery note from its source records to the typesetter run. Sample sources become a
// document, the document becomes a payload, and the payload is compared as JSON or field by field.
// The fixture tests then call the PDF writer with shell scripts playing the typesetter, so they
// cover its error text, output path and temp folder clean-up without a real compile.
TEST(PdfDeliveryNote, GoldenPayload) {
    const auto doc = build_delivery_note_document(delivery_note_sources());
    // The dump is compared as one string, so key order, indentation and number format all count.
    // The delivered total is 4 + 1.25, shown with a decimal comma as 5,25. The first line's
    // remaining 3 is not 10 - 4, so remaining cannot be derived from the two figures printed
    // beside it.
    EXPECT_EQ(pdf::dump_payload(pdf::to_json(pdf::build_delivery_note_payload(doc, "logo.png"))), R"J({
  "dn_code": "DN-20250307-003",
  "so_code": "SO-20250301-007",
  "customer_po_no": "PO-KH-01",
  "delivery_date": "07/03/2025",
  "sign_date_text": "Ngày 07 tháng 03 năm 2025",
  "is_pending_dispatch": true,
  "is_cancelled": false,
  "void_reason": "",
  "accent_color": "#1d4ed8",
  "font_family": "Segoe UI",
  "logo_file": "logo.png",
  "company": {
    "name": "Công ty TNHH Thiết bị Ánh Dương",
    "tax_code": "0312345678",
    "address": "12 Nguyễn Huệ, Phường Bến Nghé, Quận 1, TP. Hồ Chí Minh",
    "phone": "028 3822 1234",
    "fax": "",
    "email": "ketoan@anhduong.vn",
    "bank_account": "CN Sài Gòn"
  },
  "customer": {
    "name": "Nhà máy Bình Minh",
    "company_name": "Công ty CP Bình Minh",
    "tax_code": "0301112223",
    "phone": "0903 111 222",
    "address": "Lô C2, KCN Tân Bình, TP. Hồ Chí Minh"
  },
  "receiver_name": "Lê Văn Nhận",
  "items": [
    {
      "sku": "BOM-01",
      "item_name": "Máy bơm 2.5 HP",
      "unit": "Cái",
      "ordered_qty_fmt": "10",
      "delivered_qty_fmt": "4",
      "remaining_qty_fmt": "3",
      "note_display": "SN-01, SN-02",
      "serials_display": "SN-01, SN-02"
    },
    {
      "sku": "",
      "item_name": "Ống nhựa PVC D90",
      "unit": "Cái",
      "ordered_qty_fmt": "3,5",
      "delivered_qty_fmt": "1,25",
      "remaining_qty_fmt": "2,25",
      "note_display": "—",
      "serials_display": ""
    }
  ],
  "total_lines": 2,
  "total_delivered_qty_fmt": "5,25",
  "note": "Giao cổng số 2"
})J");
}

TEST(PdfDeliveryNote, FlagsCustomerNameAndEmptyNote) {
    struct Case {
        const char* name;
        std::string status;
        bool has_record;
        std::string record_name, note_name, order_name;
        bool pending, cancelled;
        std::string shown;
    };
    // The name is the first non-blank one of customer record, note and order, with its outer
    // blanks removed, and the walk-in wording when all are blank. The statuses vary too: case and
    // outer blanks are ignored, and delivered or invoiced sets neither flag.
    const Case cases[] = {
        {"record name first", "delivered", true, " Anh Tuấn ", "Khác", "Khác nữa", false, false, "Anh Tuấn"},
        {"blank record name: the note's", " CANCELLED ", true, "  ", " Bình Minh ", "Đơn", false, true, "Bình Minh"},
        {"no record: the note's", "pending_dispatch", false, "", " Bình Minh ", "Đơn", true, false, "Bình Minh"},
        {"then the order's", "Pending_Dispatch", false, "", " ", " Đơn hàng KH ", true, false, "Đơn hàng KH"},
        {"nobody: the walk-in customer", "invoiced", false, "", "", "", false, false, "Khách lẻ"},
    };
    for (const auto& c : cases) {
        // Fresh sources for each case, since resetting the customer record would otherwise carry
        // over into the next one.
        auto s = delivery_note_sources();
        s.note.note.status = c.status;
        s.note.note.customer_name = c.note_name;
        s.order.order.customer_name = c.order_name;
        if (c.has_record)
            s.order.customer->name = c.record_name;
        else
            s.order.customer.reset();
        const auto p = pdf::build_delivery_note_payload(build_delivery_note_document(s), "");
        EXPECT_EQ(p.customer.name, c.shown) << c.name;
        EXPECT_EQ(p.is_pending_dispatch, c.pending) << c.name;
        EXPECT_EQ(p.is_cancelled, c.cancelled) << c.name;
        // The fallback supplies a name and nothing else: without a record the company name stays
        // empty.
        if (!c.has_record) {
            EXPECT_EQ(p.customer.company_name, "") << c.name;
        }
    }

    auto s = delivery_note_sources();
    s.note.items.clear();
    // An unreadable date gives the dotted line to be filled in by hand, not an error.
    s.note.note.delivery_date = "không rõ";
    // Not a colour value, so the payload falls back to #0f172a. The font name below is kept and
    // merely trimmed.
    s.settings.export_accent_color = "xanh";
    s.settings.export_font_family = " Times New Roman ";
    const auto p = pdf::build_delivery_note_payload(build_delivery_note_document(s), "");
    EXPECT_EQ(p.total_lines, 0);
    EXPECT_EQ(p.total_delivered_qty_fmt, "0");
    EXPECT_TRUE(p.items.empty());
    EXPECT_EQ(p.sign_date_text, "Ngày ..... tháng ..... năm .........");
    EXPECT_EQ(p.accent_color, "#0f172a");
    EXPECT_EQ(p.font_family, "Times New Roman");
}

// A stand-in typesetter that fails like a template error would.
class PdfDeliveryNoteRun : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = data_.root() / "failing-typst";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is run.
        std::ofstream(tool_) << "#!/bin/sh\nprintf 'error: unknown variable: x\\n' >&2\nexit 1\n";
        // The script needs the execute bit to be started as a program.
        fs::permissions(tool_, fs::perms(0755));
        fs::create_directories(data_.root() / "tmp");
        // Replaces the tool lookup with the script's path, captured by value, so the tests do not
        // depend on an installed typst.
        options_.ensure_tool = [t = tool_.string()]() -> Result<std::string> { return t; };
        options_.temp_root = data_.root() / "tmp";
    }
    test::TempDataDir data_;
    fs::path tool_;
    pdf::PdfRenderOptions options_;
};

TEST_F(PdfDeliveryNoteRun, FailedCompileNamesTheDocumentAndLeavesNothing) {
    const fs::path out = data_.root() / "PXK.pdf";
    // An earlier PDF at the output path shows whether a failed compile touches it; its first line
    // must still be there at the end.
    std::ofstream(out) << "%PDF earlier";
    auto done = pdf::write_delivery_note_pdf(build_delivery_note_document(delivery_note_sources()), out, options_);
    ASSERT_FALSE(done);
    // The message joins the document's name with what the script wrote to stderr, less the
    // trailing newline.
    EXPECT_EQ(done.error().message, "Typst biên dịch PDF Phiếu xuất kho thất bại: error: unknown variable: x");
    EXPECT_TRUE(fs::is_empty(data_.root() / "tmp"));
    std::ifstream in(out);
    std::string earlier;
    std::getline(in, earlier);
    EXPECT_EQ(earlier, "%PDF earlier");
}

TEST_F(PdfDeliveryNoteRun, RelativeOutputLandsInTheCurrentFolder) {
    const fs::path writer = data_.root() / "writing-typst";
    // The shell turns $# into the argument count and eval then reads that argument, so out is the
    // last one: with five arguments it runs out=${5}. The script thus relies on the output path
    // being passed last. Its printf reduces %% to a single percent sign.
    std::ofstream(writer) << "#!/bin/sh\neval out=\\${$#}\nprintf '%%PDF-1.7' > \"$out\"\n";
    fs::permissions(writer, fs::perms(0755));
    // Takes the place of the failing script set in SetUp.
    options_.ensure_tool = [t = writer.string()]() -> Result<std::string> { return t; };
    const fs::path old = fs::current_path();
    // The current folder belongs to the whole process. It is restored before the first ASSERT,
    // because a failed ASSERT returns at once and would leave later tests running in this folder.
    fs::current_path(data_.root());
    auto done = pdf::write_delivery_note_pdf(build_delivery_note_document(delivery_note_sources()), "ra/PXK.pdf",
                                             options_);
    fs::current_path(old);
    ASSERT_TRUE(done) << done.error().full_text();
    // The test does not create the folder ra, so the writer has to.
    EXPECT_TRUE(fs::exists(data_.root() / "ra" / "PXK.pdf"));
    EXPECT_TRUE(fs::is_empty(data_.root() / "tmp"));
}

TEST_F(PdfDeliveryNoteRun, MissingOrderFailsBeforeTheTypesetter) {
    // No order is inserted here, so looking up id 5 finds nothing.
    auto database = test::open_test_database(data_, "dn.db", StorageMode::Offline);
    auto sources = delivery_note_sources();
    auto done = pdf::write_delivery_note_pdf(database, sources.note, 5, data_.root() / "x.pdf", options_);
    ASSERT_FALSE(done);
    // The message also proves the order of steps: had the failing script been run, the error would
    // be the compile message instead.
    EXPECT_EQ(done.error().message, "Không tìm thấy Đơn hàng gốc (SO #5)");
    EXPECT_FALSE(fs::exists(data_.root() / "x.pdf"));
    EXPECT_TRUE(fs::is_empty(data_.root() / "tmp"));
}

}  // namespace
}  // namespace zarem
