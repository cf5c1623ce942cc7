// libFuzzer target for resolving image links, which come from documents of any origin, against a
// real tree with links inside and out, a FIFO and folders. The input is a link; a leading "@"
// stands for the document folder's canonical path, so that absolute links reach the tree.
// Properties: what opens is a regular file of at most 64 MiB below the folder that the link's
// literal leading ".." reach (below the document's folder for an absolute link), never the
// file that only a link or an encoded ".." leads to; nothing blocks (a FIFO would hang the run).
//
// fuzz-options: -max_len=256 -timeout=10
#include "app/assets/resolve.hpp"
#include "app/images.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "testing/fuzz/fuzz_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace stdfs = std::filesystem;
using namespace morv;

struct Sandbox {
    fs::ScratchFolder scratch;
    stdfs::path docs = scratch / "top" / "box" / "docs";
    stdfs::path document = docs / "notes.md";
    std::string canonical_docs;

    Sandbox() {
        stdfs::create_directories(docs / "assets" / "sub");
        fs::write_bytes(document, "");
        fs::write_bytes(docs / "assets" / "pic.png", "inside");
        fs::write_bytes(docs / "assets" / "sub" / "deep.png", "inside");
        fs::write_bytes(scratch / "top" / "box" / "near.png", "near");
        fs::write_bytes(scratch / "top" / "far.png", "far");
        fs::write_bytes(scratch / "secret.png", "SECRET");
        canonical_docs = stdfs::canonical(docs).string();
        const std::string secret = stdfs::canonical(scratch / "secret.png").string();
        stdfs::create_symlink(secret, docs / "assets" / "abs-out.png");
        stdfs::create_symlink("../../../../secret.png", docs / "assets" / "rel-out.png");
        stdfs::create_symlink(canonical_docs + "/assets/pic.png", docs / "assets" / "abs-in.png");
        stdfs::create_symlink("pic.png", docs / "assets" / "rel-in.png");
        stdfs::create_directory_symlink(stdfs::canonical(scratch.path()), docs / "out-dir");
        stdfs::create_directory_symlink(canonical_docs + "/assets", docs / "in-dir");
        stdfs::create_symlink("loop.png", docs / "assets" / "loop.png");
        if (::mkfifo((docs / "assets" / "fifo.png").c_str(), 0600) != 0)
            std::abort();
    }
};

// The folder `link`'s literal leading "." and ".." reach from `folder`.
std::string literal_base(std::string_view link, std::string folder) {
    std::size_t at = 0;
    while (at <= link.size()) {
        std::size_t slash = link.find('/', at);
        if (slash == std::string_view::npos)
            slash = link.size();
        const std::string_view part = link.substr(at, slash - at);
        if (part == "..")
            folder = folder.substr(0, std::max<std::size_t>(folder.rfind('/'), 1));
        else if (!part.empty() && part != ".")
            break;
        at = slash + 1;
    }
    return folder;
}

std::string real_path(const fs::File& file) {
    char buf[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(file.fd());
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sandbox sandbox;
    std::string link(reinterpret_cast<const char*>(data), size);
    if (link.starts_with('@'))
        link = sandbox.canonical_docs + link.substr(1);
    auto image = resolve_local_image(link, sandbox.document, std::nullopt, std::nullopt);
    if (!image)
        return 0;
    const std::string real = real_path(image->file);
    struct stat st {};
    if (::fstat(image->file.fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > MAX_IMAGE_FILE_BYTES)
        fuzz::broken("what opens is a regular file within the cap", link, real);
    const std::string base = link.starts_with('/') ? sandbox.canonical_docs : literal_base(link, sandbox.canonical_docs);
    if (!(real + "/").starts_with(base == "/" ? base : base + "/"))
        fuzz::broken("what opens lies below the folder the link's own \"..\" reach", link,
                     "opened " + real + ", base " + base);
    return 0;
}
