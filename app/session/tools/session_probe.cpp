// Tests only: runs the Hot Exit saver of this program over a session folder in a process of its
// own, so that a test can crash it at any call, record what a power cut would keep, or kill it.
//
//   morv-session-probe script FOLDER   restores FOLDER, then saves every step of the test script
//                                      in turn, printing "saved {i}" after each
//   morv-session-probe loop FOLDER N   restores FOLDER, prints "ready", then saves the script's
//                                      steps for ever from step N, half of them in the background
#include "app/session/testing/save_script.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

namespace {

using namespace morv;
using namespace morv::testing_support;

SessionSaver restored_saver(const std::filesystem::path& folder) {
    auto restored = restore_session(folder);
    if (!restored) {
        fmt::print(stderr, "restore: {}\n", restored.error().text);
        std::exit(1);
    }
    SessionSaver saver = spawn_session_saver(folder, start_plain_saver_thread);
    saver.adopt_restored(*restored);
    return saver;
}

SessionResult<void> run_step(SessionSaver& saver, const ScriptStep& step, bool background) {
    if (step.clear)
        return clear_hot_exit_session(saver);
    if (background)
        return send_session_snapshot(saver, step.windows, script_drafts(), true);
    return save_session_and_wait(saver, step.windows, script_drafts(), true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    std::string_view mode = argv[1];
    std::filesystem::path folder = argv[2];
    const std::vector<ScriptStep> steps = save_script();
    SessionSaver saver = restored_saver(folder);
    if (mode == "script") {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (auto saved = run_step(saver, steps[i], false); !saved) {
                fmt::print(stderr, "step {}: {}\n", i + 1, saved.error().text);
                return 1;
            }
            fmt::print("saved {}\n", i + 1);
            std::fflush(stdout);
        }
        return 0;
    }
    if (mode == "loop" && argc == 4) {
        fmt::print("ready\n");  // the killer's clock starts here, not at a slow start-up
        std::fflush(stdout);
        for (std::size_t n = std::strtoull(argv[3], nullptr, 10);; ++n) {
            if (auto saved = run_step(saver, steps[n % steps.size()], n % 2 == 0); !saved) {
                fmt::print(stderr, "step {}: {}\n", n % steps.size() + 1, saved.error().text);
                return 1;
            }
        }
    }
    return 2;
}
