/*
 * Returns a view of one string literal, joined from adjacent pieces at compile time, so it stays
 * valid for the whole run; the text has no newline at its end.
 */
#include "app/usage.hpp"

namespace morv {

std::string_view usage_text() {
    return "Usage: morv-app [FILE | --bench | --self-test [--full | --only STAGES] | --capture PATH.png"
           " | --capture-m3 DIR | --capture-m4 DIR | --capture-m6 DIR | --capture-m8 DIR | --capture-m9 DIR"
           " | --capture-m13b DIR | --capture-m16 DIR | --capture-m21 DIR | --preview-m10 SCENE"
           " | --preview-m11 SCENE | --preview-m12 SCENE | --preview-m13a SCENE | --preview-m14 SCENE"
           " | --preview-m15 SCENE | --preview-m17 SCENE | --preview-m19 SCENE | --preview-m20 SCENE"
           " | --preview-m22 SCENE | --preview-m23 SCENE]";
}

}  // namespace morv
