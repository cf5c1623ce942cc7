/*
 * Collects the image sources a document names by walking its blocks with a visitor.
 * for_each_image_use settles the order and what counts as a use; the two public functions differ
 * in what they gather, one keeping first appearances in order, the other counting repeats in a
 * sorted map.
 */
#include "app/assets/sources.hpp"
#include "core/model/document.hpp"

#include <map>
#include <set>
#include <string_view>

namespace morv {

namespace {

// Every use of an image source in document order: blocks, then the inline images of their fields.
template <class Use>
void for_each_image_use(const Document& document, bool inline_images, Use use) {
    for (const Block& block : document.blocks()) {
        const BlockKind& kind = block.kind;
        if (const auto* image = kind.as<BlockKind::Image>())
            use(image->src);
        if (!inline_images)
            continue;
        const std::size_t fields = kind.field_count();
        for (std::size_t f = 0; f < fields; ++f) {
            const RichText* text = kind.rich(kind.sub_at(f));
            if (!text)
                continue;
            for (const InlineRun& run : text->runs)
                if (const InlineImage* atom = run.atom ? std::get_if<InlineImage>(&*run.atom) : nullptr)
                    use(atom->src);
        }
    }
}

}  // namespace

std::vector<std::string> document_image_order(const Document& document, bool inline_images) {
    // Holds views, not copies, so the strings handed to the visitor must stay in place until the
    // walk ends; `out` owns its text.
    std::set<std::string_view> seen;
    std::vector<std::string> out;
    for_each_image_use(document, inline_images, [&](const std::string& source) {
        if (seen.insert(source).second)
            out.push_back(source);
    });
    return out;
}

std::vector<ImageSourceUse> document_image_sources(const Document& document) {
    std::map<std::string, std::size_t> uses;
    // A new key starts at zero, so uses of b, a, b give a 1 and b 2, already sorted by the map's
    // key order.
    for_each_image_use(document, true, [&](const std::string& source) { ++uses[source]; });
    std::vector<ImageSourceUse> out;
    out.reserve(uses.size());
    for (auto& [source, count] : uses)
        out.push_back({source, count});
    return out;
}

}  // namespace morv
