// Saving and restoring one document's table widths.
#include "app/table_widths/table_widths.hpp"

#include "app/preferences/support_folder.hpp"

#include "base/utf8.hpp"

#include <algorithm>
#include <system_error>

namespace morv {
namespace {

std::size_t table_columns(const BlockKind::Table& table) { return table.data.columns(); }

// Calls `visit(ordinal, block, table)` for every table of the document in order.
template <class F>
void for_each_table(const Document& document, F&& visit) {
    // Counts tables only, so paragraphs never shift it: paragraph, table, paragraph, table gives
    // ordinals 0 and 1. Saving and restoring both number tables through this walk, which is what
    // makes the stored ordinals line up.
    std::size_t ordinal = 0;
    for (const Block& block : document.blocks())
        if (const auto* table = block.kind.as<BlockKind::Table>())
            visit(ordinal++, block, *table);
}

// Equal as the file would hold them: six decimals decide, so widths read back from the file
// compare equal to the view's unrounded ones that gave them.
bool same_entries(const std::vector<TableWidthsEntry>& a, const std::vector<TableWidthsEntry>& b) {
    if (a.size() != b.size())
        return false;
    // The key is left empty because only the entries are compared. A width of 1/3 prints as
    // 0.333333 on both sides, where comparing the floats themselves would find a difference and
    // rewrite the file.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].ordinal != b[i].ordinal || a[i].columns != b[i].columns ||
            table_widths_line("", a[i]) != table_widths_line("", b[i]))
            return false;
    return true;
}

}  // namespace

std::optional<std::filesystem::path> table_widths_path() { return support_file_path("table-widths.conf"); }

std::optional<std::string> table_widths_key(const std::filesystem::path& document_path) {
    // With an error code, canonical reports a path that does not resolve instead of throwing, and
    // the path as given becomes the key.
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::canonical(document_path, ec);
    std::string key = ec ? document_path.native() : resolved.native();
    // The key is the first field of a tab-separated line, so a tab or line end inside it would
    // blur where it stops. Loading also passes the file through utf8::repair, so a key that is not
    // UTF-8 could not be relied on to come back the same.
    if (key.empty() || !utf8::is_valid(key) || key.find_first_of("\t\n\r") != std::string::npos)
        return std::nullopt;
    return key;
}

void save_table_widths(const std::filesystem::path& file, const std::filesystem::path& document_path,
                       const Document& document, const TableWidthsMap& widths) {
    std::optional<std::string> key = table_widths_key(document_path);
    if (!key)
        return;
    // The file is shared by all documents and rewritten whole, so the other documents' records
    // must be read in order to be written back.
    TableWidthsStore store = load_table_widths(file);

    std::vector<TableWidthsEntry> current;
    for_each_table(document, [&](std::size_t ordinal, const Block& block, const BlockKind::Table& table) {
        auto found = widths.find(block.id);
        // A table skipped here loses any entry it had in the file, because the document's record
        // is replaced below, not merged entry by entry.
        if (found == widths.end() || found->second.size() != table_columns(table) || !valid_widths(found->second))
            return;
        current.push_back(TableWidthsEntry{found->second, ordinal, table_columns(table)});
    });

    auto& records = store.records;
    auto record = std::find_if(records.begin(), records.end(), [&](const TableWidthsRecord& r) { return r.key == *key; });
    // Stands for a missing record. A document with neither record nor widths then compares equal
    // and writes nothing, while one with a record but no widths goes on and loses its record.
    const std::vector<TableWidthsEntry> none;
    if (same_entries(record == records.end() ? none : record->entries, current))
        return;

    // Removing the record and appending the new one at the back makes this document the newest.
    // The iterator found above is invalid from here on.
    std::erase_if(records, [&](const TableWidthsRecord& r) { return r.key == *key; });
    std::stable_sort(current.begin(), current.end(),
                     [](const TableWidthsEntry& a, const TableWidthsEntry& b) { return a.ordinal < b.ordinal; });
    current.erase(std::unique(current.begin(), current.end(),
                              [](const TableWidthsEntry& a, const TableWidthsEntry& b) { return a.ordinal == b.ordinal; }),
                  current.end());
    // The entries are in ordinal order, so the tables nearest the top of the document are the ones
    // kept.
    if (current.size() > TABLE_WIDTHS_MAX_TABLES_PER_DOCUMENT)
        current.resize(TABLE_WIDTHS_MAX_TABLES_PER_DOCUMENT);
    if (!current.empty())
        records.push_back(TableWidthsRecord{*key, std::move(current)});
    // Must run before the trimming below: it removes empty records, and the loop takes
    // entries.front() of the oldest record without checking.
    limit_table_widths_store(store);

    // The oldest tables go first until the whole text fits in the file's budget.
    std::size_t size = serialize_table_widths(TableWidthsStore{}).size();
    // Adds up the header and every line, which is the length serialize_table_widths will produce,
    // so the loop can subtract line by line instead of building the text again.
    for (const TableWidthsRecord& r : records)
        for (const TableWidthsEntry& e : r.entries)
            size += table_widths_line(r.key, e).size();
    while (size > TABLE_WIDTHS_MAX_FILE_BYTES && !records.empty()) {
        TableWidthsRecord& oldest = records.front();
        // The line is measured before its entry is erased. A record that runs empty goes at once,
        // so the next round again finds an entry at the front.
        size -= table_widths_line(oldest.key, oldest.entries.front()).size();
        oldest.entries.erase(oldest.entries.begin());
        if (oldest.entries.empty())
            records.erase(records.begin());
    }
    save_support_file(file, serialize_table_widths(store), "table widths");
}

TableWidthsMap restore_document_table_widths(const std::filesystem::path& file,
                                             const std::filesystem::path& document_path, const Document& document) {
    TableWidthsMap out;
    std::optional<std::string> key = table_widths_key(document_path);
    if (!key)
        return out;
    TableWidthsStore store = load_table_widths(file);
    auto record = std::find_if(store.records.begin(), store.records.end(),
                               [&](const TableWidthsRecord& r) { return r.key == *key; });
    if (record == store.records.end())
        return out;
    for_each_table(document, [&](std::size_t ordinal, const Block& block, const BlockKind::Table& table) {
        auto entry = std::find_if(record->entries.begin(), record->entries.end(),
                                  [&](const TableWidthsEntry& e) { return e.ordinal == ordinal; });
        // A table without a matching entry is left out of the map altogether; it does not get an
        // empty list.
        if (entry != record->entries.end() && entry->columns == table_columns(table) &&
            entry->widths.size() == entry->columns && valid_widths(entry->widths))
            out.emplace(block.id, entry->widths);
    });
    return out;
}

}  // namespace morv
