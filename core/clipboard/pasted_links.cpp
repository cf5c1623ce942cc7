// The link gate over pasted blocks. Structured links and images are checked one by one; raw
// Markdown (embeds, footnote containers, an inline image's kept text) is parsed and the refused
// constructs spliced out of it, since the writer puts that text back into the file as it is.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clipboard/html/safe_href.hpp"
#include "core/clipboard/paste_read.hpp"
#include "platform/markdown/markdown.hpp"

namespace morv::clipboard {
namespace {

using K = BlockKind;

// Splicing can join brackets into a new link ("[[x](javascript:a)](javascript:b)"), so it is
// repeated; text still unsafe after this many rounds has every opening bracket, angle bracket
// and backslash escaped, which leaves no link of any kind.
constexpr int MAX_CLEAN_ROUNDS = 8;

struct Cut {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string_view with;
};

bool refused(std::string_view target) { return !safe_href(target).has_value(); }

// The cuts that take every refused construct out of one parse of `text`.
std::vector<Cut> refused_cuts(std::string_view text) {
    markdown::Parsed parsed = markdown::parse(text, markdown::Options::all());
    const std::vector<markdown::Event>& events = parsed.events;
    std::vector<Cut> cuts;
    std::vector<std::size_t> open;  // Start events of links and images not yet ended
    for (std::size_t i = 0; i < events.size(); ++i) {
        const markdown::Event& e = events[i];
        bool linkish = e.tag == markdown::Tag::Link || e.tag == markdown::Tag::Image;
        if (e.kind == markdown::EventKind::Start && linkish) {
            open.push_back(i);
        } else if (e.kind == markdown::EventKind::End && linkish && !open.empty()) {
            std::size_t s = open.back();
            open.pop_back();
            if (!refused(events[s].destination()))
                continue;
            if (s + 1 == i) {
                cuts.push_back({e.start, e.end, {}});
            } else {
                // Keep the source of its content: from its first child to its last.
                std::size_t first = events[s + 1].start, last = events[i - 1].end;
                cuts.push_back({e.start, first, {}});
                cuts.push_back({last, e.end, {}});
            }
        }
    }
    for (const markdown::LinkDefinition& d : parsed.link_definitions)
        if (refused(d.destination))
            cuts.push_back({d.start, d.end, "\n"});
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.start < b.start; });
    return cuts;
}

std::string apply_cuts(std::string_view text, const std::vector<Cut>& cuts) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const Cut& cut : cuts) {
        if (cut.start < at || cut.end > text.size() || cut.start > cut.end)
            continue;  // overlaps one already made
        out.append(text.substr(at, cut.start - at));
        out.append(cut.with);
        at = cut.end;
    }
    out.append(text.substr(at));
    return out;
}

std::string escape_brackets(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '[' || c == '<' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

void gate_text(RichText& text) {
    bool changed = false;
    for (InlineRun& run : text.runs) {
        if (run.link) {
            std::optional<std::string> safe = safe_href(*run.link);
            if (safe != run.link) {
                run.link = std::move(safe);
                changed = true;
            }
        }
        auto* image = run.atom ? std::get_if<InlineImage>(&*run.atom) : nullptr;
        if (!image)
            continue;
        std::optional<std::string> safe = safe_href(image->src);
        if (!safe) {
            // The image goes; its alternative text stays in its place.
            std::string alt = std::move(image->alt);
            run.atom.reset();
            run.text = std::move(alt);
            changed = true;
            continue;
        }
        if (*safe != image->src) {
            image->src = std::move(*safe);
            image->source.reset();
        } else if (image->source && clean_markdown_source(*image->source) != *image->source) {
            image->source.reset();
        }
    }
    if (changed)
        text.normalize();
}

void gate_blocks(std::vector<BlockKind>& blocks);

void gate_def(FootnoteDef& def) { gate_blocks(def.children); }

// False when the block is to go.
bool gate_block(BlockKind& kind) {
    if (auto* p = kind.as<K::Paragraph>()) {
        gate_text(p->text);
    } else if (auto* h = kind.as<K::Heading>()) {
        gate_text(h->text);
    } else if (auto* b = kind.as<K::BulletList>()) {
        for (ListItem& item : b->items)
            gate_text(item.text);
    } else if (auto* o = kind.as<K::OrderedList>()) {
        for (ListItem& item : o->items)
            gate_text(item.text);
    } else if (auto* t = kind.as<K::TaskList>()) {
        for (TaskItem& item : t->items)
            gate_text(item.text);
    } else if (auto* q = kind.as<K::BlockQuote>()) {
        for (RichText& para : q->paragraphs)
            gate_text(para);
    } else if (auto* c = kind.as<K::Callout>()) {
        for (RichText& para : c->paragraphs)
            gate_text(para);
    } else if (auto* table = kind.as<K::Table>()) {
        for (RichText& cell : table->data.header)
            gate_text(cell);
        for (auto& row : table->data.rows)
            for (RichText& cell : row)
                gate_text(cell);
    } else if (auto* image = kind.as<K::Image>()) {
        std::optional<std::string> safe = safe_href(image->src);
        if (!safe) {
            if (image->alt.empty())
                return false;
            std::string alt = std::move(image->alt);
            kind = K::Paragraph{RichText::plain(std::move(alt))};
            return true;
        }
        image->src = std::move(*safe);
    } else if (auto* f = kind.as<K::FootnoteDefinition>()) {
        gate_def(f->def);
    } else if (auto* container = kind.as<K::FootnoteContainer>()) {
        container->source = clean_markdown_source(container->source);
        for (FootnoteDef& note : container->notes)
            gate_def(note);
    } else if (auto* embed = kind.as<K::FencedEmbed>(); embed && embed->kind == "raw-markdown") {
        embed->source = clean_markdown_source(embed->source);
        if (embed->source.find_first_not_of(" \t\r\n") == std::string::npos)
            return false;
    }
    return true;
}

void gate_blocks(std::vector<BlockKind>& blocks) {
    std::erase_if(blocks, [](BlockKind& kind) { return !gate_block(kind); });
}

}  // namespace

std::string clean_markdown_source(std::string_view source) {
    std::string text(source);
    for (int round = 0; round < MAX_CLEAN_ROUNDS; ++round) {
        std::vector<Cut> cuts = refused_cuts(text);
        if (cuts.empty())
            return text;
        text = apply_cuts(text, cuts);
    }
    if (refused_cuts(text).empty())
        return text;
    return escape_brackets(text);
}

void gate_pasted_links(std::vector<BlockKind>& blocks) {
    gate_blocks(blocks);
    for (BlockKind& kind : blocks)
        kind = BlockKind::sanitized(std::move(kind));
}

}  // namespace morv::clipboard
