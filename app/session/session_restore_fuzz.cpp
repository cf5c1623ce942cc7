// libFuzzer target: a session folder built from the input (the manifest, then one part per
// buffer the manifest names, parts separated by NUL bytes) is restored. Whatever happens, every
// file the folder held is still there with its bytes, in the folder, in "corrupt" or in the
// quarantined folder; what was restored is what the buffer files say.
//
// A part that is exactly "\x01" puts a folder at the buffer's name, "\x02" a FIFO, "\x03"
// nothing; any other part is the file's bytes. Parts beyond the named buffers become at most
// MAX_EXTRA files the manifest does not name: the restore leaves any number of them alone as it
// leaves one, and each costs a write and two reads. 512 bytes hold a manifest of a dozen tabs
// and their drafts.
//
// fuzz-options: -max_len=512
#include "app/session/restore.hpp"

#include "base/check.hpp"
#include "platform/fs/testing/durable_files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace morv;
namespace stdfs = std::filesystem;

stdfs::path scratch;

constexpr std::size_t MAX_EXTRA = 2;

int no_fsync(int) { return 0; }  // folder flushes cost a disk commit each; they prove nothing here

// Plain system calls: a file stream's buffers and locale cost more than the few bytes moved.
void write_bytes(const stdfs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string read_bytes(const stdfs::path& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// Everything below a folder that holds data: the bytes of each regular file and one mark per
// FIFO, as a multiset, so that moves between names do not count.
std::multiset<std::string> contents(const stdfs::path& folder) {
    std::multiset<std::string> out;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        // The entry's type as the folder listing gave it: no call per entry, and a link is
        // never followed.
        if (it->is_symlink())
            continue;
        if (it->is_regular_file())
            out.insert("file:" + read_bytes(it->path()));
        else if (it->is_fifo())
            out.insert("fifo");
        else if (it->is_directory() && (it->path().parent_path().filename() == SESSION_BUFFERS_NAME ||
                                        it->path().parent_path().filename() == SESSION_CORRUPT_NAME))
            out.insert("folder");
    }
    return out;
}

std::vector<std::string_view> parts_of(std::string_view bytes) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t at = bytes.find('\0');
        parts.push_back(bytes.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        bytes.remove_prefix(at + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every run builds and moves a folder: in memory (tmpfs) that costs no disk journal.
    char shm[] = "/dev/shm/morv-session-fuzz-XXXXXX";
    char tmp[] = "/tmp/morv-session-fuzz-XXXXXX";
    const char* made = ::mkdtemp(shm);
    if (made == nullptr)
        made = ::mkdtemp(tmp);
    if (made == nullptr)
        std::abort();
    scratch = made;
    fs::set_folder_fsync_for_testing(no_fsync);
    // The restore reports every loss on standard error; thousands of runs a second would bury
    // the fuzzer's own output. Only the C stream is moved: sanitizer reports use descriptor 2.
    stderr = std::fopen("/dev/null", "w");
    std::atexit([] {
        std::error_code ec;
        stdfs::remove_all(scratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> parts = parts_of(std::string_view(reinterpret_cast<const char*>(data), size));
    // The scratch folder stays; what the last run left in it goes.
    std::error_code ec;
    std::vector<stdfs::path> left;
    for (auto it = stdfs::directory_iterator(scratch, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec))
        left.push_back(it->path());
    for (const stdfs::path& path : left)
        stdfs::remove_all(path, ec);
    stdfs::path folder = scratch / "session";
    stdfs::path buffers = folder / SESSION_BUFFERS_NAME;
    stdfs::create_directory(folder);
    stdfs::create_directory(buffers);
    write_bytes(folder / SESSION_MANIFEST_NAME, parts[0]);

    auto manifest = parse_session_manifest(parts[0]);
    std::map<std::uint64_t, std::string> written;  // tab id → the bytes of its buffer file
    std::size_t next = 1;
    auto place = [&](const std::string& name, std::string_view part) {
        if (part == "\x01")
            stdfs::create_directory(buffers / name);
        else if (part == "\x02")
            ::mkfifo((buffers / name).c_str(), 0600);
        else if (part != "\x03")
            write_bytes(buffers / name, part);
    };
    if (manifest) {
        for (const SessionWindow& window : manifest->windows)
            for (const SessionTab& tab : window.tabs)
                if (tab.buffer && next < parts.size()) {
                    place(buffer_file_name(tab.id, tab.buffer->number), parts[next]);
                    written[tab.id] = std::string(parts[next++]);
                }
    }
    for (const std::size_t end = std::min(parts.size(), next + MAX_EXTRA); next < end; ++next)
        place("extra-" + std::to_string(next) + ".buf", parts[next]);
    std::multiset<std::string> before = contents(folder);

    SessionRestore out = restore_or_quarantine_session(folder, 1);

    check(!out.hot_exit_off, "a quarantine failed in a folder where it cannot");
    check(out.quarantined.has_value() == !manifest.has_value(), "quarantined exactly when the manifest is invalid");
    stdfs::path now = out.quarantined ? *out.quarantined : folder;
    check(contents(now) == before, "a file of the session was lost or changed");
    if (out.quarantined) {
        check(out.session.windows.empty() && !stdfs::exists(folder), "a quarantined session was restored");
        return 0;
    }
    for (const RestoredWindow& window : out.session.windows) {
        check(!window.tabs.empty() && window.active_tab < window.tabs.size(), "a window without its active tab");
        for (const RestoredTab& tab : window.tabs) {
            check(tab.draft.has_value() == tab.tab.buffer.has_value(), "a draft without its buffer");
            if (tab.draft) {
                auto it = written.find(tab.tab.id);
                check(it != written.end() && it->second == *tab.draft, "a draft that is not its buffer file");
                check(out.session.read_buffers.at(tab.tab.id) == *tab.tab.buffer, "a read buffer not recorded");
            }
        }
    }
    for (const RescuedDraft& rescued : out.session.rescued) {
        check(rescued.path.parent_path() == folder / SESSION_CORRUPT_NAME, "a draft rescued elsewhere");
        check(stdfs::exists(stdfs::symlink_status(rescued.path)), "a rescued draft is not where it was said to be");
    }
    return 0;
}
