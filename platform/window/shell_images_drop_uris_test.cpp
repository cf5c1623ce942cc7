// Reading what a drop on a window names: local file URIs only, in order, percent-decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/window.hpp"

namespace morv::window {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Each row is a whole list with the paths it must give; a line that names no local file is dropped
// without ending the read, as "/b" then "/a" shows.
TEST(DroppedFilePaths, LocalFileUrisInTheirOrderAndNothingElse) {
    struct Case {
        const char* name;
        std::string list;
        // Compared element by element, so count and order both matter; {} means that no line
        // yields a path. Decoding is by byte: %C3%A9 becomes the two bytes C3 A9.
        Paths paths;
    } cases[] = {
        {"one file, CR LF", "file:///tmp/a.png\r\n", {"/tmp/a.png"}},
        {"no final line end", "file:///tmp/a.md", {"/tmp/a.md"}},
        {"percent-decoded", "file:///home/u/My%20Notes/%C3%A9t%C3%A9.md\r\n", {"/home/u/My Notes/\xC3\xA9t\xC3\xA9.md"}},
        {"localhost is this machine", "file://localhost/tmp/b.png\n", {"/tmp/b.png"}},
        {"order kept, comments and blanks skipped", "# from a file manager\r\nfile:///b\r\n\r\nfile:///a\r\n",
         {"/b", "/a"}},
        {"other schemes ignored", "https://example.com/x.png\r\nsmb://server/share/y.md\r\nfile:///c\r\n", {"/c"}},
        {"another machine's file ignored", "file://server/etc/passwd\r\n", {}},
        {"not a URI", "/tmp/plain/path\r\nfile:relative\r\n%zz\r\n", {}},
        {"an encoded NUL names nothing", "file:///tmp/a%00b\r\n", {}},
        {"empty", "", {}},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rest.
    for (const Case& c : cases)
        EXPECT_EQ(dropped_file_paths(c.list), c.paths) << c.name;
}

TEST(DroppedFilePaths, ARawNulInTheListSkipsOnlyItsLine) {
    // The explicit length keeps the bytes after the NUL, where a plain literal would stop: 17 for
    // the first line, 15 for the second.
    const std::string list = std::string("file:///tmp/a\0b\r\nfile:///tmp/c\r\n", 32);
    EXPECT_EQ(dropped_file_paths(list), (Paths{"/tmp/c"}));
}

}  // namespace
}  // namespace morv::window
