// The in-memory form of one open document: an ordered, never empty list of blocks, each with a
// BlockId unique within the document and never reused, an index from id to position, the
// document's footnote index, and the bookkeeping that lets the Markdown writer reproduce every
// unchanged block byte for byte (each block's kept source and where it sat in the file).
//
// A document read from a file is reproduced by concatenating: the first block's gap when its
// origin is Start, then each block's source, each later block preceded by its gap, and finally
// the tail's gap when the tail is After the last block.
//
// Documents are built with from_kinds or from_parsed_blocks and changed only through their
// mutators (insert_blocks, remove_blocks, edit_block, replace_field_text ...), so that both
// indexes stay in step. Positions shift under edits; ids do not. Lookups of ids that are not in
// the document give none; positions past the end are broken invariants and stop the program.
#pragma once

#include <cstddef>
#include <compare>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/footnote_index.hpp"
#include "core/model/block.hpp"
#include "core/model/block_memo.hpp"
#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/block_pool.hpp"

namespace morv {

// The blocks of a document in order, read like a vector. The blocks live in a pool of their
// own, where they never move, and the slots pointing at them keep a gap where the last splice happened: edits come in
// runs at one place (Return, its undo, a paste), so splicing there moves no other slot, and
// moving the gap costs only the distance to the next place. Each position carries an order key
// that grows along the list with room left between neighbours: the id index maps ids to keys,
// which no insertion or removal elsewhere changes.
class BlockList {
    struct Slot {
        Block* block = nullptr;  // in pool_; stale in the gap
        std::uint64_t key = 0;   // strictly increasing along the list
    };

public:
    class iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Block;
        using difference_type = std::ptrdiff_t;
        using pointer = const Block*;
        using reference = const Block&;

        iterator() = default;
        reference operator*() const { return (*list_)[std::size_t(at_)]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return (*list_)[std::size_t(at_ + n)]; }
        iterator& operator++() { ++at_; return *this; }
        iterator operator++(int) { iterator t = *this; ++at_; return t; }
        iterator& operator--() { --at_; return *this; }
        iterator operator--(int) { iterator t = *this; --at_; return t; }
        iterator& operator+=(difference_type n) { at_ += n; return *this; }
        iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

    private:
        friend class BlockList;
        iterator(const BlockList* list, difference_type at) : list_(list), at_(at) {}
        const BlockList* list_ = nullptr;
        difference_type at_ = 0;
    };
    using const_iterator = iterator;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using value_type = Block;
    using size_type = std::size_t;

    BlockList() = default;
    BlockList(const BlockList& other);
    BlockList& operator=(const BlockList& other);
    BlockList(BlockList&& other) noexcept;
    BlockList& operator=(BlockList&& other) noexcept;
    ~BlockList();

    std::size_t size() const { return slots_.size() - (gap_end_ - gap_begin_); }
    bool empty() const { return size() == 0; }
    const Block& operator[](std::size_t i) const { return *slots_[physical(i)].block; }
    Block& operator[](std::size_t i) { return *slots_[physical(i)].block; }
    const Block& at(std::size_t i) const;
    const Block& front() const { return (*this)[0]; }
    const Block& back() const { return (*this)[size() - 1]; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, std::ptrdiff_t(size())); }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const { return reverse_iterator(begin()); }
    void clear();

private:
    friend class Document;

    std::size_t physical(std::size_t i) const { return i < gap_begin_ ? i : i + (gap_end_ - gap_begin_); }
    std::uint64_t key(std::size_t i) const { return slots_[physical(i)].key; }
    void set_key(std::size_t i, std::uint64_t key) { slots_[physical(i)].key = key; }
    // The position holding `key`, if any.
    std::optional<std::size_t> find_key(std::uint64_t key) const;
    // Moves the gap to position `at`, widening it to at least `room` slots.
    void open_gap(std::size_t at, std::size_t room);
    // Makes room for `count` more blocks at the end.
    void reserve_back(std::size_t count) {
        open_gap(size(), count);
        pool_.reserve(count);
    }
    // Appends a block made in place from its members, with an order key past every other.
    template <class... Parts>
    Block& emplace_back(std::uint64_t key, Parts&&... parts) {
        // A document being built appends where the gap already is, at the end, mostly with
        // room left in it.
        if (gap_end_ != slots_.size() || gap_begin_ == gap_end_)
            open_gap(size(), 1);
        Block* block = pool_.emplace(std::forward<Parts>(parts)...);
        slots_[gap_begin_++] = Slot{block, key};
        return *block;
    }
    // Moves `items` with their `keys` in at `at`.
    void splice_in(std::size_t at, std::vector<Block>& items, const std::vector<std::uint64_t>& keys);
    // Destroys the blocks of [first, last) and frees their slots.
    void erase(std::size_t first, std::size_t last);

    BlockPool pool_;
    std::vector<Slot> slots_;
    std::size_t gap_begin_ = 0, gap_end_ = 0;  // the free slots are [gap_begin_, gap_end_)
};

// What the reader keeps of one parsed block: its source and the text before it.
struct KeptText {
    SourceText source;
    std::string gap;
};

struct OutlineHeading {
    std::string text;
    BlockId id;
    std::uint8_t level = 1;

    friend bool operator==(const OutlineHeading&, const OutlineHeading&) = default;
};

class Document : private BlockIndex {
public:
    // Sanitised kinds (or, for a plain document, one paragraph per line of every field's text)
    // with ids 1, 2, 3 ...; one empty paragraph when there are none.
    static Document from_kinds(bool plain, std::vector<BlockKind> kinds);
    // Blocks as the reader made them, with their kept texts; `trailing` is the text after the
    // last block. A reader that knows no block holds a footnote call or definition (its text has
    // no "[^") passes `notes` false, and the blocks are not scanned for them.
    static Document from_parsed_blocks(std::vector<std::pair<KeptText, BlockKind>> parsed, std::string trailing,
                                       bool notes = true);
    // The same for blocks handed over one at a time, in order: each is made in its place in the
    // list as it comes, so that a large read holds no list of them in between.
    class Builder;

    // Reading. Blocks are in document order and never empty.
    const BlockList& blocks() const { return blocks_; }
    const BlockIndex& index() const { return *this; }
    const FootnoteIndex& notes() const { return notes_; }
    // Where the text after the last block sat (After the last block, with that text), or Detached.
    const SourceOrigin& tail() const { return tail_; }
    std::uint64_t next_id() const { return next_id_; }    // only grows
    std::uint64_t revision() const { return revision_; }  // only grows
    bool plain() const { return plain_; }  // only single-line unstyled paragraphs
    bool crlf() const { return crlf_; }    // the file read used CR LF line endings
    bool bom() const { return bom_; }      // the file read began with a byte-order mark

    const Block* block(BlockId id) const;
    std::optional<std::size_t> index_of(BlockId id) const;
    std::optional<FieldRef> field(BlockId id, const SubTarget& sub) const;
    const FootnoteDef* footnote_definition(const FootnoteTarget& target) const;
    // What readers keep per block; an edited, inserted or removed block has no entry.
    const BlockMemo& memo() const { return memo_; }

    // Changing. These are the only writers; each keeps the id index and the footnote records in
    // step with the blocks.

    // Hands out the next id. Every new block, whoever makes it, takes one.
    BlockId allocate_id() { return BlockId{next_id_++}; }
    // Splices `blocks` (ids already assigned) in at position `at`.
    void insert_blocks(std::size_t at, std::vector<Block> blocks);
    // Takes out [start, end) and returns the removed blocks in order.
    std::vector<Block> remove_blocks(std::size_t start, std::size_t end);
    // Runs `edit` on the block with `id` (which must exist; its id must stay) and re-records the
    // block's footnote calls when it returns. Returns what `edit` returns.
    template <class F>
    decltype(auto) edit_block(BlockId id, F&& edit) {
        struct Refresh {
            Document& doc;
            BlockId id;
            ~Refresh() { doc.refresh_block_notes(id); }
        } refresh{*this, id};
        return std::forward<F>(edit)(block_for_edit(id));
    }
    // Replaces `removed` at `offset` of a field by `inserted`. Calls after the edit shift in
    // place, so typing keeps footnote numbers and call ids.
    void replace_field_text(BlockId id, const SubTarget& sub, std::size_t offset, const RichText& removed,
                            const RichText& inserted);
    // The kept source and origin, which no footnote depends on.
    void set_source(BlockId id, std::optional<SourceText> source);
    void set_origin(BlockId id, SourceOrigin origin);
    void set_tail(SourceOrigin tail) { tail_ = std::move(tail); }
    void set_line_endings(bool crlf, bool bom) {
        crlf_ = crlf;
        bom_ = bom;
    }
    // Every content change takes the next revision.
    void bump_revision() { ++revision_; }

    // Stops the program with a message on the first broken invariant.
    void assert_invariants() const;

private:
    friend struct DocumentInternals;  // tests only

    Block& block_for_edit(BlockId id);
    // Re-records the footnote calls of a block whose kind was edited in place.
    void refresh_block_notes(BlockId id);
    std::optional<std::size_t> position(BlockId id) const override { return index_of(id); }
    // Order keys for `count` blocks about to go in at `at`; neighbours are renumbered when they
    // leave no room between them.
    std::vector<std::uint64_t> keys_for_insert(std::size_t at, std::size_t count);

    BlockList blocks_;
    // The id index: ids are handed out in sequence, so a vector indexed by id is the map.
    std::uint64_t indexed_key(BlockId id) const { return id.value < index_.size() ? index_[id.value] : 0; }
    void set_indexed_key(BlockId id, std::uint64_t key);
    void unindex(BlockId id);

    std::vector<std::uint64_t> index_;  // id -> order key, 0 for ids not in the document
    std::size_t indexed_ = 0;           // nonzero entries of index_, one per block
    std::uint64_t index_writes_ = 0;  // entries of index_ set so far, for tests of what an edit costs
    FootnoteIndex notes_;
    BlockMemo memo_;
    SourceOrigin tail_;
    std::uint64_t next_id_ = 1;
    std::uint64_t revision_ = 0;
    bool plain_ = false;
    bool crlf_ = false;
    bool bom_ = false;
};

class Document::Builder {
public:
    explicit Builder(bool notes = true);
    void add(KeptText&& kept, BlockKind&& kind);
    // The document, with `trailing` the text after the last block.
    Document finish(std::string trailing) &&;

private:
    Document doc_;
    bool notes_;
};

using ImagePathPair = std::pair<std::string, std::string>;

// Rewrites image sources that equal a pair's `from` to its `to` (block images and inline image
// atoms in every rich field); each changed block loses its kept source. Returns the changed ids
// in document order; the revision grows by one when any block changed.
std::vector<BlockId> rewrite_image_paths(Document& document, std::span<const ImagePathPair> pairs);
// The per-block pass of rewrite_image_paths; true when the block changed.
bool rewrite_matching_image_paths(Block& block, std::span<const ImagePathPair> pairs);

// One entry per heading of `blocks`: its accessible text, id and level.
std::vector<OutlineHeading> outline_headings(std::span<const Block> blocks);
std::vector<OutlineHeading> outline_headings(const BlockList& blocks);

}  // namespace morv
