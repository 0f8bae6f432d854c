// The seven single-action members against a project of the cloud double:
// what each refuses before sending (the request log stays empty), the exact
// bytes it sends, how it reads the answer, and what the procedures in the
// backend files do with the call.
#include "cloud/sync/rpc_calls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/rpc_actions.h"
#include "db/b2b_ops/stock_movements.h"
#include "db/inventory_movements.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem::cloud {
namespace {

using nlohmann::json;

// "skipped", "value:<compact JSON>" or "error:<message>".
std::string outcome(const CloudRpcResult& r) {
    // The result has two layers, so the order of the checks matters: first the error, then whether
    // a value is there at all. A skipped call has no value, while an empty answer body has one
    // that is JSON null and prints as "value:null".
    if (!r) return "error:" + r.error().message;
    if (!r->has_value()) return "skipped";
    return "value:" + (**r).dump();
}
// Serves the calls that return a plain number; the overload above wins for CloudRpcResult because
// it is no template. Going through JSON shows the type too: an integer prints as "value:2", a
// double as "value:15.0".
template <class T>
std::string outcome(const Result<T>& r) {
    if (!r) return "error:" + r.error().message;
    return "value:" + json(*r).dump();
}

// Already holds the "error:" that outcome() adds, and ends in a space so that a case can append
// the action it names.
constexpr const char* kGuardPrefix =
    "error:Đang ở Chế độ Online nhưng chưa đăng nhập Supabase Cloud. Vui lòng đăng nhập hoặc chuyển sang Chế độ "
    "Offline trong Cài đặt trước khi ";

// Gives a test its own project with a kept request log and five signed-in accounts. The sessions
// are built in memory from those accounts, so a test can change the mode, the sign-in or the role
// one at a time and see which check answers.
class RpcCallsOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
        auto p = cloud.new_project(test::RequestLog::kept);
        ASSERT_TRUE(p) << p.error().full_text();
        project = *p;
        std::vector<test::SeedUser> seeds;
        // The position in this list is the index that admin() to purchasing() use below. Moving an
        // entry without changing them would pair one account's token with another account's role.
        for (const auto& [email, role] : {std::pair{"admin@zarem.test", UserRole::Admin},
                                          std::pair{"ql@zarem.test", UserRole::Manager},
                                          std::pair{"kd@zarem.test", UserRole::Sales},
                                          std::pair{"kt@zarem.test", UserRole::Accountant},
                                          std::pair{"kho@zarem.test", UserRole::Purchasing}}) {
            test::SeedUser u;
            u.email = email;
            u.role = role;
            seeds.push_back(u);
        }
        auto seeded = project.seed(seeds);
        ASSERT_TRUE(seeded) << seeded.error().full_text();
        users = seeded->users;
    }

    // The role set here is what the client's own checks go by, whereas the server judges the
    // account behind the access token. The index must lie within the seeded accounts, as it is not
    // checked. Online mode and the cloud binding are set so that a refusal comes from the thing
    // under test.
    CloudSession session_of(std::size_t i, UserRole role) const {
        CloudSession s;
        s.project_url = project.url();
        s.publishable_key = project.publishable_key();
        s.access_token = users[i].access_token;
        s.refresh_token = users[i].refresh_token;
        s.user_id = users[i].id;
        s.user_email = users[i].email;
        s.role = role;
        s.cloud_bound = true;
        s.storage_mode = StorageMode::Online;
        return s;
    }
    CloudSession admin() const { return session_of(0, UserRole::Admin); }
    CloudSession manager() const { return session_of(1, UserRole::Manager); }
    CloudSession sales() const { return session_of(2, UserRole::Sales); }
    CloudSession accountant() const { return session_of(3, UserRole::Accountant); }
    CloudSession purchasing() const { return session_of(4, UserRole::Purchasing); }
    // Keeps the tokens, so a skip or refusal can be put down to the storage mode alone.
    static CloudSession offline(CloudSession s) {
        s.storage_mode = StorageMode::Offline;
        return s;
    }
    // Stays in online mode with its role unchanged, so what is tested is the missing sign-in and
    // not the offline path.
    static CloudSession signed_out(CloudSession s) {
        s.access_token.clear();
        s.refresh_token.clear();
        s.user_id.clear();
        return s;
    }

    // A failure to read the log is reported right here, because the empty array returned in its
    // place would satisfy a check that nothing was sent.
    json log() const {
        auto entries = project.requests();
        EXPECT_TRUE(entries) << (entries ? "" : entries.error().full_text());
        return entries ? *entries : json::array();
    }
    json rows(const std::string& sql, const json& params = json::array()) const {
        auto r = project.sql(sql, params);
        EXPECT_TRUE(r) << sql << ": " << (r ? "" : r.error().full_text());
        return r ? *r : json::array();
    }
    // Adds the RETURNING clause itself, so the statement must not bring its own or end in a
    // semicolon. With several rows inserted the first id comes back, and 0 when there is none.
    std::int64_t insert(const std::string& sql, const json& params = json::array()) const {
        const json r = rows(sql + " RETURNING id", params);
        return r.empty() ? 0 : r[0]["id"].get<std::int64_t>();
    }
    // Puts a prepared answer in place of the procedure's, so a test can feed the reader bodies
    // that the real procedure would not give. Callers set it up again before each call.
    void answer_next(int status, const std::string& body) const {
        ASSERT_TRUE(project.hook("POST", "fail",
                                 json{{"match", {{"path_prefix", "/rest/v1/rpc/"}}},
                                      {"status", status},
                                      {"body", body},
                                      {"content_type", "application/json"}}));
    }
    // The body of the only request sent, after checking its path and headers.
    std::string only_body(const std::string& procedure) const {
        // Counts all requests of the test so far, so it has to be called after the first call and
        // before a second one. On any other count it returns an empty string, which makes the
        // caller's comparison fail as well. The path is compared at its end, leaving room for
        // whatever precedes the REST part.
        const json entries = log();
        EXPECT_EQ(entries.size(), 1u) << procedure;
        if (entries.size() != 1) return {};
        const json& e = entries[0];
        EXPECT_EQ(e["method"], "POST");
        EXPECT_TRUE(e["path"].get<std::string>().ends_with("/rest/v1/rpc/" + procedure)) << e["path"];
        EXPECT_EQ(e["headers"]["content-type"], "application/json");
        EXPECT_EQ(e["headers"]["accept"], "application/json");
        return e["body"].get<std::string>();
    }

    // Members are destroyed in reverse order, so the double declared first outlives the project
    // handle that refers to it.
    test::CloudDouble cloud;
    test::TempDataDir dir;
    test::CloudProject project;
    std::vector<test::SeededUser> users;
};

// Sets the three fields that the cases vary and leaves the rest at their defaults; a test that
// needs a reference, event id or cost fills it in afterwards.
b2b::RecordInventoryMovementRpcPayload movement(std::string sku, std::string kind, double qty) {
    b2b::RecordInventoryMovementRpcPayload m;
    m.p_sku = std::move(sku);
    m.p_movement_type = std::move(kind);
    m.p_qty = qty;
    return m;
}

// The one line has no order line id. Passing false for with_line gives the empty list that the
// check for missing lines needs.
b2b::RequestPendingDispatchDnRpcPayload dispatch(std::string code, std::int64_t so_id, bool with_line = true) {
    b2b::RequestPendingDispatchDnRpcPayload d;
    d.p_dn_code = std::move(code);
    d.p_so_id = so_id;
    if (with_line) d.p_lines.push_back({std::nullopt, "M-1", "Máy", 1.0});
    return d;
}

RespondSourcingRequestRpcPayload answer_to(std::int64_t request_id) {
    RespondSourcingRequestRpcPayload r;
    r.request_id = request_id;
    return r;
}

UpdateSupplierFinanceFieldsRpcPayload finance_of(std::int64_t supplier_id) {
    UpdateSupplierFinanceFieldsRpcPayload f;
    f.supplier_id = supplier_id;
    return f;
}

TEST_F(RpcCallsOnline, RefusalsAndSkipsComeInTheFramesOrderAndSendNothing) {
    using Call = std::function<std::string(CloudSession)>;
    // The blanks and capitals in " APPROVE " are deliberate: the case expects the refusal kept for
    // approvals, which is reached only if the action is trimmed and lowered before it is compared.
    const Call submit_approve = [](CloudSession s) { return outcome(call_submit_or_approve_quote_rpc(s, 5, " APPROVE ", "")); };
    const Call submit_reject = [](CloudSession s) { return outcome(call_submit_or_approve_quote_rpc(s, 5, "reject", "")); };
    const Call submit_zero = [](CloudSession s) { return outcome(call_submit_or_approve_quote_rpc(s, 0, "submit", "")); };
    const Call deduct = [](CloudSession s) { return outcome(call_deduct_quote_inventory_rpc(s, "BG-1", 1)); };
    const Call deduct_blank = [](CloudSession s) { return outcome(call_deduct_quote_inventory_rpc(s, "  ", 1)); };
    const Call move = [](CloudSession s) { return outcome(call_record_inventory_movement_rpc(s, movement("M-1", "in", 1))); };
    // Carries two faults at once, a blank SKU and a quantity that is not a number. The expected
    // message names the SKU, which fixes the order of the two checks.
    const Call move_blank = [](CloudSession s) {
        return outcome(call_record_inventory_movement_rpc(s, movement("  ", "in", std::nan(""))));
    };
    const Call move_nan = [](CloudSession s) {
        return outcome(call_record_inventory_movement_rpc(s, movement("M-1", "in", std::nan(""))));
    };
    const Call move_inf = [](CloudSession s) {
        return outcome(
            call_record_inventory_movement_rpc(s, movement("M-1", "out", std::numeric_limits<double>::infinity())));
    };
    const Call respond = [](CloudSession s) {
        RespondSourcingRequestRpcPayload r;
        r.request_id = 3;
        return outcome(call_respond_sourcing_request_rpc(s, r));
    };
    // An empty payload stands for request id 0, which the call must turn down.
    const Call respond_zero = [](CloudSession s) { return outcome(call_respond_sourcing_request_rpc(s, {})); };
    const Call tidy = [](CloudSession s) { return outcome(call_standardize_sourcing_item_meta_rpc(s, 3, "SKU", "")); };
    const Call tidy_zero = [](CloudSession s) { return outcome(call_standardize_sourcing_item_meta_rpc(s, 0, "", "")); };
    const Call tidy_blank = [](CloudSession s) { return outcome(call_standardize_sourcing_item_meta_rpc(s, 3, " ", "")); };
    const Call ship = [](CloudSession s) { return outcome(call_request_pending_dispatch_dn_rpc(s, dispatch("DN-1", 9))); };
    // Blank code, order id 0 and no lines together; the message about the code shows that this
    // check comes before the other two.
    const Call ship_blank = [](CloudSession s) {
        return outcome(call_request_pending_dispatch_dn_rpc(s, dispatch("  ", 0, false)));
    };
    const Call ship_zero = [](CloudSession s) { return outcome(call_request_pending_dispatch_dn_rpc(s, dispatch("DN-1", 0))); };
    const Call ship_empty = [](CloudSession s) {
        return outcome(call_request_pending_dispatch_dn_rpc(s, dispatch("DN-1", 9, false)));
    };
    // 1001 lines is the smallest count over the limit of 1000, and the message must give both
    // numbers.
    const Call ship_long = [](CloudSession s) {
        auto d = dispatch("DN-1", 9);
        d.p_lines.resize(1001, d.p_lines.front());
        return outcome(call_request_pending_dispatch_dn_rpc(s, d));
    };
    const Call finance = [](CloudSession s) {
        UpdateSupplierFinanceFieldsRpcPayload f;
        f.supplier_id = 4;
        return outcome(call_update_supplier_finance_fields_rpc(s, f));
    };
    const Call finance_zero = [](CloudSession s) { return outcome(call_update_supplier_finance_fields_rpc(s, {})); };

    struct Case {
        const char* name;
        Call call;
        CloudSession session;
        std::string expected;
    };
    const std::string guard = kGuardPrefix;
    // The rows fix the order of the checks: storage mode, sign-in, role, then the arguments. With
    // quote id 0 an accountant is told about the role and a sales user about the id. An argument
    // error also comes before the quiet skip: tidying request 0 with blank fields is an error,
    // while request 3 with blank fields is skipped. A message that changes here means that a check
    // was moved or reworded.
    const Case cases[] = {
        // Offline: the guarded members skip before the role gate; the two
        // stock members refuse with their own texts.
        {"submit offline, any role", submit_reject, offline(accountant()), "skipped"},
        {"submit signed out", submit_reject, signed_out(sales()), guard + "xử lý trạng thái báo giá trên Cloud."},
        {"approve by sales, action trimmed and lowered", submit_approve, sales(),
         "error:Chỉ Admin hoặc Quản lý mới có quyền duyệt ngoại lệ biên lợi nhuận báo giá."},
        {"reject by purchasing", submit_reject, purchasing(),
         "error:Tài khoản hiện tại không có quyền thực hiện thao tác trên báo giá."},
        {"quote id 0 after the role gate", submit_zero, accountant(),
         "error:Tài khoản hiện tại không có quyền thực hiện thao tác trên báo giá."},
        {"quote id 0", submit_zero, sales(), "error:Mã báo giá (quote_id) không hợp lệ."},
        {"deduct offline", deduct, offline(admin()),
         "error:Ứng dụng đang ở Chế độ Offline (Cục bộ), không trừ tồn kho báo giá trên Cloud."},
        {"deduct signed out", deduct, signed_out(admin()), "error:Vui lòng đăng nhập Cloud trước khi trừ tồn kho báo giá."},
        {"deduct by an accountant", deduct, accountant(),
         "error:Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền trừ tồn kho cho báo giá."},
        {"deduct a blank code", deduct_blank, purchasing(), "error:Mã báo giá không được để trống."},
        {"movement offline", move, offline(purchasing()),
         "error:Ứng dụng đang ở Chế độ Offline (Cục bộ), không gửi biến động kho lên Cloud."},
        {"movement signed out", move, signed_out(purchasing()),
         "error:Vui lòng đăng nhập Cloud trước khi ghi nhận biến động kho trực tuyến."},
        {"movement by an accountant", move, accountant(),
         "error:Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền ghi nhận biến động tồn kho."},
        {"movement blank SKU before the quantity", move_blank, admin(),
         "error:Mã SKU vật tư không được để trống khi đồng bộ biến động kho lên Cloud."},
        {"movement NaN", move_nan, admin(), "error:Số lượng biến động kho không hợp lệ."},
        {"movement infinite", move_inf, manager(), "error:Số lượng biến động kho không hợp lệ."},
        {"sourcing answer offline, an accountant", respond, offline(accountant()), "skipped"},
        {"sourcing answer signed out", respond, signed_out(purchasing()), guard + "trả giá yêu cầu hỏi hàng trên Cloud."},
        {"sourcing answer by sales", respond, sales(),
         "error:Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền trả giá hỏi hàng nội bộ."},
        {"sourcing answer request 0", respond_zero, purchasing(), "error:Mã yêu cầu hỏi giá (request_id) không hợp lệ."},
        {"tidy offline", tidy, offline(sales()), "skipped"},
        {"tidy by an accountant", tidy, accountant(),
         "error:Chỉ Admin, Quản lý hoặc Mua hàng mới có quyền chuẩn hóa SKU/ĐVT hỏi hàng nội bộ."},
        {"tidy request 0 before the blank check", tidy_zero, purchasing(),
         "error:Mã yêu cầu hỏi giá (request_id) không hợp lệ."},
        {"tidy with nothing to tidy", tidy_blank, purchasing(), "skipped"},
        {"dispatch offline", ship, offline(accountant()), "skipped"},
        {"dispatch signed out", ship, signed_out(sales()), guard + "gửi yêu cầu xuất kho (pending_dispatch) lên Cloud."},
        {"dispatch by an accountant", ship, accountant(),
         "error:Chỉ Admin, Quản lý, Mua hàng & Kho hoặc Kinh doanh mới có quyền gửi yêu cầu xuất kho."},
        {"dispatch blank code before no lines", ship_blank, sales(),
         "error:Mã phiếu yêu cầu xuất kho không được để trống."},
        {"dispatch order 0", ship_zero, sales(), "error:Mã đơn hàng (so_id) trên Cloud không hợp lệ."},
        {"dispatch no lines", ship_empty, purchasing(),
         "error:Danh sách hàng hóa yêu cầu xuất kho không được để trống."},
        {"dispatch more lines than the cloud takes in one request", ship_long, sales(),
         "error:Một yêu cầu xuất kho chỉ gửi được tối đa 1000 dòng hàng lên Cloud; yêu cầu này có 1001 dòng."},
        {"finance offline", finance, offline(purchasing()), "skipped"},
        {"finance by purchasing", finance, purchasing(),
         "error:Chỉ Admin, Quản lý hoặc Kế toán mới có quyền cập nhật thông tin tài chính NCC."},
        {"finance supplier 0", finance_zero, accountant(),
         "error:Mã nhà cung cấp trên Cloud (supplier_cloud_id) không hợp lệ."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(c.session), c.expected) << c.name;
    // Looked at once after the loop, so it covers all the cases together; the dump in the message
    // shows which request slipped out.
    EXPECT_TRUE(log().empty()) << "a refused or skipped call sends nothing: " << log().dump();
}

TEST_F(RpcCallsOnline, TheStockDeductionTakesTheLinesOutOnce) {
    const std::int64_t item = insert("INSERT INTO public.catalog_items (sku, name, stock_qty, cost_price) "
                                     "VALUES ('M-1', 'Máy', 10, 500)");
    const std::int64_t quote = insert("INSERT INTO public.quotes (quote_code, version) VALUES ('BG-TK-1', 2)");
    // The three lines cover three ways to find the item: by its id, by a SKU that matches after
    // trimming and ignoring case, and not at all. The first two take 3 and 1 from the stock of 10
    // and leave 6. The unknown SKU takes nothing and is not counted, hence the answer 2 and the
    // two movements.
    insert("INSERT INTO public.quote_items (quote_id, catalog_item_id, sku, item_name, quantity) VALUES "
           "($1, $2, 'M-1', 'Máy', 3), ($1, NULL, 'm-1 ', 'Máy theo mã', 1), ($1, NULL, 'KHONG-CO', 'Lạ', 9)",
           json::array({quote, item}));
    CloudSession s = purchasing();
    EXPECT_EQ(outcome(call_deduct_quote_inventory_rpc(s, " BG-TK-1 ", 2)), "value:2");
    // The blanks around the code are gone from the body, and the version is sent as a number. This
    // check must stand before the second deduction, as only_body() accepts a single request.
    EXPECT_EQ(only_body("deduct_quote_inventory"), R"({"p_quote_code":"BG-TK-1","p_version":2})");
    EXPECT_EQ(rows("SELECT stock_qty FROM public.catalog_items WHERE id = $1", json::array({item}))[0]["stock_qty"], 6);
    EXPECT_EQ(rows("SELECT count(*)::int AS n FROM public.inventory_movements WHERE reference_code = 'BG-TK-1.2'")[0]["n"],
              2);
    // The repeated call succeeds with 0 lines and is no error, and the stock must still be 6
    // afterwards. A retry after a lost answer therefore does no harm.
    EXPECT_EQ(outcome(call_deduct_quote_inventory_rpc(s, "BG-TK-1", 2)), "value:0") << "deducted already";
    EXPECT_EQ(rows("SELECT stock_qty FROM public.catalog_items WHERE id = $1", json::array({item}))[0]["stock_qty"], 6);
}

TEST_F(RpcCallsOnline, NumberAnswersAreReadStrictly) {
    struct Case {
        const char* name;
        std::string body;
        bool deduct;  // else the stock movement
        std::string expected;
    };
    const std::string bad_deduct = "error:Phản hồi số dòng trừ kho từ RPC deduct_quote_inventory không hợp lệ";
    const std::string bad_stock =
        "error:Phản hồi số lượng tồn kho mới từ RPC record_inventory_movement không hợp lệ";
    // A line count must be a whole number with nothing but white space after it, so "2.5" and "2
    // dòng" are errors and not 2; a negative count is raised to 0. A stock figure may be a
    // fraction and is read as a double, so " 12 " prints as 12.0, but the quoted "12" is refused
    // because it is text and not a number.
    const Case cases[] = {
        {"a whole number", "3", true, "value:3"},
        {"white space after it", "3 \n", true, "value:3"},
        {"negative counts as 0", "-4", true, "value:0"},
        {"a fraction", "2.5", true, bad_deduct},
        {"text after the number", "2 dòng", true, bad_deduct},
        {"empty", "", true, bad_deduct},
        {"an object", "{\"n\":2}", true, bad_deduct},
        {"a real stock", "7.25", false, "value:7.25"},
        {"a whole stock", " 12 ", false, "value:12.0"},
        {"a stock with text after", "12 cái", false, bad_stock},
        {"a stock as text", "\"12\"", false, bad_stock},
    };
    for (const Case& c : cases) {
        answer_next(200, c.body);
        CloudSession s = admin();
        const std::string got = c.deduct ? outcome(call_deduct_quote_inventory_rpc(s, "BG-1", 1))
                                         : outcome(call_record_inventory_movement_rpc(s, movement("M-1", "in", 1)));
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Asks once more for one of the bad answers, because outcome() shows just the message and the
    // cause has to be read from the error itself.
    answer_next(200, "2 dòng");
    CloudSession s = admin();
    auto r = call_deduct_quote_inventory_rpc(s, "BG-1", 1);
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().cause.empty()) << "the reader's complaint comes along";
}

TEST_F(RpcCallsOnline, ValueAnswersEmptyBlankTrailingOrRefused) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string expected;
    };
    // An empty body and a body of blanks are treated differently: the first is a valid answer with
    // the value null, the second is broken JSON. Text after a complete value also spoils it,
    // though a line break does not. For a refusal the message is put together from the action's
    // own text, the HTTP status and the message field of the server's answer.
    const Case cases[] = {
        {"empty body", 200, "", "value:null"},
        {"only blanks", 200, "   ", "error:Phản hồi JSON từ RPC submit_or_approve_quote không hợp lệ"},
        {"text after the value", 200, "{\"ok\":true} x", "error:Phản hồi JSON từ RPC submit_or_approve_quote không hợp lệ"},
        {"a value with blanks", 200, " {\"ok\":true}\n", "value:{\"ok\":true}"},
        {"a refusal", 400, R"({"code":"P0001","message":"Không được"})",
         "error:Xử lý trạng thái báo giá trên Cloud thất bại (HTTP 400): Không được"},
    };
    for (const Case& c : cases) {
        answer_next(c.status, c.body);
        CloudSession s = manager();
        EXPECT_EQ(outcome(call_submit_or_approve_quote_rpc(s, 5, "submit", "")), c.expected) << c.name;
    }
}

TEST_F(RpcCallsOnline, AStockMovementIsOneMovementPerEvent) {
    const std::int64_t item = insert("INSERT INTO public.catalog_items (sku, name, stock_qty, cost_price) "
                                     "VALUES ('M-1', 'Máy', 10, 500)");
    auto m = movement(" M-1 ", "in", 5);
    m.p_reference_code = " PN-1 ";
    m.p_note = " nhập thêm ";
    m.p_event_id = " ev-1 ";
    CloudSession s = purchasing();
    // The stock goes from 10 to 15, printed as a double.
    EXPECT_EQ(outcome(call_record_inventory_movement_rpc(s, m)), "value:15.0");
    // The SKU and the event id are trimmed, while the reference and the note keep their blanks.
    // The absent cost is sent as null and not as 0, so that the server can tell "no cost given"
    // from a cost of nothing.
    EXPECT_EQ(only_body("record_inventory_movement"),
              R"({"p_sku":"M-1","p_movement_type":"in","p_qty":5.0,"p_reference_code":" PN-1 ","p_note":" nhập thêm ",)"
              R"("p_event_id":"ev-1","p_unit_cost":null})");
    // The same event id comes a second time, so the server must answer 15 again and not add
    // another 5. The single row found for ev-1 below confirms it.
    EXPECT_EQ(outcome(call_record_inventory_movement_rpc(s, m)), "value:15.0") << "the retry answers the first";
    const json moved = rows("SELECT qty_delta, stock_after, unit_cost, created_at IS NOT NULL AS stamped "
                            "FROM public.inventory_movements WHERE event_id = 'ev-1'");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]["unit_cost"], 500) << "no unit cost keeps the item's cost";
    EXPECT_EQ(moved[0]["stamped"], true);
    const json it = rows("SELECT stock_qty, cost_price FROM public.catalog_items WHERE id = $1", json::array({item}))[0];
    EXPECT_EQ(it["stock_qty"], 15);
    EXPECT_EQ(it["cost_price"], 500);

    // A blank event id goes as null and is never taken for another movement.
    auto out = movement("M-1", "out", 2);
    out.p_event_id = "  ";
    out.p_unit_cost = 900;
    // Two identical calls without an event id are two movements: 15 goes to 13 and then to 11. If
    // the blank id were sent as text, the second call could be taken for a retry of the first.
    EXPECT_EQ(outcome(call_record_inventory_movement_rpc(s, out)), "value:13.0");
    EXPECT_EQ(outcome(call_record_inventory_movement_rpc(s, out)), "value:11.0");
    EXPECT_NE(log().back()["body"].get<std::string>().find(R"("p_event_id":null,"p_unit_cost":900)"), std::string::npos);
}

TEST_F(RpcCallsOnline, SourcingAnswerAndTidyReachTheirRequest) {
    const std::int64_t supplier = insert("INSERT INTO public.suppliers (name) VALUES ('NCC An Phát')");
    const std::int64_t request =
        insert("INSERT INTO public.sourcing_requests (item_name, sku, unit) VALUES ('Biến tần', 'bt-1', 'cái')");
    RespondSourcingRequestRpcPayload r;
    r.request_id = request;
    r.supplier_id = supplier;
    r.supplier_name = " NCC An Phát ";
    // The negative cost and floor price go as 0, and the blank list of vendor quotes goes as "[]"
    // so that the field still holds valid JSON. The status and the catalog flag are left at their
    // defaults and appear in the body as "priced" and false.
    r.cost_price = -5;
    r.vendor_quote_ref = " BG-NCC-7 ";
    r.vendor_quotes_json = "  ";
    r.suggested_sell_price = 1200000;
    r.floor_price = -1;
    r.lead_time = " 2 tuần ";
    r.public_note = " Giá tốt ";
    CloudSession s = purchasing();
    auto answered = call_respond_sourcing_request_rpc(s, r);
    ASSERT_TRUE(answered) << answered.error().full_text();
    // The comparison is byte for byte, so it also fixes the order of the keys. The doubled braces
    // are fmt's way to write a single one.
    EXPECT_EQ(only_body("respond_sourcing_request"),
              fmt::format(R"({{"p_request_id":{},"p_supplier_id":{},"p_supplier_name":"NCC An Phát","p_cost_price":0,)"
                          R"("p_vendor_quote_ref":"BG-NCC-7","p_vendor_quotes_json":"[]","p_suggested_sell_price":1200000,)"
                          R"("p_floor_price":0,"p_lead_time":"2 tuần","p_price_valid_until":"","p_public_note":"Giá tốt",)"
                          R"("p_status":"priced","p_update_catalog":false}})",
                          request, supplier));
    const json row = rows("SELECT status, supplier_id, lead_time, vendor_quotes_json FROM public.sourcing_requests "
                          "WHERE id = $1",
                          json::array({request}))[0];
    EXPECT_EQ(row["status"], "priced");
    EXPECT_EQ(row["supplier_id"], supplier);
    EXPECT_EQ(row["lead_time"], "2 tuần");

    // Without a supplier the id must go as null; a 0 would name a supplier row that does not
    // exist.
    RespondSourcingRequestRpcPayload none;
    none.request_id = request;
    ASSERT_TRUE(call_respond_sourcing_request_rpc(s, none));
    EXPECT_NE(log().back()["body"].get<std::string>().find(R"("p_supplier_id":null)"), std::string::npos);

    ASSERT_TRUE(call_standardize_sourcing_item_meta_rpc(s, request, "  ", " Bộ "));
    // The blank SKU becomes null while the unit is trimmed and sent, so one field can be tidied
    // without touching the other.
    EXPECT_EQ(log().back()["body"], fmt::format(R"({{"p_request_id":{},"p_sku":null,"p_unit":"Bộ"}})", request));
    const json tidied = rows("SELECT sku, unit FROM public.sourcing_requests WHERE id = $1", json::array({request}))[0];
    EXPECT_EQ(tidied["sku"], "bt-1") << "a blank SKU keeps the stored one";
    EXPECT_EQ(tidied["unit"], "Bộ");
}

TEST_F(RpcCallsOnline, ADispatchRequestIsOneNoteForItsCreator) {
    // The order belongs to the seeded sales account, index 2, which is the account that sales()
    // signs in with below.
    const std::int64_t so = insert("INSERT INTO public.sales_orders (so_code, created_by) VALUES ('SO-XK-1', $1)",
                                   json::array({users[2].id}));
    const std::int64_t line = insert("INSERT INTO public.sales_order_items (so_id, sku, item_name, ordered_qty) "
                                     "VALUES ($1, 'M-1', 'Máy', 4)",
                                     json::array({so}));
    b2b::RequestPendingDispatchDnRpcPayload d;
    d.p_dn_code = " DN-XK-1 ";
    d.p_so_id = so;
    d.p_delivery_date = " 2026-03-07 ";
    d.p_receiver_name = " Anh Tâm ";
    d.p_note = " giao sáng ";
    d.p_lines = {{line, " M-1 ", " Máy ", 2.5}, {std::nullopt, "PK", "Phụ kiện", 1}};
    CloudSession s = sales();
    auto first = call_request_pending_dispatch_dn_rpc(s, d);
    ASSERT_TRUE(first) << first.error().full_text();
    ASSERT_TRUE(first->has_value());
    const std::int64_t dn = (**first)["dn_id"].get<std::int64_t>();
    // The fields of the note are trimmed, but the texts of the lines go out with their blanks. A
    // line without an order line keeps the key with null, and the whole quantity 1 is written as
    // 1.0.
    EXPECT_EQ(only_body("request_pending_dispatch_dn_rpc"),
              fmt::format(R"({{"p_dn_code":"DN-XK-1","p_so_id":{},"p_delivery_date":"2026-03-07",)"
                          R"("p_receiver_name":"Anh Tâm","p_note":"giao sáng","p_lines":[)"
                          R"({{"so_item_id":{},"sku":" M-1 ","item_name":" Máy ","delivered_qty":2.5}},)"
                          R"({{"so_item_id":null,"sku":"PK","item_name":"Phụ kiện","delivered_qty":1.0}}]}})",
                          so, line));
    const json lines = rows("SELECT so_item_id, sku, delivered_qty FROM public.delivery_note_items WHERE dn_id = $1 "
                            "ORDER BY sort_order",
                            json::array({dn}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["so_item_id"], line);

    // The same code from the same user counts as a retry and gets the first note's id back, so the
    // table still holds one note.
    auto again = call_request_pending_dispatch_dn_rpc(s, d);
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ((**again)["dn_id"], dn) << "a retry answers the same note";
    EXPECT_EQ(rows("SELECT count(*)::int AS n FROM public.delivery_notes")[0]["n"], 1);

    // The same payload from another account is a clash and no retry. The server answers 409, and
    // the check looks just at the start of the message, where the action and the status stand.
    CloudSession other = manager();
    auto taken = call_request_pending_dispatch_dn_rpc(other, d);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message.rfind("Gửi yêu cầu xuất kho (pending_dispatch) lên Cloud thất bại (HTTP 409)", 0), 0u)
        << taken.error().message;
}

TEST_F(RpcCallsOnline, SupplierFinanceIsTrimmedAndHeldToItsRange) {
    const std::int64_t supplier = insert("INSERT INTO public.suppliers (name) VALUES ('NCC')");
    struct Case {
        const char* name;
        std::int64_t vat;
        std::optional<std::string> updated_at;
        std::int64_t sent_vat;
        std::string sent_updated_at;
    };
    // The rate is held between 0 and 100 before it is sent: 150 becomes 100 and -5 becomes 0. A
    // missing time stamp goes as an empty string, a given one is trimmed. Both cases write to the
    // same supplier, so the second has to replace the 100 stored by the first.
    const Case cases[] = {
        {"VAT above 100", 150, std::nullopt, 100, ""},
        {"VAT below 0", -5, std::string(" 2026-01-02T03:04:05Z "), 0, "2026-01-02T03:04:05Z"},
    };
    for (const Case& c : cases) {
        UpdateSupplierFinanceFieldsRpcPayload f;
        f.supplier_id = supplier;
        f.payment_terms = " 30 ngày ";
        f.bank_bin = " 970436 ";
        f.bank_account_no = " 0011 ";
        f.bank_account_holder = " CONG TY AN ";
        f.updated_at = c.updated_at;
        f.default_vat_percent = c.vat;
        CloudSession s = accountant();
        auto r = call_update_supplier_finance_fields_rpc(s, f);
        ASSERT_TRUE(r) << c.name << ": " << r.error().full_text();
        EXPECT_EQ(log().back()["body"],
                  fmt::format(R"({{"p_supplier_id":{},"p_payment_terms":"30 ngày","p_bank_bin":"970436",)"
                              R"("p_bank_account_no":"0011","p_bank_account_holder":"CONG TY AN","p_updated_at":"{}",)"
                              R"("p_default_vat_percent":{}}})",
                              supplier, c.sent_updated_at, c.sent_vat))
            << c.name;
        // Reads the row back to show that the server stored the limited value and the trimmed
        // terms, beyond merely accepting the request.
        const json row =
            rows("SELECT payment_terms, default_vat_percent FROM public.suppliers WHERE id = $1", json::array({supplier}))[0];
        EXPECT_EQ(row["payment_terms"], "30 ngày") << c.name;
        EXPECT_EQ(row["default_vat_percent"], c.sent_vat) << c.name;
    }
}

TEST_F(RpcCallsOnline, TheServerRefusesARolePastTheClientsGate) {
    struct Case {
        const char* procedure;
        std::string body;
        CloudSession session;
    };
    // The bodies come from the same writers that the client uses, but go out through
    // post_cloud_rpc, which skips the role check of the single calls. The rows they name need not
    // exist, as the refusal for the role is expected first.
    const Case cases[] = {
        {"deduct_quote_inventory", write_deduct_quote_inventory_rpc_payload("BG-1", 1), accountant()},
        {"record_inventory_movement", write_record_inventory_movement_rpc_payload(movement("M-1", "in", 1)), sales()},
        {"respond_sourcing_request", dump_compact(respond_sourcing_request_payload(answer_to(1))), sales()},
        {"standardize_sourcing_item_meta", dump_compact(standardize_sourcing_item_meta_payload(1, "A", "")), accountant()},
        {"request_pending_dispatch_dn_rpc", write_request_pending_dispatch_dn_rpc_payload(dispatch("DN-1", 1)),
         accountant()},
        {"update_supplier_finance_fields_rpc",
         dump_compact(update_supplier_finance_fields_payload(finance_of(1))), purchasing()},
    };
    for (const Case& c : cases) {
        CloudSession s = c.session;
        auto r = post_cloud_rpc(s, c.procedure, c.body, "Từ chối");
        ASSERT_FALSE(r) << c.procedure;
        const std::string& m = r.error().message;
        EXPECT_EQ(m.rfind("Từ chối (HTTP 403): ", 0), 0u) << c.procedure << ": " << m;
        // The status alone could come from a general permission rule. The "(Chỉ " in the text
        // shows that the procedure ran and turned down the role itself.
        EXPECT_NE(m.find("(Chỉ "), std::string::npos) << c.procedure << ": the procedure's own refusal: " << m;
    }
}

TEST_F(RpcCallsOnline, TheInstalledCallsReachTheProcedures) {
    // Fills a table of calls shared by the whole process, which other code reaches without naming
    // the cloud functions. The test therefore calls through the table it reads back, and empties
    // it again at the end.
    install_cloud_sync_rpc_calls();
    const CloudRpcCalls calls = installed_cloud_rpc_calls();
    const std::int64_t supplier = insert("INSERT INTO public.suppliers (name) VALUES ('NCC')");
    UpdateSupplierFinanceFieldsRpcPayload f;
    f.supplier_id = supplier;
    auto finance = calls.update_supplier_finance_fields_rpc(accountant(), update_supplier_finance_fields_payload(f));
    EXPECT_TRUE(finance && finance->has_value()) << outcome(finance);
    auto refused = calls.update_supplier_finance_fields_rpc(purchasing(), update_supplier_finance_fields_payload(f));
    EXPECT_EQ(outcome(refused), "error:Chỉ Admin, Quản lý hoặc Kế toán mới có quyền cập nhật thông tin tài chính NCC.");

    // The manual movement: recorded locally, posted through the installed
    // cloud side and marked synced by its event id.
    insert("INSERT INTO public.catalog_items (sku, name, stock_qty) VALUES ('M-9', 'Máy', 1)");
    db::SharedDatabase local = test::open_test_database(dir);
    {
        // The inner block limits how long the database lock is held; it must be released before
        // the next lock_database() on the same database.
        auto g = db::lock_database(local);
        ASSERT_TRUE(g);
        ASSERT_TRUE((*g)->exec("INSERT INTO catalog_items (id, sku, name, stock_qty) VALUES (1, 'M-9', 'Máy', 1)"));
    }
    b2b::StockMovementInput in;
    in.catalog_item_id = 1;
    in.kind = MovementKind::In;
    in.qty = 2;
    in.sku = "M-9";
    b2b::StockMovementOutcome recorded;
    {
        auto g = db::lock_database(local);
        ASSERT_TRUE(g);
        // The movement is recorded and committed before the cloud is contacted, so it stays on
        // record locally whatever the cloud answers. The outcome is copied out of the block
        // because the push needs it after the lock is gone.
        auto tx = db::Transaction::immediate(**g);
        ASSERT_TRUE(tx);
        Actor actor;
        actor.role = UserRole::Purchasing;
        auto r = b2b::record_stock_movement_in_tx(**g, actor, in);
        ASSERT_TRUE(r) << r.error().full_text();
        recorded = *r;
        ASSERT_TRUE(tx->commit());
    }
    auto side = calls.movement_cloud(purchasing());
    ASSERT_TRUE(side->has_signed_in_user());
    // Receives the shared database and not a held lock, so none may be held at this point. The
    // cloud's stock of 1 grows by the 2 received, giving the 3 checked next.
    EXPECT_EQ(b2b::push_stock_movement_to_cloud(local, true, side.get(), in, recorded), 1);
    EXPECT_EQ(rows("SELECT stock_qty FROM public.catalog_items WHERE sku = 'M-9'")[0]["stock_qty"], 3);
    auto g = db::lock_database(local);
    ASSERT_TRUE(g);
    // Looks the movement up by the local id from the recording step, tying the synced mark to this
    // very movement.
    EXPECT_EQ(*(*g)->query_i64("SELECT synced FROM inventory_movements WHERE id = ?1", recorded.movement_id),
              std::optional<std::int64_t>(1));
    // Installed calls outlive the test, so they are replaced with empty ones to keep later tests
    // in the same process from reaching this project's procedures through them.
    set_cloud_rpc_calls({});
    set_quote_status_cloud_steps({});
}

}  // namespace
}  // namespace zarem::cloud
