// A checked image swapped while it is opened: a second thread keeps replacing the file, by an
// atomic rename, with a symbolic link to a file outside the document's folder and with a FIFO.
// Whatever the resolver opens is the inside file or nothing: the outside file is never opened,
// and no open waits on the FIFO (the child running the loop has an alarm).
#include "app/assets/resolve.hpp"
#include "app/assets/testing/asset_tree.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace morv {
namespace {

using namespace asset_testing;

TEST(ImageResolveRace, SwappedFilesNeverOpenTheOutsideFileAndNeverBlock) {
    ScratchFolder scratch;
    const stdfs::path docs = scratch / "docs";
    stdfs::create_directories(docs / "assets");
    write_bytes(docs / "notes.md", "");
    write_bytes(docs / "assets" / "original.png", "inside");
    write_bytes(scratch / "outside.png", "SECRET");
    const std::string inside_dir = realpath_of(docs) + "/";
    const std::string outside = realpath_of(scratch / "outside.png");

    fs::ChildResult child = fs::run_in_child(
        [&](const std::function<void(std::string_view)>& report) {
            const std::string target = (docs / "assets" / "pic.png").string();
            const std::string spare = (docs / "assets" / "spare").string();
            std::atomic<bool> stop{false};
            std::thread swapper([&] {
                for (unsigned i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                    std::remove(spare.c_str());
                    switch (i % 4) {
                    case 0: ::link((docs / "assets" / "original.png").c_str(), spare.c_str()); break;
                    case 1: ::symlink(outside.c_str(), spare.c_str()); break;
                    case 2: ::symlink("../../outside.png", spare.c_str()); break;
                    case 3: ::mkfifo(spare.c_str(), 0600); break;
                    }
                    std::rename(spare.c_str(), target.c_str());
                }
            });
            int opened = 0, refused = 0, bad = 0;
            for (int i = 0; i < 20000; ++i) {
                for (const std::string& link : {std::string("assets/pic.png"), inside_dir + "assets/pic.png"}) {
                    auto image = resolve_local_image(link, docs / "notes.md", std::nullopt, std::nullopt);
                    if (!image) {
                        ++refused;
                        continue;
                    }
                    ++opened;
                    char path[4096];
                    const std::string fd_link = "/proc/self/fd/" + std::to_string(image->file.fd());
                    const ssize_t n = ::readlink(fd_link.c_str(), path, sizeof path - 1);
                    const std::string real = n < 0 ? "" : std::string(path, static_cast<std::size_t>(n));
                    auto bytes = fs::read_all(image->file);
                    if (!real.starts_with(inside_dir) || !bytes || *bytes != "inside") {
                        if (bad++ == 0)
                            report("opened " + real + " reading " + bytes.value_or("?") + "\n");
                    }
                }
            }
            stop = true;
            swapper.join();
            report("opened " + std::to_string(opened > 0) + " refused " + std::to_string(refused > 0) + "\n");
            return bad == 0 ? 0 : 1;
        },
        120);
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_EQ(child.output, "opened 1 refused 1\n");
}

}  // namespace
}  // namespace morv
