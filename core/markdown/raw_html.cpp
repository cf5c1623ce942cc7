// Raw inline HTML cut into the tags the reader finds in it: what an edit broke is text, the
// rest is HTML still.
#include <algorithm>
#include <string>

#include "core/markdown/write.hpp"

namespace morv {
namespace {

// Where the construct that may begin at text[at] == '<' would end (one past its '>'), or none.
// Only a guess: the reader decides whether it is HTML.
std::size_t candidate_end(std::string_view text, std::size_t at) {
    auto past = [&](std::string_view close, std::size_t from) {
        std::size_t found = text.find(close, from);
        return found == std::string_view::npos ? std::string_view::npos : found + close.size();
    };
    std::string_view rest = text.substr(at);
    if (rest.starts_with("<!-->"))
        return at + 5;
    if (rest.starts_with("<!--->"))
        return at + 6;
    if (rest.starts_with("<!--"))
        return past("-->", at + 4);
    if (rest.starts_with("<?"))
        return past("?>", at + 2);
    if (rest.starts_with("<![CDATA["))
        return past("]]>", at + 9);
    // A tag or a declaration: the first '>' outside a quoted attribute value.
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '<') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// Read inside a line of text, the piece is one raw HTML run of its own.
bool reads_as_html(std::string_view piece, const MarkdownReader& reader) {
    if (piece.find('\n') != std::string_view::npos)
        return false;
    std::vector<Segment> read = reader.parse_blocks("x " + std::string(piece), LabelScope{}, false, false);
    const auto* p = read.size() == 1 ? read.front().kind.as<BlockKind::Paragraph>() : nullptr;
    return p && p->text.runs.size() == 2 && p->text.runs[1].marks.contains(MarkSet::VERBATIM) &&
           p->text.runs[1].text == piece;
}

}  // namespace

std::vector<RawPiece> raw_html_pieces(std::string_view text, const MarkdownReader& reader) {
    if (!reader.can_read_back())
        return {RawPiece{0, text.size(), true}};
    std::vector<RawPiece> out;
    auto add = [&out](std::size_t start, std::size_t end, bool whole) {
        if (start == end)
            return;
        if (!whole && !out.empty() && !out.back().whole && out.back().end == start)
            out.back().end = end;
        else
            out.push_back(RawPiece{start, end, whole});
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            add(i, text.size(), false);
            break;
        }
        add(i, lt, false);
        std::size_t end = candidate_end(text, lt);
        if (end != std::string_view::npos && reads_as_html(text.substr(lt, end - lt), reader)) {
            add(lt, end, true);
            i = end;
        } else {
            add(lt, lt + 1, false);
            i = lt + 1;
        }
    }
    return out;
}

std::vector<std::string> whole_raw_html(const BlockKind& kind, const MarkdownReader& reader) {
    std::vector<std::string> out;
    for (std::size_t f = 0; f < kind.field_count(); ++f) {
        std::optional<FieldRef> field = kind.field(kind.sub_at(f));
        const RichText* text = field ? field->rich() : nullptr;
        if (!text)
            continue;
        for (const InlineRun& run : text->runs) {
            if (!run.marks.contains(MarkSet::VERBATIM))
                continue;
            for (const RawPiece& piece : raw_html_pieces(run.text, reader))
                if (piece.whole)
                    out.push_back(run.text.substr(piece.start, piece.end - piece.start));
        }
    }
    std::ranges::sort(out);
    return out;
}

}  // namespace morv
