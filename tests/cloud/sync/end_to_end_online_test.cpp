// Three installations of one company (an admin, a Sales user and an
// accountant, each its own data folder) synchronising through one project
// of the double over every business table. After each round every
// installation holds exactly the rows its role may read, and those rows
// agree with the admin's copy.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "installations.h"
#include "sync_driver_client.h"
#include "support/cloud_double.h"
#include "support/test_support.h"

namespace zarem {
namespace {

using nlohmann::json;
using test::driver_dump;
using test::driver_seed;
using test::driver_sync;

// What differs between installations by design: whether an RMA line still
// waits for its first push (each installation's own queue), and the count of
// tombstones not yet sent (each installation's own deletions).
json comparable(json d) {
    d.erase("unsynced_tombstones");
    for (auto& t : d["rma_tickets"])
        for (auto& line : t["lines"]) line.erase("unsent");
    return d;
}

bool in(const std::set<std::string>& codes, const json& code) {
    return code.is_string() && codes.contains(code.get<std::string>());
}

// The admin's copy cut down to what a Sales user may hold: every customer and
// the catalog and the stock ledger (both read without costs, which the dump
// leaves out); its own quotations and orders (`own_*`) with the delivery
// notes, customer-side payments and RMA tickets on those orders; no
// supplier, purchase order, goods receipt, supplier-side payment or return to
// vendor.
json sales_scope(const json& admin, const std::set<std::string>& own_quotes, const std::set<std::string>& own_orders) {
    json d = comparable(admin);
    const auto keep = [&](const char* table, auto&& pred) {
        json rows = json::array();
        for (const auto& r : d[table])
            if (pred(r)) rows.push_back(r);
        d[table] = std::move(rows);
    };
    const auto none = [](const json&) { return false; };
    keep("suppliers", none);
    keep("sourcing_requests", none);
    keep("purchase_orders", none);
    keep("goods_receipts", none);
    keep("quotes", [&](const json& q) { return in(own_quotes, q["quote_code"]); });
    keep("sales_orders", [&](const json& o) { return in(own_orders, o["so_code"]); });
    keep("delivery_notes", [&](const json& n) { return in(own_orders, n["so_code"]); });
    keep("payment_records", [&](const json& p) {
        return p["ref_type"] == "so" && p["direction"] == "ar" && in(own_orders, p["ref_code"]);
    });
    keep("rma_tickets", [&](const json& t) { return in(own_orders, t["order"]); });
    json copies = d["order_code_copies"];
    json dn = json::array(), pay = json::array();
    for (const auto& pair : copies["delivery_notes"])
        if (in(own_orders, pair[1])) dn.push_back(pair);
    for (const auto& pair : copies["payments"])
        if (pair[0].get<std::string>().starts_with("so:") && in(own_orders, pair[1])) pay.push_back(pair);
    d["order_code_copies"] = json{{"delivery_notes", dn}, {"goods_receipts", json::array()}, {"payments", pay}};
    return d;
}

// Names which tables of two dumps differ, so a failure says where to look.
std::string differing_tables(const json& a, const json& b) {
    std::string out;
    for (const auto& [key, value] : a.items())
        if (!b.contains(key) || b[key] != value)
            out += key + ":\n  first:  " + value.dump() + "\n  second: " + (b.contains(key) ? b[key].dump() : "-") +
                   "\n";
    for (const auto& [key, value] : b.items())
        if (!a.contains(key)) out += key + ": only in the second\n";
    return out;
}

json by_key(const json& rows, const char* key, const std::string& value) {
    for (const auto& r : rows)
        if (r[key] == value) return r;
    return json();
}

json line(const char* sku, const char* name, double qty, std::int64_t price) {
    return json{{"sku", sku}, {"item_name", name}, {"quantity", qty}, {"unit_price", price}};
}

class EndToEndOnline : public ::testing::Test {
protected:
    void SetUp() override {
        ZAREM_REQUIRE_CLOUD_DOUBLE(cloud_);
        auto project = cloud_.new_project(test::RequestLog::kept);
        ASSERT_TRUE(project) << project.error().full_text();
        project_ = std::move(*project);
        auto installations = test::Installations::signed_in(
            project_, {test::seed_user("admin@zarem.test", UserRole::Admin, "An"),
                       test::seed_user("sales@zarem.test", UserRole::Sales, "Sơn"),
                       test::seed_user("ketoan@zarem.test", UserRole::Accountant, "Khánh")},
            {"An", "Sơn", "Khánh"});
        ASSERT_TRUE(installations) << installations.error().full_text();
        installations_.emplace(std::move(*installations));
        A = (*installations_)[0];
        S = (*installations_)[1];
        K = (*installations_)[2];
    }
    void TearDown() override { installations_.reset(); }

    // The company as the admin first enters it: two customers, a supplier,
    // the catalog, a quotation, a sales order with its delivery note,
    // receipt and return ticket, a purchase order with its goods receipt and
    // a return to vendor.
    static json admin_company() {
        return json{
            {"customers", json::array({{{"name", "Công ty Hòa Bình"}, {"tax_code", "0101"}, {"credit_limit", 5000000}},
                                       {{"name", "Xưởng Tú"}, {"phone", "0909"}}})},
            {"suppliers", json::array({{{"name", "NCC Đông Á"}, {"tax_code", "0301"}}})},
            {"catalog_items", json::array({{{"sku", "MAY-01"}, {"name", "Máy nén khí"}, {"stock_qty", 20},
                                            {"sell_price", 1000000}},
                                           {{"sku", "VAN-01"}, {"name", "Van bi"}, {"stock_qty", 50},
                                            {"sell_price", 200000}}})},
            {"quotes", json::array({{{"quote_code", "BG-20260301-001"},
                                     {"notes", "báo giá của An"},
                                     {"lines", json::array({line("MAY-01", "Máy nén khí", 2, 1000000)})}}})},
            {"sales_orders", json::array({{{"so_code", "SO-20260301-001"},
                                           {"customer_name", "Công ty Hòa Bình"},
                                           {"note", "đơn của An"},
                                           {"lines", json::array({line("MAY-01", "Máy nén khí", 2, 1000000),
                                                                  line("VAN-01", "Van bi", 5, 200000)})}}})},
            {"purchase_orders", json::array({{{"po_code", "PO-20260301-001"},
                                              {"supplier_name", "NCC Đông Á"},
                                              {"lines", json::array({{{"sku", "VAN-01"},
                                                                      {"item_name", "Van bi"},
                                                                      {"quantity", 10},
                                                                      {"unit_cost", 150000}}})}}})},
            {"goods_receipts", json::array({{{"po_code", "PO-20260301-001"},
                                             {"note", "nhận đợt 1"},
                                             {"lines", json::array({{{"sku", "VAN-01"}, {"received_qty", 4}}})}}})},
            {"delivery_notes", json::array({{{"dn_code", "DN-20260301-001"},
                                             {"so_code", "SO-20260301-001"},
                                             {"receiver_name", "Anh Nam"},
                                             {"lines", json::array({{{"sku", "MAY-01"}, {"item_name", "Máy nén khí"},
                                                                     {"delivered_qty", 2}}})}}})},
            {"payments", json::array({{{"so_code", "SO-20260301-001"}, {"amount", 1500000}, {"method", "bank_transfer"}},
                                      {{"po_code", "PO-20260301-001"}, {"amount", 600000}, {"method", "bank_transfer"}}})},
            {"rma_tickets",
             json::array({{{"rma_code", "RMA-20260301-001"},
                           {"ticket_type", "sales_return_good"},
                           {"so_code", "SO-20260301-001"},
                           {"dn_code", "DN-20260301-001"},
                           {"customer_name", "Công ty Hòa Bình"},
                           {"status", "inspecting"},
                           {"sku", "MAY-01"},
                           {"lines", json::array({{{"sku", "MAY-01"}, {"item_name", "Máy nén khí"}, {"qty", 1}}})}},
                          {{"rma_code", "RMA-20260301-002"},
                           {"ticket_type", "rtv"},
                           {"supplier_name", "NCC Đông Á"},
                           {"status", "sent_vendor"},
                           {"sku", "VAN-01"}}})}};
    }

    void expect_sales_holds(const std::set<std::string>& quotes, const std::set<std::string>& orders,
                            const char* round) {
        const json want = sales_scope(driver_dump(A), quotes, orders);
        const json got = comparable(driver_dump(S));
        EXPECT_EQ(got, want) << round << ": the Sales copy against the admin's, cut to the Sales scope\n"
                             << differing_tables(got, want);
    }
    // SO-20260301-001 with the admin's note and both receipts' total, on
    // the cloud and in the admin's and the accountant's dumps `a` and `k`.
    void expect_order_everywhere(const json& a, const json& k) {
        auto on_cloud = project_.sql(
            "SELECT note, paid_amount::int AS paid FROM public.sales_orders WHERE so_code = 'SO-20260301-001'");
        ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
        EXPECT_EQ((*on_cloud)[0], (json{{"note", "giao trước Tết"}, {"paid", 2200000}}));
        for (const json* d : {&a, &k}) {
            const json o = by_key(d->at("sales_orders"), "so_code", "SO-20260301-001");
            EXPECT_EQ(o["paid_amount"], 2200000) << d->dump(2);
            EXPECT_EQ(o["note"], "giao trước Tết");
        }
    }

    void expect_accountant_holds_all(const char* round) {
        const json want = comparable(driver_dump(A));
        const json got = comparable(driver_dump(K));
        EXPECT_EQ(got, want) << round << ": the accountant's copy against the admin's\n"
                             << differing_tables(got, want);
    }

    test::CloudDouble cloud_;
    test::CloudProject project_;
    std::optional<test::Installations> installations_;
    std::filesystem::path A, S, K;
};

TEST_F(EndToEndOnline, EachRoleHoldsWhatItMayReadAfterEveryRound) {
    ASSERT_NO_FATAL_FAILURE(driver_seed(A, admin_company()));
    driver_sync(A, "admin");
    driver_sync(S, "Sales");
    driver_sync(K, "accountant");
    // The admin's documents are the admin's: Sales holds the customers and
    // the catalog only.
    expect_sales_holds({}, {}, "after the admin's first run");
    expect_accountant_holds_all("after the admin's first run");
    {
        const json s = driver_dump(S);
        EXPECT_EQ(s["customers"].size(), 2u) << s.dump(2);
        EXPECT_EQ(s["catalog_items"].size(), 2u);
        EXPECT_TRUE(s["rma_tickets"].empty()) << "never a return to vendor, nor another user's ticket";
    }

    // Sales enters a customer, a quotation and an order of its own.
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        S, json{{"customers", json::array({{{"name", "Chị Lan"}, {"email", "lan@x.vn"}}})},
                {"quotes", json::array({{{"quote_code", "BG-20260302-001"},
                                         {"notes", "báo giá của Sơn"},
                                         {"lines", json::array({line("VAN-01", "Van bi", 10, 210000)})}}})},
                {"sales_orders", json::array({{{"so_code", "SO-20260302-001"},
                                               {"customer_name", "Chị Lan"},
                                               {"note", "đơn của Sơn"},
                                               {"deposit_required", 500000},
                                               {"lines", json::array({line("VAN-01", "Van bi", 10, 210000)})}}})}}));
    const json sales_run = driver_sync(S, "Sales");
    EXPECT_EQ(sales_run["renumbered_codes"], json::array()) << sales_run.dump();
    driver_sync(A, "admin");
    driver_sync(K, "accountant");
    const std::set<std::string> own_quotes{"BG-20260302-001"}, own_orders{"SO-20260302-001"};
    expect_sales_holds(own_quotes, own_orders, "after the Sales user's run");
    expect_accountant_holds_all("after the Sales user's run");
    {
        const json a = driver_dump(A);
        EXPECT_EQ(a["customers"].size(), 3u) << a.dump(2);
        EXPECT_EQ(a["quotes"].size(), 2u);
        EXPECT_EQ(by_key(a["sales_orders"], "so_code", "SO-20260302-001")["lines"].size(), 1u) << a.dump(2);
    }

    // The admin delivers, takes a receipt and opens a return on the Sales
    // user's order: those reach Sales with the order.
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        A, json{{"delivery_notes", json::array({{{"dn_code", "DN-20260302-001"},
                                                 {"so_code", "SO-20260302-001"},
                                                 {"receiver_name", "Chị Lan"},
                                                 {"lines", json::array({{{"sku", "VAN-01"}, {"item_name", "Van bi"},
                                                                         {"delivered_qty", 6}}})}}})},
                {"payments", json::array({{{"so_code", "SO-20260302-001"}, {"amount", 500000}, {"method", "cash"}}})},
                {"rma_tickets",
                 json::array({{{"rma_code", "RMA-20260302-001"},
                               {"ticket_type", "warranty_repair"},
                               {"so_code", "SO-20260302-001"},
                               {"dn_code", "DN-20260302-001"},
                               {"customer_name", "Chị Lan"},
                               {"sku", "VAN-01"},
                               {"lines", json::array({{{"sku", "VAN-01"}, {"item_name", "Van bi"}, {"qty", 1},
                                                       {"condition", "defective"}}})}}})}}));
    driver_sync(A, "admin");
    driver_sync(S, "Sales");
    driver_sync(K, "accountant");
    expect_sales_holds(own_quotes, own_orders, "after the admin's documents on the Sales order");
    expect_accountant_holds_all("after the admin's documents on the Sales order");
    {
        const json s = driver_dump(S);
        const json order = by_key(s["sales_orders"], "so_code", "SO-20260302-001");
        EXPECT_EQ(order["paid_amount"], 500000) << s.dump(2);
        EXPECT_EQ(order["deposit_status"], "paid");
        EXPECT_EQ(s["delivery_notes"].size(), 1u);
        ASSERT_EQ(s["rma_tickets"].size(), 1u) << s.dump(2);
        EXPECT_EQ(s["rma_tickets"][0]["delivery_note"], "DN-20260302-001");
        ASSERT_EQ(s["rma_tickets"][0]["lines"].size(), 1u);
        EXPECT_EQ(s["rma_tickets"][0]["lines"][0]["delivery_note_line"], "VAN-01");
    }

    // The accountant voids that receipt: Sales sees the void and the order's
    // paid figure fall back.
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        K, json{{"payment_voids", json::array({{{"so_code", "SO-20260302-001"}, {"reason", "nhầm đơn"}}})}}));
    driver_sync(K, "accountant");
    driver_sync(S, "Sales");
    driver_sync(A, "admin");
    expect_sales_holds(own_quotes, own_orders, "after the accountant's void");
    expect_accountant_holds_all("after the accountant's void");
    {
        const json s = driver_dump(S);
        EXPECT_EQ(by_key(s["sales_orders"], "so_code", "SO-20260302-001")["paid_amount"], 0) << s.dump(2);
        EXPECT_EQ(by_key(s["payment_records"], "ref_code", "SO-20260302-001")["status"], "voided");
    }
    auto on_cloud = project_.sql(
        "SELECT (SELECT count(*) FROM public.customers)::int AS customers, "
        "(SELECT count(*) FROM public.sales_orders)::int AS orders, "
        "(SELECT count(*) FROM public.delivery_notes)::int AS notes, "
        "(SELECT count(*) FROM public.payment_records)::int AS payments, "
        "(SELECT count(*) FROM public.rma_tickets)::int AS tickets, "
        "(SELECT count(*) FROM public.rma_ticket_items)::int AS ticket_lines, "
        "(SELECT count(*) FROM public.goods_receipts)::int AS receipts");
    ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
    EXPECT_EQ((*on_cloud)[0], (json{{"customers", 3}, {"orders", 2}, {"notes", 2}, {"payments", 3},
                                    {"tickets", 3}, {"ticket_lines", 2}, {"receipts", 1}}))
        << "nothing sent twice by three installations";
}

std::string customer_note(const json& d, const std::string& name) {
    const json c = by_key(d["customers"], "name", name);
    return c.is_null() ? "(missing)" : c["note"].get<std::string>();
}

// Edits on two installations (the later wins, whichever side it is on; of
// two saves of one customer version the first on the cloud stays), an
// admin's deletion and an accountant's void, each reaching every
// installation that may hold the row.
TEST_F(EndToEndOnline, EditsDeletionsAndVoidsReachEveryInstallation) {
    ASSERT_NO_FATAL_FAILURE(driver_seed(A, admin_company()));
    driver_sync(A, "admin");
    driver_sync(S, "Sales");
    driver_sync(K, "accountant");

    // Earlier edits: the admin's on a customer, the accountant's on a ticket;
    // the admin also deletes a customer, the accountant voids the receipt.
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        A, json{{"customer_edits", json::array({{{"name", "Công ty Hòa Bình"}, {"note", "An sửa trước"}}})},
                {"delete_customers", json::array({"Xưởng Tú"})}}));
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        K, json{{"rma_ticket_edits", json::array({{{"rma_code", "RMA-20260301-001"}, {"note", "Khánh ghi trước"}}})},
                {"payment_voids", json::array({{{"so_code", "SO-20260301-001"}, {"reason", "khách chuyển nhầm"}}})}}));
    driver_sync(A, "admin");
    driver_sync(K, "accountant");
    // Later edits of the same rows on the other side, by installations that
    // have not pulled the earlier ones: each is saved on the version before
    // the other's save, so that save, on the cloud first, stays (the
    // customer and the ticket alike), and the later user is told what he
    // typed.
    ASSERT_NO_FATAL_FAILURE(
        driver_seed(S, json{{"customer_edits", json::array({{{"name", "Công ty Hòa Bình"}, {"note", "Sơn sửa sau"}}})}}));
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        A, json{{"rma_ticket_edits", json::array({{{"rma_code", "RMA-20260301-001"}, {"note", "An ghi sau"}}})}}));
    driver_sync(S, "Sales");
    driver_sync(A, "admin");
    driver_sync(K, "accountant");
    driver_sync(S, "Sales");

    const json a = driver_dump(A), s = driver_dump(S), k = driver_dump(K);
    for (const json* d : {&a, &s, &k}) {
        EXPECT_EQ(customer_note(*d, "Công ty Hòa Bình"), "An sửa trước")
            << "the admin's save of the version both held stays\n"
            << d->dump(2);
        EXPECT_EQ(customer_note(*d, "Xưởng Tú"), "(missing)") << "the admin's deletion reached it";
        EXPECT_EQ(d->at("unsynced_tombstones"), "0");
    }
    for (const json* d : {&a, &k}) {
        EXPECT_EQ(by_key(d->at("rma_tickets"), "rma_code", "RMA-20260301-001")["note"], "Khánh ghi trước")
            << "the accountant's save of the version both held stays\n"
            << d->dump(2);
        const json voucher = by_key(d->at("payment_records"), "ref_code", "SO-20260301-001");
        EXPECT_EQ(voucher["status"], "voided") << d->dump(2);
        EXPECT_EQ(voucher["void_reason"], "khách chuyển nhầm");
        EXPECT_EQ(by_key(d->at("sales_orders"), "so_code", "SO-20260301-001")["paid_amount"], 0);
    }
    expect_sales_holds({}, {}, "after the edits");
    expect_accountant_holds_all("after the edits");
    auto on_cloud = project_.sql(
        "SELECT (SELECT string_agg(name || '=' || note, ',' ORDER BY name) FROM public.customers) AS customers, "
        "(SELECT note FROM public.rma_tickets WHERE rma_code = 'RMA-20260301-001') AS ticket, "
        "(SELECT paid_amount FROM public.sales_orders WHERE so_code = 'SO-20260301-001')::int AS paid");
    ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
    EXPECT_EQ((*on_cloud)[0], (json{{"customers", "Công ty Hòa Bình=An sửa trước"}, {"ticket", "Khánh ghi trước"},
                                    {"paid", 0}}));
}

// The admin and the Sales user give out one order code before either
// syncs; and while the admin's next run is under way another client writes
// a customer and edits an order on the cloud, which the run after picks up.
TEST_F(EndToEndOnline, ACodeGivenTwiceAndAWriteDuringARunSettleOnTheNextRuns) {
    ASSERT_NO_FATAL_FAILURE(driver_seed(A, admin_company()));
    driver_sync(A, "admin");
    driver_sync(S, "Sales");
    const auto order = [](const char* note, std::int64_t price) {
        return json{{"sales_orders", json::array({{{"so_code", "SO-20260303-001"},
                                                   {"customer_name", "Công ty Hòa Bình"},
                                                   {"note", note},
                                                   {"lines", json::array({line("VAN-01", "Van bi", 3, price)})}}})}};
    };
    ASSERT_NO_FATAL_FAILURE(driver_seed(A, order("của An", 200000)));
    ASSERT_NO_FATAL_FAILURE(driver_seed(S, order("của Sơn", 190000)));
    const json admin_run = driver_sync(A, "admin");
    EXPECT_EQ(admin_run["renumbered_codes"], json::array()) << admin_run.dump();
    const json sales_run = driver_sync(S, "Sales");
    EXPECT_EQ(sales_run["renumbered_codes"], json::array({json::array({"SO-20260303-001", "SO-20260303-002"})}))
        << "the Sales user cannot read the admin's order; the cloud's refusal says the code is taken\n"
        << sales_run.dump();

    // Staged on the admin's next run when it fetches the RMA tickets, after
    // its customer pull.
    ASSERT_TRUE(project_.hook(
        "POST", "when",
        json{{"match", {{"method", "GET"}, {"path_prefix", "/rest/v1/rma_tickets_safe"}}},
             {"sql", "INSERT INTO public.customers (name, note) VALUES ('Khách chen', 'ghi giữa lượt'); "
                     "UPDATE public.sales_orders SET note = 'sửa giữa lượt', updated_at = now() "
                     "WHERE so_code = 'SO-20260303-002'"}}));
    driver_sync(A, "admin");
    auto staged = project_.sql("SELECT count(*)::int AS n FROM public.customers WHERE name = 'Khách chen'");
    ASSERT_TRUE(staged) << staged.error().full_text();
    ASSERT_EQ((*staged)[0]["n"], 1) << "the write was staged during the run";
    {
        const json a = driver_dump(A);
        ASSERT_EQ(customer_note(a, "Khách chen"), "(missing)") << "staged after the run's own pull\n" << a.dump(2);
    }
    driver_sync(A, "admin");
    driver_sync(S, "Sales");

    const json a = driver_dump(A), s = driver_dump(S);
    EXPECT_EQ(customer_note(a, "Khách chen"), "ghi giữa lượt") << a.dump(2);
    EXPECT_EQ(customer_note(s, "Khách chen"), "ghi giữa lượt") << s.dump(2);
    const json mine = by_key(a["sales_orders"], "so_code", "SO-20260303-001");
    const json theirs = by_key(a["sales_orders"], "so_code", "SO-20260303-002");
    EXPECT_EQ(mine["note"], "của An") << a.dump(2);
    EXPECT_EQ(theirs["note"], "sửa giữa lượt") << a.dump(2);
    ASSERT_EQ(theirs["lines"].size(), 1u);
    EXPECT_EQ(theirs["lines"][0]["unit_price"], 190000) << "the Sales user's own lines";
    ASSERT_EQ(s["sales_orders"].size(), 1u) << s.dump(2);
    EXPECT_EQ(s["sales_orders"][0], theirs);
    expect_sales_holds({}, {"SO-20260303-002"}, "after the collision and the staged write");
    auto on_cloud = project_.sql(
        "SELECT o.so_code || ':' || o.note || ':' || string_agg(i.unit_price::text, ',') AS r "
        "FROM public.sales_orders o JOIN public.sales_order_items i ON i.so_id = o.id "
        "WHERE o.so_code LIKE 'SO-20260303-%' GROUP BY o.id ORDER BY o.so_code");
    ASSERT_TRUE(on_cloud) << on_cloud.error().full_text();
    EXPECT_EQ(*on_cloud, json::parse(R"([{"r": "SO-20260303-001:của An:200000"},
                                         {"r": "SO-20260303-002:sửa giữa lượt:190000"}])"));
}

// The accountant takes a receipt on one installation; the admin, on another
// that has not pulled it, edits the order's note and sends the order with
// its stale paid figure. The server keeps the figure its own vouchers give.
TEST_F(EndToEndOnline, AStaleOrderCopyNeverErasesAnotherInstallationsReceipt) {
    ASSERT_NO_FATAL_FAILURE(driver_seed(A, admin_company()));
    driver_sync(A, "admin");
    driver_sync(K, "accountant");
    ASSERT_EQ(by_key(driver_dump(K)["sales_orders"], "so_code", "SO-20260301-001")["paid_amount"], 1500000);

    ASSERT_NO_FATAL_FAILURE(
        driver_seed(K, json{{"payments", json::array({{{"so_code", "SO-20260301-001"}, {"amount", 700000}}})}}));
    driver_sync(K, "accountant");
    ASSERT_NO_FATAL_FAILURE(driver_seed(
        A, json{{"sales_order_edits", json::array({{{"so_code", "SO-20260301-001"}, {"note", "giao trước Tết"}}})}}));
    ASSERT_TRUE(project_.hook("DELETE", "requests"));
    driver_sync(A, "admin");
    driver_sync(K, "accountant");

    auto log = project_.requests();
    ASSERT_TRUE(log) << log.error().full_text();
    std::vector<std::int64_t> sent_paid;
    for (const auto& e : *log) {
        if (e["method"] == "GET" || !e["path"].get<std::string>().ends_with("/rest/v1/sales_orders")) continue;
        const json body = json::parse(e["body"].is_string() ? e["body"].get<std::string>() : "", nullptr, false);
        for (const json& row : body.is_array() ? body : json::array({body}))
            if (row.is_object() && row.contains("paid_amount")) sent_paid.push_back(row["paid_amount"]);
    }
    EXPECT_EQ(sent_paid, std::vector<std::int64_t>{1500000})
        << "the admin's write carries the figure it held\n"
        << log->dump(1);

    const json a = driver_dump(A), k = driver_dump(K);
    ASSERT_NO_FATAL_FAILURE(expect_order_everywhere(a, k));
    EXPECT_EQ(a["payment_records"], k["payment_records"]) << differing_tables(a, k);
    expect_accountant_holds_all("after the receipt and the note edit");
}

// The other order of the same two edits: the admin types the note first and
// has not synchronised when the accountant's receipt reaches the cloud. The
// server's recompute of the paid figures is no edit of the order, so the
// admin's note is still the newer change and reaches everyone.
TEST_F(EndToEndOnline, AnEditMadeBeforeAnotherInstallationsReceiptIsKept) {
    ASSERT_NO_FATAL_FAILURE(driver_seed(A, admin_company()));
    driver_sync(A, "admin");
    driver_sync(K, "accountant");
    const auto edit_time = [&] {
        auto rows = project_.sql("SELECT updated_at::text AS v FROM public.sales_orders WHERE so_code = "
                                 "'SO-20260301-001'");
        EXPECT_TRUE(rows) << rows.error().full_text();
        return rows && !rows->empty() ? (*rows)[0]["v"].get<std::string>() : std::string();
    };
    const std::string before = edit_time();

    ASSERT_NO_FATAL_FAILURE(driver_seed(
        A, json{{"sales_order_edits", json::array({{{"so_code", "SO-20260301-001"}, {"note", "giao trước Tết"}}})}}));
    ASSERT_NO_FATAL_FAILURE(
        driver_seed(K, json{{"payments", json::array({{{"so_code", "SO-20260301-001"}, {"amount", 700000}}})}}));
    driver_sync(K, "accountant");
    EXPECT_EQ(edit_time(), before) << "the recompute of the paid figures is no edit";
    driver_sync(A, "admin");
    driver_sync(K, "accountant");

    const json a = driver_dump(A), k = driver_dump(K);
    ASSERT_NO_FATAL_FAILURE(expect_order_everywhere(a, k));
    expect_accountant_holds_all("after the note edit and the receipt");
}

}  // namespace
}  // namespace zarem
