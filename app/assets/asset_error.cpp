/*
 * Turns failures from two sources, the file-system layer's FileError and the standard library's
 * std::error_code, into the one AssetError that callers branch on. Both conversions start from the
 * kind Other and narrow it where a closer kind exists, while the text is carried along for
 * display. A separate lookup gives the fixed lower-case name of a kind.
 */
#include "app/assets/asset_error.hpp"

namespace morv {

AssetError from_file_error(fs::FileError error) {
    AssetErrorKind kind = AssetErrorKind::Other;
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a kind added later; without a case it would stay Other.
    switch (error.kind) {
    case fs::FileErrorKind::NotFound: kind = AssetErrorKind::NotFound; break;
    case fs::FileErrorKind::InvalidInput: kind = AssetErrorKind::InvalidInput; break;
    case fs::FileErrorKind::InvalidData:
    case fs::FileErrorKind::TooLarge: kind = AssetErrorKind::InvalidData; break;
    case fs::FileErrorKind::PermissionDenied:
    case fs::FileErrorKind::LeavesFolder:
    case fs::FileErrorKind::SymbolicLink: kind = AssetErrorKind::PermissionDenied; break;
    case fs::FileErrorKind::AlreadyExists: kind = AssetErrorKind::AlreadyExists; break;
    case fs::FileErrorKind::Interrupted:
    case fs::FileErrorKind::Other: kind = AssetErrorKind::Other; break;
    }
    return AssetError{kind, std::move(error.text)};
}

AssetError from_error_code(const std::error_code& ec) {
    AssetErrorKind kind = AssetErrorKind::Other;
    // Comparing with std::errc matches by portable meaning, not raw number. A code outside these
    // four, such as a full disk, stays Other and is told apart by its message.
    if (ec == std::errc::no_such_file_or_directory)
        kind = AssetErrorKind::NotFound;
    else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        kind = AssetErrorKind::PermissionDenied;
    else if (ec == std::errc::file_exists)
        kind = AssetErrorKind::AlreadyExists;
    return AssetError{kind, ec.message()};
}

std::string_view asset_error_kind_name(AssetErrorKind kind) {
    switch (kind) {
    case AssetErrorKind::InvalidInput: return "invalid_input";
    case AssetErrorKind::InvalidData: return "invalid_data";
    case AssetErrorKind::NotFound: return "not_found";
    case AssetErrorKind::PermissionDenied: return "permission_denied";
    case AssetErrorKind::AlreadyExists: return "already_exists";
    case AssetErrorKind::Other: return "other";
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return "other";
}

}  // namespace morv
