// The text of table-widths.conf and the store's limits.
#include "app/table_widths/table_widths.hpp"

#include "app/preferences/setting_text.hpp"

#include "base/utf8.hpp"
#include "platform/fs/fs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace morv {
namespace {

constexpr std::string_view HEADER = "# Morv table column widths (view-only; never written to documents)\n";

// The fields of a line split from the right at tabs: widths, columns, ordinal, then the key.
struct LineFields {
    std::string_view key, ordinal, columns, widths;
};

// Splitting from the right leaves everything before the third tab from the end in the key, even
// further tabs. The parts fill in reverse, so parts[0] is the widths and parts[2] the ordinal. All
// four are views into the line.
std::optional<LineFields> split_fields(std::string_view line) {
    std::string_view parts[3];
    for (std::string_view& part : parts) {
        std::size_t tab = line.rfind('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        part = line.substr(tab + 1);
        line = line.substr(0, tab);
    }
    return LineFields{line, parts[2], parts[1], parts[0]};
}

std::optional<TableWidthsEntry> parse_line(std::string_view line, std::string_view& key) {
    std::optional<LineFields> fields = split_fields(line);
    if (!fields)
        return std::nullopt;
    std::optional<std::uint64_t> ordinal = parse_unsigned(fields->ordinal);
    std::optional<std::uint64_t> columns = parse_unsigned(fields->columns);
    std::optional<std::vector<float>> widths = parse_widths(fields->widths);
    // A stored column count must agree with the widths actually listed, and valid_widths holds
    // that to 1 to 64, so the casts below lose nothing.
    if (!ordinal || !columns || !widths || *columns != widths->size() || !valid_widths(*widths) ||
        fields->key.empty() || *ordinal >= TABLE_WIDTHS_ORDINAL_LIMIT)
        return std::nullopt;
    // Set only on success, and still a view into the caller's text, which must outlive it.
    key = fields->key;
    return TableWidthsEntry{std::move(*widths), static_cast<std::size_t>(*ordinal), static_cast<std::size_t>(*columns)};
}

}  // namespace

bool valid_widths(std::span<const float> widths) {
    // Needs its own test, since all_of is true for an empty range.
    if (widths.empty() || widths.size() > TABLE_WIDTHS_MAX_COLUMNS)
        return false;
    return std::all_of(widths.begin(), widths.end(), [](float w) { return std::isfinite(w) && w > 0.0f; });
}

std::optional<std::vector<float>> parse_widths(std::string_view text) {
    std::vector<float> widths;
    for (;;) {
        std::size_t comma = text.find(',');
        // Without a comma the position is npos and substr takes the rest, so the last item is
        // parsed by the same line as the others.
        std::optional<float> w = parse_float32(text.substr(0, comma));
        if (!w)
            return std::nullopt;
        // A line holds at most 64 widths; past that the count no longer matters.
        if (widths.size() > TABLE_WIDTHS_MAX_COLUMNS)
            return std::nullopt;
        // The count is checked before the push, so a list of 65 is still returned whole and left
        // to valid_widths to refuse; only a 66th item ends the parsing early.
        widths.push_back(*w);
        if (comma == std::string_view::npos)
            return widths;
        text.remove_prefix(comma + 1);
    }
}

std::string table_widths_line(std::string_view key, const TableWidthsEntry& entry) {
    std::string line(key);
    char buf[64];
    // to_chars ignores the locale, so the decimal point cannot turn into a comma and be taken for
    // a separator.
    auto number = [&](auto value) {
        char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
        line.append(buf, end);
    };
    line += '\t';
    number(entry.ordinal);
    line += '\t';
    number(entry.columns);
    line += '\t';
    for (std::size_t i = 0; i < entry.widths.size(); ++i) {
        if (i > 0)
            line += ',';
        // A float's largest value takes 39 digits before the point.
        char* end = std::to_chars(buf, buf + sizeof buf, entry.widths[i], std::chars_format::fixed, 6).ptr;
        // 39 digits, the point and six decimals make 46 characters, which fits in the buffer.
        line.append(buf, end);
    }
    line += '\n';
    return line;
}

void limit_table_widths_store(TableWidthsStore& store) {
    auto& records = store.records;
    for (TableWidthsRecord& r : records)
        if (r.entries.size() > TABLE_WIDTHS_MAX_TABLES_PER_DOCUMENT)
            r.entries.resize(TABLE_WIDTHS_MAX_TABLES_PER_DOCUMENT);
    // Goes before the count of documents, so that empty records do not push out ones that hold
    // widths.
    std::erase_if(records, [](const TableWidthsRecord& r) { return r.entries.empty(); });
    if (records.size() > TABLE_WIDTHS_MAX_DOCUMENTS)
        records.erase(records.begin(), records.end() - TABLE_WIDTHS_MAX_DOCUMENTS);
    std::size_t total = 0;
    for (const TableWidthsRecord& r : records)
        total += r.entries.size();
    // Whole documents are dropped, so the total can land below the limit: an oldest record of 64
    // entries followed by 1000 others makes 1064, and dropping it leaves 1000. A record holds at
    // most 64 entries by now, so the newest always stays.
    std::size_t drop = 0;
    while (total > TABLE_WIDTHS_MAX_TABLES) {
        total -= records[drop].entries.size();
        ++drop;
    }
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(drop));
}

TableWidthsStore parse_table_widths(std::string_view text) {
    TableWidthsStore store;
    // A record's position by key, so that a file of many short lines reads in linear time.
    std::unordered_map<std::string_view, std::size_t> by_key;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed is read too; the whole rest of the text is then taken
        // off, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.starts_with('#') || trim_unicode_space(line).empty())
            continue;
        std::string_view key;
        std::optional<TableWidthsEntry> entry = parse_line(line, key);
        if (!entry)
            continue;
        // Stores an index because push_back may move the records. A document keeps the place of
        // its first good line, even when its lines are scattered. The map's keys are views into
        // the text, which stays in place while this runs.
        auto [at, added] = by_key.try_emplace(key, store.records.size());
        if (added)
            store.records.push_back(TableWidthsRecord{std::string(key), {}});
        store.records[at->second].entries.push_back(std::move(*entry));
    }
    // A later line for the same ordinal replaces the earlier one and moves to its place.
    for (TableWidthsRecord& r : store.records) {
        // Walking backwards meets the latest line for an ordinal first. Ordinals 0, 1, 0 are kept
        // as the last 0 and then 1, and the reverse turns them into 1, 0. Repeats are gone before
        // the limits are applied, so they do not count towards them.
        std::unordered_set<std::size_t> seen;
        std::vector<TableWidthsEntry> kept;
        for (auto e = r.entries.rbegin(); e != r.entries.rend(); ++e)
            if (seen.insert(e->ordinal).second)
                kept.push_back(std::move(*e));
        std::reverse(kept.begin(), kept.end());
        r.entries = std::move(kept);
    }
    limit_table_widths_store(store);
    return store;
}

std::string serialize_table_widths(const TableWidthsStore& store) {
    std::string out(HEADER);
    for (const TableWidthsRecord& r : store.records)
        for (const TableWidthsEntry& e : r.entries)
            out += table_widths_line(r.key, e);
    return out;
}

TableWidthsStore load_table_widths(const std::filesystem::path& file) {
    auto bytes = fs::read_file_capped(file, TABLE_WIDTHS_MAX_FILE_BYTES);
    // Either layer of the result may be empty, and both cases give an empty store.
    if (!bytes || !*bytes)
        return {};
    // The store copies keys and widths out of the text, so the repaired text need only last for
    // this call.
    return parse_table_widths(utf8::repair(**bytes));
}

}  // namespace morv
