// The saver thread's save of one snapshot: buffers first, then the manifest, then the removals,
// each batch flushed before the next depends on it.
#include "app/session/saver.hpp"

#include "base/utf8.hpp"
#include "platform/fs/fs.hpp"

#include <cerrno>
#include <set>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view STAGE_PREFIX = ".stage-";
constexpr std::string_view STAGE_SUFFIX = ".tmp";
constexpr std::string_view BUFFER_SUFFIX = ".buf";

std::unexpected<SessionError> file_error(const stdfs::path& path, const Error& error) {
    return std::unexpected(SessionError{fmt::format("{}: {}", path.native(), error.text), SessionErrorKind::Other});
}

std::unexpected<SessionError> invalid_windows() {
    return std::unexpected(SessionError{"invalid session windows", SessionErrorKind::InvalidInput});
}

bool is_stage_name(std::string_view name) {
    return name.size() >= STAGE_PREFIX.size() && name.starts_with(STAGE_PREFIX) && name.ends_with(STAGE_SUFFIX);
}

// Every reused buffer must be a regular file (links followed) before anything is written, so
// that a manifest never names a file that is not there.
SessionResult<void> check_reused_buffers(const SessionSnapshot& snapshot, const stdfs::path& buffers) {
    for (const SessionWindow& window : snapshot.windows)
        for (const SessionTab& tab : window.tabs) {
            if (!tab.buffer || snapshot.texts.contains(tab.id))
                continue;
            stdfs::path file = buffers / buffer_file_name(tab.id, tab.buffer->number);
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return std::unexpected(SessionError{fmt::format("staged buffer {} is missing", file.native()),
                                                    SessionErrorKind::NotFound});
        }
    return {};
}

SessionResult<void> write_buffers(const SessionSnapshot& snapshot, const stdfs::path& buffers) {
    if (snapshot.windows.empty() || snapshot.texts.empty())
        return {};
    bool written = false;
    for (const SessionWindow& window : snapshot.windows)
        for (const SessionTab& tab : window.tabs) {
            auto text = snapshot.texts.find(tab.id);
            if (text == snapshot.texts.end())
                continue;
            if (!written) {
                if (auto made = fs::create_dir_durably(buffers); !made)
                    return file_error(buffers, made.error());
            }
            stdfs::path file = buffers / buffer_file_name(tab.id, tab.buffer->number);
            if (auto done = fs::write_file_durably(file, text->second); !done)
                return file_error(file, done.error());
            written = true;
        }
    if (written) {
        if (auto flushed = fs::sync_dir(buffers); !flushed)
            return file_error(buffers, flushed.error());
    }
    return {};
}

// Removes the leftovers of a folder: ".stage-" temporaries always, and with `named` also every
// ".buf" file not in it. Names that are not UTF-8 and every error are left alone.
void clean_folder(const stdfs::path& dir, const std::set<std::string, std::less<>>* named) {
    auto folder = fs::open_folder(dir);
    if (!folder)
        return;
    auto names = fs::folder_entry_names(*folder);
    if (!names)
        return;
    for (const std::string& name : *names) {
        if (!utf8::is_valid(name))
            continue;
        bool remove = is_stage_name(name);
        if (!remove && named)
            remove = name.size() >= BUFFER_SUFFIX.size() && name.ends_with(BUFFER_SUFFIX) && !named->contains(name);
        if (remove)
            (void)::unlinkat(folder->fd(), name.c_str(), 0);  // a folder under the name stays
    }
}

}  // namespace

SessionResult<void> write_session_snapshot(const SessionSnapshot& snapshot, const StagedImagesRemoval& remove_staged) {
    const stdfs::path buffers = snapshot.folder / SESSION_BUFFERS_NAME;
    // The manifest is rendered before anything is written, so that a snapshot breaking a rule
    // touches nothing; every new text must belong to a tab that has a buffer.
    auto manifest = format_session_manifest(snapshot.windows);
    if (!manifest)
        return invalid_windows();
    std::set<std::string, std::less<>> named;
    std::size_t texts_placed = 0;
    for (const SessionWindow& window : snapshot.windows)
        for (const SessionTab& tab : window.tabs) {
            if (snapshot.texts.contains(tab.id)) {
                if (!tab.buffer)
                    return invalid_windows();
                ++texts_placed;
            }
            if (tab.buffer)
                named.insert(buffer_file_name(tab.id, tab.buffer->number));
        }
    if (!snapshot.windows.empty() && texts_placed != snapshot.texts.size())
        return invalid_windows();

    if (auto checked = check_reused_buffers(snapshot, buffers); !checked)
        return checked;
    if (auto made = fs::create_dir_durably(snapshot.folder); !made)
        return file_error(snapshot.folder, made.error());
    if (auto written = write_buffers(snapshot, buffers); !written)
        return written;
    stdfs::path manifest_path = snapshot.folder / SESSION_MANIFEST_NAME;
    if (auto done = fs::write_file_durably(manifest_path, *manifest); !done)
        return file_error(manifest_path, done.error());
    if (auto flushed = fs::sync_dir(snapshot.folder); !flushed)
        return file_error(snapshot.folder, flushed.error());

    // The new session is on the disk: what it no longer names can go.
    clean_folder(buffers, &named);
    clean_folder(snapshot.folder, nullptr);
    if (remove_staged) {
        for (std::uint64_t id : snapshot.stale_stage_ids)
            remove_staged(snapshot.folder / SESSION_STAGED_IMAGES_NAME / std::to_string(id));
    }
    return {};
}

}  // namespace morv
