#include "platform/unicode/grapheme.hpp"

#include <array>
#include <cstdint>

#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace morv::unicode {
namespace {

// Grapheme_Cluster_Break values that the rules tell apart.
enum class Gcb : std::uint8_t { Other, CR, LF, Control, Extend, ZWJ, RI, Prepend, SpacingMark, L, V, T, LV, LVT };

struct Props {
    Gcb gcb = Gcb::Other;
    bool pict = false;  // Extended_Pictographic
};

constexpr std::array<Props, 128> ASCII_PROPS = [] {
    std::array<Props, 128> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c].gcb = Gcb::Control;
    t[0x7F].gcb = Gcb::Control;
    t['\r'].gcb = Gcb::CR;
    t['\n'].gcb = Gcb::LF;
    return t;
}();

Props props_of(char32_t cp) {
    if (cp < 0x80)
        return ASCII_PROPS[cp];
    const auto c = static_cast<UChar32>(cp);
    Props p;
    p.pict = u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_CR: p.gcb = Gcb::CR; break;
        case U_GCB_LF: p.gcb = Gcb::LF; break;
        case U_GCB_CONTROL: p.gcb = Gcb::Control; break;
        case U_GCB_EXTEND:
        case U_GCB_E_MODIFIER: p.gcb = Gcb::Extend; break;
        case U_GCB_ZWJ: p.gcb = Gcb::ZWJ; break;
        case U_GCB_REGIONAL_INDICATOR: p.gcb = Gcb::RI; break;
        case U_GCB_PREPEND: p.gcb = Gcb::Prepend; break;
        case U_GCB_SPACING_MARK: p.gcb = Gcb::SpacingMark; break;
        case U_GCB_L: p.gcb = Gcb::L; break;
        case U_GCB_V: p.gcb = Gcb::V; break;
        case U_GCB_T: p.gcb = Gcb::T; break;
        case U_GCB_LV: p.gcb = Gcb::LV; break;
        case U_GCB_LVT: p.gcb = Gcb::LVT; break;
        default: p.gcb = Gcb::Other; break;
    }
    return p;
}

inline bool is_cont(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr char32_t ATOM_READING = 0x2028;

struct Char {
    std::size_t start = 0, end = 0;  // field offsets
    Props props;
};

// Walks code points over the runs in place. A character is a lead byte with the continuation
// bytes after it in the same run (U+FFFD unless they decode as one well-formed sequence), so the
// walk lands only on character boundaries, forward and backward alike.
class Walker {
public:
    Walker(std::span<const TextRun> runs, std::size_t run, std::size_t run_start, std::size_t offset)
        : runs_(runs), run_(run), run_start_(run_start), offset_(offset) {}

    std::size_t offset() const { return offset_; }
    std::size_t run() const { return run_; }
    std::size_t run_start() const { return run_start_; }

    // Reads the character at the position and moves past it; false at the end.
    bool forward(Char& c) {
        while (run_ < runs_.size() && offset_ == run_start_ + runs_[run_].text.size()) {
            if (run_ + 1 == runs_.size())
                return false;
            run_start_ += runs_[run_].text.size();
            ++run_;
        }
        if (run_ >= runs_.size())
            return false;
        const TextRun& r = runs_[run_];
        const std::size_t i = offset_ - run_start_;
        c.start = offset_;
        if (r.atom) {
            c.props = props_of(ATOM_READING);
            offset_ = run_start_ + r.text.size();
        } else {
            offset_ = run_start_ + i + read_at(r.text, i, c.props);
        }
        c.end = offset_;
        return true;
    }

    // Reads the character before the position and moves to its start; false at 0.
    bool backward(Char& c) {
        while (offset_ == run_start_) {
            if (run_ == 0)
                return false;
            --run_;
            run_start_ -= runs_[run_].text.size();
        }
        const TextRun& r = runs_[run_];
        const std::size_t i = offset_ - run_start_;
        c.end = offset_;
        if (r.atom) {
            c.props = props_of(ATOM_READING);
            offset_ = run_start_;
        } else {
            std::size_t j = i - 1;
            while (j > 0 && is_cont(r.text[j]))
                --j;
            read_at(r.text, j, c.props);
            offset_ = run_start_ + j;
        }
        c.start = offset_;
        return true;
    }

private:
    // Decodes the character at byte `i` of `t`; returns its size in bytes.
    static std::size_t read_at(std::string_view t, std::size_t i, Props& p) {
        const auto b = static_cast<unsigned char>(t[i]);
        if (b < 0x80) {
            p = ASCII_PROPS[b];
            return 1;
        }
        const utf8::Decoded d = utf8::decode(t, i);
        std::size_t n = d.size;
        char32_t cp = d.cp;
        while (i + n < t.size() && is_cont(t[i + n])) {
            ++n;
            cp = utf8::REPLACEMENT;
        }
        p = props_of(cp);
        return n;
    }

    std::span<const TextRun> runs_;
    std::size_t run_, run_start_, offset_;
};

enum class Pair : std::uint8_t { Break, Keep, Emoji, Regional };

// The pair rules GB3 to GB13; Emoji and Regional still need the context before the pair.
Pair pair_rule(Gcb a, Props b) {
    if (a == Gcb::CR && b.gcb == Gcb::LF) return Pair::Keep;                         // GB3
    if (a == Gcb::CR || a == Gcb::LF || a == Gcb::Control) return Pair::Break;       // GB4
    if (b.gcb == Gcb::CR || b.gcb == Gcb::LF || b.gcb == Gcb::Control) return Pair::Break;  // GB5
    if (a == Gcb::L && (b.gcb == Gcb::L || b.gcb == Gcb::V || b.gcb == Gcb::LV || b.gcb == Gcb::LVT))
        return Pair::Keep;                                                            // GB6
    if ((a == Gcb::LV || a == Gcb::V) && (b.gcb == Gcb::V || b.gcb == Gcb::T)) return Pair::Keep;  // GB7
    if ((a == Gcb::LVT || a == Gcb::T) && b.gcb == Gcb::T) return Pair::Keep;         // GB8
    if (b.gcb == Gcb::Extend || b.gcb == Gcb::ZWJ) return Pair::Keep;                 // GB9
    if (b.gcb == Gcb::SpacingMark) return Pair::Keep;                                 // GB9a
    if (a == Gcb::Prepend) return Pair::Keep;                                         // GB9b
    if (a == Gcb::ZWJ && b.pict) return Pair::Emoji;                                  // GB11
    if (a == Gcb::RI && b.gcb == Gcb::RI) return Pair::Regional;                      // GB12, GB13
    return Pair::Break;                                                               // GB999
}

// What the rules need to know about the text up to and including one character.
struct State {
    Gcb gcb = Gcb::Other;
    bool ri_odd = false;          // it ends an odd number of regional indicators
    bool pict_seq = false;        // it ends ExtPict Extend*
    bool zwj_after_pict = false;  // it is a ZWJ that follows ExtPict Extend*
};

State advance(const State& s, const Char& c) {
    State n;
    n.gcb = c.props.gcb;
    n.ri_odd = c.props.gcb == Gcb::RI && !(s.gcb == Gcb::RI && s.ri_odd);
    n.pict_seq = c.props.pict || (c.props.gcb == Gcb::Extend && s.pict_seq);
    n.zwj_after_pict = c.props.gcb == Gcb::ZWJ && s.pict_seq;
    return n;
}

// The state of character `c`, looking back from `before` (a walker at c's start) as far as the
// rules need.
State state_of(const Char& c, Walker before) {
    State s;
    s.gcb = c.props.gcb;
    Char x;
    if (c.props.gcb == Gcb::RI) {
        std::size_t count = 1;
        while (before.backward(x) && x.props.gcb == Gcb::RI)
            ++count;
        s.ri_odd = count % 2 == 1;
    } else if (c.props.pict) {
        s.pict_seq = true;
    } else if (c.props.gcb == Gcb::Extend || c.props.gcb == Gcb::ZWJ) {
        bool found = false;
        while (before.backward(x)) {
            if (x.props.pict) {
                found = true;
                break;
            }
            if (x.props.gcb != Gcb::Extend)
                break;
        }
        (c.props.gcb == Gcb::Extend ? s.pict_seq : s.zwj_after_pict) = found;
    }
    return s;
}

bool breaks_between(const State& a, Props b) {
    switch (pair_rule(a.gcb, b)) {
        case Pair::Break: return true;
        case Pair::Keep: return false;
        case Pair::Emoji: return !a.zwj_after_pict;
        case Pair::Regional: return !a.ri_odd;
    }
    return true;
}

}  // namespace

GraphemeCursor::GraphemeCursor(std::span<const TextRun> runs, std::size_t offset) : runs_(runs) {
    for (const TextRun& r : runs_)
        length_ += r.text.size();
    set_offset(offset);
}

void GraphemeCursor::set_offset(std::size_t offset) {
    offset_ = offset < length_ ? offset : length_;
    run_ = 0;
    run_start_ = 0;
    if (runs_.empty())
        return;
    // The run that holds the offset; at the end, the last run.
    while (run_ + 1 < runs_.size() && offset_ >= run_start_ + runs_[run_].text.size()) {
        run_start_ += runs_[run_].text.size();
        ++run_;
    }
}

bool GraphemeCursor::on_char_boundary() const {
    if (offset_ == length_ || offset_ == run_start_)
        return true;
    const TextRun& r = runs_[run_];
    return !r.atom && !is_cont(r.text[offset_ - run_start_]);
}

bool GraphemeCursor::is_boundary() const {
    if (offset_ == 0 || offset_ == length_)
        return true;
    if (!on_char_boundary())
        return false;
    // Most text is ASCII: a pair of ASCII bytes breaks unless it is CR LF.
    const TextRun& r = runs_[run_];
    const std::size_t i = offset_ - run_start_;
    if (!r.atom && i > 0) {
        const auto before = static_cast<unsigned char>(r.text[i - 1]);
        const auto at = static_cast<unsigned char>(r.text[i]);
        if (before < 0x80 && at < 0x80)
            return !(before == '\r' && at == '\n');
    }
    Walker w(runs_, run_, run_start_, offset_);
    Char a, b;
    Walker after = w;
    after.forward(b);
    w.backward(a);
    return breaks_between(state_of(a, w), b.props);
}

std::optional<std::size_t> GraphemeCursor::next() {
    if (offset_ >= length_ || !on_char_boundary())
        return std::nullopt;
    // Most text is ASCII: an ASCII byte other than CR followed by an ASCII byte is a cluster.
    const TextRun& r = runs_[run_];
    const std::size_t i = offset_ - run_start_;
    if (!r.atom && i + 1 < r.text.size()) {
        const auto at = static_cast<unsigned char>(r.text[i]);
        if (at < 0x80 && at != '\r' && static_cast<unsigned char>(r.text[i + 1]) < 0x80) {
            ++offset_;
            return offset_;
        }
    }
    Walker w(runs_, run_, run_start_, offset_);
    Char c;
    Walker at_c = w;
    w.forward(c);
    State s = state_of(c, at_c);
    for (;;) {
        const Walker here = w;
        if (!w.forward(c) || breaks_between(s, c.props)) {
            move_to(here.offset(), here.run(), here.run_start());
            break;
        }
        s = advance(s, c);
    }
    return offset_;
}

std::optional<std::size_t> GraphemeCursor::prev() {
    if (offset_ == 0 || !on_char_boundary())
        return std::nullopt;
    Walker w(runs_, run_, run_start_, offset_);
    Char b, a;
    w.backward(b);
    for (;;) {
        const Walker at_b = w;
        if (!w.backward(a))
            break;  // offset 0
        if (breaks_between(state_of(a, w), b.props)) {
            w = at_b;
            break;
        }
        b = a;
    }
    move_to(w.offset(), w.run(), w.run_start());
    return offset_;
}

void GraphemeCursor::move_to(std::size_t offset, std::size_t run, std::size_t run_start) {
    offset_ = offset;
    run_ = run;
    run_start_ = run_start;
    // The run that holds the offset is the later one at a run's end.
    while (run_ + 1 < runs_.size() && offset_ >= run_start_ + runs_[run_].text.size()) {
        run_start_ += runs_[run_].text.size();
        ++run_;
    }
}

bool is_grapheme_boundary(std::span<const TextRun> runs, std::size_t offset) {
    if (offset == 0)
        return true;
    GraphemeCursor c(runs, offset);
    return offset <= c.length() && c.is_boundary();
}

std::optional<std::size_t> next_grapheme(std::span<const TextRun> runs, std::size_t offset) {
    GraphemeCursor c(runs, offset);
    if (offset > c.length())
        return std::nullopt;
    return c.next();
}

std::optional<std::size_t> prev_grapheme(std::span<const TextRun> runs, std::size_t offset) {
    GraphemeCursor c(runs, offset);
    if (offset > c.length())
        return std::nullopt;
    return c.prev();
}

std::size_t floor_grapheme(std::span<const TextRun> runs, std::size_t offset) {
    GraphemeCursor c(runs, offset);  // limits the offset to the length
    while (!c.on_char_boundary())
        c.set_offset(c.offset() - 1);
    if (c.is_boundary())
        return c.offset();
    return c.prev().value_or(0);
}

std::size_t ceil_grapheme(std::span<const TextRun> runs, std::size_t offset) {
    GraphemeCursor c(runs, offset);
    if (offset > c.length())
        return c.length();
    if (c.is_boundary())
        return offset;
    return c.next().value_or(c.length());
}

namespace {
std::span<const TextRun> one_run(const TextRun& r) { return {&r, 1}; }
}  // namespace

bool is_grapheme_boundary(std::string_view text, std::size_t offset) {
    const TextRun r{text};
    return is_grapheme_boundary(one_run(r), offset);
}
std::optional<std::size_t> next_grapheme(std::string_view text, std::size_t offset) {
    const TextRun r{text};
    return next_grapheme(one_run(r), offset);
}
std::optional<std::size_t> prev_grapheme(std::string_view text, std::size_t offset) {
    const TextRun r{text};
    return prev_grapheme(one_run(r), offset);
}
std::size_t floor_grapheme(std::string_view text, std::size_t offset) {
    const TextRun r{text};
    return floor_grapheme(one_run(r), offset);
}
std::size_t ceil_grapheme(std::string_view text, std::size_t offset) {
    const TextRun r{text};
    return ceil_grapheme(one_run(r), offset);
}

}  // namespace morv::unicode
