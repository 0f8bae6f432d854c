/*
 * Backs the voucher dialog from its first choice to the finished request. Fixed tables supply the
 * direction, method and category chips, partner filtering narrows the list, and helper functions
 * give the allocation status, advance notice and fill amounts while the user types. For supplier
 * transfers a plan is made first and a QR payload is built from it. At the end
 * check_voucher_request validates the raw entries and builds the storage input; it does not save
 * anything itself. Direction codes such as "ar" and "ap" steer nearly every step, and they are
 * mostly compared exactly.
 */
#include "ui/finance/logic/voucher_logic.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "models/money.h"
#include "utils/bank_qr.h"
#include "utils/clock.h"
#include "utils/field_input.h"
#include "utils/numbers.h"
#include "utils/search.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "ui/voucher_form/form_utils.h"

namespace zarem::ui::finance {
namespace {

// The position in this table matters: it gives the number in each pill's element id, and the first
// entry is the fallback for an unknown code. Add new directions at the end to keep the ids stable.
constexpr std::array<VoucherDirectionTexts, 4> kDirections{{
    {"ar", "Thu KH (AR)", "THU AR", "Ghi nhận Phiếu thu Khách hàng (1 UNC -> N đơn hàng)",
     "Để tự động phân bổ FIFO theo tuổi nợ SO hoặc nhập số tiền chi tiết từng đơn hàng.", "Ghi nhận Phiếu thu"},
    {"ap", "Chi NCC (AP)", "CHI AP", "Ghi nhận Phiếu chi Nhà cung cấp (1 UNC -> N PO)",
     "Để tự động phân bổ FIFO cho các PO còn nợ hoặc nhập số tiền phân bổ từng PO.", "Ghi nhận Phiếu chi"},
    {"expense", "Chi phí vận hành", "CHI PHÍ", "Ghi nhận Chi phí vận hành (Không gắn PO)",
     "Ghi trực tiếp vào Sổ quỹ (vận chuyển, tiếp khách, điện nước, kho bãi...).", "Ghi nhận Chi phí"},
    {"ar_refund", "Hoàn tiền KH", "HOÀN TIỀN", "Hoàn tiền dư / Credit Note Khách hàng",
     "Hoàn trả tiền đặt cọc dư hoặc Credit Note cho khách hàng bằng chuyển khoản hoặc tiền mặt.",
     "Xác nhận Hoàn tiền"},
}};

// Each pair is the stored code and then its label. As with the directions, the position becomes
// part of the chip's id.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kMethods{{
    {"bank_transfer", "Chuyển khoản"},
    {"cash", "Tiền mặt"},
}};

constexpr std::array<std::string_view, 6> kCategories{"Vận chuyển",    "Tiếp khách",   "Văn phòng phẩm",
                                                       "Thuê kho / VP", "Lương & BHXH", "Khác"};

std::string dots(std::int64_t v) { return format_thousands_dot(v); }

// Folds ASCII letters only; accented letters compare byte by byte.
bool iequals(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

}  // namespace

std::span<const VoucherDirectionTexts> voucher_direction_texts() { return kDirections; }

// An unknown code yields the first entry, "ar", so the caller gets usable texts and no null to
// handle. The reference points into the static table and stays valid for the whole run.
const VoucherDirectionTexts& voucher_direction_of(std::string_view code) {
    for (const auto& d : kDirections)
        if (d.code == code) return d;
    return kDirections[0];
}

// The active pill is found by exact comparison, so an unknown direction marks none, although
// voucher_direction_of would give the "ar" texts for it. For "ap" the active pill is
// ma-dir-pill-1.
std::vector<VoucherChip> voucher_direction_pills(std::string_view direction) {
    std::vector<VoucherChip> out;
    for (std::size_t n = 0; n < kDirections.size(); ++n)
        out.push_back({fmt::format("ma-dir-pill-{}", n), std::string(kDirections[n].pill),
                       std::string(kDirections[n].code), kDirections[n].code == direction});
    return out;
}

// A method outside the table, such as "offset", leaves both chips inactive.
std::vector<VoucherChip> payment_method_chips(std::string_view method) {
    std::vector<VoucherChip> out;
    for (std::size_t n = 0; n < kMethods.size(); ++n)
        out.push_back({fmt::format("ma-method-{}", n), std::string(kMethods[n].second), std::string(kMethods[n].first),
                       kMethods[n].first == method});
    return out;
}

// The label also serves as the value, since a category is free text with no code behind it. No
// chip is marked active.
std::vector<VoucherChip> expense_category_chips() {
    std::vector<VoucherChip> out;
    for (std::size_t n = 0; n < kCategories.size(); ++n)
        out.push_back({fmt::format("exp-cat-chip-{}", n), std::string(kCategories[n]), std::string(kCategories[n]),
                       false});
    return out;
}

std::vector<VoucherChip> date_shortcut_chips(std::string_view input_id) {
    // The date is read once, so both chips agree even if midnight passes between them. Day
    // arithmetic is done on this text, and the dd/mm/yyyy form is made last for display.
    const std::string today = today_date_text();
    return {
        {fmt::format("{}-date-0d", input_id), "Hôm nay", format_date_dmy(today), false},
        {fmt::format("{}-date-m1d", input_id), "Hôm qua", format_date_dmy(add_days_to_date_text(today, -1)), false},
    };
}

// Trimming is used just for the test, so a company name of spaces falls back to the contact name,
// while a real one is returned exactly as stored.
std::string partner_display_name(const Customer& c) {
    return trim_text(c.company_name).empty() ? c.name : c.company_name;
}
std::string partner_display_name(const Supplier& s) {
    return trim_text(s.company_name).empty() ? s.name : s.company_name;
}
std::int64_t partner_chip_number(std::int64_t id) { return std::max<std::int64_t>(id, 0); }

namespace {
// Returns pointers into the caller's storage instead of copies. They become invalid if the
// partners are destroyed or their container reallocates, so they should not outlive the list that
// was passed in.
template <class Partner>
std::vector<const Partner*> filter_partners(std::span<const Partner> partners, std::string_view query) {
    std::vector<const Partner*> out;
    // The query is split once, outside the loop. A query without words gives an empty list, which
    // lets every partner through.
    const std::vector<std::string> words = search_query_words(query);
    // The 64 is a starting capacity, not a limit; more matches make the vector grow.
    out.reserve(words.empty() ? partners.size() : 64);
    for (const Partner& p : partners)
        if (words.empty() || search_tokens_match_fields({std::string_view(p.name), std::string_view(p.company_name),
                                                         std::string_view(p.tax_code)},
                                                        words))
            out.push_back(&p);
    return out;
}
}  // namespace

// The public overloads exist because Customer and Supplier are separate types that happen to share
// the three searched fields; the template holds the logic for both.
std::vector<const Customer*> filter_customers_by_query(std::span<const Customer> customers, std::string_view query) {
    return filter_partners(customers, query);
}
std::vector<const Supplier*> filter_suppliers_by_query(std::span<const Supplier> suppliers, std::string_view query) {
    return filter_partners(suppliers, query);
}

namespace {
// Produces one row per partner in input order, so row i belongs to partner i. It uses the same
// three fields as filter_partners; change both together, or the prepared search and the direct one
// will find different partners.
template <class Partner>
std::vector<PreparedSearchRow> prepare_rows(std::span<const Partner> partners) {
    std::vector<PreparedSearchRow> rows;
    rows.reserve(partners.size());
    for (const Partner& p : partners)
        rows.push_back(prepare_search_row(
            {std::string_view(p.name), std::string_view(p.company_name), std::string_view(p.tax_code)}));
    return rows;
}
}  // namespace

std::vector<PreparedSearchRow> prepare_partner_search_rows(std::span<const Customer> customers) {
    return prepare_rows(customers);
}
std::vector<PreparedSearchRow> prepare_partner_search_rows(std::span<const Supplier> suppliers) {
    return prepare_rows(suppliers);
}

// The order of the tests decides the tone. For an amount of 100: allocated 150 is over by 50, 100
// is complete, 0 is neutral with 100 left, and 40 is a warning with 60 left.
AllocationStatusLine allocation_status_line(std::int64_t amount, std::int64_t allocated) {
    const std::int64_t diff = amount - allocated;
    if (diff < 0) return {BadgeTone::Danger, fmt::format("Vượt quá: {} đ", dots(-diff))};
    // Needs an amount of at least 1, so an untouched form with 0 and 0 does not claim to be fully
    // allocated; it falls to the neutral line instead.
    if (amount >= 1 && allocated == amount) return {BadgeTone::Success, "Đã phân bổ đủ 100%"};
    if (allocated < 1 || allocated == amount) return {BadgeTone::Neutral, fmt::format("Còn lại: {} đ", dots(diff))};
    return {BadgeTone::Warning, fmt::format("Còn lại chưa phân bổ: {} đ", dots(diff))};
}

// Tells the user when part of the voucher will be kept as an advance. The manual mode compares
// with what was typed into the rows, the automatic one with what the open orders can absorb.
std::optional<std::string> voucher_advance_notice(std::string_view direction, bool auto_fifo, std::int64_t amount,
                                                  std::span<const OpenDocumentRow> rows, std::int64_t allocated) {
    const bool ar = direction == "ar";
    if ((!ar && direction != "ap") || amount < 1) return std::nullopt;
    const char* owed = ar ? "còn phải thu" : "còn phải trả";
    const char* advance = ar ? "tiền ứng trước của khách hàng" : "tiền tạm ứng cho nhà cung cấp";
    if (!auto_fifo) {
        // With nothing allocated, or with everything allocated, there is no difference to
        // announce. An amount of 1,000 with 700 allocated announces 300.
        if (allocated < 1 || allocated >= amount) return std::nullopt;
        return fmt::format("Số tiền phiếu ({} đ) lớn hơn tổng số tiền phân bổ ({} đ): phần chênh lệch {} đ sẽ được "
                           "giữ làm {}.",
                           dots(amount), dots(allocated), dots(amount - allocated), advance);
    }
    // Sums the balance and not the due amount, because an automatic split may settle an order
    // beyond what has been delivered or received.
    std::int64_t balance = 0;
    std::size_t open = 0;
    const OpenDocumentRow* only = nullptr;
    for (const auto& r : rows) {
        if (r.balance < 1) continue;
        // The limit is tested before adding, since signed overflow is undefined behaviour. The sum
        // then stops at the maximum value.
        balance = balance > std::numeric_limits<std::int64_t>::max() - r.balance ? std::numeric_limits<std::int64_t>::max()
                                                                                 : balance + r.balance;
        ++open;
        // Holds the last open row seen. It is read just when exactly one row is open, so there it
        // is that row and not null.
        only = &r;
    }
    // Example: an amount of 1,000 against a balance of 800 goes on to announce 200, while 800 or
    // less needs no notice.
    if (amount <= balance) return std::nullopt;
    if (open == 0)
        return fmt::format("{} không có đơn nào {}: toàn bộ {} đ sẽ được giữ làm {}.",
                           ar ? "Khách hàng" : "Nhà cung cấp", owed, dots(amount), advance);
    const std::string what = open == 1 ? fmt::format("đơn {}", only->code) : std::string("các đơn đang mở");
    return fmt::format("Số tiền phiếu ({} đ) lớn hơn số {} của {} ({} đ): phần chênh lệch {} đ sẽ được giữ làm {}.",
                       dots(amount), owed, what, dots(balance), dots(amount - balance), advance);
}

// Gives the amount for one row's fill button, given what the other rows already take. With 500
// open, a voucher of 600 and 200 elsewhere, it fills 400.
std::int64_t fill_remaining_amount(std::int64_t open_amount, std::int64_t voucher_amount, std::int64_t others) {
    others = std::max<std::int64_t>(others, 0);
    // With no voucher amount yet, or with the other rows already using it up, there is nothing to
    // cap by and the full open amount is returned. An allocation above the voucher is refused
    // later by check_voucher_request.
    if (voucher_amount >= 1 && others < voucher_amount) return std::min(open_amount, voucher_amount - others);
    return open_amount;
}

// Offers one total for the whole list, chosen by priority: debt on delivered or received goods
// first, then a customer's missing deposit, then whatever is open. Rows with 300 due and a 200
// deposit therefore give 300, not 500.
std::optional<FillOpenTotal> fill_open_total(std::string_view direction, std::span<const OpenDocumentRow> rows) {
    if (direction != "ar" && direction != "ap") return std::nullopt;
    std::int64_t due = 0;
    std::int64_t deposit = 0;
    std::int64_t open = 0;
    for (const auto& r : rows) {
        if (r.due_amount > 0) due = add_money_saturating(due, r.due_amount);
        if (r.deposit_due > 0) deposit = add_money_saturating(deposit, r.deposit_due);
        if (r.fill_amount > 0) open = add_money_saturating(open, r.fill_amount);
    }
    const bool ar = direction == "ar";
    // fmt::runtime is needed here because the format string is picked at run time, which the
    // compile-time check cannot accept. Both alternatives must keep exactly one placeholder.
    if (due >= 1)
        return FillOpenTotal{fmt::format(fmt::runtime(ar ? "Điền đủ nợ thực giao DN ({} đ)" : "Điền đủ nợ thực nhập TK 331 ({} đ)"),
                                         dots(due)),
                             due};
    // Before delivery a customer pays the deposit; the button says so only
    // when it fills the deposit, and names the balance as the balance.
    if (ar && deposit >= 1) return FillOpenTotal{fmt::format("Điền đủ đặt cọc HĐ SO ({} đ)", dots(deposit)), deposit};
    // Reached just when no row has a due amount, so this sum is made of fill amounts for goods not
    // yet delivered or received.
    if (open >= 1)
        return FillOpenTotal{
            fmt::format(fmt::runtime(ar ? "Điền đủ còn lại HĐ SO ({} đ)" : "Điền đủ tạm ứng HĐ PO ({} đ)"), dots(open)), open};
    return std::nullopt;
}

// One filled field is enough here, whereas a QR plan needs both the BIN and the account number. A
// true result therefore does not promise a QR code.
bool supplier_has_bank_data(const Supplier& s) {
    return !trim_text(s.bank_bin).empty() || !trim_text(s.bank_account_no).empty() ||
           !trim_text(s.bank_account_holder).empty();
}

// A BIN that is not in the bank list is shown as typed, without outer spaces, and an empty one
// gives an empty label.
std::string supplier_bank_label(std::string_view bin) {
    const std::string trimmed = trim_text(bin);
    if (auto bank = find_vietqr_bank_by_bin(trimmed)) return fmt::format("{} ({})", bank->short_name, trimmed);
    return trimmed;
}

// Decides whether a transfer QR applies and gathers its content, without encoding it. No plan is
// made for other directions, for cash or without a chosen supplier.
std::optional<SupplierQrPlan> supplier_payment_qr_plan(std::string_view direction, std::string_view method,
                                                       const Supplier* supplier, std::string_view first_doc_code,
                                                       std::int64_t amount) {
    if (!iequals(method, "bank_transfer") || direction != "ap" || !supplier) return std::nullopt;
    const std::string bin = trim_text(supplier->bank_bin);
    const std::string account = trim_text(supplier->bank_account_no);
    if (bin.empty() || account.empty()) return std::nullopt;
    // The transfer text names the first document, so a code of PO12 gives "TT PO12"; without one a
    // general text is used.
    const std::string content =
        first_doc_code.empty() ? std::string("TT NCC") : fmt::format("TT {}", first_doc_code);
    const bool with_amount = amount >= 1;
    // Anything below 1 becomes 0, which stands for a QR without an amount. Zero and negative
    // inputs thus share one key.
    const std::int64_t shown = with_amount ? amount : 0;
    SupplierQrPlan plan;
    // The key contains every value that goes into the payload, so it changes whenever the QR
    // would. The \x1f control character separates the parts, so that neighbouring values do not
    // run together into the same key.
    plan.key = fmt::format("ap\x1f{}\x1f{}\x1f{}\x1f{}", bin, account, shown, content);
    plan.bin = bin;
    plan.account = account;
    plan.amount = shown;
    plan.content = content;
    return plan;
}

std::optional<std::string> supplier_payment_qr_payload(const SupplierQrPlan& plan) {
    // The flag is derived again from the plan's amount, so 0 asks for a payload where the amount
    // is left open.
    return build_vietqr_payload(plan.bin, plan.account, plan.amount >= 1, plan.amount, plan.content);
}

// For callers that need just the message: the refused field is dropped, and the rules stay in
// check_voucher_request alone.
std::expected<b2b::PaymentVoucherInput, std::string> build_voucher_request(const VoucherEntries& e,
                                                                           const std::string& confirmed_by) {
    auto checked = check_voucher_request(e, confirmed_by);
    if (!checked) return std::unexpected(std::move(checked.error().message));
    return std::move(*checked);
}

// Checks in a fixed order: amount, partner, date, then allocations. The first problem is returned
// with its field, so a form with several mistakes reports them one at a time. The entries are not
// modified.
std::expected<b2b::PaymentVoucherInput, VoucherRefusal> check_voucher_request(const VoucherEntries& e,
                                                                             const std::string& confirmed_by) {
    const auto refuse = [](VoucherField field, std::string message) {
        return std::unexpected(VoucherRefusal{field, std::move(message)});
    };
    const Result<std::int64_t> typed = read_money_field(e.amount, "Số tiền");
    // A blank amount is let through here and becomes 0 below, so it gets the request to enter an
    // amount. Text that cannot be read gets the reader's own message.
    if (!typed && !is_blank(e.amount)) return refuse(VoucherField::Amount, typed.error().message);
    const std::int64_t amount = typed.value_or(0);
    if (amount == 0) return refuse(VoucherField::Amount, "Vui lòng nhập số tiền > 0 VNĐ.");
    const bool expense = e.direction == "expense";
    if (!expense && !e.partner)
        return refuse(VoucherField::Partner,
                      e.direction == "ap" ? "Vui lòng chọn Nhà cung cấp." : "Vui lòng chọn Khách hàng.");
    std::string label;
    // The label is the expense category or the partner's name, depending on direction. A blank
    // category gets a default, so an expense is not stored without one.
    if (expense) {
        label = trim_text(e.category);
        if (label.empty()) label = "Chi phí vận hành";
    } else {
        label = e.partner_name;
    }
    std::string date = trim_text(e.date);
    // A blank date means today. Any other text has to parse, and the parsed form replaces what was
    // typed, so the request does not carry the user's own spelling.
    if (date.empty()) {
        date = today_date_text();
    } else if (auto parsed = parse_user_date_input(date)) {
        date = *parsed;
    } else {
        return refuse(VoucherField::Date, "Ngày chứng từ phải theo định dạng dd/mm/yyyy hoặc YYYY-MM-DD.");
    }
    std::vector<b2b::VoucherAllocationInput> allocations;
    // In automatic mode, and for expenses and refunds, the row amounts are not looked at and the
    // allocation list stays empty.
    if (!e.auto_fifo && (e.direction == "ar" || e.direction == "ap")) {
        std::int64_t sum = 0;
        // Walks the rows, not the typed amounts. A row without a matching entry counts as 0, and
        // entries beyond the last row are ignored. Row i and amount i must describe the same
        // document.
        for (std::size_t i = 0; i < e.rows.size(); ++i) {
            // A row that does not read is refused, never left out of the allocation.
            const Result<std::int64_t> read =
                i < e.row_amounts.size()
                    ? read_money_field(e.row_amounts[i], fmt::format("Số tiền phân bổ dòng #{}", i + 1))
                    : Result<std::int64_t>(0);
            if (!read) return refuse(VoucherField::Allocations, read.error().message);
            const std::int64_t a = *read;
            // Rows at 0 are left out, so the request lists just the documents that receive money.
            if (a <= 0) continue;
            allocations.push_back({e.rows[i].kind, e.rows[i].document_id, a});
            // Since a is above 0 and sum is not negative, the subtraction in the test cannot
            // overflow. Without the limit, a wrapped negative sum would pass the comparison with
            // the amount below.
            sum = a > std::numeric_limits<std::int64_t>::max() - sum ? std::numeric_limits<std::int64_t>::max()
                                                                      : sum + a;
        }
        if (allocations.empty())
            return refuse(VoucherField::Allocations, "Chế độ phân bổ thủ công cần nhập số tiền > 0 cho ít nhất 1 đơn hàng "
                                                     "(hoặc bật Tự động FIFO).");
        // Rows of 600 and 500 on a voucher of 1,000 are refused. Rows of 600 and 300 pass, and the
        // 100 left over is what voucher_advance_notice describes as an advance.
        if (amount < sum)
            return refuse(VoucherField::Allocations,
                          fmt::format("Tổng số tiền phân bổ ({} đ) vượt quá tổng số tiền phiếu ({} đ).", dots(sum),
                                      dots(amount)));
    }
    b2b::PaymentVoucherInput in;
    in.direction = e.direction;
    // The partner is dropped for an expense even if one is still selected in the form, so a choice
    // made under another direction does not reach the request.
    in.partner_id = expense ? std::nullopt : e.partner;
    in.amount = amount;
    in.payment_date = date;
    in.method = e.method;
    in.bank_ref = trim_text(e.bank_ref);
    in.note = trim_text(e.note);
    in.confirmed_by = confirmed_by;
    if (expense) {
        // The category doubles as the voucher's reference; the payee is who
        // was paid, so it reads as the partner in the cash book.
        in.expense_category = label;
        in.partner_name = trim_text(e.payee);
    } else {
        in.partner_name = label;
    }
    in.allocations = std::move(allocations);
    return in;
}

}  // namespace zarem::ui::finance
