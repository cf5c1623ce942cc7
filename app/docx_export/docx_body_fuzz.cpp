// libFuzzer target: the body writer over fuzzed documents. The input is read as Markdown and
// written block by block with its notes; the same bytes also become one paragraph of raw runs
// (split at "|": text with controls and ill-formed UTF-8, every other piece a link target, with
// marks from the bytes) that no reader cleaned first.
// Property: the writer never stops the program and its body, packaged with the part writers,
// always passes the Word package verifier.
//
// fuzz-options: -max_len=8192
// fuzz-seeds: markdown
#include <cstdint>
#include <string>
#include <string_view>

#include "app/docx_export/testing/docx_body_testing.hpp"
#include "app/docx_export/verify.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

morv::RichText raw_runs(std::string_view input) {
    morv::RichText text;
    std::size_t index = 0;
    for (std::size_t start = 0; start <= input.size(); ++index) {
        std::size_t bar = input.find('|', start);
        std::string_view piece = input.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        start = bar == std::string_view::npos ? input.size() + 1 : bar + 1;
        morv::InlineRun run;
        run.text = piece.empty() ? std::string("x") : std::string(piece);
        run.marks = morv::MarkSet(std::uint8_t(piece.empty() ? 0 : piece[0] & 31));
        if (index % 2 == 1)
            run.link = morv::LinkSlot(piece);
        text.runs.push_back(std::move(run));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morv::fuzz::broken;
    namespace t = morv::docx::testing;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    t::WrittenBody w = t::write_markdown(input);
    morv::docx::RelationshipList& rels = w.rels;
    morv::docx::write_block(w.context, w.body, rels, morv::BlockKind::Paragraph{raw_runs(input)});
    auto verified = morv::docx::verify_docx_package(t::assemble(t::assembly_of(w)));
    if (!verified)
        broken("a written body always passes the verifier", input, verified.error().text);
    return 0;
}
