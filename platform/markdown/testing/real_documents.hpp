// A corpus of real Markdown for the core's benchmarks, gathered at run time from installed files:
// every Markdown file (".md" or ".markdown", gzip-compressed or not) that the Debian packages
// marked "test" in scripts/deps.list ship, by the packages' file lists under /var/lib/dpkg/info,
// then the README of every npm package pinned there, from .deps/npm. Files are taken in path
// order, each followed by a line feed.
#pragma once

#include <cstddef>
#include <string>

namespace morv::markdown::testing {

struct RealDocuments {
    std::string text;       // empty when nothing was found
    std::size_t files = 0;  // how many files went in
};

// Built on the first call and kept.
const RealDocuments& real_documents();

}  // namespace morv::markdown::testing
