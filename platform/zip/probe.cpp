/*
 * Answers whether an open file is a ZIP package holding two given names, without decompressing
 * anything. It finds the end record, checks that the central directory ends exactly where that
 * record starts, then walks the directory entry by entry and compares the local header of each
 * wanted entry with it. Reads go through one Window, except the backward search for an end record
 * with a comment. A malformed structure is an error, while a well-formed package lacking a name
 * gives false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "platform/zip/detail/format.hpp"
#include "platform/zip/zip.hpp"

namespace morv::zip {

using namespace detail;

namespace {

constexpr std::size_t BUFFER = 8192;
constexpr std::uint64_t MAX_TAIL = 0xFFFF + END_SIZE;  // the longest comment and the end record

std::unexpected<Error> os_error(int err) { return fail(std::system_category().message(err)); }

// Reads of a file at given positions through one 8,192-byte window, so that walking the central
// directory entry by entry costs a read per window, not per field.
class Window {
public:
    Window(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

    // `n` bytes at `at` (n <= BUFFER) into `out`; a short file is "truncated".
    Result<> read(std::uint64_t at, std::size_t n, char* out) {
        // Checked against the length taken at the start, so together with n <= BUFFER a refill
        // always covers the whole request.
        if (at + n > length_)
            return fail("truncated");
        // A refill starts at the requested position, also when reading backwards. With bytes 0 to
        // 8191 loaded, 46 bytes at 8180 would end at 8226, so the window moves to 8180.
        if (at < start_ || at + n > start_ + filled_) {
            auto filled = fill(at);
            if (!filled)
                return filled;
        }
        std::copy_n(buffer_.data() + (at - start_), n, out);
        return {};
    }

    // Fills `out` with the bytes [at, at + out.size()) read directly (the end scan).
    Result<> read_direct(std::uint64_t at, std::string& out) {
        for (std::size_t done = 0; done < out.size(); done += BUFFER) {
            std::size_t n = std::min(out.size() - done, BUFFER);
            if (auto r = read_exactly(at + done, n, out.data() + done); !r)
                return r;
        }
        return {};
    }

private:
    Result<> fill(std::uint64_t at) {
        std::size_t want = std::size_t(std::min<std::uint64_t>(BUFFER, length_ - at));
        if (auto r = read_exactly(at, want, buffer_.data()); !r)
            return r;
        start_ = at;
        filled_ = want;
        return {};
    }

    // `n` bytes at `at`; a file that ends sooner (it shrank) is "truncated".
    Result<> read_exactly(std::uint64_t at, std::size_t n, char* out) {
        // pread may return fewer bytes than asked, so the loop goes on from what has arrived and
        // retries after a signal. It leaves the descriptor's own file position alone.
        for (std::size_t done = 0; done < n;) {
            ssize_t got = ::pread(fd_, out + done, n - done, off_t(at + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return os_error(errno);
            if (got == 0)
                return fail("truncated");
            done += std::size_t(got);
        }
        return {};
    }

    int fd_;
    std::uint64_t length_;
    std::array<char, BUFFER> buffer_{};
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

// `at` is where the record itself starts in the file; the other fields are copied from it
// unchecked, and the caller judges them.
struct EndRecord {
    std::uint64_t at;
    std::uint16_t disk, directory_disk, on_disk, total;
    std::uint32_t directory_size, directory_offset;
};

// The end record: the last 22 bytes, or else the last one whose comment runs exactly to the end.
Result<EndRecord> find_end(Window& file, std::uint64_t length) {
    std::uint64_t tail_length = std::min(length, MAX_TAIL);
    std::string tail(tail_length, '\0');
    std::array<char, END_SIZE> last{};
    // Needs a file of at least END_SIZE bytes, which the caller has checked; the subtraction would
    // wrap otherwise.
    auto read = file.read(length - END_SIZE, END_SIZE, last.data());
    if (!read)
        return std::unexpected(read.error());
    // The file length stands for "not found", since no record can start there.
    std::uint64_t found = length;
    if (le32(last.data()) == END_SIGNATURE && le16(last.data() + 20) == 0) {
        // Only the end of `tail` is filled in this case, which is enough, because the record is
        // all that is read from it below.
        std::copy(last.begin(), last.end(), tail.end() - END_SIZE);
        found = length - END_SIZE;
    } else {
        auto all = file.read_direct(length - tail_length, tail);
        if (!all)
            return std::unexpected(all.error());
        // Runs from the last possible position down to 0. In a tail of 100 bytes, a record at 70
        // must declare a comment of 100 - 70 - 22 = 8 bytes; the length test passes over most
        // chance signatures inside a comment.
        for (std::size_t i = tail.size() - END_SIZE + 1; i-- > 0;) {
            const char* p = tail.data() + i;
            if (le32(p) == END_SIGNATURE && le16(p + 20) == tail.size() - i - END_SIZE) {
                found = length - tail_length + i;
                break;
            }
        }
        if (found == length)
            return fail("no end record");
    }
    // Turns the file position back into an index into `tail`, which begins at length -
    // tail_length.
    const char* p = tail.data() + (found - (length - tail_length));
    return EndRecord{found, le16(p + 4), le16(p + 6), le16(p + 8), le16(p + 10), le32(p + 12), le32(p + 16)};
}

// A name of out.size() bytes at `at`, through the window.
Result<> read_name(Window& file, std::uint64_t at, std::string& out) {
    for (std::size_t done = 0; done < out.size(); done += BUFFER) {
        std::size_t n = std::min(BUFFER, out.size() - done);
        if (auto r = file.read(at + done, n, out.data() + done); !r)
            return r;
    }
    return {};
}

}  // namespace

// The descriptor stays open and remains the caller's.
Result<bool> existing_package_has_parts(int fd, std::string_view first, std::string_view second) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return os_error(errno);
    if (!S_ISREG(st.st_mode))
        return fail("not a regular file");
    std::uint64_t length = std::uint64_t(st.st_size);
    if (length < END_SIZE)
        return fail("no end record");
    Window file(fd, length);
    auto end = find_end(file, length);
    if (!end)
        return std::unexpected(end.error());
    // Archives split over disks are refused, and so is any gap before the end record: an offset of
    // 1000 and a size of 120 require it at 1120. The sum is made in 64 bits so that it cannot
    // wrap.
    if (end->disk != 0 || end->directory_disk != 0 || end->on_disk != end->total ||
        std::uint64_t(end->directory_offset) + end->directory_size != end->at)
        return fail("bad central directory bounds");

    const std::array<std::string_view, 2> expected{first, second};
    std::array<bool, 2> seen{};
    std::uint64_t at = end->directory_offset;
    for (std::size_t i = 0; i < end->total; ++i) {
        std::array<char, CENTRAL_SIZE> h{};
        if (at + CENTRAL_SIZE > end->at)
            return fail("truncated central directory");
        if (auto r = file.read(at, CENTRAL_SIZE, h.data()); !r)
            return std::unexpected(r.error());
        if (le32(h.data()) != CENTRAL_SIGNATURE)
            return fail("bad central header");
        std::uint16_t name_length = le16(h.data() + 28);
        // Name, extra field and comment follow the fixed part, so a name of 8 bytes with neither
        // of the others puts the next header 54 bytes on.
        std::uint64_t next = at + CENTRAL_SIZE + name_length + le16(h.data() + 30) + le16(h.data() + 32);
        if (next > end->at)
            return fail("truncated central directory");
        // Only a name as long as an expected one can be one; the others are never read.
        std::size_t match = expected.size();
        for (std::size_t k = 0; k < expected.size(); ++k)
            if (name_length == expected[k].size())
                match = k;
        if (match < expected.size()) {
            std::string name(name_length, '\0');
            if (auto r = read_name(file, at + CENTRAL_SIZE, name); !r)
                return std::unexpected(r.error());
            // The length match only justified reading the name; the choice is made again from its
            // contents.
            match = expected.size();
            for (std::size_t k = 0; k < expected.size(); ++k)
                if (name == expected[k] && !seen[k])
                    match = k;
            // A wanted name that was already seen is an error, as it would be unclear which entry
            // counts.
            bool repeated = match == expected.size() && (name == first || name == second);
            if (repeated)
                return fail("bad package entry");
        }
        if (match < expected.size()) {
            std::uint64_t local = le32(h.data() + 42);
            // The local header and its name must lie before the directory; this is checked before
            // anything is read there.
            if (local + LOCAL_SIZE + name_length > end->directory_offset)
                return fail("bad package entry");
            std::array<char, LOCAL_SIZE> l{};
            if (auto r = file.read(local, LOCAL_SIZE, l.data()); !r)
                return std::unexpected(r.error());
            // The extra field's length comes from the local header, as it may differ from the
            // central one. A header at 0 with an 8-byte name, no extra field and 100 bytes of data
            // ends at 138.
            std::uint64_t data_end = local + LOCAL_SIZE + name_length + le16(l.data() + 28) + le32(l.data() + 18);
            if (le32(l.data()) != LOCAL_SIGNATURE || le16(l.data() + 26) != name_length ||
                data_end > end->directory_offset)
                return fail("bad local package entry");
            std::string local_name(name_length, '\0');
            if (auto r = read_name(file, local + LOCAL_SIZE, local_name); !r)
                return std::unexpected(r.error());
            if (local_name != expected[match])
                return fail("local package name differs from central directory");
            seen[match] = true;
        }
        at = next;
    }
    // Entries that stop short of the end record, leaving unexplained bytes in the directory, give
    // false rather than an error.
    return at == end->at && seen[0] && seen[1];
}

// Opens the file itself and closes it again whatever the answer. Any error text is already built
// by then, so close cannot disturb it through errno.
Result<bool> existing_package_has_parts(const std::filesystem::path& path, std::string_view first,
                                        std::string_view second) {
    // Non-blocking, so that a FIFO is found out by fstat instead of waiting for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return os_error(errno);
    auto answer = existing_package_has_parts(fd, first, second);
    ::close(fd);
    return answer;
}

}  // namespace morv::zip
