// Document files read together with their stamp: time, size and SHA-256 from one descriptor.
#include "platform/fs/fs.hpp"
#include "platform/fs/detail/open_regular.hpp"
#include "platform/fs/detail/os_error.hpp"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morv::fs {

namespace {

constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;

// Only ENOENT becomes NotFound, so a caller can tell a missing path from, say, a refused
// permission, which is Other.
FileError os_failure(int err) {
    return FileError{os_error(err).error().text, err == ENOENT ? FileErrorKind::NotFound : FileErrorKind::Other};
}

FileResult<__int128> modified_of(const struct stat& st) {
    auto time = stamp_time(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (!time)
        return std::unexpected(FileError{time.error().text, FileErrorKind::InvalidData});
    return *time;
}

// After the read: the count read must be the size the descriptor reported before it, and the
// descriptor must still report that size and time.
FileResult<void> verify_unchanged_after_read(const File& file, const struct stat& before, std::uint64_t read) {
    const FileError changed{"file changed while reading", FileErrorKind::Interrupted};
    // Catches a file that grew or shrank during the read: 100 bytes reported before and 120 read
    // is a change, even if the times agree.
    if (read != static_cast<std::uint64_t>(before.st_size))
        return std::unexpected(changed);
    struct stat after {};
    if (::fstat(file.fd(), &after) != 0)
        return std::unexpected(os_failure(errno));
    if (!S_ISREG(after.st_mode))
        return std::unexpected(FileError{"not a regular file", FileErrorKind::InvalidInput});
    if (after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
        return std::unexpected(changed);
    return {};
}

}  // namespace

// Nanoseconds since the epoch as one signed number. The nanosecond part counts forward even before
// 1970: seconds -1 with 500,000,000 gives -500,000,000. Widening before the multiplication
// matters, as a 64-bit product would overflow for times some 292 years from the epoch.
Result<__int128> stamp_time(std::int64_t seconds, std::int64_t nanoseconds) {
    if (nanoseconds < 0 || nanoseconds >= NANOS_PER_SECOND)
        return fail("file modification time out of range");
    return static_cast<__int128>(seconds) * NANOS_PER_SECOND + nanoseconds;
}

struct Sha256Hasher::State {
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx;
};

Sha256Hasher::Sha256Hasher() : state_(new State{std::unique_ptr<EVP_MD_CTX, State::Free>(EVP_MD_CTX_new())}) {
    if (!state_->ctx || EVP_DigestInit_ex(state_->ctx.get(), EVP_sha256(), nullptr) != 1)
        std::abort();  // only allocation can fail here
}

Sha256Hasher::~Sha256Hasher() = default;

// Copies the running digest, not just a finished result, into a context of its own. After "ab" has
// been added, a copy given "c" and the original given "d" end as the digests of "abc" and "abd".
Sha256Hasher::Sha256Hasher(const Sha256Hasher& other)
    : state_(new State{std::unique_ptr<EVP_MD_CTX, State::Free>(EVP_MD_CTX_new())}) {
    if (!state_->ctx || EVP_MD_CTX_copy_ex(state_->ctx.get(), other.state_->ctx.get()) != 1)
        std::abort();  // only allocation can fail here
}

Sha256Hasher& Sha256Hasher::operator=(const Sha256Hasher& other) {
    if (this != &other && EVP_MD_CTX_copy_ex(state_->ctx.get(), other.state_->ctx.get()) != 1)
        std::abort();
    return *this;
}

// An empty view adds nothing to the digest and may carry a null pointer, so it never reaches
// OpenSSL.
void Sha256Hasher::update(std::string_view bytes) {
    if (!bytes.empty() && EVP_DigestUpdate(state_->ctx.get(), bytes.data(), bytes.size()) != 1)
        std::abort();
}

// Ends the digest: the context is not initialised again here, so no update or second finish may
// follow on this object. To read a digest midway, finish a copy and go on with the original.
std::array<std::uint8_t, 32> Sha256Hasher::finish() {
    std::array<std::uint8_t, 32> out{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->ctx.get(), out.data(), &length) != 1 || length != out.size())
        std::abort();
    return out;
}

std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes) {
    Sha256Hasher sha;
    sha.update(bytes);
    return sha.finish();
}

// The stamp describes exactly the bytes returned. Size and time are taken from the descriptor
// before the read and checked again after it, and the hash is computed from the bytes in memory,
// not from a second read. A change noticed in between gives Interrupted instead of a mixed result.
FileResult<StampedBytes> read_file_with_stamp(const std::filesystem::path& path) {
    struct stat st {};
    auto file = detail::open_regular(path, &st);
    if (!file)
        return std::unexpected(std::move(file.error()));
    auto modified = modified_of(st);
    if (!modified)
        return std::unexpected(std::move(modified.error()));
    auto bytes = read_all(*file);
    if (!bytes)
        return std::unexpected(FileError{std::move(bytes.error().text)});
    if (auto same = verify_unchanged_after_read(*file, st, bytes->size()); !same)
        return std::unexpected(std::move(same.error()));
    StampedBytes out{std::move(*bytes), {}};
    out.stamp = DiskStamp{*modified, static_cast<std::uint64_t>(st.st_size), sha256_digest(out.bytes)};
    return out;
}

// Builds the same stamp as read_file_with_stamp without holding the content: each chunk is hashed
// and dropped. With full reads, a 20,000-byte file passes through as 8192, 8192 and 3616 bytes,
// and the total must equal the size reported at the start.
FileResult<DiskStamp> stamp_file(const std::filesystem::path& path) {
    struct stat st {};
    auto file = detail::open_regular(path, &st);
    if (!file)
        return std::unexpected(std::move(file.error()));
    auto modified = modified_of(st);
    if (!modified)
        return std::unexpected(std::move(modified.error()));
    Sha256Hasher sha;
    std::uint64_t total = 0;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(file->fd(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_failure(errno));
        }
        if (n == 0)
            break;
        sha.update(std::string_view(buffer, static_cast<std::size_t>(n)));
        total += static_cast<std::uint64_t>(n);
    }
    // The total is checked before the digest is finished, so a hash over a file seen to change is
    // never returned.
    if (auto same = verify_unchanged_after_read(*file, st, total); !same)
        return std::unexpected(std::move(same.error()));
    return DiskStamp{*modified, static_cast<std::uint64_t>(st.st_size), sha.finish()};
}

// Asks by path without opening the file, so it needs no read permission on it and computes no
// hash. stat follows links, so a link to a regular file gives the target's time and size.
FileResult<FileTimes> file_times(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(os_failure(errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(FileError{"not a regular file", FileErrorKind::InvalidInput});
    auto modified = modified_of(st);
    if (!modified)
        return std::unexpected(std::move(modified.error()));
    return FileTimes{*modified, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace morv::fs
