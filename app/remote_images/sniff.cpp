/*
 * Decides the image format of a file from its leading bytes alone, ignoring any name or declared
 * type. The reading half fills a small buffer and rewinds the file, the matching half compares
 * signatures.
 */
#include "app/remote_images/sniff.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace morv {
namespace {

bool starts_with(std::string_view bytes, std::string_view signature) { return bytes.starts_with(signature); }

using namespace std::string_view_literals;

}  // namespace

// The sv literals keep their length, which matters for the JPEG XL container signature: it starts
// with zero bytes, where a plain C string would end.
std::optional<std::string_view> recognise_remote_image(std::string_view prefix) {
    // A bare JPEG XL codestream is recognised by its two bytes alone, however short the body.
    if (starts_with(prefix, "\xFF\x0A"sv) || starts_with(prefix, "\x00\x00\x00\x0C" "JXL \x0D\x0A\x87\x0A"sv))
        return "jxl";
    if (starts_with(prefix, "\x89PNG\x0D\x0A\x1A\x0A"sv))
        return "png";
    if (starts_with(prefix, "\xFF\xD8\xFF"sv))
        return "jpg";
    if (starts_with(prefix, "GIF89a"sv) || starts_with(prefix, "GIF87a"sv))
        return "gif";
    // RIFF is shared by other formats such as WAV; bytes 4 to 7 hold a size, so the name at 8 to
    // 11 decides. The length check also keeps substr from throwing on a short prefix.
    if (prefix.size() >= 12 && starts_with(prefix, "RIFF"sv) && prefix.substr(8, 4) == "WEBP"sv)
        return "webp";
    return std::nullopt;
}

IoResult<std::string_view> sniff_remote_image(const fs::File& file) {
    char buffer[SNIFF_BYTES];
    std::size_t have = 0;
    // A read may return fewer bytes than asked, so it repeats until the buffer is full or the file
    // ends; a 10-byte file leaves have at 10.
    while (have < sizeof buffer) {
        const ssize_t n = ::read(file.fd(), buffer + have, sizeof buffer - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(os_io_error(errno));
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    if (::lseek(file.fd(), 0, SEEK_SET) != 0)
        return std::unexpected(os_io_error(errno));
    const auto extension = recognise_remote_image(std::string_view(buffer, have));
    if (!extension)
        return std::unexpected(wrap_remote_error(IoErrorKind::InvalidData, RemoteImageError::Kind::Format));
    return *extension;
}

}  // namespace morv
