// The save panel's waiter.
#include "app/shell/workers/export_picker.hpp"

namespace morv {

// Waits on a thread for the save panel's answer and posts it with its tab and job ids; the
// thread's lambda owns what the body borrows by reference.
void run_export_picker(dialogs::PendingPath answer, ExportJobId id, const AppProxy& proxy) {
    auto chosen = answer.wait();
    (void)proxy.post(AppEvent{AppEvent::ExportDestination{std::move(chosen), id.tab, id.job}});
}

Result<NamedThread> start_export_picker(dialogs::PendingPath answer, ExportJobId id, AppProxy proxy) {
    return spawn_thread(EXPORT_PICKER_THREAD, [answer = std::move(answer), id, proxy = std::move(proxy)] {
        run_export_picker(answer, id, proxy);
    });
}

}  // namespace morv
