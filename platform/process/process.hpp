// Child processes for running helper programs on untrusted input.
//
// A confined child is started from an absolute path (never looked up on PATH, never through a
// shell) with an empty environment, in a process group of its own, with standard input (and
// error, unless the caller gives it a descriptor) on the null device, resource limits, no core
// file, and the promise of SIGKILL when the thread that started it ends. It is always reaped: a
// `Child` that is dropped while the program still runs kills its group and waits for it.
#pragma once

#include "base/error.hpp"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace morv::process {

struct ChildLimits {
    std::uint64_t address_space_bytes = 0;  // RLIMIT_AS; 0 leaves it as it is
    std::uint32_t cpu_seconds = 0;          // RLIMIT_CPU; 0 leaves it as it is
};

class Child {
public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }

    // Without blocking: the exit status once the program has ended (its exit code, or 128 plus
    // the signal that ended it), nothing while it runs. An ended child is reaped, after whatever
    // it left running in its group has been killed.
    Result<std::optional<int>> try_wait();

    // SIGKILL to the child's group, then waits (through interruptions) until it is reaped.
    void kill_and_reap();

private:
    pid_t pid_ = -1;
};

// Starts `program` with `arguments` (after argv[0], which is the program's path) confined as
// above; standard output goes to `standard_output` when it is a descriptor, to the null device
// when it is -1. Descriptors other than the three standard ones are not inherited. A failure to
// start, the program's exec included, gives the system's error text.
Result<Child> spawn_confined(const std::filesystem::path& program, std::span<const std::string> arguments,
                             int standard_output, const ChildLimits& limits);
// The same with standard error going to `standard_error` when it is a descriptor.
Result<Child> spawn_confined(const std::filesystem::path& program, std::span<const std::string> arguments,
                             int standard_output, int standard_error, const ChildLimits& limits);

// The folder that holds the running executable.
Result<std::filesystem::path> executable_folder();

}  // namespace morv::process
