// libFuzzer target: any input (repaired to UTF-8) parses with every option set and with none,
// and the events keep the range invariants.
#include "platform/markdown/markdown.hpp"
#include "platform/markdown/testing/support.hpp"
#include "base/utf8.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv::markdown;
    std::string text = morv::utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));
    Options options[2] = {Options::all(), Options{}};
    options[0].known_footnotes = {"1"};
    Resolver resolver = [](std::string_view label) -> std::optional<ResolvedLink> {
        if (label.size() % 3 == 0)
            return ResolvedLink{std::string(label), "t"};
        return std::nullopt;
    };
    for (const auto& o : options) {
        Parsed parsed = parse(text, o, resolver);
        std::string breach = testing::check_ranges(text, parsed.events);
        if (!breach.empty()) {
            std::fprintf(stderr, "range invariant broken: %s\n", breach.c_str());
            std::abort();
        }
        testing::render_html(parsed.events);
    }
    return 0;
}
