// The failures of asset files, staged images and image resolution: a kind that callers branch
// on (a taken name, a missing folder, a refusal) and the text they show.
#pragma once

#include "platform/fs/fs.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace morv {

enum class AssetErrorKind : std::uint8_t {
    InvalidInput,
    InvalidData,
    NotFound,
    PermissionDenied,
    AlreadyExists,
    Other,
};

struct AssetError {
    AssetErrorKind kind = AssetErrorKind::Other;
    std::string text;

    friend bool operator==(const AssetError&, const AssetError&) = default;
};

template <class T>
using AssetResult = std::expected<T, AssetError>;

inline std::unexpected<AssetError> asset_failure(AssetErrorKind kind, std::string_view text) {
    return std::unexpected(AssetError{kind, std::string(text)});
}

// A file-system failure with its text and the nearest kind; a refusal to leave a folder or to
// pass a link counts as permission denied, and a file too large as invalid data.
AssetError from_file_error(fs::FileError error);

// A failure of the standard library's file system functions.
AssetError from_error_code(const std::error_code& ec);

// A failure of the file-system layer that carries only a text.
inline AssetError from_error(Error error) { return AssetError{AssetErrorKind::Other, std::move(error.text)}; }

// "invalid_input", "not_found" ...: for test messages and traces.
std::string_view asset_error_kind_name(AssetErrorKind kind);

}  // namespace morv
