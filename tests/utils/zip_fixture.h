/*
 * Builds a zip archive in memory and writes it out in one go. Each entry spec becomes a local
 * header followed by its body, while a matching directory record gathers in a second string that
 * is appended after the last body, before the end record. The workbook helper returns a list of
 * such specs, so a test can alter or add parts before passing it to the writer.
 */
#pragma once
// Writes small zip packages for the import tests, including the malformed
// ones no spreadsheet program would write (false sizes, encrypted flags).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace zarem::test {

struct ZipEntrySpec {
    // Lets an entry be written as a short braced list of name and data; the remaining arguments
    // default to a compressed entry with its true size and no flags.
    ZipEntrySpec(std::string n, std::string d, bool compress = true, std::optional<std::uint32_t> declared = std::nullopt,
                 std::uint16_t f = 0)
        : name(std::move(n)), data(std::move(d)), deflate(compress), declared_size(declared), flags(f) {}
    std::string name;
    std::string data;
    bool deflate = true;
    // When set, it replaces the size in the local header too; the checksum and the compressed size
    // still describe the real bytes.
    std::optional<std::uint32_t> declared_size;  // uncompressed size written to the directory
    // Copied as is into both headers. Setting a bit doesn't change the body, so an entry can be
    // marked encrypted while its data stays plain.
    std::uint16_t flags = 0;
};

inline std::string raw_deflate(const std::string& data) {
    z_stream zs{};
    // Negative window bits select a bare deflate stream without the zlib header and trailer, which
    // is the form zip entries hold.
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single Z_FINISH call has room to complete; the
    // string is cut to total_out afterwards.
    std::string out(deflateBound(&zs, data.size()), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
    std::string file, dir;
    // Zip numbers are little-endian, so the low byte goes first; u32 builds on this with the low
    // half first, and 0x04034b50 lands as 50 4B 03 04.
    auto u16 = [](std::string& s, std::uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& e : entries) {
        std::string body = e.deflate ? raw_deflate(e.data) : e.data;
        // Taken over the uncompressed data, as zip requires, even when the body is deflated.
        auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        // Must be read before the local header is appended, because the directory record points to
        // where that header starts.
        auto offset = static_cast<std::uint32_t>(file.size());
        // Both record kinds share this field order, and the directory one adds fields at the start
        // and before the name. Writing both from one place keeps their sizes, flags and checksum
        // equal. The order is fixed by the format, so a field can't be moved or dropped.
        auto header = [&](std::string& s, bool central) {
            u32(s, central ? 0x02014b50 : 0x04034b50);
            if (central) u16(s, 20);
            u16(s, 20);
            u16(s, e.flags);
            u16(s, e.deflate ? 8 : 0);
            u16(s, 0);
            u16(s, 0x21);
            u32(s, crc);
            u32(s, static_cast<std::uint32_t>(body.size()));
            u32(s, size);
            u16(s, static_cast<std::uint32_t>(e.name.size()));
            u16(s, 0);
            if (central) {
                u16(s, 0);
                u16(s, 0);
                u16(s, 0);
                u32(s, 0);
                u32(s, offset);
            }
            s += e.name;
        };
        header(file, false);
        file += body;
        header(dir, true);
    }
    // Recorded before the directory is appended, so it's the position where the directory begins.
    auto dir_offset = static_cast<std::uint32_t>(file.size());
    file += dir;
    u32(file, 0x06054b50);
    u16(file, 0);
    u16(file, 0);
    // The count is written twice: entries on this disk and entries in total, equal in a
    // single-file archive.
    u16(file, static_cast<std::uint32_t>(entries.size()));
    u16(file, static_cast<std::uint32_t>(entries.size()));
    u32(file, static_cast<std::uint32_t>(dir.size()));
    u32(file, dir_offset);
    u16(file, 0);
    // Binary mode matters here: a translated newline would shift the data away from the recorded
    // offsets.
    std::ofstream(path, std::ios::binary) << file;
}

// The package parts of a minimal workbook whose sheets hold the given
// <sheetData> inner XML. Sheet n is at xl/worksheets/sheet{n}.xml.
inline std::vector<ZipEntrySpec> minimal_workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
                                                  std::optional<std::string> shared_strings = std::nullopt) {
    std::vector<ZipEntrySpec> parts;
    std::string wb =
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // One number, counted from 1, links the three places: the second sheet gets rId2 in the
        // workbook, rId2 in the relationships and the part sheet2.xml. Names and cell XML are
        // inserted unescaped, so callers pass text that's already valid XML.
        std::string n = std::to_string(i + 1);
        wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                             sheets[i].second + "</sheetData></worksheet>"});
    }
    wb += "</sheets></workbook>";
    rels += "</Relationships>";
    parts.push_back({"xl/workbook.xml", wb});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels});
    // Without a value the part is left out altogether; an empty string still produces a table with
    // no entries.
    if (shared_strings)
        parts.push_back({"xl/sharedStrings.xml",
                         R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                             *shared_strings + "</sst>"});
    return parts;
}

}  // namespace zarem::test
