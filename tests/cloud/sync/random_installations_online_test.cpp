// Four installations (admin, manager, sales, purchasing), each its own data
// folder, making random edits and synchronising in a random order through
// one project of the double; then a quiet phase, and every installation
// compared with what the edits made, as its role may see it, and the cloud
// checked for lost and doubled rows. The seed is random unless
// ZAREM_SYNC_SEED gives one; a divergence prints the seed and every step.
// Each master row is edited and deleted only where it was made, so that what
// it should read at the end is the last edit made. The sales orders of the
// concurrent run are shared: the admin makes them, the admin and the
// manager edit their notes and statuses, the accountants take receipts on
// them and void them; those are compared with the cloud, which must hold
// every void's note line.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "installations.h"
#include "support/cloud_double.h"
#include "support/test_support.h"
#include "sync_driver_client.h"
#include "sync_scenarios.h"
#include "synced_tables.h"

namespace zarem {
namespace {

using nlohmann::json;

// The single-process run has one installation of each of the first four
// roles; the concurrent run adds accountants.
enum Who { Admin, Manager, Sales, Purchasing, kInstallations, Accountant = kInstallations, kRoles };
constexpr const char* kNames[] = {"An", "Minh", "Sơn", "Phúc", "Khánh"};
constexpr const char* kLetters[] = {"A", "M", "S", "P", "K"};

// The sales orders every installation of the concurrent run works on: the
// codes the admin made, whether or not they reached the cloud yet (an
// installation that does not hold one passes it over).
struct SharedOrders {
    std::mutex lock;
    std::vector<std::string> codes;
};

bool sees_suppliers(int who) { return who != Sales; }

// One row of the model: who made it (the only one who edits or deletes it),
// whether it is on the cloud yet, and what it should read.
struct Row {
    int creator = 0;
    bool on_cloud = false;
    bool deleted = false;
    std::string value;  // a note, or a price as text
    bool referenced = false;
};

struct Model {
    std::map<std::string, Row> customers, suppliers, items, quotes, purchase_orders;
    // Rows each installation holds: made there, or on the cloud at its last run.
    std::set<std::string> known[kRoles];
};

std::string key(const char* table, const std::string& name) { return std::string(table) + "|" + name; }

class RandomInstallations {
public:
    RandomInstallations(std::uint64_t seed, const std::vector<std::filesystem::path>& folders, std::string sales_id)
        : rng_(seed), folders_(folders), sales_id_(std::move(sales_id)) {}
    // One installation alone, of the role `who`, its rows named after `tag`
    // and its codes numbered from `number` (unique among the installations).
    RandomInstallations(std::uint64_t seed, int who, const std::filesystem::path& folder, std::string sales_id,
                        std::string tag, int number, SharedOrders* orders = nullptr)
        : rng_(seed), folders_(kRoles), sales_id_(std::move(sales_id)), only_(who), tag_(std::move(tag)),
          number_(number), orders_(orders) {
        folders_[who] = folder;
    }

    std::vector<std::string> steps;

    // One random step: an edit at a random installation, or its run.
    bool step() {
        const int who = only_ >= 0 ? only_ : pick(kInstallations);
        if (chance(35)) return sync(who);
        // Now and then, so that an order's last edit is followed by the
        // accountants' receipts on it rather than by the quiet phase.
        if (orders_ && who == Admin && more_orders_wanted() && chance(30)) return new_order();
        if (orders_ && (who == Admin || who == Manager) && chance(6)) return order_edit(who);
        switch (who) {
            case Admin:
            case Manager: return office_edit(who);
            case Sales: return sales_edit();
            case Accountant: return accountant_edit();
            default: return purchasing_edit();
        }
    }

    bool sync(int who) {
        // What is on the cloud before the run is what the run may bring.
        const std::set<std::string> before_run = on_cloud_now();
        steps.push_back(fmt::format("{} sync", letter(who)));
        const test::DriverRun r = test::run_sync_driver(folders_[who], "sync");
        if (r.status != 0) {
            steps.back() += " FAILED: " + r.out;
            return false;
        }
        for (auto* table : tables())
            for (auto& [name, row] : *table)
                if (row.creator == who && !row.deleted) row.on_cloud = true;
        for (const auto& k : before_run) model_.known[who].insert(k);
        return true;
    }

    const Model& model() const { return model_; }

private:
    std::vector<std::map<std::string, Row>*> tables() {
        return {&model_.customers, &model_.suppliers, &model_.items, &model_.quotes, &model_.purchase_orders};
    }
    std::set<std::string> on_cloud_now() {
        std::set<std::string> out;
        const char* names[] = {"customers", "suppliers", "items", "quotes", "purchase_orders"};
        const auto list = tables();
        for (std::size_t t = 0; t < list.size(); ++t)
            for (const auto& [name, row] : *list[t])
                if (row.on_cloud && !row.deleted) out.insert(key(names[t], name));
        return out;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }

    // A live row of `table` made by `who` and held there; none when there is none.
    std::optional<std::string> own(std::map<std::string, Row>& table, int who, bool unreferenced = false) {
        std::vector<std::string> names;
        for (const auto& [name, row] : table)
            if (row.creator == who && !row.deleted && (!unreferenced || !row.referenced)) names.push_back(name);
        if (names.empty()) return std::nullopt;
        return names[pick(static_cast<int>(names.size()))];
    }

    bool seed(int who, const json& rows, const std::string& what) {
        steps.push_back(fmt::format("{} {}", letter(who), what));
        const std::filesystem::path file = folders_[who] / "seed.json";
        std::ofstream(file) << rows.dump();
        const test::DriverRun r = test::run_sync_driver(folders_[who], "seed '" + file.string() + "'");
        if (r.status != 0) {
            steps.back() += " FAILED: " + r.out;
            return false;
        }
        return true;
    }

    std::string letter(int who) const { return tag_.empty() ? kLetters[who] : tag_; }
    int number(int who) const { return number_ > 0 ? number_ : who + 1; }
    std::string next(const char* what, int who) { return fmt::format("{}{}{:03}", what, letter(who), ++counter_); }

    bool new_customer(int who, bool owned) {
        const std::string name = next("Khách ", who);
        json c = {{"name", name}, {"note", "mới"}};
        if (owned) {
            c["owner_sales_id"] = sales_id_;
            c["owner_sales_name"] = kNames[Sales];
        }
        model_.customers[name] = Row{who, false, false, "mới"};
        model_.known[who].insert(key("customers", name));
        return seed(who, json{{"customers", json::array({c})}}, "adds customer " + name);
    }
    bool edit_customer(int who) {
        const auto name = own(model_.customers, who);
        if (!name) return new_customer(who, who == Sales);
        const std::string note = fmt::format("sửa {}", ++counter_);
        model_.customers[*name].value = note;
        return seed(who, json{{"customer_edits", json::array({{{"name", *name}, {"note", note}}})}},
                    fmt::format("notes {} on {}", note, *name));
    }
    bool new_quote(int who) {
        const std::string code = fmt::format("BG-20260301-{}{:03}", number(who), ++counter_);
        model_.quotes[code] = Row{who};
        model_.known[who].insert(key("quotes", code));
        return seed(who,
                    json{{"quotes", json::array({{{"quote_code", code},
                                                  {"notes", "báo giá"},
                                                  {"lines", json::array({{{"sku", "ONG-1"}, {"item_name", "Ống"},
                                                                          {"quantity", 2}, {"unit_price", 1000}},
                                                                         {{"sku", "VAN-1"}, {"item_name", "Van"},
                                                                          {"quantity", 1}, {"unit_price", 500}}})}}})}},
                    "adds quotation " + code);
    }
    bool new_supplier(int who) {
        const std::string name = next("NCC ", who);
        model_.suppliers[name] = Row{who, false, false, ""};
        model_.known[who].insert(key("suppliers", name));
        return seed(who, json{{"suppliers", json::array({{{"name", name}}})}}, "adds supplier " + name);
    }
    bool edit_supplier(int who) {
        const auto name = own(model_.suppliers, who);
        if (!name) return new_supplier(who);
        const std::string note = fmt::format("sửa {}", ++counter_);
        model_.suppliers[*name].value = note;
        return seed(who, json{{"supplier_edits", json::array({{{"name", *name}, {"note", note}}})}},
                    fmt::format("notes {} on supplier {}", note, *name));
    }

    bool office_edit(int who) {
        switch (pick(9)) {
            case 0: return new_customer(who, false);
            case 1:
            case 2: return edit_customer(who);
            case 3: return new_supplier(who);
            case 4: return edit_supplier(who);
            case 5: {
                const std::string sku = next("SKU-", who);
                const std::string price = std::to_string(1000 * (1 + pick(50)));
                model_.items[sku] = Row{who, false, false, price};
                model_.known[who].insert(key("items", sku));
                return seed(who,
                            json{{"catalog_items", json::array({{{"sku", sku}, {"name", "Vật tư " + sku},
                                                                 {"sell_price", std::stoll(price)}}})}},
                            "adds item " + sku);
            }
            case 6: {
                const auto sku = own(model_.items, who);
                if (!sku) return new_quote(who);
                const std::string price = std::to_string(1000 * (1 + pick(50)));
                model_.items[*sku].value = price;
                return seed(who, json{{"catalog_edits", json::array({{{"sku", *sku}, {"sell_price", std::stoll(price)}}})}},
                            fmt::format("prices {} at {}", *sku, price));
            }
            case 7: return new_quote(who);
            default: {
                // Deletions: a customer or a supplier this installation made
                // and nothing names.
                const bool customer = chance(50);
                auto& table = customer ? model_.customers : model_.suppliers;
                const auto name = own(table, who, true);
                if (!name) return new_quote(who);
                table[*name].deleted = true;
                return seed(who, json{{customer ? "delete_customers" : "delete_suppliers", json::array({*name})}},
                            fmt::format("deletes {} {}", customer ? "customer" : "supplier", *name));
            }
        }
    }

    // A shared order picked at random; none before the admin made one.
    // With `voided`, only the orders whose receipts are voided: every other
    // order changes on the cloud only through its own edits and receipts.
    std::optional<std::string> shared_order(bool voided = false) {
        std::lock_guard guard(orders_->lock);
        std::vector<std::string> codes;
        for (std::size_t i = 0; i < orders_->codes.size(); ++i)
            if (!voided || i % 2 == 0) codes.push_back(orders_->codes[i]);
        if (codes.empty()) return std::nullopt;
        return codes[pick(static_cast<int>(codes.size()))];
    }
    // Few orders, so that they are worked on by several installations
    // between each one's runs.
    bool more_orders_wanted() {
        std::lock_guard guard(orders_->lock);
        return orders_->codes.size() < 6;
    }

    // The admin makes orders, for a customer of its own, which then stays.
    bool new_order() {
        const auto customer = own(model_.customers, Admin);
        if (!customer) return new_customer(Admin, false);
        model_.customers[*customer].referenced = true;
        const std::string code = fmt::format("SO-20260301-{}{:03}", number(Admin), ++counter_);
        {
            std::lock_guard guard(orders_->lock);
            orders_->codes.push_back(code);
        }
        return seed(Admin,
                    json{{"sales_orders", json::array({{{"so_code", code},
                                                        {"customer_name", *customer},
                                                        {"note", "đơn mới"},
                                                        {"lines", json::array({{{"sku", "ONG-1"},
                                                                                {"item_name", "Ống"},
                                                                                {"quantity", 1000},
                                                                                {"unit_price", 1000000}}})}}})}},
                    "adds order " + code);
    }

    // The admin and the manager edit the notes and the statuses of the
    // orders they hold.
    bool order_edit(int who) {
        const auto code = shared_order();
        if (!code) return sync(who);
        if (chance(50)) {
            const char* status = chance(50) ? "delivered" : "confirmed";
            return seed(who, json{{"sales_order_edits", json::array({{{"so_code", *code}, {"status", status}}})}},
                        fmt::format("sets {} on order {}", status, *code));
        }
        const std::string note = fmt::format("{} sửa {}", letter(who), ++counter_);
        return seed(who, json{{"sales_order_edits", json::array({{{"so_code", *code}, {"note", note}}})}},
                    fmt::format("notes {} on order {}", note, *code));
    }

    // Receipts on the shared orders it holds, and voids of all their posted
    // receipts, another accountant's among them.
    bool accountant_edit() {
        const bool voids = chance(25);
        const auto code = shared_order(voids);
        if (!code) return sync(Accountant);
        if (!voids) {
            const std::int64_t amount = 1000 * (1 + pick(9));
            return seed(Accountant,
                        json{{"payments", json::array({{{"so_code", *code}, {"amount", amount}, {"if_held", true}}})}},
                        fmt::format("takes {} on {}", amount, *code));
        }
        return seed(Accountant,
                    json{{"payment_voids",
                          json::array({{{"so_code", *code}, {"reason", letter(Accountant) + " hủy"}, {"if_held", true}}})}},
                    "voids the receipts of " + *code);
    }

    bool sales_edit() {
        switch (pick(3)) {
            case 0: return new_customer(Sales, true);
            case 1: return edit_customer(Sales);
            default: return new_quote(Sales);
        }
    }

    bool purchasing_edit() {
        switch (pick(4)) {
            case 0: return new_supplier(Purchasing);
            case 1: return edit_supplier(Purchasing);
            default: {
                // An order from a supplier this installation holds.
                std::vector<std::string> held;
                for (const auto& [name, row] : model_.suppliers)
                    if (!row.deleted && model_.known[Purchasing].contains(key("suppliers", name))) held.push_back(name);
                if (held.empty()) return new_supplier(Purchasing);
                const std::string supplier = held[pick(static_cast<int>(held.size()))];
                model_.suppliers[supplier].referenced = true;
                const std::string code = fmt::format("PO-20260301-{}{:03}", number(Purchasing), ++counter_);
                model_.purchase_orders[code] = Row{Purchasing};
                model_.known[Purchasing].insert(key("purchase_orders", code));
                return seed(Purchasing,
                            json{{"purchase_orders",
                                  json::array({{{"po_code", code},
                                                {"supplier_name", supplier},
                                                {"note", "đặt hàng"},
                                                {"lines", json::array({{{"sku", "ONG-1"}, {"item_name", "Ống"},
                                                                        {"quantity", 5}, {"unit_cost", 700}}})}}})}},
                            fmt::format("orders {} from {}", code, supplier));
            }
        }
    }

    std::mt19937_64 rng_;
    std::vector<std::filesystem::path> folders_;
    std::string sales_id_;
    Model model_;
    int counter_ = 0;
    int only_ = -1;
    std::string tag_;
    int number_ = 0;
    SharedOrders* orders_ = nullptr;
};

// name -> value of the model's live rows of a table, as an installation of
// `who` may see them.
std::map<std::string, std::string> expected(const std::map<std::string, Row>& table,
                                            const std::function<bool(const Row&)>& visible = {}) {
    std::map<std::string, std::string> out;
    for (const auto& [name, row] : table)
        if (!row.deleted && (!visible || visible(row))) out[name] = row.value;
    return out;
}

std::map<std::string, std::string> dumped(const json& rows, const char* key_field, const char* value_field) {
    std::map<std::string, std::string> out;
    for (const auto& r : rows) {
        const std::string k = r.value(key_field, std::string());
        std::string v;
        if (value_field) v = r[value_field].is_string() ? r[value_field].get<std::string>() : r[value_field].dump();
        if (out.contains(k)) out[k + " (twice)"] = v;
        else out[k] = v;
    }
    return out;
}

// Sales orders as the cloud query above reads them.
std::map<std::string, std::string> orders_as_read(const json& rows) {
    std::map<std::string, std::string> out;
    for (const auto& o : rows) {
        std::string v = fmt::format("{}|{}|{}|{}", o.value("status", ""), o.value("note", ""),
                                    o.value("paid_amount", std::int64_t{0}), o["lines"].size());
        const std::string code = o.value("so_code", "");
        out[out.contains(code) ? code + " (twice)" : code] = std::move(v);
    }
    return out;
}

std::string steps_text(std::uint64_t seed, const std::vector<std::string>& steps) {
    std::string out = fmt::format("seed {} (ZAREM_SYNC_SEED={} repeats it), {} steps:\n", seed, seed, steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) out += fmt::format("  {:4} {}\n", i + 1, steps[i]);
    return out;
}

TEST(RandomInstallationsOnline, EveryInstallationEndsAsItsEditsAndRoleSay) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (const char* given = std::getenv("ZAREM_SYNC_SEED")) seed = std::strtoull(given, nullptr, 10);
    std::cout << "ZAREM_SYNC_SEED=" << seed << "\n";
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    // Minutes of requests kept with their replies fill the shared double's
    // heap and end it under every other test; this test never reads them.
    ASSERT_TRUE(project->config({{"log_requests", false}}));
    auto installations = test::Installations::signed_in(
        *project,
        {test::seed_user("admin@zarem.test", UserRole::Admin, kNames[Admin]),
         test::seed_user("manager@zarem.test", UserRole::Manager, kNames[Manager]),
         test::seed_user("sales@zarem.test", UserRole::Sales, kNames[Sales]),
         test::seed_user("purchasing@zarem.test", UserRole::Purchasing, kNames[Purchasing])},
        {kNames[Admin], kNames[Manager], kNames[Sales], kNames[Purchasing]});
    ASSERT_TRUE(installations) << installations.error().full_text();
    std::vector<std::filesystem::path> folders;
    for (int i = 0; i < kInstallations; ++i) folders.push_back((*installations)[i]);

    RandomInstallations run(seed, folders, installations->user(Sales).id);
    // About two minutes here; ZAREM_SYNC_STEPS asks for another length.
    int steps = 1400;
    if (const char* given = std::getenv("ZAREM_SYNC_STEPS")) steps = std::atoi(given);
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i)
        ASSERT_TRUE(run.step()) << steps_text(seed, run.steps);
    // Quiet: every installation twice, in turn, with nothing new.
    for (int round = 0; round < 2; ++round)
        for (int who = 0; who < kInstallations; ++who) ASSERT_TRUE(run.sync(who)) << steps_text(seed, run.steps);
    std::cout << "steps: " << run.steps.size() << ", "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() << " s\n";

    const Model& m = run.model();
    const auto sales_own = [](const Row& r) { return r.creator == Sales; };
    for (int who = 0; who < kInstallations; ++who) {
        SCOPED_TRACE(kNames[who]);
        const json d = test::driver_dump(folders[who]);
        EXPECT_EQ(dumped(d["customers"], "name", "note"), expected(m.customers)) << steps_text(seed, run.steps);
        EXPECT_EQ(dumped(d["quotes"], "quote_code", nullptr),
                  [&] {
                      auto e = expected(m.quotes, who == Sales ? std::function<bool(const Row&)>(sales_own) : nullptr);
                      for (auto& [k, v] : e) v.clear();
                      return e;
                  }())
            << steps_text(seed, run.steps);
        for (const auto& q : d["quotes"]) EXPECT_EQ(q["lines"].size(), 2u) << q.dump();
        if (!sees_suppliers(who)) continue;
        EXPECT_EQ(dumped(d["suppliers"], "name", "note"), expected(m.suppliers)) << steps_text(seed, run.steps);
        EXPECT_EQ(dumped(d["catalog_items"], "sku", "sell_price"), expected(m.items)) << steps_text(seed, run.steps);
        std::set<std::string> orders;
        for (const auto& o : d["purchase_orders"]) orders.insert(o.value("po_code", std::string()));
        std::set<std::string> expected_orders;
        for (const auto& [code, row] : m.purchase_orders) expected_orders.insert(code);
        EXPECT_EQ(orders, expected_orders) << steps_text(seed, run.steps);
    }

    // The cloud: every live row once, none twice.
    for (const auto& [table, column, model_rows] :
         std::vector<std::tuple<const char*, const char*, const std::map<std::string, Row>*>>{
             {"customers", "name", &m.customers},
             {"suppliers", "name", &m.suppliers},
             {"quotes", "quote_code", &m.quotes},
             {"purchase_orders", "po_code", &m.purchase_orders}}) {
        auto rows = project->sql(fmt::format("SELECT count(*)::int AS n, count(DISTINCT {1})::int AS d FROM public.{0}",
                                             table, column));
        ASSERT_TRUE(rows) << rows.error().full_text();
        EXPECT_EQ((*rows)[0]["n"].get<int>(), static_cast<int>(expected(*model_rows).size()))
            << table << "\n" << steps_text(seed, run.steps);
        EXPECT_EQ((*rows)[0]["n"], (*rows)[0]["d"]) << table << ": a row twice";
    }
    auto lines = project->sql("SELECT count(*)::int AS n FROM public.quote_items");
    ASSERT_TRUE(lines);
    EXPECT_EQ((*lines)[0]["n"].get<int>(), 2 * static_cast<int>(m.quotes.size())) << "quotation lines lost or doubled";
}

// Eight installations at once (the six of the first version of this test
// and two accountants), each in its own processes (the driver), for about a
// minute: each edits rows of its own and the shared orders while the others
// page through the same tables, then all go quiet and are compared as above,
// the shared orders with the cloud.
TEST(RandomInstallationsOnline, SixAtOnceEndAsTheirEditsSay) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (const char* given = std::getenv("ZAREM_SYNC_SEED")) seed = std::strtoull(given, nullptr, 10);
    std::cout << "ZAREM_SYNC_SEED=" << seed << "\n";
    auto project = cloud.new_project();
    ASSERT_TRUE(project) << project.error().full_text();
    // Minutes of requests kept with their replies fill the shared double's
    // heap and end it under every other test; this test never reads them.
    ASSERT_TRUE(project->config({{"log_requests", false}}));
    struct Member {
        int who;
        const char* tag;
        const char* email;
        UserRole role;
    };
    const std::vector<Member> members = {
        {Admin, "A", "admin@zarem.test", UserRole::Admin},
        {Manager, "M", "manager@zarem.test", UserRole::Manager},
        {Sales, "S1-", "sales1@zarem.test", UserRole::Sales},
        {Sales, "S2-", "sales2@zarem.test", UserRole::Sales},
        {Purchasing, "P1-", "purchasing1@zarem.test", UserRole::Purchasing},
        {Purchasing, "P2-", "purchasing2@zarem.test", UserRole::Purchasing},
        {Accountant, "K1-", "accountant1@zarem.test", UserRole::Accountant},
        {Accountant, "K2-", "accountant2@zarem.test", UserRole::Accountant},
    };
    std::vector<test::SeedUser> users;
    std::vector<std::string> names;
    for (const Member& m : members) {
        users.push_back(test::seed_user(m.email, m.role, m.tag));
        names.push_back(m.tag);
    }
    auto installations = test::Installations::signed_in(*project, users, names);
    ASSERT_TRUE(installations) << installations.error().full_text();

    SharedOrders shared_orders;
    std::vector<std::unique_ptr<RandomInstallations>> runs;
    for (std::size_t i = 0; i < members.size(); ++i)
        runs.push_back(std::make_unique<RandomInstallations>(seed + i, members[i].who, (*installations)[i],
                                                             installations->user(i).id, members[i].tag,
                                                             static_cast<int>(i + 1), &shared_orders));
    int seconds = 60;
    if (const char* given = std::getenv("ZAREM_SYNC_SECONDS")) seconds = std::atoi(given);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<int> failed(members.size(), 0);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < members.size(); ++i)
            threads.emplace_back([&, i] {
                while (std::chrono::steady_clock::now() < until)
                    if (!runs[i]->step()) {
                        failed[i] = 1;
                        return;
                    }
            });
    }
    const auto all_steps = [&] {
        std::string out = fmt::format("seed {} (ZAREM_SYNC_SEED={} repeats each installation's choices)\n", seed, seed);
        for (std::size_t i = 0; i < members.size(); ++i) out += members[i].tag + steps_text(seed + i, runs[i]->steps);
        return out;
    };
    for (std::size_t i = 0; i < members.size(); ++i) ASSERT_EQ(failed[i], 0) << members[i].tag << "\n" << all_steps();
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < members.size(); ++i)
            ASSERT_TRUE(runs[i]->sync(members[i].who)) << all_steps();

    std::map<std::string, std::string> customers, suppliers, items, quotes, orders;
    for (const auto& r : runs) {
        customers.merge(expected(r->model().customers));
        suppliers.merge(expected(r->model().suppliers));
        items.merge(expected(r->model().items));
        quotes.merge(expected(r->model().quotes));
        orders.merge(expected(r->model().purchase_orders));
    }
    std::size_t steps = 0;
    for (const auto& r : runs) steps += r->steps.size();
    std::cout << "steps: " << steps << ", shared orders: " << shared_orders.codes.size() << "\n";
    auto cloud_rows = project->sql(
        "SELECT o.so_code, o.status || '|' || o.note || '|' || o.paid_amount || '|' || "
        "(SELECT count(*) FROM public.sales_order_items i WHERE i.so_id = o.id) AS v FROM public.sales_orders o");
    ASSERT_TRUE(cloud_rows) << cloud_rows.error().full_text();
    std::map<std::string, std::string> cloud_orders;
    for (const auto& r : *cloud_rows) cloud_orders[r["so_code"]] = r["v"];
    // Every void on the cloud left its line in its order's note.
    auto voids = project->sql(
        "SELECT (SELECT count(*)::int FROM public.payment_records WHERE status = 'voided') AS voided, "
        "(SELECT count(*)::int FROM public.sales_orders o, regexp_split_to_table(o.note, E'\\n') l "
        " WHERE l LIKE '[Hủy chứng từ %') AS lines");
    ASSERT_TRUE(voids) << voids.error().full_text();
    EXPECT_EQ((*voids)[0]["lines"], (*voids)[0]["voided"]) << "a void's note line lost or doubled\n" << all_steps();
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].tag);
        const int who = members[i].who;
        const json d = test::driver_dump((*installations)[i]);
        EXPECT_EQ(dumped(d["customers"], "name", "note"), customers) << all_steps();
        auto seen_quotes = who == Sales ? expected(runs[i]->model().quotes) : quotes;
        for (auto& [k, v] : seen_quotes) v.clear();
        EXPECT_EQ(dumped(d["quotes"], "quote_code", nullptr), seen_quotes) << all_steps();
        if (!sees_suppliers(who)) continue;
        // The shared orders read as the cloud's, lines, paid figures and all.
        EXPECT_EQ(orders_as_read(d["sales_orders"]), cloud_orders) << all_steps();
        EXPECT_EQ(dumped(d["suppliers"], "name", "note"), suppliers) << all_steps();
        EXPECT_EQ(dumped(d["catalog_items"], "sku", "sell_price"), items) << all_steps();
        auto seen_orders = dumped(d["purchase_orders"], "po_code", nullptr);
        auto expected_orders = orders;
        for (auto& [k, v] : expected_orders) v.clear();
        EXPECT_EQ(seen_orders, expected_orders) << all_steps();
    }
    for (const auto& [table, column, count] : std::vector<std::tuple<const char*, const char*, std::size_t>>{
             {"customers", "name", customers.size()},
             {"suppliers", "name", suppliers.size()},
             {"quotes", "quote_code", quotes.size()},
             {"purchase_orders", "po_code", orders.size()}}) {
        auto rows = project->sql(fmt::format("SELECT count(*)::int AS n, count(DISTINCT {1})::int AS d FROM public.{0}",
                                             table, column));
        ASSERT_TRUE(rows) << rows.error().full_text();
        EXPECT_EQ((*rows)[0]["n"].get<int>(), static_cast<int>(count)) << table;
        EXPECT_EQ((*rows)[0]["n"], (*rows)[0]["d"]) << table << ": a row twice";
    }
}

}  // namespace
}  // namespace zarem

namespace zarem {
namespace {

// The sync's scenario table (sync_scenarios.h) in random interleavings: for
// scenarios drawn at random, each editor's one edit of every synchronised
// table, runs of random installations and the other user's write at its
// moment of a random run (during the push or the pull: before a random one
// of its requests) come in a random order, then all go quiet. Each ends as the
// table's own test says: equal everywhere, every edit sent or told. The
// seed is random unless ZAREM_SYNC_SEED gives one; ZAREM_SYNC_SCENARIOS
// asks for another count of scenarios.
TEST(RandomInstallationsOnline, TheSyncScenariosEndSoundInRandomInterleavings) {
    test::CloudDouble cloud;
    ZAREM_REQUIRE_CLOUD_DOUBLE(cloud);
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (const char* given = std::getenv("ZAREM_SYNC_SEED")) seed = std::strtoull(given, nullptr, 10);
    std::cout << "ZAREM_SYNC_SEED=" << seed << "\n";
    std::size_t count = 12;
    if (const char* given = std::getenv("ZAREM_SYNC_SCENARIOS")) count = std::strtoull(given, nullptr, 10);

    const std::vector<test::Table> tables = test::synced_tables();
    std::vector<test::ScenarioGroup> groups = test::scenario_groups(test::sync_scenarios(tables));
    std::mt19937_64 rng(seed);
    std::shuffle(groups.begin(), groups.end(), rng);
    if (groups.size() > count) groups.resize(count);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    for (const test::ScenarioGroup& g : groups) {
        auto project = cloud.new_project();
        ASSERT_TRUE(project) << project.error().full_text();
        test::ScenarioWorld world(*project, tables);
        ASSERT_TRUE(world.set_up(g.clock)) << g.name();

        // Events: an edit by each editor (-1 - who) and runs (who), at
        // least one run before the quiet phase.
        std::vector<int> events;
        for (int i = 0; i < g.installations; ++i) events.push_back(-1 - i);
        const int runs = 1 + pick(6);
        for (int r = 0; r < runs; ++r) events.push_back(pick(test::ScenarioWorld::kInstallations));
        std::shuffle(events.begin(), events.end(), rng);
        int written_at_run = pick(runs);  // the run the other user's write goes with
        std::string steps = fmt::format("seed {} (ZAREM_SYNC_SEED repeats it), {}:\n", seed, g.name());
        bool written = false;
        int run_number = 0;
        // Per table: whether an installation's copy stands on the other
        // user's write (a run left it that write, or an edit made on it),
        // and whether each editor's edit was made on it.
        const std::size_t n_tables = tables.size();
        std::vector<std::vector<bool>> saw_other(test::ScenarioWorld::kInstallations,
                                                 std::vector<bool>(n_tables, false)),
            based_on_other = saw_other;
        const auto on_other = [&](std::size_t t, const std::string& value) {
            if (value == test::other_value(tables[t])) return true;
            for (int i = 0; i < g.installations; ++i)
                if (based_on_other[i][t] && value == test::edit_value(tables[t], i)) return true;
            return false;
        };
        for (int e : events) {
            if (e < 0) {
                based_on_other[-1 - e] = saw_other[-1 - e];
                steps += fmt::format("  {} edits\n", test::kEditorLetters[-1 - e]);
                ASSERT_TRUE(world.edit(-1 - e)) << steps;
                continue;
            }
            const bool this_one = run_number++ == written_at_run;
            if (this_one && g.other_write_at == test::OtherWriteAt::before_the_run) {
                steps += "  the other user writes\n";
                ASSERT_TRUE(world.other_write_now()) << steps;
                written = true;
            }
            int nth = 0;
            const char* which = "";
            if (this_one && g.other_write_at == test::OtherWriteAt::during_its_push) {
                // Before one of the run's first requests: its pushes' reads
                // and writes.
                nth = 1 + pick(30);
                which = "request";
                ASSERT_TRUE(world.other_write_before_request({nullptr, nullptr, nullptr}, nth)) << steps;
            }
            if (this_one && g.other_write_at == test::OtherWriteAt::during_its_pull) {
                // Before one of the pull's requests, each read by its change mark.
                nth = 1 + pick(12);
                which = "pull request";
                ASSERT_TRUE(world.other_write_before_request({"GET", nullptr, "pull_mark="}, nth)) << steps;
            }
            steps += fmt::format("  {} syncs{}\n", test::kEditorLetters[e],
                                 nth ? fmt::format(", the other user writing before its {} {}", which, nth) : "");
            ASSERT_TRUE(world.run(e)) << steps;
            const json copy = test::driver_dump(world.folder(e));
            for (std::size_t t = 0; t < n_tables; ++t)
                if (on_other(t, tables[t].local(copy))) saw_other[e][t] = true;
            if (nth) {
                written = world.other_write_landed();
                if (!written) steps += "  (the run made fewer requests)\n";
            }
            if (this_one && g.other_write_at == test::OtherWriteAt::after_its_pull) {
                steps += "  the other user writes\n";
                ASSERT_TRUE(world.other_write_now()) << steps;
                written = true;
            }
        }
        if (!written) {
            steps += "  the other user writes\n";
            ASSERT_TRUE(world.other_write_now()) << steps;
        }
        ASSERT_TRUE(world.quiet()) << steps;
        std::vector<json> dumps;
        for (int i = 0; i < test::ScenarioWorld::kInstallations; ++i) dumps.push_back(test::driver_dump(world.folder(i)));
        SCOPED_TRACE(steps);
        for (const test::Scenario& s : g.scenarios) {
            world.expect_sound_end(s, dumps);
            if (!s.table->yields) continue;
            // The other user's write gives way only to an edit made on it.
            const std::string v = world.cloud_value(*s.table);
            const std::size_t t = static_cast<std::size_t>(s.table - tables.data());
            EXPECT_TRUE(on_other(t, v)) << s.name() << ": the other user's write was overwritten by " << v
                                    << ", an edit that never saw it";
        }
    }
}

}  // namespace
}  // namespace zarem
