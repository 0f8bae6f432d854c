#pragma once
// The widget-free rules of the direct sales-order dialog: its lines as the
// typed texts, the live totals with the same arithmetic as the order that
// will be written, the checks before the order is created, the quotation
// lines of an escalation, the prefill of a reorder, and the opening load.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/direct_sales_order.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"

namespace zarem::ui::quote_builder {

inline constexpr const char* kStandaloneSoDialogId = "sso-dialog";
inline constexpr const char* kStandaloneSoActionLabel = "tạo Đơn hàng trực tiếp";
inline constexpr const char* kWalkInCustomerName = "Khách lẻ";
// Each picker draws at most this many rows.
inline constexpr std::size_t kStandaloneSoPickerRows = 30;
inline constexpr std::int32_t kStandaloneSoDefaultVat = 10;

// One order line as typed.
struct StandaloneSoLine {
    std::optional<std::int64_t> catalog_item_id;
    std::string sku;
    std::string name;
    std::string unit;
    std::string qty;
    std::string price;
    std::string vat;
    std::int64_t cost_price = 0;  // 0 when not set or hidden from the role
    bool free_line = false;       // placeholders differ
    bool operator==(const StandaloneSoLine&) const = default;
};

// A line of an old order to start from: at least quantity 1, a price below 1 as 0.
StandaloneSoLine standalone_so_line_from_order_item(const SalesOrderItem& item);
// A catalog item picked: quantity 1, its sell price, the current default VAT;
// its cost only for a role that sees costs.
StandaloneSoLine standalone_so_catalog_line(const CatalogItem& item, std::int32_t default_vat, bool can_view_cost);
// "+ Dòng tự do": no name, "Cái", quantity 1, price 0.
StandaloneSoLine standalone_so_free_line(std::int32_t default_vat);

struct StandaloneSoTotals {
    std::vector<std::int64_t> line_values;  // round(price x quantity)
    std::vector<std::int64_t> discount_shares;
    std::int64_t subtotal = 0;
    std::int64_t discount = 0;
    std::int64_t vat = 0;
    std::int64_t total = 0;
    bool operator==(const StandaloneSoTotals&) const = default;
};
StandaloneSoTotals standalone_so_totals(const std::vector<StandaloneSoLine>& lines, std::string_view discount_text,
                                        bool discount_is_amount, std::int32_t default_vat);

// The lines of the request in order, or the first check that fails. On a
// failure `at_fault`, when given, gets the object name of the input the
// refusal is about ("sso-line-qty-0", "sso-deposit"...), so that the dialog
// can put the focus there.
Result<std::vector<b2b::DirectSalesOrderLine>> read_standalone_so_lines(const std::vector<StandaloneSoLine>& lines,
                                                                        std::int32_t default_vat,
                                                                        std::string* at_fault = nullptr);

// What the dialog sends besides the lines.
struct StandaloneSoForm {
    std::optional<Customer> customer;
    std::string po;
    std::string deposit;
    std::string discount;
    std::string note;
    bool discount_is_amount = false;
    std::int32_t default_vat = kStandaloneSoDefaultVat;
};
Result<b2b::DirectSalesOrderRequest> read_standalone_so_request(const std::vector<StandaloneSoLine>& lines,
                                                                const StandaloneSoForm& form,
                                                                std::string* at_fault = nullptr);

// The named lines as lines of a new quotation, in dialog order.
// Before the typed lines move to a quotation: each named line and the
// discount read as the order's save would read them; the refusal names its
// input in `at_fault`.
Status check_standalone_so_escalation(const std::vector<StandaloneSoLine>& lines, std::int32_t default_vat,
                                      std::string_view discount_text, bool discount_is_amount,
                                      std::string* at_fault = nullptr);

std::vector<QuoteItem> standalone_so_escalation_lines(const std::vector<StandaloneSoLine>& lines,
                                                      std::int32_t default_vat, bool can_view_cost);

// Reads the user's own lines of an order note one at a time: each line
// trimmed, skipping blanks and the lines the system wrote itself (a
// cancellation marker, an earlier reorder's heading). None at the end.
std::optional<std::string> first_user_note_line(std::string_view note, std::size_t& position);

// What the dialog opens with.
struct StandaloneSoPreset {
    std::optional<std::int64_t> customer_id;
    std::optional<Customer> customer;
    bool discount_is_amount = false;
    std::int64_t discount_value = 0;
    std::int32_t default_vat = kStandaloneSoDefaultVat;
    std::string note;
    std::vector<SalesOrderItem> lines;
    std::optional<std::string> title;
};
StandaloneSoPreset blank_standalone_so_preset(std::optional<std::int64_t> customer_id);
// The copy of an old order a reorder starts from.
StandaloneSoPreset reorder_standalone_so_preset(const b2b::SalesOrderBundle& order);

// The opening load; each read that fails gives an empty result.
struct StandaloneSoLoad {
    std::vector<Customer> customers;
    std::unordered_map<std::int64_t, b2b::CustomerCreditSummary> credit_summaries;
    std::vector<CatalogItem> catalog_items;
};
StandaloneSoLoad load_standalone_so_data(const db::SharedDatabase& shared, UserRole role, const std::string& user_id);

}  // namespace zarem::ui::quote_builder
