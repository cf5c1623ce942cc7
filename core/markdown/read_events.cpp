#include <algorithm>
#include <array>
#include <iterator>
#include <set>

#include "core/model/label.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {

bool is_white(char32_t c) { return unicode::is_white_space(c); }

std::string_view trim_blank_end(std::string_view text) {
    std::size_t end = text.find_last_not_of(" \t\n");
    return end == std::string_view::npos ? text.substr(0, 0) : text.substr(0, end + 1);
}

std::string normalize_link_label(std::string_view label) {
    // ASCII folds to its lower case, so an ASCII label needs no case mapping: the common case.
    // It is written into room the label's size, which blanks only shrink.
    if (std::ranges::all_of(label, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        static const std::array<bool, 128> white = [] {
            std::array<bool, 128> t{};
            for (char32_t c = 0; c < 128; ++c)
                t[c] = is_white(c);
            return t;
        }();
        std::string out(label.size(), '\0');
        char* const begin = out.data();
        char* w = begin;
        bool pending = false;
        for (char c : label) {
            if (white[static_cast<unsigned char>(c)]) {
                pending = w != begin;
                continue;
            }
            if (pending)
                *w++ = ' ';
            pending = false;
            *w++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        }
        out.resize(static_cast<std::size_t>(w - begin));
        return out;
    }
    std::string joined;
    bool pending = false;
    for (std::size_t i = 0; i < label.size();) {
        utf8::Decoded d = utf8::decode(label, i);
        if (is_white(d.cp)) {
            pending = !joined.empty();
        } else {
            if (pending)
                joined.push_back(' ');
            pending = false;
            joined.append(label.substr(i, d.size));
        }
        i += d.size;
    }
    std::string upper;
    for (std::size_t i = 0; i < joined.size();) {
        utf8::Decoded d = utf8::decode(joined, i);
        unicode::append_full_upper(upper, d.cp);
        i += d.size;
    }
    std::string lower;
    for (std::size_t i = 0; i < upper.size();) {
        utf8::Decoded d = utf8::decode(upper, i);
        unicode::append_full_lower(lower, d.cp);
        i += d.size;
    }
    return lower;
}

namespace {

bool is_ascii_punct(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

const LinkDefinition* find_link(const LabelScope* scope, const std::string& key) {
    for (const LabelScope* s = scope; s; s = s->parent)
        if (const LinkDefinition* found = s->links.find(key))
            return found;
    return nullptr;
}


// The stored label of a key somewhere in the chain.
const std::string* find_footnote(const LabelScope* scope, std::string_view key) {
    for (const LabelScope* s = scope; s; s = s->parent)
        if (auto it = s->footnotes.find(key); it != s->footnotes.end())
            return &it->second;
    return nullptr;
}

}  // namespace

std::optional<std::string_view> note_label(std::string_view text) {
    if (!text.starts_with("[^"))
        return std::nullopt;
    for (std::size_t i = 2; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && is_ascii_punct(text[i + 1])) {
            ++i;
        } else if (c == ']') {
            return text.substr(2, i - 2);
        } else if (c == '\n' || c == '\r' || c == '[') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool chain_has_links(const LabelScope* scope) {
    for (const LabelScope* s = scope; s; s = s->parent)
        if (!s->links.empty())
            return true;
    return false;
}

const markdown::Options& reader_options() {
    static const markdown::Options options = markdown::Options::all();
    return options;
}

std::size_t group_end(EventSpan events, std::size_t i) {
    if (events[i].kind != markdown::EventKind::Start)
        return i + 1;
    std::size_t depth = 0;
    for (std::size_t j = i; j < events.size(); ++j) {
        if (events[j].kind == markdown::EventKind::Start)
            ++depth;
        else if (events[j].kind == markdown::EventKind::End && --depth == 0)
            return j + 1;
    }
    return events.size();
}

namespace {

// The parser's options and resolver for a read of `text` under `parent`.
struct ReadSetup {
    markdown::Options with_known;
    bool known = false;  // with_known holds the footnotes the chain knows
    markdown::Resolver resolver;

    ReadSetup(std::string_view text, const LabelScope* parent);
    const markdown::Options& options() const { return known ? with_known : reader_options(); }
};

ReadSetup::ReadSetup(std::string_view text, const LabelScope* parent) {
    // The footnotes the text refers to and the chain knows count as defined, though their
    // definitions lie outside the text.
    auto chain_has_footnotes = [](const LabelScope* scope) {
        for (const LabelScope* s = scope; s; s = s->parent)
            if (!s->footnotes.empty())
                return true;
        return false;
    };
    if (chain_has_footnotes(parent) && text.find("[^") != std::string_view::npos) {
        std::set<std::string> added;
        auto know = [&](std::string_view label) {
            if (const std::string* stored = find_footnote(parent, normalize_label(label)))
                if (added.insert(*stored).second)
                    with_known.known_footnotes.push_back(*stored);
        };
        for (std::size_t at = text.find("[^"); at != std::string_view::npos; at = text.find("[^", at + 2)) {
            std::optional<std::string_view> label = note_label(text.substr(at));
            if (!label)
                continue;
            know(*label);
            if (label->find("\\|") != std::string_view::npos) {
                std::string unescaped;
                for (std::size_t i = 0; i < label->size(); ++i) {
                    if (label->substr(i, 2) == "\\|") {
                        unescaped.push_back('|');
                        ++i;
                    } else {
                        unescaped.push_back((*label)[i]);
                    }
                }
                know(unescaped);
            }
        }
        if (!with_known.known_footnotes.empty()) {
            std::vector<std::string> labels = std::move(with_known.known_footnotes);
            with_known = reader_options();
            with_known.known_footnotes = std::move(labels);
            known = true;
        }
    }
    if (chain_has_links(parent))
        resolver = [parent](std::string_view label) -> std::optional<markdown::ResolvedLink> {
            if (const LinkDefinition* def = find_link(parent, normalize_link_label(label)))
                return markdown::ResolvedLink{def->destination, def->title};
            return std::nullopt;
        };
}

// The text's link definitions into te's scope and spans.
void take_definitions(TextEvents& te, const markdown::Parsed& parsed) {
    te.definition_spans.reserve(parsed.link_definitions.size());
    std::vector<LinkTable::Entry> entries;
    entries.reserve(parsed.link_definitions.size());
    for (const markdown::LinkDefinition& def : parsed.link_definitions) {
        if (std::ranges::any_of(def.label, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            te.ascii_link_labels = false;
        entries.emplace_back(normalize_link_label(def.label),
                             LinkDefinition{std::string(def.destination), std::string(def.title)});
        te.definition_spans.push_back({def.start, def.end});
    }
    te.scope.links.add_all(std::move(entries));
    // The parser finds them mostly in the text's order already.
    if (!std::ranges::is_sorted(te.definition_spans, {}, &ByteRange::start))
        std::ranges::sort(te.definition_spans, {}, &ByteRange::start);
}

}  // namespace

void with_events(std::string_view text, const LabelScope* parent, const std::function<void(const TextEvents&)>& step) {
    ReadSetup setup(text, parent);
    markdown::Parsed parsed = markdown::parse(text, setup.options(), setup.resolver);

    TextEvents te;
    te.text = text;
    te.scope.parent = parent;
    take_definitions(te, parsed);
    // The events move over; their views stay in `parsed`, which outlives the step.
    te.events = std::move(parsed.events);
    // One pass over the events: those past the text go, the notes the text defines are recorded.
    {
        markdown::Event* events = te.events.data();
        const std::size_t n = te.events.size(), size = text.size();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const markdown::Event& e = events[i];
            if (e.start >= size)
                continue;
            if (e.kind == markdown::EventKind::Start && e.tag == markdown::Tag::FootnoteDefinition)
                te.scope.add_footnote(e.text);
            if (kept != i)
                events[kept] = e;
            ++kept;
        }
        te.events.resize(kept);
    }
    // The parser reserves by the text's length; a large read holds the events while it builds
    // every block, so room they left largely unused goes first. Prose fills nine tenths of it or
    // more, where the copy would cost more time than the little memory it gives back.
    if (te.events.capacity() > 4096 && te.events.capacity() - te.events.size() > te.events.capacity() / 4)
        te.events.shrink_to_fit();
    step(te);
}

void with_event_groups(std::string_view text, const LabelScope* parent, GroupReader& reader) {
    ReadSetup setup(text, parent);
    TextEvents te;
    te.text = text;
    te.scope.parent = parent;
    std::vector<markdown::Event> kept;  // a block's events but those past the text, rarely needed
    auto ready = [&](const markdown::Parsed& head) {
        take_definitions(te, head);
        te.groups = head.top_level_blocks;
        for (std::string_view label : head.footnote_labels)
            te.scope.add_footnote(label);
        reader.begin(te);
    };
    auto each = [&](std::span<const markdown::Event> events) {
        const std::size_t size = text.size();
        // A top-level block is one group; its events are split as with_events splits them all.
        std::size_t depth = 0, from = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const markdown::Event& e = events[i];
            if (e.start >= size) [[unlikely]] {
                // Events past the text go. The groups before `from` held none, and the depth
                // there is nought: the rest is split again without them.
                kept.clear();
                std::ranges::copy_if(events.subspan(from), std::back_inserter(kept),
                                     [size](const markdown::Event& k) { return k.start < size; });
                events = kept;
                i = std::size_t(-1);
                from = 0;
                depth = 0;
                continue;
            }
            if (e.kind == markdown::EventKind::Start) {
                ++depth;
                continue;
            }
            if (depth == 0 || (e.kind == markdown::EventKind::End && --depth == 0)) {
                reader.group(events.subspan(from, i + 1 - from));
                from = i + 1;
            }
        }
        if (from < events.size())
            reader.group(events.subspan(from));
    };
    markdown::parse_each(text, setup.options(), setup.resolver, ready, each);
    reader.end();
}

}  // namespace morv
