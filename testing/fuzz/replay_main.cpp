// The main of a fuzz target outside the libFuzzer build: every input given runs once through
// LLVMFuzzerTestOneInput, without mutation, so the CTest smoke keeps each target compiling and its
// property holding on known inputs. A broken property aborts, as it does under libFuzzer.
//
//   NAME_smoke [--suites] [--gfm FILE] [PATH ...]
//
// PATH is a file (one input) or a folder (each file below it). --suites adds the Markdown suites
// the tests read: every CommonMark example, every fixture in testdata/markdown, and with --gfm
// every case of that GFM data file (skipped when the file is missing: node was not there).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/commonmark_examples.hpp"
#include "testing/gfm_cases.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

void add_path(const fs::path& path, std::vector<std::string>& inputs) {
    if (fs::is_directory(path)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::ranges::sort(files);
        for (const fs::path& f : files)
            inputs.push_back(morv::testing::read_file_bytes(f));
    } else {
        inputs.push_back(morv::testing::read_file_bytes(path));
    }
}

void add_suites(const std::string& gfm, std::vector<std::string>& inputs) {
#ifdef MORV_NPM_DIR
    for (auto& example : morv::testing::commonmark_spec_examples())
        inputs.push_back(std::move(example.markdown));
#endif
#ifdef MORV_TESTDATA
    add_path(MORV_TESTDATA "/markdown", inputs);
#endif
    if (!gfm.empty() && fs::exists(gfm))
        for (auto& example : morv::testing::read_gfm_cases(gfm))
            inputs.push_back(std::move(example.markdown));
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> inputs;
    bool suites = false;
    std::string gfm;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--suites") {
            suites = true;
        } else if (arg == "--gfm" && i + 1 < argc) {
            gfm = argv[++i];
        } else if (!fs::exists(arg)) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        } else {
            add_path(fs::path(arg), inputs);
        }
    }
    if (suites)
        add_suites(gfm, inputs);
    for (const std::string& input : inputs)
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    // The empty input is one every target must take.
    static const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(&none, 0);
    std::printf("%zu inputs ran\n", inputs.size() + 1);
    return 0;
}
