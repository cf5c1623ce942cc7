#include "core/search/search.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/model/document.hpp"
#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/search_fold.hpp"

namespace morv::search {
namespace {

// Where one atom's spelling sits in the display text and its U+FFFC in the field.
struct AtomSpan {
    std::size_t display_start = 0, display_end = 0;
    std::size_t field_start = 0, field_end = 0;
};

void spell_atom(std::string& out, const InlineAtom& atom) {
    if (const auto* ref = std::get_if<FootnoteRef>(&atom)) {
        out += "[^";
        out += ref->label;
        out += "]";
    } else if (const auto* math = std::get_if<InlineMath>(&atom)) {
        std::string_view fence = math->display ? "$$" : "$";
        out += fence;
        out += math->tex;
        out += fence;
    } else if (const auto* image = std::get_if<InlineImage>(&atom)) {
        out += image_label(image->alt, image->src);
    }
}

// Grapheme boundaries at increasing offsets of one field, in one pass over its runs: between two
// ASCII characters other than CR LF there is always a boundary (no ASCII character extends,
// joins or prepends), so only offsets next to other characters ask the segmenter.
struct BoundaryWalk {
    std::span<const unicode::TextRun> runs;
    std::size_t run = 0;
    std::size_t run_start = 0;

    // The byte at `at` of the joined text, moving forward to the run that holds it; -1 past the
    // end or behind the run at hand (offsets come in increasing order, so that is rare).
    int byte_at(std::size_t at) {
        if (runs.size() == 1)
            return at < runs[0].text.size() ? static_cast<unsigned char>(runs[0].text[at]) : -1;
        while (run < runs.size() && at - run_start >= runs[run].text.size() && at >= run_start) {
            run_start += runs[run].text.size();
            ++run;
        }
        if (run == runs.size() || at < run_start)
            return -1;
        return static_cast<unsigned char>(runs[run].text[at - run_start]);
    }

    bool is_boundary(std::size_t at) {
        if (at == 0)
            return true;
        int before = byte_at(at - 1), after = byte_at(at);
        if (before >= 0 && before < 0x80 && after < 0x80)
            return !(before == '\r' && after == '\n');
        return unicode::is_grapheme_boundary(runs, at);
    }
};

// Scratch space reused across fields.
struct Searcher {
    explicit Searcher(const unicode::SearchQuery& q) : query(q) {}

    const unicode::SearchQuery& query;
    std::string display;
    std::vector<AtomSpan> spans;
    std::vector<unicode::TextRun> runs;
    std::vector<unicode::ByteRange> hits;
    // The pattern neither begins with LF nor ends with CR: in ASCII text a hit then never ends or
    // begins inside CR LF (its own first byte is no LF, its last no CR, in either case).
    bool plain_edges = !query.pattern().starts_with('\n') && !query.pattern().ends_with('\r');

    // A display offset as a field offset; `is_end` for the end of a hit.
    std::size_t to_field(std::size_t d, bool is_end) const {
        if (spans.empty())
            return d;
        auto after = std::upper_bound(spans.begin(), spans.end(), d,
                                      [](std::size_t v, const AtomSpan& s) { return v < s.display_start; });
        if (after == spans.begin())
            return d;
        const AtomSpan& s = *(after - 1);
        if (d < s.display_end)  // inside the spelling: the whole atom
            return is_end && d > s.display_start ? s.field_end : s.field_start;
        return d - s.display_end + s.field_end;
    }

    // The matches, gathered compactly and built once at the end: plain records in blocks that
    // never move cost a fraction of a push of a whole match per hit.
    struct Pending {
        std::size_t key;  // into `keys`
        std::size_t start, end;
    };
    struct Key {
        BlockId block;
        SubTarget sub;
    };
    static constexpr std::size_t CHUNK = 4096;
    std::vector<Key> keys;
    std::vector<std::unique_ptr<Pending[]>> chunks;
    Pending* next = nullptr;  // the free end of the last chunk
    Pending* chunk_end = nullptr;

    [[gnu::noinline]] void new_chunk() {
        chunks.push_back(std::make_unique_for_overwrite<Pending[]>(CHUNK));
        next = chunks.back().get();
        chunk_end = next + CHUNK;
    }
    [[gnu::always_inline]] void push(const Pending& p) {
        if (next == chunk_end)
            new_chunk();
        *next++ = p;
    }
    std::size_t count() const {
        return chunks.empty() ? 0 : (chunks.size() - 1) * CHUNK + static_cast<std::size_t>(next - chunks.back().get());
    }

    // The key of this field, shared with the matches before when they are in it.
    std::size_t key_for(BlockId block, const SubTarget& sub) {
        if (keys.empty() || keys.back().block != block || keys.back().sub != sub)
            keys.push_back(Key{block, sub});
        return keys.size() - 1;
    }
    void add(BlockId block, const SubTarget& sub, MatchRange range) {
        push(Pending{key_for(block, sub), range.start, range.end});
    }
    // Where the last match ended when it is in this field.
    std::optional<std::size_t> last_end_in(BlockId block, const SubTarget& sub) const {
        if (chunks.empty())
            return std::nullopt;
        const Pending& last = next[-1];  // a chunk is made only to push into it
        const Key& k = keys[last.key];
        if (k.block != block || k.sub != sub)
            return std::nullopt;
        return last.end;
    }
    void build(std::vector<SearchMatch>& matches) const {
        matches.resize(count());
        SearchMatch* dst = matches.data();
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const Pending* end = c + 1 < chunks.size() ? chunks[c].get() + CHUNK : next;
            for (const Pending* at = chunks[c].get(); at != end; ++at, ++dst) {
                const Pending& p = *at;
                const Key& k = keys[p.key];
                dst->block = k.block;
                dst->sub = k.sub;
                dst->range = MatchRange{p.start, p.end};
            }
        }
    }

    void field(BlockId block, const SubTarget& sub, const FieldRef& f) {
        spans.clear();
        runs.clear();
        std::string_view text;
        if (const RichText* rt = f.rich()) {
            bool atoms = false;
            for (const InlineRun& run : rt->runs) {
                runs.push_back(unicode::TextRun{run.text, run.atom.has_value()});
                atoms = atoms || run.atom.has_value();
            }
            if (!atoms && rt->runs.size() == 1) {
                text = rt->runs[0].text;
            } else {
                display.clear();
                std::size_t at = 0;
                for (const InlineRun& run : rt->runs) {
                    if (run.atom) {
                        AtomSpan span{display.size(), 0, at, at + run.text.size()};
                        spell_atom(display, *run.atom);
                        span.display_end = display.size();
                        spans.push_back(span);
                    } else {
                        display += run.text;
                    }
                    at += run.text.size();
                }
                text = display;
            }
        } else if (const std::string* code = f.plain()) {
            runs.push_back(unicode::TextRun{*code, false});
            text = *code;
        } else {
            return;
        }
        if (text.empty())
            return;

        hits.clear();
        const bool ascii = unicode::is_ascii(text);
        query.find_all(text, hits, ascii);
        if (hits.empty())
            return;
        // Where the last match in this field ended: hits inside one atom's spelling map to the
        // same range and count once.
        const std::optional<std::size_t> before = last_end_in(block, sub);
        bool any = before.has_value();
        std::size_t last_end = before.value_or(0);
        const std::size_t key = key_for(block, sub);
        if (spans.empty() && ascii && plain_edges) {
            // ASCII throughout, and neither end of a hit next to CR LF's seam: every hit stands.
            auto at = hits.begin();
            if (any)
                while (at != hits.end() && at->start < last_end)
                    ++at;
            for (; at != hits.end(); ++at)
                push(Pending{key, at->start, at->end});
            return;
        }
        if (spans.empty()) {
            // The display text is the field's. Two characters below U+0300 other than CR LF
            // always part: none of them extends, joins, prepends or pairs (the first marks
            // start at U+0300). Within one run a two-byte sequence below U+0300 reads as written;
            // other hits ask the segmenter.
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            const bool one_run = runs.size() == 1;
            auto is_lead_below_0300 = [](unsigned char b) { return b >= 0xC2 && b < 0xCC; };
            auto is_continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
            auto is_boundary = [&](std::size_t at) {
                if (at == 0 || at >= text.size())
                    return true;
                const unsigned char before = bytes[at - 1], after = bytes[at];
                if ((before | after) < 0x80)
                    return !(before == '\r' && after == '\n');
                if (one_run) {
                    const bool small_before =
                        before < 0x80 || (at >= 2 && is_continuation(before) && is_lead_below_0300(bytes[at - 2]));
                    const bool small_after = after < 0x80 || (is_lead_below_0300(after) && at + 1 < text.size() &&
                                                              is_continuation(bytes[at + 1]));
                    if (small_before && small_after)
                        return true;
                }
                return unicode::is_grapheme_boundary(runs, at);
            };
            // With plain edges a hit's own end bytes are no LF first, no CR last: two ASCII
            // bytes around each end settle it.
            auto plain_ascii_at = [&](std::size_t at) {
                return at == 0 || at >= text.size() || (bytes[at - 1] | bytes[at]) < 0x80;
            };
            for (const unicode::ByteRange& hit : hits) {
                const bool quick = plain_edges && plain_ascii_at(hit.start) && plain_ascii_at(hit.end);
                if ((!quick && (!is_boundary(hit.start) || !is_boundary(hit.end))) || (any && last_end > hit.start))
                    continue;
                push(Pending{key, hit.start, hit.end});
                any = true;
                last_end = hit.end;
            }
            return;
        }
        BoundaryWalk walk{runs};
        for (const unicode::ByteRange& hit : hits) {
            const std::size_t start = to_field(hit.start, false);
            const std::size_t end = to_field(hit.end, true);
            if (!walk.is_boundary(start) || !walk.is_boundary(end))
                continue;
            if (any && last_end > start)
                continue;
            push(Pending{key, start, end});
            any = true;
            last_end = end;
        }
    }
};

}  // namespace

std::vector<SearchMatch> search(const Document& document, std::string_view query, bool case_sensitive) {
    std::vector<SearchMatch> out;
    const unicode::SearchQuery q(query, case_sensitive);
    if (q.empty())
        return out;
    Searcher s(q);

    for (const Block& block : document.blocks()) {
        const BlockKind& kind = block.kind;
        if (kind.is<BlockKind::FootnoteDefinition>() || kind.is<BlockKind::FootnoteContainer>())
            continue;
        if (const auto* math = kind.as<BlockKind::MathBlock>()) {
            if (q.occurs_in("$$" + math->tex + "$$"))
                s.add(block.id, SubTarget::body(), MatchRange{0, 0});
            continue;
        }
        const std::size_t count = kind.field_count();
        for (std::size_t i = 0; i < count; ++i) {
            const SubTarget sub = kind.sub_at(i);
            if (std::optional<FieldRef> f = kind.field(sub))
                s.field(block.id, sub, *f);
        }
    }

    for (const FootnoteTarget& target : document.notes().display_order()) {
        const FootnoteDef* def = document.footnote_definition(target);
        if (!def)
            continue;
        const std::optional<std::size_t> note = target.nested();
        const std::size_t count = def->field_count();
        for (std::size_t i = 0; i < count; ++i) {
            const SubTarget sub = note ? SubTarget::nested_footnote(*note, i) : SubTarget::footnote_child(i);
            if (std::optional<FieldRef> f = def->field(i))
                s.field(target.block(), sub, *f);
        }
    }
    s.build(out);
    return out;
}

}  // namespace morv::search
