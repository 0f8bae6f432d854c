/*
 * Turns an .xlsx package into plain structs that tests query by cell reference. read_xlsx_book
 * opens the zip, loads shared strings and styles first, then walks the workbook's sheets in order,
 * following relationship ids to each worksheet and its drawing. Cells hold an index into the
 * book's styles, so a style lookup needs both the sheet and the book. A file that can't be opened
 * or an unknown sheet name records a test failure and yields an empty object.
 */
#pragma once
// Reads back what our workbook writers produced, straight from the package
// XML (through our own zip reader): cells with their formulas and styles,
// merged ranges, row heights, column widths, print setup, footer, frozen
// panes, print titles and pictures. Only what the tests look at.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "utils/import_table.h"

namespace zarem::test {

// Flattened from one cellXfs entry and the font, fill and border it points to. Colours come from
// the rgb attribute alone, so a theme colour leaves the string empty.
struct XlsxCellStyle {
    std::string font_name;
    bool bold = false, italic = false;
    double size = 11;  // points
    std::string font_color;  // "FF0F172A" or ""
    std::string fill_color;  // solid fill, "" when none
    std::string num_format;  // format code, "" for General
    std::string horizontal, vertical;
    bool wrap = false;
    bool bordered = false;  // thin on all four sides
};

struct XlsxCell {
    std::string type;     // t attribute: "s", "str", "inlineStr", "" (number)...
    std::string value;    // resolved text of a string cell, the raw <v> otherwise
    std::string formula;  // with the leading "=", "" when none
    std::uint32_t style = 0;
    // An empty value gives 0, so a blank cell and a stored zero look the same here. Text that
    // doesn't start with a number makes std::stod throw.
    double number() const { return value.empty() ? 0.0 : std::stod(value); }
};

struct XlsxPicture {
    std::uint32_t col = 0, row = 0;  // top-left anchor (zero-based)
    std::int64_t cx = 0, cy = 0;     // size in EMU (9525 per pixel)
    std::string description;
};

struct XlsxSheet {
    std::string name;
    std::map<std::string, XlsxCell> cells;  // by reference "C12"
    std::vector<std::string> merges;        // "A1:J1"
    std::map<std::uint32_t, double> row_heights;  // 1-based row -> points (custom heights only)
    std::map<std::uint32_t, double> col_widths;   // 1-based column -> width
    std::set<std::uint32_t> hidden_cols;          // 1-based
    std::string paper_size, orientation, fit_to_width, fit_to_height;
    bool fit_to_page = false;
    std::map<std::string, std::string> margins;  // left, right, top, bottom, header, footer
    std::string odd_footer, odd_header;
    std::string pane_top_left, pane_state;
    std::string print_titles;
    std::vector<XlsxPicture> pictures;

    // Also true for a cell with a style but no content, since the reader stores each c element.
    // at() can't tell such a cell from an absent one.
    bool has(const std::string& ref) const { return cells.count(ref) > 0; }
    const XlsxCell& at(const std::string& ref) const {
        static const XlsxCell empty;
        auto it = cells.find(ref);
        return it == cells.end() ? empty : it->second;
    }
    std::string text(const std::string& ref) const { return at(ref).value; }
    std::string formula(const std::string& ref) const { return at(ref).formula; }
    double number(const std::string& ref) const { return at(ref).number(); }
    bool merged(const std::string& range) const {
        // Compares the exact text: with "A1:J1" stored, "A1:B1" inside it doesn't match.
        for (const auto& m : merges)
            if (m == range) return true;
        return false;
    }
    // Height in points of a 1-based row, none when the row keeps the default.
    std::optional<double> height(std::uint32_t row) const {
        auto it = row_heights.find(row);
        if (it == row_heights.end()) return std::nullopt;
        return it->second;
    }
};

struct XlsxBook {
    std::vector<XlsxSheet> sheets;
    std::vector<XlsxCellStyle> styles;  // by cellXfs index
    std::vector<std::string> media;     // names of the embedded pictures

    const XlsxSheet& sheet(const std::string& name) const {
        for (const auto& s : sheets)
            if (s.name == name) return s;
        // Marks the test failed but lets it run on, so the caller still needs a valid reference:
        // an empty sheet, whose cells all read as blank.
        ADD_FAILURE() << "no sheet " << name;
        static const XlsxSheet none;
        return none;
    }
    const XlsxCellStyle& style_of(const XlsxSheet& sheet, const std::string& ref) const {
        static const XlsxCellStyle none;
        // An absent cell has style 0 and so gets styles[0], not the blank style; check has() first
        // where that matters. The blank style answers an index past the end, such as 5 with five
        // styles.
        const auto idx = sheet.at(ref).style;
        return idx < styles.size() ? styles[idx] : none;
    }
    std::vector<std::string> sheet_names() const {
        std::vector<std::string> out;
        for (const auto& s : sheets) out.push_back(s.name);
        return out;
    }
};

namespace xlsx_detail {

// A read that fails and an entry that doesn't exist both collapse to an empty string, so callers
// can't tell them apart.
inline std::string entry(ZipPackage& zip, const std::string& name) {
    auto text = read_zip_entry_text(zip, name);
    if (!text || !*text) return {};
    return **text;
}

// Finds the relationship with this id and turns its target into a zip entry name. base is the
// folder of the part that owns the relationships and must end in "/", as the target is appended
// directly. An unknown id gives an empty string.
inline std::string rels_target(const std::string& rels_xml, const std::string& id, const std::string& base) {
    pugi::xml_document doc;
    doc.load_string(rels_xml.c_str());
    for (auto r : doc.child("Relationships").children("Relationship")) {
        if (id == r.attribute("Id").value()) {
            std::string target = r.attribute("Target").value();
            if (!target.empty() && target[0] == '/') return target.substr(1);
            // Resolve "../" against the base folder.
            std::string folder = base;
            while (target.rfind("../", 0) == 0) {
                target = target.substr(3);
                // Starting at size - 2 skips the folder's own trailing slash. For base
                // "xl/worksheets/" and target "../drawings/d.xml" the search starts at 12, finds
                // the slash at 2, keeps "xl/" and the result is "xl/drawings/d.xml". From "xl/" it
                // finds none and ends at the package root.
                auto cut = folder.find_last_of('/', folder.size() >= 2 ? folder.size() - 2 : 0);
                folder = cut == std::string::npos ? "" : folder.substr(0, cut + 1);
            }
            return folder + target;
        }
    }
    return {};
}

// Serves shared and inline strings, which have the same shape: plain text in t, or rich text in r
// runs joined in order. Runs "Van " and "10" give "Van 10".
inline std::string inline_text(const pugi::xml_node& node) {
    std::string out;
    if (auto t = node.child("t")) out += t.text().get();
    for (auto r : node.children("r")) out += r.child("t").text().get();
    return out;
}

// pugixml doesn't resolve namespaces, so names are matched with their literal xdr: prefix. Both
// children must hold a number, as std::stoul throws on empty text.
inline std::pair<std::uint32_t, std::uint32_t> anchor_cell(const pugi::xml_node& from) {
    return {static_cast<std::uint32_t>(std::stoul(from.child("xdr:col").text().get())),
            static_cast<std::uint32_t>(std::stoul(from.child("xdr:row").text().get()))};
}

}  // namespace xlsx_detail

inline XlsxBook read_xlsx_book(const std::filesystem::path& path) {
    using namespace xlsx_detail;
    XlsxBook book;
    auto opened = open_zip_package(path);
    if (!opened) {
        ADD_FAILURE() << "cannot open " << path << ": " << opened.error().message;
        return book;
    }
    ZipPackage& zip = **opened;

    // Shared strings.
    std::vector<std::string> shared;
    {
        pugi::xml_document doc;
        const std::string xml = entry(zip, "xl/sharedStrings.xml");
        // Cells refer to a string by its position, so each si is pushed, even a blank one. A
        // workbook without this part leaves the list empty.
        if (!xml.empty() && doc.load_string(xml.c_str()))
            for (auto si : doc.child("sst").children("si")) shared.push_back(inline_text(si));
    }

    // Styles.
    {
        // Must outlive the node vectors below, since pugixml nodes are handles into the document.
        pugi::xml_document doc;
        const std::string xml = entry(zip, "xl/styles.xml");
        doc.load_string(xml.c_str());
        auto ss = doc.child("styleSheet");
        std::map<int, std::string> num_formats;
        for (auto nf : ss.child("numFmts").children("numFmt"))
            num_formats[nf.attribute("numFmtId").as_int()] = nf.attribute("formatCode").value();
        // Ids 3 and 49 are built into the format and normally used without being declared. Set
        // last, they win over a declaration. Another undeclared built-in id leaves num_format
        // empty.
        num_formats[3] = "#,##0";
        num_formats[49] = "@";
        std::vector<pugi::xml_node> fonts, fills, borders;
        for (auto n : ss.child("fonts").children("font")) fonts.push_back(n);
        for (auto n : ss.child("fills").children("fill")) fills.push_back(n);
        for (auto n : ss.child("borders").children("border")) borders.push_back(n);
        for (auto xf : ss.child("cellXfs").children("xf")) {
            XlsxCellStyle st;
            const auto font_id = xf.attribute("fontId").as_uint();
            // A missing fontId reads as 0 and takes the first font; an index past the end keeps
            // the defaults. Fill and border work the same way.
            if (font_id < fonts.size()) {
                auto font = fonts[font_id];
                st.font_name = font.child("name").attribute("val").value();
                st.bold = static_cast<bool>(font.child("b"));
                st.italic = static_cast<bool>(font.child("i"));
                if (auto sz = font.child("sz")) st.size = sz.attribute("val").as_double(11);
                st.font_color = font.child("color").attribute("rgb").value();
            }
            const auto fill_id = xf.attribute("fillId").as_uint();
            if (fill_id < fills.size()) {
                auto pattern = fills[fill_id].child("patternFill");
                if (std::string(pattern.attribute("patternType").value()) == "solid")
                    st.fill_color = pattern.child("fgColor").attribute("rgb").value();
            }
            const auto border_id = xf.attribute("borderId").as_uint();
            if (border_id < borders.size()) {
                auto b = borders[border_id];
                st.bordered = std::string(b.child("left").attribute("style").value()) == "thin" &&
                              std::string(b.child("right").attribute("style").value()) == "thin" &&
                              std::string(b.child("top").attribute("style").value()) == "thin" &&
                              std::string(b.child("bottom").attribute("style").value()) == "thin";
            }
            const int num_id = xf.attribute("numFmtId").as_int();
            if (num_id != 0 && num_formats.count(num_id)) st.num_format = num_formats[num_id];
            auto align = xf.child("alignment");
            st.horizontal = align.attribute("horizontal").value();
            st.vertical = align.attribute("vertical").value();
            st.wrap = align.attribute("wrapText").as_bool();
            // One push per xf, whatever it lacked, keeps the index here equal to the s attribute
            // of the cells.
            book.styles.push_back(st);
        }
    }

    pugi::xml_document wb;
    const std::string wb_xml = entry(zip, "xl/workbook.xml");
    wb.load_string(wb_xml.c_str());
    const std::string wb_rels = entry(zip, "xl/_rels/workbook.xml.rels");
    std::map<std::string, std::string> titles;  // local sheet id -> print titles
    for (auto dn : wb.child("workbook").child("definedNames").children("definedName"))
        if (std::string(dn.attribute("name").value()) == "_xlnm.Print_Titles")
            titles[dn.attribute("localSheetId").value()] = dn.text().get();

    // localSheetId is the sheet's zero-based position in the workbook, not its sheetId, so the
    // counter must advance once per sheet. A sheet without titles gets an empty string.
    int index = 0;
    for (auto s : wb.child("workbook").child("sheets").children("sheet")) {
        XlsxSheet sheet;
        sheet.name = s.attribute("name").value();
        sheet.print_titles = titles[std::to_string(index++)];
        const std::string sheet_path = rels_target(wb_rels, s.attribute("r:id").value(), "xl/");
        pugi::xml_document doc;
        const std::string xml = entry(zip, sheet_path);
        doc.load_string(xml.c_str());
        auto ws = doc.child("worksheet");
        for (auto row : ws.child("sheetData").children("row")) {
            // ht counts just for rows flagged customHeight, so height() tells a height that was
            // set from one that was merely recorded.
            if (row.attribute("customHeight").as_bool())
                sheet.row_heights[row.attribute("r").as_uint()] = row.attribute("ht").as_double();
            for (auto c : row.children("c")) {
                XlsxCell cell;
                cell.type = c.attribute("t").value();
                cell.style = c.attribute("s").as_uint();
                // The file stores SUM(F10:F11) without the equals sign. The v read next is the
                // result saved in the file; nothing is calculated here.
                if (auto f = c.child("f")) cell.formula = std::string("=") + f.text().get();
                const std::string v = c.child("v").text().get();
                // For type "s" v is a zero-based index, so 4 means the fifth shared string, and an
                // index out of range throws.
                if (cell.type == "s")
                    cell.value = v.empty() ? "" : shared.at(std::stoul(v));
                else if (cell.type == "inlineStr")
                    cell.value = inline_text(c.child("is"));
                else
                    cell.value = v;
                sheet.cells[c.attribute("r").value()] = cell;
            }
        }
        // One col element covers an inclusive range: min 2 and max 4 set columns 2, 3 and 4. A
        // hidden column gets its width too.
        for (auto col : ws.child("cols").children("col"))
            for (auto i = col.attribute("min").as_uint(); i <= col.attribute("max").as_uint(); ++i) {
                sheet.col_widths[i] = col.attribute("width").as_double();
                if (col.attribute("hidden").as_bool()) sheet.hidden_cols.insert(i);
            }
        for (auto m : ws.child("mergeCells").children("mergeCell")) sheet.merges.push_back(m.attribute("ref").value());
        auto setup = ws.child("pageSetup");
        sheet.paper_size = setup.attribute("paperSize").value();
        sheet.orientation = setup.attribute("orientation").value();
        sheet.fit_to_width = setup.attribute("fitToWidth").value();
        sheet.fit_to_height = setup.attribute("fitToHeight").value();
        sheet.fit_to_page = ws.child("sheetPr").child("pageSetUpPr").attribute("fitToPage").as_bool();
        for (auto a : ws.child("pageMargins").attributes()) sheet.margins[a.name()] = a.value();
        sheet.odd_footer = ws.child("headerFooter").child("oddFooter").text().get();
        sheet.odd_header = ws.child("headerFooter").child("oddHeader").text().get();
        auto pane = ws.child("sheetViews").child("sheetView").child("pane");
        sheet.pane_top_left = pane.attribute("topLeftCell").value();
        sheet.pane_state = pane.attribute("state").value();

        // Pictures: the sheet's drawing part.
        const std::string folder = sheet_path.substr(0, sheet_path.find_last_of('/') + 1);
        const std::string file = sheet_path.substr(sheet_path.find_last_of('/') + 1);
        const std::string sheet_rels = entry(zip, folder + "_rels/" + file + ".rels");
        if (auto drawing = ws.child("drawing"); drawing && !sheet_rels.empty()) {
            const std::string drawing_path = rels_target(sheet_rels, drawing.attribute("r:id").value(), folder);
            pugi::xml_document d;
            const std::string dxml = entry(zip, drawing_path);
            d.load_string(dxml.c_str());
            // The default parse drops the XML declaration, so the first child is the drawing's
            // root. Its children are taken whatever their anchor kind, and those without a picture
            // are skipped.
            for (auto anchor : d.first_child().children()) {
                auto pic = anchor.child("xdr:pic");
                if (!pic) continue;
                XlsxPicture p;
                std::tie(p.col, p.row) = anchor_cell(anchor.child("xdr:from"));
                auto ext = pic.child("xdr:spPr").child("a:xfrm").child("a:ext");
                p.cx = ext.attribute("cx").as_llong();
                p.cy = ext.attribute("cy").as_llong();
                p.description = pic.child("xdr:nvPicPr").child("xdr:cNvPr").attribute("descr").value();
                sheet.pictures.push_back(p);
            }
        }
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

}  // namespace zarem::test
