// What the shell knows of a document file: the stamp of the bytes last read or written, and the
// conflict a tab is in when its file changed or went away outside.
#pragma once

#include <variant>

#include "platform/fs/fs.hpp"

namespace morv {

using fs::DiskStamp;

struct DiskConflict {
    // The file changed outside while the tab had its own changes (or it is no longer UTF-8).
    struct ChangedOnDisk {
        DiskStamp stamp;  // the file as it now is
        friend bool operator==(const ChangedOnDisk&, const ChangedOnDisk&) = default;
    };
    // The file the tab was read from is gone.
    struct Missing {
        friend bool operator==(const Missing&, const Missing&) = default;
    };
    std::variant<ChangedOnDisk, Missing> value;

    bool missing() const { return std::holds_alternative<Missing>(value); }
    friend bool operator==(const DiskConflict&, const DiskConflict&) = default;
};

}  // namespace morv
