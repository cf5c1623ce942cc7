// Pasting fragments into the document.
#include "core/engine/paste.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/markdown/plain_text.hpp"
#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/edit_state.hpp"
#include "core/engine/notes.hpp"
#include "core/engine/primitives.hpp"
#include "core/footnote/footnote_labels.hpp"
#include "core/model/label.hpp"
#include "core/markdown/read.hpp"
#include "core/model/sanitize.hpp"

namespace morv {
namespace {

using K = BlockKind;
using KeySet = std::set<std::string, std::less<>>;

bool is_list(const BlockKind& kind) {
    return kind.is<K::BulletList>() || kind.is<K::OrderedList>() || kind.is<K::TaskList>();
}
bool is_list_or_quote(const BlockKind& kind) { return is_list(kind) || kind.is<K::BlockQuote>(); }
bool is_code_or_table(const BlockKind& kind) { return kind.is<K::CodeBlock>() || kind.is<K::Table>(); }

// The kind that holds the point's field, looking through footnote notes.
const BlockKind& kind_at(const Document& document, const TextPoint& point) {
    return block_kind_of(document, point.block).field_kind(point.sub);
}

// Calls `visit(const FootnoteRef&)` for every footnote reference in the rich fields of `kind`.
template <class Visit>
void for_each_ref(const BlockKind& kind, Visit&& visit) {
    for (const auto& [sub, field] : kind.fields())
        if (const RichText* rt = field.rich())
            for (const InlineRun& run : rt->runs)
                if (run.atom)
                    if (const auto* ref = std::get_if<FootnoteRef>(&*run.atom))
                        visit(*ref);
}

std::uint32_t grown_start(std::uint32_t start, std::uint64_t by) {
    // The sum is formed in 64 bits, so a large start cannot wrap around to a small number; it is
    // capped instead. A start of 3 grown by 2 gives 5.
    std::uint64_t sum = std::min<std::uint64_t>(std::uint64_t{start} + by, std::numeric_limits<std::uint32_t>::max());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, MAX_LIST_START));
}

// Takes what a container has besides its items, so that build_container_kind can make a second one
// of the same sort when a list or quote is split or rebuilt.
ContainerSpec spec_of(const BlockKind& kind) {
    ContainerSpec spec;
    if (kind.is<K::BulletList>())
        spec.kind = ContainerKind::BulletList;
    else if (const auto* o = kind.as<K::OrderedList>()) {
        spec.kind = ContainerKind::OrderedList;
        spec.start = o->start;
    } else if (kind.is<K::TaskList>())
        spec.kind = ContainerKind::TaskList;
    else if (kind.is<K::BlockQuote>())
        spec.kind = ContainerKind::BlockQuote;
    else if (const auto* c = kind.as<K::Callout>()) {
        spec.kind = ContainerKind::Callout;
        spec.callout = c->kind;
    }
    return spec;
}

// The text path: the fragment as plain text replaces the collapsed caret.
void paste_as_text(EditState& engine, PendingEdit& edit, const std::vector<BlockKind>& fragment) {
    // With the selection collapsed first, replace_selection inserts the text and has nothing to
    // delete.
    collapse_caret_to(engine, engine.selection.focus);
    replace_selection(engine, edit, clipboard::fragment_to_plain(fragment));
}

// Turns the fragment into a flat run of items and threads it through the caret's item: the first
// joins the text before the caret, the last takes the text after it. Only paragraphs and item
// containers may come in, which paste_fragment checks.
void merge_into_container(EditState& engine, PendingEdit& edit, const TextPoint& caret,
                          std::vector<BlockKind> fragment) {
    const BlockKind& b = block_kind_of(engine.document, caret.block);
    std::optional<std::size_t> u = b.sub_index(caret.sub);
    check(u.has_value(), "live item");
    // Pasted nesting is counted from here. A paragraph becomes an item at this depth; a pasted
    // item at depth 1 under a caret item at depth 2 gets depth 3, limited to MAX_LIST_DEPTH.
    std::uint8_t depth = b.item_depth(*u);
    std::vector<Item> items;
    for (BlockKind& kind : fragment) {
        if (auto* p = kind.as<K::Paragraph>()) {
            items.push_back(Item{std::move(p->text), false, depth});
            continue;
        }
        for (Item& item : items_in_range(kind, 0, item_count_of(kind))) {
            auto sum = static_cast<std::uint8_t>(item.depth + depth);
            item.depth = std::min<std::uint8_t>(sum, MAX_LIST_DEPTH);
            items.push_back(std::move(item));
        }
    }
    if (items.empty())
        return;
    const RichText* text = b.rich(caret.sub);
    check(text != nullptr, "item text");
    std::size_t len = text->size();
    // Copied out now, because the replacement below changes the field that `text` points to.
    RichText tail = text->slice(caret.offset, len);
    BlockId id = caret.block;
    // One item fits into the caret's own field. Pasting X into "ab|cd" replaces "cd" by "Xcd" and
    // puts the caret at 2 + 1 = 3.
    if (items.size() == 1) {
        RichText joined = std::move(items.front().text);
        std::size_t k = joined.size();
        joined.append(tail);
        replace_field_range(engine, edit, id, caret.sub, caret.offset, len, std::move(joined));
        collapse_caret_to(engine, TextPoint{id, caret.sub, caret.offset + k, Affinity::Downstream});
        return;
    }
    // The first item gives only its text; the item at the caret keeps its own depth.
    replace_field_range(engine, edit, id, caret.sub, caret.offset, len, std::move(items.front().text));
    std::size_t k = items.back().text.size();
    items.back().text.append(tail);
    std::vector<Item> rest(std::make_move_iterator(items.begin() + 1), std::make_move_iterator(items.end()));
    std::size_t added = rest.size();
    insert_list_items_recorded(engine, edit, id, *u + 1, std::move(rest));
    // The kind is fetched again because the insertion changed it. With the caret in item 1 and
    // three pasted items, two are added and the caret goes to item 3.
    SubTarget last = block_kind_of(engine.document, id).sub_at(*u + added);
    collapse_caret_to(engine, TextPoint{id, last, k, Affinity::Downstream});
}

struct FragmentKey {
    std::string key;
    bool nested = false;
    FootnoteDef def;  // the first occurrence
};

// Lists each footnote key of the fragment once, in order of first appearance, with the definition
// seen first.
std::vector<FragmentKey> fragment_keys(const std::vector<BlockKind>& fragment) {
    std::vector<FragmentKey> keys;
    auto add = [&](const FootnoteDef& def, bool nested) {
        for (FragmentKey& k : keys)
            if (k.key == def.key) {
                // One nested occurrence is enough to mark the key, and the mark stays.
                // relabel_fragment does not reuse the document's note for such a key.
                k.nested = k.nested || nested;
                return;
            }
        keys.push_back(FragmentKey{def.key, nested, def});
    };
    for (const BlockKind& kind : fragment) {
        if (const auto* d = kind.as<K::FootnoteDefinition>())
            add(d->def, false);
        visit_note_defs(kind, [&](std::size_t, const FootnoteDef& def) {
            add(def, true);
            return false;
        });
    }
    return keys;
}

// Fresh labels for pasted footnotes whose keys the document already uses; definitions the
// document already holds word for word are dropped from the fragment and reused.
void relabel_fragment(const Document& document, std::vector<BlockKind>& fragment) {
    // Sorts the pasted keys into three groups: those the document does not use keep their label,
    // those whose note the document already has are reused, and the rest get a new label. It then
    // drops the reused definitions and rewrites the others along with the references to them.
    std::vector<FragmentKey> keys = fragment_keys(fragment);
    if (keys.empty())
        return;
    // `taken` stays limited to the document's keys and decides what collides. `in_use` also
    // gathers the fragment's own keys, literal keys and references, so a new label does not meet
    // one of those by accident.
    std::set<std::string> taken = used_footnote_keys(document);
    std::set<std::string> in_use = taken;
    KeySet defined;
    for (const std::string& key : document.notes().defined_keys())
        defined.insert(key);
    for (const FragmentKey& k : keys) {
        in_use.insert(k.key);
        defined.insert(k.key);
    }
    for (const BlockKind& kind : fragment) {
        collect_literal_footnote_keys(kind, in_use);
        for_each_ref(kind, [&](const FootnoteRef& ref) { in_use.insert(ref.key); });
    }

    FootnoteRenames relabel;
    std::set<std::string> reuse;
    // For a referenced key, the reusable notes whose text mentions it.
    std::map<std::string, std::vector<std::string>> depends;
    std::vector<std::string> relabelled;
    std::uint64_t counter = 1;
    for (const FragmentKey& k : keys) {
        if (!taken.contains(k.key))
            continue;
        const FootnoteDef* existing = nullptr;
        // A nested definition cannot be dropped as a block of its own, so `existing` stays null
        // for it and it gets a new label.
        if (!k.nested)
            if (std::optional<FootnoteTarget> winner = document.notes().winner(k.key))
                existing = document.footnote_definition(*winner);
        // Compares the content of the two notes; the key is the same already.
        if (existing && existing->children == k.def.children) {
            reuse.insert(k.key);
            for (const BlockKind& child : k.def.children)
                for_each_ref(child, [&](const FootnoteRef& ref) { depends[ref.key].push_back(k.key); });
        } else {
            relabel[k.key] = next_free_footnote_label(in_use, counter);
            relabelled.push_back(k.key);
        }
    }
    // A reused note keeps pointing at the document's notes. If it mentions a note that just got a
    // new label, reusing it would lose that link, so it must be relabelled as well, and so must
    // notes that mention it. Say A matches but mentions B, and B differs: B is renamed, then A.
    // The loop runs by index because the vector grows meanwhile.
    for (std::size_t i = 0; i < relabelled.size(); ++i) {
        auto it = depends.find(relabelled[i]);
        if (it == depends.end())
            continue;
        for (const std::string& p : it->second)
            if (reuse.erase(p)) {
                relabel[p] = next_free_footnote_label(in_use, counter);
                relabelled.push_back(p);
            }
    }
    // Erasing the key inside the test means that only the first definition with it is dropped, the
    // one that was compared with the document's.
    std::erase_if(fragment, [&](const BlockKind& kind) {
        const auto* d = kind.as<K::FootnoteDefinition>();
        return d && reuse.erase(d->def.key) > 0;
    });
    if (relabel.empty())
        return;
    for (BlockKind& kind : fragment)
        relabel_pasted_block(kind, relabel, defined);
}

void relabel_def(FootnoteDef& def, const FootnoteRenames& relabel, const KeySet& defined) {
    if (auto it = relabel.find(def.key); it != relabel.end()) {
        def.label = it->second;
        def.key = it->second;
    }
    // Calls back into relabel_pasted_block, which returns here for definitions among the children,
    // so notes at deeper levels are renamed too.
    for (BlockKind& child : def.children)
        relabel_pasted_block(child, relabel, defined);
}

}  // namespace

void relabel_pasted_block(BlockKind& kind, const FootnoteRenames& relabel, const KeySet& defined) {
    if (auto* d = kind.as<K::FootnoteDefinition>()) {
        relabel_def(d->def, relabel, defined);
    } else if (auto* c = kind.as<K::FootnoteContainer>()) {
        // A container holds its notes both as source text and as parsed notes. Both must be
        // renamed with the same map or they would disagree.
        c->source = relabel_footnote_source(c->source, relabel, defined);
        for (FootnoteDef& note : c->notes)
            relabel_def(note, relabel, defined);
    } else if (auto* e = kind.as<K::FencedEmbed>()) {
        // Raw markdown is kept as text, so references in it can only be changed there. The search
        // for "[^" spares sources that cannot hold one; embeds of other kinds stay as they are.
        if (e->kind == "raw-markdown" && e->source.find("[^") != std::string::npos)
            e->source = relabel_footnote_source(e->source, relabel, defined);
    } else {
        for_each_inline_atom<FootnoteRef>(kind, [&relabel](FootnoteRef& ref) {
            if (auto it = relabel.find(ref.key); it != relabel.end()) {
                ref.label = it->second;
                ref.key = normalize_label(it->second);
            }
        });
    }
}

// Splits the caret's block in two and puts the fragment between the halves. Pasting paragraph X, a
// table and paragraph Y into "ab|cd" gives "abX", the table and "Ycd", with the caret after Y. The
// front half keeps the block's id; the back half becomes a new block.
void paste_blocks_into_prose(EditState& engine, PendingEdit& edit, const TextPoint& point,
                             std::vector<BlockKind> fragment) {
    Document& doc = engine.document;
    FieldRef field = field_at(doc, point);
    const RichText* text = field.rich();
    if (!text || fragment.empty())
        return;
    BlockId b = point.block;
    std::size_t len = text->size();
    RichText tail_text = text->slice(point.offset, len);
    replace_field_range(engine, edit, b, point.sub, point.offset, len, RichText{});
    // Tells whether the original block still holds something in front of the paste. If it stays
    // false, the emptied item or block is removed near the end.
    bool head = point.offset > 0;

    // The block that carries the text after the caret.
    const BlockKind& bk = block_kind_of(doc, b);
    bool items = is_item_container(bk);
    std::optional<std::size_t> u;
    BlockKind tail;
    if (items) {
        u = bk.sub_index(point.sub);
        check(u.has_value(), "live item");
        ContainerSpec spec = spec_of(bk);
        if (spec.kind == ContainerKind::OrderedList) {
            // Counts the top-level items up to and including the caret's, which stay in front. A
            // list starting at 1 and split in its third top-level item continues in the second
            // half with 4.
            std::uint64_t top = 0;
            for (std::size_t i = 0; i <= *u; ++i)
                top += bk.item_depth(i) == 0 ? 1 : 0;
            spec.start = grown_start(spec.start, top);
        }
        std::vector<Item> moved;
        // The caret item's remaining text leads the second half at its old depth, so the deeper
        // items that follow still hang below it.
        moved.push_back(Item{std::move(tail_text), false, bk.item_depth(*u)});
        std::size_t count = item_count_of(bk);
        for (Item& item : items_in_range(bk, *u + 1, count))
            moved.push_back(std::move(item));
        // Safe only after the items were copied into `moved`; `bk` describes the list before this
        // removal and is not read again.
        remove_list_items_recorded(engine, edit, b, *u + 1, count);
        tail = build_container_kind(spec, std::move(moved));
    } else if (const auto* h = bk.as<K::Heading>(); h && !tail_text.empty()) {
        tail = K::Heading{h->level, std::move(tail_text)};
    } else {
        tail = K::Paragraph{std::move(tail_text)};
    }

    // The first paragraph runs on from the text before the caret. A lone paragraph at offset 0 is
    // left out, since it can join the tail below and the emptied block can go.
    if (fragment.front().is<K::Paragraph>() && (head || fragment.size() > 1)) {
        RichText first = fit_text_for_field(doc, point, std::move(fragment.front().as<K::Paragraph>()->text));
        fragment.erase(fragment.begin());
        replace_field_range(engine, edit, b, point.sub, point.offset, point.offset, std::move(first));
        head = true;
    }
    std::optional<std::size_t> joined;
    if (!fragment.empty() && fragment.back().is<K::Paragraph>()) {
        RichText last = std::move(fragment.back().as<K::Paragraph>()->text);
        fragment.pop_back();
        // Flattened before it is measured, so the caret offset fits the text that is really
        // stored.
        if (tail.is<K::Heading>())
            last = RichText::flatten_breaks(std::move(last));
        RichText* first = tail.rich_mut(tail.sub_at(0));
        if (!first)
            fatal("internal error: entered unreachable code");
        // The pasted text ends here and the old text follows, so this is the caret offset in the
        // tail.
        joined = last.size();
        last.append(*first);
        *first = std::move(last);
    }
    bool tail_empty = tail.field_count() == 1 && tail.field(tail.sub_at(0))->length() == 0;
    if (is_list_or_quote(tail) && !joined && item_count_of(tail) > 1) {
        std::vector<Item> rest = items_in_range(tail, 0, item_count_of(tail));
        // A caret at the end of an item leaves an empty first item in the second half; it is
        // dropped so that the split shows no blank item. When pasted text was joined to it the
        // item is in use, hence the test above.
        if (rest.front().text.empty()) {
            ContainerSpec spec = spec_of(tail);
            if (spec.kind == ContainerKind::OrderedList && rest.front().depth == 0)
                spec.start = grown_start(spec.start, 1);
            rest.erase(rest.begin());
            tail = build_container_kind(spec, std::move(rest));
        }
    }

    std::size_t position = block_index_of(doc, b);
    bool last_block = position + 1 == doc.blocks().size();
    std::vector<Block> blocks;
    for (BlockKind& kind : fragment)
        blocks.push_back(Block{std::move(kind), std::nullopt, SourceOrigin::Detached{}, doc.allocate_id()});
    std::optional<BlockId> tail_id;
    // An empty tail is normally dropped. At the end of the document an empty prose tail is kept,
    // so a table pasted there is followed by a paragraph to type in; an empty list or quote is
    // dropped even there.
    if (joined || !tail_empty || (!is_list_or_quote(tail) && last_block)) {
        tail_id = doc.allocate_id();
        blocks.push_back(Block{std::move(tail), std::nullopt, SourceOrigin::Detached{}, *tail_id});
    }
    // Read before the vector is moved from.
    std::optional<BlockId> last_inserted = blocks.empty() ? std::nullopt : std::optional<BlockId>(blocks.back().id);
    insert_blocks_recorded(engine, edit, position + 1, std::move(blocks));

    // Nothing stayed in front of the paste, so the emptied original goes. In a list with earlier
    // items only the caret's item is removed; by now it is the last, since the ones after it moved
    // to the tail. This comes after the insertion so that the block count includes the new blocks.
    if (!head) {
        const BlockKind& now = block_kind_of(doc, b);
        if (items && now.field_count() > 1)
            remove_list_items_recorded(engine, edit, b, *u, *u + 1);
        else if (doc.blocks().size() > 1)
            remove_blocks_recorded(engine, edit, position, position + 1);
    }

    TextPoint caret;
    if (joined) {
        const BlockKind& t = block_kind_of(doc, *tail_id);
        caret = TextPoint{*tail_id, t.sub_at(0), *joined, Affinity::Downstream};
    } else if (last_inserted) {
        caret = TextPoint::block_end(doc, block_index_of(doc, *last_inserted));
    } else {
        // Nothing was inserted, as when a lone paragraph went into the caret's block with no text
        // behind it. The minimum keeps the index within the document.
        caret = TextPoint::block_end(doc, std::min(position, doc.blocks().size() - 1));
    }
    caret.affinity = Affinity::Downstream;
    collapse_caret_to(engine, caret);
}

// Picks the way to paste by where the caret is, and the order of the tests matters: fields without
// text in a note, then code and tables, then a single paragraph, then the rest of a note, and only
// then lists, quotes and splitting.
void paste_fragment(EditState& engine, PendingEdit& edit, std::vector<BlockKind> fragment) {
    if (fragment.empty())
        return;
    // The caret is read only after this, because deleting moves it and may change the block it is
    // in.
    if (!engine.selection.is_collapsed())
        delete_selection(engine, edit);
    Document& doc = engine.document;
    TextPoint caret = engine.selection.focus;
    bool in_note = caret.sub.in_note();
    if (in_note && field_at(doc, caret).no_text()) {
        insert_blocks_in_note(engine, edit, caret, std::move(fragment));
        return;
    }
    const BlockKind& k = kind_at(doc, caret);
    // Neither kind can take blocks in its fields, so the whole fragment goes in as text, also when
    // the code or table sits inside a note.
    if (is_code_or_table(k)) {
        paste_as_text(engine, edit, fragment);
        return;
    }
    // A single paragraph is inserted inline and splits nothing, so this one case serves notes,
    // lists and prose alike.
    if (fragment.size() == 1 && fragment.front().is<K::Paragraph>()) {
        RichText text = fit_text_for_field(doc, caret, std::move(fragment.front().as<K::Paragraph>()->text));
        std::size_t added = field_at(doc, caret).rich() ? text.size() : 0;
        replace_field_range(engine, edit, caret.block, caret.sub, caret.offset, caret.offset, std::move(text));
        collapse_caret_to(engine, TextPoint{caret.block, caret.sub, caret.offset + added, Affinity::Downstream});
        return;
    }
    if (in_note) {
        insert_blocks_in_note(engine, edit, caret, std::move(fragment));
        return;
    }
    auto all = [&](auto pred) { return std::all_of(fragment.begin(), fragment.end(), pred); };
    // One block that does not fit, such as a table among paragraphs, sends the whole fragment to
    // paste_blocks_into_prose, which splits the list around it. Quotes and callouts take
    // paragraphs only, so a pasted list splits them.
    bool into_list = is_list(k) && all([](const BlockKind& f) { return f.is<K::Paragraph>() || is_list(f); });
    bool into_quote = (k.is<K::BlockQuote>() || k.is<K::Callout>()) &&
                      all([](const BlockKind& f) { return f.is<K::Paragraph>(); });
    if (into_list || into_quote)
        merge_into_container(engine, edit, caret, std::move(fragment));
    else
        paste_blocks_into_prose(engine, edit, caret, std::move(fragment));
}

DispatchOutcome paste_blocks(EditState& engine, std::vector<BlockKind> fragment) {
    // Taken before any change, since the record needs the selection from before the paste.
    Selection before = engine.selection;
    PendingEdit edit;
    std::vector<BlockKind> cleaned;
    for (BlockKind& kind : fragment) {
        BlockKind c = clean_kind(std::move(kind));
        // Tested after cleaning, because cleaning may be what leaves a paragraph empty. If nothing
        // remains, the document is not touched.
        if (const auto* p = c.as<K::Paragraph>(); p && p->text.empty())
            continue;
        cleaned.push_back(std::move(c));
    }
    if (!cleaned.empty()) {
        Document& doc = engine.document;
        // The selection is not deleted yet, so its start stands for the place where the caret will
        // be. In code or a table the notes end up as text, and relabelling is skipped.
        TextPoint start = engine.selection.ordered(doc).first;
        bool notes = std::any_of(cleaned.begin(), cleaned.end(), [](const BlockKind& k) {
            return k.is<K::FootnoteDefinition>() || k.is<K::FootnoteContainer>();
        });
        if (is_code_or_table(kind_at(doc, start)) || !notes) {
            paste_fragment(engine, edit, std::move(cleaned));
        } else {
            // Runs on the whole fragment before it is divided, so references in the body and the
            // definitions they name get the same new labels.
            relabel_fragment(doc, cleaned);
            std::vector<BlockKind> rest;
            std::vector<Block> definitions;
            for (BlockKind& kind : cleaned) {
                // Definitions become blocks at the end of the document wherever the paste happens,
                // even inside a note. The empty id is filled in below, before the blocks are
                // inserted.
                if (kind.is<K::FootnoteDefinition>())
                    definitions.push_back(Block{std::move(kind), std::nullopt, SourceOrigin::Detached{}, BlockId{}});
                else
                    rest.push_back(std::move(kind));
            }
            if (!rest.empty())
                paste_fragment(engine, edit, std::move(rest));
            for (Block& block : definitions)
                block.id = doc.allocate_id();
            // The size is read after the body has been pasted, so the definitions land behind it.
            insert_blocks_recorded(engine, edit, doc.blocks().size(), std::move(definitions));
        }
    }
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

DispatchOutcome run_command(EditState& engine, EditCommand::Paste& command) {
    // A plain document takes no blocks, so the fragment is turned into text and replaces the
    // selection.
    if (engine.document.plain())
        return engine.replace_and_record(clipboard::fragment_to_plain(command.fragment));
    return paste_blocks(engine, std::move(command.fragment));
}

}  // namespace morv
