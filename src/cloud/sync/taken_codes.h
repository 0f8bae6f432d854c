#pragma once
// The codes held on the whole cloud, for the pushes that renumber a new
// document whose code is taken. A role reads only part of some tables, so
// the codes it can list are not all the codes there are: when the server
// refuses a creation as taken, the push asks the server which codes of the
// refused code's base (the code without its closing number) are held by
// anyone, renumbers above them and tries again, a bounded number of times.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/session.h"
#include "models/result.h"

namespace zarem::cloud {

enum class TakenCodeKind { Quote, SalesOrder, PurchaseOrder, DeliveryNote, RmaTicket, GoodsReceipt };

// Posts of one new document per run, its first code included: a code taken
// anew between the answer and the next post (another installation creating
// at the same moment) is met by the next try, and a server that keeps
// refusing cannot hold the run in a loop.
inline constexpr int kCreationAttempts = 6;

// What the server answers for a creation whose code is held: 409 from the
// unique key, 403 when the row holding it is one the caller may not see.
inline bool refused_as_taken(std::uint16_t status) { return status == 403 || status == 409; }

// "BG-20270102-003" -> "BG-20270102-", "GRN-PO-7-02" -> "GRN-PO-7-"; a code
// without a closing number is its own base. Trimmed.
std::string taken_code_base(std::string_view code);

// The held codes (trimmed, non-blank) of `code`'s base. A base shorter than
// two characters asks nothing and answers none; a backend without the
// procedure answers `code` alone.
Result<std::vector<std::string>> fetch_taken_cloud_codes(CloudSession& session, TakenCodeKind kind,
                                                         std::string_view code);

// Adds old -> new to a run's renumberings; a document renumbered again in
// the same run keeps one entry, from its code before the run to its last.
void note_renumbering(std::vector<RenumberedDocumentCode>& renumbered, std::string old_code, std::string new_code);

}  // namespace zarem::cloud
