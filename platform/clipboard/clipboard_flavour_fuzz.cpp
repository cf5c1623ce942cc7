// libFuzzer target for what other applications answer on the clipboard: decode_html_flavour and
// decode_text_flavour give valid UTF-8 without trailing NULs (the HTML within its cap and never
// only white space) for any bytes, and decode_image_flavour fails or gives RGBA of the size it
// names within the image limits. The first byte picks the image target.
// fuzz-options: -max_len=65536
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "platform/clipboard/clipboard.hpp"
#include "testing/fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morv::fuzz::broken;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (std::optional<std::string> html = morv::clipboard::decode_html_flavour(bytes)) {
        if (!morv::utf8::is_valid(*html))
            broken("decoded HTML is valid UTF-8", bytes);
        if (html->empty() || html->back() == '\0')
            broken("decoded HTML has no trailing NUL", bytes);
        if (html->find_first_not_of(" \t\n\f\r") == std::string::npos)
            broken("decoded HTML is not only white space", bytes);
        if (html->size() > morv::clipboard::MAX_HTML_FLAVOUR_BYTES)
            broken("decoded HTML stays within its cap", bytes);
    }
    if (std::optional<std::string> text = morv::clipboard::decode_text_flavour(bytes)) {
        if (!morv::utf8::is_valid(*text) || text->empty() || text->back() == '\0')
            broken("decoded text is valid UTF-8 without trailing NULs", bytes);
    }

    if (!bytes.empty()) {
        std::string_view target = morv::clipboard::IMAGE_TARGETS[static_cast<std::uint8_t>(bytes[0]) % 5];
        morv::Result<morv::clipboard::RgbaImage> image =
            morv::clipboard::decode_image_flavour(target, bytes.substr(1));
        if (image) {
            std::uint64_t pixels = std::uint64_t{image->width} * image->height;
            if (image->width == 0 || image->height == 0 || image->width > morv::clipboard::MAX_IMAGE_SIDE ||
                image->height > morv::clipboard::MAX_IMAGE_SIDE || pixels > morv::clipboard::MAX_IMAGE_PIXELS ||
                image->pixels.size() != pixels * 4)
                broken("a decoded image stays within the limits and its size", bytes);
        }
    }
    return 0;
}
