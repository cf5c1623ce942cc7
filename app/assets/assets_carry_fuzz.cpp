// libFuzzer target for how Save As reads the image links of a document of any origin: which
// links name an asset to carry, and the link written for a copy. Properties: a key is "assets/"
// and one or more plain names, never a "..", "." or root; a link written from a key reads back
// as the same key, so a rewritten document still finds its copies.
//
// fuzz-options: -max_len=512
#include "app/assets/carry_detail.hpp"
#include "base/utf8.hpp"
#include "testing/fuzz/fuzz_input.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto key = assets_detail::asset_reference_key(input);
    if (!key)
        return 0;
    if (!key->starts_with("assets/") || key->size() <= 7)
        fuzz::broken("a key is below assets/", input, *key);
    for (std::size_t at = 0; at <= key->size();) {
        const std::size_t slash = std::min(key->find('/', at), key->size());
        const std::string_view part = std::string_view(*key).substr(at, slash - at);
        if (part.empty() || part == "." || part == "..")
            fuzz::broken("every component of a key is a plain name", input, *key);
        at = slash + 1;
    }
    const std::string link = assets_detail::relative_asset_link(*key);
    const auto back = assets_detail::asset_reference_key(link);
    if (utf8::is_valid(*key) && back != key)
        fuzz::broken("a link written for a key reads back as that key", input, link);
    return 0;
}
