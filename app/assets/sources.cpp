#include "app/assets/sources.hpp"
#include "core/model/document.hpp"

#include <map>

namespace morv {

std::vector<ImageSourceUse> document_image_sources(const Document& document) {
    std::map<std::string, std::size_t> uses;
    for (const Block& block : document.blocks()) {
        const BlockKind& kind = block.kind;
        if (const auto* image = kind.as<BlockKind::Image>())
            ++uses[image->src];
        const std::size_t fields = kind.field_count();
        for (std::size_t f = 0; f < fields; ++f) {
            const RichText* text = kind.rich(kind.sub_at(f));
            if (!text)
                continue;
            for (const InlineRun& run : text->runs)
                if (const InlineImage* atom = run.atom ? std::get_if<InlineImage>(&*run.atom) : nullptr)
                    ++uses[atom->src];
        }
    }
    std::vector<ImageSourceUse> out;
    out.reserve(uses.size());
    for (auto& [source, count] : uses)
        out.push_back({source, count});
    return out;
}

}  // namespace morv
