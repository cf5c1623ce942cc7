// The image sources of a document: what an image block or an inline image names, for the
// copies made on save.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morv {

class Document;

struct ImageSourceUse {
    std::string source;  // as written in the document
    std::size_t uses = 0;

    friend bool operator==(const ImageSourceUse&, const ImageSourceUse&) = default;
};

// Every distinct source of the document's image blocks and of the inline images in every field
// of every block (table cells and footnote definitions' children included), in ascending byte
// order, with the number of places that use it.
std::vector<ImageSourceUse> document_image_sources(const Document& document);
// The same sources once each in the order the document first names them, for work done ahead;
// those of image blocks alone unless `inline_images`.
std::vector<std::string> document_image_order(const Document& document, bool inline_images);

}  // namespace morv
