// Footnote definitions inside raw Markdown: gathering their labels, and writing a container's
// source back with only its changed notes rewritten.
#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

using markdown::Event;
using markdown::EventKind;
using markdown::Tag;

bool is_definition_start(const Event& e) { return e.kind == EventKind::Start && e.tag == Tag::FootnoteDefinition; }

// The text before `at` on its line with every character but '>' and tab made one space.
std::string continuation_prefix(std::string_view text, std::size_t at) {
    std::size_t line_start = 0;
    // At zero, `at - 1` would wrap around and search the whole text.
    if (at > 0)
        if (std::size_t nl = text.rfind('\n', at - 1); nl != std::string_view::npos)
            line_start = nl + 1;
    std::string out;
    for (std::size_t i = line_start; i < at;) {
        utf8::Decoded d = utf8::decode(text, i);
        out.push_back(text[i] == '>' || text[i] == '\t' ? text[i] : ' ');
        i += d.size;
    }
    return out;
}

}  // namespace

void collect_definitions(LabelScope& scope, std::string_view text) {
    // Both link and footnote definitions need "]:", so text without it is spared a parse.
    if (text.find("]:") == std::string_view::npos)
        return;
    markdown::Parsed parsed = markdown::parse(text, reader_options());
    std::vector<LinkTable::Entry> entries;
    entries.reserve(parsed.link_definitions.size());
    for (const markdown::LinkDefinition& def : parsed.link_definitions)
        entries.emplace_back(normalize_link_label(def.label),
                             LinkDefinition{std::string(def.destination), std::string(def.title)});
    scope.links.add_all(std::move(entries));
    for (const Event& e : parsed.events)
        if (is_definition_start(e))
            scope.add_footnote(e.text);
}

// Notes pair with definitions by position: the nth definition met in `source` is compared with
// notes[n], so `notes` must be in source order. Text outside changed notes is copied byte for
// byte.
void write_nested_notes(std::string& out, std::string_view source, const std::vector<FootnoteDef>& notes,
                        const LabelScope& labels) {
    std::size_t copied = 0;
    with_events(source, &labels, [&](const TextEvents& te) {
        EventSpan events = te.events;
        std::size_t next_note = 0;
        for (std::size_t i = 0; i < events.size() && next_note < notes.size();) {
            if (!is_definition_start(events[i])) {
                ++i;
                continue;
            }
            // Jumps past the whole definition, so one nested inside it is not paired with a note
            // of its own.
            std::size_t j = group_end(events, i);
            EventSpan def_events = events.subspan(i, j - i);
            i = j;
            const FootnoteDef& note = notes[next_note++];
            FootnoteDef read = read_footnote_definition(source, def_events, te.scope);
            // `copied` stays put here, so the unchanged note goes out with the next stretch of
            // source.
            if (read.label == note.label && read.key == note.key && read.children == note.children)
                continue;
            ByteRange range = event_range(source, def_events);
            // Never starts before what is already written, which would repeat source text.
            std::size_t s = std::max(range.start, copied);
            std::string prefix = continuation_prefix(source, s);
            std::string written;
            write_footnote_definition(written, note, labels, markdown_reader());
            out.append(source.substr(copied, s - copied));
            std::size_t line = 0;
            for (std::size_t at = 0; at <= written.size(); ++line) {
                std::size_t nl = written.find('\n', at);
                std::string_view piece =
                    std::string_view(written).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
                // The first line follows the source's own markers, copied just above; only later
                // lines need the prefix to stay in the container.
                if (line > 0)
                    out.append("\n").append(prefix);
                out.append(piece);
                if (nl == std::string::npos)
                    break;
                at = nl + 1;
            }
            // Blanks after the old note are left uncopied, so they still part the new text from
            // what follows.
            copied = s + trim_blank_end(source.substr(s, std::max(range.end, s) - s)).size();
        }
    });
    // With no note changed, `copied` is still zero and this writes the whole source.
    out.append(source.substr(copied));
}

}  // namespace morv
