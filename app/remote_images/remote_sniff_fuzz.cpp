// libFuzzer target for the readers of a remote server's bytes that do not go through a codec:
// format recognition of a body's first bytes and the Content-Length rule. The first byte picks
// the reader. Recognition names only accepted formats and depends on the first 64 bytes alone;
// the length rule answers true only when some value reads as a number above 16 MiB.
#include "app/remote_images/cache.hpp"
#include "app/remote_images/fetch.hpp"
#include "app/remote_images/sniff.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void recognise(std::string_view bytes) {
    const auto extension = morv::recognise_remote_image(bytes);
    if (extension)
        require(*extension == "png" || *extension == "jpg" || *extension == "gif" || *extension == "webp" ||
                    *extension == "jxl",
                "an extension outside the accepted formats");
    require(morv::recognise_remote_image(bytes.substr(0, morv::SNIFF_BYTES)) == extension,
            "recognition looked past the first 64 bytes");
}

void content_lengths(std::string_view bytes) {
    morv::http::ResponseHead head;
    head.status = 200;
    bool any_large = false;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view value = bytes.substr(0, end);
        head.content_lengths.emplace_back(value);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (value.starts_with('+'))
            value.remove_prefix(1);
        std::uint64_t n = 0;
        const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        any_large = any_large || (error == std::errc() && stop == value.data() + value.size() && !value.empty() &&
                                  value.front() != '-' && n > morv::MAX_REMOTE_IMAGE_BYTES);
    }
    require(morv::content_length_too_large(head) == any_large, "the length rule disagrees with its reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        recognise(bytes);
    else
        content_lengths(bytes);
    return 0;
}
