/*
 * Keeps two maps in step: from each image source to its entry with owners and load state, and from
 * each block to the sources it shows. `register_block` is where entries are made and dropped; it
 * compares a block's old sources with those `block_image_sources` computes and changes just the
 * difference. `set_state` replaces the load state of an entry that is already registered. Both
 * keep the count of ready pictures right and draw a new revision when the set of ready pictures
 * changes.
 */
#include "view/images/image_state.hpp"

#include <algorithm>
#include <atomic>
#include <random>

#include "base/check.hpp"
#include "base/siphash.hpp"
#include "core/model/document.hpp"

namespace morv {
namespace images {

// Judges the text alone and opens nothing. "data:" sources count as remote too, having a scheme
// other than "file".
bool is_remote_image(std::string_view s) {
    auto slash = [](char c) { return c == '/' || c == '\\'; };
    if (s.size() >= 2 && slash(s[0]) && slash(s[1]))
        return true;
    // A colon at index 1 is a drive letter, as in "C:\a.png", so a scheme needs at least two
    // characters.
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(s[0]))
        return false;
    // Any other character before the colon means it belongs to a path: "a/b:c.png" is local
    // because of the slash.
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = s[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    // Case is ignored, so "FILE:" is local as well.
    const std::string_view scheme = s.substr(0, colon);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return !(scheme.size() == 4 && lower(scheme[0]) == 'f' && lower(scheme[1]) == 'i' && lower(scheme[2]) == 'l' &&
             lower(scheme[3]) == 'e');
}

}  // namespace images

namespace {

// One generator per thread, seeded on its first use, so drawing a key needs no lock.
std::uint64_t random_key() {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    return gen();
}

// Shared by every view: two changes never leave the same stamp.
std::atomic<std::uint64_t> g_image_revision{0};

// The views point into the strings that the block's shared pointers hold, and are valid only while
// something keeps those strings alive. A null argument gives an empty list.
std::vector<std::string_view> views_of(const ImageState::Sources* sources) {
    std::vector<std::string_view> out;
    if (!sources)
        return out;
    if (auto* one = std::get_if<ImageState::Sources::One>(&sources->value))
        out.push_back(*one->source);
    else
        for (const SharedSource& s : std::get<ImageState::Sources::Many>(sources->value).sources)
            out.push_back(*s);
    return out;
}

}  // namespace

std::size_t ImageState::KeyHash::operator()(std::string_view s) const { return std::size_t(siphash13(k0, k1, s)); }

std::size_t ImageState::BlockHash::operator()(BlockId id) const {
    SipHash13 h(k0, k1);
    h.update_u64(id.value);
    return std::size_t(h.finish());
}

// The keys must be passed in here, as a default `KeyHash` or `BlockHash` has both at 0. They stay
// fixed for the life of a map, or stored elements could not be found again.
ImageState::ImageState()
    : entries_(0, KeyHash{random_key(), random_key()}), blocks_(0, BlockHash{random_key(), random_key()}) {}

std::vector<std::string> block_image_sources(const BlockKind& kind) {
    std::vector<std::string> out;
    // The block's own image is listed whether remote or local, and always as exactly one element,
    // which `register_block` relies on.
    if (auto* image = kind.as<BlockKind::Image>()) {
        out.push_back(image->src);
        return out;
    }
    // The local image blocks among the children of notes (a note never offers a remote one): a
    // definition's own and those of the notes nested in it or held by a container.
    auto note_images = [&](std::size_t, const FootnoteDef& note) {
        for (const BlockKind& child : note.children)
            if (const auto* image = child.as<BlockKind::Image>(); image && !images::is_remote_image(image->src))
                out.push_back(image->src);
        return false;
    };
    if (const auto* definition = kind.as<BlockKind::FootnoteDefinition>())
        note_images(0, definition->def);
    visit_note_defs(kind, note_images);
    // Inline images count only when remote; a local inline image gets no entry.
    for_each_rich_field(kind, [&](const RichText& text) {
        for (const InlineRun& run : text.runs)
            if (auto* img = run.atom ? std::get_if<InlineImage>(&*run.atom) : nullptr)
                if (images::is_remote_image(img->src))
                    out.push_back(img->src);
    });
    // `unique` removes neighbours only, so it needs the sort: b, a, b becomes a, b.
    // `register_block` also searches this list by bisection.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// With old sources a, b and new ones b, c, the block leaves the owners of a, b is not touched, and
// c gains the block as owner.
void ImageState::register_block(BlockId block, const BlockKind* kind) {
    const bool one = kind && kind->is<BlockKind::Image>();
    const std::vector<std::string> fresh = kind ? block_image_sources(*kind) : std::vector<std::string>{};
    auto found = blocks_.find(block);
    const std::vector<std::string_view> old = views_of(found == blocks_.end() ? nullptr : &found->second);
    // Nothing changed, so load states, owners and the revision all stay as they are.
    if (std::equal(fresh.begin(), fresh.end(), old.begin(), old.end()))
        return;
    // These copies keep the strings alive when the block's record, and later perhaps the entry
    // itself, is erased.
    std::vector<SharedSource> kept_old;
    if (found != blocks_.end()) {
        if (auto* o = std::get_if<Sources::One>(&found->second.value))
            kept_old.push_back(o->source);
        else
            kept_old = std::get<Sources::Many>(found->second.value).sources;
        blocks_.erase(found);
    }
    std::sort(kept_old.begin(), kept_old.end(), [](auto& a, auto& b) { return *a < *b; });

    // A source that stays is skipped here, so its entry never runs out of owners in between and a
    // loaded picture is not lost.
    for (const SharedSource& src : kept_old) {
        if (std::binary_search(fresh.begin(), fresh.end(), *src))
            continue;
        auto it = entries_.find(*src);
        check(it != entries_.end(), "registered source");
        auto& owners = it->second.owners;
        // The last owner moves into the gap, so order is not kept: removing A from A, B, C leaves
        // C, B.
        auto own = std::find(owners.begin(), owners.end(), block);
        check(own != owners.end(), "registered owner");
        *own = owners.back();
        owners.pop_back();
        // No block shows the source any more. The counters are adjusted first because they read
        // the entry that is then erased; only the loss of a ready picture changes the revision.
        if (owners.empty()) {
            remote_count_ -= it->second.remote ? 1 : 0;
            if (std::holds_alternative<LoadState::Ready>(it->second.state.value)) {
                --ready_count_;
                bump_revision();
            }
            entries_.erase(it);
        }
    }

    std::vector<SharedSource> shared;
    shared.reserve(fresh.size());
    for (const std::string& src : fresh) {
        auto old_it = std::lower_bound(kept_old.begin(), kept_old.end(), src,
                                       [](const SharedSource& a, const std::string& b) { return *a < b; });
        // The block already owns this entry; adding it again would leave a stale owner after the
        // next removal.
        if (old_it != kept_old.end() && **old_it == src) {
            shared.push_back(*old_it);
            continue;
        }
        auto it = entries_.find(std::string_view(src));
        if (it == entries_.end()) {
            Entry e;
            e.remote = images::is_remote_image(src);
            if (e.remote) {
                e.state.value = LoadState::RemoteOffered{src};
                ++remote_count_;
            } else {
                e.state.value = LoadState::Pending{false};
            }
            // The string is allocated only for a new source. Each block that shows it then shares
            // this key.
            it = entries_.emplace(std::make_shared<const std::string>(src), std::move(e)).first;
        }
        it->second.owners.push_back(block);
        shared.push_back(it->first);
    }
    // A block without sources has no record at all, so `sources` returns null for it.
    if (shared.empty())
        return;
    if (one)
        blocks_.emplace(block, Sources{Sources::One{std::move(shared.front())}});
    else
        blocks_.emplace(block, Sources{Sources::Many{std::move(shared)}});
}

// The state pointer survives rehashing, since map elements do not move, but ends with the entry.
std::optional<std::pair<SharedSource, const LoadState*>> ImageState::remote_entry(std::string_view source) const {
    auto it = entries_.find(source);
    if (it == entries_.end() || !it->second.remote)
        return std::nullopt;
    return std::pair{it->first, &it->second.state};
}

const ImageState::Entry* ImageState::entry(std::string_view source) const {
    auto it = entries_.find(source);
    return it == entries_.end() ? nullptr : &it->second;
}

// Writing a state through this pointer bypasses the ready count and the revision; `set_state`
// handles both.
ImageState::Entry* ImageState::entry_mut(std::string_view source) {
    auto it = entries_.find(source);
    return it == entries_.end() ? nullptr : &it->second;
}

void ImageState::set_state(std::string_view source, LoadState state) {
    Entry* e = entry_mut(source);
    check(e != nullptr, "registered source");
    const bool was = std::holds_alternative<LoadState::Ready>(e->state.value);
    const bool is = std::holds_alternative<LoadState::Ready>(state.value);
    e->state = std::move(state);
    // Replacing one ready picture by another keeps the count but still draws a new revision.
    // Pending to Failed changes neither.
    ready_count_ = ready_count_ - (was ? 1 : 0) + (is ? 1 : 0);
    if (was || is)
        bump_revision();
}

// `fetch_add` returns the old value, so the first stamp is 1, and 0 means no change yet. Relaxed
// order is enough, as only uniqueness matters.
void ImageState::bump_revision() { revision_ = g_image_revision.fetch_add(1, std::memory_order_relaxed) + 1; }

const ImageState::Sources* ImageState::sources(BlockId block) const {
    auto it = blocks_.find(block);
    return it == blocks_.end() ? nullptr : &it->second;
}

// The result has revision 0, because new entries are never ready.
ImageState build_image_state(const Document& document) {
    ImageState state;
    for (const Block& b : document.blocks())
        state.register_block(b.id, &b.kind);
    return state;
}

}  // namespace morv
