// Both streams come through pipes read with poll, so that neither can fill and stall the child
// while the other is read, and the deadline is checked between reads.
#include "app/diagnostics/exports/tool_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "platform/process/process.hpp"

namespace morv::diagnostics {

namespace {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Appends what is readable now; false once the writer has closed its end.
bool drain(int fd, std::string& kept, bool& cut, std::size_t cap) {
    std::array<char, 65536> buffer;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    const std::size_t room = cap > kept.size() ? cap - kept.size() : 0;
    const std::size_t take = std::min(room, static_cast<std::size_t>(n));
    kept.append(buffer.data(), take);
    if (take < static_cast<std::size_t>(n))
        cut = true;
    return true;
}

}  // namespace

const ToolPaths& tool_paths() {
    static const ToolPaths paths;
    return paths;
}

Result<ToolOutput> run_tool(const std::filesystem::path& program, std::span<const std::string> arguments,
                            const ToolLimits& limits) {
    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        return fail(fmt::format("{}: {}", program.string(), std::strerror(errno)));
    Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0)
        return fail(fmt::format("{}: {}", program.string(), std::strerror(errno)));
    Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

    auto child = process::spawn_confined(program, arguments, out_write.get(), err_write.get(), process::ChildLimits{});
    out_write.reset();
    err_write.reset();
    if (!child)
        return fail(fmt::format("{}: {}", program.string(), child.error().text));

    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    const auto timed_out = [&]() -> std::unexpected<Error> {
        child->kill_and_reap();
        return fail(fmt::format("{} did not finish within {:g} s and was stopped", program.string(),
                                std::chrono::duration<double>(limits.timeout).count()));
    };
    ToolOutput run;
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return timed_out();
        std::array<pollfd, 2> watched{{{out_open ? out_read.get() : -1, POLLIN, 0},
                                       {err_open ? err_read.get() : -1, POLLIN, 0}}};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(wait, 1000)));
        if (ready < 0 && errno != EINTR)
            return fail(fmt::format("{}: {}", program.string(), std::strerror(errno)));
        if (ready <= 0)
            continue;
        if (out_open && (watched[0].revents & (POLLIN | POLLHUP | POLLERR)))
            out_open = drain(out_read.get(), run.out, run.out_cut, limits.output_cap);
        if (err_open && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)))
            err_open = drain(err_read.get(), run.err, run.err_cut, limits.output_cap);
    }
    // Both streams are closed; a child that closed them early may still run.
    for (;;) {
        auto status = child->try_wait();
        if (!status)
            return std::unexpected(status.error());
        if (*status) {
            run.status = **status;
            return run;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return timed_out();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace morv::diagnostics
