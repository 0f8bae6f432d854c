// The voucher form of a return or warranty ticket (type x closure x copy),
// its amounts and texts, the status labels, the RTV refusals and what the
// preparation reads from a real database.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/export_labels.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "export/rma_voucher_document.h"
#include "export/stock_document_samples.h"
#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;
using namespace test::stock_samples;

// Titles are spelled out here instead of being taken from the code under test, so a changed
// printed title fails the table below.
constexpr const char* kCustomerTitle = "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)";
// This title and the RTV one both belong to the Vendor form; the ticket type decides between them,
// so the form alone doesn't determine the title.
constexpr const char* kVendorTitle = "PHIẾU BẢO HÀNH / ĐỐI TRỪ CÔNG NỢ NCC (RMA)";
constexpr const char* kRtvTitle = "PHIẾU TRẢ HÀNG NHÀ CUNG CẤP (RTV)";

// Each row sets the type, closure outcome, copy and two stored amounts on a sample ticket, builds
// the document and checks what was derived from them. No database or output file is involved.
TEST(RmaVoucherDocument, FormAmountsAndTitles) {
    using F = RmaVoucherForm;
    struct Case {
        const char* type;
        const char* outcome;
        bool vendor_copy;
        // Inputs as stored on the ticket: vendor_ap becomes vendor_ap_credit_amount and credit
        // becomes credit_note_amount.
        std::int64_t vendor_ap, credit;
        F form;
        // vendor_amount is what the supplier owes whatever the form; voucher_amount is what this
        // copy claims, so the two can differ on one ticket.
        std::int64_t vendor_amount, voucher_amount;
        // One title, whichever format prints the ticket.
        const char* title;
    };
    // A positive vendor_ap is the vendor amount. Otherwise the credit note stands in for it, but
    // only for an RTV or a vendor_ap_credit closure, and a negative credit counts as 0. The Vendor
    // form claims that amount, CustomerCredit claims the credit note and ZeroValueWarranty claims
    // 0. For example, hot_swap closed with vendor_ap_credit, 1.200.000 and 2.500.000 claims
    // 1.200.000 on the vendor copy, while a warranty_repair with 0 and 2.500.000 has a vendor
    // amount of 2.500.000 but claims 0 on the customer copy. The unlisted type "khac" is treated
    // as a customer credit.
    const Case cases[] = {
        {"sales_return_good", "", false, 0, 2'500'000, F::CustomerCredit, 0, 2'500'000, kCustomerTitle},
        {"sales_return_good", "", true, 0, -5, F::CustomerCredit, 0, 0, kCustomerTitle},
        {" Sales_Return_Defective ", "", true, 300'000, 2'500'000, F::CustomerCredit, 300'000, 2'500'000,
         kCustomerTitle},
        {"warranty_repair", "", false, 0, 2'500'000, F::ZeroValueWarranty, 0, 0, kCustomerTitle},
        {"warranty_repair", " Vendor_AP_Credit ", false, 0, 2'500'000, F::ZeroValueWarranty, 2'500'000, 0,
         kCustomerTitle},
        {"warranty_repair", "vendor_ap_credit", true, 0, 2'500'000, F::Vendor, 2'500'000, 2'500'000, kVendorTitle},
        {"hot_swap", "vendor_ap_credit", true, 1'200'000, 2'500'000, F::Vendor, 1'200'000, 1'200'000, kVendorTitle},
        {"hot_swap", "vendor_ap_credit", true, 0, -1, F::Vendor, 0, 0, kVendorTitle},
        {"hot_swap", "scrap_writeoff", true, 0, 2'500'000, F::ZeroValueWarranty, 0, 0, kCustomerTitle},
        {"hot_swap", "return_repaired_to_customer", true, 700, 2'500'000, F::ZeroValueWarranty, 700, 0,
         kCustomerTitle},
        {" RTV ", "", true, 0, 2'500'000, F::Vendor, 2'500'000, 2'500'000, kRtvTitle},
        {"rtv", "vendor_replace_to_stock", true, 900'000, 2'500'000, F::Vendor, 900'000, 900'000, kRtvTitle},
        {"khac", "", false, 0, 40'000, F::CustomerCredit, 0, 40'000, kCustomerTitle},
    };
    for (const auto& c : cases) {
        auto s = rma_sources(c.type);
        s.ticket.closure_outcome = c.outcome;
        s.ticket.vendor_ap_credit_amount = c.vendor_ap;
        s.ticket.credit_note_amount = c.credit;
        const auto doc = build_rma_voucher_document(s, c.vendor_copy);
        // Several rows share a type, so the failure text adds the outcome and the copy to tell
        // them apart.
        const std::string name = std::string(c.type) + " / " + c.outcome + (c.vendor_copy ? " / vendor" : " / customer");
        EXPECT_EQ(doc.form, c.form) << name;
        EXPECT_EQ(doc.vendor_amount, c.vendor_amount) << name;
        EXPECT_EQ(doc.voucher_amount, c.voucher_amount) << name;
        EXPECT_EQ(doc.title, c.title) << name;
        // Signatures and amount captions follow the form, not the requested copy: a hot_swap
        // closed as scrap_writeoff keeps the customer wording even with vendor_copy set.
        const bool vendor = c.form == F::Vendor;
        EXPECT_EQ(doc.left_signature_title, vendor ? "ĐẠI DIỆN NHÀ CUNG CẤP / HÃNG" : "KHÁCH HÀNG / NGƯỜI BÀN GIAO")
            << name;
        EXPECT_EQ(doc.right_signature_title, vendor ? "ĐẠI DIỆN BÊN GIAO TRẢ / KHO" : "BỘ PHẬN TIẾP NHẬN BẢO HÀNH")
            << name;
        // The PDF and the workbook word the same amount differently, so each has its own column
        // and summary text to check.
        EXPECT_EQ(doc.pdf_credit_column, vendor ? "Giá trị yêu cầu NCC hoàn / đối trừ AP" : "Giá trị giảm trừ (CN)")
            << name;
        EXPECT_EQ(doc.xlsx_credit_column, vendor ? "Giá trị đối trừ AP NCC (VNĐ)" : "Giá trị giảm trừ (VNĐ)") << name;
        EXPECT_EQ(doc.pdf_credit_summary,
                  vendor ? "GIÁ TRỊ YÊU CẦU NCC HOÀN / ĐỐI TRỪ AP:" : "GIÁ TRỊ GIẢM TRỪ (CN):")
            << name;
        EXPECT_EQ(doc.xlsx_credit_summary,
                  vendor ? "TỔNG GIÁ TRỊ ĐỐI TRỪ CÔNG NỢ NCC (AP):" : "TỔNG GIÁ TRỊ GIẢM TRỪ (CREDIT NOTE):")
            << name;
    }
}

TEST(RmaVoucherDocument, CancelledIsReadTrimmedIgnoringCase) {
    // The temporary vector is the loop's range, so it lives until the loop ends and the references
    // into it stay valid.
    for (const auto& [status, cancelled] : std::vector<std::pair<std::string, bool>>{
             {"cancelled", true}, {" CANCELLED ", true}, {"closed", false}, {"", false}}) {
        auto s = rma_sources("sales_return_good");
        s.ticket.status = status;
        EXPECT_EQ(build_rma_voucher_document(s, false).is_cancelled, cancelled) << status;
    }
}

TEST(RmaVoucherDocument, TypeTexts) {
    struct Case {
        const char* type;
        const char* label;
        const char* subtitle;
    };
    // Codes match after trimming and ignoring case, but only as a whole: "warranty" isn't taken
    // for warranty_repair and gets the general texts, as any unlisted type should.
    const Case cases[] = {
        {"sales_return_good", "Trả hàng thương mại — Hàng nguyên vẹn",
         "Trả hàng thương mại — Hàng nguyên vẹn (Nhập lại tồn kho & Ghi nhận Credit Note)"},
        {"sales_return_defective", "Trả hàng thương mại — Hàng lỗi",
         "Trả hàng thương mại — Hàng lỗi (Cách ly kiểm tra & Ghi nhận Credit Note)"},
        {" WARRANTY_REPAIR ", "Bảo hành sửa chữa (0 đ)",
         "Tiếp nhận bảo hành sửa chữa thiết bị (0 đ — Không phát sinh HĐĐT)"},
        {"hot_swap", "Đổi nóng bảo hành (0 đ)", "Đổi nóng thiết bị bảo hành (0 đ — Không phát sinh HĐĐT)"},
        {"rtv", "Trả hàng Nhà cung cấp (RTV)", "Xuất trả hàng lỗi / bảo hành Nhà cung cấp (RTV)"},
        {"warranty", "Nghiệp vụ RMA / Bảo hành", "Biên bản tiếp nhận bảo hành / Đổi trả hàng hóa"},
    };
    for (const auto& c : cases) {
        const auto t = rma_voucher_type_texts(c.type);
        EXPECT_EQ(t.label, c.label) << c.type;
        EXPECT_EQ(t.subtitle, c.subtitle) << c.type;
        // Every type, the fallback included, must supply some note; the exact wording is pinned
        // only for hot_swap below.
        EXPECT_FALSE(t.policy_note.empty()) << c.type;
    }
    EXPECT_EQ(rma_voucher_type_texts("hot_swap").policy_note,
              "Chứng từ đổi nóng bảo hành 0 đ — Thu hồi máy lỗi cách ly, xuất thiết bị đổi nóng không phát sinh "
              "HĐĐT.");
}

// The status both formats print: a ticket just taken in reads "Đã tiếp
// nhận" in the PDF and in the workbook alike.
TEST(RmaVoucherDocument, StatusLabels) {
    struct Case {
        const char* code;
        const char* label;
    };
    // An empty status reads as just received, while a non-empty code outside the known ones, such
    // as " Waiting_Parts ", reads "Đang xử lý". The two defaults must stay separate.
    const Case cases[] = {
        {"open", "Đã tiếp nhận"},
        {"pending", "Đã tiếp nhận"},
        {" Received ", "Đã tiếp nhận"},
        {"", "Đã tiếp nhận"},
        {"processing", "Đang kiểm tra / Sửa chữa"},
        {"repairing", "Đang kiểm tra / Sửa chữa"},
        {"inspecting", "Đang kiểm tra / Sửa chữa"},
        {"sent_vendor", "Đã gửi NCC/Hãng"},
        {"completed", "Đã hoàn tất"},
        {"closed", "Đã hoàn tất"},
        {"resolved", "Đã hoàn tất"},
        {"CANCELLED", "Đã hủy"},
        {" Waiting_Parts ", "Đang xử lý"},
    };
    for (const auto& c : cases) {
        auto s = rma_sources("sales_return_good");
        s.ticket.status = c.code;
        // The label is checked both as the PDF payload carries it and as the shared helper returns
        // it, so the payload can't drift to wording of its own.
        EXPECT_EQ(pdf::build_rma_voucher_payload(build_rma_voucher_document(s, false), "").status_label, c.label)
            << c.code;
        EXPECT_EQ(rma_status_label(c.code), c.label) << c.code;
    }
}

// Only an RTV depends on the vendor copy; a warranty or sales return passes without it. The
// refusal text differs between PDF and workbook, and the type is matched trimmed and ignoring case
// here too.
TEST(RmaVoucherDocument, RtvNeedsTheVendorCopy) {
    struct Case {
        const char* type;
        bool as_pdf, vendor_copy;
        // Null means the copy is allowed.
        const char* refusal;
    };
    const Case cases[] = {
        {"rtv", true, false,
         "Không có quyền xuất Phiếu trả hàng NCC (RTV) khi chế độ bảo mật ẩn thông tin nhà cung cấp đang bật."},
        {" RTV ", false, false, "Không có quyền xuất phiếu Trả hàng Nhà cung cấp (RTV)"},
        {"rtv", true, true, nullptr},
        {"rtv", false, true, nullptr},
        {"warranty_repair", true, false, nullptr},
        {"sales_return_good", false, false, nullptr},
    };
    for (const auto& c : cases) {
        auto s = rma_sources(c.type);
        const auto checked = check_rma_voucher_copy(s.ticket, c.as_pdf, c.vendor_copy);
        EXPECT_EQ(checked.has_value(), c.refusal == nullptr) << c.type;
        // The error may be read only when the check failed; a wrong outcome has already been
        // reported by the line above.
        if (c.refusal && !checked) {
            EXPECT_EQ(checked.error().message, c.refusal) << c.type;
        }
    }
}

// Gives each test its own database file holding customers 9 and 10 and ticket 7 with two item
// rows.
class RmaVoucherDocumentDb : public ::testing::Test {
protected:
    void SetUp() override {
        database_ = test::open_test_database(dir_, "rma.db", StorageMode::Offline);
        // The guard is released when SetUp returns, so the test bodies don't start with the
        // database still locked by the fixture.
        auto g = db::lock_database(database_);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // half-filled database.
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec(
            "INSERT INTO customers (id, name, company_name, phone) VALUES (9, 'Nhà máy Bình Minh', 'BM', '0903'),"
            "(10, 'Khác', '', '');"
            "INSERT INTO rma_tickets (id, rma_code, ticket_type, status) VALUES (7, 'RMA-7', 'rtv', 'received');"
            "INSERT INTO rma_ticket_items (rma_id, sku, item_name, qty, condition, unit_refund_price, serial_text) "
            "VALUES (7, 'A', 'Van', 2, 'defective', 150000, 'S1'), (7, 'B', 'Bơm', 1, 'good', 0, '');"));
    }
    // Declared before database_ so that it is destroyed after it: the fixture's handle goes before
    // the directory object that rma.db was opened in.
    test::TempDataDir dir_;
    db::SharedDatabase database_;
};

TEST_F(RmaVoucherDocumentDb, ReadsTheCustomerAndTheItemRows) {
    // The sample ticket has to carry id 7 and customer 9 to match the rows inserted by SetUp;
    // changing either side breaks the expectations below.
    auto s = load_rma_voucher_sources(database_, rma_ticket("rtv"));
    ASSERT_TRUE(s.customer.has_value());
    EXPECT_EQ(s.customer->company_name, "BM");
    ASSERT_EQ(s.items.size(), 2u);
    // Items are expected in the order they were inserted, A before B.
    EXPECT_EQ(s.items[0].sku, "A");
    EXPECT_EQ(s.items[0].unit_refund_price, 150000);
    EXPECT_EQ(s.items[1].condition, "good");

    // Neither id exists in the tables. A missing customer gives an empty optional and a ticket
    // without rows gives an empty list, not a failure.
    auto unknown = rma_ticket("rtv");
    unknown.customer_id = 99;
    unknown.id = 8;
    s = load_rma_voucher_sources(database_, unknown);
    EXPECT_FALSE(s.customer.has_value());
    EXPECT_TRUE(s.items.empty());

    // A ticket with no customer id at all must end the same way as one whose customer can't be
    // found.
    unknown.customer_id.reset();
    EXPECT_FALSE(load_rma_voucher_sources(database_, unknown).customer.has_value());
}

TEST_F(RmaVoucherDocumentDb, RtvRefusedBeforeAnythingIsWritten) {
    for (const bool as_pdf : {true, false}) {
        const fs::path out = dir_.root() / (as_pdf ? "rtv.pdf" : "rtv.xlsx");
        // The last argument denies the vendor copy, so both formats must refuse the RTV ticket.
        const auto done = write_rma_voucher(database_, rma_ticket("rtv"), out, as_pdf, false);
        ASSERT_FALSE(done);
        // Shows that the writer passes on the refusal belonging to the requested format.
        EXPECT_EQ(done.error().message, as_pdf ? kRmaVoucherPdfRtvRefusal : kRmaVoucherXlsxRtvRefusal);
        // The refusal has to come before the output is created, otherwise an empty or partial
        // voucher would be left at the path.
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace zarem
