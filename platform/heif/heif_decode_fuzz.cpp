// Fuzz target: the HEIF reader on arbitrary bytes (held in a memory file, since libheif is given
// a path): the size query, then a decode of at most a million pixels. A damaged file's coded
// picture can differ from the size its header declares, so the decode is held only to its own
// size and the limit (the editor fits whatever PNG the converter writes).
#include "platform/heif/heif.hpp"
#include "base/check.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    const int fd = ::memfd_create("heif-fuzz", MFD_CLOEXEC);
    check(fd >= 0, "memfd_create failed");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        check(n > 0, "writing the memory file failed");
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto size_read = heif::read_size(path);
    auto decoded = heif::decode(path, 1'000'000);
    if (decoded) {
        check(size_read.has_value(), "decoded what the size query refused");
        check(std::uint64_t{decoded->width} * decoded->height <= 1'000'000, "decoded past the pixel limit");
        check(decoded->pixels.size() == std::size_t{decoded->width} * decoded->height * 4, "short pixels");
    }
    ::close(fd);
    return 0;
}
