// Reading the session folder back: the manifest, then every draft it names, moving unreadable
// buffer files into "corrupt".
#include "app/session/restore.hpp"

#include "app/session/numbers.hpp"
#include "base/utf8.hpp"
#include "core/markdown/read.hpp"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;

// A folder whose every candidate name is taken (a broken or hostile file system) must end.
constexpr std::uint64_t MAX_NAME_CANDIDATES = 100000;

// Moves an unreadable buffer file into "corrupt" under its own name or the first free
// "{i}-{name}", and flushes both folders. The new path.
Result<stdfs::path> move_into_corrupt(const stdfs::path& folder, const stdfs::path& buffer) {
    stdfs::path corrupt = folder / SESSION_CORRUPT_NAME;
    if (auto made = fs::create_dir_durably(corrupt); !made)
        return std::unexpected(made.error());
    std::string name = buffer.filename().native();
    for (std::uint64_t i = 0; i < MAX_NAME_CANDIDATES; ++i) {
        std::string candidate;
        if (i > 0) {
            session_numbers::append_integer(candidate, i);
            candidate += '-';
        }
        candidate += name;
        stdfs::path target = corrupt / candidate;
        auto taken = fs::entry_exists(target);
        if (!taken)
            return std::unexpected(taken.error());
        if (*taken)
            continue;
        auto moved = fs::rename_unless_taken(buffer, target);
        if (!moved)
            return std::unexpected(moved.error());
        if (!*moved)
            continue;  // taken since the check
        if (auto flushed = fs::sync_dir(corrupt); !flushed)
            return std::unexpected(flushed.error());
        if (auto flushed = fs::sync_dir(buffer.parent_path()); !flushed)
            return std::unexpected(flushed.error());
        return target;
    }
    return fail(std::system_category().message(EEXIST));
}

// A session file's text, never more than `cap` bytes read; none when it does not exist.
Result<std::optional<std::string>> read_session_file(const stdfs::path& file, std::size_t cap) {
    auto read = fs::read_file_capped(file, cap);
    if (!read)
        return std::unexpected(read.error());
    if (*read && !utf8::is_valid(**read))
        return fail("file is not valid UTF-8");
    return read;
}

// The window with only the tabs whose drafts could be read.
struct WindowDrafts {
    std::vector<RestoredTab> tabs;
    std::optional<std::size_t> active;  // the old active tab's new index
};

}  // namespace

Result<RestoredSession> restore_session(const stdfs::path& folder) {
    RestoredSession restored;
    auto text = read_session_file(folder / SESSION_MANIFEST_NAME, SESSION_MANIFEST_MAX_BYTES);
    if (!text)
        return std::unexpected(text.error());
    if (!*text)
        return restored;  // no session
    auto manifest = parse_session_manifest(**text);
    if (!manifest)
        return std::unexpected(manifest.error());

    stdfs::path buffers = folder / SESSION_BUFFERS_NAME;
    for (SessionWindow& window : manifest->windows) {
        WindowDrafts kept;
        for (std::size_t t = 0; t < window.tabs.size(); ++t) {
            SessionTab& tab = window.tabs[t];
            std::optional<std::string> draft;
            if (tab.buffer) {
                stdfs::path file = buffers / buffer_file_name(tab.id, tab.buffer->number);
                auto read = read_session_file(file, SESSION_BUFFER_MAX_BYTES);
                if (!read || !*read) {
                    std::string reason =
                        read ? std::system_category().message(ENOENT) : read.error().text;
                    fmt::print(stderr, "morv: session: could not read {}: {}\n", file.native(), reason);
                    if (!read) {
                        auto moved = move_into_corrupt(folder, file);
                        if (!moved)
                            return std::unexpected(moved.error());
                        restored.rescued.push_back({tab.id, std::move(*moved)});
                    }
                    continue;  // the tab is dropped
                }
                draft = std::move(**read);
                restored.read_buffers[tab.id] = *tab.buffer;
            }
            if (t == window.active_tab)
                kept.active = kept.tabs.size();
            kept.tabs.push_back({std::move(tab), std::move(draft)});
        }
        if (kept.tabs.empty())
            continue;
        RestoredWindow out;
        out.id = window.id;
        out.frame = window.frame;
        out.active = window.active;
        out.active_tab = std::min(kept.active.value_or(0), kept.tabs.size() - 1);
        out.format = manifest->format;
        out.tabs = std::move(kept.tabs);
        restored.windows.push_back(std::move(out));
    }
    return restored;
}

Document draft_document(DocumentKind kind, std::string_view draft) {
    return kind == DocumentKind::PlainText ? parse_plain_text(draft) : parse_markdown(draft);
}

}  // namespace morv
