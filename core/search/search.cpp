#include "core/search/search.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.hpp"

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

// One field's text within a FieldTexts: [begin, end) of its text, its atoms' spans (offsets
// from the field's start) at [spans_begin, spans_end).
struct FieldText {
    SubTarget sub;
    std::size_t begin = 0, end = 0;
    std::uint32_t spans_begin = 0, spans_end = 0;
    bool one_run = true;  // the field is one run (or code)
    bool ascii = true;
};

// The texts search reads in a run of fields, joined: for a rich field its runs with each atom
// spelled out, for code the code. What search keeps per block, so that a search reads one string
// per block instead of walking its runs.
struct FieldTexts {
    std::string text;
    std::vector<AtomSpan> spans;
    // The fields with text, in reading order: most blocks have one, kept beside the text.
    FieldText first;
    std::vector<FieldText> rest;
    std::size_t count = 0;
    bool math = false;    // a display-math block: `text` is "$$tex$$", matched as a whole
    bool skipped = false;  // footnote definitions and containers, searched in the notes' order

    void clear() {
        text.clear();
        spans.clear();
        rest.clear();
        count = 0;
    }

    // Appends a field's text; false when it has none.
    bool add(const SubTarget& sub, const FieldRef& f) {
        FieldText field{sub, text.size(), text.size(), static_cast<std::uint32_t>(spans.size()), 0, true, true};
        if (const RichText* rt = f.rich()) {
            field.one_run = rt->runs.size() == 1;
            std::size_t at = 0;
            for (const InlineRun& run : rt->runs) {
                if (run.atom) {
                    AtomSpan span{text.size() - field.begin, 0, at, at + run.text.size()};
                    spell_atom(text, *run.atom);
                    span.display_end = text.size() - field.begin;
                    spans.push_back(span);
                } else {
                    text += run.text;
                }
                at += run.text.size();
            }
        } else if (const std::string* code = f.plain()) {
            text += *code;
        } else {
            return false;
        }
        field.end = text.size();
        field.spans_end = static_cast<std::uint32_t>(spans.size());
        if (field.end == field.begin) {
            spans.resize(field.spans_begin);
            return false;
        }
        field.ascii = unicode::is_ascii(std::string_view(text).substr(field.begin, field.end - field.begin));
        if (count++ == 0)
            first = field;
        else
            rest.push_back(field);
        return true;
    }
};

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

// The bytes of a text equal to `a` or `b`, or (with `high`) 0x80 or above, sixteen at a time as
// bit masks: in prose a common letter is a few bytes apart, where a memchr call per hit costs
// more than the scan.
class ByteScan {
public:
    static constexpr std::size_t BLOCK = 16;

    ByteScan(std::string_view text, unsigned char a, unsigned char b, bool high)
        : p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()), a_(a), b_(b), high_(high) {
#if defined(__SSE2__)
        va_ = _mm_set1_epi8(static_cast<char>(a));
        vb_ = _mm_set1_epi8(static_cast<char>(b));
#endif
    }

    // Where the blocks that lie wholly inside the text end: from there on mask_at.
    std::size_t whole_end() const { return n_ >= BLOCK ? n_ - n_ % BLOCK : 0; }

    // Bit i for byte `base + i` of a block wholly inside the text.
    [[gnu::always_inline]] unsigned whole_mask(std::size_t base) const {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + base));
        unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va_), _mm_cmpeq_epi8(v, vb_))));
        if (high_)
            mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
        return mask;
#else
        return mask_at(base);
#endif
    }

    // Bit i for byte `base + i`, of the bytes from `base` (below the length) to the block's end.
    [[gnu::always_inline]] unsigned mask_at(std::size_t base) const {
#if defined(__SSE2__)
        if (n_ >= BLOCK) {
            // The last block overlaps the one before; its bytes before `base` are shifted out.
            const std::size_t at = base + BLOCK <= n_ ? base : n_ - BLOCK;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + at));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va_), _mm_cmpeq_epi8(v, vb_))));
            if (high_)
                mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
            return mask >> (base - at);
        }
#endif
        unsigned mask = 0;
        for (std::size_t i = base; i < n_ && i < base + BLOCK; ++i) {
            const unsigned char c = p_[i];
            if (c == a_ || c == b_ || (high_ && c >= 0x80))
                mask |= 1u << (i - base);
        }
        return mask;
    }

private:
    const unsigned char* p_;
    std::size_t n_;
    unsigned char a_, b_;
    bool high_;
#if defined(__SSE2__)
    __m128i va_, vb_;
#endif
};

// Matches in find order, written straight into chunks of raw storage that never move: a push is
// a bounds test and one record's copy, with no value-initialisation, no call and no regrowth.
class MatchBuffer {
public:
    MatchBuffer() = default;
    MatchBuffer(const MatchBuffer&) = delete;
    MatchBuffer& operator=(const MatchBuffer&) = delete;
    ~MatchBuffer() {
        for (SearchMatch* chunk : chunks_)
            alloc_.deallocate(chunk, CHUNK);
    }

    bool empty() const { return chunks_.empty(); }
    const SearchMatch& back() const { return end_[-1]; }  // a chunk is made only to push into it

    [[gnu::always_inline]] void push(const SearchMatch& proto, std::size_t start, std::size_t end) {
        if (end_ == cap_) [[unlikely]]
            new_chunk();
        ::new (static_cast<void*>(end_++)) SearchMatch{proto.block, proto.sub, MatchRange{start, end}};
    }

    std::vector<SearchMatch> take() const {
        std::vector<SearchMatch> out;
        if (chunks_.empty())
            return out;
        out.reserve((chunks_.size() - 1) * CHUNK + static_cast<std::size_t>(end_ - chunks_.back()));
        for (SearchMatch* chunk : chunks_)
            out.insert(out.end(), chunk, chunk == chunks_.back() ? end_ : chunk + CHUNK);
        return out;
    }

private:
    static_assert(std::is_trivially_destructible_v<SearchMatch>);
    static constexpr std::size_t CHUNK = 4096;

    [[gnu::noinline]] void new_chunk() {
        chunks_.reserve(chunks_.size() + 1);
        chunks_.push_back(alloc_.allocate(CHUNK));
        end_ = chunks_.back();
        cap_ = end_ + CHUNK;
    }

    std::allocator<SearchMatch> alloc_;
    std::vector<SearchMatch*> chunks_;
    SearchMatch* end_ = nullptr;  // the free end of the last chunk
    SearchMatch* cap_ = nullptr;
};

// Whether a non-ASCII character folds to exactly the one ASCII byte searched for (the Kelvin sign
// to k, the long s to s): asked once per distinct character of a search.
class FoldsToByte {
public:
    explicit FoldsToByte(char lower) : lower_(lower) {}

    bool operator()(char32_t cp) {
        Entry& e = cache_[cp % cache_.size()];
        if (e.cp != cp) {
            one_.clear();
            unicode::append_search_fold(one_, cp);
            e = Entry{cp, one_.size() == 1 && one_[0] == lower_};
        }
        return e.folds;
    }

private:
    struct Entry {
        char32_t cp = 0;  // no ASCII character is asked
        bool folds = false;
    };
    char lower_;
    std::string one_;
    std::array<Entry, 64> cache_{};
};

// Scratch space reused across fields.
struct Searcher {
    Searcher(const unicode::SearchQuery& q, bool sensitive) : query(q), case_sensitive(sensitive) {}

    const unicode::SearchQuery& query;
    const bool case_sensitive;
    MatchBuffer out;
    FieldTexts scratch;              // the walk's texts of one field
    std::span<const AtomSpan> spans;  // the atoms of the field at hand
    std::vector<unicode::TextRun> runs;
    std::vector<unicode::ByteRange> hits;
    // The pattern neither begins with LF nor ends with CR: in ASCII text a hit then never ends or
    // begins inside CR LF (its own first byte is no LF, its last no CR, in either case).
    bool plain_edges = !query.pattern().starts_with('\n') && !query.pattern().ends_with('\r');
    // A one-byte ASCII pattern other than CR and LF: searched in one pass that keeps its hits
    // as it finds them.
    bool one_byte = query.pattern().size() == 1 && static_cast<unsigned char>(query.pattern()[0]) < 0x80 && plain_edges;
    FoldsToByte folds{one_byte ? query.pattern()[0] : '\0'};

    // The field at hand: its runs for the segmenter are gathered only when a hit asks it, from
    // the block itself when the field's text was kept.
    const RichText* field_rich = nullptr;
    const std::string* field_code = nullptr;
    const BlockKind* field_kind = nullptr;
    const SubTarget* field_sub = nullptr;
    bool runs_ready = false;

    std::span<const unicode::TextRun> field_runs() {
        if (!runs_ready) {
            if (field_kind) {
                const std::optional<FieldRef> f = field_kind->field(*field_sub);
                field_rich = f ? f->rich() : nullptr;
                field_code = f ? f->plain() : nullptr;
                field_kind = nullptr;
            }
            runs.clear();
            if (field_rich)
                for (const InlineRun& run : field_rich->runs)
                    runs.push_back(unicode::TextRun{run.text, run.atom.has_value()});
            else
                runs.push_back(unicode::TextRun{*field_code, false});
            runs_ready = true;
        }
        return runs;
    }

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

    void add(BlockId block, const SubTarget& sub, MatchRange range) { out.push(SearchMatch{block, sub, {}}, range.start, range.end); }
    // Where the last match ended when it is in this field.
    std::optional<std::size_t> last_end_in(BlockId block, const SubTarget& sub) const {
        if (out.empty() || out.back().block != block || out.back().sub != sub)
            return std::nullopt;
        return out.back().range.end;
    }

    // A grapheme boundary of a field whose display text is its own. Two characters below U+0300
    // other than CR LF always part: none of them extends, joins, prepends or pairs (the first
    // marks start at U+0300). Within one run a two-byte sequence below U+0300 reads as written;
    // other offsets ask the segmenter.
    bool is_boundary(std::string_view text, bool one_run, std::size_t at) {
        if (at == 0 || at >= text.size())
            return true;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        auto is_lead_below_0300 = [](unsigned char b) { return b >= 0xC2 && b < 0xCC; };
        auto is_continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
        const unsigned char before = bytes[at - 1], after = bytes[at];
        if ((before | after) < 0x80)
            return !(before == '\r' && after == '\n');
        if (one_run) {
            const bool small_before =
                before < 0x80 || (at >= 2 && is_continuation(before) && is_lead_below_0300(bytes[at - 2]));
            const bool small_after =
                after < 0x80 || (is_lead_below_0300(after) && at + 1 < text.size() && is_continuation(bytes[at + 1]));
            if (small_before && small_after)
                return true;
        }
        return unicode::is_grapheme_boundary(field_runs(), at);
    }

    // A one-byte pattern in a field without atoms: the byte itself (in either case when
    // case-insensitive, with the characters whose whole fold it is), each hit kept when both its
    // ends are grapheme boundaries. Next to ASCII on both sides a hit always stands.
    void find_one_byte(const SearchMatch& proto, std::string_view text, bool one_run, bool ascii,
                       std::size_t min_start) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        const auto lower = static_cast<unsigned char>(query.pattern()[0]);
        const unsigned char upper = !case_sensitive && lower >= 'a' && lower <= 'z' ? lower - 32 : lower;
        // In ASCII text (most fields) every hit stands and no byte beyond ASCII is looked for.
        const ByteScan scan(text, lower, upper, !case_sensitive && !ascii);
        std::size_t skip_to = min_start;  // hits start here or later
        const std::size_t whole_end = scan.whole_end();
        for (std::size_t base = 0; base < n; base += ByteScan::BLOCK) {
            unsigned mask = base < whole_end ? scan.whole_mask(base) : scan.mask_at(base);
            for (; mask != 0; mask &= mask - 1) {
                const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
                if (at < skip_to)
                    continue;
                if (bytes[at] < 0x80) {
                    const std::size_t end = at + 1;
                    if (ascii || ((at == 0 || bytes[at - 1] < 0x80) && (end == n || bytes[end] < 0x80)) ||
                        (is_boundary(text, one_run, at) && is_boundary(text, one_run, end)))
                        out.push(proto, at, end);
                    continue;
                }
                // A character beyond ASCII (only asked when case-insensitive): its other bytes
                // are passed over.
                const utf8::Decoded d = utf8::decode(text, at);
                const std::size_t end = at + d.size;
                skip_to = end;
                if (folds(d.cp) && is_boundary(text, one_run, at) && is_boundary(text, one_run, end))
                    out.push(proto, at, end);
            }
        }
    }

    // A field read from the model as it stands (footnote definitions).
    void field(BlockId block, const SubTarget& sub, const FieldRef& f) {
        scratch.clear();
        if (!scratch.add(sub, f))
            return;
        field_rich = f.rich();
        field_code = f.plain();
        field_kind = nullptr;
        scan(block, scratch, scratch.first);
    }

    // A field of kept texts; the model is read again only when the segmenter asks.
    void kept_field(BlockId block, const BlockKind& kind, const FieldTexts& texts, const FieldText& f) {
        field_rich = nullptr;
        field_code = nullptr;
        field_kind = &kind;
        field_sub = &f.sub;
        scan(block, texts, f);
    }

    void scan(BlockId block, const FieldTexts& texts, const FieldText& f) {
        const SubTarget& sub = f.sub;
        runs_ready = false;
        spans = std::span<const AtomSpan>(texts.spans).subspan(f.spans_begin, f.spans_end - f.spans_begin);
        const std::string_view text = std::string_view(texts.text).substr(f.begin, f.end - f.begin);
        const bool one_run = f.one_run;
        if (text.empty())
            return;

        // Where the last match in this field ended: hits inside one atom's spelling map to the
        // same range and count once.
        const std::optional<std::size_t> before = last_end_in(block, sub);
        std::size_t last_end = before.value_or(0);
        const SearchMatch proto{block, sub, {}};
        if (spans.empty() && one_byte) {
            find_one_byte(proto, text, one_run, f.ascii, last_end);
            return;
        }

        hits.clear();
        const bool ascii = f.ascii;
        query.find_all(text, hits, ascii);
        if (hits.empty())
            return;
        if (spans.empty()) {
            const bool all_stand = ascii && plain_edges;
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            // With plain edges a hit's own end bytes are no LF first, no CR last: two ASCII
            // bytes around each end settle it.
            auto plain_ascii_at = [&](std::size_t at) {
                return at == 0 || at >= text.size() || (bytes[at - 1] | bytes[at]) < 0x80;
            };
            for (const unicode::ByteRange& hit : hits) {
                const bool quick = all_stand || (plain_edges && plain_ascii_at(hit.start) && plain_ascii_at(hit.end));
                if (hit.start < last_end ||
                    (!quick && (!is_boundary(text, one_run, hit.start) || !is_boundary(text, one_run, hit.end))))
                    continue;
                out.push(proto, hit.start, hit.end);
                last_end = hit.end;
            }
            return;
        }
        BoundaryWalk walk{field_runs()};
        for (const unicode::ByteRange& hit : hits) {
            const std::size_t start = to_field(hit.start, false);
            const std::size_t end = to_field(hit.end, true);
            if (!walk.is_boundary(start) || !walk.is_boundary(end))
                continue;
            if (start < last_end)
                continue;
            out.push(proto, start, end);
            last_end = end;
        }
    }
};

// What search reads of one body block.
std::shared_ptr<const FieldTexts> block_texts(const BlockKind& kind) {
    auto texts = std::make_shared<FieldTexts>();
    if (kind.is<BlockKind::FootnoteDefinition>() || kind.is<BlockKind::FootnoteContainer>()) {
        texts->skipped = true;
    } else if (const auto* math = kind.as<BlockKind::MathBlock>()) {
        texts->math = true;
        texts->text = "$$" + math->tex + "$$";
    } else if (const auto* p = kind.as<BlockKind::Paragraph>()) {
        // Most blocks are one field: read it without the general walk over sub-targets.
        texts->add(SubTarget::body(), FieldRef{FieldRef::Rich{&p->text}});
    } else if (const auto* h = kind.as<BlockKind::Heading>()) {
        texts->add(SubTarget::body(), FieldRef{FieldRef::Rich{&h->text}});
    } else if (const auto* c = kind.as<BlockKind::CodeBlock>()) {
        texts->add(SubTarget::body(), FieldRef{FieldRef::Plain{&c->code}});
    } else {
        const std::size_t count = kind.field_count();
        for (std::size_t i = 0; i < count; ++i) {
            const SubTarget sub = kind.sub_at(i);
            if (std::optional<FieldRef> f = kind.field(sub))
                texts->add(sub, *f);
        }
    }
    return texts;
}

}  // namespace

// Each body block's searched text is joined once and kept in the document's memo, which drops it
// when the block changes: later searches read one string per block instead of its runs. The
// first search of a document pays for the joins; the kept texts take about the document's size.
std::vector<SearchMatch> search(const Document& document, std::string_view query, bool case_sensitive) {
    std::vector<SearchMatch> out;
    const unicode::SearchQuery q(query, case_sensitive);
    if (q.empty())
        return out;
    Searcher s(q, case_sensitive);

    BlockMemo::Access kept = document.memo().access();
    for (const Block& block : document.blocks()) {
        const FieldTexts* texts = nullptr;
        if (const BlockMemo::Entry* entry = kept.find(block.id)) {
            texts = static_cast<const FieldTexts*>(entry->get());
        } else {
            std::shared_ptr<const FieldTexts> made = block_texts(block.kind);
            texts = made.get();
            kept.keep(block.id, std::move(made));
        }
        if (texts->skipped)
            continue;
        if (texts->math) {
            if (q.occurs_in(texts->text))
                s.add(block.id, SubTarget::body(), MatchRange{0, 0});
            continue;
        }
        if (texts->count == 0)
            continue;
        s.kept_field(block.id, block.kind, *texts, texts->first);
        for (const FieldText& f : texts->rest)
            s.kept_field(block.id, block.kind, *texts, f);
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
    return s.out.take();
}

}  // namespace morv::search
