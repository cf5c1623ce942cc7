// Atomic save of a 1.5 MB document next to copying the same file: the difference is the cost of
// the temporary file, the flushes and the rename.
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace morv::fs {
namespace {

namespace stdfs = std::filesystem;

// Times an atomic save against plain copies and a read, each over the same generated Markdown
// text. Every benchmark builds the text and writes it into its own scratch folder before the timed
// loop starts, so only the file operation is measured. Throughput comes from the text's real size,
// because the generator stops after the first whole section that reaches 1,572,864 bytes and so
// may end slightly above it.
std::string document_text() {
    std::string text;
    for (int i = 0; text.size() < 1536 * 1024; ++i) {
        text += "## Section " + std::to_string(i) + "\n\n";
        text += "A paragraph with *emphasis*, `code` and a [link](https://example.com/" + std::to_string(i) +
                ") that runs long enough to wrap across a line or two of the editor.\n\n";
        text += "- first item\n- second item\n\n";
    }
    return text;
}

void BM_WriteFileAtomic(benchmark::State& state) {
    ScratchFolder dir;
    const std::string text = document_text();
    const stdfs::path doc = dir / "doc.md";
    // The document exists before the first save, so each iteration replaces a file and none is a
    // first creation.
    write_bytes(doc, text);
    for (auto _ : state) {
        auto r = write_file_atomic(doc, text);
        if (!r)
            state.SkipWithError(r.error().text.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Wall time is reported because waiting for a disk flush uses almost no CPU time.
BENCHMARK(BM_WriteFileAtomic)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyFile(benchmark::State& state) {
    ScratchFolder dir;
    const std::string text = document_text();
    write_bytes(dir / "doc.md", text);
    // The first pass creates copy.md and later passes overwrite it.
    for (auto _ : state)
        stdfs::copy_file(dir / "doc.md", dir / "copy.md", stdfs::copy_options::overwrite_existing);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy flushed to the disk, as the save is: what is left is the temporary and the rename.
void BM_CopyFileSynced(benchmark::State& state) {
    ScratchFolder dir;
    const std::string text = document_text();
    write_bytes(dir / "doc.md", text);
    for (auto _ : state) {
        stdfs::copy_file(dir / "doc.md", dir / "copy.md", stdfs::copy_options::overwrite_existing);
        // fsync flushes the file's data whichever descriptor wrote it, so a read-only one opened
        // after the copy will do. Opening and closing it are timed too.
        int fd = ::open((dir / "copy.md").c_str(), O_RDONLY | O_CLOEXEC);
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyFileSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFileText(benchmark::State& state) {
    ScratchFolder dir;
    const std::string text = document_text();
    write_bytes(dir / "doc.md", text);
    // DoNotOptimize keeps the compiler from dropping a result nobody uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(read_file_text(dir / "doc.md"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadFileText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace morv::fs
