// The preview windows under X: each option's first scene opens its window with a window manager
// and an empty HOME of its own, writes nothing to standard error or into HOME, and ends with
// status 0 on SIGTERM; Tesseract reads the fixture's heading in the m10 and m19 windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;

struct FirstScene {
    std::string name, option, scene, title;
    std::vector<std::string> heading;  // words Tesseract must read, when any
};

void PrintTo(const FirstScene& c, std::ostream* os) { *os << c.option << " " << c.scene; }

class PreviewX11 : public testing::XSession, public ::testing::WithParamInterface<FirstScene> {};

// The files below HOME that are not the window manager's own (openbox keeps its log in the
// shared cache folder), one a line.
std::string files_in_home(const stdfs::path& home) {
    const stdfs::path wm = home / ".cache" / "openbox";
    std::string list;
    for (const auto& entry : stdfs::recursive_directory_iterator(home)) {
        const stdfs::path& p = entry.path();
        if (p == home / ".cache" || p.string().rfind(wm.string(), 0) == 0)
            continue;
        list += p.string() + "\n";
    }
    return list;
}

TEST_P(PreviewX11, FirstSceneOpensItsWindowAndEndsOnSigterm) {
    const FirstScene& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_window_manager());
    // The GPU driver's shader cache would be the only thing written below HOME otherwise.
    ASSERT_NO_FATAL_FAILURE(
        start_app({c.option, c.scene}, "Morv \u2014 " + c.title, {"MESA_SHADER_CACHE_DISABLE=true"}));
    if (!c.heading.empty()) {
        std::vector<std::string> read;
        EXPECT_TRUE(eventually(30s, [&] {
            read.clear();
            for (const testing::Word& w : words(window_))
                read.push_back(w.text);
            return std::all_of(c.heading.begin(), c.heading.end(), [&](const std::string& word) {
                return std::find(read.begin(), read.end(), word) != read.end();
            });
        })) << "Tesseract read: " << fmt::format("{}", fmt::join(read, " "));
    }
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit_on_sigterm());
    EXPECT_EQ(read_text(dir_ / "app.err"), "");
    EXPECT_EQ(files_in_home(dir_ / "home"), "");
}

INSTANTIATE_TEST_SUITE_P(
    , PreviewX11,
    // m10's first scene floats the selection pill over the heading: the heading is read in the
    // responsive scene.
    ::testing::Values(FirstScene{"m10", "--preview-m10", "expanded-light", "Field notes.md", {}},
                      FirstScene{"m10_heading", "--preview-m10", "responsive", "Field notes.md",
                                 {"Field", "notes", "attention"}},
                      // The menu a setup opens with a click is still open once the window is shown.
                      FirstScene{"m10_heading_menu", "--preview-m10", "headings", "Field notes.md",
                                 {"Heading", "quieter"}},
                      FirstScene{"m11", "--preview-m11", "caret", "Spelling.md", {}},
                      FirstScene{"m12", "--preview-m12", "peek-light", "Field notes on attention.md", {}},
                      FirstScene{"m13a", "--preview-m13a", "a4-light", "Harbor survey.md", {}},
                      FirstScene{"m14", "--preview-m14", "launch", "Weekly notes.md", {}},
                      FirstScene{"m15", "--preview-m15", "autofit-light", "Harbor tasks.md", {}},
                      FirstScene{"m17", "--preview-m17", "light", "Harbor survey.md", {}},
                      FirstScene{"m19", "--preview-m19", "titlebar-centered-light", "Harbor survey.md",
                                 {"Harbor", "survey"}},
                      FirstScene{"m20", "--preview-m20", "multitab-light-5tabs-sidebar", "quarterly-review.md", {}},
                      FirstScene{"m22", "--preview-m22", "window-sidebar-global-theme-dropdown",
                                 "quarterly-review.md", {}},
                      FirstScene{"m23", "--preview-m23", "light", "Expense notes.md", {}}),
    [](const ::testing::TestParamInfo<FirstScene>& info) { return info.param.name; });

}  // namespace
}  // namespace morv
