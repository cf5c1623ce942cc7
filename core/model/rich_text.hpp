// Rich text: the content of every text field. A RichText is a list of runs, each a piece of
// UTF-8 text with one set of marks, an optional link target and, for an inline object, one atom
// (image, footnote reference or math) whose run text is exactly U+FFFC. Offsets are byte offsets
// into the joined run texts, so an inline object is three bytes long.
//
// The runs are kept in one normal form so that equal content has one representation: no empty
// run, atom runs hold exactly U+FFFC, and no two neighbouring non-atom runs share marks and link.
// An empty field has no runs. Every operation below keeps that form; offsets past the end or
// inside a UTF-8 sequence are broken invariants and stop the program.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/check.hpp"
#include "core/model/link_slot.hpp"
#include "core/model/marks.hpp"

namespace morv {

// U+FFFC OBJECT REPLACEMENT CHARACTER, the text of every atom run.
inline constexpr std::string_view OBJECT_REPLACEMENT = "\xEF\xBF\xBC";

struct InlineImage {
    std::string src;
    std::string alt;
    std::string title;
    // The image's Markdown text as read, reused by the writer; dropped when src is rewritten.
    std::optional<std::string> source;

    // The kept source takes no part in equality.
    friend bool operator==(const InlineImage& a, const InlineImage& b) {
        return a.src == b.src && a.alt == b.alt && a.title == b.title;
    }
};

struct FootnoteRef {
    std::string label;  // as written
    std::string key;    // normalize_label(label)

    friend bool operator==(const FootnoteRef&, const FootnoteRef&) = default;
};

struct InlineMath {
    std::string tex;
    bool display = false;

    friend bool operator==(const InlineMath&, const InlineMath&) = default;
};

// Variant order is the atom's variant number: Image, FootnoteRef, Math.
using InlineAtom = std::variant<InlineImage, FootnoteRef, InlineMath>;

// An optional atom kept behind a pointer: few runs hold one, and held in place an image's
// strings would make every run of every field about three times its size. Reads as
// std::optional<InlineAtom>; copies copy the atom, equality compares it.
class AtomSlot {
public:
    AtomSlot() = default;
    AtomSlot(std::nullopt_t) {}
    AtomSlot(InlineAtom atom) : atom_(std::make_unique<InlineAtom>(std::move(atom))) {}
    AtomSlot(std::optional<InlineAtom> atom)
        : atom_(atom ? std::make_unique<InlineAtom>(std::move(*atom)) : nullptr) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, InlineAtom> &&
                 std::is_constructible_v<InlineAtom, T &&> && !std::is_same_v<std::remove_cvref_t<T>, AtomSlot> &&
                 !std::is_same_v<std::remove_cvref_t<T>, std::optional<InlineAtom>>)
    AtomSlot(T&& alternative) : atom_(std::make_unique<InlineAtom>(std::forward<T>(alternative))) {}

    AtomSlot(const AtomSlot& other) : atom_(other.atom_ ? std::make_unique<InlineAtom>(*other.atom_) : nullptr) {}
    AtomSlot(AtomSlot&&) noexcept = default;
    AtomSlot& operator=(const AtomSlot& other) {
        if (this != &other)
            atom_ = other.atom_ ? std::make_unique<InlineAtom>(*other.atom_) : nullptr;
        return *this;
    }
    AtomSlot& operator=(AtomSlot&&) noexcept = default;
    AtomSlot& operator=(std::nullopt_t) {
        atom_.reset();
        return *this;
    }

    bool has_value() const { return atom_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() { atom_.reset(); }
    template <class... Args>
    InlineAtom& emplace(Args&&... args) {
        atom_ = std::make_unique<InlineAtom>(std::forward<Args>(args)...);
        return *atom_;
    }

    // Asking for the atom of a run without one is a broken invariant.
    const InlineAtom& operator*() const { return *checked(); }
    InlineAtom& operator*() { return *checked(); }
    const InlineAtom* operator->() const { return checked(); }
    InlineAtom* operator->() { return checked(); }
    const InlineAtom& value() const { return *checked(); }
    InlineAtom& value() { return *checked(); }

    friend bool operator==(const AtomSlot& a, const AtomSlot& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a.atom_ == *b.atom_);
    }
    friend bool operator==(const AtomSlot& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const AtomSlot& a, const InlineAtom& b) { return a.has_value() && *a.atom_ == b; }

private:
    InlineAtom* checked() const {
        check(atom_ != nullptr, "a run without an atom was asked for its atom");
        return atom_.get();
    }

    std::unique_ptr<InlineAtom> atom_;
};

struct InlineRun {
    std::string text;
    MarkSet marks;
    LinkSlot link;
    AtomSlot atom;

    friend bool operator==(const InlineRun&, const InlineRun&) = default;

    // A run of one atom; its text is U+FFFC.
    static InlineRun of_atom(InlineAtom atom, MarkSet marks = {}, LinkSlot link = {});
};

// Two runs merge into one when neither is an atom and marks and link agree. Inline: every walk
// over runs asks it of each neighbour.
inline bool same_style(const InlineRun& a, const InlineRun& b) {
    return !a.atom && !b.atom && a.marks == b.marks && a.link == b.link;
}

struct LinkExtent {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string target;

    friend bool operator==(const LinkExtent&, const LinkExtent&) = default;
};

struct MathAt {
    std::size_t start = 0;
    InlineMath math;
};

struct RichText {
    std::vector<InlineRun> runs;

    friend bool operator==(const RichText&, const RichText&) = default;

    static RichText from_runs(std::vector<InlineRun> runs);
    // One unstyled run; no runs for the empty text.
    static RichText plain(std::string text);
    // Every "\n" becomes a space; for single-line fields.
    static RichText flatten_breaks(RichText text);

    bool empty() const { return runs.empty(); }
    // Byte length of the joined run texts.
    std::size_t size() const;
    std::string text() const;

    // True when the runs are in normal form.
    bool is_normal() const;
    // Brings the runs into normal form; allocates nothing when they already are.
    void normalize();

    // The runs cut to [start, end); no runs when start >= end.
    RichText slice(std::size_t start, std::size_t end) const;
    // Replaces [start, end) by `replacement`, merging the seams where styles agree.
    void replace_range(std::size_t start, std::size_t end, const RichText& replacement);
    void append(const RichText& other);

    // The first link span (maximal neighbouring runs with one target) with start <= offset <= end.
    std::optional<LinkExtent> link_extent(std::size_t offset) const;
    // The math atom run with start <= offset < end.
    std::optional<MathAt> math_at(std::size_t offset) const;

    // Plain text with inline objects spelled out: "[^label]", "$tex$" or "$$tex$$", image labels.
    std::string accessible_text() const;
    RichText to_unstyled() const;
};

// Adds `run` at the end of `runs` the normalising way: an atom run's text becomes U+FFFC, an
// empty run is dropped, a run that matches the last run's style joins it.
void push_run(std::vector<InlineRun>& runs, InlineRun run);

// The text that stands for an image: the alt text when it is not blank, else the last path
// segment of src (before any query or fragment of a web address), else "Image".
std::string image_label(std::string_view alt, std::string_view src);

// True when both lists hold the same footnote references at the same offsets, in the same order,
// with equal label and key.
bool same_footnote_refs(const std::vector<InlineRun>& old_runs, const std::vector<InlineRun>& new_runs);

}  // namespace morv
