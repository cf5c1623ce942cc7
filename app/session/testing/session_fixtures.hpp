// Test support for Hot Exit sessions: tabs and windows to write, a session folder laid out on
// disk as a saver would leave it, and copies of folders compared with diff -r.
#pragma once

#include "app/session/session.hpp"

#include "platform/fs/testing/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace morv::testing_support {

namespace stdfs = std::filesystem;

inline SessionTab clean_untitled_tab(std::uint64_t id) {
    SessionTab tab;
    tab.id = id;
    return tab;
}

inline SessionTab dirty_tab(std::uint64_t id, std::uint64_t number, std::uint64_t revision = 1) {
    SessionTab tab;
    tab.id = id;
    tab.dirty = true;
    tab.buffer = BufferRef{revision, number};
    return tab;
}

inline SessionTab file_tab(std::uint64_t id, std::string path) {
    SessionTab tab;
    tab.id = id;
    tab.path = stdfs::path(std::move(path));
    return tab;
}

inline SessionWindow window_of(std::uint64_t id, std::vector<SessionTab> tabs, std::uint64_t active_tab = 0) {
    SessionWindow window;
    window.id = id;
    window.tabs = std::move(tabs);
    window.active_tab = active_tab;
    return window;
}

// Writes the manifest of `windows` and, for each entry of `buffers` (file name → bytes), a file
// in "buffers".
inline void lay_out_session(const stdfs::path& folder, const std::vector<SessionWindow>& windows,
                            const std::map<std::string, std::string>& buffers = {}) {
    stdfs::create_directories(folder / SESSION_BUFFERS_NAME);
    auto text = format_session_manifest(windows);
    ASSERT_TRUE(text) << text.error().text;
    fs::write_bytes(folder / SESSION_MANIFEST_NAME, *text);
    for (const auto& [name, bytes] : buffers)
        fs::write_bytes(folder / SESSION_BUFFERS_NAME / name, bytes);
}

// `diff -r` of two folders: empty when they hold the same names and bytes, else its report.
inline std::string diff_folders(const stdfs::path& a, const stdfs::path& b) {
    std::string command = "diff -r '" + a.string() + "' '" + b.string() + "' 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "popen failed";
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    int status = ::pclose(pipe);
    if (status != 0 && out.empty())
        out = "diff failed with status " + std::to_string(status);
    return out;
}

inline void copy_folder(const stdfs::path& from, const stdfs::path& to) {
    stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks);
}

inline std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

// Every field of two tabs, paths and scrolls compared by their bytes.
inline void expect_same_tab(const SessionTab& a, const SessionTab& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.dirty, b.dirty);
    EXPECT_EQ(a.path.has_value(), b.path.has_value());
    if (a.path && b.path) {
        EXPECT_EQ(a.path->native(), b.path->native());
    }
    EXPECT_EQ(a.fingerprint, b.fingerprint);
    EXPECT_EQ(a.caret_block, b.caret_block);
    EXPECT_EQ(a.caret_field, b.caret_field) << debug_string(a.caret_field) << " vs " << debug_string(b.caret_field);
    EXPECT_EQ(a.caret_offset, b.caret_offset);
    EXPECT_EQ(bits_of(a.scroll), bits_of(b.scroll)) << a.scroll << " vs " << b.scroll;
    EXPECT_EQ(a.buffer, b.buffer);
}

inline void expect_same_window(const SessionWindow& a, const SessionWindow& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.frame, b.frame);
    EXPECT_EQ(a.active, b.active);
    EXPECT_EQ(a.active_tab, b.active_tab);
    ASSERT_EQ(a.tabs.size(), b.tabs.size());
    for (std::size_t i = 0; i < a.tabs.size(); ++i) {
        SCOPED_TRACE("tab " + std::to_string(i));
        expect_same_tab(a.tabs[i], b.tabs[i]);
    }
}

}  // namespace morv::testing_support
