/*
 * Opens the large fixture in a tab with no window and types letters into it. All state lives in
 * the tab that edit_burst_tab returns: type_edit_burst changes its document, selection and view in
 * place. A second call on the same tab therefore types on from the caret the first one left, with
 * the text starting again at key 0.
 */
#include "app/latency/edit_burst.hpp"

#include "app/latency/latency_cases.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"

namespace morv::latency {

EditorTab edit_burst_tab() {
    Document document = parse_markdown(LARGE_FIXTURE);
    // Worked out before the move below, which empties `document`; the point refers to its block by
    // id.
    const TextPoint caret = case_caret(LatencyPosition::LargeMiddle, document);
    EditorTab tab = EditorTab::create(std::move(document));
    EditorView& view = tab.view();
    view.set_geometry(tab.engine().document(), Rect{0, 0, 1200, 900}, 1);
    tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(caret)});
    view.ensure_caret_visible(tab.engine().document(), tab.engine().selection());
    view.settle(tab.engine().document());
    return tab;
}

void type_edit_burst(EditorTab& tab, std::size_t keys, std::vector<std::chrono::nanoseconds>* times) {
    EditorEngine& engine = tab.engine();
    EditorView& view = tab.view();
    for (std::size_t k = 0; k < keys; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        const LatencyKey key = latency_key(LatencyBurst::Fast, k);
        DispatchOutcome outcome = engine.dispatch_interactive(EditCommand::InsertText{std::string(key.text)}, true);
        view.sync_dirty(engine.document(), outcome);
        view.settle(engine.document());
        view.ensure_caret_visible(engine.document(), engine.selection());
        if (times)
            times->push_back(elapsed(t0, std::chrono::steady_clock::now()));
    }
}

}  // namespace morv::latency
