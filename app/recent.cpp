/*
 * Keeps the list of opened documents in memory, mirrors it to a text file and derives menu labels
 * from it. Loading finds the file's path, reads its bytes up to a cap and parses them line by
 * line; an update or a removal changes the entries first and then rewrites the whole file. A
 * failed read is remembered in the list object and turns later writes into a single message. Paths
 * from the file and paths just opened pass the same entry check, and both are compared with
 * paths_equal. Labels depend on the entries alone.
 */
#include "app/recent.hpp"
#include "base/hex.hpp"

#include "app/preferences/paths.hpp"
#include "app/preferences/preferences.hpp"
#include "app/preferences/support_folder.hpp"

#include "base/utf8.hpp"
#include "platform/fs/fs.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;

// Starts with '#', so the parser skips it when the file is read back.
constexpr std::string_view HEADER = "# Morv recent documents (newest first; native path units in hex)\n";

// The bytes of a line of hex digit pairs; none when the line is anything else.
std::optional<std::string> decode_hex(std::string_view line) {
    if (line.empty())
        return std::nullopt;
    return decode_hex_pairs(line);
}

// The rule for both ways into the list, parsing and updating. The name check turns away "/" and
// "/docs/..", which name no document.
bool is_entry_path(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos &&
           normal_file_name(path).has_value();
}

// Equality goes by components, so "/d/a.md" and "/d//./a.md" count as one entry.
bool contains(std::span<const stdfs::path> entries, const stdfs::path& path) {
    return std::any_of(entries.begin(), entries.end(), [&](const stdfs::path& e) { return paths_equal(e, path); });
}

// The path's bytes as UTF-8 with bad sequences and control characters shown as U+FFFD.
std::string display_text(std::string_view bytes) {
    // Repair runs first so that decode steps through well-formed text; a control character then
    // becomes one U+FFFD, and a line feed in a name cannot split a label.
    std::string text = utf8::repair(bytes);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        utf8::Decoded d = utf8::decode(text, at);
        bool control = d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F);
        utf8::append(out, control ? utf8::REPLACEMENT : d.cp);
        at += d.size;
    }
    return out;
}

// The last component when it is a name, else the whole path.
std::string base_label(std::string_view path) {
    // The fallback serves documents in the root: the folder of "/n.md" is "/", which has no name
    // and is shown whole.
    std::optional<std::string_view> name = normal_file_name(path);
    return display_text(name ? *name : path);
}

std::string folder_name_label(std::string_view path) {
    std::string_view folder = parent_text(path).value_or(std::string_view());
    return base_label(folder);
}

std::string folder_path_label(std::string_view path) {
    return display_text(parent_text(path).value_or(std::string_view()));
}

}  // namespace

// Skipped lines do not count towards the ten; reading stops once ten entries are kept.
std::vector<stdfs::path> parse_recent_documents(std::string_view bytes) {
    std::vector<stdfs::path> entries;
    while (!bytes.empty() && entries.size() < MAX_RECENT_DOCUMENTS) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Without a final line feed the rest is consumed whole; end + 1 would wrap round to 0 and
        // the loop would not advance.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // Done before the empty test, so a line of CR LF alone counts as empty.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::optional<std::string> path = decode_hex(line);
        if (!path || !is_entry_path(*path))
            continue;
        stdfs::path entry(std::move(*path));
        if (!contains(entries, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::string serialize_recent_documents(std::span<const stdfs::path> entries) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(HEADER);
    for (const stdfs::path& entry : entries) {
        for (char c : entry.native()) {
            // A plain char may be negative, and a negative shift result would index outside
            // DIGITS. A line feed in a path becomes "0a", so a real one can end the entry.
            auto byte = static_cast<unsigned char>(c);
            out += DIGITS[byte >> 4];
            out += DIGITS[byte & 15];
        }
        out += '\n';
    }
    return out;
}

RecentDocuments load_recent_documents() {
    RecentDocuments recent(support_file_path("recent.conf"));
    if (!recent.file_)
        return recent;
    // Three outcomes: an error is kept as the reason not to overwrite the file, bytes are parsed,
    // and neither leaves an empty list that a later save may write.
    auto bytes = fs::read_file_capped(*recent.file_, MAX_RECENT_FILE_BYTES);
    if (!bytes)
        recent.unreadable_ = bytes.error().text;
    else if (*bytes)
        recent.entries_ = parse_recent_documents(**bytes);
    return recent;
}

void write_recent_documents(RecentDocuments& recent) {
    if (!recent.file_)
        return;
    // The flag lives in the list object, so its later changes stay in memory without repeating the
    // message.
    if (recent.unreadable_) {
        if (!recent.unreadable_reported_)
            fmt::print(stderr, "morv: recent: could not save {}: the file could not be read ({}), so it is kept as it is\n",
                       recent.file_->native(), *recent.unreadable_);
        recent.unreadable_reported_ = true;
        return;
    }
    save_support_file(*recent.file_, serialize_recent_documents(recent.entries_), "recent");
}

bool update_recent_documents(RecentDocuments& recent, const stdfs::path& path) {
    // A NUL byte would cut the path short on its way to the system.
    if (path.native().find('\0') != std::string::npos)
        return false;
    std::error_code ec;
    // Resolving first makes a symbolic link and its target one entry, and fails for a path that
    // does not exist.
    stdfs::path resolved = stdfs::canonical(path, ec);
    if (ec || !stdfs::is_regular_file(resolved, ec) || !is_entry_path(resolved.native()))
        return false;
    auto& entries = recent.entries_;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const stdfs::path& e) { return paths_equal(e, resolved); });
    if (found != entries.end() && found == entries.begin())
        return false;
    if (found != entries.end()) {
        // Rotating just the range up to the found entry keeps the others in order: {c, b, a} with
        // a reopened becomes {a, c, b}.
        std::rotate(entries.begin(), found, found + 1);
    } else {
        if (entries.size() >= MAX_RECENT_DOCUMENTS)
            entries.pop_back();
        entries.insert(entries.begin(), std::move(resolved));
    }
    write_recent_documents(recent);
    return true;
}

bool remove_recent_document(RecentDocuments& recent, const stdfs::path& path) {
    auto& entries = recent.entries_;
    // Compared without touching the disk, so an entry whose document is gone can still be removed.
    auto found = std::find_if(entries.begin(), entries.end(), [&](const stdfs::path& e) { return paths_equal(e, path); });
    if (found == entries.end())
        return false;
    entries.erase(found);
    write_recent_documents(recent);
    return true;
}

std::vector<std::string> recent_menu_labels(const RecentDocuments& recent) {
    return recent_menu_labels(recent.entries());
}

std::vector<std::string> recent_menu_labels(std::span<const stdfs::path> entries) {
    std::vector<std::string> base;
    for (const stdfs::path& e : entries)
        base.push_back(base_label(e.native()));
    std::vector<std::string> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The count includes the entry itself, so more than one means another entry has the same
        // name.
        bool shared = std::count(base.begin(), base.end(), base[i]) > 1;
        candidates.push_back(shared ? fmt::format("{} \u2014 {}", base[i], folder_name_label(entries[i].native()))
                                    : base[i]);
    }
    std::vector<std::string> labels;
    auto taken = [&](const std::string& label) { return std::find(labels.begin(), labels.end(), label) != labels.end(); };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string label = candidates[i];
        bool clash = taken(label);
        // Later candidates count too, so entries that share a folder name as well move to the
        // whole folder together, the first included.
        for (std::size_t j = 0; j < candidates.size() && !clash; ++j)
            clash = j != i && candidates[j] == label;
        if (clash)
            label = fmt::format("{} \u2014 {}", base[i], folder_path_label(entries[i].native()));
        std::string found = label;
        // Numbers start at 2, as the first holder keeps the plain label. The search ends because
        // the labels given out are finite.
        for (int n = 2; taken(found); ++n)
            found = fmt::format("{} ({})", label, n);
        labels.push_back(std::move(found));
    }
    return labels;
}

}  // namespace morv
