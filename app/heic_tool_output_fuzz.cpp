// Fuzz target: any bytes as the converter's answer to the size query, read for each key the
// conversion asks: a value found is the number written after the key on some line.
#include "app/heic_conversion.hpp"
#include "base/check.hpp"
#include "base/utf8.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const std::string text = utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::string_view key : {"pixelWidth:", "pixelHeight:", "orientation:"}) {
        const auto value = parse_tool_dimension(text, key);
        if (!value)
            continue;
        const std::size_t at = text.find(key);
        check(at != std::string::npos, "a value without its key");
        const std::string digits = std::to_string(*value);
        check(text.find(digits, at + key.size()) != std::string::npos || *value == 0, "a value not in the text");
    }
    return 0;
}
