/*
 * Builds, edits and checks a document kept as a gap buffer of blocks sorted by 64-bit order key.
 * An id leads to its key through index_, and a binary search over the keys gives the position, so
 * blocks can shift without index updates; where keys run too close, a window is renumbered in list
 * and index together. Inserting, removing and editing a block drop its memo entry, and footnote
 * positions are refreshed once the list has its new shape. Builder adds blocks first and spreads
 * their keys at the end.
 */
#include "core/model/document.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/check.hpp"
#include "core/model/sanitize.hpp"

namespace morv {
namespace {

// Takes the id from doc itself, which is what lets the block pass the id check in insert_blocks.
Block fresh_block(Document& doc, BlockKind kind) {
    return Block{std::move(kind), std::nullopt, SourceOrigin::Detached{}, doc.allocate_id()};
}

// The text a field contributes to a plain document.
std::optional<std::string> plain_field_text(const BlockKind& kind, const SubTarget& sub) {
    std::optional<FieldRef> f = kind.field(sub);
    // No such field and a field without text are kept apart: from_kinds skips the first and makes
    // an empty paragraph for the second.
    if (!f)
        return std::nullopt;
    if (const RichText* rt = f->rich())
        return rt->accessible_text();
    if (const std::string* code = f->plain())
        return *code;
    return std::string();
}

std::string depth_list(const std::vector<std::uint8_t>& depths) {
    std::string out = "[";
    for (std::size_t i = 0; i < depths.size(); ++i)
        out += fmt::format("{}{}", i ? ", " : "", depths[i]);
    return out + "]";
}

// Kinds made of items need at least one, a table needs a column, and footnote kinds need a field.
// The remaining kinds pass as they are, a thematic break included.
bool has_fields(const BlockKind& kind) {
    using K = BlockKind;
    if (kind.is<K::BulletList>() || kind.is<K::OrderedList>() || kind.is<K::TaskList>() ||
        kind.is<K::BlockQuote>() || kind.is<K::Callout>())
        return kind.field_count() > 0;
    if (const auto* t = kind.as<K::Table>())
        return t->data.columns() > 0;
    if (kind.is<K::FootnoteDefinition>() || kind.is<K::FootnoteContainer>())
        return kind.field_count() > 0;
    return true;
}

// An atom's run must hold exactly the object replacement text and any other run must not be empty.
// Neighbours of the same style must have been merged, so that one text has one list of runs.
void check_runs(const BlockKind& kind, const SubTarget& sub, const RichText& rt, bool plain) {
    for (const InlineRun& run : rt.runs)
        if (run.atom ? run.text != OBJECT_REPLACEMENT : run.text.empty())
            fatal(fmt::format("empty run or malformed atom: {}", debug_string(rt.runs)));
    for (std::size_t i = 1; i < rt.runs.size(); ++i)
        if (same_style(rt.runs[i - 1], rt.runs[i]))
            fatal(fmt::format("adjacent runs not coalesced: {}", debug_string(rt.runs)));
    // The single-line rule goes by the kind that field_kind gives for sub, not by the block's
    // outer kind.
    const BlockKind& owner = kind.field_kind(sub);
    bool single_line = owner.is<BlockKind::Heading>() || owner.is<BlockKind::Table>();
    if (single_line)
        for (const InlineRun& run : rt.runs)
            check(run.text.find('\n') == std::string::npos, "hard break in single-line field");
    if (plain)
        for (const InlineRun& run : rt.runs)
            check(run.marks.empty() && !run.link && run.text.find('\n') == std::string::npos,
                  "styled or multi-line plain text");
}

}  // namespace

// Copies the blocks in list order into one run of slots with no gap, so the first insert into the
// copy has to regrow. Keys are copied unchanged, and a key finds the same position in both lists.
BlockList::BlockList(const BlockList& other) {
    pool_.reserve(other.size());
    slots_.reserve(other.size());
    for (std::size_t i = 0; i < other.size(); ++i)
        slots_.push_back(Slot{pool_.make(other[i]), other.key(i)});
    gap_begin_ = gap_end_ = slots_.size();
}

BlockList& BlockList::operator=(const BlockList& other) {
    // The copy is complete before anything here is given up, so a throw while copying leaves this
    // list as it was.
    if (this != &other)
        *this = BlockList(other);
    return *this;
}

BlockList::BlockList(BlockList&& other) noexcept
    : pool_(std::move(other.pool_)),
      slots_(std::move(other.slots_)),
      gap_begin_(std::exchange(other.gap_begin_, 0)),
      gap_end_(std::exchange(other.gap_end_, 0)) {
    other.slots_.clear();
}

BlockList& BlockList::operator=(BlockList&& other) noexcept {
    if (this != &other) {
        // Must come before the pool is replaced, because the pool refuses to be replaced while
        // blocks are alive.
        clear();
        pool_ = std::move(other.pool_);
        slots_ = std::move(other.slots_);
        other.slots_.clear();
        gap_begin_ = std::exchange(other.gap_begin_, 0);
        gap_end_ = std::exchange(other.gap_end_, 0);
    }
    return *this;
}

void BlockList::clear() {
    // Slots in the gap may still hold the pointers they had before the gap moved over them.
    for (std::size_t i = 0; i < size(); ++i)
        pool_.destroy_for_reset(slots_[physical(i)].block);
    pool_.reset();
    slots_.clear();
    gap_begin_ = gap_end_ = 0;
}

BlockList::~BlockList() { clear(); }

const Block& BlockList::at(std::size_t i) const {
    if (i >= size())
        throw std::out_of_range("block position out of range");
    return (*this)[i];
}

// Finds the first key not below the one sought, then tests for equality. This depends on keys
// rising strictly from block to block.
std::optional<std::size_t> BlockList::find_key(std::uint64_t key) const {
    std::size_t lo = 0, hi = size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (this->key(mid) < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == size() || this->key(lo) != key)
        return std::nullopt;
    return lo;
}

// Makes the gap start at position at with space for at least room slots. Slots move but the blocks
// they point to do not, so pointers to blocks stay valid.
void BlockList::open_gap(std::size_t at, std::size_t room) {
    const std::size_t n = size();
    check(at <= n, "gap position past the end");
    if (gap_end_ - gap_begin_ < room) {
        // Regrow with slack in proportion to the list, so growing costs amortised constant time.
        std::vector<Slot> grown(n + room + std::max<std::size_t>(n / 2, 16));
        for (std::size_t i = 0; i < at; ++i)
            grown[i] = std::move(slots_[physical(i)]);
        // The blocks from at onwards go to the far end of the new storage. With 100 blocks, at 40
        // and room 1 there are 151 slots: 40 in front, a gap from 40 to 91, and 60 behind.
        const std::size_t tail = n - at;
        for (std::size_t i = 0; i < tail; ++i)
            grown[grown.size() - tail + i] = std::move(slots_[physical(at + i)]);
        slots_ = std::move(grown);
        gap_begin_ = at;
        gap_end_ = slots_.size() - tail;
        return;
    }
    auto begin = slots_.begin();
    auto gap_begin = static_cast<std::ptrdiff_t>(gap_begin_), gap_end = static_cast<std::ptrdiff_t>(gap_end_);
    if (at < gap_begin_) {
        auto count = gap_begin - static_cast<std::ptrdiff_t>(at);
        // Copies from the back because the two ranges can overlap. With the gap at 10 to 14 and at
        // 7, slots 7, 8 and 9 move to 11, 12 and 13, leaving the gap at 7 to 11.
        std::move_backward(begin + gap_begin - count, begin + gap_begin, begin + gap_end);
        gap_begin_ -= std::size_t(count);
        gap_end_ -= std::size_t(count);
    } else if (at > gap_begin_) {
        auto count = static_cast<std::ptrdiff_t>(at) - gap_begin;
        // The opposite case: with the gap at 10 to 14 and at 12, slots 14 and 15 move to 10 and
        // 11, leaving the gap at 12 to 16.
        std::move(begin + gap_end, begin + gap_end + count, begin + gap_begin);
        gap_begin_ += std::size_t(count);
        gap_end_ += std::size_t(count);
    }
}

// Needs one key per item, already fitted between the neighbours by keys_for_insert. The blocks in
// items are left moved from.
void BlockList::splice_in(std::size_t at, std::vector<Block>& items, const std::vector<std::uint64_t>& keys) {
    open_gap(at, items.size());
    pool_.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        slots_[gap_begin_] = Slot{pool_.make(std::move(items[k])), keys[k]};
        ++gap_begin_;  // one at a time, so a throw leaves every filled slot counted
    }
}

void BlockList::erase(std::size_t first, std::size_t last) {
    // Asking for no room never regrows the slots. With the gap starting at last, the blocks to
    // erase sit directly before it, where position and slot index agree; erase(3, 5) destroys
    // slots 3 and 4 and then lets the gap begin at 3.
    open_gap(last, 0);
    for (std::size_t i = first; i < last; ++i)
        pool_.destroy(slots_[i].block);
    gap_begin_ = first;
}

// A rich document takes the kinds over after sanitizing them. A plain one keeps just the text of
// each field and makes one paragraph per line.
Document Document::from_kinds(bool plain, std::vector<BlockKind> kinds) {
    Document doc;
    doc.plain_ = plain;
    std::vector<Block> blocks;
    if (!plain) {
        blocks.reserve(kinds.size());
        for (BlockKind& kind : kinds)
            blocks.push_back(fresh_block(doc, BlockKind::sanitized(std::move(kind))));
        std::vector<BlockKind>().swap(kinds);  // moved from: its storage goes before the blocks are placed
    } else {
        for (const BlockKind& kind : kinds) {
            std::size_t count = kind.field_count();
            for (std::size_t i = 0; i < count; ++i) {
                std::optional<std::string> text = plain_field_text(kind, kind.sub_at(i));
                if (!text)
                    continue;
                std::size_t from = 0;
                // Each newline ends a piece and the rest after the last one is a piece too, so
                // "a\n\nb" gives three paragraphs, the middle one empty, and an empty text still
                // gives one.
                while (true) {
                    std::size_t nl = text->find('\n', from);
                    std::string piece = text->substr(from, nl == std::string::npos ? std::string::npos : nl - from);
                    blocks.push_back(fresh_block(doc, BlockKind::Paragraph{RichText::plain(std::move(piece))}));
                    if (nl == std::string::npos)
                        break;
                    from = nl + 1;
                }
            }
        }
    }
    // A document must hold at least one block, as assert_invariants checks, so empty input becomes
    // an empty paragraph.
    if (blocks.empty())
        blocks.push_back(fresh_block(doc, BlockKind::Paragraph{}));
    // Going through insert_blocks sets up keys, index and footnotes in the same way as a later
    // edit.
    doc.insert_blocks(0, std::move(blocks));
    return doc;
}

Document Document::from_parsed_blocks(std::vector<std::pair<KeptText, BlockKind>> parsed, std::string trailing,
                                      bool notes) {
    Builder builder(notes);
    for (auto& [kept, kind] : parsed)
        builder.add(std::move(kept), std::move(kind));
    return std::move(builder).finish(std::move(trailing));
}

Document::Builder::Builder(bool notes) : notes_(notes) { doc_.plain_ = false; }

// Appends one parsed block with a placeholder key of 0. Until finish runs, the list has no usable
// order keys and the index no entries, so lookups by id must wait.
void Document::Builder::add(KeptText&& kept, BlockKind&& kind) {
    const std::size_t k = doc_.blocks_.size();
    BlockId previous = k == 0 ? BlockId{} : doc_.blocks_.back().id;
    BlockId id = doc_.allocate_id();
    check(id.value == k + 1, "a built document's ids run from 1 in block order");
    BlockKind::sanitize(kind);
    // The order keys are spread once the count is known. The origin is made in its place: its
    // gap, a short string, is copied byte by byte at every move.
    Block& block = doc_.blocks_.emplace_back(0, std::move(kind), std::move(kept.source), SourceOrigin{}, id);
    // The first block's gap is tied to the start of the document, each later one's to the block
    // before it.
    if (k == 0)
        block.origin.value.emplace<SourceOrigin::Start>(std::move(kept.gap));
    else
        block.origin.value.emplace<SourceOrigin::After>(previous, std::move(kept.gap));
    // The plain notes_ is the Builder's flag; doc_.notes_ is the document's footnote record.
    if (notes_)
        doc_.notes_.rescan_block(id, block.kind, k);
}

Document Document::Builder::finish(std::string trailing) && {
    const std::size_t count = doc_.blocks_.size();
    if (count == 0) {
        // Nothing was parsed, so the result is one empty paragraph, and the trailing text is kept
        // as its source instead of being lost.
        Document doc = from_kinds(false, {});
        doc.blocks_[0].source = std::move(trailing);
        return doc;
    }
    // Dividing by count + 1 leaves as much space before the first key and after the last as
    // between neighbours: three blocks get keys at one, two and three quarters of the range.
    const std::uint64_t step = std::numeric_limits<std::uint64_t>::max() / (count + 1);
    doc_.index_.reserve(count + 1);
    // Block k has id k + 1 (add checks it): the keys go in without a visit to the blocks.
    for (std::size_t k = 0; k < count; ++k) {
        doc_.blocks_.set_key(k, step * (k + 1));
        doc_.set_indexed_key(BlockId{k + 1}, step * (k + 1));
    }
    doc_.notes_.refresh_positions(doc_);
    doc_.tail_ = SourceOrigin::After{doc_.blocks_.back().id, std::move(trailing)};
    // A member is not moved from implicitly on return, so without std::move the whole document
    // would be copied.
    return std::move(doc_);
}

namespace {

// Room kept between neighbouring keys after a renumbering: a run of inserts at one place halves
// it each time, so a window is renumbered once per few dozen inserts there.
constexpr std::uint64_t MIN_KEY_GAP = std::uint64_t(1) << 24;

}  // namespace

// Returns count rising keys that fit strictly between the neighbours of at. It may renumber
// existing blocks on the way, so it must run before the new blocks enter the list.
std::vector<std::uint64_t> Document::keys_for_insert(std::size_t at, std::size_t count) {
    const std::size_t n = blocks_.size();
    // The ends of the list act as neighbours with key 0 and the largest value. No block gets 0,
    // which leaves it free to mean "not indexed".
    auto key_before = [&](std::size_t i) { return i > 0 ? blocks_.key(i - 1) : std::uint64_t(0); };
    auto key_at = [&](std::size_t i) { return i < n ? blocks_.key(i) : std::numeric_limits<std::uint64_t>::max(); };
    std::vector<std::uint64_t> fresh(count);
    std::uint64_t lo = key_before(at), hi = key_at(at);
    // Between keys 100 and 200, three new blocks get a step of 100 / 4 = 25 and the keys 125, 150
    // and 175. The test ensures a step of at least 1.
    if (hi - lo > count) {
        std::uint64_t step = (hi - lo) / (count + 1);
        for (std::size_t k = 0; k < count; ++k)
            fresh[k] = lo + step * (k + 1);
        return fresh;
    }
    // Too close: renumber the smallest window around `at` (doubling) whose keys spread the
    // window and the new blocks MIN_KEY_GAP apart, or, failing that, the whole list.
    for (std::size_t reach = 8;; reach *= 2) {
        std::size_t from = at > reach ? at - reach : 0;
        std::size_t to = std::min(n, at + reach);
        std::uint64_t left = key_before(from), right = key_at(to);
        // One more than the number of keys, so the last stays below right. With at 20, reach 8 and
        // one new block in a long list, the window is 12 to 28: 16 old keys, 1 new, 18 slots.
        std::uint64_t slots = std::uint64_t(to - from + count) + 1;
        std::uint64_t step = (right - left) / slots;
        // The whole list cannot be widened further, so any step above 0 is accepted there.
        bool whole = from == 0 && to == n;
        if (step < MIN_KEY_GAP && !whole)
            continue;
        check(step > 0, "block order keys exhausted");
        std::uint64_t next = left;
        for (std::size_t i = from; i < to; ++i) {
            // The new blocks take their keys just before the old block at this position, which
            // then gets the next one.
            if (i == at)
                for (std::size_t k = 0; k < count; ++k)
                    fresh[k] = next += step;
            blocks_.set_key(i, next += step);
            set_indexed_key(blocks_[i].id, next);
        }
        // Happens when at is the end of the list: the loop above never reaches it, so the new keys
        // follow the last old one.
        if (to == at)
            for (std::size_t k = 0; k < count; ++k)
                fresh[k] = next += step;
        return fresh;
    }
}

void Document::insert_blocks(std::size_t at, std::vector<Block> fresh) {
    check(at <= blocks_.size(), "insert position past the end");
    // The positions passed are those the blocks will have after the splice. Records of later
    // blocks are out of date until refresh_positions runs at the end.
    if (!plain_)
        for (std::size_t k = 0; k < fresh.size(); ++k)
            notes_.rescan_block(fresh[k].id, fresh[k].kind, at + k);
    std::vector<std::uint64_t> keys = keys_for_insert(at, fresh.size());
    for (std::size_t k = 0; k < fresh.size(); ++k) {
        check(fresh[k].id.value < next_id_, "inserted block id not handed out by the document");
        set_indexed_key(fresh[k].id, keys[k]);
        // A block that was removed may come back under its old id, and must not meet text
        // remembered for earlier content.
        memo_.drop(fresh[k].id);
    }
    blocks_.splice_in(at, fresh, keys);
    std::vector<Block>().swap(fresh);
    notes_.refresh_positions(*this);
}

std::vector<Block> Document::remove_blocks(std::size_t start, std::size_t end) {
    check(end <= blocks_.size() && start <= end, "removed range out of bounds");
    std::vector<Block> removed;
    removed.reserve(end - start);
    // The blocks are moved out first, because erase destroys what is left in the pool's rooms.
    // Their ids are then read from the removed copies to clear index, memo and footnotes.
    for (std::size_t i = start; i < end; ++i)
        removed.push_back(std::move(blocks_[i]));
    blocks_.erase(start, end);
    for (const Block& b : removed) {
        unindex(b.id);
        memo_.drop(b.id);
        notes_.remove_block(b.id);
    }
    notes_.refresh_positions(*this);
    return removed;
}

void Document::set_indexed_key(BlockId id, std::uint64_t key) {
    // Grows to cover the ids handed out so far, not just this one, so a run of new ids does not
    // resize the table each time.
    if (id.value >= index_.size())
        index_.resize(std::max<std::size_t>(id.value + 1, next_id_));
    // Counts an id just when it had no key before; renumbering an indexed block leaves the count
    // alone.
    indexed_ += index_[id.value] == 0;
    index_[id.value] = key;
    ++index_writes_;
}

void Document::unindex(BlockId id) {
    check(indexed_key(id) != 0, "removed block not in the index");
    index_[id.value] = 0;
    --indexed_;
}

// Gives nullopt for an id that is not in the document. An indexed key missing from the list means
// the two have come apart, and that is fatal.
std::optional<std::size_t> Document::index_of(BlockId id) const {
    std::uint64_t key = indexed_key(id);
    if (key == 0)
        return std::nullopt;
    std::optional<std::size_t> at = blocks_.find_key(key);
    check(at.has_value(), "stale index entry");
    return at;
}

const Block* Document::block(BlockId id) const {
    std::optional<std::size_t> at = index_of(id);
    return at ? &blocks_[*at] : nullptr;
}

// The gate for changing a block in place: the remembered entry goes before the reference is handed
// out. The id must be live, and footnotes remain the caller's task.
Block& Document::block_for_edit(BlockId id) {
    std::optional<std::size_t> at = index_of(id);
    check(at.has_value(), "live edited block");
    memo_.drop(id);
    return blocks_[*at];
}

void Document::replace_field_text(BlockId id, const SubTarget& sub, std::size_t offset, const RichText& removed,
                                  const RichText& inserted) {
    Block& block = block_for_edit(id);
    std::size_t len = removed.size();
    if (RichText* rt = block.kind.rich_mut(sub)) {
        // The length is compared with what remains after offset, since offset + len could wrap
        // around. In a text of size 10 with offset 4, a length of 7 fails because 6 remain.
        check(offset <= rt->size() && len <= rt->size() - offset, "delta range in bounds");
        rt->replace_range(offset, offset + len, inserted);
        if (!plain_)
            notes_.update_for_text_edit(id, sub, offset, removed.runs, inserted.runs, *this);
        return;
    }
    std::string* code = block.kind.code_mut(sub);
    check(code != nullptr, "delta field exists");
    check(offset <= code->size() && len <= code->size() - offset, "delta range in bounds");
    // A plain field has no runs, so just the text of the insertion goes in, and the footnote
    // record is not touched.
    code->replace(offset, len, inserted.text());
}

void Document::set_source(BlockId id, std::optional<SourceText> source) {
    block_for_edit(id).source = std::move(source);
}

void Document::set_origin(BlockId id, SourceOrigin origin) { block_for_edit(id).origin = std::move(origin); }

std::optional<FieldRef> Document::field(BlockId id, const SubTarget& sub) const {
    const Block* b = block(id);
    return b ? b->kind.field(sub) : std::nullopt;
}

const FootnoteDef* Document::footnote_definition(const FootnoteTarget& target) const {
    const Block* b = block(target.block());
    return b ? b->kind.note(target.nested()) : nullptr;
}

// Rescans one block where it stands. Other blocks keep their positions, so no refresh is needed.
void Document::refresh_block_notes(BlockId id) {
    std::optional<std::size_t> at = index_of(id);
    check(at.has_value(), "live edited block");
    if (!plain_)
        notes_.rescan_block(id, blocks_[*at].kind, *at);
}

void Document::assert_invariants() const {
    check(!blocks_.empty(), "document has no blocks");
    // With the loop below, this shows the index holds nothing else: each block's indexed key must
    // match its own, and strictly rising keys rule out two blocks sharing an id.
    check_eq(indexed_, blocks_.size(), "index size mismatch");
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const Block& b = blocks_[i];
        const BlockKind& kind = b.kind;
        std::uint64_t key = indexed_key(b.id);
        if (key == 0)
            fatal(fmt::format("stale index for {}\n  left: None\n right: Some({})", b.id, i));
        // The comparison comes first so that the message is formatted on failure alone, not for
        // each block.
        if (key != blocks_.key(i))
            check_eq(key, blocks_.key(i), fmt::format("stale index for {}", b.id));
        check(i == 0 || blocks_.key(i - 1) < blocks_.key(i), "block order keys out of order");
        check(b.id.value < next_id_, "id from the future");
        if (!has_fields(kind))
            fatal(fmt::format("{} has no fields", debug_string(kind)));
        std::vector<std::uint8_t> depths = kind.item_depths();
        // Normalizing depths that are already normal must change nothing, so any difference means
        // an edit skipped that step.
        std::vector<std::uint8_t> normal = normalized_depths(depths);
        if (depths != normal)
            fatal(fmt::format("list depths\n  left: {}\n right: {}", depth_list(depths), depth_list(normal)));
        if (const auto* h = kind.as<BlockKind::Heading>(); h && (h->level < 1 || h->level > 6))
            fatal(fmt::format("heading level {}", h->level));
        if (const auto* o = kind.as<BlockKind::OrderedList>())
            check(o->start <= MAX_LIST_START, "assertion failed: *start <= MAX_LIST_START");
        if (const auto* t = kind.as<BlockKind::Table>()) {
            const TableData& data = t->data;
            check(data.columns() > 0, "table without columns");
            check_eq(data.header.size(), data.columns(), "header width");
            for (const auto& row : data.rows)
                check(row.size() == data.columns(), "ragged table");
        }
        if (plain_)
            check(kind.is<BlockKind::Paragraph>(), "non-paragraph in plain text");
        std::size_t count = plain_ ? std::min<std::size_t>(kind.field_count(), 1) : kind.field_count();
        for (std::size_t f = 0; f < count; ++f) {
            SubTarget sub = kind.sub_at(f);
            if (const RichText* rt = kind.rich(sub))
                check_runs(kind, sub, *rt, plain_);
        }
    }
}

bool rewrite_matching_image_paths(Block& block, std::span<const ImagePathPair> pairs) {
    auto target_of = [&](const std::string& src) -> const std::string* {
        // The first matching pair wins and its result is not looked up again: with a to b and b to
        // c, a source of a becomes b, not c.
        for (const ImagePathPair& p : pairs)
            if (p.first == src)
                return &p.second;
        return nullptr;
    };
    bool changed = false;
    BlockKind& kind = block.kind;
    if (auto* image = kind.as<BlockKind::Image>()) {
        if (const std::string* to = target_of(image->src); to && *to != image->src) {
            image->src = *to;
            changed = true;
        }
    } else if (!kind.is<BlockKind::CodeBlock>() && !kind.is<BlockKind::MathBlock>() &&
               !kind.is<BlockKind::FencedEmbed>() && !kind.is<BlockKind::ThematicBreak>()) {
        for_each_inline_atom<InlineImage>(kind, [&](InlineImage& img) {
            if (const std::string* to = target_of(img.src); to && *to != img.src) {
                img.src = *to;
                // The kept source spells the old path, so it is dropped, as is the whole block's
                // source below once anything changed.
                img.source.reset();
                changed = true;
            }
        });
    }
    if (changed)
        block.source.reset();
    return changed;
}

std::vector<BlockId> rewrite_image_paths(Document& document, std::span<const ImagePathPair> pairs) {
    std::vector<BlockId> changed;
    bool identity = true;
    for (const ImagePathPair& p : pairs)
        identity = identity && p.first == p.second;
    // Also true for an empty list of pairs, so the blocks are not walked when there is nothing to
    // rewrite.
    if (identity)
        return changed;
    for (const Block& block : document.blocks()) {
        BlockId id = block.id;
        // Image sources hold no footnotes, but edit_block keeps that the document's concern.
        if (document.edit_block(id, [&](Block& b) { return rewrite_matching_image_paths(b, pairs); }))
            changed.push_back(id);
    }
    // One revision step covers all the changed blocks, and none is taken if no path matched.
    if (!changed.empty())
        document.bump_revision();
    return changed;
}

namespace {

// A template so that a span of blocks and a BlockList share one loop. Just top-level blocks are
// looked at, in document order, and a heading with empty text is still listed.
template <class Blocks>
std::vector<OutlineHeading> headings_of(const Blocks& blocks) {
    std::vector<OutlineHeading> out;
    for (const Block& block : blocks)
        if (const auto* h = block.kind.as<BlockKind::Heading>())
            out.push_back(OutlineHeading{h->text.accessible_text(), block.id, h->level});
    return out;
}

}  // namespace

std::vector<OutlineHeading> outline_headings(std::span<const Block> blocks) { return headings_of(blocks); }
std::vector<OutlineHeading> outline_headings(const BlockList& blocks) { return headings_of(blocks); }


}  // namespace morv
