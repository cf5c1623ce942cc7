// libFuzzer target for the readers of outside input in the address policy: image references
// from documents, Location headers from servers and addresses from the resolver. The first
// byte picks the reader. Nothing crashes; every remote URL that comes out reads back as itself
// and keeps the policy's promises; every address list holds only public or exempt addresses,
// at most sixteen, each once.
#include "app/remote_images/address_policy.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using morv::RemoteUrl;

[[noreturn]] void broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void check_remote_url(const RemoteUrl& url) {
    const std::string& href = url.href();
    auto again = morv::validate_image_reference(href);
    if (!again || again->href() != href)
        broken("remote URL does not check again to itself", href);
    if (!href.starts_with("https://") || href.find('#') != std::string::npos || !morv::is_clean_url_text(href))
        broken("remote URL is not a clean https URL without fragment", href);
    if (url.port() != morv::HTTPS_PORT && url.port() != morv::ALTERNATE_HTTPS_PORT)
        broken("remote URL on a refused port", href);
    if (!url.url().username().empty() || !url.url().password().empty())
        broken("remote URL with credentials", href);
    if (auto addresses = morv::ip_literal_addresses(url); addresses && *addresses) {
        if ((*addresses)->size() != 1 || !morv::is_public_ip((*addresses)->front().ip))
            broken("IP host passed without being public", href);
    }
}

// 19 bytes an address: family, 16 address bytes (IPv4 uses four), port.
std::vector<morv::net::SocketAddress> read_addresses(std::string_view bytes) {
    std::vector<morv::net::SocketAddress> out;
    for (std::size_t at = 0; at + 19 <= bytes.size(); at += 19) {
        std::array<std::uint8_t, 16> b{};
        for (std::size_t i = 0; i < 16; ++i)
            b[i] = static_cast<std::uint8_t>(bytes[at + 1 + i]);
        const auto port = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at + 17]) << 8 |
                                                     static_cast<std::uint8_t>(bytes[at + 18]));
        const auto ip = bytes[at] & 1 ? morv::net::IpAddress::v6(b) : morv::net::IpAddress::v4({b[0], b[1], b[2], b[3]});
        out.push_back({ip, port});
    }
    return out;
}

void check_addresses(std::string_view bytes) {
    const auto resolved = read_addresses(bytes);
    std::optional<morv::net::SocketAddress> exempt;
    if (!resolved.empty() && resolved.front().port % 2)
        exempt = resolved.front();
    const auto list = morv::filter_resolved_addresses(resolved, exempt);
    const bool all_allowed = std::all_of(resolved.begin(), resolved.end(), [&](const auto& a) {
        return a == exempt || morv::is_public_ip(a.ip);
    });
    if (!list) {
        const bool expected = all_allowed ? resolved.empty() : true;
        if (!expected)
            broken("addresses refused", std::to_string(resolved.size()));
        return;
    }
    if (!all_allowed || list->empty() || list->size() > morv::MAX_RESOLVED_ADDRESSES)
        broken("address list breaks the policy", std::to_string(list->size()));
    for (std::size_t i = 0; i < list->size(); ++i)
        for (std::size_t j = i + 1; j < list->size(); ++j)
            if ((*list)[i] == (*list)[j])
                broken("address kept twice", morv::net::to_string((*list)[i].ip));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        if (auto url = morv::validate_image_reference(text))
            check_remote_url(*url);
        break;
    case 1: {
        static const RemoteUrl current =
            *morv::validate_image_reference("https://img.example.com:8443/photos/2024/cat.png?size=large");
        if (auto next = morv::check_redirect_target(text, current))
            check_remote_url(*next);
        break;
    }
    default:
        check_addresses(text);
        break;
    }
    return 0;
}
