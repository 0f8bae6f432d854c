/*
 * Turns the cash-book inputs into a query and runs the storage reads behind the finance view,
 * either all at once or for one tab. Every path that reads the cash book goes through
 * payment_record_filter, so the list, the glance and both loads select vouchers by the same rules.
 * Required reads leave the function on the first error, while informative ones keep a default that
 * was in place before the read. Where aging summaries are loaded, they are sorted before their
 * search rows are prepared from them.
 */
#include "ui/finance/logic/finance_loads.h"

#include "db/b2b_ops/credit_summaries.h"
#include "db/b2b_ops/finance_reads.h"
#include "db/b2b_ops/goods_receipts.h"
#include "db/b2b_ops/payable_summaries.h"
#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/vat_reports.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/company_settings_store.h"
#include "db/customers.h"
#include "db/suppliers.h"
#include "ui/finance/logic/open_documents.h"
#include "ui/voucher_form/form_utils.h"
#include "utils/text.h"

namespace zarem::ui::finance {

CashBookQuery build_cash_book_query(CashBookDirectionFilter direction, PaymentMethodFilter method,
                                    bool reset_pending, std::string_view from_text, std::string_view to_text,
                                    std::string_view search_text) {
    CashBookQuery q;
    // A filter with no code leaves direction unset instead of holding an empty string, so "no
    // filter" and "filter by this code" stay distinct.
    if (auto code = payment_direction_code(static_cast<std::uint8_t>(direction))) q.direction = std::string(*code);
    q.method = payment_method_filter_code(method);
    // A pending reset drops the texts but keeps direction and method, which were already set
    // above. The dates and the search then stay empty strings.
    if (!reset_pending) {
        q.from_date = normalize_date_filter_text(from_text);
        q.to_date = normalize_date_filter_text(to_text);
        q.search = trim_text(search_text);
    }
    return q;
}

// The single place where a query becomes a storage filter. A field added to CashBookQuery has no
// effect on any read until it is copied here.
b2b::PaymentRecordFilter payment_record_filter(const CashBookQuery& query) {
    b2b::PaymentRecordFilter f;
    f.date_from = query.from_date;
    f.date_to = query.to_date;
    f.search = query.search;
    f.direction = query.direction;
    f.method = query.method;
    return f;
}

namespace {

// What informs the e-invoice tab beside its orders and notes; each read
// that fails leaves its fallback.
void read_einvoice_extras(const db::SharedDatabase& shared, const std::string& report_from,
                          const std::string& report_to, std::set<std::int64_t>& return_adjust_dn_ids,
                          ProfitReportData& profit_report, CompanySettings& company_settings) {
    // On failure the output is not touched, so the caller must pass objects that already hold
    // their fallback. Both callers pass members of a freshly built result.
    if (auto ids = b2b::list_return_adjust_dn_ids(shared)) return_adjust_dn_ids = std::move(*ids);
    // The two amounts come from one report and are set together: either both are real or both keep
    // their 0. The input side takes the report's net figure.
    if (auto report = b2b::build_profit_vat_report(shared, report_from, report_to)) {
        profit_report.output_vat = report->output_vat;
        profit_report.input_vat = report->input_vat_net;
    }
    // This read does not depend on the report above, so one can fail while the other still
    // delivers its amount.
    if (auto invoiced = b2b::load_purchase_input_vat_in_range(shared, report_from, report_to))
        profit_report.invoiced_input_vat = *invoiced;
    // The settings differ from the other extras: the fallback is assigned explicitly, since a
    // default-built CompanySettings is not taken to equal default_company_settings().
    auto settings = load_company_settings(shared);
    company_settings = settings ? std::move(*settings) : default_company_settings();
}

}  // namespace

// Nothing partial is returned: a required read that fails drops everything gathered so far. The
// required reads are mixed with the informative ones, so the position of a line does not tell
// which kind it is; ZTRY marks the required ones.
Result<FinanceLoadResult> load_finance_data(const db::SharedDatabase& shared, const CashBookQuery& query,
                                            const std::string& report_from, const std::string& report_to) {
    FinanceLoadResult r;
    r.cash_entries = ZTRY(b2b::list_payment_records_filtered(shared, payment_record_filter(query)));
    r.customer_summaries = ZTRY(b2b::load_customer_credit_summaries_all(shared));
    for (auto& c : ZTRY(db::list_customers(shared))) {
        // The id is copied out before the customer is handed over by move, so the key does not
        // depend on the moved-from object.
        const std::int64_t id = c.id;
        r.customers_by_id.emplace(id, std::move(c));
    }
    r.supplier_summaries = ZTRY(b2b::compute_supplier_ap_summaries(shared));
    for (auto& s : ZTRY(db::list_suppliers(shared))) {
        const std::int64_t id = s.id;
        // emplace keeps the entry already present, so if an id came twice the first supplier would
        // stay.
        r.suppliers_by_id.emplace(id, std::move(s));
    }
    r.sales_orders = ZTRY(b2b::list_sales_orders_unscoped(shared));
    r.purchase_orders = ZTRY(b2b::list_purchase_orders_with_items(shared));
    // If this fails the map stays empty, and the lookup by purchase order then finds an empty
    // receipt list for each order.
    if (auto receipts = b2b::load_goods_receipts_by_po(shared)) r.goods_receipts_by_po = std::move(*receipts);
    r.delivery_notes = ZTRY(b2b::list_delivery_notes_unscoped(shared));
    // These tickets feed the return credit of sales orders; with an empty list that credit is 0.
    if (auto tickets = b2b::list_rma_tickets(shared)) r.rma_tickets = std::move(*tickets);
    read_einvoice_extras(shared, report_from, report_to, r.return_adjust_dn_ids, r.profit_report, r.company_settings);

    // Sorting must come before the search rows are prepared, because those are built from the
    // summaries in the order they have at that moment. Sorting afterwards would leave the two
    // lists in different orders.
    sort_customer_summaries(r.customer_summaries);
    sort_supplier_summaries(r.supplier_summaries);
    r.ar_search_rows = prepare_ar_search_rows(r.customer_summaries, r.customers_by_id);
    r.ap_search_rows = prepare_ap_search_rows(r.supplier_summaries);
    return r;
}

// Runs the same read as the first step of the full load, so the cash book can be refreshed after a
// filter change without reloading orders and partners.
Result<std::vector<PaymentRecord>> load_cash_book(const db::SharedDatabase& shared, const CashBookQuery& query) {
    return b2b::list_payment_records_filtered(shared, payment_record_filter(query));
}

Result<std::optional<b2b::PaymentRecordsGlance>> load_cash_book_glance(const db::SharedDatabase& shared,
                                                                       const CashBookQuery& query, std::size_t limit) {
    return b2b::glance_payment_records_filtered(shared, payment_record_filter(query), limit);
}

// Fills just the fields of the requested part and leaves the others at their defaults, so the
// receiver has to look at `part` before using a list. An empty list of another tab means "not
// read", not "no records".
Result<FinanceFirstPart> load_finance_first_part(const db::SharedDatabase& shared, FinancePart part,
                                                 const CashBookQuery& query) {
    FinanceFirstPart r;
    r.part = part;
    switch (part) {
        case FinancePart::CashBook:
            r.cash_entries = ZTRY(b2b::list_payment_records_filtered(shared, payment_record_filter(query)));
            break;
        case FinancePart::Receivables:
            // Same reads, sort and preparation as in the full load, so the tab shows rows in the
            // same order before and after that load lands. Change both places together.
            r.customer_summaries = ZTRY(b2b::load_customer_credit_summaries_all(shared));
            for (auto& c : ZTRY(db::list_customers(shared))) {
                const std::int64_t id = c.id;
                r.customers_by_id.emplace(id, std::move(c));
            }
            sort_customer_summaries(r.customer_summaries);
            r.ar_search_rows = prepare_ar_search_rows(r.customer_summaries, r.customers_by_id);
            break;
        // Asking for this part here succeeds with an empty result that carries just its `part`
        // value.
        case FinancePart::EinvoiceProfit:
            // Read by load_finance_einvoice_part, which knows the report range.
            break;
        case FinancePart::Payables:
            r.supplier_summaries = ZTRY(b2b::compute_supplier_ap_summaries(shared));
            for (auto& s : ZTRY(db::list_suppliers(shared))) {
                const std::int64_t id = s.id;
                r.suppliers_by_id.emplace(id, std::move(s));
            }
            sort_supplier_summaries(r.supplier_summaries);
            r.ap_search_rows = prepare_ap_search_rows(r.supplier_summaries);
            break;
    }
    return r;
}

// Runs without a cash-book query, as its lists are unscoped and its report depends on the range
// alone.
Result<FinanceFirstPart> load_finance_einvoice_part(const db::SharedDatabase& shared, const std::string& report_from,
                                                    const std::string& report_to) {
    FinanceFirstPart r;
    r.part = FinancePart::EinvoiceProfit;
    r.sales_orders = ZTRY(b2b::list_sales_orders_unscoped(shared));
    r.delivery_notes = ZTRY(b2b::list_delivery_notes_unscoped(shared));
    read_einvoice_extras(shared, report_from, report_to, r.return_adjust_dn_ids, r.profit_report, r.company_settings);
    return r;
}

Result<ProfitReportData> load_profit_report(const db::SharedDatabase& shared, const std::string& from,
                                            const std::string& to) {
    // Here the report is the point of the call, so its failure is returned, whereas
    // read_einvoice_extras swallows the same failure and keeps zeros.
    auto report = ZTRY(b2b::build_profit_vat_report(shared, from, to));
    ProfitReportData d;
    d.output_vat = report.output_vat;
    d.input_vat = report.input_vat_net;
    if (auto invoiced = b2b::load_purchase_input_vat_in_range(shared, from, to)) d.invoiced_input_vat = *invoiced;
    return d;
}

}  // namespace zarem::ui::finance
