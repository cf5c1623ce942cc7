// libFuzzer target: a "staged-images" folder built from the input (entries separated by NUL
// bytes, each a type byte and a name: "d" a folder, "f" a regular file, "l" a link to a folder
// outside the session) is searched for stale staging folders, with the ids of the first two
// names that are numbers counted as live and pending. Exactly the folders whose names are plain
// decimal numbers of 64 bits, and that are neither live nor pending, come back, each once, and
// the folder is left as it was.
#include "app/session/saver.hpp"

#include "app/session/numbers.hpp"
#include "base/check.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace morv;
namespace stdfs = std::filesystem;

stdfs::path scratch;

// The one name by which a folder stands for an id.
bool plain_number(const std::string& name, std::uint64_t& id) {
    if (name.empty() || name.size() > 20 || (name.size() > 1 && name[0] == '0'))
        return false;
    for (char c : name)
        if (c < '0' || c > '9')
            return false;
    auto parsed = session_numbers::parse_integer<std::uint64_t>(name);
    if (!parsed)
        return false;
    id = *parsed;
    return true;
}

std::set<std::string> listing(const stdfs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(dir))
        names.insert(entry.path().filename().native());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/morv-stages-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    scratch = pattern;
    std::atexit([] {
        std::error_code ec;
        stdfs::remove_all(scratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::error_code ec;
    stdfs::remove_all(scratch, ec);
    const stdfs::path folder = scratch / "session";
    const stdfs::path staged = folder / SESSION_STAGED_IMAGES_NAME;
    stdfs::create_directories(staged);
    stdfs::create_directories(scratch / "outside");

    TabIdSet live(0, SeededIdHash{1}), pending(0, SeededIdHash{2});
    std::set<std::uint64_t> expected;
    std::size_t numbered = 0;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\0');
        std::string_view part = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (part.size() < 2)
            continue;
        std::string name(part.substr(1));
        if (name == "." || name == ".." || name.find('/') != std::string::npos || name.size() > 200)
            continue;
        const stdfs::path at = staged / name;
        if (stdfs::exists(stdfs::symlink_status(at)))
            continue;
        char type = part[0];
        if (type == 'f')
            std::ofstream(at).put('x');
        else if (type == 'l')
            stdfs::create_directory_symlink(scratch / "outside", at);
        else
            stdfs::create_directory(at);
        std::uint64_t id = 0;
        if (!plain_number(name, id))
            continue;
        if (numbered == 0)
            live.insert(id);
        else if (numbered == 1)
            pending.insert(id);
        ++numbered;
        if (type == 'd' || (type != 'f' && type != 'l'))
            expected.insert(id);
    }
    for (std::uint64_t id : live)
        expected.erase(id);
    for (std::uint64_t id : pending)
        expected.erase(id);

    const std::set<std::string> before = listing(staged);
    std::vector<std::uint64_t> stale = stale_staged_image_ids(folder, live, pending);
    std::set<std::uint64_t> got(stale.begin(), stale.end());
    check(got.size() == stale.size(), "an id came back twice");
    check(got == expected, "not exactly the plain numbered folders of gone tabs came back");
    check(listing(staged) == before, "the search changed the folder");
    return 0;
}
