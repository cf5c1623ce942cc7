// Claiming the session folder through session.lock, so that a second Morv process neither
// restores nor saves.
#include "app/session/restore.hpp"

#include "app/preferences/support_folder.hpp"

#include <fmt/format.h>

namespace morv {

// Yields a claim only while this process holds the lock. Without a support folder it gives up
// silently; the other failures print one line to stderr, and then Hot Exit stays off for the run.
std::optional<SessionClaim> claim_session() {
    std::optional<std::filesystem::path> folder = session_dir();
    std::optional<std::filesystem::path> lock_path = support_file_path(SESSION_LOCK_NAME);
    if (!folder || !lock_path)
        return std::nullopt;
    Result<std::optional<fs::FileLock>> lock = std::nullopt;
    // The lock file lies in this folder, so the folder has to exist first. Its error goes into
    // `lock`, which lets both kinds of failure share one message.
    if (auto made = fs::create_dir_durably(lock_path->parent_path()); made)
        lock = fs::try_lock_private_file(*lock_path);
    else
        lock = std::unexpected(made.error());
    // The outer Result says whether locking worked, the inner optional whether this process got
    // the lock; an empty optional means another process has it.
    if (lock && *lock)
        return SessionClaim(std::move(*folder), std::move(**lock));
    if (lock)
        fmt::print(stderr, "morv: session: another Morv process holds the Hot Exit session; Hot Exit is off for this run\n");
    else
        fmt::print(stderr, "morv: session: could not lock {}: {}; Hot Exit is off for this run\n", lock_path->native(),
                   lock.error().text);
    return std::nullopt;
}

void make_session_support_folder() {
    if (std::optional<std::filesystem::path> lock_path = support_file_path(SESSION_LOCK_NAME))
        (void)fs::create_dir_durably(lock_path->parent_path());
}

}  // namespace morv
