// libFuzzer target for opening files beneath a folder, the gate every relative path from a
// document (an image link, an assets folder) goes through: any relative path (the input's bytes)
// opened for reading (also as a regular file, with and without links) or as a folder, by the
// kernel's resolution and by the component walk,
// lands inside the folder or fails, and both ways agree on whether it opens and on what.
//
// fuzz-options: -max_len=256
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "testing/fuzz/fuzz_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace stdfs = std::filesystem;
using namespace morv::fs;
using morv::Result;

struct Sandbox {
    ScratchFolder scratch;
    stdfs::path box = scratch / "box";
    std::string inside;  // the box's real path with a slash
    File folder;

    Sandbox() {
        write_bytes(scratch / "outside.txt", "outside");
        stdfs::create_directories(box / "sub" / "deep");
        stdfs::create_directories(scratch / "boxer");
        write_bytes(box / "file.txt", "file");
        write_bytes(box / "sub" / "inner.txt", "inner");
        write_bytes(box / "sub" / "deep" / "x", "x");
        stdfs::create_symlink("../file.txt", box / "sub" / "uplink");
        stdfs::create_symlink("../../sub", box / "sub" / "deep" / "round");
        stdfs::create_symlink("sub/inner.txt", box / "inlink");
        stdfs::create_symlink("sub", box / "sublink");
        stdfs::create_symlink("../outside.txt", box / "outlink");
        stdfs::create_symlink("../boxer", box / "sideways");
        stdfs::create_symlink(box / "file.txt", box / "abslink");
        stdfs::create_symlink("/", box / "root");
        stdfs::create_symlink("sub/../../outside.txt", box / "deeplink");
        stdfs::create_symlink("loop", box / "loop");
        stdfs::create_symlink("made.txt", box / "dangling");
        inside = stdfs::canonical(box).string() + "/";
        auto f = open_folder(box);
        if (!f)
            std::abort();
        folder = std::move(*f);
    }
};

std::string real_path(const File& file) {
    char buf[4096];
    std::string link = "/proc/self/fd/" + std::to_string(file.fd());
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sandbox sandbox;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    stdfs::path rel{std::string(input)};
    struct Way {
        OpenMode mode;
        Links links;
    };
    for (Way way : {Way{OpenMode::Read, Links::FollowInside}, Way{OpenMode::Folder, Links::FollowInside},
                    Way{OpenMode::ReadRegular, Links::FollowInside}, Way{OpenMode::ReadRegular, Links::Refuse}}) {
        FileResult<File> kernel = open_beneath(sandbox.folder, rel, way.mode, way.links);
        FileResult<File> walked = open_beneath_by_walking(sandbox.folder, rel, way.mode, way.links);
        for (const FileResult<File>* r : {&kernel, &walked}) {
            if (!*r)
                continue;
            std::string real = real_path(**r) + "/";
            if (!real.starts_with(sandbox.inside))
                morv::fuzz::broken("what opens lies inside the folder", input, "opened " + real);
        }
        if (kernel.has_value() != walked.has_value())
            morv::fuzz::broken("both resolutions agree on whether a path opens", input,
                               kernel ? "the walk failed: " + walked.error().text : "the kernel failed: " + kernel.error().text);
        if (kernel) {
            struct stat a {}, b {};
            ::fstat(kernel->fd(), &a);
            ::fstat(walked->fd(), &b);
            if (a.st_dev != b.st_dev || a.st_ino != b.st_ino)
                morv::fuzz::broken("both resolutions open the same file", input,
                                   real_path(*kernel) + " and " + real_path(*walked));
        }
    }
    return 0;
}
