// fork and exec by hand: posix_spawn cannot set resource limits or the parent-death signal.
// Between fork and exec the child of a threaded program may call only async-signal-safe
// functions, so everything it needs is prepared before the fork.
#include "platform/process/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace morv::process {

namespace {

std::unexpected<Error> fail_errno(int error) { return fail(std::strerror(error)); }

int status_code(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 255;
}

void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The child's side; never returns.
[[noreturn]] void start_child(const char* program, char* const* argv, int null_fd, int out_fd, int err_fd,
                              int report_fd, pid_t parent, const ChildLimits& limits) {
    auto die = [report_fd](int error) {
        [[maybe_unused]] ssize_t n = ::write(report_fd, &error, sizeof error);
        ::_exit(127);
    };
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        die(errno);
    if (::getppid() != parent)  // the starting thread already ended
        ::_exit(127);
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &default_action, nullptr);  // an ignored signal stays ignored across exec
    if (::dup2(null_fd, 0) < 0 || ::dup2(out_fd >= 0 ? out_fd : null_fd, 1) < 0 || ::dup2(err_fd >= 0 ? err_fd : null_fd, 2) < 0)
        die(errno);
    const rlimit address{limits.address_space_bytes, limits.address_space_bytes};
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds};
    const rlimit core{0, 0};
    if ((limits.address_space_bytes != 0 && ::setrlimit(RLIMIT_AS, &address) != 0) ||
        (limits.cpu_seconds != 0 && ::setrlimit(RLIMIT_CPU, &cpu) != 0) || ::setrlimit(RLIMIT_CORE, &core) != 0)
        die(errno);
    // Everything above the standard three closes at exec, the report pipe included.
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        die(errno);
    char* const empty_environment[] = {nullptr};
    ::execve(program, argv, empty_environment);
    die(errno);
    ::_exit(127);
}

}  // namespace

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        if (pid_ > 0)
            kill_and_reap();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

Child::~Child() {
    if (pid_ > 0)
        kill_and_reap();
}

Result<std::optional<int>> Child::try_wait() {
    if (pid_ <= 0)
        return fail("No child process");
    siginfo_t info{};
    // Look without reaping, so that the group id stays reserved while stragglers are killed.
    int r;
    while ((r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
    }
    if (r < 0)
        return fail_errno(errno);
    if (info.si_pid == 0)
        return std::optional<int>{};
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0)
        return fail_errno(errno);
    pid_ = -1;
    return std::optional<int>{status_code(status)};
}

void Child::kill_and_reap() {
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);  // in case it died before joining its own group
    reap(pid_);
    pid_ = -1;
}

Result<Child> spawn_confined(const std::filesystem::path& program, std::span<const std::string> arguments,
                             int standard_output, const ChildLimits& limits) {
    return spawn_confined(program, arguments, standard_output, -1, limits);
}

Result<Child> spawn_confined(const std::filesystem::path& program, std::span<const std::string> arguments,
                             int standard_output, int standard_error, const ChildLimits& limits) {
    if (!program.is_absolute())
        return fail("The helper program's path is not absolute");
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(program.string());
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);

    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return fail_errno(errno);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(null_fd);
        return fail_errno(error);
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0)
        start_child(texts[0].c_str(), argv.data(), null_fd, standard_output, standard_error, report[1], parent,
                    limits);
    const int fork_error = errno;
    ::close(report[1]);
    ::close(null_fd);
    if (pid < 0) {
        ::close(report[0]);
        return fail_errno(fork_error);
    }
    // The parent joins the child to its own group too, so that a kill reaches it either way.
    ::setpgid(pid, pid);
    Child child(pid);
    int child_error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof child_error)) {
        child.kill_and_reap();
        return fail_errno(child_error);
    }
    return child;
}

Result<std::filesystem::path> executable_folder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n < 0)
        return fail_errno(errno);
    if (n == static_cast<ssize_t>(sizeof buffer))
        return fail("The program's path is too long");
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

}  // namespace morv::process
