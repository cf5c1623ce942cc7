#include "platform/fs/fs.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <cerrno>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace morv::fs {

Result<void> open_in_file_manager(const std::filesystem::path& folder) {
    // An absolute path, so a folder named like an option cannot be read as one.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    if (ec)
        return fail(ec.message());
    // A short-lived shell starts xdg-open in the background and exits at once: waiting for the
    // shell reaps it, and xdg-open, no child of ours, leaves no zombie behind.
    const char* script =
        "command -v xdg-open >/dev/null 2>&1 || exit 127\n"
        "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &\n";
    std::string path = absolute.native();
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script),
                    const_cast<char*>("sh"), path.data(), nullptr};

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int err = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0)
        return os_error(err);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno == ECHILD)
            return {};  // children are reaped elsewhere (SIGCHLD ignored)
        if (errno != EINTR)
            return os_error(errno);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return fail("xdg-open is not installed");
    return {};
}

}  // namespace morv::fs
