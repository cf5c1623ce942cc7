// One cadence pass's 80 keys through the engine's interactive dispatch and the view's sync and
// settle at the 50k-word scenario's typing target, for counting instructions under callgrind:
// `valgrind --tool=callgrind --toggle-collect=morv_type_cadence_pass cadence_keys` counts only
// the typing, not the reading of the fixture. Prints the number of keys typed.
#include <cstdio>

#include "app/cadence/cadence.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "core/engine/engine.hpp"

// Not inlined and with a plain name, so that callgrind can switch collection on around it.
extern "C" __attribute__((noinline)) std::size_t morv_type_cadence_pass(morv::EditorEngine* engine,
                                                                        morv::EditorView* view) {
    using namespace morv;
    for (std::size_t k = 0; k < CADENCE_KEYS; ++k) {
        EditCommand edit = std::get<KeyAction::Edit>(cadence_key_command(k).value).command;
        DispatchOutcome outcome = engine->dispatch_interactive(std::move(edit), true);
        view->sync_dirty(engine->document(), outcome);
        view->settle(engine->document());
        view->ensure_caret_visible(engine->document(), engine->selection());
    }
    return CADENCE_KEYS;
}

int main() {
    using namespace morv;
    auto fixture = build_cadence_fixture(2);
    if (!fixture) {
        std::fprintf(stderr, "morv: %s\n", fixture.error().text.c_str());
        return 1;
    }
    EditorEngine engine(std::move(fixture->document));
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
    view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
    view.settle(engine.document());
    engine.dispatch(EditCommand::SetSelection{Selection::caret(fixture->target)});
    view.ensure_caret_visible(engine.document(), engine.selection());
    view.settle(engine.document());
    std::printf("%zu keys\n", morv_type_cadence_pass(&engine, &view));
    return 0;
}
