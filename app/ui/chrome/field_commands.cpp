/*
 * Opens the link field filled with the caret's link, and cuts from whichever text widget of the
 * interface is being edited. An open popover's text area is tried before the single-line fields,
 * and a cut runs the same follow-up as any other edit of that widget.
 */
#include "app/ui/chrome/field_commands.hpp"

#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/popover_ops.hpp"
#include "app/ui/panels/link_field/link_field.hpp"
#include "app/ui/panels/popovers/popovers.hpp"

namespace morv::ui {

void open_link_field(Chrome& chrome, const EditorSnapshot& snapshot) {
    if (snapshot.plain)
        return;
    chrome.window_panels().command_palette.reset();
    DocumentPanels& panels = chrome.panels();
    panels.block_filter.reset();
    chrome.close_pill_menu();
    panels.link_field.emplace();
    panels.link_field->field.set_text(single_line_text(snapshot.link.value_or("")));
    panels.pill_dismissed_for.reset();
    chrome.bump();
}

FieldCut cut_field_selection(Chrome& chrome, const Document& document, const Selection& selection) {
    if (TextArea* area = open_popover_area(chrome)) {
        FieldCut out{area->cut(), UiResponse::none(), true};
        after_popover_edit(chrome);  // the math preview follows the cut
        return out;
    }
    InputField* field = focused_field(chrome);
    if (!field)
        return {};
    FieldCut out;
    out.handled = true;
    out.text = field->cut();
    // With nothing selected the follow-up is skipped, but `handled` stays true because a field was
    // there.
    out.response = out.text ? after_field_edit(chrome, document, selection) : UiResponse::none();
    return out;
}

}  // namespace morv::ui
