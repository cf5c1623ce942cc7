/*
 * Turns a RemoteImageError into its shown message or its debug name. Both functions fetch the same
 * table row, using the kind's number as the index, and treat `Http` apart because its text needs
 * the status.
 */
#include "app/remote_images/errors.hpp"

#include <array>
#include <string_view>

namespace morv {
namespace {

using Kind = RemoteImageError::Kind;

struct KindInfo {
    std::string_view name;
    std::string_view text;
};

// Indexed by kind. `Http`'s text is the template for its status.
constexpr std::array<KindInfo, 16> KINDS = {{
    {"Scheme", "Only HTTPS remote images are supported"},
    {"InvalidUrl", "Invalid image URL or embedded credentials"},
    {"Port", "Remote image port is not allowed"},
    {"PrivateAddress", "Blocked private address"},
    {"Dns", "Could not resolve the image host"},
    {"Timeout", "Timed out"},
    {"Tls", "Could not verify the HTTPS connection"},
    {"Network", "Could not read the image from the server"},
    {"Http", "Could not load (HTTP {})"},
    {"Redirect", "Too many or invalid image redirects"},
    {"TooLarge", "Image exceeds the 16 MiB limit"},
    {"Format", "Unsupported image format"},
    {"Decode", "Invalid image data or dimensions"},
    {"Storage", "Could not write the remote image cache"},
    {"Busy", "Image worker is busy \u00B7 try again"},
    {"Cancelled", "Image load cancelled"},
}};
// `Cancelled` is 15, so 16 rows are required. It must stay the last kind for this to count them
// all, and two swapped rows would still compile.
static_assert(static_cast<std::size_t>(Kind::Cancelled) + 1 == KINDS.size());

const KindInfo& info(RemoteImageError error) { return KINDS[static_cast<std::size_t>(error.kind())]; }

}  // namespace

std::string remote_image_message(RemoteImageError error) {
    if (error.kind() == Kind::Http)
        return fmt::format(fmt::runtime(info(error).text), error.status());
    return std::string(info(error).text);
}

std::string remote_image_debug(RemoteImageError error) {
    if (error.kind() == Kind::Http)
        return fmt::format("Http({})", error.status());
    return std::string(info(error).name);
}

}  // namespace morv
