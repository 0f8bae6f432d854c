#include "ui/common/theme.h"

#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zarem_source_dir.h"

namespace zarem::ui {
namespace {
namespace fs = std::filesystem;

// The text of `s` from `open` (just past an opening parenthesis) up to the
// parenthesis that closes it, cut into its arguments at the top level.
std::vector<std::string> call_arguments(const std::string& s, std::size_t open) {
    std::vector<std::string> args(1);
    int depth = 0;
    bool quoted = false;
    for (std::size_t at = open; at < s.size(); ++at) {
        const char c = s[at];
        if (quoted) {
            if (c == '\\' && at + 1 < s.size()) args.back() += s[at++];
            else if (c == '"') quoted = false;
            args.back() += c;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) break;
            --depth;
        } else if (c == ',' && depth == 0) {
            args.emplace_back();
            continue;
        }
        args.back() += c;
    }
    for (std::string& a : args) {
        const auto first = a.find_first_not_of(" \t\n");
        const auto last = a.find_last_not_of(" \t\n");
        a = first == std::string::npos ? std::string() : a.substr(first, last - first + 1);
    }
    return args;
}

constexpr std::size_t kNoLook = static_cast<std::size_t>(-1);

struct LookSites {
    std::map<std::string, std::set<std::string>> asked;  // look -> "file:line"
    std::vector<std::string> unread;                     // arguments whose look cannot be told
    int calls = 0;
};

// Every button look the program asks for, read from the sources: the
// "variant" property set directly, and every call of a function or lambda
// that takes a parameter named `variant` (set_button_style and the small
// helpers each view builds its buttons with), at that parameter's place.
LookSites look_sites() {
    const fs::path root = fs::path(ZAREM_SOURCE_DIR) / "src" / "ui";
    std::map<fs::path, std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        texts[entry.path()] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Who takes a look, and at which argument: "name(…, const char* variant, …)"
    // and "auto name = [...](…, const char* variant, …)".
    const std::regex taker(R"((?:auto\s+(\w+)\s*=\s*\[[^\]]*\]\s*\()|(?:\b(\w+)\s*\())");
    const auto takers_in = [&](const std::string& text) {
        std::map<std::string, std::size_t> out;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), taker); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            const auto params = call_arguments(text, static_cast<std::size_t>(it->position(0) + it->length(0)));
            for (std::size_t i = 0; i < params.size(); ++i) {
                std::string p = params[i].substr(0, params[i].find('='));
                p.erase(p.find_last_not_of(" \t\n") + 1);
                // A declared parameter: a type before the name.
                static const std::regex look(R"(^(const\s+)?[\w:<>]+\s*[*&]?\s*\b(\w*variant|style)$)");
                static const std::regex other(R"(^(const\s+)?[\w:<>]+\s*[*&]+\s*\w+$)");
                if (std::regex_search(p, look)) out[name] = i;
                // A function of the file's own by a shared name, taking no look
                // ("row_button(const QString& id, QWidget* parent, …)").
                else if (i == 0 && std::regex_search(p, other) && !out.contains(name)) out[name] = kNoLook;
            }
        }
        return out;
    };
    std::map<std::string, std::size_t> shared;  // declared in headers: seen from every file
    for (const auto& [path, text] : texts)
        if (path.extension() == ".h") shared.merge(takers_in(text));
    LookSites out;
    const std::regex literal(R"re("([^"\\]*)")re");
    // A look handed on from a parameter: "variant", "QString::fromLatin1(variant)".
    const std::regex forwarded(R"(\b(\w*variant|style)\b)");
    const std::regex property(R"re(setProperty\s*\(\s*"variant"\s*,)re");
    for (const auto& [path, text] : texts) {
        const std::string rel = fs::relative(path, root).generic_string();
        std::map<std::string, std::size_t> takers = takers_in(text);
        for (const auto& [name, at] : shared) takers.try_emplace(name, at);
        std::erase_if(takers, [](const auto& t) { return t.second == kNoLook; });
        const auto line_of = [&](std::size_t pos) {
            return rel + ":" + std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
        };
        const auto read = [&](const std::string& arg, std::size_t pos) {
            ++out.calls;
            bool any = false;
            // Of "a == \"cash\" ? \"primary\" : \"outline\"" only what it gives.
            std::string given = arg;
            for (std::size_t i = 0, quoted = 0; i < arg.size(); ++i) {
                if (arg[i] == '"') quoted ^= 1;
                if (!quoted && arg[i] == '?') {
                    given = arg.substr(i + 1);
                    break;
                }
            }
            for (auto l = std::sregex_iterator(given.begin(), given.end(), literal); l != std::sregex_iterator(); ++l) {
                out.asked[(*l)[1]].insert(line_of(pos));
                any = true;
            }
            if (!any && !std::regex_search(arg, forwarded)) out.unread.push_back(line_of(pos) + " \"" + arg + "\"");
        };
        for (auto it = std::sregex_iterator(text.begin(), text.end(), taker); it != std::sregex_iterator(); ++it) {
            const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            if ((*it)[1].matched || !takers.contains(name)) continue;
            const auto args = call_arguments(text, static_cast<std::size_t>(it->position(0) + it->length(0)));
            const std::size_t at = takers.at(name);
            if (at >= args.size()) continue;  // a shorter overload or a use that is not a call
            const std::string& arg = args[at];
            // The definition itself ("const char* variant"), not a call.
            if (std::regex_search(arg, std::regex(R"((variant|style)$)")) && arg.find_first_of(" *&") != std::string::npos &&
                arg.find('(') == std::string::npos)
                continue;
            read(arg, static_cast<std::size_t>(it->position(0)));
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), property); it != std::sregex_iterator(); ++it) {
            const auto args = call_arguments(text, static_cast<std::size_t>(it->position(0) + it->length(0)));
            read(args.front(), static_cast<std::size_t>(it->position(0)));
        }
    }
    return out;
}

// The looks a theme's style sheet draws: its "[variant=…]" selectors, and
// "outline", the plain button rule every other look starts from.
std::set<std::string> looks_drawn(const Theme& theme) {
    std::set<std::string> out{"outline"};
    const QString sheet = theme_style_sheet(theme);
    const QRegularExpression selector(QStringLiteral("QPushButton\\[variant=\"(\\w+)\"\\]"));
    for (auto it = selector.globalMatch(sheet); it.hasNext();) out.insert(it.next().captured(1).toStdString());
    return out;
}

// A look asked for under a name the theme does not draw falls back to the
// plain button: "Hủy Phiếu xuất (Đảo kho)" read like "Đóng" beside it.
TEST(Theme, EveryButtonLookTheProgramAsksForIsOneTheThemeDraws) {
    const LookSites sites = look_sites();
    EXPECT_GE(sites.calls, 100) << "the scan found too few looks to be reading the sources";
    for (const std::string& u : sites.unread) ADD_FAILURE() << "a look the scan cannot tell: " << u;
    for (const auto& [name, theme] : {std::pair{"light", &light_theme()}, std::pair{"dark", &dark_theme()}}) {
        const std::set<std::string> drawn = looks_drawn(*theme);
        EXPECT_TRUE(drawn.contains("primary") && drawn.contains("danger")) << name << ": the sheet was not read";
        for (const auto& [look, where] : sites.asked)
            if (!drawn.contains(look))
                for (const std::string& w : where)
                    ADD_FAILURE() << name << " theme: " << w << " asks for the look \"" << look
                                  << "\", which the theme does not draw";
    }
}

}  // namespace
}  // namespace zarem::ui
