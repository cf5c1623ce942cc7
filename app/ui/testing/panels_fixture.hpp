// Panels over real engines: a chrome on a virtual clock, an engine over a Markdown document, a
// painter into an overlay, and helpers that apply a panel's answer to the engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/panels/list_window.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/layout/shaping.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv::ui::testing {

inline TextLayout& label_layout() {
    static TextLayout layout = TextLayout::from_fonts(morv::testing::builtin_fonts());
    return layout;
}

// Distinct colours, so a test can tell which role a primitive was drawn in.
inline ChromeColors test_colors() {
    ChromeColors c{};
    const std::uint8_t base = 10;
    Color* slots[] = {&c.chrome_bg, &c.ink,    &c.accent,      &c.muted, &c.faint,  &c.hairline,
                      &c.border,    &c.subtle_fill, &c.hover_fill, &c.accent_tint, &c.raised, &c.well,
                      &c.matte,     &c.danger, &c.shadow_soft, &c.shadow, &c.shadow_deep, &c.positive};
    std::uint8_t i = 0;
    for (Color* s : slots)
        *s = Color{std::uint8_t(base + i * 12), std::uint8_t(200 - i * 9), std::uint8_t(i * 7), 255}, ++i;
    return c;
}

struct Canvas {
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache cache;
    Painter p{std::nullopt, std::nullopt, overlay, regions, label_layout(), cache, test_colors(), std::nullopt};

    void clear() {
        overlay.clear();
        regions.clear();
    }
    std::vector<HitRegion> regions_of(HitKind kind) const {
        std::vector<HitRegion> out;
        for (const HitRegion& r : regions)
            if (r.target.kind == kind)
                out.push_back(r);
        return out;
    }
    // Whether a label of this text and style was drawn.
    bool drew(std::string_view text, const LabelStyle& style) const {
        const auto label = cache.find(text, style);
        if (!label)
            return false;
        for (const Prim& prim : overlay.prims())
            if (auto* t = std::get_if<Prim::Text>(&prim.value); t && t->label == label)
                return true;
        return false;
    }
    // The texts drawn, by byte length and colour.
    std::vector<const Prim::Text*> texts() const {
        std::vector<const Prim::Text*> out;
        for (const Prim& prim : overlay.prims())
            if (auto* t = std::get_if<Prim::Text>(&prim.value))
                out.push_back(t);
        return out;
    }
};

// A document read from Markdown in an engine, with the caret where the test puts it.
struct PanelEngine {
    EditorEngine engine;
    explicit PanelEngine(std::string_view markdown) : engine(parse_markdown(markdown)) {}
    explicit PanelEngine(Document document) : engine(std::move(document)) {}

    const Document& document() const { return engine.document(); }
    const Selection& selection() const { return engine.selection(); }
    EditorSnapshot snapshot() const { return snapshot::editor(engine); }
    BlockId block(std::size_t i) const { return document().blocks()[i].id; }
    // A collapsed caret (or a selection) inside block i's field `sub`.
    void select(std::size_t i, std::size_t anchor, std::size_t focus, SubTarget sub = SubTarget{}) {
        engine.dispatch(EditCommand::SetSelection{Selection{TextPoint{block(i), sub, anchor, Affinity::Downstream},
                                                            TextPoint{block(i), sub, focus, Affinity::Downstream},
                                                            std::nullopt, std::nullopt}});
    }
    void caret(std::size_t i, std::size_t offset, SubTarget sub = SubTarget{}) { select(i, offset, offset, sub); }
    // Runs the edits of a panel's answer; commands are left to the caller.
    void apply(const UiResponse& r) {
        for (const UiAction& a : r.actions) {
            if (auto* e = std::get_if<UiAction::Edit>(&a.value))
                engine.dispatch(e->edit);
            else if (auto* m = std::get_if<UiAction::EditThenOpenMath>(&a.value))
                engine.dispatch(m->edit);
        }
    }
    std::string markdown() const { return serialize_markdown(document()); }
};

inline ChromeKey key(KeyName name, bool shift = false, bool command = false) { return ChromeKey::named(name, shift, command); }
inline ChromeKey text(std::string s) { return ChromeKey::typed(std::move(s)); }

// The command a response runs, when it runs one.
inline std::optional<Command> run_command(const UiResponse& r) {
    for (const UiAction& a : r.actions)
        if (auto* c = std::get_if<UiAction::RunCommand>(&a.value))
            return c->command;
    return std::nullopt;
}

}  // namespace morv::ui::testing
