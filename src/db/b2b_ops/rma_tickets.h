#pragma once
// Return and warranty (RMA) tickets for one item and quantity: a commercial
// return of sound or faulty goods, a warranty repair intake, an immediate
// warranty exchange (hot swap) and a return of faulty goods to the vendor
// (RTV). Creating one moves the quantity between sellable stock and the
// warranty hold (catalog_items.warranty_hold_qty, the quarantine of faulty
// units), writes one stock movement, counts a commercial return against its
// delivery-note line and, for an RTV, releases the open warranty claims the
// returned units answer.
//
// The second half of this header holds the building blocks that the other
// ticket operations (multi-line returns, progression, cancellation) share:
// each runs on a connection the caller holds, inside the caller's
// transaction, and never locks, begins or commits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/actor.h"
#include "db/connection.h"
#include "models/business_records.h"
#include "models/codes.h"
#include "models/result.h"

namespace zarem::b2b {

// Creating tickets is the RMA tab's "create" right: Admin, Manager and
// Purchasing (the warehouse).
inline constexpr const char* kCreateRmaNotAllowedMessage =
    "Chỉ Admin, Quản lý hoặc Mua hàng & Kho mới có quyền tạo phiếu Trả hàng / Bảo hành (RMA).";
Status require_create_rma_permission(const Actor& actor);

// The five ticket types.
inline constexpr std::string_view kRmaSalesReturnGood = "sales_return_good";
inline constexpr std::string_view kRmaSalesReturnDefective = "sales_return_defective";
inline constexpr std::string_view kRmaWarrantyRepair = "warranty_repair";
inline constexpr std::string_view kRmaHotSwap = "hot_swap";
inline constexpr std::string_view kRmaReturnToVendor = "rtv";

// One case. The acting user's id becomes the ticket's created_by_id and the
// user's e-mail goes on the stock movements.
struct NewRmaTicket {
    std::optional<std::int64_t> so_id{};        // none: the delivery note's order
    std::optional<std::int64_t> dn_id{};
    std::optional<std::int64_t> customer_id{};  // none: the note's or the order's customer
    std::optional<std::int64_t> supplier_id{};
    std::optional<std::int64_t> catalog_item_id{};  // resolved together with sku and item_name
    std::string ticket_type{};  // one of the five codes, any ASCII case, blanks around allowed
    std::string sku{};
    std::string item_name{};
    std::string serial_no{};
    std::string swap_serial_no{};  // the unit handed over in a hot swap
    std::string note{};
    double qty = 0.0;
    std::int64_t credit_note_amount = 0;  // returns and RTV only; below 0 counts 0
};

// Creates the ticket in one BEGIN IMMEDIATE transaction under the lock and
// returns it as stored. The permission, the type and the quantity are
// checked before the database is touched; every refusal writes nothing.
//
// A ticket that names both a sales order and a delivery note is refused
// unless the note belongs to that order (and to the order's customer), and
// a customer that differs from the note's or the order's is refused: either
// would put a credit note on the wrong account.
Result<RmaTicket> create_rma_ticket(const db::SharedDatabase& shared, const Actor& actor,
                                    const NewRmaTicket& request);

// ---------------------------------------------------------------------------
// Building blocks of the ticket operations

namespace rma {

// The ticket type trimmed with ASCII letters lower-cased; none when it is
// not one of the five.
std::optional<std::string> normalized_ticket_type(std::string_view text);
bool is_rma_claim_type(std::string_view type);  // defective return, repair, hot swap

// Both stamps of one operation, taken once: local "%Y-%m-%d %H:%M:%S" for
// creation times, UTC RFC 3339 for change times.
struct Stamps {
    std::string local;
    std::string utc;
};
Stamps take_stamps();

// The order, note and customer a ticket refers to.
struct Header {
    std::optional<std::int64_t> so_id;
    std::string so_code;
    std::optional<std::int64_t> dn_id;
    std::string dn_code;
    std::optional<std::int64_t> customer_id;
    std::string customer_name;
};

// The refusal of a pending or cancelled note differs between the single-item
// ticket and the multi-line return.
enum class HeaderWording : std::uint8_t { RmaTicket, SalesReturn };

// Reads the delivery note (missing, pending or cancelled ones are refused),
// then the order when its code is still unknown, then the customer's name.
// Also refuses a note of another order, a requested order or customer that
// does not exist, and a customer other than the note's or the order's.
Result<Header> resolve_header(db::Connection& conn, std::optional<std::int64_t> so_id,
                              std::optional<std::int64_t> dn_id,
                              std::optional<std::int64_t> customer_id, HeaderWording wording);

// The stock figures of one catalog item; none when the row is gone.
struct ItemStock {
    std::int64_t id = 0;
    std::string sku;
    std::string name;
    std::string unit;
    double stock = 0.0;
    double reserved = 0.0;
    double hold = 0.0;
    std::int64_t cost_price = 0;
};
Result<std::optional<ItemStock>> read_item_stock(db::Connection& conn, std::int64_t catalog_item_id);

Status update_item_stock(db::Connection& conn, std::int64_t id, double stock, const Stamps& stamps);
Status update_item_hold(db::Connection& conn, std::int64_t id, double hold, const Stamps& stamps);
Status update_item_stock_and_hold(db::Connection& conn, std::int64_t id, double stock, double hold,
                                  const Stamps& stamps);

// One movement of a ticket: the item's own SKU and name, its cost price, the
// ticket code as reference, the trimmed e-mail, the local stamp, a fresh
// event id, and synced 0 so the synchronisation pushes it.
struct MovementContext {
    std::string_view rma_code;
    std::string_view actor_email;
    const Stamps& stamps;
};
Status write_movement(db::Connection& conn, const MovementContext& ctx, const ItemStock& item,
                      MovementKind kind, double qty_delta, double stock_after,
                      std::string_view note);

// Takes `qty` out of the item's hold (never more than the hold, a negative
// hold counting as 0) and writes a return_defective movement of the released
// quantity when there is one. Returns the released quantity.
Result<double> release_from_hold(db::Connection& conn, const MovementContext& ctx,
                                 ItemStock& item, double qty, std::string_view note);

// Takes `qty` out of sellable stock with an `out` movement, unless that
// would leave less stock than is reserved for sales orders, in which case
// `refusal` is returned and nothing is written.
Status take_out_of_stock(db::Connection& conn, const MovementContext& ctx, ItemStock& item,
                         double qty, std::string_view refusal, std::string_view note);

// Adds `qty` to sellable stock with a return_good movement and hands the new
// free stock to waiting order lines.
Status put_into_stock(db::Connection& conn, const MovementContext& ctx, ItemStock& item, double qty,
                      std::string_view note);

// Adds `qty` to the item's hold with a return_defective movement; sellable
// stock is untouched.
Status put_into_hold(db::Connection& conn, const MovementContext& ctx, ItemStock& item, double qty,
                     std::string_view note);

// The delivery-note line a single-item return counts against: by the
// catalog item when one is known, else (or when no line carries that item)
// by SKU or name ignoring ASCII case, a blank one matching nothing; the
// lowest line id. None when the note has no such line.
Result<std::optional<std::int64_t>> find_returned_dn_line(db::Connection& conn, std::int64_t dn_id,
                                                          std::optional<std::int64_t> catalog_item_id,
                                                          std::string_view sku,
                                                          std::string_view item_name);

// Notes of the movements that bring a vendor's replacement into stock. The
// ticket's own movement with one of them is what says the replacement was
// taken in, whatever the stored outcome says now.
std::string vendor_replacement_note(std::string_view rma_code);
std::string vendor_replacement_rows_note(std::string_view rma_code);
Result<bool> vendor_replacement_applied(db::Connection& conn, std::string_view rma_code);

// A vendor's credit is set against the supplier's whole debt, so one larger
// than what the ticket's goods cost us (each item at its cost price; goods
// no catalog row prices are worth 0) would wipe out what is owed on other
// orders. Refuses `credit` above that cost; the goods are the ticket's lines,
// or its one item and quantity when it has none. `rma_code` names the ticket
// in the refusal; blank for one not stored yet.
Status bound_vendor_credit(db::Connection& conn, std::int64_t credit, std::string_view rma_code,
                           std::optional<std::int64_t> catalog_item_id, double qty,
                           const std::vector<RmaTicketItem>& items = {});

// The ticket with `id` as stored; the "no rows" error when there is none.
Result<RmaTicket> load_ticket(db::Connection& conn, std::int64_t id);
// Inserts the ticket's columns (everything but id, cloud_id and the vendor
// hand-over columns, which keep their defaults) and returns the new id.
Result<std::int64_t> insert_ticket(db::Connection& conn, const RmaTicket& ticket);

}  // namespace rma
}  // namespace zarem::b2b
