// Test seam of write_file_atomic: the names of its temporary files, and a way to fix their
// random part so that a test can plant something at the name the next save will try.
#pragma once

#include <cstdint>
#include <string>

namespace morv::fs {

using TemporaryRandomSource = std::uint64_t (*)();

// ".morv-tmp-{pid}-{random in lowercase hex}", the temporary name a save by this process tries.
std::string temporary_name(std::uint64_t random);

// From now on the random part comes from `source` instead of the kernel; nullptr restores the
// kernel's. A source that always gives the same value makes a planted name fail every attempt.
void set_temporary_random_for_testing(TemporaryRandomSource source);

}  // namespace morv::fs
