// libFuzzer target: the first byte picks the preview option, the rest is the scene argument. A
// parser answers a number only for a name of its table (found again by that number), and its
// own error text for everything else.
#include "app/diagnostics/preview/preview_scenes.hpp"

#include <cstdint>
#include <string>

#include "base/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    if (size == 0)
        return 0;
    const auto stage = PreviewStage(data[0] % 11);
    const std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    auto scene = diagnostics::parse_preview_scene(stage, name);
    auto unknown = diagnostics::parse_preview_scene(stage, "\x01not a scene");
    check(!unknown.has_value() && !unknown.error().text.empty(), "every option has an error text");
    if (!scene) {
        check(scene.error().text == unknown.error().text, "one error text per option");
        return 0;
    }
    check(*scene <= 10, "scene numbers are places in a table of at most 11 names");
    check(!name.empty() && name.find('\0') == std::string::npos, "a scene name is a whole, non-empty name");
    return 0;
}
