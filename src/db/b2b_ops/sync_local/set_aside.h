#pragma once
// One pulled row at a time inside a merge's transaction: a row that breaks
// a constraint of this database is rolled back alone and set aside, so one
// row another user wrote never stops every later synchronisation.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.h"
#include "models/result.h"
#include "models/set_aside_row.h"

namespace zarem::db {

// The users' words for the local tables a pulled row is written to.
std::string_view pulled_table_label(std::string_view table);

// Why a statement failed on a constraint, in the user's words and naming
// the table and key (never SQLite's English): the failure `error` of the
// statement just run on `db`, or none when it was no constraint failure.
// `clash`: a unique key that another local row already holds.
struct ConstraintFailure {
    std::string why;
    bool clash = false;
};
std::optional<ConstraintFailure> constraint_failure(Connection& db, const Error& error);

// `error`, the failure of the statement just run on `db`, for the user: a
// constraint failure names its table and key in Vietnamese in place of
// SQLite's English cause; any other error is returned as it is.
Error merge_error_in_users_words(Connection& db, Error error);

// A pulled row's shown code: its trimmed code, else "#" and its cloud id.
std::string set_aside_code(std::string_view code, std::optional<std::int64_t> cloud_id);

// A pulled row without a code of its own, named so a user can find it: "#"
// and its cloud id, then each detail that is not blank (trimmed and cut
// short), joined by " · "; "(không mã)" when nothing is left.
std::string set_aside_name(std::optional<std::int64_t> cloud_id, const std::vector<std::string>& details);
// A voucher's and an allocation's detail of an amount: "1.500.000 đ"; and of
// the voucher an allocation belongs to: "phiếu thu/chi #12" (blank below 1).
std::string set_aside_amount(std::int64_t amount);
std::string set_aside_voucher(std::int64_t cloud_id);

// Runs `write` (every statement of one pulled row) in a savepoint. True
// when it was written; false when a unique key another local row holds
// rolled back this row alone and it was set aside into `out`; any other
// failure is returned (in the user's words), for the caller's transaction
// to roll back.
template <class Write>
Result<bool> write_or_set_aside(Connection& db, SetAsideRows& out, std::string_view table, std::string code,
                                Write&& write) {
    ZTRY(db.exec("SAVEPOINT pulled_row"));
    Status written = std::forward<Write>(write)();
    if (written) {
        ZTRY(db.exec("RELEASE pulled_row"));
        return true;
    }
    std::optional<ConstraintFailure> failure = constraint_failure(db, written.error());
    Error error = merge_error_in_users_words(db, std::move(written).error());
    ZTRY(db.exec("ROLLBACK TO pulled_row"));
    ZTRY(db.exec("RELEASE pulled_row"));
    if (!failure || !failure->clash) return fail(std::move(error));
    out.push_back(SetAsideRow{std::string(table), std::move(code), std::move(failure->why)});
    return false;
}

// Keys of an in-memory lookup that one row's writes may change, with what
// they held: restored when the row is set aside.
template <class Map>
class RememberedKeys {
public:
    explicit RememberedKeys(Map& map) : map_(map) {}
    void note(const typename Map::key_type& key) {
        for (const auto& [k, _] : old_)
            if (k == key) return;
        const auto it = map_.find(key);
        old_.emplace_back(key, it == map_.end() ? std::nullopt : std::optional(it->second));
    }
    void restore() {
        for (auto it = old_.rbegin(); it != old_.rend(); ++it) {
            if (it->second) map_.insert_or_assign(it->first, *it->second);
            else map_.erase(it->first);
        }
        old_.clear();
    }

private:
    Map& map_;
    std::vector<std::pair<typename Map::key_type, std::optional<typename Map::mapped_type>>> old_;
};

}  // namespace zarem::db
