// One block of a document: its kind, the Markdown it was read from while unchanged, where that
// source sat in the file, and its id.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/source_text.hpp"

namespace morv {

// Where a block's source sat relative to its predecessor in the file that was read.
struct SourceOrigin {
    // The first block of a parsed file; gap is the file text before its source.
    struct Start {
        std::string gap;
        friend bool operator==(const Start&, const Start&) = default;
    };
    // The source followed that of block `previous`; gap is the text between the two.
    struct After {
        BlockId previous;
        std::string gap;
        friend bool operator==(const After&, const After&) = default;
    };
    // No position in a file.
    struct Detached {
        friend bool operator==(const Detached&, const Detached&) = default;
    };

    std::variant<Start, After, Detached> value = Detached{};

    SourceOrigin() = default;
    SourceOrigin(Start s) : value(std::move(s)) {}
    SourceOrigin(After a) : value(std::move(a)) {}
    SourceOrigin(Detached d) : value(d) {}

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }

    friend bool operator==(const SourceOrigin&, const SourceOrigin&) = default;
};

struct Block {
    BlockKind kind;
    // The block's Markdown text exactly as read; dropped whenever its content changes.
    std::optional<SourceText> source;
    SourceOrigin origin;
    BlockId id;
};

}  // namespace morv
