// The self-tests' benchmarks run the program's entry in process: the headless back end on the
// real clock (so that the stages meet the timing they measure) with the developer modes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/diagnostics/developer_modes.hpp"
#include "app/shell/entry.hpp"

namespace morv::diagnostics::testing {

// What the run printed on standard output; `env` gives what differs (a spell checker, say).
inline std::string run_self_test_in_process(std::vector<std::string> args, AppEnvironment env = {}) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    std::FILE* err = std::tmpfile();
    env.headless = true;
    env.headless_options.virtual_clock = false;
    env.out = out;
    env.err = err;
    app_main(args, env, developer_modes());
    std::fflush(out);
    std::string text(data, size);
    std::fclose(out);
    std::free(data);
    std::fclose(err);
    return text;
}

}  // namespace morv::diagnostics::testing
