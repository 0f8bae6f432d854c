/*
 * Turns payment records into the cash book's totals, row texts and voucher titles, holding no
 * state between calls. Stored direction, method and status texts are first reduced to a few tests,
 * which the totals and the row look share. Both test for a voided record before an offset one, so
 * a row shown without a sign is also one left out of the money sums. Money is added and subtracted
 * with saturating helpers, so huge sums stop at the limit instead of overflowing.
 */
#include "ui/finance/logic/cash_book.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "models/money.h"
#include "utils/text.h"
#include "utils/vn_currency.h"

namespace zarem::ui::finance {
namespace {

// Stored codes are compared trimmed and in lower case, so " AR " and "ar" are the same direction.
std::string code_of(std::string_view text) { return ascii_lower(trim_text(text)); }

// The totals and the row labels spell out these same three codes themselves, so a new outflow code
// has to be added there too.
bool is_outflow(std::string_view direction) {
    const std::string d = code_of(direction);
    return d == "ap" || d == "expense" || d == "ar_refund";
}

bool is_offset_method(std::string_view method) {
    const std::string m = code_of(method);
    return m == "offset" || m == "cn_offset";
}

// Cash by the stored method; everything else went through a bank.
bool is_cash_method(std::string_view method) {
    const std::string m = code_of(method);
    return m == "cash" || m == "tien_mat" || m == "tiền mặt";
}

std::string vnd(std::int64_t amount) { return format_thousands_dot(amount) + " đ"; }

}  // namespace

// Example: a 500.000 cash "ar" entry, a 200.000 bank "ap" entry, one offset and one voided entry
// give total_in 500.000, total_out 200.000, net 300.000, cash_net 500.000, bank_net -200.000,
// live_count 2 and voided_count 1.
CashBookTotals compute_cash_book_totals(std::span<const PaymentRecord> entries) {
    CashBookTotals t;
    for (const auto& r : entries) {
        // Tested before the offset check, so a voided offset still raises voided_count; a live
        // offset raises neither counter.
        if (is_voided_status(r.status)) {
            ++t.voided_count;
            continue;
        }
        if (is_offset_method(r.method)) continue;
        ++t.live_count;
        // Without the clamp a negative amount would lower the total of its side. The entry still
        // counts as live.
        const std::int64_t amount = std::max<std::int64_t>(r.amount, 0);
        const std::string d = code_of(r.direction);
        const bool cash = is_cash_method(r.method);
        if (d == "ar") {
            t.total_in = add_money_saturating(t.total_in, amount);
            (cash ? t.cash_in : t.bank_in) = add_money_saturating(cash ? t.cash_in : t.bank_in, amount);
        } else if (d == "ap" || d == "expense" || d == "ar_refund") {
            t.total_out = add_money_saturating(t.total_out, amount);
            (cash ? t.cash_out : t.bank_out) = add_money_saturating(cash ? t.cash_out : t.bank_out, amount);
        }
    }
    // Every amount added to a total also went to exactly one of cash or bank, so net equals
    // cash_net plus bank_net as long as nothing saturates.
    t.net = sub_money_saturating(t.total_in, t.total_out);
    t.cash_net = sub_money_saturating(t.cash_in, t.cash_out);
    t.bank_net = sub_money_saturating(t.bank_in, t.bank_out);
    return t;
}

std::string signed_money_text(std::int64_t amount) {
    return (amount >= 1 ? "+" : "") + vnd(amount);
}

bool cash_book_filters_active(CashBookDirectionFilter direction, PaymentMethodFilter method,
                              std::string_view search, std::string_view from, std::string_view to) {
    return direction != CashBookDirectionFilter::All || method != PaymentMethodFilter::All || !is_blank(search) ||
           !is_blank(from) || !is_blank(to);
}

std::string payment_record_voucher_code(const PaymentRecord& record) {
    return payment_voucher_code(code_of(record.direction), record.id, record.cloud_id);
}

CashBookRowLook cash_book_row_look(const PaymentRecord& r) {
    CashBookRowLook look;
    const std::string d = code_of(r.direction);
    look.outflow = is_outflow(r.direction);
    look.voided = is_voided_status(r.status);
    look.offset = !look.voided && is_offset_method(r.method);
    look.not_counted = look.voided || look.offset;
    look.code = payment_record_voucher_code(r);

    std::string_view label = "Thu AR";
    BadgeTone tone = BadgeTone::Neutral;
    if (d == "ar") {
        tone = BadgeTone::Success;
    } else if (d == "ap") {
        label = "Chi AP";
        tone = BadgeTone::Info;
    } else if (d == "expense") {
        label = "Chi phí";
        tone = BadgeTone::Warning;
    } else if (d == "ar_refund") {
        label = "Hoàn tiền";
        tone = BadgeTone::Accent;
    }
    // The order of these two overrides matters: they replace what the direction chose. An offset
    // keeps its direction's label and loses only the colour, while a voided row loses both.
    if (look.offset) tone = BadgeTone::Neutral;
    if (look.voided) {
        label = "Đã hủy";
        tone = BadgeTone::Danger;
    }
    // kind_label is a view, which works because each label is a string literal; a view of a local
    // string would dangle after the return.
    look.kind_label = label;
    look.kind_tone = tone;

    // A row that moves no money shows its amount without an added sign and leaves amount_tone
    // empty.
    if (look.not_counted) {
        look.amount_text = vnd(r.amount);
    } else {
        look.amount_text = (look.outflow ? "-" : "+") + vnd(r.amount);
        look.amount_tone = look.outflow ? BadgeTone::Danger : BadgeTone::Success;
    }

    // Blank fields are dropped before joining, so no separator is left hanging: category "Xe", no
    // bank reference and note "ca 2" give "Nhóm: Xe · ca 2".
    std::vector<std::string> parts;
    auto add = [&parts](std::string_view prefix, std::string_view value) {
        std::string v = trim_text(value);
        if (!v.empty()) parts.push_back(std::string(prefix) + v);
    };
    add("Nhóm: ", r.expense_category);
    add("GD: ", r.bank_ref);
    add("", r.note);
    add("XN: ", r.confirmed_by);
    look.details = fmt::format("{}", fmt::join(parts, " · "));

    if (look.voided) {
        std::vector<std::string> v;
        const std::string reason = trim_text(r.void_reason);
        // The first part is always present, so a voided row never has an empty void_line, even
        // with no reason, name or date stored.
        v.push_back(reason.empty() ? std::string("Đã hủy (Void)") : "Lý do hủy: " + reason);
        if (!is_blank(r.voided_by)) v.push_back("Bởi: " + trim_text(r.voided_by));
        if (!is_blank(r.voided_at)) v.push_back(format_date_dmy(r.voided_at));
        look.void_line = fmt::format("{}", fmt::join(v, " · "));
    }
    return look;
}

std::string_view payment_voucher_title(std::string_view direction) {
    const std::string d = code_of(direction);
    if (d == "ap") return "PHIẾU CHI AP";
    if (d == "expense") return "PHIẾU CHI PHÍ";
    if (d == "ar_refund") return "PHIẾU HOÀN TIỀN";
    return "PHIẾU THU AR";
}

}  // namespace zarem::ui::finance
