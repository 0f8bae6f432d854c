/*
 * Runs table-driven checks on the procurement helpers, then drives run_procurement_action through
 * a session stored in a temporary data directory. The tables cover text comparison, decimal input,
 * supplier names, the cloud push decision, action labels and role permissions. The frame tests
 * first save a CloudSession, because run_procurement_action takes only the action, the role and
 * the work, and finds the session itself. They then watch three effects: whether the work ran,
 * which Actor it was handed, and whether the counter of auto-sync requests moved. A role refusal
 * comes before the sign-in check, and a sync is requested only once the work has succeeded.
 */
#include "ui/procurement/logic/procurement_helpers.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "cloud/auto_sync.h"
#include "cloud/session.h"
#include "support/test_support.h"

namespace zarem::ui::procurement {
namespace {

// The comparison is textual, which orders dates correctly only in year-month-day form. A blank
// first text is never before anything, although plain string order would put "" ahead of
// "2026-01-06". Equal texts are not before each other either.
TEST(ProcurementHelpers, TrimmedTextBefore) {
    struct Case {
        const char* text;
        const char* other;
        bool expected;
    };
    const Case cases[] = {
        {"  2026-01-05  ", "2026-01-06", true},
        {"2026-01-06", "2026-01-06", false},
        {"2026-01-07", "2026-01-06", false},
        {"", "2026-01-06", false},
        {"   ", "2026-01-06", false},
        // Only the first text is trimmed: a blank before the other sorts first.
        {"2026-01-05", " 2026-01-06", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimmed_text_before(c.text, c.other), c.expected) << '"' << c.text << "\" vs \"" << c.other << '"';
}

// Blank input counts as 0 rather than as an error. A negative value as small as -0.000000001 is
// taken as rounding noise and becomes 0, while -0.01 is refused. A comma works as the decimal
// mark, so "2,5" reads as 2.5.
TEST(ProcurementHelpers, NonNegativeDecimalInput) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"", 0.0},
        {"   ", 0.0},
        {"-0.0000000001", 0.0},
        {"-0.000000001", 0.0},
        {"-0.01", std::nullopt},
        {"-5", std::nullopt},
        {"a", std::nullopt},
        {"2,5", 2.5},
        {" 12 ", 12.0},
        {"0", 0.0},
    };
    for (const Case& c : cases) {
        const auto got = parse_non_negative_decimal_input(c.text);
        // This has to stop the test on a mismatch, because *c.expected below may only be read when
        // both sides hold a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << '"' << c.text << '"';
            // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so the sign bit is checked
            // separately. Without this line a tiny negative input could come back as -0.0
            // unnoticed.
            EXPECT_FALSE(std::signbit(*got)) << '"' << c.text << "\" gave a negative zero";
        }
    }
}

// The company name wins when it holds more than blanks, otherwise the contact name is used, and
// the chosen one is trimmed. Two empty fields give an empty string, not a placeholder.
TEST(ProcurementHelpers, SupplierDisplayName) {
    struct Case {
        const char* company;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"   ", "  ABC  ", "ABC"},
        {" Công ty Ánh Dương ", "Anh Ba", "Công ty Ánh Dương"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        Supplier s;
        s.company_name = c.company;
        s.name = c.name;
        EXPECT_EQ(supplier_display_name(s), c.expected) << c.company << '|' << c.name;
    }
}

// Builds the session for both the push cases and the frame tests. With signed_in false the user
// id, token and email keep their defaults, and that is what the code under test sees as not signed
// in.
cloud::CloudSession session_of(std::optional<StorageMode> mode, bool signed_in) {
    cloud::CloudSession s;
    s.storage_mode = mode;
    if (signed_in) {
        s.user_id = "u-1";
        s.access_token = "tok";
        s.user_email = "mua@congty.vn";
    }
    return s;
}

// The push needs four things together: online mode, a signed-in session, the caller's flag and an
// id above 0. The first row meets all four, and each later row breaks exactly one of them, with 0
// and -3 both covering the id.
TEST(ProcurementHelpers, CloudPushRefOnlyOnlineSignedInFlaggedAndWithAnId) {
    struct Case {
        std::optional<StorageMode> mode;
        bool signed_in;
        bool flag;
        std::int64_t id;
        bool push;
    };
    const Case cases[] = {
        {StorageMode::Online, true, true, 7, true},   {StorageMode::Online, false, true, 7, false},
        {StorageMode::Offline, true, true, 7, false}, {StorageMode::Online, true, false, 7, false},
        {StorageMode::Online, true, true, 0, false},  {StorageMode::Online, true, true, -3, false},
    };
    for (const Case& c : cases) {
        const auto [push, id] = cloud_push_ref_if_online(session_of(c.mode, c.signed_in), c.flag, c.id);
        EXPECT_EQ(push, c.push) << c.signed_in << c.flag << ' ' << c.id;
        // The id comes back unchanged even when there is no push, so -3 stays -3. Callers have to
        // look at the push flag and not at the id.
        EXPECT_EQ(id, c.id);
    }
}

// The list is in enum order, since entry i is compared with the action whose numeric value is i. A
// new or moved action needs its label at the same position here.
TEST(ProcurementHelpers, EveryActionHasItsOwnLabel) {
    const std::vector<std::string> expected = {
        "lưu nhà cung cấp",           "cập nhật tài chính & VietQR NCC", "xóa nhà cung cấp",
        "tạo Đơn mua hàng (PO)",      "duyệt ngoại lệ đặt hàng",          "tách PO nháp theo NCC ưu tiên",
        "xác nhận Đơn mua hàng (PO)", "cập nhật thông tin PO",            "cập nhật dòng hàng PO",
        "đóng/hủy Đơn mua hàng (PO)", "tạo PO nhập tồn kho",              "nhập kho theo PO (GRN)",
        "lưu HĐ đầu vào & chi trả AP", "trả giá 2 lớp",                   "trả giá hàng loạt",
    };
    // Checked with ASSERT because the loop indexes expected up to kProcurementActionCount and
    // would read past the end if the list were shorter.
    ASSERT_EQ(expected.size(), kProcurementActionCount);
    for (std::size_t i = 0; i < kProcurementActionCount; ++i)
        EXPECT_EQ(procurement_action_label(static_cast<ProcurementAction>(i)), expected[i]) << i;
}

// Each row names the roles that may run the action, and the loop tries five roles against it. A
// permission granted too widely therefore fails just as one that is lacking does. Admin and
// Manager are in every row.
TEST(ProcurementHelpers, WhichRoleMayRunWhichAction) {
    using A = ProcurementAction;
    struct Case {
        A action;
        std::set<UserRole> allowed;
    };
    const std::set<UserRole> managers = {UserRole::Admin, UserRole::Manager};
    // Copies the manager set before adding roles, so one row's extra roles cannot leak into the
    // next.
    auto with = [&](std::initializer_list<UserRole> more) {
        std::set<UserRole> s = managers;
        s.insert(more);
        return s;
    };
    const Case cases[] = {
        {A::SaveSupplier, with({UserRole::Purchasing})},
        {A::SupplierFinance, with({UserRole::Purchasing, UserRole::Accountant})},
        {A::DeleteSupplier, managers},
        {A::CreatePurchaseOrder, with({UserRole::Purchasing})},
        {A::PurchaseException, managers},
        {A::ConfirmPurchaseOrder, with({UserRole::Purchasing})},
        {A::PurchaseOrderHeader, with({UserRole::Purchasing})},
        {A::GoodsReceipt, with({UserRole::Purchasing})},
        {A::VendorInvoiceApPayment, with({UserRole::Accountant})},
        {A::SourcingResponse, with({UserRole::Purchasing})},
        {A::BatchSourcingResponse, with({UserRole::Purchasing})},
    };
    for (const Case& c : cases)
        for (UserRole r : {UserRole::Admin, UserRole::Manager, UserRole::Sales, UserRole::Purchasing,
                           UserRole::Accountant})
            EXPECT_EQ(procurement_action_allowed(c.action, procurement_permissions_for_role(r)), c.allowed.contains(r))
                << static_cast<int>(c.action) << " role " << static_cast<int>(r);
}

// Gives each test its own data directory, so the session saved by one test is not the one read by
// another.
class ProcurementActionFrame : public ::testing::Test {
protected:
    void save(std::optional<StorageMode> mode, bool signed_in) {
        // An ASSERT inside a helper only leaves the helper. If saving failed, the test body would
        // carry on, already marked as failed.
        ASSERT_TRUE(cloud::save_cloud_session(session_of(mode, signed_in)));
    }
    test::TempDataDir dir;
};

TEST_F(ProcurementActionFrame, RefusesTheRoleFirstThenOnlineWithoutSignInNamingTheAction) {
    // One session serves both refusals: it is online without sign-in, so the sign-in guard would
    // also stop the accountant. Getting the permission message for him proves that the role is
    // checked first.
    save(StorageMode::Online, false);
    int ran = 0;
    std::function<Result<int>(const ProcurementActionContext&)> work = [&](const ProcurementActionContext&) -> Result<int> {
        ++ran;
        return 1;
    };
    // The counter is compared with its earlier value instead of 0, so requests made before this
    // point do not matter.
    const auto before = cloud::cloud_auto_sync_request_count();
    auto refused = run_procurement_action<int>(ProcurementAction::GoodsReceipt, UserRole::Accountant, work);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kProcurementActionNotAllowedMessage);

    // The purchasing role passes the permission check and reaches the sign-in guard, whose message
    // ends with the label of the action from the label table.
    auto guarded = run_procurement_action<int>(ProcurementAction::GoodsReceipt, UserRole::Purchasing, work);
    ASSERT_FALSE(guarded);
    EXPECT_EQ(guarded.error().message,
              "Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển sang "
              "Chế độ Offline trước khi nhập kho theo PO (GRN).");
    // Covers both calls above: neither refusal may have started the work.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before);
}

TEST_F(ProcurementActionFrame, HandsTheSessionsActorAndRequestsASyncOnlyAfterSuccess) {
    save(StorageMode::Online, true);
    Actor seen;
    std::function<Result<int>(const ProcurementActionContext&)> ok = [&](const ProcurementActionContext& ctx) -> Result<int> {
        seen = ctx.actor;
        return 5;
    };
    std::function<Result<int>(const ProcurementActionContext&)> broken = [](const ProcurementActionContext&) -> Result<int> {
        return fail("Không thể xác nhận PO-1: hỏng");
    };
    const auto before = cloud::cloud_auto_sync_request_count();
    // The failing run comes first and must leave the counter alone, which lets the successful run
    // below be measured against the same starting value.
    auto failed = run_procurement_action<int>(ProcurementAction::ConfirmPurchaseOrder, UserRole::Purchasing, broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before);

    auto done = run_procurement_action<int>(ProcurementAction::ConfirmPurchaseOrder, UserRole::Purchasing, ok);
    ASSERT_TRUE(done);
    EXPECT_EQ(*done, 5);
    EXPECT_EQ(cloud::cloud_auto_sync_request_count(), before + 1);
    EXPECT_EQ(seen.role, UserRole::Purchasing);
    EXPECT_EQ(seen.user_id, "u-1");
    EXPECT_EQ(seen.email, "mua@congty.vn");
    // This session carries no separate display name, so the actor's name falls back to the email.
    EXPECT_EQ(seen.name, "mua@congty.vn");
}

// Offline mode needs no sign-in. The actor then has neither user id nor email, and the role's
// label stands in for the name so that records still show who acted.
TEST_F(ProcurementActionFrame, OfflineTheActorIsTheRolesLabel) {
    save(StorageMode::Offline, false);
    Actor seen;
    std::function<Result<int>(const ProcurementActionContext&)> ok = [&](const ProcurementActionContext& ctx) -> Result<int> {
        seen = ctx.actor;
        return 1;
    };
    ASSERT_TRUE(run_procurement_action<int>(ProcurementAction::VendorInvoiceApPayment, UserRole::Accountant, ok));
    EXPECT_EQ(seen.name, "Kế toán & Công nợ");
    EXPECT_TRUE(seen.user_id.empty());
    EXPECT_TRUE(seen.email.empty());
}

}  // namespace
}  // namespace zarem::ui::procurement
