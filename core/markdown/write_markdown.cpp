// Writing whole documents: the byte-for-byte path, reuse of kept source proven by reading the
// output back, and the canonical form it falls back to.
#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "core/markdown/write_inline.hpp"
#include "core/markdown/write_parts.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
// A plain paragraph put around raw Markdown that is read back on its own.
constexpr std::string_view SENTINEL = "morv\xEF\xBF\xBCsentinel";
constexpr int ATTEMPTS = 16;

std::string rtrim(std::string_view text, std::string_view set) {
    std::size_t end = text.find_last_not_of(set);
    return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

std::vector<BlockKind> kinds_of(std::vector<Segment> segments) {
    std::vector<BlockKind> kinds;
    kinds.reserve(segments.size());
    for (Segment& s : segments)
        kinds.push_back(BlockKind::sanitized(std::move(s.kind)));
    return kinds;
}

// The raw pieces (raw HTML, kept sources) of `kind`'s rich fields, sorted.
std::vector<std::string> raw_pieces_of(BlockKind kind) {
    std::vector<std::string> out;
    for_each_rich_field(kind, [&out](RichText& text) {
        for (const InlineRun& run : text.runs)
            if (run.marks.contains(MarkSet::VERBATIM))
                out.push_back(run.text);
    });
    std::ranges::sort(out);
    return out;
}

bool is_sentinel_paragraph(const BlockKind& kind) {
    auto* p = kind.as<BlockKind::Paragraph>();
    if (!p || p->text.runs.size() != 1)
        return false;
    const InlineRun& r = p->text.runs[0];
    return r.text == SENTINEL && r.marks.empty() && !r.link && !r.atom;
}

void collect_from_kind(LabelScope& scope, const BlockKind& kind, const MarkdownReader& reader);

void collect_from_def(LabelScope& scope, const FootnoteDef& def, const MarkdownReader& reader) {
    scope.add_footnote(def.label);
    for (const BlockKind& child : def.children)
        collect_from_kind(scope, child, reader);
}

void collect_from_kind(LabelScope& scope, const BlockKind& kind, const MarkdownReader& reader) {
    if (auto* f = kind.as<BlockKind::FootnoteDefinition>()) {
        collect_from_def(scope, f->def, reader);
    } else if (auto* c = kind.as<BlockKind::FootnoteContainer>()) {
        if (reader.collect_definitions)
            reader.collect_definitions(scope, c->source);
        for (const FootnoteDef& note : c->notes)
            collect_from_def(scope, note, reader);
    } else if (auto* e = kind.as<BlockKind::FencedEmbed>(); e && e->kind == "raw-markdown") {
        if (reader.collect_definitions)
            reader.collect_definitions(scope, e->source);
    }
}

// The canonical text of each part written so far, by block. Every attempt at reuse and the
// canonical fallback write the same blocks again; write_block depends only on the kind, the
// marker and the labels, so a block is written once per serialisation, not once per attempt.
class WrittenParts {
public:
    void write(std::string& out, const Part& part, const LabelScope& labels, const MarkdownReader& reader) {
        std::vector<Entry>& entries = by_block_[part.block];
        for (const Entry& e : entries) {
            if (e.marker == part.marker && same_kind(e, part)) {
                out += e.text;
                return;
            }
        }
        Entry e{part.borrowed, part.owned, part.marker, {}};
        write_block(e.text, part.kind(), part.marker, labels, reader);
        out += e.text;
        entries.push_back(std::move(e));
    }

    // What a written part reads back as alone. Attempts write most parts again as they were, and
    // the same text with the same labels reads the same: each text is read alone once.
    template <class Read>
    const std::vector<BlockKind>& read_alone(std::string text, Read read) {
        auto it = alone_.find(text);
        if (it == alone_.end()) {
            std::vector<BlockKind> kinds = read(std::string_view(text));
            it = alone_.emplace(std::move(text), std::move(kinds)).first;
        }
        return it->second;
    }

private:
    struct Entry {
        const BlockKind* borrowed;
        std::shared_ptr<const BlockKind> owned;
        std::optional<char> marker;
        std::string text;
    };

    // A document's kind is the same object in every attempt; kinds made from raw Markdown are
    // made again each time and compared by value.
    static bool same_kind(const Entry& e, const Part& part) {
        if (!part.owned)
            return !e.owned && e.borrowed == part.borrowed;
        return e.owned && (e.owned == part.owned || *e.owned == *part.owned);
    }

    std::unordered_map<std::size_t, std::vector<Entry>> by_block_;
    std::unordered_map<std::string, std::vector<BlockKind>> alone_;
};

// One call's view of the document.
struct Writer {
    const Document& doc;
    const MarkdownReader& reader;
    LabelScope labels;
    std::vector<bool> reuse;
    std::vector<bool> blank_before;
    std::vector<bool> blank;
    mutable WrittenParts written_parts;  // filled by join, which is otherwise const

    Writer(const Document& d, const MarkdownReader& r) : doc(d), reader(r), labels(collect_label_scope(d, r)) {
        blank.reserve(d.blocks().size());
        for (const Block& b : d.blocks())
            blank.push_back(is_blank_block(b.kind));
        reuse.assign(d.blocks().size(), false);
        blank_before.assign(d.blocks().size(), false);
    }

    std::vector<BlockKind> read(std::string_view text, const LabelScope& scope, bool settle) const {
        return kinds_of(reader.parse_blocks(text, scope, settle, true));
    }

    bool is_last_non_blank(std::size_t index) const {
        for (std::size_t k = index + 1; k < blank.size(); ++k)
            if (!blank[k])
                return false;
        return true;
    }

    // The blocks a raw Markdown block stands for, read between two sentinel paragraphs.
    std::vector<BlockKind> expand_raw(std::size_t index, const std::string& source, bool first) const {
        std::string raw = rtrim(source, " \t\n");
        std::string prefix;
        std::size_t skip = 0;
        if (!first) {
            if (reader.front_matter_end && reader.front_matter_end(raw + "\n"))
                return {BlockKind::CodeBlock{"markdown", raw}};
            prefix = std::string(SENTINEL) + "\n\n";
            skip = 1;
        }
        std::vector<BlockKind> kinds = read(prefix + raw + "\n\n" + std::string(SENTINEL) + "\n", labels, true);
        for (std::size_t p = kinds.size(); p-- > 0;) {
            if (!is_sentinel_paragraph(kinds[p]))
                continue;
            if (skip == 0 || p >= 2)
                return std::vector<BlockKind>(std::make_move_iterator(kinds.begin() + static_cast<std::ptrdiff_t>(skip)),
                                              std::make_move_iterator(kinds.begin() + static_cast<std::ptrdiff_t>(p)));
            break;
        }
        if (is_last_non_blank(index))
            return read(raw, labels, true);
        return {BlockKind::CodeBlock{"markdown", raw}};
    }

    std::vector<Part> build_parts(const std::vector<bool>& use) const {
        std::vector<Part> parts;
        for (std::size_t b = 0; b < doc.blocks().size(); ++b) {
            if (blank[b])
                continue;
            const Block& block = doc.blocks()[b];
            const auto* embed = block.kind.as<BlockKind::FencedEmbed>();
            bool raw = embed && embed->kind == "raw-markdown";
            if (!raw || use[b] || !reader.can_read_back()) {
                parts.push_back(Part::of(block.kind, b, use[b] ? block.source : std::nullopt));
                continue;
            }
            std::vector<BlockKind> kinds = expand_raw(b, embed->source, parts.empty());
            // Blocks with raw Markdown among them stood together for a reason the reader found
            // in their context (a paragraph going on into a list it cannot hold): written apart,
            // with blank lines between, they would read as other blocks. The text stays whole.
            if (kinds.size() > 1 && std::ranges::any_of(kinds, [](const BlockKind& k) { return is_raw_markdown(k); })) {
                parts.push_back(Part::of(block.kind, b));
                continue;
            }
            for (BlockKind& kind : kinds)
                parts.push_back(Part::made(std::move(kind), b));
        }
        return parts;
    }

    const Block& block_of(const Part& p) const { return doc.blocks()[p.block]; }

    // A file that begins with U+FEFF loses it as a byte-order mark. Fields begin with it escaped;
    // one still leading the text is verbatim (raw Markdown, a kept source), where a character
    // reference would change what is kept, so a blank line goes first: the reader skips it.
    void keep_leading_bom(std::string& text, std::vector<std::size_t>& starts) const {
        if (doc.bom() || !text.starts_with(BOM))
            return;
        text.insert(0, "\n");
        for (std::size_t& start : starts)
            ++start;
    }

    std::string join(const std::vector<Part>& parts, std::vector<std::size_t>& starts) const {
        std::string text;
        starts.clear();
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const Part& part = parts[k];
            const Block& block = block_of(part);
            if (k == 0) {
                if (auto* s = block.origin.as<SourceOrigin::Start>())
                    text += s->gap;
            } else {
                const Part& before = parts[k - 1];
                const auto* after = block.origin.as<SourceOrigin::After>();
                if (after && after->previous == block_of(before).id) {
                    if (part.block == before.block)
                        text += "\n\n";
                    else if (std::ranges::count(after->gap, '\n') >= 2 || (part.source && before.source))
                        text += after->gap;
                    else if (blank_before[part.block])
                        text += "\n\n";
                    else
                        text += after->gap;
                } else {
                    text += "\n\n";
                }
            }
            starts.push_back(text.size());
            if (part.source)
                text += *part.source;
            else
                written_parts.write(text, part, labels, reader);
            if (k == 0)
                keep_leading_bom(text, starts);
        }
        if (!parts.empty()) {
            const auto* tail = doc.tail().as<SourceOrigin::After>();
            if (tail && tail->previous == block_of(parts.back()).id)
                text += tail->gap;
            else
                text += '\n';
        }
        return text;
    }

    struct Mismatch {
        std::size_t part;
        bool single;
    };

    // Written blocks that read back in place as they read alone, but not as the model holds
    // them: the closest form Markdown has for them. Filled by the last read_back.
    mutable std::vector<BlockId> approximate;

    // Whether a written part carries the model's content, within Markdown's own limits.
    bool carries_content(const Part& part, const std::vector<BlockKind>& read) const {
        if (part.owned || is_raw_markdown(part.kind()) || part.kind().is<BlockKind::FootnoteContainer>())
            return true;  // made from raw Markdown, or written from a source: nothing typed to lose
        if (read.size() != 1)
            return false;
        return comparable_content(read.front()) == comparable_content(part.kind()) &&
               keeps_whole_raw_pieces(part.kind(), read.front());
    }

    // Comparing content leaves raw HTML out: a tag an edit broke ("<a hr", half a kept link)
    // reads back as text wherever it stands. A whole one the writer had to give up (a tag alone
    // at a line start, where it would open an HTML block, escaped to text), or text that came
    // back as a tag, is content changed.
    bool keeps_whole_raw_pieces(const BlockKind& model, const BlockKind& back) const {
        if (raw_pieces_of(model) == raw_pieces_of(back))
            return true;
        return whole_raw_html(model, reader) == whole_raw_html(back, reader);
    }

    // Whether part k, which read back in place as `read`, carries what the model holds.
    bool reads_back(std::size_t k, std::vector<BlockKind>& read_kinds, const std::string& text,
                    const std::vector<std::size_t>& starts, const std::vector<Part>& parts) const {
        const Part& part = parts[k];
        // A kept block that reads back as the very kind the document holds (which is
        // sanitised, and sanitising is idempotent) passes without sanitising what was read.
        if (part.source && read_kinds.size() == 1 && read_kinds.front() == part.kind())
            return true;
        for (BlockKind& kind : read_kinds)
            kind = BlockKind::sanitized(std::move(kind));
        if (!part.source) {
            std::size_t end = k + 1 < parts.size() ? starts[k + 1] : text.size();
            std::string alone = rtrim(std::string_view(text).substr(starts[k], end - starts[k]), " \t\n");
            bool pass = written_parts.read_alone(std::move(alone), [this](std::string_view t) {
                return read(t, labels, false);
            }) == read_kinds;
            if (pass && !carries_content(part, read_kinds) &&
                (approximate.empty() || approximate.back() != block_of(part).id))
                approximate.push_back(block_of(part).id);
            return pass;
        }
        if (read_kinds.size() != 1)
            return false;
        if (read_kinds.front() == part.kind())
            return true;
        if (auto settled = normalize_inline(read_kinds.front(), labels, reader))
            return BlockKind::sanitized(std::move(*settled)) == part.kind();
        return is_raw_markdown(part.kind());
    }

    std::vector<Mismatch> read_back(const std::string& written, std::vector<std::size_t> starts,
                                    const std::vector<Part>& parts) const {
        approximate.clear();
        std::string text = normalize_line_endings(written);
        if (text.size() != written.size()) {
            std::vector<std::size_t> pairs;  // where each "\r\n" begins
            for (std::size_t i = 0; i + 1 < written.size(); ++i)
                if (written[i] == '\r' && written[i + 1] == '\n')
                    pairs.push_back(i);
            for (std::size_t& s : starts)
                s -= static_cast<std::size_t>(std::ranges::lower_bound(pairs, s) - pairs.begin());
        }
        if (parts.empty())
            return {};
        // Each part is judged as soon as the read reaches the next one, so the kinds read back
        // are dropped part by part instead of held for the whole text.
        std::vector<std::size_t> counts(parts.size(), 0);
        std::vector<Mismatch> mismatches;
        std::vector<BlockKind> pending;  // what part `current` read back as
        std::size_t current = 0;
        bool before_first = false;
        auto judge = [&](std::size_t k) {
            counts[k] = pending.size();
            if (!reads_back(k, pending, text, starts, parts))
                mismatches.push_back({k, pending.size() == 1});
            pending.clear();
        };
        auto take = [&](Segment&& seg) {
            if (before_first || seg.start < starts.front()) {
                before_first = true;
                return;
            }
            std::size_t k = static_cast<std::size_t>(std::ranges::upper_bound(starts, seg.start) - starts.begin()) - 1;
            for (; current < k; ++current)
                judge(current);
            pending.push_back(std::move(seg.kind));
        };
        if (reader.each_block) {
            reader.each_block(text, LabelScope{}, false, true, take);
        } else {
            for (Segment& seg : reader.parse_blocks(text, LabelScope{}, false, true))
                take(std::move(seg));
        }
        if (before_first)
            return {Mismatch{0, false}};
        for (; current < parts.size(); ++current)
            judge(current);
        // A part stands alone when it and the part after it each read back as one block.
        for (Mismatch& m : mismatches)
            m.single = m.single && (m.part + 1 == parts.size() || counts[m.part + 1] == 1);
        return mismatches;
    }

    // Takes reuse away where the read-back failed; false when nothing changed.
    bool withdraw(int attempt, const std::vector<Mismatch>& mismatches, const std::vector<Part>& parts) {
        bool changed = false;
        for (const Mismatch& m : mismatches) {
            std::size_t b = parts[m.part].block;
            if (m.single && reuse[b]) {
                reuse[b] = false;
                changed = true;
            }
        }
        if (changed)
            return true;
        std::size_t handled = attempt < 8 ? std::min<std::size_t>(1, mismatches.size()) : mismatches.size();
        for (std::size_t n = 0; n < handled; ++n) {
            std::size_t i = mismatches[n].part;
            std::size_t lo = i > 0 ? i - 1 : 0;
            std::size_t hi = std::min(i + 2, parts.size());
            bool any_clear = false;
            for (std::size_t k = lo; k < hi; ++k) {
                if (!blank_before[parts[k].block]) {
                    blank_before[parts[k].block] = true;
                    any_clear = true;
                }
            }
            if (any_clear) {
                changed = true;
                continue;
            }
            std::size_t first = parts[i].block;
            std::size_t second = i + 1 < parts.size() ? parts[i + 1].block : first;
            if (reuse[first] || reuse[second]) {
                reuse[first] = reuse[second] = false;
                changed = true;
            } else {
                for (std::size_t k = lo; k < hi; ++k) {
                    if (reuse[parts[k].block]) {
                        reuse[parts[k].block] = false;
                        changed = true;
                    }
                }
            }
        }
        return changed;
    }
};

// The first path: every block and the tail in their places, concatenated.
std::optional<std::string> byte_for_byte(const Document& doc) {
    std::string text;
    std::optional<BlockId> last;
    for (const Block& block : doc.blocks()) {
        if (!block.source)
            return std::nullopt;
        if (!last) {
            if (auto* s = block.origin.as<SourceOrigin::Start>())
                text += s->gap;
            else if (!block.origin.is<SourceOrigin::Detached>())
                return std::nullopt;
        } else {
            auto* a = block.origin.as<SourceOrigin::After>();
            if (!a || a->previous != *last)
                return std::nullopt;
            text += a->gap;
        }
        text += *block.source;
        last = block.id;
    }
    if (auto* a = doc.tail().as<SourceOrigin::After>()) {
        if (!last || a->previous != *last)
            return std::nullopt;
        text += a->gap;
    } else if (auto* s = doc.tail().as<SourceOrigin::Start>()) {
        if (last)
            return std::nullopt;
        text += s->gap;
    }
    return text;
}

}  // namespace

std::string restore_line_endings_and_bom(std::string text, const Document& document) {
    if (document.crlf()) {
        text = normalize_line_endings(std::move(text));
        std::string out;
        out.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        text = std::move(out);
    }
    if (document.bom())
        text.insert(0, BOM);
    return text;
}

std::string finish_output(std::string text, const Document& document) {
    if (!document.bom() && text.starts_with(BOM))
        text.replace(0, BOM.size(), "&#xFEFF;");
    return restore_line_endings_and_bom(std::move(text), document);
}

bool is_blank_block(const BlockKind& kind) {
    // Nothing is written when every run is prose of blanks and line feeds (prepare_runs drops
    // them), code of line feeds alone (hard breaks there) or raw HTML of blanks (no tag, and the
    // reader drops the blanks): an atom, other code or any other character stays.
    if (auto* p = kind.as<BlockKind::Paragraph>())
        return std::ranges::all_of(p->text.runs, [](const InlineRun& r) {
            if (r.atom)
                return false;
            bool code = r.marks.contains(MarkSet::CODE) && !r.marks.contains(MarkSet::VERBATIM);
            return r.text.find_first_not_of(code ? "\n" : " \t\v\f\n") == std::string::npos;
        });
    if (auto* m = kind.as<BlockKind::MathBlock>())
        return unicode::is_all_white_space(m->tex);
    if (auto* e = kind.as<BlockKind::FencedEmbed>(); e && e->kind == "raw-markdown")
        return e->source.find_first_not_of(" \t\n") == std::string::npos;
    return false;
}

LabelScope collect_label_scope(const Document& document, const MarkdownReader& reader) {
    LabelScope scope;
    for (const Block& block : document.blocks())
        collect_from_kind(scope, block.kind, reader);
    return scope;
}

namespace {

// The canonical text of every block, apart by blank lines, with where each part starts.
std::string canonical_text(Writer& w, std::vector<Part>& parts, std::vector<std::size_t>& starts) {
    parts = w.build_parts(w.reuse);
    choose_list_markers(parts);
    std::string text;
    starts.clear();
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0)
            text += "\n\n";
        starts.push_back(text.size());
        w.written_parts.write(text, parts[k], w.labels, w.reader);
        if (k == 0)
            w.keep_leading_bom(text, starts);
    }
    if (!text.empty())
        text += '\n';
    return text;
}

// `written` carries the blocks an earlier attempt wrote, with the same labels.
SerializedMarkdown canonical_reported(const Document& document, const MarkdownReader& reader,
                                      WrittenParts written = {}) {
    Writer w(document, reader);
    w.written_parts = std::move(written);
    std::vector<Part> parts;
    std::vector<std::size_t> starts;
    std::string text = canonical_text(w, parts, starts);
    SerializedMarkdown out;
    if (reader.can_read_back()) {
        // Nothing is left to try: what does not read back as the model holds it is reported.
        for (const Writer::Mismatch& m : w.read_back(text, starts, parts))
            w.approximate.push_back(w.block_of(parts[m.part]).id);
        std::ranges::sort(w.approximate);
        auto dup = std::ranges::unique(w.approximate);
        w.approximate.erase(dup.begin(), dup.end());
        out.approximate = std::move(w.approximate);
    }
    out.text = finish_output(std::move(text), document);
    return out;
}

}  // namespace

std::string serialize_markdown_canonical(const Document& document, const MarkdownReader& reader) {
    Writer w(document, reader);
    std::vector<Part> parts;
    std::vector<std::size_t> starts;
    return finish_output(canonical_text(w, parts, starts), document);
}

std::string serialize_markdown(const Document& document, const MarkdownReader& reader) {
    return serialize_markdown_reported(document, reader).text;
}

SerializedMarkdown serialize_markdown_reported(const Document& document, const MarkdownReader& reader) {
    if (auto text = byte_for_byte(document))
        return {finish_output(std::move(*text), document), {}};
    if (document.tail().is<SourceOrigin::Detached>() || !reader.can_read_back())
        return canonical_reported(document, reader);

    Writer w(document, reader);
    // Every kept source is tried; the read-back withdraws the ones a new neighbourhood changes
    // (an indented first line, say), block by block.
    for (std::size_t b = 0; b < document.blocks().size(); ++b)
        w.reuse[b] = document.blocks()[b].source.has_value();

    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        std::vector<Part> parts = w.build_parts(w.reuse);
        std::vector<std::size_t> ended = choose_list_markers(parts);
        if (!ended.empty()) {
            for (std::size_t b : ended)
                w.reuse[b] = false;
            continue;
        }
        std::vector<std::size_t> starts;
        std::string text = w.join(parts, starts);
        std::vector<Writer::Mismatch> mismatches = w.read_back(text, starts, parts);
        if (mismatches.empty())
            return {finish_output(std::move(text), document), std::move(w.approximate)};
        if (!w.withdraw(attempt, mismatches, parts))
            break;
    }
    return canonical_reported(document, reader, std::move(w.written_parts));
}

}  // namespace morv
