/*
 * Builds one long text out of the Markdown files installed on the machine. real_documents reads
 * the dependency list, turns the apt names into paths through dpkg's file lists and the npm names
 * into readme paths in their package directories, then reads, unpacks and joins the files. Paths
 * go through ordered sets, so the same installed files give the same text in the same order.
 * Missing directories, unreadable files and archives with corrupt data add nothing rather than
 * stopping the run.
 */
#include "platform/markdown/testing/real_documents.hpp"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

namespace morv::markdown::testing {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The whole of a gzip file (every member), or empty when it does not inflate.
std::string gunzip(const std::string& packed) {
    std::string out;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    char buffer[1 << 16];
    int status = Z_OK;
    // The end of one member is not the end of the file: while input is left, the stream is reset
    // and goes on at next_in with the next member. Without the reset inflate would not start on
    // it.
    while (status != Z_STREAM_END || z.avail_in > 0) {
        if (status == Z_STREAM_END && inflateReset(&z) != Z_OK)
            break;
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            out.clear();
            break;
        }
        out.append(buffer, sizeof buffer - z.avail_out);
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            break;  // truncated
    }
    inflateEnd(&z);
    return out;
}

bool is_markdown_name(std::string_view name) {
    if (name.ends_with(".gz"))
        name.remove_suffix(3);
    return name.ends_with(".md") || name.ends_with(".markdown");
}

struct Listed {
    std::vector<std::string> apt, npm;
};

// The packages of deps.list marked "test" (apt) and every pinned npm package.
Listed listed_packages() {
    Listed out;
    std::ifstream in(MORV_DEPS_LIST);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string manager, name, use;
        if (!(fields >> manager >> name >> use) || manager.starts_with("#"))
            continue;
        if (manager == "apt" && use == "test")
            out.apt.push_back(name);
        else if (manager == "npm")
            out.npm.push_back(name.substr(0, name.find('@', 1)));
    }
    return out;
}

// The Markdown files one installed Debian package ships, from its dpkg file list.
std::vector<fs::path> package_markdown(const std::string& package) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/var/lib/dpkg/info", ec)) {
        const std::string name = entry.path().filename().string();
        // The list is named pkg.list or, with an architecture, pkg:amd64.list. Asking for the
        // colon keeps foo from matching foo-dev.list.
        if (name != package + ".list" && !(name.starts_with(package + ":") && name.ends_with(".list")))
            continue;
        std::ifstream list(entry.path());
        std::string path;
        while (std::getline(list, path))
            if (is_markdown_name(path) && fs::is_regular_file(path, ec))
                out.emplace_back(path);
    }
    return out;
}

}  // namespace

// The static local is filled by one thread only, as the language guarantees; others that call
// meanwhile wait for it.
const RealDocuments& real_documents() {
    static const RealDocuments corpus = [] {
        const Listed listed = listed_packages();
        std::set<fs::path> debian;  // ordered, and a file two packages list goes in once
        // Canonical paths let a symlink and its target count as one file.
        for (const std::string& package : listed.apt)
            for (fs::path& path : package_markdown(package))
                debian.insert(fs::weakly_canonical(path));
        std::set<fs::path> npm;
        std::error_code ec;
        for (const std::string& package : listed.npm)
            for (const auto& entry : fs::directory_iterator(fs::path(MORV_NPM_DIR) / package, ec)) {
                std::string name = entry.path().filename().string();
                std::ranges::transform(name, name.begin(), [](char c) { return char(std::tolower(c)); });
                if (name.starts_with("readme") && is_markdown_name(name) && entry.is_regular_file())
                    npm.insert(entry.path());
            }
        RealDocuments out;
        for (const auto* paths : {&debian, &npm})
            for (const fs::path& path : *paths) {
                std::string bytes = read_bytes(path);
                if (path.extension() == ".gz")
                    bytes = gunzip(bytes);
                if (bytes.empty())
                    continue;
                out.text += bytes;
                out.text += '\n';
                ++out.files;
            }
        return out;
    }();
    return corpus;
}

}  // namespace morv::markdown::testing
