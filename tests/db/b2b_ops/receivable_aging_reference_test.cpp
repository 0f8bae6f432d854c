// The aging of open deliveries against a plain reference of the same rules
// (maps of entry lists, dates read through the shared date helpers), on
// randomised entries, credit notes, receipts, terms and date texts.
#include <chrono>
#include <random>
#include <unordered_map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/b2b_ops/common.h"
#include "db/b2b_ops/credit_summaries.h"
#include "models/money.h"
#include "utils/text.h"

namespace zarem::b2b {
namespace {

// Trims the text and reads its first ten bytes as a date, so " 2025-01-21 08:00:00" gives
// 2025-01-21 and the time is dropped. Shorter texts and those the calendar check rejects give
// nullopt. The day count from 1970-01-01 converts straight into sys_days because that type counts
// from the same day.
std::optional<std::chrono::sys_days> reference_date(std::string_view text) {
    std::string trimmed = trim_text(text);
    if (trimmed.size() < 10) return std::nullopt;
    trimmed.resize(10);
    if (!is_calendar_date_text(trimmed)) return std::nullopt;
    auto days = days_between_date_texts("1970-01-01", trimmed);
    if (!days) return std::nullopt;
    return std::chrono::sys_days(std::chrono::days(*days));
}

// Pays down the entries named by `targets`, in that order, and returns how much found a place; the
// caller keeps the rest. An amount of 100 on open amounts 60, -50 and 70 takes 60, skips the
// negative entry, takes 40 and returns 100, leaving 30 open on the last.
std::int64_t reference_apply(std::vector<ReceivableEntry>& entries, const std::vector<std::size_t>& targets,
                             std::int64_t amount) {
    std::int64_t applied = 0;
    for (std::size_t i : targets) {
        if (applied >= amount) break;
        const std::int64_t take = std::min(amount - applied, entries[i].open_amount);
        if (take <= 0) continue;
        entries[i].open_amount -= take;
        applied += take;
    }
    return applied;
}

// Takes the entries by value, since credits reduce the open amounts and the test hands the same
// list to both implementations. The steps depend on their order: credit notes, receipts, the
// shared pool, then the ageing of what is still open.
ReceivableAging reference_aging(std::vector<ReceivableEntry> entries,
                                const std::vector<ReceivableCreditNote>& notes,
                                const std::vector<OrderReceipt>& receipts, std::int64_t net,
                                std::int32_t terms_days, std::string_view today) {
    ReceivableAging out;
    if (entries.empty()) return out;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> by_note, by_order;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        by_note[entries[i].dn_id].push_back(i);
        by_order[entries[i].so_id].push_back(i);
    }
    // Declared outside the lambda because the lambda returns a reference: an unset or unknown id
    // must yield a list that outlives the call.
    const std::vector<std::size_t> none;
    auto targets = [&](const auto& map, std::optional<std::int64_t> key) -> const std::vector<std::size_t>& {
        if (!key) return none;
        auto it = map.find(*key);
        return it == map.end() ? none : it->second;
    };
    std::int64_t unapplied = 0;
    for (const auto& n : notes) {
        std::int64_t left = std::max<std::int64_t>(n.amount, 0);
        left -= reference_apply(entries, targets(by_note, n.dn_id), left);
        left -= reference_apply(entries, targets(by_order, n.so_id), left);
        unapplied = add_money_saturating(unapplied, left);
    }
    std::int64_t pool = net;
    if (pool > 0)
        for (const auto& r : receipts) {
            if (pool <= 0) break;
            // A receipt counts up to what remains of `net`. What its order cannot absorb stays in
            // the pool for the other entries.
            const std::int64_t cap = std::min(r.amount, pool);
            if (cap <= 0) continue;
            pool -= reference_apply(entries, targets(by_order, r.so_id), cap);
        }
    // A negative net eats into unapplied credit: net -200 with 300 unapplied leaves a pool of 100.
    // A sum below zero counts as no pool.
    pool = std::max<std::int64_t>(add_money_saturating(pool, unapplied), 0);
    const std::int64_t terms = std::max<std::int32_t>(terms_days, 0);
    for (auto& e : entries) {
        const std::int64_t take = std::min(pool, e.open_amount);
        if (take > 0) {
            e.open_amount -= take;
            pool -= take;
        }
        if (e.open_amount <= 0) continue;
        if (auto d = reference_date(e.delivery_date)) {
            const std::chrono::year_month_day due{*d + std::chrono::days(terms)};
            const std::string due_text =
                fmt::format("{:04}-{:02}-{:02}", static_cast<int>(due.year()),
                            static_cast<unsigned>(due.month()), static_cast<unsigned>(due.day()));
            // Strictly earlier, so an entry due today is not overdue: 2025-02-05 with 30 days
            // falls due on 2025-03-07. The zero padding lets four-digit years compare as text.
            if (due_text < today) out.overdue = add_money_saturating(out.overdue, e.open_amount);
        }
        // A date that cannot be read, or one after today, counts as 0 days, so its amount lands in
        // the first bucket. Against 2025-03-07, 2025-02-05 is 30 days old and stays there, while
        // 2025-02-04 is 31 and moves to the second.
        const std::int64_t days = std::max<std::int64_t>(days_between_date_texts(e.delivery_date, today).value_or(0), 0);
        std::int64_t& bucket = days < 31 ? out.bucket_0_30 : days < 61 ? out.bucket_31_60 : out.bucket_over_60;
        bucket = add_money_saturating(bucket, e.open_amount);
    }
    return out;
}

TEST(ReceivableAgingReference, RandomCasesMatchThePlainRules) {
    // The constant seed produces the same cases on every run, so a reported round number can be
    // replayed.
    std::mt19937 rng(7);
    const char* dates[] = {"2025-01-21", "2025-02-25", "2024-12-01", " 2025-01-21 08:00:00", "2025-03-07",
                           "2025-02-05", "2025-02-04", "25/01/2025", "2025-1-2", "", "2025-02-30",
                           "2024-02-29", "\u00a02025-01-10\u00a0", "2025-01-05\t", "9999-12-31", "0001-01-01",
                           "2025-04-01 ", "20250101xx"};
    const char* todays[] = {"2025-03-07", "2025-01-01", "2026-12-31"};
    auto pick = [&](int n) { return static_cast<std::int64_t>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 3000; ++round) {
        std::vector<ReceivableEntry> entries(static_cast<std::size_t>(pick(7)));
        for (auto& e : entries) {
            e.delivery_date = dates[pick(std::size(dates))];
            e.dn_id = 1 + pick(5);
            e.so_id = 10 + pick(4);
            e.open_amount = pick(1000) - 50;
        }
        std::vector<ReceivableCreditNote> notes(static_cast<std::size_t>(pick(4)));
        for (auto& n : notes) {
            // One time in three an id stays unset. Ids here reach 6 and 14 while the entries stop
            // at 5 and 13, so some notes match no entry.
            if (pick(3)) n.dn_id = 1 + pick(6);
            if (pick(3)) n.so_id = 10 + pick(5);
            n.amount = pick(800) - 100;
        }
        std::vector<OrderReceipt> receipts(static_cast<std::size_t>(pick(4)));
        for (auto& r : receipts) r = {10 + pick(5), pick(900) - 50};
        const std::int64_t net = pick(3000) - 500;
        const std::int32_t terms = static_cast<std::int32_t>(pick(100) - 5);
        const std::string_view today = todays[pick(std::size(todays))];
        ASSERT_EQ(age_receivable_entries(entries, notes, receipts, net, terms, today),
                  reference_aging(entries, notes, receipts, net, terms, today))
            << "round " << round;
    }
}

}  // namespace
}  // namespace zarem::b2b
