// List markers: adjacent lists get different bullets or delimiters so that they read back as
// separate lists; where no choice helps, an HTML comment stands between them.
#include <span>

#include "core/markdown/write_parts.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

constexpr char BULLETS[] = {'-', '*', '+'};
constexpr char DELIMITERS[] = {'.', ')'};

// The order is the order of preference. Task lists share the bullets, so a task list next to a
// bullet list needs a different marker too.
std::span<const char> candidates_of(const BlockKind& kind) {
    if (kind.is<BlockKind::OrderedList>())
        return DELIMITERS;
    return BULLETS;
}

// The pointer refers into the kind and lasts only as long as the kind does.
const std::string* embed_source(const BlockKind& kind) {
    if (auto* e = kind.as<BlockKind::FencedEmbed>(); e && e->kind == "raw-markdown")
        return &e->source;
    return nullptr;
}

// The text written as it is: a raw block's, or a footnote container's source.
const std::string* verbatim_source(const BlockKind& kind) {
    if (const std::string* s = embed_source(kind))
        return s;
    if (auto* c = kind.as<BlockKind::FootnoteContainer>())
        return &c->source;
    return nullptr;
}

// The text whose marker a part carries: a kept list's source or a verbatim block's text.
std::optional<std::string_view> marker_text(const Part& part) {
    if (is_list_kind(part.kind()) && part.source)
        return *part.source;
    if (const std::string* s = verbatim_source(part.kind()))
        return *s;
    return std::nullopt;
}

std::optional<char> carried_marker(const Part& part) {
    if (auto text = marker_text(part))
        return list_marker_of(*text);
    return std::nullopt;
}

}  // namespace

// Borrows the kind, which must outlive the part and its copies. A part from made() holds its kind
// through a shared pointer instead, so copies of it share one kind.
Part Part::of(const BlockKind& kind, std::size_t block, std::optional<SourceText> source) {
    Part p;
    p.borrowed = &kind;
    p.block = block;
    p.source = std::move(source);
    return p;
}

Part Part::made(BlockKind kind, std::size_t block) {
    Part p;
    p.owned = std::make_shared<const BlockKind>(std::move(kind));
    p.block = block;
    return p;
}

bool is_list_kind(const BlockKind& kind) {
    return kind.is<BlockKind::BulletList>() || kind.is<BlockKind::OrderedList>() || kind.is<BlockKind::TaskList>();
}

bool is_raw_markdown(const BlockKind& kind) { return embed_source(kind) != nullptr; }

// For an ordered list the delimiter is the marker, not the number: "12) x" gives ')', and "12"
// alone gives none. What follows the marker is not looked at.
std::optional<char> list_marker_of(std::string_view text) {
    text = unicode::trim_white_space_start(text);
    std::size_t i = 0;
    if (text.empty())
        return std::nullopt;
    char c = text[i];
    if (c == '*' || c == '+' || c == '-')
        return c;
    if (c >= '0' && c <= '9') {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i < text.size() && (text[i] == ')' || text[i] == '.'))
            return text[i];
    }
    return std::nullopt;
}

void insert_separator_part(std::vector<Part>& parts, std::size_t at) {
    // The separator takes the block number of the part it goes before, or of the last part when it
    // goes at the end; with no parts it is 0.
    std::size_t block = at < parts.size() ? parts[at].block : (parts.empty() ? 0 : parts.back().block);
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at),
                 Part::made(BlockKind::FencedEmbed{"raw-markdown", std::string(SEPARATOR_SOURCE)}, block));
}

std::vector<std::size_t> choose_list_markers(std::vector<Part>& parts) {
    // An indented raw block or container would read as part of the list or definition before it.
    for (std::size_t i = parts.size(); i-- > 1;) {
        const Part& part = parts[i];
        const std::string* src = verbatim_source(part.kind());
        if (part.source || !src || src->empty() || ((*src)[0] != ' ' && (*src)[0] != '\t'))
            continue;
        const BlockKind& before = parts[i - 1].kind();
        const std::string* before_src = verbatim_source(before);
        if (is_list_kind(before) || before.is<BlockKind::FootnoteDefinition>() ||
            (before_src && (list_marker_of(*before_src) || before_src->starts_with("[^"))))
            insert_separator_part(parts, i);
    }

    std::vector<std::size_t> rewrite;
    std::size_t i = 0;
    while (i < parts.size()) {
        // The marker before the part, or 0 for none.
        char previous = i > 0 && parts[i - 1].marker ? *parts[i - 1].marker : '\0';
        Part& part = parts[i];
        const BlockKind& kind = part.kind();
        if (is_list_kind(kind) && !part.source) {
            std::span<const char> cands = candidates_of(kind);
            bool ordered = kind.is<BlockKind::OrderedList>();
            std::size_t j = i + 1;
            // Gathers the run of lists without kept source that draw on the same candidates. A
            // list of the other family ends the run, and its markers cannot clash with these
            // because the two sets have no character in common.
            while (j < parts.size() && !parts[j].source && is_list_kind(parts[j].kind()) &&
                   parts[j].kind().is<BlockKind::OrderedList>() == ordered)
                ++j;
            std::optional<char> next;
            // A following part with fixed text cannot change its marker, so the last list of the
            // run has to avoid it.
            if (j < parts.size() && ((is_list_kind(parts[j].kind()) && parts[j].source) || verbatim_source(parts[j].kind())))
                next = carried_marker(parts[j]);
            std::size_t length = j - i;
            std::vector<char> markers(length);
            bool chosen = false;
            // Tries each first marker and fills the rest with the first candidate that differs
            // from its neighbour, so three free bullet lists get '-', '*', '-'. One ordered list
            // between '.' and ')' has no choice left: '.' equals the marker before and ')' the one
            // after, so a separator is needed.
            for (char first : cands) {
                markers[0] = first;
                bool ok = true;
                for (std::size_t k = 1; k < length && ok; ++k) {
                    ok = false;
                    for (char c : cands) {
                        if (c != markers[k - 1] && !(k == length - 1 && next && c == *next)) {
                            markers[k] = c;
                            ok = true;
                            break;
                        }
                    }
                }
                if (!ok || first == previous || (next && *next == markers.back()))
                    continue;
                chosen = true;
                break;
            }
            if (!chosen) {
                insert_separator_part(parts, j);
                // The index stays on the run, so the next pass fetches its references anew; those
                // held here may dangle after the insertion.
                continue;  // the separator carries no marker, so the retry succeeds
            }
            for (std::size_t k = 0; k < length; ++k)
                parts[i + k].marker = markers[k];
            i = j;
            continue;
        }
        if (is_list_kind(kind) && part.source) {
            std::optional<char> own = list_marker_of(*part.source);
            if (own && *own == previous) {
                // Only kept lists are reported, by block number; a verbatim block with the same
                // clash gets a separator and no entry.
                rewrite.push_back(part.block);
                insert_separator_part(parts, i);
            }
        } else if (const std::string* src = verbatim_source(kind)) {
            std::optional<char> own = list_marker_of(*src);
            if (own && *own == previous)
                insert_separator_part(parts, i);
        }
        // Reads by index because an insertion above may have left the references dangling. After
        // one, this slot is the separator, and the part that clashed comes up again next with no
        // marker before it, so it is neither separated nor reported twice.
        parts[i].marker = carried_marker(parts[i]);
        ++i;
    }
    return rewrite;
}

}  // namespace morv
