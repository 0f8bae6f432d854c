/*
 * Turns one return or warranty ticket into a finished voucher record and hands it to the PDF or
 * the workbook writer. The entry point first checks that the copy asked for may be printed, then
 * loads the sources, builds the record and picks the writer, so both formats start from the same
 * amounts and words. The builder works only on what was loaded: ticket type and closure outcome
 * settle the vendor amount and the form, and the form then decides the voucher amount, the texts
 * and the line values. On a vendor voucher the line values are finally replaced by shares of the
 * voucher amount.
 */
#include "export/rma_voucher_document.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QString>

#include "db/b2b_ops/vendor_returns.h"
#include "db/company_settings_store.h"
#include "db/customers.h"
#include "export/excel/excel_rma_voucher.h"
#include "export/pdf/pdf_rma_voucher.h"
#include "utils/text.h"

namespace zarem {
namespace {

// Ticket types and closure outcomes are compared through this key, so " RTV " and "rtv" take the
// same branch. Literals compared with the result have to be lower case, or they never match.
std::string code_key(std::string_view code) {
    const std::string t = trim_text(code);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())).toLower().toStdString();
}

double item_qty(const RmaTicketItem& item) { return std::isfinite(item.qty) && item.qty > 0 ? item.qty : 0.0; }

// `amount` over the weights, largest remainder first, so the shares add up
// to it exactly; equal weights when all are 0.
std::vector<std::int64_t> share_by_weight(std::int64_t amount, std::vector<std::int64_t> weights) {
    std::vector<std::int64_t> out(weights.size(), 0);
    if (weights.empty() || amount <= 0) return out;
    __int128 total = 0;
    for (auto w : weights) total += std::max<std::int64_t>(w, 0);
    if (total == 0) {
        std::fill(weights.begin(), weights.end(), 1);
        total = static_cast<__int128>(weights.size());
    }
    std::vector<std::pair<__int128, std::size_t>> rest;
    __int128 given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // The floor share comes first and the remainder is kept for the second pass. Amount 100
        // over weights 1, 2 and 4: the floors 14, 28 and 57 make 99, the remainders are 2, 4 and
        // 1, so the missing unit goes to the second row: 14, 29, 57. The product is taken in 128
        // bits because amount times weight can pass the 64-bit range.
        const __int128 num = static_cast<__int128>(amount) * std::max<std::int64_t>(weights[i], 0);
        out[i] = static_cast<std::int64_t>(num / total);
        given += out[i];
        rest.push_back({num % total, i});
    }
    std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each floor drops less than one unit, so fewer units are missing than there are rows and one
    // pass hands them all out. The stable sort keeps row order on equal remainders: 100 over three
    // equal weights gives 34, 33, 33.
    for (std::size_t k = 0; given < amount && k < rest.size(); ++k, ++given) ++out[rest[k].second];
    return out;
}

}  // namespace

RmaTypeTexts rma_voucher_type_texts(std::string_view ticket_type) {
    const std::string k = code_key(ticket_type);
    if (k == "sales_return_good")
        return {"Trả hàng thương mại — Hàng nguyên vẹn",
                "Trả hàng thương mại — Hàng nguyên vẹn (Nhập lại tồn kho & Ghi nhận Credit Note)",
                "Nhập lại tồn bán & Ghi nhận Credit Note giảm trừ công nợ phải thu (AR)."};
    if (k == "sales_return_defective")
        return {"Trả hàng thương mại — Hàng lỗi",
                "Trả hàng thương mại — Hàng lỗi (Cách ly kiểm tra & Ghi nhận Credit Note)",
                "Chuyển kho cách ly bảo hành & Ghi nhận Credit Note giảm trừ công nợ phải thu (AR)."};
    if (k == "warranty_repair")
        return {"Bảo hành sửa chữa (0 đ)", "Tiếp nhận bảo hành sửa chữa thiết bị (0 đ — Không phát sinh HĐĐT)",
                "Chứng từ bảo hành 0 đ — Không xuất hóa đơn điện tử bán mới hay điều chỉnh doanh thu."};
    if (k == "hot_swap")
        return {"Đổi nóng bảo hành (0 đ)", "Đổi nóng thiết bị bảo hành (0 đ — Không phát sinh HĐĐT)",
                "Chứng từ đổi nóng bảo hành 0 đ — Thu hồi máy lỗi cách ly, xuất thiết bị đổi nóng không phát "
                "sinh HĐĐT."};
    if (k == "rtv")
        return {"Trả hàng Nhà cung cấp (RTV)", "Xuất trả hàng lỗi / bảo hành Nhà cung cấp (RTV)",
                "Chứng từ xuất kho trả Nhà cung cấp (RTV) để xử lý bảo hành hoặc đối trừ công nợ AP."};
    // An empty or unknown type still gets neutral words, so the voucher can be built for it; the
    // builder then treats it as a customer credit.
    return {"Nghiệp vụ RMA / Bảo hành", "Biên bản tiếp nhận bảo hành / Đổi trả hàng hóa",
            "Chứng từ xác nhận tiếp nhận và xử lý bảo hành / đổi trả hàng hóa."};
}

RmaTypeTexts rma_vendor_credit_claim_texts(std::string_view ticket_type) {
    if (code_key(ticket_type) == "hot_swap")
        return {"Đổi nóng bảo hành — Hãng đối trừ công nợ AP",
                "Đổi nóng thiết bị bảo hành — Hãng đối trừ công nợ phải trả (AP)",
                "Giải phóng kho cách ly bảo hành và ghi nhận giá trị hãng đối trừ công nợ phải trả (AP)."};
    return {"Bảo hành sửa chữa — Hãng đối trừ công nợ AP",
            "Bảo hành sửa chữa thiết bị — Hãng đối trừ công nợ phải trả (AP)",
            "Giải phóng kho cách ly bảo hành và ghi nhận giá trị hãng đối trừ công nợ phải trả (AP)."};
}

RmaVoucherDocument build_rma_voucher_document(RmaVoucherSources sources, bool vendor_copy) {
    RmaVoucherDocument doc;
    doc.settings = std::move(sources.settings);
    doc.ticket = std::move(sources.ticket);
    doc.customer = std::move(sources.customer);
    doc.items = std::move(sources.items);
    doc.vendor_copy = vendor_copy;

    const RmaTicket& t = doc.ticket;
    const std::string type = code_key(t.ticket_type);
    const std::string outcome = code_key(t.closure_outcome);
    doc.is_rtv = type == "rtv";
    doc.is_claim = type == "warranty_repair" || type == "hot_swap";
    doc.is_cancelled = equals_ignore_ascii_case(trim_text(t.status), "cancelled");
    const bool vendor_credit_claim = doc.is_claim && outcome == "vendor_ap_credit";

    const std::int64_t credit = std::max<std::int64_t>(t.credit_note_amount, 0);
    // A recorded vendor credit wins for every ticket type. Without one, the credit note amount
    // stands in, but only for an RTV or a claim closed as vendor_ap_credit; other tickets keep 0.
    if (t.vendor_ap_credit_amount > 0)
        doc.vendor_amount = t.vendor_ap_credit_amount;
    else if (doc.is_rtv || vendor_credit_claim)
        doc.vendor_amount = credit;

    // An RTV takes the vendor form whatever copy was asked for. A claim the vendor credited takes
    // it on the vendor copy only: the customer's copy of the same ticket stays a zero-value
    // receipt with voucher amount 0, even though vendor_amount is set.
    if (doc.is_rtv || (vendor_credit_claim && vendor_copy))
        doc.form = RmaVoucherForm::Vendor;
    else if (doc.is_claim)
        doc.form = RmaVoucherForm::ZeroValueWarranty;
    else
        doc.form = RmaVoucherForm::CustomerCredit;

    switch (doc.form) {
        case RmaVoucherForm::CustomerCredit: doc.voucher_amount = credit; break;
        case RmaVoucherForm::Vendor: doc.voucher_amount = doc.vendor_amount; break;
        case RmaVoucherForm::ZeroValueWarranty: doc.voucher_amount = 0; break;
    }

    doc.type_texts = rma_voucher_type_texts(t.ticket_type);
    // A claim the vendor settled by offsetting payables is no zero-value
    // warranty receipt on its vendor copy: its lines and total carry the
    // credit, and its words must say so, not "0 đ".
    if (doc.is_claim && doc.vendor_voucher()) doc.type_texts = rma_vendor_credit_claim_texts(t.ticket_type);
    if (doc.vendor_voucher()) {
        doc.title = "PHIẾU BẢO HÀNH / ĐỐI TRỪ CÔNG NỢ NCC (RMA)";
        doc.pdf_credit_column = "Giá trị yêu cầu NCC hoàn / đối trừ AP";
        doc.xlsx_credit_column = "Giá trị đối trừ AP NCC (VNĐ)";
        doc.pdf_credit_summary = "GIÁ TRỊ YÊU CẦU NCC HOÀN / ĐỐI TRỪ AP:";
        doc.xlsx_credit_summary = "TỔNG GIÁ TRỊ ĐỐI TRỪ CÔNG NỢ NCC (AP):";
        doc.left_signature_title = "ĐẠI DIỆN NHÀ CUNG CẤP / HÃNG";
        doc.right_signature_title = "ĐẠI DIỆN BÊN GIAO TRẢ / KHO";
    } else {
        doc.title = "PHIẾU BẢO HÀNH / ĐỔI TRẢ HÀNG HÓA (RMA)";
        doc.pdf_credit_column = "Giá trị giảm trừ (CN)";
        doc.xlsx_credit_column = "Giá trị giảm trừ (VNĐ)";
        doc.pdf_credit_summary = "GIÁ TRỊ GIẢM TRỪ (CN):";
        doc.xlsx_credit_summary = "TỔNG GIÁ TRỊ GIẢM TRỪ (CREDIT NOTE):";
        doc.left_signature_title = "KHÁCH HÀNG / NGƯỜI BÀN GIAO";
        doc.right_signature_title = "BỘ PHẬN TIẾP NHẬN BẢO HÀNH";
    }
    // Has to follow the branch above, because it replaces only the title; the columns, summaries
    // and signatures of the vendor voucher stay.
    if (doc.is_rtv) doc.title = "PHIẾU TRẢ HÀNG NHÀ CUNG CẤP (RTV)";

    std::vector<std::int64_t> refund_values;
    for (const auto& item : doc.items) {
        const std::int64_t unit = doc.zero_value() ? 0 : std::max<std::int64_t>(item.unit_refund_price, 0);
        // Quantities can be fractional, so the value is rounded to a whole amount: 2.5 at 1,001 is
        // 2,502.5 and becomes 2,503. A missing or negative quantity or price gives 0.
        const double value = std::round(static_cast<double>(unit) * item_qty(item));
        refund_values.push_back(std::isfinite(value) && value > 0 ? static_cast<std::int64_t>(value) : 0);
        doc.lines.push_back({unit, refund_values.back()});
    }
    // The refund values now serve only as weights. A voucher amount of 0 gives every row 0, and
    // rows whose refund values are all 0 share the amount equally.
    if (doc.vendor_voucher() && !doc.items.empty()) {
        const auto shares = share_by_weight(doc.voucher_amount, refund_values);
        for (std::size_t i = 0; i < doc.lines.size(); ++i) doc.lines[i] = {std::nullopt, shares[i]};
    }
    return doc;
}

Status check_rma_voucher_copy(const RmaTicket& ticket, bool as_pdf, bool vendor_copy) {
    if (vendor_copy || code_key(ticket.ticket_type) != "rtv") return {};
    return fail(as_pdf ? kRmaVoucherPdfRtvRefusal : kRmaVoucherXlsxRtvRefusal);
}

RmaVoucherSources load_rma_voucher_sources(const db::SharedDatabase& shared, const RmaTicket& ticket) {
    RmaVoucherSources sources;
    sources.settings = load_company_settings(shared).value_or(default_company_settings());
    sources.ticket = ticket;
    if (ticket.customer_id) {
        if (auto customers = db::list_customers(shared)) {
            const auto it = std::find_if(customers->begin(), customers->end(),
                                         [&](const Customer& c) { return c.id == *ticket.customer_id; });
            if (it != customers->end()) sources.customer = std::move(*it);
        }
    }
    sources.items = b2b::list_rma_ticket_items(shared, ticket.id).value_or(std::vector<RmaTicketItem>{});
    return sources;
}

Status write_rma_voucher(const db::SharedDatabase& shared, const RmaTicket& ticket, const std::filesystem::path& path,
                         bool as_pdf, bool vendor_copy) {
    ZTRY(check_rma_voucher_copy(ticket, as_pdf, vendor_copy));
    const RmaVoucherDocument doc = build_rma_voucher_document(load_rma_voucher_sources(shared, ticket), vendor_copy);
    if (as_pdf) return pdf::write_rma_voucher_pdf(doc, path);
    return excel::write_rma_voucher_xlsx(doc, path);
}

}  // namespace zarem
