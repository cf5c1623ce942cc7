// Where an export may be written, and the atomic writer of export files.
//
// The destination rules run on the export thread before any layout work, so that a wrong choice
// costs nothing: a ".pdf" name, not the document being exported, and nothing at the name but an
// earlier PDF. Existing entries are judged from a descriptor opened without blocking, so a FIFO
// or device named x.pdf never holds the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/fs/fs.hpp"

namespace morv {

// True when the last component is a normal name whose extension (after its last dot, that dot
// not the name's first character) is "pdf" in any ASCII case: "a.PDF" is, ".pdf", "a.pdfx",
// "a.pd", "a" and "a.pdf/" are not.
bool has_pdf_extension(const std::filesystem::path& destination);
// The same test for any lower-case `extension`.
bool has_export_extension(const std::filesystem::path& destination, std::string_view extension);

// Whether a destination is the document being exported: the two paths equal as written,
// component by component, or naming one file (device and inode, links followed).
bool is_source_document(const std::filesystem::path& destination, const std::filesystem::path& source);

// The checks before an export, in order; the first failure's text is the export's:
//   "Choose a destination ending in .pdf";
//   "Choose a destination other than the source document" when `source` is given and the two
//   paths are equal as written, component by component, or name one file (device and inode,
//   links followed);
//   the system's text when the destination's entry cannot be examined;
//   "Choose a regular PDF file" for anything but a regular file (links included);
//   "The destination already exists and is not a PDF" for a regular file that cannot be read or
//   does not start with "%PDF-".
Result<void> check_pdf_destination(const std::filesystem::path& destination,
                                   const std::optional<std::filesystem::path>& source);

// An export destination's existing entry, looked at without following a link and then opened
// for reading without blocking (a FIFO or device named so never holds the thread): none when
// nothing is there, else the open regular file. The descriptor decides, not the earlier look.
enum class ExistingEntryProblem : std::uint8_t {
    NotRegular,  // a folder, link, device ... (the look or the descriptor said so)
    Unopenable,  // a regular file that could not be opened; `error` is the errno
    Other,       // the look or the descriptor's fstat failed; `error` is the errno
};
struct ExistingEntryError {
    ExistingEntryProblem problem = ExistingEntryProblem::Other;
    int error = 0;
};
std::expected<std::optional<fs::File>, ExistingEntryError> open_existing_destination(
    const std::filesystem::path& destination);

enum class ExportWriteErrorKind : std::uint8_t { Interrupted, InvalidInput, Other };

struct ExportWriteError {
    ExportWriteErrorKind kind = ExportWriteErrorKind::Other;
    std::string text;
    friend bool operator==(const ExportWriteError&, const ExportWriteError&) = default;
};

// Replaces the destination with `bytes` atomically (platform/fs's write_file_atomic: a temporary
// beside it, flushed, renamed over it; an existing file keeps its permission bits; on failure the
// destination is untouched and no temporary stays). Before that: a set cancel flag fails with
// Interrupted "PDF export cancelled" (the Word export shows its own text for that kind); an
// existing entry that is not a regular file fails with
// InvalidInput "Choose a regular export destination"; anything else fails with the system's text.
std::expected<void, ExportWriteError> write_export_file(const std::filesystem::path& destination,
                                                        std::string_view bytes, const std::atomic<bool>& cancel);

}  // namespace morv
