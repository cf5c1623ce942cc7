// Reading tab-separated text. Every delimiter is ASCII, so the walk goes byte by byte: no byte
// of a multi-byte UTF-8 sequence can be taken for one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/clipboard/paste_read.hpp"

namespace morv::clipboard {
namespace {

// A quoted cell's content from just past its opening quote: doubled quotes read as one. Returns
// the content and the position of the closing quote, or of the end when none closes it.
std::pair<std::string, std::size_t> quoted_content(std::string_view text, std::size_t from) {
    std::string content;
    std::size_t i = from;
    while (i < text.size()) {
        std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) {
            content.append(text.substr(i));
            return {std::move(content), text.size()};
        }
        content.append(text.substr(i, quote - i));
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
            content.push_back('"');
            i = quote + 2;
            continue;
        }
        return {std::move(content), quote};
    }
    return {std::move(content), text.size()};
}

}  // namespace

std::optional<TextMatrix> parse_tsv(std::string_view text) {
    if (text.find('\t') == std::string_view::npos)
        return std::nullopt;
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);

    TextMatrix rows(1);
    std::string cell;
    bool at_cell_start = true;
    auto end_cell = [&] {
        rows.back().push_back(std::move(cell));
        cell.clear();
        at_cell_start = true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (at_cell_start && c == '"') {
            auto [content, close] = quoted_content(text, i + 1);
            at_cell_start = false;
            if (close == text.size()) {
                cell = "\"" + content;
                i = close;
                continue;
            }
            std::size_t next = close + 1;
            if (next == text.size() || text[next] == '\t' || text[next] == '\n' || text[next] == '\r')
                cell = std::move(content);
            else
                cell = "\"" + content + "\"";
            i = next;
            continue;
        }
        if (c == '\t') {
            end_cell();
            ++i;
        } else if (c == '\n' || c == '\r') {
            end_cell();
            rows.emplace_back();
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else {
            cell.push_back(c);
            at_cell_start = false;
            ++i;
        }
    }
    end_cell();
    return rows;
}

}  // namespace morv::clipboard
