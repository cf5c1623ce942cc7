// morv-edit-burst: the latency benchmark's typed burst without a window, for callgrind, which
// collects only inside `morv_edit_burst` (--collect-atstart=no --toggle-collect=morv_edit_burst).
#include <cstdio>

#include "app/latency/edit_burst.hpp"

extern "C" void morv_edit_burst(morv::EditorTab* tab);
extern "C" __attribute__((noinline)) void morv_edit_burst(morv::EditorTab* tab) {
    morv::latency::type_edit_burst(*tab, morv::latency::EDIT_BURST_KEYS);
}

int main() {
    morv::EditorTab tab = morv::latency::edit_burst_tab();
    morv_edit_burst(&tab);
    std::printf("%zu keys\n", morv::latency::EDIT_BURST_KEYS);
    return 0;
}
