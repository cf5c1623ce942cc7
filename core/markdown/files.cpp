// Document files: plain text, serialising by document kind, and the atomic save and open.
#include "core/markdown/write.hpp"
#include "platform/fs/fs.hpp"

#include <string_view>

namespace morv {
namespace {

// The kinds whose placeholder field stands for an empty line of plain text.
bool writes_empty_line(const BlockKind& kind) {
    return kind.is<BlockKind::ThematicBreak>() || kind.is<BlockKind::Image>() || kind.is<BlockKind::FencedEmbed>() ||
           kind.is<BlockKind::MathBlock>();
}

}  // namespace

std::string serialize_plain_text(const Document& document) {
    std::string text;
    bool first = true;
    for (const Block& block : document.blocks()) {
        for (const auto& [sub, field] : block.kind.fields()) {
            std::string piece;
            if (const RichText* rich = field.rich())
                piece = rich->accessible_text();
            else if (const std::string* code = field.plain())
                piece = *code;
            else if (!writes_empty_line(block.kind.field_kind(sub)))
                continue;
            if (!first) {
                if (!document.plain()) {
                    text += '\n';
                } else {
                    std::string_view gap = document.crlf() ? "\r\n" : "\n";
                    if (auto* s = block.origin.as<SourceOrigin::Start>())
                        gap = s->gap;
                    else if (auto* a = block.origin.as<SourceOrigin::After>())
                        gap = a->gap;
                    // A line ending in a carriage return before a bare line feed would read back
                    // as a CR LF break without that character: the break is written as CR LF.
                    if (text.ends_with('\r') && gap.starts_with('\n'))
                        text += '\r';
                    text += gap;
                }
            }
            text += piece;
            first = false;
        }
    }
    if (document.plain())
        return document.bom() ? "\xEF\xBB\xBF" + text : text;
    return restore_line_endings_and_bom(std::move(text), document);
}

std::string serialize(const Document& document, const MarkdownReader& reader) {
    return document.plain() ? serialize_plain_text(document) : serialize_markdown(document, reader);
}

Result<std::vector<BlockId>> save_file_atomic(const std::filesystem::path& path, const Document& document,
                                              const MarkdownReader& reader) {
    // The whole text exists before the file system is touched.
    SerializedMarkdown out = document.plain() ? SerializedMarkdown{serialize_plain_text(document), {}}
                                              : serialize_markdown_reported(document, reader);
    if (auto written = fs::write_file_atomic(path, out.text); !written)
        return std::unexpected(written.error());
    return std::move(out.approximate);
}

Result<Document> open_file(const std::filesystem::path& path, const MarkdownReader& reader) {
    Result<std::string> text = fs::read_file_text(path);
    if (!text)
        return std::unexpected(text.error());
    bool plain = fs::is_plain_text_name(path);
    const auto& parse = plain ? reader.parse_plain_text : reader.parse_markdown;
    if (!parse)
        return fail("documents cannot be read in this build");
    return parse(*text);
}

}  // namespace morv
