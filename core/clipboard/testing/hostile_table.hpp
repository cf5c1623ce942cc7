// The hostile table of the paste benchmarks: 3,000 cells opened in a first row, then 2,999 rows
// of one open cell, never closed, which the reader's caps cut to 10,000 cells.
#pragma once

#include <string>

namespace morv::clipboard::testing {

inline const std::string& hostile_table_html() {
    static const std::string html = [] {
        std::string s = "<table><tr>";
        for (int i = 0; i < 3000; ++i)
            s += "<td>";
        for (int i = 0; i < 2999; ++i)
            s += "<tr><td>";
        return s + "</table>";
    }();
    return html;
}

}  // namespace morv::clipboard::testing
