// Test support: a policy result as one comparable text, the href or "!" and the error's kind.
#pragma once

#include "app/remote_images/address_policy.hpp"

#include <string>

namespace morv::testing {

inline std::string outcome(const RemoteResult<RemoteUrl>& result) {
    return result ? result->href() : "!" + remote_image_debug(result.error());
}

inline std::string refused(RemoteImageError::Kind kind) { return "!" + remote_image_debug(kind); }

}  // namespace morv::testing
