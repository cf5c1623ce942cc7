// Hot Exit session files: the session folder and the names in it, and the manifest
// "session.conf" with its windows, tabs, carets and references to the buffer files that hold
// unsaved text. The manifest is written in version 3 and read in versions 1 to 3; it is the
// program's own format, lines of TAB-separated fields in which nothing needs escaping, because
// paths are written as hexadecimal bytes and every other field is a number or a fixed token.
#pragma once

#include "base/error.hpp"
#include "core/model/sub_target.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

// ---- The session folder ----

inline constexpr std::string_view SESSION_MANIFEST_NAME = "session.conf";
inline constexpr std::string_view SESSION_BUFFERS_NAME = "buffers";
inline constexpr std::string_view SESSION_CORRUPT_NAME = "corrupt";
inline constexpr std::string_view SESSION_STAGED_IMAGES_NAME = "staged-images";
// Beside the session folder in the application-support folder; see claim_session.
inline constexpr std::string_view SESSION_LOCK_NAME = "session.lock";

// What a restore reads at most. A manifest is a few hundred bytes a tab (a path at most twice
// its length in hex), so a larger one is not ours and the session is moved aside; a buffer holds
// one document's text, and one larger than any document the editor can work with is moved into
// "corrupt" like any other unreadable draft. Neither is ever read past its cap.
inline constexpr std::size_t SESSION_MANIFEST_MAX_BYTES = std::size_t{16} << 20;
inline constexpr std::size_t SESSION_BUFFER_MAX_BYTES = std::size_t{256} << 20;

// The folder "session" beside the preferences file; none without HOME. Creates nothing.
std::optional<std::filesystem::path> session_dir();

// "{tab id}-{number}.buf", the buffer file of one draft in "buffers".
std::string buffer_file_name(std::uint64_t tab_id, std::uint64_t number);

// ---- What the manifest holds ----

// The id no window or tab may have.
inline constexpr std::uint64_t NO_SESSION_ID = UINT64_MAX;

enum class DocumentKind : std::uint8_t { Markdown, PlainText };

// A window's outer position and inner size in logical points, as version 3 means them (the
// older versions' frames are converted by whoever creates the windows).
struct SessionFrame {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const SessionFrame&, const SessionFrame&) = default;
};

// The state of a document's file when it was last read or saved.
struct DiskFingerprint {
    __int128 modified_ns = 0;  // since 1970-01-01 UTC, negative before
    std::uint64_t size = 0;
    std::array<std::uint8_t, 32> sha256{};

    friend bool operator==(const DiskFingerprint&, const DiskFingerprint&) = default;
};

// The buffer file of a tab: the tab's edit revision when it was written, and its number among
// the tab's successive buffer files.
struct BufferRef {
    std::uint64_t revision = 0;
    std::uint64_t number = 0;

    friend bool operator==(const BufferRef&, const BufferRef&) = default;
};

struct SessionTab {
    std::uint64_t id = 0;
    DocumentKind kind = DocumentKind::Markdown;
    bool dirty = false;
    std::optional<std::filesystem::path> path;  // none: untitled
    std::optional<DiskFingerprint> fingerprint;
    // The caret: the index of its block in the document (0 when it was not found), its field and
    // its byte offset in that field.
    std::uint64_t caret_block = 0;
    SubTarget caret_field;
    std::uint64_t caret_offset = 0;
    double scroll = 0;
    std::optional<BufferRef> buffer;
};

struct SessionWindow {
    std::uint64_t id = 0;
    std::vector<SessionTab> tabs;
    std::uint64_t active_tab = 0;
    std::optional<SessionFrame> frame;  // none: never known
    bool active = false;                // the frontmost window
};

// The version a manifest was read from, numbered as the shell's frame conversion knows them.
enum class SessionFormat : std::uint8_t { Version1 = 0, Version2 = 1, Version3 = 2 };

struct SessionManifest {
    SessionFormat format = SessionFormat::Version3;
    std::vector<SessionWindow> windows;
};

// ---- Writing and reading ----

// Whether windows obey every rule of a manifest: each window has a tab and its active tab
// below its tab count; window ids unique among windows and tab ids among all tabs, none of them
// NO_SESSION_ID; finite scrolls; a dirty tab has a buffer and a clean tab with a path has none.
bool session_windows_valid(std::span<const SessionWindow> windows);

// The version-3 manifest of the windows, or "invalid session windows" when they break a rule.
// No windows give the header line alone.
Result<std::string> format_session_manifest(std::span<const SessionWindow> windows);

// The windows of a manifest of any version; any fault at all gives "invalid session manifest".
// Version 1 and 2 files hold one tab per window, whose id is also the window's.
Result<SessionManifest> parse_session_manifest(std::string_view text);

// ---- Single fields, as the manifest spells them ----
//
// Each parser takes one field's text; "-" is none where a field may be absent. Numbers are
// decimal with an optional leading "+" (and "-" where signed) and any leading zeros.

// "x:y:width:height", x and y signed 32-bit, width and height unsigned 32-bit.
Result<std::optional<SessionFrame>> parse_session_frame(std::string_view field);
// "modified:size:digest", a signed 128-bit number, an unsigned 64-bit one and exactly 64
// lowercase hex digits.
Result<std::optional<DiskFingerprint>> parse_disk_fingerprint(std::string_view field);
// The path's bytes as pairs of lowercase hex digits, high digit first.
Result<std::optional<std::filesystem::path>> parse_optional_hex_path(std::string_view field);
// "b", "l:i", "q:i", "t:row:col", "f:i" or "n:note:field".
Result<SubTarget> parse_caret_target(std::string_view field);
// A double with or without an exponent, which must be finite.
Result<double> parse_session_scroll(std::string_view field);

// The writer's spellings of the same fields. The scroll is the shortest decimal that reads back
// to the same value, never with an exponent.
std::string format_session_frame(const std::optional<SessionFrame>& frame);
std::string format_disk_fingerprint(const std::optional<DiskFingerprint>& fingerprint);
std::string format_hex_path(const std::optional<std::filesystem::path>& path);
std::string format_caret_target(const SubTarget& target);
std::string format_session_scroll(double scroll);

}  // namespace morv
