// The destination rules of an export and its atomic writer.
#include "app/pdf_export/destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/fs.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;

// Decides whether an export may go to a path, and later puts the finished bytes there.
// check_pdf_destination goes from the name, to the source document, to whatever already sits at
// the path, and stops at the first refusal. The last step works on an open descriptor from
// open_existing_destination, whose error kinds become user text here. write_export_file is called
// separately once the bytes exist, and looks at the entry's type again because it may have changed
// during the export.
std::string os_text(int error) { return std::system_category().message(error); }

// Bytes outside A to Z pass unchanged, whatever the locale, so UTF-8 sequences stay intact.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// An inode number is unique only within its device, so both are compared. If either stat fails the
// answer is false, which is the usual case for a destination that does not exist yet.
bool same_file(const stdfs::path& a, const stdfs::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

constexpr std::string_view NOT_REGULAR = "Choose a regular PDF file";
constexpr std::string_view NOT_A_PDF = "The destination already exists and is not a PDF";

// Reads up to five bytes, retrying interrupted reads; fewer at the end of the file.
std::string read_head(int fd) {
    char head[5];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a real read error both end the loop. A three-byte file yields three
        // characters, which then cannot equal the five-character signature.
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    return std::string(head, got);
}

Result<void> check_existing(const stdfs::path& destination) {
    auto existing = open_existing_destination(destination);
    if (!existing) {
        switch (existing.error().problem) {
        case ExistingEntryProblem::NotRegular: return fail(std::string(NOT_REGULAR));
        case ExistingEntryProblem::Unopenable: return fail(std::string(NOT_A_PDF));
        case ExistingEntryProblem::Other: break;
        }
        // The errno was stored at the failing call, since later calls may overwrite the global
        // one.
        return fail(os_text(existing.error().error));
    }
    if (!*existing)
        return {};
    const fs::File& file = **existing;
    // An empty file gives an empty string and is refused like any other non-PDF.
    if (read_head(file.fd()) != "%PDF-")
        return fail(std::string(NOT_A_PDF));
    return {};
}

}  // namespace

std::expected<std::optional<fs::File>, ExistingEntryError> open_existing_destination(const stdfs::path& destination) {
    struct stat st {};
    // lstat reports a link itself, so even a dangling link is refused as not regular instead of
    // passing as absent.
    if (::lstat(destination.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return std::optional<fs::File>();
        return std::unexpected(ExistingEntryError{ExistingEntryProblem::Other, errno});
    }
    if (!S_ISREG(st.st_mode))
        return std::unexpected(ExistingEntryError{ExistingEntryProblem::NotRegular, 0});
    // The entry may change between the look and the open: the descriptor decides, and it never
    // blocks or follows a link.
    fs::File file(::open(destination.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
    if (!file) {
        // With O_NOFOLLOW, a link put in place after the lstat makes the open fail with ELOOP, so
        // it gets the same answer as a link seen earlier.
        if (errno == ELOOP)
            return std::unexpected(ExistingEntryError{ExistingEntryProblem::NotRegular, 0});
        return std::unexpected(ExistingEntryError{ExistingEntryProblem::Unopenable, errno});
    }
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0)
        return std::unexpected(ExistingEntryError{ExistingEntryProblem::Other, errno});
    if (!S_ISREG(opened.st_mode))
        return std::unexpected(ExistingEntryError{ExistingEntryProblem::NotRegular, 0});
    return std::optional<fs::File>(std::move(file));
}

bool has_export_extension(const stdfs::path& destination, std::string_view wanted) {
    const std::string name = destination.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    // For "report.v2.PDF" the last dot is at 9 and the extension is "PDF"; for ".pdf" the dot is
    // at 0 and the name is refused.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (extension.size() != wanted.size())
        return false;
    // Only the destination's letters are lowered, so an upper-case `wanted` would never match.
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (ascii_lower(extension[i]) != wanted[i])
            return false;
    return true;
}

bool has_pdf_extension(const stdfs::path& destination) { return has_export_extension(destination, "pdf"); }

// The path comparisons need no file to exist: "a//b.pdf" and "a/b.pdf" differ as text but match by
// component. The stat comparison adds links and other spellings of one file.
bool is_source_document(const stdfs::path& destination, const stdfs::path& source) {
    return destination.native() == source.native() || destination.compare(source) == 0 ||
           same_file(destination, source);
}

Result<void> check_pdf_destination(const stdfs::path& destination, const std::optional<stdfs::path>& source) {
    if (!has_pdf_extension(destination))
        return fail("Choose a destination ending in .pdf");
    if (source && is_source_document(destination, *source))
        return fail("Choose a destination other than the source document");
    return check_existing(destination);
}

std::expected<void, ExportWriteError> write_export_file(const stdfs::path& destination, std::string_view bytes,
                                                        const std::atomic<bool>& cancel) {
    // This is the last look at the flag; the write below is not given it and runs to its end.
    if (cancel.load(std::memory_order_acquire))
        return std::unexpected(ExportWriteError{ExportWriteErrorKind::Interrupted, "PDF export cancelled"});
    struct stat st {};
    if (::lstat(destination.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return std::unexpected(ExportWriteError{ExportWriteErrorKind::Other, os_text(errno)});
    } else if (!S_ISREG(st.st_mode)) {
        return std::unexpected(
            ExportWriteError{ExportWriteErrorKind::InvalidInput, "Choose a regular export destination"});
    }
    if (auto written = fs::write_file_atomic(destination, bytes); !written)
        return std::unexpected(ExportWriteError{ExportWriteErrorKind::Other, written.error().text});
    return {};
}

}  // namespace morv
