// Markdown input rules and their Backspace restore.
#include "core/engine/input_rules.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/engine/nav.hpp"
#include "core/engine/primitives.hpp"

namespace morv {
namespace {

using K = BlockKind;

enum class RuleKind { Bullet, Ordered, Quote, Heading, ThematicBreak, Task };

struct Rule {
    RuleKind kind = RuleKind::Bullet;
    std::uint8_t level = 1;  // Heading
    bool checked = false;    // Task
    // Includes the space that the rule consumed, although it never entered the document.
    std::string literal;     // what Backspace puts back
    bool arm_task = false;   // "- " on an otherwise empty paragraph: a task box may follow
};

// Lists start with a single item at depth 0 and ordered lists at number 1. A thematic break drops
// `rest`, which is empty because choose_rule accepts "---" only as the whole paragraph.
BlockKind kind_for(const Rule& rule, RichText rest) {
    switch (rule.kind) {
        case RuleKind::Bullet: return K::BulletList{{ListItem{0, std::move(rest)}}};
        case RuleKind::Ordered: return K::OrderedList{1, {ListItem{0, std::move(rest)}}};
        case RuleKind::Quote: return K::BlockQuote{{std::move(rest)}};
        case RuleKind::Heading: return K::Heading{rule.level, std::move(rest)};
        case RuleKind::ThematicBreak: return K::ThematicBreak{};
        case RuleKind::Task: return K::TaskList{{TaskItem{0, rule.checked, std::move(rest)}}};
    }
    return K::Paragraph{};
}

DispatchOutcome apply_rule(EditState& engine, const Rule& rule) {
    Selection before = engine.selection;
    PendingEdit edit;
    TextPoint caret = engine.selection.focus;
    BlockId block = caret.block;
    RichText rest;
    // The marker lies before the caret and is cut off here: "##Title" with the caret at 2 leaves
    // "Title". For a task the block is already a bullet list, so `rest` stays empty and the typed
    // box goes with the old list.
    if (const auto* p = block_kind_of(engine.document, block).as<K::Paragraph>())
        rest = p->text.slice(caret.offset, p->text.size());
    // Sanitised like every kind that enters the document: a heading takes the rest on one line.
    replace_block_kind_recorded(engine, edit, block, BlockKind::sanitized(kind_for(rule, std::move(rest))));
    // A thematic break has no text to hold the caret, so a paragraph is added after it; the other
    // kinds take the caret at the start of their first field.
    bool inserted = rule.kind == RuleKind::ThematicBreak;
    TextPoint target = inserted ? insert_paragraph_after(engine, edit, block)
                                : TextPoint{block, block_kind_of(engine.document, block).sub_at(0), 0,
                                            Affinity::Downstream};
    collapse_caret_to(engine, target);
    DispatchOutcome out = engine.record(std::move(edit), before, COALESCE_NEVER, true);

    // Read after the edit, so it holds the caret and revision that the rule left. The next command
    // is compared with these before Backspace may restore.
    RecordedCaret recorded{engine.selection.focus, engine.document.revision()};
    engine.last_rule = InputRuleRecord{inserted, inserted ? target.block : BlockId{}, recorded, rule.literal, block};
    if (rule.arm_task)
        engine.task_bracket = TaskBracketRecord{recorded, false};
    return out;
}

// Backspace right after a rule: the marker text comes back in front of the field's text.
DispatchOutcome restore_rule(EditState& engine, const InputRuleRecord& rule) {
    Selection before = engine.selection;
    PendingEdit edit;
    RichText text = RichText::plain(rule.literal);
    if (rule.inserted_paragraph) {
        // The added paragraph is found by its id, not by a remembered position. A break has no
        // text to carry over, so the restored paragraph is just the literal.
        std::size_t at = block_index_of(engine.document, rule.paragraph);
        remove_blocks_recorded(engine, edit, at, at + 1);
    } else if (const RichText* current = block_kind_of(engine.document, rule.block).rich(rule.caret.point.sub)) {
        text.append(*current);
    }
    replace_block_kind_recorded(engine, edit, rule.block, K::Paragraph{std::move(text)});
    // The caret lands behind the restored space. After "## " it is at 3, where the heading test
    // finds a space at 2, so another space is typed as text and does not convert again.
    collapse_caret_to(engine, TextPoint{rule.block, SubTarget::body(), rule.literal.size(), Affinity::Downstream});
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

// The rule that a space (or Return) typed at the caret completes, if any.
std::optional<Rule> choose_rule(const EditState& engine, bool by_return) {
    const Selection& s = engine.selection;
    if (s.anchor.block != s.focus.block || !s.anchor.sub.is<SubTarget::Body>() ||
        !s.focus.sub.is<SubTarget::Body>() || s.anchor.offset != s.focus.offset)
        return std::nullopt;
    std::size_t d = s.focus.offset;
    // Six is the longest marker, a level 6 heading. Stored marks or a stored link also rule out a
    // conversion.
    if (d < 1 || d > 6 || s.stored_link || s.stored_marks)
        return std::nullopt;
    const auto* paragraph = block_kind_of(engine.document, s.focus.block).as<K::Paragraph>();
    if (!paragraph || paragraph->text.runs.empty())
        return std::nullopt;
    const std::vector<InlineRun>& runs = paragraph->text.runs;
    const InlineRun& first = runs.front();
    // The whole marker must lie in one unstyled first run, so a bold "#" stays text. The length
    // test also makes the index into the text below valid.
    if (!first.marks.empty() || first.link || first.atom || first.text.size() < d)
        return std::nullopt;
    const std::string& t = first.text;
    bool alone = runs.size() == 1;

    if (alone && d == 3 && t == "---")
        return Rule{RuleKind::ThematicBreak, 1, false, by_return ? "---" : "--- ", false};
    // Return completes only the thematic break; the markers below need a space.
    if (by_return)
        return std::nullopt;
    if (d == 2 && t.starts_with("1."))
        return Rule{RuleKind::Ordered, 1, false, "1. ", false};
    if (d == 1 && t[0] == '*')
        return Rule{RuleKind::Bullet, 1, false, "* ", false};
    // The task box is armed only when "-" is the entire paragraph, so the new item is empty and
    // the box starts at offset 0.
    if (d == 1 && t[0] == '-')
        return Rule{RuleKind::Bullet, 1, false, "- ", alone && t == "-"};
    if (d == 1 && t[0] == '>')
        return Rule{RuleKind::Quote, 1, false, "> ", false};
    // Holds when the first `d` bytes are all "#". "##Title" at 2 gives level 2 and "#a" at 2 gives
    // nothing; in "###" with the caret at 1 the result is level 1 with "##" as its text.
    if (t.find_first_not_of('#') >= d)
        return Rule{RuleKind::Heading, static_cast<std::uint8_t>(d), false, std::string(d, '#') + " ", false};
    return std::nullopt;
}

}  // namespace

InputRuleStep input_rule_step(EditState& engine, const EditCommand& command,
                              const std::optional<InputRuleRecord>& rule,
                              const std::optional<TaskBracketRecord>& bracket) {
    // Tested first, so a Backspace at the recorded caret restores the marker and does not delete.
    if (command.is<EditCommand::DeleteBackward>() && rule && caret_is_at(engine.document, engine.selection, rule->caret))
        return {restore_rule(engine, *rule), std::nullopt};

    const auto* insert = command.as<EditCommand::InsertText>();
    if (insert && bracket && caret_is_at(engine.document, engine.selection, bracket->caret)) {
        // The offset tells how much of the box is typed: 0 expects "[", 1 a space or "x", 2 "]"
        // and 3 the closing space. The checked state is carried from step to step in the record.
        std::size_t at = bracket->caret.point.offset;
        const std::string& t = insert->text;
        // "[", " " or "x", "]": typed as text, with the box still in progress
        if ((at == 0 && t == "[") || (at == 1 && (t == " " || t == "x")) || (at == 2 && t == "]"))
            return {std::nullopt, bracket->checked || t == "x"};
        if (at == 3 && t == " ")
            return {apply_rule(engine, Rule{RuleKind::Task, 1, bracket->checked,
                                            bracket->checked ? "- [x] " : "- [ ] ", false}),
                    std::nullopt};
    }

    bool by_return = command.is<EditCommand::SplitBlock>();
    // Only an insertion of exactly one space counts; longer text that contains a space is inserted
    // as usual.
    if (!(insert && insert->text == " ") && !by_return)
        return {};
    std::optional<Rule> chosen = choose_rule(engine, by_return);
    if (!chosen)
        return {};
    return {apply_rule(engine, *chosen), std::nullopt};
}

}  // namespace morv
