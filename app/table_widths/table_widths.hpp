// The table column widths store: the widths the user dragged, remembered across runs in one
// file for all documents (table-widths.conf beside preferences.conf), keyed by the document's
// canonical path and by each table's ordinal among the document's tables. The widths are the
// view's own (whatever positive numbers it exports) and never enter a document.
//
// The file: a header line, then one line per table, "{key}\t{ordinal}\t{columns}\t{widths}\n",
// the widths with six decimals and separated by commas; oldest document first. At most 64
// tables a document, 256 documents, 1024 tables in all and 1 MiB for the whole file.
#pragma once

#include "core/model/block_id.hpp"
#include "core/model/document.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morv {

inline constexpr std::size_t TABLE_WIDTHS_MAX_COLUMNS = 64;
inline constexpr std::size_t TABLE_WIDTHS_MAX_TABLES_PER_DOCUMENT = 64;
inline constexpr std::size_t TABLE_WIDTHS_MAX_DOCUMENTS = 256;
inline constexpr std::size_t TABLE_WIDTHS_MAX_TABLES = 1024;
inline constexpr std::size_t TABLE_WIDTHS_MAX_FILE_BYTES = 1024 * 1024;
// Ordinals read from the file are below this.
inline constexpr std::size_t TABLE_WIDTHS_ORDINAL_LIMIT = 1024 * 1024;

// The view's widths of its tables.
using TableWidthsMap = std::unordered_map<BlockId, std::vector<float>, IdHasher>;

struct TableWidthsEntry {
    std::vector<float> widths;  // one per column
    std::size_t ordinal = 0;    // among all tables of the document, from 0
    std::size_t columns = 0;    // the table's column count, equal to widths.size()

    friend bool operator==(const TableWidthsEntry&, const TableWidthsEntry&) = default;
};

struct TableWidthsRecord {
    std::string key;  // table_widths_key of the document
    std::vector<TableWidthsEntry> entries;

    friend bool operator==(const TableWidthsRecord&, const TableWidthsRecord&) = default;
};

// Oldest document first, keys unique.
struct TableWidthsStore {
    std::vector<TableWidthsRecord> records;

    friend bool operator==(const TableWidthsStore&, const TableWidthsStore&) = default;
};

// table-widths.conf in the application-support folder; none without HOME.
std::optional<std::filesystem::path> table_widths_path();
// The document's canonical path as UTF-8 text (the path unchanged when it does not resolve);
// none when it is not UTF-8, is empty or holds a tab, line feed or carriage return.
std::optional<std::string> table_widths_key(const std::filesystem::path& document_path);

// The store of the file; empty when it is missing, unreadable or larger than 1 MiB. Bad lines
// are skipped, without a word.
TableWidthsStore load_table_widths(const std::filesystem::path& file);
// Merges the document's current widths into the file, making it the newest document; writes
// nothing when the file already holds exactly these widths. A failure keeps the previous file
// and prints one line on standard error.
void save_table_widths(const std::filesystem::path& file, const std::filesystem::path& document_path,
                       const Document& document, const TableWidthsMap& widths);
// The remembered widths of the document's tables: a table gets its entry when the ordinal
// and the column count still match.
TableWidthsMap restore_document_table_widths(const std::filesystem::path& file,
                                             const std::filesystem::path& document_path, const Document& document);

// The parts of the file format.
TableWidthsStore parse_table_widths(std::string_view text);
std::string serialize_table_widths(const TableWidthsStore& store);
// Cuts every record to 64 entries, drops empty records, keeps the newest 256 and drops the
// oldest while there are more than 1024 entries.
void limit_table_widths_store(TableWidthsStore& store);
std::string table_widths_line(std::string_view key, const TableWidthsEntry& entry);
// Comma-separated numbers; none when any item is not a number.
std::optional<std::vector<float>> parse_widths(std::string_view text);
// 1 to 64 widths, every one positive and finite.
bool valid_widths(std::span<const float> widths);

}  // namespace morv
