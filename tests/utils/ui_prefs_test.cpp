/*
 * Exercises the interface preferences through real files in a temporary data folder. Loading is
 * tested by writing raw bytes and comparing the whole struct, since a file that can't be used
 * gives defaults instead of an error. Saving is tested both by its exact bytes and by loading them
 * again, which ties the two sides to the same trimming rules. Failed saves are told apart by their
 * messages, which name the path concerned.
 */
#include "utils/ui_prefs.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zarem {
namespace {
namespace fs = std::filesystem;

void write_bytes(const fs::path& p, std::string_view bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the next call reads them. Binary mode keeps line ends as given.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Stream buffer iterators copy each byte, blanks and newlines included, which the exact layout
    // comparison depends on.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UiPrefs, PathLivesInTheDataFolder) {
    test::TempDataDir dir;
    auto path = ui_prefs_path();
    ASSERT_TRUE(path) << path.error().full_text();
    EXPECT_EQ(*path, dir.data_dir() / "ui_prefs.json");
    // Asking for the path is enough for the data folder to be there; nothing has been saved at
    // this point.
    EXPECT_TRUE(fs::is_directory(dir.data_dir()));
}

TEST(UiPrefs, LoadReadsLenientlyAndFallsBackToDefaults) {
    test::TempDataDir dir;
    const UiPrefs defaults = default_ui_prefs();
    UiPrefs dark_only = defaults;
    dark_only.theme_mode = "dark";
    // Fields are filled by position: theme, sender name, email, phone.
    UiPrefs full{"dark", "Lê Văn A", "a@x.vn", "0901"};
    struct Case {
        const char* name;
        std::string text;
        UiPrefs expected;
    } cases[] = {
        {"theme alias", R"({"theme": "Dark"})", dark_only},
        {"unknown theme and extra key", R"({"theme_mode": "blue", "x": 5})", defaults},
        {"null value", R"({"theme_mode": null, "default_sender_name": "B"})", defaults},
        {"numeric sender", R"({"default_sender_phone": 901})", defaults},
        {"empty file", "", defaults},
        {"byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" R"({"theme_mode":" DARK "})", dark_only},
        {"trimmed on load",
         R"({"theme_mode":"dark","default_sender_name":"  Lê Văn A ","default_sender_email":"a@x.vn",)"
         R"("default_sender_phone":"0901\t"})",
         full},
        {"key twice", R"({"theme_mode":"dark","theme_mode":"dark"})", defaults},
        {"theme and theme_mode", R"({"theme":"dark","theme_mode":"dark"})", defaults},
        {"unknown key twice is ignored", R"({"x":1,"x":2,"theme":"dark"})", dark_only},
        {"trailing garbage", R"({"theme":"dark"} x)", defaults},
        {"trailing blanks", "{\"theme\":\"dark\"}\n\n  ", dark_only},
        {"not an object", R"(["dark"])", defaults},
        {"invalid json", R"({"theme":"dark")", defaults},
        {"not utf-8", "{\"default_sender_name\":\"\xC3\x28\"}", defaults},
    };
    fs::path p = dir.root() / "prefs.json";
    // One bad known field discards the whole file: with a null theme, the valid sender name "B" is
    // dropped too. A repeated known key, or theme together with theme_mode, has the same effect
    // even when the values agree, whereas a repeated unknown key is ignored. Blanks after the
    // closing brace are accepted, other text there is not.
    for (const auto& c : cases) {
        // Opening for output truncates the file, so no bytes of a longer earlier case remain.
        write_bytes(p, c.text);
        EXPECT_EQ(load_ui_prefs(p), c.expected) << c.name;
    }
    EXPECT_EQ(load_ui_prefs(dir.root() / "missing.json"), defaults);
}

TEST(UiPrefs, SaveWritesNormalisedLayoutAndRoundTrips) {
    test::TempDataDir dir;
    // Neither nested nor deeper exists yet, so the save has to create both levels.
    fs::path p = dir.root() / "nested" / "deeper" / "ui_prefs.json";
    // The quotes inside the name check JSON escaping; the padding and capitals check that values
    // are normalised before they are written, not just on loading.
    UiPrefs prefs{"  DARK ", "  Nguyễn \"Bảo\"  ", "b@x.vn", ""};
    ASSERT_TRUE(save_ui_prefs(p, prefs));
    EXPECT_EQ(read_bytes(p),
              "{\n"
              "  \"theme_mode\": \"dark\",\n"
              "  \"default_sender_name\": \"Nguyễn \\\"Bảo\\\"\",\n"
              "  \"default_sender_email\": \"b@x.vn\",\n"
              "  \"default_sender_phone\": \"\"\n"
              "}");
    UiPrefs expected{"dark", "Nguyễn \"Bảo\"", "b@x.vn", ""};
    EXPECT_EQ(load_ui_prefs(p), expected);

    // Replacing keeps no temporary files behind.
    ASSERT_TRUE(save_ui_prefs(p, default_ui_prefs()));
    EXPECT_EQ(load_ui_prefs(p), default_ui_prefs());
    // Counts the entries in the target folder: the one left must be ui_prefs.json itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

// What is saved loads back the same: a sender field padded with invisible
// characters (byte order marks, zero-width spaces) is saved trimmed and
// loads back as saved, never with one mark of two left over.
TEST(UiPrefs, PaddedSenderFieldsLoadBackAsSaved) {
    test::TempDataDir dir;
    const fs::path p = dir.root() / "ui_prefs.json";
    const struct {
        const char* name;
        std::string typed, kept;
    } cases[] = {
        {"two byte order marks", "\uFEFF\uFEFF", ""},
        {"byte order marks around a name", "\uFEFF\uFEFFLê Văn A\uFEFF", "Lê Văn A"},
        {"zero-width space and no-break space", "\u200B\u00A0Lê Văn A\u200B", "Lê Văn A"},
        {"inner mark kept", "Lê\uFEFFVăn", "Lê\uFEFFVăn"},
    };
    for (const auto& c : cases) {
        UiPrefs typed = default_ui_prefs();
        // The same text goes into two sender fields, so a trim applied to just one of them is
        // noticed.
        typed.default_sender_name = c.typed;
        typed.default_sender_email = c.typed;
        ASSERT_TRUE(save_ui_prefs(p, typed)) << c.name;
        const UiPrefs loaded = load_ui_prefs(p);
        EXPECT_EQ(loaded.default_sender_name, c.kept) << c.name;
        EXPECT_EQ(loaded.default_sender_email, c.kept) << c.name;
        // Saving the loaded value must be a fixed point: once trimmed, another save and load
        // changes nothing.
        ASSERT_TRUE(save_ui_prefs(p, loaded)) << c.name;
        EXPECT_EQ(load_ui_prefs(p), loaded) << c.name << ": a second round trip changed it";
    }
}

TEST(UiPrefs, SaveReportsUnwritablePlaces) {
    test::TempDataDir dir;
    fs::path blocker = dir.root() / "file";
    write_bytes(blocker, "x");
    // A regular file stands where a parent folder is needed, so the save fails while creating
    // folders, and the message names that parent, not the target.
    auto bad_parent = save_ui_prefs(blocker / "sub" / "ui_prefs.json", default_ui_prefs());
    ASSERT_FALSE(bad_parent);
    EXPECT_EQ(bad_parent.error().message,
              "Không thể tạo thư mục cấu hình giao diện: " + (blocker / "sub").string());
    EXPECT_FALSE(bad_parent.error().cause.empty());

    fs::path folder = dir.root() / "is_a_folder";
    // Here the parent is fine but the target is itself a folder, and not an empty one, so the
    // failure comes from writing and the message names the target.
    fs::create_directories(folder / "inside");
    auto bad_target = save_ui_prefs(folder, default_ui_prefs());
    ASSERT_FALSE(bad_target);
    EXPECT_EQ(bad_target.error().message, "Không thể ghi tệp tùy chọn giao diện: " + folder.string());
}

}  // namespace
}  // namespace zarem
