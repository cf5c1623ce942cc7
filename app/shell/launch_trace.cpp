#include "app/shell/launch_trace.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

namespace morv {

namespace {

std::atomic<bool> tracing{false};
window::Instant origin{};
std::FILE* stream = stderr;

// How long ago the kernel started the process, from its start time in clock ticks since boot:
// a tick's precision, enough to show what the dynamic loader and static constructors took.
std::optional<double> ms_since_exec() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command's name may hold spaces; the fields after it are counted from its ')'.
    auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    const char* p = stat.c_str() + close + 1;
    for (int field = 3; field < 22 && *p; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    char* end = nullptr;
    unsigned long long ticks = std::strtoull(p, &end, 10);
    timespec now{};
    if (end == p || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    double started = double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - started;
}

}  // namespace

void begin_launch_trace(window::Instant start, std::FILE* out) {
    if (!std::getenv("MORV_TRACE_LAUNCH"))
        return;
    origin = start;
    stream = out;
    tracing.store(true, std::memory_order_release);
    double at = std::chrono::duration<double, std::milli>(window::Clock::now() - start).count();
    if (auto exec = ms_since_exec())
        fmt::print(stream, "morv: launch: entry reached {:.0f} ms after exec (to a clock tick)\n", *exec - at);
    trace_launch("entry");
}

void trace_launch(std::string_view step) {
    if (!tracing.load(std::memory_order_acquire))
        return;
    double ms = std::chrono::duration<double, std::milli>(window::Clock::now() - origin).count();
    fmt::print(stream, "morv: launch: {:8.2f} ms  thread {}  {}\n", ms, long(syscall(SYS_gettid)), step);
}

void end_launch_trace(std::string_view step) {
    if (!tracing.load(std::memory_order_acquire))
        return;
    trace_launch(step);
    tracing.store(false, std::memory_order_release);
}

}  // namespace morv
