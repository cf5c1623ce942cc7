// The writer's part list: one unit of output per block (a raw Markdown block may expand into
// several), with the list marker it is written with, and the separator parts that keep lists
// apart.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/markdown/write.hpp"

namespace morv {

struct Part {
    const BlockKind* borrowed = nullptr;      // the document's kind, or
    std::shared_ptr<const BlockKind> owned;   // a kind made for the output
    std::size_t block = 0;                    // position of the block it comes from
    std::optional<SourceText> source;        // written verbatim when present
    std::optional<char> marker;

    const BlockKind& kind() const { return owned ? *owned : *borrowed; }

    static Part of(const BlockKind& kind, std::size_t block, std::optional<SourceText> source = {});
    // A part borrows the kind, so a temporary would dangle: use made() for those.
    static Part of(BlockKind&& kind, std::size_t block, std::optional<SourceText> source = {}) = delete;
    static Part made(BlockKind kind, std::size_t block);
};

// The raw text "<!-- -->", which ends any list before it.
inline constexpr std::string_view SEPARATOR_SOURCE = "<!-- -->";

bool is_list_kind(const BlockKind& kind);
bool is_raw_markdown(const BlockKind& kind);

// Inserts a separator part at `at`, belonging to the block of the part it precedes.
void insert_separator_part(std::vector<Part>& parts, std::size_t at);

// Gives every list part its marker, inserts separator parts where lists (or a list and an
// indented raw block) would merge, and returns the blocks whose kept source must not be reused.
std::vector<std::size_t> choose_list_markers(std::vector<Part>& parts);

}  // namespace morv
