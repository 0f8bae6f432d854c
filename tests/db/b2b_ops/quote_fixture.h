#pragma once
// Shared pieces of the quotation operation tests: a real database file with
// a few catalog items and quotations, reads of what was stored, and a cloud
// fake that records its calls.
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/b2b_ops/quote_ops.h"
#include "db/quotes.h"
#include "support/test_support.h"

namespace zarem::b2b::testing {

// What the fake cloud was asked, and what it answers.
struct CloudCall {
    std::string kind;  // "status" (change_quote_status) or "rpc" (submit_or_approve_quote)
    std::int64_t id = 0;
    std::string action;
};

struct FakeCloud {
    bool signed_in_online = false;
    std::optional<std::string> error;                // every call fails with this
    std::optional<nlohmann::json> reply;             // the reply of a successful call
    std::string session_email = "phien@cloud.vn";
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<CloudCall>> calls = std::make_shared<std::vector<CloudCall>>();

    // The cloud as the operations see it: none unless signed in online.
    QuoteCloud as_cloud() const {
        const bool online = signed_in_online;
        const std::string email = session_email;
        auto m = mutex;
        auto log = calls;
        auto err = error;
        auto rep = reply;
        return [online, email, m, log, err, rep]() -> std::optional<QuoteCloudLink> {
            if (!online) return std::nullopt;
            auto answer = [err, rep]() -> QuoteCloudReply {
                if (err) return fail(*err);
                return rep;
            };
            QuoteCloudLink link;
            link.user_email = email;
            link.change_quote_status = [m, log, answer](std::int64_t id, const std::string& action,
                                                        const std::string&) {
                std::lock_guard lock(*m);
                log->push_back({"status", id, action});
                return answer();
            };
            link.submit_or_approve_quote = [m, log, answer](std::int64_t id, const std::string& action,
                                                            const std::string&) {
                std::lock_guard lock(*m);
                log->push_back({"rpc", id, action});
                return answer();
            };
            return link;
        };
    }
    std::vector<CloudCall> recorded() const {
        std::lock_guard lock(*mutex);
        return *calls;
    }
};

// Writes and reads on a test database.
class QuoteSeed {
public:
    QuoteSeed() = default;
    explicit QuoteSeed(db::SharedDatabase shared) : database(std::move(shared)) {}

    void exec(const std::string& sql) {
        auto db = db::lock_database(database);
        ASSERT_TRUE(db.has_value());
        auto done = (*db)->exec(sql);
        ASSERT_TRUE(done.has_value()) << done.error().message << " in " << sql;
    }
    std::string text(const std::string& sql) {
        auto db = db::lock_database(database);
        if (!db) return "<lock>";
        auto v = (*db)->query_text(sql);
        if (!v) return "<error: " + v.error().message + ">";
        return v->value_or("<none>");
    }
    std::int64_t number(const std::string& sql) {
        auto db = db::lock_database(database);
        if (!db) return -1;
        auto v = (*db)->query_i64(sql);
        return v && *v ? **v : -1;
    }

    // A catalog item with its cost and floor price.
    std::int64_t add_item(const std::string& sku, std::int64_t cost, std::int64_t floor, double stock = 100) {
        exec("INSERT INTO catalog_items (sku, name, cost_price, sell_price, floor_price, stock_qty) VALUES ('" +
             sku + "', 'Hàng " + sku + "', " + std::to_string(cost) + ", " + std::to_string(floor * 2) + ", " +
             std::to_string(floor) + ", " + std::to_string(stock) + ")");
        return number("SELECT MAX(id) FROM catalog_items");
    }

    static QuoteItem line_of(std::optional<std::int64_t> item, const std::string& name, double qty,
                             std::int64_t price) {
        QuoteItem l;
        l.catalog_item_id = item;
        l.item_name = name;
        l.unit = "Cái";
        l.quantity = qty;
        l.unit_price = price;
        l.line_total = static_cast<std::int64_t>(price * qty);
        return l;
    }

    // A stored quotation; returns it as the builder would have loaded it.
    Quote store_quote(const std::string& code, std::int32_t version, std::vector<QuoteItem> lines,
                      QuoteStatus status = QuoteStatus::Draft, const std::string& owner = "sales-1") {
        Quote q;
        q.quote_code = code;
        q.version = version;
        q.status = status;
        q.issue_date = "2025-03-07";
        q.valid_until = "2025-03-22";
        q.created_by_id = owner;
        q.created_by_name = "Người " + owner;
        q.sender_name = "Người " + owner;
        q.sender_email = owner + "@zarem.vn";
        q.column_config = {{"brand", "Hãng SX", true}};
        auto saved = db::save_quote(database, q, lines);
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().message);
        return load(q.id).quote;
    }

    QuoteBundle load(std::int64_t id) {
        auto bundle = db::load_quote_with_customer_and_items(database, id);
        EXPECT_TRUE(bundle && *bundle) << "quotation " << id;
        return bundle && *bundle ? **bundle : QuoteBundle{};
    }

    std::string status_of(std::int64_t id) {
        return text("SELECT status FROM quotes WHERE id = " + std::to_string(id));
    }

    db::SharedDatabase database;
};

// A job test: its own data folder, the fixed clock and a fresh database.
class QuoteDbTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    test::TestClock clock;
    db::SharedDatabase database = test::open_test_database(dir, "quotes.db", StorageMode::Offline);
    QuoteSeed seed{database};
    FakeCloud cloud;
};

}  // namespace zarem::b2b::testing
