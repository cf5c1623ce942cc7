#include "platform/fs/fs.hpp"
#include "platform/fs/detail/os_error.hpp"
#include "base/utf8.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace morv::fs {

Result<std::string> read_file_text(const std::filesystem::path& path) {
    // Non-blocking open, so a FIFO or a device is refused instead of waiting for a writer.
    File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return os_error(errno);
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0)
        return os_error(errno);
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");
    int flags = ::fcntl(file.fd(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
    auto text = read_all(file);
    if (!text)
        return text;
    if (!utf8::is_valid(*text))
        return fail("file is not valid UTF-8");
    return text;
}

bool is_plain_text_name(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string_view ext = std::string_view(name).substr(dot + 1);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return ext.size() == 3 && lower(ext[0]) == 't' && lower(ext[1]) == 'x' && lower(ext[2]) == 't';
}

}  // namespace morv::fs
