// Text from input methods, the clipboard and other callers can be anything; the engine stores
// only valid UTF-8.
#include "core/engine/commands.hpp"
#include "base/utf8.hpp"
#include "core/model/label.hpp"

#include <algorithm>

namespace morv {
namespace {

// The overloads of fix are chosen by type, so callers pass any text-bearing member without naming
// its sort. Valid strings are left untouched.
void fix(std::string& s) {
    if (!utf8::is_valid(s))
        s = utf8::repair(s);
}

// An absent string stays absent rather than becoming an empty one.
void fix(std::optional<std::string>& s) {
    if (s)
        fix(*s);
}

// A shared target is replaced, not changed in place: other runs may hold it.
void fix(LinkSlot& link) {
    // An unset link stays unset, and a valid target stays shared between its runs.
    if (link && !utf8::is_valid(*link))
        link = utf8::repair(*link);
}

void fix(char32_t& c) {
    // Neither surrogates nor values past 0x10FFFF can be encoded in UTF-8. 0x10FFFF itself passes;
    // 0x110000 and a lone 0xD800 are replaced.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = utf8::REPLACEMENT;
}

// Repair can change the byte length of a run, so offsets measured in the text beforehand may no
// longer fit it.
void fix(RichText& text) {
    for (InlineRun& run : text.runs) {
        fix(run.text);
        fix(run.link);
        if (run.atom)
            std::visit(
                [](auto& atom) {
                    using T = std::remove_cvref_t<decltype(atom)>;
                    if constexpr (std::is_same_v<T, InlineImage>) {
                        fix(atom.src);
                        fix(atom.alt);
                        fix(atom.title);
                        fix(atom.source);
                    } else if constexpr (std::is_same_v<T, FootnoteRef>) {
                        fix(atom.label);
                        fix(atom.key);
                    } else {
                        // Any other atom must have a `tex` member; a new atom type without one
                        // fails to compile here until it gets its own branch.
                        fix(atom.tex);
                    }
                },
                *run.atom);
    }
}

// Declared ahead because the two overloads recurse into each other: a definition holds child
// blocks, and a block can hold definitions.
void fix(BlockKind& kind);

void fix(FootnoteDef& def) {
    fix(def.label);
    // Keys here and in footnote calls get the same repair, so a call and a definition with equal
    // keys still have equal keys afterwards.
    fix(def.key);
    for (BlockKind& child : def.children)
        fix(child);
}

void fix(BlockKind& kind) {
    using K = BlockKind;
    // The chain has no final else, so a kind without a branch passes through unchanged. A new kind
    // that carries text needs a branch here, or its strings skip repair without any compile error.
    std::visit(
        [](auto& k) {
            using T = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<T, K::Paragraph> || std::is_same_v<T, K::Heading>) {
                fix(k.text);
            } else if constexpr (std::is_same_v<T, K::BulletList> || std::is_same_v<T, K::OrderedList> ||
                                 std::is_same_v<T, K::TaskList>) {
                // `auto` covers both ListItem and TaskItem, which share the `text` member.
                for (auto& item : k.items)
                    fix(item.text);
            } else if constexpr (std::is_same_v<T, K::BlockQuote> || std::is_same_v<T, K::Callout>) {
                for (RichText& p : k.paragraphs)
                    fix(p);
            } else if constexpr (std::is_same_v<T, K::CodeBlock>) {
                fix(k.lang);
                fix(k.code);
            } else if constexpr (std::is_same_v<T, K::Image>) {
                fix(k.src);
                fix(k.alt);
                fix(k.title);
            } else if constexpr (std::is_same_v<T, K::Table>) {
                for (RichText& cell : k.data.header)
                    fix(cell);
                for (auto& row : k.data.rows)
                    for (RichText& cell : row)
                        fix(cell);
            } else if constexpr (std::is_same_v<T, K::FootnoteDefinition>) {
                fix(k.def);
            } else if constexpr (std::is_same_v<T, K::FootnoteContainer>) {
                // The container keeps its source text beside the notes, so both are repaired.
                fix(k.source);
                for (FootnoteDef& note : k.notes)
                    fix(note);
            } else if constexpr (std::is_same_v<T, K::FencedEmbed>) {
                fix(k.kind);
                fix(k.source);
            } else if constexpr (std::is_same_v<T, K::MathBlock>) {
                fix(k.tex);
            }
        },
        kind.value);
}

}  // namespace

namespace {

bool in_range(const BlockKind& kind);

// A definition fails with its first failing child. A quote inside a note whose footnote call has
// an unwritable label thus rejects the whole note.
bool in_range(const FootnoteDef& def) {
    return is_writable_footnote_label(def.label) && std::ranges::all_of(def.children, [](const BlockKind& k) { return in_range(k); });
}

// An enum can hold a number that matches none of its enumerators, so it is compared as one. This
// relies on Right having the highest value; an enumerator added after it must take its place here.
bool in_range(ColumnAlign align) { return static_cast<std::uint8_t>(align) <= static_cast<std::uint8_t>(ColumnAlign::Right); }

// A footnote call Markdown cannot write ("[^]", "[^a]b]") would reopen as text.
bool calls_writable(const BlockKind& kind) {
    // Gathered across all the visited fields and runs: once a bad label clears the flag, the &&
    // keeps it false.
    bool writable = true;
    for_each_rich_field(kind, [&](const RichText& text) {
        for (const InlineRun& run : text.runs) {
            const auto* ref = run.atom ? std::get_if<FootnoteRef>(&*run.atom) : nullptr;
            writable = writable && !(ref && !is_writable_footnote_label(ref->label));
        }
    });
    return writable;
}

bool in_range(const BlockKind& kind) {
    using K = BlockKind;
    // Comes first because calls can sit in the rich text of many kinds; the branches below each
    // return at once and would skip it.
    if (!calls_writable(kind))
        return false;
    if (const auto* c = kind.as<K::Callout>())
        return static_cast<std::uint8_t>(c->kind) <= static_cast<std::uint8_t>(CalloutKind::Caution);
    if (const auto* t = kind.as<K::Table>())
        return std::ranges::all_of(t->data.alignments, [](ColumnAlign a) { return in_range(a); });
    if (const auto* f = kind.as<K::FootnoteDefinition>())
        return in_range(f->def);
    if (const auto* c = kind.as<K::FootnoteContainer>())
        return std::ranges::all_of(c->notes, [](const FootnoteDef& d) { return in_range(d); });
    // Kinds with no enum or footnote definition to check pass on their calls alone.
    return true;
}

// Only the affinity is judged, 0 or 1; whether the block and offset exist needs the document,
// which is not at hand here.
bool in_range(const TextPoint& point) { return static_cast<std::uint8_t>(point.affinity) <= 1; }

}  // namespace

// Only reads the command and answers yes or no, while repair_command_text rewrites it in place. An
// out-of-range enum, unlike bad text, gets no substitute. An empty paste fragment passes.
bool payload_in_range(const EditCommand& command) {
    using C = EditCommand;
    return std::visit(
        [](const auto& c) {
            using T = std::remove_cvref_t<decltype(c)>;
            // Relies on DocumentEdge being the highest MoveUnit. Commands without a branch count
            // as in range, so a new command carrying an enum or blocks needs one.
            if constexpr (std::is_same_v<T, C::MoveSelection>)
                return static_cast<std::uint8_t>(c.unit) <= static_cast<std::uint8_t>(MoveUnit::DocumentEdge);
            else if constexpr (std::is_same_v<T, C::SetColumnAlign>)
                return in_range(c.align);
            else if constexpr (std::is_same_v<T, C::InsertBlock>)
                return in_range(c.kind);
            else if constexpr (std::is_same_v<T, C::Paste>)
                return std::ranges::all_of(c.fragment, [](const BlockKind& k) { return in_range(k); });
            else if constexpr (std::is_same_v<T, C::SetSelection>)
                return in_range(c.selection.anchor) && in_range(c.selection.focus);
            else
                return true;
        },
        command.value);
}

// Works on the payload in place, and commands without a branch are left as they are. A new command
// that carries text must be added here to keep the stored text valid.
void repair_command_text(EditCommand& command) {
    using C = EditCommand;
    std::visit(
        [](auto& c) {
            using T = std::remove_cvref_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::InsertText> || std::is_same_v<T, C::InsertPlainText> ||
                          std::is_same_v<T, C::CommitText> || std::is_same_v<T, C::SetMarkedText>) {
                fix(c.text);
            } else if constexpr (std::is_same_v<T, C::InsertPair>) {
                fix(c.open);
                fix(c.close);
            } else if constexpr (std::is_same_v<T, C::Paste>) {
                // Goes through the same block repair as InsertBlock, so text nested in pasted
                // footnote definitions is reached too.
                for (BlockKind& kind : c.fragment)
                    fix(kind);
            } else if constexpr (std::is_same_v<T, C::SetSelection>) {
                fix(c.selection.stored_link);
            } else if constexpr (std::is_same_v<T, C::SetLink>) {
                fix(c.target);
            } else if constexpr (std::is_same_v<T, C::InsertBlock>) {
                fix(c.kind);
            } else if constexpr (std::is_same_v<T, C::InsertImage> || std::is_same_v<T, C::SetImage>) {
                fix(c.src);
                fix(c.alt);
                fix(c.title);
            } else if constexpr (std::is_same_v<T, C::SetCodeLanguage>) {
                fix(c.info);
            } else if constexpr (std::is_same_v<T, C::SetContainerSource>) {
                fix(c.source);
            } else if constexpr (std::is_same_v<T, C::InsertInlineMath> || std::is_same_v<T, C::SetInlineMath> ||
                                 std::is_same_v<T, C::InsertMathBlock> || std::is_same_v<T, C::SetMathBlockTex>) {
                fix(c.tex);
            } else if constexpr (std::is_same_v<T, C::PasteCells>) {
                // Rows are walked one by one, so they may differ in length or be empty.
                for (auto& row : c.cells)
                    for (std::string& cell : row)
                        fix(cell);
            }
        },
        command.value);
}

}  // namespace morv
