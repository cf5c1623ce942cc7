// Moving an unreadable session aside, never deleting it, and the restore that falls back on it.
#include "app/session/restore.hpp"

#include "app/preferences/paths.hpp"
#include "app/session/numbers.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;

// Moves an unreadable session folder out of the way under a time-stamped name beside it, and
// settles the outcome of a start-up restore. restore_or_quarantine_session tries restore_session
// first and turns to quarantine_session_folder only on its error. The result then carries a
// restored session, a quarantine path, or hot_exit_off when the rename failed too. The limit ends
// the search for a free name with EEXIST.
constexpr std::uint64_t MAX_QUARANTINE_CANDIDATES = 100000;

// A clock set before 1970 gives a negative count, which the cast would turn into a huge number, so
// it becomes 0.
std::uint64_t seconds_since_1970() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

}  // namespace

Result<stdfs::path> quarantine_session_folder(const stdfs::path& folder, std::uint64_t secs) {
    std::optional<std::string_view> name = normal_file_name(folder.native());
    if (!name)
        return fail("session directory has no name");
    std::optional<std::string_view> parent_name = parent_text(folder.native());
    // An absent or empty parent text stands for the current folder; without the "." sync_dir would
    // be given an empty path.
    stdfs::path parent = parent_name && !parent_name->empty() ? stdfs::path(*parent_name) : stdfs::path(".");
    std::string base(*name);
    base += ".corrupt-";
    session_numbers::append_integer(base, secs);
    for (std::uint64_t i = 0; i < MAX_QUARANTINE_CANDIDATES; ++i) {
        std::string candidate = base;
        if (i > 0) {
            candidate += '-';
            session_numbers::append_integer(candidate, i);
        }
        stdfs::path target = parent / candidate;
        auto taken = fs::entry_exists(target);
        if (!taken)
            return std::unexpected(taken.error());
        if (*taken)
            continue;
        // The check above may be out of date by now, so this call decides: false means the name
        // was taken in between, and the next candidate is tried.
        auto moved = fs::rename_unless_taken(folder, target);
        if (!moved)
            return std::unexpected(moved.error());
        if (!*moved)
            continue;
        (void)fs::sync_dir(parent);  // the move is done; a flush refused here changes nothing
        return target;
    }
    return fail(std::system_category().message(EEXIST));
}

SessionRestore restore_or_quarantine_session(const stdfs::path& folder) {
    return restore_or_quarantine_session(folder, seconds_since_1970());
}

SessionRestore restore_or_quarantine_session(const stdfs::path& folder, std::uint64_t now_secs) {
    SessionRestore out;
    auto restored = restore_session(folder);
    if (restored) {
        out.session = std::move(*restored);
        return out;
    }
    // Drafts that restore_session had already moved into "corrupt" lie inside the folder, so the
    // rename below carries them along.
    fmt::print(stderr, "morv: could not restore Hot Exit session: {}\n", restored.error().text);
    auto moved = quarantine_session_folder(folder, now_secs);
    if (moved) {
        fmt::print(stderr, "morv: quarantined unreadable Hot Exit session to {}\n", moved->native());
        out.quarantined = std::move(*moved);
        return out;
    }
    fmt::print(stderr,
               "morv: could not quarantine Hot Exit session: {}; leaving it untouched and disabling Hot Exit for "
               "this session\n",
               moved.error().text);
    out.hot_exit_off = true;
    return out;
}

}  // namespace morv
