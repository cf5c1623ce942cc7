// Markdown pasted as blocks: read as a document is read, sanitised, tables capped, links gated.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/clipboard/paste_read.hpp"
#include "core/markdown/read.hpp"
#include "core/model/document.hpp"

namespace morv::clipboard {
namespace {

// At most MAX_PASTED_MARKDOWN_CELLS columns, then as many body rows as keep the header and the
// body within that many cells.
void cap_table(TableData& table) {
    constexpr std::size_t cap = MAX_PASTED_MARKDOWN_CELLS;
    if (table.alignments.size() > cap) {
        table.alignments.resize(cap);
        if (table.header.size() > cap)
            table.header.resize(cap);
        for (auto& row : table.rows)
            if (row.size() > cap)
                row.resize(cap);
    }
    std::size_t columns = std::max<std::size_t>(table.alignments.size(), 1);
    std::size_t body = cap / columns - 1;
    if (table.rows.size() > body)
        table.rows.resize(body);
}

}  // namespace

std::vector<BlockKind> parse_markdown_paste(std::string_view text) {
    if (text.empty())
        return {};
    Document document = parse_markdown(text);
    std::vector<BlockKind> blocks;
    blocks.reserve(document.blocks().size());
    for (const Block& block : document.blocks()) {
        BlockKind kind = BlockKind::sanitized(block.kind);
        if (auto* table = kind.as<BlockKind::Table>())
            cap_table(table->data);
        blocks.push_back(std::move(kind));
    }
    gate_pasted_links(blocks);
    return blocks;
}

}  // namespace morv::clipboard
