// The ways loading a remote image can fail, each with the text the view shows on the image.
// No error carries the address, the host or a system message.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <fmt/format.h>

namespace morv {

class RemoteImageError {
public:
    // In this order; the order is part of the value's meaning.
    enum class Kind : std::uint8_t {
        Scheme,
        InvalidUrl,
        Port,
        PrivateAddress,
        Dns,
        Timeout,
        Tls,
        Network,
        Http,
        Redirect,
        TooLarge,
        Format,
        Decode,
        Storage,
        Busy,
        Cancelled,
    };

    // An error of any kind; `Http` made this way carries the status 0.
    constexpr RemoteImageError(Kind kind) : kind_(kind) {}
    // A final response status other than 200.
    static constexpr RemoteImageError http(std::uint16_t status) {
        RemoteImageError e(Kind::Http);
        e.status_ = status;
        return e;
    }

    constexpr Kind kind() const { return kind_; }
    // The HTTP status of an `Http` error, 0 for the other kinds.
    constexpr std::uint16_t status() const { return status_; }

    friend constexpr bool operator==(const RemoteImageError&, const RemoteImageError&) = default;

private:
    Kind kind_;
    std::uint16_t status_ = 0;
};

template <class T>
using RemoteResult = std::expected<T, RemoteImageError>;

// The text shown for the error: "Blocked private address", "Could not load (HTTP 404)" ...
std::string remote_image_message(RemoteImageError error);
// The kind's name, with the status for `Http`: "PrivateAddress", "Http(404)".
std::string remote_image_debug(RemoteImageError error);

}  // namespace morv

// "{}" writes the message, "{:?}" the kind's name.
template <>
struct fmt::formatter<morv::RemoteImageError> {
    bool debug = false;

    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '?') {
            debug = true;
            ++it;
        }
        if (it != ctx.end() && *it != '}')
            throw fmt::format_error("invalid format for RemoteImageError");
        return it;
    }

    auto format(morv::RemoteImageError error, fmt::format_context& ctx) const {
        const std::string text = debug ? morv::remote_image_debug(error) : morv::remote_image_message(error);
        return fmt::format_to(ctx.out(), "{}", text);
    }
};
