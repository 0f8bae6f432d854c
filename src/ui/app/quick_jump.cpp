// Widget-free: the benchmark compiles this file on its own against the core
// library.
#include "ui/app/quick_jump.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>

#include "db/b2b_ops/purchase_orders.h"
#include "db/b2b_ops/sales_orders.h"
#include "db/b2b_ops/vendor_returns.h"
#include "db/catalog.h"
#include "db/customers.h"
#include "db/quotes.h"
#include "db/suppliers.h"
#include "models/permissions.h"
#include "utils/numbers.h"
#include "utils/text.h"
#include "utils/vn_currency.h"
#include "utils/counts.h"

namespace zarem::app {

using RK = ShellRoute::Kind;

namespace {

// The upper bits of the number pick the 64-bit word and the low six the bit in it: bit 200 is bit
// 8 of word 3. There is no range check, so the array must cover the caller's largest number: 255
// for bytes, 511 for pairs.
void set_bit(std::uint64_t* words, unsigned bit) { words[bit >> 6] |= std::uint64_t{1} << (bit & 63); }

// The product wraps at 32 bits and the shift keeps its top nine, so the result lies in 0 to 511:
// the pair "ab" (0x6162) gives bit 300. Different pairs can share a bit; that only lets an extra
// row through to the text search, it does not lose a match.
unsigned pair_bit(unsigned char a, unsigned char b) {
    // Multiplicative hash of the pair into 9 bits.
    return static_cast<unsigned>(((static_cast<std::uint32_t>(a) << 8 | b) * 2654435761u) >> 23);
}

// Adds the text's adjacent byte pairs to the sieve and, when `bytes` is set, its single bytes. It
// works on raw bytes, so a letter of several UTF-8 bytes adds several. "ab c" gives the one pair
// "ab". Rows and query words both go through here, which keeps their bits comparable.
void add_text(QuickJumpSieve& sieve, std::string_view text, bool bytes) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (bytes) set_bit(sieve.bytes.data(), c);
        // A query word holds no blank, so pairs across a blank are never asked for.
        if (i + 1 < text.size() && c != ' ' && text[i + 1] != ' ')
            set_bit(sieve.pairs.data(), pair_bit(c, static_cast<unsigned char>(text[i + 1])));
    }
}

// A subset test: each bit set in `need` must be set in `have`, while extra bits in `have` do not
// matter. An empty `need` is held by anything.
template <std::size_t N>
bool holds_all(const std::array<std::uint64_t, N>& have, const std::array<std::uint64_t, N>& need) {
    for (std::size_t i = 0; i < N; ++i)
        if ((have[i] & need[i]) != need[i]) return false;
    return true;
}

// The argument order matters: the row's sieve comes first, the query word's second. A word of one
// byte has no pairs, so its byte set alone decides.
bool sieve_holds(const QuickJumpSieve& have, const QuickJumpSieve& need) {
    return holds_all(have.bytes, need.bytes) && holds_all(have.pairs, need.pairs);
}

}  // namespace

// A word found in either text is a contiguous piece of it, so its pairs must be among those
// collected here. Leaving out the pairs of the compact form would make the sieve reject rows that
// the compact search in filter_lists would find.
QuickJumpSieve quick_jump_sieve(const PreparedSearchRow& row) {
    QuickJumpSieve sieve;
    add_text(sieve, row.joined, true);
    // The letters-and-digits form only joins letters that punctuation kept
    // apart: its bytes are already counted, its new pairs are not.
    add_text(sieve, row.compact_joined, false);
    return sieve;
}

QuickJumpEntry make_quick_jump_entry(ShellRoute target, std::string title, std::string subtitle,
                                     std::string keywords, std::string_view kind) {
    QuickJumpEntry e;
    e.target = std::move(target);
    e.title = std::move(title);
    e.subtitle = std::move(subtitle);
    e.keywords = std::move(keywords);
    e.kind = kind;
    // Prepared from the entry's own fields, since the parameters have been moved from by now. The
    // kind is among the searched texts, so it can be typed as a word too. Changing a text field
    // later leaves both `prepared` and the sieve stale.
    e.prepared = prepare_search_row({std::string_view(e.title), std::string_view(e.subtitle),
                                     std::string_view(e.keywords), e.kind});
    e.sieve = quick_jump_sieve(e.prepared);
    return e;
}

// Commands are ordinary entries with a fixed kind, so they go through the same preparation and
// filter as documents.
void push_quick_jump_command(std::vector<QuickJumpEntry>& list, std::string title, std::string subtitle,
                             std::string keywords, ShellRoute target) {
    list.push_back(make_quick_jump_entry(std::move(target), std::move(title), std::move(subtitle),
                                         std::move(keywords), kQuickJumpCommandKind));
}

// Lists the screens the role may open. The order here is the order on screen, because the filter
// keeps list order and does not rank. A new command belongs where it should appear.
std::vector<QuickJumpEntry> build_quick_jump_commands(UserRole role) {
    const ShellPermissions p = shell_permissions_for_role(role);
    std::vector<QuickJumpEntry> out;
    // The most a role can get: twenty calls below plus one of the two company profile variants.
    out.reserve(21);
    auto add = [&](bool when, const char* title, const char* subtitle, const char* keywords, RK kind) {
        if (when) push_quick_jump_command(out, title, subtitle, keywords, ShellRoute::of(kind));
    };
    add(true, "Tổng quan", "Bảng điều khiển KPI & việc cần xử lý", "dashboard tong quan kpi", RK::Dashboard);
    add(p.can_view_sales, "Danh sách Báo giá", "Kinh doanh · Quản lý báo giá & duyệt giá",
        "bao gia quote bg kinh doanh", RK::QuoteList);
    // An action needs the right to its section as well as the right to the action itself; the
    // section right alone gives just the list above.
    add(p.can_view_sales && p.can_quick_new_quote, "Tạo báo giá mới",
        "Kinh doanh · Mở trình soạn thảo báo giá (Ctrl+N)", "tao bao gia moi new quote ctrl n",
        RK::NewQuoteForCustomer);
    add(p.can_view_sales, "Đơn hàng bán (SO)", "Kinh doanh · Chốt đơn, giữ kho & tiến độ giao hàng",
        "don hang ban sales order so", RK::SalesOrders);
    add(p.can_view_sales && p.can_request_sourcing, "Hỏi giá sản phẩm",
        "Kinh doanh · Gửi & theo dõi yêu cầu tìm nguồn", "hoi gia sourcing tim nguon", RK::PriceRequest);
    // The sourcing inbox hangs on procurement rights, whereas the price request above hangs on
    // sales rights, so a role can get one without the other.
    add(p.can_view_procurement && p.can_process_sourcing, "Xử lý Hỏi giá",
        "Mua hàng · Hộp thư hỏi giá nội bộ từ Kinh doanh", "xu ly hoi gia sourcing inbox mua hang",
        RK::SourcingInbox);
    add(p.can_view_procurement && p.can_view_backorders, "Hàng thiếu cần mua (Backorders)",
        "Mua hàng · Gom nhu cầu thiếu tồn & tách PO nháp", "hang thieu backorder can mua po", RK::Backorders);
    add(p.can_view_procurement, "Đơn mua hàng (PO)", "Mua hàng · Lập đơn mua NCC & nhận kho GRN",
        "don mua hang purchase order po grn", RK::PurchaseOrder);
    add(p.can_view_procurement, "Nhà cung cấp (NCC)", "Mua hàng · Danh bạ NCC, thuế GTGT & tài khoản AP",
        "nha cung cap supplier ncc", RK::Supplier);
    add(p.can_view_inventory, "Tồn kho vật tư", "Kho vận · Tồn khả dụng, giữ chỗ, kệ/vị trí & kiểm kê",
        "ton kho stock inventory kiem ke", RK::Stock);
    add(p.can_view_inventory && p.can_view_stock_ledger, "Sổ cái Xuất – Nhập – Tồn",
        "Kho vận · Lịch sử biến động & thẻ kho chi tiết", "so cai xuat nhap ton ledger the kho",
        RK::StockLedger);
    add(p.can_view_inventory, "Phiếu xuất & Bàn giao (DN)", "Kho vận · Xuất giao thực tế & xác nhận yêu cầu xuất",
        "phieu xuat ban giao delivery note dn", RK::DeliveryNote);
    add(p.can_view_inventory, "Bảo hành & Đổi trả (RMA)", "Kho vận · Trả hàng thương mại & bảo hành gửi hãng",
        "bao hanh doi tra rma rtv", RK::RmaTicket);
    add(p.can_view_finance, "Sổ quỹ Thu – Chi", "Tài chính · Ghi nhận thu KH, chi NCC, chi phí & phân bổ UNC",
        "so quy thu chi cashbook payment unc", RK::CashBook);
    add(p.can_view_finance, "Công nợ Phải thu (AR)", "Tài chính · Tuổi nợ khách hàng trên cơ sở thực giao",
        "cong no phai thu ar aging khach hang", RK::Receivables);
    add(p.can_view_finance, "Công nợ Phải trả (AP)", "Tài chính · Công nợ NCC theo thực nhập GRN",
        "cong no phai tra ap aging ncc", RK::Payables);
    add(p.can_view_finance, "Bảng kê HĐĐT & Lãi gộp", "Tài chính · Xuất Excel HĐĐT, khóa số hóa đơn & lãi thực",
        "hoa don dien tu hddt einvoice lai gop vat", RK::EInvoices);
    add(p.can_view_catalog, "Vật tư & Hàng hóa", "Danh mục · Quản lý SKU, giá bán, giá sàn & nhập/xuất Excel",
        "vat tu hang hoa catalog sku", RK::Catalog);
    add(p.can_view_customers, "Khách hàng", "Danh mục · Hồ sơ khách hàng, liên hệ & đối chiếu AR",
        "khach hang customer", RK::Customers);
    // Offered to each role, like the dashboard. It must stay in the list, since it is the one
    // command quick_jump_commands_for_session keeps for a session that is online but not signed
    // in.
    add(true, "Zarem Cloud & Tài khoản", "Đồng bộ trực tuyến Supabase, chế độ Online/Offline & phân quyền",
        "zarem cloud tai khoan dang nhap dong bo phan quyen", RK::CloudPanel);
    // Both variants lead to the same route. A role that can manage settings gets the full entry
    // even if it is an accountant; an accountant without that right gets the one titled as
    // read-only, and other roles get neither.
    if (p.can_manage_settings)
        add(true, "Cài đặt hệ thống", "Hồ sơ công ty, chính sách công nợ/biên lợi nhuận, mẫu in & DB",
            "cai dat settings cong ty ngan hang vietqr", RK::CompanyProfile);
    else if (role == UserRole::Accountant)
        add(true, "Hồ sơ Pháp lý & Ngân hàng công ty (Chỉ đọc)",
            "Tra cứu MST, địa chỉ & tài khoản VietQR thụ hưởng của công ty",
            "ho so phap ly mst ngan hang cong ty vietqr settings", RK::CompanyProfile);
    return out;
}

// The commands follow the session's effective role. Online without a sign-in, they shrink to the
// cloud panel entry; in the other cases the list stays as built.
std::vector<QuickJumpEntry> quick_jump_commands_for_session(const cloud::CloudSession& session) {
    auto commands = build_quick_jump_commands(cloud::effective_cloud_role(session));
    if (cloud::is_cloud_online_mode(session) && !cloud::has_cloud_sign_in(session))
        std::erase_if(commands, [](const QuickJumpEntry& e) { return e.target.kind != RK::CloudPanel; });
    return commands;
}

// The codes are compared exactly, including case, and match the kinds given by the entry makers
// below. A new kind falls to Neutral until it is added here.
BadgeTone quick_jump_kind_tone(std::string_view kind) {
    if (kind == "BG" || kind == "SKU") return BadgeTone::Info;
    if (kind == "SO" || kind == "KH") return BadgeTone::Success;
    if (kind == "DN") return BadgeTone::Warning;
    if (kind == "RMA") return BadgeTone::Danger;
    if (kind == "PO" || kind == "NCC") return BadgeTone::Accent;
    return BadgeTone::Neutral;
}

// A date that formats to nothing becomes a dash, so the subtitles built from it have no empty last
// part.
std::string format_date_vn_or_dash(std::string_view text) {
    std::string formatted = format_date_dmy(text);
    return formatted.empty() ? std::string("—") : formatted;
}

// ---------------------------------------------------------------------------
// Index entries

QuickJumpEntry quote_jump_entry(const Quote& q) {
    const std::string customer = is_blank(q.customer_name) ? std::string("Khách lẻ") : q.customer_name;
    const std::string date = format_date_vn_or_dash(q.issue_date);
    // The version is part of the title: code "BG7" with version 2 reads "BG7.2".
    std::string title = fmt::format("{}.{}", q.quote_code, q.version);
    std::string subtitle = fmt::format("{} · {} · {}", customer, quote_status_label(q.status), date);
    // Holds the date both as stored and as displayed, so either spelling finds the quote. It reads
    // the title, so it has to be built before the title is moved into the entry.
    std::string keywords = fmt::format("{} {} {} {}", title, customer, q.issue_date, date);
    // The route carries the quote's id with an empty search text, unlike the order and note
    // entries below, which pass a code.
    return make_quick_jump_entry(ShellRoute::of(RK::OpenQuote, {}, q.id), std::move(title), std::move(subtitle),
                                 std::move(keywords), "BG");
}

// The quote code and the customer's order number are searchable here although the row does not
// show them.
QuickJumpEntry sales_order_jump_entry(const SalesOrder& o) {
    const std::string date = format_date_vn_or_dash(o.created_at);
    // The list opens searched by the code; the detail dialog is not opened.
    return make_quick_jump_entry(ShellRoute::of(RK::SalesOrders, o.so_code), o.so_code,
                                 fmt::format("{} · {}", o.customer_name, date),
                                 fmt::format("{} {} {} {} {}", o.so_code, o.customer_name, o.quote_code,
                                             o.customer_po_no, date),
                                 "SO");
}

// The vendor invoice number is matched but not displayed. The route carries both the code and the
// id.
QuickJumpEntry purchase_order_jump_entry(const PurchaseOrder& o) {
    const std::string date = format_date_vn_or_dash(o.order_date);
    return make_quick_jump_entry(ShellRoute::of(RK::PurchaseOrder, o.po_code, o.id), o.po_code,
                                 fmt::format("{} · {}", o.supplier_name, date),
                                 fmt::format("{} {} {} {}", o.po_code, o.supplier_name, o.vendor_invoice_no, date),
                                 "PO");
}

// The sales order code is displayed and searched, so typing it brings up the delivery notes made
// for that order as well as the order itself.
QuickJumpEntry delivery_note_jump_entry(const DeliveryNote& n) {
    const std::string date = format_date_vn_or_dash(n.delivery_date);
    return make_quick_jump_entry(ShellRoute::of(RK::DeliveryNote, n.dn_code, n.id), n.dn_code,
                                 fmt::format("{} · {} · {}", n.so_code, n.customer_name, date),
                                 fmt::format("{} {} {} {} {}", n.dn_code, n.so_code, n.customer_name,
                                             n.einvoice_no, date),
                                 "DN");
}

// The partner shown is the customer, then the supplier if `procurement` is set, then a generic
// label. The same value goes into the keywords, so without procurement rights the supplier's name
// can be neither seen nor searched through the partner.
QuickJumpEntry rma_ticket_jump_entry(const RmaTicket& t, bool procurement) {
    std::string partner = trim_text(t.customer_name);
    // A Sales user never sees the supplier side of a ticket.
    if (partner.empty() && procurement) partner = trim_text(t.supplier_name);
    if (partner.empty()) partner = "Đối tác RMA";
    const std::string sku = trim_text(t.sku);
    // With SKU "X1" and name "Pump" the item reads "X1 — Pump"; without a SKU it is the name
    // alone.
    const std::string item = sku.empty() ? trim_text(t.item_name) : fmt::format("{} — {}", sku, trim_text(t.item_name));
    const std::string date = format_date_vn_or_dash(t.created_at);
    // A ticket with neither SKU nor item name leaves the middle part out, which avoids two
    // separators in a row.
    std::string subtitle = item.empty() ? fmt::format("{} · {}", partner, date)
                                        : fmt::format("{} · {} · {}", partner, item, date);
    return make_quick_jump_entry(ShellRoute::of(RK::RmaTicket, t.rma_code, t.id), t.rma_code, std::move(subtitle),
                                 fmt::format("{} {} {} {} {} {} {}", t.rma_code, partner, t.so_code, t.dn_code,
                                             t.sku, t.item_name, date),
                                 "RMA");
}

// The company name is the title when there is one, else the short name. The subtitle adds one
// detail, the first that is not blank: tax code, then phone, then brands note. The keywords hold
// all three, so a detail left out of the subtitle can still be searched.
QuickJumpEntry supplier_jump_entry(const Supplier& s) {
    std::string title = is_blank(s.company_name) ? s.name : s.company_name;
    std::string subtitle;
    if (!is_blank(s.tax_code))
        subtitle = fmt::format("{} · MST {}", s.name, trim_text(s.tax_code));
    else if (!is_blank(s.phone))
        subtitle = fmt::format("{} · {}", s.name, trim_text(s.phone));
    else if (!is_blank(s.brands_note))
        subtitle = fmt::format("{} · {}", s.name, trim_text(s.brands_note));
    else
        subtitle = s.name;
    // The preference is the reverse of the title's: the short name first, the title if that is
    // blank. It is copied here because the title is moved away in the call below.
    const std::string search = is_blank(s.name) ? title : s.name;
    return make_quick_jump_entry(ShellRoute::of(RK::Supplier, search, s.id), std::move(title), std::move(subtitle),
                                 fmt::format("{} {} {} {} {}", s.name, s.company_name, s.tax_code, s.phone,
                                             s.brands_note),
                                 "NCC");
}

// Stock and price are written into the subtitle as text when the entry is made, so they show the
// state at indexing time until the index is built again.
QuickJumpEntry catalog_item_jump_entry(const CatalogItem& item) {
    const std::string sku = trim_text(item.sku);
    // Reserved stock can exceed what is on hand: 10 in stock with 12 reserved gives -2, shown as 0
    // available.
    const double free = item.stock_qty - item.reserved_qty;
    const double available = free > 0 ? free : 0.0;  // NaN compares false: 0
    std::vector<std::string> parts;
    if (!is_blank(item.category)) parts.push_back(trim_text(item.category));
    if (!is_blank(item.bin_location)) {
        // A location written as "Kệ H-19" already names the shelf.
        const std::string bin = trim_text(item.bin_location);
        // The test runs on the folded text, so accents do not matter, and it asks for "ke" as a
        // word of its own. "H-19" becomes "Kệ H-19", "Kệ H-19" stays as it is, and a bin named
        // "Kem 3" still gets the prefix.
        const std::string folded = fold_search_text(bin);
        const bool named = folded == "ke" || folded.starts_with("ke ") || folded.starts_with("ke-") ||
                           folded.starts_with("ke:");
        parts.push_back(named ? bin : fmt::format("Kệ {}", bin));
    }
    // Price and availability are added unconditionally, so the joined subtitle is not empty even
    // for an item without category or location.
    parts.push_back(fmt::format("Giá bán {} đ", format_thousands_dot(item.sell_price)));
    const std::string unit = trim_text(item.unit);
    parts.push_back(unit.empty() ? fmt::format("Khả dụng {}", format_quantity(available))
                                 : fmt::format("Khả dụng {} {}", format_quantity(available), unit));
    std::string subtitle = fmt::format("{}", fmt::join(parts, " · "));
    std::string title = sku.empty() ? item.name : fmt::format("{} — {}", sku, item.name);
    // The catalog is searched by SKU, or by name for an item without one; no id is passed.
    return make_quick_jump_entry(ShellRoute::of(RK::Catalog, sku.empty() ? item.name : sku), std::move(title),
                                 std::move(subtitle),
                                 fmt::format("{} {} {} {}", sku, item.name, item.category, item.bin_location),
                                 "SKU");
}

QuickJumpEntry customer_jump_entry(const Customer& c) {
    // The title also serves as the search text of the route, so a customer with a company name is
    // looked up by that name, not by the personal one.
    std::string title = is_blank(c.company_name) ? c.name : c.company_name;
    std::string subtitle = !is_blank(c.tax_code) ? fmt::format("{} · MST {}", c.name, trim_text(c.tax_code))
                                                 : fmt::format("{} · {}", c.name, c.phone);
    // The list opens searched by the customer's name; no dialog opens.
    ShellRoute route = ShellRoute::of(RK::Customers, title);
    // The route is made in a statement of its own because it reads the title, and this call moves
    // the title away. Arguments are evaluated in no fixed order, so building it inline could read
    // an emptied string.
    return make_quick_jump_entry(std::move(route), std::move(title), std::move(subtitle),
                                 fmt::format("{} {} {} {}", c.name, c.company_name, c.tax_code, c.phone), "KH");
}

// ---------------------------------------------------------------------------
// The index

QuickJumpReaders default_quick_jump_readers() {
    QuickJumpReaders r;
    // The readers for quotes, sales orders, delivery notes and RMA tickets take the role and user
    // key to narrow the rows. Those for purchase orders, suppliers, items and customers take
    // neither; build_quick_jump_part holds purchase orders and suppliers back by its `procurement`
    // flag instead.
    r.quotes = [](const db::SharedDatabase& d, UserRole role, std::string_view key) {
        return db::list_quote_summaries(d, role, key);
    };
    r.sales_orders = [](const db::SharedDatabase& d, UserRole role,
                        std::string_view key) -> Result<std::vector<SalesOrder>> {
        // The list rows: the orders without their lines, which the index never shows.
        auto rows = ZTRY(b2b::list_sales_order_rows_scoped(d, role, key));
        std::vector<SalesOrder> out;
        out.reserve(rows.size());
        // Moves the order out of each row; `r` here is the row, not the readers being filled.
        for (auto& r : rows) out.push_back(std::move(r.order));
        return out;
    };
    r.purchase_orders = [](const db::SharedDatabase& d) { return b2b::list_purchase_orders(d); };
    r.delivery_notes = [](const db::SharedDatabase& d, UserRole role,
                          std::string_view key) -> Result<std::vector<DeliveryNote>> {
        // The notes without their lines, which the index never shows.
        return b2b::list_delivery_note_headers_scoped(d, role, key);
    };
    r.rma_tickets = [](const db::SharedDatabase& d, UserRole role, std::string_view key) {
        return b2b::list_customer_rma_tickets_scoped(d, role, key);
    };
    r.suppliers = [](const db::SharedDatabase& d) { return db::list_suppliers(d); };
    r.catalog_items = [](const db::SharedDatabase& d) { return db::list_catalog_items(d); };
    r.customers = [](const db::SharedDatabase& d) { return db::list_customers(d); };
    return r;
}

// Gives six parts, or eight with procurement. The order decides more than looks: the filter fills
// its limited rows from the front, so matches in earlier parts push later ones out of view.
std::vector<QuickJumpPart> quick_jump_parts(bool procurement) {
    std::vector<QuickJumpPart> out{QuickJumpPart::Quotes, QuickJumpPart::SalesOrders};
    if (procurement) out.push_back(QuickJumpPart::PurchaseOrders);
    out.push_back(QuickJumpPart::DeliveryNotes);
    out.push_back(QuickJumpPart::RmaTickets);
    if (procurement) out.push_back(QuickJumpPart::Suppliers);
    out.push_back(QuickJumpPart::CatalogItems);
    out.push_back(QuickJumpPart::Customers);
    return out;
}

// Builds the entries of one kind, independently of the other parts, so parts can be built and
// shown separately. A part that is not allowed, has no reader or fails to load comes back as an
// empty list.
std::vector<QuickJumpEntry> build_quick_jump_part(const db::SharedDatabase& database, QuickJumpPart part,
                                                  UserRole role, const std::string& user_key, bool procurement,
                                                  const QuickJumpReaders& readers) {
    std::vector<QuickJumpEntry> out;
    // A reader that fails (or is missing) leaves its kind out; the others still count.
    auto take = [&out](auto&& rows, auto&& make) {
        if (!rows) return;
        // An upper bound: the quotes branch can skip rows.
        out.reserve(rows->size());
        for (const auto& row : *rows) make(row);
    };
    switch (part) {
        case QuickJumpPart::Quotes:
            if (readers.quotes)
                take(readers.quotes(database, role, user_key), [&](const Quote& q) {
                    // Superseded quotes are left out, so an older version does not appear beside
                    // the one that replaced it.
                    if (q.status != QuoteStatus::Superseded) out.push_back(quote_jump_entry(q));
                });
            break;
        case QuickJumpPart::SalesOrders:
            if (readers.sales_orders)
                take(readers.sales_orders(database, role, user_key),
                     [&](const SalesOrder& o) { out.push_back(sales_order_jump_entry(o)); });
            break;
        case QuickJumpPart::PurchaseOrders:
            // Checked here as well as in quick_jump_parts, so asking for this part directly
            // without procurement rights yields nothing and does not run the reader.
            if (procurement && readers.purchase_orders)
                take(readers.purchase_orders(database),
                     [&](const PurchaseOrder& o) { out.push_back(purchase_order_jump_entry(o)); });
            break;
        case QuickJumpPart::DeliveryNotes:
            if (readers.delivery_notes)
                take(readers.delivery_notes(database, role, user_key),
                     [&](const DeliveryNote& n) { out.push_back(delivery_note_jump_entry(n)); });
            break;
        // The flag does not hide tickets; it is passed on so that rma_ticket_jump_entry can decide
        // whether to name the supplier.
        case QuickJumpPart::RmaTickets:
            if (readers.rma_tickets)
                take(readers.rma_tickets(database, role, user_key),
                     [&](const RmaTicket& t) { out.push_back(rma_ticket_jump_entry(t, procurement)); });
            break;
        case QuickJumpPart::Suppliers:
            if (procurement && readers.suppliers)
                take(readers.suppliers(database), [&](const Supplier& s) { out.push_back(supplier_jump_entry(s)); });
            break;
        case QuickJumpPart::CatalogItems:
            if (readers.catalog_items)
                take(readers.catalog_items(database),
                     [&](const CatalogItem& i) { out.push_back(catalog_item_jump_entry(i)); });
            break;
        case QuickJumpPart::Customers:
            if (readers.customers)
                take(readers.customers(database), [&](const Customer& c) { out.push_back(customer_jump_entry(c)); });
            break;
    }
    return out;
}

// Puts the parts into one list, in the order of quick_jump_parts, for callers that do not keep
// them separate.
std::vector<QuickJumpEntry> build_quick_jump_index(const db::SharedDatabase& database, UserRole role,
                                                   const std::string& user_key, bool procurement,
                                                   const QuickJumpReaders& readers) {
    std::vector<QuickJumpEntry> out;
    for (const QuickJumpPart part : quick_jump_parts(procurement)) {
        auto entries = build_quick_jump_part(database, part, role, user_key, procurement, readers);
        // As long as nothing has been collected, the part's list is taken over whole instead of
        // being moved entry by entry. This also covers leading parts that came back empty.
        if (out.empty()) {
            out = std::move(entries);
            continue;
        }
        out.reserve(out.size() + entries.size());
        std::move(entries.begin(), entries.end(), std::back_inserter(out));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Filtering and selection

namespace {

// Keeps the entries in which each word of the query is found, in list order. The result points
// into the given lists, so they must outlive it and must not be changed or reallocated while it is
// in use.
QuickJumpFilter filter_lists(const std::vector<const std::vector<QuickJumpEntry>*>& lists, std::string_view query) {
    QuickJumpFilter out;
    const std::string trimmed = trim_text(query);
    if (trimmed.empty()) {
        // Summed in a loop of its own because the loop below returns as soon as the rows are full,
        // and the total must still count the entries not shown.
        for (const auto* list : lists) out.total += list->size();
        for (const auto* list : lists)
            for (const auto& e : *list) {
                if (out.shown.size() >= kQuickJumpMaxRows) return out;
                out.shown.push_back(&e);
            }
        return out;
    }
    const PreparedSearchQuery prepared = prepare_search_query(trimmed);
    // Each word's fingerprint, and its letters-and-digits form's for the second chance.
    struct WordSieve {
        QuickJumpSieve word;
        std::optional<QuickJumpSieve> compact;
    };
    std::vector<WordSieve> sieves;
    sieves.reserve(prepared.words.size());
    // words and compact_words run in parallel, so one index serves both. An empty compact form
    // means the word has no second chance.
    for (std::size_t i = 0; i < prepared.words.size(); ++i) {
        WordSieve w;
        add_text(w.word, prepared.words[i], true);
        if (!prepared.compact_words[i].empty()) {
            w.compact.emplace();
            add_text(*w.compact, prepared.compact_words[i], true);
        }
        sieves.push_back(w);
    }
    const auto matches = [&](const QuickJumpEntry& e) {
        // All words are tested against the sieve before any text is searched: a few bit operations
        // reject most unsuitable rows without touching their strings. A word may pass by its own
        // form or by its compact one.
        for (const WordSieve& w : sieves)
            if (!sieve_holds(e.sieve, w.word) && !(w.compact && sieve_holds(e.sieve, *w.compact))) return false;
        // The sieve never rules out a match; the texts decide what passed it
        // (a word of one byte is decided by the sieve's exact byte set).
        const std::string_view joined = e.prepared.joined;
        const std::string_view compact = e.prepared.compact_joined;
        for (std::size_t i = 0; i < prepared.words.size(); ++i) {
            const std::string& word = prepared.words[i];
            if (word.size() == 1) continue;
            // The word as typed is tried first, then its compact form against the row's compact
            // text. "a-1" is not in "a.1", but "a1" is found once punctuation is dropped from
            // both. One word found in neither form rejects the row.
            if (joined.find(word) != std::string_view::npos) continue;
            const std::string& compact_word = prepared.compact_words[i];
            if (compact_word.empty() || compact.find(compact_word) == std::string_view::npos) return false;
        }
        return true;
    };
    out.shown.reserve(kQuickJumpMaxRows);
    for (const auto* list : lists)
        for (const auto& e : *list) {
            if (!matches(e)) continue;
            // The rows stop at the limit but the count goes on, so the status text can give the
            // real number of matches.
            if (out.shown.size() < kQuickJumpMaxRows) out.shown.push_back(&e);
            ++out.total;
        }
    return out;
}

}  // namespace

// Commands come before documents, so they take the limited rows first.
QuickJumpFilter filter_quick_jump_entries(const std::vector<QuickJumpEntry>& commands,
                                          const std::vector<QuickJumpEntry>& documents, std::string_view query) {
    return filter_lists({&commands, &documents}, query);
}

QuickJumpFilter filter_quick_jump_list(const std::vector<QuickJumpEntry>& list, std::string_view query) {
    return filter_lists({&list}, query);
}

// Gives what filter_lists would give over the same lists in the same order, provided each filter
// used the same query. That works because each one already holds its first rows up to the limit.
QuickJumpFilter combine_quick_jump_filters(const std::vector<const QuickJumpFilter*>& per_list) {
    QuickJumpFilter out;
    out.shown.reserve(kQuickJumpMaxRows);
    for (const QuickJumpFilter* f : per_list) {
        out.total += f->total;
        for (const QuickJumpEntry* e : f->shown) {
            // Leaves the inner loop only; later filters still add to the total. If the first
            // filter shows one row less than the limit and the second shows 5, one of those 5 is
            // taken and the total counts them all.
            if (out.shown.size() >= kQuickJumpMaxRows) break;
            out.shown.push_back(e);
        }
    }
    return out;
}

QuickJumpFilter filter_quick_jump_parts(const std::vector<QuickJumpEntry>& commands,
                                        const std::vector<std::vector<QuickJumpEntry>>& document_parts,
                                        std::string_view query) {
    std::vector<const std::vector<QuickJumpEntry>*> lists;
    lists.reserve(document_parts.size() + 1);
    lists.push_back(&commands);
    // Bound by reference on purpose: the address must be that of the caller's list, as the
    // returned rows point into it.
    for (const auto& part : document_parts) lists.push_back(&part);
    return filter_lists(lists, query);
}

// Keeps the selection on a visible row after the list shrinks: selection 7 with 3 rows gives 2.
// With no rows the 0 is not a valid index, so the caller must check the count before using it.
std::size_t quick_jump_shown_selection(std::size_t selected, std::size_t shown_count) {
    if (shown_count == 0) return 0;
    return std::min(selected, shown_count - 1);
}

// Moves the selection by `step` rows and wraps at both ends. With 5 rows, a step of 1 from row 4
// gives 0 and a step of -1 from row 0 gives 4. A selection beyond the end is first pulled back to
// the last row.
std::size_t quick_jump_move(std::size_t n, std::size_t current, int step) {
    if (n == 0) return 0;
    const std::size_t m = std::min(current, n - 1);
    if (step >= 0) return (m + static_cast<std::size_t>(step)) % n;
    // Widened before the sign change because the smallest int has no positive counterpart. The
    // remainder keeps `back` below n, so the unsigned subtraction below cannot wrap: with 5 rows,
    // -7 from row 0 gives back 2 and lands on row 3.
    const std::size_t back = static_cast<std::size_t>(-static_cast<long long>(step)) % n;
    return (n + m - back) % n;
}

// Loading takes precedence over the query and hides the count, which is not final yet. For a blank
// query `total` is the number of entries to search, otherwise the number of matches, as
// filter_lists counts them.
std::string quick_jump_status_text(bool loading, std::string_view query, std::size_t total) {
    if (loading) return "Đang lập chỉ mục chứng từ BG / SO / PO / DN / RMA / SKU / KH / NCC...";
    if (is_blank(query)) return fmt::format("Nhập để tìm nhanh trong {} mục", format_count(total));
    return fmt::format("{} kết quả phù hợp", format_count(total));
}

}  // namespace zarem::app
