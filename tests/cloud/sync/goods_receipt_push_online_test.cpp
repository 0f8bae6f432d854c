// The goods-receipt push against the loopback double: one project per case,
// a real database file in a temp folder.
#include "cloud/sync/goods_receipt_push.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/rest_transport.h"
#include "cloud/sync/sync_online_fixture.h"
#include "db/b2b_ops/sync_local/sync_local_fixture.h"

namespace zarem::cloud {
namespace {

using db::test_sync::exec;
using db::test_sync::text_of;
using nlohmann::json;

// One received line whose figures agree with local_receipt's defaults: 2.0 received at 450000
// gives a line_value of 900000. Its catalog_item_id 3 is the local id, which must not reach the
// cloud unchanged.
constexpr const char* kLines =
    R"([{"po_item_id":1,"catalog_item_id":3,"sku":"VAN-01","item_name":"Van","unit":"Cái","received_qty":2.0,)"
    R"("rejected_qty":0.0,"unit_cost":450000,"line_value":900000}])";

// A case signs in, calls order_on_both_sides, adds receipts on either side and then calls push.
// The order must come first, because cloud_po and po_ids are filled there and both the receipts
// and the push rely on them.
class GoodsReceiptPushOnline : public test_online::SyncStepOnline {
protected:
    // A purchase order here (id 1, "PO-1") and on the cloud; the id map
    // links them once `linked` is set.
    void order_on_both_sides() {
        cloud_po = json_int(project.sql("INSERT INTO public.purchase_orders (po_code) VALUES ('PO-1') RETURNING id"));
        // PO-9 has no local counterpart and stays out of po_ids. It gives a cloud receipt that
        // shares a code with the local one but belongs to a different order.
        other_cloud_po =
            json_int(project.sql("INSERT INTO public.purchase_orders (po_code) VALUES ('PO-9') RETURNING id"));
        exec(database, "INSERT INTO purchase_orders (id, po_code, supplier_name) VALUES (1, 'PO-1', 'Đông Á')");
        exec(database,
             "INSERT INTO purchase_order_items (id, po_id, sku, item_name, ordered_qty) VALUES (1, 1, 'VAN-01', "
             "'Van', 4)");
        po_ids = {{1, cloud_po}};
    }

    // Reads the id of the first returned row. A failed query is recorded as a test failure and an
    // empty result is not, yet both return 0, so the caller carries on with an id of 0.
    static std::int64_t json_int(const Result<json>& rows) {
        EXPECT_TRUE(rows) << rows.error().full_text();
        return rows && !rows->empty() ? (*rows)[0]["id"].get<std::int64_t>() : 0;
    }

    // `key`: its creation key (none: never sent from here; empty: made
    // before keys).
    void local_receipt(std::int64_t id, const std::string& code, const std::string& lines, double qty = 2,
                       std::int64_t value = 900000, std::optional<std::string> key = std::nullopt) {
        // The handle lives only until this helper returns, so it is gone before a push works on
        // the same database. The ASSERTs here leave the helper, not the test that called it.
        auto db = db::lock_database(database);
        ASSERT_TRUE(db);
        // Quantity and value are bound apart from the lines, so they do not follow from
        // lines_json; a case that changes the lines keeps totals of 2 and 900000 unless it passes
        // others. The key is bound as an optional, which keeps "no key" distinct from an empty
        // key.
        auto done = (*db)->execute(
            "INSERT INTO goods_receipts (id, grn_code, po_id, po_code, supplier_name, receipt_date, received_by, "
            "lines_json, total_received_qty, total_received_value, created_at, updated_at, creation_key) VALUES "
            "(?1, ?2, 1, 'PO-1', 'Đông Á', '2026-03-02', 'kho@zarem.vn', ?3, ?4, ?5, '2026-03-02 09:00:00', "
            "'2026-03-02T02:00:00Z', ?6)",
            id, code, lines, qty, value, key);
        ASSERT_TRUE(done) << done.error().full_text();
    }

    // `creator`: the user who made it; none for the superuser's row.
    void cloud_receipt(const std::string& code, std::int64_t po, double qty, std::int64_t value,
                       const std::string& creator = "", const std::string& key = "") {
        // NULLIF turns an empty creator or key into NULL, and for the creator this is required,
        // since an empty text cannot be cast to uuid. The fixed note marks the row as the other
        // machine's, so a later check can tell whether it was overwritten.
        auto rows = project.sql(
            "INSERT INTO public.goods_receipts (grn_code, po_id, total_received_qty, total_received_value, note, "
            "created_by, creation_key) VALUES ($1, $2, $3, $4, 'máy khác', NULLIF($5, '')::uuid, NULLIF($6, '')) "
            "RETURNING id",
            json::array({code, po, qty, value, creator, key}));
        ASSERT_TRUE(rows) << rows.error().full_text();
    }

    // Without `linked` the push gets a null map, not an empty one. The input holds pointers to the
    // fixture's own maps, which outlive the call.
    Result<GoodsReceiptPushResult> push(UserRole role = UserRole::Purchasing, bool linked = true) {
        GoodsReceiptPushInput in;
        in.role = role;
        in.po_ids = linked ? &po_ids : nullptr;
        in.catalog_sku_ids = &skus;
        return push_goods_receipts_to_cloud(session, database, in);
    }

    // Bodies of the logged POSTs, in log order. A POST whose body is not text still adds an empty
    // entry, so the size is the number of attempts, including those the server refused.
    std::vector<std::string> posts() {
        std::vector<std::string> out;
        for (const auto& e : log())
            if (e["method"] == "POST") out.push_back(e["body"].is_string() ? std::string(e["body"]) : "");
        return out;
    }

    std::string local_code(std::int64_t id) {
        return text_of(database, "SELECT grn_code FROM goods_receipts WHERE id = " + std::to_string(id));
    }

    std::int64_t cloud_po = 0;
    std::int64_t other_cloud_po = 0;
    db::IdMap po_ids;
    // The key is lower case while kLines carries "VAN-01", so a match depends on the SKU's case
    // being folded. 777 differs from the local id 3, which makes the replacement visible in what
    // was sent.
    CloudCatalogSkuMap skus = {{"van-01", 777}};
};

// Four receipts go through three pushes: without the order link, with it, and after a local edit.
// A fourth stage repeats the push under roles that must cause no traffic at all.
TEST_F(GoodsReceiptPushOnline, SentOnceWhenItsOrderIsOnTheCloudAndNeverAgain) {
    sign_in_as(UserRole::Purchasing);
    order_on_both_sides();
    local_receipt(1, "GRN-PO-1-01", kLines);
    // The JSON object is never closed, so these lines cannot be parsed. The receipt must still go
    // up, with the text unchanged.
    local_receipt(2, "GRN-PO-1-02", R"({"dòng": "hỏng")");
    // Blank lines are sent as an empty array, which is checked below as "[]".
    local_receipt(3, "GRN-PO-1-03", " ");
    local_receipt(4, " ", kLines);  // no code: never sent

    // The order is not linked yet: only the list is read.
    auto first = push(UserRole::Purchasing, false);
    ASSERT_TRUE(first) << first.error().full_text();
    EXPECT_EQ(first->pushed, 0u);
    EXPECT_TRUE(posts().empty());
    // The exact list matters: one GET and nothing else shows that the push reads the cloud's
    // receipts even when none of its own can be sent yet.
    EXPECT_EQ(requests(), std::vector<std::string>{"GET /rest/v1/goods_receipts"});
    EXPECT_EQ(text_of(database, "SELECT CAST(count(*) AS TEXT) FROM goods_receipts WHERE cloud_id IS NOT NULL"), "0");

    clear_requests();
    auto second = push();
    ASSERT_TRUE(second) << second.error().full_text();
    // Receipts 1 to 3 go up, each in its own POST; number 4 has a blank code and is not counted.
    EXPECT_EQ(second->pushed, 3u);
    ASSERT_EQ(posts().size(), 3u);
    const auto cloud_lines = [&](const char* code) {
        return cloud_text("SELECT lines_json AS v FROM public.goods_receipts WHERE grn_code = $1", json::array({code}));
    };
    // The cloud's catalog id, the local order line.
    const json sent = json::parse(cloud_lines("GRN-PO-1-01"));
    // The catalog id changes from the local 3 to the cloud's 777, while po_item_id keeps the local
    // value 1.
    EXPECT_EQ(sent[0]["catalog_item_id"], 777);
    EXPECT_EQ(sent[0]["po_item_id"], 1);
    EXPECT_EQ(cloud_lines("GRN-PO-1-02"), R"({"dòng": "hỏng")");
    EXPECT_EQ(cloud_lines("GRN-PO-1-03"), "[]");
    EXPECT_EQ(cloud_text("SELECT po_id::text AS v FROM public.goods_receipts WHERE grn_code = 'GRN-PO-1-01'"),
              std::to_string(cloud_po));
    // The new cloud id has to agree in three places: the cloud_id column, gr_ids under the local
    // id, and live_ids. The ASSERT on contains keeps the lookups after it from running on a
    // missing id.
    for (std::int64_t id = 1; id <= 3; ++id) {
        const std::string stored =
            text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM goods_receipts WHERE id = " + std::to_string(id));
        ASSERT_TRUE(second->gr_ids.contains(id)) << id;
        EXPECT_EQ(stored, std::to_string(second->gr_ids.at(id))) << id;
        EXPECT_TRUE(second->live_ids.contains(second->gr_ids.at(id))) << id;
    }

    // Edited here afterwards: nothing goes up again, the cloud keeps its copy.
    exec(database, "UPDATE goods_receipts SET note = 'sửa sau', updated_at = '2099-01-01T00:00:00Z'");
    clear_requests();
    auto third = push(UserRole::Admin);
    ASSERT_TRUE(third) << third.error().full_text();
    // The edit's 2099 stamp is later than anything the cloud could hold, so a push that compared
    // times would send here. Having been linked already is what keeps the receipts back.
    EXPECT_EQ(third->pushed, 0u);
    EXPECT_TRUE(posts().empty());
    // live_ids comes from the cloud's list, so it is complete even when nothing was sent.
    EXPECT_EQ(third->live_ids.size(), 3u);
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.goods_receipts WHERE note = 'sửa sau'"), "0");

    // Roles that receive no goods neither read nor send.
    for (const UserRole role : {UserRole::Accountant, UserRole::Sales}) {
        clear_requests();
        auto none = push(role);
        ASSERT_TRUE(none) << none.error().full_text();
        EXPECT_TRUE(requests().empty()) << user_role_code(role);
        EXPECT_TRUE(none->live_ids.empty()) << user_role_code(role);
    }
}

// Lets the push create a receipt, then replays its logged body by hand, so the request has the
// push's real shape. What is tested is the server's own refusal, without the client's checks in
// front of it.
TEST_F(GoodsReceiptPushOnline, TheServerRefusesASecondCreationOfACode) {
    sign_in_as(UserRole::Admin);
    order_on_both_sides();
    local_receipt(1, "GRN-PO-1-01", kLines);
    ASSERT_TRUE(push(UserRole::Admin));
    ASSERT_EQ(posts().size(), 1u);
    const std::string body = posts()[0];

    // The same body again, as the push sends it, with another note.
    json again = json::parse(body);
    // The changed note makes an overwrite visible, since a replay of the identical body would
    // leave no trace.
    again["note"] = "ghi đè";
    // With on_conflict and merge-duplicates, PostgREST would update the existing row instead of
    // reporting a duplicate. The 403 therefore shows that this route cannot alter a receipt that
    // exists.
    auto reply = cloud_rest_request(session, "POST", "/rest/v1/goods_receipts?on_conflict=grn_code",
                                    {{"Content-Type", "application/json"},
                                     {"Accept", "application/json"},
                                     {"Prefer", "resolution=merge-duplicates,return=representation"}},
                                    again.dump());
    ASSERT_TRUE(reply) << reply.error().full_text();
    EXPECT_EQ(reply->status, 403) << reply->body;
    // local_receipt stores no note, so any text here would have come from the replay.
    EXPECT_EQ(cloud_text("SELECT note AS v FROM public.goods_receipts WHERE grn_code = 'GRN-PO-1-01'"), "");
    // A plain update addressed by code, without the creation path, has to be refused as well.
    auto patch = cloud_rest_request(session, "PATCH", "/rest/v1/goods_receipts?grn_code=eq.GRN-PO-1-01",
                                    {{"Content-Type", "application/json"}, {"Prefer", "return=minimal"}},
                                    R"({"note":"sửa"})");
    ASSERT_TRUE(patch) << patch.error().full_text();
    EXPECT_EQ(patch->status, 403) << patch->body;
}

// The cloud already holds "GRN-PO-1-01" (and "-03" of the same order) when
// the local "GRN-PO-1-01" goes up. Two installations that each receive the
// rest of one order make receipts alike in all but their creator.
// By the creation keys both carry; both made before keys, by creator, order
// and totals.
TEST_F(GoodsReceiptPushOnline, ACodeHeldOnTheCloudIsThisReceiptOnlyWhenCreatorOrderAndTotalsAgree) {
    enum class Creator { Me, Another, Nobody };
    // One cloud row set against the same local receipt. The last two members have defaults, so
    // rows that leave them out compare two receipts made before keys.
    struct Case {
        const char* name;
        bool same_order;
        double cloud_qty;
        std::int64_t cloud_value;
        Creator creator;
        const char* local_code_after;  // "GRN-PO-1-01": linked to the cloud's
        // An engaged optional holding an empty string, which is not the same as std::nullopt: the
        // first may be linked by creator, order and totals, the second may not.
        std::optional<std::string> local_key = std::string();  // made before keys unless said
        std::string cloud_key = "";                            // none unless said
    };
    // The first row is the match, and each of the next five changes one thing: for "another
    // quantity" the cloud has 3 against the local 2, so the receipt moves to a new code. The last
    // four agree in creator, order and totals, so the keys alone decide. Equal keys link; a
    // missing key, a different key, or an empty key against a keyed row renumbers.
    const Case cases[] = {
        {"same creator, order and totals", true, 2, 900000, Creator::Me, "GRN-PO-1-01"},
        {"another quantity", true, 3, 900000, Creator::Me, "GRN-PO-1-04"},
        {"another value", true, 2, 800000, Creator::Me, "GRN-PO-1-04"},
        {"another order", false, 2, 900000, Creator::Me, "GRN-PO-1-04"},
        {"another installation's user", true, 2, 900000, Creator::Another, "GRN-PO-1-04"},
        {"no creator recorded", true, 2, 900000, Creator::Nobody, "GRN-PO-1-04"},
        {"its own key", true, 2, 900000, Creator::Me, "GRN-PO-1-01", "khoa-nhap-may-nay", "khoa-nhap-may-nay"},
        {"alike in all, never sent from here", true, 2, 900000, Creator::Me, "GRN-PO-1-04", std::nullopt},
        {"alike in all, another key", true, 2, 900000, Creator::Me, "GRN-PO-1-04", "khoa-nhap-may-nay",
         "khoa-nhap-may-khac"},
        {"alike in all, made before keys against a keyed row", true, 2, 900000, Creator::Me, "GRN-PO-1-04",
         std::string(), "khoa-nhap-may-khac"},
    };
    for (const Case& c : cases) {
        // GoogleTest has already run SetUp once before the body. It runs again for each case
        // because the inserts below reuse id 1 and the same codes, which would collide with the
        // previous case's rows.
        SetUp();
        const test::SeededUser me = sign_in_as(UserRole::Manager);
        order_on_both_sides();
        std::string creator;
        if (c.creator == Creator::Me) creator = me.id;
        if (c.creator == Creator::Another) {
            auto other = project.seed({test::SeedUser{"kho2@zarem.test", UserRole::Purchasing}});
            ASSERT_TRUE(other) << other.error().full_text();
            creator = other->users[0].id;
            clear_requests();
        }
        cloud_receipt("GRN-PO-1-01", c.same_order ? cloud_po : other_cloud_po, c.cloud_qty, c.cloud_value,
                      creator, c.cloud_key);
        // Leaves a gap at -02. The expected new code is -04, so numbering continues after the
        // highest code in use and does not fill the gap.
        cloud_receipt("GRN-PO-1-03", cloud_po, 1, 1);
        local_receipt(1, "GRN-PO-1-01", kLines, 2, 900000, c.local_key);
        clear_requests();

        auto pushed = push(UserRole::Manager);
        ASSERT_TRUE(pushed) << c.name << ": " << pushed.error().full_text();
        EXPECT_EQ(local_code(1), c.local_code_after) << c.name;
        const std::string linked_to = text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM goods_receipts");
        // Looked up by the expected code, so one comparison serves both outcomes: the row that was
        // already there when linked, the newly created one when renumbered.
        const std::string cloud_of_code = cloud_text("SELECT id::text AS v FROM public.goods_receipts WHERE grn_code = $1",
                                                     json::array({c.local_code_after}));
        EXPECT_EQ(linked_to, cloud_of_code) << c.name;
        // One side is made a std::string so that the texts are compared and not two pointers.
        const bool renumbered = std::string(c.local_code_after) != "GRN-PO-1-01";
        // A match is settled from the list alone, without a POST. A clash is seen there too, so
        // the new code is chosen before sending and there is one POST, not a refused one followed
        // by a second.
        EXPECT_EQ(posts().size(), renumbered ? 1u : 0u) << c.name;
        EXPECT_EQ(pushed->pushed, renumbered ? 1u : 0u) << c.name;
        if (renumbered) {
            ASSERT_EQ(pushed->renumbered.size(), 1u) << c.name;
            EXPECT_EQ(pushed->renumbered[0], (RenumberedDocumentCode{"GRN-PO-1-01", c.local_code_after})) << c.name;
            // The other machine's note is still in place, so renumbering left its row untouched.
            EXPECT_EQ(cloud_text("SELECT note AS v FROM public.goods_receipts WHERE grn_code = 'GRN-PO-1-01'"),
                      "máy khác")
                << c.name;
        } else {
            EXPECT_TRUE(pushed->renumbered.empty()) << c.name;
        }
    }
}

// The list shows no clash here, so the push learns of it only from the refused creation. It must
// then take the next code and send again within the same run.
TEST_F(GoodsReceiptPushOnline, ACodeTakenBetweenTheListAndTheCreation) {
    sign_in_as(UserRole::Purchasing);
    order_on_both_sides();
    local_receipt(1, "GRN-PO-1-01", kLines);
    // Another installation's receipt lands just before ours.
    ASSERT_TRUE(project.hook(
        "POST", "when",
        json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/goods_receipts"}}},
             {"sql", "INSERT INTO public.goods_receipts (grn_code, po_id, total_received_qty) VALUES ('GRN-PO-1-01', "
                     "$1, 5)"},
             {"params", json::array({cloud_po})}}));
    auto pushed = push();
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(local_code(1), "GRN-PO-1-02");
    EXPECT_EQ(pushed->pushed, 1u);
    // Two attempts but one receipt pushed: the refused -01 and the accepted -02.
    EXPECT_EQ(posts().size(), 2u);
    EXPECT_EQ(cloud_text("SELECT string_agg(grn_code, ',' ORDER BY grn_code) AS v FROM public.goods_receipts"),
              "GRN-PO-1-01,GRN-PO-1-02");
    // Both rows count as live, although neither was in the list as first read.
    EXPECT_EQ(pushed->live_ids.size(), 2u);
}

// The receipt's own creation landed but its reply was lost before this run
// read the list: the refused code is found holding this receipt, which is
// linked to it, neither renumbered nor sent again.
TEST_F(GoodsReceiptPushOnline, ACodeTakenBetweenTheListAndTheCreationByThisReceiptLinksIt) {
    const test::SeededUser me = sign_in_as(UserRole::Purchasing);
    order_on_both_sides();
    // An earlier run's creation carried this key; its row lands meanwhile.
    local_receipt(1, "GRN-PO-1-01", kLines, 2, 900000, "khoa-nhap-may-nay");
    // The inserted row agrees in key, creator, order and totals, so the push has to recognise it
    // as its own after the refusal.
    ASSERT_TRUE(project.hook(
        "POST", "when",
        json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/goods_receipts"}}},
             {"sql", "INSERT INTO public.goods_receipts (grn_code, po_id, total_received_qty, total_received_value, "
                     "created_by, creation_key) VALUES ('GRN-PO-1-01', $1, 2, 900000, $2::uuid, 'khoa-nhap-may-nay')"},
             {"params", json::array({cloud_po, me.id})}}));
    auto pushed = push();
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(local_code(1), "GRN-PO-1-01");
    // The POST was refused, so it does not count as pushed even though the receipt ends up linked.
    EXPECT_EQ(pushed->pushed, 0u);
    EXPECT_TRUE(pushed->renumbered.empty());
    EXPECT_EQ(posts().size(), 1u);
    const std::string cloud_id =
        cloud_text("SELECT id::text AS v FROM public.goods_receipts WHERE grn_code = 'GRN-PO-1-01'");
    EXPECT_EQ(text_of(database, "SELECT CAST(cloud_id AS TEXT) FROM goods_receipts WHERE id = 1"), cloud_id);
    ASSERT_TRUE(pushed->gr_ids.contains(1));
    EXPECT_EQ(std::to_string(pushed->gr_ids.at(1)), cloud_id);
    EXPECT_TRUE(pushed->live_ids.contains(pushed->gr_ids.at(1)));
    // A single row shows that no second copy was made under another code.
    EXPECT_EQ(cloud_text("SELECT count(*)::text AS v FROM public.goods_receipts"), "1");
}

// The forced 403 is the status a taken code also gives, so the status alone cannot justify a new
// number. Only a receipt found under the code can, and here there is none.
TEST_F(GoodsReceiptPushOnline, ARefusalWithoutAReceiptUnderTheCodeRenumbersNothing) {
    sign_in_as(UserRole::Purchasing);
    order_on_both_sides();
    local_receipt(1, "GRN-PO-1-01", kLines);
    ASSERT_TRUE(project.hook("POST", "fail",
                             json{{"match", {{"method", "POST"}, {"path_prefix", "/rest/v1/goods_receipts"}}},
                                  {"status", 403},
                                  {"body", R"({"message":"permission denied"})"}}));
    auto pushed = push();
    // The refusal fails the whole push instead of being skipped, and the message names the receipt
    // and the HTTP status.
    ASSERT_FALSE(pushed);
    EXPECT_NE(pushed.error().message.find("Không thể đẩy phiếu nhập kho GRN-PO-1-01 lên Cloud (HTTP 403)"),
              std::string::npos)
        << pushed.error().full_text();
    EXPECT_EQ(local_code(1), "GRN-PO-1-01");
    // No cloud id may be stored after a failure, since a linked receipt is not sent again.
    EXPECT_EQ(text_of(database, "SELECT CAST(count(*) AS TEXT) FROM goods_receipts WHERE cloud_id IS NOT NULL"), "0");
}

// Exactly 500 rows fill one page. A full page cannot show whether more follow, so a second request
// is needed, and it comes back empty.
TEST_F(GoodsReceiptPushOnline, TheListIsReadInPagesOf500) {
    sign_in_as(UserRole::Admin);
    order_on_both_sides();
    ASSERT_TRUE(project.sql("INSERT INTO public.goods_receipts (grn_code, po_id) "
                            "SELECT 'GRN-X-' || g, $1 FROM generate_series(1, 500) g",
                            json::array({cloud_po})));
    auto pushed = push(UserRole::Admin);
    ASSERT_TRUE(pushed) << pushed.error().full_text();
    EXPECT_EQ(pushed->live_ids.size(), 500u);
    std::vector<std::string> paths;
    for (const auto& e : log()) paths.push_back(e["raw_query"]);
    ASSERT_EQ(paths.size(), 2u);
    // The ascending id order is what lets the next page start from the last id seen.
    EXPECT_NE(paths[0].find("select=id,grn_code,po_id,total_received_qty,total_received_value,created_by,creation_key&order=id.asc&limit=500"),
              std::string::npos)
        << paths[0];
    // The second page asks for ids above the last one instead of using an offset, so rows are not
    // skipped or repeated if the list changes between requests.
    EXPECT_NE(paths[1].find("&id=gt."), std::string::npos) << paths[1];
}

}  // namespace
}  // namespace zarem::cloud
