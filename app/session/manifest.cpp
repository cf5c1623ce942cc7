// The manifest "session.conf": its rules, the version-3 writer, and the reader of versions 1
// to 3.
#include "app/session/numbers.hpp"
#include "app/session/session.hpp"

#include "app/preferences/support_folder.hpp"

#include <cmath>
#include <unordered_set>

namespace morv {
namespace {

using namespace session_numbers;

// Turns session windows into lines of TAB-separated fields and reads such lines back.
// session_windows_valid holds the rules for both directions: the writer applies it before it
// produces text, the reader after it has parsed. parse_session_manifest checks the header, chooses
// a parser by the version digit and gives it a Lines cursor, and whatever the cursor still holds
// afterwards makes the manifest invalid. The helpers report a bad field or line as an empty
// optional, which ends as one general error, so a manifest is read whole or not at all.
constexpr std::string_view MAGIC = "morv-session";

// The tokens must match those in parse_kind, or a manifest written here could not be read back.
std::string_view kind_token(DocumentKind kind) { return kind == DocumentKind::PlainText ? "txt" : "md"; }

}  // namespace

std::optional<std::filesystem::path> session_dir() { return support_file_path("session"); }

// Tab 2 with number 0 gives "2-0.buf". Both parts are unsigned, so the "-" can only be the
// separator.
std::string buffer_file_name(std::uint64_t tab_id, std::uint64_t number) {
    std::string name;
    append_integer(name, tab_id);
    name += '-';
    append_integer(name, number);
    name += ".buf";
    return name;
}

bool session_windows_valid(std::span<const SessionWindow> windows) {
    // Window ids and tab ids are kept apart, so a window may share its number with a tab. Tab ids
    // must differ across all windows, not just within one, because buffer files are named after
    // the tab alone.
    std::unordered_set<std::uint64_t> window_ids, tab_ids;
    for (const SessionWindow& window : windows) {
        if (window.id == NO_SESSION_ID || !window_ids.insert(window.id).second)
            return false;
        // The active tab is an index from 0: with two tabs, 0 and 1 pass and 2 does not.
        if (window.tabs.empty() || window.active_tab >= window.tabs.size())
            return false;
        for (const SessionTab& tab : window.tabs) {
            if (tab.id == NO_SESSION_ID || !tab_ids.insert(tab.id).second)
                return false;
            if (!std::isfinite(tab.scroll))
                return false;
            if (tab.dirty && !tab.buffer)
                return false;
            // A clean tab with a path has its text in that file, so a draft beside it would be a
            // contradiction. A clean tab without a path may have a buffer or none.
            if (!tab.dirty && tab.path && tab.buffer)
                return false;
        }
    }
    return true;
}

Result<std::string> format_session_manifest(std::span<const SessionWindow> windows) {
    if (!session_windows_valid(windows))
        return fail("invalid session windows");
    std::string out(MAGIC);
    out += "\t3\t";
    // Each count goes ahead of the lines it counts, which lets the reader know how many to expect.
    append_integer(out, windows.size());
    out += '\n';
    for (const SessionWindow& window : windows) {
        out += "W\t";
        append_integer(out, window.id);
        out += '\t';
        out += format_session_frame(window.frame);
        out += window.active ? "\t1\t" : "\t0\t";
        append_integer(out, window.active_tab);
        out += '\t';
        append_integer(out, window.tabs.size());
        out += '\n';
        for (const SessionTab& tab : window.tabs) {
            out += "T\t";
            append_integer(out, tab.id);
            out += '\t';
            out += kind_token(tab.kind);
            out += tab.dirty ? "\t1\t" : "\t0\t";
            out += format_hex_path(tab.path);
            out += '\t';
            out += format_disk_fingerprint(tab.fingerprint);
            out += '\t';
            append_integer(out, tab.caret_block);
            out += '\t';
            out += format_caret_target(tab.caret_field);
            out += '\t';
            append_integer(out, tab.caret_offset);
            out += '\t';
            out += format_session_scroll(tab.scroll);
            out += '\t';
            // Revision 2 with number 1 is written "2:1".
            if (tab.buffer) {
                append_integer(out, tab.buffer->revision);
                out += ':';
                append_integer(out, tab.buffer->number);
            } else {
                out += '-';
            }
            out += '\n';
        }
    }
    return out;
}

namespace {

// The lines of a manifest, one at a time, each without its line feed and a carriage return
// right before it.
class Lines {
public:
    // Keeps only a view, as do the lines it returns, so the text must outlive them all. The text
    // must be empty or end with a line feed.
    explicit Lines(std::string_view text) : rest_(text) {}
    std::optional<std::string_view> next() {
        if (rest_.empty())
            return std::nullopt;
        std::size_t end = rest_.find('\n');  // the text ends with one, so there is one
        std::string_view line = rest_.substr(0, end);
        // Were there no line feed, end would be npos, end + 1 would wrap to 0 and the rest would
        // never get shorter.
        rest_.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    bool done() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Exactly `count` TAB-separated fields, or none.
std::optional<std::vector<std::string_view>> fields_of(std::string_view line, std::size_t count) {
    std::vector<std::string_view> fields;
    for (;;) {
        // Tested before a field is added, so a line with too many fields stops early: with a count
        // of 2, "a\tb\tc" is refused once "a" and "b" are in. Empty fields count like any other.
        if (fields.size() == count)
            return std::nullopt;
        std::size_t at = line.find('\t');
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos)
            break;
        line.remove_prefix(at + 1);
    }
    if (fields.size() != count)
        return std::nullopt;
    return fields;
}

// Only the single digit passes; "01" is refused here, although the integer fields accept leading
// zeros.
std::optional<bool> parse_flag(std::string_view field) {
    if (field == "0")
        return false;
    if (field == "1")
        return true;
    return std::nullopt;
}

std::optional<DocumentKind> parse_kind(std::string_view field) {
    if (field == "md")
        return DocumentKind::Markdown;
    if (field == "txt")
        return DocumentKind::PlainText;
    return std::nullopt;
}

// "-", or two unsigned numbers joined by ":".
std::optional<std::optional<BufferRef>> parse_buffer(std::string_view field) {
    // The outer optional tells whether the field could be read, the inner one whether there is a
    // buffer. So "-" is a success that holds nothing.
    if (field == "-")
        return std::optional<BufferRef>();
    std::size_t colon = field.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto revision = parse_integer<std::uint64_t>(field.substr(0, colon));
    // The split is at the first colon, so "1:2:3" leaves "2:3", which is no number, and the field
    // is refused.
    auto number = parse_integer<std::uint64_t>(field.substr(colon + 1));
    if (!revision || !number)
        return std::nullopt;
    return std::optional<BufferRef>(BufferRef{*revision, *number});
}

// The tab fields shared by all versions, in the order of a version-3 tab line after its tag
// and id: kind, dirty, path, fingerprint, caret block, caret field, caret offset, scroll; the
// buffer comes separately because the older versions put it last.
std::optional<SessionTab> parse_tab(std::uint64_t id, std::span<const std::string_view> f, std::string_view buffer) {
    // Reads f[0] to f[7], so the caller must pass at least eight fields.
    SessionTab tab;
    tab.id = id;
    auto kind = parse_kind(f[0]);
    auto dirty = parse_flag(f[1]);
    auto path = parse_optional_hex_path(f[2]);
    auto fingerprint = parse_disk_fingerprint(f[3]);
    auto caret_block = parse_integer<std::uint64_t>(f[4]);
    auto caret_field = parse_caret_target(f[5]);
    auto caret_offset = parse_integer<std::uint64_t>(f[6]);
    auto scroll = parse_session_scroll(f[7]);
    auto buffer_ref = parse_buffer(buffer);
    if (!kind || !dirty || !path || !fingerprint || !caret_block || !caret_field || !caret_offset || !scroll ||
        !buffer_ref)
        return std::nullopt;
    tab.kind = *kind;
    tab.dirty = *dirty;
    tab.path = std::move(*path);
    tab.fingerprint = *fingerprint;
    tab.caret_block = *caret_block;
    tab.caret_field = *caret_field;
    tab.caret_offset = *caret_offset;
    tab.scroll = *scroll;
    tab.buffer = *buffer_ref;
    return tab;
}

std::optional<std::vector<SessionWindow>> parse_version3(Lines& lines, std::uint64_t count) {
    std::vector<SessionWindow> windows;
    // The count comes from the text, so nothing is reserved for it: a count far too high simply
    // ends at the first missing line.
    for (std::uint64_t w = 0; w < count; ++w) {
        auto line = lines.next();
        if (!line)
            return std::nullopt;
        auto f = fields_of(*line, 6);
        if (!f || (*f)[0] != "W")
            return std::nullopt;
        auto id = parse_integer<std::uint64_t>((*f)[1]);
        auto frame = parse_session_frame((*f)[2]);
        auto active = parse_flag((*f)[3]);
        auto active_tab = parse_integer<std::uint64_t>((*f)[4]);
        auto tab_count = parse_integer<std::uint64_t>((*f)[5]);
        // The last comparison also refuses a window without tabs, since 0 <= 0 holds.
        if (!id || !frame || !active || !active_tab || !tab_count || *tab_count <= *active_tab)
            return std::nullopt;
        SessionWindow window{*id, {}, *active_tab, *frame, *active};
        for (std::uint64_t t = 0; t < *tab_count; ++t) {
            auto tab_line = lines.next();
            if (!tab_line)
                return std::nullopt;
            auto tf = fields_of(*tab_line, 11);
            if (!tf || (*tf)[0] != "T")
                return std::nullopt;
            auto tab_id = parse_integer<std::uint64_t>((*tf)[1]);
            if (!tab_id)
                return std::nullopt;
            // Fields 2 to 9 are the eight shared ones and field 10 is the buffer; 0 and 1 were the
            // tag and the id.
            auto tab = parse_tab(*tab_id, std::span(*tf).subspan(2, 8), (*tf)[10]);
            if (!tab)
                return std::nullopt;
            window.tabs.push_back(std::move(*tab));
        }
        windows.push_back(std::move(window));
    }
    return windows;
}

std::optional<std::vector<SessionWindow>> parse_version1_or_2(Lines& lines, std::uint64_t count) {
    std::vector<SessionWindow> windows;
    // Takes every remaining line and compares their number with the header's count only at the
    // end.
    while (auto line = lines.next()) {
        auto f = fields_of(*line, 12);
        if (!f)
            return std::nullopt;
        auto id = parse_integer<std::uint64_t>((*f)[0]);
        auto frame = parse_session_frame((*f)[9]);
        auto active = parse_flag((*f)[10]);
        if (!id || !frame || !active)
            return std::nullopt;
        // In these versions the id comes first, the shared fields are 1 to 8, then follow the
        // frame, the active flag and the buffer.
        auto tab = parse_tab(*id, std::span(*f).subspan(1, 8), (*f)[11]);
        if (!tab)
            return std::nullopt;
        // Each line is a window with a single tab, and its one id serves for both.
        SessionWindow window{*id, {}, 0, *frame, *active};
        window.tabs.push_back(std::move(*tab));
        windows.push_back(std::move(window));
    }
    if (windows.size() != count)
        return std::nullopt;
    return windows;
}

}  // namespace

Result<SessionManifest> parse_session_manifest(std::string_view text) {
    auto invalid = [] { return fail("invalid session manifest"); };
    // Lines relies on this line feed, and the check for empty text is what allows the first next()
    // below to be dereferenced.
    if (text.empty() || text.back() != '\n')
        return invalid();
    Lines lines(text);
    std::string_view header = *lines.next();
    // The last TAB splits off the count: "morv-session\t3\t0" gives the version part
    // "morv-session\t3" and the count 0.
    std::size_t tab = header.rfind('\t');
    if (tab == std::string_view::npos)
        return invalid();
    auto count = parse_integer<std::uint64_t>(header.substr(tab + 1));
    std::string_view version = header.substr(0, tab);
    // The version part must be the magic word, a TAB and exactly one more character, so
    // "morv-session\t13" is refused and back() below is the whole version.
    if (!count || !version.starts_with(MAGIC) || version.size() != MAGIC.size() + 2 || version[MAGIC.size()] != '\t')
        return invalid();
    SessionManifest manifest;
    std::optional<std::vector<SessionWindow>> windows;
    switch (version.back()) {
    case '3':
        manifest.format = SessionFormat::Version3;
        windows = parse_version3(lines, *count);
        break;
    case '2':
    case '1':
        manifest.format = version.back() == '1' ? SessionFormat::Version1 : SessionFormat::Version2;
        windows = parse_version1_or_2(lines, *count);
        break;
    default:
        return invalid();
    }
    // Nothing may follow the last expected line, not even an empty one.
    if (!windows || !lines.done() || !session_windows_valid(*windows))
        return invalid();
    manifest.windows = std::move(*windows);
    return manifest;
}

}  // namespace morv
