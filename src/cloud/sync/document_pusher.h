#pragma once
// The push of a coded document with lines (sales order, purchase order,
// delivery note, RMA ticket, goods receipt): the steps every such push
// takes, over a small description of the one document. Each local document
// is tied to the cloud row of its code. A document the cloud lacks is
// created by posting its header, its lines follow, and only then is its
// cloud id stored locally, so a document whose lines failed to go up is
// found again by its code and its lines follow on the next run. A code
// another installation holds (in the list read, or one the server refuses
// and says, or the description finds, is held) gives the local document a
// new code, a bounded number of times. A document the cloud holds gets the
// header patch of the signed-in role when the local copy is newer, and its
// lines patched by key, unless the cloud takes no change of it.
//
// A description `D` names:
//   types     Local (the local document with its lines), Row (the cloud row:
//             `id`, `updated_at`) and Out (the step's result);
//   texts     kTable ("sales_orders"), kCreateFailure and kUpdateFailure
//             (formats of the code), kWaitsWithoutNewCode (a refused creation
//             with no new code leaves the document unsent instead of failing),
//             kLinksBeforeLines (lines that carry their own sync marks: the
//             document is linked first and its unsent lines follow, on every
//             run that finds it on the cloud);
//   reads     runs() (whether the role takes the step), read_cloud() (the
//             cloud list, one call), read_local(), start(locals);
//   fields    code_of, cloud_id_of, local_id_of, updated_at_of, has_lines,
//             set_code(local, code, updated_at) (HeaderWithLines gives them
//             for a header-and-lines bundle), row_code_of;
//   rules     creates(local) (the role sends this document when the cloud
//             lacks it), writes_lines() (the role posts and patches lines),
//             same(local, row) (the cloud row of the code is this document,
//             left by an interrupted creation), renumber(local, codes);
//   requests  send_new(local, code), post_lines_if_missing(local, cloud_id,
//             row or null, code) (left out where the lines travel in the
//             header), patch_body(local, row, code) (none: nothing the role
//             may send) and patch_lines(local, cloud_id, code) (both left out
//             for a document the cloud never takes changes of),
//             post_unsent_lines(local, row, code) where the lines the cloud
//             lacks go up also when the cloud holds the newer header, and
//             holder_of_refused(local, code, sent) where the document itself
//             finds who holds a refused code (the default asks which codes of
//             its base are taken); kUpdateFailure, has_lines and
//             writes_lines go with the steps that use them;
//   local     store_cloud_id(local, id), on_linked(local, code) where a
//             link does more than store the id, take_cloud_edit_time(local,
//             time) where the local copy takes the edit time a patch was
//             answered with;
//   result    kIds, the member of Out for the id map (Out has `live_ids`,
//             `pushed`, `renumbered`, and `live_ids_complete` where the
//             reconcile asks).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cloud/records_pull.h"
#include "cloud/rest_transport.h"
#include "cloud/session.h"
#include "cloud/sync/taken_codes.h"
#include "cloud/sync/line_patches.h"
#include "cloud/sync/version_write.h"
#include "db/change_marks.h"
#include "db/id_map.h"
#include "db/b2b_ops/sync_local/renumber.h"
#include "models/codes.h"
#include "models/json_strict.h"
#include "models/result.h"
#include "utils/text.h"
#include "utils/timestamps.h"

namespace zarem::cloud {

// A new document is a plain insert: a code taken since the list was read is
// refused, never merged into another user's document.
inline const HttpHeaders kDocumentCreateHeaders = {{"Content-Type", "application/json"},
                                                   {"Accept", "application/json"},
                                                   {"Prefer", "return=representation"}};
inline const HttpHeaders kDocumentMinimalHeaders = {{"Content-Type", "application/json"},
                                                    {"Prefer", "return=minimal"}};
// A header patch answers with the row as the server kept it: its edit time
// is the one the local copy takes.
inline const HttpHeaders kDocumentPatchHeaders = {{"Content-Type", "application/json"},
                                                  {"Accept", "application/json"},
                                                  {"Prefer", "return=representation"}};

// The `updated_at` of the first row of a representation answer; empty when
// there is none.
inline std::string edit_time_of_reply(std::string_view body) {
    const nlohmann::json rows = parse_json_within_depth(body);
    if (!rows.is_array() || rows.empty() || !rows.front().is_object()) return {};
    const auto it = rows.front().find("updated_at");
    if (it == rows.front().end() || !it->is_string()) return {};
    return trim_text(it->get<std::string>());
}

// Who holds a code the server refused, as a description finds it.
struct RefusedCodeHolder {
    enum class Holder {
        Nobody,        // no document under it: the refusal stands
        Another,       // another installation's document: a new code
        ThisDocument,  // this document, made before: it is linked to `cloud_id`
    };
    Holder holder = Holder::Nobody;
    std::optional<std::int64_t> cloud_id;  // the cloud row holding the code, when read
};

// What sending a document the cloud lacks came to.
struct NewDocumentSend {
    enum class Outcome {
        Skipped,  // nothing sent: the document cannot go up yet
        Posted,   // its header was posted; `reply` is the server's answer
        Linked,   // made on the cloud with its lines as `cloud_id`
        Refused,  // the server said the code is held; `refusal` its error
    };
    Outcome outcome = Outcome::Skipped;
    CloudHttpResponse reply;
    std::int64_t cloud_id = 0;
    std::optional<Error> refusal;
};

inline Result<NewDocumentSend> post_document_header(CloudSession& session, std::string_view table,
                                                    const std::string& body) {
    NewDocumentSend sent;
    sent.outcome = NewDocumentSend::Outcome::Posted;
    sent.reply = ZTRY(cloud_rest_request(session, "POST", fmt::format("/rest/v1/{}", table),
                                         kDocumentCreateHeaders, body));
    return sent;
}

inline bool document_reply_ok(const CloudHttpResponse& reply) { return reply.status >= 200 && reply.status <= 299; }

inline Error document_http_failure(std::string_view format, std::string_view code, const CloudHttpResponse& reply) {
    return describe_cloud_http_error(fmt::format(fmt::runtime(format), code), reply.status, reply.body);
}

// The fields the pusher reads of a document held as a header (`kHeader`,
// with `id`, `cloud_id`, `updated_at` and the code `kCode`) and its `items`.
template <class Bundle, auto kHeader, auto kCode>
struct HeaderWithLines {
    using Local = Bundle;
    static const std::string& code_of(const Bundle& b) { return (b.*kHeader).*kCode; }
    static std::optional<std::int64_t> cloud_id_of(const Bundle& b) { return (b.*kHeader).cloud_id; }
    static std::int64_t local_id_of(const Bundle& b) { return (b.*kHeader).id; }
    static const std::string& updated_at_of(const Bundle& b) { return (b.*kHeader).updated_at; }
    static bool has_lines(const Bundle& b) { return !b.items.empty(); }
    static void set_code(Bundle& b, const std::string& code, const std::string& updated_at) {
        (b.*kHeader).*kCode = code;
        if (!updated_at.empty()) (b.*kHeader).updated_at = updated_at;
    }
};

// A renumbering by the caller's hook; none without one.
template <class Hook, class Local>
Result<std::optional<db::DocumentRenumbering>> renumber_by_hook(const Hook& hook, const Local& doc,
                                                                const std::unordered_set<std::string>& codes) {
    if (!hook) return std::optional<db::DocumentRenumbering>{};
    return hook(doc, codes);
}

template <class D>
class DocumentPusher {
public:
    using Local = typename D::Local;
    using Row = typename D::Row;

    DocumentPusher(CloudSession& session, UserRole role, TakenCodeKind kind, D& doc)
        : session_(session), role_(role), kind_(kind), d_(doc) {}

    Result<typename D::Out> run() {
        if (!d_.runs()) return typename D::Out{};
        const std::vector<Row> rows = ZTRY(d_.read_cloud());
        for (const Row& row : rows) {
            live_ids_.insert(row.id);
            const std::string code = trim_text(D::row_code_of(row));
            cloud_codes_.insert(code);
            // Two rows of one code: the later one is the cloud's.
            auto [it, fresh] = by_code_.try_emplace(code, &row);
            if (!fresh && row.id > it->second->id) it->second = &row;
        }
        // The marks before the documents: a save between the two goes up
        // again, never acknowledged unsent.
        if constexpr (requires { d_.marks_shared(); })
            marks_ = ZTRY(db::load_row_changes(d_.marks_shared(), D::kTable));
        std::vector<Local> locals = ZTRY(d_.read_local());
        ids_.reserve(locals.size());
        d_.start(locals);
        for (Local& doc : locals) {
            const std::string code = trim_text(D::code_of(doc));
            if (code.empty()) continue;
            const auto it = by_code_.find(code);
            if (it == by_code_.end()) ZTRY(create(doc, code));
            else ZTRY(update(doc, code, *it->second));
        }
        return result();
    }

private:
    using Outcome = NewDocumentSend::Outcome;

    // ---- A document the cloud holds under its code ----
    Status update(Local& doc, const std::string& code, const Row& row) {
        if (!D::cloud_id_of(doc)) {
            if (!d_.same(doc, row)) return take_new_code(doc);
            // An interrupted creation: the header reached the cloud, its
            // lines may not have.
            if (!D::kLinksBeforeLines && sends_lines()) ZTRY(post_lines(doc, row.id, &row, code));
        }
        ZTRY(link(doc, row.id, code));
        if (D::kLinksBeforeLines && sends_lines()) ZTRY(post_lines(doc, row.id, &row, code));

        if constexpr (requires { d_.patch_body(doc, row, code); }) {
            if (role_ == UserRole::Sales) {
                // The cloud takes no change of it from this role: the copy
                // is the cloud's again at the next pull.
                if (const auto m = marks_.find(D::local_id_of(doc)); m != marks_.end() && m->second.unacknowledged())
                    return acknowledge(doc, m->second.local_rev, "");
                return {};
            }
            // Only a change of this copy the cloud has not acknowledged goes
            // up, onto the version it was made on; no clock decides it.
            const auto mark = marks_.find(D::local_id_of(doc));
            const bool marked = mark != marks_.end() && mark->second.unacknowledged();
            if (!marked) {
                if constexpr (requires { d_.post_unsent_lines(doc, row, code); })
                    return d_.post_unsent_lines(doc, row, code);
                return {};
            }
            const std::int64_t sent_rev = mark->second.local_rev;
            const std::optional<std::string> body = ZTRY(d_.patch_body(doc, row, code));
            if (!body) return acknowledge(doc, sent_rev, "");
            const std::string path =
                onto_version(fmt::format("/rest/v1/{}?id=eq.{}", D::kTable, row.id),
                             D::cloud_id_of(doc) == row.id ? mark->second.base_at : std::string());
            const CloudHttpResponse reply = ZTRY(cloud_rest_request(session_, "PATCH", path, kDocumentPatchHeaders, *body));
            if (!document_reply_ok(reply)) return fail(document_http_failure(D::kUpdateFailure, code, reply));
            const std::string kept_at = edit_time_of_reply(reply.body);
            if (kept_at.empty()) {
                // Another user saved this version first: his header stays and
                // the next pull brings it here; lines added here still go up
                // (they replace none of his), and the user is told by the
                // code when a field of the header he changed was not kept.
                if constexpr (requires { d_.post_unsent_lines(doc, row, code); })
                    ZTRY(d_.post_unsent_lines(doc, row, code));
                if (ZTRY(header_changed_here(doc)))
                    unkept_.push_back(unkept_edit_text(fmt::format("Chứng từ {}", code), "chứng từ"));
                return acknowledge(doc, sent_rev, "");
            }
            std::string base_now = kept_at;
            if (d_.writes_lines() && D::has_lines(doc)) {
                // The lines restamp the header on the cloud: the version
                // this copy stands on is the one they left, as their own
                // write answers it (a read after them could meet another
                // user's save and take it for this copy's base).
                bool written = false;
                if constexpr (requires { d_.write_lines_onto(doc, row.id, code, kept_at); }) {
                    const OrderLinesAnswer lines = ZTRY(d_.write_lines_onto(doc, row.id, code, kept_at));
                    if (lines.moved) {
                        // Another user saved the document right after its
                        // header went up: his version stays, these lines
                        // were not written, and the user is told.
                        unkept_.push_back(unkept_edit_text(fmt::format("Chứng từ {}", code), "chứng từ"));
                        return acknowledge(doc, sent_rev, "");
                    }
                    written = lines.called;
                    if (written && !lines.updated_at.empty()) base_now = lines.updated_at;
                }
                if (!written) {
                    ZTRY(d_.patch_lines(doc, row.id, code));
                    if (std::string after = ZTRY(edit_time_on_cloud(row.id, code)); !after.empty())
                        base_now = std::move(after);
                }
            }
            if constexpr (requires { d_.take_cloud_edit_time(doc, std::string()); })
                ZTRY(d_.take_cloud_edit_time(doc, base_now));
            ZTRY(acknowledge(doc, sent_rev, base_now));
            ++pushed_;
        }
        return {};
    }

    // The cloud row's edit time as it stands; empty when the row is gone.
    Result<std::string> edit_time_on_cloud(std::int64_t id, const std::string& code) {
        const CloudHttpResponse reply = ZTRY(cloud_rest_request(
            session_, "GET", fmt::format("/rest/v1/{}?id=eq.{}&select=updated_at", D::kTable, id),
            {{"Accept", "application/json"}}));
        if (!document_reply_ok(reply)) return fail(document_http_failure(D::kUpdateFailure, code, reply));
        return edit_time_of_reply(reply.body);
    }

    // Made on the cloud with what this copy held when the run read it: the
    // version it stands on is the cloud row's as its lines left it.
    Status acknowledge_creation(const Local& doc, std::int64_t cloud_id, const std::string& code) {
        if constexpr (requires { d_.marks_shared(); }) {
            const auto mark = marks_.find(D::local_id_of(doc));
            return acknowledge(doc, mark == marks_.end() ? 0 : mark->second.local_rev,
                               ZTRY(edit_time_on_cloud(cloud_id, code)));
        }
        return {};
    }

    // Whether the user changed a field of the header itself (not only the
    // figures its lines make); when the mark kept no values, taken as so.
    Result<bool> header_changed_here(const Local& doc) {
        if constexpr (requires { d_.marks_shared(); }) {
            static const std::vector<std::string> kFigures = {"subtotal", "discount_amount", "vat_amount",
                                                              "total_amount", "reserved_qty"};
            const auto mark = marks_.find(D::local_id_of(doc));
            if (mark == marks_.end() || mark->second.base_values.size() <= 2) return true;
            return !ZTRY(db::columns_changed_here(d_.marks_shared(), D::kTable, D::local_id_of(doc), kFigures)).empty();
        }
        return true;
    }

    Status acknowledge(const Local& doc, std::int64_t sent_rev, const std::string& cloud_updated_at) {
        if constexpr (requires { d_.marks_shared(); })
            return db::acknowledge_row_change(d_.marks_shared(), D::kTable, D::local_id_of(doc), sent_rev,
                                              cloud_updated_at);
        return {};
    }

    // Whether the role sends the lines apart from the header.
    bool sends_lines() const {
        if constexpr (requires(const Local& doc, const Row* row, const std::string& code) {
                          d_.post_lines_if_missing(doc, std::int64_t{}, row, code);
                      })
            return d_.writes_lines();
        else
            return false;
    }

    Status post_lines(const Local& doc, std::int64_t cloud_id, const Row* row, const std::string& code) {
        if constexpr (requires { d_.post_lines_if_missing(doc, cloud_id, row, code); })
            return d_.post_lines_if_missing(doc, cloud_id, row, code);
        else
            return {};
    }

    // ---- A document the cloud does not hold ----
    Status create(Local& doc, std::string code) {
        if (D::cloud_id_of(doc) || !d_.creates(doc)) return {};
        for (int attempt = 1;; ++attempt) {
            const NewDocumentSend sent = ZTRY(d_.send_new(doc, code));
            // A role that reads part of the table does not see every
            // document holding a code: the cloud says which codes of the
            // base are taken, and a refusal of a code nobody holds is no
            // collision.
            const bool held_by_answer = sent.outcome == Outcome::Refused;
            const bool refused =
                held_by_answer || (sent.outcome == Outcome::Posted && refused_as_taken(sent.reply.status));
            if (refused && attempt < kCreationAttempts) {
                const RefusedCodeHolder found = ZTRY(holder_of(doc, code, sent));
                if (found.cloud_id) live_ids_.insert(*found.cloud_id);
                // Its own earlier creation, whose reply was lost.
                if (found.holder == RefusedCodeHolder::Holder::ThisDocument && found.cloud_id)
                    return link(doc, *found.cloud_id, code);
                if (found.holder == RefusedCodeHolder::Holder::Another || held_by_answer) {
                    cloud_codes_.insert(code);
                    const std::optional<std::string> fresh = ZTRY(renumber(doc));
                    if (fresh) {
                        code = *fresh;
                        continue;
                    }
                    if (D::kWaitsWithoutNewCode) return {};
                }
            }
            switch (sent.outcome) {
                case Outcome::Skipped: return {};
                case Outcome::Refused: return fail(*sent.refusal);
                case Outcome::Linked:
                    live_ids_.insert(sent.cloud_id);
                    ZTRY(link(doc, sent.cloud_id, code));
                    ZTRY(acknowledge_creation(doc, sent.cloud_id, code));
                    ++pushed_;
                    return {};
                case Outcome::Posted: break;
            }
            if (!document_reply_ok(sent.reply)) return fail(document_http_failure(D::kCreateFailure, code, sent.reply));
            const auto ids = ZTRY(parse_cloud_id_rows_json(sent.reply.body));
            if (ids.empty()) return {};
            const std::int64_t cloud_id = ids.front().id;
            live_ids_.insert(cloud_id);
            if (D::kLinksBeforeLines) {
                ZTRY(link(doc, cloud_id, code));
                ZTRY(post_lines(doc, cloud_id, nullptr, code));
            } else {
                // The header is up; the document is linked only once its lines are too.
                ZTRY(post_lines(doc, cloud_id, nullptr, code));
                ZTRY(link(doc, cloud_id, code));
            }
            ZTRY(acknowledge_creation(doc, cloud_id, code));
            ++pushed_;
            return {};
        }
    }

    // Who holds the refused `code`: the description's own lookup, or, by
    // default, another installation when the cloud says the code is taken.
    Result<RefusedCodeHolder> holder_of(const Local& doc, const std::string& code, const NewDocumentSend& sent) {
        if constexpr (requires { d_.holder_of_refused(doc, code, sent); }) {
            return d_.holder_of_refused(doc, code, sent);
        } else {
            const bool held = ZTRY(learn_taken(code));
            RefusedCodeHolder found;
            if (held) found.holder = RefusedCodeHolder::Holder::Another;
            return found;
        }
    }

    // Whether the cloud holds `code`; the taken codes of its base are kept
    // for the renumbering.
    Result<bool> learn_taken(const std::string& code) {
        const auto taken = ZTRY(fetch_taken_cloud_codes(session_, kind_, code));
        cloud_codes_.insert(taken.begin(), taken.end());
        return std::find(taken.begin(), taken.end(), code) != taken.end();
    }

    // Another installation's document holds the code: this one goes up
    // under the code it is given, or waits. A role that would not send it
    // would only change the local code.
    Status take_new_code(Local& doc) {
        if (!d_.creates(doc)) return {};
        const std::optional<std::string> code = ZTRY(renumber(doc));
        if (!code) return {};
        return create(doc, *code);
    }

    // The document's new code, written locally with what refers to it,
    // above every code the cloud holds and this run gave out; none when the
    // description gives none.
    Result<std::optional<std::string>> renumber(Local& doc) {
        const std::optional<db::DocumentRenumbering> renamed = ZTRY(d_.renumber(doc, cloud_codes_));
        if (!renamed) return std::optional<std::string>{};
        const std::string code = trim_text(renamed->new_code);
        if (code.empty()) return std::optional<std::string>{};
        note_renumbering(renumbered_, trim_text(D::code_of(doc)), code);
        D::set_code(doc, code, renamed->updated_at);
        if (!cloud_codes_.insert(code).second) return std::optional<std::string>{};
        return std::optional<std::string>(code);
    }

    Status link(const Local& doc, std::int64_t cloud_id, const std::string& code) {
        const std::optional<std::int64_t> stored = D::cloud_id_of(doc);
        if (!stored || *stored != cloud_id) ZTRY(d_.store_cloud_id(doc, cloud_id));
        if constexpr (requires { d_.on_linked(doc, code); }) d_.on_linked(doc, code);
        ids_[D::local_id_of(doc)] = cloud_id;
        return {};
    }

    typename D::Out result() {
        typename D::Out out;
        out.*D::kIds = std::move(ids_);
        out.live_ids = std::move(live_ids_);
        // A step that read the whole list the role may read: what is
        // missing from it is gone for this machine, which the reconcile
        // step relies on.
        if constexpr (requires { out.live_ids_complete; }) out.live_ids_complete = true;
        out.pushed = pushed_;
        out.renumbered = std::move(renumbered_);
        if constexpr (requires { out.unkept_edits; }) out.unkept_edits = std::move(unkept_);
        return out;
    }

    CloudSession& session_;
    UserRole role_;
    TakenCodeKind kind_;
    D& d_;
    std::unordered_map<std::string, const Row*> by_code_;
    std::unordered_set<std::string> cloud_codes_;  // trimmed, with the codes this run gave out
    db::IdMap ids_;                    // local id -> cloud id
    std::set<std::int64_t> live_ids_;  // every cloud id seen or created
    std::uint64_t pushed_ = 0;
    std::vector<RenumberedDocumentCode> renumbered_;  // local documents given a new code
    db::RowChanges marks_;             // the change marks of kTable, read before the documents
    std::vector<std::string> unkept_;  // notices of edits that gave way
};

}  // namespace zarem::cloud
