/*
 * Builds the XML of a Word package part by part, appending elements in the order the Office
 * schemas demand, so a moved append can yield a file Word rejects. The writers hold no common
 * state but must agree on ids: relationship ids follow record order, numbering instance 3 is the
 * first ordered list, and notes -1 and 0 appear in both settings and footnotes. Titles,
 * relationship targets and list markers go through push_xml_text, while the body and the notes are
 * appended as they come and must already be well-formed markup. Measures start as view pixels and
 * end as half-points or twips.
 */
#include "app/docx_export/parts.hpp"

#include <fmt/format.h>

#include <array>

#include "base/utf8.hpp"
#include "base/xml_text.hpp"

namespace morv::docx {

namespace {

constexpr std::string_view W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view PKG_RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
// Stem of the content types: "document.main" becomes this text, a dot, "document.main" and "+xml".
constexpr std::string_view WML = "application/vnd.openxmlformats-officedocument.wordprocessingml";

std::string start() { return std::string(XML_DECLARATION); }

// Word reads w:sz for most scripts and w:szCs for complex ones such as Arabic, so both carry the
// same number of half-points. The callers here pass a scale that is already clamped.
std::string size_element(double scale, double px) {
    long v = half_points(scale, px);
    return fmt::format(R"(<w:sz w:val="{0}"/><w:szCs w:val="{0}"/>)", v);
}

}  // namespace

// The const would give this internal linkage; the extern declaration in the header, seen first,
// makes it visible to other units. Each piece but the last ends in a space, which keeps the joined
// attributes apart.
const std::string_view NAMESPACE_SET =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
    R"(xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")";

// The first matching suffix returns at once, so one is dropped at most: "notes.md.txt" becomes
// "notes.md", and ".md" alone becomes empty. The result is a view into the argument and lives no
// longer than its text.
std::string_view docx_title(std::string_view title) {
    for (std::string_view suffix : {".md", ".markdown", ".txt"})
        if (title.ends_with(suffix))
            return title.substr(0, title.size() - suffix.size());
    return title;
}

std::string content_types_xml(std::span<const std::string> media_names, bool footnotes, bool footer) {
    std::string out = start();
    out += R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)";
    out += R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)";
    out += R"(<Default Extension="xml" ContentType="application/xml"/>)";
    // Asks whether some media name has the extension, so that a default is written once however
    // many pictures share it; a package may not declare an extension twice. With no media the
    // answer is false.
    auto any_ends = [&](std::string_view suffix) {
        for (const std::string& name : media_names)
            if (name.ends_with(suffix))
                return true;
        return false;
    };
    if (any_ends(".png"))
        out += R"(<Default Extension="png" ContentType="image/png"/>)";
    if (any_ends(".jpg"))
        out += R"(<Default Extension="jpg" ContentType="image/jpeg"/>)";
    // An override beats the generic xml default for one part. The part name and the type are
    // separate arguments because they can differ, as with "footer1" and "footer".
    auto override_part = [&](std::string_view part, std::string_view type) {
        out += fmt::format(R"(<Override PartName="/word/{}.xml" ContentType="{}.{}+xml"/>)", part, WML, type);
    };
    override_part("document", "document.main");
    override_part("styles", "styles");
    override_part("numbering", "numbering");
    override_part("settings", "settings");
    if (footnotes)
        override_part("footnotes", "footnotes");
    if (footer)
        override_part("footer1", "footer");
    out += R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)";
    out += "</Types>";
    return out;
}

// The two types come from different namespaces: the main document from the office one, the core
// properties from the package one. Both targets are relative to the package root and so have no
// leading slash.
std::string package_relationships_xml() {
    return start() + fmt::format(R"(<Relationships xmlns="{0}">)"
                                 R"(<Relationship Id="rId1" Type="{1}/officeDocument" Target="word/document.xml"/>)"
                                 R"(<Relationship Id="rId2" Type="{0}/metadata/core-properties" Target="docProps/core.xml"/>)"
                                 "</Relationships>",
                                 PKG_RELS_NS, R_NS);
}

std::string core_properties_xml(std::string_view title) {
    std::string out = start();
    out += R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title>)";
    // A title is free text and may hold characters such as & or <, so it is not appended raw.
    push_xml_text(out, docx_title(title));
    out += "</dc:title><dc:creator>Morv</dc:creator></cp:coreProperties>";
    return out;
}

// The body must be complete block markup, since nothing here checks or escapes it. The section
// properties have to be the last child of w:body, and within them the footer reference precedes
// the page size. A footer id must name a record in the document's relationships part.
std::string document_xml(std::string_view body, const std::optional<std::string>& footer_id, PaperSize paper) {
    std::string out = start();
    out += fmt::format("<w:document {}><w:body>", NAMESPACE_SET);
    out += body;
    out += "<w:sectPr>";
    if (footer_id)
        out += fmt::format(R"(<w:footerReference w:type="default" r:id="{}"/>)", *footer_id);
    PageTwips page = page_twips(paper);
    // Argument {2} serves all four margins and {3} both the header and footer distances, so the
    // page is symmetrical. All are in twips, 1440 to the inch.
    out += fmt::format(R"(<w:pgSz w:w="{0}" w:h="{1}"/><w:pgMar w:top="{2}" w:right="{2}" w:bottom="{2}" w:left="{2}" )"
                       R"(w:header="{3}" w:footer="{3}" w:gutter="0"/><w:cols w:space="720"/>)",
                       page.width, page.height, MARGIN_TWIPS, HEADER_FOOTER_TWIPS);
    out += "</w:sectPr></w:body></w:document>";
    return out;
}

std::string relationships_xml(const RelationshipList& relationships) {
    std::string out = start() + fmt::format(R"(<Relationships xmlns="{}">)", PKG_RELS_NS);
    std::size_t id = 0;
    for (const Relationship& r : relationships.records()) {
        // Ids are positions counted from 1: the third record is rId3. References in the body hold
        // only while the records keep their order. The type is a bare last segment, joined to the
        // office namespace.
        out += fmt::format(R"(<Relationship Id="rId{}" Type="{}/{}" Target=")", ++id, R_NS, r.type);
        push_xml_text(out, r.target);
        // This also closes the Target attribute opened above. Without TargetMode="External" Word
        // would look for a web address as a part inside the package.
        out += r.external ? R"(" TargetMode="External"/>)" : R"("/>)";
    }
    out += "</Relationships>";
    return out;
}

std::string styles_xml(std::string_view body_font, std::string_view code_font, const Palette& palette, double scale) {
    // Clamped once here; every size and line height below uses s, not the raw argument.
    const double s = clamp_scale(scale);
    const std::string muted = docx_color(palette.muted), accent = docx_color(palette.accent);
    std::string out = start();
    // The document defaults, from which the styles below inherit whatever they leave out. With
    // "atLeast" the line value is a minimum in twips, so a tall picture or formula in a line is
    // not cut off.
    out += fmt::format(R"(<w:styles xmlns:w="{}"><w:docDefaults><w:rPrDefault><w:rPr>{}<w:color w:val="{}"/>{})"
                       R"(<w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>)"
                       R"(<w:pPrDefault><w:pPr><w:spacing w:after="210" w:line="{}" w:lineRule="atLeast"/></w:pPr>)"
                       R"(</w:pPrDefault></w:docDefaults>)",
                       W_NS, font_element(body_font), docx_color(palette.ink), size_element(s, 16), scaled_twips(s, 26));
    out += R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
           R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/>)"
           R"(<w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)";
    // Font size, line height and the space before and after, all in view pixels at scale 1.
    struct Heading {
        double size, line, before, after;
    };
    static constexpr std::array<Heading, 6> HEADINGS{{
        {30, 38, 28, 12}, {23, 31, 22, 10}, {18, 26, 16, 8}, {16.5, 24, 14, 8}, {15, 22, 12, 8}, {13.5, 20, 10, 10},
    }};
    for (std::size_t i = 0; i < HEADINGS.size(); ++i) {
        const Heading& h = HEADINGS[i];
        // Size and line height follow the scale, but the spacing does not: it is pixels times 15
        // (1440 twips over 96 pixels per inch), so heading 1 always gets 28 * 15 = 420 before.
        // Outline levels count from 0 while style names count from 1. Only the sixth heading is
        // muted, and its colour must precede the size in the run properties.
        out += fmt::format(R"(<w:style w:type="paragraph" w:styleId="Heading{0}"><w:name w:val="heading {0}"/>)"
                           R"(<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>)"
                           R"(<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="{1}" w:after="{2}" w:line="{3}" w:lineRule="atLeast"/>)"
                           R"(<w:outlineLvl w:val="{4}"/></w:pPr><w:rPr><w:b/><w:bCs/>{5}{6}</w:rPr></w:style>)",
                           i + 1, round_half_away(h.before * 15), round_half_away(h.after * 15), scaled_twips(s, h.line), i,
                           i == 5 ? fmt::format(R"(<w:color w:val="{}"/>)", muted) : std::string(), size_element(s, h.size));
    }
    // Border width is in eighths of a point, so 18 is 2.25 pt or 3 pixels; the border's space is
    // in points, and the indent of 300 twips is 20 pixels.
    out += fmt::format(R"(<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/>)"
                       R"(<w:next w:val="Normal"/><w:uiPriority w:val="29"/><w:qFormat/><w:pPr><w:pBdr>)"
                       R"(<w:left w:val="single" w:sz="18" w:space="12" w:color="{}"/></w:pBdr><w:ind w:left="300"/></w:pPr>)"
                       R"(<w:rPr><w:i/><w:iCs/><w:color w:val="{}"/></w:rPr></w:style>)",
                       docx_color(quote_rule_color(palette)), muted);
    // Sets the line height alone, so the space after a code paragraph still comes from the
    // document defaults.
    out += fmt::format(R"(<w:style w:type="paragraph" w:styleId="Code"><w:name w:val="Code"/><w:basedOn w:val="Normal"/><w:qFormat/>)"
                       R"(<w:pPr><w:spacing w:line="{}" w:lineRule="atLeast"/></w:pPr><w:rPr>{}{}</w:rPr></w:style>)",
                       scaled_twips(s, 20), font_element(code_font), size_element(s, 13));
    out += fmt::format(R"(<w:style w:type="paragraph" w:styleId="Caption"><w:name w:val="caption"/><w:basedOn w:val="Normal"/>)"
                       R"(<w:next w:val="Normal"/><w:qFormat/><w:pPr><w:spacing w:after="210"/><w:jc w:val="center"/></w:pPr>)"
                       R"(<w:rPr><w:color w:val="{}"/>{}</w:rPr></w:style>)",
                       muted, size_element(s, 12));
    out += fmt::format(R"(<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/>)"
                       R"(<w:basedOn w:val="DefaultParagraphFont"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
                       R"(<w:rPr><w:color w:val="{}"/><w:u w:val="single"/></w:rPr></w:style>)",
                       accent);
    // With the "auto" rule the line value counts in 240ths of a line, not twips, so 240 means
    // single spacing whatever the font size.
    out += fmt::format(R"(<w:style w:type="paragraph" w:styleId="FootnoteText"><w:name w:val="footnote text"/>)"
                       R"(<w:basedOn w:val="Normal"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
                       R"(<w:pPr><w:spacing w:after="60" w:line="240" w:lineRule="auto"/></w:pPr><w:rPr>{}</w:rPr></w:style>)",
                       size_element(s, 13));
    out += fmt::format(R"(<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/>)"
                       R"(<w:basedOn w:val="DefaultParagraphFont"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>)"
                       R"(<w:rPr><w:color w:val="{}"/><w:vertAlign w:val="superscript"/></w:rPr></w:style>)",
                       accent);
    // The default table style: no padding above or below, 108 twips (5.4 pt) at the sides. Its
    // string also closes w:styles, so further styles must be added before it.
    out += R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
           R"(<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>)"
           R"(<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/>)"
           R"(<w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style></w:styles>)";
    return out;
}

namespace {

// The three glyphs of a bullet style, by depth 0, 1 and 2 and deeper.
std::array<char32_t, 3> bullet_glyphs(const BulletStyle& style) {
    using K = BulletStyle::Kind;
    switch (style.kind) {
    case K::Classic: return {U'•', U'•', U'•'};
    case K::DiscCircleSquare: return {U'•', U'◦', U'▪'};
    case K::DashDot: return {U'–', U'•', U'◦'};
    case K::Triangle: return {U'▸', U'◦', U'▪'};
    case K::Diamond: return {U'◆', U'◇', U'▪'};
    // Leaves the switch for the return below, which hands back the glyphs from the settings.
    case K::Custom: break;
    }
    return style.markers;
}

// Academic counts 1, a, i and Outline I, A, 1; levels deeper than the third keep the third format.
std::string_view ordered_format(OrderedStyle style, std::size_t level) {
    switch (style) {
    case OrderedStyle::Decimal: break;
    case OrderedStyle::Academic: return level == 0 ? "decimal" : level == 1 ? "lowerLetter" : "lowerRoman";
    case OrderedStyle::Outline: return level == 0 ? "upperRoman" : level == 1 ? "upperLetter" : "decimal";
    }
    return "decimal";
}

// The text is a bullet glyph or a pattern such as "%1.", and a custom glyph may itself need
// escaping. Text starts at 390 + 330 * level twips and the marker hangs 300 to its left: on level
// 0 the marker is at 90 and the text at 390, on level 2 at 750 and 1050.
void push_level(std::string& out, std::size_t level, std::string_view format, std::string_view text) {
    out += fmt::format(R"(<w:lvl w:ilvl="{}"><w:start w:val="1"/><w:numFmt w:val="{}"/><w:lvlText w:val=")", level, format);
    push_xml_text(out, text);
    out += fmt::format(R"("/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="{}" w:hanging="300"/></w:pPr></w:lvl>)",
                       390 + 330 * level);
}

}  // namespace

std::string numbering_xml(const ListMarkers& markers, std::span<const std::uint32_t> ordered_starts) {
    constexpr std::size_t LEVELS = 9;
    std::string out = start() + fmt::format(R"(<w:numbering xmlns:w="{}">)", W_NS);
    const std::array<char32_t, 3> glyphs = bullet_glyphs(markers.bullets);
    out += R"(<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>)";
    // There are three glyphs for nine levels, so the third repeats from depth 2 on.
    for (std::size_t i = 0; i < LEVELS; ++i)
        push_level(out, i, "bullet", utf8::encode(glyphs[std::min<std::size_t>(i, 2)]));
    out += R"(</w:abstractNum><w:abstractNum w:abstractNumId="1"><w:multiLevelType w:val="hybridMultilevel"/>)";
    // In the pattern "%3." Word puts the current number of the third level, so each level shows
    // its own number alone and not a chain like 1.2.3.
    for (std::size_t i = 0; i < LEVELS; ++i)
        push_level(out, i, ordered_format(markers.ordered, i), fmt::format("%{}.", i + 1));
    // The schema wants every abstract numbering before the first instance, so no w:abstractNum may
    // follow this line.
    out += R"(</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
           R"(<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>)";
    // Each ordered list gets its own instance of the shared ordered numbering; the overrides make
    // it count afresh instead of continuing the previous list. Starts {5, 1} give instance 3
    // starting at 5 and instance 4 at 1, with deeper levels starting at 1. The body must number
    // its lists in this same order.
    for (std::size_t k = 0; k < ordered_starts.size(); ++k) {
        out += fmt::format(R"(<w:num w:numId="{}"><w:abstractNumId w:val="1"/>)", k + 3);
        for (std::size_t i = 0; i < LEVELS; ++i)
            out += fmt::format(R"(<w:lvlOverride w:ilvl="{}"><w:startOverride w:val="{}"/></w:lvlOverride>)", i,
                               i == 0 ? ordered_starts[k] : 1);
        out += "</w:num>";
    }
    out += "</w:numbering>";
    return out;
}

std::string settings_xml(bool footnotes) {
    std::string out = start() + fmt::format(R"(<w:settings xmlns:w="{}"><w:defaultTabStop w:val="720"/>)", W_NS);
    // Names the two separator notes that footnotes_xml writes. Without a footnotes part the ids
    // would point at nothing, so the flag must match the presence of that part.
    if (footnotes)
        out += R"(<w:footnotePr><w:footnote w:id="-1"/><w:footnote w:id="0"/></w:footnotePr>)";
    // Without this setting Word opens the document in compatibility mode.
    out += R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" )"
           R"(w:val="15"/></w:compat></w:settings>)";
    return out;
}

std::string footnotes_xml(std::string_view notes) {
    std::string out = start() + fmt::format("<w:footnotes {}>", NAMESPACE_SET);
    // The kind serves both as the note's type and as the name of the element in its run. Ids -1
    // and 0 are taken here, so the notes passed in must use others.
    for (std::string_view kind : {"separator", "continuationSeparator"})
        out += fmt::format(R"(<w:footnote w:type="{0}" w:id="{1}"><w:p><w:pPr><w:spacing w:after="0" w:line="240" )"
                           R"(w:lineRule="auto"/></w:pPr><w:r><w:{0}/></w:r></w:p></w:footnote>)",
                           kind, kind == "separator" ? "-1" : "0");
    out += notes;
    out += "</w:footnotes>";
    return out;
}

std::string footer_xml(const Palette& palette, double scale) {
    const std::string rpr = fmt::format(R"(<w:rPr><w:color w:val="{}"/>{}</w:rPr>)", docx_color(palette.muted),
                                        size_element(clamp_scale(scale), 11));
    // A complex field is a run sequence: begin, instruction, separate, cached result, end. The "1"
    // is a placeholder shown until Word computes the real number. Formatting belongs to single
    // runs, so the same properties are repeated in each.
    auto field = [&](std::string_view instruction) {
        return fmt::format(R"(<w:r>{0}<w:fldChar w:fldCharType="begin"/></w:r>)"
                           R"(<w:r>{0}<w:instrText xml:space="preserve"> {1} </w:instrText></w:r>)"
                           R"(<w:r>{0}<w:fldChar w:fldCharType="separate"/></w:r><w:r>{0}<w:t>1</w:t></w:r>)"
                           R"(<w:r>{0}<w:fldChar w:fldCharType="end"/></w:r>)",
                           rpr, instruction);
    };
    std::string out = start() + fmt::format("<w:ftr {}>", NAMESPACE_SET);
    out += R"(<w:p><w:pPr><w:spacing w:after="0"/><w:jc w:val="center"/></w:pPr>)";
    out += field("PAGE");
    // Without xml:space="preserve" the blanks around the slash could be dropped; the line reads
    // like "3 / 12".
    out += fmt::format(R"(<w:r>{}<w:t xml:space="preserve"> / </w:t></w:r>)", rpr);
    out += field("NUMPAGES");
    out += "</w:p></w:ftr>";
    return out;
}

}  // namespace morv::docx
