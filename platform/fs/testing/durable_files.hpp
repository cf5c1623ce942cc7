// Test seams of the durable files: the temporary names write_file_durably tries, the counter it
// takes them from, and the flush call used on folders, so that a test can plant a name or play
// a file system that refuses to flush folders.
#pragma once

#include <cstdint>
#include <string>

namespace morv::fs {

// ".stage-{pid}-{counter}.tmp", the temporary name of attempt `counter` by this process.
std::string durable_temporary_name(std::uint64_t counter);

// The counter value the next attempt of any durable write in this process will take.
std::uint64_t next_durable_counter();

// From now on folders are flushed through `call` (an fsync look-alike: 0, or -1 with errno set)
// instead of ::fsync; nullptr restores ::fsync. Document saves and sync_dir both use it.
using FolderFsync = int (*)(int fd);
void set_folder_fsync_for_testing(FolderFsync call);

}  // namespace morv::fs
