// libFuzzer target for the editing engine: the input decodes into a short document and a
// sequence of edit commands (typing with and without the input rules, deletion, Return,
// Shift+Return, marks, links, block conversion, list, table and footnote commands, paste of a
// fragment, images, math, composition, motion, selection, undo and redo). The input up to its
// first NUL is the document (Markdown, plain text, or generated kinds, as the first command byte
// says) and the rest the commands; an input without a NUL is read as both.
//
// After each command the document keeps its invariants, the selection lies on live points, never
// with one end in a note and the other outside, the marked text is sound, the outcome names the change (ascending ids,
// inserted blocks present, removed ones gone, document_changed exactly when the blocks changed).
// After the sequence the document written and read again gives the same blocks and, for
// everything the writer did not report approximate, the same content; undo to the bottom gives
// back the bytes read (or the kinds generated), clean; redoing as many steps gives the final state.
//
// A broken property prints the input as a C++ literal and the commands in readable form.
//
// The entropic schedule is off: one run of this target in four finds a new feature, and
// the schedule revisits every kept input for each one, which cost more than the runs themselves
// and found less in a minute than the plain schedule does.
//
// fuzz-seeds: markdown
// fuzz-dict: platform/markdown/markdown_fuzz.dict
// fuzz-options: -max_len=160
// fuzz-options: -entropic=0
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/testing/random_kinds.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace morv {
namespace {

using fuzz::cpp_literal;
using K = BlockKind;

// Each command is checked, undone and redone: a short list keeps a run fast, and the faults
// found so far needed fewer than a dozen commands.
constexpr std::size_t MAX_COMMANDS = 24;

std::vector<BlockKind> kinds_of(const Document& document) {
    std::vector<BlockKind> out;
    for (const Block& block : document.blocks())
        out.push_back(block.kind);
    return out;
}

std::string describe(const std::vector<BlockKind>& kinds) {
    std::string out;
    for (const BlockKind& kind : kinds)
        out += "  " + debug_string(kind) + "\n";
    return out;
}

std::string point_name(const TextPoint& p) {
    return "{" + std::to_string(p.block.value) + ", " + debug_string(p.sub) + ", " + std::to_string(p.offset) +
           (p.affinity == Affinity::Upstream ? ", up}" : "}");
}

// ---- Decoding ----

const char* const PIECES[] = {
    "a", "word", " ", "  ", "\n", "\r\n", "\r", "\t", "*", "**", "_", "`", "~~", "[", "]", "(", ")", "<", ">", "!", "#",
    "# ", "## ", "- ", "* ", "+ ", "1. ", "2) ", "> ", "[ ] ", "[x] ", "```", "---", "|", "$", "$$", "\\", "^", "[^1]",
    "[^n]: ", "&amp;", "&#0;", "http://x.y", "<b>", "\xC3\xA9", "e\xCC\x81", "\xF0\x9F\x98\x80", "\xEF\xBF\xBC",
    "\xEF\xBB\xBF", "\xC2\xA0", "\xE2\x80\xAE", "\x01", "\x7F", "\xFF", "\xE3\x81", "\xE6\x97\xA5\xE6\x9C\xAC",
    "\xD7\xA9\xD7\x9C", "ss", "\xC3\x9F", "> [!NOTE]", "\xE2\x80\x8B",
};

const char* const FRAGMENTS[] = {
    "para", "# head\n\npara", "- a\n- b\n  - c", "1. one\n2. two", "- [ ] t\n- [x] u", "> q\n>\n> r",
    "> [!TIP]\n> tip", "```rust\nfn x() {}\n```", "---", "![i](p.png \"t\")", "| a | b |\n|---|--:|\n| 1 | 2 |",
    "[^1]: note\n\n    more", "$$\nx^2\n$$", "```chart bar\na,1\n```", "<div>\nraw\n</div>", "[l]: /u\n\n[l]",
    "text [^1] *em* **st** `c` [ln](u) ~~s~~ $m$", "",
};

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : c_(bytes) {}

    bool done() const { return c_.done(); }
    std::uint8_t byte() { return c_.byte(); }

    std::string text() {
        std::string out;
        for (std::size_t n = 1 + c_.below(3); n > 0; --n)
            out += c_.below(8) == 0 ? c_.bytes(12) : std::string(PIECES[c_.below(std::size(PIECES))]);
        return out;
    }

    TextPoint point(const Document& doc) {
        const Block& b = doc.blocks()[c_.below(doc.blocks().size())];
        std::size_t fields = b.kind.field_count();
        SubTarget sub = c_.below(12) == 0 ? SubTarget::list_item(c_.below(6)) : b.kind.sub_at(c_.below(fields));
        std::optional<FieldRef> f = b.kind.field(sub);
        std::size_t len = f ? f->length() : 0;
        BlockId id = c_.below(16) == 0 ? BlockId{c_.below(doc.next_id() + 2)} : b.id;
        return TextPoint{id, sub, c_.below(len + 3), c_.below(8) == 0 ? Affinity::Upstream : Affinity::Downstream};
    }

    BlockId block(const Document& doc) {
        if (c_.below(8) == 0)
            return BlockId{c_.below(doc.next_id() + 2)};
        return doc.blocks()[c_.below(doc.blocks().size())].id;
    }

    // A container's id when the document has one, most of the time.
    BlockId container(const Document& doc) {
        for (const Block& b : doc.blocks())
            if (b.kind.is<K::FootnoteContainer>() && c_.flag())
                return b.id;
        return block(doc);
    }

    std::vector<BlockKind> fragment() {
        std::size_t pick = c_.below(4);
        if (pick == 0) {
            testing::RandomKinds gen(c_.byte() | std::uint64_t(c_.byte()) << 8);
            std::vector<BlockKind> out;
            for (std::size_t n = 1 + gen.below(3); n > 0; --n)
                out.push_back(gen.kind());
            return out;
        }
        std::string markdown = pick == 1 ? c_.bytes(40) : std::string(FRAGMENTS[c_.below(std::size(FRAGMENTS))]);
        std::vector<std::string> labels;
        if (c_.flag())
            labels.push_back("1");
        return parse_block_kinds(markdown, labels);
    }

    // One command and its readable form.
    std::pair<EditCommand, std::string> command(const Document& doc) {
        using C = EditCommand;
        switch (c_.below(46)) {
            case 0:
            case 1:
            case 2: {
                std::string t = text();
                return {C::InsertText{t}, "InsertText{" + cpp_literal(t) + "}"};
            }
            case 3: return {C::SplitBlock{}, "SplitBlock{}"};
            case 4: return {C::InsertLineBreak{}, "InsertLineBreak{}"};
            case 5:
            case 6: return {C::DeleteBackward{}, "DeleteBackward{}"};
            case 7: return {C::DeleteForward{}, "DeleteForward{}"};
            case 8: {
                std::string t = text();
                return {C::InsertPlainText{t}, "InsertPlainText{" + cpp_literal(t) + "}"};
            }
            case 9: {
                static const char32_t pairs[][2] = {{'(', ')'}, {'[', ']'}, {'"', '"'}, {'*', '*'}, {'`', '`'},
                                                    {'$', '$'}, {0x201C, 0x201D}, {0xD800, 0x110000}, {0, 0}};
                auto [open, close] = pairs[c_.below(std::size(pairs))];
                return {C::InsertPair{open, close},
                        "InsertPair{" + std::to_string(open) + ", " + std::to_string(close) + "}"};
            }
            case 10: {
                std::vector<BlockKind> f = fragment();
                return {C::Paste{f}, "Paste{\n" + describe(f) + "}"};
            }
            case 11: return {C::DeleteSelection{}, "DeleteSelection{}"};
            case 12:
            case 13: {
                bool forward = c_.flag(), extend = c_.below(3) == 0;
                std::uint8_t unit = static_cast<std::uint8_t>(c_.below(5));
                return {C::MoveSelection{forward, extend, move_unit_of(unit)},
                        "MoveSelection{" + std::string(forward ? "forward" : "backward") + (extend ? ", extend" : "") +
                            ", unit " + std::to_string(unit) + "}"};
            }
            case 14:
            case 15: {
                TextPoint a = point(doc);
                TextPoint f = c_.flag() ? a : point(doc);
                if (c_.flag() && f.block == a.block && f.sub == a.sub)
                    f.offset = c_.below(a.offset + 4);
                return {C::SetSelection{Selection{a, f, std::nullopt, std::nullopt}},
                        "SetSelection{" + point_name(a) + " .. " + point_name(f) + "}"};
            }
            case 16: return {C::SelectAll{}, "SelectAll{}"};
            case 17: {
                std::optional<std::pair<std::size_t, std::size_t>> clause;
                if (c_.flag())
                    clause = std::pair{c_.below(12), c_.below(12)};
                std::string t = c_.below(6) == 0 ? "" : text();
                return {C::SetMarkedText{clause, t},
                        "SetMarkedText{" + (clause ? std::to_string(clause->first) + ".." + std::to_string(clause->second) : "none") +
                            ", " + cpp_literal(t) + "}"};
            }
            case 18: return {C::UnmarkText{}, "UnmarkText{}"};
            case 19: {
                std::string t = c_.below(5) == 0 ? "" : text();
                return {C::CommitText{t}, "CommitText{" + cpp_literal(t) + "}"};
            }
            case 20:
            case 21: {
                std::uint8_t mark = static_cast<std::uint8_t>(c_.below(5));
                return {C::ToggleMark{mark}, "ToggleMark{" + std::to_string(mark) + "}"};
            }
            case 22: {
                static const char* links[] = {"http://u", "a b", "x)(y", "[z]", "<w>", "m&amp;n", "", "\\"};
                std::optional<std::string> target;
                if (c_.below(4) != 0)
                    target = c_.below(4) == 0 ? c_.bytes(10) : std::string(links[c_.below(std::size(links))]);
                return {C::SetLink{target}, "SetLink{" + (target ? cpp_literal(*target) : "none") + "}"};
            }
            case 23:
            case 24: {
                std::uint8_t kind = static_cast<std::uint8_t>(c_.below(10)), extra = static_cast<std::uint8_t>(c_.below(9));
                return {C::SetBlockType{kind, extra},
                        "SetBlockType{" + std::to_string(kind) + ", " + std::to_string(extra) + "}"};
            }
            case 25: {
                std::vector<BlockKind> f = fragment();
                BlockKind kind = f.empty() ? BlockKind{} : f.front();
                return {C::InsertBlock{kind}, "InsertBlock{" + debug_string(kind) + "}"};
            }
            case 26: return {C::InsertParagraphAbove{}, "InsertParagraphAbove{}"};
            case 27: {
                BlockId id = block(doc);
                if (c_.flag())
                    return {C::InsertParagraphBefore{id}, "InsertParagraphBefore{" + std::to_string(id.value) + "}"};
                return {C::InsertParagraphAfter{id}, "InsertParagraphAfter{" + std::to_string(id.value) + "}"};
            }
            case 28: return {C::InsertFootnote{}, "InsertFootnote{}"};
            case 29: {
                std::string src = c_.flag() ? "img/a b.png" : text(), alt = c_.flag() ? "" : text();
                if (c_.flag())
                    return {C::InsertImage{src, alt, ""}, "InsertImage{" + cpp_literal(src) + ", " + cpp_literal(alt) + "}"};
                BlockId id = block(doc);
                return {C::SetImage{src, alt, "t", id},
                        "SetImage{" + cpp_literal(src) + ", " + cpp_literal(alt) + ", " + std::to_string(id.value) + "}"};
            }
            case 30:
                if (c_.flag())
                    return {C::IndentListItem{}, "IndentListItem{}"};
                return {C::OutdentListItem{}, "OutdentListItem{}"};
            case 31: {
                BlockId id = block(doc);
                std::size_t item = c_.below(6);
                return {C::ToggleTaskItem{id, item},
                        "ToggleTaskItem{" + std::to_string(id.value) + ", " + std::to_string(item) + "}"};
            }
            case 32: {
                static const char* infos[] = {"rust", "", "morv-math", "chart bar", "a`b", "x\ny", "  py  "};
                std::string info = c_.flag() ? c_.bytes(8) : std::string(infos[c_.below(std::size(infos))]);
                BlockId id = block(doc);
                return {C::SetCodeLanguage{info, id},
                        "SetCodeLanguage{" + cpp_literal(info) + ", " + std::to_string(id.value) + "}"};
            }
            case 33: {
                std::string source = c_.flag() ? std::string(FRAGMENTS[c_.below(std::size(FRAGMENTS))]) : c_.bytes(40);
                BlockId id = container(doc);
                return {C::SetContainerSource{source, id},
                        "SetContainerSource{" + cpp_literal(source) + ", " + std::to_string(id.value) + "}"};
            }
            case 34: {
                std::string tex = c_.flag() ? "x^2" : text();
                bool display = c_.below(4) == 0;
                return {C::InsertInlineMath{tex, display},
                        "InsertInlineMath{" + cpp_literal(tex) + (display ? ", display}" : "}")};
            }
            case 35: {
                TextPoint p = point(doc);
                std::string tex = text();
                return {C::SetInlineMath{p.sub, tex, p.block, p.offset},
                        "SetInlineMath{" + point_name(p) + ", " + cpp_literal(tex) + "}"};
            }
            case 36: {
                std::string tex = text();
                if (c_.flag())
                    return {C::InsertMathBlock{tex}, "InsertMathBlock{" + cpp_literal(tex) + "}"};
                BlockId id = block(doc);
                return {C::SetMathBlockTex{tex, id},
                        "SetMathBlockTex{" + cpp_literal(tex) + ", " + std::to_string(id.value) + "}"};
            }
            case 37: {
                std::size_t rows = c_.below(6), cols = c_.below(6);
                return {C::InsertTable{rows, cols},
                        "InsertTable{" + std::to_string(rows) + ", " + std::to_string(cols) + "}"};
            }
            case 38: {
                bool backward = c_.flag();
                return {C::MoveToCell{backward}, backward ? "MoveToCell{backward}" : "MoveToCell{}"};
            }
            case 39:
                if (c_.flag()) {
                    bool above = c_.flag();
                    return {C::InsertRow{above}, above ? "InsertRow{above}" : "InsertRow{}"};
                }
                return {C::DeleteRow{}, "DeleteRow{}"};
            case 40:
                if (c_.flag()) {
                    bool left = c_.flag();
                    return {C::InsertColumn{left}, left ? "InsertColumn{left}" : "InsertColumn{}"};
                }
                return {C::DeleteColumn{}, "DeleteColumn{}"};
            case 41: {
                std::uint8_t align = static_cast<std::uint8_t>(c_.below(5));
                return {C::SetColumnAlign{static_cast<ColumnAlign>(align)}, "SetColumnAlign{" + std::to_string(align) + "}"};
            }
            case 42: {
                std::vector<std::vector<std::string>> cells(c_.below(4));
                std::string shown;
                for (auto& row : cells) {
                    row.resize(c_.below(4));
                    for (std::string& cell : row)
                        shown += (cell = text(), cpp_literal(cell)) + " ";
                    shown += "/ ";
                }
                return {C::PasteCells{cells}, "PasteCells{" + shown + "}"};
            }
            case 43: return {C::DeleteTable{}, "DeleteTable{}"};
            case 44: return {C::Undo{}, "Undo{}"};
            default: return {C::Redo{}, "Redo{}"};
        }
    }

private:
    fuzz::Choices c_;
};

// ---- Checking ----

// Everything the writer reads of a document. Two documents equal in all of it are written as the
// same text, so a state that comes back equal to one already written needs no second write.
struct WriterInput {
    std::vector<Block> blocks;
    SourceOrigin tail;
    bool plain, crlf, bom;

    explicit WriterInput(const Document& d)
        : blocks(d.blocks().begin(), d.blocks().end()), tail(d.tail()), plain(d.plain()), crlf(d.crlf()), bom(d.bom()) {}

    bool same_as(const Document& d) const {
        return plain == d.plain() && crlf == d.crlf() && bom == d.bom() && tail == d.tail() &&
               std::ranges::equal(blocks, d.blocks(), [](const Block& a, const Block& b) {
                   return a.id == b.id && a.kind == b.kind && a.source == b.source && a.origin == b.origin;
               });
    }
};

class Run {
public:
    Run(std::string_view input) : input_(input) {}

    [[noreturn]] void broken(std::string_view property, std::string details = {}) const {
        fuzz::broken(property, input_, "commands:\n" + trail_ + details);
    }

    void add(const std::string& command) { trail_ += "  " + command + "\n"; }

    void check_sound(const EditorEngine& e) const {
        e.document().assert_invariants();
        const Selection& s = e.selection();
        for (const TextPoint& p : {s.anchor, s.focus}) {
            std::optional<TextPoint> c = p.clamped(e.document());
            if (!c || *c != p)
                broken("the selection lies on live points", "at " + point_name(p) + "\n");
        }
        if (s.anchor.sub.in_note() != s.focus.sub.in_note())
            broken("the selection never has one end in a note and the other outside",
                   point_name(s.anchor) + " .. " + point_name(s.focus) + "\n");
        if (const auto& m = e.marked()) {
            bool ok = !m->text.empty() && utf8::is_valid(m->text);
            if (auto clause = m->selected)
                ok = ok && clause->first <= clause->second && clause->second <= m->text.size() &&
                     utf8::is_boundary(m->text, clause->first) && utf8::is_boundary(m->text, clause->second);
            if (!ok)
                broken("the marked text is sound", cpp_literal(m->text) + "\n");
        }
    }

    void check_outcome(const DispatchOutcome& out, const EditorEngine& e, const std::vector<BlockKind>& before,
                       const std::vector<BlockKind>& after, std::uint64_t revision_before) const {
        for (const auto* ids : {&out.touched, &out.inserted, &out.removed})
            if (!std::ranges::is_sorted(*ids))
                broken("the outcome's ids are ascending");
        for (BlockId id : out.inserted)
            if (!e.document().block(id))
                broken("inserted blocks are in the document");
        for (BlockId id : out.removed)
            if (e.document().block(id))
                broken("removed blocks are gone");
        bool changed = after != before;
        if (changed && !out.document_changed)
            broken("a change of the blocks is reported", "before:\n" + describe(before) + "after:\n" + describe(after));
        if (changed && e.document().revision() <= revision_before)
            broken("every change of the blocks takes a new revision");
    }

    // Written and read again: the same blocks, and every block not reported approximate with
    // the same content.
    // The text written, as serialize gives it.
    std::string check_save(const EditorEngine& e) const {
        const Document& doc = e.document();
        if (doc.plain()) {
            std::string text = serialize_plain_text(doc);
            Document back = parse_plain_text(text);
            std::vector<std::string> want, got;
            for (const Block& b : doc.blocks())
                want.push_back(b.kind.field(SubTarget::body())->text());
            for (const Block& b : back.blocks())
                got.push_back(b.kind.field(SubTarget::body())->text());
            if (want != got)
                broken("a plain document written and read again has the same lines", "written: " + cpp_literal(text) + "\n");
            return text;
        }
        SerializedMarkdown saved = serialize_markdown_reported(doc);
        Document back = parse_markdown(saved.text);
        back.assert_invariants();
        if (holds_source_blocks(doc))
            return saved.text;
        auto want = visible(doc), got = visible(back);
        if (want.size() != got.size())
            broken("the document written and read again has as many blocks", saved_details(saved.text, want, got));
        for (std::size_t i = 0; i < want.size(); ++i)
            if (want[i].second != got[i].second &&
                std::ranges::find(saved.approximate, want[i].first) == saved.approximate.end())
                broken(want[i].second.name() == got[i].second.name()
                           ? "what the writer did not report approximate comes back"
                           : "the document written and read again has the same blocks, or says which it could not write",
                       saved_details(saved.text, want, got) + "approximate:" + ids(saved.approximate) + "\n");
        return saved.text;
    }

private:
    using Visible = std::vector<std::pair<BlockId, BlockKind>>;

    // The blocks a reader sees, blank ones left out, in the writer's comparable form.
    static Visible visible(const Document& doc) {
        Visible out;
        for (const Block& b : doc.blocks()) {
            BlockKind kind = comparable_content(b.kind);
            const auto* p = kind.as<K::Paragraph>();
            if (!is_blank_block(b.kind) && !(p && p->text.runs.empty()) && !is_separator(b.kind))
                out.emplace_back(b.id, std::move(kind));
        }
        return out;
    }

    // The writer's "<!-- -->", which keeps a list or note from running into what follows.
    static bool is_separator(const BlockKind& kind) {
        const auto* embed = kind.as<K::FencedEmbed>();
        return embed && embed->kind == "raw-markdown" && embed->source == "<!-- -->";
    }

    // Raw Markdown and footnote containers are written from their source and may read back as
    // other blocks; nothing typed lives in them.
    static bool holds_source_blocks(const Document& doc) {
        return std::ranges::any_of(doc.blocks(), [](const Block& b) {
            const auto* embed = b.kind.as<K::FencedEmbed>();
            return (embed && embed->kind == "raw-markdown") || b.kind.is<K::FootnoteContainer>();
        });
    }

    static std::string ids(const std::vector<BlockId>& list) {
        std::string out;
        for (BlockId id : list)
            out += " " + std::to_string(id.value);
        return out;
    }

    static std::string saved_details(const std::string& text, const Visible& want, const Visible& got) {
        std::string out = "written: " + cpp_literal(text) + "\nmodel:\n";
        for (const auto& [id, kind] : want)
            out += "  " + std::to_string(id.value) + " " + debug_string(kind) + "\n";
        out += "read back:\n";
        for (const auto& [id, kind] : got)
            out += "  " + debug_string(kind) + "\n";
        return out;
    }

    std::string_view input_;
    std::string trail_;
};

}  // namespace
}  // namespace morv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    std::string_view doc_text = input.substr(0, nul);
    Decoder d(nul == std::string_view::npos ? input : input.substr(nul + 1));

    Document document;
    std::string original;  // the bytes a read document must come back to
    std::uint8_t mode = d.byte() % 4;
    if (mode == 2) {
        document = parse_plain_text(doc_text);
        original = serialize_plain_text(document);
    } else if (mode == 3) {
        // Generated kinds pasted into an empty document: the shapes content from outside takes.
        testing::RandomKinds gen(std::hash<std::string_view>{}(doc_text));
        std::vector<BlockKind> kinds;
        for (std::size_t n = 1 + gen.below(6); n > 0; --n)
            kinds.push_back(gen.kind());
        EditorEngine paster(Document::from_kinds(false, {}));
        paster.dispatch(EditCommand::Paste{std::move(kinds)});
        document = paster.document();
        original = serialize_markdown(document);
    } else {
        document = parse_markdown(doc_text);
        original = utf8::repair(doc_text);
    }
    std::vector<BlockKind> original_kinds = kinds_of(document);
    // Generated kinds are written above; a bottom equal to them comes back as that text. A read
    // document is always written again at the bottom: that is the byte-for-byte check.
    std::optional<WriterInput> generated;
    if (mode == 3)
        generated.emplace(document);

    Run run(input);
    EditorEngine e(std::move(document));
    run.check_sound(e);
    // The blocks after one command are the blocks before the next: each state is copied once.
    std::vector<BlockKind> before = kinds_of(e.document());
    for (std::size_t n = 0; n < MAX_COMMANDS && !d.done(); ++n) {
        std::uint8_t how = d.byte();
        auto [command, name] = d.command(e.document());
        bool interactive = how & 1, rules = how & 2;
        if (how % 61 == 60) {
            e.clear_input_rules();
            run.add("clear_input_rules()");
        }
        run.add(interactive ? "interactive" + std::string(rules ? " with rules " : " ") + name : name);
        std::uint64_t revision = e.document().revision();
        DispatchOutcome out = interactive ? e.dispatch_interactive(std::move(command), rules) : e.dispatch(std::move(command));
        run.check_sound(e);
        std::vector<BlockKind> after = kinds_of(e.document());
        run.check_outcome(out, e, before, after, revision);
        before = std::move(after);
    }
    // The save check writes the final document already; its text is the final text.
    std::string final_text = run.check_save(e);
    const WriterInput final_input(e.document());

    const std::vector<BlockKind> final_kinds = std::move(before);
    bool final_dirty = e.is_dirty();
    std::size_t undone = 0;
    for (; e.history().can_undo(); ++undone) {
        if (undone > MAX_COMMANDS * 4)
            run.broken("undo reaches the bottom");
        e.dispatch(EditCommand::Undo{});
        run.check_sound(e);
    }
    if (kinds_of(e.document()) != original_kinds)
        run.broken("undo to the bottom gives back the blocks read",
                   "\nread:\n" + describe(original_kinds) + "after undo:\n" + describe(kinds_of(e.document())));
    std::string bottom = generated && generated->same_as(e.document()) ? original : serialize(e.document());
    if (bottom != original)
        run.broken("undo to the bottom gives back the bytes read", "\nafter undo: " + cpp_literal(bottom) + "\n");
    if (e.is_dirty())
        run.broken("undo to the bottom leaves the document clean");
    // As many steps as were undone: entries undone during the sequence stay on the redo list.
    for (std::size_t n = 0; n < undone; ++n) {
        if (!e.history().can_redo())
            run.broken("every step undone can be redone");
        e.dispatch(EditCommand::Redo{});
        run.check_sound(e);
    }
    if (kinds_of(e.document()) != final_kinds)
        run.broken("redo to the top gives the final blocks",
                   "\nfinal:\n" + describe(final_kinds) + "after redo:\n" + describe(kinds_of(e.document())));
    if (!final_input.same_as(e.document()) && serialize(e.document()) != final_text)
        run.broken("redo to the top gives the final text",
                   "\nfinal: " + cpp_literal(final_text) + "\nafter redo: " + cpp_literal(serialize(e.document())) + "\n");
    if (e.is_dirty() != final_dirty)
        run.broken("redo to the top gives the final clean or dirty state");
    return 0;
}
