// libFuzzer target: any bytes as the argument of --capture either fail with "invalid PNG path"
// or name siblings beside it whose names are valid UTF-8 ending in "-{label}.png".
#include "app/diagnostics/capture/capture_png.hpp"

#include "base/check.hpp"
#include "base/utf8.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::filesystem::path path(std::string(reinterpret_cast<const char*>(data), size));
    auto sibling = capture_sibling(path, "dark");
    if (!sibling) {
        check(sibling.error().text == "invalid PNG path", "an unexpected refusal");
        return 0;
    }
    check(sibling->parent_path() == path.parent_path(), "the sibling left its folder");
    const std::string name = sibling->filename().string();
    check(utf8::is_valid(name), "a sibling name that is not UTF-8");
    check(name.size() >= 9 && name.ends_with("-dark.png"), "a sibling without its label");
    check(name.find('/') == std::string::npos, "a sibling name with a separator");
    return 0;
}
