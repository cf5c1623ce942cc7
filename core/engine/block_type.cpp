// Block type conversion: every paragraph, heading, list item, quote or callout paragraph and
// code line the selection touches becomes one item; the items are regrouped into blocks of the
// target kind. Blocks without text of their own pass through unchanged and split the groups. A
// converted block keeps the id of the block it descends from where it can, and the selection is
// carried across through the recorded origin of every item.
#include <algorithm>
#include <set>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/commands.hpp"
#include "core/engine/primitives.hpp"

namespace morv {
namespace {

using K = BlockKind;

// The numbers are those SetBlockType carries in its kind. ToCodeBlock has to keep the highest
// value, because run_command turns away whatever lies above it.
enum Target : std::uint8_t {
    ToParagraph = 0,
    ToHeading = 1,
    ToBulletList = 2,
    ToOrderedList = 3,
    ToTaskList = 4,
    ToBlockQuote = 5,
    ToCallout = 6,
    ToCodeBlock = 7,
};

// Where an item's text came from and where it lands.
struct Origin {
    SubTarget from;
    SubTarget to;
    BlockId block;
    // Offset in the source field at which the item's text begins. It is above 0 only for code
    // lines after the first, since the other sources give one item per whole field.
    std::size_t from_start = 0;
    std::size_t len = 0;
    // Offset in the target field at which the text lands. It is above 0 only where several items
    // are joined into one code block.
    std::size_t to_start = 0;
};

// One block of the result. reuse is set only for a block passed through whole; the others compete
// for the id of the block their first origin names, and get a new one if it is already taken.
struct Converted {
    std::optional<BlockId> reuse;
    std::vector<Origin> origins;
    BlockKind kind;
};

// State carried over the selected blocks in document order. pending holds the group still being
// gathered and out the finished blocks; whatever goes straight into out must flush pending first,
// or the blocks would change order.
struct Conversion {
    std::uint8_t target = ToParagraph;
    std::uint8_t extra = 0;
    std::vector<std::pair<Item, Origin>> pending;
    std::vector<Converted> out;
    // Language of the first code block met since the last code group was written; later ones in
    // the same group do not override it.
    std::optional<std::string> code_lang;
    // Start number of the first ordered list met, used up by the next ordered list that
    // flush_items builds.
    std::optional<std::uint32_t> ordered_start;
};

// The target number of a list-like kind; none for other kinds.
std::optional<std::uint8_t> container_target(const BlockKind& kind) {
    if (kind.is<K::BulletList>())
        return ToBulletList;
    if (kind.is<K::OrderedList>())
        return ToOrderedList;
    if (kind.is<K::TaskList>())
        return ToTaskList;
    if (kind.is<K::BlockQuote>())
        return ToBlockQuote;
    if (kind.is<K::Callout>())
        return ToCallout;
    return std::nullopt;
}

bool is_list_target(std::uint8_t t) { return t == ToBulletList || t == ToOrderedList || t == ToTaskList; }

// What rebuilds the block's items from `index` on as a block of their own.
ContainerSpec container_code_of(const BlockKind& kind, std::size_t index) {
    if (const auto* o = kind.as<K::OrderedList>()) {
        // Only items at depth 0 advance the number, as nested ones are not counted at the top
        // level. A list starting at 5 with depths 0, 1, 0, 0 and index 3 passes two top-level
        // items, so the part begins at 7. The sum is kept in 64 bits and capped at MAX_LIST_START
        // before it is narrowed.
        std::uint64_t start = o->start;
        for (std::size_t i = 0; i < index && i < o->items.size(); ++i)
            if (o->items[i].depth == 0)
                ++start;
        return {ContainerKind::OrderedList, static_cast<std::uint32_t>(std::min<std::uint64_t>(start, MAX_LIST_START)),
                CalloutKind::Note};
    }
    if (kind.is<K::TaskList>())
        return {ContainerKind::TaskList, 1, CalloutKind::Note};
    if (kind.is<K::BlockQuote>())
        return {ContainerKind::BlockQuote, 1, CalloutKind::Note};
    if (const auto* c = kind.as<K::Callout>())
        return {ContainerKind::Callout, 1, c->kind};
    return {ContainerKind::BulletList, 1, CalloutKind::Note};
}

// Origins for a part rebuilt without conversion: its field i was field first + i of the source
// block, at offset 0 in both. In a tail cut at item 3, list item 0 therefore comes from list item
// 3, and a selection end inside the part can still be mapped.
std::vector<Origin> part_origins(const BlockKind& rebuilt, BlockId block, std::size_t first) {
    std::vector<Origin> out;
    std::size_t n = rebuilt.field_count();
    for (std::size_t i = 0; i < n; ++i) {
        SubTarget to = rebuilt.sub_at(i);
        SubTarget from = to.is<SubTarget::QuoteParagraph>() ? SubTarget::quote_paragraph(first + i)
                                                            : SubTarget::list_item(first + i);
        const RichText* text = rebuilt.rich(to);
        out.push_back(Origin{from, to, block, 0, text ? text->size() : 0, 0});
    }
    return out;
}

// Out-of-range levels are clamped, so 0 gives 1 and 9 gives 6.
std::uint8_t heading_level(std::uint8_t extra) { return std::clamp<std::uint8_t>(extra, 1, 6); }

// Values past the last kind become Caution, which keeps the cast within the enumeration.
CalloutKind callout_kind(std::uint8_t extra) {
    return static_cast<CalloutKind>(std::min<std::uint8_t>(extra, static_cast<std::uint8_t>(CalloutKind::Caution)));
}

// Closes the current group. Paragraph and heading targets give one block per item, while code and
// the containers give one block for the whole group. With nothing pending it returns early, so two
// kept blocks in a row do not get an empty list or code block between them.
void flush_items(Conversion& st) {
    if (st.pending.empty())
        return;
    switch (st.target) {
        case ToParagraph:
        case ToHeading:
            for (auto& [item, origin] : st.pending) {
                BlockKind kind = st.target == ToParagraph
                                     ? BlockKind(K::Paragraph{std::move(item.text)})
                                     : BlockKind(K::Heading{heading_level(st.extra),
                                                            RichText::flatten_breaks(std::move(item.text))});
                st.out.push_back(Converted{std::nullopt, {origin}, std::move(kind)});
            }
            break;
        case ToCodeBlock: {
            std::string code;
            std::vector<Origin> origins;
            for (auto& [item, origin] : st.pending) {
                // Tests the origins and not the code gathered so far, so that an empty first line
                // still gets its line break: the items "" and "x" give "\nx".
                if (!origins.empty())
                    code += '\n';
                // Taken after the line break is added, so it points at the line's first character.
                // For "ab" and "cd" the starts are 0 and 3.
                origin.to_start = code.size();
                // Code holds plain text, so atoms are spelled out here. map_point_through measures
                // offsets with the same accessible_text, and the two must stay in step.
                code += item.text.accessible_text();
                origins.push_back(origin);
            }
            std::string lang = st.code_lang.value_or(std::string());
            // Cleared so that a later group, split off by a kept block, takes its language from
            // its own code blocks.
            st.code_lang.reset();
            st.out.push_back(Converted{std::nullopt, std::move(origins), K::CodeBlock{std::move(lang), std::move(code)}});
            break;
        }
        default: {
            ContainerSpec spec;
            switch (st.target) {
                case ToOrderedList:
                    spec.kind = ContainerKind::OrderedList;
                    // Without an ordered list among the sources the numbering starts at 1.
                    spec.start = st.ordered_start.value_or(1);
                    st.ordered_start.reset();
                    break;
                case ToTaskList: spec.kind = ContainerKind::TaskList; break;
                case ToBlockQuote: spec.kind = ContainerKind::BlockQuote; break;
                case ToCallout:
                    spec.kind = ContainerKind::Callout;
                    spec.callout = callout_kind(st.extra);
                    break;
                default: spec.kind = ContainerKind::BulletList; break;
            }
            std::vector<Item> items;
            std::vector<Origin> origins;
            for (auto& [item, origin] : st.pending) {
                items.push_back(std::move(item));
                origins.push_back(origin);
            }
            BlockKind kind = build_container_kind(spec, std::move(items));
            // The landing field depends on the container kind, so it is known only once the block
            // is built. This relies on the container having one field per item, in the same order.
            for (std::size_t i = 0; i < origins.size(); ++i)
                origins[i].to = kind.sub_at(i);
            st.out.push_back(Converted{std::nullopt, std::move(origins), std::move(kind)});
            break;
        }
    }
    st.pending.clear();
}

// Records the item with body as its landing field. That holds for paragraphs, headings and code;
// for containers flush_items overwrites it. The length has to be read before the item is moved
// away.
void push_item(Conversion& st, Item item, BlockId block, const SubTarget& from, std::size_t from_start) {
    std::size_t len = item.text.size();
    st.pending.emplace_back(std::move(item), Origin{from, SubTarget::body(), block, from_start, len, 0});
}

// Keeps a block whole under its own id. It records no origins, so map_point_through finds no match
// for a point in it and returns that point unchanged, which stays right because block and id are
// the same.
void push_kept_block(Conversion& st, const Block& block) {
    flush_items(st);
    st.out.push_back(Converted{block.id, {}, block.kind});
}

// Writes the unselected head or tail of a split container as a block of its own. It sets no reuse:
// the id is settled in convert_selected_blocks, where the part that comes first in the output gets
// the old one.
void push_kept_part(Conversion& st, const ContainerSpec& spec, std::vector<Item> items, BlockId block,
                    std::size_t first) {
    flush_items(st);
    BlockKind kind = build_container_kind(spec, std::move(items));
    std::vector<Origin> origins = part_origins(kind, block, first);
    st.out.push_back(Converted{std::nullopt, std::move(origins), std::move(kind)});
}

// The position of the item a selection end lies in. The end must name a field of this block; the
// check stops the conversion otherwise.
std::size_t item_index(const BlockKind& kind, const SubTarget& sub) {
    std::optional<std::size_t> i = kind.sub_index(sub);
    check(i.has_value(), "live item");
    return *i;
}

// Adds the block at position p to the conversion, where s and e are the first and last selected
// positions. Code is split into lines, prose gives one item, containers give the items the
// selection reaches, and anything else is kept whole. start and end matter only when p is s or e.
void take_block(Conversion& st, const Block& block, std::size_t p, std::size_t s, std::size_t e,
                const TextPoint& start, const TextPoint& end) {
    const BlockKind& kind = block.kind;
    if (const auto* code = kind.as<K::CodeBlock>()) {
        if (st.target == ToCodeBlock && !st.code_lang)
            st.code_lang = code->lang;
        // One item per line, each remembering where it began: "ab\ncd" gives items from 0 and 3.
        // Empty code still gives one empty item, and a closing line break gives an empty last one,
        // so the lines join back to the same text.
        for (std::size_t from = 0;;) {
            std::size_t nl = code->code.find('\n', from);
            std::size_t stop = nl == std::string::npos ? code->code.size() : nl;
            push_item(st, Item{RichText::plain(code->code.substr(from, stop - from)), false, 0}, block.id,
                      SubTarget::body(), from);
            if (nl == std::string::npos)
                break;
            from = nl + 1;
        }
        return;
    }
    if (kind.is<K::Paragraph>() || kind.is<K::Heading>()) {
        const RichText* body = kind.rich(SubTarget::body());
        check(body != nullptr, "prose body");
        push_item(st, Item{*body, false, 0}, block.id, SubTarget::body(), 0);
        return;
    }
    std::optional<std::uint8_t> own = container_target(kind);
    if (!own) {
        push_kept_block(st, block);
        return;
    }
    std::size_t n = item_count_of(kind);
    // Only the blocks at the two ends of the selection can be cut; those between are taken whole.
    // With the selection inside item 1 of a three-item list, first is 1 and stop is 2, so item 0
    // becomes a kept head and item 2 a kept tail.
    std::size_t first = p == s ? item_index(kind, start.sub) : 0;
    std::size_t stop = p == e ? item_index(kind, end.sub) + 1 : n;
    // A change from one list kind to another, or to the kind the block already has, takes the
    // whole block, so a list is not broken into pieces of different kinds.
    if (*own == st.target || (is_list_target(st.target) && is_list_target(*own))) {
        first = 0;
        stop = n;
    }
    // Read only when the target is an ordered list, and then the block was widened to all its
    // items above, so the start number belongs to the first item taken.
    if (const auto* o = kind.as<K::OrderedList>(); o && !st.ordered_start)
        st.ordered_start = o->start;
    // The head has to go out before the items are queued. push_kept_part flushes earlier groups
    // first, which also stops the selected items from joining blocks before this one.
    if (first > 0)
        push_kept_part(st, container_code_of(kind, 0), items_in_range(kind, 0, first), block.id, 0);
    std::vector<Item> items = items_in_range(kind, first, stop);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::size_t len = items[i].text.size();
        st.pending.emplace_back(std::move(items[i]),
                                Origin{kind.sub_at(first + i), SubTarget::body(), block.id, 0, len, 0});
    }
    // Flushes the converted items before adding the tail. Passing stop lets an ordered tail go on
    // with the number its first item had.
    if (stop < n)
        push_kept_part(st, container_code_of(kind, stop), items_in_range(kind, stop, n), block.id, stop);
}

// Finds the item that held a point and returns the matching place in the new blocks. Both ends of
// an item's range count, so a caret at the end of its text is carried too. In code "ab\ncd" the
// ranges are 0 to 2 and 3 to 5, so no offset fits two lines. It reads the old text, so it has to
// run before the document is edited.
TextPoint map_point_through(const std::vector<Converted>& out, const std::vector<BlockId>& ids,
                            const Document& document, const TextPoint& point) {
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const Origin& o : out[i].origins) {
            if (o.block != point.block || o.from != point.sub || point.offset < o.from_start ||
                point.offset > o.from_start + o.len)
                continue;
            std::size_t delta = point.offset - o.from_start;
            // Atoms are spelled out in code, so the caret keeps its place after them.
            if (out[i].kind.is<K::CodeBlock>())
                if (const RichText* old = block_kind_of(document, point.block).rich(point.sub))
                    delta = old->slice(o.from_start, point.offset).accessible_text().size();
            // If "cd" landed at 3 in the joined code, a caret one character into it maps to 3 + 1
            // = 4.
            return TextPoint{ids[i], o.to, o.to_start + delta, Affinity::Downstream};
        }
    return point;
}

// Works in two phases: the result, its ids and the mapped selection are all worked out against the
// unchanged document, and only then are the recorded edits made. Lookups by old id or position
// would go wrong if the phases were mixed.
void convert_selected_blocks(EditState& engine, PendingEdit& edit, std::uint8_t target, std::uint8_t extra) {
    Document& doc = engine.document;
    auto [start, end] = engine.selection.ordered(doc);
    std::size_t s = block_index_of(doc, start.block);
    std::size_t e = block_index_of(doc, end.block);
    Conversion st;
    st.target = target;
    st.extra = extra;
    for (std::size_t p = s; p <= e; ++p)
        take_block(st, doc.blocks()[p], p, s, e, start, end);
    flush_items(st);

    // Ids already spoken for. Kept blocks enter theirs first, then each converted block takes its
    // source's id if that is still free. When list 7 splits into head, paragraph and tail, the
    // head stays 7 and the other two get new ids, so no id occurs twice.
    std::set<BlockId> given;
    for (const Converted& c : st.out)
        if (c.reuse)
            given.insert(*c.reuse);
    std::vector<BlockId> ids;
    for (const Converted& c : st.out) {
        BlockId id;
        if (c.reuse)
            id = *c.reuse;
        else if (!c.origins.empty() && !given.contains(c.origins.front().block))
            id = c.origins.front().block;
        else
            id = doc.allocate_id();
        given.insert(id);
        ids.push_back(id);
    }

    std::vector<Block> blocks;
    for (std::size_t i = 0; i < st.out.size(); ++i) {
        // A freshly allocated id is not in the document yet, so the lookup gives null and the
        // block starts with a detached origin.
        const Block* old = doc.block(ids[i]);
        if (old && old->kind == st.out[i].kind)
            blocks.push_back(*old);  // unchanged: written back from its kept source
        else
            blocks.push_back(Block{st.out[i].kind, std::nullopt, old ? old->origin : SourceOrigin::Detached{}, ids[i]});
    }

    // Anchor and focus are mapped separately, not as the ordered start and end, so a backward
    // selection stays backward.
    TextPoint anchor = map_point_through(st.out, ids, doc, engine.selection.anchor);
    TextPoint focus = map_point_through(st.out, ids, doc, engine.selection.focus);

    // Blocks can be replaced one by one only if the count and the id at each position are
    // unchanged, as when paragraphs become headings. Three paragraphs joined into one list give 1
    // block against 3, so the range is removed and inserted anew.
    bool in_place = blocks.size() == e - s + 1;
    for (std::size_t i = 0; in_place && i < blocks.size(); ++i)
        in_place = blocks[i].id == doc.blocks()[s + i].id;
    if (in_place) {
        for (Block& b : blocks)
            replace_block_kind_recorded(engine, edit, b.id, std::move(b.kind));
    } else {
        remove_blocks_recorded(engine, edit, s, e + 1);
        insert_blocks_recorded(engine, edit, s, std::move(blocks));
    }
    // With nothing recorded the document is as it was, and the old selection still fits it.
    if (!edit.empty())
        engine.selection = Selection{anchor, focus, std::nullopt, std::nullopt};
}

}  // namespace

// Plain-text documents and unknown kind numbers are turned away before an edit is opened.
DispatchOutcome run_command(EditState& engine, EditCommand::SetBlockType& command) {
    if (engine.document.plain() || command.kind > ToCodeBlock)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        convert_selected_blocks(engine, edit, command.kind, command.extra);
    });
}

}  // namespace morv
