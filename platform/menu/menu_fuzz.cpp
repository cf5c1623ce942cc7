// libFuzzer target: any bytes as a menu label (recent documents' names reach the menu as they
// are on disk) come out as valid UTF-8 without control characters, and text that was already
// clean passes unchanged.
#include "platform/menu/menu.hpp"

#include <cstdint>
#include <string>

#include "base/check.hpp"
#include "base/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string label = menu::display_label(bytes);
    check(utf8::is_valid(label), "a shown label is UTF-8");
    bool clean = utf8::is_valid(bytes);
    for (std::size_t at = 0; at < label.size();) {
        auto [cp, n] = utf8::decode(label, at);
        check(!(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029), "no control character");
        at += n;
    }
    for (std::size_t at = 0; clean && at < bytes.size();) {
        auto [cp, n] = utf8::decode(bytes, at);
        clean = !(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029);
        at += n;
    }
    if (clean)
        check(label == bytes, "clean text is shown as it is");
    check(menu::display_label(label) == label, "showing twice changes nothing");
    return 0;
}
