#include "db/b2b_ops/dispatch_request.h"

#include <cmath>

#include <gtest/gtest.h>

#include "b2b_fixture.h"

namespace zarem::b2b {
namespace {

using test_support::B2bTest;
using test_support::kAccountant;
using test_support::kPurchasing;
using test_support::kSales;
using test_support::LineRow;
using test_support::OrderRow;

class FakeCloud : public DispatchCloud {
public:
    bool signed_in = true;
    Result<std::unordered_map<std::int64_t, std::int64_t>> mapping =
        std::unordered_map<std::int64_t, std::int64_t>{};
    Result<std::optional<nlohmann::json>> reply = std::optional<nlohmann::json>{nlohmann::json()};
    int map_calls = 0;
    int rpc_calls = 0;
    std::int64_t mapped_so_cloud_id = 0;
    RequestPendingDispatchDnRpcPayload last;

    bool has_signed_in_user() const override { return signed_in; }
    Result<std::unordered_map<std::int64_t, std::int64_t>> map_so_items_to_cloud_ids(
        std::int64_t, std::int64_t so_cloud_id) override {
        ++map_calls;
        mapped_so_cloud_id = so_cloud_id;
        return mapping;
    }
    Result<std::optional<nlohmann::json>> call_request_pending_dispatch_dn_rpc(
        const RequestPendingDispatchDnRpcPayload& payload) override {
        ++rpc_calls;
        last = payload;
        return reply;
    }
};

PendingDispatchLine pline(std::int64_t so_item, double qty, std::vector<std::string> serials = {}) {
    return PendingDispatchLine{so_item, qty, std::move(serials)};
}

class DispatchRequestTest : public B2bTest {
protected:
    std::int64_t so = 0, line_a = 0, line_b = 0;
    FakeCloud cloud;

    void SetUp() override {
        const std::int64_t item = add_catalog_item("VB-1", "Van bi", 20, 6, 700);
        OrderRow o;
        o.so_code = "SO-1";
        so = add_order(o);
        LineRow a;
        a.catalog_item_id = item;
        a.sku = "VB-1";
        a.item_name = "Van bi";
        a.ordered_qty = 10;
        a.reserved_qty = 6;
        a.delivered_qty = 4;
        a.estimated_cost_price = 650;
        line_a = add_line(so, a);
        LineRow b;
        b.sku = "";
        b.item_name = "Công lắp đặt";
        b.ordered_qty = 1;
        line_b = add_line(so, b);
    }

    PendingDispatchRequest request(std::vector<PendingDispatchLine> lines) {
        PendingDispatchRequest r;
        r.so_id = so;
        r.delivery_date = "2025-03-09";
        r.receiver_name = "  Chị Lan ";
        r.note = " gọi trước ";
        r.lines = std::move(lines);
        return r;
    }
    Result<PendingDispatchResult> send(const PendingDispatchRequest& r, DispatchCloud* c) {
        return request_pending_dispatch_dn(shared, kSales, c, r);
    }
    void expect_refused(const Actor& actor, const PendingDispatchRequest& r,
                        const std::string& message) {
        const std::string before = snapshot();
        auto got = request_pending_dispatch_dn(shared, actor, &cloud, r);
        ASSERT_FALSE(got) << message;
        EXPECT_EQ(got.error().message, message);
        EXPECT_EQ(snapshot(), before) << message;
        EXPECT_EQ(cloud.rpc_calls, 0) << message;
    }
};

TEST_F(DispatchRequestTest, DuplicateLinesMergeAndNothingMoves) {
    const std::string catalog_before = query_string("SELECT stock_qty || '/' || reserved_qty FROM catalog_items");
    auto got = send(request({pline(line_a, 2, {" A1 ", ""}), pline(line_b, 1), pline(line_a, 3, {"B2"})}),
                    nullptr);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->cloud_error, std::nullopt);
    const DeliveryNote& n = got->delivery_note.note;
    EXPECT_EQ(n.status, "pending_dispatch");
    EXPECT_EQ(n.dn_code, "DN-20250307-001");
    EXPECT_EQ(n.so_code, "SO-1");
    EXPECT_EQ(n.delivery_date, "2025-03-09");
    EXPECT_EQ(n.receiver_name, "Chị Lan");
    EXPECT_EQ(n.note, "gọi trước");
    EXPECT_EQ(n.created_by_id, kSales.user_id);
    EXPECT_EQ(n.einvoice_no, "");
    ASSERT_EQ(got->delivery_note.items.size(), 2u);
    const DeliveryNoteItem& first = got->delivery_note.items[0];
    EXPECT_EQ(first.so_item_id, line_a);
    EXPECT_DOUBLE_EQ(first.delivered_qty, 5.0);
    EXPECT_DOUBLE_EQ(first.ordered_qty, 10.0);
    EXPECT_EQ(first.serial_numbers, R"(["A1","B2"])");
    EXPECT_EQ(first.actual_unit_cost, 650);
    EXPECT_TRUE(first.catalog_item_id.has_value());
    EXPECT_EQ(got->delivery_note.items[1].catalog_item_id, std::nullopt);
    EXPECT_EQ(got->delivery_note.items[1].serial_numbers, "[]");

    EXPECT_EQ(query_string("SELECT stock_qty || '/' || reserved_qty FROM catalog_items"), catalog_before);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM inventory_movements"), 0);
    EXPECT_EQ(query_string("SELECT CAST(delivered_qty AS TEXT) FROM sales_order_items WHERE id = ?1", line_a),
              "4.0");
    EXPECT_EQ(query_string("SELECT status FROM sales_orders WHERE id = ?1", so), "confirmed");
}

TEST_F(DispatchRequestTest, NeverMoreThanOrdered) {
    ASSERT_TRUE(send(request({pline(line_a, 3)}), nullptr));  // 4 delivered + 3 waiting
    expect_refused(kSales, request({pline(line_a, 4)}),
                   "Tổng SL đã giao + chờ xuất (11) vượt quá SL đặt (10) cho \"Van bi\"");
    expect_refused(kSales, request({pline(line_a, 2), pline(line_a, 2)}),
                   "Tổng SL đã giao + chờ xuất (11) vượt quá SL đặt (10) cho \"Van bi\"");
    // "Cái" is counted in whole pieces, merged lines too.
    expect_refused(kSales, request({pline(line_a, 1), pline(line_a, 0.5)}),
                   "Số lượng yêu cầu xuất giao của \"Van bi\" phải là số nguyên với đơn vị \"Cái\" (vd: 5).");
    ASSERT_TRUE(send(request({pline(line_a, 3)}), nullptr));
    // A note that left the waiting state no longer counts.
    exec("UPDATE delivery_notes SET status = 'cancelled'");
    ASSERT_TRUE(send(request({pline(line_a, 6)}), nullptr));
}

TEST_F(DispatchRequestTest, Refusals) {
    OrderRow other;
    other.so_code = "SO-2";
    const std::int64_t foreign = add_line(add_order(other), LineRow{});
    OrderRow gone;
    gone.so_code = "SO-3";
    gone.status = "cancelled";
    const std::int64_t cancelled = add_order(gone);

    auto cancelled_request = request({pline(line_a, 0)});
    cancelled_request.so_id = cancelled;
    auto missing = request({pline(line_a, 1)});
    missing.so_id = 999;
    auto bad_date = request({pline(line_a, 1)});
    bad_date.delivery_date = "09/03/2025";

    expect_refused(kAccountant, request({pline(line_a, 1)}), kDispatchRequestNotAllowedMessage);
    expect_refused(kSales, request({}), "Phiếu yêu cầu xuất kho phải có ít nhất 1 dòng hàng");
    expect_refused(kSales, bad_date, "Ngày giao hàng không hợp lệ: 09/03/2025");
    expect_refused(kSales, missing, "Không tìm thấy đơn hàng (SO ID #999)");
    expect_refused(kSales, cancelled_request, "Không thể tạo phiếu chờ xuất kho cho đơn hàng đã hủy");
    expect_refused(kSales, request({pline(line_a, 1), pline(line_b, 0)}),
                   "Số lượng yêu cầu xuất giao phải lớn hơn 0");
    expect_refused(kSales, request({pline(line_a, std::nan(""))}),
                   "Số lượng yêu cầu xuất giao phải lớn hơn 0");
    expect_refused(kSales, request({pline(line_a, 1), pline(foreign, 1)}),
                   "Dòng đơn hàng (SO item #" + std::to_string(foreign) + ") không thuộc đơn hàng SO-1");
    // The warehouse may ask too; a blank date means today.
    auto today = request({pline(line_b, 1)});
    today.delivery_date = "  ";
    auto got = request_pending_dispatch_dn(shared, kPurchasing, nullptr, today);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->delivery_note.note.delivery_date, "2025-03-07");
}

TEST_F(DispatchRequestTest, NoCloudCallWithoutASignedInUserOrACloudOrder) {
    ASSERT_TRUE(send(request({pline(line_b, 1)}), nullptr));
    cloud.signed_in = false;
    auto r = request({pline(line_a, 1)});
    r.so_cloud_id = 42;
    ASSERT_TRUE(send(r, &cloud));
    cloud.signed_in = true;
    auto no_id = request({pline(line_a, 1)});
    ASSERT_TRUE(send(no_id, &cloud));
    no_id.so_cloud_id = 0;
    ASSERT_TRUE(send(no_id, &cloud));
    EXPECT_EQ(cloud.map_calls + cloud.rpc_calls, 0);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM delivery_notes WHERE cloud_id IS NOT NULL"), 0);
}

TEST_F(DispatchRequestTest, CloudRequestAndItsReply) {
    exec("UPDATE sales_orders SET cloud_id = 500");
    cloud.mapping = std::unordered_map<std::int64_t, std::int64_t>{{line_a, 9001}};
    cloud.reply = std::optional<nlohmann::json>{nlohmann::json{{"delivery_note_id", 77}, {"id", 5}}};
    auto r = request({pline(line_a, 2), pline(line_b, 1)});
    r.so_cloud_id = 42;  // the stored cloud id wins
    auto got = send(r, &cloud);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->cloud_error, std::nullopt);
    EXPECT_EQ(cloud.mapped_so_cloud_id, 500);
    const auto& p = cloud.last;
    EXPECT_EQ(p.p_dn_code, got->delivery_note.note.dn_code);
    EXPECT_EQ(p.p_so_id, 500);
    EXPECT_EQ(p.p_delivery_date, "2025-03-09");
    EXPECT_EQ(p.p_receiver_name, "Chị Lan");
    EXPECT_EQ(p.p_note, "gọi trước");
    ASSERT_EQ(p.p_lines.size(), 2u);
    EXPECT_EQ(p.p_lines[0], (RequestPendingDispatchDnLineRpc{9001, "VB-1", "Van bi", 2}));
    EXPECT_EQ(p.p_lines[1], (RequestPendingDispatchDnLineRpc{std::nullopt, "", "Công lắp đặt", 1}));
    EXPECT_EQ(nlohmann::json(p)["p_lines"][1]["so_item_id"], nlohmann::json());
    EXPECT_EQ(query_int("SELECT cloud_id FROM delivery_notes"), 77);
}

TEST_F(DispatchRequestTest, CloudOutcomes) {
    struct Case {
        const char* name;
        Result<std::unordered_map<std::int64_t, std::int64_t>> mapping;
        Result<std::optional<nlohmann::json>> reply;
        std::optional<std::string> cloud_error;
        std::int64_t stored;  // -1: none
    };
    using Map = std::unordered_map<std::int64_t, std::int64_t>;
    using Reply = std::optional<nlohmann::json>;
    const std::vector<Case> cases = {
        {"dn_id first", Map{}, Reply{nlohmann::json{{"id", 3}, {"dn_id", 31}}}, std::nullopt, 31},
        {"id 0 stores nothing", Map{}, Reply{nlohmann::json{{"id", 0}}}, std::nullopt, -1},
        {"id as text", Map{}, Reply{nlohmann::json{{"id", "32"}}}, std::nullopt, 32},
        {"empty reply", Map{}, Reply{nlohmann::json()}, std::nullopt, -1},
        {"declined", Map{}, Reply{}, std::nullopt, -1},
        {"failed mapping is not reported", fail("Không thể tải chi tiết đơn hàng trên Cloud để ánh xạ dòng hàng"),
         Reply{nlohmann::json{{"id", 33}}}, std::nullopt, 33},
        {"failed request", Map{}, fail("Gửi yêu cầu xuất kho (pending_dispatch) lên Cloud thất bại"),
         std::string("Gửi yêu cầu xuất kho (pending_dispatch) lên Cloud thất bại"), -1},
    };
    for (const auto& c : cases) {
        cloud.mapping = c.mapping;
        cloud.reply = c.reply;
        auto r = request({pline(line_b, 1)});
        r.so_cloud_id = 42;
        auto got = send(r, &cloud);
        ASSERT_TRUE(got) << c.name << ": " << got.error().message;
        EXPECT_EQ(got->cloud_error, c.cloud_error) << c.name;
        EXPECT_EQ(cloud.last.p_so_id, 42) << c.name;
        EXPECT_EQ(cloud.last.p_lines.at(0).so_item_id, std::nullopt) << c.name;
        const std::int64_t dn = got->delivery_note.note.id;
        EXPECT_EQ(query_int(("SELECT COALESCE(cloud_id, -1) FROM delivery_notes WHERE id = " +
                             std::to_string(dn)).c_str()),
                  c.stored)
            << c.name;
        EXPECT_EQ(query_string("SELECT status FROM delivery_notes WHERE id = ?1", dn), "pending_dispatch")
            << c.name << ": the local note stays whatever the cloud says";
        exec("DELETE FROM delivery_notes");
    }
}

TEST_F(DispatchRequestTest, AFailedCloudIdStoreIsReported) {
    // Another note already carries the id the cloud hands back, so the
    // unique index refuses the store.
    exec("INSERT INTO delivery_notes (dn_code, so_id, cloud_id) VALUES ('DN-X', 1, 77)");
    cloud.reply = std::optional<nlohmann::json>{nlohmann::json{{"dn_id", 77}}};
    auto r = request({pline(line_b, 1)});
    r.so_cloud_id = 42;
    auto got = send(r, &cloud);
    ASSERT_TRUE(got) << got.error().message;
    ASSERT_TRUE(got->cloud_error);
    EXPECT_NE(got->cloud_error->find("không lưu được mã Cloud"), std::string::npos) << *got->cloud_error;
    EXPECT_NE(got->cloud_error->find(got->delivery_note.note.dn_code), std::string::npos);
    EXPECT_EQ(query_int("SELECT COUNT(*) FROM delivery_notes WHERE status = 'pending_dispatch'"), 1);
}

}  // namespace
}  // namespace zarem::b2b
