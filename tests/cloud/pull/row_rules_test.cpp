// The field rules of every cloud row format, as one table built from each
// format's own field list: for every field the cases its kind and rule call
// for, each run through the format's reader and named in its failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "cloud/pull/document_rows.h"
#include "cloud/pull/document_rows_fields.h"
#include "cloud/pull/documents_fields.h"
#include "cloud/pull/line_keys.h"
#include "cloud/pull/master_data.h"
#include "cloud/pull/sourcing_rows.h"
#include "cloud/pull/sourcing_rows_fields.h"
#include "cloud/records_pull_fields.h"
#include "cloud/row_reader.h"
#include "cloud/sync/tombstone_exchange.h"

namespace zarem::cloud {
namespace {

// True only for an exact `std::optional`. The cases below use it to tell a field that may be null
// from one that falls back to a default.
template <class M>
inline constexpr bool kIsOptional = false;
template <class M>
inline constexpr bool kIsOptional<std::optional<M>> = true;

// Strips one layer of optional, so `std::optional<double>` and `double` share the same sample
// value and the same bad inputs.
template <class M>
struct Plain {
    using type = M;
};
template <class M>
struct Plain<std::optional<M>> {
    using type = M;
};
template <class M>
using PlainOf = typename Plain<M>::type;

// A valid value of a kind as JSON text, and what it reads as.
template <class V>
std::string valid_json() {
    // The branches here and in `valid_value` must stay in step: the text returned here has to read
    // as the value returned there. The last branch serves both integer widths, and 7 passes as a
    // row id as well as an amount.
    if constexpr (std::is_same_v<V, std::string>) return "\"Bảo hành 12 tháng\"";
    else if constexpr (std::is_same_v<V, double>) return "2.5";
    else if constexpr (std::is_same_v<V, bool>) return "true";
    else return "7";
}
template <class V>
V valid_value() {
    if constexpr (std::is_same_v<V, std::string>) return "Bảo hành 12 tháng";
    else if constexpr (std::is_same_v<V, double>) return 2.5;
    else if constexpr (std::is_same_v<V, bool>) return true;
    else return 7;
}

struct Outcome {
    bool ok = false;
    std::string error;  // the reader's complaint
};

// One case: the object's members as raw JSON text, and what must happen.
struct Case {
    std::string name;
    // A vector of pairs and not a map, so that a case can hold the same key twice and the members
    // keep their order.
    std::vector<std::pair<std::string, std::string>> members;
    std::string raw_body;                   // used instead of `members` when set
    std::optional<std::string> error_names; // a failure naming this key; none: the row reads
    // Left empty when it is enough that the row reads. It takes no argument, because it looks at
    // the row that `expect` has just stored in `last_`.
    std::function<bool()> check;            // on success: the value read
};

// The list is a template argument, so the row type comes from its first entry. A case starts from
// `base_`, changes one thing and goes through `expect`, which leaves the row it read in `last_`
// for the case's check.
template <const auto& List>
class FormatCases {
public:
    using Row = typename std::tuple_element_t<0, std::remove_cvref_t<decltype(List)>>::row_type;

    // Builds the smallest object the format takes: the required fields alone, each with a valid
    // value. Since a case differs from it by one key, a refusal can be put down to that key.
    explicit FormatCases(std::string format) : format_(std::move(format)) {
        for_each_entry(List, [&](const auto& p) {
            if (p.required) {
                using V = PlainOf<std::remove_cvref_t<decltype(Row{}.*p.member)>>;
                base_.emplace_back(p.key, valid_json<V>());
            }
        });
    }

    void run() {
        for_each_entry(List, [&](const auto& p) { field_cases(p); });
        row_cases();
    }

private:
    std::string body_of(const Case& c) const {
        if (!c.raw_body.empty()) return c.raw_body;
        std::string body = "[{";
        // Values go in as they are, without quoting or escaping, so a case can hold broken or
        // mistyped JSON. For example `id` with 7 and `so_id` with -1 gives
        // `[{"id":7,"so_id":-1}]`.
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            if (i) body += ",";
            body += fmt::format("\"{}\":{}", c.members[i].first, c.members[i].second);
        }
        return body + "}]";
    }

    // The base object with `key` left out, or given `value`.
    std::vector<std::pair<std::string, std::string>> with(const std::string& key,
                                                          const std::optional<std::string>& value) const {
        // The key is dropped from the base before it is added at the end, so it never appears
        // twice. No value leaves the key out, while the text `null` writes a JSON null; the two
        // are different cases for the reader.
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& m : base_)
            if (m.first != key) out.push_back(m);
        if (value) out.emplace_back(key, *value);
        return out;
    }

    // The ASSERT macros return from this method only, so one failing case does not stop the cases
    // after it.
    void expect(const Case& c) {
        SCOPED_TRACE(fmt::format("{}: {}", format_, c.name));
        const std::string body = body_of(c);
        auto rows = read_pulled_rows<List>(body);
        if (c.error_names) {
            ASSERT_FALSE(rows) << body;
            // The backticks are part of the search: `id` in backticks is not found inside `so_id`
            // in backticks, so a complaint about another field whose name ends alike does not
            // pass.
            EXPECT_NE(rows.error().full_text().find(fmt::format("`{}`", *c.error_names)), std::string::npos)
                << rows.error().full_text();
            return;
        }
        ASSERT_TRUE(rows) << body << ": " << rows.error().full_text();
        ASSERT_EQ(rows->size(), 1u);
        // Must come before the check, which reads the field through `last_`. A refused case
        // returns earlier and leaves the former row here.
        last_ = rows->front();
        if (c.check) {
            EXPECT_TRUE(c.check()) << body;
        }
    }

    template <class P>
    void field_cases(const P& p) {
        using M = std::remove_cvref_t<decltype(Row{}.*p.member)>;
        using V = PlainOf<M>;
        const std::string key = p.key;
        auto member = p.member;
        // Reads `last_` when called, not when the case is built, so the check sees the row of its
        // own case. It captures the member pointer by value and can be copied into the case.
        auto read = [this, member]() -> const M& { return last_.*member; };

        if constexpr (std::is_same_v<M, std::string>) {
            // Such a field leaves here, because the plain sample text is not a JSON list and the
            // general cases would expect it to be taken.
            if (p.json_check) return json_list_cases(key, read);
        }
        // For a required field this replaces the base value; for the others it adds the key to the
        // base object.
        expect({key + " given", with(key, valid_json<V>()), {}, std::nullopt, [read] {
                    if constexpr (kIsOptional<M>) return read() == std::optional<V>(valid_value<V>());
                    else return read() == valid_value<V>();
                }});
        // Three rules for a field left out: required is refused by name, optional reads as no
        // value, and the rest take the default. Required is tested first, so it wins even where
        // the member is an optional.
        if (p.required) {
            expect({key + " missing (required)", with(key, std::nullopt), {}, key, {}});
        } else if constexpr (kIsOptional<M>) {
            expect({key + " absent (optional)", with(key, std::nullopt), {}, std::nullopt,
                    [read] { return !read().has_value(); }});
            expect({key + " null (optional)", with(key, "null"), {}, std::nullopt, [read] { return !read().has_value(); }});
        } else {
            // The default is taken from a fresh row instead of being written here, so this case
            // shows only that the reader leaves the member alone. What the defaults are is pinned
            // in `DefaultsOfAbsentFields`.
            const M fallback = Row{}.*member;
            expect({key + " absent (default)", with(key, std::nullopt), {}, std::nullopt,
                    [read, fallback] { return read() == fallback; }});
            // Only a missing key gives the default. A null that is written out is refused, unlike
            // for an optional field.
            expect({key + " null (default)", with(key, "null"), {}, key, {}});
        }
        if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, std::int32_t>) {
            // 2.0 and 1e3 are whole numbers by value but are refused all the same: an integer
            // field must be written as a plain integer.
            for (const char* bad : {"1.5", "1e3", "2.0", "\"5\"", "true"})
                expect({fmt::format("{} = {}", key, bad), with(key, std::string(bad)), {}, key, {}});
            // The 32-bit text is above 2147483647 yet fits 64 bits, so it shows that the width of
            // the member counts. The 64-bit text is the largest value plus one.
            const char* beyond = std::is_same_v<V, std::int32_t> ? "3000000000" : "9223372036854775808";
            expect({fmt::format("{} beyond its width", key), with(key, std::string(beyond)), {}, key, {}});
            // Each is the smallest value of its width minus one, so a reader that wrapped around
            // would turn it into a large positive number.
            const char* low = std::is_same_v<V, std::int32_t> ? "-2147483649" : "-9223372036854775809";
            expect({fmt::format("{} below its width", key), with(key, std::string(low)), {}, key, {}});
            // Another user wrote it: a row id is 1 or more (a defaulted one
            // may be 0, its "none"), an amount never below 0.
            const bool row_id = key == "id" || key.ends_with("_id");
            // A 32-bit field that is no row id gets no negative case, so nothing is claimed here
            // about its sign.
            if (row_id || std::is_same_v<V, std::int64_t>)
                expect({key + " negative", with(key, "-1"), {}, key, {}});
            if (row_id && (p.required || kIsOptional<M>)) expect({key + " 0 (an id)", with(key, "0"), {}, key, {}});
        } else if constexpr (std::is_same_v<V, double>) {
            // A real may be written without a fraction: 3 reads as 3.0.
            expect({key + " an integer (real)", with(key, "3"), {}, std::nullopt, [read] {
                        if constexpr (kIsOptional<M>) return read() == std::optional<double>(3.0);
                        else return read() == 3.0;
                    }});
            expect({key + " a numeral string", with(key, "\"3\""), {}, key, {}});
            // No document holds more than kQuantityMax of anything, nor less
            // than none unless the field is a change or a balance.
            expect({key + " = 1e308", with(key, "1e308"), {}, key, {}});
            // 1000000000000.5 is half a unit past the limit and a double holds it exactly, so it
            // tests the bound itself. -1e13 is refused even where negatives are allowed, because
            // its size is past the limit.
            for (const char* bad : {"\"NaN\"", "\"Infinity\"", "\"-Infinity\"", "1e300", "-1e13", "1000000000000.5"})
                expect({fmt::format("{} = {}", key, bad), with(key, std::string(bad)), {}, key, {}});
            expect({key + " = -1e308", with(key, "-1e308"), {}, key, {}});
            // The limit belongs to the range: 1000000000000 is taken, and half a unit more is
            // refused above.
            expect({key + " at the limit", with(key, "1000000000000"), {}, std::nullopt, {}});
            if (p.may_be_negative) expect({key + " negative (a change)", with(key, "-2.5"), {}, std::nullopt, {}});
            else expect({key + " negative", with(key, "-2.5"), {}, key, {}});
        } else if constexpr (std::is_same_v<V, std::string>) {
            // Text that holds JSON is text: the list itself is refused.
            expect({key + " a JSON array", with(key, "[\"SN-1\",\"SN-2\"]"), {}, key, {}});
            expect({key + " a number", with(key, "5"), {}, key, {}});
            // The body carries the six-character JSON escape and no raw zero byte, so the zero
            // only appears once the text is decoded.
            expect({key + " holding U+0000", with(key, "\"SN\\u0000-1\""), {}, key, {}});
        } else if constexpr (std::is_same_v<V, bool>) {
            // Neither 1 nor the text `true` is converted; only the JSON literals count as a bool.
            for (const char* bad : {"1", "\"true\""})
                expect({fmt::format("{} = {}", key, bad), with(key, std::string(bad)), {}, key, {}});
        }
    }

    // A text the program reads again later as a JSON list: it must read as
    // one now, whatever the list holds.
    template <class Read>
    void json_list_cases(const std::string& key, Read read) {
        expect({key + " an empty list", with(key, "\"[]\""), {}, std::nullopt, [read] { return read() == "[]"; }});
        // A blank text is the one value that is no list and still passes. It stays blank and is
        // not turned into `[]`.
        expect({key + " blank", with(key, "\"\""), {}, std::nullopt, [read] { return read().empty(); }});
        expect({key + " absent", with(key, std::nullopt), {}, std::nullopt, {}});
        expect({key + " null", with(key, "null"), {}, key, {}});
        expect({key + " the list itself, not its text", with(key, "[]"), {}, key, {}});
        // The brackets balance, so depth is the only thing wrong with this text: one level more
        // than `kJsonMaxDepth`.
        const std::string too_deep = "\"" + std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']') + "\"";
        // Each bad value is a well-formed JSON string, so the row itself parses and the refusal
        // has to come from reading the text inside it. That is why the field can be named, while a
        // bare 1e400 in a row fails the whole page.
        for (const auto& [what, bad] : std::vector<std::pair<std::string, std::string>>{
                 {"a number past any double", R"("[1e400]")"},
                 {"a number past any double inside", R"("[{\"x\":-1e400}]")"},
                 {"not JSON", R"("Bảo hành 12 tháng")"},
                 {"cut short", R"("[{")"},
                 {"an object, not a list", R"("{}")"},
                 {"a number, not a list", R"("5")"},
                 {"text after the list", R"("[] []")"},
                 {"nested past the bound", too_deep},
             })
            expect({fmt::format("{} {}", key, what), with(key, bad), {}, key, {}});
    }

    // Rules that belong to a row or a page and not to one field. They need at least one required
    // field in the format, since the first member of `base_` is repeated.
    void row_cases() {
        auto doubled = base_;
        // The second copy has the same valid value as the first, so it is the repetition that is
        // refused and not a conflict between values.
        doubled.push_back(base_.front());
        expect({"a repeated key", doubled, {}, base_.front().first, {}});
        auto unknown = base_;
        unknown.emplace_back("cloud_only_column", "{\"a\":[1,2]}");
        expect({"an unknown key (skipped)", unknown, {}, std::nullopt, {}});
        // The rows and the row take two levels of the bound.
        const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
        auto deep_enough = base_;
        // The array of rows, the row object and N - 2 brackets make exactly N levels, the deepest
        // that is taken.
        deep_enough.emplace_back("cloud_only_column", nested(kJsonMaxDepth - 2));
        expect({"a value nested to the bound", deep_enough, {}, std::nullopt, {}});
        auto too_deep = base_;
        // One bracket more gives 2 + (N - 1) = N + 1 levels. The value of an unknown key is
        // skipped but still counted against the bound, and the refusal names that key.
        too_deep.emplace_back("cloud_only_column", nested(kJsonMaxDepth - 1));
        expect({"a value nested past the bound", too_deep, {}, std::string("cloud_only_column"), {}});
        // The calls below do not pass through `expect`, so they need the format name in the trace
        // from here.
        SCOPED_TRACE(format_);
        EXPECT_FALSE(read_pulled_rows<List>("{\"id\":1}")) << "an object where rows belong";
        EXPECT_FALSE(read_pulled_rows<List>("[1]")) << "a row that is not an object";
        EXPECT_FALSE(read_pulled_rows<List>("[] x")) << "text after the rows";
        // A number past any double, or bytes that are no UTF-8, make a page
        // that is not JSON at all: it fails whole, whatever row holds them.
        EXPECT_FALSE(read_pulled_rows<List>("[{\"x\":1e400}]")) << "1e400";
        // 0xC3 opens a two-byte sequence and needs a byte from 0x80 to 0xBF after it; 0x28 is a
        // plain bracket.
        EXPECT_FALSE(read_pulled_rows<List>("[{\"x\":\"\xC3\x28\"}]")) << "invalid UTF-8";
        // A page without rows is a valid answer and reads as an empty list, not as an error.
        auto none = read_pulled_rows<List>("[]");
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
    }

    std::string format_;
    std::vector<std::pair<std::string, std::string>> base_;
    // The row of the latest case that read. Checks are run straight after it is set, before
    // another case can replace it.
    Row last_{};
};

template <const auto& List>
void run_format(const char* name) {
    FormatCases<List>(name).run();
}

// The names are labels for the failure trace only. Each format gets its own `FormatCases`, so no
// base object or last row passes from one to the next.
TEST(CloudRowRules, EveryFieldOfEveryFormatFollowsItsRule) {
    run_format<kCloudItemLookupRowPulled>("CloudItemLookupRow");
    run_format<kCloudCatalogIdSkuRowPulled>("CloudCatalogIdSkuRow");
    run_format<kCloudSourcingRequestRowPulled>("CloudSourcingRequestRow");
    run_format<kCloudSalesOrderRowPulled>("CloudSalesOrderRow");
    run_format<kCloudSalesOrderItemRowPulled>("CloudSalesOrderItemRow");
    run_format<kCloudPurchaseOrderRowPulled>("CloudPurchaseOrderRow");
    run_format<kCloudPurchaseOrderItemRowPulled>("CloudPurchaseOrderItemRow");
    run_format<kCloudDeliveryNoteRowPulled>("CloudDeliveryNoteRow");
    run_format<kCloudDeliveryNoteItemRowPulled>("CloudDeliveryNoteItemRow");
    run_format<kCloudPaymentRecordRowPulled>("CloudPaymentRecordRow");
    run_format<kCloudRmaTicketRowPulled>("CloudRmaTicketRow");
    run_format<kCloudCustomerRowPulled>("CloudCustomerRow");
    run_format<kCloudSupplierRowPulled>("CloudSupplierRow");
    run_format<kCloudGoodsReceiptRowPulled>("CloudGoodsReceiptRow");
    run_format<kCloudPaymentAllocationRowPulled>("CloudPaymentAllocationRow");
    run_format<kCloudRmaTicketItemRowPulled>("CloudRmaTicketItemRow");
    run_format<kCloudTombstoneRowPulled>("SyncTombstone");
}

// The defaults that differ between formats, as the rows read them.
TEST(CloudRowRules, DefaultsOfAbsentFields) {
    // The rows hold little more than their required keys, so the values below come from the
    // defaults. The table above cannot catch a changed default, because it compares with the row
    // type's own.
    auto so_line = read_pulled_rows<kCloudSalesOrderItemRowPulled>(R"([{"id":1,"so_id":2}])");
    auto po_line = read_pulled_rows<kCloudPurchaseOrderItemRowPulled>(R"([{"id":1,"po_id":2}])");
    auto dn_line = read_pulled_rows<kCloudDeliveryNoteItemRowPulled>(R"([{"id":1,"dn_id":2}])");
    auto request = read_pulled_rows<kCloudSourcingRequestRowPulled>(R"([{"id":1},{"id":2,"vendor_quotes_json":""}])");
    auto ticket = read_pulled_rows<kCloudRmaTicketRowPulled>(R"([{"id":1,"rma_code":"RMA-1"}])");
    auto payment = read_pulled_rows<kCloudPaymentRecordRowPulled>(R"([{"id":1,"event_id":""},{"id":2}])");
    // All six must have read before the lines below look into them.
    ASSERT_TRUE(so_line && po_line && dn_line && request && ticket && payment);
    EXPECT_EQ(so_line->front().vat_percent, 10);
    EXPECT_EQ(po_line->front().vat_percent, 0);
    EXPECT_EQ(dn_line->front().serial_numbers, "[]");
    EXPECT_EQ((*request)[0].vendor_quotes_json, "[]");
    EXPECT_EQ((*request)[1].vendor_quotes_json, "") << "an empty text stays empty";
    EXPECT_EQ(ticket->front().qty, 0.0);
    EXPECT_FALSE(ticket->front().hold_released);
    // A blank text and a missing key stay apart for an optional field: the first is a value, the
    // second is none.
    EXPECT_EQ((*payment)[0].event_id, std::optional<std::string>(""));
    EXPECT_EQ((*payment)[1].event_id, std::nullopt);
    // The row reads although `vat_percent` is the text x, so this format passes over that key. The
    // serial numbers come back with the JSON escapes undone and the list text otherwise unchanged.
    auto kept = read_pulled_rows<kCloudDeliveryNoteItemRowPulled>(
        R"([{"id":1,"dn_id":2,"serial_numbers":"[\"SN-1\",\"SN-2\"]","vat_percent":"x"}])");
    ASSERT_TRUE(kept) << kept.error().full_text();
    EXPECT_EQ(kept->front().serial_numbers, R"(["SN-1","SN-2"])");
}

}  // namespace
}  // namespace zarem::cloud
