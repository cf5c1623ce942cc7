// libFuzzer target: any bytes parse, alone or against a base, without a crash; every accepted
// href is ASCII, begins with "https://" and parses again to itself, with and without its
// fragment. The first byte picks the base: none, a fixed one, or the input's first line.
#include "platform/net/net.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

void check_href(const morv::net::Url& url) {
    const std::string& href = url.href();
    bool ok = href.starts_with("https://");
    for (char c : href)
        ok = ok && static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    auto again = morv::net::parse_url(href);
    if (!ok || !again || again->href() != href) {
        std::fprintf(stderr, "href does not read back as itself: %s\n", href.c_str());
        std::abort();
    }
    const morv::net::Url bare = url.without_fragment();
    auto bare_again = morv::net::parse_url(bare.href());
    if (!bare_again || bare_again->href() != bare.href() || bare.fragment()) {
        std::fprintf(stderr, "href without fragment does not read back: %s\n", bare.href().c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::optional<morv::net::Url> base;
    switch (data[0] % 3) {
    case 1:
        base = *morv::net::parse_url("https://example.com:8443/dir/file.png?x=1#top");
        break;
    case 2:
        if (const std::size_t line = text.find('\n'); line != std::string_view::npos) {
            if (auto b = morv::net::parse_url(text.substr(0, line))) {
                check_href(*b);
                base = std::move(*b);
            }
            text.remove_prefix(line + 1);
        }
        break;
    default:
        break;
    }
    auto url = base ? morv::net::parse_url(text, *base) : morv::net::parse_url(text);
    if (url)
        check_href(*url);
    return 0;
}
