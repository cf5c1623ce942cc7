// libFuzzer target: any bytes read as table-widths.conf give a store within the limits whose
// every entry is valid, and the store survives a save and a load.
#include "app/table_widths/table_widths.hpp"

#include "base/check.hpp"
#include "base/utf8.hpp"

#include <cstdint>
#include <string>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string text = utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));
    TableWidthsStore store = parse_table_widths(text);
    check(store.records.size() <= TABLE_WIDTHS_MAX_DOCUMENTS, "too many documents");
    std::size_t total = 0;
    std::unordered_set<std::string> keys;
    for (const TableWidthsRecord& r : store.records) {
        check(!r.key.empty() && keys.insert(r.key).second, "empty or repeated key");
        check(!r.entries.empty() && r.entries.size() <= TABLE_WIDTHS_MAX_TABLES_PER_DOCUMENT, "record size");
        std::unordered_set<std::size_t> ordinals;
        for (const TableWidthsEntry& e : r.entries) {
            check(ordinals.insert(e.ordinal).second, "repeated ordinal");
            check(e.ordinal < TABLE_WIDTHS_ORDINAL_LIMIT, "ordinal past the limit");
            check(e.columns == e.widths.size() && valid_widths(e.widths), "invalid widths kept");
        }
        total += r.entries.size();
    }
    check(total <= TABLE_WIDTHS_MAX_TABLES, "too many tables");

    // Keys holding a tab, a line feed or a carriage return are never saved, and a width below
    // half a millionth is written as zero; everything else comes back as it was written.
    bool exact = true;
    for (const TableWidthsRecord& r : store.records) {
        exact = exact && r.key.find_first_of("\t\n\r") == std::string::npos && !r.key.starts_with('#');
        for (const TableWidthsEntry& e : r.entries)
            for (float w : e.widths)
                exact = exact && w >= 1e-6f;
    }
    std::string saved = serialize_table_widths(store);
    std::string again = serialize_table_widths(parse_table_widths(saved));
    if (exact)
        check(again == saved, "widths changed through a save and a load");
    check(serialize_table_widths(parse_table_widths(again)) == again, "the written text is not stable");
    return 0;
}
