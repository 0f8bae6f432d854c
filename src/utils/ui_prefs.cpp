/*
 * Loads and saves the preferences as one small JSON object. Loading checks the bytes for UTF-8,
 * drops a byte order mark, parses strictly and normalises; a failure on that path ends in the
 * defaults, not in an error. Saving normalises before writing, so both directions share
 * normalized_ui_prefs, but it reports its failures through Status.
 */
#include "utils/ui_prefs.h"

#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "models/json_strict.h"
#include "utils/app_paths.h"
#include "utils/text.h"
#include "utils/utf8_check.h"

namespace zarem {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Loops, so a mark that was written twice is removed twice.
std::string_view skip_leading_bom(std::string_view text) {
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (text.starts_with(bom)) text.remove_prefix(bom.size());
    return text;
}

// Reads the object strictly: a key given twice (also "theme" beside
// "theme_mode"), a known key with a non-string value, or anything that is not
// one object makes the whole file count as damaged.
std::optional<UiPrefs> parse_prefs_text(std::string_view text) {
    std::set<std::string> seen;
    bool duplicate = false;
    // Keys are watched while parsing because the finished object holds each key once and no longer
    // shows a repetition. Depth 1 means the keys of the outermost object.
    json::parser_callback_t note_keys = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key) {
            std::string key = parsed.get<std::string>();
            if (key == "theme") key = "theme_mode";
            // {"theme":"dark","theme_mode":"dark"} inserts "theme_mode" twice and is refused; a
            // repeated key outside the known names does no harm.
            if (!seen.insert(key).second &&
                (key == "theme_mode" || key.starts_with("default_sender_")))
                duplicate = true;
        }
        return true;
    };
    if (json_too_deep_at(text)) return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, which the next line
    // tests.
    json doc = json::parse(text.begin(), text.end(), note_keys, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object() || duplicate) return std::nullopt;

    UiPrefs prefs = default_ui_prefs();
    struct Field {
        const char* key;
        std::string UiPrefs::*member;
    } fields[] = {
        {"theme_mode", &UiPrefs::theme_mode},
        {"theme", &UiPrefs::theme_mode},
        {"default_sender_name", &UiPrefs::default_sender_name},
        {"default_sender_email", &UiPrefs::default_sender_email},
        {"default_sender_phone", &UiPrefs::default_sender_phone},
    };
    // A missing key keeps its default and an unknown one is ignored. Both theme spellings fill the
    // same member, which is unambiguous since the two together were refused above.
    for (const auto& f : fields) {
        auto it = doc.find(f.key);
        if (it == doc.end()) continue;
        if (!it->is_string()) return std::nullopt;
        prefs.*f.member = it->get<std::string>();
    }
    return prefs;
}

}  // namespace

UiPrefs default_ui_prefs() { return UiPrefs{}; }

Result<fs::path> ui_prefs_path() {
    fs::path dir = ZTRY(app_data_dir());
    return dir / "ui_prefs.json";
}

UiPrefs load_ui_prefs(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return default_ui_prefs();
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !is_valid_utf8(bytes)) return default_ui_prefs();
    auto parsed = parse_prefs_text(skip_leading_bom(bytes));
    if (!parsed) return default_ui_prefs();
    return normalized_ui_prefs(*parsed);
}

Status save_ui_prefs(const fs::path& path, const UiPrefs& prefs) {
    fs::path parent = path.parent_path();
    // A bare file name has an empty parent, and then there is no folder to create.
    if (!parent.empty()) {
        if (auto made = create_dir_all(parent); !made)
            return fail("Không thể tạo thư mục cấu hình giao diện: " + parent.string(),
                        made.error().message);
    }
    UiPrefs normal = normalized_ui_prefs(prefs);
    std::string text;
    try {
        // dump() adds the quotes and escapes, and throws on text that is not valid UTF-8, hence
        // the try block. The object is assembled by hand, which fixes the order of its keys.
        auto quoted = [](const std::string& v) { return json(v).dump(); };
        text = "{\n"
               "  \"theme_mode\": " + quoted(normal.theme_mode) + ",\n"
               "  \"default_sender_name\": " + quoted(normal.default_sender_name) + ",\n"
               "  \"default_sender_email\": " + quoted(normal.default_sender_email) + ",\n"
               "  \"default_sender_phone\": " + quoted(normal.default_sender_phone) + "\n"
               "}";
    } catch (const json::exception& e) {
        return fail("Không thể tuần tự hóa tùy chọn giao diện", e.what());
    }
    // Through a temporary file and a rename: a failed write leaves the old
    // preferences in place instead of a shortened file.
    if (auto written = write_file_atomically(path, text); !written)
        return fail("Không thể ghi tệp tùy chọn giao diện: " + path.string(), written.error().message);
    return {};
}

}  // namespace zarem
