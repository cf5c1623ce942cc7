// A tab's export: at most one job, which moves from the request through the save panel and the
// sliced copy of the document to the running export thread, and the counter its replies are
// matched by. Dropping a job in any way (the tab closes, the job is replaced or taken) cancels a
// running export and lets go of an open save panel; their threads are kept to be joined when the
// loop ends, so no thread outlives the application.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/threads/threads.hpp"
#include "app/ui/export_options.hpp"
#include "core/model/document.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "platform/window/window.hpp"

namespace morv {

// Threads whose job went first, joined at the end of the loop (main thread only).
void keep_export_thread(NamedThread thread);
void join_export_threads();
std::size_t kept_export_threads();

struct ExportJobState {
    // Chosen in the dialog; the save panel opens at the next idle step.
    struct Requested {
        ui::ExportKind kind;
        ui::ExportOptions options;
    };
    // The save panel is open; its waiter posts the answer.
    struct AwaitingDestination {
        std::uint64_t job = 0;
        ui::ExportKind kind;
        ui::ExportOptions options;
        std::optional<dialogs::AsyncSavePanel> panel;
        NamedThread waiter;
    };
    // The document is copied in slices between events; an edit restarts the copy.
    struct Collecting {
        std::filesystem::path destination;
        std::vector<BlockKind> blocks;
        window::Instant next_slice{};
        std::uint64_t revision = 0;
        ui::ExportKind kind;
        ui::ExportOptions options;
    };
    // The export thread owns the copy; only its result comes back.
    struct Running {
        std::string file_name;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::uint64_t job = 0;
        ui::ExportKind kind;
        NamedThread thread;
    };
    std::variant<Requested, AwaitingDestination, Collecting, Running> stage;
};

class TabExport {
public:
    TabExport() = default;
    TabExport(TabExport&& other) noexcept
        : job_(std::exchange(other.job_, std::nullopt)), counter_(other.counter_), kind_(other.kind_) {}
    TabExport& operator=(TabExport&& other) noexcept {
        if (this != &other) {
            drop();
            job_ = std::exchange(other.job_, std::nullopt);
            counter_ = other.counter_;
            kind_ = other.kind_;
        }
        return *this;
    }
    ~TabExport() { drop(); }

    const std::optional<ExportJobState>& job() const { return job_; }
    std::optional<ExportJobState>& job() { return job_; }
    // The job out of the tab: the caller owns it (and its threads) from here.
    std::optional<ExportJobState> take() { return std::exchange(job_, std::nullopt); }
    // Drops the job: a running export's cancel flag is set, an open panel answers none, and the
    // threads are kept to be joined when the loop ends.
    void drop();
    // The number the next panel or export thread is known by.
    std::uint64_t next_job() { return ++counter_; }
    // The kind the export card shows.
    ui::ExportKind kind() const { return kind_; }
    void set_kind(ui::ExportKind kind) { kind_ = kind; }

private:
    std::optional<ExportJobState> job_;
    std::uint64_t counter_ = 0;
    ui::ExportKind kind_ = ui::ExportKind::Pdf;
};

// Lets go of a job taken out of its tab, as TabExport::drop does.
void discard_export_job(ExportJobState job);

}  // namespace morv
