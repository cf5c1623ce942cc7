// Whole files to documents: the byte-order mark and line endings, and the cut of the text into
// the kept source of every block, the gaps between them and the tail.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/markdown/read.hpp"
#include "core/model/sanitize.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The input with ill-formed UTF-8 repaired (into `repaired` when needed) and without its
// byte-order mark, which sets `bom`.
std::string_view repaired_without_bom(std::string_view input, std::string& repaired, bool& bom) {
    if (!utf8::is_valid(input)) {
        repaired = utf8::repair(input);
        input = repaired;
    }
    bom = input.size() >= 3 && input.starts_with(BOM);
    if (bom)
        input.remove_prefix(3);
    return input;
}

// Whether "[^" stands anywhere in the text. Searched by its rarer second byte: links put a "["
// on most lines of documentation, and the search for a pair stops at each one.
bool has_caret_bracket(std::string_view text) {
    for (std::size_t at = 1; at < text.size();) {
        const void* found = std::memchr(text.data() + at, '^', text.size() - at);
        if (!found)
            return false;
        std::size_t p = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (text[p - 1] == '[')
            return true;
        at = p + 1;
    }
    return false;
}

}  // namespace

Document parse_markdown(std::string_view input) {
    std::string repaired;
    bool bom = false;
    std::string_view text = repaired_without_bom(input, repaired, bom);

    // Most files have no carriage return: their text is read as it is, without a copy.
    std::size_t pairs = 0, line_feeds = 0, returns = 0;
    if (text.find('\r') != std::string_view::npos) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n')
                ++line_feeds;
            else if (text[i] == '\r') {
                ++returns;
                if (i + 1 < text.size() && text[i + 1] == '\n')
                    ++pairs;
            }
        }
    }
    bool crlf = pairs > 0 && line_feeds == pairs && returns == pairs;
    std::string normalized_copy;
    if (returns > 0)
        normalized_copy = normalize_line_endings(std::string(text));
    std::string_view normalized = returns > 0 ? std::string_view(normalized_copy) : text;

    // With mixed endings, cuts in the normalised text map back to the file's own bytes: the
    // positions of the line feeds that were CR LF pairs, in normalised coordinates.
    std::vector<std::size_t> pair_feeds;
    bool mapped = returns > 0 && !crlf;
    if (mapped) {
        for (std::size_t i = 0, k = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n')
                pair_feeds.push_back(i + 1 - ++k);
    }
    std::string_view from = mapped ? text : normalized;
    auto back = [&](std::size_t x) {
        return x + static_cast<std::size_t>(std::ranges::lower_bound(pair_feeds, x) - pair_feeds.begin());
    };

    // Every block's kept source is a slice of one copy of the file's text; each block goes into
    // the document as the reader hands it over.
    auto file = std::make_shared<const std::string>(from);
    // Footnote calls and definitions are spelt with "[^": without one, there is none to index.
    Document::Builder builder(has_caret_bracket(normalized));
    std::size_t cursor = 0;
    parse_blocks_each(normalized, LabelScope{}, true, true, [&](Segment&& segment) {
        std::size_t gap_start = back(cursor), start = back(segment.start), end = back(segment.end);
        builder.add(KeptText{SourceText(file, start, end - start), std::string(from.substr(gap_start, start - gap_start))},
                    std::move(segment.kind));
        cursor = segment.end;
    });
    Document document = std::move(builder).finish(std::string(from.substr(back(cursor))));
    document.set_line_endings(crlf, bom);
    return document;
}

Document parse_plain_text(std::string_view input) {
    std::string repaired;
    bool bom = false;
    std::string_view text = repaired_without_bom(input, repaired, bom);

    std::vector<BlockKind> kinds;
    std::vector<std::string> breaks;  // the break before each paragraph after the first
    std::size_t crlf_breaks = 0, lf_breaks = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) {
            kinds.push_back(BlockKind::Paragraph{RichText::plain(std::string(text.substr(at)))});
            break;
        }
        bool pair = nl > at && text[nl - 1] == '\r';
        std::size_t line_end = pair ? nl - 1 : nl;
        kinds.push_back(BlockKind::Paragraph{RichText::plain(std::string(text.substr(at, line_end - at)))});
        breaks.emplace_back(pair ? "\r\n" : "\n");
        ++(pair ? crlf_breaks : lf_breaks);
        at = nl + 1;
    }
    Document document = Document::from_kinds(true, std::move(kinds));
    for (std::size_t i = 1; i < document.blocks().size(); ++i)
        document.set_origin(document.blocks()[i].id,
                            SourceOrigin::After{document.blocks()[i - 1].id, std::move(breaks[i - 1])});
    document.set_line_endings(crlf_breaks > lf_breaks, bom);
    return document;
}

}  // namespace morv
