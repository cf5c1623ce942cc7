// An I/O error as the remote image steps hand it on: a kind the caller branches on, the text it
// shows and, when the failure was a remote image error, that error, so that it is recognised
// again further up (an unrecognised cache file is `Format`, not a generic read failure).
#pragma once

#include "app/remote_images/errors.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace morv {

// The kinds the remote image steps tell apart; everything else is `Other`.
enum class IoErrorKind : std::uint8_t {
    InvalidData,  // the bytes read are not what was expected
    NotFound,     // no file or folder has the name
    Unsupported,  // the operation or format is not supported
    TimedOut,
    WouldBlock,
    Other,
};

class IoError {
public:
    IoError(IoErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    IoErrorKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    // The remote image error carried inside, for an error made by wrap_remote_error.
    std::optional<RemoteImageError> remote() const { return remote_; }

    friend bool operator==(const IoError&, const IoError&) = default;

private:
    friend IoError wrap_remote_error(IoErrorKind kind, RemoteImageError error);

    IoErrorKind kind_;
    std::string text_;
    std::optional<RemoteImageError> remote_;
};

// An I/O error of `kind` carrying `error`, with the remote error's text as its own.
IoError wrap_remote_error(IoErrorKind kind, RemoteImageError error);

template <class T>
using IoResult = std::expected<T, IoError>;

// The system's error number as an I/O error with the system's text; ENOENT is `NotFound`,
// EAGAIN `WouldBlock`, ETIMEDOUT `TimedOut`, ENOTSUP `Unsupported`, everything else `Other`.
IoError os_io_error(int error_number);

}  // namespace morv
