// The images a view shows: one entry per image source with the blocks that show it and its load
// state, and the sources each block shows. An entry lives while some block shows its source, so
// a source shown by several blocks loads once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "view/images.hpp"

namespace morv {

class Document;

namespace images {
// Network paths (two leading slashes or backslashes) and URLs with a scheme other than "file".
bool is_remote_image(std::string_view source);
}  // namespace images

using SharedSource = std::shared_ptr<const std::string>;

struct LoadState {
    struct Pending {
        bool size_known;  // set on construction: Pending{false}
    };
    struct Ready {
        std::shared_ptr<const DecodedImage> image;
    };
    struct RemoteOffered {
        std::string source;
    };
    struct RemoteLoading {};
    struct RemoteFailed {
        std::string message;
    };
    struct Failed {
        std::string message;
    };
    std::variant<Pending, Ready, RemoteOffered, RemoteLoading, RemoteFailed, Failed> value{Pending{false}};
};

struct ImageSize {
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

class ImageState {
public:
    struct Entry {
        std::vector<BlockId> owners;
        LoadState state;
        std::optional<ImageSize> size;
        bool remote = false;
    };
    // An Image block's one source, or the sorted, distinct remote inline sources of a block
    // with the sources of the local image blocks inside its notes.
    struct Sources {
        struct One {
            SharedSource source;
        };
        struct Many {
            std::vector<SharedSource> sources;
        };
        std::variant<One, Many> value;
    };

    struct KeyHash {
        std::uint64_t k0 = 0, k1 = 0;
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const;
        std::size_t operator()(const SharedSource& s) const { return (*this)(std::string_view(*s)); }
    };
    struct KeyEq {
        using is_transparent = void;
        static std::string_view view(std::string_view s) { return s; }
        static std::string_view view(const SharedSource& s) { return *s; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const { return view(a) == view(b); }
    };
    struct BlockHash {
        std::uint64_t k0 = 0, k1 = 0;
        std::size_t operator()(BlockId id) const;
    };

    ImageState();

    // Brings the block's sources and the owners of their entries up to date; no kind when the
    // block is gone.
    void register_block(BlockId block, const BlockKind* kind);
    // The key and state of a registered remote source.
    std::optional<std::pair<SharedSource, const LoadState*>> remote_entry(std::string_view source) const;

    const Entry* entry(std::string_view source) const;
    // Calls f(source, entry) for every registered source.
    template <class F>
    void for_each_source(F&& f) const {
        for (const auto& [source, entry] : entries_)
            f(*source, entry);
    }
    const Sources* sources(BlockId block) const;
    std::size_t entry_count() const { return entries_.size(); }
    std::size_t block_count() const { return blocks_.size(); }
    std::uint64_t remote_count() const { return remote_count_; }
    std::uint64_t ready_count() const { return ready_count_; }
    std::uint64_t revision() const { return revision_; }

    // For the load setters: an entry's state and size, and a fresh revision.
    Entry* entry_mut(std::string_view source);
    void set_state(std::string_view source, LoadState state);
    void bump_revision();

private:
    std::unordered_map<SharedSource, Entry, KeyHash, KeyEq> entries_;
    std::unordered_map<BlockId, Sources, BlockHash> blocks_;
    std::uint64_t remote_count_ = 0;
    std::uint64_t ready_count_ = 0;
    std::uint64_t revision_ = 0;
};

// Every block of the document registered in document order.
ImageState build_image_state(const Document& document);

// The source texts a block shows, as the registration computes them (sorted, distinct).
std::vector<std::string> block_image_sources(const BlockKind& kind);

}  // namespace morv
