// Export to Word, from a snapshot of a document to a file: the destination checked before any
// work, the package built in memory (package.hpp) with its images resolved and decoded here, and
// the bytes written atomically over the destination. It runs on the export thread ("morv-docx")
// and the self-tests call it directly; it owns its request and shares only the cancel flag and
// the last-input cell with the shell. A cancel at any point leaves the destination as it was.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/docx_export/package.hpp"
#include "app/threads/input_clock.hpp"
#include "base/error.hpp"

namespace morv::docx {

// True when the last component is a normal name whose extension (after its last dot, that dot
// not the name's first character) is "docx" in any ASCII case.
bool has_docx_extension(const std::filesystem::path& destination);

// The checks before an export, in order; the first failure's text is the export's:
//   "Choose a destination ending in .docx";
//   "Choose a destination other than the source document" when `source` is given and the paths
//   are equal component by component or name one file (device and inode, links followed);
//   the system's text when the destination's entry cannot be examined;
//   "Choose a regular Word document" for anything but a regular file (links included);
//   "Could not read the existing Word destination: {}" when the existing file cannot be opened;
//   "The destination already exists and is not a Word document; choose another filename" unless
//   it is a ZIP package naming "[Content_Types].xml" and "word/document.xml".
Result<void> check_docx_destination(const std::filesystem::path& destination,
                                    const std::optional<std::filesystem::path>& source);

// The image loader of a request: links resolved by the export resolver (remote ones from the
// cache only) and decoded within the export pixel budget.
DocxImageLoader export_image_loader(const DocxExportRequest& request);
// The same loader with `sources` decoded and encoded at `largest_side` on helper threads ahead
// of the writer asking for them; other sources and sides load as above. The helpers make the
// export's cancel check before each image and are joined when the last copy of the loader goes.
DocxImageLoader work_ahead_loader(const DocxExportRequest& request, std::vector<std::string> sources,
                                  std::uint32_t largest_side, const std::atomic<bool>& cancel,
                                  const InputClock* clock = nullptr, const YieldHooks& hooks = {});

// The whole export. Errors: "Word export cancelled", the destination's refusals, the package
// writer's text, "Choose a regular export destination" or the system's text of a failed write.
// `clock` is absent in self-tests; tests replace the clock and the sleep through `hooks`.
Result<DocxExportReport> export_docx(DocxExportRequest request, const std::atomic<bool>& cancel,
                                     const InputClock* clock = nullptr, const YieldHooks& hooks = {});

}  // namespace morv::docx
