/*
 * Reads a package back into parts and runs its checks in a fixed order, stopping at the first
 * failure. The order matters: the required parts are confirmed before they are looked up without a
 * test, and the XML is checked before attribute_values scans it as plain text. Lookups go through
 * a map of views into the parts that were read, so that list has to live as long as the map. The
 * helpers for relationships and footnotes work on this map, and the summary is filled along the
 * way and returned only when everything passed.
 */
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "app/docx_export/verify.hpp"
#include "base/utf8.hpp"
#include "platform/zip/zip.hpp"

namespace morv::docx {

namespace {

constexpr std::string_view CONTENT_TYPES = "[Content_Types].xml";
constexpr std::string_view DOCUMENT = "word/document.xml";
constexpr std::string_view FOOTNOTES = "word/footnotes.xml";
constexpr std::string_view REQUIRED[] = {
    CONTENT_TYPES,         "_rels/.rels",     "docProps/core.xml",  DOCUMENT, "word/_rels/document.xml.rels",
    "word/styles.xml",     "word/numbering.xml", "word/settings.xml",
};

// Accepts only text that is a number from end to end: "-1" gives -1, while "", "12a", "+5" and
// values too large for a long give none.
std::optional<long> as_integer(std::string_view text) {
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// Values that aren't integers are dropped silently, so the result can be shorter than the input.
std::vector<long> integers(const std::vector<std::string>& values) {
    std::vector<long> out;
    for (const std::string& v : values)
        if (auto n = as_integer(v))
            out.push_back(*n);
    return out;
}

std::string bracketed(const std::vector<long>& list) {
    return fmt::format("[{}]", fmt::join(list, ", "));
}

using Parts = std::unordered_map<std::string_view, std::string_view>;

// The relationships of one part: ids that exist, and each internal target present.
Result<> check_relationships(const Parts& parts, std::string_view part, std::string_view rels_name) {
    // The caller must make sure that `part` itself is in the map, because its text is fetched
    // below with at().
    auto rels = parts.find(rels_name);
    if (rels == parts.end())
        return fail(fmt::format("missing relationships for {}", part));
    std::string_view xml = rels->second;
    std::vector<std::string> ids;
    // The trailing space keeps the enclosing "<Relationships" element from matching.
    const std::string open = "<Relationship ";
    for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        std::size_t end = xml.find('>', at);
        std::string_view element = xml.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at + 1);
        std::vector<std::string> id = attribute_values(element, "Relationship", "Id");
        std::vector<std::string> target = attribute_values(element, "Relationship", "Target");
        std::string the_id = id.empty() ? std::string() : id[0];
        // The id is recorded before the external test, since a hyperlink may refer to an external
        // relationship. A missing id is kept as an empty string.
        ids.push_back(the_id);
        if (element.find("TargetMode=\"External\"") != std::string_view::npos)
            continue;
        std::string the_target = target.empty() ? std::string() : target[0];
        // Targets are resolved against "word/", where both parts checked here live: "styles.xml"
        // must exist as "word/styles.xml". A missing target leaves just "word/".
        if (!parts.contains("word/" + the_target))
            return fail(fmt::format("{}: {} points at missing word/{}", part, the_id, the_target));
    }
    std::string_view text = parts.at(part);
    // Pictures and links are the two kinds of use looked up; each id they name must be among those
    // collected above.
    for (auto [element, attribute] : {std::pair{"a:blip", "r:embed"}, std::pair{"w:hyperlink", "r:id"}})
        for (const std::string& used : attribute_values(text, element, attribute))
            if (std::find(ids.begin(), ids.end(), used) == ids.end())
                return fail(fmt::format("{}: undefined relationship {}", part, used));
    return {};
}

// Needs summary.document to be set already. References are sorted and stripped of repeats, but
// notes keep their file order, so the notes must be ascending and unique to match: references 2,
// 1, 2 become [1, 2], which agrees with notes 1, 2 but not with 2, 1. Without a footnotes part the
// note list is empty, and a single reference is enough to fail.
Result<> check_footnotes(const Parts& parts, DocxPackageSummary& summary) {
    std::vector<long> references = integers(attribute_values(summary.document, "w:footnoteReference", "w:id"));
    std::sort(references.begin(), references.end());
    references.erase(std::unique(references.begin(), references.end()), references.end());
    std::vector<long> notes;
    if (auto found = parts.find(FOOTNOTES); found != parts.end()) {
        std::string_view xml = found->second;
        // Matched as literal text, so the writer must keep w:type before w:id with exactly this
        // spacing.
        if (xml.find(R"(<w:footnote w:type="separator" w:id="-1">)") == std::string_view::npos ||
            xml.find(R"(<w:footnote w:type="continuationSeparator" w:id="0">)") == std::string_view::npos)
            return fail("footnotes.xml lacks Word's separator (-1) or continuation (0)");
        // Skips the separators, whose ids are -1 and 0, and leaves the real notes.
        for (long id : integers(attribute_values(xml, "w:footnote", "w:id")))
            if (id > 0)
                notes.push_back(id);
        if (xml.find("<w:footnoteReference") != std::string_view::npos)
            return fail("a footnote references another footnote");
        summary.footnotes = std::string(xml);
    }
    summary.footnote_ids = notes;
    if (references != notes)
        return fail(fmt::format("footnote references {} do not match footnotes {}", bracketed(references),
                                bracketed(notes)));
    return {};
}

}  // namespace

Result<DocxPackageSummary> verify_docx_package(std::string_view bytes) {
    auto read = zip::read_zip_package(bytes);
    if (!read)
        return std::unexpected(read.error());
    const std::vector<zip::PackagePart>& list = *read;
    Parts parts;
    DocxPackageSummary summary;
    for (const zip::PackagePart& p : list) {
        // Both key and value are views into `list`; should a name occur twice, the first part
        // stays in the map.
        parts.emplace(p.name, p.data);
        summary.part_names.push_back(p.name);
    }
    for (std::string_view name : REQUIRED)
        if (!parts.contains(name))
            return fail(fmt::format("missing {}", name));
    // front() is valid here because the required parts were found, so the list isn't empty.
    if (list.front().name != CONTENT_TYPES)
        return fail(fmt::format("{} must be the first part", CONTENT_TYPES));

    for (const zip::PackagePart& p : list) {
        if (!p.name.ends_with(".xml") && !p.name.ends_with(".rels"))
            continue;
        if (!utf8::is_valid(p.data))
            return fail(fmt::format("{} is not UTF-8", p.name));
        if (auto problem = xml_part_error(p.data))
            return fail(zip::zip_error_with_context(p.name, *problem));
    }

    // A part is covered by its full name or by its extension: "word/media/image1.png" passes with
    // Extension="png". A name without a dot needs its own PartName entry. Both are compared as
    // text, case included.
    std::string_view types = parts.at(CONTENT_TYPES);
    for (const zip::PackagePart& p : list) {
        std::size_t dot = p.name.rfind('.');
        std::string extension = dot == std::string::npos ? std::string() : p.name.substr(dot + 1);
        bool by_name = types.find(fmt::format("PartName=\"/{}\"", p.name)) != std::string_view::npos;
        bool by_extension = dot != std::string::npos &&
                            types.find(fmt::format("Extension=\"{}\"", extension)) != std::string_view::npos;
        if (!by_name && !by_extension)
            return fail(fmt::format("no content type for {}", p.name));
    }

    summary.document = std::string(parts.at(DOCUMENT));
    // The footnotes part is optional, but once present it must have its own relationships part.
    for (auto [part, rels] : {std::pair{DOCUMENT, std::string_view("word/_rels/document.xml.rels")},
                              std::pair{FOOTNOTES, std::string_view("word/_rels/footnotes.xml.rels")}})
        if (parts.contains(part))
            if (auto checked = check_relationships(parts, part, rels); !checked)
                return std::unexpected(checked.error());
    // Runs after summary.document is filled, which it reads for the references.
    if (auto checked = check_footnotes(parts, summary); !checked)
        return std::unexpected(checked.error());

    for (std::size_t at = summary.document.find("<w:tblGrid>"); at != std::string::npos;
         at = summary.document.find("<w:tblGrid>", at + 1)) {
        // Each grid is cut out up to its own end tag, so one table's columns don't run into the
        // next one's.
        std::size_t end = summary.document.find("</w:tblGrid>", at);
        std::string_view grid = std::string_view(summary.document).substr(at, end == std::string::npos ? end : end - at);
        summary.table_grids.push_back(integers(attribute_values(grid, "w:gridCol", "w:w")));
    }
    for (const zip::PackagePart& p : list)
        if (p.name.starts_with("word/media/"))
            summary.media.push_back({p.name, p.data});
    return summary;
}

}  // namespace morv::docx
