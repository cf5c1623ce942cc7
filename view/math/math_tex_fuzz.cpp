// libFuzzer target: parse_tex on any bytes never crashes or overflows the stack; a formula it
// accepts came from at most 8192 events and is a tree of at most 2048 nodes and depth 33; a
// refusal has a text. The reader on its own never streams more than MAX_EVENTS events.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "view/math/ast.hpp"
#include "view/math/tex/reader.hpp"

namespace {

// Totals for one tree, filled in by measure: the number of nodes and the largest depth seen, with
// the root at depth 0.
struct Size {
    std::size_t nodes = 0;
    std::size_t depth = 0;
};

// Visits the tree in preorder and adds to the one Size passed down by reference. The caller starts
// with depth 0 and a fresh Size, since nothing is reset here.
void measure(const morv::MathNode& node, std::size_t depth, Size& size) {
    using morv::MathNode;
    ++size.nodes;
    size.depth = std::max(size.depth, depth);
    // Optional parts such as the index of a radical or a missing script are null pointers; they
    // count neither as nodes nor as depth.
    const auto child = [&](const std::unique_ptr<MathNode>& n) {
        if (n)
            measure(*n, depth + 1, size);
    };
    // Kinds without children match no branch and need none, as the node itself is counted above.
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, MathNode::Row>) {
                for (const MathNode& c : n.children)
                    measure(c, depth + 1, size);
            } else if constexpr (std::is_same_v<T, MathNode::Fraction>) {
                child(n.numerator);
                child(n.denominator);
            } else if constexpr (std::is_same_v<T, MathNode::Radical>) {
                child(n.radicand);
                child(n.index);
            } else if constexpr (std::is_same_v<T, MathNode::Scripts>) {
                child(n.base);
                child(n.subscript);
                child(n.superscript);
            } else if constexpr (std::is_same_v<T, MathNode::Fenced> || std::is_same_v<T, MathNode::Styled>) {
                child(n.body);
            } else if constexpr (std::is_same_v<T, MathNode::Table>) {
                // Rows are plain vectors and not nodes, so a cell is one level below its table,
                // not two.
                for (const auto& row : n.rows)
                    for (const MathNode& c : row)
                        measure(c, depth + 1, size);
            }
        },
        node.value);
}

// Aborting is how libFuzzer learns of a broken promise: it reports the input as a crash and keeps
// it. The message goes out first.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "math_tex_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

// The bytes have no terminating zero and may contain zeros, so the view is built from pointer and
// length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);

    std::size_t events = 0;
    bool reader_failed = false;
    morv::tex::EventStream stream(source);
    while (const std::optional<morv::tex::Event> e = stream.next()) {
        ++events;
        // The flag stays set once any event was an error, while the loop still runs to the end so
        // that the count is complete.
        reader_failed |= std::holds_alternative<morv::tex::ParseError>(*e);
    }
    // Holds for every input, so it is checked before parse_tex has its say.
    if (events > morv::tex::MAX_EVENTS)
        broken("the reader streamed more than MAX_EVENTS events");

    const morv::Result<morv::MathNode> tree = morv::parse_tex(source);
    if (!tree) {
        if (tree.error().text.empty())
            broken("a refusal without a text");
        return 0;
    }
    // The check goes one way only: what the reader fails on, parse_tex has to refuse too, but
    // parse_tex may refuse more than the reader does.
    if (reader_failed || events > 8192)
        broken("accepted a formula the event budget refuses");
    Size measured;
    measure(*tree, 0, measured);
    if (measured.nodes > 2048)
        broken("a tree of more than 2048 nodes");
    // With the root at 0, depth 33 allows 34 nodes on one path.
    if (measured.depth > 33)
        broken("a tree deeper than the depth limit");
    return 0;
}
