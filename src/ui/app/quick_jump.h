#pragma once
// Quick jump (Ctrl+K) without its dialog: the command list of a role, the
// document index of the local database, the filter that picks at most 30
// rows, the selection moves and the texts of the status line.
//
// Every entry is folded for searching once, when it is made (the commands
// when the dialog opens, the documents on the background pool while the
// index is built), so a key stroke costs only the substring tests. The
// dialog itself is quick_jump_dialog.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/quote_records.h"
#include "models/records.h"
#include "models/result.h"
#include "ui/app/shell_controller.h"
#include "utils/search.h"

namespace zarem::app {

inline constexpr std::size_t kQuickJumpMaxRows = 30;
inline constexpr const char* kQuickJumpCommandKind = "Màn hình";

// A fingerprint of an entry's folded search texts, so that most entries are
// ruled out for a query word without reading their text: the bytes the
// texts hold (exact) and their adjacent byte pairs hashed into 512 bits.
// An entry lacking one byte or one pair bit of a word cannot hold the word.
struct QuickJumpSieve {
    std::array<std::uint64_t, 4> bytes{};
    std::array<std::uint64_t, 8> pairs{};
};
QuickJumpSieve quick_jump_sieve(const PreparedSearchRow& row);

struct QuickJumpEntry {
    ShellRoute target;
    std::string title;
    std::string subtitle;   // not shown when blank
    std::string keywords;   // searched, never shown
    std::string_view kind;  // "Màn hình", "BG", "SO", "PO", "DN", "RMA", "SKU", "KH", "NCC"
    // Title, subtitle, keywords and kind, folded once.
    PreparedSearchRow prepared;
    QuickJumpSieve sieve;
};

// The entry with its search row built.
QuickJumpEntry make_quick_jump_entry(ShellRoute target, std::string title, std::string subtitle,
                                     std::string keywords, std::string_view kind);

// The screens the role may open, in their fixed order (20 for Admin and
// Manager, 11 for Sales, 14 for Purchasing, 17 for the Accountant).
std::vector<QuickJumpEntry> build_quick_jump_commands(UserRole role);
void push_quick_jump_command(std::vector<QuickJumpEntry>& list, std::string title, std::string subtitle,
                             std::string keywords, ShellRoute target);
// The list one dialog shows: online without a sign-in only the cloud panel.
std::vector<QuickJumpEntry> quick_jump_commands_for_session(const cloud::CloudSession& session);

inline constexpr const char* kQuickJumpPlaceholder =
    "Tìm màn hình, mã BG / SO / PO / DN / RMA, SKU, KH, NCC... (Enter để mở)";
inline constexpr const char* kQuickJumpSignedOutPlaceholder = "Đăng nhập Zarem Cloud để mở tra cứu chứng từ...";

// The badge tone of a kind label (exact texts; anything else neutral).
BadgeTone quick_jump_kind_tone(std::string_view kind);

// "—" for a date that formats to nothing, else DD/MM/YYYY.
std::string format_date_vn_or_dash(std::string_view text);

// ---------------------------------------------------------------------------
// The document index

// The readers the index is built from (tests replace single members).
struct QuickJumpReaders {
    std::function<Result<std::vector<Quote>>(const db::SharedDatabase&, UserRole, std::string_view)> quotes;
    std::function<Result<std::vector<SalesOrder>>(const db::SharedDatabase&, UserRole, std::string_view)>
        sales_orders;
    std::function<Result<std::vector<PurchaseOrder>>(const db::SharedDatabase&)> purchase_orders;
    std::function<Result<std::vector<DeliveryNote>>(const db::SharedDatabase&, UserRole, std::string_view)>
        delivery_notes;
    std::function<Result<std::vector<RmaTicket>>(const db::SharedDatabase&, UserRole, std::string_view)>
        rma_tickets;
    std::function<Result<std::vector<Supplier>>(const db::SharedDatabase&)> suppliers;
    std::function<Result<std::vector<CatalogItem>>(const db::SharedDatabase&)> catalog_items;
    std::function<Result<std::vector<Customer>>(const db::SharedDatabase&)> customers;
};
// The storage readers of the running program.
QuickJumpReaders default_quick_jump_readers();

// The index is built in parts, one per kind, so that the dialog can search
// the kinds that are ready while the others are still being read and
// folded (on a large file the whole index takes over a second).
enum class QuickJumpPart : std::uint8_t {
    Quotes,
    SalesOrders,
    PurchaseOrders,
    DeliveryNotes,
    RmaTickets,
    Suppliers,
    CatalogItems,
    Customers,
};
// The parts of a role's index in the order the dialog lists them: purchase
// orders and suppliers only for procurement.
std::vector<QuickJumpPart> quick_jump_parts(bool procurement);
// One part's entries in its reader's order; empty when its reader fails or
// is missing.
std::vector<QuickJumpEntry> build_quick_jump_part(const db::SharedDatabase& database, QuickJumpPart part,
                                                  UserRole role, const std::string& user_key, bool procurement,
                                                  const QuickJumpReaders& readers);
// Builds one part of the index; runs on the background pool.
using QuickJumpPartLoader = std::function<std::vector<QuickJumpEntry>()>;

// One entry per quotation (but superseded ones), sales order, purchase
// order (procurement only), delivery note, RMA ticket, supplier
// (procurement only), catalog item and customer, each kind in its reader's
// order. A failing reader leaves its kind out; the index never fails.
// Runs on the background pool.
std::vector<QuickJumpEntry> build_quick_jump_index(const db::SharedDatabase& database, UserRole role,
                                                   const std::string& user_key, bool procurement,
                                                   const QuickJumpReaders& readers);

// Entries of one kind (exposed for the tests of their texts).
QuickJumpEntry quote_jump_entry(const Quote& quote);
QuickJumpEntry sales_order_jump_entry(const SalesOrder& order);
QuickJumpEntry purchase_order_jump_entry(const PurchaseOrder& order);
QuickJumpEntry delivery_note_jump_entry(const DeliveryNote& note);
QuickJumpEntry rma_ticket_jump_entry(const RmaTicket& ticket, bool procurement);
QuickJumpEntry supplier_jump_entry(const Supplier& supplier);
QuickJumpEntry catalog_item_jump_entry(const CatalogItem& item);
QuickJumpEntry customer_jump_entry(const Customer& customer);

// ---------------------------------------------------------------------------
// Filtering and selection

struct QuickJumpFilter {
    std::vector<const QuickJumpEntry*> shown;  // at most 30
    std::size_t total = 0;                     // every match
};

// Blank query: the first 30 of the commands followed by the documents.
// Otherwise every entry whose four texts hold every word of the query,
// commands first, each list in its own order; no re-ranking.
QuickJumpFilter filter_quick_jump_entries(const std::vector<QuickJumpEntry>& commands,
                                          const std::vector<QuickJumpEntry>& documents, std::string_view query);
// The same over an index in parts, the parts in their order.
QuickJumpFilter filter_quick_jump_parts(const std::vector<QuickJumpEntry>& commands,
                                        const std::vector<std::vector<QuickJumpEntry>>& document_parts,
                                        std::string_view query);

// The filter of one list, and the filters of lists in their order put
// together as the filter over all of them: the shown rows of each list after
// the last, at most 30, the totals added. The dialog keeps each part's
// filter for its query, so a part that lands is the only one searched.
QuickJumpFilter filter_quick_jump_list(const std::vector<QuickJumpEntry>& list, std::string_view query);
QuickJumpFilter combine_quick_jump_filters(const std::vector<const QuickJumpFilter*>& per_list);

// The selection shown: the smaller of `selected` and the last row; 0 when
// nothing is shown.
std::size_t quick_jump_shown_selection(std::size_t selected, std::size_t shown_count);
// A move by `step` rows among `shown_count` rows, wrapping at both ends.
std::size_t quick_jump_move(std::size_t shown_count, std::size_t current, int step);

// The state of one open dialog.
struct QuickJumpState {
    // The index's parts in their listed order; a part not yet arrived is empty.
    std::vector<std::vector<QuickJumpEntry>> parts;
    std::size_t parts_pending = 0;
    std::size_t selected = 0;
    bool loading = true;  // while any part is pending
};

// "Đang lập chỉ mục ..." while loading; "{n} kết quả phù hợp" for a query;
// "Nhập để tìm nhanh trong {n} mục" for a blank one.
std::string quick_jump_status_text(bool loading, std::string_view query, std::size_t total);

}  // namespace zarem::app
