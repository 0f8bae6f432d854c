/*
 * Keeps the user's notices in one JSON file. Every change reads the whole list, edits it in memory
 * and writes it back; no copy is held between calls, and the only state in memory is a revision
 * counter that moves after a successful write. Nothing locks the read, edit and write sequence, so
 * two overlapping changes would lose one of them. The overloads without a path find the data
 * folder's file first and then call the ones with a path.
 */
#include "cloud/cloud_notices.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/text.h"

namespace zarem::cloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Starts at zero in each process and is not stored, so a value only means something compared with
// an earlier one from the same process.
std::atomic<std::uint64_t> g_revision{0};

// The counter is stored beside the list so that a dismissed id is not given out again: with
// notices 1 to 3 and next_id 4, dismissing 3 still makes the next one 4.
struct NoticeFile {
    std::vector<CloudNotice> notices;
    std::uint64_t next_id = 1;
};

NoticeFile read_file(const fs::path& path) {
    NoticeFile out;
    std::ifstream in(path, std::ios::binary);
    if (!in) return out;
    std::ostringstream text;
    text << in.rdbuf();
    const json doc = json::parse(text.str(), nullptr, false);
    // Parsing runs without exceptions; broken text gives a discarded value, which is not an object
    // and so reads as an empty list.
    if (!doc.is_object()) return out;
    if (auto it = doc.find("next_id"); it != doc.end() && it->is_number_unsigned()) out.next_id = it->get<std::uint64_t>();
    const auto list = doc.find("notices");
    if (list == doc.end() || !list->is_array()) return out;
    for (const json& row : *list) {
        if (!row.is_object()) continue;
        const auto id = row.find("id");
        const auto text_it = row.find("text");
        // Id and text are required; the other members fall back to their defaults when absent or
        // of the wrong type.
        if (id == row.end() || !id->is_number_unsigned() || text_it == row.end() || !text_it->is_string()) continue;
        CloudNotice n;
        n.id = id->get<std::uint64_t>();
        n.text = text_it->get<std::string>();
        if (auto at = row.find("at"); at != row.end() && at->is_string()) n.at = at->get<std::string>();
        if (auto e = row.find("error"); e != row.end() && e->is_boolean()) n.error = e->get<bool>();
        if (auto u = row.find("user_id"); u != row.end() && u->is_string()) n.user_id = u->get<std::string>();
        // Lifts a missing or low counter above every id read: next_id 2 with rows 5 and 7 ends as
        // 8.
        out.next_id = std::max(out.next_id, n.id + 1);
        out.notices.push_back(std::move(n));
    }
    return out;
}

Status write_file(const fs::path& path, const NoticeFile& file) {
    json list = json::array();
    for (const CloudNotice& n : file.notices)
        list.push_back(json{{"id", n.id}, {"at", n.at}, {"text", n.text}, {"error", n.error}, {"user_id", n.user_id}});
    const json doc{{"next_id", file.next_id}, {"notices", std::move(list)}};
    // Texts come from our own messages, but a stray byte must not throw.
    ZTRY(write_file_atomically(path, doc.dump(1, ' ', false, json::error_handler_t::replace)));
    // Reached only when the write succeeded, so a failed change does not make views read again.
    g_revision.fetch_add(1);
    return {};
}

// Two blank ids count as equal, which lets notices of no user match each other.
bool same_user(std::string_view a, std::string_view b) { return equals_ignore_ascii_case(trim_text(a), trim_text(b)); }

}  // namespace

Result<fs::path> cloud_notices_path() { return ZTRY(app_data_dir()) / kCloudNoticesFile; }

std::vector<CloudNotice> load_cloud_notices(const fs::path& path) { return read_file(path).notices; }

Result<CloudNotice> keep_cloud_notice(const fs::path& path, std::string text, bool error, const std::string& user_id) {
    NoticeFile file = read_file(path);
    // The error flag is not compared. A match keeps its first time, and neither the file nor the
    // revision changes.
    for (const CloudNotice& n : file.notices)
        if (n.text == text && same_user(n.user_id, user_id)) return n;
    CloudNotice n;
    n.user_id = trim_text(user_id);
    n.id = file.next_id++;
    n.at = now_local_datetime_text();
    n.text = std::move(text);
    n.error = error;
    file.notices.push_back(n);
    // The new notice sits at the end, so trimming from the front spares it: 21 notices lose the
    // first one.
    if (file.notices.size() > kCloudNoticesKept)
        file.notices.erase(file.notices.begin(),
                           file.notices.begin() + static_cast<std::ptrdiff_t>(file.notices.size() - kCloudNoticesKept));
    ZTRY(write_file(path, file));
    return n;
}

Result<std::size_t> settle_cloud_failure_notices(const fs::path& path, std::string_view failure_prefix,
                                                 const std::string& user_id) {
    NoticeFile file = read_file(path);
    const std::string me = trim_text(user_id);
    const std::string stamp = now_local_datetime_text();
    std::size_t changed = 0;
    for (CloudNotice& n : file.notices) {
        if (!n.error || !std::string_view(n.text).starts_with(failure_prefix)) continue;
        const std::string owner = trim_text(n.user_id);
        if (!owner.empty() && !same_user(owner, me)) continue;
        // Clearing the flag also makes the next successful run skip this notice, so the suffix is
        // added once.
        n.error = false;
        n.text += fmt::format(" — đã đồng bộ lại thành công lúc {}", stamp);
        ++changed;
    }
    if (changed > 0) ZTRY(write_file(path, file));
    return changed;
}

Status settle_cloud_failure_notices(std::string_view failure_prefix, const std::string& user_id) {
    const fs::path path = ZTRY(cloud_notices_path());
    ZTRY(settle_cloud_failure_notices(path, failure_prefix, user_id));
    return {};
}

Status dismiss_cloud_notice(const fs::path& path, std::uint64_t id) {
    NoticeFile file = read_file(path);
    const auto before = file.notices.size();
    std::erase_if(file.notices, [id](const CloudNotice& n) { return n.id == id; });
    // An unknown id leaves the file and the revision alone.
    if (file.notices.size() == before) return {};
    return write_file(path, file);
}

Status keep_cloud_notice(std::string text, bool error, const std::string& user_id) {
    const fs::path path = ZTRY(cloud_notices_path());
    ZTRY(keep_cloud_notice(path, std::move(text), error, user_id));
    return {};
}

std::vector<CloudNotice> cloud_notices_for_user(std::vector<CloudNotice> notices, const std::string& user_id) {
    const std::string me = trim_text(user_id);
    std::erase_if(notices, [&](const CloudNotice& n) {
        const std::string owner = trim_text(n.user_id);
        return !owner.empty() && (me.empty() || !same_user(owner, me));
    });
    return notices;
}

std::uint64_t cloud_notices_revision() { return g_revision.load(); }

}  // namespace zarem::cloud
