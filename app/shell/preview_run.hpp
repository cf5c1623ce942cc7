// A preview: one or more ordinary windows on fixed documents in a fixed interface state, opened
// by the first resumed event. The scenes live with the developer modes, above the shell; the
// shell only hands them the moment to open their windows.
#pragma once

#include "base/error.hpp"
#include "platform/window/window.hpp"

namespace morv {

class EditorApp;

class PreviewRun {
public:
    virtual ~PreviewRun() = default;
    // Opens the preview's windows and sets them up; the error ends the run.
    virtual Result<void> open(EditorApp& app, window::EventLoop& loop) = 0;
};

}  // namespace morv
