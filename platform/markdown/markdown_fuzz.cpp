// libFuzzer target for the event parser: any input (repaired to UTF-8) parses with every option
// set and with none; the events keep the range invariants (sound, ordered, nested, in bounds),
// their texts are UTF-8, the link definitions lie inside the text, a second parse gives the
// same events, and parse_each hands them over block by block as they are.
//
// fuzz-seeds: markdown
// fuzz-dict: platform/markdown/markdown_fuzz.dict
#include "platform/markdown/markdown.hpp"
#include "platform/markdown/testing/support.hpp"
#include "base/utf8.hpp"
#include "testing/fuzz/fuzz_input.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace morv::markdown;

void check(const std::string& text, const Options& options, const Resolver& resolver) {
    Parsed parsed = parse(text, options, resolver);
    std::string breach = testing::check_ranges(text, parsed.events);
    if (!breach.empty())
        morv::fuzz::broken("range invariants: " + breach, text, testing::describe(parsed.events));
    for (const Event& e : parsed.events)
        for (std::string_view s : {e.text, e.destination(), e.title(), e.id()})
            if (!morv::utf8::is_valid(s))
                morv::fuzz::broken("event texts are UTF-8", text, testing::describe(parsed.events));
    for (const LinkDefinition& d : parsed.link_definitions)
        if (d.start >= d.end || d.end > text.size())
            morv::fuzz::broken("link definitions lie inside the text", text);
    Parsed again = parse(text, options, resolver);
    if (!std::ranges::equal(parsed.events, again.events, testing::same_event))
        morv::fuzz::broken("the same events twice", text,
                           "first:\n" + testing::describe(parsed.events) + "second:\n" + testing::describe(again.events));
    if (std::string handed = testing::check_handed_over(text, options, resolver); !handed.empty())
        morv::fuzz::broken("parse_each hands over what parse gives: " + handed, text, testing::describe(parsed.events));
    testing::render_html(parsed.events);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = morv::utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));
    Options options[2] = {Options::all(), Options{}};
    options[0].known_footnotes = {"1"};
    Resolver resolver = [](std::string_view label) -> std::optional<ResolvedLink> {
        if (label.size() % 3 == 0)
            return ResolvedLink{std::string(label), "t"};
        return std::nullopt;
    };
    for (const auto& o : options)
        check(text, o, resolver);
    return 0;
}
