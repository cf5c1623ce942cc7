/*
 * Lets go of export jobs without waiting for their threads. Dropping a job signals its open panel
 * or running export to stop, then moves the thread into one mutex-guarded list that a later call
 * empties and joins. Jobs in the two stages that own no thread are simply destroyed.
 */
#include "app/shell/tab/export_state.hpp"

#include <mutex>

#include "base/overloaded.hpp"

namespace morv {
namespace {

struct Kept {
    std::mutex mutex;
    std::vector<NamedThread> threads;
};

Kept& kept() {
    static Kept* k = new Kept;  // never destroyed: joined by the loop's end, not by exit
    return *k;
}

}  // namespace

void keep_export_thread(NamedThread thread) {
    if (!thread.joinable())
        return;
    std::lock_guard lock(kept().mutex);
    kept().threads.push_back(std::move(thread));
}

void join_export_threads() {
    std::vector<NamedThread> threads;
    {
        std::lock_guard lock(kept().mutex);
        // Swapping the list out under the lock leaves the joins to run after it is released, so a
        // slow thread never holds up keep_export_thread.
        threads.swap(kept().threads);
    }
    threads.clear();  // joins each
}

std::size_t kept_export_threads() {
    std::lock_guard lock(kept().mutex);
    return kept().threads.size();
}

void discard_export_job(ExportJobState job) {
    std::visit(Overloaded{
                   [](ExportJobState::Requested&) {},
                   [](ExportJobState::AwaitingDestination& a) {
                       a.panel.reset();  // answers none, which frees the waiter
                       keep_export_thread(std::move(a.waiter));
                   },
                   [](ExportJobState::Collecting&) {},
                   [](ExportJobState::Running& r) {
                       if (r.cancel)
                           r.cancel->store(true, std::memory_order_release);
                       keep_export_thread(std::move(r.thread));
                   },
               },
               job.stage);
}

void TabExport::drop() {
    // take empties the tab's slot first, so a second drop finds nothing.
    if (auto job = take())
        discard_export_job(std::move(*job));
}

}  // namespace morv
